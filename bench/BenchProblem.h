#ifndef RUVO_BENCH_BENCHPROBLEM_H
#define RUVO_BENCH_BENCHPROBLEM_H

// The problem the training and recall benchmarks share: a mid-size fuzzy network (4 inputs with 7
// membership functions each, 100 rules, 1 output with 7 membership functions) and 10,000 rows,
// both drawn with the program's fixed generator, so every run times the same work.

#include <cmath>
#include <memory>

#include "DataObject/Data.h"
#include "NeuralNets/TBasicConnections.h"
#include "Ruvo/TRuvo.h"

namespace ruvo {
namespace bench {

constexpr int kInputs = 4;
constexpr int kMFPerInput = 7;
constexpr int kRules = 100;
constexpr int kMFPerOutput = 7;
constexpr int kRows = 10000;

// 10,000 rows of 4 inputs drawn in [0, 1) and a smooth target in [0.1, 0.9].
inline std::unique_ptr<Data> MakeRows() {
    ResetRandomGenerator();
    auto data = std::make_unique<Data>(kRows, kInputs, 1, false);
    for (int r = 0; r < kRows; ++r) {
        double x[kInputs];
        for (double& v : x) {
            v = RandomWeight(0.0, 1.0);
        }
        const double y = 0.5 + 0.2 * std::sin(3.0 * x[0]) * std::cos(2.0 * x[1]) +
                         0.1 * x[2] * x[2] - 0.1 * x[3];
        data->AppendRow(x, &y, nullptr);
    }
    return data;
}

// The network with its rule and action weights drawn from [-0.5, 0.5).
inline std::unique_ptr<TRuvo> MakeRuvo() {
    const int mfIn[kInputs] = {kMFPerInput, kMFPerInput, kMFPerInput, kMFPerInput};
    const int mfOut[1] = {kMFPerOutput};
    auto net = std::make_unique<TRuvo>(kInputs, mfIn, kRules, mfOut, 1);
    ResetRandomGenerator();
    net->InitWeights(-0.5, 0.5);
    return net;
}

}  // namespace bench
}  // namespace ruvo

#endif
