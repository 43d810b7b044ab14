// CreateRuvo's run: writes a new fuzzy network file, ready to be trained by TrainRuvo.
//
// The network is built from a layout (inputs with their membership-function counts, rules,
// outputs with theirs), its rule weights are drawn from a range with the program's random
// generator started at a seed (1 unless --seed says otherwise, so the same command always writes
// the same file), the membership-function centres are spaced evenly over [0, 1], and the file is
// written atomically. With --from-data the engine lays the network out from the rows of a data
// set instead (ruvo/fromdata.h).

#include "apps/CreateNetwork.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "apps/CommandLine.h"
#include "apps/Report.h"
#include "ruvo/data.h"
#include "ruvo/files.h"
#include "ruvo/fromdata.h"
#include "ruvo/network.h"
#include "ruvo/scaling.h"
#include "ruvo/text.h"

namespace ruvo {
namespace {

// Printed for --help; the option checks below enforce the rules it states.
const char kUsage[] =
    "Usage: CreateRuvo --inputs N --input-mfs LIST --rules N [--outputs N] --output-mfs LIST\n"
    "                  [--min X] [--max Y] --output FILE\n"
    "                  [--seed N]\n"
    "       CreateRuvo --from-data DATA [--outputs K] [--scaling S] [--mfs N|auto]\n"
    "                  [--spacing quantiles|even] [--output-mfs N] [--rules N]\n"
    "                  [--max-weights N] [--seed N] --output FILE\n"
    "       CreateRuvo --help | --version\n"
    "\n"
    "Writes a new fuzzy network with N inputs and outputs, the given numbers of membership\n"
    "functions, and a rule layer of the given size. The condition-to-rule and rule-to-action\n"
    "weights are drawn from [X, Y) (default -0.5 and 0.5; X = Y sets them all to X); the\n"
    "membership-function centres are spaced evenly over [0, 1].\n"
    "\n"
    "With --from-data the network is laid out from the rows of DATA (CSV or a data-set file):\n"
    "the centres at the data's quantiles, a bias rule, one rule per input function and rules\n"
    "for the combinations of functions the rows hold most often, added while the trainable\n"
    "weights stay within the number of rows (and all weights within --max-weights), and\n"
    "starting weights that point each rule at its rows' targets.\n"
    "\n"
    "  --inputs N        number of inputs (at least 1)\n"
    "  --input-mfs LIST  membership functions per input: one number for every input, or a\n"
    "                    comma-separated list with one number per input (each at least 2)\n"
    "  --rules N         number of rules (at least 1); with --from-data the most rules\n"
    "  --outputs N       number of outputs (at least 1, default 1); with --from-data the\n"
    "                    target columns of a CSV file DATA\n"
    "  --output-mfs LIST membership functions per output, as for --input-mfs (--from-data:\n"
    "                    one number, default 5)\n"
    "  --min X, --max Y  range of the initial rule weights\n"
    "  --seed N          seed of the random weights (0 to 4294967295, default 1); with\n"
    "                    --from-data, of the validation split of --mfs auto\n"
    "  --from-data DATA  lays the network out from the rows of DATA\n"
    "  --scaling S       scales DATA with the scaling file S first (RuvoData scale --fit),\n"
    "                    and the network carries S; without it DATA must be scaled to\n"
    "                    [0, 1] already\n"
    "  --mfs N|auto      membership functions per input of a network from data (default 3);\n"
    "                    auto trains networks with 2, 3 and 5, their centres at quantiles\n"
    "                    and evenly spaced, on 80 % of DATA's rows and takes the smallest\n"
    "                    whose error on the other 20 % is within 2 % of the lowest\n"
    "  --spacing WHERE   the inner centres of the inputs: quantiles (the default for a count\n"
    "                    N) or even; with --mfs auto only WHERE is tried\n"
    "  --max-weights N   the most weights of a network from data, centres and frozen arcs\n"
    "                    included, as ShowRuvo counts them (default: no limit but the rows)\n"
    "  --output FILE     network file to write (also -o FILE)\n"
    "  --help, -h        this text\n"
    "  --version         the program's version\n"
    "\n"
    "Every option takes its value as the next argument or after '=' (--rules=16).\n"
    "\n"
    "Examples: CreateRuvo --inputs 4 --input-mfs 3 --rules 16 --output-mfs 5 --output start.wgt\n"
    "          CreateRuvo --from-data train.csv --scaling s.txt --mfs auto --output start.wgt\n";

// Largest layer this tool builds; far beyond any practical fuzzy system, and small enough that
// the weight matrices always fit in memory.
constexpr long kMaxNeurons = 10000;
// Bound on the arcs between any two layers, and the largest value --max-weights accepts.
constexpr long kMaxWeights = 10000000;

// What the command line asks for. The value -1 marks --inputs and --rules as not given, which the
// kRequired check relies on. --outputs defaults to 1 and --seed to 1; maxWeights stays 0 when
// --max-weights is absent and is passed on as is.
struct Layout {
    long inputs = -1;
    std::string inputMfs;
    long rules = -1;
    long outputs = 1;
    std::string outputMfs;
    double min = -0.5;
    double max = 0.5;
    std::string output;
    long seed = 1;
    std::string fromData;
    std::string scaling;
    std::string mfs;
    std::string spacing;
    long maxWeights = 0;
    std::vector<std::string> given;  // the options given, in order
};

// A mistake on the command line: reported with a pointer to the help.
ProgramError UsageError(const std::string& message) {
    return ruvo::UsageError("CreateRuvo", message);
}

// Expands "3" or "3,2,4" to one count per item; every count must be at least 2.
std::vector<int> ParseCounts(const std::string& text, long items, const char* flag) {
    // The text is split at each ','. An empty text yields no parts and is refused below; a
    // trailing comma yields no empty part, so "3," reads as "3", while "3,,4" hands ParseLong an
    // empty part.
    std::vector<long> listed;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ',')) {
        long value = 0;
        if (!ParseLong(part, &value)) {
            throw UsageError(std::string(flag) + ": '" + part + "' is not a whole number");
        }
        listed.push_back(value);
    }
    if (listed.empty()) {
        throw UsageError(std::string(flag) + " needs a number or a comma-separated list");
    }
    // A single count is repeated for every item, so "3" with 4 items gives {3, 3, 3, 3}; "3,2" for
    // 4 items is refused.
    if (listed.size() != 1 && static_cast<long>(listed.size()) != items) {
        throw UsageError(std::string(flag) + " lists " + std::to_string(listed.size()) +
                         " counts for " + std::to_string(items) + " items");
    }
    long total = 0;
    std::vector<int> counts;
    for (long i = 0; i < items; ++i) {
        const long value = listed.size() == 1 ? listed[0] : listed[static_cast<std::size_t>(i)];
        if (value < 2) {
            throw UsageError(std::string(flag) + ": every count must be at least 2 (got " +
                             std::to_string(value) + ")");
        }
        // The running total bounds the sum of all counts, so "6000,6000" is refused even though
        // each count alone is small enough. That also keeps each value within int for the cast
        // below.
        total += value;
        if (value > kMaxNeurons || total > kMaxNeurons) {
            throw UsageError(std::string(flag) + ": more than " + std::to_string(kMaxNeurons) +
                             " membership functions in all");
        }
        counts.push_back(static_cast<int>(value));
    }
    return counts;
}

