#ifndef RUVO_IMPORTANCE_H
#define RUVO_IMPORTANCE_H

// Which inputs a network relies on: permutation importance. For each input, its column of a data
// set is shuffled (the other columns and the targets stay in place) and the network recalled
// again; the importance is how much the root mean square error over every row and output grows.
// The shuffles come from a generator started at a fixed seed, so the figures are repeatable; each
// input is shuffled several times, and the mean and the spread (the standard deviation over the
// repeats) of the growth are reported.
//
// Thread safety: computing importances leaves the network and the data set as they were, like
// Predict.

#include <cstdint>
#include <string>
#include <vector>

#include "ruvo/export.h"

namespace ruvo {

class DataSet;
class Network;

// One input's importance, in the units of the error (the network's [0, 1] for scaled data).
struct InputImportance {
    int input = 0;        // from 0
    std::string name;     // the carried scaling's name, or "input K"
    double mean = 0.0;    // the mean growth of the root mean square error
    double spread = 0.0;  // its standard deviation over the repeats
};

// The importance of every input of network on data (*baseError, when given, receives the
// unshuffled root mean square error), most
// important first (ties by input number), after repeats shuffles of each column with a generator
// started at seed. data must deliver the network's inputs and outputs and hold at least two rows;
// throws Error (kData) when it does not, Error (kInvalidArgument) for repeats below 1, and Error
// (kOutputRange) when an output leaves [0, 1].
RUVO_API std::vector<InputImportance> PermutationImportance(const Network& network,
                                                            const DataSet& data,
                                                            int repeats = 5,
                                                            std::uint32_t seed = 1,
                                                            double* baseError = nullptr);

}  // namespace ruvo

#endif
