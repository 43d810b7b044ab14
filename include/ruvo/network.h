#ifndef RUVO_NETWORK_H
#define RUVO_NETWORK_H

// A six-layer fuzzy network: made from a layout or read from a network file, recalled on rows,
// evaluated on a data set, and written back in the same format.
//
// A network may carry the scaling of the data it works on (ruvo/scaling.h): their units, column
// names and classes. It travels with the network through copies, ToText, Save, Load and FromText.
//
// Thread safety: Predict and Evaluate leave the network as it was and may run from several
// threads at once on one network; anything that changes it (training, assignment, moving from it)
// must not overlap any other use of that network.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ruvo/export.h"
#include "ruvo/scaling.h"

namespace ruvo {

class DataSet;

// What a new network looks like: one entry per input (its number of membership functions, each
// at least 2), the number of rules, one entry per output (its number of output functions), and
// the range and seed of the random initial rule weights.
struct NetworkLayout {
    std::vector<int> inputFunctions;
    int rules = 0;
    std::vector<int> outputFunctions;
    double minWeight = -0.5;
    double maxWeight = 0.5;
    std::uint32_t seed = 1;  // the default gives the weights CreateRuvo gives
};

// How far a set of outputs lies from its targets.
struct ErrorFigures {
    double rmse = 0.0;  // root of the mean squared difference
    double mae = 0.0;   // mean absolute difference
    double max = 0.0;   // largest absolute difference
};

// A network's figures on a data set, as RecallRuvo prints them.
struct Evaluation {
    int rows = 0;
    bool hasTargets = false;              // false: the data set holds no targets, no errors
    ErrorFigures total;                   // over every row and output
    std::vector<ErrorFigures> perOutput;  // over every row, one output each
};

// What becomes of one arc of a weight layer in training.
enum class ArcState : unsigned char {
    kAbsent,     // no arc (pruned)
    kTrainable,  // trained
    kFrozen,     // kept as it is
};

// The arcs of weight layer k (1 to 4): from the neurons of layer k to those of layer k + 1 (1
// inputs, 2 conditions, 3 rules, 4 actions, 5 outputs). Layers 1 and 4 are the input and output
// membership functions (an arc's value is its centre), layers 2 and 3 the rule and action weights.
struct WeightLayer {
    int from = 0;                // neurons of layer k
    int to = 0;                  // neurons of layer k + 1
    std::vector<double> values;  // from * to values, row f at f * to; 0 where an arc is absent
    std::vector<ArcState> arcs;  // the same layout
};

class RUVO_API Network {
public:
    // A new network of the layout: centres spaced evenly over [0, 1], rule weights drawn from
    // [minWeight, maxWeight) by the library's generator started at seed. Throws Error
    // (kInvalidArgument) for a layout without inputs, rules or outputs, a count below 2, more
    // than 1,000,000 neurons in a layer or weights between two layers, or minWeight > maxWeight.
    static Network Create(const NetworkLayout& layout);
    // The fuzzy network of a network file, with the scaling it carries; throws Error (kFile,
    // kFormat) when it cannot be read, holds no six-layer fuzzy network, or carries a scaling
    // that cannot be read or does not fit the network.
    static Network Load(const std::string& path);
    // The fuzzy network of network-file text; name stands for the file in messages.
    static Network FromText(const std::string& text, const std::string& name = "network text");

    Network(const Network& other);
    Network& operator=(const Network& other);
    Network(Network&& other) noexcept;
    Network& operator=(Network&& other) noexcept;
    ~Network();

    // Writes the network file to path as a whole or not at all (the old file stays after a
    // failure); throws Error (kFile) when it cannot.
    void Save(const std::string& path) const;
    // The network file's text, the bytes Save writes: the carried scaling as a comment block
    // that every network reader skips, then the network.
    std::string ToText() const;

    // The scaling of the data the network works on, with their column names and classes, as
    // the network carries it; none for a network that carries none.
    std::optional<Scaling> CarriedScaling() const;
    // Makes the network carry scaling (none: carry nothing); throws Error (kInvalidArgument)
    // unless its inputs and targets are the network's inputs and outputs and its classes none or
    // one per output.
    void Carry(const std::optional<Scaling>& scaling);

    // The number of inputs, outputs and rules.
    int Inputs() const;
    int Outputs() const;
    int Rules() const;
    // The number of membership functions of each input and of each output.
    std::vector<int> InputFunctions() const;
    std::vector<int> OutputFunctions() const;
    // The neurons of the six layers (0 is the empty bias position, then inputs, conditions,
    // rules, actions and outputs).
    std::vector<int> LayerSizes() const;
    // The centres of each input's and each output's membership functions, in order. Throws Error
    // (kFormat) for a network whose file put other layer classes where the fuzzy layers go.
    std::vector<std::vector<double>> InputCentres() const;
    std::vector<std::vector<double>> OutputCentres() const;
    // The arcs of weight layer k (1 to 4); throws Error (kInvalidArgument) for another k.
    WeightLayer Weights(int k) const;

    // The outputs of count rows of Inputs() values each (row-major), as count rows of Outputs()
    // values, each recalled exactly as RecallRuvo recalls it. Throws Error (kOutputRange) when an
    // output leaves [0, 1].
    std::vector<double> Predict(const double* rows, std::size_t count) const;
    // The same for rows.size() / Inputs() rows; throws Error (kInvalidArgument) when rows.size()
    // is not a multiple of Inputs().
    std::vector<double> Predict(const std::vector<double>& rows) const;
    // RecallRuvo's figures on data, whose inputs must be the network's inputs and whose targets
    // its outputs or none; throws Error (kData) when they are not. outputs, when given, receives
    // the outputs of every row, row by row, as Predict gives them.
    Evaluation Evaluate(const DataSet& data, std::vector<double>* outputs = nullptr) const;

    struct Impl;  // for the library's own use

private:
    explicit Network(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    friend struct EngineAccess;
};

}  // namespace ruvo

#endif
