/*
 * Stores a prunable weight matrix between two layers as one row-major array of doubles, a parallel
 * array of flag bytes, and per-row pointers into each. Reads, writes, visits and propagation test
 * each arc's flags. Every operation that changes flags or sizes releases held flags, so Propagate
 * never uses lists that describe an older layout. HoldFlags precomputes either the absent
 * positions or per-row lists of existing columns, and Propagate uses them until ReleaseFlags;
 * HeldPrunedFlags does this for a whole network and undoes it when it goes. Neuron insertion and
 * deletion move the old arrays into a scope-held OldStorage, allocate new ones, then copy around
 * the changed row or column.
 */
#include "NeuralNets/TPrunedConnections.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <typeinfo>

#include "KQmessage/Check.h"
#include "NeuralNets/DenseRows.h"
#include "NeuralNets/TBasicNetwork.h"

namespace ruvo {

namespace {

// Flags byte of a pruned arc: neither the FMaskExists nor the FMaskTrainable bit.
constexpr unsigned char kAbsent = 0;
// FMaskAll narrowed to one byte; the flags of an arc that exists and is trainable.
constexpr unsigned char kAll = static_cast<unsigned char>(FMaskAll);

// The storage of a matrix while it is being rebuilt: the old arrays, released at scope exit.
struct OldStorage {
    // The array forms of unique_ptr match the new[] in Allocate, so the old arrays are freed with
    // delete[] when the OldStorage leaves scope, also when a copy throws.
    std::unique_ptr<double[]> weights;
    std::unique_ptr<double*[]> weightRows;
    std::unique_ptr<unsigned char[]> masks;
    std::unique_ptr<unsigned char*[]> maskRows;
};

// Moves the matrix's arrays into an OldStorage, leaving the matrix without storage.
OldStorage TakeStorage(TPrunedConnections* matrix) {
    OldStorage old{std::unique_ptr<double[]>(matrix->array_weights),
                   std::unique_ptr<double*[]>(matrix->index_weights),
                   std::unique_ptr<unsigned char[]>(matrix->array_masks),
                   std::unique_ptr<unsigned char*[]>(matrix->index_masks)};
    // The members are nulled because the Allocate call that follows deletes whatever the members
    // point to; without this the old arrays would be freed twice.
    matrix->array_weights = nullptr;
    matrix->index_weights = nullptr;
    matrix->array_masks = nullptr;
    matrix->index_masks = nullptr;
    return old;
}

}  // namespace

// The members start null because Allocate deletes the current arrays before installing new ones.
TPrunedConnections::TPrunedConnections(TBasicNetwork* net, int fromLayer, int toLayer)
    : TBasicConnections(net, fromLayer, toLayer),
      array_weights(nullptr),
      index_weights(nullptr),
      array_masks(nullptr),
      index_masks(nullptr) {
    // The layers at both ends must be installed before the matrix is built.
    RUVO_CHECK(network->layers[from] != NULL && network->layers[to] != NULL);
    const int nFrom = NumFrom();
    const int nTo = NumTo();
    // Allocate leaves every flag 0; the loop then makes every arc existing and trainable, with
    // weight 0.0.
    Allocate(nFrom, nTo);
    const int n = nFrom * nTo;
    for (int i = 0; i < n; ++i) {
        array_masks[i] = kAll;
    }
}

// The row pointer arrays and the data arrays are separate allocations, so all four are freed.
TPrunedConnections::~TPrunedConnections() {
    delete[] index_masks;
    delete[] array_masks;
    delete[] index_weights;
    delete[] array_weights;
}

// The new arrays are built completely before any member changes, so if an allocation throws the
// old storage stays in place. The () value-initialises them: weights 0.0, flags 0. Example: nFrom
// 3, nTo 2 gives 6 elements, with row 1 starting at offset 3.
void TPrunedConnections::Allocate(int nFrom, int nTo) {
    // Any held lists describe the old layout and would be wrong for the new one.
    ReleaseFlags();
    // The product is formed in std::size_t, not int.
    const std::size_t n = static_cast<std::size_t>(nFrom) * nTo;
    std::unique_ptr<double[]> weights(new double[n]());
    RUVO_CHECK_TEXT(weights != nullptr, "array_weights != nil");
    std::unique_ptr<double*[]> weightRows(new double*[nTo]);
    RUVO_CHECK_TEXT(weightRows != nullptr, "index_weights != nil");
    std::unique_ptr<unsigned char[]> masks(new unsigned char[n]());
    std::unique_ptr<unsigned char*[]> maskRows(new unsigned char*[nTo]);
    RUVO_CHECK_TEXT(maskRows != nullptr, "index_masks != nil");
    for (int t = 0; t < nTo; ++t) {
        weightRows[t] = weights.get() + static_cast<std::size_t>(t) * nFrom;
        maskRows[t] = masks.get() + static_cast<std::size_t>(t) * nFrom;
    }
    // The old arrays are freed only once the new ones exist.
    delete[] index_masks;
    delete[] array_masks;
    delete[] index_weights;
    delete[] array_weights;
    array_weights = weights.release();
    index_weights = weightRows.release();
    array_masks = masks.release();
    index_masks = maskRows.release();
}

// Scans in storage order, so the count equals the number of positions GetWeights and SetWeights
// visit with the same mask.
int TPrunedConnections::GetNumWeights(int mask) {
    const int n = NumFrom() * NumTo();
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (PassesMask(array_masks[i], mask)) {
            ++count;
        }
    }
    return count;
}

