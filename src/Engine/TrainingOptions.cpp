#include "Engine/TrainingOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "KQmessage/KQML.h"
#include "ruvo/error.h"

namespace ruvo {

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

// The key a word is, ignoring case, or null when the word is not one.
const ParameterKey* FindKey(const std::string& word) {
    for (const ParameterKey& key : ParameterKeys()) {
        if (ruvo::strcasecmp(word.c_str(), key.name) == 0) {
            return &key;
        }
    }
    return nullptr;
}

// The place in ParameterKeys() of the key that sets field (every field asked for has one).
std::size_t IndexOf(const OptionField& field) {
    const std::vector<ParameterKey>& keys = ParameterKeys();
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [&](const ParameterKey& key) { return key.field == field; });
    return static_cast<std::size_t>(found - keys.begin());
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
const ParameterKey* NearestKey(const std::string& word) {
    const ParameterKey* nearest = nullptr;
    std::size_t nearestDistance = 0;
    for (const ParameterKey& entry : ParameterKeys()) {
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
        if (const ParameterKey* key = FindKey(name)) {
            const std::string message =
                " is skipped: a key must stand apart from \"=\" (" + std::string(key->name);
            warnings->push_back({line, Quoted(word) + message + " = ...)"});
            return;
        }
    }
    const ParameterKey* key = NearestKey(name);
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

bool InRange(const ValueRange& range, double value) {
    return (range.lowIncluded ? value >= range.low : value > range.low) &&
           (range.highIncluded ? value <= range.high : value < range.high);
}

// A range's rule in the words of an error, which puts "value of Key " before them.
std::string RangeWords(const ValueRange& range) {
    const std::string low = ShortestText(range.low);
    if (std::isinf(range.high)) {
        if (!range.lowIncluded) {
            return "must be greater than " + low;
        }
        return range.low == 0.0 ? "must not be negative" : "must be at least " + low;
    }
    const std::string high = ShortestText(range.high);
    if (range.lowIncluded && range.highIncluded) {
        return "must be from " + low + " to " + high;
    }
    return std::string("must lie in ") + (range.lowIncluded ? "[" : "(") + low + ", " + high +
           (range.highIncluded ? "]" : ")");
}

// A choice key's words as an error lists them: "true or false", "Backprop, iRprop- or iRprop+".
std::string ChoiceWords(const ParameterKey& key) {
    std::vector<std::string> words;
    for (const ValueChoice& choice : key.choices) {
        if (choice.word != nullptr) {
            words.emplace_back(choice.word);
        }
    }
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            text += i + 1 == words.size() ? " or " : ", ";
        }
        text += words[i];
    }
    return text;
}

// Reads one parameter text into the settings: the keys one after another as the text gives them,
// then the rules between keys. Stops at the first value or rule that fails, with its message
// and line.
class ParameterReader {
public:
    ParameterReader(const std::string& text,
                    TrainingOptions* settings,
                    std::vector<ParameterWarning>* warnings)
        : scanner_(text),
          lines_(text),
          settings_(*settings),
          warnings_(*warnings),
          given_(ParameterKeys().size()) {}

    bool Read() { return ReadKeys() && CheckCombination(); }

    // Why Read failed, and the line it names.
    const std::string& Message() const { return error_; }
    std::size_t ErrorLine() const { return errorLine_; }

private:
    // Where a key was last read: its line (0 when it was not read) and its position.
    struct Given {
        std::size_t line = 0;
        std::size_t at = 0;
    };

    bool ReadKeys() {
        for (;;) {
            const std::string word = scanner_.Word();
            if (word.empty()) {
                return true;
            }
            const ParameterKey* key = FindKey(word);
            if (key == nullptr) {
                CheckSkippedWord(word, scanner_.NextNonBlank(), lines_.LineOf(scanner_.WordStart()),
                                 &warnings_);
                continue;
            }
            word_ = word;
            keyStart_ = scanner_.WordStart();
            keyLine_ = lines_.LineOf(keyStart_);
            char separator = 0;
            if (!scanner_.Separator(&separator)) {
                return Fail("no value given for " + word_);
            }
            if (CouldStartValue(separator)) {
                warnings_.push_back({keyLine_, Quoted(std::string(1, separator)) + " after " +
                                                   word_ +
                                                   " is taken as the separator, not as part of "
                                                   "the value (" +
                                                   word_ + " = ...)"});
            }
            if (!ReadValue(*key)) {
                return false;
            }
            given_[static_cast<std::size_t>(key - ParameterKeys().data())] = {keyLine_, keyStart_};
            AfterSetting(*key);
        }
    }

