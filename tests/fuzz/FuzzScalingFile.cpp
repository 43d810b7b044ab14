// Fuzz target: the scaling-file reader (RuvoData scale --fit writes such files; RuvoData scale
// --use, RecallRuvo --scaling and TrainRuvo's Scaling key read them). Any text is a scaling file;
// the reader either hands back a scaling or raises Error "FILE:LINE: message". Properties
// checked on every scaling read:
//   - it has at least one column, and no input column follows a target column;
//   - every minimum and maximum is finite, the minimum not above the maximum;
//   - a name has no blanks at either end and no line end (it is the rest of its line);
//   - each column's minimum scales to 0 and its maximum to 1 (0.5 for both of a constant column),
//     as the data scaled with it relies on;
//   - its classes, when listed, are one per target column, named and distinct;
//   - the text the writer makes of it reads back to the same columns, the bounds bit for bit, and
//     the same classes, and that text is then written again unchanged.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Engine/Scaling.h"
#include "FuzzTarget.h"
#include "apps/Report.h"

namespace {

const char kFileName[] = "fuzz.scaling";

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Parses text, which must be accepted.
ruvo::Scaling MustParse(const std::string& text) {
    try {
        return ruvo::ParseScaling(text, kFileName);
    } catch (const ruvo::Error& e) {
        std::fprintf(stderr, "the written scaling file was refused: %s\n%s", e.message().c_str(),
                     text.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ruvo::Scaling scaling;
    try {
        scaling = ruvo::ParseScaling(text, kFileName);
    } catch (const ruvo::Error& e) {
        // "FILE:LINE: message", with a line counted from 1.
        const std::string prefix = std::string(kFileName) + ":";
        FUZZ_REQUIRE(e.message().compare(0, prefix.size(), prefix) == 0);
        FUZZ_REQUIRE(e.message().size() > prefix.size() && e.message()[prefix.size()] >= '1' &&
                     e.message()[prefix.size()] <= '9');
        return 0;
    }

    FUZZ_REQUIRE(!scaling.columns.empty());
    FUZZ_REQUIRE(scaling.Inputs() + scaling.Targets() == static_cast<int>(scaling.columns.size()));
    bool targetSeen = false;
    for (const ruvo::ScalingColumn& column : scaling.columns) {
        FUZZ_REQUIRE(!(targetSeen && !column.target));
        targetSeen = targetSeen || column.target;
        FUZZ_REQUIRE(std::isfinite(column.min) && std::isfinite(column.max));
        FUZZ_REQUIRE(column.min <= column.max);
        FUZZ_REQUIRE(column.name.empty() ||
                     (!IsBlank(column.name.front()) && !IsBlank(column.name.back())));
        FUZZ_REQUIRE(column.name.find('\n') == std::string::npos);
        const bool constant = column.min == column.max;
        FUZZ_REQUIRE(ruvo::ScaleValue(column, column.min) == (constant ? 0.5 : 0.0));
        FUZZ_REQUIRE(ruvo::ScaleValue(column, column.max) == (constant ? 0.5 : 1.0));
    }

    const std::string written = ruvo::ScalingText(scaling);
    const ruvo::Scaling again = MustParse(written);
    FUZZ_REQUIRE(again.columns.size() == scaling.columns.size());
    for (std::size_t c = 0; c < scaling.columns.size(); ++c) {
        const ruvo::ScalingColumn& was = scaling.columns[c];
        const ruvo::ScalingColumn& is = again.columns[c];
        FUZZ_REQUIRE(is.target == was.target);
        FUZZ_REQUIRE(SameBits(is.min, was.min) && SameBits(is.max, was.max));
        FUZZ_REQUIRE(is.name == ruvo::StoredName(was.name));
    }
    // The classes, when listed, are one per target column, named, none twice, and read back.
    FUZZ_REQUIRE(scaling.classes.empty() ||
                 static_cast<int>(scaling.classes.size()) == scaling.Targets());
    for (std::size_t k = 0; k < scaling.classes.size(); ++k) {
        FUZZ_REQUIRE(!scaling.classes[k].empty());
        for (std::size_t j = 0; j < k; ++j) {
            FUZZ_REQUIRE(scaling.classes[j] != scaling.classes[k]);
        }
    }
    FUZZ_REQUIRE(again.classes == scaling.classes);
    FUZZ_REQUIRE(ruvo::ScalingText(again) == written);
    return 0;
}