// buffer must hold GetNumWeights(mask) values; the passing weights are written packed, skipping
// the rest.
int TPrunedConnections::GetWeights(double* buffer, int mask) {
    const int n = NumFrom() * NumTo();
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (PassesMask(array_masks[i], mask)) {
            buffer[count++] = array_weights[i];
        }
    }
    return count;
}

// Same order as GetWeights, so GetWeights then SetWeights with the same mask and unchanged flags
// restores every weight.
int TPrunedConnections::SetWeights(const double* buffer, int mask) {
    const int n = NumFrom() * NumTo();
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (PassesMask(array_masks[i], mask)) {
            array_weights[i] = buffer[count++];
        }
    }
    return count;
}

// Only the FMaskTrainable bit decides, so frozen arcs keep their values and pruned arcs, which
// lack the bit, stay 0.0.
void TPrunedConnections::RandomizeWeights(double min, double max) {
    const int n = NumFrom() * NumTo();
    // Exact comparison: a bound that is not a number still draws one number per weight.
    const bool same = min == max;
    for (int i = 0; i < n; ++i) {
        if ((array_masks[i] & FMaskTrainable) != 0) {
            // With min == max the bound is written without calling RandomWeight, so (0, 0) zeroes
            // the trainable weights and consumes no draw.
            array_weights[i] = same ? min : RandomWeight(min, max);
        }
    }
}

// The pointer stays valid only until the storage is reallocated by a size change.
double* TPrunedConnections::GetWeight(int f, int t) {
    CheckArc(f, t);
    return &index_weights[t][f];
}

// Chooses one of three sums: the listed existing columns, whole rows without flags, or whole rows
// reading each flag.
void TPrunedConnections::Propagate(double* net) {
    const double* acts = network->layers[from]->activations;
    const int nFrom = NumFrom();
    // A hold with a non-empty column list means few arcs exist, so only those are summed.
    if (priv_flagsHeld && !priv_existingStart.empty()) {
        dense::PropagateListedRows(array_weights, priv_existingStart.data(),
                                   priv_existingColumns.data(), acts, net, nFrom, NumTo());
        return;
    }
    // A matrix from a layer to itself changes its activations while it sums: it reads the flags.
    if (priv_flagsHeld && net != acts &&
        dense::AbsentArcsAddNothing(array_weights, priv_absent.data(), priv_absent.size(), acts,
                                    nFrom)) {
        dense::PropagateRows<false>(array_weights, nullptr, acts, net, nFrom, NumTo());
        return;
    }
    // The flag-reading sum is used when nothing is held, when the matrix maps a layer onto itself,
    // or when the absent arcs could change the bits of the sum.
    dense::PropagateFlaggedRows(array_weights, array_masks, acts, net, nFrom, NumTo());
}

