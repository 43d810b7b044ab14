/*
 * Tests cover the prunable matrix from layer 1 to layer 2. They check its flag byte per arc: 0 for
 * absent, FMaskExists for frozen and FMaskAll for trainable. They also cover its storage in rows
 * by to-neuron, counting and visiting under a mask, propagation, randomising, inserting and
 * deleting neurons, and cloning. Most tests start from the Pruned fixture, whose weights encode
 * their own position, so any weight that moves or changes shows by value. Some tests call the
 * base-class defaults by qualified name and compare them with the class's direct loops. One
 * template runs both contiguous matrix classes through the direct and the generic forward sum and
 * compares the results bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "NetTestUtil.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TConnectedConnections.h"
#include "NeuralNets/TPrunedConnections.h"

namespace ruvo::pruned_connections_test {
namespace {

using test::Cell;
using test::FillWeights;
using test::MakeBasicNetwork;
using test::NextRandomWeights;
using test::TRecordArcs;
using test::WeightsOf;

// A plain network 0, 2 inputs, 3 outputs with the prunable matrix 1 -> 2, weights 10f + t + 1.
struct Pruned {
    // MakeBasicNetwork({0, 2, 3}) gives layers of 0, 2 and 3 neurons. The cast relies on
    // CreateConnections(1, 2) making a prunable matrix, which the first test checks by its type
    // name. Examples from the formula: (0,1) holds 2, (1,0) holds 11 and (1,2) holds 13.
    Pruned() : net(MakeBasicNetwork({0, 2, 3})) {
        net->CreateConnections(1, 2);
        conn = static_cast<TPrunedConnections*>(Cell(*net, 1, 2));
        FillWeights(conn, [](int f, int t) { return 10.0 * f + t + 1; });
    }
    std::unique_ptr<TBasicNetwork> net;
    TPrunedConnections* conn;
};

TEST(TPrunedConnectionsTest, NewMatrixIsFullyConnectedAndTrainable) {
    auto net = MakeBasicNetwork({0, 2, 3});
    net->CreateConnections(1, 2);
    TBasicConnections* conn = Cell(*net, 1, 2);
    EXPECT_STREQ(conn->GetConnectionsNType(), "Pruneable");
    // On a new matrix every arc has both bits set, so all three masks count all 2 x 3 = 6 arcs.
    // Later tests show that mask 0 and FMaskAll both select only trainable arcs.
    EXPECT_EQ(conn->GetNumWeights(FMaskExists), 6);
    EXPECT_EQ(conn->GetNumWeights(FMaskAll), 6);
    EXPECT_EQ(conn->GetNumWeights(0), 6);
    for (int f = 0; f < 2; ++f) {
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(conn->GetFlags(f, t), FMaskAll);
            EXPECT_EQ(*conn->GetWeight(f, t), 0.0);
        }
    }
}

// Weights sit in rows by to-neuron of NumFrom entries each, so arc (f,t) is at index 2t + f. For
// example, (1,0) is at index 1 and holds 11. The index arrays point at the start of each row.
TEST(TPrunedConnectionsTest, StorageOfWeightsAndFlagsIsRowByToNeuron) {
    Pruned m;
    m.conn->FreezeWeight(1, 0);
    EXPECT_EQ(std::vector<double>(m.conn->array_weights, m.conn->array_weights + 6),
              (std::vector<double>{1, 11, 2, 12, 3, 13}));
    EXPECT_EQ(m.conn->array_masks[1], FMaskExists);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(m.conn->index_weights[t], m.conn->array_weights + 2 * t);
        EXPECT_EQ(m.conn->index_masks[t], m.conn->array_masks + 2 * t);
    }
    // Unlike the fully connected matrix, GetWeights follows the storage (visiting) order.
    EXPECT_EQ(WeightsOf(m.conn, FMaskExists), (std::vector<double>{1, 11, 2, 12, 3, 13}));
    // FMaskAll drops the frozen arc (1,0), so 11 is missing and the other five keep storage order.
    EXPECT_EQ(WeightsOf(m.conn, FMaskAll), (std::vector<double>{1, 2, 12, 3, 13}));
}

TEST(TPrunedConnectionsTest, PrunedArcIsNotCountedVisitedOrPropagated) {
    Pruned m;
    // Pruning clears both flag bits and zeroes the stored weight, as the next checks show.
    m.conn->PruneWeight(1, 2);
    EXPECT_FALSE(m.conn->IsValid(1, 2));
    EXPECT_FALSE(m.conn->IsTrainable(1, 2));
    EXPECT_EQ(m.conn->GetFlags(1, 2), 0);
    EXPECT_EQ(*m.conn->GetWeight(1, 2), 0.0);
    EXPECT_EQ(m.conn->GetNumWeights(FMaskExists), 5);
    // A value written into the pruned weight is stored but never used.
    *m.conn->GetWeight(1, 2) = 1000.0;
    m.net->layers[1]->activations[0] = 1.0;
    m.net->layers[1]->activations[1] = 1.0;
    std::vector<double> net = {0.5, 0.5, 0.5};
    m.conn->Propagate(net.data());
    // Propagate adds onto the existing sums. For t=0: 0.5 + 1 + 11 = 12.5. For t=1: 0.5 + 2 + 12 =
    // 14.5. For t=2: 0.5 + 3 = 3.5, and the 1000 in the pruned slot is never read.
    EXPECT_EQ(net, (std::vector<double>{0.5 + 12.0, 0.5 + 14.0, 0.5 + 3.0}));
    TRecordArcs visitor;
    m.conn->IterateArcs(visitor, FMaskExists);
    // Visiting is row by row, so after (1,2) is pruned the last arc is (0,2).
    EXPECT_EQ(visitor.arcs.size(), 5u);
    EXPECT_EQ(visitor.arcs.back().from, 0);
    EXPECT_EQ(visitor.arcs.back().to, 2);
}

// The three weight states and the operations between them.
struct StateRow {
    const char* what;
    int startFlags;  // 0 absent, 1 frozen, 3 trainable
    // The member pointer names base-class virtual operations, so the call dispatches to the
    // prunable matrix's overrides.
    void (TBasicConnections::*op)(int, int);
    int flags;
    double weight;
};

// The table states the state machine of the matrix. Pruning always ends absent with weight 0.
// AddWeight revives only an absent arc, giving a trainable arc with weight 0, and leaves an
// existing arc's value and state alone. Freeze and unfreeze never revive an absent arc.
TEST(TPrunedConnectionsTest, WeightStateTransitions) {
    const StateRow kRows[] = {
        {"prune trainable", FMaskAll, &TBasicConnections::PruneWeight, 0, 0.0},
        {"prune frozen", FMaskExists, &TBasicConnections::PruneWeight, 0, 0.0},
        {"prune absent", 0, &TBasicConnections::PruneWeight, 0, 0.0},
        {"add absent", 0, &TBasicConnections::AddWeight, FMaskAll, 0.0},
        {"add trainable keeps value", FMaskAll, &TBasicConnections::AddWeight, FMaskAll, 0.7},
        {"add frozen keeps state", FMaskExists, &TBasicConnections::AddWeight, FMaskExists, 0.7},
        {"freeze trainable", FMaskAll, &TBasicConnections::FreezeWeight, FMaskExists, 0.7},
        {"freeze absent", 0, &TBasicConnections::FreezeWeight, 0, 0.0},
        {"unfreeze frozen", FMaskExists, &TBasicConnections::UnfreezeWeight, FMaskAll, 0.7},
        {"unfreeze absent", 0, &TBasicConnections::UnfreezeWeight, 0, 0.0},
        {"unfreeze trainable", FMaskAll, &TBasicConnections::UnfreezeWeight, FMaskAll, 0.7},
    };
    for (const StateRow& row : kRows) {
        SCOPED_TRACE(row.what);
        Pruned m;
        // An absent start is made by pruning, which also zeroes the weight. Existing starts get
        // the value 0.7, so the table can show whether an operation kept or cleared the value.
        if (row.startFlags == 0) {
            m.conn->PruneWeight(1, 1);
        } else {
            *m.conn->GetWeight(1, 1) = 0.7;
            if (row.startFlags == FMaskExists) {
                m.conn->FreezeWeight(1, 1);
            }
        }
        // ASSERT stops the row if the setup did not reach the start state, so a failure is not
        // blamed on the operation.
        ASSERT_EQ(m.conn->GetFlags(1, 1), row.startFlags);
        (m.conn->*row.op)(1, 1);
        EXPECT_EQ(m.conn->GetFlags(1, 1), row.flags);
        EXPECT_EQ(*m.conn->GetWeight(1, 1), row.weight);
        EXPECT_EQ(m.conn->IsValid(1, 1), (row.flags & FMaskExists) != 0);
        EXPECT_EQ(m.conn->IsTrainable(1, 1), (row.flags & FMaskTrainable) != 0);
        // Only the one weight changed.
        EXPECT_EQ(*m.conn->GetWeight(0, 1), 2.0);
        EXPECT_EQ(m.conn->GetFlags(0, 1), FMaskAll);
    }
}

TEST(TPrunedConnectionsTest, FrozenWeightIsUsedButNotTrainedOrRandomized) {
    Pruned m;
    m.conn->FreezeWeight(0, 0);
    EXPECT_EQ(m.conn->GetFlags(0, 0), FMaskExists);
    EXPECT_TRUE(m.conn->IsValid(0, 0));
    EXPECT_FALSE(m.conn->IsTrainable(0, 0));
    EXPECT_EQ(m.conn->GetNumWeights(FMaskExists), 6);
    // Mask 0 counts trainable arcs only, so the one frozen arc leaves 5.
    EXPECT_EQ(m.conn->GetNumWeights(0), 5);
    EXPECT_EQ(m.conn->GetNumWeights(FMaskAll), 5);

    ResetRandomGenerator();
    // drawn holds the values the reset generator is expected to give next, for comparison with
    // what RandomizeWeights writes.
    const std::vector<double> drawn = NextRandomWeights(6, -1.0, 1.0);
    m.conn->RandomizeWeights(-1.0, 1.0);
    EXPECT_EQ(*m.conn->GetWeight(0, 0), 1.0);
    // Five draws for the five trainable weights, in storage order.
    EXPECT_EQ(WeightsOf(m.conn, 0), std::vector<double>(drawn.begin(), drawn.begin() + 5));
    // The next draw is the sixth expected value, so randomising used exactly five draws and none
    // for the frozen weight.
    EXPECT_EQ(RandomWeight(-1.0, 1.0), drawn[5]);

    m.conn->RandomizeWeights(0.0, 0.0);
    // Range (0, 0) sets every trainable weight to 0, while the frozen (0,0) keeps its value 1.
    EXPECT_EQ(WeightsOf(m.conn, FMaskExists), (std::vector<double>{1, 0, 0, 0, 0, 0}));

    m.net->layers[1]->activations[0] = 3.0;
    m.net->layers[1]->activations[1] = 0.0;
    std::vector<double> net = {0.0, 0.0, 0.0};
    m.conn->Propagate(net.data());
    // For t=0 the sum is 3 * 1 from the frozen weight. Every other term has a zero weight or the
    // zero activation.
    EXPECT_EQ(net, (std::vector<double>{3.0, 0.0, 0.0}));
}

// With (0,0) pruned and (1,1) frozen, the table lists the visited arcs for each mask, in storage
// order by to-neuron.
TEST(TPrunedConnectionsTest, IterationPassesTheMaskTestAndTheTrainableFlag) {
    Pruned m;
    m.conn->PruneWeight(0, 0);
    m.conn->FreezeWeight(1, 1);
    struct Row {
        int mask;
        std::vector<std::pair<int, int>> arcs;
    };
    const Row kRows[] = {
        {FMaskExists, {{1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}},
        {FMaskAll, {{1, 0}, {0, 1}, {0, 2}, {1, 2}}},
        {0, {{1, 0}, {0, 1}, {0, 2}, {1, 2}}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "mask " << row.mask);
        TRecordArcs visitor;
        m.conn->IterateArcs(visitor, row.mask);
        EXPECT_EQ(visitor.Pairs(), row.arcs);
        for (const auto& arc : visitor.arcs) {
            // The visitor is told whether the arc is trainable. Only the frozen (1,1) reports 0.
            EXPECT_EQ(arc.trainable, arc.from == 1 && arc.to == 1 ? 0 : 1);
            // The visitor gets a pointer into the matrix's own storage, the same one GetWeight
            // returns.
            EXPECT_EQ(arc.weight, m.conn->GetWeight(arc.from, arc.to));
        }
    }
    TRecordArcs in;
    m.conn->IterateInArcs(in, 1, FMaskAll);
    // In-arcs to neuron 1 under FMaskAll leave out the frozen (1,1), so only (0,1) remains.
    EXPECT_EQ(in.Pairs(), (std::vector<std::pair<int, int>>{{0, 1}}));
    TRecordArcs out;
    m.conn->IterateOutArcs(out, 1, FMaskExists);
    // Out-arcs from neuron 1 under FMaskExists include the frozen (1,1).
    EXPECT_EQ(out.Pairs(), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 2}}));
}

TEST(TPrunedConnectionsTest, SetFlagsStoresAnyByteAndTheBulkFlagOperations) {
    Pruned m;
    // The byte 2 has the trainable bit without the exists bit, and it is stored as given. IsValid
    // reads only the exists bit.
    m.conn->SetFlags(0, 2, 2);
    EXPECT_EQ(m.conn->GetFlags(0, 2), 2);
    EXPECT_FALSE(m.conn->IsValid(0, 2));
    m.conn->SetFlags(0, 2, FMaskAll);

    m.conn->FreezeWeight(1, 0);
    // GetAllFlags returns a new array in storage order that the caller frees. Index 1 is the
    // frozen (1,0).
    std::unique_ptr<char[]> flags(m.conn->GetAllFlags());
    EXPECT_EQ(std::vector<char>(flags.get(), flags.get() + 6),
              (std::vector<char>{3, 1, 3, 3, 3, 3}));
    const unsigned char kNew[] = {1, 3, 0, 3, 1, 3};
    // SetAllFlags reads in storage order. Index 0 goes to (0,0), index 1 to (1,0) and index 2 to
    // (0,1).
    m.conn->SetAllFlags(kNew);
    EXPECT_EQ(m.conn->GetFlags(0, 0), 1);
    EXPECT_EQ(m.conn->GetFlags(1, 0), 3);
    EXPECT_EQ(m.conn->GetFlags(0, 1), 0);
    // FreezeAll clears the trainable bit everywhere. The exists count stays 5 because (0,1) was
    // set absent.
    m.conn->FreezeAll();
    EXPECT_EQ(m.conn->GetNumWeights(0), 0);
    EXPECT_EQ(m.conn->GetNumWeights(FMaskExists), 5);
}

TEST(TPrunedConnectionsTest, InsertedRowIsAbsentOrDrawnByTheAttachedFlag) {
    for (bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "attached" : "unattached");
        Pruned m;
        m.conn->FreezeWeight(1, 0);
        ResetRandomGenerator();
        // The expected draws and the generator state after two draws are captured first. The
        // generator is then reset so the insert starts from the same state.
        const std::vector<double> drawn = NextRandomWeights(2, -1.0, 1.0);
        RuvoRandom();
        RuvoRandom();
        const std::uint32_t afterTwoDraws = GetRandomSeed();
        ResetRandomGenerator();
        // The layer is grown by one before inserting and shrunk before deleting, keeping the layer
        // size and the matrix rows in step.
        ++m.net->layers[2]->numNeurons;
        m.conn->InsertToNeuron(0, -1.0, 1.0, attached);
        for (int f = 0; f < 2; ++f) {
            EXPECT_EQ(m.conn->GetFlags(f, 0), attached ? FMaskAll : 0);
            EXPECT_EQ(*m.conn->GetWeight(f, 0), attached ? drawn[f] : 0.0);
        }
        // An unattached insert draws nothing, so the seed stays at its reset value. An attached
        // insert uses one draw per from-neuron.
        EXPECT_EQ(GetRandomSeed(), attached ? afterTwoDraws : 1u);
        // The old rows moved up by one with their flags.
        EXPECT_EQ(m.conn->GetFlags(1, 1), FMaskExists);
        // The frozen (1,0) with value 11 moved to (1,1), and (0,2) with value 3 moved to (0,3).
        EXPECT_EQ(*m.conn->GetWeight(1, 1), 11.0);
        EXPECT_EQ(*m.conn->GetWeight(0, 3), 3.0);
        --m.net->layers[2]->numNeurons;
        m.conn->DeleteToNeuron(0);
        // Deleting the inserted row restores the fixture's weights and its frozen flag.
        EXPECT_EQ(WeightsOf(m.conn, FMaskExists), (std::vector<double>{1, 11, 2, 12, 3, 13}));
        EXPECT_EQ(m.conn->GetFlags(1, 0), FMaskExists);
    }
}

TEST(TPrunedConnectionsTest, InsertedColumnAndDeletedColumnKeepTheFlags) {
    Pruned m;
    m.conn->PruneWeight(1, 2);
    ++m.net->layers[1]->numNeurons;
    // The new from-neuron 1 is an absent column, and the old column 1 shifts to column 2 with its
    // flags. The pruned (1,2) becomes (2,2), and (1,1) = 12 becomes (2,1).
    m.conn->InsertFromNeuron(1, 0.0, 1.0, false);
    EXPECT_EQ(m.conn->GetFlags(1, 0), 0);
    EXPECT_EQ(m.conn->GetFlags(2, 2), 0);
    EXPECT_EQ(*m.conn->GetWeight(2, 1), 12.0);
    // The 3 x 3 matrix has 4 absent arcs, the new column and the pruned one, so 5 exist.
    EXPECT_EQ(m.conn->GetNumWeights(FMaskExists), 5);
    --m.net->layers[1]->numNeurons;
    // After column 0 is removed, each column shifts down by one.
    m.conn->DeleteFromNeuron(0);
    EXPECT_EQ(m.conn->GetFlags(0, 0), 0);  // the inserted column is now column 0
    EXPECT_EQ(*m.conn->GetWeight(1, 1), 12.0);
    EXPECT_EQ(m.conn->GetFlags(1, 2), 0);
}

TEST(TPrunedConnectionsTest, CloneHasItsOwnWeightsAndFlags) {
    Pruned m;
    m.conn->FreezeWeight(0, 1);
    m.conn->PruneWeight(1, 2);
    auto other = MakeBasicNetwork({0, 2, 3});
    std::unique_ptr<TBasicConnections, void (*)(TBasicConnections*)> copy(
        m.conn->Clone(other.get()), [](TBasicConnections* c) { c->Destroy(); });
    EXPECT_STREQ(copy->GetConnectionsNType(), "Pruneable");
    for (int f = 0; f < 2; ++f) {
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(copy->GetFlags(f, t), m.conn->GetFlags(f, t));
            EXPECT_EQ(*copy->GetWeight(f, t), *m.conn->GetWeight(f, t));
        }
    }
    copy->FreezeWeight(0, 0);
    *copy->GetWeight(1, 1) = -5.0;
    // Changes to the copy leave the source's flags and weights as they were.
    EXPECT_EQ(m.conn->GetFlags(0, 0), FMaskAll);
    EXPECT_EQ(*m.conn->GetWeight(1, 1), 12.0);
}

// The class replaces the visitor-based defaults of its base by direct loops; both must give the
// same results, draws included.
TEST(TPrunedConnectionsTest, DirectLoopsMatchTheVisitorDefaults) {
    Pruned a;
    Pruned b;
    for (Pruned* m : {&a, &b}) {
        m->conn->PruneWeight(0, 0);
        m->conn->FreezeWeight(1, 1);
        // Calls qualified with TBasicConnections:: skip the override and run the base-class
        // defaults on b, while a uses the direct loops.
        m->conn->SetFlags(0, 2, 2);  // an odd byte: trainable without existing
        m->net->layers[1]->activations[0] = 0.25;
        m->net->layers[1]->activations[1] = -2.0;
    }
    TBasicConnections* base = b.conn;
    for (int mask : {0, FMaskExists, FMaskAll}) {
        SCOPED_TRACE(testing::Message() << "mask " << mask);
        EXPECT_EQ(a.conn->GetNumWeights(mask), base->TBasicConnections::GetNumWeights(mask));
        // Both buffers start at -1, so slots that neither version writes are compared too.
        std::vector<double> x(6, -1.0);
        std::vector<double> y(6, -1.0);
        EXPECT_EQ(a.conn->GetWeights(x.data(), mask),
                  base->TBasicConnections::GetWeights(y.data(), mask));
        EXPECT_EQ(x, y);
        const std::vector<double> values = {9, 8, 7, 6, 5, 4};
        // SetWeights must consume values in the same order, and return the same value, as the
        // default.
        EXPECT_EQ(a.conn->SetWeights(values.data(), mask),
                  base->TBasicConnections::SetWeights(values.data(), mask));
        EXPECT_EQ(WeightsOf(a.conn, FMaskExists), WeightsOf(b.conn, FMaskExists));
    }
    std::vector<double> x = {1.0, 2.0, 3.0};
    std::vector<double> y = x;
    a.conn->Propagate(x.data());
    base->TBasicConnections::Propagate(y.data());
    EXPECT_EQ(x, y);
    // Randomising goes by the trainable bit alone, so it is compared on the three states the
    // operations produce.
    a.conn->SetFlags(0, 2, FMaskAll);
    b.conn->SetFlags(0, 2, FMaskAll);
    // Equal generator states after both runs show the same number of draws. Equal weights show the
    // draws went to the same arcs.
    ResetRandomGenerator();
    a.conn->RandomizeWeights(-0.5, 0.5);
    const std::uint32_t afterDirect = GetRandomSeed();
    ResetRandomGenerator();
    base->TBasicConnections::RandomizeWeights(-0.5, 0.5);
    EXPECT_EQ(GetRandomSeed(), afterDirect);
    EXPECT_EQ(WeightsOf(a.conn, FMaskExists), WeightsOf(b.conn, FMaskExists));
}

TEST(TPrunedConnectionsTest, PeerWalksHandOverTheSameArcInEveryNetwork) {
    Pruned a;
    Pruned b;
    Pruned c;
    for (Pruned* m : {&a, &b, &c}) {
        m->conn->FreezeWeight(0, 1);
    }
    *b.conn->GetWeight(1, 2) = 100.0;
    *c.conn->GetWeight(1, 2) = 200.0;
    struct Record3 : TIterateObj3 {
        void Visit() override {
            pairs.emplace_back(fromNeuron, toNeuron);
            offsets2.push_back(weight2 - static_cast<TPrunedConnections*>(conn2)->array_weights);
            offsets3.push_back(weight3 - static_cast<TPrunedConnections*>(conn3)->array_weights);
            last2 = *weight2;
            last3 = *weight3;
        }
        std::vector<std::pair<int, int>> pairs;
        std::vector<long> offsets2;
        std::vector<long> offsets3;
        double last2 = 0.0;
        double last3 = 0.0;
    } visitor;
    // IterateArcs3 walks a's trainable arcs and hands over the same arc's weight in b and c.
    a.conn->IterateArcs3(visitor, b.net.get(), c.net.get(), 0);
    EXPECT_EQ(visitor.pairs,
              (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {0, 2}, {1, 2}}));
    // The frozen (0,1) sits at storage index 2, so that offset is skipped in b and c alike.
    EXPECT_EQ(visitor.offsets2, (std::vector<long>{0, 1, 3, 4, 5}));
    EXPECT_EQ(visitor.offsets3, visitor.offsets2);
    EXPECT_EQ(visitor.last2, 100.0);
    // The last arc visited is (1,2), so the values written into b and c there come through.
    EXPECT_EQ(visitor.last3, 200.0);
}

// The forward sums of the two contiguous classes against the generic visitor sum, bit for bit:
// sizes around the four rows summed side by side, order-sensitive values (1e16 + 1 - 1e16), exact
// cancellation and negative zeros, pruned arcs whose stored weight is a NaN or an infinity, and a
// matrix from a layer to itself, where a row must see the rows before it already added.
struct ForwardRow {
    const char* name;
    bool fully;  // TConnectedConnections rather than TPrunedConnections
    int nFrom;
    int nTo;
    bool selfLoop;  // from layer 2 to layer 2
    bool prune;     // prune every third arc, storing NaN, infinity or -0.0 in it
};

// This builds a network with an nFrom layer and an nTo layer, made square for the self loop, and a
// Matrix made directly from layer from to layer 2. It then returns layer 2 after one forward pass,
// either the class's own or the base default.
template <class Matrix>
std::vector<double> ForwardSums(const ForwardRow& row, bool generic) {
    auto net = MakeBasicNetwork({0, row.nFrom, row.selfLoop ? row.nFrom : row.nTo});
    const int from = row.selfLoop ? 2 : 1;
    std::unique_ptr<Matrix, void (*)(Matrix*)> conn(new Matrix(net.get(), from, 2),
                                                    [](Matrix* m) { m->Destroy(); });
    const double kBig[] = {1e16, 1.0, -1e16, 0.5, -0.0, 3.0, -1.0, 1e-300};
    const double kPruned[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, -0.0};
    for (int t = 0; t < conn->NumTo(); ++t) {
        for (int f = 0; f < conn->NumFrom(); ++f) {
            *conn->GetWeight(f, t) = kBig[(3 * f + 5 * t) % 8] * (t % 2 == 0 ? 1.0 : -0.75);
            // Arcs where (f + 2t) % 3 == 0 are pruned, for example (0,0), (1,1) and (2,2). A NaN
            // or an infinity is then written into the slot, so any read of a pruned weight would
            // show in the sums.
            if (row.prune && (f + 2 * t) % 3 == 0) {
                conn->PruneWeight(f, t);
                *conn->GetWeight(f, t) = kPruned[(f + t) % 4];
            }
        }
    }
    double* acts = net->layers[from]->activations;
    for (int f = 0; f < conn->NumFrom(); ++f) {
        acts[f] = kBig[(f + 1) % 8];
    }
    double* sums = net->layers[2]->activations;
    // For a self loop the sums are the activations themselves. They are left as set, so each row
    // sees the sums of earlier rows already added.
    if (!row.selfLoop) {
        for (int t = 0; t < conn->NumTo(); ++t) {
            // Every third sum starts at -0.0, which only a bitwise comparison tells apart from
            // +0.0.
            sums[t] = t % 3 == 0 ? -0.0 : 0.25 * t;
        }
    }
    if (generic) {
        conn->TBasicConnections::Propagate(sums);
    } else {
        conn->Propagate(sums);
    }
    return std::vector<double>(sums, sums + net->layers[2]->numNeurons);
}

TEST(TContiguousMatricesTest, ForwardSumsMatchTheGenericSumBitForBit) {
    const ForwardRow kRows[] = {
        {"pruned 9 x 11", false, 9, 11, false, true},
        // Blocks of eight rows with sixteen columns and more, and rows beyond 64 columns.
        {"pruned 37 x 19", false, 37, 19, false, true},
        {"pruned 70 x 8", false, 70, 8, false, true},
        {"pruned, all arcs, 7 x 8", false, 7, 8, false, false},
        {"pruned, one row", false, 5, 1, false, true},
        {"pruned, layer to itself", false, 6, 6, true, true},
        {"fully connected 9 x 11", true, 9, 11, false, false},
        {"fully connected 3 x 4", true, 3, 4, false, false},
        // Blocks of sixteen rows without flags, then eight, then the last few.
        {"fully connected 9 x 35", true, 9, 35, false, false},
        {"pruned, all arcs, 30 x 27", false, 30, 27, false, false},
        {"fully connected, layer to itself", true, 7, 7, true, false},
    };
    for (const ForwardRow& row : kRows) {
        SCOPED_TRACE(row.name);
        std::vector<double> direct;
        std::vector<double> generic;
        if (row.fully) {
            direct = ForwardSums<TConnectedConnections>(row, false);
            generic = ForwardSums<TConnectedConnections>(row, true);
        } else {
            direct = ForwardSums<TPrunedConnections>(row, false);
            generic = ForwardSums<TPrunedConnections>(row, true);
        }
        ASSERT_EQ(direct.size(), generic.size());
        // memcmp compares bits, so -0.0 and +0.0 differ and equal NaNs match. EXPECT_EQ on doubles
        // would get both of these the other way round.
        EXPECT_EQ(std::memcmp(direct.data(), generic.data(), direct.size() * sizeof(double)), 0)
            << testing::PrintToString(direct) << " vs " << testing::PrintToString(generic);
    }
}

TEST(TPrunedConnectionsDeathTest, IndicesOutsideTheLayers) {
    Pruned m;
    // The to index 3 is one past the 3 outputs. The death message is the matrix's range assertion.
    EXPECT_DEATH(m.conn->GetWeight(0, 3), "0 <= from < n_from && 0 <= to < n_to");
    EXPECT_DEATH(m.conn->PruneWeight(-1, 0), "0 <= from < n_from && 0 <= to < n_to");
    EXPECT_DEATH(m.conn->IsValid(2, 0), "0 <= from < n_from && 0 <= to < n_to");
}

}  // namespace
}  // namespace ruvo::pruned_connections_test