// What the command line asks for.
enum class Request { kCreate, kCreateFromData, kHelp, kVersion };

// Canonical names make a given -o count as --output.
bool Given(const Layout& layout, const char* flag) {
    for (const std::string& seen : layout.given) {
        if (CanonicalFlag(seen) == flag) {
            return true;
        }
    }
    return false;
}

// The checks of a network made from data: the data give the inputs and their centres, so the
// options of the layout that would set them are refused.
Request CheckFromData(const Layout& layout) {
    // --outputs, --output-mfs, --rules and --seed remain allowed with --from-data, each with its
    // own meaning there.
    for (const char* flag : {"--inputs", "--input-mfs", "--min", "--max"}) {
        if (Given(layout, flag)) {
            throw UsageError(std::string(flag) + " does not go with --from-data: the data give " +
                             "the inputs and the starting weights");
        }
    }
    if (layout.output.empty()) {
        throw UsageError("--output is required");
    }
    // --rules is checked only when given, since its default of -1 leaves the rule count to the
    // engine.
    if (Given(layout, "--rules") && (layout.rules < 1 || layout.rules > kMaxNeurons)) {
        throw UsageError("--rules must be between 1 and " + std::to_string(kMaxNeurons));
    }
    if (layout.outputs < 1 || layout.outputs > kMaxNeurons) {
        throw UsageError("--outputs must be between 1 and " + std::to_string(kMaxNeurons));
    }
    if (Given(layout, "--spacing") && layout.spacing != "quantiles" && layout.spacing != "even") {
        throw UsageError("--spacing: '" + layout.spacing + "' is neither quantiles nor even");
    }
    if (Given(layout, "--max-weights") &&
        (layout.maxWeights < 1 || layout.maxWeights > kMaxWeights)) {
        throw UsageError("--max-weights must be between 1 and " + std::to_string(kMaxWeights));
    }
    return Request::kCreateFromData;
}

