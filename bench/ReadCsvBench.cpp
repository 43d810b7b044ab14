// Loads a numeric CSV data set of at least 50 MB and reports the reading speed and the peak memory
// of the process against the 8 bytes each stored value needs; the CSV counterpart of
// ReadDataSetBench, with the same rows.
//
// Usage: ReadCsvBench [file [megabytes]]
// The file (default: ruvo_bench_dataset.csv in the temporary directory) is generated first, with
// a header and rows of 16 inputs and 4 targets written with 15 significant digits, and removed
// afterwards. Targets: at least 200 MB/s, and a peak resident size within 1.5 times the bytes of
// the stored values.

#include <cstdio>
#include <string>
#include <system_error>

#include "DataObject/Data.h"
#include "FileHandler/CsvFile.h"
#include "ReadBench.h"

int main(int argc, char** argv) {
    using namespace ruvo::bench;
    auto write = [](std::ostream& out, long rows) {
        std::string header;
        for (int c = 0; c < kReadInputs + kReadOutputs; ++c) {
            header += (c == 0 ? "" : ",") + (c < kReadInputs
                                                 ? "in" + std::to_string(c)
                                                 : "target" + std::to_string(c - kReadInputs));
        }
        out << header << '\n';
        WriteRows(out, rows, ",", ",");
    };
    auto load = [](const std::string& path) -> long {
        try {
            const ruvo::CsvDataSet set = ruvo::ReadCsvFile(path, kReadOutputs);
            if (set.data == nullptr) {
                std::fprintf(stderr, "load failed\n");
                return -1;
            }
            return set.data->MbrNdxDataRows;
        } catch (const ruvo::CsvError& e) {
            std::fprintf(stderr, "%ld:%ld: %s\n", e.line, e.column, e.message.c_str());
            return -1;
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return -1;
        }
    };
    return RunReadBench(argc, argv, "ruvo_bench_dataset.csv", 200, write, load);
}
