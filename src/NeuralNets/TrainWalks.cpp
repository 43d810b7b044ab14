#include "NeuralNets/TrainWalks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// Lanes
//
// The loops are written once over a lane type: Pair takes two adjacent arcs in an SSE2 register,
// where a lane of a packed multiply or add is the scalar operation, and Single takes one arc.
// Where an arc is skipped the stores are selects (the old value for a skipped arc), built from
// bit masks, so the loops carry no branch per arc: with a few arcs pruned or frozen at random, a
// branch per arc would be mispredicted at every one of them.

// The columns are taken in strips of this many, one bit per column in a 64-bit word.
constexpr int kStrip = 64;

using dense::FlagBits;

struct Single {
    using V = double;
    using M = bool;
    static constexpr int kWidth = 1;
    static V Load(const double* p) { return *p; }
    static void Store(double* p, V v) { *p = v; }
    static V Splat(double x) { return x; }
    static V Add(V a, V b) { return a + b; }
    static V Sub(V a, V b) { return a - b; }
    static V Mul(V a, V b) { return a * b; }
    static V Zero() { return 0.0; }
    // The mask of the column at bit i of bits.
    static M Mask(std::uint64_t bits, int i) { return ((bits >> i) & 1) != 0; }
    static V Select(M m, V on, V off) { return m ? on : off; }
};

#if defined(__SSE2__)
using dense::kPairMasks;

struct Pair {
    using V = __m128d;
    using M = __m128d;
    static constexpr int kWidth = 2;
    static V Load(const double* p) { return _mm_loadu_pd(p); }
    static void Store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V Splat(double x) { return _mm_set1_pd(x); }
    static V Add(V a, V b) { return _mm_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V Zero() { return _mm_setzero_pd(); }
    static M Mask(std::uint64_t bits, int i) {
        return _mm_load_pd(reinterpret_cast<const double*>(kPairMasks[(bits >> i) & 3]));
    }
    static V Select(M m, V on, V off) {
        return _mm_or_pd(_mm_and_pd(m, on), _mm_andnot_pd(m, off));
    }
};
#endif

// How a walk takes the gradients: g += e_t * y_f; or, their clear deferred to the walk, g = 0.0 +
// e_t * y_f stored, or not stored.
enum class GradientKind { kAccumulate, kFresh, kFreshUnstored };

// The weight step that follows the gradient of an arc: none, w -= learningRate * g, or
// delta = -learningRate * g + momentum * d; d = delta; w += delta.
enum class StepKind { kNone, kPlain, kMomentum };

template <class L>
struct Rates {
    explicit Rates(const StepRates& rates)
        : learningRate(L::Splat(rates.learningRate)),
          negativeRate(L::Splat(-rates.learningRate)),
          momentum(L::Splat(rates.momentum)) {}
    typename L::V learningRate;
    typename L::V negativeRate;
    typename L::V momentum;
};

// The step of the arcs at w, g, d (d unused for the plain step) whose gradients are now gNew; only
// where m is set when kFlags.
template <class L, bool kFlags, StepKind kStep>
inline void StepArcs(
    double* w, double* d, typename L::V gNew, typename L::M m, const Rates<L>& rates) {
    using V = typename L::V;
    if (kStep == StepKind::kNone) {
        return;
    }
    const V wOld = L::Load(w);
    if (kStep == StepKind::kPlain) {
        const V stepped = L::Sub(wOld, L::Mul(rates.learningRate, gNew));
        L::Store(w, kFlags ? L::Select(m, stepped, wOld) : stepped);
        return;
    }
    const V dOld = L::Load(d);
    const V delta = L::Add(L::Mul(rates.negativeRate, gNew), L::Mul(rates.momentum, dOld));
    const V stepped = L::Add(wOld, delta);
    L::Store(d, kFlags ? L::Select(m, delta, dOld) : delta);
    L::Store(w, kFlags ? L::Select(m, stepped, wOld) : stepped);
}

// e_f += w * e_t; g += e_t * y_f, then the step, for the columns at f of R rows whose weights,
// gradients and changes start at w[r], g[r], d[r] and whose error signals are s[r]; every e_f
// receives its terms in row order (without kSignals no e_f is read or written). With kFlags only
// the arcs whose bit (bit of bits[r]) is set.
// With kGradient kFresh or kFreshUnstored the gradients of the arcs taken are known to be +0.0
// (cleared for this pattern) and are not read: g = 0.0 + e_t * y_f; kFreshUnstored does not store
// them either (only the step uses them).
template <class L, bool kFlags, StepKind kStep, GradientKind kGradient, bool kSignals, int R>
inline void BlockColumns(double* const (&w)[R],
                         double* const (&g)[R],
                         double* const (&d)[R],
                         const typename L::V (&s)[R],
                         const std::uint64_t (&bits)[R],
                         int f,
                         int bit,
                         const double* __restrict actsFrom,
                         double* __restrict errorsFrom,
                         const Rates<L>& rates) {
    using V = typename L::V;
    const V y = L::Load(actsFrom + f);
    V e = kSignals ? L::Load(errorsFrom + f) : L::Zero();
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        const V wv = kSignals ? L::Load(w[r] + f) : L::Zero();
        constexpr bool kFresh = kGradient != GradientKind::kAccumulate;
        const V gv = kFresh && !kFlags ? L::Zero() : L::Load(g[r] + f);
        const V eOn = L::Add(e, L::Mul(wv, s[r]));
        const V gOn = L::Add(kFresh ? L::Zero() : gv, L::Mul(s[r], y));
        typename L::M m{};
        if (kFlags) {
            m = L::Mask(bits[r], bit);
            e = L::Select(m, eOn, e);
        } else {
            e = eOn;
        }
        const V gNew = kFlags ? L::Select(m, gOn, gv) : gOn;
        if (kGradient != GradientKind::kFreshUnstored) {
            L::Store(g[r] + f, gNew);
        }
        StepArcs<L, kFlags, kStep>(w[r] + f, kStep == StepKind::kMomentum ? d[r] + f : nullptr,
                                   gNew, m, rates);
    }
    if (kSignals) {
        L::Store(errorsFrom + f, e);
    }
}

