// The weight penalties' gradients: their visitors and TTrainModule::AddPenaltyGradient.

#include "KQmessage/Check.h"
#include "NeuralNets/TBasicConnections.h"
#include "NeuralNets/TTrainModule.h"
#include "NeuralNets/TrainParameters.h"

namespace ruvo {

TIterateObj2CalcPenaltyTerm::TIterateObj2CalcPenaltyTerm(double eps1, double eps2, double b)
    : k1(eps1), k2(eps2), beta(b) {}

// Adds to *weight2 the derivative of k1·βw²/(1 + βw²) + k2·w² at w = *weight1, whose first term
// fades for large weights. E.g. w = 1, β = 1, k1 = 1, k2 = 0 gives (1/4)·2 = 0.5.
void TIterateObj2CalcPenaltyTerm::Visit() {
    const double w = *weight1;
    const double denominator = 1.0 + beta * (w * w);
    *weight2 += (k1 * beta / (denominator * denominator) + k2) * (2.0 * w);
}

TIterateObjLWFCalcPenaltyTerm::TIterateObjLWFCalcPenaltyTerm(double rate, double forgetRatio)
    : forgettingRate(rate), ratio(forgetRatio) {}

void TIterateObjLWFCalcPenaltyTerm::Visit() {
    const double w = *weight1;
    // A zero weight gets nothing; any other weight gets the same fixed amount with its own sign,
    // whatever its size.
    const double sign = w > 0.0 ? 1.0 : (w < 0.0 ? -1.0 : 0.0);
    *weight2 += sign * forgettingRate * ratio;
}

void TTrainModule::AddPenaltyGradient(TKQstructure* penalty,
                                      int patterns,
                                      int total,
                                      double learningRate) {
    RUVO_CHECK(penalty != nullptr);
    const trainparams::PenaltySettings settings =
        trainparams::ReadPenalty(penalty, learningRate, "TTrainModule::AddPenaltyGradient");
    // Both constants are scaled by learningRate · patterns / total in double arithmetic; e.g. ε1 =
    // 0.01, rate 0.5 and 10 of 100 patterns give k1 = 0.0005.
    TIterateObj2CalcPenaltyTerm quadratic(settings.epsilon1 * learningRate * patterns / total,
                                          settings.epsilon2 * learningRate * patterns / total,
                                          settings.beta);
    // Each arc thus gets sign(w) · forgettingRate² / learningRate.
    TIterateObjLWFCalcPenaltyTerm forgetting(settings.forgettingRate,
                                             settings.forgettingRate / learningRate);
    // One penalty per call: the quadratic one when settings.quadratic is set, the forgetting one
    // otherwise.
    TIterateObj2& visitor = settings.quadratic ? static_cast<TIterateObj2&>(quadratic)
                                               : static_cast<TIterateObj2&>(forgetting);
    const int n = network->numLayers;
    for (int from = 0; from < n; ++from) {
        for (int to = 0; to < n; ++to) {
            TBasicConnections* conn = network->priv_conns_index[to][from];
            // Every ordered layer pair is tried, but only matrices that report IsConnected are
            // walked.
            if (conn->IsConnected()) {
                conn->IterateArcs2(visitor, errorNet, 0);
            }
        }
    }
}

}  // namespace ruvo
