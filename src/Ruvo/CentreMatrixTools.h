#ifndef RUVO_RUVO_CENTREMATRIXTOOLS_H
#define RUVO_RUVO_CENTREMATRIXTOOLS_H

// What the two centre matrices (TToConditionConnections, TToOutputConnections) share: finding
// their layers, and the walk over their arcs. In both, the k-th arc has its own flags byte
// flags[k] and its own centre; they differ only in which end of the arc k numbers and where the
// centre is stored.

#include <typeinfo>

#include "NeuralNets/TBasicConnections.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TTrainModule.h"

namespace ruvo {

// The network's layer `index`, or null when there is no such layer (yet).
inline TBasicLayer* LayerAt(const TBasicNetwork* network, int index) {
    if (network == nullptr || network->layers == nullptr || index < 0 ||
        index >= network->numLayers) {
        return nullptr;
    }
    return network->layers[index];
}

// For k = begin ... end - 1, ascending, whose flags byte passes the mask test: setArc(k) stores
// the arc's neuron indices and weight pointers in the visitor, then the arc's trainable bit is
// stored and the visitor is shown the arc. Visitor is TIterateObj, TIterateObj2 or TIterateObj3.
// Inlined, so that the walk costs one flags test and one Visit per arc.
template <class Visitor, class SetArc>
inline void VisitFlaggedArcs(
    Visitor& visitor, const unsigned char* flags, int begin, int end, int mask, SetArc setArc) {
    for (int k = begin; k < end; ++k) {
        if (!PassesMask(flags[k], mask)) {
            continue;
        }
        setArc(k);
        visitor.trainable = (flags[k] & FMaskTrainable) != 0 ? 1 : 0;
        visitor.Visit();
    }
}

// The training module's weight steps without a call per arc: when visitor is exactly the plain
// step (TIterateObj2Update) or the momentum step (TIterateObj3UpdateMomentum), every arc k =
// begin ... end - 1 that passes the mask test takes the visitor's own operation on its centres
// w(k), g(k) (and d(k)), ascending, and the answer is true. The visitor's arc fields are left as
// they were (no caller of a step reads them). Any other visitor, a subclass of these included
// (which may visit differently), gets false and is then shown the arcs one by one.
template <class W, class G>
inline bool PlainStepArcs(
    TIterateObj2& visitor, const unsigned char* flags, int begin, int end, int mask, W w, G g) {
    if (typeid(visitor) != typeid(TIterateObj2Update)) {
        return false;
    }
    const double learningRate = static_cast<TIterateObj2Update&>(visitor).learningRate;
    for (int k = begin; k < end; ++k) {
        if (PassesMask(flags[k], mask)) {
            w(k) -= learningRate * g(k);
        }
    }
    return true;
}

template <class W, class G, class D>
inline bool MomentumStepArcs(TIterateObj3& visitor,
                             const unsigned char* flags,
                             int begin,
                             int end,
                             int mask,
                             W w,
                             G g,
                             D d) {
    if (typeid(visitor) != typeid(TIterateObj3UpdateMomentum)) {
        return false;
    }
    const auto& step = static_cast<TIterateObj3UpdateMomentum&>(visitor);
    const double learningRate = step.learningRate;
    const double momentum = step.momentum;
    for (int k = begin; k < end; ++k) {
        if (PassesMask(flags[k], mask)) {
            const double delta = -learningRate * g(k) + momentum * d(k);
            d(k) = delta;
            w(k) += delta;
        }
    }
    return true;
}

// RandomizeWeights(min, max) of a centre matrix when min and max are the same bound (as in the
// clear of the gradients before every pattern): every arc k = begin ... end - 1 with FMaskAll
// gets min, as the randomising visitor gives it, without a draw or a call per arc. False when
// the bounds differ and the visitor must draw.
template <class W>
inline bool SetFlaggedArcs(
    double min, double max, const unsigned char* flags, int begin, int end, W w) {
    if (!RandomBoundsEqual(min, max)) {
        return false;
    }
    for (int k = begin; k < end; ++k) {
        if (PassesMask(flags[k], 0)) {
            w(k) = min;
        }
    }
    return true;
}

}  // namespace ruvo

#endif
