/*
 * Checks the backpropagation trainer for the six-layer fuzzy network: the desired membership
 * degrees a target gives, the error signals and gradients it writes, whole training runs, when
 * centres may move, gain layers at the rule and action positions, and which networks it refuses. A
 * TRuvoBP wraps a network and keeps an errorNet of the same shape, whose layer activations carry
 * the error signals and whose connection matrices carry the gradients. Tests either run
 * LearnPattern or TrainEpoch, or write activations by hand and then call BackpropagateErrors and
 * UpdateWeights. Runs that must repeat bit for bit start from BuildSmoothRuvo, which restarts the
 * random generator before drawing weights.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "FuzzyTestUtil.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/NetTestUtil.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TPrunedConnections.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoBP.h"

namespace ruvo::ruvo_bp_test {
namespace {

using test::ParamsOf;
using test::TPrunedVisitorOnly;

using fuzzytest::Activations;
using fuzzytest::BuildWorkedRuvo;
using fuzzytest::Sigmoid;
using fuzzytest::WeightLayer;

// ---------------------------------------------------------------------------------------------
// Vocabulary

std::vector<double> Weights(TBasicNetwork* net, int mask) {
    // Sizes the buffer with the same mask that GetWeights then fills, so both calls agree on which
    // weights are listed; FMaskExists lists every existing weight, frozen ones included.
    std::vector<double> w(static_cast<std::size_t>(net->GetNumWeights(mask)));
    net->GetWeights(w.data(), mask);
    return w;
}

bool BitIdentical(const std::vector<double>& a, const std::vector<double>& b) {
    // Compares bit patterns rather than values, so two results count as equal only if every double
    // matches exactly, with 0.0 and -0.0 told apart; the size check comes first so memcmp never
    // reads past the shorter vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Samples of a smooth function of two inputs on a 5 x 5 grid of [0, 1]^2, targets within
// [0.1, 0.9].
std::unique_ptr<Data> SmoothFunctionData() {
    // Room for 25 rows of two inputs and one target, one row per grid point.
    auto data = std::make_unique<Data>(25, 2, 1, false);
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            const double x[] = {i / 4.0, j / 4.0};
            // For i = 2, j = 0 the point is (0.5, 0) and the target is 0.5 + 0.25 * sin(1.5) * 1 +
            // 0, about 0.749.
            const double y[] = {0.5 + 0.25 * std::sin(3.0 * x[0]) * std::cos(2.0 * x[1]) +
                                0.1 * x[1]};
            data->AppendRow(x, y, nullptr);
        }
    }
    return data;
}

// Two inputs with 3 functions each, 9 rules, one output with 5 functions, inner weights drawn in
// [-0.5, 0.5) from the restarted generator.
std::unique_ptr<TRuvo> BuildSmoothRuvo() {
    const int mfIn[] = {3, 3};
    const int mfOut[] = {5};
    // Layers come out with 0, 2, 6, 9, 5 and 1 neurons, so weight layer 2 holds 6 x 9 inner
    // weights and weight layer 3 holds 9 x 5.
    auto net = std::make_unique<TRuvo>(2, mfIn, 9, mfOut, 1);
    // Restarting the generator makes every call build the same weights; the repeat-run,
    // direct-versus-visitor and "weights have moved" checks all rely on a second build matching
    // the first.
    ResetRandomGenerator();
    net->InitWeights(-0.5, 0.5);
    return net;
}

// ---------------------------------------------------------------------------------------------
// Desired degrees

struct DegreeRow {
    // One output's function centres in order, a target, and the degree each function should get
    // for that target.
    std::vector<double> centres;
    double target;
    std::vector<double> degrees;
};

// Each row is one output; a target between two centres splits 1 between them by closeness: with
// centres 0, 0.5, 1 the target 0.75 gives 0 to the first function and (1 - 0.75) / 0.5 = 0.5 and
// (0.75 - 0.5) / 0.5 = 0.5 to the others. A target at or beyond an end centre gives that end
// function 1 and the rest 0.
TEST(TRuvoBPTest, DesiredDegreesFollowTriangles) {
    const DegreeRow kRows[] = {
        {{0, 1}, 0.25, {0.75, 0.25}},  {{0, 1}, 1.2, {0, 1}},
        {{0, 1}, -0.1, {1, 0}},        {{0, 1}, 0.0, {1, 0}},
        {{0, 1}, 1.0, {0, 1}},         {{0, 0.5, 1}, 0.75, {0, 0.5, 0.5}},
        {{0, 0.5, 1}, 0.5, {0, 1, 0}}, {{0, 0.5, 1}, 0.25, {0.5, 0.5, 0}},
        {{0, 0.5, 1}, 0.0, {1, 0, 0}}, {{0, 0.5, 1}, 1.0, {0, 0, 1}},
        {{0, 0.5, 1}, 7.0, {0, 0, 1}}, {{0, 0.25, 0.5, 1}, 0.375, {0, 0.5, 0.5, 0}},
    };
    for (const DegreeRow& row : kRows) {
        const int k = static_cast<int>(row.centres.size());
        SCOPED_TRACE(testing::Message() << k << " functions, target " << row.target);
        for (int m = 0; m < k; ++m) {
            SCOPED_TRACE(testing::Message() << "function " << m);
            // An end function has no neighbour on one side and 0.0 is passed in its place; the
            // last function still gets 1 for the target 7.0, so past its centre it does not fall
            // along a triangle side.
            const double previous = m > 0 ? row.centres[m - 1] : 0.0;
            const double next = m + 1 < k ? row.centres[m + 1] : 0.0;
            // EXPECT_DOUBLE_EQ allows a few units in the last place, so divisions such as 0.125 /
            // 0.25 need not round identically.
            EXPECT_DOUBLE_EQ(DesiredDegree(m, k, previous, row.centres[m], next, row.target),
                             row.degrees[m]);
        }
    }
}

// With two outputs of 2 and 3 functions, the action signals of each output's group are the
// distances from that output's desired degrees, times the sigmoid derivative.
TEST(TRuvoBPTest, ActionSignalsAreDistancesFromDesiredDegreesOfEachOutput) {
    // mu lists the desired degrees of both outputs in action order: two for output 0, then three
    // for output 1.
    struct Row {
        double target0;
        double target1;
        double mu[5];
    };
    const Row kRows[] = {
        {0.25, 0.75, {0.75, 0.25, 0, 0.5, 0.5}},
        {1.0, 0.5, {0, 1, 0, 1, 0}},
        {0.0, 0.25, {1, 0, 0.5, 0.5, 0}},
    };
    const int mfIn[] = {2};
    const int mfOut[] = {2, 3};
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << "targets " << row.target0 << ", " << row.target1);
        // One input with two functions, two rules and two outputs of 2 and 3 functions, so layer 4
        // has 5 action neurons, split 2 + 3 by output.
        TRuvo net(1, mfIn, 2, mfOut, 2);
        net.InitWeights(0.5, 0.5);  // output centres 0, 1 and 0, 0.5, 1
        TRuvoBP module(&net);
        const double acts[] = {0.625, 0.125, 0.5, 0.375, 0.25};
        // Writing the action activations directly, with no recall, fixes the numbers the expected
        // signals are built from.
        std::copy(acts, acts + 5, net.layers[4]->activations);
        const double outputs[] = {0.5, 0.5};
        const double targets[] = {row.target0, row.target1};
        for (int j = 0; j < 2; ++j) {
            net.layers[5]->activations[j] = outputs[j];
            // The targets reach BackpropagateErrors only through these two values, so each target
            // is recovered as the output activation minus its error, e.g. 0.5 - (0.5 - 0.25) =
            // 0.25.
            module.errorNet->layers[5]->activations[j] = outputs[j] - targets[j];
        }
        module.BackpropagateErrors(0);
        for (int a = 0; a < 5; ++a) {
            SCOPED_TRACE(testing::Message() << "action " << a);
            // Exact equality holds: for action 0 in the first row, (0.625 - 0.75) * 0.625 * 0.375
            // = -0.029296875, which a double holds without rounding.
            EXPECT_EQ(module.errorNet->layers[4]->activations[a],
                      (acts[a] - row.mu[a]) * acts[a] * (1.0 - acts[a]));
        }
    }
}

TEST(TRuvoBPTest, WorkedPatternGivesHandComputedSignalsAndGradients) {
    // The worked network has one input with centres 0 and 1, one rule fed by condition weights 1
    // and -1, and two actions; the input 0.25 gives degrees 0.75 and 0.25, so the rule's net input
    // is 0.5.
    auto net = BuildWorkedRuvo();
    TRuvoBP module(net.get());
    const double x[] = {0.25};
    const double t[] = {0.5};
    // One call recalls the pattern and backpropagates it, leaving activations in the network and
    // signals and gradients in errorNet for the checks below.
    module.LearnPattern(x, t, 0, nullptr);

    const double rule = Sigmoid(0.5);
    // Rule-to-action weights 2 and -2 give the actions sigmoid(+-2 r); since sigmoid(z) +
    // sigmoid(-z) = 1, the centre of gravity over centres 0 and 1 equals a1.
    const double a0 = Sigmoid(2.0 * rule);
    const double a1 = Sigmoid(-2.0 * rule);
    EXPECT_NEAR(net->layers[3]->activations[0], 0.6224593, 1e-7);
    EXPECT_NEAR(net->layers[4]->activations[0], 0.7764190, 1e-7);
    EXPECT_NEAR(net->layers[4]->activations[1], 0.2235809, 1e-7);
    EXPECT_DOUBLE_EQ(net->layers[5]->activations[0], a1 / (a0 + a1));

    // The desired degrees for 0.5 are 0.5 and 0.5.
    const double* actions = net->layers[4]->activations;
    // Each action signal is its distance from the desired degree times the sigmoid derivative a (1
    // - a).
    const double e0 = (actions[0] - 0.5) * actions[0] * (1.0 - actions[0]);
    const double e1 = (actions[1] - 0.5) * actions[1] * (1.0 - actions[1]);
    EXPECT_EQ(module.errorNet->layers[4]->activations[0], e0);
    EXPECT_EQ(module.errorNet->layers[4]->activations[1], e1);

    const double r = net->layers[3]->activations[0];
    // A rule-to-action gradient is the action's signal times the rule's activation; errorNet's
    // matrices are indexed [to][from] while GetWeight takes (from, to).
    EXPECT_EQ(*module.errorNet->priv_conns_index[4][3]->GetWeight(0, 0), e0 * r);
    EXPECT_EQ(*module.errorNet->priv_conns_index[4][3]->GetWeight(0, 1), e1 * r);
    // The rule's signal gathers the action signals through the weights 2 and -2, then takes the
    // rule's own sigmoid derivative r (1 - r).
    const double eRule = (0.0 + 2.0 * e0 + -2.0 * e1) * r * (1.0 - r);
    EXPECT_DOUBLE_EQ(module.errorNet->layers[3]->activations[0], eRule);
    // Condition-to-rule gradients scale the rule signal by each condition's degree, 0.75 and 0.25.
    EXPECT_DOUBLE_EQ(*module.errorNet->priv_conns_index[3][2]->GetWeight(0, 0), eRule * 0.75);
    EXPECT_DOUBLE_EQ(*module.errorNet->priv_conns_index[3][2]->GetWeight(1, 0), eRule * 0.25);

    // The centres get no error gradient.
    for (int weightLayer : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "weight layer " << weightLayer);
        // Weight layer 1 holds the two input centres and weight layer 4 the two output centres;
        // their gradients sit in errorNet's [2][1] and [5][4] matrices.
        TBasicConnections* gradients =
            module.errorNet->priv_conns_index[weightLayer + 1][weightLayer];
        std::vector<double> g(static_cast<std::size_t>(gradients->GetNumWeights(FMaskExists)));
        ASSERT_EQ(g.size(), 2u);
        gradients->GetWeights(g.data(), FMaskExists);
        EXPECT_EQ(g, (std::vector<double>{0.0, 0.0}));
    }
}

// Every activation is set by hand with both actions already at their desired degrees, so both
// signals are zero, every gradient is zero, and an update with arguments 0.5 and 0.9 must leave
// each weight bit for bit unchanged.
TEST(TRuvoBPTest, ActionsAtDesiredDegreesChangeNoWeight) {
    auto net = BuildWorkedRuvo();
    TRuvoBP module(net.get());
    const std::vector<double> before = Weights(net.get(), FMaskExists);
    // The rule activation is arbitrary; it only scales gradients that are zero anyway.
    net->layers[3]->activations[0] = 0.625;
    net->layers[4]->activations[0] = 0.75;  // desired degrees for the target 0.25
    net->layers[4]->activations[1] = 0.25;
    net->layers[5]->activations[0] = 0.5;
    // Output 0.5 minus error 0.25 gives the target 0.25.
    module.errorNet->layers[5]->activations[0] = 0.5 - 0.25;
    module.BackpropagateErrors(0);
    EXPECT_EQ(module.errorNet->layers[4]->activations[0], 0.0);
    EXPECT_EQ(module.errorNet->layers[4]->activations[1], 0.0);
    module.UpdateWeights(0.5, 0.9);
    EXPECT_TRUE(BitIdentical(before, Weights(net.get(), FMaskExists)));
}

// ---------------------------------------------------------------------------------------------
// Training the fuzzy network

TEST(TRuvoBPTest, TrainingLowersErrorAndRepeatsDigitForDigit) {
    // Each row trains 60 epochs from the same start twice; the last epoch's error must fall below
    // the row's fraction of the first, and the second run must reproduce every epoch's error and
    // the final weights bit for bit.
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, const char*>> params;
        double fraction;  // the last epoch's error is below this fraction of the first one's
    };
    // The cross entropy row, with fraction 1.0, only has to end lower than it began.
    const Row kRows[] = {
        {"per pattern, momentum", {{"LearningRate", "0.5"}, {"Momentum", "0.9"}}, 0.5},
        {"batch", {{"LearningRate", "0.2"}, {"Momentum", "0.5"}, {"Batch", "true"}}, 0.75},
        // The measure is cross entropy while the signals are still the degrees' distances.
        {"cross entropy", {{"LearningRate", "0.5"}, {"ErrorFunction", "CROSSENTROPY"}}, 1.0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // Empty during the first run and compared only in the second.
        std::vector<double> previousErrors;
        std::vector<double> previousWeights;
        for (int run = 0; run < 2; ++run) {
            auto net = BuildSmoothRuvo();
            TRuvoBP module(net.get());
            auto data = SmoothFunctionData();
            auto params = ParamsOf(row.params);
            std::vector<double> errors;
            for (int epoch = 0; epoch < 60; ++epoch) {
                // TrainEpoch returns the epoch's error under the chosen measure; the first and
                // last entries bound the required drop.
                errors.push_back(module.TrainEpoch(data.get(), params.get()));
            }
            EXPECT_LT(errors.back(), row.fraction * errors.front());
            if (run == 1) {
                EXPECT_TRUE(BitIdentical(errors, previousErrors));
                EXPECT_TRUE(BitIdentical(Weights(net.get(), FMaskExists), previousWeights));
            }
            previousErrors = errors;
            previousWeights = Weights(net.get(), FMaskExists);
        }
    }
}

// Centres in weight layers 1 and 4 stay put in plain training and move only when a weight penalty
// is set; frozen centres stay put even then.
TEST(TRuvoBPTest, CentresMoveOnlyUnderAPenalty) {
    struct Row {
        const char* name;
        const char* penalty;  // null: none
        bool centresMove;
    };
    const Row kRows[] = {
        {"no penalty", nullptr, false},
        {"explicit NONE", "none", false},
        {"quadratic penalty", "QUADPENALTY", true},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto net = BuildSmoothRuvo();
        // Move the centres off the even spacing, and freeze one of each kind.
        const double inCentres[] = {0.0, 0.4, 1.0, 0.1, 0.55, 0.9};
        const double outCentres[] = {0.0, 0.3, 0.45, 0.7, 1.0};
        net->SetWeightLayer(1, inCentres);
        net->SetWeightLayer(4, outCentres);
        // FreezeWeight takes the to-neuron before the from-neuron: this freezes condition 1, the
        // 0.4 centre, and the next line freezes the centre of action 2 for output 0, the 0.45.
        net->FreezeWeight(1, 1, 0);
        net->FreezeWeight(4, 0, 2);
        TRuvoBP module(net.get());
        auto data = SmoothFunctionData();
        auto params = ParamsOf({{"LearningRate", "0.5"}, {"Momentum", "0.5"}});
        // The null row sets no WeightPenalty at all, unlike the "none" row, which names a penalty
        // kind that must act as no penalty.
        if (row.penalty != nullptr) {
            // The penalty is a structure named by its kind, carrying one parameter, EPSILON2.
            auto* penalty = new TKQstructure(row.penalty);
            penalty->SetString("EPSILON2", "0.01");
            params->Set("WeightPenalty", penalty);
        }
        for (int epoch = 0; epoch < 5; ++epoch) {
            module.TrainEpoch(data.get(), params.get());
        }
        const std::vector<double> in = WeightLayer(net.get(), 1);
        const std::vector<double> out = WeightLayer(net.get(), 4);
        // Exact equality: a frozen centre must not move by even one bit.
        EXPECT_EQ(in[1], 0.4);  // frozen
        EXPECT_EQ(out[2], 0.45);
        // The centres count as moved if any free one differs in any bit.
        EXPECT_EQ(!BitIdentical(in, std::vector<double>(inCentres, inCentres + 6)),
                  row.centresMove);
        EXPECT_EQ(!BitIdentical(out, std::vector<double>(outCentres, outCentres + 5)),
                  row.centresMove);
    }
}

// ---------------------------------------------------------------------------------------------
// Gain layers at the rule and action positions

// Replaces layer k of net by a gain layer of the same size with "sigmoid-gain" and these gains.
void UseGainLayer(TBasicNetwork* net, int k, const std::vector<double>& gains) {
    // An ASSERT inside a void helper returns early on a size mismatch, before the network is
    // touched.
    ASSERT_EQ(static_cast<int>(gains.size()), net->layers[k]->numNeurons);
    // The gain layer is built with the old layer's size before the old one is destroyed.
    auto* layer = new TGainLayer(net, k, net->layers[k]->numNeurons, 1.0);
    layer->SetActFunction(ActSigmoidGain);
    for (std::size_t i = 0; i < gains.size(); ++i) {
        // Each node's gain is set after construction, one per neuron.
        layer->nodes[i].gain = gains[i];
    }
    // The old layer is destroyed before its slot is overwritten; the network then holds the gain
    // layer at position k.
    net->layers[k]->Destroy();
    net->layers[k] = layer;
}

// Multiplies every weight of weight layer k (into layer k + 1) that enters neuron t by gains[t].
void ScaleIncomingWeights(TRuvo* net, int weightLayer, const std::vector<double>& gains) {
    // GetWeightValue and SetWeightValue take (weight layer, from, to), so each arc into neuron t
    // is scaled by gains[t]; for weight layer 2 that is 6 x 9 arcs.
    for (int f = 0; f < net->layers[weightLayer]->numNeurons; ++f) {
        for (int t = 0; t < net->layers[weightLayer + 1]->numNeurons; ++t) {
            double w = 0.0;
            net->GetWeightValue(weightLayer, f, t, &w);
            net->SetWeightValue(weightLayer, f, t, gains[t] * w);
        }
    }
}

struct GainRow {
    double ruleGain;                  // every rule neuron
    std::vector<double> actionGains;  // one per action neuron
};

// Gains that are powers of two scale without rounding, so a sigmoid-gain neuron of gain g is
// exactly a sigmoid neuron whose incoming weights are multiplied by g: the two networks recall
// the same, and the derivative g a (1 - a) makes every gradient into the gain layer exactly g
// times the plain one (gain 1 trains exactly as "sigmoid").
const GainRow kGainRows[] = {
    {1.0, {1, 1, 1, 1, 1}},
    {2.0, {0.5, 1, 4, 2, 0.25}},
    {0.25, {8, 2, 0.5, 1, 16}},
};

// A network with gain layers at positions 3 and 4 is paired with a plain one whose incoming
// weights carry the same gains; after one pattern both must activate the same, and each gradient
// into a gain layer must be its neuron's gain times the plain gradient, because the gained
// network's signal is g times larger while the plain network holds g w in place of w.
TEST(TRuvoBPTest, GainLayersBackpropagateWithTheirGainDerivatives) {
    auto data = SmoothFunctionData();
    for (const GainRow& row : kGainRows) {
        SCOPED_TRACE(testing::Message() << "rule gain " << row.ruleGain);
        const std::vector<double> ruleGains(9, row.ruleGain);
        auto gained = BuildSmoothRuvo();
        UseGainLayer(gained.get(), 3, ruleGains);
        UseGainLayer(gained.get(), 4, row.actionGains);
        auto plain = BuildSmoothRuvo();
        ScaleIncomingWeights(plain.get(), 2, ruleGains);
        ScaleIncomingWeights(plain.get(), 3, row.actionGains);

        TRuvoBP gainedModule(gained.get());
        TRuvoBP plainModule(plain.get());
        std::vector<double> x(2);
        std::vector<double> y(1);
        data->Rewind();
        // Three reads leave the third grid point in x and y: (0, 0.5) with target 0.5 + 0 + 0.05 =
        // 0.55.
        for (int pattern = 0; pattern < 3; ++pattern) {
            data->GetNext(x.data(), y.data());
        }
        gainedModule.LearnPattern(x.data(), y.data(), 0, nullptr);
        plainModule.LearnPattern(x.data(), y.data(), 0, nullptr);

        for (int k = 3; k <= 4; ++k) {
            EXPECT_EQ(Activations(gained->layers[k]), Activations(plain->layers[k]));
        }
        for (int k = 2; k <= 3; ++k) {
            SCOPED_TRACE(testing::Message() << "arcs into layer " << k + 1);
            // Weight layer 2 enters the rules, all with row.ruleGain, and weight layer 3 enters
            // the actions.
            const std::vector<double>& gains = k == 2 ? ruleGains : row.actionGains;
            TBasicConnections* g = gainedModule.errorNet->priv_conns_index[k + 1][k];
            TBasicConnections* p = plainModule.errorNet->priv_conns_index[k + 1][k];
            bool anyNonZero = false;
            for (int f = 0; f < g->NumFrom(); ++f) {
                for (int t = 0; t < g->NumTo(); ++t) {
                    EXPECT_EQ(*g->GetWeight(f, t), gains[t] * *p->GetWeight(f, t))
                        << "arc (" << f << ", " << t << ")";
                    anyNonZero = anyNonZero || *p->GetWeight(f, t) != 0.0;
                }
            }
            // At least one plain gradient must be non-zero, since all-zero gradients would pass
            // the comparison trivially.
            EXPECT_TRUE(anyNonZero);
        }
    }
}

// Two copies of the same gain network are trained, one with its own inner matrices and one whose
// inner matrices are walked only through visitors; each epoch's error, the final weights and each
// trainer's momentumNet must match bit for bit, the weights must have moved, and the gains must be
// unchanged.
TEST(TRuvoBPTest, GainNetworkTrainsTheSameOnTheDirectAndTheVisitorWalks) {
    struct Mode {
        const char* name;
        std::vector<std::pair<const char*, const char*>> params;
    };
    const Mode kModes[] = {
        {"per pattern", {{"LearningRate", "0.7"}, {"Momentum", "0.6"}}},
        {"batch", {{"LearningRate", "0.4"}, {"batch", "true"}}},
    };
    auto data = SmoothFunctionData();
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        // The second gain row, whose gains are not all 1.
        const GainRow& row = kGainRows[1];
        std::unique_ptr<TRuvo> nets[2] = {BuildSmoothRuvo(), BuildSmoothRuvo()};
        for (auto& net : nets) {
            UseGainLayer(net.get(), 3, std::vector<double>(9, row.ruleGain));
            UseGainLayer(net.get(), 4, row.actionGains);
        }
        // The inner matrices of the second network are walked by the visitors; one arc is frozen
        // in both so that the flag tests take part.
        for (int k = 2; k <= 3; ++k) {
            // A reference to the slot, so assigning below puts the replacement into the network.
            TBasicConnections*& cell = nets[1]->priv_conns_index[k + 1][k];
            auto* replacement = new TPrunedVisitorOnly(nets[1].get(), k, k + 1);
            // Copies every arc so both networks start with the same inner weights.
            for (int t = 0; t < cell->NumTo(); ++t) {
                for (int f = 0; f < cell->NumFrom(); ++f) {
                    *replacement->GetWeight(f, t) = *cell->GetWeight(f, t);
                }
            }
            cell->Destroy();
            cell = replacement;
        }
        for (auto& net : nets) {
            // Freezing after the swap puts the flag on the visitor matrix; the arc runs from rule
            // 2 to action 1.
            net->FreezeWeight(3, 1, 2);
        }
        TRuvoBP direct(nets[0].get());
        TRuvoBP visited(nets[1].get());
        auto params = ParamsOf(mode.params);
        for (int epoch = 0; epoch < 4; ++epoch) {
            // Each epoch's error must be exactly equal.
            EXPECT_EQ(direct.TrainEpoch(data.get(), params.get()),
                      visited.TrainEpoch(data.get(), params.get()));
        }
        EXPECT_TRUE(
            BitIdentical(Weights(nets[0].get(), FMaskExists), Weights(nets[1].get(), FMaskExists)));
        EXPECT_TRUE(BitIdentical(Weights(direct.momentumNet, FMaskExists),
                                 Weights(visited.momentumNet, FMaskExists)));
        // Weights must differ from a fresh build, so the comparisons above are not between two
        // untouched networks.
        EXPECT_FALSE(BitIdentical(Weights(nets[0].get(), FMaskExists),
                                  Weights(BuildSmoothRuvo().get(), FMaskExists)));
        // Gains are not trained.
        const auto* actions = static_cast<const TGainLayer*>(nets[0]->layers[4]);
        for (int a = 0; a < 5; ++a) {
            EXPECT_EQ(actions->nodes[a].gain, row.actionGains[a]);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Networks it cannot train

TEST(TRuvoBPTest, RejectsAnythingButASixLayerRuvo) {
    // The constructor must throw a TException with the row's message and kind, located in
    // TRuvoBP::TRuvoBP; a plain TBasicNetwork copy of a Ruvo is refused although its layers are
    // fuzzy, while a Ruvo with six simple layers passes the type check and fails the layer check.
    struct Row {
        const char* name;
        std::unique_ptr<TBasicNetwork> (*build)();
        const char* message;
        const char* kind;
    };
    const Row kRows[] = {
        {"null", [] { return std::unique_ptr<TBasicNetwork>(); }, "Null network pointer",
         "Null Pointer Parameter"},
        {"connected network",
         [] {
             // Six layers, the same count a Ruvo has.
             const int counts[] = {0, 1, 2, 1, 2, 1};
             return std::unique_ptr<TBasicNetwork>(new TConnectedNetwork(6, counts));
         },
         "Network is not a six-layer Ruvo network", "Bad Parameter"},
        {"plain copy of a Ruvo",
         [] {
             auto ruvo = BuildWorkedRuvo();
             return std::unique_ptr<TBasicNetwork>(new TBasicNetwork(*ruvo));
         },
         "Network is not a six-layer Ruvo network", "Bad Parameter"},
        {"Ruvo without fuzzy layers",
         [] {
             auto ruvo = std::make_unique<TRuvo>();
             // Init(6) makes six layer slots, each then filled with a one-neuron simple layer.
             ruvo->Init(6);
             for (int i = 0; i < 6; ++i) {
                 ruvo->layers[i] = new TSimpleLayer(ruvo.get(), i, 1);
             }
             return std::unique_ptr<TBasicNetwork>(ruvo.release());
         },
         "Ruvo network has no defuzzification layer after its action layer", "Bad Parameter"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<TBasicNetwork> net = row.build();
        try {
            TRuvoBP module(net.get());
            // Reached only when the constructor returns normally.
            ADD_FAILURE() << "no exception";
        } catch (const TException& e) {
            EXPECT_STREQ(e.message, row.message);
            EXPECT_STREQ(e.kind, row.kind);
            EXPECT_STREQ(e.location, "TRuvoBP::TRuvoBP");
        }
    }
}

}  // namespace
}  // namespace ruvo::ruvo_bp_test
