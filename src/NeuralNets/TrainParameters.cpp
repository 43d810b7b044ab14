/*
 * Reads and checks an epoch's training parameters from a TKQstructure. ReadEpochSettings takes the
 * algorithm, batch mode, thread count, error function, learning rate and weight penalty, and hands
 * the keyed parts to ReadResilient, ReadThreads and ReadPenalty. A bad number raises TException
 * with "Bad Parameter" and the caller's location before training starts. An unknown penalty or
 * error-function word fails a check instead. The only write to params is storing an absent
 * WEIGHTPENALTY as NONE.
 */
#include "NeuralNets/TrainParameters.h"

#include <cmath>

#include "KQmessage/Check.h"
#include "KQmessage/KQML.h"

namespace ruvo {
namespace trainparams {

// Falls back only when the key is absent; a present value that is not a number raises from
// ToRealChecked instead.
double RealOr(const TKQstructure* params, const char* key, double fallback) {
    const TKQstructure* value = params->Find(key);
    return value == nullptr ? fallback : TKQstructure::ToRealChecked(value->type);
}

// Case is ignored, so "lwf" and "LWF" both match.
bool WordIs(const TKQstructure* value, const char* word) {
    return strcasecmp(value->type, word) == 0;
}

// For QUADPENALTY, absent EPSILON1 and EPSILON2 become 0 and an absent BETA becomes 1. For LWF
// only forgettingRate is filled in; learningRate is checked here but not stored.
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
    // This is tested after FORGETTINGRATE is parsed, so a non-numeric rate raises before a zero
    // learning rate is reported.
    if (learningRate == 0.0) {
        throw TException("LWF weight penalty needs a learning rate other than 0", "Bad Parameter",
                         location, nullptr);
    }
    return settings;
}

ResilientSettings ReadResilient(const TKQstructure* params, bool backtrack, const char* location) {
    ResilientSettings settings;
    settings.backtrack = backtrack;
    settings.increase = RealOr(params, "STEPINCREASE", settings.increase);
    settings.decrease = RealOr(params, "STEPDECREASE", settings.decrease);
    settings.initial = RealOr(params, "INITIALSTEP", settings.initial);
    settings.minStep = RealOr(params, "MINSTEP", settings.minStep);
    settings.maxStep = RealOr(params, "MAXSTEP", settings.maxStep);
    const char* problem = nullptr;
    // Each test is negated so that NaN, which compares false, is rejected too. For example,
    // STEPDECREASE 0 fails, while 1 passes and leaves the step sizes unshrunk.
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

namespace {

constexpr int kMaxThreads = 256;

}  // namespace

int ReadThreads(const TKQstructure* params, const char* location) {
    const double threads = RealOr(params, "THREADS", 1.0);
    // The value 2.5 fails because its floor is 2, and NaN fails the range test.
    if (!(threads >= 1.0 && threads <= kMaxThreads) || threads != std::floor(threads)) {
        throw TException("THREADS must be a whole number from 1 to 256", "Bad Parameter", location,
                         nullptr);
    }
    return static_cast<int>(threads);
}

EpochSettings ReadEpochSettings(TKQstructure* params, const char* location) {
    EpochSettings settings;
    if (const TKQstructure* value = params->Find("ALGORITHM")) {
        if (WordIs(value, "IRPROP-") || WordIs(value, "IRPROP+")) {
            settings.resilient = true;
            settings.resilientSettings = ReadResilient(params, WordIs(value, "IRPROP+"), location);
        } else if (!WordIs(value, "BACKPROP")) {
            throw TException("ALGORITHM is BACKPROP, IRPROP- or IRPROP+", "Bad Parameter", location,
                             nullptr);
        }
    }
    const TKQstructure* batchValue = params->Find("BATCH");
    // A resilient algorithm always trains on whole-epoch gradients, so BATCH is ignored for it.
    settings.batch = settings.resilient || (batchValue != nullptr && WordIs(batchValue, "TRUE"));
    settings.threads = ReadThreads(params, location);

    if (const TKQstructure* value = params->Find("ERRORFUNCTION")) {
        if (WordIs(value, "CROSSENTROPY")) {
            settings.errorFunction = 1;
        } else {
            RUVO_CHECK_TEXT(WordIs(value, "MEANSQUAREDERROR"),
                            "ERRORFUNCTION is MEANSQUAREDERROR or CROSSENTROPY");
        }
    }

    settings.learningRate = RealOr(params, "LEARNINGRATE", 1.0);

    TKQstructure* penalty = params->Find("WEIGHTPENALTY");
    if (penalty == nullptr) {
        // The key is looked up again so that settings.penalty points at the object now stored in
        // params.
        params->Set("WEIGHTPENALTY", new TKQstructure("NONE"));
        penalty = params->Find("WEIGHTPENALTY");
    }
    settings.penalty = penalty;
    settings.penalising = !WordIs(penalty, "NONE");
    if (settings.penalising) {
        // The result is discarded; the call only raises early for an incomplete LWF penalty or a
        // bad word.
        ReadPenalty(penalty, settings.learningRate, location);  // rejects a bad structure up front
    }
    return settings;
}

}  // namespace trainparams
}  // namespace ruvo
