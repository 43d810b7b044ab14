#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "apps/LearningCurve.h"
#include "apps/Report.h"
#include "apps/Signals.h"
#include "apps/TrainMain.h"
#include "ruvo/data.h"
#include "ruvo/files.h"
#include "ruvo/fromdata.h"
#include "ruvo/network.h"
#include "ruvo/scaling.h"
#include "ruvo/text.h"
#include "ruvo/training.h"

namespace ruvo {

namespace {

const DataFileRole kTrainingSetRole = {"training file", "Training file", "training"};
const DataFileRole kValidationSetRole = {"validation file", "Validation file", "validation"};

// Prints a warning about a data set, unless it is empty.
void Warn(const std::string& warning) {
    if (!warning.empty()) {
        std::fprintf(stderr, "TrainRuvo: warning: %s\n", Printable(warning).c_str());
    }
}

// Refuses a run that would write over one of its own files: the destination and the curve file
// are compared with every file the run reads and with each other, before any file is opened. The
// destination may be the network file itself: training in place is the format's own idiom, and
// the atomic write keeps the old network until the new one is complete.
void CheckRunFiles(const TrainingOptions& settings) {
    CheckDistinctFiles({{settings.parameterFile, "the parameter file"},
                        {settings.weightFile, "the weight file"},
                        {settings.trainingFile, "the training file"},
                        {settings.validationFile, "the validation file"},
                        {settings.scalingFile, "the scaling file"}},
                       {{settings.destinationFile, "the destination file"},
                        {settings.curveFile, "the curve file"}},
                       "the weight file");
}

// Writes the network to the destination atomically. A first signal during the write lets it
// finish; a second one removes the temporary file and ends the program, leaving the old
// destination as it was.
void WriteDestination(const std::string& destination, const Network& network) {
    const std::string text = network.ToText();
    struct WriteGuard {
        WriteGuard() { StopSignals::BeginWrite(); }
        ~WriteGuard() { StopSignals::EndWrite(); }
    } guard;
    SaveText(destination, text, StopSignals::OnTemporaryFile);
}

// Says which network a KeepBest run writes.
void ReportKept(std::int32_t epoch, double validationError) {
    std::fprintf(stderr, "TrainRuvo: kept the network of epoch %d (validation error %g)\n", epoch,
                 static_cast<double>(static_cast<float>(validationError)));
}

// Writes one epoch line: the epoch, the training error and, with a validation set, its error,
// each kept in single precision and printed with 6 significant digits.
void PrintEpoch(const EpochReport& report) {
    // The epoch lines are the run's record: a run that cannot write them (a full disk, a closed
    // output) stops with a failure instead of training on unseen.
    const int printed = std::printf("%s\n", EpochLine(report).c_str());
    if (printed < 0 || std::fflush(stdout) != 0) {
        throw ProgramError(std::string("standard output: ") + std::strerror(errno));
    }
}

// What a network trained with scaling carries: with #Features the network receives some of the
// scaling's inputs, and carries theirs.
Scaling ScalingOfNetwork(const Scaling& scaling, const std::vector<std::int32_t>& features) {
    return features.empty() ? scaling : scaling.SelectInputs({features.begin(), features.end()});
}

// The run itself, returning the exit status; every failure but a non-finite error leaves through an
// exception for the program's failure boundary.
int Train(const TrainingOptions& settings) {
    CheckRunFiles(settings);
    Network network = Network::Load(settings.weightFile);
    // A network that carries a scaling works on data in their own units: the key Scaling may
    // only name that same scaling, and without it the carried one scales the data. The trained
    // network carries the scaling it was trained with.
    const std::optional<Scaling> carried = network.CarriedScaling();
    Scaling scaling;
    std::string scalingName = settings.scalingFile;
    if (!settings.scalingFile.empty()) {
        scaling = Scaling::Load(settings.scalingFile);
        if (carried && !carried->SameAs(ScalingOfNetwork(scaling, settings.features))) {
            throw Error(Error::Kind::kData, "the scaling file " + settings.scalingFile +
                                                " is not the scaling the network " +
                                                settings.weightFile +
                                                " carries; leave the key Scaling out to use it");
        }
    } else if (carried && !settings.features.empty()) {
        throw Error(Error::Kind::kData,
                    "the network " + settings.weightFile +
                        " carries the scaling of its own inputs alone; with #Features, give the "
                        "scaling of the data's columns with the key Scaling");
    } else if (carried) {
        scaling = *carried;
        scalingName = "the scaling carried by " + settings.weightFile;
    }
    const bool scaled = !settings.scalingFile.empty() || carried.has_value();
    // Loads a data set and fits it to the network. With a scaling, its values are in their own
    // units and are scaled first; the targets then lie in [0, 1] unless they lie beyond the
    // fitted range, which is what the warning says instead of the unscaled targets' range.
    const auto load = [&](const std::string& fileName, const DataFileRole& role) {
        DataSet data = DataSet::Read(fileName, network.Outputs(), role);
        if (scaled) {
            const long outside = scaling.Apply(data, settings.scalingFile, "");
            if (outside > 0) {
                std::fprintf(stderr, "TrainRuvo: warning: %s: %s of %s\n",
                             Printable(fileName).c_str(), DescribeOutsideRange(outside).c_str(),
                             Printable(scalingName).c_str());
            }
        }
        data.FitTo(network, settings.features, false);
        for (const std::string& warning : data.ReadingWarnings("the key Scaling")) {
            Warn(warning);
        }
        return data;
    };
    DataSet data = load(settings.trainingFile, kTrainingSetRole);
    std::optional<DataSet> validation;
    if (!settings.validationFile.empty()) {
        validation = load(settings.validationFile, kValidationSetRole);
    }

    if (!settings.scalingFile.empty()) {
        // The data sets have loaded, so the scaling fits them and the network.
        network.Carry(ScalingOfNetwork(scaling, settings.features));
    }

    // The destination is checked once the files have loaded (their messages come first) and
    // before the epochs, so that a run that could never save its result stops at once.
    CheckWritable(settings.destinationFile);
    std::unique_ptr<LearningCurve> curve;
    if (!settings.curveFile.empty()) {
        curve = std::make_unique<LearningCurve>(settings.curveFile);
    }
    Trainer trainer(network, settings);
    // A network with more weights than rows to fit them can learn the rows by heart.
    const long weights = TrainableWeights(network, settings.trainCentres);
    if (weights > data.Rows()) {
        Warn(settings.weightFile + " has " + std::to_string(weights) + " trainable weights but " +
             settings.trainingFile + " has " + std::to_string(data.Rows()) +
             " rows; the network can fit the rows by heart: use fewer rules or membership "
             "functions (CreateRuvo --from-data stops at the rows), and keep the best network on "
             "a validation set");
    }

    // From here on a signal waits for the end of the epoch, so that the work done is saved.
    StopSignals signals;
    if (curve) {
        curve->Start();
    }
    bool signalReported = false;  // a signal ended training and said so
    TrainingResult result;
    try {
        result = trainer.Run(data, validation ? &*validation : nullptr, [&](const EpochReport& r) {
            const double* shownValidation = r.validated ? &r.validationError : nullptr;
            PrintEpoch(r);
            if (curve) {
                curve->Add(r.epoch, r.trainingError, shownValidation);
            }
            return StopSignals::Received() == 0;
        });
    } catch (const Error& e) {
        if (e.kind() == Error::Kind::kOutputRange && trainer.Result().keptBest) {
            // The best network found before the weights overflowed is still written.
            ReportKept(trainer.Result().bestEpoch, trainer.Result().bestValidationError);
            try {
                WriteDestination(settings.destinationFile, network);
            } catch (const Error& writeError) {
                std::fprintf(stderr, "TrainRuvo: %s\n", Printable(writeError.message()).c_str());
            }
        }
        throw;
    }

    const bool failed = result.stop == StopReason::kNotFinite;
    if (failed) {
        // Weights that overflowed make every later epoch meaningless: the run fails after the
        // epoch line that shows it.
        std::fprintf(stderr, "TrainRuvo: epoch %d: %s\n", result.epochs,
                     result.stopMessage.c_str());
        if (!result.keptBest) {
            return 1;
        }
    } else if (result.stop != StopReason::kEpochs) {
        std::string stopped = result.stopMessage;
        if (result.stop == StopReason::kCallback) {
            stopped = std::string("interrupted by ") + SignalName(StopSignals::Received());
            signalReported = true;
        }
        std::fprintf(stderr, "TrainRuvo: stopped after epoch %d: %s\n", result.epochs,
                     stopped.c_str());
    }
    if (result.keptBest) {
        ReportKept(result.bestEpoch, result.bestValidationError);
    }

    std::optional<Error> writeError;
    try {
        WriteDestination(settings.destinationFile, network);
    } catch (const Error& e) {
        writeError = e;
    }
    const bool written = !writeError;
    // A signal after the last epoch's check: training was complete.
    if (!signalReported && StopSignals::Received() != 0) {
        std::fprintf(stderr, "TrainRuvo: interrupted by %s at the end of the run%s\n",
                     SignalName(StopSignals::Received()),
                     written ? "; the trained network was written" : "");
    }
    if (!written) {
        throw ProgramError(writeError->message());
    }
    return failed ? 1 : 0;
}

}  // namespace

int RunTraining(const TrainingOptions& settings) {
    return Train(settings);
}

}  // namespace ruvo