// Bit 2k is set when column 2k or 2k + 1 of the n columns (n even, n <= 64) is not set in on.
inline std::uint64_t PairsNotAllOn(std::uint64_t on, int n) {
    const std::uint64_t columns = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const std::uint64_t off = ~on & columns;
    return (off | (off >> 1)) & 0x5555555555555555u;
}

// The R rows starting at row t, over every column, strip by strip. With kFlags the column pairs
// where every row's arcs are trainable (nearly all when a few arcs are fixed) take the loop
// without flags, and only the others select arc by arc.
template <bool kFlags, StepKind kStep, GradientKind kGradient, bool kSignals, int R>
inline void BlockRows(const DenseView (&views)[3],
                      int t,
                      const double* __restrict actsFrom,
                      double* __restrict errorsFrom,
                      const double* __restrict errorsTo,
                      const StepRates& stepRates) {
    const int nFrom = views[0].numFrom;
    double* w[R];
    double* g[R];
    double* d[R];
    double s[R];
    std::uint64_t bits[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        w[r] = views[0].weightRows[t + r];
        g[r] = views[1].weightRows[t + r];
        d[r] = kStep == StepKind::kMomentum ? views[2].weightRows[t + r] : nullptr;
        s[r] = errorsTo[t + r];
        bits[r] = ~std::uint64_t{0};
    }
#if defined(__SSE2__)
    const Rates<Pair> pairRates(stepRates);
    __m128d sPair[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        sPair[r] = Pair::Splat(s[r]);
    }
#endif
    const Rates<Single> singleRates(stepRates);
    for (int start = 0; start < nFrom; start += kStrip) {
        const int end = std::min(nFrom, start + kStrip);
        std::uint64_t allOn = ~std::uint64_t{0};
        if (kFlags) {
#pragma GCC unroll 4
            for (int r = 0; r < R; ++r) {
                bits[r] = FlagBits(views[0].flagRows[t + r] + start, end - start, FMaskAll);
                allOn &= bits[r];
            }
        }
        int f = start;
#if defined(__SSE2__)
        const int pairsEnd = start + ((end - start) & ~1);
        std::uint64_t mixed = kFlags ? PairsNotAllOn(allOn, pairsEnd - start) : 0;
        for (;;) {
            const int next = mixed == 0 ? pairsEnd : start + __builtin_ctzll(mixed);
            for (; f < next; f += 2) {
                BlockColumns<Pair, false, kStep, kGradient, kSignals, R>(
                    w, g, d, sPair, bits, f, 0, actsFrom, errorsFrom, pairRates);
            }
            if (next == pairsEnd) {
                break;
            }
            BlockColumns<Pair, true, kStep, kGradient, kSignals, R>(
                w, g, d, sPair, bits, f, f - start, actsFrom, errorsFrom, pairRates);
            f += 2;
            mixed &= mixed - 1;
        }
#endif
        for (; f < end; ++f) {
            BlockColumns<Single, kFlags, kStep, kGradient, kSignals, R>(
                w, g, d, s, bits, f, f - start, actsFrom, errorsFrom, singleRates);
        }
    }
}

