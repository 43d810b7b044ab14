// A network laid out from data: the centres at known quantiles, the strongest functions and the
// best-supported combinations of small data sets, and a made network checked arc by arc.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/FromData.h"
#include "ruvo/ruvo.h"

namespace ruvo::from_data_test {
namespace {

TEST(FromDataTest, CentresLieAtTheQuantilesOrEvenlyWithTheEndsAtZeroAndOne) {
    constexpr CentreSpacing kQuantiles = CentreSpacing::kQuantiles;
    constexpr CentreSpacing kEven = CentreSpacing::kEven;
    const struct {
        const char* what;
        std::vector<double> values;
        int count;
        CentreSpacing spacing;
        std::vector<double> centres;
        bool constant;
    } kCases[] = {
        {"even values", {1.0, 0.75, 0.5, 0.25, 0.0}, 3, kQuantiles, {0.0, 0.5, 1.0}, false},
        {"skewed values: the median",
         {0.9, 0.1, 0.4, 0.2, 0.3},
         3,
         kQuantiles,
         {0.0, 0.3, 1.0},
         false},
        {"thirds",
         {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9},
         4,
         kQuantiles,
         {0.0, 0.3, 0.6, 1.0},
         false},
        {"a median between two values",
         {0.0, 0.1, 0.2, 0.7},
         3,
         kQuantiles,
         {0.0, 0.15, 1.0},
         false},
        {"the data inside (0, 1): the ends stay",
         {0.4, 0.5, 0.6},
         2,
         kQuantiles,
         {0.0, 1.0},
         false},
        {"coinciding quantiles: one function fewer",
         {0.1, 0.2, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.8, 0.9},
         4,
         kQuantiles,
         {0.0, 0.5, 1.0},
         false},
        {"no more distinct values than functions",
         {0.35, 0.0, 0.0, 0.35},
         3,
         kQuantiles,
         {0.0, 0.35},
         false},
        {"quantiles at an end: left out",
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.2, 0.5, 0.9},
         3,
         kQuantiles,
         {0.0, 1.0},
         false},
        {"a constant column", {0.5, 0.5, 0.5}, 3, kQuantiles, {0.0, 0.5, 1.0}, true},
        {"evenly spaced: skewed values change nothing",
         {0.9, 0.1, 0.4, 0.2, 0.3},
         4,
         kEven,
         {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0},
         false},
        {"evenly spaced: crowded values keep every function",
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.2, 0.5, 0.9},
         3,
         kEven,
         {0.0, 0.5, 1.0},
         false},
        {"evenly spaced: few distinct values are still the centres",
         {0.35, 0.0, 0.0, 0.35},
         3,
         kEven,
         {0.0, 0.35},
         false},
        {"evenly spaced: a constant column", {0.5, 0.5}, 2, kEven, {0.0, 1.0}, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const ColumnFunctions f = PlaceFunctions(c.values, c.count, c.spacing);
        ASSERT_EQ(f.centres.size(), c.centres.size());
        for (std::size_t s = 0; s < c.centres.size(); ++s) {
            EXPECT_NEAR(f.centres[s], c.centres[s], 1e-12) << s;
        }
        EXPECT_EQ(f.constant, c.constant);
    }
}

TEST(FromDataTest, TheStrongestFunctionIsTheOneOfTheLargestDegree) {
    const std::vector<double> centres = {0.0, 0.5, 1.0};
    const struct {
        double x;
        int strongest;
    } kCases[] = {{-0.2, 0}, {0.0, 0},  {0.2, 0}, {0.25, 0}, {0.3, 1},
                  {0.5, 1},  {0.74, 1}, {0.8, 2}, {1.0, 2},  {1.3, 2}};
    for (const auto& c : kCases) {
        EXPECT_EQ(StrongestFunction(centres, c.x), c.strongest) << c.x;
    }
}

TEST(FromDataTest, RelevanceIsTheShareOfTheTargetsVarianceTheBinsExplain) {
    const std::vector<double> targets = {0.1, 0.1, 0.9, 0.9};
    EXPECT_DOUBLE_EQ(Relevance({0, 0, 1, 1}, targets, 1), 1.0);
    EXPECT_DOUBLE_EQ(Relevance({0, 1, 0, 1}, targets, 1), 0.0);
    EXPECT_DOUBLE_EQ(Relevance({0, 0, 1, 1}, {0.5, 0.5, 0.5, 0.5}, 1), 0.0);
    // Two targets: the first explained wholly, the second not at all, of equal variance.
    EXPECT_DOUBLE_EQ(Relevance({0, 0, 1, 1}, {0.1, 0.1, 0.1, 0.9, 0.9, 0.1, 0.9, 0.9}, 2), 0.5);
}

TEST(FromDataTest, CombinationsAreTheBestSupportedOnes) {
    // Two antecedent inputs over seven rows: (1, 0) has three votes, (0, 0) and (0, 1) two each,
    // (2, 2) one.
    const std::vector<std::vector<int>> strongest = {{1, 0, 1, 0, 2, 0, 1}, {0, 0, 0, 1, 2, 1, 0}};
    const struct {
        int minSupport;
        std::vector<std::vector<int>> functions;
        std::vector<std::vector<int>> rows;
    } kCases[] = {
        {1, {{1, 0}, {0, 1}, {0, 0}, {2, 2}}, {{0, 2, 6}, {3, 5}, {1}, {4}}},
        {2, {{1, 0}, {0, 1}}, {{0, 2, 6}, {3, 5}}},
        {4, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.minSupport);
        const std::vector<Combination> found = VoteCombinations(strongest, c.minSupport);
        ASSERT_EQ(found.size(), c.functions.size());
        for (std::size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].functions, c.functions[k]) << k;
            EXPECT_EQ(found[k].rows, c.rows[k]) << k;
        }
    }
}

