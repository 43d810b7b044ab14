#ifndef RUVO_NEURALNETS_DENSEROWS_H
#define RUVO_NEURALNETS_DENSEROWS_H

// Loops shared by the two matrix classes with contiguous storage (TConnectedConnections and
// TPrunedConnections): weights row by to-neuron, n_from weights per row, optionally one flags
// byte per weight. Internal to the network library.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "NeuralNets/TBasicConnections.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ruvo {
namespace dense {

// Bit i of the result is set when flags[i] has all the given bits, for i < n <= 64.
inline std::uint64_t FlagBits(const unsigned char* flags, int n, unsigned char bits) {
    std::uint64_t result = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(static_cast<char>(bits));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + i));
        const int set = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, want), want));
        result |= static_cast<std::uint64_t>(static_cast<unsigned>(set)) << i;
    }
    if (i + 8 <= n) {
        // The upper eight bytes of the load are 0 and never have the bits.
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags + i));
        const int set = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, want), want));
        result |= static_cast<std::uint64_t>(static_cast<unsigned>(set)) << i;
        i += 8;
    }
#endif
    for (; i < n; ++i) {
        result |= static_cast<std::uint64_t>((flags[i] & bits) == bits) << i;
    }
    return result;
}

#if defined(__SSE2__)
// The lane masks of two adjacent values, indexed by their two bits (the first value's lowest).
alignas(16) constexpr std::uint64_t kPairMasks[4][2] = {
    {0, 0}, {~std::uint64_t{0}, 0}, {0, ~std::uint64_t{0}}, {~std::uint64_t{0}, ~std::uint64_t{0}}};

inline __m128d PairMask(unsigned index) {
    return _mm_load_pd(reinterpret_cast<const double*>(kPairMasks[index]));
}
#endif

// The product of one arc for the forward sum: w * a for an existing arc, +0.0 for a pruned one.
// A sum that starts at +0.0 never becomes -0.0 under round-to-nearest, and x + (+0.0) == x for
// every other x (infinities and NaNs included), so adding +0.0 for a pruned arc gives the same
// bits as skipping it. The product is selected, never scaled, so a stored NaN or infinity of a
// pruned arc cannot leak into the sum.
template <bool kFlags>
inline double ArcTerm(double w, double a, const unsigned char* flags, int f) {
    const double p = w * a;
    if (!kFlags) {
        return p;
    }
    return (flags[f] & FMaskExists) != 0 ? p : 0.0;
}

// net[t + r] += the sum of row t + r (from +0.0 over f ascending) for r < R, each row in its own
// accumulator and in its own order, so that the additions of different rows overlap instead of
// waiting on each other.
template <bool kFlags, int R>
inline void SumRows(const double* weights,
                    const unsigned char* flags,
                    const double* acts,
                    double* net,
                    std::size_t stride,
                    int t) {
    const double* w[R];
    const unsigned char* m[R];
    double sum[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        w[r] = weights + (t + r) * stride;
        m[r] = kFlags ? flags + (t + r) * stride : nullptr;
        sum[r] = 0.0;
    }
    for (std::size_t f = 0; f < stride; ++f) {
        const double a = acts[f];
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            sum[r] += ArcTerm<kFlags>(w[r][f], a, m[r], static_cast<int>(f));
        }
    }
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        net[t + r] += sum[r];
    }
}

#if defined(__SSE2__)
// Bit i of the result is set when column i (i < n <= 64) of the eight rows of flags starting at
// rows (stride bytes apart) has a pruned arc: the eight rows' bytes are and-ed, sixteen columns
// at a time, and their FMaskExists bits tested.
inline std::uint64_t ColumnsNotAllExisting(const unsigned char* rows,
                                           std::size_t stride,
                                           std::size_t n) {
    // The absent bits of the sixteen columns from column i, i + 16 <= n.
    const auto sixteen = [rows, stride](std::size_t i) {
        __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + i));
        for (int r = 1; r < 8; ++r) {
            all = _mm_and_si128(
                all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + r * stride + i)));
        }
        const __m128i exists = _mm_and_si128(all, _mm_set1_epi8(FMaskExists));
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(exists, _mm_setzero_si128()))));
    };
    std::uint64_t result = 0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        result |= sixteen(i) << i;
    }
    if (i < n && n >= 16) {
        // The last sixteen columns of the rows, overlapping those already taken.
        const std::size_t last = n - 16;
        return result | ((sixteen(last) >> (i - last)) << i);
    }
    for (; i < n; ++i) {
        unsigned char all = rows[i];
        for (int r = 1; r < 8; ++r) {
            all = static_cast<unsigned char>(all & rows[r * stride + i]);
        }
        result |= static_cast<std::uint64_t>((all & FMaskExists) == 0) << i;
    }
    return result;
}