    // Reads the value of key into its option; false, with the error, when it cannot be read or
    // lies outside the key's range.
    bool ReadValue(const ParameterKey& key) {
        using Options = TrainingOptions;
        switch (key.kind) {
            case ValueKind::kWord:
                return ReadWord(kMaxParameterWord,
                                &(settings_.*std::get<std::string Options::*>(key.field)));
            case ValueKind::kInteger: {
                std::int32_t& value = settings_.*std::get<std::int32_t Options::*>(key.field);
                return ReadInteger(&value) && CheckRange(key, value);
            }
            case ValueKind::kRate:
                return ReadRate(&(settings_.*std::get<float Options::*>(key.field)));
            case ValueKind::kReal: {
                double& value = settings_.*std::get<double Options::*>(key.field);
                return ReadReal(&value) && CheckRange(key, value);
            }
            case ValueKind::kChoice:
                return ReadChoice(key);
            case ValueKind::kSwitch:
                return ReadSwitch(&(settings_.*std::get<bool Options::*>(key.field)));
            case ValueKind::kColumns:
                return ReadColumns(
                    &(settings_.*std::get<std::vector<std::int32_t> Options::*>(key.field)));
        }
        return true;
    }

    // What setting a key does besides setting its option.
    void AfterSetting(const ParameterKey& key) {
        if (key.field == OptionField(&TrainingOptions::numFeatures)) {
            // A new count asks for a new list.
            settings_.features.clear();
            featuresPending_ = settings_.numFeatures > 0;
        } else if (key.field == OptionField(&TrainingOptions::errorGoal)) {
            settings_.hasErrorGoal = true;
        } else if (key.field == OptionField(&TrainingOptions::trainCentres) &&
                   settings_.trainCentres) {
            settings_.trainCentresLine = keyLine_;
        }
    }

    bool CheckRange(const ParameterKey& key, double value) {
        return InRange(key.range, value) || Fail("value of " + word_ + " " + RangeWords(key.range));
    }

    bool ReadWord(std::size_t limit, std::string* out) {
        *out = scanner_.Word();
        if (out->empty()) {
            return Fail("no value given for " + word_);
        }
        if (out->size() > limit) {
            return Fail("value of " + word_ + " is longer than " + std::to_string(limit) +
                        " characters");
        }
        return true;
    }

    // True, with the error, when the text ends before the value.
    bool ValueMissing() {
        scanner_.SkipBlanks();
        if (scanner_.AtEnd()) {
            Fail("no value given for " + word_);
            return true;
        }
        return false;
    }

    // A number that does not take its whole word leaves the rest to be skipped as a word.
    void CheckTail(std::size_t start, const std::string& readAs, const char* relation) {
        const std::string tail = scanner_.RestOfWord();
        if (!tail.empty()) {
            warnings_.push_back({lines_.LineOf(start),
                                 "value " + Quoted(scanner_.Text(start, scanner_.Pos()) + tail) +
                                     " " + relation + " " + word_ + " is read as " + readAs + "; " +
                                     Quoted(tail) + " is not part of the number"});
        }
    }

    bool ReadInteger(std::int32_t* out) {
        if (ValueMissing()) {
            return false;
        }
        const std::size_t start = scanner_.Pos();
        bool overflow = false;
        if (scanner_.Integer(out, &overflow)) {
            CheckTail(start, std::to_string(*out), "of");
            return true;
        }
        return Fail(overflow ? "value of " + word_ + " is out of range"
                             : "value of " + word_ + " is not an integer");
    }

    template <typename Real>
    bool ReadReal(Real* out) {
        if (ValueMissing()) {
            return false;
        }
        const std::size_t start = scanner_.Pos();
        bool overflow = false;
        if (!scanner_.Real(out, &overflow)) {
            return Fail("value of " + word_ + " is not a number");
        }
        // NaN and the infinities would make every weight NaN at the first update (a rate) or
        // make no sense as a goal or a step.
        if (!std::isfinite(*out)) {
            return Fail(overflow ? "value of " + word_ + " is out of range"
                                 : "value of " + word_ + " is not a finite number");
        }
        CheckTail(start, RealText(*out), "of");
        return true;
    }

