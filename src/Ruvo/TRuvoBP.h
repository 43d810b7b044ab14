#ifndef RUVO_RUVO_TRUVOBP_H
#define RUVO_RUVO_TRUVOBP_H

// The fuzzy network's trainer, with two objectives.
//
// Degrees (the default): instead of back-propagating from the defuzzified outputs, it turns each
// output's target into the membership degrees the output's membership functions should have,
// takes the action layer's distance from those degrees as its error signals, and back-propagates
// from the action layer through the rule layer only. The membership-function centres receive no
// error gradient (only a penalty gradient, when a weight penalty is used).
//
// Output: the gradient of half the squared difference between each output and its target, passed
// through the centre of gravity into the action layer and on through the rule layer. Optionally
// the membership-function centres of the inputs and outputs learn too, with their exact
// gradients, and are kept in order inside [0, 1] after every step, which keeps every output in
// [0, 1].

#include <vector>

#include "NeuralNets/TTrainModule.h"

namespace ruvo {

class TConditionNeuron;

// The desired degree of membership function m (0 <= m < k, k >= 2) of an output whose functions
// are triangles peaking at ascending centres, with shoulders at both ends, for the target t:
//   first (m = 0):   1 for t <= c_0; 1 - (t - c_0) / (c_1 - c_0) for c_0 < t < c_1; else 0;
//   middle:          1 - (t - c_m) / (c_m+1 - c_m) for c_m < t < c_m+1;
//                    1 - (c_m - t) / (c_m - c_m-1) for c_m-1 < t < c_m; 1 for t == c_m; else 0;
//   last (m = k-1):  1 for t >= c_k-1; 1 - (c_k-1 - t) / (c_k-1 - c_k-2) for c_k-2 < t < c_k-1;
//                    else 0.
// previous is c_m-1 (not read for m = 0), centre c_m, next c_m+1 (not read for m = k - 1).
double DesiredDegree(int m, int k, double previous, double centre, double next, double t);

// Layout it relies on (fixed layer numbers, not taken from inLayer and outLayer): layer 3 the
// rules, layer 4 the actions (one neuron per output membership function, grouped by output), both
// simple or gain layers with one common function that has a derivative, layer 5 the defuzzified
// outputs (a TRuvoOutputLayer with mfPerOutput), and the matrix from 4 to 5 a
// TToOutputConnections whose weight (a, o) is the centre of action neuron a.
//
// Parameters read by TrainEpoch besides the base module's (keys ignoring case):
//   OBJECTIVE     DEGREES (default) or OUTPUT
//   TRAINCENTRES  "TRUE" (any case) to train the centres; needs OBJECTIVE OUTPUT and an action
//                 layer whose activations cannot be negative (sigmoid, plain or with gains)
class TRuvoBP : public TBackpropModule {
public:
    // Raises TException (location "TRuvoBP::TRuvoBP") unless network is a six-layer TRuvo with
    // that layout: "Null Pointer Parameter" for a null network, "Bad Parameter" otherwise.
    explicit TRuvoBP(TBasicNetwork* network);

    ~TRuvoBP() override;
    // Reads OBJECTIVE and TRAINCENTRES, then the base module's epoch. Raises TException ("Bad
    // Parameter", "TRuvoBP::TrainEpoch") for an unknown objective and for TRAINCENTRES without
    // its conditions, before any weight changes.
    double TrainEpoch(Data* data, TKQstructure* params) override;
    // Called by LearnPattern after the output signals of errorNet hold output - target. For each
    // output j: the target t = output - signal; the desired degrees mu_m of its membership
    // functions (DesiredDegree, centres read through GetWeight(a + m, j) of the 4 -> 5 matrix);
    // errorNet's action signal a + m = N's action activation - mu_m. Then BackpropagateLayer(4)
    // and BackpropagateLayer(3).
    //
    // With the output objective, for each output j with action neurons a (activation h_a, centre
    // c_a), S = the sum of h_a and y the output: action signal a = (y - t) * ((c_a - y) / S), or
    // 0 for all of them when S is 0. With centres trained, the gradient of each trainable output
    // centre gains (y - t) * (h_a / S); after BackpropagateLayer(3) has left each condition
    // neuron's signal in errorNet, every trainable input centre gains that signal times the
    // derivative of the neuron's membership degree with respect to the centre (its own and its
    // neighbours', see MembershipDegreeSlopes).
    void BackpropagateErrors(int errorFunction) override;
    // A fuzzy trainer on copy (a copy of network) for a block of a threaded epoch.
    std::unique_ptr<TTrainModule> NewWorker(TBasicNetwork* copy) override;
    // Gives the worker this epoch's objective and centre flags.
    void PrepareWorker(TTrainModule* worker) override;
    // With centres trained: for every input and every output, each trainable centre is clamped
    // into [0, 1] and then, from left to right, raised to its left neighbour when below it.
    void AfterStep() override;
    // The rates of TBackpropModule's Update, which this class keeps; true for an object of
    // exactly this class.
    bool UpdateIsWeightStep(TKQstructure* params, double* learningRate, double* momentum) override;
    // Only the signals of the action and rule layers are read: the backward pass ends at the rule
    // layer (for an object of exactly this class; every layer's otherwise), unless the centres
    // are trained, whose gradients read the condition layer's signals.
    bool UsesSignalsOf(int layer) const override;

private:
    // A worker's trainer: network is a copy of a checked one (a plain network, no longer a
    // TRuvo), so the layout is not checked again.
    struct WorkerOf {};
    TRuvoBP(TBasicNetwork* copy, WorkerOf);

    // BackpropagateErrors with the output objective.
    void BackpropagateOutputError(int errorFunction);

    bool priv_outputObjective = false;
    bool priv_trainCentres = false;
    // What the projection and the centre gradients need of the flags of the input centres (one
    // entry per condition neuron) or the output centres (one per action neuron).
    struct CentreFlags {
        std::vector<unsigned char> trainable;
        // For a trainable centre: 1 + the position, within its variable, of the nearest frozen
        // centre on its right; 0 when there is none.
        std::vector<int> frozenAbove;
    };
    // Takes both, at the start of every epoch with centres trained.
    void TakeCentreFlags();

    CentreFlags priv_inputCentres;
    CentreFlags priv_outputCentres;
};

// The derivatives of MembershipDegree(neuron, x) with respect to the neuron's own centre
// (*own), its previous neighbour's (*previous) and its next neighbour's (*next), for the branch
// that gives the degree; 0 where the degree is constant.
void MembershipDegreeSlopes(
    const TConditionNeuron& neuron, double x, double* own, double* previous, double* next);

}  // namespace ruvo

#endif
