// ShowRuvo's run: reads a fuzzy network file and prints what it holds: the layer sizes, the
// membership-function centres of every input and output, the rules, how many weights exist and
// which of them training may move, and the range of the rule and action weights. On request it
// writes the membership functions, as the layers evaluate them, or the network's response over
// two inputs as CSV files for plotting.

#include "apps/ShowRun.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/CommandLine.h"
#include "apps/Report.h"
#include "ruvo/data.h"
#include "ruvo/files.h"
#include "ruvo/network.h"
#include "ruvo/rules.h"
#include "ruvo/scaling.h"

namespace ruvo {
namespace {

const char kProgram[] = "ShowRuvo";

const char kUsage[] =
    "Usage: ShowRuvo [options] NETWORK\n"
    "       ShowRuvo --help | --version\n"
    "\n"
    "Prints a summary of the fuzzy network in the file NETWORK: the layer sizes, the centres of\n"
    "every input's and output's membership functions in order, the number of rules, how many\n"
    "weights exist, are trainable, frozen or pruned, and the range of the rule weights\n"
    "(conditions to rules) and the action weights (rules to actions). Warns on standard error\n"
    "when a variable's centres are out of order or outside [0, 1].\n"
    "\n"
    "  --mfs FILE       also write the membership functions to the CSV file FILE, one line each:\n"
    "                   variable,number,function,kind,left,centre,right\n"
    "                   variable is input or output, number the variable's number and function\n"
    "                   the function's index in it (all from 0). An input's function is 1 at its\n"
    "                   centre and falls linearly to 0 at its feet, left and right, the centres\n"
    "                   of its neighbours: kind 'triangle'. The first function of an input is 1\n"
    "                   everywhere below its centre (kind 'left', left foot empty), the last one\n"
    "                   everywhere above it (kind 'right', right foot empty). An output's\n"
    "                   function enters the defuzzification by its centre alone (the outputs are\n"
    "                   the centres' average weighted by the action activations): kind\n"
    "                   'singleton', both feet empty.\n"
    "  --surface FILE   also write the response surface to the CSV file FILE: a header, then\n"
    "                   one line 'x,y,z' per grid point, the first input's value, the second\n"
    "                   input's value and the output, with an empty line after each value of the\n"
    "                   first input (the grid form gnuplot's splot reads). Each of the two inputs\n"
    "                   runs over the span of its membership centres; every other input is held\n"
    "                   at the middle of its span.\n"
    "  --inputs I,J     the two inputs of the surface (default 0,1)\n"
    "  --output K       the output of the surface (default 0)\n"
    "  --steps N        grid points per input of the surface, 2 to 1000 (default 21)\n"
    "  --rules          print the rules instead of the summary, strongest first, one line each:\n"
    "                   'rule R: IF age is high (61.5) AND ... THEN price is about 210\n"
    "                   (strength 0.42)' (see the README for how the weights are read)\n"
    "  --all            with --rules, also the weak rules, with their weights\n"
    "  --data FILE      with --rules, the strength is the rule's mean activation over the rows\n"
    "                   of FILE (the network's inputs, then its outputs as targets; in the\n"
    "                   data's own units when the network carries a scaling) instead of over\n"
    "                   the grid of the input centres\n"
    "  --help, -h       this text\n"
    "  --version        the program's version\n"
    "\n"
    "Every option takes its value as the next argument or after '=' (--mfs=mfs.csv); '--' ends\n"
    "the options. Numbers in the CSV files have 17 significant digits. When the network carries\n"
    "a scaling, the CSV files are in the data's own units and names: --mfs adds a column name,\n"
    "--surface's header names the two inputs and the output.\n"
    "Exit status: 0 on success, 1 after any failure.\n";

struct Request {
    bool help = false;
    bool version = false;
    std::string network;
    std::string mfs;
    std::string surface;
    bool surfaceOptions = false;  // one of --inputs, --output, --steps was given
    int first = 0;                // the surface's inputs
    int second = 1;
    int output = 0;
    int steps = 21;
    bool rules = false;  // --rules
    bool all = false;    // --all
    std::string data;    // --data
};

int ParseIndex(const std::string& flag, const std::string& text, long lowest, long highest) {
    long value = 0;
    if (!ParseLong(text, &value) || value < lowest || value > highest) {
        throw UsageError(kProgram, flag + ": '" + text + "' is not a number from " +
                                       std::to_string(lowest) + " to " + std::to_string(highest));
    }
    return static_cast<int>(value);
}

void ParseInputs(const std::string& text, Request* request) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) {
        throw UsageError(kProgram, "--inputs takes two input numbers, I,J");
    }
    request->first = ParseIndex("--inputs", text.substr(0, comma), 0, 1000000);
    request->second = ParseIndex("--inputs", text.substr(comma + 1), 0, 1000000);
    if (request->first == request->second) {
        throw UsageError(kProgram, "--inputs takes two different inputs");
    }
}

