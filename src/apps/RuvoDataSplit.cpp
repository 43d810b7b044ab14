// RuvoData split. The data file is read whole, its rows are shuffled with the seed (the engine's
// SplitRows and FoldRows), and each part is written in the input's own format with its header,
// every value with 17 significant digits, its rows in file order.

#include "apps/RuvoDataSplit.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "apps/CommandLine.h"
#include "apps/Report.h"
#include "ruvo/data.h"
#include "ruvo/files.h"
#include "ruvo/split.h"

namespace ruvo {
namespace {

// The prefix of this subcommand's usage errors and of the version and help it prints.
const char kCommand[] = "RuvoData split";

const char kSplitUsage[] =
    "Usage: RuvoData split IN --test-fraction F [--seed S] --prefix P\n"
    "       RuvoData split IN --folds K [--seed S] --prefix P\n"
    "\n"
    "Splits the rows of the data set IN (CSV or a data-set file) at random, the same way for the\n"
    "same seed on every machine, and writes each part in IN's format (with its header), the rows\n"
    "in their order in IN and every value with 17 significant digits.\n"
    "\n"
    "  --test-fraction F  writes P-train.EXT and P-test.EXT, the test part holding the share F\n"
    "                     of the rows (rounded; 0 < F < 1)\n"
    "  --folds K          writes K pairs P-fold1-train.EXT and P-fold1-test.EXT, ...: the K test\n"
    "                     parts are disjoint and together hold every row, and each training part\n"
    "                     holds the rows of its fold's test part's complement (2 <= K <= rows)\n"
    "  --seed S           the seed of the shuffle (0 to 4294967295, default 1)\n"
    "  --prefix P         the start of the names written; EXT is csv for CSV data, dat otherwise\n"
    "  --help, -h         this text\n"
    "\n"
    "Every option takes its value as the next argument or after '=' (--folds=5); '--' ends the\n"
    "options. Each file is replaced as a whole, or left as it was after a failure.\n";

// The error is returned, not thrown, so each call site throws it itself.
ProgramError SplitUsageError(const std::string& message) {
    return UsageError(kCommand, message);
}

// The written files of one part: name and role.
struct Part {
    std::string name;
    std::string role;
    // Points to the train or test vector of an element of splits. That element is filled only
    // after the parts are built, so splits is never resized or reassigned as a whole.
    const std::vector<int>* rows;
};

}  // namespace

// Everything that can be checked without reading data is checked first: options, names and file
// roles. Then the data is read, the splits are made, and every output is checked for writing
// before any file is written.
int RuvoDataSplit(int argc, const char* const* argv) {
    const CommandLine line =
        ReadCommandLine(kCommand, argc, argv, {"--test-fraction", "--folds", "--seed", "--prefix"});
    if (line.help) {
        std::fputs(kSplitUsage, stdout);
        return 0;
    }
    if (line.version) {
        std::printf("RuvoData %s\n", RUVO_VERSION);
        return 0;
    }
    double fraction = 0.0;
    long folds = 0;
    long seed = 1;
    std::string prefix;
    for (const auto& [flag, value] : line.options) {
        if (flag == "--test-fraction") {
            // The negated test also refuses NaN, which fails both comparisons.
            if (!ParseDouble(value, &fraction) || !(fraction > 0.0 && fraction < 1.0)) {
                throw SplitUsageError("--test-fraction: '" + value +
                                      "' is not a number strictly between 0 and 1");
            }
        } else if (flag == "--folds") {
            if (!ParseLong(value, &folds) || folds < 2 || folds > 1000000) {
                throw SplitUsageError("--folds: '" + value +
                                      "' is not a number of folds (2 or more)");
            }
        } else if (flag == "--seed") {
            // The range 0 to 4294967295 fits std::uint32_t, so the cast at seedValue keeps the
            // value.
            if (!ParseLong(value, &seed) || seed < 0 || seed > 4294967295L) {
                throw SplitUsageError("--seed: '" + value +
                                      "' is not a number from 0 to 4294967295");
            }
        } else {
            prefix = value;
        }
    }
    if (line.names.empty()) {
        throw SplitUsageError("needs an input file IN");
    }
    if (line.names.size() > 1) {
        throw SplitUsageError("unexpected argument " + line.names[1]);
    }
    // fraction > 0 and folds > 0 are true only when their options were given, so this refuses both
    // being given and neither being given.
    if ((fraction > 0.0) == (folds > 0)) {
        throw SplitUsageError("needs one of --test-fraction F and --folds K");
    }
    if (prefix.empty()) {
        throw SplitUsageError("needs --prefix P, the start of the names written");
    }
    const std::string& in = line.names[0];
    // The parts keep IN's format. A data-set file gives .dat and anything else gives .csv.
    const bool csv = !DataSet::IsDataSetFile(in);
    const std::string extension = csv ? ".csv" : ".dat";

    // Fold mode gets one element per fold, and fraction mode gets a single element. The size is
    // fixed here, before any Part takes an address inside.
    std::vector<RowSplit> splits(folds > 0 ? static_cast<std::size_t>(folds) : 1);
    std::vector<Part> parts;
    if (folds > 0) {
        // Fold numbers are zero-padded to the width of K, so the names sort in fold order.
        // Example: K = 12 gives width 2 and the names fold01 to fold12.
        const int width = static_cast<int>(std::to_string(folds).size());
        for (long k = 0; k < folds; ++k) {
            std::string number = std::to_string(k + 1);
            number.insert(0, static_cast<std::size_t>(width) - number.size(), '0');
            const RowSplit& split = splits[static_cast<std::size_t>(k)];
            parts.push_back({prefix + "-fold" + number + "-train" + extension,
                             "the training file of fold " + number, &split.train});
            parts.push_back({prefix + "-fold" + number + "-test" + extension,
                             "the test file of fold " + number, &split.test});
        }
    } else {
        parts.push_back({prefix + "-train" + extension, "the training file", &splits[0].train});
        parts.push_back({prefix + "-test" + extension, "the test file", &splits[0].test});
    }
    std::vector<RunFile> outputs;
    for (const Part& part : parts) {
        outputs.push_back({part.name, part.role});
    }
    // The distinct-file check runs before the data is read, so a clash between names fails without
    // reading IN.
    CheckDistinctFiles({{in, "the input file"}}, outputs);

    const DataSet data = DataSet::Load(in, 0);
    // FoldRows needs at least one row per fold. Example: --folds 5 on 4 rows is refused here.
    if (folds > data.Rows()) {
        throw ProgramError("--folds is " + std::to_string(folds) + " but input file " + in +
                           " holds " + std::to_string(data.Rows()) + " rows");
    }
    // The fraction split also needs 2 rows, so that there can be one row for training and one for
    // testing.
    if (data.Rows() < 2) {
        throw ProgramError("Input file " + in + " holds " + std::to_string(data.Rows()) +
                           " row; a split needs at least 2");
    }
    const auto seedValue = static_cast<std::uint32_t>(seed);
    // The parts point into splits: fill its elements in place.
    if (folds > 0) {
        // Each element is moved into place instead of assigning the whole vector. Assigning would
        // replace the storage that the parts' row pointers refer to.
        std::vector<RowSplit> made = FoldRows(data.Rows(), static_cast<int>(folds), seedValue);
        for (std::size_t k = 0; k < made.size(); ++k) {
            splits[k] = std::move(made[k]);
        }
    } else {
        splits[0] = SplitRows(data.Rows(), fraction, seedValue);
    }
    // Every part is checked before the first is written, so a name that cannot be written leaves
    // all the parts unwritten.
    for (const Part& part : parts) {
        CheckWritable(part.name);
    }
    for (const Part& part : parts) {
        // SelectRows takes the rows named by the part's indices. The description above says they
        // keep their order in IN.
        const DataSet rows = SelectRows(data, *part.rows);
        SaveText(part.name, csv ? rows.ToCsv() : rows.ToText(17));
    }
    return 0;
}

}  // namespace ruvo
