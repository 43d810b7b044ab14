// The trainer of the public interface: the epochs of a run, the validation after each, keeping the
// best network, and the stopping rules.

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "Engine/Access.h"
#include "Engine/Evaluate.h"
#include "Engine/TrainingOptions.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/ActFunctions.h"
#include "Ruvo/TRuvoBP.h"
#include "Ruvo/TRuvoOutputLayer.h"

namespace ruvo {

namespace {

// Trained centres keep every output inside [0, 1] only when the action activations that weight
// them cannot be negative.
void CheckCentresCanLearn(const TrainingOptions& options, TRuvo& network) {
    const TActFunction fn = network.layers[4]->GetActFunction();
    if (fn == ActSigmoid || fn == ActSigmoidGain) {
        return;
    }
    std::string where;
    if (!options.parameterFile.empty()) {
        where = options.parameterFile + ":" + std::to_string(options.trainCentresLine) + ": ";
    }
    const std::string name = fn != nullptr
                                 ? std::string("\"") + network.registry->GetName(fn) + "\""
                                 : std::string("mixed");
    throw Error(Error::Kind::kData,
                where + "TrainCentres needs a network whose action layer is sigmoid; " +
                    options.weightFile + " has " + name +
                    " action neurons, whose activations can be negative");
}

// What is wrong with an epoch's errors, or empty when both are finite: "the training error is not
// a number; the weights have overflowed", or "the validation error is infinite" (squared
// differences beyond the largest double, from targets far outside [0, 1]).
std::string NotFiniteError(float trainingError, const EpochReport& report) {
    const auto describe = [](const char* which, double value) {
        return std::string("the ") + which + " error is " +
               (std::isnan(value) ? "not a number; the weights have overflowed" : "infinite");
    };
    if (!std::isfinite(trainingError)) {
        return describe("training", static_cast<double>(trainingError));
    }
    if (report.validated && !std::isfinite(report.validationError)) {
        return describe("validation", report.validationError);
    }
    return "";
}

void CheckFits(const TRuvo& network, const Data& data, const char* which) {
    const int inputs = network.layers[network.inLayer]->numNeurons;
    const int outputs = network.layers[network.outLayer]->numNeurons;
    if (data.MbrNdxRows <= 0 || data.DeliveredInputs() != inputs ||
        data.DeliveredOutputs() != outputs) {
        throw Error(Error::Kind::kData, std::string("the ") + which + " set delivers " +
                                            std::to_string(data.DeliveredInputs()) +
                                            " inputs and " +
                                            std::to_string(data.DeliveredOutputs()) +
                                            " targets in " + std::to_string(data.MbrNdxRows) +
                                            " rows, but the network has " + std::to_string(inputs) +
                                            " inputs and " + std::to_string(outputs) + " outputs");
    }
}

}  // namespace

struct Trainer::Impl {
    Network* network;
    TrainingOptions options;
    TrainingResult result;  // of the run going on or last run
};

Trainer::Trainer(Network& network, const TrainingOptions& options)
    : impl_(std::make_unique<Impl>(Impl{&network, options, TrainingResult()})) {
    CheckTrainingOptions(options);
    if (options.trainCentres) {
        CheckCentresCanLearn(options, EngineAccess::Of(network));
    }
}

Trainer::~Trainer() = default;

const TrainingResult& Trainer::Result() const {
    return impl_->result;
}

TrainingResult Trainer::Run(DataSet& training, DataSet* validation, const EpochCallback& onEpoch) {
    const TrainingOptions& options = impl_->options;
    Network& network = *impl_->network;
    CheckFits(EngineAccess::Of(network), EngineAccess::Of(training), "training");
    if (validation != nullptr) {
        CheckFits(EngineAccess::Of(network), EngineAccess::Of(*validation), "validation");
    }

    TKQstructure params("Params");
    FillTrainerParameters(options, &params);

    TrainingResult& result = impl_->result;
    result = TrainingResult();
    double lowestValidationError = std::numeric_limits<double>::infinity();
    std::int32_t withoutNewLowest = 0;
    std::unique_ptr<TRuvo> kept;  // with KeepBest, a copy of the network of result.bestEpoch
    // Puts the kept network into the network; the trainer of the run is done with it by then.
    const auto restoreBest = [&] {
        if (options.keepBest && kept) {
            EngineAccess::Replace(network, std::move(kept));
            result.keptBest = true;
        }
    };

    // The library's trainer works on the network as it is; it goes before the kept network can
    // take that network's place.
    std::optional<Error> outsideRange;
    {
        TRuvo& net = EngineAccess::Of(network);
        TRuvoBP trainer(&net);
        Data& rows = EngineAccess::Of(training);
        try {
            for (std::int32_t epoch = 1; epoch <= options.epochs; ++epoch) {
                EpochReport report;
                report.epoch = epoch;
                report.validated = validation != nullptr;
                Guarded("", [&] {
                    report.trainingError = trainer.TrainEpoch(&rows, &params);
                    if (validation != nullptr) {
                        // Recalling changes no weight, so the training's digits stay those of a run
                        // without validation.
                        report.validationError =
                            Evaluate(&net, EngineAccess::Of(*validation)).total.rmse;
                    }
                });
                result.epochs = epoch;
                const bool goOn = !onEpoch || onEpoch(report);

                // Weights that overflowed make every later epoch meaningless: the run ends here.
                const float error = static_cast<float>(report.trainingError);
                const std::string broken = NotFiniteError(error, report);
                if (!broken.empty()) {
                    result.stop = StopReason::kNotFinite;
                    result.stopMessage = broken;
                    break;
                }

                // A NaN error is never a new lowest one.
                if (validation != nullptr) {
                    if (report.validationError < lowestValidationError) {
                        lowestValidationError = report.validationError;
                        result.bestEpoch = epoch;
                        result.bestValidationError = report.validationError;
                        withoutNewLowest = 0;
                        if (options.keepBest) {
                            kept = std::make_unique<TRuvo>(net);
                        }
                    } else {
                        ++withoutNewLowest;
                    }
                }

                if (!goOn) {
                    result.stop = StopReason::kCallback;
                    break;
                }
                if (options.hasErrorGoal && static_cast<double>(error) <= options.errorGoal) {
                    char text[160];
                    std::snprintf(text, sizeof text, "the training error %g reached the goal %s",
                                  static_cast<double>(error),
                                  ShortestText(options.errorGoal).c_str());
                    result.stop = StopReason::kErrorGoal;
                    result.stopMessage = text;
                    break;
                }
                if (options.stopAfter > 0 && withoutNewLowest >= options.stopAfter) {
                    result.stop = StopReason::kStopAfter;
                    result.stopMessage = "no new lowest validation error in " +
                                         std::to_string(withoutNewLowest) + " epochs";
                    break;
                }
            }
        } catch (const Error& e) {
            if (e.kind() != Error::Kind::kOutputRange) {
                throw;
            }
            // Weights that overflowed put an output outside [0, 1]; the best network found
            // before is still the result.
            outsideRange = e;
        }
    }
    restoreBest();
    if (outsideRange) {
        throw *outsideRange;
    }
    return result;
}

TrainingOptions ParseTrainingOptions(const std::string& text,
                                     const std::string& fileName,
                                     std::vector<ParameterWarning>* warnings) {
    TrainingOptions options;
    options.parameterFile = fileName;
    std::vector<ParameterWarning> found;
    std::string error;
    std::size_t line = 0;
    const bool parsed = ParseParameterText(text, &options, &error, &found, &line);
    if (warnings != nullptr) {
        warnings->insert(warnings->end(), found.begin(), found.end());
    }
    if (!parsed) {
        throw Error(Error::Kind::kFormat, fileName + ":" + std::to_string(line) + ": " + error,
                    fileName, static_cast<long>(line));
    }
    return options;
}

std::string TrainingOptionsHelp() {
    return ParameterKeysHelp();
}

std::string EpochLine(const EpochReport& report) {
    char line[96];
    if (report.validated) {
        std::snprintf(line, sizeof line, "%d %g %g", report.epoch,
                      static_cast<double>(static_cast<float>(report.trainingError)),
                      static_cast<double>(static_cast<float>(report.validationError)));
    } else {
        std::snprintf(line, sizeof line, "%d %g", report.epoch,
                      static_cast<double>(static_cast<float>(report.trainingError)));
    }
    return line;
}

}  // namespace ruvo