// 60 rows: input A rises evenly from 0.05 to 0.95 and is the target; input B alternates between
// 0.2 and 0.8 (two values: two functions at them) and says little about the target; input C is
// constant.
DataSet Rows60() {
    std::vector<double> x;
    std::vector<double> y;
    for (int k = 0; k < 60; ++k) {
        const double a = 0.05 + 0.9 * k / 59.0;
        x.insert(x.end(), {a, k % 2 == 0 ? 0.2 : 0.8, 0.5});
        y.push_back(a);
    }
    return DataSet::FromArrays(60, 3, 1, x.data(), y.data());
}

TEST(FromDataTest, AMadeNetworkHasTheRecipesArcsAndStartingWeights) {
    DataLayoutOptions options;
    options.functions = 2;
    const Network network = MakeNetwork(Rows60(), options);

    const std::vector<std::vector<double>> inputs = network.InputCentres();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0], (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(inputs[1], (std::vector<double>{0.2, 0.8}));
    EXPECT_EQ(inputs[2], (std::vector<double>{0.0, 1.0}));
    const std::vector<double> outputs = network.OutputCentres().at(0);
    const std::vector<double> quartiles = {0.0, 0.275, 0.5, 0.725, 1.0};
    ASSERT_EQ(outputs.size(), quartiles.size());
    for (std::size_t s = 0; s < outputs.size(); ++s) {
        EXPECT_NEAR(outputs[s], quartiles[s], 1e-12) << s;
    }

    // The bias rule; A's functions (A is the more relevant input); B's; then the best-supported
    // combination of both, (A low, B low), whose 15 rows fill the budget of 60 trainable weights.
    // Conditions: A0 A1 B0 B1 C0 C1. x: absent; F: frozen.
    const char* x = "x";
    const struct {
        const char* rule;
        std::vector<const char*> arcs;  // per condition: a weight, "x" or "F8"
        int towards;                    // the output function of +1
    } kRules[] = {
        {"bias", {"F8", "F8", x, x, x, x}, 2},
        {"A low", {"2", "-2", x, x, x, x}, 1},
        {"A high", {"-2", "2", x, x, x, x}, 3},
        {"B low", {x, x, "2", "-2", x, x}, 2},
        {"B high", {x, x, "-2", "2", x, x}, 2},
        {"A low and B low", {"1", "-3", "1", "-3", x, x}, 1},
    };
    const WeightLayer rules = network.Weights(2);
    const WeightLayer actions = network.Weights(3);
    ASSERT_EQ(rules.from, 6);
    ASSERT_EQ(rules.to, 6);
    ASSERT_EQ(actions.to, 5);
    for (int t = 0; t < 6; ++t) {
        SCOPED_TRACE(kRules[t].rule);
        for (int c = 0; c < 6; ++c) {
            const std::string arc = kRules[t].arcs[static_cast<std::size_t>(c)];
            const std::size_t cell = static_cast<std::size_t>(c) * 6 + t;
            if (arc == "x") {
                EXPECT_EQ(rules.arcs[cell], ArcState::kAbsent) << c;
            } else if (arc == "F8") {
                EXPECT_EQ(rules.arcs[cell], ArcState::kFrozen) << c;
                EXPECT_EQ(rules.values[cell], 8.0) << c;
            } else {
                EXPECT_EQ(rules.arcs[cell], ArcState::kTrainable) << c;
                EXPECT_EQ(rules.values[cell], std::stod(arc)) << c;
            }
        }
        for (int a = 0; a < 5; ++a) {
            const std::size_t cell = static_cast<std::size_t>(t) * 5 + a;
            EXPECT_EQ(actions.arcs[cell], ArcState::kTrainable) << a;
            EXPECT_EQ(actions.values[cell], a == kRules[t].towards ? 1.0 : -1.0) << a;
        }
    }
    EXPECT_EQ(TrainableWeights(network, false), 42);
    EXPECT_EQ(TrainableWeights(network, true), 53);
}

