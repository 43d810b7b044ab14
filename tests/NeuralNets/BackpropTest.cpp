// Backpropagation of one pattern: the worked weight step, the gradients against central
// differences, and frozen and pruned arcs.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KQmessage/KQML.h"
#include "NeuralNets/NetTestUtil.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TTrainModule.h"
#include "NeuralNets/TrainTestUtil.h"

namespace ruvo::backprop_test {
namespace {

using test::BuildMlp;
using test::BuildPrunedMlp;
using test::DataOfRows;
using test::FourRows;
using test::MlpShape;
using test::ParamsOf;
using test::WeightsOf;

// ---------------------------------------------------------------------------------------------
// The worked step: a sigmoid output neuron at 0.8 with target 1.0, fed by a neuron at 0.5.

struct WorkedStepRow {
    // Factor of the previous change that UpdateWeights adds to the new step; previousChange is
    // preloaded into momentumNet's slot for the arc.
    double momentum;
    double previousChange;
    double growth;      // by hand: 0.008 plain, 0.008 + 0.009 with momentum
    double lastChange;  // what momentumNet holds afterwards
};

TEST(TBackpropModuleTest, WorkedStepGrowsWeightByHandComputedAmount) {
    // Worked numbers: the output signal is (0.8 - 1) * 0.8 * 0.2 = -0.032, the arc's gradient is
    // -0.032 * 0.5 = -0.016, and the step with rate 0.5 is 0.008. With momentum 0.9 the term 0.9 *
    // 0.01 = 0.009 is added, giving 0.017.
    const WorkedStepRow kRows[] = {{0.0, 0.0, 0.008, 0.0}, {0.9, 0.01, 0.017, 0.017}};
    for (const WorkedStepRow& row : kRows) {
        SCOPED_TRACE(testing::Message() << "momentum=" << row.momentum);
        // Layer 0 is empty, layer 1 holds the single input neuron and layer 2 the single output;
        // CreateConnections adds the one arc from layer 1 to layer 2.
        const int counts[] = {0, 1, 1};
        TConnectedNetwork net(3, counts);
        net.layers[2]->SetActFunction(ActSigmoid);
        net.CreateConnections(1, 2);
        const double w0 = 0.3;
        *net.priv_conns_index[2][1]->GetWeight(0, 0) = w0;
        // The module's errorNet and momentumNet are indexed like net, so each holds a slot for the
        // same arc.
        TBackpropModule module(&net);
        *module.momentumNet->priv_conns_index[2][1]->GetWeight(0, 0) = row.previousChange;

        // Activations are set by hand instead of by a forward pass. errorNet's output activation
        // starts as output minus target, the signal BackpropagateLayer turns into a delta.
        net.layers[1]->activations[0] = 0.5;
        net.layers[2]->activations[0] = 0.8;
        module.errorNet->layers[2]->activations[0] = 0.8 - 1.0;
        // The layer-2 signal is multiplied by the sigmoid derivative y(1 - y) and the arc's
        // gradient (signal times source activation) goes into errorNet's weight. The source
        // neuron's signal becomes w0 times the delta, as checked below.
        module.BackpropagateLayer(2, 0);
        EXPECT_DOUBLE_EQ(module.errorNet->layers[2]->activations[0], (0.8 - 1.0) * 0.8 * 0.2);
        EXPECT_NEAR(*module.errorNet->priv_conns_index[2][1]->GetWeight(0, 0), -0.016, 1e-15);

        // The weight moves by -rate * gradient + momentum * previous change, and momentumNet keeps
        // the change that was applied.
        module.UpdateWeights(0.5, row.momentum);
        const double w = *net.priv_conns_index[2][1]->GetWeight(0, 0);
        EXPECT_NEAR(w - w0, row.growth, 1e-15);
        EXPECT_NEAR(*module.momentumNet->priv_conns_index[2][1]->GetWeight(0, 0), row.lastChange,
                    1e-15);
        // The signal of the input neuron: w * e_t.
        EXPECT_DOUBLE_EQ(module.errorNet->layers[1]->activations[0],
                         w0 * module.errorNet->layers[2]->activations[0]);
    }
}

// A missing Momentum key, or one that parses to exactly zero, leaves every momentumNet weight at
// zero after an epoch; any nonzero momentum, even 1e-12, stores the changes.
TEST(TBackpropModuleTest, ExactlyZeroMomentumLeavesMomentumNetZeroAndTinyMomentumDoesNot) {
    struct Row {
        const char* momentum;  // null: no MOMENTUM key
        bool changesStored;
    };
    const Row kRows[] = {{nullptr, false}, {"0", false}, {"0.0", false}, {"1e-12", true}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.momentum == nullptr ? "absent" : row.momentum);
        auto net = BuildMlp(MlpShape{});
        TBackpropModule module(net.get());
        auto data = FourRows();
        auto params = ParamsOf({{"LearningRate", "0.5"}});
        if (row.momentum != nullptr) {
            params->SetString("Momentum", row.momentum);
        }
        module.TrainEpoch(data.get(), params.get());
        bool anyNonZero = false;
        // Any nonzero stored change anywhere in momentumNet counts as a stored step.
        for (double d : WeightsOf(*module.momentumNet, 0)) {
            anyNonZero = anyNonZero || d != 0.0;
        }
        EXPECT_EQ(anyNonZero, row.changesStored);
    }
}

// ---------------------------------------------------------------------------------------------
// Gradients: on a fully connected network with every arc trainable, the accumulated gradient of
// each weight is the derivative of the pattern's error.

struct GradientRow {
    const char* name;
    MlpShape shape;
    int errorFunction;  // 0: E = 1/2 sum (y - t)^2; 1: E = sum -t ln y - (1 - t) ln (1 - y)
};

// Recomputes a pattern's error by a forward pass with the same two formulas as errorFunction, so
// weights can be probed without backpropagation.
double PatternError(TBasicNetwork* net,
                    const std::vector<double>& x,
                    const std::vector<double>& t,
                    int errorFunction) {
    std::vector<double> y(t.size());
    net->Recall(x.data(), y.data());
    double e = 0.0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (errorFunction == 0) {
            e += 0.5 * (y[i] - t[i]) * (y[i] - t[i]);
        } else {
            e += -t[i] * std::log(y[i]) - (1.0 - t[i]) * std::log(1.0 - y[i]);
        }
    }
    return e;
}

