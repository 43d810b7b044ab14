/*
 * Holds the output membership-function centres, one per action neuron, in an owned array beside an
 * owned flags byte each, and exposes them as the weights of arcs (a, outputOf[a]) from the action
 * layer to the defuzzify layer. TRuvoOutputLayer::Recall reads this centres array directly when it
 * defuzzifies. Arcs come from the output layer's outputOf and mfPerOutput, and walks stop at the
 * smaller of the action layer's size and totalMFs. A fresh matrix spaces its centres evenly when
 * the layout allows it, else leaves them at 0. The bulk step walks try a direct-loop helper first
 * and fall back to a per-arc visitor walk.
 */
#include "Ruvo/TToOutputConnections.h"

#include <memory>

#include "KQmessage/Check.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/TBasicNetwork.h"
#include "Ruvo/CentreMatrixTools.h"
#include "Ruvo/TRuvoOutputLayer.h"

namespace ruvo {

namespace {

// True when the output layer's layout describes exactly numArcs action neurons, each output with
// at least two functions, so the centres can be spaced.
bool LayoutFits(const TRuvoOutputLayer* layer, int numArcs) {
    // Without a layout, or with a count unlike the action layer's size, ResetCentres' checks could
    // not hold.
    if (layer->mfPerOutput == nullptr || layer->totalMFs != numArcs) {
        return false;
    }
    for (int o = 0; o < layer->numNeurons; ++o) {
        // An output with fewer than two functions would fail the k >= 2 check in ResetCentres.
        if (layer->mfPerOutput[o] < 2) {
            return false;
        }
    }
    return true;
}

}  // namespace

TToOutputConnections::TToOutputConnections(TBasicNetwork* net, int fromLayer, int toLayer)
    : TBasicConnections(net, fromLayer, toLayer),
      outputLayer(dynamic_cast<TRuvoOutputLayer*>(LayerAt(net, toLayer))),
      centres(nullptr),
      flags(nullptr),
      numArcs(0) {
    const TBasicLayer* actions = LayerAt(net, fromLayer);
    // A null from LayerAt or a `to` layer of another class raises TException before anything is
    // allocated.
    if (outputLayer == nullptr || actions == nullptr) {
        throw TException("ToOutputConnections need an action layer and a defuzzify layer",
                         "Bad Parameter", "TToOutputConnections::TToOutputConnections", nullptr);
    }
    // Sized by the action layer, not totalMFs; where the two differ, only the first ArcsOfLayout()
    // action neurons have arcs.
    numArcs = actions->numNeurons;
    // Value-initialised, so the centres are 0 when the layout does not fit; the unique_ptr frees
    // them if allocating flags throws.
    std::unique_ptr<double[]> newCentres(new double[numArcs]());
    flags = new unsigned char[numArcs];
    centres = newCentres.release();
    for (int a = 0; a < numArcs; ++a) {
        flags[a] = FMaskAll;
    }
    // Until the creator sets them, the centres are evenly spaced as ResetCentres gives them.
    if (LayoutFits(outputLayer, numArcs)) {
        ResetCentres();
    }
}

TToOutputConnections::~TToOutputConnections() {
    delete[] centres;
    delete[] flags;
}

bool TToOutputConnections::IsConnected() const {
    return true;
}

double* TToOutputConnections::GetWeight(int f, int /*to*/) {
    // The centre is found by the action neuron alone; `to` is not read, since each action neuron
    // feeds one output.
    RUVO_CHECK(f >= 0 && f < numArcs);
    return &centres[f];
}

bool TToOutputConnections::IsValid(int f, int t) const {
    // f < totalMFs keeps outputOf in range. With outputOf = {0, 0, 0, 1, 1}: IsValid(3, 1) is
    // true, IsValid(3, 0) false.
    return f >= 0 && f < numArcs && f < outputLayer->totalMFs && outputLayer->outputOf != nullptr &&
           t >= 0 && t < outputLayer->numNeurons && outputLayer->outputOf[f] == t;
}

bool TToOutputConnections::IsTrainable(int f, int t) const {
    return IsValid(f, t) && (flags[f] & FMaskTrainable) != 0;
}

// The arcs are fixed by the output layer's layout, so nothing is pruned or added.
void TToOutputConnections::PruneWeight(int /*from*/, int /*to*/) {}

void TToOutputConnections::AddWeight(int /*from*/, int /*to*/) {}

void TToOutputConnections::UnfreezeWeight(int f, int t) {
    SetFlags(f, t, FMaskAll);
}

// Only the trainable bit is cleared, so IsTrainable then gives false while IsValid still holds.
void TToOutputConnections::FreezeWeight(int f, int t) {
    SetFlags(f, t, FMaskExists);
}

// Every walk visits arc (a, outputOf[a]) for some action neurons a: the per-arc work is one flags
// test and one Visit. Action neurons beyond the output layer's layout have no arc.

namespace {

// Shows the visitor the arcs (a, outputOf[a]) of the action neurons a of the layout, ascending,
// that pass the mask test; centres(a) stores the weight pointers of arc a. No arcs while the
// layer has no layout.
template <class Visitor, class Centres>
void VisitAllArcs(Visitor& visitor,
                  const TRuvoOutputLayer* layer,
                  const unsigned char* flags,
                  int numArcs,
                  int mask,
                  Centres centres) {
    const int* outputOf = layer->outputOf;
    if (outputOf == nullptr) {
        return;
    }
    // With numArcs 6 and totalMFs 5, action neuron 5 gets no arc.
    const int count = numArcs < layer->totalMFs ? numArcs : layer->totalMFs;
    VisitFlaggedArcs(visitor, flags, 0, count, mask, [&](int a) {
        visitor.fromNeuron = a;
        visitor.toNeuron = outputOf[a];
        centres(a);
    });
}

}  // namespace

void TToOutputConnections::IterateInArcs(TIterateObj& visitor, int t, int mask) {
    // Bind runs before the range tests, so the visitor is bound even when nothing is visited.
    visitor.Bind(network->layers[from], network->layers[to]);
    if (t < 0 || t >= outputLayer->numNeurons || outputLayer->mfPerOutput == nullptr) {
        return;
    }
    const int first = outputLayer->FirstMFOfOutput(t);
    // Output t's functions are consecutive from first; end is clamped to numArcs so flags and
    // centres stay in range.
    const int end = first + outputLayer->mfPerOutput[t];
    VisitFlaggedArcs(visitor, flags, first, end < numArcs ? end : numArcs, mask, [&](int a) {
        visitor.fromNeuron = a;
        visitor.toNeuron = t;
        visitor.weight = &centres[a];
    });
}

void TToOutputConnections::IterateOutArcs(TIterateObj& visitor, int f, int mask) {
    visitor.Bind(network->layers[from], network->layers[to]);
    if (f < 0 || f >= numArcs || f >= outputLayer->totalMFs || outputLayer->outputOf == nullptr) {
        return;
    }
    // An action neuron has a single outgoing arc, to the output given by outputOf.
    const int t = outputLayer->outputOf[f];
    VisitFlaggedArcs(visitor, flags, f, f + 1, mask, [&](int a) {
        visitor.fromNeuron = a;
        visitor.toNeuron = t;
        visitor.weight = &centres[a];
    });
}

void TToOutputConnections::IterateArcs(TIterateObj& visitor, int mask) {
    visitor.Bind(network->layers[from], network->layers[to]);
    VisitAllArcs(visitor, outputLayer, flags, numArcs, mask,
                 [&](int a) { visitor.weight = &centres[a]; });
}

void TToOutputConnections::RandomizeWeights(double min, double max) {
    // Only the arcs of the layout are offered to the direct setter; with no layout, or when it
    // declines, the base class randomises through its walk.
    if (outputLayer->outputOf == nullptr ||
        !SetFlaggedArcs(min, max, flags, 0, ArcsOfLayout(),
                        [this](int a) -> double& { return centres[a]; })) {
        TBasicConnections::RandomizeWeights(min, max);
    }
}

int TToOutputConnections::ArcsOfLayout() const {
    // The number of action neurons that have an arc: the smaller of the action layer's size and
    // totalMFs.
    return numArcs < outputLayer->totalMFs ? numArcs : outputLayer->totalMFs;
}

void TToOutputConnections::IterateArcs2(TIterateObj2& visitor, TBasicNetwork* network2, int mask) {
    visitor.Bind(network, network2, from, to);
    // Bind checked that the peer matrix has this matrix's type name, so it is of this class.
    TToOutputConnections* peer = static_cast<TToOutputConnections*>(visitor.conn2);
    // The peer's centres are indexed by this matrix's a, so both must have the same size.
    RUVO_CHECK(peer->numArcs == numArcs);
    double* centres2 = peer->centres;
    // The direct loop is tried only with a layout; when it declines, the visitor walk below covers
    // the same arcs.
    if (outputLayer->outputOf != nullptr &&
        PlainStepArcs(
            visitor, flags, 0, ArcsOfLayout(), mask,
            [this](int a) -> double& { return centres[a]; },
            [centres2](int a) -> double& { return centres2[a]; })) {
        return;
    }
    VisitAllArcs(visitor, outputLayer, flags, numArcs, mask, [&](int a) {
        visitor.weight1 = &centres[a];
        visitor.weight2 = &peer->centres[a];
    });
}

void TToOutputConnections::IterateArcs3(TIterateObj3& visitor,
                                        TBasicNetwork* network2,
                                        TBasicNetwork* network3,
                                        int mask) {
    visitor.Bind(network, network2, network3, from, to);
    TToOutputConnections* peer2 = static_cast<TToOutputConnections*>(visitor.conn2);
    TToOutputConnections* peer3 = static_cast<TToOutputConnections*>(visitor.conn3);
    // All three arrays are indexed by this matrix's a, so the sizes must agree.
    RUVO_CHECK(peer2->numArcs == numArcs && peer3->numArcs == numArcs);
    double* centres2 = peer2->centres;
    double* centres3 = peer3->centres;
    if (outputLayer->outputOf != nullptr &&
        MomentumStepArcs(
            visitor, flags, 0, ArcsOfLayout(), mask,
            [this](int a) -> double& { return centres[a]; },
            [centres2](int a) -> double& { return centres2[a]; },
            [centres3](int a) -> double& { return centres3[a]; })) {
        return;
    }
    VisitAllArcs(visitor, outputLayer, flags, numArcs, mask, [&](int a) {
        visitor.weight1 = &centres[a];
        visitor.weight2 = &peer2->centres[a];
        visitor.weight3 = &peer3->centres[a];
    });
}

const char* TToOutputConnections::GetConnectionsNType() const {
    return "ToOutputConnections";
}

// The flags are keyed by action neuron alone, as the centres are.
char TToOutputConnections::GetFlags(int f, int /*to*/) const {
    RUVO_CHECK(f >= 0 && f < numArcs);
    return static_cast<char>(flags[f]);
}

void TToOutputConnections::SetFlags(int f, int /*to*/, char value) {
    RUVO_CHECK(f >= 0 && f < numArcs);
    flags[f] = static_cast<unsigned char>(value);
}

void TToOutputConnections::Destroy() {
    delete this;
}

TBasicConnections* TToOutputConnections::Clone(TBasicNetwork* net) const {
    // The new matrix may space its centres from net's layout; the loop below replaces them with
    // this matrix's values. Flags are not copied and restart at FMaskAll.
    std::unique_ptr<TToOutputConnections> copy(new TToOutputConnections(net, from, to));
    // The copy's action layer must have this one's size, or the copy loop would leave its array.
    RUVO_CHECK(copy->numArcs == numArcs);
    for (int a = 0; a < numArcs; ++a) {
        copy->centres[a] = centres[a];
    }
    return copy.release();
}

void TToOutputConnections::DeleteFromNeuron(int /*index*/) {
    // Always fails: neurons cannot be removed through this matrix.
    RUVO_CHECK(false);
}

void TToOutputConnections::DeleteToNeuron(int /*index*/) {
    RUVO_CHECK(false);
}

void TToOutputConnections::ResetCentres() {
    // Each output's k centres are 0, s / (k - 1) for the inner ones, then 1: k = 4 gives 0, 1/3,
    // 2/3, 1; k = 2 gives 0 and 1, the inner loop being empty.
    RUVO_CHECK(outputLayer->mfPerOutput != nullptr || outputLayer->numNeurons == 0);
    RUVO_CHECK(outputLayer->totalMFs == numArcs);
    int first = 0;
    for (int o = 0; o < outputLayer->numNeurons; ++o) {
        const int k = outputLayer->mfPerOutput[o];
        RUVO_CHECK_TEXT(k >= 2, "NdxMF >= 2");
        centres[first] = 0.0;
        for (int s = 1; s <= k - 2; ++s) {
            centres[first + s] = static_cast<double>(s) / (k - 1);
        }
        centres[first + k - 1] = 1.0;
        first += k;
    }
}

}  // namespace ruvo
