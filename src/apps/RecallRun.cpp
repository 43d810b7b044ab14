// RecallRuvo's run: recalls a fuzzy network on every row of a data set with the forward pass of
// training, prints the error figures as a training run prints its epoch error, and optionally
// writes every row's outputs to a CSV file or to a data-set file.

#include "apps/RecallRun.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/CommandLine.h"
#include "apps/Report.h"
#include "ruvo/classes.h"
#include "ruvo/data.h"
#include "ruvo/files.h"
#include "ruvo/importance.h"
#include "ruvo/network.h"
#include "ruvo/scaling.h"
#include "ruvo/text.h"

namespace ruvo {
namespace {

const char kProgram[] = "RecallRuvo";

const char kUsage[] =
    "Usage: RecallRuvo [options] NETWORK DATA\n"
    "       RecallRuvo --help | --version\n"
    "\n"
    "Recalls the fuzzy network in the file NETWORK on every row of DATA, a data-set file or a\n"
    "CSV file whose last columns (as many as the network has outputs) are the targets, in file\n"
    "order and with the arithmetic of a training epoch, and prints\n"
    "  rows N    the number of rows\n"
    "  rmse E    root of the mean squared difference between outputs and targets over all rows\n"
    "            and outputs: the error a training epoch prints, printed the same way\n"
    "  mae E     mean absolute difference\n"
    "  max E     largest absolute difference\n"
    "then, for a network with several outputs, 'output K rmse E mae E max E' for each output K\n"
    "(from 0). For a data set without targets only the rows are printed.\n"
    "\n"
    "  --output FILE    also write the outputs of every row to FILE (also -o FILE). A name ending\n"
    "                   in .csv gives a CSV file: a header line, then per row the inputs as the\n"
    "                   network receives them, the targets and the outputs, with 17 significant\n"
    "                   digits; the columns are named as in DATA's CSV header when it has one.\n"
    "                   Any other name gives a data-set file with the same inputs and\n"
    "                   targets, the outputs as its GeneratedOutputs and target - output as its\n"
    "                   Error values.\n"
    "  --features LIST  the input columns the network receives, counted from 0 and separated by\n"
    "                   commas (--features 0,2,5), as #Features and Features select them for\n"
    "                   TrainRuvo\n"
    "  --no-targets     every column of a CSV file DATA is an input: the data has no targets,\n"
    "                   and only the rows are printed (a data-set file says itself which\n"
    "                   columns are targets)\n"
    "  --scaling FILE   DATA is in its own units, and FILE is the scaling (RuvoData scale\n"
    "                   --fit) that takes it to the network's [0, 1]: DATA is scaled on\n"
    "                   loading, the figures above are those of the scaled values, and\n"
    "                   'rmse_original E', 'mae_original E' and 'max_original E' follow with\n"
    "                   the outputs and targets in DATA's units (per output K as 'output K\n"
    "                   rmse_original E mae_original E max_original E'). A CSV --output file\n"
    "                   gets the targets and the outputs in DATA's units as further columns,\n"
    "                   and the inputs in DATA's units. When NETWORK carries a scaling (it was\n"
    "                   trained with one), DATA is in its own units and scaled with it by\n"
    "                   default; --scaling must then name that same scaling\n"
    "  --scaled         DATA is already scaled to the network's [0, 1]: the carried scaling is\n"
    "                   not applied\n"
    "  --importance     also print, for each input, how much the rmse grows when its column is\n"
    "                   shuffled (5 shuffles from a fixed seed): 'importance NAME mean M spread\n"
    "                   S', the most important first\n"
    "  --classes LIST   the outputs are the 0/1 indicators of these classes (names separated by\n"
    "                   commas, one per output; a network that carries classes names them\n"
    "                   itself): also print 'accuracy A' (the share of rows whose largest\n"
    "                   output is their largest target's), 'class NAME rows N error_rate E'\n"
    "                   per class and the confusion matrix, a row per target class\n"
    "  --help, -h       this text\n"
    "  --version        the program's version\n"
    "\n"
    "Every option takes its value as the next argument or after '=' (--output=out.csv); '--'\n"
    "ends the options.\n"
    "Exit status: 0 on success, 1 after any failure.\n";

// How the messages about the data-set file name it.
const DataFileRole kDataSetRole = {"data file", "Data file", "input"};

struct Request {
    bool help = false;
    bool version = false;
    std::string network;
    std::string data;
    std::string output;
    std::string scaling;
    std::vector<std::int32_t> features;
    bool noTargets = false;
    bool scaled = false;               // --scaled
    bool importance = false;           // --importance
    std::vector<std::string> classes;  // --classes
};

// "0,2,5" as column numbers; the columns themselves are checked against the data set later.
std::vector<std::int32_t> ParseFeatures(const std::string& text) {
    std::vector<std::int32_t> columns;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ',')) {
        long column = 0;
        if (!ParseLong(part, &column) || column < INT32_MIN || column > INT32_MAX) {
            throw UsageError(kProgram, "--features: '" + part + "' is not a column number");
        }
        columns.push_back(static_cast<std::int32_t>(column));
    }
    return columns;
}

