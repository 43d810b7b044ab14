// The whole-epoch gradient on several threads: the blocks, their sums and their order, errors in
// row order, failures of a block, and what a threaded run shares with a single-threaded one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "FuzzyTestUtil.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/NetTestUtil.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoBP.h"
#include "Ruvo/TRuvoOutputLayer.h"

namespace ruvo::threaded_training_test {
namespace {

using fuzzytest::BuildRuvo;
using fuzzytest::WeightLayer;
using test::ParamsOf;

// Three inputs (3, 2 and 4 functions), 7 rules, one output of 5 functions; weights from the
// restarted generator, one inner weight pruned and one frozen, an input centre frozen.
std::unique_ptr<TRuvo> ThreadedRuvo() {
    auto net = BuildRuvo({3, 2, 4}, 7, {5});
    ResetRandomGenerator();
    net->InitWeights(-1.0, 1.0);
    net->priv_conns_index[3][2]->PruneWeight(1, 2);
    net->FreezeWeight(3, 0, 4);
    net->FreezeWeight(1, 5, 0);
    return net;
}

// count rows of a smooth function of three inputs, in [0.1, 0.9].
std::vector<std::vector<double>> SmoothRows(int count) {
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < count; ++r) {
        const double a = std::fmod(0.37 * r + 0.05, 1.0);
        const double b = std::fmod(0.61 * r + 0.11, 1.0);
        const double c = std::fmod(0.23 * r + 0.7, 1.0);
        rows.push_back({a, b, c, 0.5 + 0.3 * std::sin(2.0 * a + b) * std::cos(3.0 * c)});
    }
    return rows;
}

std::unique_ptr<Data> DataOf(const std::vector<std::vector<double>>& rows,
                             std::size_t first,
                             std::size_t end) {
    auto data = std::make_unique<Data>(static_cast<int>(end - first), 3, 1, false);
    for (std::size_t r = first; r < end; ++r) {
        data->AppendRow(rows[r].data(), rows[r].data() + 3, nullptr);
    }
    return data;
}

std::vector<double> WeightsOf(TBasicNetwork* net, int mask) {
    std::vector<double> w(static_cast<std::size_t>(net->GetNumWeights(mask)));
    net->GetWeights(w.data(), mask);
    return w;
}

std::vector<double> AllWeights(TBasicNetwork* net) {
    return WeightsOf(net, FMaskExists);
}

// The gradients an error network holds: its trainable entries (a frozen weight's entry keeps the
// weight itself).
std::vector<double> Gradients(TBasicNetwork* errorNet) {
    return WeightsOf(errorNet, 0);
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The objective settings of one case, with a step that moves nothing, so that the error network
// keeps the epoch's gradient.
std::unique_ptr<TKQstructure> GradientOnly(const char* objective, const char* threads) {
    return ParamsOf({{"Objective", objective},
                     {"TrainCentres", std::strcmp(objective, "Output") == 0 ? "true" : "false"},
                     {"Batch", "true"},
                     {"LearningRate", "0"},
                     {"Momentum", "0"},
                     {"Threads", threads}});
}

// The gradient of N threads is the sum, in block order, of each block's gradient summed in row
// order, the blocks being contiguous with the first rows-mod-N of them one row longer; the error
// is the single thread's, bit for bit.
TEST(ThreadedTrainingTest, GradientIsTheBlockSumsAddedInBlockOrder) {
    const int kRows = 23;
    const std::vector<std::vector<double>> rows = SmoothRows(kRows);
    for (const char* objective : {"Degrees", "Output"}) {
        for (int threads : {2, 3, 5, 23, 40}) {
            SCOPED_TRACE(std::string(objective) + ", threads " + std::to_string(threads));
            auto net = ThreadedRuvo();
            TRuvoBP threaded(net.get());
            auto all = DataOf(rows, 0, kRows);
            const double error = threaded.TrainEpoch(
                all.get(), GradientOnly(objective, std::to_string(threads).c_str()).get());

            auto single = ThreadedRuvo();
            TRuvoBP one(single.get());
            EXPECT_EQ(error, one.TrainEpoch(all.get(), GradientOnly(objective, "1").get()));

            const int blocks = std::min(threads, kRows);
            std::vector<double> expected;
            std::size_t first = 0;
            for (int b = 0; b < blocks; ++b) {
                const std::size_t size = kRows / blocks + (b < kRows % blocks ? 1 : 0);
                auto blockNet = ThreadedRuvo();
                TRuvoBP blockModule(blockNet.get());
                auto block = DataOf(rows, first, first + size);
                blockModule.TrainEpoch(block.get(), GradientOnly(objective, "1").get());
                const std::vector<double> sum = Gradients(blockModule.errorNet);
                if (b == 0) {
                    expected = sum;
                } else {
                    for (std::size_t i = 0; i < sum.size(); ++i) {
                        expected[i] += sum[i];
                    }
                }
                first += size;
            }
            ASSERT_EQ(first, static_cast<std::size_t>(kRows));
            const std::vector<double> gradient = Gradients(threaded.errorNet);
            ASSERT_EQ(gradient.size(), expected.size());
            EXPECT_TRUE(SameBits(gradient, expected));
        }
    }
}

// A threaded epoch reads a full data set's rows where they lie and copies the rows of any other
// (a selection, a ring that has wrapped round); both give the same gradient and error, bit for
// bit, and leave the cursor where a single-threaded epoch leaves it.
TEST(ThreadedTrainingTest, RowsReadInPlaceOrCopiedGiveTheSameEpoch) {
    const int kRows = 17;
    const std::vector<std::vector<double>> rows = SmoothRows(kRows + 5);
    const struct {
        const char* what;
        std::function<std::unique_ptr<Data>()> make;
    } kCases[] = {
        {"stored in order", [&] { return DataOf(rows, 0, kRows); }},
        {"every column selected",
         [&] {
             auto data = DataOf(rows, 0, kRows);
             const int columns[] = {0, 1, 2};
             data->SelectInputs(3, columns);
             return data;
         }},
        {"a ring that wrapped round",
         [&] {
             // The first five rows are pushed out: the oldest row lies in slot 5.
             auto data = DataOf(rows, 0, kRows);
             for (int r = 0; r < 5; ++r) {
                 data->AppendRow(rows[static_cast<std::size_t>(kRows + r)].data(),
                                 rows[static_cast<std::size_t>(kRows + r)].data() + 3, nullptr);
             }
             return data;
         }},
    };
    for (const char* objective : {"Degrees", "Output"}) {
        std::vector<double> expected;
        double expectedError = 0.0;
        for (std::size_t i = 0; i < std::size(kCases); ++i) {
            const auto& c = kCases[i];
            SCOPED_TRACE(std::string(objective) + ", " + c.what);
            auto data = c.make();
            // The single-threaded epoch over the same rows, in the same order.
            auto single = ThreadedRuvo();
            TRuvoBP one(single.get());
            auto copy = std::unique_ptr<Data>(data->Clone());
            const double oneError = one.TrainEpoch(copy.get(), GradientOnly(objective, "1").get());
            auto net = ThreadedRuvo();
            TRuvoBP threaded(net.get());
            const double error =
                threaded.TrainEpoch(data.get(), GradientOnly(objective, "3").get());
            EXPECT_EQ(error, oneError);
            EXPECT_EQ(data->MbrNdxCurrent, copy->MbrNdxCurrent);
            if (i < 2) {
                // The first two hold the same rows in the same order.
                if (i == 0) {
                    expected = Gradients(threaded.errorNet);
                    expectedError = error;
                } else {
                    EXPECT_TRUE(SameBits(Gradients(threaded.errorNet), expected));
                    EXPECT_EQ(error, expectedError);
                }
            }
        }
    }
}

// A long threaded run keeps frozen and pruned weights and the centre order, repeats itself bit for
// bit, and stays within rounding of the single-threaded run.
TEST(ThreadedTrainingTest, ThreadedRunsRepeatAndFollowTheSingleThreadedOne) {
    const std::vector<std::vector<double>> rows = SmoothRows(40);
    const auto run = [&](const char* threads) {
        auto net = ThreadedRuvo();
        TRuvoBP module(net.get());
        auto data = DataOf(rows, 0, rows.size());
        auto params = ParamsOf({{"Algorithm", "iRprop-"},
                                {"Objective", "Output"},
                                {"TrainCentres", "true"},
                                {"Threads", threads}});
        for (int epoch = 0; epoch < 30; ++epoch) {
            module.TrainEpoch(data.get(), params.get());
        }
        return net;
    };
    auto single = run("1");
    auto threaded = run("3");
    auto again = run("3");
    EXPECT_TRUE(SameBits(AllWeights(threaded.get()), AllWeights(again.get())));
    const std::vector<double> a = AllWeights(single.get());
    const std::vector<double> b = AllWeights(threaded.get());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i], b[i], 1e-9) << i;
    }
    auto start = ThreadedRuvo();
    EXPECT_EQ(*threaded->priv_conns_index[3][2]->GetWeight(1, 2),
              *start->priv_conns_index[3][2]->GetWeight(1, 2));
    EXPECT_EQ(WeightLayer(threaded.get(), 3)[4 * 5 + 0], WeightLayer(start.get(), 3)[4 * 5 + 0]);
    EXPECT_EQ(WeightLayer(threaded.get(), 1)[5], WeightLayer(start.get(), 1)[5]);
}

