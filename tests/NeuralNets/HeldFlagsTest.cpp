// The forward sums of a prunable matrix whose flags are held for a training epoch: they must give
// the bits of the sums over existing arcs in every case, also when the shortcut that skips the
// flags cannot apply, and holding must end with the epoch or with any change of the flags.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "NetTestUtil.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TPrunedConnections.h"
#include "NeuralNets/TrainWalks.h"

namespace ruvo::held_flags_test {
namespace {

using test::Cell;
using test::DataOfRows;
using test::MakeBasicNetwork;
using test::ParamsOf;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

struct SumCase {
    const char* name;
    int nFrom;
    int nTo;
    double prunedValue;    // stored in every pruned arc after it is pruned
    double act;            // activation of from-neuron actAt (others finite)
    int actAt;             // -1: every activation finite
    double existingValue;  // stored in arc (0, 1), which exists; 0.0 keeps the pattern
    bool pruneRow;         // every arc of row 2 pruned as well
};

// Prunes every third arc, or with sparse three arcs in four (few enough for the held sums to take
// the existing arcs from lists), and row 2 with pruneRow; holds the flags when held, propagates
// into sums that start at -0.0 or small values, and returns them; generic sums with the visitor.
std::vector<double> Sums(const SumCase& c, bool sparse, bool held, bool generic) {
    auto net = MakeBasicNetwork({0, c.nFrom, c.nTo});
    net->CreateConnections(1, 2);
    auto* conn = static_cast<TPrunedConnections*>(Cell(*net, 1, 2));
    const double kValues[] = {1e16, 1.0, -1e16, 0.5, -0.0, 3.0, -1.0, 1e-300};
    for (int t = 0; t < c.nTo; ++t) {
        for (int f = 0; f < c.nFrom; ++f) {
            *conn->GetWeight(f, t) = kValues[(3 * f + 5 * t) % 8] * (t % 2 == 0 ? 1.0 : -0.75);
            const bool pruned = sparse ? (f + 2 * t + 2) % 4 != 0 : (f + 2 * t) % 3 == 0;
            if (pruned || (c.pruneRow && t == 2)) {
                conn->PruneWeight(f, t);
                *conn->GetWeight(f, t) = c.prunedValue;
            }
        }
    }
    if (c.existingValue != 0.0) {
        *conn->GetWeight(0, 1) = c.existingValue;
    }
    double* acts = net->layers[1]->activations;
    for (int f = 0; f < c.nFrom; ++f) {
        acts[f] = f == c.actAt ? c.act : kValues[(f + 1) % 8];
    }
    double* sums = net->layers[2]->activations;
    for (int t = 0; t < c.nTo; ++t) {
        sums[t] = t % 3 == 0 ? -0.0 : 0.25 * t;
    }
    if (held) {
        conn->HoldFlags();
    }
    if (generic) {
        conn->TBasicConnections::Propagate(sums);
    } else {
        conn->Propagate(sums);
    }
    return std::vector<double>(sums, sums + c.nTo);
}

void ExpectSameBits(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0)
        << testing::PrintToString(a) << " vs " << testing::PrintToString(b);
}

TEST(HeldFlagsTest, HeldSumsGiveTheBitsOfTheSumsOverExistingArcs) {
    // Column 3 (f = 3) has pruned arcs in rows 0, 3, 6, ... (in rows 0, 2, 4, ... of the sparse
    // pattern): an infinite or NaN activation there must not reach those rows' sums. Arc (0, 1)
    // exists in both patterns.
    const SumCase kCases[] = {
        {"zeros in the pruned arcs", 37, 19, 0.0, 0.0, -1, 0.0, false},
        {"negative zeros in the pruned arcs", 37, 19, -0.0, 0.0, -1, 0.0, false},
        {"a value from a file in the pruned arcs", 37, 19, 1000.0, 0.0, -1, 0.0, false},
        {"NaN in the pruned arcs", 9, 11, kNaN, 0.0, -1, 0.0, false},
        {"infinite activation under pruned arcs", 37, 19, 0.0, kInf, 3, 0.0, false},
        {"NaN activation under pruned arcs", 9, 11, 0.0, kNaN, 3, 0.0, false},
        {"infinite existing weight", 37, 19, 0.0, 0.0, -1, -kInf, false},
        {"NaN existing weight", 9, 11, 0.0, 0.0, -1, kNaN, false},
        {"a row without arcs", 12, 8, 0.0, 0.0, -1, 0.0, true},
        {"more than 64 columns", 70, 8, 0.0, 0.0, -1, 0.0, false},
        {"one row", 5, 1, 0.0, 0.0, -1, 0.0, false},
    };
    for (const SumCase& c : kCases) {
        for (bool sparse : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (sparse ? ", sparse" : ""));
            const std::vector<double> expected = Sums(c, sparse, false, true);
            ExpectSameBits(Sums(c, sparse, true, false), expected);
            ExpectSameBits(Sums(c, sparse, false, false), expected);
        }
    }
}