    bool ReadRate(float* out) {
        scanner_.SkipBlanks();
        const std::size_t start = scanner_.Pos();
        if (!ReadReal(out)) {
            return false;
        }
        const std::string number = scanner_.Text(start, scanner_.Pos());
        if (ReachesTrainerAsZero(*out) && WrittenNonZero(number)) {
            warnings_.push_back(
                {lines_.LineOf(start), "value " + Quoted(number) + " of " + word_ +
                                           " reaches the trainer as 0 (rounded to 6 decimals)"});
        }
        return true;
    }

    bool ReadChoice(const ParameterKey& key) {
        std::string value;
        if (!ReadWord(kMaxBatchWord, &value)) {
            return false;
        }
        for (const ValueChoice& choice : key.choices) {
            if (choice.word == nullptr || ruvo::strcasecmp(value.c_str(), choice.word) != 0) {
                continue;
            }
            if (const auto* flag = std::get_if<bool TrainingOptions::*>(&key.field)) {
                settings_.** flag = choice.value != 0;
            } else {
                settings_.*std::get<TrainAlgorithm TrainingOptions::*>(key.field) =
                    static_cast<TrainAlgorithm>(choice.value);
            }
            return true;
        }
        return Fail("value of " + word_ + " must be " + ChoiceWords(key));
    }

    // Batch: switched on by true; false keeps it as it is, and any other word too, with a warning.
    bool ReadSwitch(bool* on) {
        std::string value;
        if (!ReadWord(kMaxBatchWord, &value)) {
            return false;
        }
        if (ruvo::strcasecmp(value.c_str(), "true") == 0) {
            *on = true;
            if (switchedOnLine_ == 0) {
                switchedOnLine_ = keyLine_;
            }
        } else if (ruvo::strcasecmp(value.c_str(), "false") != 0) {
            warnings_.push_back({lines_.LineOf(scanner_.WordStart()),
                                 "value " + Quoted(value) + " of " + word_ +
                                     " is neither true nor false; batch mode stays " +
                                     (*on ? "on" : "off")});
        } else if (*on) {
            warnings_.push_back({keyLine_, word_ + " = " + value +
                                               " cannot switch batch mode off after Batch = true "
                                               "on line " +
                                               std::to_string(switchedOnLine_)});
        }
        return true;
    }

    // Features: as many column numbers as #Features says. The list is collected as it is read,
    // so a huge count allocates nothing the file does not actually hold.
    bool ReadColumns(std::vector<std::int32_t>* columns) {
        if (settings_.numFeatures == 0 && IntegerFollows(scanner_)) {
            warnings_.push_back({keyLine_, word_ + " is given while #Features is 0, so its numbers "
                                                   "are skipped (#Features must come first)"});
        }
        columns->clear();
        for (std::int32_t i = 0; i < settings_.numFeatures; ++i) {
            scanner_.SkipBlanks();
            const std::size_t start = scanner_.Pos();
            std::int32_t column = 0;
            bool overflow = false;
            if (!scanner_.Integer(&column, &overflow)) {
                return Fail(word_ + " lists fewer than " + std::to_string(settings_.numFeatures) +
                            " column numbers (#Features)");
            }
            CheckTail(start, std::to_string(column), "in");
            columns->push_back(column);
        }
        featuresPending_ = false;
        return true;
    }

    // The rules between keys, once the text is read, and the warnings about keys the chosen
    // method does not use.
    bool CheckCombination() {
        if (featuresPending_) {
            return Fail("#Features is " + std::to_string(settings_.numFeatures) +
                            " but no Features list follows it",
                        GivenOf(&TrainingOptions::numFeatures).line);
        }
        if (settings_.trainCentres && !settings_.outputObjective) {
            return Fail(
                "TrainCentres needs Objective = Output: the desired degrees give the centres no "
                "gradient",
                settings_.trainCentresLine);
        }
        if (!CheckStepBounds()) {
            return false;
        }
        WarnAboutMethodKeys();
        WarnAboutThreads();
        // Both judge the epochs by their validation error; the earlier of the two is reported.
        if (settings_.validationFile.empty()) {
            const Given keep = settings_.keepBest ? GivenOf(&TrainingOptions::keepBest) : Given();
            const Given stop =
                settings_.stopAfter > 0 ? GivenOf(&TrainingOptions::stopAfter) : Given();
            if (keep.line != 0 && (stop.line == 0 || keep.at < stop.at)) {
                return Fail(
                    "KeepBest needs a ValidationFile: the network kept is the one with the lowest "
                    "validation error",
                    keep.line);
            }
            if (stop.line != 0) {
                return Fail(
                    "StopAfter needs a ValidationFile: it counts the epochs without a new lowest "
                    "validation error",
                    stop.line);
            }
        }
        return true;
    }

