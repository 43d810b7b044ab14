// Fuzz target: loading a data file as the programs do (Engine/Loading.h LoadDataSet): the choice
// between CSV and the bracketed data-set format made on the file's start, then the reader chosen.
// Any bytes are a data file; each input is written to a scratch file, which is loaded with one
// target column for CSV. The load either hands back a data set or raises Error (a CSV fault, a
// fault of the bracketed format, a file without a data set, a data set too large for memory).
// Properties checked on every input:
//   - the choice made on the file agrees with the one made on the same bytes in memory;
//   - a CSV fault names the file ("FILE:LINE:COLUMN: read as CSV: ..."), and a fault of the
//     bracketed format names it as the error's file, with the reader's message as its output line;
// and on every data set loaded:
//   - it holds every row it announces, from slot 0; a CSV file gives one target column and no
//     or one name per column; a bracketed file gives no names;
//   - every input and target is finite, and the targets outside [0, 1] are the ones counted in
//     the notes (the warning about targets the network cannot reach).

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "DataObject/Data.h"
#include "Engine/Loading.h"
#include "FileHandler/CsvFile.h"
#include "FileHandler/Filer.h"
#include "FileHandler/ParseTools.h"
#include "FuzzTarget.h"
#include "KQmessage/KQML.h"
#include "apps/Report.h"

namespace {

constexpr int kTargets = 1;

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The targets of data outside [0, 1]; every value must be finite.
long CountTargetsOutsideUnit(const ruvo::Data& data) {
    long outside = 0;
    for (int k = 0; k < data.MbrNdxDataRows; ++k) {
        const int slot = data.SlotOfRow(k);
        for (int c = 0; c < data.MbrNdxInputs; ++c) {
            FUZZ_REQUIRE(std::isfinite(data.InputRow(slot)[c]));
        }
        for (int c = 0; c < data.MbrNdxOutputs; ++c) {
            const double value = data.OutputRow(slot)[c];
            FUZZ_REQUIRE(std::isfinite(value));
            outside += value < 0.0 || value > 1.0 ? 1 : 0;
        }
    }
    return outside;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    static const ScratchFile file("detect.dat");
    file.Fill(text);

    const bool bracketed = ruvo::IsBracketedDataSetFile(file.path);
    FUZZ_REQUIRE(bracketed == ruvo::IsBracketedDataSetText(text));

    ruvo::DataSetNotes notes;
    std::vector<std::string> names{"left from before"};
    std::unique_ptr<ruvo::Data> data;
    try {
        data = ruvo::LoadDataSet(file.path, ruvo::kTrainingSetRole, kTargets, &notes, &names);
    } catch (const ruvo::Error& e) {
        FUZZ_REQUIRE(!e.message().empty());
        if (!bracketed) {
            FUZZ_REQUIRE(StartsWith(e.message(), file.path + ":"));
        }
        if (e.kind() == ruvo::Error::Kind::kFormat) {
            // A reader's fault names the file, and keeps the reader's own words for the output.
            FUZZ_REQUIRE(e.file() == file.path);
            FUZZ_REQUIRE(!bracketed || !e.outputLine().empty());
        }
        return 0;
    }

    FUZZ_REQUIRE(data != nullptr);
    FUZZ_REQUIRE(data->MbrNdxDataRows == data->MbrNdxRows);
    FUZZ_REQUIRE(data->MbrNdxRows == 0 || data->MbrNdxFirst == 0);
    if (bracketed) {
        FUZZ_REQUIRE(names.empty());
    } else {
        FUZZ_REQUIRE(data->MbrNdxRows > 0);
        FUZZ_REQUIRE(data->MbrNdxOutputs == kTargets);
        FUZZ_REQUIRE(names.empty() ||
                     names.size() == static_cast<std::size_t>(data->MbrNdxInputs + kTargets));
    }
    if (!data->MbrHasLabels) {
        FUZZ_REQUIRE(CountTargetsOutsideUnit(*data) == notes.targetsOutsideUnit);
    }
    FUZZ_REQUIRE((notes.targetsOutsideUnit > 0) ==
                 !ruvo::DescribeUnreachableTargets(file.path, notes).empty());
    return 0;
}