void TPrunedConnections::HoldFlags() {
    const std::size_t n = static_cast<std::size_t>(NumFrom()) * NumTo();
    // Releasing first rebuilds the hold from the current flags, and the early return below then
    // leaves the matrix unheld.
    ReleaseFlags();
    // Positions are stored as std::uint32_t, so a larger matrix cannot be listed.
    if (n > UINT32_MAX) {
        return;  // positions beyond the list's range: Propagate keeps reading the flags
    }
    // Summed from a list, an existing arc costs about three times what an arc of the sums over
    // whole rows costs.
    if (dense::ListRows(array_masks, NumFrom(), NumTo(), FMaskExists, n / 3, &priv_existingStart,
                        &priv_existingColumns)) {
        priv_flagsHeld = true;
        return;
    }
    // Otherwise the absent positions are recorded in ascending storage order.
    for (std::size_t i = 0; i < n; ++i) {
        if ((array_masks[i] & FMaskExists) == 0) {
            priv_absent.push_back(static_cast<std::uint32_t>(i));
        }
    }
    // A hold with an empty absent list is valid: every arc exists, so the unflagged sum applies.
    priv_flagsHeld = true;
}

// Clearing every list matters: Propagate decides between its sums by the flag and by whether the
// column list is empty.
void TPrunedConnections::ReleaseFlags() {
    priv_flagsHeld = false;
    priv_absent.clear();
    priv_existingStart.clear();
    priv_existingColumns.clear();
}

// Every cell is dereferenced, so each cell must hold a matrix; an unconnected cell holds a
// TEmptyConnections. typeid compares exact classes, so subclasses are skipped.
HeldPrunedFlags::HeldPrunedFlags(TBasicNetwork* network) {
    const int n = network->numLayers;
    for (int to = 0; to < n; ++to) {
        for (int from = 0; from < n; ++from) {
            TBasicConnections* conn = network->priv_conns_index[to][from];
            if (typeid(*conn) != typeid(TPrunedConnections)) {
                continue;
            }
            auto* pruned = static_cast<TPrunedConnections*>(conn);
            // Matrices held already are left out, so this object releases only the holds it took.
            if (!pruned->FlagsHeld()) {
                held_.list.push_back(pruned);  // first, so that a failing hold is released too
                pruned->HoldFlags();
            }
        }
    }
}

// Destroying held_ releases every matrix it lists.
HeldPrunedFlags::~HeldPrunedFlags() = default;

// held_ is a fully built member, so its destructor also runs when the HeldPrunedFlags constructor
// throws after it was built.
HeldPrunedFlags::Held::~Held() {
    for (TPrunedConnections* pruned : list) {
        pruned->ReleaseFlags();
    }
}

bool TPrunedConnections::IsValid(int f, int t) const {
    CheckArc(f, t);
    return (index_masks[t][f] & FMaskExists) != 0;
}

bool TPrunedConnections::IsTrainable(int f, int t) const {
    CheckArc(f, t);
    return (index_masks[t][f] & FMaskTrainable) != 0;
}

// The weight is zeroed as well, so the pruned arc adds nothing should its flags be set again.
void TPrunedConnections::PruneWeight(int f, int t) {
    CheckArc(f, t);
    ReleaseFlags();
    index_masks[t][f] = kAbsent;
    index_weights[t][f] = 0.0;
}

// An existing arc keeps its weight and trainable state; only an absent arc becomes existing and
// trainable with weight 0.0.
void TPrunedConnections::AddWeight(int f, int t) {
    CheckArc(f, t);
    ReleaseFlags();
    if ((index_masks[t][f] & FMaskExists) == 0) {
        index_masks[t][f] = kAll;
        index_weights[t][f] = 0.0;
    }
}

// A pruned arc is left alone, so it never gets a trainable bit without the exists bit.
void TPrunedConnections::UnfreezeWeight(int f, int t) {
    CheckArc(f, t);
    ReleaseFlags();
    if ((index_masks[t][f] & FMaskExists) != 0) {
        index_masks[t][f] = static_cast<unsigned char>(index_masks[t][f] | FMaskTrainable);
    }
}

// Clears the bit on any arc; a pruned arc's flags stay 0.
void TPrunedConnections::FreezeWeight(int f, int t) {
    CheckArc(f, t);
    ReleaseFlags();
    index_masks[t][f] = static_cast<unsigned char>(index_masks[t][f] & ~FMaskTrainable);
}

// Walks row t in from-neuron order; visitor.weight points into the storage, so the visitor may
// change the weight in place.
void TPrunedConnections::IterateInArcs(TIterateObj& visitor, int t, int mask) {
    const int nFrom = NumFrom();
    RUVO_CHECK(0 <= t && t < NumTo());
    visitor.Bind(network->layers[from], network->layers[to]);
    visitor.toNeuron = t;
    double* row = index_weights[t];
    const unsigned char* flags = index_masks[t];
    for (int f = 0; f < nFrom; ++f) {
        if (PassesMask(flags[f], mask)) {
            visitor.fromNeuron = f;
            visitor.trainable = static_cast<char>((flags[f] & FMaskTrainable) != 0);
            visitor.weight = row + f;
            visitor.Visit();
        }
    }
}