    // MinStep <= InitialStep <= MaxStep; a violation is reported at the line of the last of the
    // keys involved that the file gives.
    bool CheckStepBounds() {
        const std::size_t initialLine = GivenOf(&TrainingOptions::initialStep).line;
        const std::size_t minLine = GivenOf(&TrainingOptions::minStep).line;
        const std::size_t maxLine = GivenOf(&TrainingOptions::maxStep).line;
        const TrainingOptions& s = settings_;
        if (s.minStep > s.maxStep) {
            return Fail("MinStep (" + ShortestText(s.minStep) + ") is greater than MaxStep (" +
                            ShortestText(s.maxStep) + ")",
                        std::max(minLine, maxLine));
        }
        if (s.initialStep < s.minStep || s.initialStep > s.maxStep) {
            return Fail("InitialStep (" + ShortestText(s.initialStep) +
                            ") lies outside [MinStep, MaxStep] = [" + ShortestText(s.minStep) +
                            ", " + ShortestText(s.maxStep) + "]",
                        std::max(initialLine, std::max(minLine, maxLine)));
        }
        return true;
    }

    // The warnings about keys the chosen algorithm does not use, merged into the others by line
    // so that all of them stay in the order of the text.
    void WarnAboutMethodKeys() {
        const std::vector<ParameterKey>& keys = ParameterKeys();
        const ParameterKey& algorithm = keys[IndexOf(&TrainingOptions::algorithm)];
        const bool resilient = settings_.algorithm != TrainAlgorithm::kBackprop;
        std::vector<ParameterWarning> found;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::size_t line = given_[i].line;
            if (line == 0) {
                continue;
            }
            const std::string name = keys[i].name;
            if (resilient && keys[i].use == MethodUse::kBackpropOnly) {
                const auto chosen = std::find_if(
                    algorithm.choices.begin(), algorithm.choices.end(), [&](const ValueChoice& c) {
                        return c.value == static_cast<int>(settings_.algorithm);
                    });
                found.push_back({line, name + " is ignored by Algorithm = " + chosen->word +
                                           ", which adapts one step size per weight to the "
                                           "gradient of the whole epoch"});
            } else if (!resilient && keys[i].use == MethodUse::kResilientOnly) {
                const bool algorithmGiven = GivenOf(&TrainingOptions::algorithm).line != 0;
                found.push_back({line, name +
                                           " is used only by Algorithm = iRprop- or iRprop+ and "
                                           "is ignored" +
                                           (algorithmGiven ? " by Algorithm = Backprop" : "")});
            }
        }
        warnings_.insert(warnings_.end(), found.begin(), found.end());
        SortWarningsByLine();
    }

    // The warnings about a Threads value that cannot help: per-pattern training is sequential,
    // and more threads than cores only take turns.
    void WarnAboutThreads() {
        const std::size_t threadsLine = GivenOf(&TrainingOptions::threads).line;
        if (threadsLine == 0 || settings_.threads <= 1) {
            return;
        }
        const bool wholeEpoch = settings_.batch || settings_.algorithm != TrainAlgorithm::kBackprop;
        const unsigned cores = std::thread::hardware_concurrency();
        if (!wholeEpoch) {
            warnings_.push_back(
                {threadsLine,
                 "Threads is ignored in per-pattern training, which changes the weights after "
                 "every row; Batch = true or a resilient Algorithm uses the threads"});
        } else if (cores != 0 && static_cast<unsigned>(settings_.threads) > cores) {
            warnings_.push_back({threadsLine, "Threads = " + std::to_string(settings_.threads) +
                                                  " is more than the " + std::to_string(cores) +
                                                  " cores of this machine: the run is slower "
                                                  "than with " +
                                                  std::to_string(cores)});
        }
        SortWarningsByLine();
    }

    void SortWarningsByLine() {
        std::stable_sort(
            warnings_.begin(), warnings_.end(),
            [](const ParameterWarning& a, const ParameterWarning& b) { return a.line < b.line; });
    }

    const Given& GivenOf(const OptionField& field) const { return given_[IndexOf(field)]; }

    // Records the error at the line of the key being read, or at line; returns false.
    bool Fail(std::string message) { return Fail(std::move(message), keyLine_); }
    bool Fail(std::string message, std::size_t line) {
        error_ = std::move(message);
        errorLine_ = line;
        return false;
    }

    ParamScanner scanner_;
    LineCounter lines_;
    TrainingOptions& settings_;
    std::vector<ParameterWarning>& warnings_;
    std::vector<Given> given_;  // by the key's place in ParameterKeys()

    // The key being read: as the text writes it, where it starts, and its line.
    std::string word_;
    std::size_t keyStart_ = 0;
    std::size_t keyLine_ = 0;

    bool featuresPending_ = false;    // a #Features count > 0 still waits for its Features list
    std::size_t switchedOnLine_ = 0;  // where Batch was switched on; 0 while it is off

    std::string error_;
    std::size_t errorLine_ = 0;
};

}  // namespace

