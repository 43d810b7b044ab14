/*
 * Trains a six-layer TRuvo by backpropagation under one of two objectives chosen per epoch, and
 * optionally trains the membership-function centres as well. The constructor first checks that the
 * network has the fuzzy layout. TrainEpoch reads OBJECTIVE and TRAINCENTRES and, when centres are
 * trained, takes a snapshot of the centre flags before the epoch runs. For each pattern,
 * BackpropagateErrors writes signals into the action layer: either from the desired membership
 * degrees, or from the output error through the centre of gravity. It then passes them down
 * through the action and rule layers. With centre training on, centre gradients accumulate in
 * errorNet, and AfterStep projects the updated centres back into order inside [0, 1]. Workers
 * receive the same settings through PrepareWorker.
 */
#include "Ruvo/TRuvoBP.h"

#include <typeinfo>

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
    // A network that is not a TRuvo, or a TRuvo read from a file with another layer count, is
    // refused before the base module receives it.
    if (dynamic_cast<TRuvo*>(network) == nullptr || network->numLayers != 6) {
        throw TException("Network is not a six-layer Ruvo network", "Bad Parameter", location,
                         nullptr);
    }
    // Both the output layer and the action-to-output matrix are later cast statically, so their
    // classes are checked here.
    const auto* outputs = dynamic_cast<const TRuvoOutputLayer*>(network->layers[kOutputLayer]);
    const TBasicConnections* centres = network->priv_conns_index[kOutputLayer][kActionLayer];
    if (outputs == nullptr || dynamic_cast<const TToOutputConnections*>(centres) == nullptr) {
        throw TException("Ruvo network has no defuzzification layer after its action layer",
                         "Bad Parameter", location, nullptr);
    }
    // Each output needs at least two functions because DesiredDegree treats the first and last as
    // shoulders. The counts' total must equal both the output layer's own total and the action
    // layer size, so that action neuron a + m is function m of its output. Example: counts 3 and 2
    // require 5 action neurons.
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

// Gives the degree that output function m of k should have for target t. Function 0 is 1 up to its
// centre and function k - 1 is 1 from its centre. Each inner function peaks at its centre and
// falls linearly to 0 at its neighbours' centres. previous is ignored for m == 0 and next for m ==
// k - 1. Example: centres 0, 0.5, 1 and t = 0.25 give 0.5, 0.5 and 0.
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
    // With these strict comparisons, t at a neighbour's centre gives 0 and t at the function's own
    // centre gives 1.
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

// Gives the partial derivatives of a condition neuron's degree for input x with respect to its own
// centre and the previous and next functions' centres. Every flat part of the triangle leaves all
// three at 0.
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
    // Example: m = 0.2, q = 0.6, x = 0.3 give width 0.4, own = 0.3 / 0.16 = 1.875 and next = 0.1 /
    // 0.16 = 0.625. When a next function exists, x equal to m lands in this branch.
    if (neuron.nextMF != nullptr && x >= m && x < neuron.nextMF->centre) {
        // 1 - (x - m) / (q - m)
        const double width = neuron.nextMF->centre - m;
        const double square = width * width;
        *own = (neuron.nextMF->centre - x) / square;
        *next = (x - m) / square;
        return;
    }
    // Here x lies at or beyond the next centre, where the degree is 0 whatever the centres are.
    if (x > m) {
        return;
    }
    // This is the left side of the triangle; at or below the previous centre everything stays 0.
    if (neuron.prevMF != nullptr && x > neuron.prevMF->centre) {
        // 1 - (m - x) / (m - p)
        const double width = m - neuron.prevMF->centre;
        const double square = width * width;
        *own = -(x - neuron.prevMF->centre) / square;
        *previous = -(m - x) / square;
    }
}

// A wrong layout fails at construction rather than during training.
TRuvoBP::TRuvoBP(TBasicNetwork* net) : TBackpropModule(RequireRuvo(net)) {}

// NewWorker uses this constructor on the copy it is given; no layout check runs.
TRuvoBP::TRuvoBP(TBasicNetwork* copy, WorkerOf) : TBackpropModule(copy) {}

TRuvoBP::~TRuvoBP() = default;

std::unique_ptr<TTrainModule> TRuvoBP::NewWorker(TBasicNetwork* copy) {
    return std::unique_ptr<TTrainModule>(new TRuvoBP(copy, WorkerOf{}));
}

