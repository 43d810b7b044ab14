#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"
#include "FileHandler/NetworkFile.h"
#include "FileHandler/ParseTools.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/ActFunctions.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoBP.h"
#include "Ruvo/TRuvoOutputLayer.h"
#include "apps/AtomicFile.h"
#include "apps/Evaluate.h"
#include "apps/FileIdentity.h"
#include "apps/LearningCurve.h"
#include "apps/Loading.h"
#include "apps/Report.h"
#include "apps/Scaling.h"
#include "apps/Signals.h"
#include "apps/TrainSettings.h"

namespace ruvo {

namespace {

const DataSetRole kValidationSetRole = {"validation file", "Validation file", "validation"};

// Prints a warning about a data set, unless it is empty.
void Warn(const std::string& warning) {
    if (!warning.empty()) {
        std::fprintf(stderr, "TrainRuvo: warning: %s\n", Printable(warning).c_str());
    }
}

// The network as the destination file holds it.
std::string NetworkText(TRuvo* network) {
    std::ostringstream text;
    FileTools writer;
    WriteNetwork(writer, text, network);
    return text.str();
}

// Refuses a run that would write over one of its own files: the destination and the curve file
// are compared with every file the run reads and with each other, before any file is opened. The
// destination may be the network file itself: training in place is the format's own idiom, and
// the atomic write keeps the old network until the new one is complete.
void CheckRunFiles(const TrainSettings& settings) {
    CheckDistinctFiles({{settings.parameterFile, "the parameter file"},
                        {settings.weightFile, "the weight file"},
                        {settings.trainingFile, "the training file"},
                        {settings.validationFile, "the validation file"},
                        {settings.scalingFile, "the scaling file"}},
                       {{settings.destinationFile, "the destination file"},
                        {settings.curveFile, "the curve file"}},
                       "the weight file");
}

// What is wrong with an epoch's errors, or empty when both are finite: "the training error is not
// a number; the weights have overflowed", or "the validation error is infinite" (squared
// differences beyond the largest double, from targets far outside [0, 1]).
std::string NotFiniteError(float trainingError, const double* validationError) {
    const auto describe = [](const char* which, double value) {
        return std::string("the ") + which + " error is " +
               (std::isnan(value) ? "not a number; the weights have overflowed" : "infinite");
    };
    if (!std::isfinite(trainingError)) {
        return describe("training", static_cast<double>(trainingError));
    }
    if (validationError != nullptr && !std::isfinite(*validationError)) {
        return describe("validation", *validationError);
    }
    return "";
}

// Writes text to the destination atomically. A first signal during the write lets it finish; a
// second one removes the temporary file and ends the program, leaving the old destination as it
// was.
bool WriteDestination(const std::string& destination, const std::string& text, std::string* error) {
    struct WriteGuard {
        WriteGuard() { StopSignals::BeginWrite(); }
        ~WriteGuard() { StopSignals::EndWrite(); }
    } guard;
    return WriteFileAtomically(destination, text, error, StopSignals::OnTemporaryFile);
}

// Says which network a KeepBest run writes.
void ReportKept(std::int32_t epoch, double validationError) {
    std::fprintf(stderr, "TrainRuvo: kept the network of epoch %d (validation error %g)\n", epoch,
                 static_cast<double>(static_cast<float>(validationError)));
}

// Writes one epoch line: the epoch, the training error and, with a validation set, its error,
// each kept in single precision and printed with 6 significant digits.
void PrintEpoch(std::int32_t epoch, float error, const double* validationError) {
    // The epoch lines are the run's record: a run that cannot write them (a full disk, a closed
    // output) stops with a failure instead of training on unseen.
    const int printed =
        validationError == nullptr
            ? std::printf("%d %g\n", epoch, static_cast<double>(error))
            : std::printf("%d %g %g\n", epoch, static_cast<double>(error),
                          static_cast<double>(static_cast<float>(*validationError)));
    if (printed < 0 || std::fflush(stdout) != 0) {
        throw ProgramError(std::string("standard output: ") + std::strerror(errno));
    }
}

// The training method's keys for the trainer; a default method adds none, so the trainer runs as
// it always has. The step settings go as the shortest text that reads back as the same double.
void AddMethodParameters(const TrainSettings& settings, TKQstructure* params) {
    if (settings.algorithm != TrainAlgorithm::kBackprop) {
        params->SetString("Algorithm", settings.algorithm == TrainAlgorithm::kIRpropMinus
                                           ? "IRPROP-"
                                           : "IRPROP+");
        const std::pair<const char*, double> steps[] = {{"StepIncrease", settings.stepIncrease},
                                                        {"StepDecrease", settings.stepDecrease},
                                                        {"InitialStep", settings.initialStep},
                                                        {"MinStep", settings.minStep},
                                                        {"MaxStep", settings.maxStep}};
        for (const auto& step : steps) {
            params->SetString(step.first, ShortestText(step.second).c_str());
        }
    }
    if (settings.outputObjective) {
        params->SetString("Objective", "OUTPUT");
    }
    if (settings.trainCentres) {
        params->SetString("TrainCentres", "TRUE");
    }
    if (settings.threads > 1) {
        params->SetInteger("Threads", settings.threads);
    }
}

// Trained centres keep every output inside [0, 1] only when the action activations that weight
// them cannot be negative.
void CheckCentresCanLearn(const TrainSettings& settings, TRuvo& network) {
    const TActFunction fn = network.layers[4]->GetActFunction();
    if (fn == ActSigmoid || fn == ActSigmoidGain) {
        return;
    }
    std::string where;
    if (!settings.parameterFile.empty()) {
        where = settings.parameterFile + ":" + std::to_string(settings.trainCentresLine) + ": ";
    }
    const std::string name = fn != nullptr
                                 ? std::string("\"") + network.registry->GetName(fn) + "\""
                                 : std::string("mixed");
    throw ProgramError(where + "TrainCentres needs a network whose action layer is sigmoid; " +
                       settings.weightFile + " has " + name +
                       " action neurons, whose activations can be negative");
}

// The run itself, returning the exit status; every failure but a non-finite error leaves through an
// exception that RunTraining reports. *currentFile names the file being read while a reader runs.
int Train(const TrainSettings& settings, std::string* currentFile) {
    CheckRunFiles(settings);
    std::unique_ptr<TRuvo> network = LoadRuvoNetwork(settings.weightFile, currentFile);
    Scaling scaling;
    if (!settings.scalingFile.empty()) {
        scaling = ReadScalingFile(settings.scalingFile);
    }
    // Loads a data set and fits it to the network. With a scaling, its values are in their own
    // units and are scaled first; the targets then lie in [0, 1] unless they lie beyond the
    // fitted range, which is what the warning says instead of the unscaled targets' range.
    const auto load = [&](const std::string& fileName, const DataSetRole& role) {
        DataSetNotes notes;
        const bool scaled = !settings.scalingFile.empty();
        std::vector<std::string> names;
        std::unique_ptr<Data> data = LoadDataSet(fileName, role, NetworkOutputs(*network),
                                                 currentFile, scaled ? nullptr : &notes, &names);
        if (scaled) {
            CheckScalingNames(scaling, settings.scalingFile, names, fileName, true, "");
            CheckScalingFits(scaling, settings.scalingFile, *data,
                             std::string(role.upper) + " " + fileName);
            const long outside = ScaleDataSet(scaling, data.get(), fileName);
            if (outside > 0) {
                std::fprintf(stderr, "TrainRuvo: warning: %s: %s of %s\n",
                             Printable(fileName).c_str(), DescribeOutsideRange(outside).c_str(),
                             Printable(settings.scalingFile).c_str());
            }
        }
        FitDataSet(fileName, role, settings.features, false, *network, data.get());
        if (!scaled) {
            Warn(DescribeUnscaledInputs(fileName, notes, settings.features, "the key Scaling"));
            Warn(DescribeUnreachableTargets(fileName, notes));
        }
        return data;
    };
    std::unique_ptr<Data> data = load(settings.trainingFile, kTrainingSetRole);
    std::unique_ptr<Data> validation;
    if (!settings.validationFile.empty()) {
        validation = load(settings.validationFile, kValidationSetRole);
    }

    // The destination is checked once the files have loaded (their messages come first) and
    // before the epochs, so that a run that could never save its result stops at once.
    std::string destinationError;
    if (!CheckAtomicDestination(settings.destinationFile, &destinationError)) {
        throw ProgramError(destinationError);
    }
    std::unique_ptr<LearningCurve> curve;
    if (!settings.curveFile.empty()) {
        curve = std::make_unique<LearningCurve>(settings.curveFile);
    }

    if (settings.trainCentres) {
        CheckCentresCanLearn(settings, *network);
    }
    TRuvoBP trainer(network.get());
    TKQstructure params("Params");
    params.SetReal("LearningRate", settings.learningRate);
    params.SetReal("Momentum", settings.momentum);
    if (settings.batch) {
        params.SetString("batch", "true");
    }
    AddMethodParameters(settings, &params);

    // From here on a signal waits for the end of the epoch, so that the work done is saved.
    StopSignals signals;
    if (curve) {
        curve->Start();
    }
    double lowestValidationError = std::numeric_limits<double>::infinity();
    std::int32_t lowestEpoch = 0;  // 0 while no epoch has set a lowest validation error
    std::string keptText;          // with KeepBest, the network of lowestEpoch
    std::int32_t withoutNewLowest = 0;
    bool signalReported = false;  // a signal ended training and said so
    bool failed = false;          // an epoch's error was not a finite number
    for (std::int32_t epoch = 1; epoch <= settings.epochs; ++epoch) {
        double trainingError = 0.0;
        double validationError = 0.0;
        try {
            trainingError = trainer.TrainEpoch(data.get(), &params);
            if (validation) {
                // Recalling changes no weight, so the training's digits stay those of a run
                // without validation.
                validationError = Evaluate(network.get(), validation.get()).total.rmse;
            }
        } catch (const TRuvoOutputLayer::RangeError&) {
            // Weights that overflowed put an output outside [0, 1] and end the run; the best
            // network found before is still written.
            if (settings.keepBest && lowestEpoch > 0) {
                ReportKept(lowestEpoch, lowestValidationError);
                std::string writeError;
                if (!WriteDestination(settings.destinationFile, keptText, &writeError)) {
                    std::fprintf(stderr, "TrainRuvo: %s\n", Printable(writeError).c_str());
                }
            }
            throw;
        }
        const float error = static_cast<float>(trainingError);
        const double* shownValidation = validation ? &validationError : nullptr;
        PrintEpoch(epoch, error, shownValidation);
        if (curve) {
            curve->Add(epoch, trainingError, shownValidation);
        }
        // Weights that overflowed make every later epoch meaningless: the run fails here, after
        // the epoch line that shows it.
        const std::string broken = NotFiniteError(error, shownValidation);
        if (!broken.empty()) {
            std::fprintf(stderr, "TrainRuvo: epoch %d: %s\n", epoch, broken.c_str());
            failed = true;
            break;
        }

        // A NaN error is never a new lowest one.
        if (validation) {
            if (validationError < lowestValidationError) {
                lowestValidationError = validationError;
                lowestEpoch = epoch;
                withoutNewLowest = 0;
                if (settings.keepBest) {
                    keptText = NetworkText(network.get());
                }
            } else {
                ++withoutNewLowest;
            }
        }

        std::string stopped;
        if (const int signal = StopSignals::Received()) {
            stopped = std::string("interrupted by ") + SignalName(signal);
            signalReported = true;
        } else if (settings.hasErrorGoal && static_cast<double>(error) <= settings.errorGoal) {
            char text[160];
            std::snprintf(text, sizeof text, "the training error %g reached the goal %s",
                          static_cast<double>(error), ShortestText(settings.errorGoal).c_str());
            stopped = text;
        } else if (settings.stopAfter > 0 && withoutNewLowest >= settings.stopAfter) {
            stopped =
                "no new lowest validation error in " + std::to_string(withoutNewLowest) + " epochs";
        }
        if (!stopped.empty()) {
            std::fprintf(stderr, "TrainRuvo: stopped after epoch %d: %s\n", epoch, stopped.c_str());
            break;
        }
    }

    std::string text;
    if (failed && !(settings.keepBest && lowestEpoch > 0)) {
        return 1;
    }
    if (settings.keepBest && lowestEpoch > 0) {
        ReportKept(lowestEpoch, lowestValidationError);
        text = std::move(keptText);
    } else {
        text = NetworkText(network.get());
    }

    std::string writeError;
    const bool written = WriteDestination(settings.destinationFile, text, &writeError);
    // A signal after the last epoch's check: training was complete.
    if (!signalReported && StopSignals::Received() != 0) {
        std::fprintf(stderr, "TrainRuvo: interrupted by %s at the end of the run%s\n",
                     SignalName(StopSignals::Received()),
                     written ? "; the trained network was written" : "");
    }
    if (!written) {
        throw ProgramError(writeError);
    }
    return failed ? 1 : 0;
}

}  // namespace

int RunTraining(const TrainSettings& settings) {
    std::string currentFile;
    const int status = ReportFailures(
        "TrainRuvo", [&] { return Train(settings, &currentFile); }, &currentFile);
    // A run stopped by hand ends by the same signal (after its result was written, or its
    // failure reported), so that the shell and a loop around the program see it was interrupted.
    if (const int signal = StopSignals::Received()) {
        RaiseDefault(signal);
    }
    return status;
}

}  // namespace ruvo
