/*
 * Exposes each condition neuron's centre as the weight of the one arc from its input, so generic
 * weight code can reach the input centres. The arc layout is read live from the condition layer's
 * inputOf and mfPerInput, so every walk shows nothing until that layout exists. The matrix owns
 * only a flags byte per condition neuron, all FMaskAll at construction. The bulk step walks first
 * offer the whole range to a direct-loop helper and fall back to a per-arc visitor walk when it
 * declines.
 */
#include "Ruvo/TToConditionConnections.h"

#include "KQmessage/Check.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/TBasicNetwork.h"
#include "Ruvo/CentreMatrixTools.h"
#include "Ruvo/TConditionLayer.h"

namespace ruvo {

// A null from LayerAt or from the cast (a layer `to` of another class) leaves a member null, which
// the check below turns into a TException before any allocation.
TToConditionConnections::TToConditionConnections(TBasicNetwork* net, int fromLayer, int toLayer)
    : TBasicConnections(net, fromLayer, toLayer),
      conditionLayer(dynamic_cast<TConditionLayer*>(LayerAt(net, toLayer))),
      flags(nullptr),
      numArcs(0) {
    if (conditionLayer == nullptr || LayerAt(net, fromLayer) == nullptr) {
        throw TException("ToConditionConnections need an input layer and a condition layer",
                         "Bad Parameter", "TToConditionConnections::TToConditionConnections",
                         nullptr);
    }
    // numArcs is fixed here and every flags index is checked against it, so a condition layer
    // resized later cannot make the flags array be read past its end.
    numArcs = conditionLayer->numNeurons;
    flags = new unsigned char[numArcs];
    for (int j = 0; j < numArcs; ++j) {
        flags[j] = FMaskAll;
    }
}

TToConditionConnections::~TToConditionConnections() {
    delete[] flags;
}

bool TToConditionConnections::IsConnected() const {
    return true;
}

double* TToConditionConnections::GetWeight(int /*from*/, int t) {
    RUVO_CHECK(t >= 0 && t < numArcs);
    // The pointer aliases the neuron's centre, so a write through it moves the membership function
    // itself; GetWeight(0, t) and GetWeight(5, t) give the same pointer.
    return &conditionLayer->nodes[t].centre;
}

// With inputOf = {0, 0, 1}, the arcs are (0, 0), (0, 1) and (1, 2): IsValid(1, 1) is false. Before
// the layout is set, no arc is valid.
bool TToConditionConnections::IsValid(int f, int t) const {
    return t >= 0 && t < numArcs && conditionLayer->inputOf != nullptr &&
           conditionLayer->inputOf[t] == f;
}

bool TToConditionConnections::IsTrainable(int f, int t) const {
    return IsValid(f, t) && (flags[t] & FMaskTrainable) != 0;
}

// The arc set follows the condition layer's layout alone, so there is nothing to prune or add.
void TToConditionConnections::PruneWeight(int /*from*/, int /*to*/) {}

void TToConditionConnections::AddWeight(int /*from*/, int /*to*/) {}

void TToConditionConnections::UnfreezeWeight(int f, int t) {
    SetFlags(f, t, FMaskAll);
}

// Only the trainable bit is dropped, so IsTrainable then gives false while IsValid still holds.
void TToConditionConnections::FreezeWeight(int f, int t) {
    SetFlags(f, t, FMaskExists);
}

// Every walk visits arc (inputOf[j], j) for some condition neurons j: the per-arc work is one
// flags test and one Visit.

namespace {

// Shows the visitor the arcs (inputOf[j], j), j = 0 ... numArcs - 1, that pass the mask test;
// centres(j) stores the weight pointers of arc j. No arcs while the layer has no layout.
template <class Visitor, class Centres>
void VisitAllArcs(Visitor& visitor,
                  const TConditionLayer* layer,
                  const unsigned char* flags,
                  int numArcs,
                  int mask,
                  Centres centres) {
    // Read once per walk; a null inputOf means the layer has no layout yet.
    const int* inputOf = layer->inputOf;
    if (inputOf == nullptr) {
        return;
    }
    // Each arc's endpoints are set before centres(j) stores its weight pointers, so the visitor
    // sees a complete arc.
    VisitFlaggedArcs(visitor, flags, 0, numArcs, mask, [&](int j) {
        visitor.fromNeuron = inputOf[j];
        visitor.toNeuron = j;
        centres(j);
    });
}

}  // namespace

void TToConditionConnections::IterateInArcs(TIterateObj& visitor, int t, int mask) {
    // Bind runs before the range test, so the visitor is bound even when no arc follows.
    visitor.Bind(network->layers[from], network->layers[to]);
    if (t < 0 || t >= numArcs || conditionLayer->inputOf == nullptr) {
        return;
    }
    const int f = conditionLayer->inputOf[t];
    TConditionNeuron* nodes = conditionLayer->nodes;
    // The range [t, t + 1) limits the walk to the single incoming arc of neuron t.
    VisitFlaggedArcs(visitor, flags, t, t + 1, mask, [&](int j) {
        visitor.fromNeuron = f;
        visitor.toNeuron = j;
        visitor.weight = &nodes[j].centre;
    });
}

void TToConditionConnections::IterateOutArcs(TIterateObj& visitor, int f, int mask) {
    visitor.Bind(network->layers[from], network->layers[to]);
    // Inputs are checked against numInputs, not numArcs.
    if (f < 0 || f >= conditionLayer->numInputs) {
        return;
    }
    const int first = conditionLayer->FirstMFOfInput(f);
    const int end = first + conditionLayer->mfPerInput[f];
    TConditionNeuron* nodes = conditionLayer->nodes;
    // The end is clamped to numArcs so flags is never read past its size: first 4, mfPerInput[f] 3
    // and numArcs 6 visit neurons 4 and 5 only.
    VisitFlaggedArcs(visitor, flags, first, end < numArcs ? end : numArcs, mask, [&](int j) {
        visitor.fromNeuron = f;
        visitor.toNeuron = j;
        visitor.weight = &nodes[j].centre;
    });
}

void TToConditionConnections::IterateArcs(TIterateObj& visitor, int mask) {
    visitor.Bind(network->layers[from], network->layers[to]);
    TConditionNeuron* nodes = conditionLayer->nodes;
    VisitAllArcs(visitor, conditionLayer, flags, numArcs, mask,
                 [&](int j) { visitor.weight = &nodes[j].centre; });
}

void TToConditionConnections::RandomizeWeights(double min, double max) {
    TConditionNeuron* nodes = conditionLayer->nodes;
    // With no layout, or when SetFlaggedArcs declines, the base class randomises through its own
    // walk.
    if (conditionLayer->inputOf == nullptr ||
        !SetFlaggedArcs(min, max, flags, 0, numArcs,
                        [nodes](int j) -> double& { return nodes[j].centre; })) {
        TBasicConnections::RandomizeWeights(min, max);
    }
}

void TToConditionConnections::IterateArcs2(TIterateObj2& visitor,
                                           TBasicNetwork* network2,
                                           int mask) {
    visitor.Bind(network, network2, from, to);
    // Bind checked that the peer matrix has this matrix's type name, so it is of this class.
    const TToConditionConnections* peer =
        static_cast<const TToConditionConnections*>(visitor.conn2);
    // The peer's nodes are indexed by the same j, so both must have the same number of condition
    // neurons.
    RUVO_CHECK(peer->numArcs == numArcs);
    TConditionNeuron* nodes = conditionLayer->nodes;
    TConditionNeuron* nodes2 = peer->conditionLayer->nodes;
    // The direct loop is tried only with a layout; when it declines, the visitor walk below does
    // the same arcs.
    if (conditionLayer->inputOf != nullptr &&
        PlainStepArcs(
            visitor, flags, 0, numArcs, mask, [nodes](int j) -> double& { return nodes[j].centre; },
            [nodes2](int j) -> double& { return nodes2[j].centre; })) {
        return;
    }
    // weight1 is this network's centre of neuron j, weight2 the peer's.
    VisitAllArcs(visitor, conditionLayer, flags, numArcs, mask, [&](int j) {
        visitor.weight1 = &nodes[j].centre;
        visitor.weight2 = &nodes2[j].centre;
    });
}

void TToConditionConnections::IterateArcs3(TIterateObj3& visitor,
                                           TBasicNetwork* network2,
                                           TBasicNetwork* network3,
                                           int mask) {
    visitor.Bind(network, network2, network3, from, to);
    const TToConditionConnections* peer2 =
        static_cast<const TToConditionConnections*>(visitor.conn2);
    const TToConditionConnections* peer3 =
        static_cast<const TToConditionConnections*>(visitor.conn3);
    // All three networks must agree in size, since nodes2 and nodes3 are indexed by this network's
    // j.
    RUVO_CHECK(peer2->numArcs == numArcs && peer3->numArcs == numArcs);
    TConditionNeuron* nodes = conditionLayer->nodes;
    TConditionNeuron* nodes2 = peer2->conditionLayer->nodes;
    TConditionNeuron* nodes3 = peer3->conditionLayer->nodes;
    if (conditionLayer->inputOf != nullptr &&
        MomentumStepArcs(
            visitor, flags, 0, numArcs, mask, [nodes](int j) -> double& { return nodes[j].centre; },
            [nodes2](int j) -> double& { return nodes2[j].centre; },
            [nodes3](int j) -> double& { return nodes3[j].centre; })) {
        return;
    }
    VisitAllArcs(visitor, conditionLayer, flags, numArcs, mask, [&](int j) {
        visitor.weight1 = &nodes[j].centre;
        visitor.weight2 = &nodes2[j].centre;
        visitor.weight3 = &nodes3[j].centre;
    });
}

const char* TToConditionConnections::GetConnectionsNType() const {
    return "ToConditionConnections";
}

// The flags are keyed by the condition neuron alone, since each has one incoming arc.
char TToConditionConnections::GetFlags(int /*from*/, int t) const {
    RUVO_CHECK(t >= 0 && t < numArcs);
    return static_cast<char>(flags[t]);
}

void TToConditionConnections::SetFlags(int /*from*/, int t, char value) {
    RUVO_CHECK(t >= 0 && t < numArcs);
    flags[t] = static_cast<unsigned char>(value);
}

void TToConditionConnections::Destroy() {
    delete this;
}

// No flags are copied: a centre frozen here is trainable in the copy until its flags are set
// again.
TBasicConnections* TToConditionConnections::Clone(TBasicNetwork* net) const {
    return new TToConditionConnections(net, from, to);
}

void TToConditionConnections::DeleteFromNeuron(int /*index*/) {
    // Always fails: the condition layer's neurons cannot be removed through this matrix.
    RUVO_CHECK(false);
}

void TToConditionConnections::DeleteToNeuron(int /*index*/) {
    RUVO_CHECK(false);
}

}  // namespace ruvo
