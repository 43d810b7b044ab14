#ifndef RUVO_ENGINE_TRAININGOPTIONS_H
#define RUVO_ENGINE_TRAININGOPTIONS_H

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "ruvo/training.h"

namespace ruvo {

class TKQstructure;

// Most threads a run may ask for.
constexpr std::int32_t kMaxThreads = 256;

// Longest word a text value (file name) may have, and the limit of a value chosen from a few
// words (Batch, KeepBest, Algorithm, Objective, TrainCentres).
constexpr std::size_t kMaxParameterWord = 255;
constexpr std::size_t kMaxBatchWord = 15;

// How a key's value is read.
enum class ValueKind {
    kWord,     // a word of at most kMaxParameterWord characters: a file name
    kInteger,  // an integer: leading 0 octal, 0x hexadecimal
    kRate,     // a single-precision real; the trainer gets it rounded to 6 decimals
    kReal,     // a double-precision real
    kChoice,   // one of the key's choices (any case)
    kSwitch,   // Batch: "true" switches it on, nothing switches it off again
    kColumns,  // Features: as many integers as #Features says
};

// The values a number may take: from low to high, each bound included or not. An infinite bound
// is no bound.
struct ValueRange {
    double low = -std::numeric_limits<double>::infinity();
    bool lowIncluded = true;
    double high = std::numeric_limits<double>::infinity();
    bool highIncluded = true;
};

constexpr ValueRange kAnyValue{};
constexpr ValueRange AtLeast(double low) {
    return {low, true, std::numeric_limits<double>::infinity(), true};
}
constexpr ValueRange Above(double low) {
    return {low, false, std::numeric_limits<double>::infinity(), true};
}
constexpr ValueRange FromTo(double low, double high) {
    return {low, true, high, true};
}
constexpr ValueRange AboveAndAtMost(double low, double high) {
    return {low, false, high, true};
}

// One word a kChoice key takes, and the value it stands for (a bool, or an enumerator).
struct ValueChoice {
    const char* word = nullptr;
    int value = 0;
};
// A kChoice key's words, in the order an error lists them; the unused ones have no word.
using ValueChoices = std::array<ValueChoice, 3>;

// The training method a key belongs to: a key the chosen method does not use gets a warning.
enum class MethodUse { kAny, kBackpropOnly, kResilientOnly };

// The option a key sets.
using OptionField = std::variant<std::string TrainingOptions::*,
                                 std::int32_t TrainingOptions::*,
                                 float TrainingOptions::*,
                                 double TrainingOptions::*,
                                 bool TrainingOptions::*,
                                 TrainAlgorithm TrainingOptions::*,
                                 std::vector<std::int32_t> TrainingOptions::*>;

// A key of the parameter file: how its value is read, the option it sets, the option's default,
// the values allowed, and its lines of TrainRuvo's help.
struct ParameterKey {
    const char* name;  // as the help writes it; a file may write it in any case
    ValueKind kind;
    OptionField field;
    // The option's default as a file would write it; null for a required key and for one whose
    // default is "none" (an empty name, no goal, no list).
    const char* defaultValue;
    ValueRange range;      // kInteger and kReal: the values allowed
    ValueChoices choices;  // kChoice: the words allowed
    MethodUse use;
    const char* example;  // the value the help shows
    const char* help;     // what the help says of it; '\n' separates its lines
};

// Every key of the parameter file, in the order of the help.
const std::vector<ParameterKey>& ParameterKeys();

// Raises Error (kInvalidArgument) when options break a rule of the table (a value outside its
// key's range, not finite) or between keys (TrainCentres without Objective = Output, InitialStep
// outside [MinStep, MaxStep], a Features list of another length than #Features), for options set
// in code rather than read from a file, whose reader reports the same rules with their lines.
void CheckTrainingOptions(const TrainingOptions& options);

// The help's list of keys: for each key a line "  Key = example" with its help beside it from
// the 31st column on.
std::string ParameterKeysHelp();

// Reads the parameter file text into settings (which should hold the defaults).
//
// Grammar: white-space separated words. A word equal ignoring case to a key of ParameterKeys()
// is followed by one separator character (the next non-blank character, conventionally "=") and
// the key's value, read as its ValueKind says. Any other word is skipped. Later keys override
// earlier ones, except that Batch is switched on by "true" and never off again. A value must lie
// in its key's range. At the end: a #Features count above 0 needs a Features list after it,
// TrainCentres = true needs Objective = Output, MinStep <= InitialStep <= MaxStep, and KeepBest =
// true and StopAfter need a ValidationFile.
//
// Returns true on success. On a value that cannot be read or used (not a number, out of range,
// NaN or an infinity, too long, missing at the end of the file) or a rule above broken, stops at
// once, stores a message naming the key in *error and returns false.
bool ParseParameterText(const std::string& text, TrainingOptions* settings, std::string* error);

// The same reading, and appends to *warnings (in the order of the text) every likely mistake
// met up to the end or the error, and stores the line of an error in *errorLine:
// - a skipped word holding "=" whose part before it is a key or close to one (learningrate=0.1,
//   Momentun=0.9), and a skipped word followed by "=" that is close to a key (Epoch = 10);
//   close means one edit (a letter added, removed, changed, or two neighbours swapped) for keys
//   of fewer than 8 letters, two for longer ones;
// - a Batch value other than true or false, and Batch = false after Batch = true;
// - a number followed by more of its word, which the number does not include (Epochs = 2.5 is
//   read as 2, LearningRate = 0,1 as 0);
// - a LearningRate or Momentum written non-zero that reaches the trainer as 0 (the trainer gets
//   the value rounded to 6 decimals);
// - a separator that is a letter, a digit or one of + - . / and so probably the value's first
//   character (WeightFile start.wgt reads tart.wgt);
// - a Features list while #Features is 0, whose numbers are then skipped;
// - a key that the chosen Algorithm does not use (MethodUse);
// - Threads above 1 for per-pattern training, which is sequential and ignores it, and Threads
//   above the number of cores the machine has.
bool ParseParameterText(const std::string& text,
                        TrainingOptions* settings,
                        std::string* error,
                        std::vector<ParameterWarning>* warnings,
                        std::size_t* errorLine = nullptr);

// The library trainer's parameter structure for options: the learning rate and momentum always,
// and each other setting only when it differs from the library's own default, so that a run of
// the default method trains as the library always has. The library reads Threads again and
// refuses a count beyond its own limit, which equals kMaxThreads.
void FillTrainerParameters(const TrainingOptions& options, TKQstructure* params);

// The shortest text in general notation ("%g" with up to 17 digits) that reads back as value,
// a number of up to 17 digits before the point written out in full ("10", "250000").
std::string ShortestText(double value);

}  // namespace ruvo

#endif