// Every weight a network file holds: centres, frozen and trainable arcs.
long AllWeights(const Network& network) {
    long count = 0;
    for (int k = 1; k <= 4; ++k) {
        const WeightLayer layer = network.Weights(k);
        count += static_cast<long>(layer.arcs.size()) -
                 std::count(layer.arcs.begin(), layer.arcs.end(), ArcState::kAbsent);
    }
    return count;
}

TEST(FromDataTest, TheRulesStopAtTheCapAndTheRows) {
    DataLayoutOptions options;
    options.functions = 2;
    options.maxRules = 3;
    EXPECT_EQ(MakeNetwork(Rows60(), options).Rules(), 3);  // bias, A low, A high

    // A budget of weights: 6 input and 5 output centres, the bias rule's 2 frozen arcs and 5
    // action arcs (18), then 7 for each rule on one input's 2 functions.
    options.maxRules = 0;
    const struct {
        long maxWeights;
        int rules;
    } kBudgets[] = {{18, 1}, {24, 1}, {25, 2}, {31, 2}, {32, 3}};
    for (const auto& b : kBudgets) {
        options.maxWeights = b.maxWeights;
        const Network network = MakeNetwork(Rows60(), options);
        EXPECT_EQ(network.Rules(), b.rules) << b.maxWeights;
        EXPECT_LE(AllWeights(network), b.maxWeights);
    }

    // Fewer rows than the bias rule alone needs: the bias rule is still made.
    const std::vector<double> x = {0.1, 0.9};
    const std::vector<double> y = {0.2, 0.7};
    const Network tiny = MakeNetwork(DataSet::FromArrays(2, 1, 1, x.data(), y.data()), {});
    EXPECT_EQ(tiny.Rules(), 1);
}

TEST(FromDataTest, TheSameRowsAndOptionsGiveTheSameBytes) {
    DataLayoutOptions options;
    options.functions = 0;  // chosen by training runs on a seeded validation split
    const std::string first = MakeNetwork(Rows60(), options).ToText();
    EXPECT_EQ(MakeNetwork(Rows60(), options).ToText(), first);
    options.functions = 3;
    EXPECT_EQ(MakeNetwork(Rows60(), options).ToText(), MakeNetwork(Rows60(), options).ToText());
}

// The automatic choice tries only the spacing asked for, and keeps within the budget.
TEST(FromDataTest, TheAutomaticChoiceKeepsAGivenSpacingAndTheBudget) {
    DataLayoutOptions options;
    options.functions = 0;
    options.spacing = CentreSpacing::kEven;
    options.maxWeights = 60;
    const Network network = MakeNetwork(Rows60(), options);
    const std::vector<double> a = network.InputCentres().at(0);
    for (std::size_t s = 0; s < a.size(); ++s) {
        EXPECT_DOUBLE_EQ(a[s], static_cast<double>(s) / static_cast<double>(a.size() - 1));
    }
    EXPECT_LE(AllWeights(network), 60);
}

TEST(FromDataTest, BadRowsAndOptionsAreRefused) {
    const std::vector<double> x = {0.1, 0.9};
    const DataSet noTargets = DataSet::FromArrays(2, 1, 0, x.data(), nullptr);
    const DataSet oneRow = DataSet::FromArrays(1, 1, 1, x.data(), x.data());
    const DataSet twoRows = DataSet::FromArrays(2, 1, 1, x.data(), x.data());
    const std::vector<double> nan = {0.1, std::nan("")};
    const DataSet notFinite = DataSet::FromArrays(2, 1, 1, nan.data(), x.data());
    const auto with = [](auto change) {
        DataLayoutOptions options;
        change(options);
        return options;
    };
    const struct {
        const char* what;
        const DataSet* rows;
        DataLayoutOptions options;
    } kCases[] = {
        {"no targets", &noTargets, {}},
        {"one row", &oneRow, {}},
        {"a value that is not a number", &notFinite, {}},
        {"one function", &twoRows, with([](DataLayoutOptions& o) { o.functions = 1; })},
        {"101 functions", &twoRows, with([](DataLayoutOptions& o) { o.functions = 101; })},
        {"one output function", &twoRows,
         with([](DataLayoutOptions& o) { o.outputFunctions = 1; })},
        {"negative rules", &twoRows, with([](DataLayoutOptions& o) { o.maxRules = -1; })},
        {"no antecedents", &twoRows, with([](DataLayoutOptions& o) { o.antecedents = 0; })},
        {"auto on 2 rows", &twoRows, with([](DataLayoutOptions& o) { o.functions = 0; })},
        {"negative most weights", &twoRows, with([](DataLayoutOptions& o) { o.maxWeights = -1; })},
        {"negative threads", &twoRows, with([](DataLayoutOptions& o) { o.threads = -1; })},
        // 2 + 2 centres (two values each), then the bias rule's 2 frozen and 2 action arcs: 8.
        {"no room for the bias rule", &twoRows,
         with([](DataLayoutOptions& o) { o.maxWeights = 7; })},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        try {
            MakeNetwork(*c.rows, c.options);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::kInvalidArgument);
        }
    }
}

}  // namespace
}  // namespace ruvo::from_data_test
