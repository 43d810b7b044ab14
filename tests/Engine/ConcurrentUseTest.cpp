// Predicting and evaluating with one network from several threads at once gives every thread the
// results of a single thread, and disturbs nothing; the automatic choice of a network made from
// data runs its trials side by side and chooses the same on any number of threads
// (ThreadSanitizer runs this too).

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

TEST(ConcurrentUseTest, TheAutomaticChoiceIsTheSameOnAnyNumberOfThreads) {
    // 80 rows of the example: the trials are short, also under ThreadSanitizer.
    const DataSet all = DataSet::Load(kExamples + "/mackey_glass.dat", 0);
    std::vector<int> first80(80);
    for (int r = 0; r < 80; ++r) {
        first80[static_cast<std::size_t>(r)] = r;
    }
    const DataSet rows = SelectRows(all, first80);
    DataLayoutOptions options;
    options.functions = 0;
    options.threads = 1;
    const std::string alone = MakeNetwork(rows, options).ToText();
    for (int threads : {2, 5, 8}) {
        options.threads = threads;
        EXPECT_EQ(MakeNetwork(rows, options).ToText(), alone) << threads;
    }
    // A budget with room for the centres of 2 functions per input and the bias rule (8 + 5 + 2 +
    // 5 weights) and no more: the layouts of 3 and 5 functions, refused on the helper threads,
    // are left out. One weight less leaves no layout, and the refusal reaches the caller.
    options.maxWeights = 20;
    EXPECT_EQ(MakeNetwork(rows, options).InputFunctions(), (std::vector<int>{2, 2, 2, 2}));
    options.maxWeights = 19;
    try {
        MakeNetwork(rows, options);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::kInvalidArgument);
    }
}

}  // namespace
}  // namespace ruvo::concurrent_use_test