TEST(HeldFlagsTest, LayerToItselfSumsAsWithoutHolding) {
    // With sparse, a third of the arcs exist ((f + t) % 3 == 0), and the held sums take them from
    // lists; later rows read the sums of earlier ones through existing arcs.
    for (bool sparse : {false, true}) {
        SCOPED_TRACE(sparse ? "sparse" : "one pruned arc");
        auto net = MakeBasicNetwork({0, 6});
        net->CreateConnections(1, 1);
        auto* conn = static_cast<TPrunedConnections*>(Cell(*net, 1, 1));
        for (int t = 0; t < 6; ++t) {
            for (int f = 0; f < 6; ++f) {
                *conn->GetWeight(f, t) = 1e300 * (f + 1);
                if (sparse && (f + t) % 3 != 0) {
                    conn->PruneWeight(f, t);
                }
            }
        }
        // Row 0's sum overflows to infinity; row 1 reads it only through its pruned arc.
        conn->PruneWeight(0, 1);
        double* acts = net->layers[1]->activations;
        std::vector<double> start = {1e10, 1.0, 1.0, 1.0, 1.0, 1.0};
        std::copy(start.begin(), start.end(), acts);
        conn->TBasicConnections::Propagate(acts);
        const std::vector<double> expected(acts, acts + 6);
        std::copy(start.begin(), start.end(), acts);
        conn->HoldFlags();
        conn->Propagate(acts);
        ExpectSameBits(std::vector<double>(acts, acts + 6), expected);
    }
}

TEST(HeldFlagsTest, ChangesThroughTheMatrixReleaseTheFlags) {
    struct Change {
        const char* name;
        std::function<void(TBasicNetwork*, TPrunedConnections*)> apply;
    };
    const Change kChanges[] = {
        {"SetFlags", [](TBasicNetwork*, TPrunedConnections* m) { m->SetFlags(1, 0, 0); }},
        {"PruneWeight", [](TBasicNetwork*, TPrunedConnections* m) { m->PruneWeight(1, 0); }},
        {"AddWeight", [](TBasicNetwork*, TPrunedConnections* m) { m->AddWeight(0, 0); }},
        {"FreezeWeight", [](TBasicNetwork*, TPrunedConnections* m) { m->FreezeWeight(1, 1); }},
        {"UnfreezeWeight", [](TBasicNetwork*, TPrunedConnections* m) { m->UnfreezeWeight(1, 1); }},
        {"removed from-neuron",
         [](TBasicNetwork* n, TPrunedConnections*) { n->RemoveNeuron(2, 0); }},
        {"inserted to-neuron",
         [](TBasicNetwork* n, TPrunedConnections*) { n->InsertNeuron(3, 0, 0.0, 0.0, false); }},
    };
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        // The matrix from layer 2 to 3, neither of them the input or output layer, whose neurons
        // cannot be removed or inserted.
        auto net = MakeBasicNetwork({0, 1, 2, 2, 1});
        net->CreateConnections(2, 3);
        auto* conn = static_cast<TPrunedConnections*>(Cell(*net, 2, 3));
        *conn->GetWeight(1, 0) = 5.0;
        conn->PruneWeight(0, 0);
        conn->HoldFlags();
        ASSERT_TRUE(conn->FlagsHeld());
        change.apply(net.get(), conn);
        ASSERT_EQ(Cell(*net, 2, 3), conn);
        EXPECT_FALSE(conn->FlagsHeld());
    }
    // The sums after SetFlags leave out the arc it pruned, whose weight 5.0 stays: a stale list of
    // absent arcs would add it.
    auto net = MakeBasicNetwork({0, 2, 1});
    net->CreateConnections(1, 2);
    auto* conn = static_cast<TPrunedConnections*>(Cell(*net, 1, 2));
    *conn->GetWeight(0, 0) = 2.0;
    *conn->GetWeight(1, 0) = 5.0;
    conn->HoldFlags();
    conn->SetFlags(1, 0, 0);
    net->layers[1]->activations[0] = 1.0;
    net->layers[1]->activations[1] = 1.0;
    double sum = 0.0;
    conn->Propagate(&sum);
    EXPECT_EQ(sum, 2.0);
}

