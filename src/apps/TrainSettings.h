#ifndef RUVO_APPS_TRAINSETTINGS_H
#define RUVO_APPS_TRAINSETTINGS_H

#include <cstdint>
#include <string>
#include <vector>

namespace ruvo {

// The weight step of a training run.
enum class TrainAlgorithm { kBackprop, kIRpropMinus, kIRpropPlus };

// The settings of one training run, as the parameter file gives them (defaults otherwise).
struct TrainSettings {
    std::string weightFile;                       // network to load; required
    std::string destinationFile = "trained.wgt";  // where the trained network goes
    std::string trainingFile;                     // data set; required
    std::int32_t epochs = 0;                      // 0 means "not specified"; negative runs none
    float learningRate = 0.5f;
    float momentum = 0.5f;
    bool batch = false;                  // weights updated once per epoch instead of per pattern
    std::int32_t numFeatures = 0;        // #Features: 0 means no input selection
    std::vector<std::int32_t> features;  // selected input columns, in network-input order

    // Validation and stopping; none of them changes the run when left at its default.
    std::string validationFile;  // data set recalled after every epoch; empty: none
    bool keepBest = false;       // write the network of the lowest validation error
    bool hasErrorGoal = false;   // stop once the training error is at most errorGoal
    double errorGoal = 0.0;
    std::int32_t stopAfter = 0;  // stop after this many epochs without a new lowest validation
                                 // error; 0: never
    std::string curveFile;       // CSV file of the learning curve; empty: none
    // Scaling file (apps/Scaling.h): every data set read is scaled with it; empty: none.
    std::string scalingFile;

    // Training method; the defaults are the backpropagation run on the desired degrees.
    TrainAlgorithm algorithm = TrainAlgorithm::kBackprop;
    double stepIncrease = 1.2;  // the resilient step sizes' factors and bounds
    double stepDecrease = 0.5;
    double initialStep = 0.1;
    double minStep = 0.0;
    double maxStep = 1.0;
    bool outputObjective = false;      // Objective = Output instead of Degrees
    bool trainCentres = false;         // the membership centres learn too
    std::size_t trainCentresLine = 0;  // where TrainCentres was last switched on
    // Threads of the whole-epoch gradient (batch and resilient training); 1 keeps one thread.
    std::int32_t threads = 1;

    std::string parameterFile;  // the file these settings were read from, when known
};

// Most threads a run may ask for.
constexpr std::int32_t kMaxThreads = 256;

// Longest word a text value (file name) may have, and the Batch and KeepBest values' limit.
constexpr std::size_t kMaxParameterWord = 255;
constexpr std::size_t kMaxBatchWord = 15;

// An advisory about a likely mistake in the parameter file. Warnings never change the reading.
struct ParameterWarning {
    std::size_t line;  // counted from 1
    std::string message;
};

// Reads the parameter file text into settings (which should hold the defaults).
//
// Grammar: white-space separated words. A word equal ignoring case to a key is followed by one
// separator character (the next non-blank character, conventionally "=") and the key's value:
// WeightFile, DestinationFile, TrainingFile and Batch take a word; Epochs and #Features an integer
// (leading 0 octal, 0x hexadecimal); LearningRate and Momentum a single-precision real; Features
// as many integers as the current #Features count. Any other word is skipped. Later keys override
// earlier ones; Batch is switched on by "true" and never off again.
//
// The keys of validation and stopping: ValidationFile and CurveFile take a word; KeepBest "true"
// or "false" (any other word is an error; unlike Batch, false switches it off again); ErrorGoal a
// double-precision real (not rounded), at least 0; StopAfter an integer, at least 1. KeepBest =
// true and StopAfter need a ValidationFile. Scaling takes a word, the scaling file.
//
// The keys of the training method: Algorithm takes Backprop, iRprop- or iRprop+ and Objective
// Degrees or Output (any case; any other word is an error); TrainCentres true or false, true
// needing Objective = Output; StepIncrease (at least 1), StepDecrease (in (0, 1]), InitialStep
// (above 0), MinStep (at least 0) and MaxStep (above 0) double-precision reals, with MinStep <=
// InitialStep <= MaxStep. Threads takes an integer from 1 to 256.
//
// Returns true on success. On a value that cannot be read or used (not a number, out of range,
// NaN or an infinity, too long, missing at the end of the file) or an inconsistent feature
// list, stops at once, stores a message naming the key in *error and returns false.
bool ParseParameterText(const std::string& text, TrainSettings* settings, std::string* error);

// The same reading, and appends to *warnings (in the order of the text) every likely mistake
// met up to the end or the error:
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
// - LearningRate, Momentum or Batch given with a resilient Algorithm, which ignores them, and a
//   step key given without one;
// - Threads above 1 for per-pattern training, which is sequential and ignores it, and Threads
//   above the number of cores the machine has.
bool ParseParameterText(const std::string& text,
                        TrainSettings* settings,
                        std::string* error,
                        std::vector<ParameterWarning>* warnings,
                        std::size_t* errorLine = nullptr);

// The shortest text in general notation ("%g" with up to 17 digits) that reads back as value,
// a number of up to 17 digits before the point written out in full ("10", "250000").
std::string ShortestText(double value);

// The program's entry: checks the command line, reads and checks the parameter file, then runs
// the training. Returns the exit status; messages go to standard error. The single argument
// --help or -h prints a short help and --version the version, on standard output.
int TrainRuvoMain(int argc, const char* const* argv);

// The training run with checked settings; returns the exit status.
int RunTraining(const TrainSettings& settings);

}  // namespace ruvo

#endif
