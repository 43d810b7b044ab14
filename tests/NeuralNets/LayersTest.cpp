/*
 * Tests layer and neuron behaviour of the network core. Most tests build a plain network with
 * MakeBasicNetwork and often put a hand-built layer into one slot, destroying the old layer first
 * so each slot holds exactly one layer. They then drive Recall through RecallLayer, which captures
 * standard error so warnings can be compared as exact text. Later tests cover the layer's common
 * activation function, gain neuron parameters, cloning, inserting and removing neurons, and
 * dimensions. The death tests at the end match the text of the assertion each bad call trips.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NetTestUtil.h"
#include "NeuralNets/TBasicNetwork.h"

namespace ruvo::layers_test {
namespace {

using test::MakeBasicNetwork;

// Recalls one layer, returning its activations and what it wrote to standard error.
std::vector<double> RecallLayer(TBasicLayer* layer,
                                const std::vector<double>& input,
                                std::string* warnings) {
    // Capture has to start before Recall so anything printed during it is caught;
    // GetCapturedStderr ends the capture and returns the text.
    testing::internal::CaptureStderr();
    layer->Recall(input.data());
    *warnings = testing::internal::GetCapturedStderr();
    // Copies exactly numNeurons values out of the layer's own buffer, so the result stays fixed
    // when the layer is recalled again.
    return std::vector<double>(layer->activations, layer->activations + layer->numNeurons);
}

TEST(TSimpleInputLayerTest, AtTheInputPositionCopiesTheInput) {
    // With sizes {0, 3, 1}, position 1 is inLayer, so the TSimpleInputLayer sits where an input
    // layer is expected.
    auto net = MakeBasicNetwork({0, 3, 1});
    std::string warnings;
    const auto acts = RecallLayer(net->layers[1], {0.25, -4.0, 1e9}, &warnings);
    // Even 1e9 comes back unchanged, which shows the input layer copies rather than squashing.
    EXPECT_EQ(acts, (std::vector<double>{0.25, -4.0, 1e9}));
    EXPECT_EQ(warnings, "");
    EXPECT_STREQ(net->layers[1]->GetLayerType(), "Input");
    EXPECT_EQ(net->layers[1]->GetActFunction(), ActLinear);
}

TEST(TSimpleInputLayerTest, ElsewhereWarnsOncePerRecallAndYieldsZeros) {
    auto net = MakeBasicNetwork({0, 2, 2});
    // Built for position 2, which is not inLayer, so this input layer is misplaced.
    TBasicLayer* misplaced = new TSimpleInputLayer(net.get(), 2, 2);
    // The old layer is destroyed before its slot is overwritten; otherwise it would be lost with
    // no owner.
    net->layers[2]->Destroy();
    net->layers[2] = misplaced;
    // A stale nonzero activation shows that Recall writes zeros rather than leaving old values in
    // place.
    misplaced->activations[0] = 7.0;
    // Two rounds show the warning is printed on every recall, not only on the first.
    for (int round = 0; round < 2; ++round) {
        std::string warnings;
        const auto acts = RecallLayer(misplaced, {1.0, 2.0}, &warnings);
        EXPECT_EQ(acts, (std::vector<double>{0.0, 0.0}));
        EXPECT_EQ(warnings, "!Warning: changed input layer (TSimpleInputLayer)\n");
    }
}

TEST(TSimpleLayerTest, AtTheInputPositionWarnsAndStillAppliesItsFunctions) {
    auto net = MakeBasicNetwork({0, 2, 1});
    // Position 1 is the input position, so a TSimpleLayer placed there takes the misplaced-layer
    // path.
    TBasicLayer* simple = new TSimpleLayer(net.get(), 1, 2);
    simple->SetActFunction(ActSigmoid);
    net->layers[1]->Destroy();
    net->layers[1] = simple;
    std::string warnings;
    const auto acts = RecallLayer(simple, {0.0, 2.0}, &warnings);
    EXPECT_EQ(warnings, "!Warning: changed input layer (TSimpleLayer)\n");
    // The inputs pass through the sigmoid despite the warning: 0.0 gives 0.5 and 2.0 gives 1 / (1
    // + e^-2).
    EXPECT_DOUBLE_EQ(acts[0], 0.5);
    EXPECT_DOUBLE_EQ(acts[1], 1.0 / (1.0 + std::exp(-2.0)));
}

TEST(TGainLayerTest, AtTheInputPositionWarnsWithTheSimpleLayerText) {
    auto net = MakeBasicNetwork({0, 2, 1});
    // A gain of 2.0 with ActLinearGain doubles each value, so {1.5, -1.0} becomes {3.0, -2.0}.
    TBasicLayer* gain = new TGainLayer(net.get(), 1, 2, 2.0);
    gain->SetActFunction(ActLinearGain);
    net->layers[1]->Destroy();
    net->layers[1] = gain;
    std::string warnings;
    const auto acts = RecallLayer(gain, {1.5, -1.0}, &warnings);
    // The gain layer prints the same text as TSimpleLayer, naming TSimpleLayer rather than its own
    // class.
    EXPECT_EQ(warnings, "!Warning: changed input layer (TSimpleLayer)\n");
    EXPECT_EQ(acts, (std::vector<double>{3.0, -2.0}));
}

TEST(TSimpleLayerTest, HiddenLayerWithoutInputsAppliesItsFunctionToZero) {
    auto net = MakeBasicNetwork({0, 2, 3}, ActSigmoid);
    std::string warnings;
    // Layer 2 has no incoming cells, so every net input is 0 and the sigmoid gives 0.5 for each of
    // the three neurons; the argument {5.0, 6.0} is ignored.
    const auto acts = RecallLayer(net->layers[2], {5.0, 6.0}, &warnings);
    EXPECT_EQ(acts, (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(warnings, "");
}

TEST(TBasicLayerTest, GetActFunctionRecordsACommonFunctionOnlyWhenThereIsOne) {
    auto net = MakeBasicNetwork({0, 1, 3});
    TBasicLayer* layer = net->layers[2];

    // A layer with zero neurons reports ActNull, both through the getter and in the field.
    TSimpleLayer empty(net.get(), 2, 0);
    EXPECT_EQ(empty.GetActFunction(), ActNull);
    EXPECT_EQ(empty.actFunction, ActNull);

    layer->SetActFunction(ActSigmoid);
    // One neuron now differs from the others, so no function is shared, and the getter keeps
    // returning nullptr while the neurons disagree.
    layer->GetNeuron(1)->SetActFunction(ActTanh);  // clears the common function
    EXPECT_EQ(layer->actFunction, nullptr);
    EXPECT_EQ(layer->GetActFunction(), nullptr);
    EXPECT_EQ(layer->actFunction, nullptr);

    // Once every neuron agrees again, GetActFunction finds the shared function and writes it back
    // into the actFunction field, as the next two checks show.
    layer->GetNeuron(1)->SetActFunction(ActSigmoid);
    EXPECT_EQ(layer->GetActFunction(), ActSigmoid);
    EXPECT_EQ(layer->actFunction, ActSigmoid);
}

TEST(TBasicLayerTest, MixedFunctionsApplyPerNeuron) {
    auto net = MakeBasicNetwork({0, 2, 2});
    TBasicLayer* layer = net->layers[2];
    layer->GetNeuron(0)->SetActFunction(ActBias);
    layer->GetNeuron(1)->SetActFunction(ActSigmoid);
    std::string warnings;
    // ActBias gives 1.0 whatever the net input is, and the sigmoid of a zero net input gives 0.5.
    // An empty input is enough because a non-input layer does not read the argument.
    const auto acts = RecallLayer(layer, {}, &warnings);
    EXPECT_EQ(acts, (std::vector<double>{1.0, 0.5}));
}

TEST(TGainNeuronTest, ParametersAreTheGain) {
    TGainNeuron neuron;
    // A fresh gain neuron starts at gain 1.0 and exposes exactly one parameter, named "Gain",
    // which SetParameters and GetParameters round-trip.
    EXPECT_EQ(neuron.gain, 1.0);
    EXPECT_EQ(neuron.GetNumParameters(), 1);
    EXPECT_STREQ(neuron.GetParameterName(0), "Gain");
    const double values[] = {2.5};
    neuron.SetParameters(values);
    double read[] = {0.0};
    neuron.GetParameters(read);
    EXPECT_EQ(read[0], 2.5);
    // The base neuron has no parameters at all.
    EXPECT_EQ(TBasicNeuron().GetNumParameters(), 0);
}

TEST(TBasicLayerTest, CloneHasClearedActivationsAndTheSameFunctionsGainsAndDimensions) {
    auto net = MakeBasicNetwork({0, 2, 2});
    TGainLayer* gain = new TGainLayer(net.get(), 2, 3, 1.0);
    net->layers[2]->Destroy();
    net->layers[2] = gain;
    gain->SetActFunction(ActSigmoidGain);
    // Giving neuron 2 a different function leaves the layer with no common function, so the clone
    // must carry a nullptr actFunction.
    gain->GetNeuron(2)->SetActFunction(ActTanhGain);
    gain->nodes[1].gain = 4.0;
    const int dims[] = {3, 1};
    // A 3 x 1 shape is stored so the clone can be checked for its own copy of the dimensions.
    gain->SetDimensions(2, dims);
    std::string warnings;
    RecallLayer(gain, {}, &warnings);
    // The sigmoid-gain of a zero net input is 0.5, so the activations are nonzero before cloning
    // and the clone's zeros prove they were cleared.
    ASSERT_EQ(gain->activations[0], 0.5);

    auto other = MakeBasicNetwork({0, 2, 2});
    // Layers are released through Destroy, so the smart pointer takes Destroy as its deleter.
    std::unique_ptr<TBasicLayer, void (*)(TBasicLayer*)> copy(gain->Clone(other.get()),
                                                              [](TBasicLayer* l) { l->Destroy(); });
    auto* clone = dynamic_cast<TGainLayer*>(copy.get());
    ASSERT_NE(clone, nullptr);
    // The clone is tied to the network passed to Clone but keeps the source's layerNum.
    EXPECT_EQ(clone->network, other.get());
    EXPECT_EQ(clone->layerNum, 2);
    EXPECT_EQ(clone->actFunction, nullptr);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clone->activations[i], 0.0);
        // Each node's activation pointer is rebound into the clone's own buffer, and its layer
        // pointer to the clone.
        EXPECT_EQ(clone->nodes[i].activation, clone->activations + i);
        EXPECT_EQ(clone->nodes[i].layer, clone);
        EXPECT_EQ(clone->nodes[i].actFunction, gain->nodes[i].actFunction);
        EXPECT_EQ(clone->nodes[i].gain, gain->nodes[i].gain);
    }
    int read[2] = {0, 0};
    ASSERT_EQ(clone->numDimensions, 2);
    clone->GetDimensions(read);
    EXPECT_EQ(read[0], 3);
    EXPECT_EQ(read[1], 1);
    // The dimension values match, but they are held in separate storage from the source's.
    EXPECT_NE(clone->dimensions, gain->dimensions);
}

TEST(TBasicLayerTest, CloneKeepsTheClass) {
    auto net = MakeBasicNetwork({0, 2, 2});
    for (int i = 1; i <= 2; ++i) {
        // Each clone is checked and destroyed without being placed in the network.
        TBasicLayer* copy = net->layers[i]->Clone(net.get());
        EXPECT_STREQ(copy->GetLayerType(), net->layers[i]->GetLayerType());
        EXPECT_EQ(copy->GetActFunction(), net->layers[i]->GetActFunction());
        copy->Destroy();
    }
}

// One insertion case. gainLayer picks a TGainLayer with gain 3.5, mixed gives neuron 1 ActTanh,
// size is the starting neuron count, and position is where the new neuron goes; expectedGain is
// checked only for gain layers.
struct InsertRow {
    const char* what;
    bool gainLayer;
    bool mixed;
    int size;
    int position;
    TActFunction expectedFn;
    double expectedGain;
};

TEST(TBasicLayerTest, InsertedNeuronTakesTheCommonFunctionAndNeuronZerosGain) {
    const InsertRow kRows[] = {
        {"common sigmoid", false, false, 2, 1, ActSigmoid, 0.0},
        {"mixed functions", false, true, 2, 0, ActError, 0.0},
        {"gain layer", true, false, 2, 2, ActSigmoidGain, 3.5},
        {"empty gain layer", true, false, 0, 0, ActSigmoidGain, 1.0},
    };
    for (const InsertRow& row : kRows) {
        SCOPED_TRACE(row.what);
        auto net = MakeBasicNetwork({0, 1, 1});
        TBasicLayer* layer;
        if (row.gainLayer) {
            layer = new TGainLayer(net.get(), 2, row.size, 3.5);
            layer->SetActFunction(ActSigmoidGain);
        } else {
            layer = new TSimpleLayer(net.get(), 2, row.size);
            layer->SetActFunction(ActSigmoid);
        }
        net->layers[2]->Destroy();
        net->layers[2] = layer;
        if (row.mixed) {
            layer->GetNeuron(1)->SetActFunction(ActTanh);
        }
        // The old functions are recorded so the check below can confirm the other neurons kept
        // their order around the insertion.
        std::vector<TActFunction> before;
        for (int i = 0; i < row.size; ++i) {
            before.push_back(layer->GetNeuron(i)->actFunction);
        }
        layer->InsertNeuron(row.position);
        // InsertNeuron leaves numNeurons alone, so the test raises the count itself before reading
        // the neurons back.
        ++layer->numNeurons;
        TBasicNeuron* added = layer->GetNeuron(row.position);
        EXPECT_EQ(added->actFunction, row.expectedFn);
        if (row.gainLayer) {
            EXPECT_EQ(static_cast<TGainNeuron*>(added)->gain, row.expectedGain);
        }
        for (int i = 0; i < layer->numNeurons; ++i) {
            TBasicNeuron* neuron = layer->GetNeuron(i);
            // Insertion can move the storage, so every neuron's activation pointer, layer pointer
            // and index must be rebuilt.
            EXPECT_EQ(neuron->activation, layer->activations + i);
            EXPECT_EQ(neuron->layer, layer);
            EXPECT_EQ(neuron->index, i);
            if (i != row.position) {
                // Neurons after the insertion point moved up by one. For example, with size 2 and
                // position 1, final neuron 0 matches before[0] and final neuron 2 matches
                // before[1].
                EXPECT_EQ(neuron->actFunction, before[i < row.position ? i : i - 1]);
            }
        }
    }
}

TEST(TBasicLayerTest, RemovedNeuronLeavesTheOthersInOrder) {
    auto net = MakeBasicNetwork({0, 1, 1});
    TGainLayer* layer = new TGainLayer(net.get(), 2, 3, 1.0);
    net->layers[2]->Destroy();
    net->layers[2] = layer;
    for (int i = 0; i < 3; ++i) {
        // Gains 10, 11 and 12 make each neuron recognisable after the removal.
        layer->nodes[i].gain = 10.0 + i;
    }
    layer->RemoveNeuron(1);
    // As with insertion, the caller lowers the count after RemoveNeuron.
    --layer->numNeurons;
    ASSERT_EQ(layer->numNeurons, 2);
    EXPECT_EQ(layer->nodes[0].gain, 10.0);
    EXPECT_EQ(layer->nodes[1].gain, 12.0);
    // Removing neuron 1 leaves gains 10 and 12, and the shifted neuron's activation pointer now
    // points at slot 1.
    EXPECT_EQ(layer->nodes[1].activation, layer->activations + 1);
}

TEST(TBasicLayerTest, DimensionsAreCopiedAndReplaced) {
    auto net = MakeBasicNetwork({0, 1, 4});
    TBasicLayer* layer = net->layers[2];
    EXPECT_EQ(layer->numDimensions, 0);
    // With no dimensions stored, a null output buffer is accepted.
    layer->GetDimensions(nullptr);  // nothing stored: nothing to do
    std::vector<int> shape = {2, 2};
    layer->SetDimensions(2, shape.data());
    // Changing the source after SetDimensions does not change what is read back, so the layer
    // keeps its own copy.
    shape[0] = 99;
    int read[2] = {0, 0};
    layer->GetDimensions(read);
    EXPECT_EQ(read[0], 2);
    EXPECT_EQ(read[1], 2);
    // A count of 0 with a null array clears the stored shape.
    layer->SetDimensions(0, nullptr);
    EXPECT_EQ(layer->numDimensions, 0);
}

// A layer class that keeps the base's InsertNeuron.
class TFixedLayer : public TSimpleLayer {
public:
    using TSimpleLayer::TSimpleLayer;
    // Calls the base InsertNeuron directly, which dies on an assertion, as the death test below
    // expects.
    void InsertNeuron(int i) override { TBasicLayer::InsertNeuron(i); }
};

// Each EXPECT_DEATH runs its call in a child process and matches the failed assertion's text, so
// the parent network is not changed.
TEST(TBasicLayerDeathTest, CallsACorrectCallerNeverMakes) {
    auto net = MakeBasicNetwork({0, 1, 2});
    TBasicLayer* layer = net->layers[2];
    EXPECT_DEATH(TBasicNeuron().GetParameterName(0), "false");
    EXPECT_DEATH(TGainNeuron().GetParameterName(1), "i == 0");
    // Index 2 is one past the end of a layer with 2 neurons.
    EXPECT_DEATH(layer->GetNeuron(2), "i < numNeurons");
    EXPECT_DEATH(layer->SetDimensions(2, nullptr), "dimensions != NULL");
    const int dims[] = {2};
    layer->SetDimensions(1, dims);
    // Now that one dimension is stored, a null output buffer trips the assertion.
    EXPECT_DEATH(layer->GetDimensions(nullptr), "parameters != NULL");
    TFixedLayer fixed(net.get(), 2, 1);
    EXPECT_DEATH(fixed.InsertNeuron(0), "false");
}

TEST(TBasicLayerDeathTest, RecallOfANeuronWithoutAFunction) {
    auto net = MakeBasicNetwork({0, 1, 2});
    TSimpleLayer* fresh = new TSimpleLayer(net.get(), 2, 2);  // "error" everywhere
    net->layers[2]->Destroy();
    net->layers[2] = fresh;
    // No function was ever set, so Recall reaches ActError and dies. The null input is never read,
    // because layer 2 is not the input layer.
    EXPECT_DEATH(fresh->Recall(nullptr), "ActError");
}

}  // namespace
}  // namespace ruvo::layers_test
