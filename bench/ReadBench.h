#ifndef RUVO_BENCH_READBENCH_H
#define RUVO_BENCH_READBENCH_H

// What the reading benchmarks share: the rows they read (16 inputs and 4 targets from a fixed
// linear congruential sequence, written with 15 significant digits, so every reader reads the
// same numbers), the timing and the report of speed and peak memory against the 8 bytes each
// stored value needs.
//
// Usage of a reading benchmark: Program [file [megabytes]]. The file (default: defaultName in the
// temporary directory, 60 MB) is generated first and removed afterwards.

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace ruvo {
namespace bench {

constexpr int kReadInputs = 16;
constexpr int kReadOutputs = 4;

inline long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB on Linux
}

// Writes rows rows to out, the numbers of a row separated by separator, with beforeTargets
// between the inputs and the targets, each row ending with a line end.
inline void WriteRows(std::ostream& out,
                      long rows,
                      const char* separator,
                      const char* beforeTargets) {
    unsigned long long state = 42;
    std::string line;
    char text[40];
    for (long r = 0; r < rows; ++r) {
        line.clear();
        for (int c = 0; c < kReadInputs + kReadOutputs; ++c) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double value = static_cast<double>(state >> 11) * 0x1.0p-53;
            const std::to_chars_result result =
                std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
            if (c > 0) {
                line += c == kReadInputs ? beforeTargets : separator;
            }
            line.append(text, result.ptr);
        }
        line += '\n';
        out << line;
    }
}

// Generates the file with write(out, rows), times load(path), which returns the number of rows
// it loaded (negative after a failure it reported), and prints the report. Returns the exit
// status.
inline int RunReadBench(int argc,
                        char** argv,
                        const char* defaultName,
                        double targetMegabytesPerSecond,
                        const std::function<void(std::ostream&, long)>& write,
                        const std::function<long(const std::string&)>& load) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path =
        argc > 1 ? argv[1] : std::string(tmp != nullptr ? tmp : "/tmp") + "/" + defaultName;
    const long megabytes = argc > 2 ? std::atol(argv[2]) : 60;
    // Each row is about 20 numbers of up to 18 characters.
    const long rows = static_cast<long>(megabytes * 1000000LL / (20 * 18)) + 1;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        write(out, rows);
    }
    std::ifstream sized(path, std::ios::binary | std::ios::ate);
    const double bytes = static_cast<double>(sized.tellg());
    sized.close();
    const long baseKiB = PeakResidentKiB();

    const auto start = std::chrono::steady_clock::now();
    const long loaded = load(path);
    const auto stop = std::chrono::steady_clock::now();
    const long peakKiB = PeakResidentKiB();
    std::remove(path.c_str());
    if (loaded != rows) {
        if (loaded >= 0) {
            std::fprintf(stderr, "load failed: %ld rows of %ld\n", loaded, rows);
        }
        return 1;
    }

    const double seconds = std::chrono::duration<double>(stop - start).count();
    const double megabytesRead = bytes / 1e6;
    const double valueBytes = 8.0 * static_cast<double>(rows) * (kReadInputs + kReadOutputs);
    const double peakBytes = 1024.0 * static_cast<double>(peakKiB);
    std::printf("file:        %.1f MB, %ld rows of %d values\n", megabytesRead, rows,
                kReadInputs + kReadOutputs);
    std::printf("time:        %.3f s\n", seconds);
    std::printf("speed:       %.1f MB/s (target >= %g)\n", megabytesRead / seconds,
                targetMegabytesPerSecond);
    std::printf("values:      %.1f MB at 8 bytes each\n", valueBytes / 1e6);
    std::printf(
        "peak memory: %.1f MB (%.1f MB before loading), %.2f x the values (target <= 1.5)\n",
        peakBytes / 1e6, 1024.0 * static_cast<double>(baseKiB) / 1e6, peakBytes / valueBytes);
    return 0;
}

}  // namespace bench
}  // namespace ruvo

#endif