// 2K rows from row t at once in K registers, one row per lane: a lane of a packed multiply or add
// is the scalar operation, so each row's sum is formed exactly as in SumRows. Sixteen rows (K = 8)
// keep eight additions in flight, enough to cover an addition's latency; eight rows (K = 4) do
// with kFlags, where the columns where an arc of the eight rows is pruned (few, when few arcs are)
// take the product masked to +0.0 in that arc's lane, the others the loop without flags.
template <bool kFlags, int K>
inline void SumPairedRows(const double* weights,
                          const unsigned char* flags,
                          const double* acts,
                          double* net,
                          std::size_t stride,
                          int t) {
    const double* w = weights + t * stride;
    static_assert(K == 4 || (K == 8 && !kFlags), "eight rows, or sixteen without flags");
    __m128d s[K];
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
        s[k] = _mm_setzero_pd();
    }
    const auto column = [&](std::size_t f) {
        const __m128d a = _mm_set1_pd(acts[f]);
        const double* c = w + f;
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) {
            const __m128d pair =
                _mm_loadh_pd(_mm_load_sd(c + 2 * k * stride), c + (2 * k + 1) * stride);
            s[k] = _mm_add_pd(s[k], _mm_mul_pd(pair, a));
        }
    };
    // Columns f and f + 1 together: one load of two adjacent weights per row, and two rows'
    // pairs unpacked into the pair of column f and the pair of column f + 1, each lane still
    // taking column f before f + 1.
    const auto columns = [&](std::size_t f) {
        const __m128d a0 = _mm_set1_pd(acts[f]);
        const __m128d a1 = _mm_set1_pd(acts[f + 1]);
        const double* c = w + f;
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) {
            const __m128d upper = _mm_loadu_pd(c + 2 * k * stride);
            const __m128d lower = _mm_loadu_pd(c + (2 * k + 1) * stride);
            s[k] = _mm_add_pd(s[k], _mm_mul_pd(_mm_unpacklo_pd(upper, lower), a0));
            s[k] = _mm_add_pd(s[k], _mm_mul_pd(_mm_unpackhi_pd(upper, lower), a1));
        }
    };
    if (!kFlags) {
        std::size_t f = 0;
        for (; f + 2 <= stride; f += 2) {
            columns(f);
        }
        for (; f < stride; ++f) {
            column(f);
        }
    } else {
        const unsigned char* m = flags + t * stride;
        for (std::size_t start = 0; start < stride; start += 64) {
            const std::size_t end = std::min(stride, start + 64);
            std::uint64_t mixed = ColumnsNotAllExisting(m + start, stride, end - start);
            std::size_t f = start;
            for (;;) {
                const std::size_t next =
                    mixed == 0 ? end : start + static_cast<std::size_t>(__builtin_ctzll(mixed));
                for (; f < next; ++f) {
                    column(f);
                }
                if (next == end) {
                    break;
                }
                const __m128d a = _mm_set1_pd(acts[f]);
                const double* c = w + f;
                const unsigned char* cm = m + f;
                for (int k = 0; k < K; ++k) {
                    const __m128d pair =
                        _mm_loadh_pd(_mm_load_sd(c + 2 * k * stride), c + (2 * k + 1) * stride);
                    const unsigned index =
                        static_cast<unsigned>((cm[2 * k * stride] & FMaskExists) |
                                              ((cm[(2 * k + 1) * stride] & FMaskExists) << 1));
                    s[k] = _mm_add_pd(s[k], _mm_and_pd(PairMask(index), _mm_mul_pd(pair, a)));
                }
                ++f;
                mixed &= mixed - 1;
            }
        }
    }
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
        _mm_storeu_pd(net + t + 2 * k, _mm_add_pd(_mm_loadu_pd(net + t + 2 * k), s[k]));
    }
}
#endif

// net[t] += (sum over existing arcs of row t, from +0.0, f ascending) for every row t: sixteen
// rows at a time without flags, eight (SumPairedRows), then four, then the last one to three
// together. When net is the from-layer's array (a matrix from a layer to itself) a row's sum must
// see the rows before it already added, so the rows are then taken one at a time.
template <bool kFlags>
void PropagateRows(const double* weights,
                   const unsigned char* flags,
                   const double* acts,
                   double* net,
                   int nFrom,
                   int nTo) {
    const std::size_t stride = static_cast<std::size_t>(nFrom);
    int t = 0;
    if (net == acts) {
        for (; t < nTo; ++t) {
            SumRows<kFlags, 1>(weights, flags, acts, net, stride, t);
        }
        return;
    }
#if defined(__SSE2__)
    if (!kFlags) {
        for (; t + 16 <= nTo; t += 16) {
            SumPairedRows<false, 8>(weights, flags, acts, net, stride, t);
        }
    }
    for (; t + 8 <= nTo; t += 8) {
        SumPairedRows<kFlags, 4>(weights, flags, acts, net, stride, t);
    }
#endif
    for (; t + 4 <= nTo; t += 4) {
        SumRows<kFlags, 4>(weights, flags, acts, net, stride, t);
    }
    switch (nTo - t) {
        case 3:
            SumRows<kFlags, 3>(weights, flags, acts, net, stride, t);
            break;
        case 2:
            SumRows<kFlags, 2>(weights, flags, acts, net, stride, t);
            break;
        case 1:
            SumRows<kFlags, 1>(weights, flags, acts, net, stride, t);
            break;
        default:
            break;
    }
}

