#ifndef RUVO_NEURALNETS_TTRAINMODULE_H
#define RUVO_NEURALNETS_TTRAINMODULE_H

// Gradient-descent training of a layered network. TTrainModule holds the control flow: it reads
// the training parameters from a TKQstructure, runs epochs over a data set in batch or per-pattern
// mode with an optional weight penalty, and reports each epoch's error measure. TBackpropModule
// supplies the weight step; the fuzzy network's trainer (Ruvo/TRuvoBP.h) changes how the error
// signals enter the network.
//
// The definitions: TTrainModule.cpp (the epoch, backpropagation and the weight steps),
// TrainParameters.cpp (reading the keys below), WeightPenalty.cpp, ResilientStep.cpp and
// TrainThreads.cpp (the whole-epoch gradient on several threads).
//
// Notation used below, for one module: N is the trained `network`, E its `errorNet`, M its
// `momentumNet`. For an arc from neuron f of layer F to neuron t of layer T: w is its weight in N,
// g its weight in E (the accumulated gradient), d its weight in M (the last change); y_f is N's
// activation of f, e_f and e_t are E's activations (error signals).

#include <memory>
#include <vector>

#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TIterateObj.h"
#include "NeuralNets/TrainWalks.h"

namespace ruvo {

class Data;
class TErrorObj;
class TKQstructure;

// Passes the error signal of one arc backwards and accumulates its gradient:
// e_f += w * e_t; then g += e_t * y_f.
class TIterateObj2ErrorsAndDeltas : public TIterateObj2 {
public:
    void Visit() override;
};

// The plain weight step: w -= learningRate * g.
class TIterateObj2Update : public TIterateObj2 {
public:
    explicit TIterateObj2Update(double rate);
    void Visit() override;

    double learningRate;
};

// The weight step with momentum (networks N, E, M):
// delta = -learningRate * g + momentum * d; d = delta; w += delta.
class TIterateObj3UpdateMomentum : public TIterateObj3 {
public:
    TIterateObj3UpdateMomentum(double rate, double factor);
    void Visit() override;

    double learningRate;
    double momentum;
};

// Gradient of the quadratic weight penalty:
// g += (k1 * beta / (1 + beta * w*w)^2 + k2) * 2w, the square of the bracket as a plain product.
class TIterateObj2CalcPenaltyTerm : public TIterateObj2 {
public:
    TIterateObj2CalcPenaltyTerm(double eps1, double eps2, double b);
    void Visit() override;

    double k1;
    double k2;
    double beta;
};

// Gradient of the forgetting penalty: g += sgn(w) * forgettingRate * ratio, sgn being -1, 0 or 1.
class TIterateObjLWFCalcPenaltyTerm : public TIterateObj2 {
public:
    TIterateObjLWFCalcPenaltyTerm(double rate, double forgetRatio);
    void Visit() override;

    double forgettingRate;
    double ratio;
};

// The settings of the resilient weight step (iRprop- and iRprop+), one step size per weight.
struct ResilientSettings {
    bool backtrack = false;  // iRprop+: take a weight's last change back on a sign change of its
                             // gradient when the epoch's error rose
    double increase = 1.2;   // factor of a step while the gradient keeps its sign
    double decrease = 0.5;   // factor of a step when the gradient changes sign
    double initial = 0.1;    // every step size before the first epoch
    double minStep = 0.0;    // the step sizes are kept in [minStep, maxStep]
    double maxStep = 1.0;
};

// Training parameters, keys found ignoring case, numbers read with ToRealChecked (a value that is
// not a number raises TKQstructure::Error):
//   BATCH           "TRUE" (any case) for batch training; otherwise per-pattern
//   ERRORFUNCTION   MEANSQUAREDERROR (default; RMS measure) or CROSSENTROPY (cross-entropy
//                   measure, sigmoid outputs)
//   LEARNINGRATE    learning rate (Update: 0 when absent; TrainEpoch: 1.0, only for the penalty)
//   MOMENTUM        momentum, 0 when absent; exactly 0 selects the plain step
//   WEIGHTPENALTY   NONE, QUADPENALTY (keys EPSILON1, EPSILON2, BETA) or LWF (keys
//                   FORGETTINGRATE and, for the measure, LEARNINGRATE); stored as NONE when absent
//   THRESHOLD       Train stops once an epoch's error falls below it (0 when absent)
//   ALGORITHM       BACKPROP (default): the weight step is Update's. IRPROP- or IRPROP+: the
//                   resilient step on the gradient summed over the whole epoch, whatever BATCH
//                   says; LEARNINGRATE and MOMENTUM then only scale a weight penalty. Its keys,
//                   read as doubles: STEPINCREASE (1.2), STEPDECREASE (0.5), INITIALSTEP (0.1),
//                   MINSTEP (0), MAXSTEP (1)
//   THREADS         the whole-epoch gradient (batch and resilient training) of N > 1 threads: the
//                   rows are split into N contiguous blocks (the first rows mod N of them one row
//                   longer; one block per row when N exceeds the rows), each block's gradient is
//                   summed in row order on its own thread, and the block sums are added to one
//                   another in block order. The weights then differ from one thread's by
//                   rounding; the epoch's error is still summed in row order. 1 when absent;
//                   per-pattern training ignores it
//
// The module keeps a pointer to the network it trains (not owned; the network must outlive the
// module) and owns two copies of it made with the network copy constructor, whose trainable
// weights start at 0: E holds the current pattern's error signals in its layer activations and the
// accumulated gradients in its weights; M holds the last change of every weight. The structure of
// the network must not change while the module exists, nor its flags during an epoch.
class TTrainModule {
public:
    // REQUIRES: network != NULL (checked: TException "Null network pointer").
    explicit TTrainModule(TBasicNetwork* network);
    TTrainModule(const TTrainModule&) = delete;
    TTrainModule& operator=(const TTrainModule&) = delete;

