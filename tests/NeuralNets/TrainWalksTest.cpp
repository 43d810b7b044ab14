// The direct training walks against the visitor walks: every matrix kind and training mode, on
// plain and fuzzy networks, gives the same weights, gradients and changes bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "KQmessage/KQML.h"
#include "NeuralNets/NetTestUtil.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TTrainModule.h"
#include "NeuralNets/TrainTestUtil.h"
#include "Ruvo/TConditionLayer.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoBP.h"

namespace ruvo::train_walks_test {
namespace {

using test::BitIdentical;
using test::BuildMlp;
using test::BuildPrunedMlp;
using test::DataOfRows;
using test::ExpectSameTraining;
using test::FourRows;
using test::MlpShape;
using test::ParamsOf;
using test::ReplaceMatrix;
using test::RowsOfShape;
using test::TConnectedVisitorOnly;
using test::TPrunedVisitorOnly;
using test::UseVisitorWalks;
using test::WeightsOf;

// The matrix kinds the direct walks treat apart: fully connected, prunable with every arc
// trainable, prunable with a few pruned and frozen arcs, prunable with arcs pruned and frozen
// all over (most blocks of rows and pairs of columns then mix taken and skipped arcs), the
// same with the flags changed after an epoch (the gradients' copy then holds other flags,
// and gradients left where the arcs are no longer trainable), and a fully connected network
// with a matrix back from the output layer to the hidden layer, which no backward pass walks.
// Then sparse matrices, walked from lists of their taken arcs and summed from lists of their
// existing ones: a quarter of the arcs in runs of three columns, some of them frozen; and the
// same with the flags changed after an epoch, from every arc trainable to sparse and from
// sparse to another sparse pattern (the lists must follow).
// The wide shapes have rows and columns beyond the blocks of rows and pairs of columns the
// walks take at once, and rows longer than the 64 columns whose flags are taken at once.
enum class Kind {
    kFully,
    kPrunedAllTrainable,
    kPrunedMixed,
    kPrunedScattered,
    kChangedAfterModule,
    kFullyWithBackMatrix,
    kSparse,
    kSparseAfterModule,
    kSparseChangedAfterModule
};
struct Shape {
    int inputs;
    int hidden;
    int outputs;
};

// Prunes or freezes arc (f, t) of every prunable matrix by a pattern of f and t.
void Scatter(TBasicNetwork* net, int pruneAt, int freezeAt) {
    for (int to = 0; to < net->numLayers; ++to) {
        for (int from = 0; from < net->numLayers; ++from) {
            TBasicConnections* conn = net->priv_conns_index[to][from];
            if (!conn->IsConnected()) {
                continue;
            }
            for (int t = 0; t < conn->NumTo(); ++t) {
                for (int f = 0; f < conn->NumFrom(); ++f) {
                    const int k = (f * 7 + t * 3 + from) % 9;
                    if (k == pruneAt) {
                        conn->PruneWeight(f, t);
                    } else if (k == freezeAt) {
                        conn->FreezeWeight(f, t);
                    }
                }
            }
        }
    }
}

// Keeps arc (f, t) of every prunable matrix where run (f / 3 + t + shift) % 4 is 0, frozen
// where (f + t) % 5 is 0; every other arc is pruned, or added back as trainable when it was
// pruned before.
void MakeSparse(TBasicNetwork* net, int shift) {
    for (int to = 0; to < net->numLayers; ++to) {
        for (int from = 0; from < net->numLayers; ++from) {
            TBasicConnections* conn = net->priv_conns_index[to][from];
            if (!conn->IsConnected()) {
                continue;
            }
            for (int t = 0; t < conn->NumTo(); ++t) {
                for (int f = 0; f < conn->NumFrom(); ++f) {
                    if ((f / 3 + t + shift) % 4 != 0) {
                        conn->PruneWeight(f, t);
                        continue;
                    }
                    if (!conn->IsValid(f, t)) {
                        conn->AddWeight(f, t);
                        *conn->GetWeight(f, t) = 0.01 * (f - t);
                    }
                    if ((f + t) % 5 == 0) {
                        conn->FreezeWeight(f, t);
                    } else {
                        conn->UnfreezeWeight(f, t);
                    }
                }
            }
        }
    }
}

// The network of the given kind and shape, its weights drawn from the restarted generator.
std::unique_ptr<TBasicNetwork> BuildWalkNetwork(Kind kind, Shape shape) {
    if (kind == Kind::kFully || kind == Kind::kFullyWithBackMatrix) {
        MlpShape mlp;
        mlp.inputs = shape.inputs;
        mlp.hidden = shape.hidden;
        mlp.outputs = shape.outputs;
        auto net = BuildMlp(mlp);
        if (kind == Kind::kFullyWithBackMatrix) {
            net->CreateConnections(3, 2);
            net->priv_conns_index[2][3]->RandomizeWeights(-0.5, 0.5);
        }
        return net;
    }
    auto net = BuildPrunedMlp(shape.inputs, shape.hidden, shape.outputs);
    if (kind == Kind::kPrunedMixed) {
        net->priv_conns_index[2][1]->FreezeWeight(1, 2);
        net->priv_conns_index[3][2]->PruneWeight(0, 1);
        net->priv_conns_index[3][2]->FreezeWeight(2, 1);
        net->priv_conns_index[3][0]->FreezeWeight(0, 0);
    } else if (kind == Kind::kPrunedScattered) {
        Scatter(net.get(), 2, 5);
    } else if (kind == Kind::kSparse || kind == Kind::kSparseChangedAfterModule) {
        MakeSparse(net.get(), 0);
    }
    return net;
}

struct WalkRow {
    const char* name;
    std::vector<std::pair<const char*, const char*>> params;
};

TEST(TTrainModuleTest, DirectWalksGiveBitIdenticalWeightsToVisitorWalks) {
    const WalkRow kRows[] = {
        {"per pattern, momentum", {{"LearningRate", "0.9"}, {"Momentum", "0.9"}}},
        {"per pattern, plain", {{"LearningRate", "0.9"}}},
        {"batch, momentum", {{"LearningRate", "0.3"}, {"Momentum", "0.5"}, {"batch", "true"}}},
        {"cross entropy",
         {{"LearningRate", "0.4"}, {"Momentum", "0.2"}, {"ErrorFunction", "CrossEntropy"}}},
        {"resilient", {{"Algorithm", "iRprop+"}}},
    };
    for (const WalkRow& row : kRows) {
        SCOPED_TRACE(row.name);
        for (Kind kind :
             {Kind::kFully, Kind::kPrunedAllTrainable, Kind::kPrunedMixed, Kind::kPrunedScattered,
              Kind::kChangedAfterModule, Kind::kFullyWithBackMatrix, Kind::kSparse,
              Kind::kSparseAfterModule, Kind::kSparseChangedAfterModule})
            for (Shape shape : {Shape{2, 3, 2}, Shape{9, 11, 6}, Shape{71, 10, 7}}) {
                const bool pruned = kind != Kind::kFully && kind != Kind::kFullyWithBackMatrix;
                SCOPED_TRACE(testing::Message()
                             << "matrix kind " << static_cast<int>(kind) << ", " << shape.inputs
                             << "-" << shape.hidden << "-" << shape.outputs);
                auto direct = BuildWalkNetwork(kind, shape);
                auto visited = BuildWalkNetwork(kind, shape);
                if (pruned) {
                    UseVisitorWalks<TPrunedVisitorOnly>(visited.get());
                } else {
                    UseVisitorWalks<TConnectedVisitorOnly>(visited.get());
                }
                ASSERT_TRUE(BitIdentical(WeightsOf(*direct, FMaskExists),
                                         WeightsOf(*visited, FMaskExists)));
                TBackpropModule directModule(direct.get());
                TBackpropModule visitedModule(visited.get());
                auto data =
                    shape.inputs == 2 ? FourRows() : RowsOfShape(shape.inputs, shape.outputs);
                auto params = ParamsOf(row.params);
                // A first epoch per pattern with a weight penalty leaves gradients in every
                // matrix, also in one no backward pass walks, which later epochs must clear.
                auto penalised = ParamsOf({{"LearningRate", "0.2"}, {"Momentum", "0.1"}});
                auto* penalty = new TKQstructure("QUADPENALTY");
                penalty->SetString("EPSILON2", "0.01");
                penalised->Set("WeightPenalty", penalty);
                double directError = directModule.TrainEpoch(data.get(), penalised.get());
                double visitedError = visitedModule.TrainEpoch(data.get(), penalised.get());
                EXPECT_EQ(directError, visitedError);
                if (kind == Kind::kChangedAfterModule) {
                    Scatter(direct.get(), 1, 4);
                    Scatter(visited.get(), 1, 4);
                } else if (kind == Kind::kSparseAfterModule) {
                    MakeSparse(direct.get(), 0);
                    MakeSparse(visited.get(), 0);
                } else if (kind == Kind::kSparseChangedAfterModule) {
                    MakeSparse(direct.get(), 1);
                    MakeSparse(visited.get(), 1);
                }
                for (int epoch = 0; epoch < 5; ++epoch) {
                    directError = directModule.TrainEpoch(data.get(), params.get());
                    visitedError = visitedModule.TrainEpoch(data.get(), params.get());
                }
                EXPECT_EQ(directError, visitedError);
                ExpectSameTraining(direct.get(), directModule, visited.get(), visitedModule);
            }
    }
}

TEST(TTrainModuleTest, FuzzyNetworksWithPrunedAndFrozenArcsTrainAsTheVisitorWalksDo) {
    // The fuzzy network's trainer over its rule and action matrices, with every arc trainable,
    // with a few pruned, with a few pruned and a few frozen and some centres frozen, and with a
    // sparse rule matrix as networks made from data have (each rule keeps the arcs of the
    // membership functions of one or two inputs, a few of them frozen; the walks and the forward
    // sums take it from lists): weights, changes, gradients and every epoch's error as with the
    // visitor walks. 70 rules make the action matrix's rows longer than 64 columns. Training the
    // centres passes the error signals through the rule matrix.
    const WalkRow kRows[] = {
        {"per pattern, momentum", {{"LearningRate", "0.3"}, {"Momentum", "0.9"}}},
        {"per pattern, plain", {{"LearningRate", "0.5"}}},
        {"batch, momentum", {{"LearningRate", "0.05"}, {"Momentum", "0.5"}, {"batch", "true"}}},
        {"resilient", {{"Algorithm", "iRprop-"}}},
        {"centres, per pattern",
         {{"LearningRate", "0.3"},
          {"Momentum", "0.5"},
          {"Objective", "Output"},
          {"TrainCentres", "true"}}},
    };
    enum class Fixed { kNone, kPruned, kFrozenAndPruned, kSparseRules };
    const auto build = [](Fixed fixed, bool visitorWalks) {
        // The sparse rule matrix has five inputs, so that its existing arcs are few enough for
        // the forward sums to take them from lists too; the others read the first three.
        const int mfIn[5] = {3, 4, 3, 2, 3};
        const int mfOut[1] = {5};
        const int inputs = fixed == Fixed::kSparseRules ? 5 : 3;
        auto net = std::make_unique<TRuvo>(inputs, mfIn, 70, mfOut, 1);
        ResetRandomGenerator();
        net->InitWeights(-0.5, 0.5);
        if (fixed == Fixed::kSparseRules) {
            // Rule t keeps input t % 5, and input (t + 2) % 5 when t % 3 is 0.
            const auto* conditions = static_cast<const TConditionLayer*>(net->layers[2]);
            TBasicConnections* rules = net->priv_conns_index[3][2];
            for (int t = 0; t < rules->NumTo(); ++t) {
                for (int c = 0; c < rules->NumFrom(); ++c) {
                    const int input = conditions->inputOf[c];
                    if (input != t % 5 && (t % 3 != 0 || input != (t + 2) % 5)) {
                        rules->PruneWeight(c, t);
                    } else if ((c + t) % 7 == 0) {
                        net->FreezeWeight(2, t, c);
                    }
                }
            }
        }
        for (int layer = 2; fixed != Fixed::kSparseRules && layer <= 3; ++layer) {
            TBasicConnections* conn = net->priv_conns_index[layer + 1][layer];
            for (int t = 0; t < conn->NumTo(); ++t) {
                for (int f = 0; f < conn->NumFrom(); ++f) {
                    const int k = (f * 13 + t * 7) % 31;
                    if (fixed != Fixed::kNone && k == 3) {
                        conn->PruneWeight(f, t);
                    } else if (fixed == Fixed::kFrozenAndPruned && k == 17) {
                        net->FreezeWeight(layer, t, f);
                    }
                }
            }
        }
        if (fixed == Fixed::kFrozenAndPruned) {
            net->FreezeWeight(1, 1, 0);
            net->FreezeWeight(1, 5, 1);
            net->FreezeWeight(4, 0, 2);
        }
        if (visitorWalks) {
            ReplaceMatrix<TPrunedVisitorOnly>(net.get(), 2, 3);
            ReplaceMatrix<TPrunedVisitorOnly>(net.get(), 3, 4);
        }
        return net;
    };
    std::vector<std::vector<double>> in;
    std::vector<std::vector<double>> out;
    for (int r = 0; r < 40; ++r) {
        in.push_back({0.5 + 0.5 * std::sin(r * 0.7), 0.5 + 0.5 * std::cos(r * 1.3),
                      std::fmod(r * 0.37, 1.0), std::fmod(r * 0.61, 1.0),
                      0.5 + 0.5 * std::sin(r * 2.3)});
        out.push_back({0.5 + 0.4 * std::sin(r * 0.7 + r * 0.1)});
    }
    auto data = DataOfRows(in, out);
    for (const WalkRow& row : kRows) {
        SCOPED_TRACE(row.name);
        for (Fixed fixed :
             {Fixed::kNone, Fixed::kPruned, Fixed::kFrozenAndPruned, Fixed::kSparseRules}) {
            SCOPED_TRACE(testing::Message() << "fixed arcs " << static_cast<int>(fixed));
            auto direct = build(fixed, false);
            auto visited = build(fixed, true);
            TRuvoBP directModule(direct.get());
            TRuvoBP visitedModule(visited.get());
            auto params = ParamsOf(row.params);
            for (int epoch = 0; epoch < 4; ++epoch) {
                EXPECT_EQ(directModule.TrainEpoch(data.get(), params.get()),
                          visitedModule.TrainEpoch(data.get(), params.get()));
            }
            ExpectSameTraining(direct.get(), directModule, visited.get(), visitedModule);
            EXPECT_NE(WeightsOf(*direct, 0), WeightsOf(*build(fixed, false), 0));
        }
    }
}

TEST(TTrainModuleTest, FlagsChangedBetweenEpochsAreHonoured) {
    // The walks summarise the flags once per epoch; an arc frozen or pruned after an epoch in
    // which every arc was trainable must stay as it is in the next one.
    auto net = BuildPrunedMlp(2, 3, 2);
    TBackpropModule module(net.get());
    auto data = FourRows();
    auto params = ParamsOf({{"LearningRate", "0.9"}, {"Momentum", "0.5"}});
    module.TrainEpoch(data.get(), params.get());
    TBasicConnections* hidden = net->priv_conns_index[2][1];
    TBasicConnections* output = net->priv_conns_index[3][2];
    hidden->FreezeWeight(1, 2);
    output->PruneWeight(0, 1);
    const double frozen = *hidden->GetWeight(1, 2);
    const double frozenOut = *output->GetWeight(2, 0);
    output->FreezeWeight(2, 0);
    module.TrainEpoch(data.get(), params.get());
    EXPECT_EQ(*hidden->GetWeight(1, 2), frozen);
    EXPECT_EQ(*output->GetWeight(2, 0), frozenOut);
    EXPECT_EQ(*output->GetWeight(0, 1), 0.0);
    EXPECT_NE(*hidden->GetWeight(0, 2), 0.0);
    // Outside an epoch the walks look at the flags themselves: the bias matrix, all trainable
    // during the epoch, now has a frozen arc.
    TBasicConnections* bias = net->priv_conns_index[3][0];
    bias->FreezeWeight(0, 0);
    const double frozenLater = *bias->GetWeight(0, 0);
    module.UpdateWeights(0.5, 0.0);
    EXPECT_EQ(*bias->GetWeight(0, 0), frozenLater);
    EXPECT_NE(*bias->GetWeight(0, 1), 0.0);
}

}  // namespace
}  // namespace ruvo::train_walks_test