TEST(HeldFlagsTest, TheEpochHoldsTheNetworksPrunableMatricesAndReleasesThem) {
    auto net = MakeBasicNetwork({0, 3, 4, 2}, ActSigmoid);
    net->CreateConnections(1, 2);
    net->CreateConnections(2, 3);
    auto* first = static_cast<TPrunedConnections*>(Cell(*net, 1, 2));
    auto* second = static_cast<TPrunedConnections*>(Cell(*net, 2, 3));
    test::FillWeights(first, [](int f, int t) { return 0.1 * (f - t); });
    test::FillWeights(second, [](int f, int t) { return 0.2 * (t - f); });
    first->PruneWeight(1, 2);
    {
        std::unique_ptr<TBasicNetwork> errorNet(new TBasicNetwork(*net));
        walks::FlagSummary summary;
        walks::SummariseFlags(net.get(), errorNet.get(), &summary);
        EXPECT_TRUE(first->FlagsHeld());
        EXPECT_TRUE(second->FlagsHeld());
        EXPECT_FALSE(static_cast<TPrunedConnections*>(Cell(*errorNet, 1, 2))->FlagsHeld());
        summary.clear();
        EXPECT_FALSE(first->FlagsHeld());
        EXPECT_FALSE(second->FlagsHeld());
    }
    TBackpropModule module(net.get());
    auto data = DataOfRows({{0.1, 0.2, 0.3}, {0.3, -0.2, 0.1}}, {{0.2, 0.8}, {0.7, 0.1}});
    auto params = ParamsOf({{"LearningRate", "0.5"}});
    module.TrainEpoch(data.get(), params.get());
    EXPECT_FALSE(first->FlagsHeld());
    EXPECT_FALSE(second->FlagsHeld());
}

TEST(HeldFlagsTest, AHolderHoldsWhatIsNotHeldYetAndReleasesOnlyThat) {
    auto net = MakeBasicNetwork({0, 3, 4, 2, 2}, ActSigmoid);
    net->CreateConnections(1, 2);
    net->CreateConnections(2, 3);
    auto* first = static_cast<TPrunedConnections*>(Cell(*net, 1, 2));
    auto* second = static_cast<TPrunedConnections*>(Cell(*net, 2, 3));
    // A subclass may sum differently: it is left alone.
    TBasicConnections*& cell = net->priv_conns_index[4][3];
    cell->Destroy();
    cell = new test::TPrunedVisitorOnly(net.get(), 3, 4);
    auto* subclass = static_cast<TPrunedConnections*>(cell);
    second->HoldFlags();  // held by someone else, an epoch say
    {
        const HeldPrunedFlags held(net.get());
        EXPECT_TRUE(first->FlagsHeld());
        EXPECT_TRUE(second->FlagsHeld());
        EXPECT_FALSE(subclass->FlagsHeld());
    }
    EXPECT_FALSE(first->FlagsHeld());
    EXPECT_TRUE(second->FlagsHeld());
    second->ReleaseFlags();
}

}  // namespace
}  // namespace ruvo::held_flags_test
