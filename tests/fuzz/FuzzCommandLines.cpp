// Fuzz target: the command lines of CreateRuvo, RecallRuvo, ShowRuvo and RuvoData, run in this
// process through the programs' entry functions and their failure boundary (ReportFailures), as
// their mains run them.
//
// The input is a list of words, one per line (a line ends at '\n' or at a NUL byte; the last
// line's end may be left out). The first byte of the first word picks the program, by its value
// modulo 4: '0' CreateRuvo, '1' RecallRuvo, '2' ShowRuvo, '3' RuvoData; the rest of that word is
// ignored, and the other words are the program's arguments.
//
// The programs run in a folder of their own, made once per process in the temporary folder and
// entered only while a program runs. Before every run it is emptied and given its fixed files
// again, so that runs do not depend on each other and the folder does not grow:
//   net.wgt  a fuzzy network of 2 inputs (2 membership functions each), 3 rules and 1 output
//            (3 membership functions), as CreateRuvo writes it
//   d.csv    a CSV data set for it, with a header: columns a, b and the target y
//   d.dat    the same rows in the bracketed data-set format
//   s.txt    a scaling file for those columns
// Standard input is /dev/null (a program given "-" or /dev/stdin must not wait for input), and
// standard output and standard error go to /dev/null while a program runs (the sanitizers still
// report to the real standard error). With RUVO_FUZZ_SHOW_OUTPUT set in the environment, they are
// left alone and each run's status is printed, to look into a finding.
//
// Inputs that this target does not run (it returns at once):
//   - a word with '/' or "..", so that no name leaves the folder;
//   - more than 64 words or more than 1024 bytes;
//   - for CreateRuvo and ShowRuvo, a number above 16 in a word (a run of digits that does not
//     follow a '.'): their numbers set the work (CreateRuvo's layer sizes multiply into the
//     network's weights, up to ten million per layer, and ShowRuvo's --steps S recalls the network
//     S * S times, up to a million), so a few large numbers would make one run take seconds and
//     hundreds of megabytes. Their limits are checked by the programs' own tests.
//
// Properties checked on every run:
//   - the program returns 0 or 1 (anything leaving ReportFailures, a crash, a sanitizer report or
//     a leak ends the process);
//   - the fixed files are still there, and after a failure (status 1) they are unchanged;
//   - every file in the folder is a fixed file or one named on the command line (a word, or the
//     text after the first '=' of a word): a temporary file of an atomic write never stays.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "FuzzTarget.h"
#include "apps/CreateNetwork.h"
#include "apps/RecallRun.h"
#include "apps/Report.h"
#include "apps/RuvoDataRun.h"
#include "apps/ShowRun.h"

#if defined(__SANITIZE_ADDRESS__)
#define RUVO_FUZZ_SANITIZER_REPORTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUVO_FUZZ_SANITIZER_REPORTS 1
#endif
#endif
#ifdef RUVO_FUZZ_SANITIZER_REPORTS
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

constexpr std::size_t kMaxBytes = 1024;
constexpr std::size_t kMaxWords = 64;
constexpr long kMaxNumber = 16;

enum Program { kCreateRuvo, kRecallRuvo, kShowRuvo, kRuvoData };
const char* const kProgramNames[] = {"CreateRuvo", "RecallRuvo", "ShowRuvo", "RuvoData"};

const char kCsv[] =
    "a,b,y\n"
    "0.1,0.2,0.3\n"
    "0.5,0.9,0.7\n"
    "0.25,0,1\n";

const char kDataSet[] =
    "[FormatVersion = 1.0]\n"
    "\n"
    "[DataSet]\n"
    "[Rows = 3]\n"
    "[Inputs = 2]\n"
    "[ExpectedOutputs = 1]\n"
    "\n"
    "[Data]\n"
    "0.1 0.2  0.3\n"
    "0.5 0.9  0.7\n"
    "0.25 0  1\n"
    "[~Data]\n"
    "\n"
    "[~DataSet]\n";

const char kScaling[] =
    "# RuvoData scaling\n"
    "# kind minimum maximum name\n"
    "input 0 0.5 a\n"
    "input 0 1 b\n"
    "target 0.25 1 y\n";

bool ReadWhole(const std::filesystem::path& path, std::string* text) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in) {
        return false;
    }
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void WriteWhole(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    FUZZ_REQUIRE(out.good());
}

int Run(Program program, const std::vector<std::string>& args) {
    std::vector<const char*> argv{kProgramNames[program]};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;
    const char* const* words = argv.data();
    switch (program) {
        case kCreateRuvo:
            return ruvo::ReportFailures(kProgramNames[program],
                                        [&] { return ruvo::CreateRuvoMain(argc, words); });
        case kRecallRuvo:
            return ruvo::ReportFailures(kProgramNames[program],
                                        [&] { return ruvo::RecallRuvoMain(argc, words); });
        case kShowRuvo:
            return ruvo::ReportFailures(kProgramNames[program],
                                        [&] { return ruvo::ShowRuvoMain(argc, words); });
        case kRuvoData:
            return ruvo::ReportFailures(kProgramNames[program],
                                        [&] { return ruvo::RuvoDataMain(argc, words); });
    }
    return -1;
}

