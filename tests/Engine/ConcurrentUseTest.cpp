// Predicting and evaluating with one network from several threads at once gives every thread the
// results of a single thread, and disturbs nothing (ThreadSanitizer runs this too).

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ruvo/ruvo.h"

namespace ruvo::concurrent_use_test {
namespace {

const std::string kExamples = EXAMPLES_DIR;

TEST(ConcurrentUseTest, PredictAndEvaluateMayRunAtOnce) {
    const Network network = Network::Load(kExamples + "/start.wgt");
    const DataSet data = DataSet::Load(kExamples + "/mackey_glass_check.dat", 0);
    const std::vector<double> rows = data.InputValues();
    const std::vector<double> expected = network.Predict(rows);
    const double rmse = network.Evaluate(data).total.rmse;

    constexpr int kThreads = 4;
    std::vector<std::vector<double>> predicted(kThreads);
    std::vector<double> evaluated(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                predicted[static_cast<std::size_t>(t)] = network.Predict(rows);
                evaluated[static_cast<std::size_t>(t)] = network.Evaluate(data).total.rmse;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(predicted[static_cast<std::size_t>(t)], expected);
        EXPECT_EQ(evaluated[static_cast<std::size_t>(t)], rmse);
    }
}

}  // namespace
}  // namespace ruvo::concurrent_use_test
