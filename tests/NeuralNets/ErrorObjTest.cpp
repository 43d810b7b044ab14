/*
 * Tests the error measures used in training. Squared-error and cross-entropy measures are fed
 * pattern by pattern through `Accumulate`, and `GetError` turns what they gathered into one
 * number. Penalty terms are chosen by the word of a `TKQstructure`, read from its text constants,
 * and added by `AddPenalty` into the same sum that `GetError` reads. The table tests name each row
 * with `SCOPED_TRACE`. The bit-exact tests rebuild each expected value in one fixed order of
 * operations, and first assert that nearby orders round differently, so `EXPECT_EQ` can tell them
 * apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KQmessage/KQML.h"
#include "NeuralNets/TErrorObj.h"

namespace ruvo::error_obj_test {
namespace {

// One pattern for `Accumulate`, which reads both vectors by pointer, so each must hold at least as
// many values as the measure has outputs.
struct Pattern {
    std::vector<double> targets;
    std::vector<double> outputs;
};

// Accumulates every pattern into a fresh measure held through its base class, as the training
// module holds it, and returns the measure.
template <class Measure>
std::unique_ptr<TErrorObj> Measured(int outputs, const std::vector<Pattern>& patterns) {
    // The measure is owned through `TErrorObj`, so `Accumulate` and `GetError` are reached through
    // the base class; tests that need `sum` cast back down to the concrete type.
    std::unique_ptr<TErrorObj> measure(new Measure(outputs));
    for (const Pattern& p : patterns) {
        measure->Accumulate(p.targets.data(), p.outputs.data());
    }
    return measure;
}

// A penalty structure: the word and its constants, each stored as text.
std::unique_ptr<TKQstructure> Penalty(
    const char* word, const std::vector<std::pair<const char*, const char*>>& keys) {
    // `SetString` stores every constant as text, so the measure must parse it into a number when
    // it reads the penalty; a constant that does not parse raises, as tested further down.
    auto penalty = std::make_unique<TKQstructure>(word);
    for (const auto& key : keys) {
        penalty->SetString(key.first, key.second);
    }
    return penalty;
}

// ---------------------------------------------------------------------------------------------
// Root mean square

struct RmsRow {
    const char* name;
    int outputs;
    std::vector<Pattern> patterns;
    // The expected squared errors summed over every output of every pattern.
    double sum;
    // The expected result, sqrt(sum / outputs / patterns), for example sqrt(9.0 / 2 / 2) = 1.5 in
    // the third row.
    double error;
};

TEST(TErrorRMSObjTest, RootOfMeanSquaredError) {
    // `a` and `b` make the squared errors of the second row exactly a*a and b*b: target 0 against
    // output a gives a, and target 1 against output 1 + b gives -b.
    const double a = std::sqrt(0.1);
    const double b = std::sqrt(0.3);
    const RmsRow kRows[] = {
        {"two outputs", 2, {{{1, 0}, {0.5, 0.5}}}, 0.5, 0.5},
        {"two patterns",
         1,
         {{{0}, {a}}, {{1}, {1 + b}}},
         a * a + b * b,
         std::sqrt((a * a + b * b) / 1 / 2)},
        {"divided by outputs, then patterns",
         2,
         {{{3, 0}, {0, 0}}, {{0, 0}, {0, 0}}},
         9.0,
         std::sqrt(9.0 / 2 / 2)},
        {"exact fit", 3, {{{1, 2, 3}, {1, 2, 3}}}, 0.0, 0.0},
        // Nothing measured: the result is defined as 0, not the quotient of a division by zero.
        {"no pattern", 2, {}, 0.0, 0.0},
        {"no outputs", 0, {{{}, {}}, {{}, {}}}, 0.0, 0.0},
    };
    for (const RmsRow& row : kRows) {
        SCOPED_TRACE(row.name);
        auto measure = Measured<TErrorRMSObj>(row.outputs, row.patterns);
        // `numPatterns` counts the `Accumulate` calls, including patterns that fit exactly.
        EXPECT_EQ(static_cast<int>(row.patterns.size()), measure->numPatterns);
        EXPECT_DOUBLE_EQ(row.sum, static_cast<TErrorRMSObj*>(measure.get())->sum);
        const double error = measure->GetError();
        // Rows with no pattern or no output would divide 0 by 0; the measure must return 0 there,
        // not NaN.
        EXPECT_FALSE(std::isnan(error));
        EXPECT_DOUBLE_EQ(row.error, error);
    }
}

TEST(TErrorRMSObjTest, PenaltyIsInsideTheRootAndResetForgetsAll) {
    TErrorRMSObj measure(2);
    const std::vector<double> targets = {1, 1};
    const std::vector<double> outputs = {1, 1};
    measure.Accumulate(targets.data(), outputs.data());
    measure.Accumulate(targets.data(), outputs.data());
    // Both patterns fit exactly, so `sum` is 0 before the penalty. With `EPSILON1` = `BETA` = 1,
    // each weight of ±1 adds 1 * 1 * 1 / (1 * 1 + 1) = 0.5.
    auto penalty = Penalty("QUADPENALTY", {{"EPSILON1", "1"}, {"BETA", "1"}});
    const std::vector<double> weights = {1, -1};
    measure.AddPenalty(2, weights.data(), penalty.get());  // adds 1.0
    EXPECT_DOUBLE_EQ(1.0, measure.sum);
    // The penalty sits inside the root with the squared errors: sqrt(1.0 / 2 outputs / 2 patterns)
    // = 0.5.
    EXPECT_DOUBLE_EQ(std::sqrt(1.0 / 2 / 2), measure.GetError());

    // `Reset` must clear the pattern count and the sum, so a new epoch starts empty.
    measure.Reset();
    EXPECT_EQ(0, measure.numPatterns);
    EXPECT_EQ(0.0, measure.sum);
    EXPECT_EQ(0.0, measure.GetError());
    // The output count is the measure's shape, not gathered data, so it survives `Reset`.
    EXPECT_EQ(2, measure.numOutputs);
}

// ---------------------------------------------------------------------------------------------
// Cross entropy

struct EntropyRow {
    double target;
    double output;
    // Since cross entropy is neither divided nor rooted, `GetError` after one pattern with one
    // output equals this value.
    double contribution;
};

TEST(TErrorCrossEntropyObjTest, ContributionPerOutput) {
    const double ln2 = std::log(2.0);
    // Where the output lies strictly between 0 and 1, each row equals -(t ln o + (1 - t) ln(1 -
    // o)). For example, target 0 and output 0.25 give -ln(0.75). A saturated output gives 1e6 when
    // the target differs from it and 0 when it matches.
    const EntropyRow kRows[] = {
        {1.0, 0.5, ln2},
        {0.0, 0.5, ln2},
        {0.5, 0.5, ln2},
        {1.0, 0.25, -std::log(0.25)},
        {0.0, 0.25, -std::log(0.75)},
        {0.0, 1.0, 1e6},  // output saturated at the wrong end
        {0.5, 1.0, 1e6},
        {1.0, 1.0, 0.0},
        // An output of exactly 0 mirrors an output of exactly 1 instead of taking ln(0).
        {1.0, 0.0, 1e6},
        {0.5, 0.0, 1e6},
        {0.0, 0.0, 0.0},
    };
    for (const EntropyRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << "target " << row.target << ", output " << row.output);
        auto measure = Measured<TErrorCrossEntropyObj>(1, {{{row.target}, {row.output}}});
        EXPECT_EQ(1, measure->numPatterns);
        const double error = measure->GetError();
        // A saturated output must be capped at 1e6, never reach infinity through ln(0).
        EXPECT_TRUE(std::isfinite(error));
        EXPECT_DOUBLE_EQ(row.contribution, error);
    }
}

TEST(TErrorCrossEntropyObjTest, SumsOverOutputsAndPatternsWithoutDividing) {
    const double ln2 = std::log(2.0);
    // Per output, the three patterns give ln2 + ln2, then ln2 + 0, then 1e6 + ln2. The result is
    // their plain total, with no division by 2 outputs or 3 patterns.
    auto measure = Measured<TErrorCrossEntropyObj>(
        2, {{{1.0, 0.0}, {0.5, 0.5}}, {{1.0, 1.0}, {0.5, 1.0}}, {{0.0, 1.0}, {1.0, 0.5}}});
    EXPECT_EQ(3, measure->numPatterns);
    EXPECT_DOUBLE_EQ(ln2 + ln2 + ln2 + 0.0 + 1e6 + ln2, measure->GetError());

    // The forgetting penalty is 0.5 * 2 * |-1| = 1.0, so `GetError` must rise by exactly 1.0.
    auto penalty = Penalty("LWF", {{"LEARNINGRATE", "0.5"}, {"FORGETTINGRATE", "2"}});
    const std::vector<double> weights = {-1.0};
    const double before = measure->GetError();
    measure->AddPenalty(1, weights.data(), penalty.get());
    EXPECT_DOUBLE_EQ(before + 1.0, measure->GetError());

    // `Reset` must also drop the added penalty, not just the patterns.
    measure->Reset();
    EXPECT_EQ(0, measure->numPatterns);
    EXPECT_EQ(0.0, measure->GetError());
}

// ---------------------------------------------------------------------------------------------
// Penalty term

struct PenaltyRow {
    const char* name;
    // A null word leaves `penalty` empty, so `PenaltyTerm` receives a null structure.
    const char* word;  // null: no penalty structure
    std::vector<std::pair<const char*, const char*>> keys;
    std::vector<double> weights;
    // The multiplier passed to `PenaltyTerm`; the quadratic term scales each weight's part by it,
    // and the forgetting term does not use it.
    double factor;
    double expected;
};

TEST(TErrorObjPenaltyTest, PenaltyTermByWord) {
    // The quadratic term sums factor * (EPSILON1 * BETA * w² / (BETA * w² + 1) + EPSILON2 * w²).
    // Absent epsilons count as 0 and an absent `BETA` as 1. The forgetting term is LEARNINGRATE *
    // FORGETTINGRATE * Σ|w|. Words and keys match in any case. For example, row "quad: both" gives
    // 0.25 * 4 / 5 + 0.5 * 4 = 2.2.
    const PenaltyRow kRows[] = {
        {"no structure", nullptr, {}, {1, 2}, 1.0, 0.0},
        {"none", "none", {{"EPSILON1", "1"}}, {1, 2}, 1.0, 0.0},
        {"NONE", "NONE", {}, {1, 2}, 1.0, 0.0},
        {"quad: epsilon1 and beta",
         "QUADPENALTY",
         {{"EPSILON1", "1"}, {"BETA", "1"}},
         {1, -1},
         1.0,
         1.0},
        {"quad: beta defaults to 1", "QUADPENALTY", {{"EPSILON1", "1"}}, {1, -1}, 1.0, 1.0},
        {"quad: factor scales each term", "QUADPENALTY", {{"EPSILON1", "1"}}, {1, -1}, 2.0, 2.0},
        {"quad: beta",
         "QUADPENALTY",
         {{"EPSILON1", "1"}, {"BETA", "2"}},
         {1},
         1.0,
         1.0 * 2.0 * 1.0 / (2.0 * 1.0 + 1.0)},
        {"quad: epsilon2 only",
         "QUADPENALTY",
         {{"EPSILON2", "0.5"}},
         {2, -3},
         1.0,
         0.5 * 4 + 0.5 * 9},
        {"quad: both, any case",
         "quadPenalty",
         {{"epsilon1", "0.25"}, {"Epsilon2", "0.5"}},
         {2},
         1.0,
         0.25 * 1.0 * 4.0 / (1.0 * 4.0 + 1.0) + 0.5 * 4.0},
        {"quad: no constants", "QUADPENALTY", {}, {5}, 1.0, 0.0},
        {"lwf",
         "LWF",
         {{"LEARNINGRATE", "0.5"}, {"FORGETTINGRATE", "0.1"}},
         {1, -2, 3},
         1.0,
         0.5 * 0.1 * 6.0},
        {"lwf ignores factor",
         "lwf",
         {{"LearningRate", "0.5"}, {"ForgettingRate", "0.1"}},
         {1, -2, 3},
         3.0,
         0.5 * 0.1 * 6.0},
        {"lwf: absent rates disable it", "LWF", {{"LEARNINGRATE", "0.5"}}, {1, 2}, 1.0, 0.0},
        {"no weights", "QUADPENALTY", {{"EPSILON1", "1"}}, {}, 1.0, 0.0},
    };
    // One measure serves every row; each expected value comes from the weights, the constants and
    // the factor alone.
    TErrorRMSObj measure(1);
    for (const PenaltyRow& row : kRows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TKQstructure> penalty;
        // Rows without a word check that a null structure yields 0 rather than being read.
        if (row.word != nullptr) {
            penalty = Penalty(row.word, row.keys);
        }
        EXPECT_DOUBLE_EQ(row.expected,
                         measure.PenaltyTerm(static_cast<int>(row.weights.size()),
                                             row.weights.data(), penalty.get(), row.factor));
    }
}

// The exact penalty terms. The expected values are the formulas written out with plain doubles,
// products left to right and squares as plain products; each test first asserts that its inputs
// tell apart the results of the slips that change only the last digits (a product grouped the
// other way, a square taken as (b * w) * w, the weights summed in another order, the factor taken
// out of the sum, a fused multiply-add), so that such a slip fails the bit-exact comparison.

// The value of a constant as the measure reads it.
double ConstantOf(const std::vector<std::pair<const char*, const char*>>& keys,
                  const char* key,
                  double fallback) {
    // Matches keys exactly and parses with `strtod`, giving the values the rows store; the
    // fallbacks are the defaults the measure uses (0 for epsilons and rates, 1 for `BETA`).
    for (const auto& k : keys) {
        if (std::strcmp(k.first, key) == 0) {
            return std::strtod(k.second, nullptr);
        }
    }
    return fallback;
}

struct QuadOrderRow {
    std::vector<std::pair<const char*, const char*>> keys;
    double factor;
    // Six weights of mixed sign, so that each reordering listed below rounds to a different
    // result.
    std::vector<double> weights;
};

TEST(TErrorObjPenaltyTest, QuadraticTermKeepsItsOrder) {
    const QuadOrderRow kRows[] = {
        {{{"EPSILON1", "0.35"}, {"EPSILON2", "0.098"}, {"BETA", "2.3"}},
         1.6,
         {1.16, -1.32, 1.85, 0.82, -0.68, -1.05}},
        // Factor 1, as AddPenalty passes it.
        {{{"EPSILON1", "0.41"}, {"EPSILON2", "0.027"}, {"BETA", "2.5"}},
         1.0,
         {1.75, 1.06, -1.69, -0.03, -1.16, 1.65}},
    };
    for (const QuadOrderRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << "factor " << row.factor);
        // The constants as doubles, parsed the same way the measure parses them, so that only the
        // order of operations can differ.
        const double e1 = ConstantOf(row.keys, "EPSILON1", 0.0);
        const double e2 = ConstantOf(row.keys, "EPSILON2", 0.0);
        const double beta = ConstantOf(row.keys, "BETA", 1.0);
        const double factor = row.factor;
        const std::vector<double>& w = row.weights;
        const std::size_t n = w.size();

        double expected = 0.0;
        double grouped = 0.0;     // (EPSILON1 (BETA w w)) / ...
        double squareLate = 0.0;  // ((EPSILON1 BETA) w) w / ((BETA w) w + 1)
        double fraction = 0.0;    // (EPSILON1 BETA) (w w / (BETA w w + 1))
        double reversed = 0.0;    // the weights from the last
        double unscaled = 0.0;    // the factor taken out of the sum
        double fused = 0.0;       // the factor's product fused with the addition
        for (std::size_t i = 0; i < n; ++i) {
            const double x = w[i];
            const double sq = x * x;
            // The order the measure must keep: EPSILON1 * BETA first, then times w², then divided
            // by BETA * w² + 1, with EPSILON2 * w² added last.
            const double bracket = ((e1 * beta) * sq) / (beta * sq + 1.0) + e2 * sq;
            // Each weight's bracket is scaled by the factor before it is added, from the first
            // weight to the last.
            expected = expected + factor * bracket;
            grouped = grouped + factor * ((e1 * (beta * sq)) / (beta * sq + 1.0) + e2 * sq);
            squareLate =
                squareLate + factor * ((((e1 * beta) * x) * x) / ((beta * x) * x + 1.0) + e2 * sq);
            fraction = fraction + factor * ((e1 * beta) * (sq / (beta * sq + 1.0)) + e2 * sq);
            unscaled = unscaled + bracket;
            // One rounding per step instead of two; this differs from `expected` only when the
            // factor is not 1.
            fused = std::fma(factor, bracket, fused);
            const double y = w[n - 1 - i];
            reversed = reversed +
                       factor * (((e1 * beta) * (y * y)) / (beta * (y * y) + 1.0) + e2 * (y * y));
        }
        // Only the total is multiplied, once, after the loop.
        unscaled = factor * unscaled;
        // Each `ASSERT_NE` shows these inputs separate the correct order from a slip, so the final
        // `EXPECT_EQ` would catch that slip.
        ASSERT_NE(expected, grouped) << "EPSILON1 (BETA w w)";
        ASSERT_NE(expected, squareLate) << "(BETA w) w";
        ASSERT_NE(expected, fraction) << "(EPSILON1 BETA) (w w / (BETA w w + 1))";
        ASSERT_NE(expected, reversed) << "weights from the last";
        if (factor != 1.0) {  // with factor 1 these are the expected value itself
            ASSERT_NE(expected, unscaled) << "factor taken out of the sum";
            ASSERT_NE(expected, fused) << "fused";
        }

        auto penalty = Penalty("QUADPENALTY", row.keys);
        TErrorRMSObj measure(1);
        // Bit-exact comparison: any reordering shows up here as a wrong last digit.
        EXPECT_EQ(expected,
                  measure.PenaltyTerm(static_cast<int>(n), w.data(), penalty.get(), factor));
    }
}

TEST(TErrorObjPenaltyTest, ForgettingTermKeepsItsOrder) {
    const std::vector<std::pair<const char*, const char*>> keys = {{"LEARNINGRATE", "0.68"},
                                                                   {"FORGETTINGRATE", "0.64"}};
    const std::vector<double> w = {1.36, 1.74, -1.94, -0.39, -0.85, -1.22};
    const double rate = ConstantOf(keys, "LEARNINGRATE", 0.0);
    const double forgetting = ConstantOf(keys, "FORGETTINGRATE", 0.0);
    const std::size_t n = w.size();
    // The forgetting term must add |w| from the first weight and multiply by the product of the
    // two rates once, at the end.
    double magnitude = 0.0;
    double reversed = 0.0;
    double distributed = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        magnitude = magnitude + std::fabs(w[i]);
        reversed = reversed + std::fabs(w[n - 1 - i]);
        // Applies the rates inside the sum, one of the orders the expected value must differ from.
        distributed = distributed + (rate * forgetting) * std::fabs(w[i]);
    }
    const double expected = (rate * forgetting) * magnitude;
    ASSERT_NE(expected, rate * (forgetting * magnitude)) << "LEARNINGRATE (FORGETTINGRATE sum)";
    ASSERT_NE(expected, (rate * forgetting) * reversed) << "weights from the last";
    ASSERT_NE(expected, distributed) << "the rates inside the sum";

    auto penalty = Penalty("LWF", keys);
    TErrorCrossEntropyObj measure(1);
    // The factor is passed as 1, but the row "lwf ignores factor" above shows it is not used.
    EXPECT_EQ(expected, measure.PenaltyTerm(static_cast<int>(n), w.data(), penalty.get(), 1.0));
}

// The squared errors are summed output by output, pattern by pattern; AddPenalty adds the
// penalty to that sum, and the root is taken of (sum / outputs) / patterns.
TEST(TErrorRMSObjTest, SumAndRootKeepTheirOrder) {
    const std::vector<Pattern> patterns = {{{0.18, -0.44, 0.28}, {-0.95, 0.6, 0.57}},
                                           {{-0.24, -0.09, 0.68}, {0.98, 0.89, 0.25}},
                                           {{-0.27, -0.05, -0.13}, {0.83, 0.97, -0.88}}};
    const std::vector<std::pair<const char*, const char*>> keys = {{"EPSILON2", "0.3"}};
    const std::vector<double> weights = {0.7, -1.1};
    // With `EPSILON1` absent, the fraction is an exact 0 and the factor 1 multiplies exactly, so
    // the quadratic term is just these two products added in order.
    const double penaltyValue = (0.3 * (0.7 * 0.7)) + (0.3 * (-1.1 * -1.1));
    double sum = 0.0;
    double byPattern = 0.0;  // each pattern's squares summed apart, then added
    for (const Pattern& p : patterns) {
        double part = 0.0;
        // All three patterns have three outputs, the count the measure is built with.
        for (std::size_t i = 0; i < 3; ++i) {
            const double d = p.targets[i] - p.outputs[i];
            sum = sum + d * d;
            part = part + d * d;
        }
        byPattern = byPattern + part;
    }
    // These values make a running sum over all patterns differ from per-pattern partial sums, so
    // the measure must add each square directly into `sum`.
    ASSERT_NE(sum, byPattern) << "each pattern summed apart";
    const double penalised = sum + penaltyValue;
    // Divided by outputs, then by patterns, in two roundings, not by their product.
    const double expected = std::sqrt(penalised / 3 / 3);
    ASSERT_NE(expected, std::sqrt(penalised / (3 * 3))) << "divided by outputs times patterns";

    auto measure = Measured<TErrorRMSObj>(3, patterns);
    auto* rms = static_cast<TErrorRMSObj*>(measure.get());
    EXPECT_EQ(sum, rms->sum);
    auto penalty = Penalty("QUADPENALTY", keys);
    // Checks the term on its own before `AddPenalty`, so a mismatch at the next check points at
    // the addition into `sum`.
    ASSERT_EQ(penaltyValue, rms->PenaltyTerm(2, weights.data(), penalty.get(), 1.0));
    measure->AddPenalty(2, weights.data(), penalty.get());
    EXPECT_EQ(penalised, rms->sum);
    EXPECT_EQ(expected, measure->GetError());
}

TEST(TErrorObjPenaltyTest, ConstantThatIsNotANumberRaises) {
    auto penalty = Penalty("QUADPENALTY", {{"EPSILON1", "abc"}});
    const std::vector<double> weights = {1.0};
    TErrorRMSObj measure(1);
    try {
        // The constant "abc" is not a number: `AddPenalty` must throw `TKQstructure::Error` with
        // an error structure, not treat it as 0.
        measure.AddPenalty(1, weights.data(), penalty.get());
        ADD_FAILURE() << "no exception";
    } catch (const TKQstructure::Error& e) {
        ASSERT_NE(nullptr, e.structure);
        std::string text;
        e.structure->AppendText(&text);
        EXPECT_EQ("(error :type invalid-message :number-expected abc)", text);
    }
    // The failed parse adds nothing: `sum` stays 0.
    EXPECT_EQ(0.0, measure.sum);
}

TEST(TErrorObjDeathTest, UnknownPenaltyWord) {
    // A word other than none, `QUADPENALTY` or `LWF` must stop the process with that message, not
    // yield 0.
    auto penalty = Penalty("CUBICPENALTY", {});
    const std::vector<double> weights = {1.0};
    TErrorCrossEntropyObj measure(1);
    EXPECT_DEATH(measure.PenaltyTerm(1, weights.data(), penalty.get(), 1.0),
                 "penalty is NONE, QUADPENALTY or LWF");
    // A negative output count is refused in the constructor.
    EXPECT_DEATH(TErrorRMSObj(-1), "outputs >= 0");
}

}  // namespace
}  // namespace ruvo::error_obj_test