const std::vector<ParameterKey>& ParameterKeys() {
    using Options = TrainingOptions;
    constexpr ValueChoices kNoChoices{};
    constexpr ValueChoices kTrueFalse{{{"true", 1}, {"false", 0}, {}}};
    constexpr ValueChoices kAlgorithms{
        {{"Backprop", static_cast<int>(TrainAlgorithm::kBackprop)},
         {"iRprop-", static_cast<int>(TrainAlgorithm::kIRpropMinus)},
         {"iRprop+", static_cast<int>(TrainAlgorithm::kIRpropPlus)}}};
    constexpr ValueChoices kObjectives{{{"Degrees", 0}, {"Output", 1}, {}}};
    constexpr MethodUse kAny = MethodUse::kAny;
    constexpr MethodUse kBackpropOnly = MethodUse::kBackpropOnly;
    constexpr MethodUse kResilientOnly = MethodUse::kResilientOnly;
    static const std::vector<ParameterKey> keys = {
        {"WeightFile", ValueKind::kWord, &Options::weightFile, nullptr, kAnyValue, kNoChoices, kAny,
         "start.wgt", "network file to load (required)"},
        {"TrainingFile", ValueKind::kWord, &Options::trainingFile, nullptr, kAnyValue, kNoChoices,
         kAny, "train.dat", "data set to train on, data-set file or CSV (required)"},
        {"Epochs", ValueKind::kInteger, &Options::epochs, nullptr, kAnyValue, kNoChoices, kAny,
         "100", "number of epochs (required; a negative number trains none)"},
        {"DestinationFile", ValueKind::kWord, &Options::destinationFile, "trained.wgt", kAnyValue,
         kNoChoices, kAny, "out.wgt",
         "where the trained network goes (default trained.wgt; it may\n"
         "be the WeightFile, but no other file of the run)"},
        {"LearningRate", ValueKind::kRate, &Options::learningRate, "0.5", kAnyValue, kNoChoices,
         kBackpropOnly, "0.1", "learning rate of Backprop (default 0.5)"},
        {"Momentum", ValueKind::kRate, &Options::momentum, "0.5", kAnyValue, kNoChoices,
         kBackpropOnly, "0.9", "momentum of Backprop (default 0.5)"},
        {"Batch", ValueKind::kSwitch, &Options::batch, "false", kAnyValue, kNoChoices,
         kBackpropOnly, "true",
         "update the weights once per epoch (default false: after\n"
         "each row)"},
        {"#Features", ValueKind::kInteger, &Options::numFeatures, "0", AtLeast(0), kNoChoices, kAny,
         "3", "number of selected input columns (default 0: all of them)"},
        {"Features", ValueKind::kColumns, &Options::features, nullptr, kAnyValue, kNoChoices, kAny,
         "0 2 5", "the selected input columns, counted from 0 (default none)"},
        {"ValidationFile", ValueKind::kWord, &Options::validationFile, nullptr, kAnyValue,
         kNoChoices, kAny, "check.dat",
         "data set recalled after every epoch; its error becomes the\n"
         "epoch line's third field (default none)"},
        {"KeepBest", ValueKind::kChoice, &Options::keepBest, "false", kAnyValue, kTrueFalse, kAny,
         "true",
         "write the network of the epoch with the lowest validation\n"
         "error (needs ValidationFile; default false)"},
        {"ErrorGoal", ValueKind::kReal, &Options::errorGoal, nullptr, AtLeast(0), kNoChoices, kAny,
         "0.01",
         "stop after the first epoch whose error is at most this\n"
         "(default none)"},
        {"StopAfter", ValueKind::kInteger, &Options::stopAfter, nullptr, AtLeast(1), kNoChoices,
         kAny, "10",
         "stop after this many epochs without a new lowest validation\n"
         "error (needs ValidationFile; default none)"},
        {"CurveFile", ValueKind::kWord, &Options::curveFile, nullptr, kAnyValue, kNoChoices, kAny,
         "curve.csv",
         "CSV file of each epoch's errors and time, written as it goes\n"
         "(default none)"},
        {"Scaling", ValueKind::kWord, &Options::scalingFile, nullptr, kAnyValue, kNoChoices, kAny,
         "scaling.txt",
         "scaling file (RuvoData scale --fit): the data sets are in\n"
         "their own units and are scaled to [0, 1] on loading, and\n"
         "the trained network carries the scaling (default none, or\n"
         "the scaling the network carries)"},
        {"Algorithm", ValueKind::kChoice, &Options::algorithm, "Backprop", kAnyValue, kAlgorithms,
         kAny, "iRprop-",
         "weight step: Backprop (default), iRprop- or iRprop+; the\n"
         "resilient ones adapt a step per weight to the whole epoch's\n"
         "gradient and ignore LearningRate, Momentum and Batch"},
        {"StepIncrease", ValueKind::kReal, &Options::stepIncrease, "1.2", AtLeast(1), kNoChoices,
         kResilientOnly, "1.2", "the resilient steps' growth factor (default 1.2)"},
        {"StepDecrease", ValueKind::kReal, &Options::stepDecrease, "0.5", AboveAndAtMost(0, 1),
         kNoChoices, kResilientOnly, "0.5", "their shrink factor (default 0.5)"},
        {"InitialStep", ValueKind::kReal, &Options::initialStep, "0.1", Above(0), kNoChoices,
         kResilientOnly, "0.1", "every step's start (default 0.1)"},
        {"MinStep", ValueKind::kReal, &Options::minStep, "0", AtLeast(0), kNoChoices,
         kResilientOnly, "0", "the smallest step (default 0)"},
        {"MaxStep", ValueKind::kReal, &Options::maxStep, "1", Above(0), kNoChoices, kResilientOnly,
         "1", "the largest step (default 1)"},
        {"Objective", ValueKind::kChoice, &Options::outputObjective, "Degrees", kAnyValue,
         kObjectives, kAny, "Output",
         "what training lowers: Degrees (default; the action layer's\n"
         "distance from the target's membership degrees) or Output\n"
         "(the squared error of the outputs themselves)"},
        {"TrainCentres", ValueKind::kChoice, &Options::trainCentres, "false", kAnyValue, kTrueFalse,
         kAny, "true",
         "the membership centres learn too (needs Objective = Output\n"
         "and a sigmoid action layer; default false)"},
        {"Threads", ValueKind::kInteger, &Options::threads, "1", FromTo(1, kMaxThreads), kNoChoices,
         kAny, "2",
         "threads of the whole-epoch gradient (Batch = true or a\n"
         "resilient Algorithm; default 1)"},
    };
    return keys;
}

