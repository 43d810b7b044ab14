// The parameter-file reader as it stood before its keys became one table, kept while the
// table-driven reader is compared with it (ParameterReaderDifferentialTest.cpp).

#include "LegacyParameterReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "KQmessage/KQML.h"
#include "apps/Report.h"

namespace ruvo::legacy_parameter_reader {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A cursor over the parameter file's text with the few reads the format needs.
class ParamScanner {
public:
    explicit ParamScanner(const std::string& text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && IsBlank(text_[pos_])) {
            ++pos_;
        }
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    std::size_t Pos() const { return pos_; }

    // The next white-space delimited word; empty at the end of the text.
    std::string Word() {
        SkipBlanks();
        wordStart_ = pos_;
        while (pos_ < text_.size() && !IsBlank(text_[pos_])) {
            ++pos_;
        }
        return text_.substr(wordStart_, pos_ - wordStart_);
    }
    // Where the last word read starts.
    std::size_t WordStart() const { return wordStart_; }

    // The next character that is not white space, without consuming anything; 0 at the end.
    char NextNonBlank() const {
        std::size_t p = pos_;
        while (p < text_.size() && IsBlank(text_[p])) {
            ++p;
        }
        return p < text_.size() ? text_[p] : '\0';
    }

    // What is left of the current word from the cursor on, without consuming it: after a
    // number, the part of its word that the number did not take.
    std::string RestOfWord() const {
        std::size_t end = pos_;
        while (end < text_.size() && !IsBlank(text_[end])) {
            ++end;
        }
        return text_.substr(pos_, end - pos_);
    }

    std::string Text(std::size_t start, std::size_t end) const {
        return text_.substr(start, end - start);
    }

    // Consumes the separator, the next character that is not white space, into *separator.
    // False at the end.
    bool Separator(char* separator) {
        SkipBlanks();
        if (AtEnd()) {
            return false;
        }
        *separator = text_[pos_];
        ++pos_;
        return true;
    }

    // An integer with an optional sign; a leading 0 means octal, 0x or 0X hexadecimal. Stops
    // after the last digit, so "08" reads 0 and leaves "8". False when no digit starts the value
    // or the value does not fit in 32 bits (then *overflow is set).
    bool Integer(std::int32_t* value, bool* overflow) {
        *overflow = false;
        SkipBlanks();
        std::size_t p = pos_;
        bool negative = false;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) {
            negative = text_[p] == '-';
            ++p;
        }
        int base = 10;
        if (p < text_.size() && text_[p] == '0') {
            base = 8;
            if (p + 2 < text_.size() + 0 && (text_[p + 1] == 'x' || text_[p + 1] == 'X') &&
                DigitValue(text_[p + 2], 16) >= 0) {
                base = 16;
                p += 2;
            }
        }
        const std::size_t digitsStart = p;
        std::uint64_t magnitude = 0;
        for (; p < text_.size(); ++p) {
            const int digit = DigitValue(text_[p], base);
            if (digit < 0) {
                break;
            }
            magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
            if (magnitude > (std::uint64_t{1} << 31)) {
                *overflow = true;
            }
        }
        if (p == digitsStart) {
            return false;
        }
        const std::uint64_t limit =
            negative ? (std::uint64_t{1} << 31) : (std::uint64_t{1} << 31) - 1;
        if (*overflow || magnitude > limit) {
            *overflow = true;
            return false;
        }
        *value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                          : static_cast<std::int32_t>(magnitude);
        pos_ = p;
        return true;
    }

    // A single-precision real as the C library reads one ("%f"): the longest prefix of the next
    // word that is a number; the rest of the word stays in the text. *overflow tells whether
    // the number lies beyond single precision (the value is then an infinity).
    bool Real(float* value, bool* overflow) { return Number(value, overflow, std::strtof); }

