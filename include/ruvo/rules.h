#ifndef RUVO_RULES_H
#define RUVO_RULES_H

// A fuzzy network read as rules a person can check against its weights. Rule neuron r's
// activation is sigmoid(sum over every condition c of w(c, r) * degree(c)), and the degrees of one
// input's membership functions sum to 1, so input i moves the rule's net input only within
// [min over its functions of w, max over its functions of w]: that width is the input's influence
// on the rule, and the function of the largest weight is where the input pushes the rule up most.
//
//   - An antecedent is an input whose influence is at least kRuleMinInfluence and at least half of
//     the largest influence any input has on the rule; its term is its function of the largest
//     weight (a pruned arc weighs 0). A rule without antecedents is weak: no input moves it much.
//   - AND is the sum inside the sigmoid: the rule is most active where all its antecedents hold,
//     and each that fails takes up to its influence off the net input.
//   - The consequent is what the network outputs when this rule's activation is 1 and every
//     other rule's is 0: the action layer and the centre of gravity applied to the rule's action
//     weights. With classes, the rule favours the class of the largest consequent.
//   - The strength is the rule's mean activation over the rows of a data set, or without one over
//     the grid of the input centres (every combination of one centre per input; beyond 4,096
//     combinations, 4,096 of them drawn with a fixed seed).
//
// Terms are named by the rank of the function's centre among its input's centres
// (RuleTermName), and the centres and consequents are in the data's own units when the network
// carries a scaling (ruvo/network.h).
//
// Thread safety: reading rules leaves the network as it was, like Predict.

#include <string>
#include <vector>

#include "ruvo/export.h"
#include "ruvo/network.h"

namespace ruvo {

class DataSet;

// The least influence (the width of an input's weights into a rule) that makes an antecedent.
constexpr double kRuleMinInfluence = 0.5;

// One antecedent: the input is in the term of its function `function`.
struct RuleCondition {
    int input = 0;
    int function = 0;        // among the input's functions, from 0
    std::string term;        // RuleTermName of the function's rank
    double centre = 0.0;     // the function's centre, in the input's units
    double influence = 0.0;  // largest minus smallest weight from the input's functions
};

struct Rule {
    int number = 0;                         // the rule neuron, from 0
    std::vector<RuleCondition> conditions;  // the antecedents, most influential first
    bool weak = false;                      // no antecedent
    std::vector<double> consequent;         // one value per output, in the outputs' units
    int favouredClass = -1;                 // with classes, the output of the largest consequent
    double strength = 0.0;                  // mean activation, from 0 to 1
    std::vector<double> conditionWeights;   // from every condition in order, 0 where pruned
    std::vector<ArcState> conditionArcs;    // the same layout
    std::vector<double> actionWeights;      // to every action in order, 0 where pruned
    std::vector<ArcState> actionArcs;       // the same layout
};

// The name of the function of rank position (from 0, by centre) among count functions: "low",
// "high" for 2; "low", "medium", "high" for 3; "very low", "low", "high", "very high" for 4;
// "very low", "low", "medium", "high", "very high" for 5; "very low", "low", "medium low",
// "medium high", "high", "very high" for 6; "very low", "low", "medium low", "medium",
// "medium high", "high", "very high" for 7; "level K of N" (K from 1) for more.
RUVO_API std::string RuleTermName(int position, int count);

// The rules of network, strongest first (ties by number); the strength is taken over data's
// rows, which must be in the network's units ([0, 1]), or over the grid of the centres when data
// is null. Throws Error (kData) when data's inputs are not the network's, and Error (kOutputRange)
// when a consequent leaves [0, 1].
RUVO_API std::vector<Rule> ReadRules(const Network& network, const DataSet* data = nullptr);

// One line for rule (no line end) in the names the network carries ("input 0", "output 0"
// without them), for example "rule 7: IF bmi is high (27.1) AND s5 is medium (4.6) THEN
// progression is about 210 (strength 0.42)"; with weights, the lines of its weights from every
// input and to every output follow, by term ("-" for a pruned arc).
RUVO_API std::string DescribeRule(const Network& network, const Rule& rule, bool weights);

}  // namespace ruvo

#endif