// Every row of the matrix, four at a time and the last one to three together: each e_f is loaded
// and stored once per block of rows instead of once per row, and receives the same terms in the
// same order.
template <bool kFlags, StepKind kStep, GradientKind kGradient, bool kSignals>
void ErrorsAndDeltasRows(const DenseView (&views)[3],
                         const double* __restrict actsFrom,
                         double* __restrict errorsFrom,
                         const double* __restrict errorsTo,
                         const StepRates& rates) {
    const int nTo = views[0].numTo;
    int t = 0;
    for (; t + 4 <= nTo; t += 4) {
        BlockRows<kFlags, kStep, kGradient, kSignals, 4>(views, t, actsFrom, errorsFrom, errorsTo,
                                                         rates);
    }
    // The last one to three rows in one block too.
    switch (nTo - t) {
        case 3:
            BlockRows<kFlags, kStep, kGradient, kSignals, 3>(views, t, actsFrom, errorsFrom,
                                                             errorsTo, rates);
            break;
        case 2:
            BlockRows<kFlags, kStep, kGradient, kSignals, 2>(views, t, actsFrom, errorsFrom,
                                                             errorsTo, rates);
            break;
        case 1:
            BlockRows<kFlags, kStep, kGradient, kSignals, 1>(views, t, actsFrom, errorsFrom,
                                                             errorsTo, rates);
            break;
        default:
            break;
    }
}

// The walk of ErrorsAndDeltasRows over the taken arcs alone, one at a time: rows ascending, the
// columns of each ascending, every arc with the operations of BlockColumns without flags. Every
// e_f receives the terms of its taken arcs in row order, as there.
template <StepKind kStep, GradientKind kGradient, bool kSignals>
void ErrorsAndDeltasListed(const DenseView (&views)[3],
                           const TakenArcs& taken,
                           const double* __restrict actsFrom,
                           double* __restrict errorsFrom,
                           const double* __restrict errorsTo,
                           const StepRates& stepRates) {
    const Rates<Single> rates(stepRates);
#if defined(__SSE2__)
    const Rates<Pair> pairRates(stepRates);
#endif
    const std::uint64_t bits[1] = {0};
    const std::uint32_t* start = taken.start.data();
    const std::uint32_t* pairs = taken.pairs.data();
    const std::uint32_t* columns = taken.columns.data();
    const int nTo = views[0].numTo;
    for (int t = 0; t < nTo; ++t) {
        double* const w[1] = {views[0].weightRows[t]};
        double* const g[1] = {views[1].weightRows[t]};
        double* const d[1] = {kStep == StepKind::kMomentum ? views[2].weightRows[t] : nullptr};
        const double s[1] = {errorsTo[t]};
        std::uint32_t k = start[t];
        const std::uint32_t pairsEnd = k + pairs[t];
        const std::uint32_t end = start[t + 1];
#if defined(__SSE2__)
        // Two adjacent columns in one pair, a lane each.
        const __m128d sPair[1] = {Pair::Splat(s[0])};
        for (; k < pairsEnd; ++k) {
            BlockColumns<Pair, false, kStep, kGradient, kSignals, 1>(
                w, g, d, sPair, bits, static_cast<int>(columns[k]), 0, actsFrom, errorsFrom,
                pairRates);
        }
#else
        for (; k < pairsEnd; ++k) {
            for (int c = 0; c < 2; ++c) {
                BlockColumns<Single, false, kStep, kGradient, kSignals, 1>(
                    w, g, d, s, bits, static_cast<int>(columns[k]) + c, 0, actsFrom, errorsFrom,
                    rates);
            }
        }
#endif
        for (; k < end; ++k) {
            BlockColumns<Single, false, kStep, kGradient, kSignals, 1>(
                w, g, d, s, bits, static_cast<int>(columns[k]), 0, actsFrom, errorsFrom, rates);
        }
    }
}

// The step alone over a matrix's weights as one array (the rows are contiguous, and each
// weight's step is independent of every other), without the per-row loop overhead.
template <class L, bool kFlags, StepKind kStep>
inline void StepColumns(double* w,
                        const double* g,
                        double* d,
                        std::uint64_t bits,
                        std::size_t i,
                        int bit,
                        const Rates<L>& rates) {
    typename L::M m{};
    if (kFlags) {
        m = L::Mask(bits, bit);
    }
    StepArcs<L, kFlags, kStep>(w + i, kStep == StepKind::kMomentum ? d + i : nullptr,
                               L::Load(g + i), m, rates);
}

template <bool kFlags, StepKind kStep>
void StepLoop(double* w,
              const unsigned char* flags,
              const double* g,
              double* d,
              std::size_t count,
              const StepRates& stepRates) {
#if defined(__SSE2__)
    const Rates<Pair> pairRates(stepRates);
#endif
    const Rates<Single> singleRates(stepRates);
    for (std::size_t start = 0; start < count; start += kStrip) {
        const std::size_t end = std::min(count, start + kStrip);
        const std::uint64_t bits =
            kFlags ? FlagBits(flags + start, static_cast<int>(end - start), FMaskAll) : 0;
        std::size_t i = start;
#if defined(__SSE2__)
        for (; i + 2 <= end; i += 2) {
            StepColumns<Pair, kFlags, kStep>(w, g, d, bits, i, static_cast<int>(i - start),
                                             pairRates);
        }
#endif
        for (; i < end; ++i) {
            StepColumns<Single, kFlags, kStep>(w, g, d, bits, i, static_cast<int>(i - start),
                                               singleRates);
        }
    }
}