// "a,b,c" as class names, blanks around each dropped.
std::vector<std::string> ParseClasses(const std::string& text) {
    std::vector<std::string> classes;
    std::stringstream stream(text + ",");
    std::string part;
    while (std::getline(stream, part, ',')) {
        const std::size_t first = part.find_first_not_of(" \t");
        const std::size_t last = part.find_last_not_of(" \t");
        if (first == std::string::npos) {
            throw UsageError(kProgram, "--classes: a class without a name");
        }
        classes.push_back(part.substr(first, last - first + 1));
    }
    return classes;
}

// Reads the options and the two file names; --help and --version end the reading at once. After
// "--" every argument is a file name.
Request ParseArguments(int argc, const char* const* argv) {
    Request request;
    const CommandLine line = ReadCommandLine(
        kProgram, argc, argv, {"--output", "-o", "--features", "--scaling", "--classes"},
        {"--no-targets", "--scaled", "--importance"});
    request.help = line.help;
    request.version = line.version;
    if (line.help || line.version) {
        return request;
    }
    for (const auto& [flag, value] : line.options) {
        if (flag == "--no-targets") {
            request.noTargets = true;
        } else if (flag == "--scaled") {
            request.scaled = true;
        } else if (flag == "--importance") {
            request.importance = true;
        } else if (flag == "--classes") {
            request.classes = ParseClasses(value);
        } else if (flag == "--scaling") {
            request.scaling = value;
        } else if (flag == "--features") {
            request.features = ParseFeatures(value);
        } else {
            request.output = value;
        }
    }
    const std::vector<std::string>& names = line.names;
    if (names.size() < 2) {
        throw UsageError(kProgram, "needs a network file and a data file");
    }
    if (names.size() > 2) {
        throw UsageError(kProgram, "unexpected argument " + names[2]);
    }
    if (request.scaled && !request.scaling.empty()) {
        throw UsageError(kProgram, "--scaled and --scaling exclude each other");
    }
    request.network = names[0];
    request.data = names[1];
    return request;
}

// An error as a training run prints its epoch error: kept in single precision, printed with %g
// of that value widened back to double.
std::string ErrorText(double error) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(static_cast<float>(error)));
    return text;
}

// The error figures of outputs against targets, rows of count values each, in double precision;
// one per column, and the total over all columns last.
std::vector<ErrorFigures> Figures(const std::vector<double>& targets,
                                  const std::vector<double>& outputs,
                                  int count) {
    const auto columns = static_cast<std::size_t>(count);
    const std::size_t rows = targets.size() / columns;
    std::vector<double> squares(columns + 1, 0.0);
    std::vector<double> absolutes(columns + 1, 0.0);
    std::vector<ErrorFigures> figures(columns + 1);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < columns; ++k) {
            const double difference = targets[r * columns + k] - outputs[r * columns + k];
            for (std::size_t sum : {k, columns}) {
                squares[sum] += difference * difference;
                absolutes[sum] += std::fabs(difference);
                figures[sum].max = std::max(figures[sum].max, std::fabs(difference));
            }
        }
    }
    for (std::size_t k = 0; k <= columns; ++k) {
        const double n = static_cast<double>(rows) * static_cast<double>(k < columns ? 1 : columns);
        figures[k].rmse = std::sqrt(squares[k] / n);
        figures[k].mae = absolutes[k] / n;
    }
    return figures;
}

