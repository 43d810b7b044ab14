#ifndef RUVO_NEURALNETS_RESILIENTSTEP_H
#define RUVO_NEURALNETS_RESILIENTSTEP_H

// The state of the training module's resilient step (TTrainModule::ResilientStep in
// ResilientStep.cpp). Internal to the network library.

#include <vector>

#include "NeuralNets/TTrainModule.h"

namespace ruvo {

// One entry per trainable arc in the order of ResilientStep: step sizes, last gradients and last
// changes. lastError is the error passed to the last step. Made at the first resilient step.
struct TTrainModule::ResilientState {
    std::vector<double> steps;
    std::vector<double> gradients;
    std::vector<double> changes;
    double lastError = 0.0;
};

}  // namespace ruvo

#endif