bool TRuvoBP::UsesSignalsOf(int layer) const {
    // The centres' gradients read the condition layer's signals; a subclass may pass the signals
    // further back.
    return layer >= kRuleLayer || priv_trainCentres || typeid(*this) != typeid(TRuvoBP);
}

// The rates are read in every case, but the step counts as this class's weight step only for an
// exact TRuvoBP.
bool TRuvoBP::UpdateIsWeightStep(TKQstructure* params, double* learningRate, double* momentum) {
    ReadStepRates(params, learningRate, momentum);
    return typeid(*this) == typeid(TRuvoBP);
}

// Copies the objective, the centre-training switch and both flag snapshots, so the worker's
// backward pass and AfterStep behave as the parent's do.
void TRuvoBP::PrepareWorker(TTrainModule* worker) {
    auto* trainer = static_cast<TRuvoBP*>(worker);
    trainer->priv_outputObjective = priv_outputObjective;
    trainer->priv_trainCentres = priv_trainCentres;
    trainer->priv_inputCentres = priv_inputCentres;
    trainer->priv_outputCentres = priv_outputCentres;
}

double TRuvoBP::TrainEpoch(Data* data, TKQstructure* params) {
    const char* const location = "TRuvoBP::TrainEpoch";
    // With no parameters, the previous epoch's objective and switch stay. With parameters, a
    // missing OBJECTIVE means DEGREES, and a missing or non-TRUE TRAINCENTRES turns centre
    // training off; values are compared case-insensitively.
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
        // Only the output objective produces centre gradients: the defuzzified error reaches the
        // centres through the centre of gravity and the condition signals.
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
            // The centre gradients index the condition neurons and the input-to-condition matrix
            // as their fuzzy classes.
            if (dynamic_cast<TConditionLayer*>(network->layers[kConditionLayer]) == nullptr ||
                dynamic_cast<TToConditionConnections*>(
                    network->priv_conns_index[kConditionLayer][kInputLayer]) == nullptr) {
                throw TException("TRAINCENTRES needs a fuzzy condition layer", "Bad Parameter",
                                 location, nullptr);
            }
        }
        // The settings are stored only after every check passes, so a rejected parameter set
        // leaves the previous ones in place.
        priv_outputObjective = output;
        priv_trainCentres = centres;
        if (centres) {
            TakeCentreFlags();  // the flags cannot change during an epoch
        }
    }
    return TBackpropModule::TrainEpoch(data, params);
}

namespace {

// What both objectives read and write at the network's end for one pattern.
struct OutputEnd {
    OutputEnd(TBasicNetwork* network, TBasicNetwork* errorNet)
        : outputs(static_cast<const TRuvoOutputLayer*>(network->layers[kOutputLayer])),
          centres(static_cast<TToOutputConnections*>(
              network->priv_conns_index[kOutputLayer][kActionLayer])),
          outputActs(outputs->activations),
          outputSignals(errorNet->layers[kOutputLayer]->activations),
          actionActs(network->layers[kActionLayer]->activations),
          actionSignals(errorNet->layers[kActionLayer]->activations) {}

    const TRuvoOutputLayer* outputs;
    TToOutputConnections* centres;
    const double* outputActs;     // the outputs y
    const double* outputSignals;  // y - t
    const double* actionActs;
    // Only actionSignals is written; both objectives put the action layer's signals here before
    // BackpropagateLayer carries them down.
    double* actionSignals;
};

}  // namespace

// DEGREES objective: each action signal is the activation minus the degree its function should
// have for the target. The rule and action layers therefore learn the fuzzified target.
void TRuvoBP::BackpropagateErrors(int errorFunction) {
    if (priv_outputObjective) {
        BackpropagateOutputError(errorFunction);
        return;
    }
    const OutputEnd end(network, errorNet);
    int a = 0;  // first action neuron of output j
    for (int j = 0; j < end.outputs->numNeurons; ++j) {
        const int k = end.outputs->mfPerOutput[j];
        // output - (output - target)
        const double t = end.outputActs[j] - end.outputSignals[j];
        double previous = 0.0;
        // previous, centre and next slide along one function per step; 0.0 fills the unused
        // neighbour at either end.
        double centre = *end.centres->GetWeight(a, j);
        for (int m = 0; m < k; ++m) {
            const double next = m + 1 < k ? *end.centres->GetWeight(a + m + 1, j) : 0.0;
            const double mu = DesiredDegree(m, k, previous, centre, next, t);
            // Example: activations 0.7, 0.4, 0.1 against desired 0.5, 0.5, 0 give signals 0.2,
            // -0.1, 0.1.
            end.actionSignals[a + m] = end.actionActs[a + m] - mu;
            previous = centre;
            centre = next;
        }
        a += k;
    }
    // Layers 4 and 3 are propagated in that order; under this objective the input centres receive
    // no gradient.
    BackpropagateLayer(kActionLayer, errorFunction);
    BackpropagateLayer(kRuleLayer, errorFunction);
}

