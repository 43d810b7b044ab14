// The parameter-file reader against the reader as it stood before its keys became one table: both
// must give the same options, error, error line and warnings for every corpus file and for many
// generated texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/TrainingOptions.h"
#include "LegacyParameterReader.h"
#include "apps/RunProgram.h"

namespace ruvo::parameter_reader_differential_test {
namespace {

// Everything a reading gives, written out so that two readings compare as text and a difference
// shows where it lies.
std::string Outcome(bool legacy, const std::string& text) {
    // Each reading starts from a fresh TrainingOptions, so any field a text never sets is compared
    // as whatever that type starts with, for both readers alike.
    TrainingOptions s;
    std::string error;
    std::vector<ParameterWarning> warnings;
    std::size_t line = 0;
    const bool parsed =
        legacy ? legacy_parameter_reader::ParseParameterText(text, &s, &error, &warnings, &line)
               : ParseParameterText(text, &s, &error, &warnings, &line);
    std::ostringstream out;
    // Seventeen significant digits print any two different doubles differently, so a last-bit
    // difference in a parsed number shows up in the text.
    out.precision(17);
    out << "parsed " << parsed << " error " << error << " line " << line << "\n";
    for (const ParameterWarning& warning : warnings) {
        out << "warning " << warning.line << ": " << warning.message << "\n";
    }
    // Every option field goes on one line, separated by "|", so a mismatch shows at its place in
    // the assertion message.
    out << s.weightFile << "|" << s.destinationFile << "|" << s.trainingFile << "|" << s.epochs
        << "|" << s.learningRate << "|" << s.momentum << "|" << s.batch << "|" << s.numFeatures
        << "|";
    // Each feature is followed by a comma, so lists of different lengths never print alike.
    for (std::int32_t f : s.features) {
        out << f << ",";
    }
    // The algorithm is an enumeration, cast to int so that it streams as a number.
    out << "|" << s.validationFile << "|" << s.keepBest << "|" << s.hasErrorGoal << "|"
        << s.errorGoal << "|" << s.stopAfter << "|" << s.curveFile << "|" << s.scalingFile << "|"
        << static_cast<int>(s.algorithm) << "|" << s.stepIncrease << "|" << s.stepDecrease << "|"
        << s.initialStep << "|" << s.minStep << "|" << s.maxStep << "|" << s.outputObjective << "|"
        << s.trainCentres << "|" << s.trainCentresLine << "|" << s.threads << "|"
        << s.parameterFile;
    return out.str();
}

void ExpectSame(const std::string& text) {
    // The new reader's outcome is on the left and the legacy one's on the right; ASSERT ends the
    // test at the first differing text, which is printed so it can be replayed.
    ASSERT_EQ(Outcome(false, text), Outcome(true, text)) << "text: " << text;
}

// Keys as the options name them, other capitalizations, near misses, keys fused with "=" and a
// value, a lone "=" and an unknown word, so both readers are compared on what they reject as well
// as what they accept.
const char* const kKeys[] = {
    "WeightFile", "DestinationFile", "TrainingFile", "Epochs",      "LearningRate",
    "Momentum",   "Batch",           "#Features",    "Features",    "ValidationFile",
    "KeepBest",   "ErrorGoal",       "StopAfter",    "CurveFile",   "Scaling",
    "Algorithm",  "StepIncrease",    "StepDecrease", "InitialStep", "MinStep",
    "MaxStep",    "Objective",       "TrainCentres", "Threads",     "epochs",
    "FEATURES",   "#features",       "keepbest",     "threads",     "Epoch",
    "Momentun",   "StepXcrease",     "MxStep",       "Feature",     "learningrate=0.1",
    "Epochs=10",  "Treads",          "InitalStep",   "=",           "free"};

// "=" appears four times in twelve, so most generated pairs use it and the rest try other single
// characters.
const char* const kSeparators[] = {"=", "=", "=", ":", "s", "1", "-", ".", "/", "+", "x", "="};

// Values at the edges of number parsing: leading zeros, hex, int32 bounds and one past them,
// doubles that overflow or underflow, nan and inf, booleans in several cases, words the readers
// cannot take, and lists of several numbers.
const char* const kValues[] = {
    "start.wgt",   "check.dat",   "0",          "1",          "2",          "3",
    "-1",          "08",          "010",        "0x10",       "0x",         "2.5",
    "1e-7",        "0,1",         "nan",        "inf",        "-inf",       "1e40",
    "1e400",       "1e-400",      "true",       "false",      "TRUE",       "False",
    "maybe",       "iRprop-",     "IRPROP+",    "irprop",     "Backprop",   "output",
    "Degrees",     "256",         "257",        "0.5",        "1.2",        "0.001",
    "0.05",        "-0",          "-0.0",       "2147483647", "2147483648", "-2147483648",
    "-2147483649", "99999999999", "0x7fffffff", "0x80000000", "0.0",        "1.0",
    "1.5",         "=",           "0 2 5",      "1 2",        "4 3 2 1",    "abc",
    "+3",          "-.5",         "0x1p-3",     "1e",         "5e-324",     "3.4e38",
    "3.5e38",      "1e-46",       "16"};

// Plain spaces count three times; line breaks, tab, CRLF, vertical tab and form feed test both
// readers' whitespace and line counting, which the error line and warning lines depend on.
const char* const kBlanks[] = {" ", " ", " ", "\n", "\n", "\t", "\r\n", "  \n  ", "\v", "\f"};

template <typename T, std::size_t N>
const T& Pick(std::mt19937& random, const T (&items)[N]) {
    // The bounds are inclusive, so every entry from 0 to N - 1 can be drawn; repeated entries
    // weight the choice.
    return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

// A text of keys, separators and values in random order and number, mostly in the shape of the
// format (key, separator, value), sometimes not.
std::string Generated(std::mt19937& random) {
    std::string text;
    const int parts = std::uniform_int_distribution<int>(1, 14)(random);
    for (int i = 0; i < parts; ++i) {
        // Shapes 0 to 6 (seven in ten) give key, blank, separator, value; 0 to 5 also put a blank
        // before the value, 6 glues it to the separator; 7 is a lone value, 8 a lone key, 9 a long
        // word.
        const int shape = std::uniform_int_distribution<int>(0, 9)(random);
        if (shape < 7) {
            text += Pick(random, kKeys);
            text += Pick(random, kBlanks);
            text += Pick(random, kSeparators);
            if (shape < 6) {
                text += Pick(random, kBlanks);
            }
            text += Pick(random, kValues);
        } else if (shape == 7) {
            text += Pick(random, kValues);
        } else if (shape == 8) {
            text += Pick(random, kKeys);
        } else {
            // With no blank between the runs, the word is 14 to 17 characters, or 254 to 257 when
            // the 240 'w's follow.
            text += std::string(std::uniform_int_distribution<int>(14, 17)(random), 't');
            if (std::uniform_int_distribution<int>(0, 1)(random) == 0) {
                text += std::string(240, 'w');
            }
        }
        // A blank after every part keeps parts apart as words.
        text += Pick(random, kBlanks);
    }
    // Now and then the text ends inside the last part.
    if (std::uniform_int_distribution<int>(0, 5)(random) == 0 && !text.empty()) {
        text.resize(std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random));
    }
    return text;
}

// The corpus file with one change: a word dropped, doubled, or replaced by a key or a value, or
// the text cut short.
std::string Mutated(std::mt19937& random, const std::string& original) {
    // Splitting with >> drops the original layout, so the rebuilt text uses fresh random blanks
    // between words even for the word-level changes.
    std::vector<std::string> words;
    std::istringstream in(original);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    // An empty or all-blank file has no word to change and is compared as it is.
    if (words.empty()) {
        return original;
    }
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, words.size() - 1)(random);
    switch (std::uniform_int_distribution<int>(0, 4)(random)) {
        case 0:
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 1:
            words.insert(words.begin() + static_cast<std::ptrdiff_t>(at), words[at]);
            break;
        case 2:
            words[at] = Pick(random, kKeys);
            break;
        case 3:
            words[at] = Pick(random, kValues);
            break;
        default: {
            // The cut runs from 0 to size inclusive, so the whole text or an empty one can result.
            const std::size_t cut =
                std::uniform_int_distribution<std::size_t>(0, original.size())(random);
            return original.substr(0, cut);
        }
    }
    std::string text;
    for (const std::string& word : words) {
        text += word;
        text += Pick(random, kBlanks);
    }
    return text;
}

// directory_iterator throws if the corpus folder is missing, and its order is unspecified, so
// which mutations each file gets can differ between machines.
std::vector<std::string> CorpusTexts() {
    std::vector<std::string> texts;
    const std::filesystem::path corpus =
        std::filesystem::path(TEST_DATA_DIR) / ".." / "fuzz" / "corpus" / "ParameterFile";
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        texts.push_back(testing_support::ReadWholeFile(entry.path().string()));
    }
    for (const char* example : {"mackey_glass.params", "mackey_glass_irprop.params"}) {
        texts.push_back(testing_support::ReadWholeFile(std::string(TEST_DATA_DIR) +
                                                       "/../../examples/" + example));
    }
    return texts;
}

TEST(ParameterReaderDifferentialTest, CorpusFilesAndTheirVariations) {
    const std::vector<std::string> texts = CorpusTexts();
    // With the two example files, at least eight corpus files must be present, so a moved or empty
    // corpus fails instead of passing with nothing compared.
    ASSERT_GE(texts.size(), 10u);
    // A fixed seed repeats the same variations on the same directory order.
    std::mt19937 random(20);
    for (const std::string& text : texts) {
        ExpectSame(text);
        for (int i = 0; i < 2000; ++i) {
            ExpectSame(Mutated(random, text));
        }
    }
}

TEST(ParameterReaderDifferentialTest, GeneratedTexts) {
    // A fixed seed makes each of the 100000 texts repeatable from run to run.
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
        ExpectSame(Generated(random));
    }
}

}  // namespace
}  // namespace ruvo::parameter_reader_differential_test