// For each shape, LearnPattern accumulates gradients into errorNet's weights. Each weight is then
// moved by plus and minus h, and the central difference (E(w + h) - E(w - h)) / 2h must match the
// stored gradient within 1e-8. The difference's error is of order h squared, about 1e-12, plus
// rounding of order 1e-10.
TEST(TBackpropModuleTest, AccumulatedGradientMatchesCentralDifference) {
    MlpShape tanhLinear;
    tanhLinear.hiddenFn = ActTanh;
    tanhLinear.outputFn = ActLinear;
    MlpShape gains;
    gains.hiddenFn = ActSigmoidGain;
    gains.hiddenGain = true;
    gains.outputFn = ActLinearGain;
    gains.outputGain = true;
    MlpShape tanhGain;
    tanhGain.hiddenFn = ActTanhGain;
    tanhGain.hiddenGain = true;
    const GradientRow kRows[] = {
        {"sigmoid, sigmoid, squared error", MlpShape{}, 0},
        {"tanh, linear, squared error", tanhLinear, 0},
        {"sigmoid-gain, linear-gain, squared error", gains, 0},
        {"tanh-gain, sigmoid, cross entropy", tanhGain, 1},
        {"sigmoid, sigmoid, cross entropy", MlpShape{}, 1},
    };
    // Targets lie strictly between 0 and 1 so that the cross-entropy logarithms stay finite.
    const std::vector<double> x = {0.3, -0.7};
    const std::vector<double> t = {0.25, 0.8};
    const double h = 1e-6;
    const double kTolerance = 1e-8;
    for (const GradientRow& row : kRows) {
        SCOPED_TRACE(row.name);
        auto net = BuildMlp(row.shape);
        TBackpropModule module(net.get());
        module.LearnPattern(x.data(), t.data(), row.errorFunction, nullptr);
        const std::vector<double> gradient = WeightsOf(*module.errorNet, 0);

        // WeightsOf with mask 0 lists net's weights and errorNet's gradients in the same order, so
        // index i pairs a weight with its own gradient.
        std::vector<double> w = WeightsOf(*net, 0);
        ASSERT_EQ(w.size(), gradient.size());
        for (std::size_t i = 0; i < w.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "weight " << i);
            std::vector<double> probe = w;
            probe[i] = w[i] + h;
            net->SetWeights(probe.data(), 0);
            const double up = PatternError(net.get(), x, t, row.errorFunction);
            probe[i] = w[i] - h;
            net->SetWeights(probe.data(), 0);
            const double down = PatternError(net.get(), x, t, row.errorFunction);
            EXPECT_NEAR(gradient[i], (up - down) / (2 * h), kTolerance);
        }
        net->SetWeights(w.data(), 0);
    }
}