// The lines of the errors in the data's own units.
std::string OriginalSummary(const std::vector<ErrorFigures>& figures) {
    const ErrorFigures& total = figures.back();
    std::string text = "rmse_original " + ErrorText(total.rmse) + "\n";
    text += "mae_original " + ErrorText(total.mae) + "\n";
    text += "max_original " + ErrorText(total.max) + "\n";
    if (figures.size() > 2) {
        for (std::size_t k = 0; k + 1 < figures.size(); ++k) {
            text += "output " + std::to_string(k) + " rmse_original " + ErrorText(figures[k].rmse) +
                    " mae_original " + ErrorText(figures[k].mae) + " max_original " +
                    ErrorText(figures[k].max) + "\n";
        }
    }
    return text;
}

std::string Summary(const Evaluation& evaluation) {
    std::string text = "rows " + std::to_string(evaluation.rows) + "\n";
    if (!evaluation.hasTargets) {
        return text;
    }
    text += "rmse " + ErrorText(evaluation.total.rmse) + "\n";
    text += "mae " + ErrorText(evaluation.total.mae) + "\n";
    text += "max " + ErrorText(evaluation.total.max) + "\n";
    if (evaluation.perOutput.size() > 1) {
        for (std::size_t k = 0; k < evaluation.perOutput.size(); ++k) {
            const ErrorFigures& figures = evaluation.perOutput[k];
            text += "output " + std::to_string(k) + " rmse " + ErrorText(figures.rmse) + " mae " +
                    ErrorText(figures.mae) + " max " + ErrorText(figures.max) + "\n";
        }
    }
    return text;
}

// The CSV output's column names: in0, in1, ..., target0, ..., out0, ...; with the names of a CSV
// header, the inputs' and targets' own names and, for the outputs, the target names followed by
// "_out" (out0, ... without targets); with the values in the data's own units, the targets' and
// the outputs' names again, followed by "_original".
std::vector<std::string> CsvColumnNames(const DataSet& data,
                                        const std::vector<std::int32_t>& features,
                                        int outputs,
                                        bool original) {
    const std::vector<std::string>& dataNames = data.ColumnNames();
    const bool named = !dataNames.empty();
    std::vector<std::string> names;
    for (int c = 0; c < data.Inputs(); ++c) {
        const int column = features.empty() ? c : features[static_cast<std::size_t>(c)];
        names.push_back(named ? dataNames[static_cast<std::size_t>(column)]
                              : "in" + std::to_string(c));
    }
    const std::size_t firstTarget = dataNames.size() - static_cast<std::size_t>(data.Targets());
    for (int c = 0; c < data.Targets(); ++c) {
        names.push_back(named ? dataNames[firstTarget + static_cast<std::size_t>(c)]
                              : "target" + std::to_string(c));
    }
    for (int c = 0; c < outputs; ++c) {
        names.push_back(named && data.Targets() > 0
                            ? dataNames[firstTarget + static_cast<std::size_t>(c)] + "_out"
                            : "out" + std::to_string(c));
    }
    if (original) {
        const std::size_t from = names.size() - static_cast<std::size_t>(outputs + data.Targets());
        for (int c = 0; c < data.Targets() + outputs; ++c) {
            names.push_back(names[from + static_cast<std::size_t>(c)] + "_original");
        }
    }
    return names;
}

// The CSV output's rows: the inputs (as the network received them, or in the data's own units
// with a scaling), the targets and the outputs, then (when original is not empty) the targets and
// outputs in the data's own units.
std::vector<double> CsvRows(const DataSet& data,
                            const std::vector<double>& inputs,
                            const std::vector<double>& outputs,
                            int outputCount,
                            const std::vector<double>& originalTargets,
                            const std::vector<double>& originalOutputs) {
    const std::vector<double> targets = data.TargetValues();
    const bool original = !originalOutputs.empty();
    const struct {
        const std::vector<double>& values;
        int columns;
    } kGroups[] = {{inputs, data.Inputs()},
                   {targets, data.Targets()},
                   {outputs, outputCount},
                   {originalTargets, original ? data.Targets() : 0},
                   {originalOutputs, original ? outputCount : 0}};
    std::vector<double> rows;
    for (std::size_t r = 0; r < static_cast<std::size_t>(data.Rows()); ++r) {
        for (const auto& group : kGroups) {
            const auto columns = static_cast<std::size_t>(group.columns);
            rows.insert(rows.end(), group.values.begin() + static_cast<std::ptrdiff_t>(r * columns),
                        group.values.begin() + static_cast<std::ptrdiff_t>((r + 1) * columns));
        }
    }
    return rows;
}

