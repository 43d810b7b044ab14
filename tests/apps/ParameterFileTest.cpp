/*
 * Checks the reader of training parameter text and the TrainRuvo program built on it. Most checks
 * are tables of rows, each run under SCOPED_TRACE so that a failure names its input. The first
 * group calls ParseParameterText directly through the Parse, ParseError and Warnings helpers. It
 * covers defaults, how keys are matched, the forms numbers take, value checks, rules between keys,
 * and warnings with their line numbers. The TrainRuvoEntryTest fixture then starts the built
 * program in a fresh temporary folder and compares its exit status, standard output and standard
 * error with exact expected text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "Engine/TrainingOptions.h"
#include "apps/RunProgram.h"

namespace ruvo::parameter_file_test {
namespace {

using testing_support::MakeTempFolder;
using testing_support::ManyWeightsWarning;
using testing_support::ProgramResult;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// Parses text that must be accepted. On failure the test records the reader's error message but
// still returns whatever the settings hold, so the caller's checks go on and show what was read.
TrainingOptions Parse(const std::string& text) {
    TrainingOptions settings;
    std::string error;
    EXPECT_TRUE(ParseParameterText(text, &settings, &error)) << error;
    return settings;
}

// Returns the message of text that must be rejected. The settings it fills are thrown away,
// because only the message is compared.
std::string ParseError(const std::string& text) {
    TrainingOptions settings;
    std::string error;
    EXPECT_FALSE(ParseParameterText(text, &settings, &error));
    return error;
}

// Text with no key leaves every option at its default value. Of the options checked here, the
// destination file name is the only one whose default is not empty or zero.
TEST(ParameterFileTest, DefaultsWhenNothingIsSet) {
    TrainingOptions s = Parse("just some free text\n");
    EXPECT_EQ(s.weightFile, "");
    EXPECT_EQ(s.destinationFile, "trained.wgt");
    EXPECT_EQ(s.trainingFile, "");
    EXPECT_EQ(s.epochs, 0);
    EXPECT_EQ(s.learningRate, 0.5f);
    EXPECT_EQ(s.momentum, 0.5f);
    EXPECT_FALSE(s.batch);
    EXPECT_EQ(s.numFeatures, 0);
}

// The table of keys states each option's default, and the help of each key says it: a default
// changed in one place only shows here.
TEST(ParameterFileTest, TheTableOfKeysHoldsTheOptionsDefaults) {
    // This default-constructed TrainingOptions is the reference that each key's stated default is
    // compared with.
    const TrainingOptions defaults;
    for (const ParameterKey& key : ParameterKeys()) {
        SCOPED_TRACE(key.name);
        const std::string help = key.help;
        // A null defaultValue marks a key with no default text. Its field must then be
        // value-initialized, for example an empty string, 0 or false.
        if (key.defaultValue == nullptr) {
            // Required, or "none": the option is empty until the file sets it.
            std::visit([&](auto field) { EXPECT_EQ(defaults.*field, decltype(defaults.*field){}); },
                       key.field);
            // Such a key's help text must say it has no default, either as required or as "default
            // none".
            EXPECT_TRUE(help.find("(required") != std::string::npos ||
                        help.find("default none") != std::string::npos)
                << help;
            continue;
        }
        // The default text is read back through the parser as an ordinary entry. key.field is a
        // variant of pointers to members, and std::visit hands the generic lambda whichever
        // alternative it holds. The lambda applies .* to both settings objects, so one comparison
        // serves fields of any type.
        const TrainingOptions read = Parse(std::string(key.name) + " = " + key.defaultValue);
        std::visit([&](auto field) { EXPECT_EQ(read.*field, defaults.*field); }, key.field);
        const std::string value = key.defaultValue;
        // The help must quote exactly the same default text, written either as "default X" or as
        // "X (default".
        EXPECT_TRUE(help.find("default " + value) != std::string::npos ||
                    help.find(value + " (default") != std::string::npos)
            << help;
    }
}

// Every key of the documented example, each on its own line. #Features comes before Features
// because the list reads as many numbers as the count set earlier.
TEST(ParameterFileTest, ReadsTheDocumentedExample) {
    TrainingOptions s = Parse(
        "WeightFile = start.wgt\nTrainingFile = train.dat\nEpochs = 100\nLearningRate = 0.1\n"
        "Momentum = 0.9\nBatch = true\n#Features = 3\nFeatures = 0 2 5\n");
    EXPECT_EQ(s.weightFile, "start.wgt");
    EXPECT_EQ(s.trainingFile, "train.dat");
    EXPECT_EQ(s.epochs, 100);
    EXPECT_EQ(s.learningRate, 0.1f);
    EXPECT_EQ(s.momentum, 0.9f);
    EXPECT_TRUE(s.batch);
    EXPECT_EQ(s.numFeatures, 3);
    EXPECT_EQ(s.features, (std::vector<std::int32_t>{0, 2, 5}));
}

// An entry is read only when its key stands as a word of its own. The key word is followed by one
// non-space character taken as the separator, whatever it is, and then by the next word as the
// value.
TEST(ParameterFileTest, WordsKeysAndSeparators) {
    struct Row {
        const char* text;
        const char* weightFile;
    };
    // Without spaces, "WeightFile=start.wgt" is one word and no key. With no separator, the "s" of
    // "start.wgt" is consumed as the separator, which leaves "tart.wgt". Newlines and tabs work as
    // white space between the three parts.
    const Row kRows[] = {
        {"WeightFile=start.wgt", ""},            // one word, not a key
        {"WeightFile start.wgt", "tart.wgt"},    // 's' is taken as the separator
        {"weightfile = a.wgt", "a.wgt"},         // keys ignore case
        {"WEIGHTFILE : a.wgt", "a.wgt"},         // any separator character
        {"WeightFile = a WeightFile = b", "b"},  // later keys override earlier ones
        {"xWeightFile = a", ""},                 // only whole words are keys
        {"WeightFile\n=\n\ta.wgt", "a.wgt"},     // white space of any kind
        {"WeightFile =a.wgt", "a.wgt"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Parse(row.text).weightFile, row.weightFile);
    }
}

// Integers take their base from the prefix, as strtol does with base 0: "010" is 8 and "0x10" is
// 16. "08" gives 0 because 8 is not an octal digit, and "12abc" stops at the first non-digit. Both
// ends of the 32-bit range are accepted. The lowest is written as -2147483647 - 1 because the
// literal 2147483648 does not fit in int.
TEST(ParameterFileTest, IntegersTakeOctalAndHexadecimal) {
    struct Row {
        const char* text;
        std::int32_t epochs;
    };
    const Row kRows[] = {
        {"Epochs = 010", 8},
        {"Epochs = 0x10", 16},
        {"Epochs = 0X1f", 31},
        {"Epochs = -3", -3},
        {"Epochs = +7", 7},
        {"Epochs = 0", 0},
        {"Epochs = 08", 0},
        {"Epochs = 12abc", 12},
        {"Epochs = 2147483647", 2147483647},
        {"Epochs = -2147483648", -2147483647 - 1},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Parse(row.text).epochs, row.epochs);
    }
}

// Rates are stored as float. 3.4e38 lies just under the largest float and is accepted. 1e-50
// underflows to 0 without an error, and letters after a number are dropped.
TEST(ParameterFileTest, RealsAreSinglePrecision) {
    struct Row {
        const char* text;
        float rate;
    };
    const Row kRows[] = {{"LearningRate = 0.1", 0.1f},       {"LearningRate = 1e-7", 1e-7f},
                         {"LearningRate = .25", 0.25f},      {"LearningRate = -2", -2.0f},
                         {"LearningRate = 3.4e38", 3.4e38f},  // the largest still in range
                         {"LearningRate = 1e-50", 0.0f},      // too small is 0, not an error
                         {"LearningRate = 0.3xyz", 0.3f}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Parse(row.text).learningRate, row.rate);
    }
}

// Batch turns on only for the word true, in any case. Other words leave it as it was, and once it
// is on, a later false does not turn it off.
TEST(ParameterFileTest, BatchIsSwitchedOnOnlyByTrue) {
    struct Row {
        const char* text;
        bool batch;
    };
    const Row kRows[] = {{"Batch = TRUE", true},
                         {"Batch = true", true},
                         {"Batch = yes", false},
                         {"Batch = 1", false},
                         {"Batch = true Batch = false", true}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Parse(row.text).batch, row.batch);
    }
}

// #Features sets how many numbers the following Features entry reads. Key case is ignored for both
// keys.
TEST(ParameterFileTest, FeatureLists) {
    TrainingOptions s = Parse("#features = 2 FEATURES = 3 1");
    EXPECT_EQ(s.features, (std::vector<std::int32_t>{3, 1}));
    // A count of 0 consumes only the separator; the numbers are skipped as words.
    TrainingOptions none = Parse("Features = 3 1 Epochs = 5");
    EXPECT_TRUE(none.features.empty());
    EXPECT_EQ(none.epochs, 5);
    // A later count replaces the earlier list, and a later list the earlier one.
    TrainingOptions again = Parse("#Features = 1 Features = 4 #Features = 2 Features = 5 6");
    // The last count, 2, decides how many numbers the last list reads, so only 5 and 6 remain.
    EXPECT_EQ(again.features, (std::vector<std::int32_t>{5, 6}));
}

// Without these keys there is no validation file, no kept network, no error goal, no stop count
// and no curve file.
TEST(ParameterFileTest, ValidationAndStoppingKeys) {
    TrainingOptions none = Parse("just some free text\n");
    EXPECT_EQ(none.validationFile, "");
    EXPECT_FALSE(none.keepBest);
    EXPECT_FALSE(none.hasErrorGoal);
    EXPECT_EQ(none.stopAfter, 0);
    EXPECT_EQ(none.curveFile, "");

    // StopAfter = 010 is octal, so it gives 8. ErrorGoal keeps every digit because it is stored as
    // a double.
    TrainingOptions s = Parse(
        "validationfile = check.dat\nKEEPBEST = True\nErrorGoal = 0.0123456789012\n"
        "StopAfter = 010\nCurveFile = curve.csv\n");
    EXPECT_EQ(s.validationFile, "check.dat");
    EXPECT_TRUE(s.keepBest);
    EXPECT_TRUE(s.hasErrorGoal);
    EXPECT_EQ(s.errorGoal, 0.0123456789012);  // double precision, not rounded
    EXPECT_EQ(s.stopAfter, 8);
    EXPECT_EQ(s.curveFile, "curve.csv");

    // Unlike Batch, a later KeepBest = false switches it off again; later values override.
    struct Row {
        const char* text;
        bool keepBest;
        double errorGoal;
        std::int32_t stopAfter;
    };
    // Each row checks KeepBest, the error goal and the stop count. For each key the later value
    // wins: 0.5 then 0 gives a goal of 0, and 3 then 0x10 gives 16. That row names a
    // ValidationFile because StopAfter needs one. ".25x" reads as 0.25, with the letter dropped.
    const Row kRows[] = {
        {"ValidationFile = v KeepBest = true KeepBest = FALSE", false, 0.0, 0},
        {"ValidationFile = v KeepBest = false KeepBest = true", true, 0.0, 0},
        {"ErrorGoal = 0.5 ErrorGoal = 0 StopAfter = 3 StopAfter = 0x10 ValidationFile = v", false,
         0.0, 16},
        {"ErrorGoal = 1e-300", false, 1e-300, 0},
        {"ErrorGoal = .25x", false, 0.25, 0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        TrainingOptions r = Parse(row.text);
        EXPECT_EQ(r.keepBest, row.keepBest);
        EXPECT_EQ(r.errorGoal, row.errorGoal);
        EXPECT_EQ(r.stopAfter, row.stopAfter);
    }
}

// The text ShortestText gives must read back through strtod to exactly the same double, including
// 0 and 5e-324, the smallest positive double. The two exact strings show the shortest form is
// chosen: 0.02 rather than a longer expansion, and sixteen 3s for one third.
TEST(ParameterFileTest, ShortestTextReadsBack) {
    for (double value : {0.02, 0.1, 1e-300, 0.0123456789012, 1.0 / 3.0, 0.0, 5e-324}) {
        EXPECT_EQ(std::strtod(ShortestText(value).c_str(), nullptr), value);
    }
    EXPECT_EQ(ShortestText(0.02), "0.02");
    EXPECT_EQ(ShortestText(1.0 / 3.0), "0.3333333333333333");
}

// Each reading error stops the parse with a message naming the key as it was written, so "epochs"
// keeps its lower case.
TEST(ParameterFileTest, BadValuesStopReadingWithAMessageNamingTheKey) {
    struct Row {
        const char* text;
        const char* message;
    };
    // A file name may have at most 255 characters, so 256 is one over. Batch and KeepBest values
    // may have at most 15 characters, so the 16-character value is one over.
    const std::string longName(256, 'a');
    const std::string longBatch(16, 't');
    const std::string longNameText = "WeightFile = " + longName;
    const std::string longBatchText = "Batch = " + longBatch;
    // 0xFFFFFFFFFF does not fit in 32 bits and is reported out of range rather than cut short. NaN
    // and infinity in any spelling are refused as not finite, while 1e39, -3.5e38 and 0x1p128 lie
    // beyond the float range. A list shorter than its count, or a non-number where a number is
    // due, is an error naming the count.
    const Row kRows[] = {
        {"Epochs = ten", "value of Epochs is not an integer"},
        {"epochs = ten", "value of epochs is not an integer"},
        {"Epochs = 2147483648", "value of Epochs is out of range"},
        {"Epochs = 0xFFFFFFFFFF", "value of Epochs is out of range"},
        {"Momentum = fast", "value of Momentum is not a number"},
        {"LearningRate = nan", "value of LearningRate is not a finite number"},
        {"LearningRate = -NAN(1)", "value of LearningRate is not a finite number"},
        {"Momentum = inf", "value of Momentum is not a finite number"},
        {"Momentum = -Infinity", "value of Momentum is not a finite number"},
        {"LearningRate = 1e39", "value of LearningRate is out of range"},
        {"Momentum = -3.5e38", "value of Momentum is out of range"},
        {"LearningRate = 0x1p128", "value of LearningRate is out of range"},
        {"LearningRate =", "no value given for LearningRate"},
        {"Epochs", "no value given for Epochs"},
        {"WeightFile =", "no value given for WeightFile"},
        {longNameText.c_str(), "value of WeightFile is longer than 255 characters"},
        {longBatchText.c_str(), "value of Batch is longer than 15 characters"},
        {"#Features = -1", "value of #Features must not be negative"},
        {"#Features = 2", "#Features is 2 but no Features list follows it"},
        {"#Features = 3 Features = 1 2", "Features lists fewer than 3 column numbers (#Features)"},
        {"#Features = 2 Features = 1 x", "Features lists fewer than 2 column numbers (#Features)"},
        {"#Features = 2000000000 Features = 1",
         "Features lists fewer than 2000000000 column numbers (#Features)"},
        {"ValidationFile =", "no value given for ValidationFile"},
        {"CurveFile = ", "no value given for CurveFile"},
        {"KeepBest = yes", "value of KeepBest must be true or false"},
        {"KeepBest = 1", "value of KeepBest must be true or false"},
        {"KeepBest = truetruetruetrue", "value of KeepBest is longer than 15 characters"},
        {"ErrorGoal = low", "value of ErrorGoal is not a number"},
        {"ErrorGoal = nan", "value of ErrorGoal is not a finite number"},
        {"ErrorGoal = inf", "value of ErrorGoal is not a finite number"},
        {"ErrorGoal = 1e400", "value of ErrorGoal is out of range"},
        {"ErrorGoal = -0.1", "value of ErrorGoal must not be negative"},
        {"StopAfter = 0", "value of StopAfter must be at least 1"},
        {"StopAfter = -2 ValidationFile = v", "value of StopAfter must be at least 1"},
        {"StopAfter = many", "value of StopAfter is not an integer"},
        {"StopAfter = 99999999999", "value of StopAfter is out of range"},
        // Both judge the epochs by their validation error; the earlier key is reported.
        {"KeepBest = true",
         "KeepBest needs a ValidationFile: the network kept is the one with the lowest validation "
         "error"},
        {"StopAfter = 5",
         "StopAfter needs a ValidationFile: it counts the epochs without a new lowest validation "
         "error"},
        {"StopAfter = 5 KeepBest = true",
         "StopAfter needs a ValidationFile: it counts the epochs without a new lowest validation "
         "error"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseError(row.text), row.message);
    }
}

// The warnings a text gives, each as "line: message".
std::vector<std::string> Warnings(const std::string& text) {
    TrainingOptions settings;
    std::string error;
    std::vector<ParameterWarning> warnings;
    // The return value is ignored, so warnings gathered before a reading error are still returned.
    ParseParameterText(text, &settings, &error, &warnings);
    std::vector<std::string> shown;
    for (const ParameterWarning& warning : warnings) {
        // Writing each warning as "line: message" lets a row compare the line number and the text
        // in one string.
        shown.push_back(std::to_string(warning.line) + ": " + warning.message);
    }
    return shown;
}

using Lines = std::vector<std::string>;

// Warnings never stop the reading. Each row lists every warning its text gives, in order.
TEST(ParameterFileTest, WarnsAboutLikelyMistakes) {
    struct Row {
        const char* text;
        Lines warnings;
    };
    // Suggestions ignore case and count a swap of two neighbouring letters as one edit, so
    // "Epcohs" is one edit from Epochs. "Moment" is two edits from the eight-letter Momentum and
    // still gets a suggestion, while "Epo" and "Mome" are too far. A value's unread tail is
    // quoted, for example "08" is read as 0 with "8" left over.
    const Row kRows[] = {
        // A key glued to "=" and its value, in any case; close to a key when glued.
        {"learningrate=0.1",
         {"1: \"learningrate=0.1\" is skipped: a key must stand apart from \"=\" "
          "(LearningRate = ...)"}},
        {"Epochs= 10",
         {"1: \"Epochs=\" is skipped: a key must stand apart from \"=\" (Epochs = ...)"}},
        {"Momentun=0.9",
         {"1: \"Momentun=0.9\" is skipped: \"Momentun\" is not a key (did you mean Momentum?)"}},
        {"Lerningrate=",
         {"1: \"Lerningrate=\" is skipped: \"Lerningrate\" is not a key (did you "
          "mean LearningRate?)"}},
        // A word followed by "=": one edit from a key of fewer than 8 letters, two from longer.
        {"Epoch = 10", {"1: \"Epoch\" is not a key and is skipped (did you mean Epochs?)"}},
        {"Epcohs = 10", {"1: \"Epcohs\" is not a key and is skipped (did you mean Epochs?)"}},
        {"Epo = 10", {}},
        {"Bath = true", {"1: \"Bath\" is not a key and is skipped (did you mean Batch?)"}},
        {"Momentun = 0.9",
         {"1: \"Momentun\" is not a key and is skipped (did you mean Momentum?)"}},
        {"Moment = 0.9", {"1: \"Moment\" is not a key and is skipped (did you mean Momentum?)"}},
        {"Mome = 0.9", {}},
        {"Feature = 2", {"1: \"Feature\" is not a key and is skipped (did you mean Features?)"}},
        {"#Feature = 2", {"1: \"#Feature\" is not a key and is skipped (did you mean #Features?)"}},
        {"TRAININGFILES\n=\nt.dat",
         {"1: \"TRAININGFILES\" is not a key and is skipped (did you mean TrainingFile?)"}},
        {"Epoch 10", {}},  // not followed by "=": free text
        {"KeepBes = true", {"1: \"KeepBes\" is not a key and is skipped (did you mean KeepBest?)"}},
        {"ValidationFiles=check.dat",
         {"1: \"ValidationFiles=check.dat\" is skipped: \"ValidationFiles\" is not a key (did you "
          "mean ValidationFile?)"}},
        {"curvefile=c.csv",
         {"1: \"curvefile=c.csv\" is skipped: a key must stand apart from \"=\" (CurveFile = "
          "...)"}},
        {"ErrorGoal = 0.01,",
         {"1: value \"0.01,\" of ErrorGoal is read as 0.01; \",\" is not part of the number"}},
        {"StopAfter = 2.5 ValidationFile = v",
         {"1: value \"2.5\" of StopAfter is read as 2; \".5\" is not part of the number"}},
        // Batch values.
        {"Batch = yes",
         {"1: value \"yes\" of Batch is neither true nor false; batch mode stays off"}},
        {"Batch = true\nBatch = 1",
         {"2: value \"1\" of Batch is neither true nor false; batch mode stays on"}},
        {"Batch = true\n\nbatch = FALSE",
         {"3: batch = FALSE cannot switch batch mode off after Batch = true on line 1"}},
        // Numbers whose word goes on.
        {"Epochs = 2.5",
         {"1: value \"2.5\" of Epochs is read as 2; \".5\" is not part of the number"}},
        {"Epochs = 08",
         {"1: value \"08\" of Epochs is read as 0; \"8\" is not part of the number"}},
        {"#Features = 1x Features = 4",
         {"1: value \"1x\" of #Features is read as 1; \"x\" is not part of the number"}},
        {"#Features = 2\nFeatures = 1 2.0",
         {"2: value \"2.0\" in Features is read as 2; \".0\" is not part of the number"}},
        {"LearningRate = 0,1",
         {"1: value \"0,1\" of LearningRate is read as 0; \",1\" is not part of the number"}},
        {"Momentum = 0.3xyz",
         {"1: value \"0.3xyz\" of Momentum is read as 0.3; \"xyz\" is not part of the number"}},
        // Rates written non-zero that the trainer gets as 0.
        {"LearningRate = 1e-7",
         {"1: value \"1e-7\" of LearningRate reaches the trainer as 0 (rounded to 6 decimals)"}},
        {"Momentum = -0.0000004",
         {"1: value \"-0.0000004\" of Momentum reaches the trainer as 0 (rounded to 6 decimals)"}},
        {"LearningRate = 0x1p-30",
         {"1: value \"0x1p-30\" of LearningRate reaches the trainer as 0 (rounded to 6 "
          "decimals)"}},
        {"LearningRate = 1e-50",
         {"1: value \"1e-50\" of LearningRate reaches the trainer as 0 (rounded to 6 decimals)"}},
        // Single precision holds 0.0000005 as a little less, which the trainer gets as 0.
        {"LearningRate = 0.0000005",
         {"1: value \"0.0000005\" of LearningRate reaches the trainer as 0 (rounded to 6 "
          "decimals)"}},
        {"LearningRate = 0.0000006", {}},  // reaches the trainer as 0.000001
        // A separator that is probably the value's first character.
        {"WeightFile start.wgt",
         {"1: \"s\" after WeightFile is taken as the separator, not as part of the value "
          "(WeightFile = ...)"}},
        {"\nepochs 25",
         {"2: \"2\" after epochs is taken as the separator, not as part of the value (epochs = "
          "...)"}},
        {"TrainingFile ../t.dat",
         {"1: \".\" after TrainingFile is taken as the separator, not as part of the value "
          "(TrainingFile = ...)"}},
        // A list that a count of 0 leaves to be skipped.
        {"Features = 3 1",
         {"1: Features is given while #Features is 0, so its numbers are skipped (#Features must "
          "come first)"}},
        {"#Features = 2 Features = 1 2\n#Features = 0 Features = -1",
         {"2: Features is given while #Features is 0, so its numbers are skipped (#Features must "
          "come first)"}},
        // Lines count from 1, through every kind of line end; a warning before a reading error
        // is kept.
        {"x\r\ny\n\n\tEpoch = 1",
         {"4: \"Epoch\" is not a key and is skipped (did you mean Epochs?)"}},
        {"Epoch = 1\nEpochs = ten",
         {"1: \"Epoch\" is not a key and is skipped (did you mean Epochs?)"}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Warnings(row.text), row.warnings);
    }
}

// Without training-method keys the algorithm is backprop and outputObjective is off. The step
// settings hold their defaults: 1.2 up, 0.5 down, 0.1 to start, within [0, 1].
TEST(ParameterFileTest, TrainingMethodKeys) {
    const TrainingOptions none = Parse("free text\n");
    EXPECT_EQ(none.algorithm, TrainAlgorithm::kBackprop);
    EXPECT_FALSE(none.outputObjective);
    EXPECT_FALSE(none.trainCentres);
    EXPECT_EQ(none.stepIncrease, 1.2);
    EXPECT_EQ(none.stepDecrease, 0.5);
    EXPECT_EQ(none.initialStep, 0.1);
    EXPECT_EQ(none.minStep, 0.0);
    EXPECT_EQ(none.maxStep, 1.0);

    struct Row {
        const char* text;
        TrainAlgorithm algorithm;
        bool output;
        bool centres;
    };
    // Algorithm names ignore case and the later value wins. Objective = Degrees after Output turns
    // outputObjective off again. TrainCentres is set only together with Objective = Output, which
    // it requires.
    const Row kRows[] = {
        {"Algorithm = iRprop-", TrainAlgorithm::kIRpropMinus, false, false},
        {"algorithm = IRPROP+", TrainAlgorithm::kIRpropPlus, false, false},
        {"Algorithm = iRprop+ Algorithm = backprop", TrainAlgorithm::kBackprop, false, false},
        {"Objective = output", TrainAlgorithm::kBackprop, true, false},
        {"Objective = Output Objective = Degrees", TrainAlgorithm::kBackprop, false, false},
        {"Objective = Output TrainCentres = TRUE", TrainAlgorithm::kBackprop, true, true},
        {"Objective = Output TrainCentres = true TrainCentres = false", TrainAlgorithm::kBackprop,
         true, false},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        const TrainingOptions s = Parse(row.text);
        EXPECT_EQ(s.algorithm, row.algorithm);
        EXPECT_EQ(s.outputObjective, row.output);
        EXPECT_EQ(s.trainCentres, row.centres);
    }

    // The step settings are doubles, taken as written (not rounded to single precision or to
    // six decimals).
    const TrainingOptions steps = Parse(
        "Algorithm = iRprop- StepIncrease = 1.1000000000000001 StepDecrease = 0.3333333333333333 "
        "InitialStep = 1e-7 MinStep = 1e-9 MaxStep = 50\n");
    // Exact equality holds because the step values are kept as doubles. 1e-7 stays 1e-7 here,
    // while the same text given as a LearningRate reaches the trainer as 0.
    EXPECT_EQ(steps.stepIncrease, 1.1000000000000001);
    EXPECT_EQ(steps.stepDecrease, 0.3333333333333333);
    EXPECT_EQ(steps.initialStep, 1e-7);
    EXPECT_EQ(steps.minStep, 1e-9);
    EXPECT_EQ(steps.maxStep, 50.0);

    // One thread by default. Threads takes the same integer forms as Epochs, so 0x100 is 256, the
    // highest value allowed.
    EXPECT_EQ(none.threads, 1);
    EXPECT_EQ(Parse("Threads = 8").threads, 8);
    EXPECT_EQ(Parse("Threads = 0x100").threads, 256);
}

TEST(ParameterFileTest, TrainingMethodValuesThatCannotBeUsed) {
    struct Row {
        const char* text;
        const char* message;
        std::size_t line;
    };
    // "iRprop" without a sign is refused rather than taken for either variant. StepDecrease must
    // lie in (0, 1], so both 0 and 1.01 fail. InitialStep = 2 fails on its own line against the
    // default bounds [0, 1], and MaxStep = 0.05 fails against the default InitialStep of 0.1.
    const Row kRows[] = {
        {"Algorithm = Quickprop", "value of Algorithm must be Backprop, iRprop- or iRprop+", 1},
        {"Algorithm = iRprop", "value of Algorithm must be Backprop, iRprop- or iRprop+", 1},
        {"Objective = MSE", "value of Objective must be Degrees or Output", 1},
        {"TrainCentres = yes", "value of TrainCentres must be true or false", 1},
        {"x\nTrainCentres = true",
         "TrainCentres needs Objective = Output: the desired degrees give the centres no gradient",
         2},
        {"StepIncrease = 0.9", "value of StepIncrease must be at least 1", 1},
        {"StepDecrease = 0", "value of StepDecrease must lie in (0, 1]", 1},
        {"StepDecrease = 1.01", "value of StepDecrease must lie in (0, 1]", 1},
        {"InitialStep = 0", "value of InitialStep must be greater than 0", 1},
        {"MinStep = -1e-9", "value of MinStep must not be negative", 1},
        {"MaxStep = 0", "value of MaxStep must be greater than 0", 1},
        {"MaxStep = nan", "value of MaxStep is not a finite number", 1},
        {"StepIncrease = 1e999", "value of StepIncrease is out of range", 1},
        {"MinStep = 0.5\nMaxStep = 0.2\nx", "MinStep (0.5) is greater than MaxStep (0.2)", 2},
        {"InitialStep = 2\nx", "InitialStep (2) lies outside [MinStep, MaxStep] = [0, 1]", 1},
        {"MaxStep = 0.05\nx", "InitialStep (0.1) lies outside [MinStep, MaxStep] = [0, 0.05]", 1},
        {"Threads = 0", "value of Threads must be from 1 to 256", 1},
        {"Threads = -4", "value of Threads must be from 1 to 256", 1},
        {"Threads = 257", "value of Threads must be from 1 to 256", 1},
        {"Threads = two", "value of Threads is not an integer", 1},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        TrainingOptions settings;
        std::string error;
        std::vector<ParameterWarning> warnings;
        // Starts at 0, so a reader that never set the line would fail the comparison, because
        // every row expects 1 or 2.
        std::size_t line = 0;
        EXPECT_FALSE(ParseParameterText(row.text, &settings, &error, &warnings, &line));
        EXPECT_EQ(error, row.message);
        EXPECT_EQ(line, row.line);
    }
}

// Each key that the chosen algorithm does not use gives a warning on its own line, even when the
// algorithm is named after it.
TEST(ParameterFileTest, WarnsAboutKeysTheTrainingMethodIgnores) {
    struct Row {
        const char* text;
        std::vector<std::string> warnings;
    };
    // The shared ending of every warning about a key that a resilient algorithm ignores.
    const std::string ignored =
        ", which adapts one step size per weight to the gradient of the whole epoch";
    const Row kRows[] = {
        {"LearningRate = 0.1\nMomentum = 0.9\nBatch = true\nAlgorithm = iRprop+",
         {"1: LearningRate is ignored by Algorithm = iRprop+" + ignored,
          "2: Momentum is ignored by Algorithm = iRprop+" + ignored,
          "3: Batch is ignored by Algorithm = iRprop+" + ignored}},
        // merged by line with the other warnings
        {"Algorithm = iRprop-\nEpoch = 3\nMomentum = 0.9",
         {"2: \"Epoch\" is not a key and is skipped (did you mean Epochs?)",
          "3: Momentum is ignored by Algorithm = iRprop-" + ignored}},
        {"StepIncrease = 1.5",
         {"1: StepIncrease is used only by Algorithm = iRprop- or iRprop+ "
          "and is ignored"}},
        {"Algorithm = Backprop\nMaxStep = 2",
         {"2: MaxStep is used only by Algorithm = iRprop- or iRprop+ and is ignored by "
          "Algorithm = Backprop"}},
        {"Algorithm = iRprop-\nStepIncrease = 1.5\nMaxStep = 2", {}},
        {"Steplncrease = 1.5",
         {"1: \"Steplncrease\" is not a key and is skipped (did you mean StepIncrease?)"}},
        {"LearningRate = 0.1\nMomentum = 0.9\nBatch = true\nObjective = Output", {}},
        // Threads serve the whole-epoch gradient only.
        {"Epochs = 3\nThreads = 2",
         {"2: Threads is ignored in per-pattern training, which changes the weights after every "
          "row; Batch = true or a resilient Algorithm uses the threads"}},
        {"Batch = true\nThreads = 1", {}},
        {"Algorithm = iRprop+\nThreads = 1", {}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Warnings(row.text), row.warnings);
    }
}

// hardware_concurrency returns 0 when the count is unknown. At 256 cores or more, cores + 1 would
// exceed the Threads limit and cause an error instead of a warning, so the test is skipped. Batch
// = true makes the threads used, which keeps the per-pattern warning out of the comparison.
TEST(ParameterFileTest, WarnsAboutMoreThreadsThanCores) {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0 || cores >= 256) {
        GTEST_SKIP() << "the number of cores is unknown or not below 256";
    }
    const std::string more = std::to_string(cores + 1);
    EXPECT_EQ(Warnings("Batch = true\nThreads = " + more),
              (std::vector<std::string>{
                  "2: Threads = " + more + " is more than the " + std::to_string(cores) +
                  " cores of this machine: the run is slower than with " + std::to_string(cores)}));
    // Exactly as many threads as cores gives no warning.
    EXPECT_EQ(Warnings("Batch = true\nThreads = " + std::to_string(cores)),
              std::vector<std::string>{});
}

// Quoted text is cut to 40 characters followed by "...". The value "1" plus 100 x's shows as "1"
// and 39 x's, and the unread tail shows as 40 of its 100 x's.
TEST(ParameterFileTest, QuotesLongAndControlCharactersShortly) {
    const std::string longValue = "Epochs = 1" + std::string(100, 'x');
    EXPECT_EQ(Warnings(longValue),
              Lines{"1: value \"1" + std::string(39, 'x') + "...\" of Epochs is read as 1; \"" +
                    std::string(40, 'x') + "...\" is not part of the number"});
    // A control character appears in the message escaped as text, here the escape byte written as
    // \x1b, not as the raw byte.
    EXPECT_EQ(
        Warnings("Batch = \x1b[2J"),
        Lines{"1: value \"\\x1b[2J\" of Batch is neither true nor false; batch mode stays off"});
}

// Texts that use only documented forms, or free text whose words are not keys followed by a
// separator, must give no warning at all.
TEST(ParameterFileTest, DocumentedFormsAndFreeTextGiveNoWarning) {
    // Equations such as "a = b", "x=1" and "1 + 1 = 2" hold no key, and "Set" is not close to any
    // key. So free text with equals signs stays quiet.
    const char* const kClean[] = {
        "WeightFile = start.wgt\nTrainingFile = train.dat\nEpochs = 100\nLearningRate = 0.1\n"
        "Momentum = 0.9\nBatch = true\n#Features = 3\nFeatures = 0 2 5\n",
        "This file trains the example network",
        "weightfile = a.wgt EPOCHS = 0x10 learningRATE = .25 momentum = 0 BATCH = False",
        "Epochs = 010 Epochs = -3 LearningRate = 0 Momentum = 0.000001 Batch = TRUE Batch = true",
        "WEIGHTFILE : a.wgt",
        "#Features = 0 Features = Epochs = 3",
        "ValidationFile = check.dat KeepBest = true ErrorGoal = 0.001 StopAfter = 10 "
        "CurveFile = curve.csv KeepBest = false",
        "a = b, x=1, =5 and 1 + 1 = 2",
        "Set = between a key and its value; an equation like speed = distance / time is fine",
    };
    for (const char* text : kClean) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Warnings(text), Lines{});
    }
    // The shipped examples' parameters, free text included.
    for (const char* name : {"mackey_glass.params", "mackey_glass_irprop.params"}) {
        SCOPED_TRACE(name);
        const std::string example =
            testing_support::ReadWholeFile(std::string(TEST_DATA_DIR) + "/../../examples/" + name);
        ASSERT_FALSE(example.empty());
        EXPECT_EQ(Warnings(example), Lines{});
    }
}

// The garbage text mixes many byte values, including control and high bytes, in a long run that
// the reader must get through.
TEST(ParameterFileTest, GarbageNeverCrashes) {
    std::string garbage;
    for (int i = 0; i < 100000; ++i) {
        garbage += static_cast<char>((i * 7919) % 256);
    }
    TrainingOptions s;
    std::string error;
    ParseParameterText(garbage, &s, &error);  // any outcome but a crash or a hang
    const std::string huge(10 * 1000 * 1000, 'x');
    // Ten million x's make a single word with no key, so the text must be accepted with every
    // option left as it was.
    EXPECT_TRUE(ParseParameterText(huge, &s, &error));
}

// The program's own checks, run as a user runs it.
class TrainRuvoEntryTest : public testing::Test {
protected:
    // Runs the built program at TRAINRUVO_PATH with args, inside this test's folder, so relative
    // names such as params.txt resolve there.
    ProgramResult Run(const std::vector<std::string>& args) {
        return RunProgram(TRAINRUVO_PATH, args, dir_);
    }
    // Overwrites params.txt in the folder. Rows that write nothing keep an earlier row's file, but
    // their arguments never name params.txt.
    void WriteParams(const std::string& text) { WriteWholeFile(dir_ + "/params.txt", text); }

    // googletest builds a new fixture object for each test, so each test gets its own temporary
    // folder.
    std::string dir_ = MakeTempFolder("entry");
};

// Every row must fail with status 1 and print nothing on standard output, with the exact message
// on standard error. Warnings come first with the prefix "TrainRuvo: warning: file:line:", and
// reading errors carry "TrainRuvo: file:line:". The checks for missing options print bare
// messages.
TEST_F(TrainRuvoEntryTest, DriverMessages) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* params;  // written to params.txt when not null
        const char* err;
    };
    // /proc/self/mem opens but fails on reading, and /dev/zero never ends, which the 64 MiB limit
    // on a parameter file stops. The glued entry warns and is then skipped, which is why no weight
    // file is found.
    const Row kRows[] = {
        {"no argument", {}, nullptr, "Usage: TrainRuvo parameter.file\n"},
        {"two arguments", {"a", "b"}, nullptr, "Usage: TrainRuvo parameter.file\n"},
        {"missing file", {"absent.txt"}, nullptr, "Cannot open parameter file absent.txt\n"},
        // A folder, or a file that opens but cannot be read, is not taken for an empty file.
        {"folder", {"."}, nullptr, "Cannot open parameter file .\n"},
        {"unreadable file",
         {"/proc/self/mem"},
         nullptr,
         "Cannot open parameter file /proc/self/mem\n"},
        // An endless device is not read until memory runs out.
        {"endless device",
         {"/dev/zero"},
         nullptr,
         "TrainRuvo: /dev/zero: a parameter file holds at most 64 MiB\n"},
        {"no files", {"params.txt"}, "Epochs = 3", "No weight file specified\n"},
        {"glued entry",
         {"params.txt"},
         "WeightFile=a.wgt TrainingFile = t.dat Epochs = 3",
         "TrainRuvo: warning: params.txt:1: \"WeightFile=a.wgt\" is skipped: a key must stand "
         "apart from \"=\" (WeightFile = ...)\nNo weight file specified\n"},
        {"no training file",
         {"params.txt"},
         "WeightFile = a.wgt Epochs = 3",
         "No training file specified\n"},
        {"no epochs",
         {"params.txt"},
         "WeightFile = a.wgt TrainingFile = t.dat",
         "Number of epochs not specified\n"},
        {"bad number",
         {"params.txt"},
         "WeightFile = a.wgt Epochs = ten TrainingFile = t.dat",
         "TrainRuvo: params.txt:1: value of Epochs is not an integer\n"},
        // The line is the key's, also when the value fails later on.
        {"bad number on a later line",
         {"params.txt"},
         "WeightFile = a.wgt\nTrainingFile = t.dat\n\nEpochs =\n  ten\n",
         "TrainRuvo: params.txt:4: value of Epochs is not an integer\n"},
        {"count without its list",
         {"params.txt"},
         "#Features = 2\nWeightFile = a.wgt\nTrainingFile = t.dat Epochs = 3\n",
         "TrainRuvo: params.txt:1: #Features is 2 but no Features list follows it\n"},
        {"rate not finite",
         {"params.txt"},
         "WeightFile = a.wgt TrainingFile = t.dat Epochs = 3 LearningRate = inf",
         "TrainRuvo: params.txt:1: value of LearningRate is not a finite number\n"},
        {"rate beyond single precision",
         {"params.txt"},
         "WeightFile = a.wgt TrainingFile = t.dat Epochs = 3 Momentum = 1e39",
         "TrainRuvo: params.txt:1: value of Momentum is out of range\n"},
        // Checked before the files: nothing is loaded for a run that cannot do what it is asked.
        {"kept network without validation",
         {"params.txt"},
         "WeightFile = a.wgt TrainingFile = t.dat Epochs = 3\n\nKeepBest = true\n",
         "TrainRuvo: params.txt:3: KeepBest needs a ValidationFile: the network kept is the one "
         "with the lowest validation error\n"},
        {"stopping without validation",
         {"params.txt"},
         "StopAfter = 4\nWeightFile = a.wgt TrainingFile = t.dat Epochs = 3\n",
         "TrainRuvo: params.txt:1: StopAfter needs a ValidationFile: it counts the epochs without "
         "a new lowest validation error\n"},
    };
    // The rows share the folder, so each row that writes params.txt replaces the previous row's
    // file.
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        if (row.params != nullptr) {
            WriteParams(row.params);
        }
        ProgramResult result = Run(row.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, row.err);
    }
}

// A pipe is read to its end like a file.
TEST_F(TrainRuvoEntryTest, ReadsThePipeOnStandardInput) {
    // The shell pipes one line into the program, which names /dev/stdin as its parameter file, and
    // standard error goes to err.txt in the folder. ShellQuote quotes the folder and the program
    // path for the shell.
    const std::string command =
        "cd " + testing_support::ShellQuote(dir_) + " && echo 'WeightFile = a.wgt Epochs = 3' | " +
        testing_support::ShellQuote(TRAINRUVO_PATH) + " /dev/stdin 2>err.txt";
    // std::system returns a wait status, which the POSIX macros WIFEXITED and WEXITSTATUS unpack
    // into an exit code. Reaching "No training file specified" shows the piped WeightFile and
    // Epochs entries were read.
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(testing_support::ReadWholeFile(dir_ + "/err.txt"), "No training file specified\n");
}

// --help and -h print the same usage text on standard output with status 0. The text must begin
// with the usage line and list each key at the start of an indented line as "  Key = ".
TEST_F(TrainRuvoEntryTest, HelpAndVersion) {
    const ProgramResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind from position 0 can only match at the start of the string, so this checks that the
    // output starts with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: TrainRuvo parameter.file\n", 0), 0u) << help.out;
    for (const char* key : {"WeightFile", "DestinationFile", "TrainingFile", "Epochs",
                            "LearningRate", "Momentum", "Batch", "#Features", "Features",
                            "ValidationFile", "KeepBest", "ErrorGoal", "StopAfter", "CurveFile"}) {
        EXPECT_NE(help.out.find(std::string("\n  ") + key + " = "), std::string::npos) << key;
    }
    const ProgramResult shortHelp = Run({"-h"});
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, help.out);

    const ProgramResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // RUVO_VERSION is a string literal macro, joined with the literals next to it at compile time.
    EXPECT_EQ(version.out, "TrainRuvo " RUVO_VERSION "\n");

    // Only as the single argument; any other word stays a parameter file's name.
    struct Row {
        std::vector<std::string> args;
        const char* err;
    };
    // Two arguments give the usage error even when one of them is --help. The flags match
    // case-sensitively and only as whole words, so other spellings are taken as file names.
    const Row kRows[] = {
        {{"--help", "params.txt"}, "Usage: TrainRuvo parameter.file\n"},
        {{"--version", "--help"}, "Usage: TrainRuvo parameter.file\n"},
        {{"--HELP"}, "Cannot open parameter file --HELP\n"},
        {{"-help"}, "Cannot open parameter file -help\n"},
        {{"--version2"}, "Cannot open parameter file --version2\n"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.args[0]);
        const ProgramResult result = Run(row.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, row.err);
    }
}

// Warnings go to standard error before the run, which is otherwise the one the same file
// without the mistakes gives: the same lines on standard output, status and network written.
TEST_F(TrainRuvoEntryTest, WarningsLeaveTheRunUnchanged) {
    // Copies a weight file from the test data and writes a data set of three rows, each with two
    // inputs and one expected output.
    WriteWholeFile(dir_ + "/start.wgt", testing_support::ReadWholeFile(std::string(TEST_DATA_DIR) +
                                                                       "/ruvo_2in_3rules.wgt"));
    WriteWholeFile(dir_ + "/train.dat",
                   "[DataSet]\n[Rows = 3]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n[Data]\n"
                   "0.1 0.9 0.5\n0.4 0.2 0.3\n0.8 0.6 0.7\n[~Data]\n[~DataSet]\n");
    const std::string base =
        "WeightFile = start.wgt\nTrainingFile = train.dat\nEpochs = 3\nLearningRate = 0.3\n";
    // The clean run writes clean.wgt. Its standard error must equal the fixture text exactly, so
    // any warning from the base lines would show here.
    WriteParams(base + "DestinationFile = clean.wgt\n");
    const ProgramResult clean = Run({"params.txt"});
    ASSERT_EQ(clean.status, 0) << clean.err;
    // The standard-error text that ManyWeightsWarning builds from these names and numbers. Both
    // runs must end with it.
    const std::string fixture = ManyWeightsWarning("start.wgt", 21, "train.dat", 3);
    ASSERT_EQ(clean.err, fixture);

    WriteParams(base + "DestinationFile = noisy.wgt\nEpoch = 10\nmomentun=0.9\nBatch = yes\n");
    const ProgramResult noisy = Run({"params.txt"});
    EXPECT_EQ(noisy.status, 0);
    EXPECT_EQ(noisy.out, clean.out);
    EXPECT_EQ(noisy.err,
              "TrainRuvo: warning: params.txt:6: \"Epoch\" is not a key and is skipped (did you "
              "mean Epochs?)\n"
              "TrainRuvo: warning: params.txt:7: \"momentun=0.9\" is skipped: \"momentun\" is not "
              "a key (did you mean Momentum?)\n"
              "TrainRuvo: warning: params.txt:8: value \"yes\" of Batch is neither true nor false; "
              "batch mode stays off\n" +
                  fixture);
    // The networks written by the two runs must match byte for byte, which shows the skipped
    // entries did not change training.
    EXPECT_EQ(testing_support::ReadWholeFile(dir_ + "/noisy.wgt"),
              testing_support::ReadWholeFile(dir_ + "/clean.wgt"));
}

}  // namespace
}  // namespace ruvo::parameter_file_test
