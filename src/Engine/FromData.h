#ifndef RUVO_ENGINE_FROMDATA_H
#define RUVO_ENGINE_FROMDATA_H

// The steps of laying a network out from data (ruvo/fromdata.h), for the engine and its tests:
// the centres of one column, the strongest function of a value, the relevance of the inputs, the
// combinations the rows vote for, and a network built from given centres and weights.

#include <vector>

#include "ruvo/fromdata.h"
#include "ruvo/network.h"

namespace ruvo {

// The value below which a share p (0 to 1) of sorted lies, interpolated linearly between
// neighbours. REQUIRES: sorted is not empty and ascending.
double Quantile(const std::vector<double>& sorted, double p);

// The membership functions of one column.
struct ColumnFunctions {
    std::vector<double> centres;  // ascending
    bool constant = false;        // the column holds one value: no arc may leave its functions
};

// The functions of a column of values: count functions, the first at 0, the last at 1 and the
// inner ones at the values' quantiles (kQuantiles), leaving out a quantile that is not above the
// centre before it or not below 1 (so fewer functions where many rows share a value), or evenly
// spaced (kEven); one function per distinct value when there are at most count of them; evenly
// spaced ones for a constant column.
// REQUIRES: values is not empty, count >= 2, spacing is not kAuto.
ColumnFunctions PlaceFunctions(std::vector<double> values, int count, CentreSpacing spacing);

// The function whose degree is the largest at x (the lower one on a tie); the degrees are those
// the condition layer computes: triangles between neighbouring centres, the first function 1
// below its centre and the last 1 above its own.
int StrongestFunction(const std::vector<double>& centres, double x);

// The share of the targets' variance that the bins of one input explain: for each bin (rows with
// the same strongest function) its rows' mean target, summed over the targets. bins holds each
// row's bin, targets each row's targets (rows * targetCount values). 0 for targets without
// variance.
double Relevance(const std::vector<int>& bins, const std::vector<double>& targets, int targetCount);

// A combination of strongest functions, one per antecedent input, and the rows that vote for it.
struct Combination {
    std::vector<int> functions;
    std::vector<int> rows;
};

// The combinations that at least minSupport rows vote for, best supported first (on a tie, the
// smaller functions first). strongest holds, per antecedent input, each row's strongest function.
std::vector<Combination> VoteCombinations(const std::vector<std::vector<int>>& strongest,
                                          int minSupport);

// A network with the given centres (per input, per output), rules rules, and the rule weights
// (weight layer 2) and action weights (weight layer 3) with their arc states. Throws Error
// (kInvalidArgument) when the weight layers do not fit the sizes.
Network BuildNetwork(const std::vector<std::vector<double>>& inputCentres,
                     const std::vector<std::vector<double>>& outputCentres,
                     int rules,
                     const WeightLayer& ruleWeights,
                     const WeightLayer& actionWeights);

}  // namespace ruvo

#endif
