#include "NeuralNets/TrainWalks.h"

#include <algorithm>
#include <cstddef>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "NeuralNets/DenseRows.h"
#include "NeuralNets/TConnectedConnections.h"
#include "NeuralNets/TPrunedConnections.h"

namespace ruvo {
namespace walks {

namespace {

// ---------------------------------------------------------------------------------------------
// Dispatch

// The storage of one matrix as the walks see it: the weights row by to-neuron, as one array and
// as row pointers, and the flags laid out alike (null for a fully connected matrix, which has
// none: every arc exists and is trainable). The matrices of one cell in several networks have the
// same shape, which the first view holds.
struct DenseView {
    double* weights = nullptr;
    double* const* weightRows = nullptr;
    const unsigned char* flags = nullptr;
    const unsigned char* const* flagRows = nullptr;
    int numFrom = 0;        // first view only
    int numTo = 0;          // first view only
    std::size_t count = 0;  // n_from * n_to, first view only
};

// The matrix as class C when it is exactly of that class (a subclass may visit differently), else
// null. The type_info objects are compared by address: on the rare platform where one class has
// two of them the answer is null, and the visitor walk is taken.
template <class C>
C* ExactClass(TBasicConnections* conn) {
    return &typeid(*conn) == &typeid(C) ? static_cast<C*>(conn) : nullptr;
}

void SetStorage(TConnectedConnections* conn, DenseView* view) {
    view->weights = conn->array_weights;
    view->weightRows = conn->index_weights;
}

void SetStorage(TPrunedConnections* conn, DenseView* view) {
    view->weights = conn->array_weights;
    view->weightRows = conn->index_weights;
    view->flags = conn->array_masks;
    view->flagRows = conn->index_masks;
}

// Views of first and the other matrices when they are all exactly of first's class C.
template <class C, std::size_t K>
bool ViewsAs(C* first, TBasicConnections* const (&conns)[K], DenseView (&views)[K]) {
    SetStorage(first, &views[0]);
    for (std::size_t i = 1; i < K; ++i) {
        C* conn = ExactClass<C>(conns[i]);
        if (conn == nullptr) {
            return false;
        }
        SetStorage(conn, &views[i]);
    }
    views[0].numFrom = first->NumFrom();
    views[0].numTo = first->NumTo();
    views[0].count = static_cast<std::size_t>(views[0].numFrom) * views[0].numTo;
    return true;
}

// The one dispatcher of every walk: views of the matrices of the same cell in K networks when all
// of them are of exactly one of the two contiguous classes, the same for all; false when the
// visitor must walk them.
template <std::size_t K>
bool DenseViews(TBasicConnections* const (&conns)[K], DenseView (&views)[K]) {
    if (auto* pruned = ExactClass<TPrunedConnections>(conns[0])) {
        return ViewsAs(pruned, conns, views);
    }
    if (auto* full = ExactClass<TConnectedConnections>(conns[0])) {
        return ViewsAs(full, conns, views);
    }
    return false;
}

// An arc passes the training walks' mask (0) when it exists and is trainable.
inline bool Trainable(unsigned char flags) {
    return (flags & FMaskAll) == FMaskAll;
}

using dense::AllFlagsHave;

// Whether every arc of the matrix with these flags exists and is trainable: known from the
// summary, or scanned.
bool AllTrainable(const DenseView& view, Known known) {
    if (view.flags == nullptr) {
        return true;
    }
    if (known != Known::kNothing) {
        return known == Known::kAllTrainable;
    }
    return AllFlagsHave(view.flags, view.count, FMaskAll);
}

// ---------------------------------------------------------------------------------------------
// Loops
//
// A prunable matrix whose arcs are all trainable is walked without flag tests; otherwise each
// arc's flags are tested and the stores are selects (the old value for a skipped arc), so the
// loops carry no branch and no call per arc. The arrays of the networks are distinct, which the
// restrict qualifiers tell the vectoriser.

// e_f += w * e_t; g += e_t * y_f over every arc of one matrix, all trainable. Every e_f receives
// its terms in row order, as in the visitor walk; four rows are taken in one pass over the
// from-neurons, so each e_f is loaded and stored once per four rows instead of once per row. Each
// element sees the same operations in the same order, so the digits are the same.
void ErrorsAndDeltasAllTrainable(double* const* weights,
                                 double* const* gradients,
                                 const double* __restrict actsFrom,
                                 double* __restrict errorsFrom,
                                 const double* __restrict errorsTo,
                                 int nFrom,
                                 int nTo) {
    int t = 0;
    for (; t + 4 <= nTo; t += 4) {
        const double s0 = errorsTo[t];
        const double s1 = errorsTo[t + 1];
        const double s2 = errorsTo[t + 2];
        const double s3 = errorsTo[t + 3];
        const double* __restrict w0 = weights[t];
        const double* __restrict w1 = weights[t + 1];
        const double* __restrict w2 = weights[t + 2];
        const double* __restrict w3 = weights[t + 3];
        double* __restrict g0 = gradients[t];
        double* __restrict g1 = gradients[t + 1];
        double* __restrict g2 = gradients[t + 2];
        double* __restrict g3 = gradients[t + 3];
        int f = 0;
#if defined(__SSE2__)
        // Two from-neurons per step; a lane of a packed multiply or add is the scalar operation.
        const __m128d v0 = _mm_set1_pd(s0);
        const __m128d v1 = _mm_set1_pd(s1);
        const __m128d v2 = _mm_set1_pd(s2);
        const __m128d v3 = _mm_set1_pd(s3);
        for (; f + 2 <= nFrom; f += 2) {
            const __m128d y = _mm_loadu_pd(actsFrom + f);
            __m128d e = _mm_loadu_pd(errorsFrom + f);
            e = _mm_add_pd(e, _mm_mul_pd(_mm_loadu_pd(w0 + f), v0));
            e = _mm_add_pd(e, _mm_mul_pd(_mm_loadu_pd(w1 + f), v1));
            e = _mm_add_pd(e, _mm_mul_pd(_mm_loadu_pd(w2 + f), v2));
            e = _mm_add_pd(e, _mm_mul_pd(_mm_loadu_pd(w3 + f), v3));
            _mm_storeu_pd(errorsFrom + f, e);
            _mm_storeu_pd(g0 + f, _mm_add_pd(_mm_loadu_pd(g0 + f), _mm_mul_pd(v0, y)));
            _mm_storeu_pd(g1 + f, _mm_add_pd(_mm_loadu_pd(g1 + f), _mm_mul_pd(v1, y)));
            _mm_storeu_pd(g2 + f, _mm_add_pd(_mm_loadu_pd(g2 + f), _mm_mul_pd(v2, y)));
            _mm_storeu_pd(g3 + f, _mm_add_pd(_mm_loadu_pd(g3 + f), _mm_mul_pd(v3, y)));
        }
#endif
        for (; f < nFrom; ++f) {
            const double y = actsFrom[f];
            double e = errorsFrom[f];
            e += w0[f] * s0;
            e += w1[f] * s1;
            e += w2[f] * s2;
            e += w3[f] * s3;
            errorsFrom[f] = e;
            g0[f] += s0 * y;
            g1[f] += s1 * y;
            g2[f] += s2 * y;
            g3[f] += s3 * y;
        }
    }
    for (; t < nTo; ++t) {
        const double errorTo = errorsTo[t];
        const double* __restrict w = weights[t];
        double* __restrict g = gradients[t];
        for (int f = 0; f < nFrom; ++f) {
            errorsFrom[f] += w[f] * errorTo;
            g[f] += errorTo * actsFrom[f];
        }
    }
}

// The same where flags is not null: only arcs that exist and are trainable take part; the stores
// are selects, the old value for a skipped arc.
void ErrorsAndDeltasRows(double* const* weights,
                         const unsigned char* const* flags,
                         double* const* gradients,
                         const double* __restrict actsFrom,
                         double* __restrict errorsFrom,
                         const double* __restrict errorsTo,
                         int nFrom,
                         int nTo) {
    if (flags == nullptr) {
        ErrorsAndDeltasAllTrainable(weights, gradients, actsFrom, errorsFrom, errorsTo, nFrom, nTo);
        return;
    }
    for (int t = 0; t < nTo; ++t) {
        const double errorTo = errorsTo[t];
        const double* __restrict w = weights[t];
        double* __restrict g = gradients[t];
        const unsigned char* __restrict m = flags[t];
        for (int f = 0; f < nFrom; ++f) {
            const bool on = Trainable(m[f]);
            const double e = errorsFrom[f] + w[f] * errorTo;
            const double d = g[f] + errorTo * actsFrom[f];
            errorsFrom[f] = on ? e : errorsFrom[f];
            g[f] = on ? d : g[f];
        }
    }
}

// The two steps run over a matrix's weights as one array (the rows are contiguous, and each
// weight's step is independent of every other), without the per-row loop overhead.

// w -= learningRate * g. flags may be null (every arc trainable).
void PlainStepLoop(double* __restrict w,
                   const unsigned char* __restrict flags,
                   const double* __restrict g,
                   double learningRate,
                   std::size_t count) {
    if (flags == nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            w[i] -= learningRate * g[i];
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double stepped = w[i] - learningRate * g[i];
        w[i] = Trainable(flags[i]) ? stepped : w[i];
    }
}

// delta = -learningRate * g + momentum * d; d = delta; w += delta.
void MomentumStepLoop(double* __restrict w,
                      const unsigned char* __restrict flags,
                      const double* __restrict g,
                      double* __restrict d,
                      double learningRate,
                      double momentum,
                      std::size_t count) {
    if (flags == nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            const double delta = -learningRate * g[i] + momentum * d[i];
            d[i] = delta;
            w[i] += delta;
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const bool on = Trainable(flags[i]);
        const double delta = -learningRate * g[i] + momentum * d[i];
        const double stepped = w[i] + delta;
        d[i] = on ? delta : d[i];
        w[i] = on ? stepped : w[i];
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Walks

void SummariseFlags(TBasicNetwork* network,
                    TBasicNetwork* errorNet,
                    std::vector<unsigned char>* summary) {
    const int n = network->numLayers;
    summary->assign(static_cast<std::size_t>(n) * n, 0);
    for (int to = 0; to < n; ++to) {
        for (int from = 0; from < n; ++from) {
            TBasicConnections* const conns[2] = {network->priv_conns_index[to][from],
                                                 errorNet->priv_conns_index[to][from]};
            DenseView views[2];
            if (!DenseViews(conns, views) || views[0].flags == nullptr) {
                continue;  // only prunable matrices have flags to summarise
            }
            unsigned char bits = kSummaryTaken;
            if (AllFlagsHave(views[0].flags, views[0].count, FMaskAll)) {
                bits |= kNetworkAllTrainable;
            }
            if (AllFlagsHave(views[1].flags, views[0].count, FMaskTrainable)) {
                bits |= kErrorNetAllTrainable;
            }
            (*summary)[static_cast<std::size_t>(to) * n + from] = bits;
        }
    }
}

Known KnownOf(const std::vector<unsigned char>& summary, int cell, unsigned char bit) {
    if (summary.empty() || (summary[cell] & kSummaryTaken) == 0) {
        return Known::kNothing;
    }
    return (summary[cell] & bit) != 0 ? Known::kAllTrainable : Known::kNotAllTrainable;
}

bool ErrorsAndDeltas(TBasicNetwork* n, TBasicNetwork* e, int from, int to, Known known) {
    TBasicConnections* const conns[2] = {n->priv_conns_index[to][from],
                                         e->priv_conns_index[to][from]};
    DenseView views[2];
    if (!DenseViews(conns, views)) {
        return false;
    }
    const DenseView& w = views[0];
    ErrorsAndDeltasRows(w.weightRows, AllTrainable(w, known) ? nullptr : w.flagRows,
                        views[1].weightRows, n->layers[from]->activations,
                        e->layers[from]->activations, e->layers[to]->activations, w.numFrom,
                        w.numTo);
    return true;
}

bool PlainStep(TBasicConnections* weights,
               TBasicConnections* gradients,
               double learningRate,
               Known known) {
    TBasicConnections* const conns[2] = {weights, gradients};
    DenseView views[2];
    if (!DenseViews(conns, views)) {
        return false;
    }
    const DenseView& w = views[0];
    PlainStepLoop(w.weights, AllTrainable(w, known) ? nullptr : w.flags, views[1].weights,
                  learningRate, w.count);
    return true;
}

bool MomentumStep(TBasicConnections* weights,
                  TBasicConnections* gradients,
                  TBasicConnections* changes,
                  double learningRate,
                  double momentum,
                  Known known) {
    TBasicConnections* const conns[3] = {weights, gradients, changes};
    DenseView views[3];
    if (!DenseViews(conns, views)) {
        return false;
    }
    const DenseView& w = views[0];
    MomentumStepLoop(w.weights, AllTrainable(w, known) ? nullptr : w.flags, views[1].weights,
                     views[2].weights, learningRate, momentum, w.count);
    return true;
}

void ClearGradients(TBasicNetwork* errorNet, const std::vector<unsigned char>& summary) {
    const int n = errorNet->numLayers;
    for (int from = 0; from < n; ++from) {
        for (int to = 0; to < n; ++to) {
            TBasicConnections* const conns[1] = {errorNet->priv_conns_index[to][from]};
            DenseView views[1];
            if (!DenseViews(conns, views)) {
                conns[0]->RandomizeWeights(0.0, 0.0);
                continue;
            }
            const DenseView& g = views[0];
            const Known known = KnownOf(summary, to * n + from, kErrorNetAllTrainable);
            const bool allTrainable =
                g.flags == nullptr ||
                (known == Known::kNothing ? AllFlagsHave(g.flags, g.count, FMaskTrainable)
                                          : known == Known::kAllTrainable);
            if (allTrainable) {
                std::fill(g.weights, g.weights + g.count, 0.0);
            } else {
                for (std::size_t i = 0; i < g.count; ++i) {
                    g.weights[i] = (g.flags[i] & FMaskTrainable) != 0 ? 0.0 : g.weights[i];
                }
            }
        }
    }
}

}  // namespace walks
}  // namespace ruvo
