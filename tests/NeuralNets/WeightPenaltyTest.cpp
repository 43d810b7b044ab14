// The weight penalties' gradients: worked by hand, their effect on a batch step, and the
// penalty structures rejected.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "KQmessage/KQML.h"
#include "NeuralNets/NetTestUtil.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TTrainModule.h"
#include "NeuralNets/TrainTestUtil.h"

namespace ruvo::weight_penalty_test {
namespace {

using test::BuildMlp;
using test::FourRows;
using test::MlpShape;
using test::ParamsOf;
using test::WeightsOf;

// ---------------------------------------------------------------------------------------------
// Weight penalties

TEST(TTrainModuleTest, PenaltyGradientAddsHandComputedTerm) {
    // Each row is one penalty case: the structure's name and keys, the patterns and total passed
    // to AddPenaltyGradient, the learning rate, the single weight, and what the penalty must add
    // to that weight's gradient. Names and keys vary in case, so a row fails if either lookup
    // depends on case.
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;
        const char* word;
        int patterns;
        int total;
        double learningRate;
        double w;
        double added;  // by hand
    };
    // The forgetting rows differ only in the sign of w. At w = 0 the added term is exactly 0, so
    // the sign factor gives 0 rather than taking either side.
    const Row kRows[] = {
        // k1 = 0.8 * 0.5 * 1 / 4 = 0.1, k2 = 0.4 * 0.5 / 4 = 0.05, beta 2:
        // (0.1 * 2 / (1 + 2 * 0.25)^2 + 0.05) * 2 * 0.5 = 0.2 / 2.25 + 0.05
        {"quadratic, per pattern",
         {{"EPSILON1", "0.8"}, {"epsilon2", "0.4"}, {"Beta", "2"}},
         "QUADPENALTY",
         1,
         4,
         0.5,
         0.5,
         0.2 / 2.25 + 0.05},
        // EPSILON2 0.5, rate 1, batch: g += w.
        {"quadratic, only epsilon2", {{"EPSILON2", "0.5"}}, "quadpenalty", 3, 3, 1.0, -0.3, -0.3},
        // beta 1 by default: (1 * 1 / (1 + 1)^2) * 2 = 0.5
        {"quadratic, default beta", {{"EPSILON1", "1"}}, "QuadPenalty", 1, 1, 1.0, 1.0, 0.5},
        // sgn(w) * 0.2 * (0.2 / 0.5), not scaled by patterns / total
        {"forgetting, positive", {{"FORGETTINGRATE", "0.2"}}, "LWF", 1, 4, 0.5, 0.7, 0.08},
        {"forgetting, negative", {{"ForgettingRate", "0.2"}}, "lwf", 1, 4, 0.5, -0.7, -0.08},
        {"forgetting, zero", {{"FORGETTINGRATE", "0.2"}}, "LWF", 1, 4, 0.5, 0.0, 0.0},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // Layer 0 has no neurons and layers 1 and 2 have one each, so connecting 1 to 2 makes
        // exactly one weight, at (0, 0), whose gradient the test can read alone.
        const int counts[] = {0, 1, 1};
        TConnectedNetwork net(3, counts);
        net.layers[2]->SetActFunction(ActSigmoid);
        net.CreateConnections(1, 2);
        *net.priv_conns_index[2][1]->GetWeight(0, 0) = row.w;
        // The module's errorNet has the same connection index as net and holds the gradients. The
        // penalty goes into errorNet's entry for the weight set above.
        TBackpropModule module(&net);
        // A non-zero starting gradient shows that the penalty is added to what is already there
        // rather than written over it. The check subtracts g0 again.
        const double g0 = 0.125;
        *module.errorNet->priv_conns_index[2][1]->GetWeight(0, 0) = g0;
        // The structure's name selects the penalty kind and its string keys give the constants.
        // Keys left out take defaults, as the default-beta row shows.
        TKQstructure penalty(row.word);
        for (const auto& key : row.keys) {
            penalty.SetString(key.first, key.second);
        }
        // Called directly, outside any epoch, so the only change to the gradient is the penalty
        // term.
        module.AddPenaltyGradient(&penalty, row.patterns, row.total, row.learningRate);
        EXPECT_NEAR(*module.errorNet->priv_conns_index[2][1]->GetWeight(0, 0) - g0, row.added,
                    1e-15);
    }
}

// Two networks built alike train one batch epoch at learning rate 1, one of them with EPSILON2
// 0.5. In a batch patterns equals total, so k2 = 0.5 * 1 * 1 = 0.5 and the added gradient is 2 *
// 0.5 * w = w. With rate 1 each weight then drops by exactly w0 more than in the plain step.
// BuildMlp must give equal weights both times, because w0 is read from plainNet alone.
TEST(TTrainModuleTest, QuadPenaltyShrinksEveryWeightByRateTimesWeight) {
    auto plainNet = BuildMlp(MlpShape{});
    auto penalisedNet = BuildMlp(MlpShape{});
    const std::vector<double> w0 = WeightsOf(*plainNet, 0);
    TBackpropModule plain(plainNet.get());
    TBackpropModule penalised(penalisedNet.get());
    auto data = FourRows();
    auto plainParams = ParamsOf({{"LearningRate", "1"}, {"batch", "true"}});
    auto penalisedParams = ParamsOf({{"LearningRate", "1"}, {"batch", "true"}});
    auto* penalty = new TKQstructure("QUADPENALTY");
    penalty->SetString("EPSILON1", "0");
    penalty->SetString("EPSILON2", "0.5");
    penalisedParams->Set("WeightPenalty", penalty);
    // Both networks train on the same data object. TrainEpoch returns the epoch's error measure,
    // and the last check relates the two measures through the penalty.
    const double plainError = plain.TrainEpoch(data.get(), plainParams.get());
    const double penalisedError = penalised.TrainEpoch(data.get(), penalisedParams.get());
    const std::vector<double> wPlain = WeightsOf(*plainNet, 0);
    const std::vector<double> wPenalised = WeightsOf(*penalisedNet, 0);
    const double kTolerance = 1e-14;
    for (std::size_t i = 0; i < w0.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "weight " << i);
        EXPECT_NEAR(wPenalised[i], wPlain[i] - 1.0 * w0[i], kTolerance);
    }
    // The measure's penalty (EPSILON2 * w^2 over the weights after the step) is inside the root.
    double term = 0.0;
    for (double w : wPenalised) {
        term += 0.5 * w * w;
    }
    // Undoes the root and the division by 2 * 4 used in the last check, so the penalised error
    // must equal that same root taken with the penalty term added inside.
    const double squared = plainError * plainError * 2 * 4;  // sum of squared errors
    EXPECT_NEAR(penalisedError, std::sqrt((squared + term) / 2 / 4), 1e-12);
}

