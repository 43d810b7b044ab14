#ifndef RUVO_TESTS_NEURALNETS_TRAINTESTUTIL_H
#define RUVO_TESTS_NEURALNETS_TRAINTESTUTIL_H

// Small vocabulary for the training-module tests: small fully connected networks, data sets of a
// few rows, bit-for-bit comparisons of trainings, and matrices that force the visitor walks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "DataObject/Data.h"
#include "NeuralNets/ActFunctions.h"
#include "NeuralNets/NetTestUtil.h"
#include "NeuralNets/TBasicLayer.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TConnectedConnections.h"
#include "NeuralNets/TTrainModule.h"

namespace ruvo {
namespace test {

// Layer sizes and functions of a four-layer network: 0 bias, 1 input, 2 hidden, 3 output.
struct MlpShape {
    int inputs = 2;
    int hidden = 3;
    int outputs = 2;
    TActFunction hiddenFn = ActSigmoid;
    TActFunction outputFn = ActSigmoid;
    bool hiddenGain = false;  // hidden layer of gain neurons, gains 1.5, 0.7, 2.0, ...
    bool outputGain = false;
};

inline void InstallGainLayer(TBasicNetwork* net, int index, int count) {
    net->layers[index]->Destroy();
    auto* layer = new TGainLayer(net, index, count, 1.0);
    const double kGains[] = {1.5, 0.7, 2.0, 1.2};
    for (int i = 0; i < count; ++i) {
        layer->nodes[i].gain = kGains[i % 4];
    }
    net->layers[index] = layer;
}

// A fully connected network with a bias layer feeding the hidden and the output layer, weights
// drawn in [-1, 1) from the restarted generator.
inline std::unique_ptr<TConnectedNetwork> BuildMlp(const MlpShape& shape) {
    const int counts[] = {1, shape.inputs, shape.hidden, shape.outputs};
    auto net = std::make_unique<TConnectedNetwork>(4, counts);
    if (shape.hiddenGain) {
        InstallGainLayer(net.get(), 2, shape.hidden);
    }
    if (shape.outputGain) {
        InstallGainLayer(net.get(), 3, shape.outputs);
    }
    net->layers[0]->SetActFunction(ActBias);
    net->layers[2]->SetActFunction(shape.hiddenFn);
    net->layers[3]->SetActFunction(shape.outputFn);
    net->CreateConnections(0, 2);
    net->CreateConnections(1, 2);
    net->CreateConnections(0, 3);
    net->CreateConnections(2, 3);
    ResetRandomGenerator();
    net->RandomizeWeights(-1.0, 1.0);
    return net;
}

inline bool BitIdentical(const std::vector<double>& a, const std::vector<double>& b) {
    // An empty vector's data may be null, which memcmp must not be given.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The weights, gradients and last changes of two trainings are the same bits.
inline void ExpectSameTraining(TBasicNetwork* a,
                               TTrainModule& aModule,
                               TBasicNetwork* b,
                               TTrainModule& bModule) {
    EXPECT_TRUE(BitIdentical(WeightsOf(*a, FMaskExists), WeightsOf(*b, FMaskExists)));
    EXPECT_TRUE(BitIdentical(WeightsOf(*aModule.momentumNet, FMaskExists),
                             WeightsOf(*bModule.momentumNet, FMaskExists)));
    EXPECT_TRUE(BitIdentical(WeightsOf(*aModule.errorNet, FMaskExists),
                             WeightsOf(*bModule.errorNet, FMaskExists)));
}

// Four rows of two inputs and two targets, filled from slot 0.
inline std::unique_ptr<Data> FourRows() {
    return DataOfRows({{0.1, 0.9}, {0.8, 0.2}, {0.5, 0.5}, {0.3, 0.6}},
                      {{0.2, 0.7}, {0.9, 0.1}, {0.4, 0.6}, {0.3, 0.3}});
}

// Five rows of the given widths, inputs in [-1, 1] and targets in [0.1, 0.9].
inline std::unique_ptr<Data> RowsOfShape(int inputs, int outputs) {
    std::vector<std::vector<double>> in;
    std::vector<std::vector<double>> out;
    for (int r = 0; r < 5; ++r) {
        in.emplace_back();
        out.emplace_back();
        for (int i = 0; i < inputs; ++i) {
            in.back().push_back(std::sin(1.0 + r * 0.7 + i * 1.3));
        }
        for (int o = 0; o < outputs; ++o) {
            out.back().push_back(0.5 + 0.4 * std::cos(r * 1.1 + o * 0.9));
        }
    }
    return DataOfRows(in, out);
}

// Matrices that behave exactly like fully connected ones but are not of that class, so the
// training module walks them with its visitors (the prunable one is TPrunedVisitorOnly).
class TConnectedVisitorOnly : public TConnectedConnections {
public:
    TConnectedVisitorOnly(TBasicNetwork* net, int fromLayer, int toLayer)
        : TConnectedConnections(net, fromLayer, toLayer) {}
    TBasicConnections* Clone(TBasicNetwork* net) const override {
        auto* copy = new TConnectedVisitorOnly(net, from, to);
        const std::size_t n = static_cast<std::size_t>(NumFrom()) * NumTo();
        std::memcpy(copy->array_weights, array_weights, n * sizeof(double));
        return copy;
    }
};

// Replaces the matrix from layer `from` to layer `to` of net by a Replacement with the same
// weights and flags.
template <class Replacement>
void ReplaceMatrix(TBasicNetwork* net, int from, int to) {
    TBasicConnections*& cell = net->priv_conns_index[to][from];
    auto* replacement = new Replacement(net, from, to);
    for (int t = 0; t < cell->NumTo(); ++t) {
        for (int f = 0; f < cell->NumFrom(); ++f) {
            *replacement->GetWeight(f, t) = *cell->GetWeight(f, t);
            replacement->SetFlags(f, t, cell->GetFlags(f, t));
        }
    }
    cell->Destroy();
    cell = replacement;
}

// Replaces every connected matrix of net by a Replacement (a visitor-only copy, say) with the
// same weights and flags.
template <class Replacement>
void UseVisitorWalks(TBasicNetwork* net) {
    for (int to = 0; to < net->numLayers; ++to) {
        for (int from = 0; from < net->numLayers; ++from) {
            if (net->priv_conns_index[to][from]->IsConnected()) {
                ReplaceMatrix<Replacement>(net, from, to);
            }
        }
    }
}

}  // namespace test
}  // namespace ruvo

#endif
