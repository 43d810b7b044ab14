#ifndef RUVO_NEURALNETS_ACTFUNCTIONS_H
#define RUVO_NEURALNETS_ACTFUNCTIONS_H

// Activation functions and the registry that maps their names to them and back. A function turns
// a neuron's net input into its activation and stores it through the neuron's `activation`
// pointer; the functions keep no state. Network files store the names; layers, neurons and the
// training module hold and compare the function pointers.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ruvo {

class TBasicNeuron;

// Computes the activation of neuron from its net input net and stores it through
// neuron->activation.
typedef void (*TActFunction)(TBasicNeuron* neuron, double net);

// The standard functions, in the order a registry registers them. a is the activation, g the gain
// of a gain neuron.
// "error": the function of a neuron that was never given one; applying it is an internal error.
void ActError(TBasicNeuron* neuron, double net);
// "null": the common function reported for a layer without neurons; applying it is an internal
// error.
void ActNull(TBasicNeuron* neuron, double net);
// "bias": a = 1.0 whatever net is.
void ActBias(TBasicNeuron* neuron, double net);
// "linear": a = net; derivative 1.
void ActLinear(TBasicNeuron* neuron, double net);
// "saturated-linear": a = 1 for net >= 1, net for 0 < net < 1, 0 for net <= 0 or not a number.
void ActSaturatedLinear(TBasicNeuron* neuron, double net);
// "sigmoid": a = 1 / (1 + exp(-net)), but 1e-300 for net < -500; derivative a * (1 - a).
void ActSigmoid(TBasicNeuron* neuron, double net);
// Above this net input 1 + exp(-net) rounds to 1, so the sigmoid is exactly 1.0 (exp(-40) is
// below half the spacing of doubles at 1). Taking that value without calling exp is the same
// number, and much faster where nets are large: from 708 on exp(-net) is a subnormal number or an
// underflow to zero, whose arithmetic costs the processor a hundred cycles or more.
constexpr double kSigmoidOne = 40.0;

// The value ActSigmoid gives, for the loops that apply it to a whole layer.
inline double Sigmoid(double net) {
    return net < -500.0 ? 1e-300 : net > kSigmoidOne ? 1.0 : 1.0 / (1.0 + std::exp(-net));
}
// x * y, without multiplying where the product is certain to round to zero: then the zero with
// the product's sign, the same number. A product that underflows costs the processor a hundred
// cycles or more, and saturated sigmoids make many: an activation held at 1e-300 whose target
// degree is 0 has the error signal 1e-300, and the derivative's product 1e-600.
inline double ProductOrZero(double x, double y) {
    std::uint64_t xBits;
    std::uint64_t yBits;
    std::memcpy(&xBits, &x, sizeof x);
    std::memcpy(&yBits, &y, sizeof y);
    // With biased exponents ex and ey, |x| < 2^(ex - 1022) and |y| < 2^(ey - 1022) (also for zero
    // and subnormal numbers, whose exponent field is 0), so the product lies below 2^-1075, half
    // the least subnormal number, and rounds to zero when ex + ey <= 969.
    const unsigned exponents =
        static_cast<unsigned>((xBits >> 52) & 0x7ff) + static_cast<unsigned>((yBits >> 52) & 0x7ff);
    if (exponents > 969) {
        return x * y;
    }
    const std::uint64_t zeroBits = (xBits ^ yBits) & (std::uint64_t{1} << 63);
    double zero;
    std::memcpy(&zero, &zeroBits, sizeof zero);
    return zero;
}

// "tanh": a = tanh(net); derivative 1 - a * a.
void ActTanh(TBasicNeuron* neuron, double net);
// "linear-gain": a = g * net; derivative g. Gain neurons only.
void ActLinearGain(TBasicNeuron* neuron, double net);
// "sigmoid-gain": a = 1 / (1 + exp(-g * net)), no lower cut-off (0 where exp overflows);
// derivative g * a * (1 - a). Gain neurons only.
void ActSigmoidGain(TBasicNeuron* neuron, double net);
// "tanh-gain": a = tanh(g * net); derivative g * (1 - a * a). Gain neurons only.
void ActTanhGain(TBasicNeuron* neuron, double net);
// "cog": names the defuzzifying output layer's method; that layer computes its outputs itself, so
// applying the function is an internal error.
void ActCog(TBasicNeuron* neuron, double net);
// "Ruvo-condition": the membership degree of a condition neuron of the fuzzy network. Defined in
// the Ruvo folder together with the condition layer, whose neurons it reads.
void ActRuvoCondition(TBasicNeuron* neuron, double net);

// One registered function: the registry's own copy of the name and the function.
struct TFnEntry {
    char* name;
    TActFunction fn;
};

// Maps activation-function names to functions and back. Names are compared without regard to
// case; the registered spelling is what GetName answers. Each network owns one.
class TFnRegistry {
public:
    // An empty registry with room for 16 entries; callers then call RegisterStandard.
    TFnRegistry();
    TFnRegistry(const TFnRegistry&) = delete;
    TFnRegistry& operator=(const TFnRegistry&) = delete;

    // Releases every name and the entry array.
    virtual ~TFnRegistry();
    // Registers the twelve standard functions in their fixed order.
    virtual void RegisterStandard();

    // Appends (copy of name, fn), doubling the capacity when full. The name must differ from every
    // registered one without regard to case (internal error otherwise).
    void Register(TActFunction fn, const char* name);
    // The function registered under name (any case). An unregistered name answers ActError; use
    // Find to tell a missing name apart.
    TActFunction Lookup(const char* name) const;
    // The function registered under name (any case), or null when there is none.
    TActFunction Find(const char* name) const;
    // The name fn was registered with, spelled as registered. An unregistered function is an
    // internal error.
    const char* GetName(TActFunction fn) const;
    // The function field of the entry named name; on a miss an entry (name, null) is appended
    // first.
    TActFunction& Entry(const char* name);

    TFnEntry* entries;  // owned, `capacity` slots, the first `count` in use, in registration order
    int capacity;
    int count;

private:
    void Grow();
    int IndexOf(const char* name) const;  // last matching entry, -1 when none
};

}  // namespace ruvo

#endif
