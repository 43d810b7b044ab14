#ifndef RUVO_NEURALNETS_TRAINWALKS_H
#define RUVO_NEURALNETS_TRAINWALKS_H

// The training module's direct walks over the two matrix classes with contiguous storage
// (TConnectedConnections and TPrunedConnections). Internal to the network library.
//
// Exactness contract. Each walk does what the visitor walk it replaces does (the visitors of
// TTrainModule.h over IterateArcs2 or IterateArcs3 with mask 0, or RandomizeWeights(0, 0) for the
// gradient reset): the same arcs (those that exist and are trainable), in the same order (row by
// to-neuron, from-neuron inner), with the same floating-point operations in the same order on
// every value, so every result is bit for bit that of the visitor. Loops may take several rows
// or two columns at once, and a lane of a packed SSE2 multiply or add is the scalar operation;
// no sum is ever regrouped. Three departures keep every result and are stated where they are
// made: per pattern the step of a matrix follows its gradients in the same pass (each weight's
// step reads only its own w, g and d); a matrix's few skipped arcs are set aside for a walk over
// all of them (ErrorsAndDeltas), their gradients or changes once for a whole run of patterns
// that nothing else reads them in (KeptFixedArcs); and error signals that nothing reads, and
// gradients that nothing reads before they are cleared again, are not written. A matrix with many
// skipped arcs is walked from a list of the arcs it takes (TakenArcs), which leaves out only
// skipped arcs. This relies on the build's -ffp-contract=off (no multiply-add is fused) and on the
// absence of -ffast-math. The test that proves it is
// TTrainModuleTest.DirectWalksGiveBitIdenticalWeightsToVisitorWalks
// (tests/NeuralNets/TrainWalksTest.cpp), which trains every matrix kind and mode once with these
// walks and once with matrices that force the visitors, and compares weights, gradients and
// momentum bit for bit, as FuzzyNetworksWithPrunedAndFrozenArcsTrainAsTheVisitorWalksDo does for
// the fuzzy network's trainer; the cases of tests/NeuralNets/OperationOrderTest.cpp pin each
// step's operation order.
//
// A walk applies only when the matrices of all networks involved are of exactly one of the two
// classes (a subclass may visit differently); otherwise it answers false and the caller visits.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TPrunedConnections.h"

namespace ruvo {
namespace walks {

// What is known of a matrix's flags before a walk: nothing (the walk scans them), or, during an
// epoch, what the flag summary says.
enum class Known : signed char { kNothing, kAllTrainable, kNotAllTrainable };

// The epoch's flag summary holds one byte per cell of the table (to * numLayers + from), each with
// these bits; cells of matrices that are not both prunable stay 0 (nothing known).
constexpr unsigned char kSummaryTaken = 4;
constexpr unsigned char kNetworkAllTrainable = 1;   // every flags byte of N's matrix FMaskAll
constexpr unsigned char kErrorNetAllTrainable = 2;  // every flags byte of E's has FMaskTrainable
constexpr unsigned char kSameTrainable = 8;         // E's FMaskTrainable arcs are N's FMaskAll arcs

// The arcs of a prunable matrix that the training walks skip (not FMaskAll in N), when they are
// few: their positions (t * n_from + f) and rows ascending, and room for their values while a walk
// takes the matrix without flag tests (see ErrorsAndDeltas).
struct FixedArcs {
    std::vector<std::uint32_t> index;
    std::vector<std::uint32_t> row;
    std::vector<double> saved;
    // While a run of patterns keeps the gradients or the changes of the fixed arcs (KeptFixedArcs):
    // which, and their values, kept once for the whole run instead of at every pattern.
    enum class Kept : unsigned char { kNothing, kGradients, kChanges };
    Kept keptWhat = Kept::kNothing;
    std::vector<double> kept;
};

// The arcs of a prunable matrix that the training walks take (FMaskAll in N), when it has too many
// skipped arcs to set them aside (see FixedArcs), row by row: row t's entries are
// columns[start[t], start[t + 1]); the first pairs[t] of them are the first columns f of pairs of
// taken arcs (f and f + 1), the others single taken arcs. The walks take only these arcs, each
// with the operations of the walk over whole rows, rows ascending, so that every e_f receives the
// same terms in the same order; within a row each arc reads and writes only its own e_f, w, g
// and d, so the order of a row's entries does not matter. The arcs they leave out are those that
// walk skips.
struct TakenArcs {
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> pairs;
    std::vector<std::uint32_t> columns;
};

// The epoch's summary of the flags: the byte of every cell, the fixed arcs of the cells of
// prunable matrices with a few of them and the taken arcs of those with many (empty elsewhere),
// and N's prunable matrices, whose flags it holds (TPrunedConnections::HoldFlags) so that the
// forward pass need not read them.
class FlagSummary {
public:
    bool empty() const { return cells.empty(); }
    std::size_t size() const { return cells.size(); }
    unsigned char operator[](std::size_t cell) const { return cells[cell]; }
    // Empties the summary and releases the flags it holds.
    void clear();