// Reads the options and the network's name; --help and --version end the reading at once. After
// "--" every argument is a file name.
Request ParseArguments(int argc, const char* const* argv) {
    Request request;
    const CommandLine line = ReadCommandLine(
        kProgram, argc, argv, {"--mfs", "--surface", "--inputs", "--output", "--steps", "--data"},
        {"--rules", "--all"});
    request.help = line.help;
    request.version = line.version;
    if (line.help || line.version) {
        return request;
    }
    for (const auto& [flag, value] : line.options) {
        if (flag == "--mfs") {
            request.mfs = value;
        } else if (flag == "--surface") {
            request.surface = value;
        } else if (flag == "--rules") {
            request.rules = true;
        } else if (flag == "--all") {
            request.all = true;
        } else if (flag == "--data") {
            request.data = value;
        } else {
            request.surfaceOptions = true;
            if (flag == "--inputs") {
                ParseInputs(value, &request);
            } else if (flag == "--output") {
                request.output = ParseIndex(flag, value, 0, 1000000);
            } else {
                request.steps = ParseIndex(flag, value, 2, 1000);
            }
        }
    }
    const std::vector<std::string>& names = line.names;
    if (names.empty()) {
        throw UsageError(kProgram, "needs a network file");
    }
    if (names.size() > 1) {
        throw UsageError(kProgram, "unexpected argument " + names[1]);
    }
    if (request.surfaceOptions && request.surface.empty()) {
        throw UsageError(kProgram, "--inputs, --output and --steps need --surface");
    }
    if ((request.all || !request.data.empty()) && !request.rules) {
        throw UsageError(kProgram, "--all and --data need --rules");
    }
    request.network = names[0];
    return request;
}

// The centres of one variable's membership functions, in order.
struct Variable {
    std::string name;  // "input 2", "output 0"
    std::vector<double> centres;
};

std::vector<Variable> Variables(const std::vector<std::vector<double>>& centres, const char* kind) {
    std::vector<Variable> variables;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        variables.push_back({std::string(kind) + " " + std::to_string(i), centres[i]});
    }
    return variables;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void Warn(const std::string& message) {
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, Printable(message).c_str());
}

// A warning for every centre outside [0, 1] and for every pair of neighbours out of order: the
// triangles are built between neighbouring centres, so an unordered variable's functions are not
// the triangles the CSV describes.
void WarnAboutCentres(const Variable& variable) {
    const std::vector<double>& c = variable.centres;
    for (std::size_t s = 0; s < c.size(); ++s) {
        if (!(c[s] >= 0.0 && c[s] <= 1.0)) {
            Warn(variable.name + ": the centre of function " + std::to_string(s) + " is " +
                 Number(c[s]) + ", outside [0, 1]");
        }
        if (s > 0 && c[s] < c[s - 1]) {
            Warn(variable.name + ": the centres are out of order: function " +
                 std::to_string(s - 1) + " is at " + Number(c[s - 1]) + ", function " +
                 std::to_string(s) + " at " + Number(c[s]));
        }
    }
}

// How many arcs of one weight layer exist, and which of them are trainable.
struct WeightCount {
    long exist = 0;
    long trainable = 0;
    long pruned = 0;
    bool any = false;  // a value seen: the range below holds
    double lowest = 0.0;
    double highest = 0.0;
};