// The folder the programs run in, with its fixed files, and the process's standard streams.
class Sandbox {
public:
    Sandbox() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ruvo-fuzz-programs-XXXXXX").string();
        FUZZ_REQUIRE(mkdtemp(pattern.data()) != nullptr);
        folder_ = pattern;
        home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        null_ = open("/dev/null", O_RDWR | O_CLOEXEC);
        savedOut_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        savedErr_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        FUZZ_REQUIRE(home_ >= 0 && null_ >= 0 && savedOut_ >= 0 && savedErr_ >= 0);
        FUZZ_REQUIRE(dup2(null_, STDIN_FILENO) == STDIN_FILENO);
        showOutput_ = std::getenv("RUVO_FUZZ_SHOW_OUTPUT") != nullptr;
#ifdef RUVO_FUZZ_SANITIZER_REPORTS
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(savedErr_)));
#endif
        files_ = {{"d.csv", kCsv}, {"d.dat", kDataSet}, {"s.txt", kScaling}};
        // The network as CreateRuvo writes it, so that it stays a file the programs accept.
        Enter();
        const int status = Run(kCreateRuvo, {"--inputs", "2", "--input-mfs", "2", "--rules", "3",
                                             "--output-mfs", "3", "--output", "net.wgt"});
        Leave();
        FUZZ_REQUIRE(status == 0);
        std::string network;
        FUZZ_REQUIRE(ReadWhole(folder_ / "net.wgt", &network));
        files_.emplace_back("net.wgt", network);
    }

    ~Sandbox() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        for (int fd : {home_, null_, savedOut_, savedErr_}) {
            close(fd);
        }
    }

    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Empties the folder and writes the fixed files.
    void Reset() const {
        std::vector<std::filesystem::path> entries;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            entries.push_back(entry.path());
        }
        for (const std::filesystem::path& entry : entries) {
            std::filesystem::remove_all(entry);
        }
        for (const auto& [name, text] : files_) {
            WriteWhole(folder_ / name, text);
        }
    }

    // Moves into the folder, standard output and error going to /dev/null.
    void Enter() const {
        std::fflush(stdout);
        std::fflush(stderr);
        if (!showOutput_) {
            FUZZ_REQUIRE(dup2(null_, STDOUT_FILENO) == STDOUT_FILENO);
            FUZZ_REQUIRE(dup2(null_, STDERR_FILENO) == STDERR_FILENO);
        }
        FUZZ_REQUIRE(chdir(folder_.c_str()) == 0);
    }

    // Back to the folder and the streams of before.
    void Leave() const {
        std::fflush(stdout);
        std::fflush(stderr);
        FUZZ_REQUIRE(dup2(savedOut_, STDOUT_FILENO) == STDOUT_FILENO);
        FUZZ_REQUIRE(dup2(savedErr_, STDERR_FILENO) == STDERR_FILENO);
        FUZZ_REQUIRE(fchdir(home_) == 0);
    }

    // The properties of the folder after a run (see the top of the file).
    void Check(int status, const std::set<std::string>& named) const {
        if (showOutput_) {
            std::fprintf(stderr, "status %d\n", status);
        }
        std::set<std::string> fixed;
        for (const auto& [name, text] : files_) {
            fixed.insert(name);
            std::string now;
            FUZZ_REQUIRE(ReadWhole(folder_ / name, &now));
            FUZZ_REQUIRE(status == 0 || now == text);
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (fixed.count(name) == 0 && named.count(name) == 0) {
                std::fprintf(stderr, "%s was left in the folder\n", name.c_str());
                FUZZ_REQUIRE(named.count(name) != 0);
            }
        }
    }

private:
    std::filesystem::path folder_;
    int home_ = -1;
    int null_ = -1;
    int savedOut_ = -1;
    int savedErr_ = -1;
    bool showOutput_ = false;
    std::vector<std::pair<std::string, std::string>> files_;
};

// The words of the input: lines ended by '\n' or NUL, the last one's end optional.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == '\n' || c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A run of digits not following '.' whose value is above kMaxNumber.
bool HasLargeNumber(const std::string& word) {
    for (std::size_t i = 0; i < word.size();) {
        if (!IsDigit(word[i])) {
            ++i;
            continue;
        }
        const bool fraction = i > 0 && word[i - 1] == '.';
        long value = 0;
        for (; i < word.size() && IsDigit(word[i]); ++i) {
            value = value * 10 + (word[i] - '0');
            if (value > kMaxNumber && !fraction) {
                return true;
            }
            value = value > kMaxNumber ? kMaxNumber + 1 : value;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxBytes) {
        return 0;
    }
    std::vector<std::string> words = Words(std::string(reinterpret_cast<const char*>(data), size));
    const auto program = static_cast<Program>(
        words.empty() || words[0].empty() ? 0 : static_cast<unsigned char>(words[0][0]) % 4);
    const std::vector<std::string> args(words.begin() + (words.empty() ? 0 : 1), words.end());
    if (args.size() > kMaxWords) {
        return 0;
    }
    std::set<std::string> named;
    for (const std::string& arg : args) {
        if (arg.find('/') != std::string::npos || arg.find("..") != std::string::npos) {
            return 0;
        }
        if ((program == kCreateRuvo || program == kShowRuvo) && HasLargeNumber(arg)) {
            return 0;
        }
        named.insert(arg);
        const std::size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            named.insert(arg.substr(equals + 1));
        }
    }

    static const Sandbox sandbox;
    sandbox.Reset();
    sandbox.Enter();
    const int status = Run(program, args);
    sandbox.Leave();
    FUZZ_REQUIRE(status == 0 || status == 1);
    sandbox.Check(status, named);
    return 0;
}