    std::vector<unsigned char> cells;
    std::vector<FixedArcs> fixed;
    std::vector<TakenArcs> taken;
    // The cells (to * numLayers + from) whose matrix in N or E is not an empty one, from-layer
    // by from-layer: the only ones a clear of the gradients or a weight step has to visit (an
    // empty matrix has no weights, and its clear and step do nothing).
    std::vector<int> matrices;
    std::vector<TPrunedConnections*> held;
};

// For a run of patterns, keeps one kind of the values of the fixed arcs of every cell of summary
// once, so that the walks that set a cell's fixed arcs aside leave them out (and write to them
// whatever the walk over all arcs writes), and puts them back when it goes, also on an exception;
// net is the network that holds them. Nothing but those walks may read or write them in between:
// they hold meaningless values until they are put back, and then hold what they held before the
// run, as when every walk had kept and put them back. Two runs:
//  - kGradients (net E): the patterns of a batch epoch or of a thread's block of one, between the
//    clear of the gradients and the first read of them, whose walks only accumulate gradients;
//  - kChanges (net M): the patterns of a per-pattern epoch whose momentum steps are taken in the
//    backward pass, where only those walks write or read the changes of the fixed arcs.
class KeptFixedArcs {
public:
    KeptFixedArcs(TBasicNetwork* net, FlagSummary* summary, FixedArcs::Kept what);
    ~KeptFixedArcs();
    KeptFixedArcs(const KeptFixedArcs&) = delete;
    KeptFixedArcs& operator=(const KeptFixedArcs&) = delete;

private:
    TBasicNetwork* net_;
    FlagSummary* summary_;
};

// The fixed arcs of cell, or null when the summary holds none for it.
FixedArcs* FixedArcsOf(FlagSummary* summary, int cell);
// The taken arcs of cell, or null when the summary holds none for it.
const TakenArcs* TakenArcsOf(const FlagSummary& summary, int cell);

// Fills *summary from the flags of network (N) and errorNet (E), whose tables have the same shape,
// and holds the flags of N's prunable matrices until summary->clear(): the flags of N must not
// change in between.
void SummariseFlags(TBasicNetwork* network, TBasicNetwork* errorNet, FlagSummary* summary);

// What summary says of cell under bit; kNothing when summary is empty or the cell was not taken.
Known KnownOf(const FlagSummary& summary, int cell, unsigned char bit);

// e_f += w * e_t; g += e_t * y_f over the trainable arcs of the matrix from layer `from` to layer
// `to` of n, with the gradients in e's matrix and the error signals in e's activations.
//
// With fixed (the matrix's fixed arcs, all of its skipped arcs) and every e_t finite, the walk
// takes the matrix without flag tests: it first keeps those of the w, g and d of every fixed arc
// that the walk writes and sets its w to the zero whose product with e_t is -0.0, then walks
// every arc, then puts the kept values back. e_f + (-0.0) is e_f for every e_f, so each e_f and
// every other arc get exactly what the walk over the taken arcs gives.
//
// With taken (the matrix's taken arcs), the walk takes only those; fixed is then null.
//
// Without signals the from-layer's e_f are neither read nor written (nothing will read them): only
// the gradients (and the step) are taken.
bool ErrorsAndDeltas(TBasicNetwork* n,
                     TBasicNetwork* e,
                     int from,
                     int to,
                     Known known,
                     FixedArcs* fixed,
                     const TakenArcs* taken,
                     bool signals);
// The rates of a weight step: the momentum step when momentum is not exactly 0, else the plain
// step.
struct StepRates {
    double learningRate = 0.0;
    double momentum = 0.0;
};

// The marks of a per-pattern epoch whose steps are taken in the backward pass, one per cell: the
// cell's step was taken with its gradients, or its gradients' clear waits for its walk.
constexpr unsigned char kStepTaken = 1;
constexpr unsigned char kClearDeferred = 2;

// How ErrorsDeltasAndStep takes the gradients of the walked arcs: g += e_t * y_f (kAccumulate);
// or, their clear deferred to the walk (kClearDeferred), g = 0.0 + e_t * y_f without reading them,
// which is what the clear and the walk give together, stored (kFresh) or not (kFreshUnstored:
// nothing reads them before the next clear, except after an epoch's last pattern).
enum class Gradients { kAccumulate, kFresh, kFreshUnstored };

// ErrorsAndDeltas, and in the same pass each arc's weight step right after its gradient: the
// momentum step over N, E and M (m) when rates.momentum is not 0, else the plain step over N and
// E. The arc's weight is read for e_f before it steps. This is the visitor walks' result when the
// matrix's weights are read by nothing else between the backward pass and the step (as in a
// per-pattern epoch without a weight penalty), since each arc's step reads only its own w, g, d.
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
                         Gradients gradients);
// w -= learningRate * g over the trainable arcs of weights (N's matrix), gradients (E's); with
// taken (the matrix's taken arcs), over those.
bool PlainStep(TBasicConnections* weights,
               TBasicConnections* gradients,
               double learningRate,
               Known known,
               const TakenArcs* taken);
// delta = -learningRate * g + momentum * d; d = delta; w += delta, with changes (M's matrix).
bool MomentumStep(TBasicConnections* weights,
                  TBasicConnections* gradients,
                  TBasicConnections* changes,
                  double learningRate,
                  double momentum,
                  Known known,
                  const TakenArcs* taken);

// errorNet->RandomizeWeights(0, 0), the gradients' reset before every pattern or batch, with the
// same cells in the same order and the same result: every weight whose FMaskTrainable bit is set
// becomes 0. The two contiguous classes are cleared directly; every other cell does it itself.
// summary is the epoch's flag summary (empty outside an epoch). With marks (one per cell), the
// clear of a matrix of the two classes whose E-trainable arcs are its N-trainable ones (summary
// bit kSameTrainable, or fully connected) is left to the walk with fresh gradients: its mark
// becomes kClearDeferred, and the caller must either walk it with fresh set or ClearCell it
// before its gradients are read.
void ClearGradients(TBasicNetwork* errorNet,
                    const FlagSummary& summary,
                    std::vector<unsigned char>* marks = nullptr);
// The clear of one cell's gradients, as ClearGradients does it.
void ClearCell(TBasicNetwork* errorNet, int from, int to, const FlagSummary& summary);

}  // namespace walks
}  // namespace ruvo

#endif
