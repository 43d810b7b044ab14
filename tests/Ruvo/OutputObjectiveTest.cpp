/*
 * Tests the "Output" objective of TRuvoBP, whose error is half the squared error of the
 * defuzzified outputs. Each test builds the same fixture: UnevenRuvo, with weights made repeatable
 * by restarting the generator, and the five UnevenRows. EpochGradient runs one batch epoch with
 * rate and momentum 0 and reads the gradient left in the trainer's errorNet. The tests compare
 * that gradient with central differences of HalfSquaredError and check the projection of trained
 * centres into ordered [0, 1] values. They also cover long runs with large steps, rejection of bad
 * settings before any weight moves, bit-for-bit agreement with the visitor walks, and the
 * membership-degree slopes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "FuzzyTestUtil.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/ActFunctions.h"
#include "NeuralNets/NetTestUtil.h"
#include "Ruvo/TConditionLayer.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoBP.h"
#include "Ruvo/TRuvoOutputLayer.h"

namespace ruvo::output_objective_test {
namespace {

using fuzzytest::BuildRuvo;
using fuzzytest::Conditions;
using fuzzytest::WeightLayer;
using test::DataOfRows;
using test::ParamsOf;

// Two inputs (3 and 4 functions), 6 rules, two outputs (3 and 4 functions); centres off the even
// spacing, inner weights from the restarted generator.
std::unique_ptr<TRuvo> UnevenRuvo() {
    auto net = BuildRuvo({3, 4}, 6, {3, 4});
    // Restarting the generator gives every call the same inner weights. Later tests rely on this
    // to build twin networks and to compare with a fresh one.
    ResetRandomGenerator();
    net->InitWeights(-1.5, 1.5);
    const double inCentres[] = {0.0, 0.45, 1.0, 0.05, 0.3, 0.72, 0.95};
    const double outCentres[] = {0.1, 0.5, 0.85, 0.0, 0.35, 0.6, 1.0};
    // Layer 1 holds the 3 + 4 input centres and layer 4 holds the 3 + 4 output centres, each in
    // input or output order.
    net->SetWeightLayer(1, inCentres);
    net->SetWeightLayer(4, outCentres);
    return net;
}

// Rows whose inputs stay clear of every centre (the degrees have kinks there).
std::unique_ptr<Data> UnevenRows() {
    return DataOfRows({{0.12, 0.41}, {0.63, 0.18}, {0.91, 0.83}, {0.37, 0.57}, {0.52, 0.02}},
                      {{0.2, 0.7}, {0.6, 0.3}, {0.8, 0.9}, {0.4, 0.5}, {0.5, 0.1}});
}

// Half the squared output error summed over the rows and outputs: the output objective.
double HalfSquaredError(TRuvo* net, Data* data) {
    // Rewinding makes every call sum over the same five rows from the first one.
    data->Rewind();
    double sum = 0.0;
    std::vector<double> x(2);
    std::vector<double> t(2);
    std::vector<double> y(2);
    for (int r = 0; r < data->MbrNdxRows; ++r) {
        data->GetNext(x.data(), t.data());
        net->Recall(x.data(), y.data());
        for (int o = 0; o < 2; ++o) {
            // This is the objective the finite differences are taken of; the epoch error returned
            // by the trainer is not used here.
            sum += 0.5 * (y[o] - t[o]) * (y[o] - t[o]);
        }
    }
    return sum;
}

std::vector<double> Trainable(TBasicNetwork* net) {
    // Weights are read with mask 0. The gradient test indexes this vector and the errorNet vector
    // by the same positions.
    std::vector<double> w(static_cast<std::size_t>(net->GetNumWeights(0)));
    net->GetWeights(w.data(), 0);
    return w;
}

// One batch epoch whose step moves nothing leaves the epoch's gradient in the trainer's error
// network.
std::vector<double> EpochGradient(TRuvoBP* module, Data* data, bool trainCentres) {
    // Rate 0 and momentum 0 make the step move nothing. Batch mode leaves the whole epoch's summed
    // gradient in errorNet; the centre projection still runs.
    auto params = ParamsOf({{"Objective", "Output"},
                            {"TrainCentres", trainCentres ? "true" : "false"},
                            {"Batch", "true"},
                            {"LearningRate", "0"},
                            {"Momentum", "0"}});
    module->TrainEpoch(data, params.get());
    return Trainable(module->errorNet);
}

TEST(OutputObjectiveTest, GradientMatchesCentralDifferencesForEveryWeightKind) {
    auto net = UnevenRuvo();
    auto data = UnevenRows();
    TRuvoBP module(net.get());
    const std::vector<double> gradient = EpochGradient(&module, data.get(), true);
    std::vector<double> w = Trainable(net.get());
    ASSERT_EQ(gradient.size(), w.size());
    // 7 input centres, 7 * 6 + 6 * 7 inner weights, 7 output centres.
    ASSERT_EQ(w.size(), 7u + 84u + 7u);

    // Each weight is moved by ±h and put back before the next one, so every probe starts from the
    // original weights. The tolerance is 1e-7 absolute plus 1e-5 relative, which allows for the
    // O(h²) truncation and the rounding in up − down.
    const double h = 1e-6;
    int nonZero = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
        const double saved = w[i];
        w[i] = saved + h;
        net->SetWeights(w.data(), 0);
        const double up = HalfSquaredError(net.get(), data.get());
        w[i] = saved - h;
        net->SetWeights(w.data(), 0);
        const double down = HalfSquaredError(net.get(), data.get());
        w[i] = saved;
        net->SetWeights(w.data(), 0);
        const double numeric = (up - down) / (2.0 * h);
        EXPECT_NEAR(gradient[i], numeric, 1e-7 + 1e-5 * std::fabs(numeric)) << "weight " << i;
        // Counts nonzero gradients for the check below, so a gradient that is zero everywhere
        // cannot pass.
        nonZero += gradient[i] != 0.0;
    }
    // The check means something only when most gradients are not zero.
    EXPECT_GT(nonZero, static_cast<int>(w.size()) / 2);
}

TEST(OutputObjectiveTest, FixedCentresGetNoGradient) {
    auto net = UnevenRuvo();
    auto data = UnevenRows();
    TRuvoBP module(net.get());
    // With TrainCentres false, the first 7 entries (input centres) and the last 7 (output centres)
    // must be exactly zero. The inner weights between them are not checked.
    const std::vector<double> gradient = EpochGradient(&module, data.get(), false);
    const std::size_t inputCentres = 7;
    const std::size_t outputCentres = 7;
    for (std::size_t i = 0; i < gradient.size(); ++i) {
        if (i < inputCentres || i >= gradient.size() - outputCentres) {
            EXPECT_EQ(gradient[i], 0.0) << "centre " << i;
        }
    }
}

struct ProjectionCase {
    const char* name;
    std::vector<double> inCentres;  // input 0 (3 functions), then input 1 (4 functions)
    std::vector<double> outCentres;
    // Index passed to FreezeWeight(1, index, 0).
    int frozenInput;  // condition neuron whose centre is frozen, or -1
    std::vector<double> inExpected;
    std::vector<double> outExpected;
};

// Worked case 2: input 0 {-0.2, 0.7, 0.5} becomes {0, 0.7, 0.7}, clamped and then raised to its
// left neighbour. Output 0 {0.8, 0.2, 0.5} becomes {0.8, 0.8, 0.8}, and output 1 starts again from
// its own 0.4. In case 3 the frozen 0.4 lowers centre 0 from 0.6 and raises centre 2 from 0.2.
TEST(OutputObjectiveTest, TrainedCentresAreProjectedInOrderIntoTheUnitInterval) {
    const ProjectionCase cases[] = {
        {"in order, inside: unchanged",
         {0.0, 0.45, 1.0, 0.05, 0.3, 0.72, 0.95},
         {0.1, 0.5, 0.85, 0.0, 0.35, 0.6, 1.0},
         -1,
         {0.0, 0.45, 1.0, 0.05, 0.3, 0.72, 0.95},
         {0.1, 0.5, 0.85, 0.0, 0.35, 0.6, 1.0}},
        {"clamped, then raised to the left neighbour",
         {-0.2, 0.7, 0.5, 0.3, 1.4, 0.2, 0.9},
         {0.8, 0.2, 0.5, 0.4, 0.3, 0.6, 0.5},
         -1,
         {0.0, 0.7, 0.7, 0.3, 1.0, 1.0, 1.0},
         {0.8, 0.8, 0.8, 0.4, 0.4, 0.6, 0.6}},
        {"a frozen centre stays and bounds its neighbours",
         {0.6, 0.4, 0.2, 0.05, 0.3, 0.72, 0.95},
         {0.1, 0.5, 0.85, 0.0, 0.35, 0.6, 1.0},
         1,
         {0.4, 0.4, 0.4, 0.05, 0.3, 0.72, 0.95},
         {0.1, 0.5, 0.85, 0.0, 0.35, 0.6, 1.0}},
    };
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto net = UnevenRuvo();
        net->SetWeightLayer(1, c.inCentres.data());
        net->SetWeightLayer(4, c.outCentres.data());
        if (c.frozenInput >= 0) {
            net->FreezeWeight(1, c.frozenInput, 0);
        }
        TRuvoBP module(net.get());
        auto data = UnevenRows();
        // A step of rate 0 moves nothing: what changes is the projection's doing.
        EpochGradient(&module, data.get(), true);
        // Exact equality holds because clamping and copying neighbours produce no rounding.
        EXPECT_EQ(WeightLayer(net.get(), 1), c.inExpected);
        EXPECT_EQ(WeightLayer(net.get(), 4), c.outExpected);
    }
}

// Centres in order inside [0, 1].
void ExpectOrderedUnitCentres(const std::vector<double>& centres, const std::vector<int>& counts) {
    // counts gives the number of functions per input or output. Order is checked only within a
    // group, so a group may start below where the previous one ended.
    std::size_t i = 0;
    for (int count : counts) {
        for (int m = 0; m < count; ++m, ++i) {
            EXPECT_GE(centres[i], 0.0) << i;
            EXPECT_LE(centres[i], 1.0) << i;
            if (m > 0) {
                EXPECT_GE(centres[i], centres[i - 1]) << i;
            }
        }
    }
}

TEST(OutputObjectiveTest, LongRunsWithLargeStepsKeepCentresAndOutputsInRange) {
    // Three ways of stepping: iRprop- and iRprop+ with a large maximum step, and plain steps with
    // rate 20 and momentum 0.9.
    const std::vector<std::pair<const char*, const char*>> methods[] = {
        {{"Algorithm", "iRprop-"}, {"MaxStep", "5"}, {"InitialStep", "0.5"}},
        {{"Algorithm", "iRprop+"}, {"MaxStep", "5"}},
        {{"LearningRate", "20"}, {"Momentum", "0.9"}},
    };
    for (const auto& method : methods) {
        // The trace shows each method's first value, which for the third method is "20".
        SCOPED_TRACE(method[0].second);
        auto net = UnevenRuvo();
        // Input centre 2 and output centre 4 are read before freezing; after 300 epochs they must
        // still hold these values exactly.
        const std::vector<double> frozenBefore = {WeightLayer(net.get(), 1)[2],
                                                  WeightLayer(net.get(), 4)[4]};
        net->FreezeWeight(1, 2, 0);
        net->FreezeWeight(4, 1, 4);
        TRuvoBP module(net.get());
        auto data = UnevenRows();
        auto params = ParamsOf(method);
        params->SetString("Objective", "Output");
        params->SetString("TrainCentres", "true");
        double first = 0.0;
        double last = 0.0;
        for (int epoch = 0; epoch < 300; ++epoch) {
            // An output outside [0, 1] would end the run with an exception.
            last = module.TrainEpoch(data.get(), params.get());
            if (epoch == 0) {
                first = last;
            }
        }
        // The value returned by the last epoch must be below the first's, so the run did learn
        // while staying in range.
        EXPECT_LT(last, first);
        ExpectOrderedUnitCentres(WeightLayer(net.get(), 1), {3, 4});
        ExpectOrderedUnitCentres(WeightLayer(net.get(), 4), {3, 4});
        EXPECT_EQ(WeightLayer(net.get(), 1)[2], frozenBefore[0]);
        EXPECT_EQ(WeightLayer(net.get(), 4)[4], frozenBefore[1]);
    }
}

TEST(OutputObjectiveTest, OutputObjectiveLearnsBetterThanDegreesOnTheSameRows) {
    double error[2] = {0.0, 0.0};
    const char* objectives[] = {"Degrees", "Output"};
    for (int k = 0; k < 2; ++k) {
        auto net = UnevenRuvo();
        TRuvoBP module(net.get());
        auto data = UnevenRows();
        // Both objectives run 200 epochs of iRprop- from the same start and the same rows.
        auto params = ParamsOf({{"Algorithm", "iRprop-"}, {"Objective", objectives[k]}});
        for (int epoch = 0; epoch < 200; ++epoch) {
            error[k] = module.TrainEpoch(data.get(), params.get());
        }
    }
    EXPECT_LT(error[1], error[0]);
}

TEST(OutputObjectiveTest, RejectsUnusableObjectiveSettingsBeforeAnyWeightChanges) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        bool tanhActions;
    };
    const Case cases[] = {
        {"unknown objective", {{"Objective", "Likelihood"}}, false},
        {"centres without the output objective", {{"TrainCentres", "true"}}, false},
        {"centres under the desired degrees",
         {{"Objective", "Degrees"}, {"TrainCentres", "TRUE"}},
         false},
        {"centres with actions that can be negative",
         {{"Objective", "Output"}, {"TrainCentres", "true"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto net = UnevenRuvo();
        if (c.tanhActions) {
            // With tanh, actions can be negative, so this combination must be refused even under
            // the output objective.
            net->layers[4]->SetActFunction(ActTanh);
        }
        const std::vector<double> before = Trainable(net.get());
        TRuvoBP module(net.get());
        auto data = UnevenRows();
        auto params = ParamsOf(c.keys);
        try {
            module.TrainEpoch(data.get(), params.get());
            ADD_FAILURE() << "no exception";
        } catch (const TException& e) {
            EXPECT_STREQ(e.kind, "Bad Parameter");
            EXPECT_STREQ(e.location, "TRuvoBP::TrainEpoch");
        }
        // The weights must be unchanged after the exception, so the settings are checked before
        // any step.
        EXPECT_EQ(Trainable(net.get()), before);
    }
}

// Trained centres read the condition signals that the direct walks pass back (and skip when the
// centres are fixed); with pruned and frozen rule arcs, per pattern with the step taken in the
// backward pass and in batch, the run must be the visitor walks' bit for bit.
TEST(OutputObjectiveTest, CentresTrainAsWithTheConditionSignalsOfTheVisitorWalks) {
    for (const char* batch : {"false", "true"}) {
        SCOPED_TRACE(std::string("Batch = ") + batch);
        std::unique_ptr<TRuvo> nets[2] = {UnevenRuvo(), UnevenRuvo()};
        // A reference to the slot itself, so that assigning to it swaps the replacement into the
        // network's index.
        TBasicConnections*& cell = nets[1]->priv_conns_index[3][2];
        auto* replacement = new test::TPrunedVisitorOnly(nets[1].get(), 2, 3);
        // Every weight is copied so that both networks start identical apart from the connection
        // type.
        for (int t = 0; t < cell->NumTo(); ++t) {
            for (int f = 0; f < cell->NumFrom(); ++f) {
                *replacement->GetWeight(f, t) = *cell->GetWeight(f, t);
            }
        }
        cell->Destroy();
        cell = replacement;
        for (auto& net : nets) {
            // Both networks get the same pruned arcs and frozen weights, so only the walk differs
            // between them.
            net->priv_conns_index[3][2]->PruneWeight(2, 1);
            net->priv_conns_index[3][2]->PruneWeight(5, 4);
            net->FreezeWeight(2, 3, 0);
            net->FreezeWeight(2, 0, 6);
        }
        TRuvoBP direct(nets[0].get());
        TRuvoBP walked(nets[1].get());
        auto data = UnevenRows();
        auto params = ParamsOf({{"Objective", "Output"},
                                {"TrainCentres", "true"},
                                {"LearningRate", "0.8"},
                                {"Momentum", "0.5"},
                                {"Batch", batch}});
        for (int epoch = 0; epoch < 10; ++epoch) {
            // Each epoch's returned value must match exactly, in per-pattern and in batch mode.
            EXPECT_EQ(direct.TrainEpoch(data.get(), params.get()),
                      walked.TrainEpoch(data.get(), params.get()));
        }
        std::vector<double> weights[2];
        for (int k = 0; k < 2; ++k) {
            weights[k].resize(static_cast<std::size_t>(nets[k]->GetNumWeights(FMaskExists)));
            nets[k]->GetWeights(weights[k].data(), FMaskExists);
        }
        ASSERT_EQ(weights[0].size(), weights[1].size());
        // memcmp compares the bits, so it also tells apart values that compare equal, such as 0.0
        // and -0.0.
        EXPECT_EQ(
            std::memcmp(weights[0].data(), weights[1].data(), weights[0].size() * sizeof(double)),
            0);
        // Input centres must differ from a fresh network, so the equality above is not met by
        // centres that never moved.
        EXPECT_NE(WeightLayer(nets[0].get(), 1), WeightLayer(UnevenRuvo().get(), 1));
    }
}

// The degree slopes against central differences of the degree itself, on every branch.
TEST(OutputObjectiveTest, MembershipDegreeSlopesMatchTheDegreeOnEveryBranch) {
    auto net = BuildRuvo({3}, 1, {2});
    const double centres[] = {0.2, 0.5, 0.9};
    net->SetWeightLayer(1, centres);
    TConditionLayer* layer = Conditions(net.get());
    const double h = 1e-7;
    for (int j = 0; j < 3; ++j) {
        // The x values fall between the centres 0.2, 0.5 and 0.9, away from the kinks, and cover
        // every branch.
        for (double x : {0.05, 0.3, 0.45, 0.6, 0.8, 0.95}) {
            SCOPED_TRACE("neuron " + std::to_string(j) + " at " + std::to_string(x));
            double slopes[3];  // previous, own, next
            // The call writes the slope for the own centre, the previous centre and the next
            // centre, in that order of arguments.
            MembershipDegreeSlopes(layer->nodes[j], x, &slopes[1], &slopes[0], &slopes[2]);
            for (int d = -1; d <= 1; ++d) {
                const int k = j + d;
                // A neighbour past either end does not exist, so its slope must be 0.
                if (k < 0 || k > 2) {
                    EXPECT_EQ(slopes[d + 1], 0.0);
                    continue;
                }
                // Centre k is moved by ±h while the degree of neuron j is measured, and then
                // restored.
                const double saved = layer->nodes[k].centre;
                layer->nodes[k].centre = saved + h;
                const double up = MembershipDegree(layer->nodes[j], x);
                layer->nodes[k].centre = saved - h;
                const double down = MembershipDegree(layer->nodes[j], x);
                layer->nodes[k].centre = saved;
                EXPECT_NEAR(slopes[d + 1], (up - down) / (2.0 * h), 1e-6) << "centre " << k;
            }
        }
    }
}

}  // namespace
}  // namespace ruvo::output_objective_test
