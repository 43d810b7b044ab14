/*
 * Checks the two matrices that hold Ruvo centres as weights. The input-to-condition matrix uses
 * the condition neurons' own centres, with one arc into each neuron from its input. The
 * action-to-output matrix keeps a centres array, with one arc from each action neuron into its
 * output. Small visitors record what each walk shows, so the tests can compare arc order,
 * trainable flags and weight pointers. Freezing clears a weight's trainable bit and leaves
 * FMaskExists, pruning leaves arcs in place, adding makes none, and neuron edits end in an
 * assertion. Copies get their own centres, and a last test requires the matrices' direct loops and
 * their arc-by-arc visitor path to leave identical bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "FuzzyTestUtil.h"
#include "NeuralNets/TBasicConnections.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TIterateObj.h"
#include "NeuralNets/TTrainModule.h"
#include "Ruvo/TConditionLayer.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TToConditionConnections.h"
#include "Ruvo/TToOutputConnections.h"

namespace ruvo::fuzzy_connections_test {
namespace {

using fuzzytest::BuildRuvo;
using fuzzytest::Conditions;
using fuzzytest::ExpectTException;
using fuzzytest::InputCentres;
using fuzzytest::OutputCentres;

using Arc = std::pair<int, int>;

// Records the arcs a walk shows, with their trainable flags and weight pointers.
class RecordArcs : public TIterateObj {
public:
    // The walk sets fromNeuron, toNeuron, trainable and weight before each call, and copying them
    // here keeps the order in which arcs are shown. The walk also leaves fromLayer and toLayer,
    // which the tests read directly.
    void Visit() override {
        arcs.emplace_back(fromNeuron, toNeuron);
        trainables.push_back(trainable);
        weights.push_back(weight);
    }
    std::vector<Arc> arcs;
    std::vector<char> trainables;
    std::vector<double*> weights;
};

class RecordArcs2 : public TIterateObj2 {
public:
    // For walks over two networks: weight1 points into the walked matrix's network, and weight2
    // points to the same arc's weight in the second network.
    void Visit() override {
        arcs.emplace_back(fromNeuron, toNeuron);
        firsts.push_back(weight1);
        seconds.push_back(weight2);
    }
    std::vector<Arc> arcs;
    std::vector<double*> firsts;
    std::vector<double*> seconds;
};

class RecordArcs3 : public TIterateObj3 {
public:
    // Only the third network's pointer is kept, since RecordArcs2 already covers the first two.
    void Visit() override {
        arcs.emplace_back(fromNeuron, toNeuron);
        thirds.push_back(weight3);
    }
    std::vector<Arc> arcs;
    std::vector<double*> thirds;
};

// Sizes the buffer from the count for the mask, then checks that GetWeights fills exactly that
// many. The values come in arc order.
std::vector<double> Weights(TBasicConnections* matrix, int mask) {
    std::vector<double> w(static_cast<std::size_t>(matrix->GetNumWeights(mask)));
    EXPECT_EQ(matrix->GetWeights(w.data(), mask), static_cast<int>(w.size()));
    return w;
}

// ---------------------------------------------------------------------------------------------
// Input-to-condition matrix

TEST(TToConditionConnectionsTest, ArcsFollowTheMembershipLayout) {
    // Inputs of 2 and 3 functions put condition neurons 0 and 1 on input 0 and neurons 2 to 4 on
    // input 1, so each neuron has one arc, from its own input. Mask 0 counts the same five as
    // FMaskExists only while nothing is frozen.
    std::unique_ptr<TRuvo> net = BuildRuvo({2, 3}, 1, {2});
    TToConditionConnections* matrix = InputCentres(net.get());
    ASSERT_NE(matrix, nullptr);
    EXPECT_TRUE(matrix->IsConnected());
    EXPECT_STREQ(matrix->GetConnectionsNType(), "ToConditionConnections");
    RecordArcs walk;
    matrix->IterateArcs(walk, FMaskExists);
    EXPECT_EQ(walk.arcs, (std::vector<Arc>{{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}));
    EXPECT_EQ(walk.fromLayer, 1);
    EXPECT_EQ(walk.toLayer, 2);
    EXPECT_EQ(matrix->GetNumWeights(FMaskExists), 5);
    EXPECT_EQ(matrix->GetNumWeights(0), 5);
    EXPECT_EQ(Weights(matrix, FMaskExists), (std::vector<double>{0.0, 1.0, 0.0, 0.5, 1.0}));

    struct Row {
        int from;
        int to;
        bool valid;
    };
    // An arc is valid only when it comes from the neuron's own input. Out-of-range indices (input
    // 2, neuron 5, neuron -1) are invalid, and with nothing frozen IsTrainable matches IsValid on
    // every row.
    const Row kRows[] = {{0, 0, true},  {0, 1, true},  {0, 2, false}, {1, 2, true},  {1, 4, true},
                         {1, 0, false}, {2, 4, false}, {1, 5, false}, {0, -1, false}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "(" << row.from << ", " << row.to << ")");
        EXPECT_EQ(matrix->IsValid(row.from, row.to), row.valid);
        EXPECT_EQ(matrix->IsTrainable(row.from, row.to), row.valid);
    }
}

// GetWeight ignores the from index, even an out-of-range 7, and returns the condition neuron's
// centre, so a write through it moves the centre itself.
TEST(TToConditionConnectionsTest, WeightIsTheCentreWhateverTheFromIndex) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2, 3}, 1, {2});
    TToConditionConnections* matrix = InputCentres(net.get());
    EXPECT_EQ(matrix->GetWeight(7, 3), &Conditions(net.get())->nodes[3].centre);
    *matrix->GetWeight(1, 3) = 0.4;
    EXPECT_EQ(Conditions(net.get())->nodes[3].centre, 0.4);
    const std::vector<double> in = {0.0, 0.2, 0.9, 0.1, 0.7};
    // SetWeights takes the centres in arc order and returns how many it wrote.
    EXPECT_EQ(matrix->SetWeights(in.data(), FMaskExists), 5);
    EXPECT_EQ(Weights(matrix, FMaskExists), in);
}

// Freezing (1, 3) clears only the trainable bit. Mask 0 and FMaskAll then count just the trainable
// weights (4), FMaskExists counts all five, and IterateOutArcs with FMaskAll skips neuron 3.
TEST(TToConditionConnectionsTest, FreezingChangesFlagsCountsAndTrainability) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2, 3}, 1, {2});
    TToConditionConnections* matrix = InputCentres(net.get());
    matrix->FreezeWeight(1, 3);
    EXPECT_EQ(matrix->GetFlags(1, 3), FMaskExists);
    EXPECT_EQ(matrix->GetFlags(0, 3), FMaskExists);  // one arc per neuron: from is not used
    EXPECT_TRUE(matrix->IsValid(1, 3));
    EXPECT_FALSE(matrix->IsTrainable(1, 3));  // what the network file writer saves
    EXPECT_EQ(matrix->GetNumWeights(0), 4);
    EXPECT_EQ(matrix->GetNumWeights(FMaskAll), 4);
    EXPECT_EQ(matrix->GetNumWeights(FMaskExists), 5);

    RecordArcs walk;
    matrix->IterateArcs(walk, FMaskExists);
    EXPECT_EQ(walk.trainables, (std::vector<char>{1, 1, 1, 0, 1}));

    RecordArcs trainableOut;
    matrix->IterateOutArcs(trainableOut, 1, FMaskAll);
    EXPECT_EQ(trainableOut.arcs, (std::vector<Arc>{{1, 2}, {1, 4}}));
    RecordArcs allOut;
    matrix->IterateOutArcs(allOut, 1, FMaskExists);
    EXPECT_EQ(allOut.arcs, (std::vector<Arc>{{1, 2}, {1, 3}, {1, 4}}));

    // Unfreezing sets both bits again, so the mask-0 count returns to 5.
    matrix->UnfreezeWeight(1, 3);
    EXPECT_EQ(matrix->GetFlags(1, 3), FMaskAll);
    EXPECT_TRUE(matrix->IsTrainable(1, 3));
    EXPECT_EQ(matrix->GetNumWeights(0), 5);
}

// Each condition neuron has exactly one in-arc. PruneWeight and AddWeight leave the layout alone:
// (1, 2) stays valid, (0, 2) is not created, and the count stays at 5.
TEST(TToConditionConnectionsTest, InArcsAndPruning) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2, 3}, 1, {2});
    TToConditionConnections* matrix = InputCentres(net.get());
    RecordArcs in;
    matrix->IterateInArcs(in, 3, FMaskExists);
    EXPECT_EQ(in.arcs, (std::vector<Arc>{{1, 3}}));
    EXPECT_EQ(in.weights, (std::vector<double*>{matrix->GetWeight(1, 3)}));
    matrix->FreezeWeight(1, 3);
    RecordArcs frozen;
    matrix->IterateInArcs(frozen, 3, 0);
    EXPECT_TRUE(frozen.arcs.empty());

    matrix->PruneWeight(1, 2);
    matrix->AddWeight(0, 2);
    EXPECT_TRUE(matrix->IsValid(1, 2));
    EXPECT_FALSE(matrix->IsValid(0, 2));
    EXPECT_EQ(matrix->GetNumWeights(FMaskExists), 5);
}

// With both arguments 0.25, every trainable centre becomes exactly 0.25, while frozen neuron 3
// keeps its 0.5.
TEST(TToConditionConnectionsTest, RandomizeTouchesOnlyTrainableCentres) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2, 3}, 1, {2});
    TToConditionConnections* matrix = InputCentres(net.get());
    matrix->FreezeWeight(1, 3);
    matrix->RandomizeWeights(0.25, 0.25);
    EXPECT_EQ(Weights(matrix, FMaskExists), (std::vector<double>{0.25, 0.25, 0.25, 0.5, 0.25}));
}

// The copy's matrix points at the copy's condition layer and centres, and it reports every arc
// with FMaskAll even though neuron 3 was frozen in the original.
TEST(TToConditionConnectionsTest, CloneUsesTheCopysCentresWithAllArcsTrainable) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2, 3}, 1, {2});
    net->FreezeWeight(1, 3, 1);
    TBasicNetwork copy(*net);
    TToConditionConnections* cloned = InputCentres(&copy);
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->conditionLayer, Conditions(&copy));
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(cloned->GetFlags(0, j), FMaskAll) << "neuron " << j;
    }
    EXPECT_EQ(cloned->GetWeight(1, 3), &Conditions(&copy)->nodes[3].centre);
}

// The freeze comes before copying, so only the walked matrix has (0, 0) frozen, and mask 0 drops
// that arc. Each pair of pointers names the same neuron's centre in net and in second. With
// FMaskExists the three-network walk shows all five arcs.
TEST(TToConditionConnectionsTest, WalksOverSeveralNetworksPairTheSameCentres) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2, 3}, 1, {2});
    InputCentres(net.get())->FreezeWeight(0, 0);
    TBasicNetwork second(*net);
    TBasicNetwork third(*net);
    RecordArcs2 walk2;
    InputCentres(net.get())->IterateArcs2(walk2, &second, 0);
    EXPECT_EQ(walk2.arcs, (std::vector<Arc>{{0, 1}, {1, 2}, {1, 3}, {1, 4}}));
    for (std::size_t k = 0; k < walk2.arcs.size(); ++k) {
        const int j = walk2.arcs[k].second;
        EXPECT_EQ(walk2.firsts[k], &Conditions(net.get())->nodes[j].centre);
        EXPECT_EQ(walk2.seconds[k], &Conditions(&second)->nodes[j].centre);
    }
    RecordArcs3 walk3;
    InputCentres(net.get())->IterateArcs3(walk3, &second, &third, FMaskExists);
    ASSERT_EQ(walk3.arcs.size(), 5u);
    EXPECT_EQ(walk3.thirds[4], &Conditions(&third)->nodes[4].centre);
}

// A network file can name this matrix between layers that are not a condition layer's.
TEST(TToConditionConnectionsTest, ConstructionOverAnotherLayerClassRaises) {
    // Layers 2 and 3 of this network are not an input layer and a condition layer, so the
    // constructor throws.
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2});
    ExpectTException([&] { TToConditionConnections matrix(net.get(), 2, 3); },
                     "ToConditionConnections need an input layer and a condition layer",
                     "Bad Parameter", "TToConditionConnections::TToConditionConnections");
}

TEST(TToConditionConnectionsDeathTest, NeuronEditsAreUnsupported) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2, 3}, 1, {2});
    TToConditionConnections* matrix = InputCentres(net.get());
    // Each neuron insert or delete ends in an assertion of false.
    EXPECT_DEATH(matrix->InsertToNeuron(0, 0.0, 1.0, true), "false");
    EXPECT_DEATH(matrix->InsertFromNeuron(0, 0.0, 1.0, true), "false");
    EXPECT_DEATH(matrix->DeleteToNeuron(0), "false");
    EXPECT_DEATH(matrix->DeleteFromNeuron(0), "false");
}

// ---------------------------------------------------------------------------------------------
// Action-to-output matrix

TEST(TToOutputConnectionsTest, ArcsFollowTheOutputLayout) {
    // Outputs of 2 and 4 functions send action neurons 0 and 1 into output 0 and neurons 2 to 5
    // into output 1. The weight pointers lead into the matrix's own centres array.
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2, 4});
    TToOutputConnections* matrix = OutputCentres(net.get());
    ASSERT_NE(matrix, nullptr);
    EXPECT_TRUE(matrix->IsConnected());
    EXPECT_STREQ(matrix->GetConnectionsNType(), "ToOutputConnections");
    RecordArcs walk;
    matrix->IterateArcs(walk, FMaskExists);
    EXPECT_EQ(walk.arcs, (std::vector<Arc>{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
    EXPECT_EQ(walk.weights[3], &matrix->centres[3]);

    RecordArcs in;
    matrix->IterateInArcs(in, 1, FMaskExists);
    EXPECT_EQ(in.arcs, (std::vector<Arc>{{2, 1}, {3, 1}, {4, 1}, {5, 1}}));
    RecordArcs out;
    matrix->IterateOutArcs(out, 3, FMaskExists);
    EXPECT_EQ(out.arcs, (std::vector<Arc>{{3, 1}}));

    struct Row {
        int from;
        int to;
        bool valid;
    };
    // An arc is valid only for an action in its output's group. Indices out of range on either
    // side are invalid.
    const Row kRows[] = {{0, 0, true},  {1, 0, true},  {1, 1, false},  {2, 1, true}, {5, 1, true},
                         {2, 0, false}, {6, 1, false}, {-1, 0, false}, {0, 2, false}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "(" << row.from << ", " << row.to << ")");
        EXPECT_EQ(matrix->IsValid(row.from, row.to), row.valid);
        EXPECT_EQ(matrix->IsTrainable(row.from, row.to), row.valid);
    }
}

// Each output's actions are respaced over 0 to 1: two give 0 and 1, and four give thirds. The last
// centre is checked for exactly 1.0, not just within a few ulps. GetWeight ignores the to index,
// even 99.
TEST(TToOutputConnectionsTest, ResetCentresSpacesEachOutput) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2, 4});
    TToOutputConnections* matrix = OutputCentres(net.get());
    for (int a = 0; a < 6; ++a) {
        matrix->centres[a] = 7.0;
    }
    matrix->ResetCentres();
    const double expected[] = {0.0, 1.0, 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
    for (int a = 0; a < 6; ++a) {
        EXPECT_DOUBLE_EQ(matrix->centres[a], expected[a]) << "action " << a;
    }
    EXPECT_EQ(matrix->centres[5], 1.0);
    EXPECT_EQ(matrix->GetWeight(4, 99), &matrix->centres[4]);
}

// Outputs of 2 and 3 give five actions, with 2 to 4 going into output 1. Freezing (3, 1) removes
// that arc from the trainable count and from the FMaskAll in-walk, while PruneWeight(0, 0) leaves
// its arc valid. SetFlags with 0 also clears FMaskExists, so the count of existing arcs falls from
// 5 to 4.
TEST(TToOutputConnectionsTest, FreezingAndPruning) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2, 3});
    TToOutputConnections* matrix = OutputCentres(net.get());
    matrix->FreezeWeight(3, 1);
    EXPECT_EQ(matrix->GetFlags(3, 1), FMaskExists);
    EXPECT_FALSE(matrix->IsTrainable(3, 1));
    EXPECT_TRUE(matrix->IsValid(3, 1));
    EXPECT_EQ(matrix->GetNumWeights(0), 4);
    EXPECT_EQ(matrix->GetNumWeights(FMaskExists), 5);
    RecordArcs in;
    matrix->IterateInArcs(in, 1, FMaskAll);
    EXPECT_EQ(in.arcs, (std::vector<Arc>{{2, 1}, {4, 1}}));
    matrix->PruneWeight(0, 0);
    EXPECT_TRUE(matrix->IsValid(0, 0));
    matrix->UnfreezeWeight(3, 1);
    EXPECT_TRUE(matrix->IsTrainable(3, 1));
    matrix->SetFlags(2, 1, 0);
    EXPECT_EQ(matrix->GetFlags(2, 1), 0);
    EXPECT_EQ(matrix->GetNumWeights(FMaskExists), 4);
}

// SetWeightLayer(4, …) writes the action-to-output centres. The copy gets its own array with the
// same values and every arc at FMaskAll, and changing the copy leaves the original at 0.1.
TEST(TToOutputConnectionsTest, CloneHasItsOwnCentresAndTrainableArcs) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2, 3});
    const double centres[] = {0.1, 0.9, 0.2, 0.5, 0.8};
    net->SetWeightLayer(4, centres);
    OutputCentres(net.get())->FreezeWeight(2, 1);
    TBasicNetwork copy(*net);
    TToOutputConnections* cloned = OutputCentres(&copy);
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned->centres, OutputCentres(net.get())->centres);
    EXPECT_EQ(std::vector<double>(cloned->centres, cloned->centres + 5),
              std::vector<double>(centres, centres + 5));
    for (int a = 0; a < 5; ++a) {
        EXPECT_EQ(cloned->GetFlags(a, 0), FMaskAll) << "action " << a;
    }
    cloned->centres[0] = 0.5;
    EXPECT_EQ(OutputCentres(net.get())->centres[0], 0.1);

    RecordArcs2 walk;
    // Walked from the original with mask 0, the frozen action 2 is skipped. The third arc shown is
    // therefore (3, 1), and its second pointer is the copy's centres[3].
    OutputCentres(net.get())->IterateArcs2(walk, &copy, 0);
    EXPECT_EQ(walk.arcs, (std::vector<Arc>{{0, 0}, {1, 0}, {3, 1}, {4, 1}}));
    EXPECT_EQ(walk.seconds[2], &cloned->centres[3]);
}

TEST(TToOutputConnectionsTest, ConstructionOverAnotherLayerClassRaises) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2});
    // Layers 3 and 4 here are not an action layer followed by a defuzzify layer, so the
    // constructor throws.
    ExpectTException([&] { TToOutputConnections matrix(net.get(), 3, 4); },
                     "ToOutputConnections need an action layer and a defuzzify layer",
                     "Bad Parameter", "TToOutputConnections::TToOutputConnections");
}

TEST(TToOutputConnectionsDeathTest, NeuronEditsAreUnsupported) {
    std::unique_ptr<TRuvo> net = BuildRuvo({2}, 1, {2});
    TToOutputConnections* matrix = OutputCentres(net.get());
    // Neuron edits end in an assertion of false here as well.
    EXPECT_DEATH(matrix->InsertToNeuron(0, 0.0, 1.0, true), "false");
    EXPECT_DEATH(matrix->InsertFromNeuron(0, 0.0, 1.0, false), "false");
    EXPECT_DEATH(matrix->DeleteToNeuron(0), "false");
    EXPECT_DEATH(matrix->DeleteFromNeuron(0), "false");
}

// ---------------------------------------------------------------------------------------------
// Both centre matrices

// The training module's steps, but of another class: the centre matrices show them every arc
// instead of taking their direct loops, which must give the same bits.
class PlainStepShown : public TIterateObj2Update {
public:
    using TIterateObj2Update::TIterateObj2Update;
};

class MomentumStepShown : public TIterateObj3UpdateMomentum {
public:
    using TIterateObj3UpdateMomentum::TIterateObj3UpdateMomentum;
};

// Every centre (mask FMaskExists) of both centre matrices of net, as bits.
std::vector<std::uint64_t> CentreBits(TBasicNetwork* net) {
    // Bits are compared rather than doubles so that a NaN matches itself and -0.0 differs from
    // 0.0. An EXPECT_EQ on doubles would get both cases wrong.
    std::vector<std::uint64_t> bits;
    for (TBasicConnections* matrix : {static_cast<TBasicConnections*>(InputCentres(net)),
                                      static_cast<TBasicConnections*>(OutputCentres(net))}) {
        for (double w : Weights(matrix, FMaskExists)) {
            std::uint64_t b;
            std::memcpy(&b, &w, sizeof b);
            bits.push_back(b);
        }
    }
    return bits;
}

TEST(CentreMatricesTest, DirectStepsAndClearGiveTheVisitorsBits) {
    // Three networks as a trainer holds them (weights, gradients, changes), with a frozen centre
    // in each matrix and zeros of both signs, infinities and a NaN among the values; each step
    // and the clear over both matrices, with the training mask (0) and with FMaskExists, once
    // directly and once shown arc by arc.
    enum class Walk { kPlain, kMomentum, kClear };
    const Walk kWalks[] = {Walk::kPlain, Walk::kMomentum, Walk::kClear};
    const double kInf = std::numeric_limits<double>::infinity();
    // Thirteen values with offsets of 4 and 5 per network give each network and each matrix a
    // different mix. For example, network 1's first condition centre is kValues[4] = -0.5 and its
    // first output centre is kValues[9] = 0.125.
    const double kValues[] = {0.25,  -0.0, 0.0,   0.75, -0.5,         kInf, 1e-310,
                              -kInf, 0.5,  0.125, -2.0, std::nan(""), 3.0};
    // Each call builds three fresh networks, so the direct run and the shown run start from the
    // same bits.
    const auto build = [&] {
        std::unique_ptr<TRuvo> net = BuildRuvo({2, 3}, 1, {2, 3});
        std::vector<std::unique_ptr<TBasicNetwork>> nets;
        net->FreezeWeight(1, 3, 1);
        net->FreezeWeight(4, 1, 3);
        for (int copy = 0; copy < 3; ++copy) {
            nets.emplace_back(copy == 0 ? std::move(net)
                                        : std::make_unique<TBasicNetwork>(*nets[0]));
        }
        // Each network's centres from the values, shifted by the network's number.
        for (int n = 0; n < 3; ++n) {
            TToConditionConnections* in = InputCentres(nets[n].get());
            TToOutputConnections* out = OutputCentres(nets[n].get());
            // Copies report every arc with FMaskAll, so condition neuron 3 and action 3 are set to
            // FMaskExists on each network here. That gives each matrix exactly one frozen centre
            // in every network.
            in->SetFlags(0, 3, FMaskExists);
            out->SetFlags(3, 1, FMaskExists);
            for (int j = 0; j < 5; ++j) {
                in->conditionLayer->nodes[j].centre = kValues[(j + 4 * n) % 13];
                out->centres[j] = kValues[(j + 5 + 4 * n) % 13];
            }
        }
        return nets;
    };
    for (Walk walk : kWalks) {
        for (int mask : {0, static_cast<int>(FMaskExists)}) {
            SCOPED_TRACE(testing::Message()
                         << "walk " << static_cast<int>(walk) << ", mask " << mask);
            auto direct = build();
            auto shown = build();
            for (auto* nets : {&direct, &shown}) {
                // Both runs go through the same loop; only the object handed to the matrix
                // differs.
                const bool visitors = nets == &shown;
                TBasicNetwork* n = (*nets)[0].get();
                for (TBasicConnections* matrix :
                     {static_cast<TBasicConnections*>(InputCentres(n)),
                      static_cast<TBasicConnections*>(OutputCentres(n))}) {
                    if (walk == Walk::kPlain) {
                        TIterateObj2Update step(0.3);
                        PlainStepShown stepShown(0.3);
                        // Both branches of the conditional bind as a TIterateObj2Update reference;
                        // only the object's own class differs.
                        matrix->IterateArcs2(visitors ? stepShown : step, (*nets)[1].get(), mask);
                    } else if (walk == Walk::kMomentum) {
                        TIterateObj3UpdateMomentum step(0.3, 0.7);
                        MomentumStepShown stepShown(0.3, 0.7);
                        matrix->IterateArcs3(visitors ? stepShown : step, (*nets)[1].get(),
                                             (*nets)[2].get(), mask);
                    } else if (visitors) {
                        TIterateObjRandomize clear(0.0, 0.0);
                        matrix->IterateArcs(clear, 0);
                    } else {
                        matrix->RandomizeWeights(0.0, 0.0);
                    }
                }
            }
            // All three networks are compared, because a step can write into the second and third
            // networks as well as the first.
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(CentreBits(direct[k].get()), CentreBits(shown[k].get()))
                    << "network " << k;
            }
            // A freshly built network must differ from the stepped one, so a walk that changed
            // nothing cannot pass by matching.
            EXPECT_NE(CentreBits(direct[0].get()), CentreBits(build()[0].get()));
        }
    }
}

}  // namespace
}  // namespace ruvo::fuzzy_connections_test