// The step of StepLoop over the taken arcs alone, each with the same operations.
template <StepKind kStep>
void StepListed(double* w,
                const double* g,
                double* d,
                const TakenArcs& taken,
                int nFrom,
                const StepRates& stepRates) {
    const Rates<Single> rates(stepRates);
    const std::size_t nTo = taken.start.size() - 1;
    for (std::size_t t = 0; t < nTo; ++t) {
        const std::size_t row = t * static_cast<std::size_t>(nFrom);
        const std::uint32_t pairsEnd = taken.start[t] + taken.pairs[t];
        for (std::uint32_t k = taken.start[t]; k < taken.start[t + 1]; ++k) {
            const std::size_t i = row + taken.columns[k];
            StepColumns<Single, false, kStep>(w, g, d, 0, i, 0, rates);
            if (k < pairsEnd) {
                StepColumns<Single, false, kStep>(w, g, d, 0, i + 1, 0, rates);
            }
        }
    }
}

// Turns taken's rows of single columns (ascending, as listed) into rows of entries: the pairs of
// adjacent columns first, then the single columns.
void PairTakenArcs(TakenArcs* taken) {
    const std::size_t nTo = taken->start.size() - 1;
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> pairs;
    std::vector<std::uint32_t> columns;
    std::vector<std::uint32_t> singles;
    start.reserve(nTo + 1);
    pairs.reserve(nTo);
    columns.reserve(taken->columns.size());
    for (std::size_t t = 0; t < nTo; ++t) {
        start.push_back(static_cast<std::uint32_t>(columns.size()));
        singles.clear();
        const std::uint32_t end = taken->start[t + 1];
        for (std::uint32_t k = taken->start[t]; k < end; ++k) {
            const std::uint32_t f = taken->columns[k];
            if (k + 1 < end && taken->columns[k + 1] == f + 1) {
                columns.push_back(f);
                ++k;
            } else {
                singles.push_back(f);
            }
        }
        pairs.push_back(static_cast<std::uint32_t>(columns.size()) - start.back());
        columns.insert(columns.end(), singles.begin(), singles.end());
    }
    start.push_back(static_cast<std::uint32_t>(columns.size()));
    taken->start.swap(start);
    taken->pairs.swap(pairs);
    taken->columns.swap(columns);
}

// g = 0 for every weight whose flags have FMaskTrainable.
void ClearTrainable(double* g, const unsigned char* flags, std::size_t count) {
    for (std::size_t start = 0; start < count; start += kStrip) {
        const std::size_t end = std::min(count, start + kStrip);
        const std::uint64_t bits =
            FlagBits(flags + start, static_cast<int>(end - start), FMaskTrainable);
        std::size_t i = start;
#if defined(__SSE2__)
        for (; i + 2 <= end; i += 2) {
            const __m128d m = Pair::Mask(bits, static_cast<int>(i - start));
            Pair::Store(g + i, Pair::Select(m, Pair::Zero(), Pair::Load(g + i)));
        }
#endif
        for (; i < end; ++i) {
            g[i] = Single::Mask(bits, static_cast<int>(i - start)) ? 0.0 : g[i];
        }
    }
}

// The fixed arcs of a matrix with flags, when they are at most one in eight; none otherwise (the
// walks then test the flags).
void ListFixedArcs(const DenseView& view, FixedArcs* fixed) {
    const std::size_t nFrom = static_cast<std::size_t>(view.numFrom);
    std::size_t count = 0;
    for (std::size_t i = 0; i < view.count; ++i) {
        count += !Trainable(view.flags[i]);
    }
    if (count == 0 || count > view.count / 8 || view.count > UINT32_MAX) {
        return;
    }
    for (std::size_t i = 0; i < view.count; ++i) {
        if (!Trainable(view.flags[i])) {
            fixed->index.push_back(static_cast<std::uint32_t>(i));
            fixed->row.push_back(static_cast<std::uint32_t>(i / nFrom));
        }
    }
    fixed->saved.resize(3 * count);
}

