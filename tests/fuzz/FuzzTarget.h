#ifndef RUVO_TESTS_FUZZ_FUZZTARGET_H
#define RUVO_TESTS_FUZZ_FUZZTARGET_H

// What every fuzz target shares. A target is one LLVMFuzzerTestOneInput; it is linked either with
// libFuzzer (tools/fuzz.sh) or with ReplayMain.cpp, which runs it over every file of a corpus
// folder (the test command).
//
// A target returns normally for every input the library handles as documented, including the
// library's own exceptions for malformed input. Anything else ends the process: a sanitizer
// report, a failed consistency check, an exception of another type, or a broken property of the
// result, reported with FUZZ_REQUIRE.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A property that every result of the reader must have; a violation is a finding.
#define FUZZ_REQUIRE(cond)                                                                        \
    ((cond) ? static_cast<void>(0)                                                                \
            : (std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #cond), \
               std::abort()))

// A scratch file of this process in the temporary folder, named ruvo-fuzz-PID-suffix and
// removed at exit, for the targets whose reader takes a file.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& suffix)
        : path((std::filesystem::temp_directory_path() /
                ("ruvo-fuzz-" + std::to_string(::getpid()) + "-" + suffix))
                   .string()) {}
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Makes the file hold exactly text.
    void Fill(const std::string& text) const {
        std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        FUZZ_REQUIRE(out.good());
    }

    const std::string path;
};

#endif
