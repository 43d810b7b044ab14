/*
 * Implements a layer of membership-function neurons grouped by input. SetInputMFs splits the
 * neurons into consecutive runs, one per input with at least two each. It records in inputOf which
 * input each neuron reads, links neighbours within each run and spreads each run's centres evenly
 * from 0 to 1. Recall copies each neuron's input value from the previous layer's activations, then
 * replaces it with the activation function's result, normally the membership degree from the
 * neuron's centre. A layer with neurons needs SetInputMFs before its first recall; Clone rebuilds
 * the layout and then copies the centres and trainable flags.
 */
#include "Ruvo/TConditionLayer.h"

#include <memory>
#include <typeinfo>

#include "KQmessage/Check.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/DestroyDeleter.h"
#include "NeuralNets/TBasicNetwork.h"

namespace ruvo {

// "Ruvo-condition" is declared in NeuralNets/ActFunctions.h, because the standard registry names
// it, and defined here with the condition layer whose neurons it reads. A network file can attach
// it to a neuron of another layer class; that neuron has no centre, so the call raises TException
// instead of reading a neuron it does not have.
void ActRuvoCondition(TBasicNeuron* neuron, double net) {
    // The exact type is compared, so a class derived from TConditionNeuron raises too.
    if (typeid(*neuron) != typeid(TConditionNeuron)) {
        throw TException("Ruvo-condition needs a neuron of a condition layer", "Bad Parameter",
                         "ActRuvoCondition", nullptr);
    }
    TConditionNeuron* condition = static_cast<TConditionNeuron*>(neuron);
    *condition->activation = MembershipDegree(*condition, net);
}

TConditionNeuron::TConditionNeuron()
    : centre(0.0), prevMF(nullptr), nextMF(nullptr), trainable(true) {}

// Each neuron is bound to this layer and its activations slot; centres stay 0 and neighbour links
// null until SetInputMFs lays the layer out.
TConditionLayer::TConditionLayer(TBasicNetwork* net, int index, int n)
    : TBasicLayer(net, index, n),
      nodes(new TConditionNeuron[n]),
      inputOf(nullptr),
      mfPerInput(nullptr),
      numInputs(0) {
    RUVO_CHECK_TEXT(nodes != nullptr, "nodes != 0");
    for (int j = 0; j < n; ++j) {
        TConditionNeuron& neuron = nodes[j];
        neuron.layer = this;
        neuron.activation = &activations[j];
        neuron.layerNum = index;
        neuron.index = j;
        neuron.actFunction = ActRuvoCondition;
    }
}

TConditionLayer::~TConditionLayer() {
    delete[] nodes;
    delete[] inputOf;
    delete[] mfPerInput;
}

TBasicNeuron* TConditionLayer::GetNeuron(int i) {
    RUVO_CHECK(i >= 0 && i < numNeurons);
    return &nodes[i];
}

void TConditionLayer::Recall(const double* /*input*/) {
    if (numNeurons == 0) {
        return;
    }
    // inputOf comes only from SetInputMFs, so a layer with neurons must be laid out before it is
    // recalled.
    RUVO_CHECK_TEXT(inputOf != nullptr, "inputOf != 0");
    const TBasicLayer* source = layerNum >= 1 ? network->layers[layerNum - 1] : nullptr;
    // inputOf holds values 0 to numInputs - 1, so a source with at least numInputs neurons keeps
    // every read below inside its activations; layer 0, which has no source, raises.
    if (source == nullptr || source->numNeurons < numInputs) {
        throw TException("Condition layer has more inputs than its source layer", "Bad Parameter",
                         "TConditionLayer::Recall", nullptr);
    }
    const double* values = source->activations;
    // E.g. counts {2, 3}: neurons 0 and 1 take source value 0, and neurons 2 to 4 take source
    // value 1.
    for (int j = 0; j < numNeurons; ++j) {
        activations[j] = values[inputOf[j]];
    }
    // The activation functions, as ApplyActFunctions applies them: the common function when one
    // is recorded, else each neuron's own. The membership function, the usual case, is computed
    // inline; any other function is called through its pointer.
    for (int j = 0; j < numNeurons; ++j) {
        TConditionNeuron& neuron = nodes[j];
        // A layer-wide function overrides each neuron's own.
        const TActFunction fn = actFunction != nullptr ? actFunction : neuron.actFunction;
        if (fn == ActRuvoCondition) {
            activations[j] = MembershipDegree(neuron, activations[j]);
        } else {
            fn(&neuron, activations[j]);
        }
    }
}

const char* TConditionLayer::GetLayerType() const {
    return "FuzzyCondition";
}

void TConditionLayer::Destroy() {
    delete this;
}

TBasicLayer* TConditionLayer::Clone(TBasicNetwork* net) const {
    // Owned through DestroyDeleter until it is returned, so a throw while it is being filled
    // releases the copy.
    std::unique_ptr<TConditionLayer, DestroyDeleter> copy(
        new TConditionLayer(net, layerNum, numNeurons));
    if (mfPerInput != nullptr) {
        copy->SetInputMFs(numInputs, mfPerInput);
    }
    copy->CopyBaseFrom(this);
    for (int j = 0; j < numNeurons; ++j) {
        TConditionNeuron& target = copy->nodes[j];
        target.CopyNeuron(&nodes[j], copy.get(), &copy->activations[j]);
        // Assigned after SetInputMFs, whose ResetCentres had set the copy's centres to even
        // spacing.
        target.centre = nodes[j].centre;
        target.trainable = nodes[j].trainable;
    }
    return copy.release();
}

// Removal is ignored; the neuron count and the layout stay as they are.
void TConditionLayer::RemoveNeuron(int /*i*/) {}

int TConditionLayer::GetLayerCode() const {
    return 4;
}

void TConditionLayer::SetInputMFs(int inputs, const int* counts) {
    RUVO_CHECK(inputs >= 0);
    RUVO_CHECK(inputs == 0 || counts != nullptr);
    // Everything is checked before anything changes; e.g. counts {2, 3} pass only for a layer of 5
    // neurons.
    int total = 0;
    for (int i = 0; i < inputs; ++i) {
        RUVO_CHECK_TEXT(counts[i] >= 2, "NdxMF >= 2");
        total += counts[i];
    }
    RUVO_CHECK_TEXT(total == numNeurons, "sum of mfPerInput == numNeurons");

    // Both arrays are built aside and swapped in only when complete, so a failed allocation keeps
    // the old layout.
    std::unique_ptr<int[]> newCounts(new int[inputs]);
    std::unique_ptr<int[]> newInputOf(new int[numNeurons]);
    int j = 0;
    for (int i = 0; i < inputs; ++i) {
        newCounts[i] = counts[i];
        for (int s = 0; s < counts[i]; ++s) {
            newInputOf[j++] = i;
        }
    }
    delete[] mfPerInput;
    mfPerInput = newCounts.release();
    delete[] inputOf;
    inputOf = newInputOf.release();
    numInputs = inputs;

    // Rebinding also restores ActRuvoCondition as each neuron's own function.
    for (j = 0; j < numNeurons; ++j) {
        TConditionNeuron& neuron = nodes[j];
        neuron.layer = this;
        neuron.activation = &activations[j];
        neuron.layerNum = layerNum;
        neuron.index = j;
        neuron.actFunction = ActRuvoCondition;
    }
    // Neighbour links within each input; none cross from one input to the next.
    j = 0;
    for (int i = 0; i < inputs; ++i) {
        // last closes input i's run; e.g. counts {2, 3} link 0↔1 and 2↔3↔4, while 1 and 2 stay
        // unlinked.
        const int last = j + mfPerInput[i] - 1;
        for (int k = j; k <= last; ++k) {
            nodes[k].prevMF = k > j ? &nodes[k - 1] : nullptr;
            nodes[k].nextMF = k < last ? &nodes[k + 1] : nullptr;
        }
        j = last + 1;
    }
    ResetCentres(inputs);
}

// The centres of each of the first `inputs` runs spread evenly from 0 to 1; e.g. 3 functions give
// 0, 0.5, 1 and 4 give 0, 1/3, 2/3, 1.
void TConditionLayer::ResetCentres(int inputs) {
    RUVO_CHECK(inputs >= 0 && inputs <= numInputs);
    int first = 0;
    for (int i = 0; i < inputs; ++i) {
        const int k = mfPerInput[i];
        RUVO_CHECK_TEXT(k >= 2, "NdxMF >= 2");
        nodes[first].centre = 0.0;
        for (int s = 1; s <= k - 2; ++s) {
            nodes[first + s].centre = static_cast<double>(s) / (k - 1);
        }
        nodes[first + k - 1].centre = 1.0;
        first += k;
    }
}

// Hands back a new[] array of the run's consecutive neuron indices, which the caller then owns,
// and returns its length.
int TConditionLayer::GetInputMFIndices(int input, int** indices) const {
    RUVO_CHECK(input >= 0 && input < numInputs);
    const int first = FirstMFOfInput(input);
    const int count = mfPerInput[input];
    int* result = new int[count];
    for (int s = 0; s < count; ++s) {
        result[s] = first + s;
    }
    *indices = result;
    return count;
}

// E.g. counts {2, 3}: neuron 3 is position 1 in input 1's run.
int TConditionLayer::GetMFIndexInInput(int j) const {
    RUVO_CHECK(j >= 0 && j < numNeurons && inputOf != nullptr);
    return j - FirstMFOfInput(inputOf[j]);
}

// Sums the counts of the inputs before i, so each call costs O(i); i == numInputs gives the end of
// the last run.
int TConditionLayer::FirstMFOfInput(int i) const {
    RUVO_CHECK(i >= 0 && i <= numInputs);
    int first = 0;
    for (int k = 0; k < i; ++k) {
        first += mfPerInput[k];
    }
    return first;
}

}  // namespace ruvo
