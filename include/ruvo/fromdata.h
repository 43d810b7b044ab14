#ifndef RUVO_FROMDATA_H
#define RUVO_FROMDATA_H

// A network laid out from the rows it will be trained on: membership functions at the data's
// quantiles, rules where the rows are, and starting weights that already point each rule at the
// targets of its rows.
//
// The recipe, for scaled rows (inputs and targets in [0, 1]):
// - Centres: an input's first and last centre at 0 and 1, the inner ones at the column's
//   quantiles, so that each function covers a similar share of the rows (or, by choice, evenly
//   spaced: on a smooth function whose rows crowd into part of the range, quantiles leave the
//   rest to a few wide functions). An input with no more
//   distinct values than functions gets one function per value, centred on it; a constant input
//   keeps evenly spaced functions and every arc from them is pruned. The output centres come from
//   the targets' quantiles the same way.
// - Rules, in this order until the trainable weights would exceed the rows (or maxRules or
//   maxWeights is reached): one always-firing bias rule, whose incoming arcs are frozen and whose
//   action arcs act as output biases; one rule per (input, function), the most relevant inputs
//   first; then the combinations of the antecedent inputs' strongest functions that at least
//   minSupport rows vote for, best supported first. The antecedent inputs are the `antecedents`
//   inputs whose strongest-function bins explain most of the targets' variance; a combination needs
//   the support of 1 % of the rows, and at least 10 rows.
// - Starting weights: a rule over d antecedent inputs is connected to every function of each of
//   them, w + b on its own function and b = -w (d - 1/2) / d on the others (w = 4), so that it
//   sits near sigmoid(2) where all its antecedents hold and at most sigmoid(-2) where one fails;
//   arcs from other inputs are pruned. Its action weights are +1 towards each output's function
//   nearest its rows' mean target and -1 towards the others.
//
// Everything is deterministic: the same rows and options give the same network.
//
// Thread safety: the functions keep no state; they may run from several threads at once.

#include <cstdint>

#include "ruvo/export.h"
#include "ruvo/network.h"

namespace ruvo {

class DataSet;

// Where an input's inner centres go.
enum class CentreSpacing {
    kAuto,       // at the quantiles for a given count; chosen with the count when it is chosen
    kQuantiles,  // at the input's quantiles
    kEven,       // evenly over [0, 1]
};

// How MakeNetwork lays a network out.
//
// The automatic choice (functions = 0) lays out a network for each of 2, 3 and 5 functions per
// input and, with spacing kAuto, for both spacings, then trains each with the recommended recipe
// (iRprop-, output error, steps from 0.001 up to 0.05, 300 epochs) on 80 % of the rows and
// measures its lowest error on the other 20 %. Of the layouts within 2 % of the lowest error it
// takes the one with the fewest weights: closer than that the split cannot tell them apart, and
// the smaller network is the safer bet on new rows. A layout whose centres and bias rule alone
// exceed maxWeights is left out. The trials run side by side on the threads.
struct DataLayoutOptions {
    // Membership functions per input (at least 2); 0 chooses them (above).
    int functions = 3;
    CentreSpacing spacing = CentreSpacing::kAuto;
    int outputFunctions = 5;  // membership functions per output (at least 2)
    int maxRules = 0;         // the most rules, bias rule included; 0: the recipe's own stop
    // The most weights the network has, counted as a network file holds them: centres, frozen
    // and trainable arcs; rules are added while they fit. 0: no limit beyond the rows.
    long maxWeights = 0;
    int antecedents = 4;     // inputs whose functions combine into rules
    int minSupport = 0;      // rows a combination needs to become a rule; 0: the recipe's
    std::uint32_t seed = 1;  // the validation split of the automatic choice
    // Threads of the automatic choice, which runs its trials side by side, each on one thread,
    // so that the result is the same for any number; 0: one a core.
    int threads = 0;
};

// A network laid out from scaledRows (inputs and targets scaled to [0, 1]) by the recipe above.
// Throws Error (kInvalidArgument) for rows without targets, fewer than 2 rows (10 for the
// automatic choice of functions), a value that is not finite, or options outside their ranges
// (functions and outputFunctions up to 100, maxWeights not negative and, when given, room for
// the centres and the bias rule).
RUVO_API Network MakeNetwork(const DataSet& scaledRows, const DataLayoutOptions& options);

// The weights a training run moves: the trainable rule and action weights, and with centres
// also the trainable membership centres.
RUVO_API long TrainableWeights(const Network& network, bool centres);

}  // namespace ruvo

#endif