// Weight layer k: the matrix from layer k to layer k + 1. Weight layers 1 and 4 hold one arc per
// membership function, which cannot be pruned; the others hold a weight for every pair of neurons,
// some of which may be pruned (no arc).
WeightCount CountWeights(const Network& network, int weightLayer) {
    WeightCount count;
    const WeightLayer layer = network.Weights(weightLayer);
    const bool membership = weightLayer == 1 || weightLayer == 4;
    for (std::size_t cell = 0; cell < layer.arcs.size(); ++cell) {
        if (layer.arcs[cell] == ArcState::kAbsent) {
            count.pruned += membership ? 0 : 1;
            continue;
        }
        ++count.exist;
        count.trainable += layer.arcs[cell] == ArcState::kTrainable ? 1 : 0;
        const double value = layer.values[cell];
        count.lowest = count.any ? std::min(count.lowest, value) : value;
        count.highest = count.any ? std::max(count.highest, value) : value;
        count.any = true;
    }
    return count;
}

std::string CountText(const WeightCount& count) {
    return std::to_string(count.exist) + " exist, " + std::to_string(count.trainable) +
           " trainable, " + std::to_string(count.exist - count.trainable) + " frozen, " +
           std::to_string(count.pruned) + " pruned";
}

std::string RangeText(const WeightCount& count) {
    return count.any ? "from " + Number(count.lowest) + " to " + Number(count.highest) : "none";
}

std::string Summary(const Network& network,
                    const std::vector<Variable>& inputs,
                    const std::vector<Variable>& outputs) {
    const char* const kLayerNames[] = {"inputs", "conditions", "rules", "actions", "outputs"};
    const std::vector<int> sizes = network.LayerSizes();
    std::string text = "layers:";
    for (int k = 1; k <= 5; ++k) {
        text += std::string(k > 1 ? ", " : " ") + kLayerNames[k - 1] + " " +
                std::to_string(sizes[static_cast<std::size_t>(k)]);
    }
    text += "\n";
    for (const std::vector<Variable>* group : {&inputs, &outputs}) {
        for (const Variable& variable : *group) {
            text += variable.name + ": " + std::to_string(variable.centres.size()) +
                    " membership functions, centres";
            for (double centre : variable.centres) {
                text += " " + Number(centre);
            }
            text += "\n";
        }
    }
    text += "rules: " + std::to_string(sizes[3]) + "\n";

    const char* const kWeightNames[] = {"input centres", "rule weights", "action weights",
                                        "output centres"};
    WeightCount counts[4];
    WeightCount total;
    for (int k = 1; k <= 4; ++k) {
        counts[k - 1] = CountWeights(network, k);
        total.exist += counts[k - 1].exist;
        total.trainable += counts[k - 1].trainable;
        total.pruned += counts[k - 1].pruned;
    }
    text += "weights: " + CountText(total) + "\n";
    for (int k = 0; k < 4; ++k) {
        text += std::string("  ") + kWeightNames[k] + ": " + CountText(counts[k]) + "\n";
    }
    text += "rule weights: " + RangeText(counts[1]) + "\n";
    text += "action weights: " + RangeText(counts[2]) + "\n";
    return text;
}

