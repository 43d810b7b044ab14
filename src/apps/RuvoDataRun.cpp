// RuvoData's run. Both subcommands read one whole data set (CSV or the bracketed format, told
// apart by the file's start as everywhere else), change it or not, and write it in the format
// the output file's name asks for, every value with 17 significant digits so that nothing is
// lost on the way.

#include "apps/RuvoDataRun.h"

#include <cstdio>
#include <string>
#include <vector>

#include "apps/CommandLine.h"
#include "apps/Report.h"
#include "apps/RuvoDataSplit.h"
#include "ruvo/classes.h"
#include "ruvo/data.h"
#include "ruvo/files.h"
#include "ruvo/scaling.h"
#include "ruvo/text.h"

namespace ruvo {
namespace {

// The program's name, put before the warning Scale prints and before the usage errors RuvoDataMain
// throws for a missing or unknown command.
const char kProgram[] = "RuvoData";

// Printed to standard output by RuvoDataMain for --help or -h given as the first argument.
const char kUsage[] =
    "Usage: RuvoData convert [options] IN OUT\n"
    "       RuvoData scale [options] IN OUT (--fit SCALING | --use SCALING)\n"
    "       RuvoData split IN (--test-fraction F | --folds K) [--seed S] --prefix P\n"
    "       RuvoData COMMAND --help\n"
    "       RuvoData --help | --version\n"
    "\n"
    "Converts a data set between CSV and the data-set format, and scales its columns to [0, 1],\n"
    "where a fuzzy network's inputs and outputs lie.\n"
    "\n"
    "  convert   CSV to data-set file or back, every value kept exactly\n"
    "  scale     every column to [0, 1] with a scaling fitted on IN or saved before\n"
    "  split     the rows into a training and a test file, or into K folds, at random\n"
    "\n"
    "Exit status: 0 on success, 1 after any failure.\n";

// Printed by Convert on --help. Its rules on --outputs, --classes and the .csv direction are the
// checks Convert makes in RefuseClassesWithOutputs and in the EndsWithCsv test.
const char kConvertUsage[] =
    "Usage: RuvoData convert [options] IN OUT\n"
    "\n"
    "Converts the data set IN to OUT: a CSV file to a data-set file when IN's name ends in .csv,\n"
    "a data-set file to a CSV file when OUT's name does (exactly one of the two must). The rows\n"
    "keep their order and every value is written with 17 significant digits, so that converting\n"
    "back gives the same values exactly. A CSV file gets a header line: the input columns in0,\n"
    "in1, ... and the target columns target0, ...; a CSV file's own header names are not kept in\n"
    "a data-set file. A data-set file with label lists, or with generated outputs or errors (a\n"
    "second data set), is refused.\n"
    "\n"
    "  --outputs K    the number of target columns: the last K columns of a CSV file IN\n"
    "                 (required for a CSV file IN; for a data-set file IN, which says itself,\n"
    "                 checked when given)\n"
    "  --classes COLUMN  the column COLUMN of a CSV file IN (named in its header) holds class\n"
    "                 labels, text or numbers: it becomes one 0/1 target column per class, in\n"
    "                 the classes' sorted order, after the other columns, which are the\n"
    "                 inputs. A target column is named after its class (COLUMN=LABEL for a\n"
    "                 label that is a number). OUT may then be CSV too. Not with --outputs\n"
    "  --help, -h     this text\n"
    "\n"
    "Every option takes its value as the next argument or after '=' (--outputs=1); '--' ends the\n"
    "options. OUT is replaced as a whole, or left as it was after a failure.\n";

// Printed by Scale on --help. The exclusions it states (--fit against --use, --classes against
// --outputs) are the checks Scale makes before reading any file.
const char kScaleUsage[] =
    "Usage: RuvoData scale [options] IN OUT --fit SCALING\n"
    "       RuvoData scale [options] IN OUT --use SCALING\n"
    "\n"
    "Scales every column of the data set IN, inputs and targets, to [0, 1] and writes the result\n"
    "to OUT: a CSV file when OUT's name ends in .csv, a data-set file otherwise, every value with\n"
    "17 significant digits. A value x of a column becomes (x - min) / (max - min), min and max\n"
    "being the column's fitted minimum and maximum; a constant column (min = max) becomes 0.5.\n"
    "\n"
    "  --fit SCALING  fits each column's minimum and maximum on IN and writes them to the\n"
    "                 scaling file SCALING\n"
    "  --use SCALING  applies the scaling saved in SCALING. Values beyond a column's fitted\n"
    "                 range scale to below 0 or above 1; they are kept and counted in a warning\n"
    "  --outputs K    the number of target columns: the last K columns of a CSV file IN.\n"
    "                 Required with --fit for a CSV file IN; with --use it defaults to the\n"
    "                 scaling's target columns. A data-set file IN says itself.\n"
    "  --classes COLUMN  the column COLUMN of a CSV file IN holds class labels, which become\n"
    "                 one 0/1 target column per class as for convert. --fit records the\n"
    "                 classes with the scaling; --use takes the scaling's classes, and a label\n"
    "                 outside them is an error. Not with --outputs\n"
    "  --help, -h     this text\n"
    "\n"
    "The scaling file is text: the line '# RuvoData scaling', then one line per column, the\n"
    "inputs first, 'input MIN MAX NAME' or 'target MIN MAX NAME' (the name, the rest of the line,\n"
    "is optional); lines starting with '#' are comments. TrainRuvo's key Scaling and RecallRuvo\n"
    "--scaling read it, to work on data in its original units.\n"
    "\n"
    "Every option takes its value as the next argument or after '=' (--fit=s.txt); '--' ends the\n"
    "options. OUT and SCALING are replaced as a whole, or left as they were after a failure.\n";

// The messages name IN "input file", also where another program would say "Input file".
const DataFileRole kInputRole = {"input file", "input file", "input"};

// Reads IN: a CSV file with csvTargets target columns (< 0: not known, a usage error naming
// command), or a bracketed data-set file of one data set without label lists, whose target count
// must equal csvTargets when that is known.
DataSet LoadWholeDataSet(const std::string& fileName, int csvTargets, const char* command) {
    // A data-set file states its own target count, so a count of -1 is accepted for it. A CSV file
    // without a count is refused as a usage error before ReadSets is called.
    if (!DataSet::IsDataSetFile(fileName) && csvTargets < 0) {
        throw UsageError(command,
                         "a CSV file " + fileName + " needs --outputs K, its target columns");
    }
    // The first set is the inputs and targets. The second holds generated outputs or errors, which
    // this program refuses.
    DataFileSets sets = DataSet::ReadSets(fileName, csvTargets, kInputRole);
    if (sets.second) {
        throw ProgramError("Input file " + fileName +
                           " holds generated outputs or errors (a second data set); RuvoData "
                           "takes a file of inputs and targets only");
    }
    if (!sets.first) {
        throw ProgramError("Input file " + fileName + " holds no input data set");
    }
    DataSet& data = *sets.first;
    if (data.HasLabels()) {
        throw ProgramError("Input file " + fileName +
                           " holds label lists; RuvoData takes numeric targets only");
    }
    // This check runs only when --outputs was given. Example: --outputs 2 on a data-set file with
    // 3 target columns throws "--outputs is 2 but input file ... has 3 target columns".
    if (csvTargets >= 0 && data.Targets() != csvTargets) {
        throw ProgramError("--outputs is " + std::to_string(csvTargets) + " but input file " +
                           fileName + " has " + std::to_string(data.Targets()) + " target columns");
    }
    if (data.Rows() <= 0) {
        // Neither format can hold a data set without rows that reads back as one.
        throw ProgramError("Input file " + fileName + " holds no rows");
    }
    // data refers into sets, so the data set is moved out instead of copied.
    return std::move(data);
}

// data in the format OUT's name asks for, every value with 17 significant digits.
std::string OutputText(const std::string& out, const DataSet& data) {
    // Example: OUT "b.csv" gives ToCsv, and OUT "b.dat" gives ToText(17). Seventeen significant
    // digits are enough for a double to read back unchanged.
    return EndsWithCsv(out) ? data.ToCsv() : data.ToText(17);
}

// The value of --outputs, -1 when not given.
int ParseOutputs(const char* command, const std::string& value) {
    long count = 0;
    // Only 0 to 1000000 is accepted, so the value fits in int for the cast, and the caller's -1
    // meaning "not given" can never come from the command line. 0 is a valid count.
    if (!ParseLong(value, &count) || count < 0 || count > 1000000) {
        throw UsageError(command, "--outputs: '" + value + "' is not a number of columns");
    }
    return static_cast<int>(count);
}

// The classes are the targets: --classes and --outputs exclude each other.
void RefuseClassesWithOutputs(const char* command, const std::string& classColumn, int outputs) {
    // outputs >= 0 means --outputs was given, so even --outputs 0 together with --classes is
    // refused.
    if (!classColumn.empty() && outputs >= 0) {
        throw UsageError(command,
                         "--classes and --outputs exclude each other: the classes are the targets");
    }
}

// The two file names IN and OUT of a subcommand.
void TakeTwoNames(const char* command, const CommandLine& line) {
    // names holds the arguments that are not options, in order. IN is names[0] and OUT is
    // names[1].
    if (line.names.size() < 2) {
        throw UsageError(command, "needs an input file IN and an output file OUT");
    }
    if (line.names.size() > 2) {
        throw UsageError(command, "unexpected argument " + line.names[2]);
    }
}

// The order of steps: options, then names, then the exclusions, then distinct files, then the
// direction. After that the whole data set is read, and only then is OUT checked and written. A
// failure at any earlier step leaves OUT untouched.
int Convert(int argc, const char* const* argv) {
    const char* command = "RuvoData convert";
    const CommandLine line = ReadCommandLine(command, argc, argv, {"--outputs", "--classes"});
    if (line.help) {
        std::fputs(kConvertUsage, stdout);
        return 0;
    }
    if (line.version) {
        std::printf("RuvoData %s\n", RUVO_VERSION);
        return 0;
    }
    int outputs = -1;
    std::string classColumn;
    // ReadCommandLine is given only --outputs and --classes, so any flag here that is not
    // --classes is --outputs. When a flag repeats, its last value wins.
    for (const auto& [flag, value] : line.options) {
        if (flag == "--classes") {
            classColumn = value;
        } else {
            outputs = ParseOutputs(command, value);
        }
    }
    TakeTwoNames(command, line);
    RefuseClassesWithOutputs(command, classColumn, outputs);
    const std::string& in = line.names[0];
    const std::string& out = line.names[1];
    // IN is listed among the inputs and OUT among the outputs, each with the role used in its
    // message.
    CheckDistinctFiles({{in, "the input file"}}, {{out, "the output file"}});
    // Without --classes the names set the direction. in.csv with out.dat converts CSV to a data
    // set, and in.csv with out.csv is refused. With --classes, both names may end in .csv.
    if (classColumn.empty() && EndsWithCsv(in) == EndsWithCsv(out)) {
        throw UsageError(command,
                         "exactly one of IN and OUT must end in .csv: it gives the "
                         "direction of the conversion");
    }
    std::vector<std::string> classes;
    // ReadClassData fills classes as it reads the labels. Convert does not use the list
    // afterwards.
    const DataSet data = classColumn.empty() ? LoadWholeDataSet(in, outputs, command)
                                             : ReadClassData(in, classColumn, &classes, kInputRole);
    CheckWritable(out);
    SaveText(out, OutputText(out, data));
    return 0;
}

// Scale checks the options and files first, then loads a saved scaling if --use was given, then
// reads IN. It then fits or checks the scaling, checks both destinations, scales the data in
// place, and writes the scaling file before OUT.
int Scale(int argc, const char* const* argv) {
    const char* command = "RuvoData scale";
    const CommandLine line =
        ReadCommandLine(command, argc, argv, {"--outputs", "--fit", "--use", "--classes"});
    if (line.help) {
        std::fputs(kScaleUsage, stdout);
        return 0;
    }
    if (line.version) {
        std::printf("RuvoData %s\n", RUVO_VERSION);
        return 0;
    }
    int outputs = -1;
    std::string fit;
    std::string use;
    std::string classColumn;
    // The four flags given to ReadCommandLine leave --use as the only flag for the final else
    // branch.
    for (const auto& [flag, value] : line.options) {
        if (flag == "--outputs") {
            outputs = ParseOutputs(command, value);
        } else if (flag == "--fit") {
            fit = value;
        } else if (flag == "--classes") {
            classColumn = value;
        } else {
            use = value;
        }
    }
    TakeTwoNames(command, line);
    // --fit and --use may not both be given.
    if (!fit.empty() && !use.empty()) {
        throw UsageError(command,
                         "--fit and --use exclude each other: fit a scaling on IN, or use "
                         "a saved one");
    }
    // Together with the check above, this requires exactly one of --fit and --use.
    if (fit.empty() && use.empty()) {
        throw UsageError(command, "needs one of --fit SCALING and --use SCALING");
    }
    RefuseClassesWithOutputs(command, classColumn, outputs);
    const std::string& in = line.names[0];
    const std::string& out = line.names[1];
    // The scaling file counts as an input under --use and as an output under --fit. The other of
    // the two names is empty here.
    CheckDistinctFiles({{in, "the input file"}, {use, "the scaling file"}},
                       {{out, "the output file"}, {fit, "the scaling file"}});

    Scaling scaling;
    if (!use.empty()) {
        // A missing --outputs takes the scaling's target count, so a CSV file IN needs no
        // --outputs with --use.
        scaling = Scaling::Load(use);
        if (outputs < 0) {
            outputs = scaling.Targets();
        }
        // Under --use, --classes needs the class list the scaling recorded when it was fitted.
        if (!classColumn.empty() && scaling.classes.empty()) {
            throw ProgramError("the scaling file " + use +
                               " records no classes; fit it with --classes");
        }
    }
    // Under --use this is the saved class list handed to ReadClassData. Under --fit it starts from
    // the default Scaling, and the read fills it.
    std::vector<std::string> classes = scaling.classes;
    DataSet data = classColumn.empty() ? LoadWholeDataSet(in, outputs, command)
                                       : ReadClassData(in, classColumn, &classes, kInputRole);
    if (!fit.empty()) {
        // The fitted scaling replaces the default one and records the classes that were just read,
        // so a later --use can check labels against them.
        scaling = Scaling::Fit(data);
        scaling.classes = classes;
        CheckWritable(fit);
    } else {
        scaling.Check(data, use, "--outputs 0");
    }
    // Both destinations are checked before either file is written, so a failed check here leaves
    // the scaling file and OUT as they were.
    CheckWritable(out);
    // Apply scales data in place and returns how many values fell outside the scaling's range.
    const long outside = scaling.Apply(data, use, "");
    if (!fit.empty()) {
        SaveText(fit, scaling.ToText());
    }
    SaveText(out, OutputText(out, data));
    // Values outside the range only produce a warning, printed after both files are written, and
    // the exit status stays 0. Example: 3 prints "RuvoData: warning: 3 values lie outside the
    // fitted range".
    if (outside > 0) {
        std::fprintf(stderr, "%s: warning: %s\n", kProgram, DescribeOutsideRange(outside).c_str());
    }
    return 0;
}

}  // namespace

// Each subcommand gets argc - 1 and argv + 1, so its own argv[0] is the subcommand's name, as
// ReadCommandLine expects.
int RuvoDataMain(int argc, const char* const* argv) {
    // When there are no arguments, first is empty, which leads to the "needs a command" error
    // below.
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "convert") {
        return Convert(argc - 1, argv + 1);
    }
    if (first == "scale") {
        return Scale(argc - 1, argv + 1);
    }
    if (first == "split") {
        return RuvoDataSplit(argc - 1, argv + 1);
    }
    if (first == "--help" || first == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (first == "--version") {
        std::printf("RuvoData %s\n", RUVO_VERSION);
        return 0;
    }
    // Anything else that is not a known command, including an option such as --outputs given
    // first, is reported as an unknown command.
    if (first.empty()) {
        throw UsageError(kProgram, "needs a command: convert, scale or split");
    }
    throw UsageError(kProgram, "unknown command " + first + " (convert, scale or split)");
}

}  // namespace ruvo
