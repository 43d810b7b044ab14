#ifndef RUVO_TESTS_RUNPROGRAM_H
#define RUVO_TESTS_RUNPROGRAM_H

// Runs a built program in a folder of the test's own and captures what it writes, for the tests
// of the programs' command lines and runs.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ruvo {
namespace testing_support {

struct ProgramResult {
    int status;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline bool FileExists(const std::string& path) {
    return std::ifstream(path).good();
}

inline std::string ShellQuote(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Runs program with args in folder dir (which must exist). fileSizeLimit, when not 0, is the
// largest file the program may write, in the shell's blocks of 512 bytes (ulimit -f).
inline ProgramResult RunProgram(const std::string& program,
                                const std::vector<std::string>& args,
                                const std::string& dir,
                                int fileSizeLimit = 0) {
    const std::string out = dir + "/.stdout";
    const std::string err = dir + "/.stderr";
    std::string command = "cd " + ShellQuote(dir) + " && ";
    if (fileSizeLimit != 0) {
        // In a subshell, so that the captured streams are opened without the limit.
        command += "(ulimit -f " + std::to_string(fileSizeLimit) + " && exec ";
    }
    command += ShellQuote(program);
    for (const std::string& arg : args) {
        command += " " + ShellQuote(arg);
    }
    if (fileSizeLimit != 0) {
        command += ")";
    }
    command += " >" + ShellQuote(out) + " 2>" + ShellQuote(err) + " </dev/null";
    const int raw = std::system(command.c_str());
    ProgramResult result;
    if (WIFEXITED(raw)) {
        result.status = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        result.status = 128 + WTERMSIG(raw);
    } else {
        result.status = -1;
    }
    result.out = ReadWholeFile(out);
    result.err = ReadWholeFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return result;
}

// A fresh empty folder under the test temporary directory. The process id keeps tests that ctest
// runs in parallel, each in its own process, out of each other's folders.
inline std::string MakeTempFolder(const std::string& name) {
    const std::string dir =
        ::testing::TempDir() + "ruvo_" + std::to_string(static_cast<long>(getpid())) + "_" + name;
    std::system(("rm -rf " + ShellQuote(dir) + " && mkdir -p " + ShellQuote(dir)).c_str());
    return dir;
}

// TrainRuvo's warning, before the first epoch, about a network of more trainable weights than
// the training file has rows (the small fixtures of the tests have them).
inline std::string ManyWeightsWarning(const std::string& network,
                                      long weights,
                                      const std::string& data,
                                      long rows) {
    return "TrainRuvo: warning: " + network + " has " + std::to_string(weights) +
           " trainable weights but " + data + " has " + std::to_string(rows) +
           " rows; the network can fit the rows by heart: use fewer rules or membership functions "
           "(CreateRuvo --from-data stops at the rows), and keep the best network on a validation "
           "set\n";
}

// The next value of a fixed generator of test values (a 64-bit linear congruential one), in
// [0, 1) with all 53 bits of a double, so that the same seed gives the same rows everywhere.
inline double NextUnit(unsigned long long* seed) {
    *seed = *seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(*seed >> 11) * 0x1.0p-53;
}

// The lines of text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// value with 17 significant digits, as the programs write values that must read back exactly.
inline std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace testing_support
}  // namespace ruvo

#endif
