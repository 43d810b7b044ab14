#ifndef RUVO_BENCH_BENCHPROBLEM_H
#define RUVO_BENCH_BENCHPROBLEM_H

// The problems the training and recall benchmarks share: a mid-size fuzzy network (4 inputs with 7
// membership functions each, 100 rules, 1 output with 7 membership functions), a network with a
// sparse rule layer (8 inputs with 3 membership functions each, 100 rules of 2 inputs each, 1
// output with 5), and 10,000 rows for each, all drawn with fixed generators, so every run times
// the same work.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "DataObject/Data.h"
#include "NeuralNets/TBasicConnections.h"
#include "Ruvo/TConditionLayer.h"
#include "Ruvo/TRuvo.h"

namespace ruvo {
namespace bench {

constexpr int kInputs = 4;
constexpr int kMFPerInput = 7;
constexpr int kRules = 100;
constexpr int kMFPerOutput = 7;
constexpr int kRows = 10000;

// The layout of a benchmark network: inputs with mfPerInput membership functions each, rules, and
// one output with mfPerOutput membership functions.
struct Shape {
    int inputs;
    int mfPerInput;
    int rules;
    int mfPerOutput;

    int Conditions() const { return inputs * mfPerInput; }
};

// The mid-size network above, and the network of the sparse rule layer: 8 inputs with 3
// membership functions each (24 condition neurons), 100 rules, one output with 5.
constexpr Shape kMidSize = {kInputs, kMFPerInput, kRules, kMFPerOutput};
constexpr Shape kSparseShape = {8, 3, 100, 5};
constexpr int kMaxInputs = 8;

// 10,000 rows of the shape's inputs drawn in [0, 1) and a smooth target in [0.1, 0.9]: for 4
// inputs 0.5 + 0.2 sin(3 x0) cos(2 x1) + 0.1 x2^2 - 0.1 x3; for 8, the terms of the first four
// with the weights halved (but 0.5), plus 0.1 x4 x5 - 0.05 x6 + 0.05 sin(4 x7).
inline std::unique_ptr<Data> MakeRows(const Shape& shape = kMidSize) {
    ResetRandomGenerator();
    auto data = std::make_unique<Data>(kRows, shape.inputs, 1, false);
    for (int r = 0; r < kRows; ++r) {
        double x[kMaxInputs];
        for (int i = 0; i < shape.inputs; ++i) {
            x[i] = RandomWeight(0.0, 1.0);
        }
        double y = 0.0;
        if (shape.inputs == kInputs) {
            y = 0.5 + 0.2 * std::sin(3.0 * x[0]) * std::cos(2.0 * x[1]) + 0.1 * x[2] * x[2] -
                0.1 * x[3];
        } else {
            y = 0.5 + 0.1 * std::sin(3.0 * x[0]) * std::cos(2.0 * x[1]) + 0.05 * x[2] * x[2] -
                0.05 * x[3] + 0.1 * x[4] * x[5] - 0.05 * x[6] + 0.05 * std::sin(4.0 * x[7]);
        }
        data->AppendRow(x, &y, nullptr);
    }
    return data;
}

// Which weights of the network can learn: every one; 3% of the rule and action arcs pruned; or
// 3% of them pruned, another 3% frozen and five membership centres frozen (all three on the
// mid-size network); a sparse rule layer, where each rule keeps the arcs of the membership
// functions of 2 of the 8 inputs (6 of its 24 arcs) and the rest are pruned, and its fully
// connected twin, the same network with nothing pruned.
enum class Weights { kAllTrainable, kPruned, kFrozenAndPruned, kSparseRules, kSparseTwin };

constexpr Weights kWeightCases[] = {Weights::kAllTrainable, Weights::kPruned,
                                    Weights::kFrozenAndPruned, Weights::kSparseRules,
                                    Weights::kSparseTwin};

inline const char* CaseName(Weights weights) {
    switch (weights) {
        case Weights::kAllTrainable:
            return "all_trainable";
        case Weights::kPruned:
            return "pruned_3pc";
        case Weights::kFrozenAndPruned:
            return "frozen_3pc_pruned_3pc";
        case Weights::kSparseRules:
            return "sparse_rules";
        case Weights::kSparseTwin:
            return "sparse_twin_full";
    }
    return "";
}

inline const Shape& ShapeOf(Weights weights) {
    return weights == Weights::kSparseRules || weights == Weights::kSparseTwin ? kSparseShape
                                                                               : kMidSize;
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

// The two inputs whose membership functions each rule of the sparse rule layer keeps: two
// different inputs per rule, drawn by the standard 32-bit Mersenne twister with seed 15.
inline std::vector<std::pair<int, int>> SparseRuleInputs() {
    std::vector<std::pair<int, int>> inputs;
    std::mt19937 generator(15);
    const unsigned n = static_cast<unsigned>(kSparseShape.inputs);
    for (int t = 0; t < kSparseShape.rules; ++t) {
        const int first = static_cast<int>(generator() % n);
        int second = static_cast<int>(generator() % (n - 1));
        second += second >= first ? 1 : 0;
        inputs.emplace_back(std::min(first, second), std::max(first, second));
    }
    return inputs;
}

// The network of the weights' shape with its rule and action weights drawn from [-0.5, 0.5), then
// pruned and frozen as weights says: for the mid-size cases the first 3% of the shuffled inner
// arcs are pruned, the next 3% frozen, and the centre of the fourth membership function of every
// input and of the output frozen; for the sparse rule layer every rule arc from a membership
// function of an input the rule does not keep is pruned.
inline std::unique_ptr<TRuvo> MakeRuvo(Weights weights = Weights::kAllTrainable) {
    const Shape& shape = ShapeOf(weights);
    const std::vector<int> mfIn(static_cast<std::size_t>(shape.inputs), shape.mfPerInput);
    const int mfOut[1] = {shape.mfPerOutput};
    auto net = std::make_unique<TRuvo>(shape.inputs, mfIn.data(), shape.rules, mfOut, 1);
    ResetRandomGenerator();
    net->InitWeights(-0.5, 0.5);
    if (weights == Weights::kAllTrainable || weights == Weights::kSparseTwin) {
        return net;
    }
    if (weights == Weights::kSparseRules) {
        const std::vector<std::pair<int, int>> kept = SparseRuleInputs();
        const auto* conditions = static_cast<const TConditionLayer*>(net->layers[2]);
        TBasicConnections* rules = net->priv_conns_index[3][2];
        for (int t = 0; t < shape.rules; ++t) {
            for (int c = 0; c < shape.Conditions(); ++c) {
                const int input = conditions->inputOf[c];
                if (input != kept[t].first && input != kept[t].second) {
                    rules->PruneWeight(c, t);
                }
            }
        }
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
