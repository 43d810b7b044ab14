#include "Ruvo/TRuvoBP.h"

#include "KQmessage/Check.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/ActFunctions.h"
#include "Ruvo/TConditionLayer.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoOutputLayer.h"
#include "Ruvo/TToConditionConnections.h"
#include "Ruvo/TToOutputConnections.h"

namespace ruvo {

namespace {

// Layer numbers of the fuzzy network's layout.
constexpr int kInputLayer = 1;
constexpr int kConditionLayer = 2;
constexpr int kRuleLayer = 3;
constexpr int kActionLayer = 4;
constexpr int kOutputLayer = 5;

// network, once it is known to be a six-layer TRuvo whose output layer, action layer and centre
// matrix fit together; the desired degrees are computed from that layout and would otherwise read
// outside it.
TBasicNetwork* RequireRuvo(TBasicNetwork* network) {
    const char* const location = "TRuvoBP::TRuvoBP";
    if (network == nullptr) {
        throw TException("Null network pointer", "Null Pointer Parameter", location, nullptr);
    }
    if (dynamic_cast<TRuvo*>(network) == nullptr || network->numLayers != 6) {
        throw TException("Network is not a six-layer Ruvo network", "Bad Parameter", location,
                         nullptr);
    }
    const auto* outputs = dynamic_cast<const TRuvoOutputLayer*>(network->layers[kOutputLayer]);
    const TBasicConnections* centres = network->priv_conns_index[kOutputLayer][kActionLayer];
    if (outputs == nullptr || dynamic_cast<const TToOutputConnections*>(centres) == nullptr) {
        throw TException("Ruvo network has no defuzzification layer after its action layer",
                         "Bad Parameter", location, nullptr);
    }
    int total = 0;
    for (int o = 0; o < outputs->numNeurons; ++o) {
        if (outputs->mfPerOutput == nullptr || outputs->mfPerOutput[o] < 2) {
            throw TException("Must be >= 2 MF per output", "Bad Parameter", location, nullptr);
        }
        total += outputs->mfPerOutput[o];
    }
    if (total != outputs->totalMFs || total != network->layers[kActionLayer]->numNeurons) {
        throw TException("Output membership functions do not match the action layer",
                         "Bad Parameter", location, nullptr);
    }
    return network;
}

}  // namespace

double DesiredDegree(int m, int k, double previous, double centre, double next, double t) {
    if (m == 0) {
        if (t <= centre) {
            return 1.0;
        }
        if (t < next) {
            return 1.0 - (t - centre) / (next - centre);
        }
        return 0.0;
    }
    if (m == k - 1) {
        if (t >= centre) {
            return 1.0;
        }
        if (previous < t) {
            return 1.0 - (centre - t) / (centre - previous);
        }
        return 0.0;
    }
    if (centre < t && t < next) {
        return 1.0 - (t - centre) / (next - centre);
    }
    if (previous < t && t < centre) {
        return 1.0 - (centre - t) / (centre - previous);
    }
    if (t == centre) {
        return 1.0;
    }
    return 0.0;
}

void MembershipDegreeSlopes(
    const TConditionNeuron& neuron, double x, double* own, double* previous, double* next) {
    // The branches of MembershipDegree, in its order.
    *own = 0.0;
    *previous = 0.0;
    *next = 0.0;
    const double m = neuron.centre;
    if (neuron.prevMF == nullptr && x <= m) {
        return;
    }
    if (neuron.nextMF == nullptr && x >= m) {
        return;
    }
    if (neuron.nextMF != nullptr && x >= m && x < neuron.nextMF->centre) {
        // 1 - (x - m) / (q - m)
        const double width = neuron.nextMF->centre - m;
        const double square = width * width;
        *own = (neuron.nextMF->centre - x) / square;
        *next = (x - m) / square;
        return;
    }
    if (x > m) {
        return;
    }
    if (neuron.prevMF != nullptr && x > neuron.prevMF->centre) {
        // 1 - (m - x) / (m - p)
        const double width = m - neuron.prevMF->centre;
        const double square = width * width;
        *own = -(x - neuron.prevMF->centre) / square;
        *previous = -(m - x) / square;
    }
}

TRuvoBP::TRuvoBP(TBasicNetwork* net) : TBackpropModule(RequireRuvo(net)) {}

TRuvoBP::~TRuvoBP() = default;

double TRuvoBP::TrainEpoch(Data* data, TKQstructure* params) {
    const char* const location = "TRuvoBP::TrainEpoch";
    if (params != nullptr) {
        bool output = false;
        if (const TKQstructure* value = params->Find("OBJECTIVE")) {
            output = strcasecmp(value->type, "OUTPUT") == 0;
            if (!output && strcasecmp(value->type, "DEGREES") != 0) {
                throw TException("OBJECTIVE is DEGREES or OUTPUT", "Bad Parameter", location,
                                 nullptr);
            }
        }
        const TKQstructure* centresValue = params->Find("TRAINCENTRES");
        const bool centres = centresValue != nullptr && strcasecmp(centresValue->type, "TRUE") == 0;
        if (centres) {
            if (!output) {
                throw TException("TRAINCENTRES needs OBJECTIVE OUTPUT", "Bad Parameter", location,
                                 nullptr);
            }
            const TActFunction fn = network->layers[kActionLayer]->GetActFunction();
            if (fn != ActSigmoid && fn != ActSigmoidGain) {
                throw TException(
                    "TRAINCENTRES needs an action layer whose activations cannot be negative "
                    "(sigmoid)",
                    "Bad Parameter", location, nullptr);
            }
            if (dynamic_cast<TConditionLayer*>(network->layers[kConditionLayer]) == nullptr ||
                dynamic_cast<TToConditionConnections*>(
                    network->priv_conns_index[kConditionLayer][kInputLayer]) == nullptr) {
                throw TException("TRAINCENTRES needs a fuzzy condition layer", "Bad Parameter",
                                 location, nullptr);
            }
        }
        priv_outputObjective = output;
        priv_trainCentres = centres;
    }
    return TBackpropModule::TrainEpoch(data, params);
}

void TRuvoBP::BackpropagateErrors(int errorFunction) {
    if (priv_outputObjective) {
        BackpropagateOutputError(errorFunction);
        return;
    }
    const auto* outputs = static_cast<const TRuvoOutputLayer*>(network->layers[kOutputLayer]);
    TBasicConnections* centres = network->priv_conns_index[kOutputLayer][kActionLayer];
    const double* outputActs = outputs->activations;
    const double* outputSignals = errorNet->layers[kOutputLayer]->activations;
    const double* actionActs = network->layers[kActionLayer]->activations;
    double* actionSignals = errorNet->layers[kActionLayer]->activations;

    int a = 0;  // first action neuron of output j
    for (int j = 0; j < outputs->numNeurons; ++j) {
        const int k = outputs->mfPerOutput[j];
        // output - (output - target)
        const double t = outputActs[j] - outputSignals[j];
        double previous = 0.0;
        double centre = *centres->GetWeight(a, j);
        for (int m = 0; m < k; ++m) {
            const double next = m + 1 < k ? *centres->GetWeight(a + m + 1, j) : 0.0;
            const double mu = DesiredDegree(m, k, previous, centre, next, t);
            actionSignals[a + m] = actionActs[a + m] - mu;
            previous = centre;
            centre = next;
        }
        a += k;
    }
    BackpropagateLayer(kActionLayer, errorFunction);
    BackpropagateLayer(kRuleLayer, errorFunction);
}

void TRuvoBP::BackpropagateOutputError(int errorFunction) {
    const auto* outputs = static_cast<const TRuvoOutputLayer*>(network->layers[kOutputLayer]);
    const auto* centres = static_cast<const TToOutputConnections*>(
        network->priv_conns_index[kOutputLayer][kActionLayer]);
    auto* centreGradients =
        static_cast<TToOutputConnections*>(errorNet->priv_conns_index[kOutputLayer][kActionLayer]);
    const double* outputActs = outputs->activations;
    const double* outputSignals = errorNet->layers[kOutputLayer]->activations;
    const double* actionActs = network->layers[kActionLayer]->activations;
    double* actionSignals = errorNet->layers[kActionLayer]->activations;

    int a = 0;  // first action neuron of output j
    for (int j = 0; j < outputs->numNeurons; ++j) {
        const int end = a + outputs->mfPerOutput[j];
        const double y = outputActs[j];
        const double difference = outputSignals[j];  // y - t
        double sum = 0.0;
        for (int b = a; b < end; ++b) {
            sum += actionActs[b];
        }
        for (; a < end; ++a) {
            if (sum == 0.0) {
                // The output is 0 whatever the activations: no gradient flows.
                actionSignals[a] = 0.0;
                continue;
            }
            actionSignals[a] = difference * ((centres->centres[a] - y) / sum);
            if (priv_trainCentres && centres->IsTrainable(a, j)) {
                centreGradients->centres[a] += difference * (actionActs[a] / sum);
            }
        }
    }
    BackpropagateLayer(kActionLayer, errorFunction);
    BackpropagateLayer(kRuleLayer, errorFunction);
    if (!priv_trainCentres) {
        return;
    }

    // The condition signals are the gradient with respect to each membership degree; a degree
    // depends on its own centre and its neighbours'.
    const auto* conditions = static_cast<const TConditionLayer*>(network->layers[kConditionLayer]);
    auto* centreSums = static_cast<TConditionLayer*>(errorNet->layers[kConditionLayer]);
    const TBasicConnections* inputCentres = network->priv_conns_index[kConditionLayer][kInputLayer];
    const double* inputs = network->layers[kInputLayer]->activations;
    const double* conditionSignals = centreSums->activations;
    for (int c = 0; c < conditions->numNeurons; ++c) {
        const TConditionNeuron& neuron = conditions->nodes[c];
        double own = 0.0;
        double previous = 0.0;
        double next = 0.0;
        MembershipDegreeSlopes(neuron, inputs[conditions->inputOf[c]], &own, &previous, &next);
        const double signal = conditionSignals[c];
        const int input = conditions->inputOf[c];
        if (inputCentres->IsTrainable(input, c)) {
            centreSums->nodes[c].centre += signal * own;
        }
        if (neuron.prevMF != nullptr && inputCentres->IsTrainable(input, c - 1)) {
            centreSums->nodes[c - 1].centre += signal * previous;
        }
        if (neuron.nextMF != nullptr && inputCentres->IsTrainable(input, c + 1)) {
            centreSums->nodes[c + 1].centre += signal * next;
        }
    }
}

namespace {

// Clamps a centre into [0, 1]; a centre that is not a number becomes 0.
double Clamped(double centre) {
    return centre > 1.0 ? 1.0 : (centre >= 0.0 ? centre : 0.0);
}

// Projects the centres of one variable, centre(s) and trainable(s) for s = 0 ... count - 1: each
// trainable centre is clamped into [0, 1] and below the nearest frozen centre on its right, then
// raised to its left neighbour when below it. Frozen centres stay; when they are in order inside
// [0, 1], all centres end in order inside [0, 1].
template <class Centre, class Trainable>
void ProjectCentres(int count, Centre centre, Trainable trainable) {
    double bound = 1.0;  // nearest frozen centre to the right, scanning from the right
    for (int s = count - 1; s >= 0; --s) {
        if (!trainable(s)) {
            bound = centre(s);
        } else if (centre(s) > bound) {
            centre(s) = bound;
        }
    }
    for (int s = 0; s < count; ++s) {
        if (!trainable(s)) {
            continue;
        }
        double& c = centre(s);
        c = Clamped(c);
        if (s > 0 && c < centre(s - 1)) {
            c = centre(s - 1);
        }
    }
}

}  // namespace

void TRuvoBP::AfterStep() {
    if (!priv_trainCentres) {
        return;
    }
    auto* conditions = static_cast<TConditionLayer*>(network->layers[kConditionLayer]);
    const TBasicConnections* inputCentres = network->priv_conns_index[kConditionLayer][kInputLayer];
    for (int i = 0; i < conditions->numInputs; ++i) {
        const int first = conditions->FirstMFOfInput(i);
        ProjectCentres(
            conditions->mfPerInput[i],
            [&](int s) -> double& { return conditions->nodes[first + s].centre; },
            [&](int s) { return inputCentres->IsTrainable(i, first + s); });
    }
    const auto* outputs = static_cast<const TRuvoOutputLayer*>(network->layers[kOutputLayer]);
    auto* centres =
        static_cast<TToOutputConnections*>(network->priv_conns_index[kOutputLayer][kActionLayer]);
    for (int j = 0; j < outputs->numNeurons; ++j) {
        const int first = outputs->FirstMFOfOutput(j);
        ProjectCentres(
            outputs->mfPerOutput[j], [&](int s) -> double& { return centres->centres[first + s]; },
            [&](int s) { return centres->IsTrainable(first + s, j); });
    }
}

}  // namespace ruvo
