#include "NeuralNets/ResilientStep.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "KQmessage/Check.h"
#include "NeuralNets/TBasicConnections.h"
#include "NeuralNets/TIterateObj.h"

namespace ruvo {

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

// Counts the visited arcs.
class CountingVisitor : public TIterateObj2 {
public:
    void Visit() override { ++count; }
    std::size_t count = 0;
};

}  // namespace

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
    if (!priv_resilient) {
        CountingVisitor counter;
        forEachMatrix(counter);
        priv_resilient = std::make_unique<ResilientState>();
        priv_resilient->steps.assign(counter.count, settings.initial);
        priv_resilient->gradients.assign(counter.count, 0.0);
        priv_resilient->changes.assign(counter.count, 0.0);
    }
    ResilientState& state = *priv_resilient;
    // At the first step every last gradient is 0, so no sign changes and errorRose is not read.
    const bool errorRose = state.lastError < error;
    ResilientStepVisitor visitor(settings, errorRose, state.steps.data(), state.gradients.data(),
                                 state.changes.data(), state.steps.size());
    forEachMatrix(visitor);
    RUVO_CHECK_TEXT(visitor.Visited() == state.steps.size(), "the trainable arcs did not change");
    state.lastError = error;
}

}  // namespace ruvo