// True when every one of the n flags bytes has all the given bits.
// Eight bytes at a time: the complements are or-ed together, then the eight bytes of the result.
inline bool AllFlagsHave(const unsigned char* flags, std::size_t n, unsigned char bits) {
    std::uint64_t missingWords = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, flags + i, sizeof word);
        missingWords |= ~word;
    }
    missingWords |= missingWords >> 32;
    missingWords |= missingWords >> 16;
    missingWords |= missingWords >> 8;
    unsigned char missing = static_cast<unsigned char>(missingWords);
    for (; i < n; ++i) {
        missing |= static_cast<unsigned char>(~flags[i]);
    }
    return (missing & bits) == 0;
}

// PropagateRows for a matrix with flags: when every arc exists (one quick pass over the flags)
// the loops without a flags test, which carry no branch per arc.
inline void PropagateFlaggedRows(const double* weights,
                                 const unsigned char* flags,
                                 const double* acts,
                                 double* net,
                                 int nFrom,
                                 int nTo) {
    if (AllFlagsHave(flags, static_cast<std::size_t>(nFrom) * nTo, FMaskExists)) {
        PropagateRows<false>(weights, nullptr, acts, net, nFrom, nTo);
    } else {
        PropagateRows<true>(weights, flags, acts, net, nFrom, nTo);
    }
}

// True when the loops without flags give the bits of the sum over existing arcs: every activation
// is finite and the weight of every absent arc (positions absent[0, count)) is +0.0 or -0.0. Then
// the product of an absent arc is a zero, and x + (+-0.0) == x for every x but -0.0, which a sum
// from +0.0 never is under round-to-nearest; a NaN or infinity in an existing arc's product, or
// in the sum, passes through such an addition unchanged.
inline bool AbsentArcsAddNothing(const double* weights,
                                 const std::uint32_t* absent,
                                 std::size_t count,
                                 const double* acts,
                                 int nFrom) {
    if (count == 0) {
        return true;
    }
    // Two accumulators of the weights' bits without their signs, so that the or-s overlap.
    std::uint64_t magnitudes[2] = {0, 0};
    std::size_t k = 0;
    for (; k + 2 <= count; k += 2) {
        std::uint64_t bits[2];
        std::memcpy(&bits[0], weights + absent[k], sizeof bits[0]);
        std::memcpy(&bits[1], weights + absent[k + 1], sizeof bits[1]);
        magnitudes[0] |= bits[0] << 1;
        magnitudes[1] |= bits[1] << 1;
    }
    if (k < count) {
        std::uint64_t bits;
        std::memcpy(&bits, weights + absent[k], sizeof bits);
        magnitudes[0] |= bits << 1;
    }
    if ((magnitudes[0] | magnitudes[1]) != 0) {
        return false;
    }
    int f = 0;
#if defined(__SSE2__)
    // |a| <= the largest double, two at a time: false for infinities and NaNs.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
    __m128d finite = _mm_cmpeq_pd(largest, largest);
    for (; f + 2 <= nFrom; f += 2) {
        const __m128d a = _mm_and_pd(_mm_loadu_pd(acts + f), magnitude);
        finite = _mm_and_pd(finite, _mm_cmple_pd(a, largest));
    }
    if (_mm_movemask_pd(finite) != 3) {
        return false;
    }
#endif
    for (; f < nFrom; ++f) {
        if (!(std::fabs(acts[f]) <= std::numeric_limits<double>::max())) {
            return false;
        }
    }
    return true;
}

