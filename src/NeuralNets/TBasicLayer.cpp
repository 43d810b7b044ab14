/*
 * Implements neurons, the layer base and the simple, input and gain layers, which keep their
 * neurons in one contiguous array. Each layer owns an activations array and every neuron's
 * activation pointer points into it at its own index, so whatever reallocates the activations or
 * the neurons must re-point them all; the clone, insert and remove helpers do this. A non-null
 * layer-wide actFunction stands for every neuron: setting one neuron's function clears it, and
 * GetActFunction rebuilds it when all neurons agree. Recall starts the activations from the input
 * or zero, adds what lower-numbered layers feed through their matrices, then applies the
 * activation functions.
 */
#include <cstddef>
#include <cstdio>
#include <memory>

#include "KQmessage/Check.h"
#include "NeuralNets/ActFunctions.h"
#include "NeuralNets/TBasicNetwork.h"

namespace ruvo {

// ---------------------------------------------------------------------------------------------
// Neurons

TBasicNeuron::TBasicNeuron()
    : layerNum(0), index(0), activation(nullptr), layer(nullptr), actFunction(ActError) {}

TBasicNeuron::~TBasicNeuron() = default;

void TBasicNeuron::Activate(double net) {
    actFunction(this, net);
}

int TBasicNeuron::GetNumParameters() const {
    return 0;
}

void TBasicNeuron::GetParameters(double*) const {}

void TBasicNeuron::SetParameters(const double*) {}

const char* TBasicNeuron::GetParameterName(int) const {
    RUVO_CHECK_TEXT(false, "false");
    return nullptr;
}

void TBasicNeuron::CopyFrom(const TBasicNeuron*) {}

// Clearing the layer's common function makes the layer's activation pass fall back to each
// neuron's own, so this neuron's new function is actually used.
void TBasicNeuron::SetActFunction(TActFunction fn) {
    actFunction = fn;
    if (layer != nullptr) {
        layer->actFunction = nullptr;
    }
}

// The source's activation and layer pointers belong to the source layer, so the copy is
// re-attached to owner and value after the virtual CopyFrom has copied any subclass data.
void TBasicNeuron::CopyNeuron(const TBasicNeuron* source, TBasicLayer* owner, double* value) {
    layerNum = source->layerNum;
    index = source->index;
    actFunction = source->actFunction;
    CopyFrom(source);
    layer = owner;
    activation = value;
}

TGainNeuron::TGainNeuron() : gain(1.0) {}

int TGainNeuron::GetNumParameters() const {
    return 1;
}

void TGainNeuron::GetParameters(double* values) const {
    values[0] = gain;
}

void TGainNeuron::SetParameters(const double* values) {
    gain = values[0];
}

const char* TGainNeuron::GetParameterName(int i) const {
    RUVO_CHECK(i == 0);
    return "Gain";
}

// ---------------------------------------------------------------------------------------------
// Neuron arrays shared by the simple and the gain layer

namespace {

// Copies a gain along with the base fields; the gain layer does this itself, not CopyFrom.
void CopyExtra(TBasicNeuron*, const TBasicNeuron*) {}
// The overload is chosen at compile time from the neuron type the templates work on; the
// TBasicNeuron overload copies nothing.
void CopyExtra(TGainNeuron* target, const TGainNeuron* source) {
    target->gain = source->gain;
}

// The activation pass of a layer with a contiguous neuron array: the common function fn, or each
// neuron's own when fn is null, applied to net[i] for every neuron i. No virtual call per neuron.
template <class Neuron>
void ApplyToNeurons(Neuron* nodes, int count, TActFunction fn, const double* net) {
    if (fn == ActSigmoid) {
        // The commonest function, without a call through a pointer per neuron.
        for (int i = 0; i < count; ++i) {
            *nodes[i].activation = Sigmoid(net[i]);
        }
    } else if (fn != nullptr) {
        for (int i = 0; i < count; ++i) {
            fn(&nodes[i], net[i]);
        }
    } else {
        // A null common function means the neurons may differ, so each calls its own.
        for (int i = 0; i < count; ++i) {
            nodes[i].actFunction(&nodes[i], net[i]);
        }
    }
}

// Fresh neurons attached to layer with the "error" function, layerNum and index set.
template <class Neuron>
Neuron* NewNeurons(TBasicLayer* layer, int count) {
    Neuron* nodes = new Neuron[count];
    RUVO_CHECK(nodes != NULL);
    // Pointing into layer->activations needs the base TBasicLayer, which allocates them, built
    // before the nodes member is initialised.
    for (int i = 0; i < count; ++i) {
        nodes[i].layer = layer;
        nodes[i].activation = layer->activations + i;
        nodes[i].layerNum = layer->layerNum;
        nodes[i].index = i;
        nodes[i].actFunction = ActError;
    }
    return nodes;
}

// Copies source[0 .. count-1] into target, attaching them to layer.
template <class Neuron>
void CopyNeurons(Neuron* target, const Neuron* source, int count, TBasicLayer* layer) {
    for (int i = 0; i < count; ++i) {
        target[i].CopyNeuron(&source[i], layer, layer->activations + i);
        CopyExtra(&target[i], &source[i]);
    }
}

// Replaces *nodes (count neurons) by a new array without neuron k; the moved neurons take their
// new positions as indices.
template <class Neuron>
void DropNeuron(Neuron** nodes, int count, int k, TBasicLayer* layer) {
    // With count 4 and k 1 the new array holds old neurons 0, 2, 3 at indices 0, 1, 2. The
    // activations array is neither shrunk nor shifted, so the moved neurons point at the values
    // formerly at their new positions.
    RUVO_CHECK(0 <= k && k < count);
    // The unique_ptr frees the new array if a copy throws; the old array is deleted only after
    // every copy has succeeded.
    std::unique_ptr<Neuron[]> result(new Neuron[count - 1]);
    for (int i = 0; i < count - 1; ++i) {
        const Neuron& source = (*nodes)[i < k ? i : i + 1];
        result[i].CopyNeuron(&source, layer, layer->activations + i);
        CopyExtra(&result[i], &source);
        result[i].index = i;
    }
    delete[] * nodes;
    *nodes = result.release();
}

// A new array with a new neuron at k. REQUIRES: layer->activations already has count + 1 values.
template <class Neuron>
Neuron* WithNeuron(const Neuron* nodes, int count, int k, TBasicLayer* layer) {
    // k == count appends. With count 3 and k 1 old neurons 0, 1, 2 go to 0, 2, 3 and the new one
    // sits at 1.
    RUVO_CHECK(0 <= k && k <= count);
    std::unique_ptr<Neuron[]> result(new Neuron[count + 1]);
    for (int i = 0; i < count; ++i) {
        const int position = i < k ? i : i + 1;
        result[position].CopyNeuron(&nodes[i], layer, layer->activations + position);
        CopyExtra(&result[position], &nodes[i]);
        result[position].index = position;
    }
    Neuron& added = result[k];
    added.layerNum = layer->layerNum;
    added.index = k;
    added.layer = layer;
    added.activation = layer->activations + k;
    // The new neuron takes the layer's common function when there is one; otherwise it starts with
    // the error function like a fresh neuron.
    added.actFunction = layer->actFunction != nullptr ? layer->actFunction : ActError;
    return result.release();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TBasicLayer

TBasicLayer::TBasicLayer(TBasicNetwork* net, int number, int count)
    : network(net),
      actFunction(nullptr),
      numNeurons(count),
      layerNum(number),
      activations(new double[count]()),
      numDimensions(0),
      dimensions(nullptr) {
    RUVO_CHECK(count >= 0);
}

TBasicLayer::~TBasicLayer() {
    delete[] activations;
    delete[] dimensions;
}

// Reaches each neuron through the virtual GetNeuron; the contiguous layers override this with
// ApplyToNeurons.
void TBasicLayer::ApplyActFunctions(double* net) {
    if (actFunction != nullptr) {
        for (int i = 0; i < numNeurons; ++i) {
            actFunction(GetNeuron(i), net[i]);
        }
    } else {
        for (int i = 0; i < numNeurons; ++i) {
            TBasicNeuron* neuron = GetNeuron(i);
            neuron->actFunction(neuron, net[i]);
        }
    }
}

// When this layer is the network's input layer it copies the input and prints warning to stderr;
// any other layer starts from zeros, since Propagate only adds.
void TBasicLayer::RecallFrom(const double* input, const char* warning) {
    if (layerNum == network->inLayer) {
        std::fprintf(stderr, "%s\n", warning);
        for (int i = 0; i < numNeurons; ++i) {
            activations[i] = input[i];
        }
    } else {
        for (int i = 0; i < numNeurons; ++i) {
            activations[i] = 0.0;
        }
    }
    // Only lower-numbered layers feed a layer.
    TBasicConnections** row = network->priv_conns_index[layerNum];
    for (int i = 0; i < layerNum; ++i) {
        row[i]->Propagate(activations);
    }
    // The neurons' activation pointers point into the same array passed as net, so the results
    // replace the net inputs in place.
    ApplyActFunctions(activations);
}

void TBasicLayer::Recall(const double* input) {
    RecallFrom(input, "!Warning: changed input layer (TSimpleLayer)");
}

void TBasicLayer::InsertNeuron(int) {
    RUVO_CHECK_TEXT(false, "false");
}

void TBasicLayer::SetActFunction(TActFunction fn) {
    actFunction = fn;
    for (int i = 0; i < numNeurons; ++i) {
        GetNeuron(i)->actFunction = fn;
    }
}

// Example: neurons with ActSigmoid, ActSigmoid and ActLinear give nullptr and leave the cache
// empty; three ActSigmoid neurons give ActSigmoid and cache it. An empty layer caches ActNull.
TActFunction TBasicLayer::GetActFunction() {
    if (actFunction != nullptr) {
        return actFunction;
    }
    if (numNeurons == 0) {
        actFunction = ActNull;
        return actFunction;
    }
    const TActFunction first = GetNeuron(0)->actFunction;
    for (int i = 1; i < numNeurons; ++i) {
        if (GetNeuron(i)->actFunction != first) {
            return nullptr;
        }
    }
    actFunction = first;
    return actFunction;
}

// The copy is made before the old array is freed, so passing the layer's own dimensions back in
// works; count 0 leaves dimensions null.
void TBasicLayer::SetDimensions(int count, const int* parameters) {
    RUVO_CHECK(count >= 0);
    int* copy = nullptr;
    if (count > 0) {
        RUVO_CHECK_TEXT(parameters != nullptr, "dimensions != NULL");
        copy = new int[count];
        for (int i = 0; i < count; ++i) {
            copy[i] = parameters[i];
        }
    }
    delete[] dimensions;
    dimensions = copy;
    numDimensions = count;
}

// parameters must hold numDimensions values; with none nothing is read or written.
void TBasicLayer::GetDimensions(int* parameters) const {
    if (numDimensions == 0) {
        return;
    }
    RUVO_CHECK(parameters != NULL);
    for (int i = 0; i < numDimensions; ++i) {
        parameters[i] = dimensions[i];
    }
}

void TBasicLayer::CopyBaseFrom(const TBasicLayer* source) {
    RUVO_CHECK(source->numNeurons == numNeurons);
    // The fresh activations are zeros, not the source's values, and the neurons still point at the
    // freed array, so a caller must re-attach the neurons afterwards, as Clone does with
    // CopyNeuronsFrom.
    ReplaceActivations(source->numNeurons);
    SetDimensions(source->numDimensions, source->dimensions);
    actFunction = source->actFunction;
}

void TBasicLayer::ReplaceActivations(int count) {
    // Allocating before freeing keeps the old array if new throws; the neurons are not re-pointed
    // here.
    double* fresh = new double[count]();
    delete[] activations;
    activations = fresh;
}

// ---------------------------------------------------------------------------------------------
// TSimpleLayer

TSimpleLayer::TSimpleLayer(TBasicNetwork* net, int number, int count)
    : TBasicLayer(net, number, count), nodes(NewNeurons<TBasicNeuron>(this, count)) {}

TSimpleLayer::~TSimpleLayer() {
    delete[] nodes;
}

// Avoids a virtual GetNeuron call per neuron by working on the array directly.
void TSimpleLayer::ApplyActFunctions(double* net) {
    ApplyToNeurons(nodes, numNeurons, actFunction, net);
}

TBasicNeuron* TSimpleLayer::GetNeuron(int i) {
    RUVO_CHECK(0 <= i && i < numNeurons);
    return &nodes[i];
}

const char* TSimpleLayer::GetLayerType() const {
    return "Simple";
}

void TSimpleLayer::Destroy() {
    delete this;
}

TBasicLayer* TSimpleLayer::Clone(TBasicNetwork* net) const {
    // The unique_ptr deletes the half-built copy if a later step throws.
    std::unique_ptr<TSimpleLayer> copy(new TSimpleLayer(net, layerNum, numNeurons));
    copy->CopyBaseFrom(this);
    copy->CopyNeuronsFrom(this);
    return copy.release();
}

void TSimpleLayer::CopyNeuronsFrom(const TSimpleLayer* source) {
    RUVO_CHECK(source->numNeurons == numNeurons);
    CopyNeurons(nodes, source->nodes, numNeurons, this);
}

void TSimpleLayer::RemoveNeuron(int i) {
    DropNeuron(&nodes, numNeurons, i, this);
}

void TSimpleLayer::InsertNeuron(int i) {
    RUVO_CHECK(0 <= i && i <= numNeurons);
    // The activations must be enlarged first because WithNeuron points the neurons into them;
    // every activation is reset to zero.
    ReplaceActivations(numNeurons + 1);
    TBasicNeuron* fresh = WithNeuron(nodes, numNeurons, i, this);
    delete[] nodes;
    nodes = fresh;
}

int TSimpleLayer::GetLayerCode() const {
    return 1;
}

// ---------------------------------------------------------------------------------------------
// TSimpleInputLayer

TSimpleInputLayer::TSimpleInputLayer(TBasicNetwork* net, int number, int count)
    : TSimpleLayer(net, number, count) {
    // Sets both the layer's common function and each neuron's.
    SetActFunction(ActLinear);
}

// Unlike the base Recall it neither propagates from other layers nor applies activation functions.
void TSimpleInputLayer::Recall(const double* input) {
    if (layerNum == network->inLayer) {
        for (int i = 0; i < numNeurons; ++i) {
            activations[i] = input[i];
        }
    } else {
        std::fprintf(stderr, "!Warning: changed input layer (TSimpleInputLayer)\n");
        for (int i = 0; i < numNeurons; ++i) {
            activations[i] = 0.0;
        }
    }
}

const char* TSimpleInputLayer::GetLayerType() const {
    return "Input";
}

TBasicLayer* TSimpleInputLayer::Clone(TBasicNetwork* net) const {
    std::unique_ptr<TSimpleInputLayer> copy(new TSimpleInputLayer(net, layerNum, numNeurons));
    copy->CopyBaseFrom(this);
    copy->CopyNeuronsFrom(this);
    return copy.release();
}

// ---------------------------------------------------------------------------------------------
// TGainLayer

TGainLayer::TGainLayer(TBasicNetwork* net, int number, int count, double gain)
    : TBasicLayer(net, number, count), nodes(NewNeurons<TGainNeuron>(this, count)) {
    // Every neuron starts with this gain; the neurons exist by now because nodes is initialised
    // before the body runs.
    SetGain(gain);
}

TGainLayer::~TGainLayer() {
    delete[] nodes;
}

void TGainLayer::ApplyActFunctions(double* net) {
    ApplyToNeurons(nodes, numNeurons, actFunction, net);
}

TBasicNeuron* TGainLayer::GetNeuron(int i) {
    RUVO_CHECK(0 <= i && i < numNeurons);
    return &nodes[i];
}

const char* TGainLayer::GetLayerType() const {
    return "Gain";
}

void TGainLayer::Destroy() {
    delete this;
}

TBasicLayer* TGainLayer::Clone(TBasicNetwork* net) const {
    // Built with gain 1.0, then CopyNeurons copies each neuron's gain through CopyExtra.
    std::unique_ptr<TGainLayer> copy(new TGainLayer(net, layerNum, numNeurons, 1.0));
    copy->CopyBaseFrom(this);
    CopyNeurons(copy->nodes, nodes, numNeurons, copy.get());
    return copy.release();
}

void TGainLayer::RemoveNeuron(int i) {
    DropNeuron(&nodes, numNeurons, i, this);
}

void TGainLayer::InsertNeuron(int i) {
    RUVO_CHECK(0 <= i && i <= numNeurons);
    ReplaceActivations(numNeurons + 1);
    TGainNeuron* fresh = WithNeuron(nodes, numNeurons, i, this);
    // The new neuron takes neuron 0's gain (1.0 in a layer that had none).
    fresh[i].gain = numNeurons > 0 ? nodes[0].gain : 1.0;
    delete[] nodes;
    nodes = fresh;
}

// Only the current neurons change; a neuron inserted later takes neuron 0's gain.
void TGainLayer::SetGain(double gain) {
    for (int i = 0; i < numNeurons; ++i) {
        nodes[i].gain = gain;
    }
}

}  // namespace ruvo