void CheckTrainingOptions(const TrainingOptions& options) {
    const TrainingOptions defaults;
    const auto refuse = [](const std::string& message) {
        throw Error(Error::Kind::kInvalidArgument, message);
    };
    for (const ParameterKey& key : ParameterKeys()) {
        if (key.kind != ValueKind::kInteger && key.kind != ValueKind::kRate &&
            key.kind != ValueKind::kReal) {
            continue;
        }
        double value = 0.0;
        double unset = 0.0;
        std::visit(
            [&](auto field) {
                using Value = std::remove_reference_t<decltype(options.*field)>;
                if constexpr (std::is_arithmetic_v<Value> && !std::is_same_v<Value, bool>) {
                    value = static_cast<double>(options.*field);
                    unset = static_cast<double>(defaults.*field);
                }
            },
            key.field);
        // A key whose default is "none" is checked only when it is set: StopAfter 0 stops never,
        // an ErrorGoal without hasErrorGoal is no goal.
        const bool none =
            key.defaultValue == nullptr &&
            (value == unset ||
             (key.field == OptionField(&TrainingOptions::errorGoal) && !options.hasErrorGoal));
        if (none) {
            continue;
        }
        if (key.kind != ValueKind::kInteger && !std::isfinite(value)) {
            refuse(std::string("value of ") + key.name + " is not a finite number");
        }
        if (!InRange(key.range, value)) {
            refuse(std::string("value of ") + key.name + " " + RangeWords(key.range) + " (it is " +
                   ShortestText(value) + ")");
        }
    }
    if (options.trainCentres && !options.outputObjective) {
        refuse(
            "TrainCentres needs Objective = Output: the desired degrees give the centres no "
            "gradient");
    }
    if (options.minStep > options.maxStep || options.initialStep < options.minStep ||
        options.initialStep > options.maxStep) {
        refuse("InitialStep (" + ShortestText(options.initialStep) +
               ") must lie in [MinStep, MaxStep] = [" + ShortestText(options.minStep) + ", " +
               ShortestText(options.maxStep) + "]");
    }
    if (options.numFeatures != static_cast<std::int32_t>(options.features.size()) &&
        !(options.numFeatures == 0 && options.features.empty())) {
        refuse("#Features is " + std::to_string(options.numFeatures) + " but Features lists " +
               std::to_string(options.features.size()) + " columns");
    }
}

