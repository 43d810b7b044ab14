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

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// A property that every result of the reader must have; a violation is a finding.
#define FUZZ_REQUIRE(cond)                                                                        \
    ((cond) ? static_cast<void>(0)                                                                \
            : (std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #cond), \
               std::abort()))

#endif
