// Loads a numeric data-set file of at least 50 MB and reports the reading speed and the peak
// memory of the process against the 8 bytes each stored value needs.
//
// Usage: ReadDataSetBench [file [megabytes]]
// The file (default: ruvo_bench_dataset.dat in the temporary directory) is generated first, with
// rows of 16 inputs and 4 expected outputs written as the data-set writer writes numbers (15
// significant digits), and removed afterwards. Targets: at least 100 MB/s, and a peak resident
// size within 1.5 times the bytes of the stored values.

#include <cstdio>
#include <memory>
#include <string>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"
#include "FileHandler/ParseTools.h"
#include "ReadBench.h"

int main(int argc, char** argv) {
    using namespace ruvo::bench;
    auto write = [](std::ostream& out, long rows) {
        out << "[FormatVersion = 1.0]\n\n[DataSet]\n[Rows = " << rows
            << "]\n[Inputs = " << kReadInputs << "]\n[ExpectedOutputs = " << kReadOutputs
            << "]\n[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n";
        WriteRows(out, rows, " ", "   ");
        out << "[~Data]\n\n[~DataSet]\n";
    };
    auto load = [](const std::string& path) -> long {
        ruvo::FileTools tools;
        ruvo::Data* loaded = nullptr;
        try {
            const int result = ruvo::ReadTrainingData(tools, path.c_str(), &loaded);
            std::unique_ptr<ruvo::Data> set(loaded);
            if (result != ruvo::kFilerOk || set == nullptr) {
                std::fprintf(stderr, "load failed: result %d\n", result);
                return -1;
            }
            return set->MbrNdxDataRows;
        } catch (const ruvo::FileTools::Error& e) {
            std::fprintf(stderr, "%s (line %ld)\n", e.message.c_str(), e.line);
            return -1;
        }
    };
    return RunReadBench(argc, argv, "ruvo_bench_dataset.dat", 100, write, load);
}
