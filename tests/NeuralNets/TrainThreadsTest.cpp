// The whole-epoch gradient of the backpropagation module on several threads: each epoch's
// gradient is the sum of its blocks' gradients, at the weights of that epoch, also when the
// number of threads changes from one epoch to the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/NetTestUtil.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TTrainModule.h"
#include "NeuralNets/TrainTestUtil.h"

namespace ruvo::train_threads_test {
namespace {

using test::BitIdentical;
using test::BuildPrunedMlp;
using test::DataOfRows;
using test::ParamsOf;
using test::WeightsOf;

constexpr int kRows = 11;

// Rows [first, end) of a smooth function of three inputs, two targets in [0.1, 0.9].
std::unique_ptr<Data> Rows(int first, int end) {
    std::vector<std::vector<double>> in;
    std::vector<std::vector<double>> out;
    for (int r = first; r < end; ++r) {
        in.push_back({std::sin(0.7 * r), std::cos(1.3 * r), std::fmod(0.37 * r, 1.0)});
        out.push_back({0.5 + 0.4 * std::sin(0.9 * r), 0.5 + 0.4 * std::cos(0.4 * r)});
    }
    return DataOfRows(in, out);
}

// A batch epoch with momentum on the given number of threads.
std::unique_ptr<TKQstructure> BatchParams(int threads) {
    const std::string count = std::to_string(threads);
    return ParamsOf({{"Batch", "true"},
                     {"LearningRate", "0.4"},
                     {"Momentum", "0.6"},
                     {"Threads", count.c_str()}});
}

// The gradient of rows [first, end) at the weights of net, summed in row order on one thread.
std::vector<double> BlockGradient(const TBasicNetwork& net, int first, int end) {
    TBasicNetwork copy(net);
    TBackpropModule module(&copy);
    auto rows = Rows(first, end);
    auto params = ParamsOf({{"Batch", "true"}, {"LearningRate", "0"}});
    module.TrainEpoch(rows.get(), params.get());
    return WeightsOf(*module.errorNet, 0);
}

// Every epoch moves the weights by the step of the block sums added in block order (blocks
// contiguous, the first rows-mod-N of them one row longer), computed at that epoch's weights:
// the workers of later epochs get the current weights, and a change of the thread count starts
// the right number of blocks. Its error is the one-thread error at the same weights.
TEST(TrainThreadsTest, EveryEpochStepsByTheBlockSumsAtItsWeights) {
    auto net = BuildPrunedMlp(3, 4, 2);
    net->priv_conns_index[2][1]->PruneWeight(1, 2);
    net->priv_conns_index[3][2]->FreezeWeight(3, 0);
    auto reference = BuildPrunedMlp(3, 4, 2);
    reference->priv_conns_index[2][1]->PruneWeight(1, 2);
    reference->priv_conns_index[3][2]->FreezeWeight(3, 0);
    TBackpropModule threaded(net.get());
    TBackpropModule stepped(reference.get());
    auto rows = Rows(0, kRows);
    for (int threads : {3, 2, 3, 11, 16, 1, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const int blocks = std::min(threads, kRows);
        std::vector<double> expected;
        int first = 0;
        for (int b = 0; b < blocks; ++b) {
            const int end = first + kRows / blocks + (b < kRows % blocks ? 1 : 0);
            const std::vector<double> sum = BlockGradient(*reference, first, end);
            if (b == 0) {
                expected = sum;
            } else {
                for (std::size_t i = 0; i < sum.size(); ++i) {
                    expected[i] += sum[i];
                }
            }
            first = end;
        }
        ASSERT_EQ(first, kRows);

        TBasicNetwork atStart(*reference);
        TBackpropModule one(&atStart);
        auto params = BatchParams(1);
        const double oneThreadError = one.TrainEpoch(rows.get(), params.get());

        params = BatchParams(threads);
        EXPECT_EQ(threaded.TrainEpoch(rows.get(), params.get()), oneThreadError);
        EXPECT_TRUE(BitIdentical(WeightsOf(*threaded.errorNet, 0), expected));
        stepped.errorNet->SetWeights(expected.data(), 0);
        stepped.Update(params.get());
        EXPECT_TRUE(BitIdentical(WeightsOf(*net, FMaskExists), WeightsOf(*reference, FMaskExists)));
        EXPECT_TRUE(BitIdentical(WeightsOf(*threaded.momentumNet, FMaskExists),
                                 WeightsOf(*stepped.momentumNet, FMaskExists)));
    }
}

}  // namespace
}  // namespace ruvo::train_threads_test
