/*
 * Trains a network N by gradient descent using two zeroed copies: errorNet E, whose activations
 * carry error signals and whose weights accumulate gradients, and momentumNet, whose weights keep
 * the last change of each weight. TrainEpoch validates the data, reads the settings and summarises
 * the flags once for the epoch. It then runs either batch mode (gradients summed over all
 * patterns, one step per epoch, optionally threaded or resilient) or online mode (clear, learn and
 * step once per pattern). LearnPattern recalls N, forms the output signals and walks the layers
 * from top to bottom, turning each layer's signals into signals with respect to its net inputs and
 * pushing them through the matrices while accumulating gradients. UpdateWeights applies plain or
 * momentum steps per matrix; in online backprop the step can be folded into the backward walk,
 * with priv_stepped marking the matrices already stepped.
 */
#include "NeuralNets/TTrainModule.h"

#include <algorithm>
#include <memory>
#include <typeinfo>

#include "DataObject/Data.h"
#include "KQmessage/Check.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/ResilientStep.h"
#include "NeuralNets/TErrorObj.h"
#include "NeuralNets/TrainParameters.h"
#include "NeuralNets/TrainThreads.h"
#include "NeuralNets/TrainWalks.h"

namespace ruvo {

// ---------------------------------------------------------------------------------------------
// Visitors

void TIterateObj2ErrorsAndDeltas::Visit() {
    // With errorNet as the second network, as in BackpropagateLayer, the to-neuron's error signal
    // goes back through the first network's weight into the from-neuron's signal.
    const double errorTo = toActs2[toNeuron];
    // The gradient of the weight is the to-neuron's signal times the from-neuron's activation in
    // the first network.
    fromActs2[fromNeuron] += *weight1 * errorTo;
    *weight2 += errorTo * fromActs1[fromNeuron];
}

TIterateObj2Update::TIterateObj2Update(double rate) : learningRate(rate) {}

// Example: rate 0.1 and gradient 2 lower the weight by 0.2.
void TIterateObj2Update::Visit() {
    *weight1 -= learningRate * *weight2;
}

TIterateObj3UpdateMomentum::TIterateObj3UpdateMomentum(double rate, double factor)
    : learningRate(rate), momentum(factor) {}

// weight3 keeps this change for the next step. Example: rate 0.1, gradient 2, momentum 0.9 and
// previous change -0.1 give -0.2 - 0.09 = -0.29.
void TIterateObj3UpdateMomentum::Visit() {
    const double delta = -learningRate * *weight2 + momentum * *weight3;
    *weight3 = delta;
    *weight1 += delta;
}

// ---------------------------------------------------------------------------------------------
// TTrainModule

namespace {

// Called in the member initialiser list, so a null network is rejected before any copy is made.
TBasicNetwork* RequireNetwork(TBasicNetwork* network) {
    if (network == nullptr) {
        throw TException("Null network pointer", "Null Pointer Parameter",
                         "TTrainModule::TTrainModule", nullptr);
    }
    return network;
}

// A copy of network with every trainable weight 0.
TBasicNetwork* ZeroedCopy(const TBasicNetwork& network) {
    // The copy is a plain TBasicNetwork; (0, 0) zeroes the trainable weights without drawing, and
    // frozen weights keep their values.
    std::unique_ptr<TBasicNetwork> copy(new TBasicNetwork(network));
    copy->RandomizeWeights(0.0, 0.0);
    return copy.release();
}

// Rejects a data set that network cannot train on with a TException at location.
void CheckRows(Data* data, const TBasicNetwork& network, const char* location) {
    // Without a row held, every slot would deliver the zeros of slot 0.
    if (data->MbrNdxRows <= 0 || data->MbrNdxDataRows <= 0) {
        // Both row counts are tested, and either being zero or less rejects the set.
        throw TException("Data set has no rows to train on", "Bad Parameter", location, nullptr);
    }
    // The buffers hold what the data set delivers; the network reads its own input and output
    // counts from them, so anything shorter would be read past its end.
    const int numInputs = data->DeliveredInputs();
    const int numTargets = data->DeliveredOutputs();
    const int netInputs = network.layers[network.inLayer]->numNeurons;
    const int netOutputs = network.layers[network.outLayer]->numNeurons;
    if (numInputs < netInputs) {
        throw TException("Data set has fewer input columns than the network has inputs",
                         "Bad Parameter", location, nullptr);
    }
    // The target count must match exactly, because the output signals and the error measure are
    // formed per output neuron.
    if (numTargets != netOutputs) {
        throw TException("Data set output columns do not match the network outputs",
                         "Bad Parameter", location, nullptr);
    }
}

// Turns the error signals e of a layer's n neurons with respect to their activations a into
// signals with respect to their net inputs, by the derivative of the layer's function fn (gains:
// the neurons of a gain layer, for the gain functions). False for a function without derivative,
// whose signals stay as they are.
bool MultiplyByDerivative(
    TActFunction fn, const TGainNeuron* gains, const double* a, double* e, int n) {
    // Each derivative is written in terms of the activation a. Example: sigmoid with a = 0.8 has
    // derivative 0.16, so a signal of 0.5 becomes 0.08.
    if (fn == ActLinear) {
        // derivative 1
    } else if (fn == ActLinearGain) {
        for (int i = 0; i < n; ++i) {
            e[i] = e[i] * gains[i].gain;  // derivative g
        }
    } else if (fn == ActSigmoid) {
        for (int i = 0; i < n; ++i) {
            e[i] = ProductOrZero(e[i], a[i]) * (1.0 - a[i]);  // derivative a (1 - a)
        }
    } else if (fn == ActTanh) {
        for (int i = 0; i < n; ++i) {
            e[i] = e[i] * (1.0 - a[i] * a[i]);  // derivative 1 - a^2
        }
    } else if (fn == ActSigmoidGain) {
        for (int i = 0; i < n; ++i) {
            // derivative g a (1 - a)
            e[i] = ProductOrZero(e[i] * gains[i].gain, a[i]) * (1.0 - a[i]);
        }
    } else if (fn == ActTanhGain) {
        for (int i = 0; i < n; ++i) {
            e[i] = e[i] * gains[i].gain * (1.0 - a[i] * a[i]);  // derivative g (1 - a^2)
        }
    } else {
        // The signals stay as they are, and the caller treats the layer as having no derivative.
        return false;
    }
    return true;
}

}  // namespace

// The summary is taken once per epoch, when the scope begins.
TTrainModule::FlagSummaryScope::FlagSummaryScope(TTrainModule* owner) : module(owner) {
    module->TakeFlagSummary();
}

// Clearing the summary, the step mode and the marks leaves later calls outside an epoch on the
// path that visits every cell.
TTrainModule::FlagSummaryScope::~FlagSummaryScope() {
    module->priv_flagSummary.clear();
    module->priv_stepInBackward = false;
    module->priv_stepped.clear();
}

void TTrainModule::TakeFlagSummary() {
    walks::SummariseFlags(network, errorNet, &priv_flagSummary);
}

// The cell index is to * numLayers + from, as in the summary. The mark is cleared in every case;
// true means the backward walk already stepped this matrix, so UpdateWeights skips it.
bool TTrainModule::TakeSteppedMark(int from, int to) {
    const int cell = to * network->numLayers + from;
    if (priv_stepped.empty() || priv_stepped[cell] == 0) {
        return false;
    }
    const unsigned char mark = priv_stepped[cell];
    priv_stepped[cell] = 0;
    if (mark == walks::kClearDeferred) {
        // Not walked in this pattern's backward pass: its gradients are cleared now, as they
        // would have been before the pattern.
        walks::ClearCell(errorNet, from, to, priv_flagSummary);
        return false;
    }
    return true;
}

// The first copy is held in a unique_ptr, so it is freed if the second copy throws; momentumNet is
// set only after both succeed.
TTrainModule::TTrainModule(TBasicNetwork* net)
    : network(RequireNetwork(net)), momentumNet(nullptr), errorNet(nullptr) {
    std::unique_ptr<TBasicNetwork> momentum(ZeroedCopy(*network));
    errorNet = ZeroedCopy(*network);
    momentumNet = momentum.release();
}

TTrainModule::~TTrainModule() {
    delete errorNet;
    delete momentumNet;
}

// epochs is in and out. When an epoch's error falls below the threshold, *epochs becomes that
// epoch's zero-based index: reached in the third epoch, it becomes 2. Otherwise *epochs is
// unchanged, and with *epochs of 0 or less no epoch runs and 0.0 is returned.
double TTrainModule::Train(Data* data, TKQstructure* params, int* epochs) {
    if (params == nullptr || epochs == nullptr) {
        throw TException("Null parameter pointer", "Null Pointer Parameter", "TTrainModule::Train",
                         nullptr);
    }
    const double threshold = trainparams::RealOr(params, "THRESHOLD", 0.0);
    double error = 0.0;
    for (int i = 0; i < *epochs; ++i) {
        error = TrainEpoch(data, params);
        if (error < threshold) {
            *epochs = i;
            return error;
        }
    }
    return error;
}

// The base class has no step rule: reaching this Update fails the check.
void TTrainModule::Update(TKQstructure* /*params*/) {
    RUVO_CHECK(false);
}

// The result is passed to the backward walks as whether the from-layer's signals are needed; the
// base class needs every layer's.
bool TTrainModule::UsesSignalsOf(int /*layer*/) const {
    return true;
}

// The base class never folds the step into the backward pass.
bool TTrainModule::UpdateIsWeightStep(TKQstructure* /*params*/,
                                      double* /*learningRate*/,
                                      double* /*momentum*/) {
    return false;
}

double TTrainModule::TrainEpoch(Data* data, TKQstructure* params) {
    const char* const location = "TTrainModule::TrainEpoch";
    if (data == nullptr) {
        throw TException("Null data pointer", "Null Pointer Parameter", location, nullptr);
    }
    if (params == nullptr) {
        throw TException("Null parameter pointer", "Null Pointer Parameter", location, nullptr);
    }
    // The data set is checked before any buffer is sized from it.
    CheckRows(data, *network, location);

    const trainparams::EpochSettings settings = trainparams::ReadEpochSettings(params, location);
    const int errorFunction = settings.errorFunction;

    const int numOutputs = network->layers[network->outLayer]->numNeurons;
    std::unique_ptr<TErrorObj> measure;
    // errorFunction 0 selects RMS and any other value cross entropy; BackpropagateLayer checks
    // that cross entropy has sigmoid outputs.
    if (errorFunction == 0) {
        measure.reset(new TErrorRMSObj(numOutputs));
    } else {
        measure.reset(new TErrorCrossEntropyObj(numOutputs));
    }
    // The buffers take the delivered widths, which CheckRows has shown cover the network's inputs
    // and outputs.
    std::vector<double> inputs(static_cast<std::size_t>(data->DeliveredInputs()));
    std::vector<double> targets(static_cast<std::size_t>(data->DeliveredOutputs()));

    // The flags cannot change during the epoch: summarise them once instead of once per pattern.
    const FlagSummaryScope summaryScope(this);
    // Each epoch reads the rows from the first one.
    data->Rewind();
    const int n = data->MbrNdxRows;
    // Threaded batch: ThreadedGradient supplies the summed gradients.
    if (settings.batch && settings.threads > 1) {
        ThreadedGradient(data, settings.threads, errorFunction, measure.get());
    } else if (settings.batch) {
        // Batch: the gradients are cleared once and then accumulate over every pattern.
        walks::ClearGradients(errorNet, priv_flagSummary);
        for (int i = 0; i < n; ++i) {
            data->GetNext(inputs.data(), targets.data());
            LearnPattern(inputs.data(), targets.data(), errorFunction, measure.get());
        }
    }
    // One step per batch epoch: the penalty gradient first when enabled, then a resilient step or
    // Update, then the AfterStep hook.
    if (settings.batch) {
        if (settings.penalising) {
            AddPenaltyGradient(settings.penalty, n, n, settings.learningRate);
        }
        if (settings.resilient) {
            ResilientStep(settings.resilientSettings, measure->GetError());
        } else {
            Update(params);
        }
        AfterStep();
    } else {
        // Folding the step into the backward pass needs no penalty, since the penalty gradient is
        // added only after LearnPattern and has to be part of the step.
        if (!settings.penalising &&
            UpdateIsWeightStep(params, &priv_stepRate, &priv_stepMomentum)) {
            priv_stepInBackward = true;
            // One mark per summary cell, all 0 at the start.
            priv_stepped.assign(priv_flagSummary.size(), 0);
        }
        for (int i = 0; i < n; ++i) {
            // With the marks passed, a clear may be deferred and recorded as kClearDeferred, then
            // done by the backward walk or by TakeSteppedMark.
            walks::ClearGradients(errorNet, priv_flagSummary,
                                  priv_stepInBackward ? &priv_stepped : nullptr);
            // The gradients of the last pattern stay in errorNet, as the plain walks leave them.
            priv_keepGradients = i == n - 1;
            data->GetNext(inputs.data(), targets.data());
            LearnPattern(inputs.data(), targets.data(), errorFunction, measure.get());
            if (settings.penalising) {
                AddPenaltyGradient(settings.penalty, 1, n, settings.learningRate);
            }
            if (priv_stepInBackward) {
                UpdateWeights(priv_stepRate, priv_stepMomentum);  // what Update does, as it said
            } else {
                Update(params);
            }
            AfterStep();
        }
    }

    // The penalty is added to the reported error, computed over the weights with mask 0.
    if (settings.penalising) {
        const int count = network->GetNumWeights(0);
        std::vector<double> weights(static_cast<std::size_t>(count));
        network->GetWeights(weights.data(), 0);
        measure->AddPenalty(count, weights.data(), settings.penalty);
    }
    return measure->GetError();
}

void TTrainModule::LearnPattern(const double* inputs,
                                const double* targets,
                                int errorFunction,
                                TErrorObj* error) {
    // The order matters: E's signals are zeroed, then the outputs and their signals formed, then
    // the signals passed backwards.
    ClearErrors();
    ComputeOutputErrors(inputs, targets, error);
    BackpropagateErrors(errorFunction);
}

// Only the signals in E's activations are zeroed; the gradients in E's weights are cleared
// elsewhere.
void TTrainModule::ClearErrors() {
    for (int i = 0; i < errorNet->numLayers; ++i) {
        TBasicLayer* layer = errorNet->layers[i];
        std::fill(layer->activations, layer->activations + layer->numNeurons, 0.0);
    }
}

void TTrainModule::ComputeOutputErrors(const double* inputs,
                                       const double* targets,
                                       TErrorObj* error) {
    const int count = network->layers[network->outLayer]->numNeurons;
    // The outputs buffer is kept between patterns and resized to the output layer.
    priv_outputs.resize(static_cast<std::size_t>(count));
    double* outputs = priv_outputs.data();
    network->Recall(inputs, outputs);
    if (error != nullptr) {
        // The error is measured on the outputs before the signals are formed from them.
        error->Accumulate(targets, outputs);
    }
    double* signals = errorNet->layers[errorNet->outLayer]->activations;
    // Example: output 0.7 and target 1 give a signal of -0.3.
    for (int i = 0; i < count; ++i) {
        signals[i] = outputs[i] - targets[i];
    }
}

void TTrainModule::BackpropagateErrors(int errorFunction) {
    // Matrices are walked only from lower to higher layers, so going from the top down, each layer
    // has received every signal from above before its derivative is applied.
    for (int layer = network->numLayers - 1; layer >= 0; --layer) {
        BackpropagateLayer(layer, errorFunction);
    }
}

void TTrainModule::BackpropagateLayer(int layer, int errorFunction) {
    RUVO_CHECK(layer >= 0 && layer < network->numLayers);
    TBasicLayer* errorLayer = errorNet->layers[layer];
    TActFunction fn = errorLayer->GetActFunction();
    RUVO_CHECK_TEXT(fn != nullptr, "fn!= NULL");

    double* e = errorLayer->activations;
    const double* a = network->layers[layer]->activations;
    const int n = errorLayer->numNeurons;
    // The gain functions occur only in gain layers; their derivatives read the gain of E's
    // neurons, copies of N's.
    TGainNeuron* gains = nullptr;
    if (fn == ActLinearGain || fn == ActSigmoidGain || fn == ActTanhGain) {
        TGainLayer* gainLayer = dynamic_cast<TGainLayer*>(errorLayer);
        RUVO_CHECK_TEXT(gainLayer != nullptr, "gain functions only in a TGainLayer");
        gains = gainLayer->nodes;
    }

    // The derivative is skipped only for the output layer under cross entropy.
    if (errorFunction == 1 && layer == network->outLayer) {
        // Sigmoid outputs with cross entropy: output - target already is the signal with respect
        // to the net input.
        RUVO_CHECK(fn == ActSigmoid);
    } else if (!MultiplyByDerivative(fn, gains, a, e, n)) {
        // No derivative: the signals cannot pass through a connected matrix into this layer.
        fn = ActError;
    }

    TIterateObj2ErrorsAndDeltas visitor;
    // Only matrices from lower layers into this one are walked, nearest layer first.
    for (int from = layer - 1; from >= 0; --from) {
        TBasicConnections* conn = network->priv_conns_index[layer][from];
        if (!conn->IsConnected()) {
            continue;
        }
        // A connected matrix into a layer without a derivative is a checked error.
        RUVO_CHECK(fn != ActError);
        const int cell = layer * network->numLayers + from;
        const walks::Known known =
            walks::KnownOf(priv_flagSummary, cell, walks::kNetworkAllTrainable);
        walks::FixedArcs* fixed = walks::FixedArcsOf(&priv_flagSummary, cell);
        const walks::TakenArcs* taken = walks::TakenArcsOf(priv_flagSummary, cell);
        const bool signals = UsesSignalsOf(from);
        if (priv_stepInBackward) {
            // A deferred clear means this pattern's gradients start fresh in the walk;
            // priv_keepGradients decides whether the walk still stores them in E.
            const bool fresh = priv_stepped[cell] == walks::kClearDeferred;
            const walks::Gradients gradients = !fresh ? walks::Gradients::kAccumulate
                                               : priv_keepGradients
                                                   ? walks::Gradients::kFresh
                                                   : walks::Gradients::kFreshUnstored;
            if (walks::ErrorsDeltasAndStep(
                    network, errorNet, momentumNet, from, layer, known, fixed, taken, signals,
                    walks::StepRates{priv_stepRate, priv_stepMomentum}, gradients)) {
                // The mark makes UpdateWeights skip this matrix after the pattern.
                priv_stepped[cell] = walks::kStepTaken;
                continue;
            }
            RUVO_CHECK(!fresh);  // a deferred clear is one of a matrix the walk takes
        }
        // When the walk does not apply, the visitor goes over every arc with mask 0.
        if (!walks::ErrorsAndDeltas(network, errorNet, from, layer, known, fixed, taken, signals)) {
            conn->IterateArcs2(visitor, errorNet, 0);
        }
    }
}

void TTrainModule::UpdateWeights(double learningRate, double momentum) {
    const int n = network->numLayers;
    TIterateObj3UpdateMomentum momentumStep(learningRate, momentum);
    TIterateObj2Update plainStep(learningRate);
    const auto step = [&](int from, int to) {
        TBasicConnections* conn = network->priv_conns_index[to][from];
        // TakeSteppedMark consumes the mark, so a matrix stepped in the backward walk is not
        // stepped twice.
        if (!conn->IsConnected() || TakeSteppedMark(from, to)) {
            return;
        }
        TBasicConnections* gradients = errorNet->priv_conns_index[to][from];
        const int cell = to * n + from;
        const walks::Known known =
            walks::KnownOf(priv_flagSummary, cell, walks::kNetworkAllTrainable);
        const walks::TakenArcs* taken = walks::TakenArcsOf(priv_flagSummary, cell);
        // Momentum 0 takes the plain step, which leaves momentumNet untouched.
        if (momentum != 0.0) {
            TBasicConnections* changes = momentumNet->priv_conns_index[to][from];
            if (!walks::MomentumStep(conn, gradients, changes, learningRate, momentum, known,
                                     taken)) {
                conn->IterateArcs3(momentumStep, errorNet, momentumNet, 0);
            }
        } else if (!walks::PlainStep(conn, gradients, learningRate, known, taken)) {
            conn->IterateArcs2(plainStep, errorNet, 0);
        }
    };
    // During an epoch only the cells with a matrix (the same in N as in E, its copy).
    if (!priv_flagSummary.empty()) {
        for (int cell : priv_flagSummary.matrices) {
            step(cell % n, cell / n);
        }
        return;
    }
    // Outside an epoch, every cell is visited, from-layer in the outer loop.
    for (int from = 0; from < n; ++from) {
        for (int to = 0; to < n; ++to) {
            step(from, to);
        }
    }
}

// A hook run after each step; the base class does nothing.
void TTrainModule::AfterStep() {}

// ---------------------------------------------------------------------------------------------
// TBackpropModule

TBackpropModule::TBackpropModule(TBasicNetwork* net) : TTrainModule(net) {}

// A module of the same class for a copy of the network, as used by the threaded gradient.
std::unique_ptr<TTrainModule> TBackpropModule::NewWorker(TBasicNetwork* copy) {
    return std::make_unique<TBackpropModule>(copy);
}

// The rates are read from params on every call.
void TBackpropModule::Update(TKQstructure* params) {
    RUVO_CHECK(params != nullptr);
    double learningRate = 0.0;
    double momentum = 0.0;
    ReadStepRates(params, &learningRate, &momentum);
    UpdateWeights(learningRate, momentum);
}

bool TBackpropModule::UpdateIsWeightStep(TKQstructure* params,
                                         double* learningRate,
                                         double* momentum) {
    ReadStepRates(params, learningRate, momentum);
    // True only for exactly TBackpropModule, so a subclass keeps its own Update per pattern.
    return typeid(*this) == typeid(TBackpropModule);
}

// A missing key gives 0.0; a learning rate of 0.0 leaves the weights as they are when momentum is
// 0.0 too.
void TBackpropModule::ReadStepRates(TKQstructure* params, double* learningRate, double* momentum) {
    *learningRate = trainparams::RealOr(params, "LEARNINGRATE", 0.0);
    *momentum = trainparams::RealOr(params, "MOMENTUM", 0.0);
}

}  // namespace ruvo
