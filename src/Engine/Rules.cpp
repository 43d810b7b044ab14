// Reading a network's rules (ruvo/rules.h): antecedents and terms from the rule weights,
// consequents from the action layer and the defuzzification fed one rule alone, strengths from the
// rule layer's activations.

#include "ruvo/rules.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Access.h"
#include "Engine/Scaling.h"
#include "NeuralNets/TPrunedConnections.h"
#include "ruvo/data.h"
#include "ruvo/network.h"

namespace ruvo {

namespace {

// The grid of centres is sampled beyond this many combinations.
constexpr std::size_t kMaxGridPoints = 4096;

// Indices into the engine's layers. SumOfActivations recalls layers 0 through kRuleLayer for each
// row, and Consequents sets kRuleLayer by hand, then recalls from kActionLayer to the last layer.
constexpr int kRuleLayer = 3;
constexpr int kActionLayer = 4;

// The rule layer's activations on rows (count rows of the network's inputs), summed per rule.
std::vector<double> SumOfActivations(const Network& network,
                                     const std::vector<double>& rows,
                                     std::size_t count) {
    // inputs is the stride of rows: row r starts at rows.data() + r * inputs, so rows must hold
    // count * inputs values.
    const auto inputs = static_cast<std::size_t>(network.Inputs());
    const auto rules = static_cast<std::size_t>(network.Rules());
    std::vector<double> sums(rules, 0.0);
    // The layers are recalled on copy, a TRuvo built from the network's engine object, not on
    // network, which is const here.
    Guarded("", [&] {
        TRuvo copy(EngineAccess::Of(network));
        const HeldPrunedFlags held(&copy);
        for (std::size_t r = 0; r < count; ++r) {
            // The layers up to the rules, in the order the network's own recall takes them.
            for (int k = 0; k <= kRuleLayer; ++k) {
                // The same row pointer is handed to every layer up to the rule layer. After this
                // pass, the rule layer's activations are that row's firing strength for each rule.
                copy.layers[k]->Recall(rows.data() + r * inputs);
            }
            for (std::size_t rule = 0; rule < rules; ++rule) {
                // These are totals over rows; ReadRules divides them by count. For example,
                // activations 0.2 and 0.6 on two rows sum to 0.8, a strength of 0.4.
                sums[rule] += copy.layers[kRuleLayer]->activations[rule];
            }
        }
    });
    return sums;
}

// One row per point of the grid of input centres, or kMaxGridPoints of them drawn with a fixed
// generator when the grid is larger.
std::vector<double> CentreGrid(const std::vector<std::vector<double>>& centres,
                               std::size_t* count) {
    // points becomes the product of the inputs' function counts. For three inputs of five
    // functions: 1, 5, 25, 125, a full grid of 125 rows. For six inputs of five, 3125 passes the
    // check against 4096 / 5 = 819, so 4096 rows are sampled.
    std::size_t points = 1;
    bool sampled = false;
    for (const std::vector<double>& variable : centres) {
        // Testing against the quotient avoids overflowing points * size. The max with 1 keeps an
        // input without functions from dividing by zero; ReadRules rejects such networks before
        // calling.
        if (points > kMaxGridPoints / std::max<std::size_t>(variable.size(), 1)) {
            sampled = true;
            break;
        }
        points *= variable.size();
    }
    if (sampled) {
        points = kMaxGridPoints;
    }
    std::vector<double> rows;
    rows.reserve(points * centres.size());
    // A fixed seed gives the same sampled rows, and so the same strengths, on every call.
    std::uint64_t state = 20250101;
    for (std::size_t p = 0; p < points; ++p) {
        std::size_t rest = p;  // the point's number in mixed radix, the last input fastest
        std::vector<double> row(centres.size());
        // The inputs are walked from last to first, so the last input's digit comes off first. For
        // sizes {2, 3} and p = 4: input 1 picks 4 % 3 = 1 and rest becomes 1; input 0 picks 1 % 2
        // = 1.
        for (std::size_t i = centres.size(); i-- > 0;) {
            const std::size_t size = centres[i].size();
            std::size_t pick = 0;
            if (sampled) {
                // This is a linear congruential step. Its high bits, taken modulo the input's
                // size, pick a centre independently for each input, so sampled points may repeat.
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                pick = static_cast<std::size_t>((state >> 33) % size);
            } else {
                pick = rest % size;
                rest /= size;
            }
            row[i] = centres[i][pick];
        }
        rows.insert(rows.end(), row.begin(), row.end());
    }
    *count = points;
    return rows;
}

// What each output is when rule r's activation is 1 and every other rule's 0: rows of outputs.
std::vector<std::vector<double>> Consequents(const Network& network) {
    const int rules = network.Rules();
    const int outputs = network.Outputs();
    std::vector<std::vector<double>> result;
    Guarded("", [&] {
        TRuvo copy(EngineAccess::Of(network));
        const HeldPrunedFlags held(&copy);
        // The layers below the rule layer are zeroed. Only the rule layer, set below, and the
        // layers from the action layer on are used here.
        for (int k = 0; k < kRuleLayer; ++k) {
            std::fill(copy.layers[k]->activations,
                      copy.layers[k]->activations + copy.layers[k]->numNeurons, 0.0);
        }
        TBasicLayer* ruleLayer = copy.layers[kRuleLayer];
        for (int r = 0; r < rules; ++r) {
            // Each rule in turn becomes the only active rule: a one-hot rule layer.
            std::fill(ruleLayer->activations, ruleLayer->activations + rules, 0.0);
            ruleLayer->activations[r] = 1.0;
            // No input row is passed. These layers compute from the rule layer set above.
            for (int k = kActionLayer; k < copy.numLayers; ++k) {
                copy.layers[k]->Recall(nullptr);
            }
            // These are values in the network's scaled units; ReadRules unscales them when a
            // scaling is carried.
            const double* out = copy.layers[copy.outLayer]->activations;
            result.emplace_back(out, out + outputs);
        }
    });
    return result;
}

// Four significant digits: 0.123456 prints as "0.1235".
std::string Short(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

// Two decimals: 0.456 prints as "0.46".
std::string Fixed2(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A pruned arc shows as "-", so it is not mistaken for a weight of zero.
std::string Weight(double value, ArcState arc) {
    return arc == ArcState::kAbsent ? "-" : Short(value);
}

// The rank of function f by its centre among its input's centres (ties by number).
int Rank(const std::vector<double>& centres, std::size_t f) {
    // Counts the centres below f, plus equal ones with a lower number, so every rank in 0..size-1
    // occurs once. For centres {0.5, 0.1, 0.5}: f = 2 has rank 2, f = 0 has rank 1.
    int rank = 0;
    for (std::size_t g = 0; g < centres.size(); ++g) {
        rank += centres[g] < centres[f] || (centres[g] == centres[f] && g < f) ? 1 : 0;
    }
    return rank;
}

// Input i can index the columns directly because inputs come first. Without a scaling or a name,
// the text is "input i".
std::string InputName(const std::optional<Scaling>& scaling, int input) {
    if (scaling && !scaling->columns[static_cast<std::size_t>(input)].name.empty()) {
        return scaling->columns[static_cast<std::size_t>(input)].name;
    }
    return "input " + std::to_string(input);
}

// Outputs follow the inputs among the scaling's columns, so output o is column Inputs() + o.
std::string OutputName(const std::optional<Scaling>& scaling, int output) {
    if (scaling) {
        const ScalingColumn& column =
            scaling->columns[static_cast<std::size_t>(scaling->Inputs() + output)];
        if (!column.name.empty()) {
            return column.name;
        }
    }
    return "output " + std::to_string(output);
}

}  // namespace

// position is a function's rank by centre and count is its input's function count. Counts 2 to 7
// use the table: (2, 5) gives "medium". Any other count or position gives a generic form: (0, 8)
// gives "level 1 of 8".
std::string RuleTermName(int position, int count) {
    static const std::vector<std::vector<const char*>> kNames = {
        {"low", "high"},
        {"low", "medium", "high"},
        {"very low", "low", "high", "very high"},
        {"very low", "low", "medium", "high", "very high"},
        {"very low", "low", "medium low", "medium high", "high", "very high"},
        {"very low", "low", "medium low", "medium", "medium high", "high", "very high"}};
    if (count >= 2 && count <= 7 && position >= 0 && position < count) {
        return kNames[static_cast<std::size_t>(count - 2)][static_cast<std::size_t>(position)];
    }
    return "level " + std::to_string(position + 1) + " of " + std::to_string(count);
}

std::vector<Rule> ReadRules(const Network& network, const DataSet* data) {
    // Weights(2) holds the arcs from every membership function (condition) to every rule,
    // row-major by source. Weights(3) holds the arcs from rules to the action layer.
    const std::vector<std::vector<double>> centres = network.InputCentres();
    const WeightLayer conditionArcs = network.Weights(2);
    const WeightLayer actionArcs = network.Weights(3);
    const std::optional<Scaling> scaling = network.CarriedScaling();
    const int numRules = network.Rules();
    const int numOutputs = network.Outputs();
    // conditions counts the membership functions over all inputs. It must equal the condition
    // arcs' source count, so each input's weights sit together in function order.
    std::size_t conditions = 0;
    bool everyInputHasFunctions = true;
    for (const std::vector<double>& variable : centres) {
        conditions += variable.size();
        everyInputHasFunctions = everyInputHasFunctions && !variable.empty();
    }
    if (!everyInputHasFunctions || static_cast<int>(centres.size()) != network.Inputs() ||
        conditions != static_cast<std::size_t>(conditionArcs.from)) {
        throw Error(Error::Kind::kFormat,
                    "the network's membership functions are not its conditions");
    }

    std::vector<double> sums;
    std::size_t count = 0;
    // With data, strength is the mean rule activation over its rows; without data, it is the mean
    // over the grid of input centres.
    if (data != nullptr) {
        if (data->Inputs() != network.Inputs()) {
            throw Error(Error::Kind::kData, "the data set has " + std::to_string(data->Inputs()) +
                                                " inputs but the network has " +
                                                std::to_string(network.Inputs()));
        }
        count = static_cast<std::size_t>(data->Rows());
        sums = SumOfActivations(network, data->InputValues(), count);
    } else {
        const std::vector<double> grid = CentreGrid(centres, &count);
        sums = SumOfActivations(network, grid, count);
    }
    const std::vector<std::vector<double>> consequents = Consequents(network);

    std::vector<Rule> rules;
    for (int r = 0; r < numRules; ++r) {
        Rule rule;
        rule.number = r;
        // An empty data set gives strength 0 instead of dividing by zero.
        rule.strength = count > 0 ? sums[static_cast<std::size_t>(r)] / count : 0.0;
        for (int c = 0; c < conditionArcs.from; ++c) {
            // Row-major cell for source c and rule r: c * to + r.
            const std::size_t cell = static_cast<std::size_t>(c) * conditionArcs.to + r;
            rule.conditionWeights.push_back(conditionArcs.values[cell]);
            rule.conditionArcs.push_back(conditionArcs.arcs[cell]);
        }
        for (int a = 0; a < actionArcs.to; ++a) {
            // Row-major cell for rule r and target a: r * to + a.
            const std::size_t cell = static_cast<std::size_t>(r) * actionArcs.to + a;
            rule.actionWeights.push_back(actionArcs.values[cell]);
            rule.actionArcs.push_back(actionArcs.arcs[cell]);
        }
        // Each input's influence and the function of its largest weight.
        std::vector<RuleCondition> candidates;
        // first is the offset of input i's first function in conditionWeights; it advances by each
        // input's function count.
        std::size_t first = 0;
        double largest = 0.0;
        for (std::size_t i = 0; i < centres.size(); ++i) {
            const std::size_t size = centres[i].size();
            const auto begin = rule.conditionWeights.begin() + static_cast<std::ptrdiff_t>(first);
            const auto end = begin + static_cast<std::ptrdiff_t>(size);
            // max_element returns the first of equal maxima, so ties go to the lower function
            // number.
            const auto top = std::max_element(begin, end);
            RuleCondition condition;
            condition.input = static_cast<int>(i);
            condition.function = static_cast<int>(top - begin);
            // Influence is the spread of the rule's weights over this input's functions. An input
            // with equal weights on all its functions has influence 0.
            condition.influence = *top - *std::min_element(begin, end);
            condition.term =
                RuleTermName(Rank(centres[i], static_cast<std::size_t>(condition.function)),
                             static_cast<int>(size));
            condition.centre = centres[i][static_cast<std::size_t>(condition.function)];
            if (scaling) {
                condition.centre = UnscaleValue(scaling->columns[i], condition.centre);
            }
            largest = std::max(largest, condition.influence);
            candidates.push_back(condition);
            first += size;
        }
        for (const RuleCondition& condition : candidates) {
            // A condition needs both the absolute minimum and half the rule's largest influence.
            // For influences 0.8, 0.5 and 0.3 the cut is 0.4, so 0.3 is dropped.
            if (condition.influence >= kRuleMinInfluence && condition.influence >= 0.5 * largest) {
                rule.conditions.push_back(condition);
            }
        }
        // A stable sort keeps inputs in order where influences tie.
        std::stable_sort(rule.conditions.begin(), rule.conditions.end(),
                         [](const RuleCondition& a, const RuleCondition& b) {
                             return a.influence > b.influence;
                         });
        rule.weak = rule.conditions.empty();
        rule.consequent = consequents[static_cast<std::size_t>(r)];
        // The class is picked from the consequents before they are unscaled; ties go to the first
        // output.
        if (scaling && !scaling->classes.empty()) {
            rule.favouredClass =
                static_cast<int>(std::max_element(rule.consequent.begin(), rule.consequent.end()) -
                                 rule.consequent.begin());
        }
        if (scaling) {
            for (int o = 0; o < numOutputs; ++o) {
                rule.consequent[static_cast<std::size_t>(o)] =
                    UnscaleValue(scaling->columns[static_cast<std::size_t>(scaling->Inputs() + o)],
                                 rule.consequent[static_cast<std::size_t>(o)]);
            }
        }
        rules.push_back(std::move(rule));
    }
    // Strongest rules come first; equal strengths keep rule number order.
    std::stable_sort(rules.begin(), rules.end(),
                     [](const Rule& a, const Rule& b) { return a.strength > b.strength; });
    return rules;
}

// Produces text such as "rule 2: IF x is high (3.5) THEN y is about 4.2 (strength 0.31)". With
// weights set, one line per input and per output follows, listing the rule's weights.
std::string DescribeRule(const Network& network, const Rule& rule, bool weights) {
    const std::optional<Scaling> scaling = network.CarriedScaling();
    std::string text = "rule " + std::to_string(rule.number) + ": ";
    if (rule.weak) {
        text += "weak (no input moves it by " + Short(kRuleMinInfluence) + " or more)";
    } else {
        text += "IF";
        for (std::size_t k = 0; k < rule.conditions.size(); ++k) {
            const RuleCondition& condition = rule.conditions[k];
            text += std::string(k > 0 ? " AND " : " ") + InputName(scaling, condition.input) +
                    " is " + condition.term + " (" + Short(condition.centre) + ")";
        }
    }
    text += " THEN ";
    // A nonnegative favouredClass is an index into scaling->classes. ReadRules sets it only when
    // the carried scaling lists classes.
    if (rule.favouredClass >= 0) {
        text += "class is " + scaling->classes[static_cast<std::size_t>(rule.favouredClass)] +
                " (" + Fixed2(rule.consequent[static_cast<std::size_t>(rule.favouredClass)]) + ")";
    } else {
        for (std::size_t o = 0; o < rule.consequent.size(); ++o) {
            text += std::string(o > 0 ? ", " : "") + OutputName(scaling, static_cast<int>(o)) +
                    " is about " + Short(rule.consequent[o]);
        }
    }
    text += " (strength " + Fixed2(rule.strength) + ")";
    if (!weights) {
        return text;
    }
    const std::vector<std::vector<double>> inputCentres = network.InputCentres();
    // c walks every input's functions in the order ReadRules stored conditionWeights, so the
    // network's centres must still match the rule's.
    std::size_t c = 0;
    for (std::size_t i = 0; i < inputCentres.size(); ++i) {
        text += "\n    weights from " + InputName(scaling, static_cast<int>(i)) + ":";
        for (std::size_t f = 0; f < inputCentres[i].size(); ++f, ++c) {
            text +=
                std::string(f > 0 ? "," : "") + " " +
                RuleTermName(Rank(inputCentres[i], f), static_cast<int>(inputCentres[i].size())) +
                " " + Weight(rule.conditionWeights[c], rule.conditionArcs[c]);
        }
    }
    const std::vector<std::vector<double>> outputCentres = network.OutputCentres();
    // a walks every output's functions in turn and indexes actionWeights, one per action-layer
    // target.
    std::size_t a = 0;
    for (std::size_t o = 0; o < outputCentres.size(); ++o) {
        text += "\n    weights to " + OutputName(scaling, static_cast<int>(o)) + ":";
        for (std::size_t f = 0; f < outputCentres[o].size(); ++f, ++a) {
            text +=
                std::string(f > 0 ? "," : "") + " " +
                RuleTermName(Rank(outputCentres[o], f), static_cast<int>(outputCentres[o].size())) +
                " " + Weight(rule.actionWeights[a], rule.actionArcs[a]);
        }
    }
    return text;
}

}  // namespace ruvo
