// Fuzz target: the data-set file readers. Any bytes are a data-set file; a reader either hands
// back the sets the file describes or raises FileTools::Error (the data set may raise TException).
// The readers take a file name, so each input is written to a scratch file first. Properties
// checked on every file the whole-file reader accepts:
//   - the file identifier reports the same header;
//   - reading the rows in slices gives the same values and labels as reading the whole file;
//   - the writer's file of those sets reads back with the same layout, rows and label names.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"
#include "FileHandler/ParseTools.h"
#include "FuzzTarget.h"
#include "KQmessage/KQML.h"

namespace {

using DataPtr = std::unique_ptr<ruvo::Data>;

bool SameBits(const double* a, const double* b, int count) {
    return count == 0 || std::memcmp(a, b, sizeof(double) * static_cast<std::size_t>(count)) == 0;
}

bool SameLabels(const ruvo::TLabelList& a, const ruvo::TLabelList& b, bool compareWeights) {
    if (a.count != b.count) {
        return false;
    }
    for (int i = 0; i < a.count; ++i) {
        if (std::strcmp(a.labels[i].name, b.labels[i].name) != 0) {
            return false;
        }
        if (compareWeights &&
            std::memcmp(&a.labels[i].weight, &b.labels[i].weight, sizeof(double)) != 0) {
            return false;
        }
    }
    return true;
}

// Both null, or both with the same layout.
bool SameLayout(const ruvo::Data* a, const ruvo::Data* b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return a->MbrNdxRows == b->MbrNdxRows && a->MbrNdxInputs == b->MbrNdxInputs &&
           a->MbrNdxOutputs == b->MbrNdxOutputs && a->MbrHasLabels == b->MbrHasLabels &&
           a->MbrNdxDataRows == b->MbrNdxDataRows;
}

// Row `row` of whole (read from the start) equals row `slot` of part; values bit for bit.
void RequireSameRow(const ruvo::Data* whole, int row, const ruvo::Data* part, int slot) {
    if (whole == nullptr) {
        FUZZ_REQUIRE(part == nullptr);
        return;
    }
    FUZZ_REQUIRE(part != nullptr);
    FUZZ_REQUIRE(SameBits(whole->InputRow(row), part->InputRow(slot), whole->MbrNdxInputs));
    FUZZ_REQUIRE(SameBits(whole->OutputRow(row), part->OutputRow(slot), whole->MbrNdxOutputs));
    if (whole->MbrHasLabels) {
        FUZZ_REQUIRE(SameLabels(whole->MbrDyaLabels[row], part->MbrDyaLabels[slot], true));
    }
}

void CheckIdentify(const ScratchFile& file, const ruvo::Data* first, const ruvo::Data* second) {
    ruvo::FileTools tools;
    std::unique_ptr<ruvo::TKQstructure> kind(ruvo::IdentifyFile(tools, file.path.c_str()));
    FUZZ_REQUIRE(std::string(kind->type) == "data");
    const long rows = ruvo::TKQstructure::ToInteger(kind->Get("rows")->type);
    const ruvo::Data* any = first != nullptr ? first : second;
    if (any != nullptr) {
        FUZZ_REQUIRE(rows == any->MbrNdxRows);
    }
    if (first != nullptr) {
        FUZZ_REQUIRE(ruvo::TKQstructure::ToInteger(kind->Get("inputs")->type) ==
                     first->MbrNdxInputs);
    }
}

// Reads the first rows again in two slices (one row, then up to two more) and compares them.
void CheckSlices(const ScratchFile& file, const ruvo::Data* first, const ruvo::Data* second) {
    const ruvo::Data* any = first != nullptr ? first : second;
    if (any == nullptr) {
        return;
    }
    const int total = any->MbrNdxDataRows;
    long offset = 0;
    int done = 0;
    for (int sliceRows : {1, 2}) {
        const int rows = std::min(sliceRows, total - done);
        if (rows <= 0) {
            break;
        }
        ruvo::FileTools tools;
        ruvo::Data* rawFirst = nullptr;
        ruvo::Data* rawSecond = nullptr;
        const long before = offset;
        FUZZ_REQUIRE(ruvo::ReadDataSetRows(tools, file.path.c_str(), &offset, rows, &rawFirst,
                                           &rawSecond) == ruvo::kFilerOk);
        DataPtr partFirst(rawFirst);
        DataPtr partSecond(rawSecond);
        FUZZ_REQUIRE(offset > before);
        for (int k = 0; k < rows; ++k) {
            RequireSameRow(first, done + k, partFirst.get(), k);
            RequireSameRow(second, done + k, partSecond.get(), k);
        }
        done += rows;
    }
}

void CheckWriteReadsBack(const ruvo::Data* first, const ruvo::Data* second) {
    if (first == nullptr && second == nullptr) {
        return;
    }
    static const ScratchFile written("written.dat");
    ruvo::FileTools tools;
    FUZZ_REQUIRE(ruvo::WriteDataSet(tools, written.path.c_str(), first, second) == ruvo::kFilerOk);
    ruvo::Data* rawFirst = nullptr;
    ruvo::Data* rawSecond = nullptr;
    FUZZ_REQUIRE(ruvo::ReadDataSet(tools, written.path.c_str(), &rawFirst, &rawSecond) ==
                 ruvo::kFilerOk);
    DataPtr againFirst(rawFirst);
    DataPtr againSecond(rawSecond);
    FUZZ_REQUIRE(SameLayout(first, againFirst.get()));
    FUZZ_REQUIRE(SameLayout(second, againSecond.get()));
    for (const auto& pair :
         {std::make_pair(first, againFirst.get()), std::make_pair(second, againSecond.get())}) {
        if (pair.first != nullptr && pair.first->MbrHasLabels) {
            for (int row = 0; row < pair.first->MbrNdxDataRows; ++row) {
                FUZZ_REQUIRE(SameLabels(pair.first->MbrDyaLabels[row],
                                        pair.second->MbrDyaLabels[row], false));
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFile input("input.dat");
    input.Fill(std::string(reinterpret_cast<const char*>(data), size));

    ruvo::FileTools tools;
    ruvo::Data* rawFirst = nullptr;
    ruvo::Data* rawSecond = nullptr;
    try {
        const int code = ruvo::ReadDataSet(tools, input.path.c_str(), &rawFirst, &rawSecond);
        FUZZ_REQUIRE(code == ruvo::kFilerOk);
    } catch (const ruvo::FileTools::Error& e) {
        FUZZ_REQUIRE(!e.message.empty());
        FUZZ_REQUIRE(rawFirst == nullptr && rawSecond == nullptr);
        return 0;
    } catch (const ruvo::TException&) {
        FUZZ_REQUIRE(rawFirst == nullptr && rawSecond == nullptr);
        return 0;
    }
    DataPtr first(rawFirst);
    DataPtr second(rawSecond);
    // A set holds exactly the rows its header announced, from slot 0 on.
    for (const ruvo::Data* set : {first.get(), second.get()}) {
        if (set != nullptr) {
            FUZZ_REQUIRE(set->MbrNdxDataRows == set->MbrNdxRows);
            FUZZ_REQUIRE(set->MbrNdxRows == 0 || set->MbrNdxFirst == 0);
        }
    }
    if (first && second) {
        FUZZ_REQUIRE(first->MbrNdxRows == second->MbrNdxRows);
    }

    // The rest reads a file the whole-file reader accepted: nothing may fail any more.
    CheckIdentify(input, first.get(), second.get());
    CheckSlices(input, first.get(), second.get());
    CheckWriteReadsBack(first.get(), second.get());
    return 0;
}
