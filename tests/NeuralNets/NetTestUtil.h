#ifndef RUVO_TESTS_NEURALNETS_NETTESTUTIL_H
#define RUVO_TESTS_NEURALNETS_NETTESTUTIL_H

// Small vocabulary for the network-core tests: networks of given layer sizes, filling and reading
// matrices, recording visited arcs, data sets and training parameters.

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "DataObject/Data.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/ActFunctions.h"
#include "NeuralNets/TBasicLayer.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TPrunedConnections.h"

namespace ruvo {
namespace test {

// A plain network with one layer per size: a TSimpleInputLayer at position 1 and TSimpleLayer
// elsewhere, every layer but the input one given fn. No connections.
inline std::unique_ptr<TBasicNetwork> MakeBasicNetwork(const std::vector<int>& sizes,
                                                       TActFunction fn = ActLinear) {
    std::unique_ptr<TBasicNetwork> net(new TBasicNetwork(static_cast<int>(sizes.size())));
    for (int i = 0; i < net->numLayers; ++i) {
        if (i == net->inLayer) {
            net->layers[i] = new TSimpleInputLayer(net.get(), i, sizes[i]);
        } else {
            net->layers[i] = new TSimpleLayer(net.get(), i, sizes[i]);
            net->layers[i]->SetActFunction(fn);
        }
    }
    return net;
}

// The same as a TConnectedNetwork.
inline std::unique_ptr<TConnectedNetwork> MakeConnectedNetwork(const std::vector<int>& sizes,
                                                               TActFunction fn = ActLinear) {
    std::unique_ptr<TConnectedNetwork> net(
        new TConnectedNetwork(static_cast<int>(sizes.size()), sizes.data()));
    for (int i = 0; i < net->numLayers; ++i) {
        if (i != net->inLayer) {
            net->layers[i]->SetActFunction(fn);
        }
    }
    return net;
}

inline TBasicConnections* Cell(TBasicNetwork& net, int from, int to) {
    return net.priv_conns_index[to][from];
}

// Sets weight (f, t) of a matrix to value(f, t) through GetWeight.
template <class Fn>
void FillWeights(TBasicConnections* conn, Fn value) {
    for (int f = 0; f < conn->NumFrom(); ++f) {
        for (int t = 0; t < conn->NumTo(); ++t) {
            *conn->GetWeight(f, t) = value(f, t);
        }
    }
}

inline std::vector<double> WeightsOf(TBasicConnections* conn, int mask) {
    std::vector<double> buffer(static_cast<std::size_t>(conn->GetNumWeights(mask)) + 1, -99.0);
    const int written = conn->GetWeights(buffer.data(), mask);
    buffer.resize(static_cast<std::size_t>(written));
    return buffer;
}

inline std::vector<double> WeightsOf(TBasicNetwork& net, int mask) {
    std::vector<double> buffer(static_cast<std::size_t>(net.GetNumWeights(mask)) + 1, -99.0);
    const int written = net.GetWeights(buffer.data(), mask);
    buffer.resize(static_cast<std::size_t>(written));
    return buffer;
}

// One visited arc: (from, to), trainable flag and weight pointer.
struct VisitedArc {
    int from;
    int to;
    int trainable;
    double* weight;
    bool operator==(const VisitedArc& o) const {
        return from == o.from && to == o.to && trainable == o.trainable && weight == o.weight;
    }
};

// Records every arc it is shown.
class TRecordArcs : public TIterateObj {
public:
    void Visit() override { arcs.push_back({fromNeuron, toNeuron, trainable, weight}); }
    std::vector<std::pair<int, int>> Pairs() const {
        std::vector<std::pair<int, int>> pairs;
        for (const VisitedArc& arc : arcs) {
            pairs.emplace_back(arc.from, arc.to);
        }
        return pairs;
    }
    std::vector<VisitedArc> arcs;
};

// The first count numbers RandomWeight(min, max) gives from the current generator state; the
// state is restored afterwards.
inline std::vector<double> NextRandomWeights(int count, double min, double max) {
    const std::uint32_t seed = GetRandomSeed();
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(RandomWeight(min, max));
    }
    // Rewind by replaying from seed 1 up to the saved state.
    ResetRandomGenerator();
    while (GetRandomSeed() != seed) {
        RuvoRandom();
    }
    return values;
}

// A network with a bias layer (0), inputs, one sigmoid hidden layer and sigmoid outputs, the bias
// and the layer before feeding each of the last two, all matrices prunable; weights drawn in
// [-1, 1) from the restarted generator.
inline std::unique_ptr<TBasicNetwork> BuildPrunedMlp(int inputs, int hidden, int outputs) {
    auto net = std::make_unique<TBasicNetwork>(4);
    net->layers[0] = new TSimpleLayer(net.get(), 0, 1);
    net->layers[1] = new TSimpleInputLayer(net.get(), 1, inputs);
    net->layers[2] = new TSimpleLayer(net.get(), 2, hidden);
    net->layers[3] = new TSimpleLayer(net.get(), 3, outputs);
    net->layers[0]->SetActFunction(ActBias);
    net->layers[2]->SetActFunction(ActSigmoid);
    net->layers[3]->SetActFunction(ActSigmoid);
    net->CreateConnections(0, 2);
    net->CreateConnections(1, 2);
    net->CreateConnections(0, 3);
    net->CreateConnections(2, 3);
    ResetRandomGenerator();
    net->RandomizeWeights(-1.0, 1.0);
    return net;
}

// A data set holding the rows given, inputs and targets row by row.
inline std::unique_ptr<Data> DataOfRows(const std::vector<std::vector<double>>& inputs,
                                        const std::vector<std::vector<double>>& targets) {
    auto data =
        std::make_unique<Data>(static_cast<int>(inputs.size()), static_cast<int>(inputs[0].size()),
                               static_cast<int>(targets[0].size()), false);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        data->AppendRow(inputs[i].data(), targets[i].data(), nullptr);
    }
    return data;
}

// (Params :key value ...), every value stored as text.
inline std::unique_ptr<TKQstructure> ParamsOf(
    const std::vector<std::pair<const char*, const char*>>& keys) {
    auto params = std::make_unique<TKQstructure>("Params");
    for (const auto& key : keys) {
        params->SetString(key.first, key.second);
    }
    return params;
}

// Matrices that behave exactly like prunable ones but are not of that class, so the training
// module walks them with its visitors instead of the direct walks.
class TPrunedVisitorOnly : public TPrunedConnections {
public:
    TPrunedVisitorOnly(TBasicNetwork* net, int fromLayer, int toLayer)
        : TPrunedConnections(net, fromLayer, toLayer) {}
    TBasicConnections* Clone(TBasicNetwork* net) const override {
        auto* copy = new TPrunedVisitorOnly(net, from, to);
        const std::size_t n = static_cast<std::size_t>(NumFrom()) * NumTo();
        std::memcpy(copy->array_weights, array_weights, n * sizeof(double));
        std::memcpy(copy->array_masks, array_masks, n);
        return copy;
    }
};

}  // namespace test
}  // namespace ruvo

#endif
