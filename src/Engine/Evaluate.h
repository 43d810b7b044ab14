#ifndef RUVO_ENGINE_EVALUATE_H
#define RUVO_ENGINE_EVALUATE_H

// Recalling a network on a data set and measuring how far its outputs lie from the targets.

#include <vector>

#include "DataObject/Data.h"
#include "NeuralNets/TBasicNetwork.h"
#include "ruvo/network.h"

namespace ruvo {

// Recalls every row of data in file order (the order a training epoch takes them in, without
// moving data's cursor, so that several callers may evaluate on one data set at once)
// with the network's own forward pass, so the total rmse is, digit for digit, the error a batch
// training epoch reports for the same network and data (the same measure, accumulated in the same
// order). When outputs is given it receives the network's outputs, row by row.
// REQUIRES: data fits the network (delivered inputs equal its inputs; outputs equal its outputs
// or 0) and holds at least one row.
Evaluation Evaluate(TBasicNetwork* network,
                    const Data& data,
                    std::vector<double>* outputs = nullptr);

}  // namespace ruvo

#endif
