/*
 * Tests the activation functions and the registry that maps names to them. Each function is run
 * through Apply: Apply builds a gain neuron whose activation pointer targets a local double and
 * reads the result back from that double. Most value checks are tables of function, gain, net and
 * expected value, with a trace that names the failing row. The registry tests call
 * RegisterStandard first, then check the order of entries, case-insensitive lookup, growth past
 * the first capacity and how Entry adds names. Death tests check the assertion texts for duplicate
 * names, unregistered functions and functions that must not be applied.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "NeuralNets/ActFunctions.h"
#include "NeuralNets/TBasicLayer.h"

namespace ruvo::act_functions_test {
namespace {

// Applies fn to a free-standing gain neuron (the plain functions ignore the gain).
double Apply(TActFunction fn, double net, double gain = 1.0) {
    // The sentinel equals no expected value, so a function that writes nothing fails its row
    // instead of passing on a leftover zero.
    double activation = -12345.0;
    TGainNeuron neuron;
    neuron.gain = gain;
    // The function writes through this pointer, so the local must stay alive until the read on the
    // next lines.
    neuron.activation = &activation;
    fn(&neuron, net);
    return activation;
}

// One table row: fn applied with gain to net must match expected within the tolerance of
// EXPECT_DOUBLE_EQ (four units in the last place).
struct ActRow {
    const char* name;
    TActFunction fn;
    double gain;
    double net;
    double expected;
};

TEST(ActFunctionsTest, ValuesAtTheBoundaries) {
    // Shared by two rows: plain sigmoid at net 2, and sigmoid-gain with gain 2 at net 1, since
    // gain times net is 2 in both.
    const double sigmoidAt2 = 1.0 / (1.0 + std::exp(-2.0));
    // Saturated-linear clamps to 0..1 and maps NaN to 0. Plain sigmoid uses the formula at -500
    // but gives 1e-300 at -500.5 and below. Sigmoid-gain has no such floor: exp(1e6) overflows to
    // infinity and 1 / (1 + inf) is 0.
    const ActRow kRows[] = {
        {"bias", ActBias, 1.0, -7.5, 1.0},
        {"bias", ActBias, 1.0, 0.0, 1.0},
        {"bias", ActBias, 1.0, 1e6, 1.0},
        {"linear", ActLinear, 1.0, -3.25, -3.25},
        {"saturated-linear", ActSaturatedLinear, 1.0, -0.5, 0.0},
        {"saturated-linear", ActSaturatedLinear, 1.0, 0.0, 0.0},
        {"saturated-linear", ActSaturatedLinear, 1.0, 0.25, 0.25},
        {"saturated-linear", ActSaturatedLinear, 1.0, 1.0, 1.0},
        {"saturated-linear", ActSaturatedLinear, 1.0, 3.0, 1.0},
        {"saturated-linear", ActSaturatedLinear, 1.0, std::nan(""), 0.0},
        {"sigmoid", ActSigmoid, 1.0, 0.0, 0.5},
        {"sigmoid", ActSigmoid, 1.0, 2.0, sigmoidAt2},
        {"sigmoid", ActSigmoid, 1.0, -500.0, 1.0 / (1.0 + std::exp(500.0))},
        {"sigmoid", ActSigmoid, 1.0, -500.5, 1e-300},
        {"sigmoid", ActSigmoid, 1.0, -1e6, 1e-300},
        {"sigmoid", ActSigmoid, 1.0, 1e6, 1.0},
        {"tanh", ActTanh, 1.0, 0.5, std::tanh(0.5)},
        {"linear-gain", ActLinearGain, 0.5, 4.0, 2.0},
        {"sigmoid-gain", ActSigmoidGain, 2.0, 1.0, sigmoidAt2},
        {"sigmoid-gain", ActSigmoidGain, 1.0, -1e6, 0.0},  // exp overflows: no cut-off
        {"tanh-gain", ActTanhGain, 1.0, 0.7, std::tanh(0.7)},
        {"tanh-gain", ActTanhGain, 3.0, 0.2, std::tanh(3.0 * 0.2)},
    };
    // Names repeat across rows, so the trace adds gain and net to any failure message.
    for (const ActRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << row.name << " gain=" << row.gain << " net=" << row.net);
        EXPECT_DOUBLE_EQ(Apply(row.fn, row.net, row.gain), row.expected);
    }
    // The value below the cut-off is the double nearest to 1e-300, not a rounded neighbour.
    EXPECT_EQ(Apply(ActSigmoid, -501.0), 1e-300);
    // -500 is above the cut-off, so the formula applies: 1 / (1 + e^500) is about e^-500, roughly
    // 7.12e-218, and it is bracketed rather than compared exactly.
    EXPECT_GT(Apply(ActSigmoid, -500.0), 7.1e-218);
    EXPECT_LT(Apply(ActSigmoid, -500.0), 7.2e-218);
}

// Large nets skip exp, since 1 + exp(-net) rounds to 1 there: the value is the formula's, bit for
// bit, on both sides of the threshold and where exp(-net) is subnormal or underflows.
TEST(ActFunctionsTest, LargeNetsGiveTheFormulasValueExactly) {
    // Reference value computed straight from std::exp; EXPECT_EQ below demands the same double,
    // not a nearby one.
    const auto formula = [](double net) { return 1.0 / (1.0 + std::exp(-net)); };
    // 708.5 and 720 make exp(-net) subnormal, and 745.1 and above make it underflow to zero;
    // HUGE_VAL gives exp(-inf) = 0.
    for (double net : {30.0, 36.0, 37.0, 39.999, 40.0, 40.001, 41.0, 100.0, 707.0, 708.5, 720.0,
                       745.1, 746.0, 1e6, HUGE_VAL}) {
        SCOPED_TRACE(testing::Message() << "net=" << net);
        EXPECT_EQ(Apply(ActSigmoid, net), formula(net));
        // Halving net and passing gain 2 makes the product net again; halving and doubling are
        // exact here, so both calls share one reference.
        EXPECT_EQ(Apply(ActSigmoidGain, net / 2.0, 2.0), formula(net / 2.0 * 2.0));
    }
    // NaN must come back as NaN; EXPECT_EQ cannot check this because NaN never equals itself.
    EXPECT_TRUE(std::isnan(Apply(ActSigmoid, std::nan(""))));
    EXPECT_TRUE(std::isnan(Apply(ActSigmoidGain, std::nan(""), 1.0)));
}

// ProductOrZero is x * y bit for bit: on products that round to zero, to a subnormal number, to
// the least normal numbers, and on zeros, infinities and NaN.
TEST(ActFunctionsTest, ProductOrZeroIsTheProductBitForBit) {
    // Comparing raw bits tells +0 from -0 and lets equal NaN bit patterns match, which == cannot
    // do.
    const auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof v);
        return b;
    };
    // Zeros of both signs, subnormals down to the smallest (-4.9e-324), a value near the least
    // normal, infinities and NaN.
    std::vector<double> values = {0.0, -0.0, 1e-300, -1e-300, 1e-310,   -4.9e-324, 2.2e-308,
                                  1.0, -0.5, 3.7,    1e300,   HUGE_VAL, -HUGE_VAL, std::nan("")};
    // Both sides of the threshold: exponents whose sum is near 969, mantissas low and high.
    for (int exponent = -560; exponent <= -460; ++exponent) {
        // Pairs of these have products from 2^-1120 to 2^-920: normal, subnormal or rounded to
        // zero. For example 2^-540 * 2^-540 = 2^-1080 lies below half the least subnormal 2^-1074
        // and rounds to 0.
        values.push_back(std::ldexp(1.0, exponent));
        values.push_back(-std::ldexp(1.9999999999999998, exponent));
    }
    for (double x : values) {
        for (double y : values) {
            SCOPED_TRACE(testing::Message() << x << " * " << y);
            const double product = x * y;
            // There are 216 values and 46656 pairs, so ASSERT stops at the first mismatch instead
            // of flooding the output.
            ASSERT_EQ(bits(ProductOrZero(x, y)), bits(product));
        }
    }
}

// With gain 1, each gain function must give exactly the plain function's double, including at -500
// and at 800, beyond the range of exp(-net).
TEST(ActFunctionsTest, GainFunctionsWithGainOneEqualThePlainOnes) {
    for (double net : {-500.0, -30.0, -1.5, 0.0, 0.3, 4.0, 800.0}) {
        SCOPED_TRACE(testing::Message() << "net=" << net);
        EXPECT_EQ(Apply(ActSigmoidGain, net, 1.0), Apply(ActSigmoid, net));
        EXPECT_EQ(Apply(ActTanhGain, net, 1.0), Apply(ActTanh, net));
        EXPECT_EQ(Apply(ActLinearGain, net, 1.0), Apply(ActLinear, net));
    }
}

// The twelve standard entries sit at indices 0 to 11 in this order. GetName maps each function
// back to its name, and capacity 16 leaves four free slots.
TEST(TFnRegistryTest, StandardFunctionsInTheirOrder) {
    TFnRegistry registry;
    registry.RegisterStandard();
    const std::vector<std::string> kNames = {
        "error",       "null",         "bias",      "linear", "saturated-linear", "sigmoid", "tanh",
        "linear-gain", "sigmoid-gain", "tanh-gain", "cog",    "Ruvo-condition"};
    const std::vector<TActFunction> kFns = {
        ActError,           ActNull,     ActBias, ActLinear,
        ActSaturatedLinear, ActSigmoid,  ActTanh, ActLinearGain,
        ActSigmoidGain,     ActTanhGain, ActCog,  ActRuvoCondition};
    ASSERT_EQ(registry.count, 12);
    EXPECT_EQ(registry.capacity, 16);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(kNames[i]);
        EXPECT_EQ(registry.entries[i].name, kNames[i]);
        EXPECT_EQ(registry.entries[i].fn, kFns[i]);
        EXPECT_EQ(registry.GetName(kFns[i]), kNames[i]);
    }
}

// Lookup and Find compare names without regard to case, while GetName returns the spelling as
// registered, so "Ruvo-condition" keeps its capital R.
TEST(TFnRegistryTest, LookupIgnoresCaseAndGetNameKeepsTheSpelling) {
    TFnRegistry registry;
    registry.RegisterStandard();
    for (const char* spelling : {"sigmoid", "SIGMOID", "Sigmoid", "sIgMoId"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(registry.Lookup(spelling), ActSigmoid);
        EXPECT_EQ(registry.Find(spelling), ActSigmoid);
    }
    EXPECT_STREQ(registry.GetName(ActSigmoid), "sigmoid");
    for (const char* spelling : {"Ruvo-condition", "RUVO-CONDITION", "ruvo-Condition"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(registry.Lookup(spelling), ActRuvoCondition);
    }
    EXPECT_STREQ(registry.GetName(ActRuvoCondition), "Ruvo-condition");
}

TEST(TFnRegistryTest, UnknownNameIsReportedWithoutStopping) {
    TFnRegistry registry;
    registry.RegisterStandard();
    // A name read from a file may be unknown: Find tells it apart, Lookup answers "error".
    EXPECT_EQ(registry.Find("softmax"), nullptr);
    EXPECT_EQ(registry.Lookup("softmax"), ActError);
    // The name is matched whole: a trailing space is not trimmed, so nothing is found.
    EXPECT_EQ(registry.Find("sigmoid "), nullptr);
}

// A function with the activation signature that RegisterStandard does not register, used for extra
// entries and as an unregistered function.
void Dummy(TBasicNeuron*, double) {}

// The 17th registration exceeds capacity 16 and the array grows to 32; the lookups afterwards show
// that earlier entries survive the move.
TEST(TFnRegistryTest, RegistrationGrowsTheArrayAndKeepsEveryEntry) {
    TFnRegistry registry;
    registry.RegisterStandard();
    const char* kExtra[] = {"extra-1", "extra-2", "extra-3", "extra-4", "extra-5"};
    for (const char* name : kExtra) {
        registry.Register(Dummy, name);
    }
    EXPECT_EQ(registry.count, 17);
    EXPECT_EQ(registry.capacity, 32);
    EXPECT_EQ(registry.Lookup("linear"), ActLinear);
    EXPECT_EQ(registry.Lookup("ruvo-condition"), ActRuvoCondition);
    EXPECT_EQ(registry.Lookup("EXTRA-5"), Dummy);
    // The last registration of a function is the name GetName answers (search from the end).
    EXPECT_STREQ(registry.GetName(Dummy), "extra-5");
}

// Entry returns a reference to the function slot. An existing name, in any case, adds nothing and
// count stays 12. A missing name appends an entry with a null function (count 13), and writing
// through the reference sets what Lookup later finds.
TEST(TFnRegistryTest, EntryAddsAMissingNameWithANullFunction) {
    TFnRegistry registry;
    registry.RegisterStandard();
    EXPECT_EQ(registry.Entry("TANH"), ActTanh);
    EXPECT_EQ(registry.count, 12);
    TActFunction& added = registry.Entry("custom");
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(registry.count, 13);
    added = Dummy;
    EXPECT_EQ(registry.Lookup("Custom"), Dummy);
}

// Register asserts that the new name differs, ignoring case, from each registered one, so "Linear"
// collides with "linear"; the parentheses are escaped for the regex.
TEST(TFnRegistryDeathTest, DuplicateNameInAnotherCase) {
    TFnRegistry registry;
    registry.RegisterStandard();
    EXPECT_DEATH(registry.Register(Dummy, "Linear"), "strcasecmp\\(p,pp->name\\)!=0");
}

// GetName asserts that the function has an entry; Dummy has none here.
TEST(TFnRegistryDeathTest, UnregisteredFunctionHasNoName) {
    TFnRegistry registry;
    registry.RegisterStandard();
    EXPECT_DEATH(registry.GetName(Dummy), "function is registered");
}

// The error, null and cog entries are registered names, but applying them to a neuron aborts with
// the function's name in the message.
TEST(ActFunctionsDeathTest, FunctionsThatMustNeverBeApplied) {
    EXPECT_DEATH(Apply(ActError, 0.0), "ActError");
    EXPECT_DEATH(Apply(ActNull, 0.0), "ActNull");
    EXPECT_DEATH(Apply(ActCog, 0.0), "ActCog");
}

}  // namespace
}  // namespace ruvo::act_functions_test