// The arcs of a matrix of nTo rows of nFrom flags bytes whose flags have all of bits, row by
// row, when there are at most maxCount of them: row t's columns are columns[start[t],
// start[t + 1]), ascending. True when listed; otherwise both stay empty. A listed arc costs a few
// more operations than an arc of the loops over whole rows, but the arcs not listed cost nothing.
inline bool ListRows(const unsigned char* flags,
                     int nFrom,
                     int nTo,
                     unsigned char bits,
                     std::size_t maxCount,
                     std::vector<std::uint32_t>* start,
                     std::vector<std::uint32_t>* columns) {
    start->clear();
    columns->clear();
    const std::size_t n = static_cast<std::size_t>(nFrom) * nTo;
    if (n > UINT32_MAX) {
        return false;
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        count += (flags[i] & bits) == bits;
    }
    if (count > maxCount) {
        return false;
    }
    start->reserve(static_cast<std::size_t>(nTo) + 1);
    columns->reserve(count);
    const unsigned char* row = flags;
    for (int t = 0; t < nTo; ++t, row += nFrom) {
        start->push_back(static_cast<std::uint32_t>(columns->size()));
        for (int f = 0; f < nFrom; ++f) {
            if ((row[f] & bits) == bits) {
                columns->push_back(static_cast<std::uint32_t>(f));
            }
        }
    }
    start->push_back(static_cast<std::uint32_t>(columns->size()));
    return true;
}

// net[t] += the sum of row t's listed arcs (from +0.0, columns ascending) for every row t, one row
// after the other. With the existing arcs listed this gives the bits of PropagateRows<true>: there
// an absent arc adds +0.0, which changes no sum from +0.0 (never -0.0 under round-to-nearest) and
// hides whatever its weight and activation hold. A matrix from a layer to itself (net == acts)
// sees the rows before already added, as PropagateRows takes such rows too.
inline void PropagateListedRows(const double* weights,
                                const std::uint32_t* start,
                                const std::uint32_t* columns,
                                const double* acts,
                                double* net,
                                int nFrom,
                                int nTo) {
    const double* w = weights;
    for (int t = 0; t < nTo; ++t, w += nFrom) {
        double sum = 0.0;
        std::uint32_t k = start[t];
        const std::uint32_t end = start[t + 1];
        for (; k + 2 <= end; k += 2) {
            const std::uint32_t f0 = columns[k];
            const std::uint32_t f1 = columns[k + 1];
            sum += w[f0] * acts[f0];
            sum += w[f1] * acts[f1];
        }
        if (k < end) {
            sum += w[columns[k]] * acts[columns[k]];
        }
        net[t] += sum;
    }
}

// Copies of a row-by-row array (n_to rows of n_from values) while a neuron is removed or added.
// The rows and columns keep their order; the new row or column is left as dst holds it.

// dst (rows x oldFrom - 1) = old (rows x oldFrom) without column index.
template <class T>
void CopyWithoutColumn(const T* old, int oldFrom, int rows, int index, T* dst) {
    const int nFrom = oldFrom - 1;
    for (int t = 0; t < rows; ++t) {
        for (int f = 0; f < nFrom; ++f) {
            dst[t * nFrom + f] = old[t * oldFrom + (f < index ? f : f + 1)];
        }
    }
}

// dst (nTo x nFrom) = old (nTo + 1 x nFrom) without row index.
template <class T>
void CopyWithoutRow(const T* old, int nFrom, int nTo, int index, T* dst) {
    for (int t = 0; t < nTo; ++t) {
        const int source = t < index ? t : t + 1;
        for (int f = 0; f < nFrom; ++f) {
            dst[t * nFrom + f] = old[source * nFrom + f];
        }
    }
}

// dst (rows x oldFrom + 1) takes old (rows x oldFrom) around a new column index.
template <class T>
void CopyAroundNewColumn(const T* old, int oldFrom, int rows, int index, T* dst) {
    const int nFrom = oldFrom + 1;
    for (int t = 0; t < rows; ++t) {
        for (int f = 0; f < oldFrom; ++f) {
            dst[t * nFrom + (f < index ? f : f + 1)] = old[t * oldFrom + f];
        }
    }
}

// dst (nTo x nFrom) takes old (nTo - 1 x nFrom) around a new row index.
template <class T>
void CopyAroundNewRow(const T* old, int nFrom, int nTo, int index, T* dst) {
    for (int t = 0; t < nTo - 1; ++t) {
        const int target = t < index ? t : t + 1;
        for (int f = 0; f < nFrom; ++f) {
            dst[target * nFrom + f] = old[t * nFrom + f];
        }
    }
}

// The visiting walk of a matrix stored row by to-neuron: calls visit(f, t, i, trainable) for every
// arc (f, t), i = t * nFrom + f, in storage order. With masks null every arc exists and is
// trainable (a fully connected matrix); otherwise only arcs whose flags pass mask are visited.
template <class Visit>
inline void ForEachStoredArc(
    int nFrom, int nTo, const unsigned char* masks, int mask, Visit visit) {
    std::size_t i = 0;
    for (int t = 0; t < nTo; ++t) {
        for (int f = 0; f < nFrom; ++f, ++i) {
            if (masks == nullptr) {
                visit(f, t, i, static_cast<char>(1));
            } else if (PassesMask(masks[i], mask)) {
                visit(f, t, i, static_cast<char>((masks[i] & FMaskTrainable) != 0));
            }
        }
    }
}

}  // namespace dense
}  // namespace ruvo

#endif
