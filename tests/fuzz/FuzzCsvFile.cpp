// Fuzz target: the CSV data-set reader. Any bytes are a CSV file; the reader either hands back a
// data set or raises CsvError (the data set may raise TException when it does not fit in memory).
// Properties checked on every input:
//   - the format choice between CSV and the bracketed format decides without failing;
//   - reading the text in chunks of one byte, of a few bytes and of the normal size, and reading it
//     from a file, give the same data set (values bit for bit, names) or the same error (message,
//     line and column);
// and on every data set read:
//   - every value is finite, and the rows fill the data set from slot 0;
//   - writing it as CSV with 17 significant digits (names quoted) reads back to the same values
//     and names.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "DataObject/Data.h"
#include "FileHandler/CsvFile.h"
#include "FuzzTarget.h"
#include "KQmessage/KQML.h"

namespace {

constexpr int kTargets = 1;

// What one read gave: a data set, or an error.
struct Outcome {
    ruvo::CsvDataSet set;
    bool failed = false;
    bool tooLarge = false;
    std::string message;
    long line = 0;
    long column = 0;
};

template <class Read>
Outcome Attempt(Read&& read) {
    Outcome outcome;
    try {
        outcome.set = read();
        FUZZ_REQUIRE(outcome.set.data != nullptr);
    } catch (const ruvo::CsvError& e) {
        FUZZ_REQUIRE(!e.message.empty());
        outcome.failed = true;
        outcome.message = e.message;
        outcome.line = e.line;
        outcome.column = e.column;
    } catch (const ruvo::TException&) {
        outcome.failed = true;
        outcome.tooLarge = true;
    }
    return outcome;
}

std::size_t Values(const ruvo::Data& data, int columns) {
    return static_cast<std::size_t>(data.MbrNdxRows) * static_cast<std::size_t>(columns);
}

bool SameBits(const double* a, const double* b, std::size_t count) {
    return count == 0 || std::memcmp(a, b, count * sizeof(double)) == 0;
}

void RequireSame(const Outcome& a, const Outcome& b) {
    FUZZ_REQUIRE(a.failed == b.failed);
    if (a.failed) {
        FUZZ_REQUIRE(a.tooLarge == b.tooLarge);
        FUZZ_REQUIRE(a.message == b.message);
        FUZZ_REQUIRE(a.line == b.line && a.column == b.column);
        return;
    }
    const ruvo::Data& x = *a.set.data;
    const ruvo::Data& y = *b.set.data;
    FUZZ_REQUIRE(x.MbrNdxRows == y.MbrNdxRows && x.MbrNdxInputs == y.MbrNdxInputs &&
                 x.MbrNdxOutputs == y.MbrNdxOutputs);
    FUZZ_REQUIRE(SameBits(x.MbrDyaRtpInputs, y.MbrDyaRtpInputs, Values(x, x.MbrNdxInputs)));
    FUZZ_REQUIRE(SameBits(x.MbrDyaRtpOutputs, y.MbrDyaRtpOutputs, Values(x, x.MbrNdxOutputs)));
    FUZZ_REQUIRE(a.set.names == b.set.names);
}

std::string Quoted(const std::string& name) {
    std::string text = "\"";
    for (char c : name) {
        text += c;
        if (c == '"') {
            text += '"';
        }
    }
    return text + "\"";
}

// The data set as CSV: the names quoted, the values with 17 significant digits.
std::string AsCsv(const ruvo::CsvDataSet& set) {
    const ruvo::Data& data = *set.data;
    std::string text;
    for (std::size_t c = 0; c < set.names.size(); ++c) {
        text += (c == 0 ? "" : ",") + Quoted(set.names[c]);
    }
    if (!set.names.empty()) {
        text += "\r\n";
    }
    char number[40];
    for (int row = 0; row < data.MbrNdxRows; ++row) {
        for (int c = 0; c < data.MbrNdxInputs + data.MbrNdxOutputs; ++c) {
            const double value = c < data.MbrNdxInputs ? data.InputRow(row)[c]
                                                       : data.OutputRow(row)[c - data.MbrNdxInputs];
            std::snprintf(number, sizeof number, "%.17g", value);
            text += (c == 0 ? "" : ",") + std::string(number);
        }
        text += "\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    ruvo::IsBracketedDataSetText(text);

    const Outcome whole = Attempt([&] { return ruvo::ReadCsvText(text, kTargets); });
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}}) {
        RequireSame(whole,
                    Attempt([&] { return ruvo::ReadCsvText(text, kTargets, nullptr, chunk); }));
    }
    static const ScratchFile file("csv.csv");
    file.Fill(text);
    RequireSame(whole, Attempt([&] { return ruvo::ReadCsvFile(file.path, kTargets); }));
    if (whole.failed) {
        return 0;
    }

    const ruvo::Data& data = *whole.set.data;
    FUZZ_REQUIRE(data.MbrNdxRows > 0 && data.MbrNdxDataRows == data.MbrNdxRows);
    FUZZ_REQUIRE(data.MbrNdxFirst == 0 && data.MbrNdxLast == data.MbrNdxRows - 1);
    FUZZ_REQUIRE(data.MbrNdxOutputs == kTargets);
    FUZZ_REQUIRE(whole.set.names.empty() ||
                 whole.set.names.size() ==
                     static_cast<std::size_t>(data.MbrNdxInputs + data.MbrNdxOutputs));
    for (std::size_t k = 0; k < Values(data, data.MbrNdxInputs); ++k) {
        FUZZ_REQUIRE(std::isfinite(data.MbrDyaRtpInputs[k]));
    }
    for (std::size_t k = 0; k < Values(data, data.MbrNdxOutputs); ++k) {
        FUZZ_REQUIRE(std::isfinite(data.MbrDyaRtpOutputs[k]));
    }

    const Outcome again = Attempt([&] { return ruvo::ReadCsvText(AsCsv(whole.set), kTargets); });
    RequireSame(whole, again);
    return 0;
}
