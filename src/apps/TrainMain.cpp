#include "apps/TrainMain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TrainingOptions.h"
#include "apps/Report.h"

namespace ruvo {

namespace {

const char kHelp[] =
    "Usage: TrainRuvo parameter.file\n"
    "       TrainRuvo --help | -h | --version\n"
    "\n"
    "Trains a fuzzy neural network as the parameter file says, by backpropagation or by\n"
    "resilient steps (iRprop- or iRprop+), on the membership degrees of the targets or on the\n"
    "output error; prints each epoch's number and error (and validation error), and writes the\n"
    "trained network.\n"
    "\n"
    "Parameter file: each key (in any case) is a word of its own, followed by \"=\" and its\n"
    "value. Other words are skipped, so free text may stand in the file. Each key with an\n"
    "example value, then what it sets and its default:\n"
    "  WeightFile = start.wgt      network file to load (required)\n"
    "  TrainingFile = train.dat    data set to train on, data-set file or CSV (required)\n"
    "  Epochs = 100                number of epochs (required; a negative number trains none)\n"
    "  DestinationFile = out.wgt   where the trained network goes (default trained.wgt; it may\n"
    "                              be the WeightFile, but no other file of the run)\n"
    "  LearningRate = 0.1          learning rate of Backprop (default 0.5)\n"
    "  Momentum = 0.9              momentum of Backprop (default 0.5)\n"
    "  Batch = true                update the weights once per epoch (default false: after\n"
    "                              each row)\n"
    "  #Features = 3               number of selected input columns (default 0: all of them)\n"
    "  Features = 0 2 5            the selected input columns, counted from 0 (default none)\n"
    "  ValidationFile = check.dat  data set recalled after every epoch; its error becomes the\n"
    "                              epoch line's third field (default none)\n"
    "  KeepBest = true             write the network of the epoch with the lowest validation\n"
    "                              error (needs ValidationFile; default false)\n"
    "  ErrorGoal = 0.01            stop after the first epoch whose error is at most this\n"
    "                              (default none)\n"
    "  StopAfter = 10              stop after this many epochs without a new lowest validation\n"
    "                              error (needs ValidationFile; default none)\n"
    "  CurveFile = curve.csv       CSV file of each epoch's errors and time, written as it goes\n"
    "                              (default none)\n"
    "  Scaling = scaling.txt       scaling file (RuvoData scale --fit): the data sets are in\n"
    "                              their own units and are scaled to [0, 1] on loading\n"
    "                              (default none)\n"
    "  Algorithm = iRprop-         weight step: Backprop (default), iRprop- or iRprop+; the\n"
    "                              resilient ones adapt a step per weight to the whole epoch's\n"
    "                              gradient and ignore LearningRate, Momentum and Batch\n"
    "  StepIncrease = 1.2          the resilient steps' growth factor (default 1.2)\n"
    "  StepDecrease = 0.5          their shrink factor (default 0.5)\n"
    "  InitialStep = 0.1           every step's start (default 0.1)\n"
    "  MinStep = 0                 the smallest step (default 0)\n"
    "  MaxStep = 1                 the largest step (default 1)\n"
    "  Objective = Output          what training lowers: Degrees (default; the action layer's\n"
    "                              distance from the target's membership degrees) or Output\n"
    "                              (the squared error of the outputs themselves)\n"
    "  TrainCentres = true         the membership centres learn too (needs Objective = Output\n"
    "                              and a sigmoid action layer; default false)\n"
    "  Threads = 2                 threads of the whole-epoch gradient (Batch = true or a\n"
    "                              resilient Algorithm; default 1)\n"
    "\n"
    "The first Ctrl-C (SIGINT or SIGTERM) ends training after the current epoch and writes the\n"
    "network; a second one ends the program at once and leaves the destination as it was.\n"
    "Exit status: 0 when the network was written, 1 after any failure.\n";

// What reading the parameter file gave.
enum class ParameterFileRead { kRead, kCannotOpen, kTooLarge };

// A parameter file holds a few keys; one beyond this size is not one (an endless device such as
// /dev/zero would otherwise be read until memory runs out).
constexpr std::size_t kMaxParameterFileBytes = std::size_t{64} << 20;

// Reads the whole parameter file into *contents. A folder opens but cannot be read, and neither
// can a file like /proc/self/mem; a stream reader would take either for an empty file, so both
// are kCannotOpen. Pipes, devices and /dev/stdin read to their end.
ParameterFileRead ReadParameterFile(const char* name, std::string* contents) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, Closer> file(std::fopen(name, "rb"));
    if (!file) {
        return ParameterFileRead::kCannotOpen;
    }
    char buffer[1 << 16];
    std::size_t count = 0;
    do {
        count = std::fread(buffer, 1, sizeof buffer, file.get());
        contents->append(buffer, count);
        if (contents->size() > kMaxParameterFileBytes) {
            return ParameterFileRead::kTooLarge;
        }
    } while (count == sizeof buffer);
    return std::ferror(file.get()) == 0 ? ParameterFileRead::kRead : ParameterFileRead::kCannotOpen;
}

// Writes a text the user asked for to standard output; status 1 when it could not be written.
int PrintRequested(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "TrainRuvo: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int TrainRuvoMain(int argc, const char* const* argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: TrainRuvo parameter.file\n");
        return 1;
    }
    const std::string argument = argv[1];
    if (argument == "--help" || argument == "-h") {
        return PrintRequested(kHelp);
    }
    if (argument == "--version") {
        return PrintRequested("TrainRuvo " RUVO_VERSION "\n");
    }
    std::string contents;
    switch (ReadParameterFile(argv[1], &contents)) {
        case ParameterFileRead::kRead:
            break;
        case ParameterFileRead::kCannotOpen:
            std::fprintf(stderr, "Cannot open parameter file %s\n", Printable(argv[1]).c_str());
            return 1;
        case ParameterFileRead::kTooLarge:
            std::fprintf(stderr, "TrainRuvo: %s: a parameter file holds at most %zu MiB\n",
                         Printable(argv[1]).c_str(), kMaxParameterFileBytes >> 20);
            return 1;
    }

    TrainingOptions settings;
    settings.parameterFile = argv[1];
    std::string error;
    std::vector<ParameterWarning> warnings;
    std::size_t errorLine = 0;
    const bool parsed = ParseParameterText(contents, &settings, &error, &warnings, &errorLine);
    for (const ParameterWarning& warning : warnings) {
        std::fprintf(stderr, "TrainRuvo: warning: %s:%zu: %s\n", Printable(argv[1]).c_str(),
                     warning.line, Printable(warning.message).c_str());
    }
    if (!parsed) {
        std::fprintf(stderr, "TrainRuvo: %s:%zu: %s\n", Printable(argv[1]).c_str(), errorLine,
                     Printable(error).c_str());
        return 1;
    }
    if (settings.weightFile.empty()) {
        std::fprintf(stderr, "No weight file specified\n");
        return 1;
    }
    if (settings.trainingFile.empty()) {
        std::fprintf(stderr, "No training file specified\n");
        return 1;
    }
    if (settings.epochs == 0) {
        std::fprintf(stderr, "Number of epochs not specified\n");
        return 1;
    }
    return RunTraining(settings);
}

}  // namespace ruvo
