/*
 * Checks the fuzzy condition layer, which turns each input value into membership degrees of that
 * input's own chain of functions, each defined by its centre and its neighbours' centres.
 * BuildRuvo makes a network whose layer 1 holds the inputs and layer 2 the condition neurons, with
 * each input's centres spaced evenly over 0 to 1. Fuzzify writes values into layer 1 and recalls
 * layer 2. The tests trace degrees by hand, then cover the per-input links and centres, index
 * lookups, cloning and the registry name of the membership function. They also cover the layouts
 * the layer refuses, by exception or by assertion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "FuzzyTestUtil.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/ActFunctions.h"
#include "NeuralNets/TBasicNetwork.h"
#include "Ruvo/TConditionLayer.h"
#include "Ruvo/TRuvo.h"

namespace ruvo::condition_layer_test {
namespace {

using fuzzytest::Activations;
using fuzzytest::BuildRuvo;
using fuzzytest::Conditions;
using fuzzytest::ExpectTException;

// Puts values into the input layer and fuzzifies them.
std::vector<double> Fuzzify(TBasicNetwork* net, const std::vector<double>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        net->layers[1]->activations[i] = values[i];
    }
    // Recall gets no pattern. The condition layer reads the source layer's activations set just
    // above, which is why a source layer with too few neurons raises in a later test.
    net->layers[2]->Recall(nullptr);
    return Activations(net->layers[2]);
}

// Worked: x = 0.1 lies between centres 0 and 0.5, so the first degree is 1 - 0.1 / 0.5 = 0.8 and
// the middle one 0.2. Values below the first centre or above the last (-3, 7) give the end
// function 1 instead of falling to 0, and each row's degrees sum to 1.
TEST(TConditionLayerTest, MembershipDegreesOfThreeFunctions) {
    std::unique_ptr<TRuvo> net = BuildRuvo({3}, 1, {2});  // centres 0, 0.5, 1
    struct Row {
        double x;
        std::vector<double> degrees;
    };
    const Row kRows[] = {
        {0.25, {0.5, 0.5, 0.0}}, {0.5, {0.0, 1.0, 0.0}}, {-3.0, {1.0, 0.0, 0.0}},
        {7.0, {0.0, 0.0, 1.0}},  {1.0, {0.0, 0.0, 1.0}}, {0.0, {1.0, 0.0, 0.0}},
        {0.75, {0.0, 0.5, 0.5}}, {0.1, {0.8, 0.2, 0.0}}, {0.9, {0.0, 0.2, 0.8}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "x=" << row.x);
        const std::vector<double> degrees = Fuzzify(net.get(), {row.x});
        ASSERT_EQ(degrees.size(), 3u);
        for (int j = 0; j < 3; ++j) {
            EXPECT_DOUBLE_EQ(degrees[j], row.degrees[j]) << "neuron " << j;
        }
    }
}

// The rules applied one by one to a middle function with centre 0.5 between 0.2 and 0.9, so
// that both slopes differ and a wrong neighbour or a wrong rule order shows.
TEST(TConditionLayerTest, MembershipRulesOfUnevenNeighbours) {
    // SetWeightLayer(1, …) writes the centres through the input-to-condition matrix, whose weights
    // are the condition neurons' centres.
    std::unique_ptr<TRuvo> net = BuildRuvo({3}, 1, {2});
    const double centres[] = {0.2, 0.5, 0.9};
    net->SetWeightLayer(1, centres);
    struct Row {
        double x;
        double first;
        double middle;
        double last;
    };
    // Left of the middle centre the slopes use the gap 0.3, and right of it the gap 0.4. At 0.35
    // the first and middle degrees are each 1 - 0.15 / 0.3 = 0.5. At 0.7 the middle and last are
    // each 1 - 0.2 / 0.4 = 0.5.
    const Row kRows[] = {
        {0.2, 1.0, 0.0, 0.0},
        {0.35, 1.0 - (0.35 - 0.2) / (0.5 - 0.2), 1.0 - (0.5 - 0.35) / (0.5 - 0.2), 0.0},
        {0.5, 0.0, 1.0, 0.0},
        {0.7, 0.0, 1.0 - (0.7 - 0.5) / (0.9 - 0.5), 1.0 - (0.9 - 0.7) / (0.9 - 0.5)},
        {0.9, 0.0, 0.0, 1.0},
        {0.1, 1.0, 0.0, 0.0},
        {1.5, 0.0, 0.0, 1.0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "x=" << row.x);
        const std::vector<double> degrees = Fuzzify(net.get(), {row.x});
        EXPECT_DOUBLE_EQ(degrees[1], row.middle);
        EXPECT_DOUBLE_EQ(degrees[2], row.last);
        EXPECT_DOUBLE_EQ(degrees[0], row.first);
    }
}

// Neurons 0 and 1 belong to input 0 (centres 0, 1), and neurons 2 to 4 to input 1 (centres 0, 0.5,
// 1). The value 0.3 gives 0.7 and 0.3, and 0.8 gives 1 - 0.3 / 0.5 = 0.4 and 1 - 0.2 / 0.5 = 0.6.
// A tolerance is used because the computed 0.7 may differ from the literal by an ulp.
TEST(TConditionLayerTest, EachInputFeedsItsOwnFunctions) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2, 3}, 1, {2});
    const std::vector<double> degrees = Fuzzify(net.get(), {0.3, 0.8});
    const double expected[] = {0.7, 0.3, 0.0, 0.4, 0.6};
    ASSERT_EQ(degrees.size(), 5u);
    for (int j = 0; j < 5; ++j) {
        EXPECT_NEAR(degrees[j], expected[j], 1e-15) << "neuron " << j;
    }
}

// EXPECT_EQ against 0.0 fails for a NaN, so this also proves that no degree comes out as NaN.
TEST(TConditionLayerTest, NotANumberInputGivesNoDegreeAndNoCrash) {
    std::unique_ptr<TRuvo> net = BuildRuvo({3}, 1, {2});
    const std::vector<double> degrees =
        Fuzzify(net.get(), {std::numeric_limits<double>::quiet_NaN()});
    for (double degree : degrees) {
        EXPECT_EQ(degree, 0.0);
    }
}

// With inputs of 2 and 5 functions the links break at the boundary. Neuron 1, last of input 0, has
// no nextMF, and neuron 2, first of input 1, has no prevMF, so no function takes a neighbour from
// another input. Centres are 1 / (count - 1) apart within each input, 0.25 for five.
TEST(TConditionLayerTest, SetInputMFsLinksWithinEachInputAndSpacesCentres) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2, 5}, 1, {2});
    TConditionLayer* layer = Conditions(net.get());
    const double centres[] = {0.0, 1.0, 0.0, 0.25, 0.5, 0.75, 1.0};
    const int inputOf[] = {0, 0, 1, 1, 1, 1, 1};
    for (int j = 0; j < 7; ++j) {
        SCOPED_TRACE(testing::Message() << "neuron " << j);
        EXPECT_EQ(layer->nodes[j].centre, centres[j]);
        EXPECT_EQ(layer->inputOf[j], inputOf[j]);
        const bool first = j == 0 || j == 2;
        const bool last = j == 1 || j == 6;
        EXPECT_EQ(layer->nodes[j].prevMF, first ? nullptr : &layer->nodes[j - 1]);
        EXPECT_EQ(layer->nodes[j].nextMF, last ? nullptr : &layer->nodes[j + 1]);
        EXPECT_EQ(layer->nodes[j].actFunction, &ActRuvoCondition);
        EXPECT_TRUE(layer->nodes[j].trainable);
    }
    EXPECT_EQ(layer->numInputs, 2);
    EXPECT_STREQ(layer->GetLayerType(), "FuzzyCondition");
    EXPECT_EQ(layer->GetLayerCode(), 4);
}

// All five centres are set to 9 first, so the checks show which ones ResetCentres rewrites. With
// 1, only the three of the first input change and neuron 3 stays at 9. With 2, the second input's
// two centres become 0 and 1.
TEST(TConditionLayerTest, ResetCentresRestoresEvenSpacing) {
    std::unique_ptr<TRuvo> net = BuildRuvo({3, 2}, 1, {2});
    TConditionLayer* layer = Conditions(net.get());
    for (int j = 0; j < 5; ++j) {
        layer->nodes[j].centre = 9.0;
    }
    layer->ResetCentres(1);  // only the first input
    EXPECT_EQ(layer->nodes[0].centre, 0.0);
    EXPECT_EQ(layer->nodes[1].centre, 0.5);
    EXPECT_EQ(layer->nodes[2].centre, 1.0);
    EXPECT_EQ(layer->nodes[3].centre, 9.0);
    layer->ResetCentres(2);
    EXPECT_EQ(layer->nodes[3].centre, 0.0);
    EXPECT_EQ(layer->nodes[4].centre, 1.0);
}

// GetMFIndexInInput gives a neuron's position within its own input's chain, starting again at 0 at
// neuron 2. GetInputMFIndices hands back a new array of the layer indices of one input's functions
// and returns its length. The caller frees that array with delete[].
TEST(TConditionLayerTest, IndicesOfAnInputsFunctions) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2, 3}, 1, {2});
    TConditionLayer* layer = Conditions(net.get());
    const int positions[] = {0, 1, 0, 1, 2};
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(layer->GetMFIndexInInput(j), positions[j]) << "neuron " << j;
    }
    int* indices = nullptr;
    ASSERT_EQ(layer->GetInputMFIndices(1, &indices), 3);
    const std::vector<int> got(indices, indices + 3);
    delete[] indices;
    EXPECT_EQ(got, (std::vector<int>{2, 3, 4}));
}

TEST(TConditionLayerTest, RemoveNeuronLeavesLayerUnchanged) {
    std::unique_ptr<TRuvo> net = BuildRuvo({3}, 1, {2});
    TConditionLayer* layer = Conditions(net.get());
    // RemoveNeuron changes nothing here: the count, the centre and the link to neuron 2 all stay.
    layer->RemoveNeuron(1);
    EXPECT_EQ(layer->numNeurons, 3);
    EXPECT_EQ(layer->nodes[1].centre, 0.5);
    EXPECT_EQ(layer->nodes[1].nextMF, &layer->nodes[2]);
}

// Neuron 3's centre is frozen before copying. The copy must keep that flag and its own centres,
// and each neuron's owning layer and activation slot must lead into the copy, not back into net.
TEST(TConditionLayerTest, CloneKeepsCentresTrainableFlagsAndFunctions) {
    std::unique_ptr<TRuvo> net = BuildRuvo({3, 2}, 1, {2});
    const double centres[] = {0.1, 0.3, 0.95, 0.2, 0.6};
    net->SetWeightLayer(1, centres);
    net->FreezeWeight(1, 3, 1);
    TBasicNetwork copy(*net);
    TConditionLayer* cloned = Conditions(&copy);
    ASSERT_NE(cloned, nullptr);
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(testing::Message() << "neuron " << j);
        EXPECT_EQ(cloned->nodes[j].centre, centres[j]);
        EXPECT_EQ(cloned->nodes[j].trainable, j != 3);
        EXPECT_EQ(cloned->nodes[j].layer, cloned);
        EXPECT_EQ(cloned->nodes[j].activation, &cloned->activations[j]);
        EXPECT_EQ(cloned->nodes[j].actFunction, &ActRuvoCondition);
    }
    // The links point into the clone, so it fuzzifies with its own centres.
    EXPECT_EQ(cloned->nodes[1].prevMF, &cloned->nodes[0]);
    EXPECT_EQ(cloned->nodes[2].nextMF, nullptr);
    EXPECT_EQ(cloned->nodes[3].prevMF, nullptr);
    EXPECT_EQ(Fuzzify(&copy, {0.2, 0.4}), Fuzzify(net.get(), {0.2, 0.4}));
    // Editing the copy's first centre leaves the original at 0.1, so the two networks store their
    // centres separately.
    cloned->nodes[0].centre = 0.0;
    EXPECT_EQ(Conditions(net.get())->nodes[0].centre, 0.1);
}

// The name lookup ignores case, while GetName returns the single spelling the function is
// registered under.
TEST(TConditionLayerTest, RegistryFindsMembershipFunctionInAnyCase) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2});
    for (const char* name : {"Ruvo-condition", "RUVO-CONDITION", "ruvo-Condition"}) {
        EXPECT_EQ(net->registry->Lookup(name), &ActRuvoCondition) << name;
    }
    EXPECT_STREQ(net->registry->GetName(ActRuvoCondition), "Ruvo-condition");
}

// Neuron 1 (centre 0.5, neighbours 0 and 1) at 0.25 gives 0.5. ApplyActFunctions gives each neuron
// its own entry. At 0.75, neuron 0 lies beyond its next centre and gets 0, while neurons 1 and 2
// get 0.5 each.
TEST(TConditionLayerTest, MembershipFunctionThroughNeuronAndLayer) {
    std::unique_ptr<TRuvo> net = BuildRuvo({3}, 1, {2});
    TConditionLayer* layer = Conditions(net.get());
    layer->nodes[1].Activate(0.25);
    EXPECT_EQ(layer->activations[1], 0.5);
    double net3[] = {0.75, 0.75, 0.75};
    layer->ApplyActFunctions(net3);
    EXPECT_EQ(Activations(layer), (std::vector<double>{0.0, 0.5, 0.5}));
}

// A network file can give a plain neuron the membership function; it has no centre to read.
TEST(TConditionLayerTest, MembershipFunctionOnPlainNeuronRaises) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2});
    // Layer 3's neuron is not a condition neuron, so the function has no centre or neighbours to
    // use and throws.
    TBasicNeuron* rule = net->layers[3]->GetNeuron(0);
    ExpectTException([&] { ActRuvoCondition(rule, 0.5); },
                     "Ruvo-condition needs a neuron of a condition layer", "Bad Parameter",
                     "ActRuvoCondition");
}

// A network file can describe more inputs in the condition layer than its source layer has.
TEST(TConditionLayerTest, RecallWithTooFewSourceNeuronsRaises) {
    // Built by hand: the input layer has one neuron, but the condition layer's four neurons are
    // laid out for two inputs of two functions each. SetInputMFs accepts this layout, and the
    // mismatch shows only when Recall reads the source layer.
    TBasicNetwork net(3);
    net.layers[0] = new TSimpleLayer(&net, 0, 0);
    net.layers[1] = new TSimpleInputLayer(&net, 1, 1);
    TConditionLayer* layer = new TConditionLayer(&net, 2, 4);
    net.layers[2] = layer;
    const int counts[] = {2, 2};
    layer->SetInputMFs(2, counts);
    ExpectTException([&] { layer->Recall(nullptr); },
                     "Condition layer has more inputs than its source layer", "Bad Parameter",
                     "TConditionLayer::Recall");
}

// Every input needs at least two functions. The second count of 1 trips an assertion, which the
// death test matches by its condition text.
TEST(TConditionLayerDeathTest, FewerThanTwoFunctionsPerInput) {
    TBasicNetwork net(3);
    net.layers[0] = new TSimpleLayer(&net, 0, 0);
    net.layers[1] = new TSimpleInputLayer(&net, 1, 2);
    TConditionLayer* layer = new TConditionLayer(&net, 2, 3);
    net.layers[2] = layer;
    const int counts[] = {2, 1};
    EXPECT_DEATH(layer->SetInputMFs(2, counts), "NdxMF >= 2");
}

TEST(TConditionLayerDeathTest, InsertNeuronIsUnsupported) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2});
    // Inserting a neuron into the condition layer ends in an assertion of false.
    EXPECT_DEATH(net->layers[2]->InsertNeuron(0), "false");
}

}  // namespace
}  // namespace ruvo::condition_layer_test
