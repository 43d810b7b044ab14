/*
 * Tests cover the resilient step of the backprop module, iRprop- and iRprop+. One test checks the
 * per-step rule on a two-weight network against sequences worked by hand, injecting each gradient
 * by writing it into module.errorNet before calling ResilientStep. Others check whole epochs
 * through TrainEpoch with parameter structures. They cover the result being unchanged by
 * plain-backprop keys, frozen and pruned weights staying untouched, and bad step settings being
 * refused with a Bad Parameter exception before any weight changes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KQmessage/KQML.h"
#include "NeuralNets/ActFunctions.h"
#include "NeuralNets/NetTestUtil.h"
#include "NeuralNets/TBasicLayer.h"
#include "NeuralNets/TTrainModule.h"
#include "NeuralNets/TrainTestUtil.h"

namespace ruvo::resilient_step_test {
namespace {

using test::BitIdentical;
using test::BuildPrunedMlp;
using test::DataOfRows;
using test::ParamsOf;
using test::WeightsOf;

// bias (1) and input (1) into one linear output: two weights, both starting at 0.
std::unique_ptr<TBasicNetwork> TwoWeightNetwork() {
    // Layer 0 is a one-neuron bias layer, layer 1 a one-neuron input, and layer 2 a linear output
    // fed by both. RandomizeWeights(0.0, 0.0) sets both weights to 0.
    auto net = std::make_unique<TBasicNetwork>(3);
    net->layers[0] = new TSimpleLayer(net.get(), 0, 1);
    net->layers[1] = new TSimpleInputLayer(net.get(), 1, 1);
    net->layers[2] = new TSimpleLayer(net.get(), 2, 1);
    net->layers[0]->SetActFunction(ActBias);
    net->layers[2]->SetActFunction(ActLinear);
    net->CreateConnections(0, 2);
    net->CreateConnections(1, 2);
    net->RandomizeWeights(0.0, 0.0);
    return net;
}

std::unique_ptr<Data> FourRows() {
    return DataOfRows({{0.1, 0.9}, {0.8, 0.2}, {0.5, 0.5}, {0.3, 0.6}},
                      {{0.2}, {0.9}, {0.4}, {0.3}});
}

// ---------------------------------------------------------------------------------------------
// The step rule on hand-worked gradient sequences

struct StepCase {
    const char* name;
    ResilientSettings settings;
    std::vector<double> gradients;  // the weight's gradient at each step
    std::vector<double> errors;     // the epoch error passed with each step
    std::vector<double> weights;    // the weight after each step, worked by hand
};

// Only the three fields are set, and the rest keep their defaults. The cases below assume those
// defaults give a first step of 0.1, growth by 1.2 and halving on a sign change.
ResilientSettings Settings(bool backtrack, double minStep = 0.0, double maxStep = 1.0) {
    ResilientSettings settings;
    settings.backtrack = backtrack;
    settings.minStep = minStep;
    settings.maxStep = maxStep;
    return settings;
}

TEST(ResilientStepTest, FollowsTheTextbookRuleStepByStep) {
    const std::vector<double> falling = {0.5, 0.4, 0.35, 0.3, 0.2, 0.1};
    // The backtrack row traces as follows. Two steps of 0.1 and 0.12 reach -0.22. The sign change
    // with error 0.45 > 0.4 undoes the -0.12, giving -0.1, and halves the step to 0.06. The next
    // gradient then moves the weight to -0.16.
    const StepCase cases[] = {
        // steps 0.1, 0.12; a sign change halves the step to 0.06 and does not move; the next
        // gradient counts as after a zero one (step kept), then the step grows to 0.072.
        {"grow, shrink, resume",
         Settings(false),
         {1, 2, -1, 3, 1},
         falling,
         {-0.1, -0.22, -0.22, -0.28, -0.352}},
        // negative gradients move the weight up.
        {"negative gradients", Settings(false), {-1, -1}, falling, {0.1, 0.22}},
        // 0.1, 0.12, 0.144, then 0.1728 is cut to MaxStep 0.15.
        {"largest step",
         Settings(false, 0.0, 0.15),
         {1, 1, 1, 1},
         falling,
         {-0.1, -0.22, -0.364, -0.514}},
        // 0.1, then 0.05 is raised to MinStep 0.08 and used after the sign change.
        {"smallest step", Settings(false, 0.08, 1.0), {1, -1, -1}, falling, {-0.1, -0.1, -0.02}},
        // a zero gradient neither moves the weight nor changes its step.
        {"zero gradient", Settings(false), {0, 0, 1}, falling, {0.0, 0.0, -0.1}},
        // iRprop+ with the error rising at the sign change: the last change (-0.12) is taken back.
        {"backtrack on a rise",
         Settings(true),
         {1, 1, -1, 1},
         {0.5, 0.4, 0.45, 0.3},
         {-0.1, -0.22, -0.1, -0.16}},
        // iRprop+ with the error falling: as iRprop-.
        {"no backtrack on a fall",
         Settings(true),
         {1, 1, -1, 1},
         falling,
         {-0.1, -0.22, -0.22, -0.28}},
        // iRprop- ignores the error.
        {"iRprop- never backtracks",
         Settings(false),
         {1, 1, -1, 1},
         {0.5, 0.4, 0.45, 0.3},
         {-0.1, -0.22, -0.22, -0.28}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto net = TwoWeightNetwork();
        TBackpropModule module(net.get());
        // Each step replaces the whole gradient in errorNet, so nothing carries over from the step
        // before.
        for (std::size_t step = 0; step < c.gradients.size(); ++step) {
            // The bias weight's gradient is the mirror image; its weight must mirror too.
            const double gradients[] = {c.gradients[step], -c.gradients[step]};
            // Mask 0 writes only the trainable weights, in the same order WeightsOf reads them
            // back.
            module.errorNet->SetWeights(gradients, 0);
            // The error argument matters only when backtrack is set, as the iRprop- row with a
            // rising error shows.
            module.ResilientStep(c.settings, c.errors[step]);
            const std::vector<double> w = WeightsOf(*net, FMaskExists);
            ASSERT_EQ(w.size(), 2u);
            EXPECT_NEAR(w[0], c.weights[step], 1e-15) << "step " << step;
            EXPECT_NEAR(w[1], -c.weights[step], 1e-15) << "step " << step;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Epochs

TEST(ResilientStepTest, UsesTheWholeEpochGradientWhateverTheBackpropKeysSay) {
    for (const char* algorithm : {"iRprop-", "iRprop+"}) {
        SCOPED_TRACE(algorithm);
        // Two identical networks are trained side by side. One gets only the algorithm key, the
        // other also gets plain-backprop keys that the resilient step must not use.
        auto plain = BuildPrunedMlp(2, 3, 1);
        auto keyed = BuildPrunedMlp(2, 3, 1);
        TBackpropModule plainModule(plain.get());
        TBackpropModule keyedModule(keyed.get());
        auto data = FourRows();
        auto plainParams = ParamsOf({{"Algorithm", algorithm}});
        auto keyedParams = ParamsOf({{"Algorithm", algorithm},
                                     {"Batch", "false"},
                                     {"LearningRate", "0.3"},
                                     {"Momentum", "0.9"}});
        std::vector<double> errors;
        for (int epoch = 0; epoch < 30; ++epoch) {
            const double error = plainModule.TrainEpoch(data.get(), plainParams.get());
            // The epoch errors must be exactly equal at every epoch, not just at the end.
            EXPECT_EQ(error, keyedModule.TrainEpoch(data.get(), keyedParams.get()));
            errors.push_back(error);
        }
        EXPECT_TRUE(BitIdentical(WeightsOf(*plain, FMaskExists), WeightsOf(*keyed, FMaskExists)));
        // Thirty epochs must at least halve the error, which shows the step actually trains.
        EXPECT_LT(errors.back(), 0.5 * errors.front());
    }
}

TEST(ResilientStepTest, FrozenAndPrunedWeightsStayUntouched) {
    for (const char* algorithm : {"iRprop-", "iRprop+"}) {
        SCOPED_TRACE(algorithm);
        auto net = BuildPrunedMlp(2, 3, 1);
        // priv_conns_index is indexed by to-layer and then from-layer, so [3][2] is hidden to
        // output.
        TBasicConnections* hiddenToOut = net->priv_conns_index[3][2];
        TBasicConnections* inToHidden = net->priv_conns_index[2][1];
        hiddenToOut->FreezeWeight(1, 0);
        inToHidden->FreezeWeight(0, 2);
        inToHidden->PruneWeight(1, 1);
        const double frozen[] = {*hiddenToOut->GetWeight(1, 0), *inToHidden->GetWeight(0, 2)};
        const double pruned = *inToHidden->GetWeight(1, 1);
        const double trainable = *hiddenToOut->GetWeight(0, 0);

        TBackpropModule module(net.get());
        auto data = FourRows();
        auto params = ParamsOf({{"Algorithm", algorithm}});
        for (int epoch = 0; epoch < 20; ++epoch) {
            module.TrainEpoch(data.get(), params.get());
        }
        EXPECT_EQ(*hiddenToOut->GetWeight(1, 0), frozen[0]);
        EXPECT_EQ(*inToHidden->GetWeight(0, 2), frozen[1]);
        EXPECT_EQ(*inToHidden->GetWeight(1, 1), pruned);
        // A trainable weight in the same network did move, so the unchanged checks above are not
        // true by default.
        EXPECT_NE(*hiddenToOut->GetWeight(0, 0), trainable);
    }
}

TEST(ResilientStepTest, RejectsUnusableStepSettingsBeforeAnyWeightChanges) {
    // Each case holds one setting that the module must refuse, named by the last key. 1e400 is
    // beyond the double range.
    const std::vector<std::pair<const char*, const char*>> cases[] = {
        {{"Algorithm", "Quickprop"}},
        {{"Algorithm", "iRprop-"}, {"StepIncrease", "0.9"}},
        {{"Algorithm", "iRprop-"}, {"StepDecrease", "0"}},
        {{"Algorithm", "iRprop-"}, {"StepDecrease", "1.5"}},
        {{"Algorithm", "iRprop+"}, {"MinStep", "-0.1"}},
        {{"Algorithm", "iRprop+"}, {"MinStep", "0.5"}, {"MaxStep", "0.2"}},
        {{"Algorithm", "iRprop-"}, {"InitialStep", "2"}},
        {{"Algorithm", "iRprop-"}, {"MaxStep", "1e400"}},
    };
    for (const auto& keys : cases) {
        SCOPED_TRACE(keys.back().first + std::string(" = ") + keys.back().second);
        auto net = BuildPrunedMlp(2, 3, 1);
        const std::vector<double> before = WeightsOf(*net, FMaskExists);
        TBackpropModule module(net.get());
        auto data = FourRows();
        auto params = ParamsOf(keys);
        try {
            module.TrainEpoch(data.get(), params.get());
            ADD_FAILURE() << "no exception";
        } catch (const TException& e) {
            EXPECT_STREQ(e.kind, "Bad Parameter");
        }
        // Weights are compared bitwise before and after, so the refusal happens before any update.
        EXPECT_TRUE(BitIdentical(before, WeightsOf(*net, FMaskExists)));
    }
}

}  // namespace
}  // namespace ruvo::resilient_step_test
