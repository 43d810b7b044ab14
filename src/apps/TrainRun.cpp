#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "apps/Report.h"
#include "apps/TrainSettings.h"

namespace ruvo {

namespace {

// Why fileName cannot be read, as the system words it ("No such file or directory", "Is a
// directory"), or 0 when it can. A folder opens like a file but fails on the first read, and so
// can a file under /proc, so a regular file is tried with a one-byte read at its start (through a
// descriptor of its own, which moves no one else's position). Devices, pipes and /dev/stdin are
// not opened here: that could block or consume input; they are read as streams as they are.
int WhyUnreadable(const std::string& fileName) {
    struct stat info;
    if (stat(fileName.c_str(), &info) != 0) {
        return errno;
    }
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(info.st_mode)) {
        return 0;
    }
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    char byte;
    const int err = pread(fd, &byte, 1, 0) < 0 ? errno : 0;
    close(fd);
    return err;
}

// Checks that the data set fits the network: the delivered input columns (after the feature
// selection) and the output columns must match the network's inputs and outputs.
void CheckDataFitsNetwork(const TrainSettings& settings, const Data& data, const TRuvo& network) {
    const std::string file = "Training file " + settings.trainingFile;
    const int networkInputs = network.layers[network.inLayer]->numNeurons;
    const int networkOutputs = network.layers[network.outLayer]->numNeurons;
    if (data.MbrNdxRows <= 0) {
        throw ProgramError(file + " holds no rows");
    }
    if (settings.numFeatures > 0) {
        if (settings.numFeatures != networkInputs) {
            throw ProgramError("#Features is " + std::to_string(settings.numFeatures) +
                               " but the network has " + std::to_string(networkInputs) + " inputs");
        }
        for (std::int32_t column : settings.features) {
            if (column < 0 || column >= data.MbrNdxInputs) {
                throw ProgramError("Feature column " + std::to_string(column) + " is outside the " +
                                   std::to_string(data.MbrNdxInputs) + " input columns of " +
                                   settings.trainingFile);
            }
        }
    } else if (data.MbrNdxInputs != networkInputs) {
        throw ProgramError(file + " has " + std::to_string(data.MbrNdxInputs) +
                           " input columns but the network has " + std::to_string(networkInputs) +
                           " inputs");
    }
    if (data.MbrNdxOutputs != networkOutputs) {
        throw ProgramError(file + " has " + std::to_string(data.MbrNdxOutputs) +
                           " output columns but the network has " + std::to_string(networkOutputs) +
                           " outputs");
    }
}

// The run itself; every failure leaves through an exception that RunTraining reports. *currentFile
// names the file being read while a reader runs.
void Train(const TrainSettings& settings, std::string* currentFile) {
    FileTools networkTools;
    FileTools dataTools;

    // The network file's failed open keeps its line on standard output, and says why on standard
    // error.
    if (const int err = WhyUnreadable(settings.weightFile)) {
        throw ProgramError(FileProblem(settings.weightFile, err), "Error on File Open");
    }
    *currentFile = settings.weightFile;
    std::unique_ptr<TBasicNetwork> loaded(LoadNetwork(networkTools, settings.weightFile.c_str()));
    TRuvo* network = dynamic_cast<TRuvo*>(loaded.get());
    if (network == nullptr || network->numLayers != 6) {
        throw ProgramError("The network in " + settings.weightFile +
                           " is not a six-layer fuzzy (RUVO) network");
    }

    if (const int err = WhyUnreadable(settings.trainingFile)) {
        throw ProgramError("Cannot open training file " + FileProblem(settings.trainingFile, err));
    }
    *currentFile = settings.trainingFile;
    Data* rawData = nullptr;
    DataSetNotes notes;
    errno = 0;
    const int code = ReadTrainingData(dataTools, settings.trainingFile.c_str(), &rawData, &notes);
    std::unique_ptr<Data> data(rawData);
    if (code == kFilerCannotOpen) {
        // Only when the file changed since the check above; the open left its reason in errno.
        const int err = errno != 0 ? errno : EIO;
        throw ProgramError("Cannot open training file " + FileProblem(settings.trainingFile, err));
    }
    if (!data) {
        throw ProgramError("Training file " + settings.trainingFile +
                           " holds no training data set");
    }
    currentFile->clear();

    CheckDataFitsNetwork(settings, *data, *network);
    if (settings.numFeatures > 0) {
        data->SelectInputs(settings.numFeatures, settings.features.data());
    }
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

    TRuvoBP trainer(network);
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
    WriteNetwork(networkTools, text, network);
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
