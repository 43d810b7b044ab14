#ifndef RUVO_ENGINE_EVALUATE_H
#define RUVO_ENGINE_EVALUATE_H

// Recalling a network on a data set and measuring how far its outputs lie from the targets.

#include <vector>

#include "DataObject/Data.h"
#include "NeuralNets/TBasicNetwork.h"

namespace ruvo {

// Errors of a set of outputs against their targets.
struct ErrorFigures {
    double rmse = 0.0;  // root of the mean squared difference
    double mae = 0.0;   // mean absolute difference
    double max = 0.0;   // largest absolute difference
};

struct Evaluation {
    int rows = 0;
    bool hasTargets = false;              // false: the data set holds no targets, no errors
    ErrorFigures total;                   // over every row and output
    std::vector<ErrorFigures> perOutput;  // over every row, one output each
};

// Recalls every row slot of data in file order (rewinding it first, as a training epoch does)
// with the network's own forward pass, so the total rmse is, digit for digit, the error a batch
// training epoch reports for the same network and data (the same measure, accumulated in the same
// order). When outputs is given it receives the network's outputs, row by row.
// REQUIRES: data fits the network (delivered inputs equal its inputs; outputs equal its outputs
// or 0) and holds at least one row.
Evaluation Evaluate(TBasicNetwork* network, Data* data, std::vector<double>* outputs = nullptr);

}  // namespace ruvo

#endif
