#ifndef RUVO_TRAINING_H
#define RUVO_TRAINING_H

// Training a network: the options of a run (every key of TrainRuvo's parameter file, typed, with
// its default), reading them from parameter-file text, and the trainer that runs the epochs with
// an optional validation set, keeps the best network and applies the stopping rules.
//
// Thread safety: a trainer changes its network; nothing else may use that network while Run runs.
// Options are plain values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ruvo/export.h"

namespace ruvo {

class DataSet;
class Network;

// The weight step of a training run.
enum class TrainAlgorithm { kBackprop, kIRpropMinus, kIRpropPlus };

// The settings of one training run, as the parameter file gives them (defaults otherwise).
struct TrainingOptions {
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
    // Scaling file (ruvo/scaling.h): every data set read is scaled with it; empty: none.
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

// An advisory about a likely mistake in the parameter file. Warnings never change the reading.
struct ParameterWarning {
    std::size_t line;  // counted from 1
    std::string message;
};

// The options that parameter-file text sets, starting from the defaults; fileName stands for the
// file in messages. Likely mistakes that do not stop the reading are appended to *warnings (when
// given). Throws Error (kFormat, with the file and line) for a value that cannot be read or used.
RUVO_API TrainingOptions ParseTrainingOptions(const std::string& text,
                                              const std::string& fileName,
                                              std::vector<ParameterWarning>* warnings = nullptr);

// The keys of the parameter file, one line each ("  Key = example" and its help from the 31st
// column on), as TrainRuvo --help lists them.
RUVO_API std::string TrainingOptionsHelp();

// One epoch's errors, as TrainRuvo's epoch line shows them.
struct EpochReport {
    std::int32_t epoch = 0;        // from 1
    double trainingError = 0.0;    // the epoch's training error
    bool validated = false;        // a validation set was recalled after the epoch
    double validationError = 0.0;  // its root mean square error, when validated
};

// The line TrainRuvo prints for an epoch, without its newline: the epoch's number and its
// training error, and its validation error when validated, each in single precision with %g.
RUVO_API std::string EpochLine(const EpochReport& report);

// Why a run ended.
enum class StopReason {
    kEpochs,     // every epoch asked for ran
    kErrorGoal,  // the training error reached ErrorGoal
    kStopAfter,  // StopAfter epochs in a row without a new lowest validation error
    kCallback,   // the callback asked to stop
    kNotFinite,  // an error was not a finite number (the weights overflowed)
};

struct TrainingResult {
    std::int32_t epochs = 0;  // epochs run
    StopReason stop = StopReason::kEpochs;
    // Why the run stopped early, as TrainRuvo says it ("the training error 0.01 reached the
    // goal 0.02"); empty for kEpochs and kCallback.
    std::string stopMessage;
    // The epoch of the lowest validation error and that error; 0 without validation.
    std::int32_t bestEpoch = 0;
    double bestValidationError = 0.0;
    // With KeepBest and a best epoch, the network now holds the network of that epoch.
    bool keptBest = false;
};

// Called after every epoch; returning false ends the run after that epoch (the best network is
// still kept).
using EpochCallback = std::function<bool(const EpochReport&)>;

class RUVO_API Trainer {
public:
    // A trainer of network with options; throws Error (kInvalidArgument) for options that break
    // a rule of the parameter file's keys, and Error (kData) when TrainCentres asks for a network
    // whose action layer is not sigmoid. The network must outlive the trainer.
    Trainer(Network& network, const TrainingOptions& options);
    ~Trainer();
    Trainer(const Trainer&) = delete;
    Trainer& operator=(const Trainer&) = delete;

    // Trains on training (and recalls validation after every epoch, when given) for
    // options.epochs epochs or until a stopping rule or the callback ends the run. Both data sets
    // must deliver the network's inputs and outputs (select their inputs first); throws Error
    // (kData) when they do not, and Error (kOutputRange) when an output leaves [0, 1], after
    // putting the best network so far into the network when KeepBest has one.
    TrainingResult Run(DataSet& training,
                       DataSet* validation = nullptr,
                       const EpochCallback& onEpoch = {});

    // What the run going on or the last run has done so far, also after Run threw.
    const TrainingResult& Result() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ruvo

#endif