void TRuvoBP::BackpropagateOutputError(int errorFunction) {
    const OutputEnd end(network, errorNet);
    // The error network's centre matrix accumulates the output-centre gradients.
    auto* centreGradients =
        static_cast<TToOutputConnections*>(errorNet->priv_conns_index[kOutputLayer][kActionLayer]);

    int a = 0;  // first action neuron of output j
    for (int j = 0; j < end.outputs->numNeurons; ++j) {
        const int stop = a + end.outputs->mfPerOutput[j];  // one past its last
        const double y = end.outputActs[j];
        const double difference = end.outputSignals[j];  // y - t
        double sum = 0.0;
        for (int b = a; b < stop; ++b) {
            sum += end.actionActs[b];
        }
        // This loop advances a, so afterwards a is already the first action neuron of output j +
        // 1.
        for (; a < stop; ++a) {
            if (sum == 0.0) {
                // The output is 0 whatever the activations: no gradient flows.
                end.actionSignals[a] = 0.0;
                continue;
            }
            end.actionSignals[a] = difference * ((end.centres->centres[a] - y) / sum);
            // Frozen centres receive no gradient; the flags are those taken when the epoch
            // started.
            if (priv_trainCentres && priv_outputCentres.trainable[a]) {
                centreGradients->centres[a] += difference * (end.actionActs[a] / sum);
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
    // The error network's condition nodes accumulate the input-centre gradients in their centre
    // fields, while their activations are read as the condition signals.
    auto* centreSums = static_cast<TConditionLayer*>(errorNet->layers[kConditionLayer]);
    const double* inputs = network->layers[kInputLayer]->activations;
    const std::vector<unsigned char>& trainable = priv_inputCentres.trainable;
    const double* conditionSignals = centreSums->activations;
    for (int c = 0; c < conditions->numNeurons; ++c) {
        const TConditionNeuron& neuron = conditions->nodes[c];
        double own = 0.0;
        double previous = 0.0;
        double next = 0.0;
        // A degree depends on three centres. Each condition neuron therefore adds to its own
        // centre and to those of neurons c - 1 and c + 1, which the code takes as its previous and
        // next functions.
        MembershipDegreeSlopes(neuron, inputs[conditions->inputOf[c]], &own, &previous, &next);
        const double signal = conditionSignals[c];
        if (trainable[c]) {
            centreSums->nodes[c].centre += signal * own;
        }
        if (neuron.prevMF != nullptr && trainable[c - 1]) {
            centreSums->nodes[c - 1].centre += signal * previous;
        }
        if (neuron.nextMF != nullptr && trainable[c + 1]) {
            centreSums->nodes[c + 1].centre += signal * next;
        }
    }
}

namespace {

// Clamps a centre into [0, 1]; a centre that is not a number becomes 0.
double Clamped(double centre) {
    // Example: 1.3 becomes 1 and -0.2 becomes 0.
    return centre > 1.0 ? 1.0 : (centre >= 0.0 ? centre : 0.0);
}

// Projects the centres of one variable, centre(0) ... centre(count - 1). trainable[s] says
// whether centre s is trainable; for a trainable one, frozenAbove[s] is 1 + the position of the
// nearest frozen centre on its right, or 0 when there is none. Each trainable centre is clamped
// into [0, 1] and below that frozen centre, then raised to its left neighbour when below it.
// Frozen centres stay; when they are in order inside [0, 1], all centres end in order inside
// [0, 1].
template <class Centre>
void ProjectCentres(int count,
                    Centre centre,
                    const int* frozenAbove,
                    const unsigned char* trainable) {
    // The loop runs left to right, so the comparison with centre s - 1 sees that neighbour's
    // projected value. Example: centres 0.2, 0.6, 0.5 with the last frozen (frozenAbove 3, 3, 0)
    // end as 0.2, 0.5, 0.5.
    for (int s = 0; s < count; ++s) {
        if (!trainable[s]) {
            continue;
        }
        double c = Clamped(centre(s));
        if (frozenAbove[s] != 0 && c > centre(frozenAbove[s] - 1)) {
            c = centre(frozenAbove[s] - 1);
        }
        if (s > 0 && c < centre(s - 1)) {
            c = centre(s - 1);
        }
        centre(s) = c;
    }
}

}  // namespace

// Records which centres are trainable, per condition neuron and per action neuron, and the nearest
// frozen centre above each slot. BackpropagateOutputError and AfterStep index these arrays, so
// they must be taken before any pattern of a centre-training epoch.
void TRuvoBP::TakeCentreFlags() {
    const TBasicConnections* inputCentres = network->priv_conns_index[kConditionLayer][kInputLayer];
    const auto* conditions = static_cast<const TConditionLayer*>(network->layers[kConditionLayer]);
    const auto* outputs = static_cast<const TRuvoOutputLayer*>(network->layers[kOutputLayer]);
    const TBasicConnections* outputCentres = network->priv_conns_index[kOutputLayer][kActionLayer];
    CentreFlags& in = priv_inputCentres;
    CentreFlags& out = priv_outputCentres;
    in.trainable.resize(static_cast<std::size_t>(conditions->numNeurons));
    for (int c = 0; c < conditions->numNeurons; ++c) {
        // A condition neuron's centre is the arc from its own input to it in the
        // input-to-condition matrix.
        in.trainable[c] = inputCentres->IsTrainable(conditions->inputOf[c], c);
    }
    out.trainable.resize(static_cast<std::size_t>(outputs->totalMFs));
    for (int a = 0; a < outputs->totalMFs; ++a) {
        out.trainable[a] = outputCentres->IsTrainable(a, outputs->outputOf[a]);
    }
    // For every variable, from the right: the nearest frozen centre so far.
    const auto findFrozen = [](CentreFlags* flags, const int* counts, int variables) {
        flags->frozenAbove.assign(flags->trainable.size(), 0);
        // first is the offset of variable v's slots in the flat arrays.
        for (int v = 0, first = 0; v < variables; first += counts[v++]) {
            int nearest = 0;
            // Example: flags trainable, frozen, trainable, trainable give frozenAbove 2, 0, 0, 0,
            // so slot 0 is bounded by the frozen centre at position 1.
            for (int s = counts[v] - 1; s >= 0; --s) {
                flags->frozenAbove[first + s] = nearest;
                if (!flags->trainable[first + s]) {
                    nearest = s + 1;
                }
            }
        }
    };
    findFrozen(&in, conditions->mfPerInput, conditions->numInputs);
    findFrozen(&out, outputs->mfPerOutput, outputs->numNeurons);
}

// After each weight step, the centres of each input and each output are projected back into order
// inside [0, 1]. DesiredDegree and MembershipDegreeSlopes rely on that order for previous, centre
// and next.
void TRuvoBP::AfterStep() {
    if (!priv_trainCentres) {
        return;
    }
    auto* conditions = static_cast<TConditionLayer*>(network->layers[kConditionLayer]);
    for (int i = 0, first = 0; i < conditions->numInputs; first += conditions->mfPerInput[i++]) {
        // The pointer is offset to the variable's first slot, so projection slot s is that
        // variable's function s.
        TConditionNeuron* nodes = conditions->nodes + first;
        ProjectCentres(
            conditions->mfPerInput[i], [nodes](int s) -> double& { return nodes[s].centre; },
            priv_inputCentres.frozenAbove.data() + first,
            priv_inputCentres.trainable.data() + first);
    }
    const auto* outputs = static_cast<const TRuvoOutputLayer*>(network->layers[kOutputLayer]);
    auto* matrix =
        static_cast<TToOutputConnections*>(network->priv_conns_index[kOutputLayer][kActionLayer]);
    for (int j = 0, first = 0; j < outputs->numNeurons; first += outputs->mfPerOutput[j++]) {
        double* centres = matrix->centres + first;
        ProjectCentres(
            outputs->mfPerOutput[j], [centres](int s) -> double& { return centres[s]; },
            priv_outputCentres.frozenAbove.data() + first,
            priv_outputCentres.trainable.data() + first);
    }
}

}  // namespace ruvo
