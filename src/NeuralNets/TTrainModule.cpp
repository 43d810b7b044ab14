#include "NeuralNets/TTrainModule.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <typeinfo>

#include "DataObject/Data.h"
#include "KQmessage/Check.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/TErrorObj.h"
#include "NeuralNets/TrainWalks.h"

namespace ruvo {

// ---------------------------------------------------------------------------------------------
// Visitors

void TIterateObj2ErrorsAndDeltas::Visit() {
    const double errorTo = toActs2[toNeuron];
    fromActs2[fromNeuron] += *weight1 * errorTo;
    *weight2 += errorTo * fromActs1[fromNeuron];
}

TIterateObj2Update::TIterateObj2Update(double rate) : learningRate(rate) {}

void TIterateObj2Update::Visit() {
    *weight1 -= learningRate * *weight2;
}

TIterateObj3UpdateMomentum::TIterateObj3UpdateMomentum(double rate, double factor)
    : learningRate(rate), momentum(factor) {}

void TIterateObj3UpdateMomentum::Visit() {
    const double delta = -learningRate * *weight2 + momentum * *weight3;
    *weight3 = delta;
    *weight1 += delta;
}

TIterateObj2CalcPenaltyTerm::TIterateObj2CalcPenaltyTerm(double eps1, double eps2, double b)
    : k1(eps1), k2(eps2), beta(b) {}

void TIterateObj2CalcPenaltyTerm::Visit() {
    const double w = *weight1;
    const double denominator = 1.0 + beta * (w * w);
    *weight2 += (k1 * beta / (denominator * denominator) + k2) * (2.0 * w);
}

TIterateObjLWFCalcPenaltyTerm::TIterateObjLWFCalcPenaltyTerm(double rate, double forgetRatio)
    : forgettingRate(rate), ratio(forgetRatio) {}

void TIterateObjLWFCalcPenaltyTerm::Visit() {
    const double w = *weight1;
    const double sign = w > 0.0 ? 1.0 : (w < 0.0 ? -1.0 : 0.0);
    *weight2 += sign * forgettingRate * ratio;
}

namespace {

// One resilient step per visited arc (w in N, g in E); the arc's entries in the state arrays are
// taken in visiting order.
class ResilientStepVisitor : public TIterateObj2 {
public:
    ResilientStepVisitor(const ResilientSettings& settings,
                         bool errorRose,
                         double* steps,
                         double* gradients,
                         double* changes,
                         std::size_t count)
        : settings_(settings),
          errorRose_(errorRose),
          steps_(steps),
          gradients_(gradients),
          changes_(changes),
          count_(count) {}

    void Visit() override {
        RUVO_CHECK_TEXT(index_ < count_, "the trainable arcs did not change");
        double& step = steps_[index_];
        double& lastGradient = gradients_[index_];
        double& change = changes_[index_];
        ++index_;
        double gradient = *weight2;
        const double product = lastGradient * gradient;
        if (product < 0.0) {
            step = std::max(step * settings_.decrease, settings_.minStep);
            gradient = 0.0;
            if (settings_.backtrack && errorRose_) {
                *weight1 -= change;
                change = -change;
            } else {
                change = 0.0;
            }
        } else {
            if (product > 0.0) {
                step = std::min(step * settings_.increase, settings_.maxStep);
            }
            change = gradient > 0.0 ? -step : (gradient < 0.0 ? step : 0.0);
            *weight1 += change;
        }
        lastGradient = gradient;
    }

    std::size_t Visited() const { return index_; }

private:
    const ResilientSettings& settings_;
    bool errorRose_;
    double* steps_;
    double* gradients_;
    double* changes_;
    std::size_t count_;
    std::size_t index_ = 0;
};

// Adds the peer's weight to the weight: one block's gradient sum into the total.
class AddGradientVisitor : public TIterateObj2 {
public:
    void Visit() override { *weight1 += *weight2; }
};

// Keeps the outputs of the pattern learned last, in place of a measure.
class OutputRecorder : public TErrorObj {
public:
    OutputRecorder(int outputs, double* firstSlot) : TErrorObj(outputs), slot(firstSlot) {}
    void Reset() override {}
    void Accumulate(const double* /*targets*/, const double* outputs) override {
        std::copy(outputs, outputs + numOutputs, slot);
    }
    double GetError() override { return 0.0; }
    void AddPenalty(int /*count*/, const double* /*weights*/, TKQstructure* /*penalty*/) override {}