// An output out of range in any block ends the epoch with the error of the earliest such row, as
// on one thread.
TEST(ThreadedTrainingTest, AnOutputOutOfRangeInAnyBlockIsReportedAsOnOneThread) {
    // An output centre beyond 1 puts some rows' outputs out of range (the lowest such centre
    // tried that leaves at least 10 rows in range and 3 out): 7 rows that stay in range, then
    // rows that alternate, so the first failure lies in a later block for every count.
    double centres[] = {0.0, 0.25, 0.5, 0.75, 1.0};
    std::vector<std::vector<double>> inside;
    std::vector<std::pair<std::vector<double>, double>> outside;  // row, its output
    for (double top = 1.25; top < 20.0 && (outside.size() < 3 || inside.size() < 10); top += 0.25) {
        centres[4] = top;
        auto probe = ThreadedRuvo();
        probe->SetWeightLayer(4, centres);
        inside.clear();
        outside.clear();
        for (const std::vector<double>& row : SmoothRows(60)) {
            double y = 0.0;
            try {
                probe->Recall(row.data(), &y);
                inside.push_back(row);
            } catch (const TRuvoOutputLayer::RangeError& e) {
                outside.push_back({row, e.value});
            }
        }
    }
    ASSERT_GE(inside.size(), 10u);
    ASSERT_GE(outside.size(), 3u);
    std::vector<std::vector<double>> rows(inside.begin(), inside.begin() + 7);
    for (int k = 0; k < 3; ++k) {
        rows.push_back(outside[k].first);
        rows.push_back(inside[7 + k]);
    }
    for (const char* threads : {"1", "2", "4", "13"}) {
        SCOPED_TRACE(threads);
        auto net = ThreadedRuvo();
        net->SetWeightLayer(4, centres);
        TRuvoBP module(net.get());
        auto data = DataOf(rows, 0, rows.size());
        const std::vector<double> before = AllWeights(net.get());
        try {
            module.TrainEpoch(data.get(), GradientOnly("Degrees", threads).get());
            ADD_FAILURE() << "no exception";
        } catch (const TRuvoOutputLayer::RangeError& e) {
            EXPECT_EQ(e.output, 0);
            EXPECT_EQ(e.value, outside[0].second);
        }
        EXPECT_TRUE(SameBits(before, AllWeights(net.get())));
    }
}

TEST(ThreadedTrainingTest, RejectsThreadCountsThatAreNotOneTo256) {
    for (const char* threads : {"0", "-2", "257", "1.5", "many"}) {
        SCOPED_TRACE(threads);
        auto net = ThreadedRuvo();
        TRuvoBP module(net.get());
        auto data = DataOf(SmoothRows(5), 0, 5);
        auto params = ParamsOf({{"Batch", "true"}, {"Threads", threads}});
        EXPECT_ANY_THROW(module.TrainEpoch(data.get(), params.get()));
    }
}

}  // namespace
}  // namespace ruvo::threaded_training_test
