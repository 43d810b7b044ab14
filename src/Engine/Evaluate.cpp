/*
 * Recalls a network on every row of a data set and, when the rows have targets, measures the error
 * both over all outputs and for each output. One pass over the rows fills every accumulator, and
 * the figures are formed after the loop. Without targets, only the row count and the optional
 * outputs come back.
 */
#include "Engine/Evaluate.h"

#include <algorithm>
#include <cmath>

#include "KQmessage/Check.h"
#include "NeuralNets/TErrorObj.h"
#include "NeuralNets/TPrunedConnections.h"

namespace ruvo {

Evaluation Evaluate(TBasicNetwork* network, const Data& data, std::vector<double>* outputs) {
    const int numInputs = network->layers[network->inLayer]->numNeurons;
    const int numOutputs = network->layers[network->outLayer]->numNeurons;
    RUVO_CHECK(data.DeliveredInputs() == numInputs);
    RUVO_CHECK(data.DeliveredOutputs() == numOutputs || data.DeliveredOutputs() == 0);
    // At least one row is needed because both mean absolute errors divide by the row count.
    RUVO_CHECK(data.MbrNdxRows > 0);

    Evaluation result;
    result.rows = data.MbrNdxRows;
    result.hasTargets = data.DeliveredOutputs() > 0;
    const auto outputCount = static_cast<std::size_t>(numOutputs);
    std::vector<double> inputs(static_cast<std::size_t>(numInputs));
    std::vector<double> targets(outputCount);
    std::vector<double> recalled(outputCount);
    if (outputs != nullptr) {
        outputs->clear();
        outputs->reserve(static_cast<std::size_t>(result.rows) * outputCount);
    }

    // The total is the training error's own measure; each output gets one of its own, and the
    // absolute differences are summed alongside in the same row order.
    TErrorRMSObj total(numOutputs);
    // Each per-output accumulator has width 1 and is fed pointers to a single element of targets
    // and recalled.
    std::vector<TErrorRMSObj> perOutput(outputCount, TErrorRMSObj(1));
    std::vector<double> absoluteSums(outputCount, 0.0);
    std::vector<double> largest(outputCount, 0.0);

    // No flag changes while the rows are recalled: the forward sums may skip reading them.
    const HeldPrunedFlags held(network);
    for (int row = 0; row < result.rows; ++row) {
        // The targets pointer is null when the data has none, so only inputs are filled.
        data.DeliverRow(data.SlotOfRow(row), inputs.data(),
                        result.hasTargets ? targets.data() : nullptr);
        network->Recall(inputs.data(), recalled.data());
        if (outputs != nullptr) {
            outputs->insert(outputs->end(), recalled.begin(), recalled.end());
        }
        if (!result.hasTargets) {
            continue;
        }
        total.Accumulate(targets.data(), recalled.data());
        for (std::size_t k = 0; k < outputCount; ++k) {
            perOutput[k].Accumulate(&targets[k], &recalled[k]);
            const double difference = std::fabs(targets[k] - recalled[k]);
            absoluteSums[k] += difference;
            largest[k] = std::max(largest[k], difference);
        }
    }
    // Without targets the error figures keep their default values.
    if (!result.hasTargets) {
        return result;
    }

    result.total.rmse = total.GetError();
    double absoluteSum = 0.0;
    for (std::size_t k = 0; k < outputCount; ++k) {
        ErrorFigures figures;
        figures.rmse = perOutput[k].GetError();
        figures.mae = absoluteSums[k] / result.rows;
        figures.max = largest[k];
        result.perOutput.push_back(figures);
        absoluteSum += absoluteSums[k];
        // The overall largest difference is the largest of the per-output largest differences.
        result.total.max = std::max(result.total.max, largest[k]);
    }
    // The overall mae averages over every cell, not over the per-output means: with 10 rows and 2
    // outputs, the summed differences are divided by 20.
    result.total.mae = absoluteSum / (static_cast<double>(result.rows) * numOutputs);
    return result;
}

}  // namespace ruvo