    // Destroys errorNet and momentumNet, not network.
    virtual ~TTrainModule();
    // Up to *epochs epochs of TrainEpoch. When an epoch's error falls below THRESHOLD, sets
    // *epochs to that epoch's index (from 0) and returns its error; otherwise returns the last
    // error (0 for no epoch) and leaves *epochs unchanged.
    virtual double Train(Data* data, TKQstructure* params, int* epochs);
    // The weight step from the gradients in errorNet. Must be overridden (internal error here).
    virtual void Update(TKQstructure* params);
    // One epoch over every row slot of data, in ring order from the oldest row; returns the
    // epoch's error measure. Adds WEIGHTPENALTY NONE to params when the key is absent.
    //
    // Raises TException ("Bad Parameter", "TTrainModule::TrainEpoch") for a data set without row
    // slots or without a row, for one that delivers fewer input values than the network has inputs
    // or not exactly as many targets as it has outputs, and for an LWF penalty without
    // FORGETTINGRATE or with a learning rate of 0. These are checked before any weight changes.
    //
    // While the rows of a batch epoch are learnt, the gradients in errorNet of the few fixed arcs
    // of a prunable matrix (see walks::KeptFixedArcs) hold meaningless sums, and so do their
    // changes in momentumNet during a per-pattern epoch whose momentum steps are taken in the
    // backward pass; both are put back when the rows are done. A subclass must not read them in
    // between.
    virtual double TrainEpoch(Data* data, TKQstructure* params);
    // One pattern: ClearErrors, ComputeOutputErrors, BackpropagateErrors. error may be null.
    // errorFunction is 0 for the mean squared error and 1 for cross entropy.
    virtual void LearnPattern(const double* inputs,
                              const double* targets,
                              int errorFunction,
                              TErrorObj* error);
    // For every connected matrix of network (from-layer outer, to-layer inner): the momentum step
    // over N, E and M, or, when momentum is exactly 0, the plain step over N and E. Only existing
    // trainable arcs change.
    virtual void UpdateWeights(double learningRate, double momentum);
    // BackpropagateLayer for every layer from the last down to 0.
    virtual void BackpropagateErrors(int errorFunction);
    // True when Update(params) is exactly UpdateWeights(*learningRate, *momentum) at every pattern
    // of an epoch (params do not change during one). A per-pattern epoch without a weight penalty
    // then steps the weights of each matrix in the same pass as its gradients, which gives the
    // same weights, since nothing reads them between the backward pass and the step and each
    // weight's step reads only its own w, g and d. False here.
    virtual bool UpdateIsWeightStep(TKQstructure* params, double* learningRate, double* momentum);
    // Whether BackpropagateErrors reads the error signals of layer `layer` once BackpropagateLayer
    // has passed them back into it; when not, the walks over the contiguous matrices may leave
    // them as ClearErrors set them and take only the gradients. True here.
    virtual bool UsesSignalsOf(int layer) const;

    // The resilient step from the whole-epoch gradients in errorNet, over the existing trainable
    // arcs in UpdateWeights' order. Per weight, with g its gradient, g' its gradient of the last
    // step (0 before the first) and s its step size:
    //   g' * g > 0: s = min(s * increase, maxStep), and w moves by -sign(g) * s;
    //   g' * g < 0: s = max(s * decrease, minStep), w does not move (iRprop+: when error rose
    //               over the last step's error, w's last change is taken back), g counts as 0;
    //   otherwise:  w moves by -sign(g) * s.
    // Then g' = g. error is the epoch's error at the weights the gradients were taken at; only
    // iRprop+ reads it. The step sizes start at `initial` at the first call.
    void ResilientStep(const ResilientSettings& settings, double error);
    // Called after every weight step (per pattern, per epoch or resilient); does nothing here. A
    // trainer whose weights have constraints restores them in its override.
    virtual void AfterStep();
    // A module of the same kind and settings that trains `copy`, a copy of network that the
    // caller owns and keeps alive longer than the module, for one block of a threaded epoch. The
    // base module's answer is an internal error; TBackpropModule and the fuzzy trainer give one.
    virtual std::unique_ptr<TTrainModule> NewWorker(TBasicNetwork* copy);
    // Gives a worker the settings of this module's current epoch (after its weights were copied).
    virtual void PrepareWorker(TTrainModule* worker);

