#ifndef RUVO_NEURALNETS_TRAINPARAMETERS_H
#define RUVO_NEURALNETS_TRAINPARAMETERS_H

// Reading the training module's parameters (the keys listed in TTrainModule.h) from a
// TKQstructure. Internal to the network library.

#include "NeuralNets/TTrainModule.h"

namespace ruvo {

class TKQstructure;

namespace trainparams {

// The number under key in params, or fallback when the key is absent.
double RealOr(const TKQstructure* params, const char* key, double fallback);

// Whether the value's word is word, ignoring case.
bool WordIs(const TKQstructure* value, const char* word);

// The constants of a penalty structure, read and checked once per use.
struct PenaltySettings {
    bool quadratic = false;
    double epsilon1 = 0.0;
    double epsilon2 = 0.0;
    double beta = 1.0;
    double forgettingRate = 0.0;
};

// Reads QUADPENALTY or LWF constants. An LWF structure must give FORGETTINGRATE, and the learning
// rate must not be 0 (the step divides by it); both are rejected with a TException at location.
PenaltySettings ReadPenalty(const TKQstructure* penalty, double learningRate, const char* location);

// The resilient step's keys, each a number (TKQstructure::Error otherwise); a combination the
// step cannot use is rejected with a TException at location.
ResilientSettings ReadResilient(const TKQstructure* params, bool backtrack, const char* location);

// The THREADS value: 1 when absent; a number that is not a whole number from 1 to 256 is rejected
// with a TException at location.
int ReadThreads(const TKQstructure* params, const char* location);

// The settings of one epoch of TTrainModule::TrainEpoch.
struct EpochSettings {
    bool resilient = false;  // ALGORITHM IRPROP- or IRPROP+
    ResilientSettings resilientSettings;
    bool batch = false;  // the whole-epoch gradient: BATCH TRUE or a resilient step
    int threads = 1;
    int errorFunction = 0;  // 0 for the mean squared error, 1 for cross entropy
    double learningRate = 1.0;
    TKQstructure* penalty = nullptr;  // the WEIGHTPENALTY structure inside params
    bool penalising = false;          // penalty is not NONE
};

// Reads ALGORITHM (and the resilient keys), BATCH, THREADS, ERRORFUNCTION, LEARNINGRATE and
// WEIGHTPENALTY in this order, adding WEIGHTPENALTY NONE to params when it is absent, and checks a
// penalty's constants. A value the epoch cannot use is rejected with a TException at location
// (a number that is not one with TKQstructure::Error), before anything later is read.
EpochSettings ReadEpochSettings(TKQstructure* params, const char* location);

}  // namespace trainparams
}  // namespace ruvo

#endif
