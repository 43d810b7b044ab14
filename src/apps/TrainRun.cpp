#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"
#include "FileHandler/NetworkFile.h"
#include "FileHandler/ParseTools.h"
#include "KQmessage/KQML.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoBP.h"
#include "apps/AtomicFile.h"
#include "apps/Loading.h"
#include "apps/Report.h"
#include "apps/TrainSettings.h"

namespace ruvo {

namespace {

// The run itself; every failure leaves through an exception that RunTraining reports. *currentFile
// names the file being read while a reader runs.
void Train(const TrainSettings& settings, std::string* currentFile) {
    std::unique_ptr<TRuvo> network = LoadRuvoNetwork(settings.weightFile, currentFile);
    DataSetNotes notes;
    std::unique_ptr<Data> data =
        LoadDataSet(settings.trainingFile, kTrainingSetRole, currentFile, &notes);
    FitDataSet(settings.trainingFile, kTrainingSetRole, settings.features, false, *network,
               data.get());
    const std::string unreachable = DescribeUnreachableTargets(settings.trainingFile, notes);
    if (!unreachable.empty()) {
        std::fprintf(stderr, "TrainRuvo: warning: %s\n", unreachable.c_str());
    }

    // The destination is checked once the files have loaded (their messages come first) and
    // before the epochs, so that a run that could never save its result stops at once.
    std::string destinationError;
    if (!CheckAtomicDestination(settings.destinationFile, &destinationError)) {
        throw ProgramError(destinationError);
    }

    TRuvoBP trainer(network.get());
    TKQstructure params("Params");
    params.SetReal("LearningRate", settings.learningRate);
    params.SetReal("Momentum", settings.momentum);
    if (settings.batch) {
        params.SetString("batch", "true");
    }

    for (std::int32_t epoch = 1; epoch <= settings.epochs; ++epoch) {
        const float error = static_cast<float>(trainer.TrainEpoch(data.get(), &params));
        // The epoch lines are the run's record: a run that cannot write them (a full disk, a
        // closed output) stops with a failure instead of training on unseen.
        if (std::printf("%d %g\n", epoch, static_cast<double>(error)) < 0 ||
            std::fflush(stdout) != 0) {
            throw ProgramError(std::string("standard output: ") + std::strerror(errno));
        }
    }

    std::ostringstream text;
    FileTools writer;
    WriteNetwork(writer, text, network.get());
    std::string writeError;
    if (!WriteFileAtomically(settings.destinationFile, text.str(), &writeError)) {
        throw ProgramError(writeError);
    }
}

}  // namespace

int RunTraining(const TrainSettings& settings) {
    std::string currentFile;
    return ReportFailures(
        "TrainRuvo",
        [&] {
            Train(settings, &currentFile);
            return 0;
        },
        &currentFile);
}

}  // namespace ruvo