// Reads the options into layout; --help and --version end the reading at once. An option's value
// is the next argument or, written --option=value, the text after the first '='.
Request ParseArguments(int argc, const char* const* argv, Layout* layout) {
    std::vector<std::string> seen;  // the options given so far
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return Request::kHelp;
        }
        if (arg == "--version") {
            return Request::kVersion;
        }
        // Unlike ReadCommandLine, this parser takes no names: every argument must be an option.
        // "-" passes this test but then fails as an unknown option.
        if (arg.rfind("-", 0) != 0) {
            throw UsageError("unexpected argument " + arg);
        }
        std::string flag;
        std::string value;
        // SplitOption consumes the value argument, if any, so i moves past it.
        SplitOption(argc, argv, &i, &flag, &value);
        // The value is stored first and the checks follow in a set order: unknown option, empty
        // value, repetition, bad number. "--rules" given last on the line therefore reports "needs
        // a value" rather than "not a valid number".
        bool ok = true;
        if (flag == "--inputs") {
            ok = ParseLong(value, &layout->inputs);
        } else if (flag == "--input-mfs") {
            layout->inputMfs = value;
        } else if (flag == "--rules") {
            ok = ParseLong(value, &layout->rules);
        } else if (flag == "--outputs") {
            ok = ParseLong(value, &layout->outputs);
        } else if (flag == "--output-mfs") {
            layout->outputMfs = value;
        } else if (flag == "--min") {
            ok = ParseDouble(value, &layout->min);
        } else if (flag == "--max") {
            ok = ParseDouble(value, &layout->max);
        } else if (flag == "--output" || flag == "-o") {
            layout->output = value;
        } else if (flag == "--seed") {
            ok = ParseLong(value, &layout->seed);
        } else if (flag == "--from-data") {
            layout->fromData = value;
        } else if (flag == "--scaling") {
            layout->scaling = value;
        } else if (flag == "--mfs") {
            layout->mfs = value;
        } else if (flag == "--spacing") {
            layout->spacing = value;
        } else if (flag == "--max-weights") {
            ok = ParseLong(value, &layout->maxWeights);
        } else {
            throw UsageError("unknown option " + flag);
        }
        if (value.empty()) {
            throw UsageError(flag + " needs a value");
        }
        // seen is checked before the flag is added, so the second occurrence is the one refused.
        RefuseRepeated("CreateRuvo", seen, flag);
        seen.push_back(flag);
        if (!ok) {
            throw UsageError(flag + ": '" + value + "' is not a valid number");
        }
    }
    layout->given = seen;
    // Checked for both kinds of request; the range is exactly that of std::uint32_t, so the later
    // casts keep the value.
    if (layout->seed < 0 || layout->seed > 4294967295L) {
        throw UsageError("--seed must be between 0 and 4294967295");
    }
    if (!layout->fromData.empty()) {
        return CheckFromData(*layout);
    }
    // These options only shape a network made from data, so without --from-data they are mistakes
    // rather than ignored.
    for (const char* flag : {"--scaling", "--mfs", "--spacing", "--max-weights"}) {
        if (Given(*layout, flag)) {
            throw UsageError(std::string(flag) + " needs --from-data");
        }
    }
    // The first missing option in this order is the one reported.
    const struct {
        bool missing;
        const char* flag;
    } kRequired[] = {{layout->inputs < 0, "--inputs"},
                     {layout->inputMfs.empty(), "--input-mfs"},
                     {layout->rules < 0, "--rules"},
                     {layout->outputMfs.empty(), "--output-mfs"},
                     {layout->output.empty(), "--output"}};
    for (const auto& required : kRequired) {
        if (required.missing) {
            throw UsageError(std::string(required.flag) + " is required");
        }
    }
    const struct {
        long value;
        const char* flag;
    } kSizes[] = {
        {layout->inputs, "--inputs"}, {layout->rules, "--rules"}, {layout->outputs, "--outputs"}};
    // --outputs is checked here too, although its default of 1 passes.
    for (const auto& size : kSizes) {
        if (size.value < 1 || size.value > kMaxNeurons) {
            throw UsageError(std::string(size.flag) + " must be between 1 and " +
                             std::to_string(kMaxNeurons));
        }
    }
    // Equal bounds are allowed: the usage text says X = Y sets every rule weight to X.
    if (layout->min > layout->max) {
        throw UsageError("--min must not be greater than --max");
    }
    return Request::kCreate;
}

// The number of --mfs: a count of at least 2, or 0 for "auto".
int ParseFunctions(const std::string& text) {
    // An empty text means --mfs was absent, since an empty value was refused while reading; absent
    // gives 3, and "auto" gives 0.
    if (text.empty() || text == "auto") {
        return text.empty() ? 3 : 0;
    }
    long value = 0;
    if (!ParseLong(text, &value) || value < 2 || value > 100) {
        throw UsageError("--mfs: '" + text + "' is neither auto nor a count from 2 to 100");
    }
    return static_cast<int>(value);
}