    // The same for a double-precision real.
    bool Real(double* value, bool* overflow) { return Number(value, overflow, std::strtod); }

private:
    template <typename T>
    bool Number(T* value, bool* overflow, T (*convert)(const char*, char**)) {
        *overflow = false;
        SkipBlanks();
        std::size_t end = pos_;
        while (end < text_.size() && !IsBlank(text_[end])) {
            ++end;
        }
        const std::string word = text_.substr(pos_, end - pos_);
        if (word.empty()) {
            return false;
        }
        char* stop = nullptr;
        errno = 0;
        const T parsed = convert(word.c_str(), &stop);
        if (stop == word.c_str()) {
            return false;
        }
        *value = parsed;
        *overflow = errno == ERANGE && std::isinf(parsed);
        pos_ += static_cast<std::size_t>(stop - word.c_str());
        return true;
    }

    static int DigitValue(char c, int base) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        return digit < base ? digit : -1;
    }

    const std::string& text_;
    std::size_t pos_ = 0;
    std::size_t wordStart_ = 0;
};

// Line numbers (from 1) of positions in a text. Asked in increasing order of position, as the
// reader does, all questions together cost one pass over the text.
class LineCounter {
public:
    explicit LineCounter(const std::string& text) : text_(text) {}

    std::size_t LineOf(std::size_t pos) {
        if (pos < pos_) {
            pos_ = 0;
            line_ = 1;
        }
        for (; pos_ < pos && pos_ < text_.size(); ++pos_) {
            if (text_[pos_] == '\n') {
                ++line_;
            }
        }
        return line_;
    }

private:
    const std::string& text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

enum class Key {
    None,
    WeightFile,
    DestinationFile,
    TrainingFile,
    Epochs,
    LearningRate,
    Momentum,
    Batch,
    NumFeatures,
    Features,
    ValidationFile,
    KeepBest,
    ErrorGoal,
    StopAfter,
    CurveFile,
    Scaling,
    Algorithm,
    StepIncrease,
    StepDecrease,
    InitialStep,
    MinStep,
    MaxStep,
    Objective,
    TrainCentres,
    Threads
};

struct KeyEntry {
    const char* name;
    Key key;
};

const KeyEntry kKeys[] = {{"WeightFile", Key::WeightFile},
                          {"DestinationFile", Key::DestinationFile},
                          {"TrainingFile", Key::TrainingFile},
                          {"Epochs", Key::Epochs},
                          {"LearningRate", Key::LearningRate},
                          {"Momentum", Key::Momentum},
                          {"Batch", Key::Batch},
                          {"#Features", Key::NumFeatures},
                          {"Features", Key::Features},
                          {"ValidationFile", Key::ValidationFile},
                          {"KeepBest", Key::KeepBest},
                          {"ErrorGoal", Key::ErrorGoal},
                          {"StopAfter", Key::StopAfter},
                          {"CurveFile", Key::CurveFile},
                          {"Scaling", Key::Scaling},
                          {"Algorithm", Key::Algorithm},
                          {"StepIncrease", Key::StepIncrease},
                          {"StepDecrease", Key::StepDecrease},
                          {"InitialStep", Key::InitialStep},
                          {"MinStep", Key::MinStep},
                          {"MaxStep", Key::MaxStep},
                          {"Objective", Key::Objective},
                          {"TrainCentres", Key::TrainCentres},
                          {"Threads", Key::Threads}};

// The table entry of a key, or null when the word is not one.
const KeyEntry* FindKey(const std::string& word) {
    for (const KeyEntry& entry : kKeys) {
        if (ruvo::strcasecmp(word.c_str(), entry.name) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

Key LookupKey(const std::string& word) {
    const KeyEntry* entry = FindKey(word);
    return entry != nullptr ? entry->key : Key::None;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The number of edits that turn a into b, ignoring case: a character added, removed or changed,
// or two neighbouring characters swapped (optimal string alignment distance).
std::size_t EditDistance(const std::string& a, const std::string& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // Three rows of the distance table: i - 2, i - 1 and i.
    std::vector<std::size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (std::size_t j = 0; j <= m; ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const bool same = LowerAscii(a[i - 1]) == LowerAscii(b[j - 1]);
            std::size_t best = std::min(previous[j] + 1, current[j - 1] + 1);
            best = std::min(best, previous[j - 1] + (same ? 0 : 1));
            if (i > 1 && j > 1 && LowerAscii(a[i - 1]) == LowerAscii(b[j - 2]) &&
                LowerAscii(a[i - 2]) == LowerAscii(b[j - 1])) {
                best = std::min(best, before[j - 2] + 1);
            }
            current[j] = best;
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

// The key a word not equal to any key most likely means: the nearest within one edit, or two
// for keys of 8 letters or more; null when none is that near.
const KeyEntry* NearestKey(const std::string& word) {
    const KeyEntry* nearest = nullptr;
    std::size_t nearestDistance = 0;
    for (const KeyEntry& entry : kKeys) {
        const std::string name = entry.name;
        const auto letters =
            static_cast<std::size_t>(std::count_if(name.begin(), name.end(), [](char c) {
                return std::isalpha(static_cast<unsigned char>(c)) != 0;
            }));
        const std::size_t limit = letters >= 8 ? 2 : 1;
        // The distance is at least the difference in length, which spares long words the table.
        const std::size_t lengthDifference =
            word.size() > name.size() ? word.size() - name.size() : name.size() - word.size();
        if (lengthDifference > limit) {
            continue;
        }
        const std::size_t distance = EditDistance(word, name);
        if (distance <= limit && (nearest == nullptr || distance < nearestDistance)) {
            nearest = &entry;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// A word of the file as a warning quotes it: in double quotes, control characters escaped, and
// cut after 40 characters so that a huge word does not flood the terminal.
std::string Quoted(const std::string& word) {
    constexpr std::size_t kMaxShown = 40;
    std::string quoted = "\"";
    for (std::size_t i = 0; i < word.size() && i < kMaxShown; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            quoted += escaped;
        } else {
            quoted += word[i];
        }
    }
    if (word.size() > kMaxShown) {
        quoted += "...";
    }
    return quoted + "\"";
}

// True when the number's text has a digit other than 0 before its exponent, that is when it
// is written non-zero, however small.
bool WrittenNonZero(const std::string& number) {
    std::size_t p = 0;
    if (p < number.size() && (number[p] == '+' || number[p] == '-')) {
        ++p;
    }
    bool hex = false;
    if (p + 1 < number.size() && number[p] == '0' &&
        (number[p + 1] == 'x' || number[p + 1] == 'X')) {
        hex = true;
        p += 2;
    }
    for (; p < number.size(); ++p) {
        const char c = LowerAscii(number[p]);
        if (c == (hex ? 'p' : 'e')) {
            break;
        }
        if ((c >= '1' && c <= '9') || (hex && c >= 'a' && c <= 'f')) {
            return true;
        }
    }
    return false;
}

// True when the trainer, which gets the value as text with six decimals, gets 0.
bool ReachesTrainerAsZero(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return std::strcmp(text, "0.000000") == 0 || std::strcmp(text, "-0.000000") == 0;
}

std::string RealText(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string RealText(double value) {
    return ShortestText(value);
}

// A separator that could well be the first character of the value: a file name's or a number's
// (WeightFile start.wgt reads the name tart.wgt, Epochs 25 reads 5).
bool CouldStartValue(char separator) {
    return std::isalnum(static_cast<unsigned char>(separator)) != 0 ||
           (separator != '\0' && std::strchr("+-./", separator) != nullptr);
}

// True when an integer comes next, without consuming it.
bool IntegerFollows(ParamScanner scanner) {
    std::int32_t value = 0;
    bool overflow = false;
    return scanner.Integer(&value, &overflow) || overflow;
}

// The warnings about a word the reader skips: one that holds "=" or is followed by it, and
// whose name is a key or close to one.
void CheckSkippedWord(const std::string& word,
                      char next,
                      std::size_t line,
                      std::vector<ParameterWarning>* warnings) {
    const std::size_t equals = word.find('=');
    if (equals == 0 || (equals == std::string::npos && next != '=')) {
        return;
    }
    const bool glued = equals != std::string::npos;
    const std::string name = glued ? word.substr(0, equals) : word;
    if (glued) {
        if (const KeyEntry* key = FindKey(name)) {
            const std::string message =
                " is skipped: a key must stand apart from \"=\" (" + std::string(key->name);
            warnings->push_back({line, Quoted(word) + message + " = ...)"});
            return;
        }
    }
    const KeyEntry* key = NearestKey(name);
    if (key == nullptr) {
        return;
    }
    if (glued) {
        warnings->push_back({line, Quoted(word) + " is skipped: " + Quoted(name) +
                                       " is not a key (did you mean " + key->name + "?)"});
    } else {
        warnings->push_back({line, Quoted(word) + " is not a key and is skipped (did you mean " +
                                       key->name + "?)"});
    }
}

// MinStep <= InitialStep <= MaxStep; a violation is reported at the line of the last of the keys
// involved that the file gives.
bool CheckStepBounds(const TrainingOptions& settings,
                     const std::size_t (&stepLines)[5],
                     std::string* error,
                     std::size_t* line) {
    const std::size_t initialLine = stepLines[2];
    const std::size_t minLine = stepLines[3];
    const std::size_t maxLine = stepLines[4];
    if (settings.minStep > settings.maxStep) {
        *error = "MinStep (" + ShortestText(settings.minStep) + ") is greater than MaxStep (" +
                 ShortestText(settings.maxStep) + ")";
        *line = std::max(minLine, maxLine);
        return false;
    }
    if (settings.initialStep < settings.minStep || settings.initialStep > settings.maxStep) {
        *error = "InitialStep (" + ShortestText(settings.initialStep) +
                 ") lies outside [MinStep, MaxStep] = [" + ShortestText(settings.minStep) + ", " +
                 ShortestText(settings.maxStep) + "]";
        *line = std::max(initialLine, std::max(minLine, maxLine));
        return false;
    }
    return true;
}

// The warnings about a Threads value that cannot help: per-pattern training is sequential, and
// more threads than cores only take turns.
void WarnAboutThreads(const TrainingOptions& settings,
                      std::size_t threadsLine,
                      std::vector<ParameterWarning>* warnings) {
    if (threadsLine == 0 || settings.threads <= 1) {
        return;
    }
    const bool wholeEpoch = settings.batch || settings.algorithm != TrainAlgorithm::kBackprop;
    const unsigned cores = std::thread::hardware_concurrency();
    if (!wholeEpoch) {
        warnings->push_back(
            {threadsLine,
             "Threads is ignored in per-pattern training, which changes the weights after every "
             "row; Batch = true or a resilient Algorithm uses the threads"});
    } else if (cores != 0 && static_cast<unsigned>(settings.threads) > cores) {
        warnings->push_back({threadsLine, "Threads = " + std::to_string(settings.threads) +
                                              " is more than the " + std::to_string(cores) +
                                              " cores of this machine: the run is slower than "
                                              "with " +
                                              std::to_string(cores)});
    }
    std::stable_sort(
        warnings->begin(), warnings->end(),
        [](const ParameterWarning& a, const ParameterWarning& b) { return a.line < b.line; });
}

// The warnings about keys the chosen algorithm does not use, in the order of their lines.
void WarnAboutMethodKeys(const TrainingOptions& settings,
                         std::size_t learningRateLine,
                         std::size_t momentumLine,
                         std::size_t batchLine,
                         std::size_t algorithmLine,
                         const std::size_t (&stepLines)[5],
                         std::vector<ParameterWarning>* warnings) {
    std::vector<ParameterWarning> found;
    if (settings.algorithm != TrainAlgorithm::kBackprop) {
        const std::string name =
            settings.algorithm == TrainAlgorithm::kIRpropMinus ? "iRprop-" : "iRprop+";
        const std::pair<std::size_t, const char*> ignored[] = {
            {learningRateLine, "LearningRate is ignored by Algorithm = "},
            {momentumLine, "Momentum is ignored by Algorithm = "},
            {batchLine, "Batch is ignored by Algorithm = "}};
        for (const auto& key : ignored) {
            if (key.first != 0) {
                found.push_back({key.first, key.second + name +
                                                ", which adapts one step size per weight to the "
                                                "gradient of the whole epoch"});
            }
        }
    } else {
        const char* const names[] = {"StepIncrease", "StepDecrease", "InitialStep", "MinStep",
                                     "MaxStep"};
        for (int i = 0; i < 5; ++i) {
            if (stepLines[i] != 0) {
                found.push_back(
                    {stepLines[i], std::string(names[i]) +
                                       " is used only by Algorithm = iRprop- or iRprop+ and is "
                                       "ignored" +
                                       (algorithmLine != 0 ? " by Algorithm = Backprop" : "")});
            }
        }
    }
    // Merged into the others by line, so that all of them stay in the order of the text.
    warnings->insert(warnings->end(), found.begin(), found.end());
    std::stable_sort(
        warnings->begin(), warnings->end(),
        [](const ParameterWarning& a, const ParameterWarning& b) { return a.line < b.line; });
}

}  // namespace

bool ParseParameterText(const std::string& text,
                        TrainingOptions* settings,
                        std::string* error,
                        std::vector<ParameterWarning>* warnings,
                        std::size_t* errorLine) {
    ParamScanner scanner(text);
    LineCounter lines(text);
    std::size_t keyLine = 0;  // line of the key being read, where an error is reported
    // Every failure below leaves through this, which records where it happened.
    auto fail = [&]() {
        if (errorLine != nullptr) {
            *errorLine = keyLine;
        }
        return false;
    };
    bool featuresPending = false;   // a #Features count > 0 still waits for its Features list
    std::size_t batchTrueLine = 0;  // where Batch was switched on; 0 while it is off
    std::size_t featuresLine = 0;   // where the pending #Features count stands
    // Where KeepBest was last switched on and StopAfter last set: the key's position + 1, 0 when
    // not set.
    std::size_t keepBestAt = 0;
    std::size_t stopAfterAt = 0;
    // Where the keys that the resilient algorithms ignore, and those only they use, were last
    // given (line, 0 when not given), for the warnings at the end.
    std::size_t learningRateLine = 0;
    std::size_t momentumLine = 0;
    std::size_t batchLine = 0;
    std::size_t algorithmLine = 0;
    std::size_t stepLines[5] = {0, 0, 0, 0, 0};  // StepIncrease ... MaxStep
    std::size_t threadsLine = 0;
    for (;;) {
        const std::string word = scanner.Word();
        if (word.empty()) {
            break;
        }
        const Key key = LookupKey(word);
        if (key == Key::None) {
            CheckSkippedWord(word, scanner.NextNonBlank(), lines.LineOf(scanner.WordStart()),
                             warnings);
            continue;
        }
        const std::size_t keyStart = scanner.WordStart();
        keyLine = lines.LineOf(keyStart);
        char separator = 0;
        if (!scanner.Separator(&separator)) {
            *error = "no value given for " + word;
            return fail();
        }
        if (CouldStartValue(separator)) {
            warnings->push_back({lines.LineOf(keyStart),
                                 Quoted(std::string(1, separator)) + " after " + word +
                                     " is taken as the separator, not as part of the value (" +
                                     word + " = ...)"});
        }
        auto readWord = [&](std::size_t limit, std::string* out) {
            *out = scanner.Word();
            if (out->empty()) {
                *error = "no value given for " + word;
                return false;
            }
            if (out->size() > limit) {
                *error =
                    "value of " + word + " is longer than " + std::to_string(limit) + " characters";
                return false;
            }
            return true;
        };
        auto valueMissing = [&]() {
            scanner.SkipBlanks();
            if (scanner.AtEnd()) {
                *error = "no value given for " + word;
                return true;
            }
            return false;
        };
        // A number that does not take its whole word leaves the rest to be skipped as a word.
        auto checkTail = [&](std::size_t start, const std::string& readAs, const char* relation) {
            const std::string tail = scanner.RestOfWord();
            if (!tail.empty()) {
                warnings->push_back({lines.LineOf(start),
                                     "value " + Quoted(scanner.Text(start, scanner.Pos()) + tail) +
                                         " " + relation + " " + word + " is read as " + readAs +
                                         "; " + Quoted(tail) + " is not part of the number"});
            }
        };
        auto readInteger = [&](std::int32_t* out) {
            if (valueMissing()) {
                return false;
            }
            const std::size_t start = scanner.Pos();
            bool overflow = false;
            if (scanner.Integer(out, &overflow)) {
                checkTail(start, std::to_string(*out), "of");
                return true;
            }
            *error = overflow ? "value of " + word + " is out of range"
                              : "value of " + word + " is not an integer";
            return false;
        };
        auto readReal = [&](auto* out) {
            if (valueMissing()) {
                return false;
            }
            const std::size_t start = scanner.Pos();
            bool overflow = false;
            if (!scanner.Real(out, &overflow)) {
                *error = "value of " + word + " is not a number";
                return false;
            }
            // NaN and the infinities would make every weight NaN at the first update (a rate) or
            // make no sense as a goal.
            if (!std::isfinite(*out)) {
                *error = overflow ? "value of " + word + " is out of range"
                                  : "value of " + word + " is not a finite number";
                return false;
            }
            checkTail(start, RealText(*out), "of");
            return true;
        };
        auto readRate = [&](float* out) {
            scanner.SkipBlanks();
            const std::size_t start = scanner.Pos();
            if (!readReal(out)) {
                return false;
            }
            const std::string number = scanner.Text(start, scanner.Pos());
            if (ReachesTrainerAsZero(*out) && WrittenNonZero(number)) {
                warnings->push_back(
                    {lines.LineOf(start), "value " + Quoted(number) + " of " + word +
                                              " reaches the trainer as 0 (rounded to 6 decimals)"});
            }
            return true;
        };
        std::string value;
        switch (key) {
            case Key::WeightFile:
                if (!readWord(kMaxParameterWord, &settings->weightFile)) {
                    return fail();
                }
                break;
            case Key::DestinationFile:
                if (!readWord(kMaxParameterWord, &settings->destinationFile)) {
                    return fail();
                }
                break;
            case Key::TrainingFile:
                if (!readWord(kMaxParameterWord, &settings->trainingFile)) {
                    return fail();
                }
                break;
            case Key::Epochs:
                if (!readInteger(&settings->epochs)) {
                    return fail();
                }
                break;
            case Key::LearningRate:
                if (!readRate(&settings->learningRate)) {
                    return fail();
                }
                learningRateLine = keyLine;
                break;
            case Key::Momentum:
                if (!readRate(&settings->momentum)) {
                    return fail();
                }
                momentumLine = keyLine;
                break;
            case Key::Batch:
                if (!readWord(kMaxBatchWord, &value)) {
                    return fail();
                }
                batchLine = keyLine;
                if (ruvo::strcasecmp(value.c_str(), "true") == 0) {
                    settings->batch = true;
                    if (batchTrueLine == 0) {
                        batchTrueLine = lines.LineOf(keyStart);
                    }
                } else if (ruvo::strcasecmp(value.c_str(), "false") != 0) {
                    warnings->push_back({lines.LineOf(scanner.WordStart()),
                                         "value " + Quoted(value) + " of " + word +
                                             " is neither true nor false; batch mode stays " +
                                             (settings->batch ? "on" : "off")});
                } else if (settings->batch) {
                    warnings->push_back({lines.LineOf(keyStart),
                                         word + " = " + value +
                                             " cannot switch batch mode off after Batch = true "
                                             "on line " +
                                             std::to_string(batchTrueLine)});
                }
                break;
            case Key::NumFeatures:
                if (!readInteger(&settings->numFeatures)) {
                    return fail();
                }
                if (settings->numFeatures < 0) {
                    *error = "value of " + word + " must not be negative";
                    return fail();
                }
                settings->features.clear();
                featuresPending = settings->numFeatures > 0;
                featuresLine = keyLine;
                break;
            case Key::Features:
                if (settings->numFeatures == 0 && IntegerFollows(scanner)) {
                    warnings->push_back({lines.LineOf(keyStart),
                                         word + " is given while #Features is 0, so its numbers "
                                                "are skipped (#Features must come first)"});
                }
                // The list is collected as it is read, so a huge count allocates nothing the
                // file does not actually hold.
                settings->features.clear();
                for (std::int32_t i = 0; i < settings->numFeatures; ++i) {
                    scanner.SkipBlanks();
                    const std::size_t start = scanner.Pos();
                    std::int32_t column = 0;
                    bool overflow = false;
                    if (!scanner.Integer(&column, &overflow)) {
                        *error = word + " lists fewer than " +
                                 std::to_string(settings->numFeatures) +
                                 " column numbers (#Features)";
                        return fail();
                    }
                    checkTail(start, std::to_string(column), "in");
                    settings->features.push_back(column);
                }
                featuresPending = false;
                break;
            case Key::ValidationFile:
                if (!readWord(kMaxParameterWord, &settings->validationFile)) {
                    return fail();
                }
                break;
            case Key::CurveFile:
                if (!readWord(kMaxParameterWord, &settings->curveFile)) {
                    return fail();
                }
                break;
            case Key::Scaling:
                if (!readWord(kMaxParameterWord, &settings->scalingFile)) {
                    return fail();
                }
                break;
            case Key::KeepBest:
                if (!readWord(kMaxBatchWord, &value)) {
                    return fail();
                }
                if (ruvo::strcasecmp(value.c_str(), "true") == 0) {
                    settings->keepBest = true;
                    keepBestAt = keyStart + 1;
                } else if (ruvo::strcasecmp(value.c_str(), "false") == 0) {
                    settings->keepBest = false;
                } else {
                    *error = "value of " + word + " must be true or false";
                    return fail();
                }
                break;
            case Key::ErrorGoal:
                if (!readReal(&settings->errorGoal)) {
                    return fail();
                }
                if (settings->errorGoal < 0) {
                    *error = "value of " + word + " must not be negative";
                    return fail();
                }
                settings->hasErrorGoal = true;
                break;
            case Key::StopAfter:
                if (!readInteger(&settings->stopAfter)) {
                    return fail();
                }
                if (settings->stopAfter < 1) {
                    *error = "value of " + word + " must be at least 1";
                    return fail();
                }
                stopAfterAt = keyStart + 1;
                break;
            case Key::Algorithm:
                if (!readWord(kMaxBatchWord, &value)) {
                    return fail();
                }
                if (ruvo::strcasecmp(value.c_str(), "backprop") == 0) {
                    settings->algorithm = TrainAlgorithm::kBackprop;
                } else if (ruvo::strcasecmp(value.c_str(), "irprop-") == 0) {
                    settings->algorithm = TrainAlgorithm::kIRpropMinus;
                } else if (ruvo::strcasecmp(value.c_str(), "irprop+") == 0) {
                    settings->algorithm = TrainAlgorithm::kIRpropPlus;
                } else {
                    *error = "value of " + word + " must be Backprop, iRprop- or iRprop+";
                    return fail();
                }
                algorithmLine = keyLine;
                break;
            case Key::StepIncrease:
            case Key::StepDecrease:
            case Key::InitialStep:
            case Key::MinStep:
            case Key::MaxStep: {
                const int index = static_cast<int>(key) - static_cast<int>(Key::StepIncrease);
                double* const targets[] = {&settings->stepIncrease, &settings->stepDecrease,
                                           &settings->initialStep, &settings->minStep,
                                           &settings->maxStep};
                double* out = targets[index];
                if (!readReal(out)) {
                    return fail();
                }
                const char* const limits[] = {"must be at least 1", "must lie in (0, 1]",
                                              "must be greater than 0", "must not be negative",
                                              "must be greater than 0"};
                const bool fits[] = {*out >= 1.0, *out > 0.0 && *out <= 1.0, *out > 0.0,
                                     *out >= 0.0, *out > 0.0};
                if (!fits[index]) {
                    *error = "value of " + word + " " + limits[index];
                    return fail();
                }
                stepLines[index] = keyLine;
                break;
            }
            case Key::Objective:
                if (!readWord(kMaxBatchWord, &value)) {
                    return fail();
                }
                if (ruvo::strcasecmp(value.c_str(), "output") == 0) {
                    settings->outputObjective = true;
                } else if (ruvo::strcasecmp(value.c_str(), "degrees") == 0) {
                    settings->outputObjective = false;
                } else {
                    *error = "value of " + word + " must be Degrees or Output";
                    return fail();
                }
                break;
            case Key::TrainCentres:
                if (!readWord(kMaxBatchWord, &value)) {
                    return fail();
                }
                if (ruvo::strcasecmp(value.c_str(), "true") == 0) {
                    settings->trainCentres = true;
                    settings->trainCentresLine = keyLine;
                } else if (ruvo::strcasecmp(value.c_str(), "false") == 0) {
                    settings->trainCentres = false;
                } else {
                    *error = "value of " + word + " must be true or false";
                    return fail();
                }
                break;
            case Key::Threads:
                if (!readInteger(&settings->threads)) {
                    return fail();
                }
                if (settings->threads < 1 || settings->threads > kMaxThreads) {
                    *error =
                        "value of " + word + " must be from 1 to " + std::to_string(kMaxThreads);
                    return fail();
                }
                threadsLine = keyLine;
                break;
            case Key::None:
                break;
        }
    }
    if (featuresPending) {
        *error = "#Features is " + std::to_string(settings->numFeatures) +
                 " but no Features list follows it";
        keyLine = featuresLine;
        return fail();
    }
    if (settings->trainCentres && !settings->outputObjective) {
        *error =
            "TrainCentres needs Objective = Output: the desired degrees give the centres no "
            "gradient";
        keyLine = settings->trainCentresLine;
        return fail();
    }
    if (!CheckStepBounds(*settings, stepLines, error, &keyLine)) {
        return fail();
    }
    WarnAboutMethodKeys(*settings, learningRateLine, momentumLine, batchLine, algorithmLine,
                        stepLines, warnings);
    WarnAboutThreads(*settings, threadsLine, warnings);
    // Both judge the epochs by their validation error; the earlier of the two is reported.
    if (settings->validationFile.empty()) {
        const std::size_t keepAt = settings->keepBest ? keepBestAt : 0;
        const std::size_t stopAt = settings->stopAfter > 0 ? stopAfterAt : 0;
        if (keepAt != 0 && (stopAt == 0 || keepAt < stopAt)) {
            *error =
                "KeepBest needs a ValidationFile: the network kept is the one with the lowest "
                "validation error";
            keyLine = lines.LineOf(keepAt - 1);
            return fail();
        }
        if (stopAt != 0) {
            *error =
                "StopAfter needs a ValidationFile: it counts the epochs without a new lowest "
                "validation error";
            keyLine = lines.LineOf(stopAt - 1);
            return fail();
        }
    }
    return true;
}

}  // namespace ruvo::legacy_parameter_reader