// The lines of the class figures: the accuracy, each class's rows and error rate, then the
// confusion matrix, a line per target class with the rows predicted in each class.
std::string ClassSummary(const ClassFigures& figures) {
    std::string text = "accuracy " + ErrorText(figures.accuracy) + "\n";
    for (std::size_t c = 0; c < figures.classes.size(); ++c) {
        text += "class " + figures.classes[c] + " rows " + std::to_string(figures.classRows[c]) +
                " error_rate " + ErrorText(figures.errorRate[c]) + "\n";
    }
    text += "confusion target/predicted";
    for (const std::string& name : figures.classes) {
        text += " " + name;
    }
    text += "\n";
    for (std::size_t t = 0; t < figures.classes.size(); ++t) {
        text += "confusion " + figures.classes[t];
        for (int count : figures.confusion[t]) {
            text += " " + std::to_string(count);
        }
        text += "\n";
    }
    return text;
}

// The lines of the permutation importance, the inputs named as the network carries them or,
// without that, as the data's header names them.
std::string ImportanceSummary(const Network& network,
                              const DataSet& data,
                              const std::vector<std::int32_t>& features) {
    const std::vector<std::string> columns = CsvColumnNames(data, features, 0, false);
    const bool named = !network.CarriedScaling() && !data.ColumnNames().empty();
    std::string text;
    for (const InputImportance& input : PermutationImportance(network, data, 5, 1)) {
        text += "importance " +
                (named ? columns[static_cast<std::size_t>(input.input)] : input.name) + " mean " +
                ErrorText(input.mean) + " spread " + ErrorText(input.spread) + "\n";
    }
    return text;
}

// Refuses error figures that are not finite numbers before anything is written: squared
// differences beyond the largest double come from targets far outside the outputs' range.
void CheckFinite(const std::string& dataFile,
                 const Evaluation& evaluation,
                 const std::vector<ErrorFigures>& originalFigures) {
    if (!evaluation.hasTargets) {
        return;
    }
    const auto check = [&](const ErrorFigures& figures, const char* suffix) {
        for (const auto& [name, value] :
             {std::make_pair("rmse", figures.rmse), std::make_pair("mae", figures.mae),
              std::make_pair("max", figures.max)}) {
            if (!std::isfinite(value)) {
                throw ProgramError(dataFile + ": the " + name + suffix + " is " +
                                   (std::isnan(value) ? "not a number" : "infinite") +
                                   ": the targets lie too far from the network's outputs");
            }
        }
    };
    check(evaluation.total, "");
    if (!originalFigures.empty()) {
        check(originalFigures.back(), "_original");
    }
}

}  // namespace

