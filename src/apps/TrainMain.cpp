#include "apps/TrainMain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/Report.h"

namespace ruvo {

namespace {

// The help before the list of keys, which the table of keys gives.
const char kHelpStart[] =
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
    "example value, then what it sets and its default:\n";

// The help after the keys.
const char kHelpEnd[] =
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
        return PrintRequested((kHelpStart + TrainingOptionsHelp() + kHelpEnd).c_str());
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

    // The warnings come first, also those found before a value that stops the reading.
    std::vector<ParameterWarning> warnings;
    const auto warn = [&] {
        for (const ParameterWarning& warning : warnings) {
            std::fprintf(stderr, "TrainRuvo: warning: %s:%zu: %s\n", Printable(argv[1]).c_str(),
                         warning.line, Printable(warning.message).c_str());
        }
    };
    TrainingOptions settings;
    try {
        settings = ParseTrainingOptions(contents, argv[1], &warnings);
    } catch (const Error& e) {
        warn();
        std::fprintf(stderr, "TrainRuvo: %s\n", Printable(e.message()).c_str());
        return 1;
    }
    warn();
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