// Each row expects a TException with the given message from AddPenaltyGradient. The forgetting
// term divides by the learning rate (0.2 / 0.5 in the hand rows), so a rate of 0 is refused, and
// so is a missing FORGETTINGRATE.
TEST(TTrainModuleTest, AddPenaltyGradientRejectsLwfWithoutRateOrWithZeroLearningRate) {
    auto net = BuildMlp(MlpShape{});
    TBackpropModule module(net.get());
    struct Row {
        const char* forgettingRate;  // null: absent
        double learningRate;
        const char* message;
    };
    const Row kRows[] = {{nullptr, 0.5, "LWF weight penalty needs a FORGETTINGRATE"},
                         {"0.1", 0.0, "LWF weight penalty needs a learning rate other than 0"}};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.message);
        TKQstructure penalty("LWF");
        if (row.forgettingRate != nullptr) {
            penalty.SetString("FORGETTINGRATE", row.forgettingRate);
        }
        try {
            module.AddPenaltyGradient(&penalty, 1, 1, row.learningRate);
            // Reached only if the call returns instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const TException& e) {
            EXPECT_STREQ(e.message, row.message);
            EXPECT_STREQ(e.location, "TTrainModule::AddPenaltyGradient");
        }
    }
}

}  // namespace
}  // namespace ruvo::weight_penalty_test