void CreateFromData(const Layout& layout) {
    DataLayoutOptions options;
    options.functions = ParseFunctions(layout.mfs);
    if (!layout.outputMfs.empty()) {
        // With items 1, only one number is accepted: "5,5" is refused as listing 2 counts for 1
        // item.
        options.outputFunctions = ParseCounts(layout.outputMfs, 1, "--output-mfs").front();
    }
    // rules is positive only when --rules was given, and CheckFromData has already bounded it.
    if (layout.rules > 0) {
        options.maxRules = static_cast<int>(layout.rules);
    }
    if (!layout.spacing.empty()) {
        // CheckFromData has already refused any other spacing, so anything that is not "even" is
        // "quantiles".
        options.spacing =
            layout.spacing == "even" ? CentreSpacing::kEven : CentreSpacing::kQuantiles;
    }
    options.maxWeights = layout.maxWeights;
    options.seed = static_cast<std::uint32_t>(layout.seed);
    CheckDistinctFiles({{layout.fromData, "the data file"}, {layout.scaling, "the scaling file"}},
                       {{layout.output, "the output file"}});
    Scaling scaling;
    if (!layout.scaling.empty()) {
        scaling = Scaling::Load(layout.scaling);
    }
    // With a scaling file and no --outputs, the scaling file gives the target count; otherwise
    // --outputs does, defaulting to 1.
    const int targets = !layout.scaling.empty() && !Given(layout, "--outputs")
                            ? scaling.Targets()
                            : static_cast<int>(layout.outputs);
    DataSet data = DataSet::Read(layout.fromData, targets, DataFileRole{});
    // An explicit --outputs must agree with the number of target columns the data file actually
    // has.
    if (Given(layout, "--outputs") && data.Targets() != layout.outputs) {
        throw ProgramError("--outputs is " + std::to_string(layout.outputs) + " but " +
                           layout.fromData + " has " + std::to_string(data.Targets()) +
                           " target columns");
    }
    if (data.Targets() < 1) {
        throw ProgramError(layout.fromData +
                           " holds no targets: a network is made from rows "
                           "with targets");
    }
    if (!layout.scaling.empty()) {
        scaling.Apply(data, layout.scaling, "");
    } else {
        // The centres of a network made from data lie in [0, 1], where the rows should too.
        for (const std::string& warning : data.ReadingWarnings("--scaling")) {
            std::fprintf(stderr, "CreateRuvo: warning: %s\n", Printable(warning).c_str());
        }
    }
    // Checked before MakeNetwork, which with --mfs auto trains several networks, so that an
    // unwritable output file is reported before that work is done.
    CheckWritable(layout.output);
    Network network = MakeNetwork(data, options);
    if (!layout.scaling.empty()) {
        // The network takes the data in their own units from here on: RecallRuvo, TrainRuvo and
        // ShowRuvo read the scaling from the file.
        network.Carry(scaling);
    }
    network.Save(layout.output);
}

}  // namespace

int CreateRuvoMain(int argc, const char* const* argv) {
    Layout layout;
    // A ProgramError thrown while reading the options leaves this function uncaught.
    switch (ParseArguments(argc, argv, &layout)) {
        case Request::kHelp:
            std::fputs(kUsage, stdout);
            return 0;
        case Request::kVersion:
            std::printf("CreateRuvo %s\n", RUVO_VERSION);
            return 0;
        case Request::kCreateFromData:
            CreateFromData(layout);
            return 0;
        case Request::kCreate:
            break;
    }
    // Parsed only now, because ParseArguments has already bounded --inputs and --outputs, which
    // give the item counts.
    const std::vector<int> inputMfs = ParseCounts(layout.inputMfs, layout.inputs, "--input-mfs");
    const std::vector<int> outputMfs =
        ParseCounts(layout.outputMfs, layout.outputs, "--output-mfs");

    // The condition layer holds one neuron per input membership function and the action layer one
    // per output function.
    long conditions = 0;
    long actions = 0;
    for (int count : inputMfs) {
        conditions += count;
    }
    for (int count : outputMfs) {
        actions += count;
    }
    // Each matrix is checked on its own, and both factors are at most kMaxNeurons, so the products
    // fit in a long. With 4 inputs of 3 functions each, conditions is 12, and 16 rules give 192
    // weights.
    if (conditions * layout.rules > kMaxWeights || layout.rules * actions > kMaxWeights) {
        throw UsageError("more than " + std::to_string(kMaxWeights) +
                         " weights between two layers");
    }

    NetworkLayout shape;
    shape.inputFunctions = inputMfs;
    shape.rules = static_cast<int>(layout.rules);
    shape.outputFunctions = outputMfs;
    shape.minWeight = layout.min;
    shape.maxWeight = layout.max;
    shape.seed = static_cast<std::uint32_t>(layout.seed);
    Network::Create(shape).Save(layout.output);
    return 0;
}

}  // namespace ruvo