// Whether the arcs trainable in N (networkFlags FMaskAll) are exactly those whose errorFlags have
// FMaskTrainable.
bool SameTrainable(const unsigned char* networkFlags,
                   const unsigned char* errorFlags,
                   std::size_t count) {
    bool same = true;
    for (std::size_t i = 0; i < count; ++i) {
        same &= Trainable(networkFlags[i]) == ((errorFlags[i] & FMaskTrainable) != 0);
    }
    return same;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Walks

void FlagSummary::clear() {
    for (TPrunedConnections* matrix : held) {
        matrix->ReleaseFlags();
    }
    held.clear();
    cells.clear();
    fixed.clear();
    taken.clear();
    matrices.clear();
}

void SummariseFlags(TBasicNetwork* network, TBasicNetwork* errorNet, FlagSummary* summary) {
    summary->clear();
    // Should an allocation fail part way, the flags held so far are released again: nobody would
    // clear a summary whose making failed.
    struct Unfinished {
        FlagSummary* summary;
        bool done = false;
        ~Unfinished() {
            if (!done) {
                summary->clear();
            }
        }
    } unfinished{summary};
    const int n = network->numLayers;
    summary->cells.assign(static_cast<std::size_t>(n) * n, 0);
    summary->fixed.assign(static_cast<std::size_t>(n) * n, FixedArcs{});
    summary->taken.assign(static_cast<std::size_t>(n) * n, TakenArcs{});
    for (int from = 0; from < n; ++from) {
        for (int to = 0; to < n; ++to) {
            if (ExactClass<TEmptyConnections>(network->priv_conns_index[to][from]) == nullptr ||
                ExactClass<TEmptyConnections>(errorNet->priv_conns_index[to][from]) == nullptr) {
                summary->matrices.push_back(to * n + from);
            }
        }
    }
    for (int to = 0; to < n; ++to) {
        for (int from = 0; from < n; ++from) {
            if (auto* pruned =
                    ExactClass<TPrunedConnections>(network->priv_conns_index[to][from])) {
                pruned->HoldFlags();
                summary->held.push_back(pruned);
            }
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
            if (SameTrainable(views[0].flags, views[1].flags, views[0].count)) {
                bits |= kSameTrainable;
            }
            const std::size_t cell = static_cast<std::size_t>(to) * n + from;
            summary->cells[cell] = bits;
            if ((bits & kNetworkAllTrainable) == 0) {
                ListFixedArcs(views[0], &summary->fixed[cell]);
                // Too many fixed arcs to set aside: the walks take the taken arcs from a list,
                // which costs less than the walk that tests the flags of every arc.
                if (summary->fixed[cell].index.empty()) {
                    TakenArcs& taken = summary->taken[cell];
                    if (dense::ListRows(views[0].flags, views[0].numFrom, views[0].numTo, FMaskAll,
                                        views[0].count, &taken.start, &taken.columns)) {
                        PairTakenArcs(&taken);
                    }
                }
            }
        }
    }
    unfinished.done = true;
}

namespace {

// The values of net's matrix at cell when it is a pruned one (as every matrix whose fixed arcs a
// summary lists is in N, E and M), else null.
double* CellValues(TBasicNetwork* net, std::size_t cell) {
    const std::size_t n = static_cast<std::size_t>(net->numLayers);
    auto* conn = ExactClass<TPrunedConnections>(net->priv_conns_index[cell / n][cell % n]);
    return conn == nullptr ? nullptr : conn->array_weights;
}

}  // namespace

KeptFixedArcs::KeptFixedArcs(TBasicNetwork* net, FlagSummary* summary, FixedArcs::Kept what)
    : net_(net), summary_(summary) {
    // The room first, so that an allocation that fails leaves no cell marked.
    for (FixedArcs& fixed : summary->fixed) {
        fixed.kept.resize(fixed.index.size());
    }
    for (std::size_t cell = 0; cell < summary->fixed.size(); ++cell) {
        FixedArcs& fixed = summary->fixed[cell];
        const double* values = fixed.index.empty() ? nullptr : CellValues(net, cell);
        if (values == nullptr) {
            continue;
        }
        for (std::size_t k = 0; k < fixed.index.size(); ++k) {
            fixed.kept[k] = values[fixed.index[k]];
        }
        fixed.keptWhat = what;
    }
}

KeptFixedArcs::~KeptFixedArcs() {
    for (std::size_t cell = 0; cell < summary_->fixed.size(); ++cell) {
        FixedArcs& fixed = summary_->fixed[cell];
        if (fixed.keptWhat == FixedArcs::Kept::kNothing) {
            continue;
        }
        double* values = CellValues(net_, cell);
        for (std::size_t k = 0; k < fixed.index.size(); ++k) {
            values[fixed.index[k]] = fixed.kept[k];
        }
        fixed.keptWhat = FixedArcs::Kept::kNothing;
    }
}

FixedArcs* FixedArcsOf(FlagSummary* summary, int cell) {
    if (summary->empty() || summary->fixed[cell].index.empty()) {
        return nullptr;
    }
    return &summary->fixed[cell];
}

const TakenArcs* TakenArcsOf(const FlagSummary& summary, int cell) {
    if (summary.empty() || summary.taken[cell].start.empty()) {
        return nullptr;
    }
    return &summary.taken[cell];
}

Known KnownOf(const FlagSummary& summary, int cell, unsigned char bit) {
    if (summary.empty() || (summary[cell] & kSummaryTaken) == 0) {
        return Known::kNothing;
    }
    return (summary[cell] & bit) != 0 ? Known::kAllTrainable : Known::kNotAllTrainable;
}

namespace {

// The views of the matrices of cell (from, to) in N, E and, for a momentum step, M; false when
// the visitor must walk them.
bool CellViews(
    TBasicNetwork* n, TBasicNetwork* e, TBasicNetwork* m, int from, int to, DenseView (&views)[3]) {
    if (m == nullptr) {
        TBasicConnections* const conns[2] = {n->priv_conns_index[to][from],
                                             e->priv_conns_index[to][from]};
        DenseView two[2];
        if (!DenseViews(conns, two)) {
            return false;
        }
        views[0] = two[0];
        views[1] = two[1];
        return true;
    }
    TBasicConnections* const conns[3] = {n->priv_conns_index[to][from],
                                         e->priv_conns_index[to][from],
                                         m->priv_conns_index[to][from]};
    return DenseViews(conns, views);
}

template <StepKind kStep, GradientKind kGradient>
void ErrorsAndDeltasCell(const DenseView (&views)[3],
                         bool flags,
                         const double* actsFrom,
                         double* errorsFrom,
                         const double* errorsTo,
                         const StepRates& rates) {
    // Without errorsFrom the from-layer's signals are not wanted.
    if (errorsFrom == nullptr) {
        if (flags) {
            ErrorsAndDeltasRows<true, kStep, kGradient, false>(views, actsFrom, nullptr, errorsTo,
                                                               rates);
        } else {
            ErrorsAndDeltasRows<false, kStep, kGradient, false>(views, actsFrom, nullptr, errorsTo,
                                                                rates);
        }
    } else if (flags) {
        ErrorsAndDeltasRows<true, kStep, kGradient, true>(views, actsFrom, errorsFrom, errorsTo,
                                                          rates);
    } else {
        ErrorsAndDeltasRows<false, kStep, kGradient, true>(views, actsFrom, errorsFrom, errorsTo,
                                                           rates);
    }
}

template <StepKind kStep, GradientKind kGradient>
void ErrorsAndDeltasListedCell(const DenseView (&views)[3],
                               const TakenArcs& taken,
                               const double* actsFrom,
                               double* errorsFrom,
                               const double* errorsTo,
                               const StepRates& rates) {
    if (errorsFrom == nullptr) {
        ErrorsAndDeltasListed<kStep, kGradient, false>(views, taken, actsFrom, nullptr, errorsTo,
                                                       rates);
    } else {
        ErrorsAndDeltasListed<kStep, kGradient, true>(views, taken, actsFrom, errorsFrom, errorsTo,
                                                      rates);
    }
}

// Whether every one of the n values is finite.
bool AllFinite(const double* values, int n) {
    bool finite = true;
    for (int i = 0; i < n; ++i) {
        finite &= values[i] - values[i] == 0.0;
    }
    return finite;
}

// Keeps the w, g and d of every fixed arc, those of weights, gradients and changes that are not
// null (the ones the walk writes), and sets its w to the zero whose product with its row's e_t is
// -0.0: +0.0 where e_t has its sign bit set, else -0.0.
void SetFixedArcsAside(FixedArcs* fixed,
                       double* weights,
                       const double* gradients,
                       const double* changes,
                       const double* errorsTo) {
    const std::size_t count = fixed->index.size();
    const std::uint32_t* index = fixed->index.data();
    double* saved = fixed->saved.data();
    if (weights != nullptr) {
        // The zero of the sign opposite to e_t's, formed from its bits: the signs of error
        // signals follow no pattern, and a branch on them would be mispredicted half the time.
        constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
        for (std::size_t k = 0; k < count; ++k) {
            saved[k] = weights[index[k]];
            std::uint64_t bits;
            std::memcpy(&bits, &errorsTo[fixed->row[k]], sizeof bits);
            bits = ~bits & kSign;
            std::memcpy(&weights[index[k]], &bits, sizeof bits);
        }
    }
    if (gradients != nullptr) {
        for (std::size_t k = 0; k < count; ++k) {
            saved[count + k] = gradients[index[k]];
        }
    }
    if (changes != nullptr) {
        for (std::size_t k = 0; k < count; ++k) {
            saved[2 * count + k] = changes[index[k]];
        }
    }
}

// Puts back what SetFixedArcsAside kept, given the same arrays.
void PutFixedArcsBack(const FixedArcs& fixed, double* weights, double* gradients, double* changes) {
    const std::size_t count = fixed.index.size();
    const std::uint32_t* index = fixed.index.data();
    const double* saved = fixed.saved.data();
    if (weights != nullptr) {
        for (std::size_t k = 0; k < count; ++k) {
            weights[index[k]] = saved[k];
        }
    }
    if (gradients != nullptr) {
        for (std::size_t k = 0; k < count; ++k) {
            gradients[index[k]] = saved[count + k];
        }
    }
    if (changes != nullptr) {
        for (std::size_t k = 0; k < count; ++k) {
            changes[index[k]] = saved[2 * count + k];
        }
    }
}

// The walk of ErrorsAndDeltas and ErrorsDeltasAndStep; m is null without a momentum step.
template <StepKind kStep, GradientKind kGradient>
bool ErrorsAndDeltasWalk(TBasicNetwork* n,
                         TBasicNetwork* e,
                         TBasicNetwork* m,
                         int from,
                         int to,
                         Known known,
                         FixedArcs* fixed,
                         const TakenArcs* taken,
                         bool signals,
                         const StepRates& rates) {
    DenseView views[3];
    if (!CellViews(n, e, m, from, to, views)) {
        return false;
    }
    const double* actsFrom = n->layers[from]->activations;
    double* errorsFrom = signals ? e->layers[from]->activations : nullptr;
    const double* errorsTo = e->layers[to]->activations;
    const bool flags = !AllTrainable(views[0], known);
    if (flags && taken != nullptr) {
        ErrorsAndDeltasListedCell<kStep, kGradient>(views, *taken, actsFrom, errorsFrom, errorsTo,
                                                    rates);
        return true;
    }
    if (flags && fixed != nullptr && AllFinite(errorsTo, views[0].numTo)) {
        // Only what the walk writes, or reads for e_f, is set aside.
        double* weights =
            errorsFrom != nullptr || kStep != StepKind::kNone ? views[0].weights : nullptr;
        // Values kept for the whole run of patterns (KeptFixedArcs) are put back after it.
        double* gradients = kGradient == GradientKind::kFreshUnstored ||
                                    (kGradient == GradientKind::kAccumulate &&
                                     fixed->keptWhat == FixedArcs::Kept::kGradients)
                                ? nullptr
                                : views[1].weights;
        double* changes =
            kStep == StepKind::kMomentum && fixed->keptWhat != FixedArcs::Kept::kChanges
                ? views[2].weights
                : nullptr;
        SetFixedArcsAside(fixed, weights, gradients, changes, errorsTo);
        ErrorsAndDeltasCell<kStep, kGradient>(views, false, actsFrom, errorsFrom, errorsTo, rates);
        PutFixedArcsBack(*fixed, weights, gradients, changes);
        return true;
    }
    ErrorsAndDeltasCell<kStep, kGradient>(views, flags, actsFrom, errorsFrom, errorsTo, rates);
    return true;
}

}  // namespace

bool ErrorsAndDeltas(TBasicNetwork* n,
                     TBasicNetwork* e,
                     int from,
                     int to,
                     Known known,
                     FixedArcs* fixed,
                     const TakenArcs* taken,
                     bool signals) {
    return ErrorsAndDeltasWalk<StepKind::kNone, GradientKind::kAccumulate>(
        n, e, nullptr, from, to, known, fixed, taken, signals, StepRates{});
}

namespace {

template <StepKind kStep>
bool StepWalk(TBasicNetwork* n,
              TBasicNetwork* e,
              TBasicNetwork* m,
              int from,
              int to,
              Known known,
              FixedArcs* fixed,
              const TakenArcs* taken,
              bool signals,
              const StepRates& rates,
              Gradients gradients) {
    switch (gradients) {
        case Gradients::kAccumulate:
            return ErrorsAndDeltasWalk<kStep, GradientKind::kAccumulate>(
                n, e, m, from, to, known, fixed, taken, signals, rates);
        case Gradients::kFresh:
            return ErrorsAndDeltasWalk<kStep, GradientKind::kFresh>(n, e, m, from, to, known, fixed,
                                                                    taken, signals, rates);
        case Gradients::kFreshUnstored:
            break;
    }
    return ErrorsAndDeltasWalk<kStep, GradientKind::kFreshUnstored>(n, e, m, from, to, known, fixed,
                                                                    taken, signals, rates);
}

}  // namespace

bool ErrorsDeltasAndStep(TBasicNetwork* n,
                         TBasicNetwork* e,
                         TBasicNetwork* m,
                         int from,
                         int to,
                         Known known,
                         FixedArcs* fixed,
                         const TakenArcs* taken,
                         bool signals,
                         const StepRates& rates,
                         Gradients gradients) {
    if (rates.momentum != 0.0) {
        return StepWalk<StepKind::kMomentum>(n, e, m, from, to, known, fixed, taken, signals, rates,
                                             gradients);
    }
    return StepWalk<StepKind::kPlain>(n, e, nullptr, from, to, known, fixed, taken, signals, rates,
                                      gradients);
}

bool PlainStep(TBasicConnections* weights,
               TBasicConnections* gradients,
               double learningRate,
               Known known,
               const TakenArcs* taken) {
    TBasicConnections* const conns[2] = {weights, gradients};
    DenseView views[2];
    if (!DenseViews(conns, views)) {
        return false;
    }
    const DenseView& w = views[0];
    const StepRates rates{learningRate, 0.0};
    if (AllTrainable(w, known)) {
        StepLoop<false, StepKind::kPlain>(w.weights, nullptr, views[1].weights, nullptr, w.count,
                                          rates);
    } else if (taken != nullptr) {
        StepListed<StepKind::kPlain>(w.weights, views[1].weights, nullptr, *taken, w.numFrom,
                                     rates);
    } else {
        StepLoop<true, StepKind::kPlain>(w.weights, w.flags, views[1].weights, nullptr, w.count,
                                         rates);
    }
    return true;
}

bool MomentumStep(TBasicConnections* weights,
                  TBasicConnections* gradients,
                  TBasicConnections* changes,
                  double learningRate,
                  double momentum,
                  Known known,
                  const TakenArcs* taken) {
    TBasicConnections* const conns[3] = {weights, gradients, changes};
    DenseView views[3];
    if (!DenseViews(conns, views)) {
        return false;
    }
    const DenseView& w = views[0];
    const StepRates rates{learningRate, momentum};
    if (AllTrainable(w, known)) {
        StepLoop<false, StepKind::kMomentum>(w.weights, nullptr, views[1].weights, views[2].weights,
                                             w.count, rates);
    } else if (taken != nullptr) {
        StepListed<StepKind::kMomentum>(w.weights, views[1].weights, views[2].weights, *taken,
                                        w.numFrom, rates);
    } else {
        StepLoop<true, StepKind::kMomentum>(w.weights, w.flags, views[1].weights, views[2].weights,
                                            w.count, rates);
    }
    return true;
}

namespace {

// Whether the clear of cell may wait for the cell's walk with fresh gradients: a matrix of one of
// the two classes, and, when prunable, one whose E-trainable arcs are exactly its N-trainable
// ones (so the walk writes every gradient the clear would have cleared).
bool CanDeferClear(TBasicConnections* conn, const FlagSummary& summary, int cell) {
    if (ExactClass<TConnectedConnections>(conn) != nullptr) {
        return true;
    }
    return ExactClass<TPrunedConnections>(conn) != nullptr && !summary.empty() &&
           (summary[cell] & kSameTrainable) != 0;
}

// Clears the gradients of one cell the contiguous way; false when the cell must clear itself.
bool ClearDense(int cell, TBasicConnections* conn, const FlagSummary& summary) {
    TBasicConnections* const conns[1] = {conn};
    DenseView views[1];
    if (!DenseViews(conns, views)) {
        return false;
    }
    const DenseView& g = views[0];
    const Known known = KnownOf(summary, cell, kErrorNetAllTrainable);
    const bool allTrainable =
        g.flags == nullptr ||
        (known == Known::kNothing ? AllFlagsHave(g.flags, g.count, FMaskTrainable)
                                  : known == Known::kAllTrainable);
    if (allTrainable) {
        std::fill(g.weights, g.weights + g.count, 0.0);
    } else {
        ClearTrainable(g.weights, g.flags, g.count);
    }
    return true;
}

}  // namespace

void ClearGradients(TBasicNetwork* errorNet,
                    const FlagSummary& summary,
                    std::vector<unsigned char>* marks) {
    const int n = errorNet->numLayers;
    const auto clear = [&](int cell) {
        TBasicConnections* conn = errorNet->priv_conns_index[cell / n][cell % n];
        if (marks != nullptr && CanDeferClear(conn, summary, cell)) {
            (*marks)[cell] = kClearDeferred;
            return;
        }
        if (!ClearDense(cell, conn, summary)) {
            conn->RandomizeWeights(0.0, 0.0);
        }
    };
    if (!summary.empty()) {
        for (int cell : summary.matrices) {
            clear(cell);
        }
        return;
    }
    for (int from = 0; from < n; ++from) {
        for (int to = 0; to < n; ++to) {
            clear(to * n + from);
        }
    }
}

void ClearCell(TBasicNetwork* errorNet, int from, int to, const FlagSummary& summary) {
    TBasicConnections* conn = errorNet->priv_conns_index[to][from];
    if (!ClearDense(to * errorNet->numLayers + from, conn, summary)) {
        conn->RandomizeWeights(0.0, 0.0);
    }
}

}  // namespace walks
}  // namespace ruvo