    // Sets the activations of every layer of errorNet to 0.
    void ClearErrors();
    // Recalls network on inputs, adds (targets, outputs) to error when given, and sets the error
    // signals of errorNet's output layer to output - target. targets holds one value per output.
    void ComputeOutputErrors(const double* inputs, const double* targets, TErrorObj* error);
    // Turns the error signals of layer `layer` of errorNet (with respect to the activations) into
    // signals with respect to the net inputs, by the derivative of the layer's common activation
    // function, then passes them back through every connected matrix entering the layer from a
    // lower layer, accumulating the gradients in errorNet. With cross entropy (errorFunction 1)
    // the output layer must be sigmoid and takes no derivative.
    // REQUIRES: 0 <= layer < numLayers; the layer has a common function ("fn!= NULL"); a
    // function without derivative only where no connected matrix enters ("fn != ActError").
    void BackpropagateLayer(int layer, int errorFunction);
    // Adds the gradient of the weight penalty (the WEIGHTPENALTY value: QUADPENALTY scaled by
    // patterns / total, or LWF) to the gradients of every existing trainable weight. Raises
    // TException ("Bad Parameter", "TTrainModule::AddPenaltyGradient") for LWF without
    // FORGETTINGRATE or with learningRate 0. REQUIRES: penalty names QUADPENALTY or LWF.
    void AddPenaltyGradient(TKQstructure* penalty, int patterns, int total, double learningRate);

    TBasicNetwork* network;      // trained network; not owned
    TBasicNetwork* momentumNet;  // owned copy: the last change of every weight
    TBasicNetwork* errorNet;     // owned copy: error signals and accumulated gradients

private:
    // Takes the flag summary on construction and drops it on destruction, also when the epoch
    // ends with an exception.
    struct FlagSummaryScope {
        explicit FlagSummaryScope(TTrainModule* owner);
        ~FlagSummaryScope();
        FlagSummaryScope(const FlagSummaryScope&) = delete;
        FlagSummaryScope& operator=(const FlagSummaryScope&) = delete;
        TTrainModule* module;
    };

    // Fills priv_flagSummary from the flags of network and errorNet.
    void TakeFlagSummary();
    // Whether the step of the matrix from layer `from` to layer `to` was taken with its gradients
    // in this pattern's backward pass; clears the mark, and the gradients when their clear was
    // deferred to a walk that did not come.
    bool TakeSteppedMark(int from, int to);

    // The resilient step's state (NeuralNets/ResilientStep.h), made at the first resilient step.
    struct ResilientState;
    std::unique_ptr<ResilientState> priv_resilient;

    // The whole-epoch gradient on several threads (NeuralNets/TrainThreads.h): the rows of the
    // epoch, and what the module keeps from one threaded epoch to the next, made at the first.
    struct EpochRows;
    struct ThreadedEpoch;
    // The whole-epoch gradient over the rows of data in `threads` blocks, into errorNet, and
    // every row's error into measure in row order.
    void ThreadedGradient(Data* data, int threads, int errorFunction, TErrorObj* measure);
    // Clears errorNet's gradients and learns rows [first, end) of rows, recording their outputs.
    void LearnBlock(const EpochRows& rows, int first, int end, int errorFunction, double* outputs);
    std::unique_ptr<ThreadedEpoch> priv_threaded;

    // The output vector of ComputeOutputErrors, kept so that a pattern allocates nothing.
    std::vector<double> priv_outputs;
    // While TrainEpoch runs: for every cell of the table (to * numLayers + from) whose matrices
    // are prunable, whether all arcs are trainable (the summary of NeuralNets/TrainWalks.h), so
    // that the walks of every pattern need not scan the flags again. Empty outside an epoch, when
    // every walk scans them itself.
    walks::FlagSummary priv_flagSummary;
    // While a per-pattern epoch steps the weights in the backward pass: the step's rates, and a
    // mark per cell (NeuralNets/TrainWalks.h): the matrix has stepped in this pattern
    // (UpdateWeights skips it), or its gradients' clear waits for its walk. Off (and the marks
    // empty) otherwise.
    bool priv_stepInBackward = false;
    double priv_stepRate = 0.0;
    double priv_stepMomentum = 0.0;
    // Whether the walks must store the gradients they take with their clear deferred: for the
    // epoch's last pattern only, whose gradients stay in errorNet; before it nothing reads them.
    bool priv_keepGradients = true;
    std::vector<unsigned char> priv_stepped;
};

// Backpropagation: the training module whose Update is the plain or momentum weight step.
class TBackpropModule : public TTrainModule {
public:
    explicit TBackpropModule(TBasicNetwork* network);

    std::unique_ptr<TTrainModule> NewWorker(TBasicNetwork* copy) override;

    // UpdateWeights(LEARNINGRATE or 0, MOMENTUM or 0).
    void Update(TKQstructure* params) override;
    // The rates Update reads; true for an object of exactly this class (a subclass may change
    // Update, and says so itself).
    bool UpdateIsWeightStep(TKQstructure* params, double* learningRate, double* momentum) override;

protected:
    // The rates Update reads from params.
    static void ReadStepRates(TKQstructure* params, double* learningRate, double* momentum);
};

}  // namespace ruvo

#endif