// Walks column f across the rows in to-neuron order, reading one flags byte per row.
void TPrunedConnections::IterateOutArcs(TIterateObj& visitor, int f, int mask) {
    const int nTo = NumTo();
    RUVO_CHECK(0 <= f && f < NumFrom());
    visitor.Bind(network->layers[from], network->layers[to]);
    for (int t = 0; t < nTo; ++t) {
        const unsigned char flags = index_masks[t][f];
        if (PassesMask(flags, mask)) {
            visitor.fromNeuron = f;
            visitor.toNeuron = t;
            visitor.trainable = static_cast<char>((flags & FMaskTrainable) != 0);
            visitor.weight = &index_weights[t][f];
            visitor.Visit();
        }
    }
}

// The storage index i passed for each arc gives the weight's position in array_weights.
void TPrunedConnections::IterateArcs(TIterateObj& visitor, int mask) {
    visitor.Bind(network->layers[from], network->layers[to]);
    double* w = array_weights;
    dense::ForEachStoredArc(NumFrom(), NumTo(), array_masks, mask,
                            [&](int f, int t, std::size_t i, char trainable) {
                                visitor.fromNeuron = f;
                                visitor.toNeuron = t;
                                visitor.trainable = trainable;
                                visitor.weight = w + i;
                                visitor.Visit();
                            });
}

// The same storage index is used in both matrices, so the second matrix must have the same sizes
// as this one.
void TPrunedConnections::IterateArcs2(TIterateObj2& visitor, TBasicNetwork* network2, int mask) {
    visitor.Bind(network, network2, from, to);
    // Same type name, hence the same class and storage layout.
    double* w1 = array_weights;
    double* w2 = static_cast<TPrunedConnections*>(visitor.conn2)->array_weights;
    dense::ForEachStoredArc(NumFrom(), NumTo(), array_masks, mask,
                            [&](int f, int t, std::size_t i, char trainable) {
                                visitor.fromNeuron = f;
                                visitor.toNeuron = t;
                                visitor.trainable = trainable;
                                visitor.weight1 = w1 + i;
                                visitor.weight2 = w2 + i;
                                visitor.Visit();
                            });
}

// As IterateArcs2, with a third matrix indexed by the same positions.
void TPrunedConnections::IterateArcs3(TIterateObj3& visitor,
                                      TBasicNetwork* network2,
                                      TBasicNetwork* network3,
                                      int mask) {
    visitor.Bind(network, network2, network3, from, to);
    double* w1 = array_weights;
    double* w2 = static_cast<TPrunedConnections*>(visitor.conn2)->array_weights;
    double* w3 = static_cast<TPrunedConnections*>(visitor.conn3)->array_weights;
    dense::ForEachStoredArc(NumFrom(), NumTo(), array_masks, mask,
                            [&](int f, int t, std::size_t i, char trainable) {
                                visitor.fromNeuron = f;
                                visitor.toNeuron = t;
                                visitor.trainable = trainable;
                                visitor.weight1 = w1 + i;
                                visitor.weight2 = w2 + i;
                                visitor.weight3 = w3 + i;
                                visitor.Visit();
                            });
}

const char* TPrunedConnections::GetConnectionsNType() const {
    return "Pruneable";
}

char TPrunedConnections::GetFlags(int f, int t) const {
    CheckArc(f, t);
    return static_cast<char>(index_masks[t][f]);
}

// Any byte is stored, bypassing the rule that a pruned arc holds 0.0 without a trainable bit.
void TPrunedConnections::SetFlags(int f, int t, char value) {
    CheckArc(f, t);
    ReleaseFlags();
    index_masks[t][f] = static_cast<unsigned char>(value);
}

// The object no longer exists once this returns.
void TPrunedConnections::Destroy() {
    delete this;
}

