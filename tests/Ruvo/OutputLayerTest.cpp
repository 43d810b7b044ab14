/*
 * Tests the defuzzifying output layer of a TRuvo network in isolation. Defuzzified writes centres
 * and action activations straight into layer 4 and recalls only layer 5, so the earlier layers
 * never take part. The tests check centre-of-gravity values, how actions are grouped per output,
 * the layout fields, copying through TBasicNetwork, and the two ways recall can raise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "FuzzyTestUtil.h"
#include "NeuralNets/ActFunctions.h"
#include "NeuralNets/TBasicNetwork.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoOutputLayer.h"
#include "Ruvo/TToOutputConnections.h"

namespace ruvo::output_layer_test {
namespace {

using fuzzytest::Activations;
using fuzzytest::BuildRuvo;
using fuzzytest::Defuzzify;
using fuzzytest::ExpectTException;
using fuzzytest::OutputCentres;

// Sets the action activations and the output centres, then defuzzifies.
std::vector<double> Defuzzified(TRuvo* net,
                                const std::vector<double>& actions,
                                const std::vector<double>& centres) {
    // Centres go in first because layer 5 reads them from the layer-4-to-5 connections; with those
    // connections deleted, recall raises (see RecallWithoutOutputMatrixRaises).
    net->SetWeightLayer(4, centres.data());
    for (std::size_t a = 0; a < actions.size(); ++a) {
        // Writing the activations directly skips every layer before the actions, so the result
        // depends only on these values and the centres.
        net->layers[4]->activations[a] = actions[a];
    }
    // The layer takes no external input, so nullptr is passed and recall reads only layer 4.
    net->layers[5]->Recall(nullptr);
    return Activations(net->layers[5]);
}

TEST(TRuvoOutputLayerTest, CentreOfGravityOfOneOutput) {
    // One input with 2 functions, 1 rule and one output with 2 functions, so there are two actions
    // and two centres.
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2});
    struct Row {
        const char* name;
        std::vector<double> actions;
        std::vector<double> centres;
        double output;
    };
    // Each row is sum(action * centre) / sum(action). For example, "weighted" gives 0.6 / 0.8 =
    // 0.75. With no activation at all the output must be 0 and must not come from dividing by
    // zero.
    const Row kRows[] = {
        {"weighted", {0.2, 0.6}, {0.0, 1.0}, (0.0 * 0.2 + 0.6 * 1.0) / (0.2 + 0.6)},
        {"no activation", {0.0, 0.0}, {0.0, 1.0}, 0.0},
        {"only the zero centre active", {0.7, 0.0}, {0.0, 1.0}, 0.0},
        {"one active function", {0.0, 0.3}, {0.2, 0.8}, 0.8},
        {"inner centres", {0.5, 0.5}, {0.2, 0.6}, (0.5 * 0.2 + 0.5 * 0.6) / (0.5 + 0.5)},
        {"boundary 1", {0.0, 0.9}, {0.0, 1.0}, 1.0},
    };
    // One network serves every row because each call rewrites all centres and activations.
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::vector<double> out = Defuzzified(net.get(), row.actions, row.centres);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_DOUBLE_EQ(out[0], row.output);
    }
    // The weighted row again, against the literal 0.75, so the expectation is not only the same
    // formula the layer uses.
    EXPECT_DOUBLE_EQ(Defuzzified(net.get(), {0.2, 0.6}, {0.0, 1.0})[0], 0.75);
}

TEST(TRuvoOutputLayerTest, EachOutputUsesOnlyItsOwnActions) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2, 3});
    const std::vector<double> centres = {0.0, 1.0, 0.0, 0.5, 1.0};
    const std::vector<double> before = Defuzzified(net.get(), {0.2, 0.6, 0.1, 0.2, 0.3}, centres);
    const std::vector<double> after = Defuzzified(net.get(), {0.2, 0.6, 0.9, 0.2, 0.3}, centres);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_DOUBLE_EQ(before[0], 0.75);
    EXPECT_DOUBLE_EQ(before[1], (0.1 * 0.0 + 0.2 * 0.5 + 0.3 * 1.0) / (0.1 + 0.2 + 0.3));
    EXPECT_EQ(after[0], before[0]);
    EXPECT_DOUBLE_EQ(after[1], (0.9 * 0.0 + 0.2 * 0.5 + 0.3 * 1.0) / (0.9 + 0.2 + 0.3));
}

TEST(TRuvoOutputLayerTest, LayoutAndPositions) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2, 3});
    TRuvoOutputLayer* layer = Defuzzify(net.get());
    // totalMFs is 2 + 3. outputOf maps each action to its output, and GetMFIndexInOutput gives the
    // position within that output; for example, action 3 is position 1 of output 1.
    EXPECT_EQ(layer->totalMFs, 5);
    EXPECT_EQ(std::vector<int>(layer->outputOf, layer->outputOf + 5),
              (std::vector<int>{0, 0, 1, 1, 1}));
    const int positions[] = {0, 1, 0, 1, 2};
    for (int a = 0; a < 5; ++a) {
        EXPECT_EQ(layer->GetMFIndexInOutput(a), positions[a]) << "action " << a;
    }
    EXPECT_STREQ(layer->GetLayerType(), "Defuzzify");
    EXPECT_EQ(layer->GetLayerCode(), 5);
    EXPECT_EQ(layer->GetActFunction(), &ActCog);
}

TEST(TRuvoOutputLayerTest, CloneKeepsLayoutAndRecallsLikeTheSource) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 2, {2, 3});
    const double centres[] = {0.1, 0.9, 0.0, 0.4, 1.0};
    net->SetWeightLayer(4, centres);
    // Copying through the base class must still yield a defuzzify layer, which Defuzzify looks up
    // in the copy.
    TBasicNetwork copy(*net);
    TRuvoOutputLayer* cloned = Defuzzify(&copy);
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->totalMFs, 5);
    // Different pointers show that the copy owns its own mfPerOutput array rather than sharing the
    // source's.
    EXPECT_NE(cloned->mfPerOutput, Defuzzify(net.get())->mfPerOutput);
    EXPECT_EQ(std::vector<int>(cloned->mfPerOutput, cloned->mfPerOutput + 2),
              (std::vector<int>{2, 3}));
    EXPECT_EQ(cloned->GetActFunction(), &ActCog);
    const double actions[] = {0.3, 0.5, 0.2, 0.7, 0.1};
    for (int a = 0; a < 5; ++a) {
        net->layers[4]->activations[a] = actions[a];
        copy.layers[4]->activations[a] = actions[a];
    }
    // Both layers get identical actions and the same centres, so their outputs must match exactly.
    net->layers[5]->Recall(nullptr);
    cloned->Recall(nullptr);
    EXPECT_EQ(Activations(cloned), Activations(net->layers[5]));
}

// A network file can place a Defuzzify layer over a matrix that holds no centres.
TEST(TRuvoOutputLayerTest, RecallWithoutOutputMatrixRaises) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2});
    // Removing the action-to-output connections leaves the layer without centres to read.
    net->DeleteConnections(4, 5);
    ExpectTException([&] { net->layers[5]->Recall(nullptr); },
                     "Defuzzify layer needs ToOutputConnections from its action layer",
                     "Bad Parameter", "TRuvoOutputLayer::Recall");
}

// Centres from a network file can put an output outside [0, 1]; recall raises RangeError with
// the output, its value and the report of the violated condition, and writes nothing itself.
TEST(TRuvoOutputLayerTest, OutputOutsideTheUnitIntervalRaisesRangeError) {
    struct Row {
        const char* name;
        int centre;
        double value;
        const char* message;
    };
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    const char kCondition[] = "condition (ActActivation >= 0) && (ActActivation <= 1) violated";
    const Row kRows[] = {
        {"above one", 1, 2.0, "Defuzzified output 0 is 2, outside [0, 1]: "},
        {"negative", 0, -0.5, "Defuzzified output 0 is -0.5, outside [0, 1]: "},
        {"not a number", 0, kNaN, nullptr},
        {"infinite", 0, kInf, "Defuzzified output 0 is inf, outside [0, 1]: "},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2});
        // Only centre row.centre gets the bad value, and only that action is active (0.5, with the
        // other at 0). The output is therefore 0.5 * value / 0.5 = value, for example 2.0 for
        // "above one".
        net->SetWeightValue(4, row.centre, 0, row.value);
        net->layers[4]->activations[row.centre] = 0.5;
        net->layers[4]->activations[1 - row.centre] = 0.0;
        testing::internal::CaptureStdout();
        try {
            net->layers[5]->Recall(nullptr);
            ADD_FAILURE() << "no RangeError";
        } catch (const TRuvoOutputLayer::RangeError& e) {
            EXPECT_EQ(e.output, 0);
            if (std::isnan(row.value)) {
                // The sign of a NaN is not fixed, so neither is the text of its value.
                EXPECT_TRUE(std::isnan(e.value));
                EXPECT_NE(e.message.find("nan, outside [0, 1]: " + std::string(kCondition)),
                          std::string::npos)
                    << e.message;
            } else {
                EXPECT_EQ(e.value, row.value);
                // The message is the output index and value, followed by the text of the violated
                // condition.
                EXPECT_EQ(e.message, row.message + std::string(kCondition));
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

}  // namespace
}  // namespace ruvo::output_layer_test
