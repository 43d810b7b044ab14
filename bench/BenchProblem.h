#ifndef RUVO_BENCH_BENCHPROBLEM_H
#define RUVO_BENCH_BENCHPROBLEM_H

// The problem the training and recall benchmarks share: a mid-size fuzzy network (4 inputs with 7
// membership functions each, 100 rules, 1 output with 7 membership functions) and 10,000 rows,
// both drawn with the program's fixed generator, so every run times the same work.

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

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

// Which weights of the network can learn: every one; 3% of the rule and action arcs pruned; or
// 3% of them pruned, another 3% frozen and five membership centres frozen.
enum class Weights { kAllTrainable, kPruned, kFrozenAndPruned };

constexpr Weights kWeightCases[] = {Weights::kAllTrainable, Weights::kPruned,
                                    Weights::kFrozenAndPruned};

inline const char* CaseName(Weights weights) {
    switch (weights) {
        case Weights::kAllTrainable:
            return "all_trainable";
        case Weights::kPruned:
            return "pruned_3pc";
        case Weights::kFrozenAndPruned:
            return "frozen_3pc_pruned_3pc";
    }
    return "";
}

// The arcs (from, to) of the rule matrix (weight layer 2, conditions to rules) and the action
// matrix (weight layer 3, rules to actions) in a fixed random order, the same on every platform:
// a Fisher-Yates shuffle driven by the standard 32-bit Mersenne twister with seed 14.
struct Arc {
    int weightLayer;
    int from;
    int to;
};

inline std::vector<Arc> ShuffledInnerArcs() {
    std::vector<Arc> arcs;
    for (int t = 0; t < kRules; ++t) {
        for (int f = 0; f < kInputs * kMFPerInput; ++f) {
            arcs.push_back({2, f, t});
        }
    }
    for (int t = 0; t < kMFPerOutput; ++t) {
        for (int f = 0; f < kRules; ++f) {
            arcs.push_back({3, f, t});
        }
    }
    std::mt19937 generator(14);
    for (std::size_t i = arcs.size() - 1; i > 0; --i) {
        const std::size_t j = static_cast<std::size_t>(generator()) % (i + 1);
        std::swap(arcs[i], arcs[j]);
    }
    return arcs;
}

// The network with its rule and action weights drawn from [-0.5, 0.5), then pruned and frozen
// as weights says: the first 3% of the shuffled inner arcs are pruned, the next 3% frozen, and
// the centre of the fourth membership function of every input and of the output frozen.
inline std::unique_ptr<TRuvo> MakeRuvo(Weights weights = Weights::kAllTrainable) {
    const int mfIn[kInputs] = {kMFPerInput, kMFPerInput, kMFPerInput, kMFPerInput};
    const int mfOut[1] = {kMFPerOutput};
    auto net = std::make_unique<TRuvo>(kInputs, mfIn, kRules, mfOut, 1);
    ResetRandomGenerator();
    net->InitWeights(-0.5, 0.5);
    if (weights == Weights::kAllTrainable) {
        return net;
    }
    const std::vector<Arc> arcs = ShuffledInnerArcs();
    const std::size_t share = arcs.size() * 3 / 100;
    for (std::size_t i = 0; i < share; ++i) {
        const Arc& arc = arcs[i];
        net->priv_conns_index[arc.weightLayer + 1][arc.weightLayer]->PruneWeight(arc.from, arc.to);
    }
    if (weights == Weights::kFrozenAndPruned) {
        for (std::size_t i = share; i < 2 * share; ++i) {
            const Arc& arc = arcs[i];
            net->FreezeWeight(arc.weightLayer, arc.to, arc.from);
        }
        for (int input = 0; input < kInputs; ++input) {
            net->FreezeWeight(1, input * kMFPerInput + 3, input);
        }
        net->FreezeWeight(4, 0, 3);
    }
    return net;
}

}  // namespace bench
}  // namespace ruvo

#endif