// A number with 17 significant digits, which reads back to the same double.
std::string Exact(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// value of the scaling's column (the inputs first, then the targets) in the column's own units.
double OwnUnits(const Scaling& scaling, std::size_t column, double value) {
    const auto inputs = static_cast<std::size_t>(scaling.Inputs());
    const bool target = column >= inputs;
    const std::size_t at = target ? column - inputs : column;
    std::vector<double> row(target ? static_cast<std::size_t>(scaling.Targets()) : inputs, 0.0);
    row[at] = value;
    return (target ? scaling.UnscaleOutputs(row) : scaling.UnscaleInputs(row))[at];
}

// A CSV field: name as it is, or quoted (quotes doubled) when it holds a comma, a quote or a line
// end.
std::string CsvField(const std::string& name) {
    if (name.find_first_of(",\"\r\n") == std::string::npos) {
        return name;
    }
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// One line per membership function; the feet of an input's function are its neighbours'
// centres, as MembershipDegree uses them. With a carried scaling, the values are in the data's
// own units and each line ends with the variable's name.
std::string MfsText(const std::vector<Variable>& inputs,
                    const std::vector<Variable>& outputs,
                    const std::optional<Scaling>& scaling) {
    std::string text = std::string("variable,number,function,kind,left,centre,right") +
                       (scaling ? ",name" : "") + "\n";
    // Column column's value in its own units, or as it is without a scaling.
    const auto value = [&](std::size_t column, double x) {
        return Exact(scaling ? OwnUnits(*scaling, column, x) : x);
    };
    const auto name = [&](std::size_t column) {
        return scaling ? "," + CsvField(scaling->columns[column].name) : std::string();
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::vector<double>& c = inputs[i].centres;
        for (std::size_t s = 0; s < c.size(); ++s) {
            const bool first = s == 0;
            const bool last = s + 1 == c.size();
            text += "input," + std::to_string(i) + "," + std::to_string(s) + "," +
                    (first  ? "left"
                     : last ? "right"
                            : "triangle") +
                    "," + (first ? "" : value(i, c[s - 1])) + "," + value(i, c[s]) + "," +
                    (last ? "" : value(i, c[s + 1])) + name(i) + "\n";
        }
    }
    const std::size_t firstOutput = inputs.size();
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        const std::vector<double>& c = outputs[o].centres;
        for (std::size_t s = 0; s < c.size(); ++s) {
            text += "output," + std::to_string(o) + "," + std::to_string(s) + ",singleton,," +
                    value(firstOutput + o, c[s]) + "," + name(firstOutput + o) + "\n";
        }
    }
    return text;
}

// The span of a variable's centres.
void Span(const Variable& variable, double* lowest, double* highest) {
    *lowest = *std::min_element(variable.centres.begin(), variable.centres.end());
    *highest = *std::max_element(variable.centres.begin(), variable.centres.end());
}

// "1 input", "2 inputs".
std::string Count(int count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The grid of the response surface, recalled with the network's own forward pass.
std::string SurfaceText(const Network& network,
                        const std::vector<Variable>& inputs,
                        const Request& r) {
    const std::optional<Scaling> scaling = network.CarriedScaling();
    // The inputs that have membership functions and that the input layer feeds (a network file
    // can name more of them than the input layer has; its recall then fails with a report).
    const std::size_t numValues = static_cast<std::size_t>(network.Inputs());
    const int numInputs = static_cast<int>(std::min(inputs.size(), numValues));
    const int numOutputs = network.Outputs();
    for (int input : {r.first, r.second}) {
        if (input >= numInputs) {
            throw ProgramError("--inputs: the network has no input " + std::to_string(input) +
                               " (it has " + Count(numInputs, "input") + ")");
        }
    }
    if (r.output >= numOutputs) {
        throw ProgramError("--output: the network has no output " + std::to_string(r.output) +
                           " (it has " + Count(numOutputs, "output") + ")");
    }
    std::vector<double> values(numValues, 0.0);
    for (int i = 0; i < numInputs; ++i) {
        double lowest = 0.0;
        double highest = 0.0;
        Span(inputs[static_cast<std::size_t>(i)], &lowest, &highest);
        values[static_cast<std::size_t>(i)] = lowest + (highest - lowest) / 2.0;
    }
    double lo[2];
    double hi[2];
    Span(inputs[static_cast<std::size_t>(r.first)], &lo[0], &hi[0]);
    Span(inputs[static_cast<std::size_t>(r.second)], &lo[1], &hi[1]);
    // The grid's points row by row, recalled in one call; each output is the network's own
    // forward pass on its row.
    std::vector<double> grid;
    for (int a = 0; a < r.steps; ++a) {
        for (int b = 0; b < r.steps; ++b) {
            values[static_cast<std::size_t>(r.first)] = lo[0] + (hi[0] - lo[0]) * a / (r.steps - 1);
            values[static_cast<std::size_t>(r.second)] =
                lo[1] + (hi[1] - lo[1]) * b / (r.steps - 1);
            grid.insert(grid.end(), values.begin(), values.end());
        }
    }
    const std::vector<double> outputs = network.Predict(grid.data(), grid.size() / numValues);
    std::string text = "in" + std::to_string(r.first) + ",in" + std::to_string(r.second) + ",out" +
                       std::to_string(r.output) + "\n";
    const auto first = static_cast<std::size_t>(r.first);
    const auto second = static_cast<std::size_t>(r.second);
    const std::size_t output = static_cast<std::size_t>(scaling ? scaling->Inputs() : 0) +
                               static_cast<std::size_t>(r.output);
    if (scaling) {
        // The data's names over the grid in their own units.
        text = CsvField(scaling->columns[first].name) + "," +
               CsvField(scaling->columns[second].name) + "," +
               CsvField(scaling->columns[output].name) + "\n";
    }
    const auto value = [&](std::size_t column, double x) {
        return Exact(scaling ? OwnUnits(*scaling, column, x) : x);
    };
    std::size_t point = 0;
    for (int a = 0; a < r.steps; ++a) {
        for (int b = 0; b < r.steps; ++b, ++point) {
            const double* row = grid.data() + point * numValues;
            text += value(first, row[r.first]) + "," + value(second, row[r.second]) + "," +
                    value(output, outputs[point * static_cast<std::size_t>(numOutputs) +
                                          static_cast<std::size_t>(r.output)]) +
                    "\n";
        }
        text += "\n";
    }
    return text;
}

// The rules, one line each (with --all the weak ones too, with their weights).
std::string RulesText(const Network& network, const Request& request) {
    std::optional<DataSet> data;
    if (!request.data.empty()) {
        data = DataSet::Load(request.data, network.Outputs());
        if (const std::optional<Scaling> scaling = network.CarriedScaling()) {
            const long outside = scaling->Apply(*data);
            if (outside > 0) {
                Warn(request.data + ": " + std::to_string(outside) +
                     (outside == 1 ? " value lies" : " values lie") +
                     " outside the range of the scaling the network carries");
            }
        }
    }
    std::string text;
    for (const Rule& rule : ReadRules(network, data ? &*data : nullptr)) {
        if (!rule.weak || request.all) {
            text += DescribeRule(network, rule, rule.weak) + "\n";
        }
    }
    return text;
}

void CheckDestinations(const Request& request) {
    for (const std::string* file : {&request.mfs, &request.surface}) {
        if (!file->empty()) {
            CheckWritable(*file);
        }
    }
}

}  // namespace

int ShowRuvoMain(int argc, const char* const* argv) {
    const Request request = ParseArguments(argc, argv);
    if (request.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (request.version) {
        std::printf("ShowRuvo %s\n", RUVO_VERSION);
        return 0;
    }
    CheckDistinctFiles({{request.network, "the network file"}, {request.data, "the --data file"}},
                       {{request.mfs, "the --mfs file"}, {request.surface, "the --surface file"}});

    const Network network = Network::Load(request.network);
    const std::vector<Variable> inputs = Variables(network.InputCentres(), "input");
    CheckDestinations(request);
    const std::vector<Variable> outputs = Variables(network.OutputCentres(), "output");
    for (const std::vector<Variable>* group : {&inputs, &outputs}) {
        for (const Variable& variable : *group) {
            WarnAboutCentres(variable);
        }
    }
    const std::string summary =
        request.rules ? RulesText(network, request) : Summary(network, inputs, outputs);
    // Both texts first, so that a recall that fails leaves neither file written.
    const std::string surface =
        request.surface.empty() ? "" : SurfaceText(network, inputs, request);
    if (!request.mfs.empty()) {
        SaveText(request.mfs, MfsText(inputs, outputs, network.CarriedScaling()));
    }
    if (!request.surface.empty()) {
        SaveText(request.surface, surface);
    }
    if (std::fputs(summary.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        throw ProgramError(std::string("standard output: ") + std::strerror(errno));
    }
    return 0;
}

}  // namespace ruvo