// A linear output has derivative 1, so with squared error the output signal is exactly y - t and
// EXPECT_EQ needs no tolerance. Layer 3 is the output layer of BuildMlp's network.
TEST(TBackpropModuleTest, LinearOutputSignalIsOutputMinusTarget) {
    MlpShape shape;
    shape.outputFn = ActLinear;
    auto net = BuildMlp(shape);
    TBackpropModule module(net.get());
    const double x[] = {0.4, 0.1};
    const double t[] = {0.5, -0.25};
    module.LearnPattern(x, t, 0, nullptr);
    std::vector<double> y(2);
    net->Recall(x, y.data());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(module.errorNet->layers[3]->activations[i], y[i] - t[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Frozen and pruned arcs

TEST(TBackpropModuleTest, FrozenArcNeitherChangesNorPassesError) {
    // Hidden neuron 1 reaches the output only through a frozen arc, hidden neuron 2 only through
    // a pruned one.
    auto net = BuildPrunedMlp(2, 3, 1);
    // Indexing is [to layer][from layer], and GetWeight takes from-neuron then to-neuron: hidden
    // neuron 1's arc to output 0 is frozen and hidden neuron 2's arc is pruned.
    TBasicConnections* hiddenToOut = net->priv_conns_index[3][2];
    hiddenToOut->FreezeWeight(1, 0);
    hiddenToOut->PruneWeight(2, 0);
    TBasicConnections* inToHidden = net->priv_conns_index[2][1];
    // Freezes input 0 to hidden 0, an arc whose target still gets error, to check that freezing
    // alone stops its update.
    inToHidden->FreezeWeight(0, 0);
    const double frozenOut = *hiddenToOut->GetWeight(1, 0);
    const double frozenIn = *inToHidden->GetWeight(0, 0);
    // Arcs into hidden neuron 1, whose only outgoing arc is frozen, so no error reaches them.
    const std::vector<double> into1 = {*inToHidden->GetWeight(0, 1), *inToHidden->GetWeight(1, 1)};

    TBackpropModule module(net.get());
    const double x[] = {0.9, 0.4};
    const double t[] = {0.1};
    module.LearnPattern(x, t, 0, nullptr);
    // Hidden neurons 1 and 2 get a zero signal because their only outgoing arcs are frozen or
    // pruned; neuron 0 still gets a signal through its trainable arc.
    EXPECT_EQ(module.errorNet->layers[2]->activations[1], 0.0);
    EXPECT_EQ(module.errorNet->layers[2]->activations[2], 0.0);
    EXPECT_NE(module.errorNet->layers[2]->activations[0], 0.0);

    auto data = DataOfRows({{0.9, 0.4}, {0.2, 0.3}}, {{0.1}, {0.8}});
    auto params = ParamsOf({{"LearningRate", "0.7"}, {"Momentum", "0.5"}});
    // Several epochs with momentum 0.5 check that the frozen and pruned arcs also stay put when
    // stored changes are carried into later steps.
    for (int epoch = 0; epoch < 3; ++epoch) {
        module.TrainEpoch(data.get(), params.get());
    }
    EXPECT_EQ(*hiddenToOut->GetWeight(1, 0), frozenOut);
    // A pruned arc still reads as weight 0 after training.
    EXPECT_EQ(*hiddenToOut->GetWeight(2, 0), 0.0);
    EXPECT_EQ(*inToHidden->GetWeight(0, 0), frozenIn);
    // Trainable arcs into hidden neuron 1 get no error either, so they keep their values too.
    EXPECT_EQ(*inToHidden->GetWeight(0, 1), into1[0]);
    EXPECT_EQ(*inToHidden->GetWeight(1, 1), into1[1]);
    EXPECT_NE(*hiddenToOut->GetWeight(0, 0), 0.0);
}

}  // namespace
}  // namespace ruvo::backprop_test