    double* slot;  // where the next pattern's outputs go
};

// Counts the visited arcs.
class CountingVisitor : public TIterateObj2 {
public:
    void Visit() override { ++count; }
    std::size_t count = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parameters

namespace {

// The number under key in params, or fallback when the key is absent.
double RealOr(const TKQstructure* params, const char* key, double fallback) {
    const TKQstructure* value = params->Find(key);
    return value == nullptr ? fallback : TKQstructure::ToRealChecked(value->type);
}

bool WordIs(const TKQstructure* value, const char* word) {
    return strcasecmp(value->type, word) == 0;
}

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
PenaltySettings ReadPenalty(const TKQstructure* penalty,
                            double learningRate,
                            const char* location) {
    PenaltySettings settings;
    if (WordIs(penalty, "QUADPENALTY")) {
        settings.quadratic = true;
        settings.epsilon1 = RealOr(penalty, "EPSILON1", 0.0);
        settings.epsilon2 = RealOr(penalty, "EPSILON2", 0.0);
        settings.beta = RealOr(penalty, "BETA", 1.0);
        return settings;
    }
    RUVO_CHECK_TEXT(WordIs(penalty, "LWF"), "WEIGHTPENALTY is NONE, QUADPENALTY or LWF");
    const TKQstructure* rate = penalty->Find("FORGETTINGRATE");
    if (rate == nullptr) {
        throw TException("LWF weight penalty needs a FORGETTINGRATE", "Bad Parameter", location,
                         nullptr);
    }
    settings.forgettingRate = TKQstructure::ToRealChecked(rate->type);
    if (learningRate == 0.0) {
        throw TException("LWF weight penalty needs a learning rate other than 0", "Bad Parameter",
                         location, nullptr);
    }
    return settings;
}

// The resilient step's keys, each a number (TKQstructure::Error otherwise); a combination the
// step cannot use is rejected with a TException at location.
ResilientSettings ReadResilient(const TKQstructure* params, bool backtrack, const char* location) {
    ResilientSettings settings;
    settings.backtrack = backtrack;
    settings.increase = RealOr(params, "STEPINCREASE", settings.increase);
    settings.decrease = RealOr(params, "STEPDECREASE", settings.decrease);
    settings.initial = RealOr(params, "INITIALSTEP", settings.initial);
    settings.minStep = RealOr(params, "MINSTEP", settings.minStep);
    settings.maxStep = RealOr(params, "MAXSTEP", settings.maxStep);
    const char* problem = nullptr;
    if (!(settings.increase >= 1.0 && std::isfinite(settings.increase))) {
        problem = "STEPINCREASE must be a finite number of at least 1";
    } else if (!(settings.decrease > 0.0 && settings.decrease <= 1.0)) {
        problem = "STEPDECREASE must lie in (0, 1]";
    } else if (!(settings.minStep >= 0.0 && settings.minStep <= settings.maxStep &&
                 std::isfinite(settings.maxStep))) {
        problem = "MINSTEP and MAXSTEP must satisfy 0 <= MINSTEP <= MAXSTEP, both finite";
    } else if (!(settings.initial >= settings.minStep && settings.initial <= settings.maxStep)) {
        problem = "INITIALSTEP must lie in [MINSTEP, MAXSTEP]";
    }
    if (problem != nullptr) {
        throw TException(problem, "Bad Parameter", location, nullptr);
    }
    return settings;
}

// The THREADS value: 1 when absent; a number that is not a whole number from 1 to kMaxThreads is
// rejected with a TException at location.
constexpr int kMaxThreads = 256;

int ReadThreads(const TKQstructure* params, const char* location) {
    const double threads = RealOr(params, "THREADS", 1.0);
    if (!(threads >= 1.0 && threads <= kMaxThreads) || threads != std::floor(threads)) {
        throw TException("THREADS must be a whole number from 1 to 256", "Bad Parameter", location,
                         nullptr);
    }
    return static_cast<int>(threads);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTrainModule

namespace {

TBasicNetwork* RequireNetwork(TBasicNetwork* network) {
    if (network == nullptr) {
        throw TException("Null network pointer", "Null Pointer Parameter",
                         "TTrainModule::TTrainModule", nullptr);
    }
    return network;
}

// A copy of network with every trainable weight 0.
TBasicNetwork* ZeroedCopy(const TBasicNetwork& network) {
    std::unique_ptr<TBasicNetwork> copy(new TBasicNetwork(network));
    copy->RandomizeWeights(0.0, 0.0);
    return copy.release();
}

}  // namespace

// The fixed threads of a threaded epoch: thread k runs block k + 1 of every epoch, so each block
// stays on one thread (and its caches) for the whole run and no thread is started per epoch.
// Run hands the epoch's job to all of them and waits until each has run its block.
class TTrainModule::BlockThreads {
public:
    explicit BlockThreads(int count) {
        threads_.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) {
            threads_.emplace_back([this, k] { Serve(k + 1); });
        }
    }
    BlockThreads(const BlockThreads&) = delete;
    BlockThreads& operator=(const BlockThreads&) = delete;

    ~BlockThreads() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        start_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    int Count() const { return static_cast<int>(threads_.size()); }

    // Runs job(b) for b = 1 ... Count() on the threads and job(0) on the calling thread, and
    // returns when all have returned. job must not throw.
    void Run(const std::function<void(int)>& job) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            pending_ = Count();
            ++generation_;
        }
        start_.notify_all();
        job(0);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        job_ = nullptr;
    }

private:
    void Serve(int block) {
        unsigned long seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) {
                return;
            }
            seen = generation_;
            const std::function<void(int)>* job = job_;
            lock.unlock();
            (*job)(block);
            lock.lock();
            if (--pending_ == 0) {
                done_.notify_one();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    const std::function<void(int)>* job_ = nullptr;  // the current epoch's job
    unsigned long generation_ = 0;                   // epochs handed out so far
    int pending_ = 0;                                // threads still running this epoch's job
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

TTrainModule::FlagSummaryScope::FlagSummaryScope(TTrainModule* owner) : module(owner) {
    module->TakeFlagSummary();
}

TTrainModule::FlagSummaryScope::~FlagSummaryScope() {
    module->priv_flagSummary.clear();
    module->priv_stepInBackward = false;
    module->priv_stepped.clear();
}

void TTrainModule::TakeFlagSummary() {
    walks::SummariseFlags(network, errorNet, &priv_flagSummary);
}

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

double TTrainModule::Train(Data* data, TKQstructure* params, int* epochs) {
    if (params == nullptr || epochs == nullptr) {
        throw TException("Null parameter pointer", "Null Pointer Parameter", "TTrainModule::Train",
                         nullptr);
    }
    const double threshold = RealOr(params, "THRESHOLD", 0.0);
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

void TTrainModule::Update(TKQstructure* /*params*/) {
    RUVO_CHECK(false);
}

bool TTrainModule::UsesSignalsOf(int /*layer*/) const {
    return true;
}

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
    // Without a row held, every slot would deliver the zeros of slot 0.
    if (data->MbrNdxRows <= 0 || data->MbrNdxDataRows <= 0) {
        throw TException("Data set has no rows to train on", "Bad Parameter", location, nullptr);
    }
    // The buffers hold what the data set delivers; the network reads its own input and output
    // counts from them, so anything shorter would be read past its end.
    const int numInputs = data->DeliveredInputs();
    const int numTargets = data->DeliveredOutputs();
    const int netInputs = network->layers[network->inLayer]->numNeurons;
    const int netOutputs = network->layers[network->outLayer]->numNeurons;
    if (numInputs < netInputs) {
        throw TException("Data set has fewer input columns than the network has inputs",
                         "Bad Parameter", location, nullptr);
    }
    if (numTargets != netOutputs) {
        throw TException("Data set output columns do not match the network outputs",
                         "Bad Parameter", location, nullptr);
    }

    bool resilient = false;
    ResilientSettings resilientSettings;
    if (const TKQstructure* value = params->Find("ALGORITHM")) {
        if (WordIs(value, "IRPROP-") || WordIs(value, "IRPROP+")) {
            resilient = true;
            resilientSettings = ReadResilient(params, WordIs(value, "IRPROP+"), location);
        } else if (!WordIs(value, "BACKPROP")) {
            throw TException("ALGORITHM is BACKPROP, IRPROP- or IRPROP+", "Bad Parameter", location,
                             nullptr);
        }
    }
    const TKQstructure* batchValue = params->Find("BATCH");
    const bool batch = resilient || (batchValue != nullptr && WordIs(batchValue, "TRUE"));
    const int threads = ReadThreads(params, location);

    int errorFunction = 0;
    if (const TKQstructure* value = params->Find("ERRORFUNCTION")) {
        if (WordIs(value, "CROSSENTROPY")) {
            errorFunction = 1;
        } else {
            RUVO_CHECK_TEXT(WordIs(value, "MEANSQUAREDERROR"),
                            "ERRORFUNCTION is MEANSQUAREDERROR or CROSSENTROPY");
        }
    }

    const double learningRate = RealOr(params, "LEARNINGRATE", 1.0);

    TKQstructure* penalty = params->Find("WEIGHTPENALTY");
    if (penalty == nullptr) {
        params->Set("WEIGHTPENALTY", new TKQstructure("NONE"));
        penalty = params->Find("WEIGHTPENALTY");
    }
    const bool penalising = !WordIs(penalty, "NONE");
    if (penalising) {
        ReadPenalty(penalty, learningRate, location);  // rejects a bad structure up front
    }

    std::unique_ptr<TErrorObj> measure;
    if (errorFunction == 0) {
        measure.reset(new TErrorRMSObj(netOutputs));
    } else {
        measure.reset(new TErrorCrossEntropyObj(netOutputs));
    }
    std::vector<double> inputs(static_cast<std::size_t>(numInputs));
    std::vector<double> targets(static_cast<std::size_t>(numTargets));

    // The flags cannot change during the epoch: summarise them once instead of once per pattern.
    const FlagSummaryScope summaryScope(this);
    data->Rewind();
    const int n = data->MbrNdxRows;
    if (batch && threads > 1) {
        ThreadedGradient(data, threads, errorFunction, measure.get());
    } else if (batch) {
        walks::ClearGradients(errorNet, priv_flagSummary);
        for (int i = 0; i < n; ++i) {
            data->GetNext(inputs.data(), targets.data());
            LearnPattern(inputs.data(), targets.data(), errorFunction, measure.get());
        }
    }
    if (batch) {
        if (penalising) {
            AddPenaltyGradient(penalty, n, n, learningRate);
        }
        if (resilient) {
            ResilientStep(resilientSettings, measure->GetError());
        } else {
            Update(params);
        }
        AfterStep();
    } else {
        if (!penalising && UpdateIsWeightStep(params, &priv_stepRate, &priv_stepMomentum)) {
            priv_stepInBackward = true;
            priv_stepped.assign(priv_flagSummary.size(), 0);
        }
        for (int i = 0; i < n; ++i) {
            walks::ClearGradients(errorNet, priv_flagSummary,
                                  priv_stepInBackward ? &priv_stepped : nullptr);
            // The gradients of the last pattern stay in errorNet, as the plain walks leave them.
            priv_keepGradients = i == n - 1;
            data->GetNext(inputs.data(), targets.data());
            LearnPattern(inputs.data(), targets.data(), errorFunction, measure.get());
            if (penalising) {
                AddPenaltyGradient(penalty, 1, n, learningRate);
            }
            if (priv_stepInBackward) {
                UpdateWeights(priv_stepRate, priv_stepMomentum);  // what Update does, as it said
            } else {
                Update(params);
            }
            AfterStep();
        }
    }

    if (penalising) {
        const int count = network->GetNumWeights(0);
        std::vector<double> weights(static_cast<std::size_t>(count));
        network->GetWeights(weights.data(), 0);
        measure->AddPenalty(count, weights.data(), penalty);
    }
    return measure->GetError();
}

void TTrainModule::LearnPattern(const double* inputs,
                                const double* targets,
                                int errorFunction,
                                TErrorObj* error) {
    ClearErrors();
    ComputeOutputErrors(inputs, targets, error);
    BackpropagateErrors(errorFunction);
}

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
    priv_outputs.resize(static_cast<std::size_t>(count));
    double* outputs = priv_outputs.data();
    network->Recall(inputs, outputs);
    if (error != nullptr) {
        error->Accumulate(targets, outputs);
    }
    double* signals = errorNet->layers[errorNet->outLayer]->activations;
    for (int i = 0; i < count; ++i) {
        signals[i] = outputs[i] - targets[i];
    }
}

void TTrainModule::BackpropagateErrors(int errorFunction) {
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

    if (errorFunction == 1 && layer == network->outLayer) {
        // Sigmoid outputs with cross entropy: output - target already is the signal with respect
        // to the net input.
        RUVO_CHECK(fn == ActSigmoid);
    } else if (fn == ActLinear) {
        // derivative 1
    } else if (fn == ActLinearGain) {
        for (int i = 0; i < n; ++i) {
            e[i] = e[i] * gains[i].gain;  // derivative g
        }
    } else if (fn == ActSigmoid) {
        for (int i = 0; i < n; ++i) {
            e[i] = e[i] * a[i] * (1.0 - a[i]);  // derivative a (1 - a)
        }
    } else if (fn == ActTanh) {
        for (int i = 0; i < n; ++i) {
            e[i] = e[i] * (1.0 - a[i] * a[i]);  // derivative 1 - a^2
        }
    } else if (fn == ActSigmoidGain) {
        for (int i = 0; i < n; ++i) {
            e[i] = e[i] * gains[i].gain * a[i] * (1.0 - a[i]);  // derivative g a (1 - a)
        }
    } else if (fn == ActTanhGain) {
        for (int i = 0; i < n; ++i) {
            e[i] = e[i] * gains[i].gain * (1.0 - a[i] * a[i]);  // derivative g (1 - a^2)
        }
    } else {
        // No derivative: the signals cannot pass through a connected matrix into this layer.
        fn = ActError;
    }

    TIterateObj2ErrorsAndDeltas visitor;
    for (int from = layer - 1; from >= 0; --from) {
        TBasicConnections* conn = network->priv_conns_index[layer][from];
        if (!conn->IsConnected()) {
            continue;
        }
        RUVO_CHECK(fn != ActError);
        const int cell = layer * network->numLayers + from;
        const walks::Known known =
            walks::KnownOf(priv_flagSummary, cell, walks::kNetworkAllTrainable);
        walks::FixedArcs* fixed = walks::FixedArcsOf(&priv_flagSummary, cell);
        const walks::TakenArcs* taken = walks::TakenArcsOf(priv_flagSummary, cell);
        const bool signals = UsesSignalsOf(from);
        if (priv_stepInBackward) {
            const bool fresh = priv_stepped[cell] == walks::kClearDeferred;
            const walks::Gradients gradients = !fresh ? walks::Gradients::kAccumulate
                                               : priv_keepGradients
                                                   ? walks::Gradients::kFresh
                                                   : walks::Gradients::kFreshUnstored;
            if (walks::ErrorsDeltasAndStep(
                    network, errorNet, momentumNet, from, layer, known, fixed, taken, signals,
                    walks::StepRates{priv_stepRate, priv_stepMomentum}, gradients)) {
                priv_stepped[cell] = walks::kStepTaken;
                continue;
            }
            RUVO_CHECK(!fresh);  // a deferred clear is one of a matrix the walk takes
        }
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
        if (!conn->IsConnected() || TakeSteppedMark(from, to)) {
            return;
        }
        TBasicConnections* gradients = errorNet->priv_conns_index[to][from];
        const int cell = to * n + from;
        const walks::Known known =
            walks::KnownOf(priv_flagSummary, cell, walks::kNetworkAllTrainable);
        const walks::TakenArcs* taken = walks::TakenArcsOf(priv_flagSummary, cell);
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
    for (int from = 0; from < n; ++from) {
        for (int to = 0; to < n; ++to) {
            step(from, to);
        }
    }
}

void TTrainModule::ResilientStep(const ResilientSettings& settings, double error) {
    const int n = network->numLayers;
    // Every walk below visits the existing trainable arcs of the connected matrices in the same
    // order, so the state arrays line up with the arcs from one epoch to the next.
    auto forEachMatrix = [&](TIterateObj2& visitor) {
        for (int from = 0; from < n; ++from) {
            for (int to = 0; to < n; ++to) {
                TBasicConnections* conn = network->priv_conns_index[to][from];
                if (conn->IsConnected()) {
                    conn->IterateArcs2(visitor, errorNet, 0);
                }
            }
        }
    };
    ResilientState& state = priv_resilient;
    if (!state.started) {
        CountingVisitor counter;
        forEachMatrix(counter);
        state.steps.assign(counter.count, settings.initial);
        state.gradients.assign(counter.count, 0.0);
        state.changes.assign(counter.count, 0.0);
        state.started = true;
    }
    // At the first step every last gradient is 0, so no sign changes and errorRose is not read.
    const bool errorRose = state.lastError < error;
    ResilientStepVisitor visitor(settings, errorRose, state.steps.data(), state.gradients.data(),
                                 state.changes.data(), state.steps.size());
    forEachMatrix(visitor);
    RUVO_CHECK_TEXT(visitor.Visited() == state.steps.size(), "the trainable arcs did not change");
    state.lastError = error;
}

void TTrainModule::AfterStep() {}

std::unique_ptr<TTrainModule> TTrainModule::NewWorker(TBasicNetwork* /*copy*/) {
    RUVO_CHECK_TEXT(false, "a module of this kind trains on one thread");
    return nullptr;
}

void TTrainModule::PrepareWorker(TTrainModule* /*worker*/) {}

void TTrainModule::LearnBlock(
    const EpochRows& rows, int first, int end, int errorFunction, double* outputs) {
    // A worker takes its own flag summary; this module already holds the epoch's.
    std::optional<FlagSummaryScope> scope;
    if (priv_flagSummary.empty()) {
        scope.emplace(this);
    }
    walks::ClearGradients(errorNet, priv_flagSummary);
    const std::size_t in = static_cast<std::size_t>(rows.inputWidth);
    const std::size_t out = static_cast<std::size_t>(rows.outputWidth);
    OutputRecorder recorder(rows.outputWidth, nullptr);
    for (int r = first; r < end; ++r) {
        recorder.slot = outputs + r * out;
        LearnPattern(rows.inputs.data() + r * in, rows.targets.data() + r * out, errorFunction,
                     &recorder);
    }
}

void TTrainModule::ThreadedGradient(Data* data,
                                    int threads,
                                    int errorFunction,
                                    TErrorObj* measure) {
    const int n = data->MbrNdxRows;
    const int numInputs = data->DeliveredInputs();
    const int numOutputs = data->DeliveredOutputs();
    EpochRows& rows = priv_rows;
    rows.inputWidth = numInputs;
    rows.outputWidth = numOutputs;
    rows.inputs.resize(static_cast<std::size_t>(n) * numInputs);
    rows.targets.resize(static_cast<std::size_t>(n) * numOutputs);
    rows.outputs.assign(static_cast<std::size_t>(n) * numOutputs, 0.0);
    for (int r = 0; r < n; ++r) {
        data->GetNext(rows.inputs.data() + static_cast<std::size_t>(r) * numInputs,
                      rows.targets.data() + static_cast<std::size_t>(r) * numOutputs);
    }

    // Block b holds rows [start[b], start[b + 1]); the first n mod blocks blocks are one row
    // longer.
    const int blocks = std::min(threads, n);
    std::vector<int> start(static_cast<std::size_t>(blocks) + 1, 0);
    for (int b = 0; b < blocks; ++b) {
        start[b + 1] = start[b] + n / blocks + (b < n % blocks ? 1 : 0);
    }

    // Block 0 is learned here, every other block by a worker (a module on a copy of the network)
    // on a thread of its own. Each worker is made on its thread, so that what it writes for every
    // row lies in memory of that thread's own; each epoch it gets the current weights (centres
    // and frozen weights too) and this epoch's settings there.
    if (!priv_threads || priv_threads->Count() != blocks - 1) {
        priv_threads.reset();
        priv_threads = std::make_unique<BlockThreads>(blocks - 1);
    }
    if (priv_workers.size() < static_cast<std::size_t>(blocks - 1)) {
        priv_workers.resize(static_cast<std::size_t>(blocks - 1));
    }
    // An exception of a block (an output out of range) travels to this thread; the one of the
    // lowest block is the one of the earliest row, which a single thread would have met first.
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(blocks));
    const auto guarded = [&](int b, const auto& work) {
        try {
            work();
        } catch (...) {
            failures[b] = std::current_exception();
        }
    };
    // The copies are made while this thread waits, since making one reads the whole network.
    const std::function<void(int)> make = [&](int b) {
        if (b == 0 || priv_workers[b - 1].module) {
            return;
        }
        guarded(b, [&] {
            Worker& worker = priv_workers[b - 1];
            worker.network.reset(new TBasicNetwork(*network));
            worker.module = NewWorker(worker.network.get());
        });
    };
    priv_threads->Run(make);
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    std::vector<double> weights(static_cast<std::size_t>(network->GetNumWeights(FMaskExists)));
    network->GetWeights(weights.data(), FMaskExists);
    const std::function<void(int)> job = [&](int b) {
        guarded(b, [&] {
            TTrainModule* module = this;
            if (b > 0) {
                Worker& worker = priv_workers[b - 1];
                worker.network->SetWeights(weights.data(), FMaskExists);
                PrepareWorker(worker.module.get());
                module = worker.module.get();
            }
            module->LearnBlock(rows, start[b], start[b + 1], errorFunction, rows.outputs.data());
        });
    };
    priv_threads->Run(job);
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // The block sums, added in block order, and the errors, in row order.
    AddGradientVisitor add;
    const int layers = errorNet->numLayers;
    for (int b = 1; b < blocks; ++b) {
        TBasicNetwork* blockGradients = priv_workers[b - 1].module->errorNet;
        for (int from = 0; from < layers; ++from) {
            for (int to = 0; to < layers; ++to) {
                TBasicConnections* conn = errorNet->priv_conns_index[to][from];
                if (conn->IsConnected()) {
                    conn->IterateArcs2(add, blockGradients, 0);
                }
            }
        }
    }
    for (int r = 0; r < n; ++r) {
        measure->Accumulate(rows.targets.data() + static_cast<std::size_t>(r) * numOutputs,
                            rows.outputs.data() + static_cast<std::size_t>(r) * numOutputs);
    }
}

void TTrainModule::AddPenaltyGradient(TKQstructure* penalty,
                                      int patterns,
                                      int total,
                                      double learningRate) {
    RUVO_CHECK(penalty != nullptr);
    const PenaltySettings settings =
        ReadPenalty(penalty, learningRate, "TTrainModule::AddPenaltyGradient");
    TIterateObj2CalcPenaltyTerm quadratic(settings.epsilon1 * learningRate * patterns / total,
                                          settings.epsilon2 * learningRate * patterns / total,
                                          settings.beta);
    TIterateObjLWFCalcPenaltyTerm forgetting(settings.forgettingRate,
                                             settings.forgettingRate / learningRate);
    TIterateObj2& visitor = settings.quadratic ? static_cast<TIterateObj2&>(quadratic)
                                               : static_cast<TIterateObj2&>(forgetting);
    const int n = network->numLayers;
    for (int from = 0; from < n; ++from) {
        for (int to = 0; to < n; ++to) {
            TBasicConnections* conn = network->priv_conns_index[to][from];
            if (conn->IsConnected()) {
                conn->IterateArcs2(visitor, errorNet, 0);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TBackpropModule

TBackpropModule::TBackpropModule(TBasicNetwork* net) : TTrainModule(net) {}

std::unique_ptr<TTrainModule> TBackpropModule::NewWorker(TBasicNetwork* copy) {
    return std::make_unique<TBackpropModule>(copy);
}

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
    return typeid(*this) == typeid(TBackpropModule);
}

void TBackpropModule::ReadStepRates(TKQstructure* params, double* learningRate, double* momentum) {
    *learningRate = RealOr(params, "LEARNINGRATE", 0.0);
    *momentum = RealOr(params, "MOMENTUM", 0.0);
}

}  // namespace ruvo