int RecallRuvoMain(int argc, const char* const* argv) {
    const Request request = ParseArguments(argc, argv);
    if (request.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (request.version) {
        std::printf("RecallRuvo %s\n", RUVO_VERSION);
        return 0;
    }
    CheckDistinctFiles({{request.network, "the network file"},
                        {request.data, "the data file"},
                        {request.scaling, "the scaling file"}},
                       {{request.output, "the output file"}});

    const Network network = Network::Load(request.network);
    const int networkInputs = network.Inputs();
    const int numOutputs = network.Outputs();
    DataSet data = DataSet::Read(request.data, request.noTargets ? 0 : numOutputs, kDataSetRole);
    if (!request.features.empty() && static_cast<int>(request.features.size()) != networkInputs) {
        throw ProgramError("--features lists " + std::to_string(request.features.size()) +
                           " columns but the network has " + std::to_string(networkInputs) +
                           " inputs");
    }
    // With a scaling, the data is in its own units: the targets are kept as they were read, for
    // the errors in those units, and the values are scaled before the network sees them. A
    // network that carries a scaling takes its data so unless --scaled says otherwise.
    const std::optional<Scaling> carried = request.scaled ? std::nullopt : network.CarriedScaling();
    std::optional<Scaling> scaling;
    std::string scalingName = request.scaling;
    if (!request.scaling.empty()) {
        scaling = Scaling::Load(request.scaling);
        if (scaling->Targets() != numOutputs) {
            throw ProgramError(
                "Scaling file " + request.scaling + " has " + std::to_string(scaling->Targets()) +
                " target columns but the network has " + std::to_string(numOutputs) + " outputs");
        }
        const Scaling ofNetwork =
            request.features.empty()
                ? *scaling
                : scaling->SelectInputs({request.features.begin(), request.features.end()});
        if (carried && !carried->SameAs(ofNetwork)) {
            throw ProgramError("the scaling file " + request.scaling +
                               " is not the scaling the network " + request.network +
                               " carries; leave --scaling out to use it");
        }
    } else if (carried && !request.features.empty()) {
        throw ProgramError("the network " + request.network +
                           " carries the scaling of its own inputs alone; with --features, give "
                           "the scaling of the data's columns with --scaling");
    } else if (carried) {
        scaling = carried;
        scalingName = "the scaling carried by " + request.network;
    }
    std::vector<double> originalTargets;
    std::optional<DataSet> original;  // the data in their own units, for a CSV output
    if (scaling) {
        originalTargets = data.TargetValues();
        if (!request.output.empty() && EndsWithCsv(request.output)) {
            original = data;
        }
        const long outside = scaling->Apply(data, request.scaling, "--no-targets");
        if (outside > 0) {
            std::fprintf(stderr, "RecallRuvo: warning: %s: %s of %s\n",
                         Printable(request.data).c_str(), DescribeOutsideRange(outside).c_str(),
                         Printable(scalingName).c_str());
        }
    }
    data.FitTo(network, request.features, true);
    if (original) {
        original->FitTo(network, request.features, true);
    }
    // The classes the outputs indicate: --classes, else those the network carries (also for
    // data that --scaled says are scaled already).
    std::vector<std::string> classes = request.classes;
    if (classes.empty() && network.CarriedScaling()) {
        classes = network.CarriedScaling()->classes;
    }
    if (!classes.empty() && static_cast<int>(classes.size()) != numOutputs) {
        throw ProgramError("--classes names " + std::to_string(classes.size()) +
                           " classes but the network has " + std::to_string(numOutputs) +
                           " outputs");
    }
    if (request.importance && data.Targets() == 0) {
        throw ProgramError("--importance needs data with targets");
    }
    for (const std::string& warning : data.ReadingWarnings("--scaling")) {
        std::fprintf(stderr, "RecallRuvo: warning: %s\n", Printable(warning).c_str());
    }

    // The output file is checked before the recall, so that a run that could not save its
    // result stops before the work.
    if (!request.output.empty()) {
        CheckWritable(request.output);
    }

    std::vector<double> outputs;
    const bool keepOutputs = !request.output.empty() || scaling || !classes.empty();
    const Evaluation evaluation = network.Evaluate(data, keepOutputs ? &outputs : nullptr);
    const std::vector<double> originalOutputs =
        !scaling ? std::vector<double>() : scaling->UnscaleOutputs(outputs);

    // The figures in the data's own units, with a scaling and targets.
    const std::vector<ErrorFigures> originalFigures =
        scaling && evaluation.hasTargets ? Figures(originalTargets, originalOutputs, numOutputs)
                                         : std::vector<ErrorFigures>();
    CheckFinite(request.data, evaluation, originalFigures);
    if (!request.output.empty()) {
        const std::string text =
            EndsWithCsv(request.output)
                ? CsvText(
                      CsvColumnNames(data, request.features, numOutputs, !originalOutputs.empty()),
                      CsvRows(data, (original ? *original : data).InputValues(), outputs,
                              numOutputs, originalTargets, originalOutputs))
                : data.ToText(15, outputs, numOutputs);
        SaveText(request.output, text);
    }

    std::string summary = Summary(evaluation);
    if (!originalFigures.empty()) {
        summary += OriginalSummary(originalFigures);
    }
    if (!classes.empty() && evaluation.hasTargets) {
        summary += ClassSummary(ClassifyRows(outputs, data.TargetValues(), classes));
    }
    if (request.importance) {
        summary += ImportanceSummary(network, data, request.features);
    }
    if (std::fputs(summary.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        throw ProgramError(std::string("standard output: ") + std::strerror(errno));
    }
    return 0;
}

}  // namespace ruvo