// The constructor allocates storage sized from net's layers; Allocate then replaces it with zeroed
// arrays, which receive a flat copy of this matrix's weights and flags. The clone starts with
// nothing held.
TBasicConnections* TPrunedConnections::Clone(TBasicNetwork* net) const {
    const int nFrom = NumFrom();
    const int nTo = NumTo();
    std::unique_ptr<TPrunedConnections> x(new TPrunedConnections(net, from, to));
    RUVO_CHECK_TEXT(x != nullptr, "x!=nil");
    x->Allocate(nFrom, nTo);
    RUVO_CHECK_TEXT(x->index_weights != nullptr, "x -> index_weights != nil");
    RUVO_CHECK_TEXT(x->index_masks != nullptr, "x -> index_masks != nil");
    RUVO_CHECK_TEXT(x->array_weights != nullptr, "x -> array_weights != nil");
    RUVO_CHECK_TEXT(x->array_masks != nullptr, "x -> array_masks != nil");
    const int n = nFrom * nTo;
    for (int i = 0; i < n; ++i) {
        x->array_weights[i] = array_weights[i];
        x->array_masks[i] = array_masks[i];
    }
    return x.release();
}

// The neuron insert and delete operations run after the network has changed the layer's size.
// For a matrix from a layer to itself the network calls the from-operation and then the
// to-operation on the same object, so during the from-operation the number of rows still is the
// old size of the layer.

void TPrunedConnections::DeleteFromNeuron(int index) {
    // The layer has shrunk already, so the old column count is one more than now. Example: a layer
    // shrinking from 5 to 4 neurons gives nFrom 4, oldFrom 5, and, for a matrix onto itself, 5
    // rows until DeleteToNeuron removes one.
    const int nFrom = NumFrom();
    const int oldFrom = nFrom + 1;
    const int rows = from == to ? NumTo() + 1 : NumTo();
    RUVO_CHECK(0 <= index && index < oldFrom);
    // The old arrays stay alive until the function returns, long enough to copy from them.
    OldStorage old = TakeStorage(this);
    Allocate(nFrom, rows);
    dense::CopyWithoutColumn(old.weights.get(), oldFrom, rows, index, array_weights);
    dense::CopyWithoutColumn(old.masks.get(), oldFrom, rows, index, array_masks);
}

// The layer has shrunk already, so the old storage had one row more than the nTo rows built here.
void TPrunedConnections::DeleteToNeuron(int index) {
    const int nFrom = NumFrom();
    const int nTo = NumTo();
    RUVO_CHECK(0 <= index && index <= nTo);
    OldStorage old = TakeStorage(this);
    Allocate(nFrom, nTo);
    dense::CopyWithoutRow(old.weights.get(), nFrom, nTo, index, array_weights);
    dense::CopyWithoutRow(old.masks.get(), nFrom, nTo, index, array_masks);
}

// The layer has grown already, so the old storage had nFrom - 1 columns, and for a matrix onto
// itself the row count is still the old one.
void TPrunedConnections::InsertFromNeuron(int index, double min, double max, bool attached) {
    const int nFrom = NumFrom();
    const int oldFrom = nFrom - 1;
    const int rows = from == to ? NumTo() - 1 : NumTo();
    RUVO_CHECK(0 <= index && index < nFrom);
    OldStorage old = TakeStorage(this);
    Allocate(nFrom, rows);
    dense::CopyAroundNewColumn(old.weights.get(), oldFrom, rows, index, array_weights);
    dense::CopyAroundNewColumn(old.masks.get(), oldFrom, rows, index, array_masks);
    // The new column: Allocate left it absent (0.0, flags 0).
    if (attached) {
        for (int t = 0; t < rows; ++t) {
            // One draw per row, in to-neuron order.
            index_weights[t][index] = RandomWeight(min, max);
            index_masks[t][index] = kAll;
        }
    }
}

// The layer has grown already; the old rows are copied around the empty new row at index.
void TPrunedConnections::InsertToNeuron(int index, double min, double max, bool attached) {
    const int nFrom = NumFrom();
    const int nTo = NumTo();
    RUVO_CHECK(0 <= index && index < nTo);
    OldStorage old = TakeStorage(this);
    Allocate(nFrom, nTo);
    dense::CopyAroundNewRow(old.weights.get(), nFrom, nTo, index, array_weights);
    dense::CopyAroundNewRow(old.masks.get(), nFrom, nTo, index, array_masks);
    if (attached) {
        for (int f = 0; f < nFrom; ++f) {
            index_weights[index][f] = RandomWeight(min, max);
            index_masks[index][f] = kAll;
        }
    }
}

}  // namespace ruvo
