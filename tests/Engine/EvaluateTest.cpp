// Evaluate: recall of a data set with the training run's error measure, and the figures beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "DataObject/Data.h"
#include "Engine/Evaluate.h"
#include "KQmessage/KQML.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoBP.h"

namespace ruvo::evaluate_test {
namespace {

// A fuzzy network with 2 inputs (3 and 2 membership functions), 5 rules and the given number of
// outputs (3 membership functions each), with weights drawn by the network's own generator.
std::unique_ptr<TRuvo> Network(int outputs) {
    const int inputMfs[] = {3, 2};
    const std::vector<int> outputMfs(static_cast<std::size_t>(outputs), 3);
    auto network = std::make_unique<TRuvo>(2, inputMfs, 5, outputMfs.data(), outputs);
    network->InitWeights(-0.8, 0.8);
    return network;
}

// Seven rows of three input columns and the given number of target columns (none for 0).
std::unique_ptr<Data> Rows(int outputs) {
    auto data = std::make_unique<Data>(7, 3, outputs, false);
    for (int row = 0; row < 7; ++row) {
        const double inputs[] = {0.13 * row, 0.9 - 0.11 * row, std::fmod(0.37 * row, 1.0)};
        const double targets[] = {0.05 + 0.12 * row, 0.8 - 0.1 * row};
        data->AppendRow(inputs, targets, nullptr);
    }
    return data;
}

// Columns 2 and 0 as the network's two inputs.
void SelectTwo(Data* data) {
    const int columns[] = {2, 0};
    data->SelectInputs(2, columns);
}

// The key consistency: the total rmse is what a batch training epoch returns for the same network
// and data (its error is measured before the epoch's one weight step), bit for bit.
TEST(EvaluateTest, TotalRmseIsTheBatchEpochsErrorBitForBit) {
    for (int outputs : {1, 2}) {
        SCOPED_TRACE(outputs);
        std::unique_ptr<TRuvo> network = Network(outputs);
        std::unique_ptr<Data> data = Rows(outputs);
        SelectTwo(data.get());
        const Evaluation evaluation = Evaluate(network.get(), *data);

        TRuvoBP trainer(network.get());
        TKQstructure params("Params");
        params.SetReal("LearningRate", 0.3);
        params.SetString("batch", "true");
        const double epochError = trainer.TrainEpoch(data.get(), &params);
        EXPECT_EQ(evaluation.total.rmse, epochError);
        EXPECT_GT(epochError, 0.0);
    }
}

// The figures are those of the recalled outputs against the targets, per output and in total.
TEST(EvaluateTest, FiguresDescribeTheOutputsAgainstTheTargets) {
    std::unique_ptr<TRuvo> network = Network(2);
    std::unique_ptr<Data> data = Rows(2);
    SelectTwo(data.get());
    std::vector<double> outputs;
    const Evaluation evaluation = Evaluate(network.get(), *data, &outputs);
    ASSERT_EQ(evaluation.rows, 7);
    ASSERT_TRUE(evaluation.hasTargets);
    ASSERT_EQ(outputs.size(), 14u);
    ASSERT_EQ(evaluation.perOutput.size(), 2u);

    double squares[2] = {0, 0};
    double absolutes[2] = {0, 0};
    double largest[2] = {0, 0};
    for (int row = 0; row < 7; ++row) {
        const double inputs[] = {data->InputRow(row)[2], data->InputRow(row)[0]};
        double recalled[2];
        network->Recall(inputs, recalled);
        for (int k = 0; k < 2; ++k) {
            const double output = outputs[static_cast<std::size_t>(row * 2 + k)];
            EXPECT_EQ(output, recalled[k]);
            const double difference = data->OutputRow(row)[k] - output;
            squares[k] += difference * difference;
            absolutes[k] += std::fabs(difference);
            largest[k] = std::max(largest[k], std::fabs(difference));
        }
    }
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(evaluation.perOutput[static_cast<std::size_t>(k)].rmse,
                         std::sqrt(squares[k] / 7));
        EXPECT_DOUBLE_EQ(evaluation.perOutput[static_cast<std::size_t>(k)].mae, absolutes[k] / 7);
        EXPECT_EQ(evaluation.perOutput[static_cast<std::size_t>(k)].max, largest[k]);
    }
    EXPECT_DOUBLE_EQ(evaluation.total.rmse, std::sqrt((squares[0] + squares[1]) / 14));
    EXPECT_DOUBLE_EQ(evaluation.total.mae, (absolutes[0] + absolutes[1]) / 14);
    EXPECT_EQ(evaluation.total.max, std::max(largest[0], largest[1]));
}

// Without targets the rows are still recalled, and no figures are given.
TEST(EvaluateTest, DataWithoutTargetsGivesOutputsOnly) {
    std::unique_ptr<TRuvo> network = Network(2);
    std::unique_ptr<Data> withTargets = Rows(2);
    std::unique_ptr<Data> withoutTargets = Rows(0);
    SelectTwo(withTargets.get());
    SelectTwo(withoutTargets.get());
    std::vector<double> expected;
    Evaluate(network.get(), *withTargets, &expected);
    std::vector<double> outputs;
    const Evaluation evaluation = Evaluate(network.get(), *withoutTargets, &outputs);
    EXPECT_EQ(evaluation.rows, 7);
    EXPECT_FALSE(evaluation.hasTargets);
    EXPECT_TRUE(evaluation.perOutput.empty());
    EXPECT_EQ(evaluation.total.rmse, 0.0);
    EXPECT_EQ(outputs, expected);
}

}  // namespace
}  // namespace ruvo::evaluate_test