std::string ParameterKeysHelp() {
    // The column where a key's help starts.
    constexpr std::size_t kHelpColumn = 30;
    std::string help;
    for (const ParameterKey& key : ParameterKeys()) {
        std::string line = std::string("  ") + key.name + " = " + key.example;
        line.resize(std::max(line.size() + 1, kHelpColumn), ' ');
        help += line;
        for (const char* c = key.help; *c != '\0'; ++c) {
            help += *c;
            if (*c == '\n') {
                help.append(kHelpColumn, ' ');
            }
        }
        help += '\n';
    }
    return help;
}

std::string ShortestText(double value) {
    char text[64];
    int digits = 1;
    for (; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    // A whole number of up to 17 digits is written out ("10", not "1e+01"): as many digits as
    // its exponent needs make "%g" choose the plain notation, and the value reads back the same.
    const char* exponent = std::strchr(text, 'e');
    if (exponent != nullptr && exponent[1] == '+') {
        const int power = std::atoi(exponent + 2);
        if (power < 17 && power + 1 > digits) {
            std::snprintf(text, sizeof text, "%.*g", power + 1, value);
        }
    }
    return text;
}

bool ParseParameterText(const std::string& text, TrainingOptions* settings, std::string* error) {
    std::vector<ParameterWarning> warnings;
    return ParseParameterText(text, settings, error, &warnings);
}

bool ParseParameterText(const std::string& text,
                        TrainingOptions* settings,
                        std::string* error,
                        std::vector<ParameterWarning>* warnings,
                        std::size_t* errorLine) {
    ParameterReader reader(text, settings, warnings);
    if (reader.Read()) {
        return true;
    }
    *error = reader.Message();
    if (errorLine != nullptr) {
        *errorLine = reader.ErrorLine();
    }
    return false;
}

void FillTrainerParameters(const TrainingOptions& options, TKQstructure* params) {
    params->SetReal("LearningRate", options.learningRate);
    params->SetReal("Momentum", options.momentum);
    if (options.batch) {
        params->SetString("batch", "true");
    }
    if (options.algorithm != TrainAlgorithm::kBackprop) {
        params->SetString(
            "Algorithm", options.algorithm == TrainAlgorithm::kIRpropMinus ? "IRPROP-" : "IRPROP+");
        // The steps go as the shortest text that reads back as the same double.
        const std::pair<const char*, double> steps[] = {{"StepIncrease", options.stepIncrease},
                                                        {"StepDecrease", options.stepDecrease},
                                                        {"InitialStep", options.initialStep},
                                                        {"MinStep", options.minStep},
                                                        {"MaxStep", options.maxStep}};
        for (const auto& step : steps) {
            params->SetString(step.first, ShortestText(step.second).c_str());
        }
    }
    if (options.outputObjective) {
        params->SetString("Objective", "OUTPUT");
    }
    if (options.trainCentres) {
        params->SetString("TrainCentres", "TRUE");
    }
    if (options.threads > 1) {
        params->SetInteger("Threads", options.threads);
    }
}

}  // namespace ruvo
