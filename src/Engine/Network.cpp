// The public Network and DataSet over the fuzzy network and data set of the layers below, and the
// conversion of those layers' exceptions into Error.

#include <cstdio>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "Engine/Access.h"
#include "Engine/AtomicFile.h"
#include "Engine/Carried.h"
#include "Engine/Evaluate.h"
#include "Engine/Loading.h"
#include "FileHandler/NetworkFile.h"
#include "FileHandler/ParseTools.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/TBasicConnections.h"
#include "NeuralNets/TPrunedConnections.h"
#include "Ruvo/TConditionLayer.h"
#include "Ruvo/TRuvoOutputLayer.h"

namespace ruvo {

namespace {

// The most neurons of one layer and weights between two layers a new network may have.
constexpr long kMaxNeurons = 10000;
// Create compares the product of two neighbouring layer sizes against this, for example 100
// condition functions times 1000 rules is 100000, which passes.
constexpr long kMaxWeights = 10000000;

// The weight generator is one for the process: a network made from a layout takes it whole.
std::mutex gGeneratorMutex;

Error Invalid(const std::string& message) {
    return Error(Error::Kind::kInvalidArgument, message);
}

// Adds the function counts of one side, refusing any count below 2 and any running total above
// kMaxNeurons as soon as it appears. For {3, 5} the result is 8; for {3, 1} it throws on the
// second count.
long Sum(const std::vector<int>& counts, const char* what) {
    long total = 0;
    for (int count : counts) {
        if (count < 2) {
            throw Invalid(std::string("every ") + what + " needs at least 2 membership functions");
        }
        total += count;
        if (total > kMaxNeurons) {
            throw Invalid(std::string("more than ") + std::to_string(kMaxNeurons) + " " + what +
                          " membership functions in all");
        }
    }
    return total;
}

}  // namespace

// Must be called inside a catch block: the bare throw rethrows the exception being handled, and
// each handler maps one family to an Error kind. Handlers are tried in order, so std::exception
// catches any library type derived from it that is not handled above it.
void RethrowAsError(const std::string& file) {
    try {
        throw;
    } catch (const FileTools::Error& e) {
        std::string text = e.message;
        if (!e.note.empty()) {
            text += " (" + e.note + ")";
        }
        const std::string where =
            file.empty() || e.line <= 0 ? file : file + ":" + std::to_string(e.line);
        throw Error(Error::Kind::kFormat, where.empty() ? text : where + ": " + text, file, e.line)
            .WithOutputLine(e.message);
    } catch (const TException& e) {
        // The TException's C strings may be null, and each null one becomes an empty string.
        throw Error(Error::Kind::kNetwork, e.message != nullptr ? e.message : "", file)
            .WithDetail(e.kind != nullptr ? e.kind : "")
            .WithLocation(e.location != nullptr ? e.location : "");
    } catch (const TRuvoOutputLayer::RangeError& e) {
        // The offending value is written with %g, which fits in 40 characters for any double, and
        // becomes the output line.
        char value[40];
        std::snprintf(value, sizeof value, "%g", e.value);
        throw Error(Error::Kind::kOutputRange, e.message, file).WithOutputLine(value);
    } catch (const std::exception& e) {
        // A stream that cannot be read (std::ios_base::failure), a system error, the rest of the
        // standard family.
        throw Error(Error::Kind::kFile, file.empty() ? e.what() : file + ": " + e.what(), file);
    } catch (const TKQstructure::Error& e) {
        // A checked accessor refused a structure the library built itself: a fault of the
        // library, not of anything a caller gave, reported with the structure's text.
        std::string text;
        // Building the structure's text may itself run out of memory; a fixed placeholder then
        // takes its place, so the logic_error below is still thrown.
        try {
            if (e.structure != nullptr) {
                e.structure->AppendText(&text);
            }
        } catch (const std::bad_alloc&) {
            text = "(error)";
        }
        // Leaves as std::logic_error, not Error, so it is not reported as a fault of anything the
        // caller passed in.
        throw std::logic_error("internal error: " + text);
    }
}

// source names the network in later messages, such as those of FindFuzzyParts.
Network EngineAccess::Wrap(std::unique_ptr<TRuvo> network, std::string source) {
    auto impl = std::make_unique<Network::Impl>();
    impl->network = std::move(network);
    impl->source = std::move(source);
    return Network(std::move(impl));
}

DataSet EngineAccess::Wrap(std::unique_ptr<Data> data, std::vector<std::string> names) {
    auto impl = std::make_unique<DataSet::Impl>();
    impl->data = std::move(data);
    impl->names = std::move(names);
    return DataSet(std::move(impl));
}

// ---------------------------------------------------------------------------------------------
// Network

Network::Network(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// A copy constructs a new TRuvo from the other's and copies source and the carried scaling with
// it.
Network::Network(const Network& other)
    : impl_(std::make_unique<Impl>(Impl{std::make_unique<TRuvo>(*other.impl_->network),
                                        other.impl_->source, other.impl_->carried})) {}

Network& Network::operator=(const Network& other) {
    // The self check keeps a = a from rebuilding the network out of itself.
    if (this != &other) {
        impl_->network = std::make_unique<TRuvo>(*other.impl_->network);
        impl_->source = other.impl_->source;
        impl_->carried = other.impl_->carried;
    }
    return *this;
}

Network::Network(Network&& other) noexcept = default;
Network& Network::operator=(Network&& other) noexcept = default;
Network::~Network() = default;

// Every check runs before anything is built, so an invalid layout throws Invalid without taking
// the generator's lock.
Network Network::Create(const NetworkLayout& layout) {
    const long conditions = Sum(layout.inputFunctions, "input");
    const long actions = Sum(layout.outputFunctions, "output");
    // The size checks come after Sum, which has already refused any count below 2 and any side
    // with too many functions.
    if (layout.inputFunctions.empty() || layout.outputFunctions.empty() || layout.rules < 1 ||
        layout.rules > kMaxNeurons) {
        throw Invalid("a network needs at least one input, one rule and one output, and at most " +
                      std::to_string(kMaxNeurons) + " rules");
    }
    // Example: 2000 condition functions and 5000 rules make exactly 10000000 weights and pass;
    // 5001 rules fail. Each factor is at most 10000 here, so the products fit in a long.
    if (conditions * layout.rules > kMaxWeights || layout.rules * actions > kMaxWeights) {
        throw Invalid("more than " + std::to_string(kMaxWeights) + " weights between two layers");
    }
    // Written as a negation so that a NaN bound, for which every comparison is false, is refused
    // as well.
    if (!(layout.minWeight <= layout.maxWeight)) {
        throw Invalid("the smallest initial weight must not be greater than the largest");
    }
    return Guarded("", [&] {
        auto network = std::make_unique<TRuvo>(static_cast<int>(layout.inputFunctions.size()),
                                               layout.inputFunctions.data(), layout.rules,
                                               layout.outputFunctions.data(),
                                               static_cast<int>(layout.outputFunctions.size()));
        // The seed is set and put back while the lock is held, so other threads creating networks
        // never draw from this layout's seed, and the seed that was set before is restored once
        // the weights are drawn.
        const std::lock_guard<std::mutex> lock(gGeneratorMutex);
        const std::uint32_t before = GetRandomSeed();
        SetRandomSeed(layout.seed);
        network->InitWeights(layout.minWeight, layout.maxWeight);
        SetRandomSeed(before);
        return EngineAccess::Wrap(std::move(network));
    });
}

Network Network::Load(const std::string& path) {
    Network network = EngineAccess::Wrap(LoadRuvoNetwork(path), path);
    // The network has been read whole, so a carried block is one the network reader skipped as
    // a comment.
    network.impl_->carried = ReadCarried(CarriedBlockOfFile(path), path);
    // A carried scaling must fit the network's sizes; a mismatch is a format fault of the file,
    // reported as "The scaling carried in path".
    if (network.impl_->carried) {
        CheckCarriedFits(*network.impl_->carried, *network.impl_->network, Error::Kind::kFormat,
                         "The scaling carried in " + path);
    }
    return network;
}

Network Network::FromText(const std::string& text, const std::string& name) {
    // Works as Load does, except that the carried block is read from the same text and name stands
    // for the file in messages.
    return Guarded(name, [&] {
        std::istringstream in(text);
        FileTools tools;
        std::unique_ptr<TBasicNetwork> loaded(ReadNetwork(tools, in));
        auto* network = dynamic_cast<TRuvo*>(loaded.get());
        if (network == nullptr || network->numLayers != 6) {
            throw Error(Error::Kind::kFormat,
                        "The network in " + name + " is not a six-layer fuzzy (RUVO) network",
                        name);
        }
        // As in LoadRuvoNetwork: release first, so that only the TRuvo pointer owns the object
        // afterwards.
        loaded.release();
        Network result = EngineAccess::Wrap(std::unique_ptr<TRuvo>(network), name);
        result.impl_->carried = ReadCarried(text, name);
        if (result.impl_->carried) {
            CheckCarriedFits(*result.impl_->carried, *result.impl_->network, Error::Kind::kFormat,
                             "The scaling carried in " + name);
        }
        return result;
    });
}

std::string Network::ToText() const {
    return Guarded("", [&] {
        std::ostringstream text;
        FileTools tools;
        // The carried block is written ahead of the network, and Load and FromText read it back
        // from that same text.
        if (impl_->carried) {
            text << CarriedText(*impl_->carried);
        }
        WriteNetwork(tools, text, impl_->network.get());
        return text.str();
    });
}

std::optional<Scaling> Network::CarriedScaling() const {
    return impl_->carried;
}

void Network::Carry(const std::optional<Scaling>& scaling) {
    // An empty optional removes the scaling. A given one is checked before it is stored, so a
    // misfit throws kInvalidArgument and leaves the old scaling in place.
    if (scaling) {
        CheckCarriedFits(*scaling, *impl_->network, Error::Kind::kInvalidArgument, "The scaling");
    }
    impl_->carried = scaling;
}

void Network::Save(const std::string& path) const {
    std::string error;
    // ToText runs before the write, so a network that cannot be turned into text fails before the
    // file is touched; the writer's error text becomes the message.
    if (!WriteFileAtomically(path, ToText(), &error)) {
        throw Error(Error::Kind::kFile, error, path);
    }
}

int Network::Inputs() const {
    return impl_->network->layers[impl_->network->inLayer]->numNeurons;
}

int Network::Outputs() const {
    return NetworkOutputs(*impl_->network);
}

int Network::Rules() const {
    // The rules are the neurons of layers[3].
    return impl_->network->layers[3]->numNeurons;
}

namespace {

// The membership-function counts per input (outputs false) or per output (outputs true).
std::vector<int> FunctionCounts(TRuvo& network, bool outputs) {
    int numInputs = 0;
    int numConditions = 0;
    int* mfPerInput = nullptr;
    int numRules = 0;
    int numActions = 0;
    int* mfPerOutput = nullptr;
    int numOutputs = 0;
    // GetStructure fills every count and hands back two arrays. Both are owned by
    // unique_ptr<int[]> right after it returns, and freed whichever side is copied out.
    Guarded("", [&] {
        network.GetStructure(&numInputs, &numConditions, &mfPerInput, &numRules, &numActions,
                             &mfPerOutput, &numOutputs);
    });
    const std::unique_ptr<int[]> perInput(mfPerInput);
    const std::unique_ptr<int[]> perOutput(mfPerOutput);
    return outputs ? std::vector<int>(perOutput.get(), perOutput.get() + numOutputs)
                   : std::vector<int>(perInput.get(), perInput.get() + numInputs);
}

}  // namespace

std::vector<int> Network::InputFunctions() const {
    return FunctionCounts(*impl_->network, false);
}

std::vector<int> Network::OutputFunctions() const {
    return FunctionCounts(*impl_->network, true);
}

std::vector<int> Network::LayerSizes() const {
    std::vector<int> sizes;
    for (int k = 0; k < impl_->network->numLayers; ++k) {
        sizes.push_back(impl_->network->layers[k]->numNeurons);
    }
    return sizes;
}

namespace {

// The condition and defuzzification layers of a network, which a network file can replace by
// other layer classes: such a network is not a fuzzy one.
struct FuzzyParts {
    const TConditionLayer* conditions = nullptr;
    const TRuvoOutputLayer* outputs = nullptr;
};

// Checked by dynamic_cast on every call, because a network file may put other layer classes at
// these positions; layers[2] holds the conditions. An output layer with neurons but no mfPerOutput
// is refused too, since OutputCentres indexes it.
FuzzyParts FindFuzzyParts(const TRuvo& network, const std::string& source) {
    FuzzyParts parts;
    parts.conditions = dynamic_cast<const TConditionLayer*>(network.layers[2]);
    parts.outputs = dynamic_cast<const TRuvoOutputLayer*>(network.layers[network.outLayer]);
    if (parts.conditions == nullptr || parts.outputs == nullptr ||
        (parts.outputs->numNeurons > 0 && parts.outputs->mfPerOutput == nullptr)) {
        throw Error(Error::Kind::kFormat,
                    "The network in " + source + " is not a six-layer fuzzy (RUVO) network",
                    source);
    }
    return parts;
}

}  // namespace

std::vector<std::vector<double>> Network::InputCentres() const {
    const FuzzyParts parts = FindFuzzyParts(*impl_->network, impl_->source);
    std::vector<std::vector<double>> centres;
    // j walks the condition nodes in order, first the nodes of input 0, then those of input 1, so
    // for counts {3, 2} the centres of input 1 are nodes 3 and 4.
    int j = 0;
    for (int i = 0; i < parts.conditions->numInputs; ++i) {
        std::vector<double> variable;
        for (int s = 0; s < parts.conditions->mfPerInput[i]; ++s) {
            variable.push_back(parts.conditions->nodes[j++].centre);
        }
        centres.push_back(std::move(variable));
    }
    return centres;
}

std::vector<std::vector<double>> Network::OutputCentres() const {
    const FuzzyParts parts = FindFuzzyParts(*impl_->network, impl_->source);
    std::vector<std::vector<double>> centres;
    // a counts actions across all outputs, as j does for conditions: with counts {2, 3}, output 1
    // reads arcs 2, 3 and 4 of weight layer 4 into its neuron 1.
    int a = 0;
    Guarded(impl_->source, [&] {
        for (int o = 0; o < parts.outputs->numNeurons; ++o) {
            std::vector<double> variable;
            for (int s = 0; s < parts.outputs->mfPerOutput[o]; ++s) {
                // Through the network's checked access to weight layer 4: the centres the
                // defuzzification reads.
                double centre = 0.0;
                impl_->network->GetWeightValue(4, a++, o, &centre);
                variable.push_back(centre);
            }
            centres.push_back(std::move(variable));
        }
    });
    return centres;
}

WeightLayer Network::Weights(int k) const {
    // Weight layer k joins layers[k] to layers[k + 1], so k = 4 joins the last two of the six
    // layers.
    if (k < 1 || k > 4) {
        throw Invalid("weight layer " + std::to_string(k) + " is not one of 1 to 4");
    }
    TRuvo& network = *impl_->network;
    WeightLayer layer;
    layer.from = network.layers[k]->numNeurons;
    layer.to = network.layers[k + 1]->numNeurons;
    // Cells run row by row: the arc from f to t sits at f * to + t, so with to = 3 the arc from 2
    // to 1 is cell 7. Arcs that do not exist stay 0 and kAbsent.
    const std::size_t cells = static_cast<std::size_t>(layer.from) * layer.to;
    layer.values.assign(cells, 0.0);
    layer.arcs.assign(cells, ArcState::kAbsent);
    // Only the connection matrix tells a trainable arc from a frozen one; WeightExists and
    // GetWeightValue give the arc's presence and value.
    const TBasicConnections* matrix = network.priv_conns_index[k + 1][k];
    Guarded(impl_->source, [&] {
        for (int f = 0; f < layer.from; ++f) {
            for (int t = 0; t < layer.to; ++t) {
                bool exists = false;
                network.WeightExists(k, f, t, &exists);
                if (!exists) {
                    continue;
                }
                const std::size_t cell = static_cast<std::size_t>(f) * layer.to + t;
                network.GetWeightValue(k, f, t, &layer.values[cell]);
                layer.arcs[cell] =
                    matrix->IsTrainable(f, t) ? ArcState::kTrainable : ArcState::kFrozen;
            }
        }
    });
    return layer;
}

// rows holds count consecutive blocks of Inputs() values, and the result holds Outputs() values
// per row in the same order.
std::vector<double> Network::Predict(const double* rows, std::size_t count) const {
    const auto inputs = static_cast<std::size_t>(Inputs());
    const auto outputs = static_cast<std::size_t>(Outputs());
    std::vector<double> result(count * outputs);
    // With no rows there is nothing to recall, so the network is not copied.
    if (count == 0) {
        return result;
    }
    return Guarded("", [&] {
        // Recalling writes the layers' activations: each call recalls on a copy of its own, so
        // that calls on one network may run at once.
        TRuvo copy(*impl_->network);
        // No flag changes while the rows are recalled: the forward sums may skip reading them.
        const HeldPrunedFlags held(&copy);
        for (std::size_t r = 0; r < count; ++r) {
            copy.Recall(rows + r * inputs, result.data() + r * outputs);
        }
        return result;
    });
}

std::vector<double> Network::Predict(const std::vector<double>& rows) const {
    const auto inputs = static_cast<std::size_t>(Inputs());
    // For 3 inputs, 7 values are refused and 6 values are 2 rows; an empty vector passes as 0
    // rows.
    if (rows.size() % inputs != 0) {
        throw Invalid(std::to_string(rows.size()) + " values are not rows of " +
                      std::to_string(inputs) + " inputs");
    }
    return Predict(rows.data(), rows.size() / inputs);
}

Evaluation Network::Evaluate(const DataSet& data, std::vector<double>* outputs) const {
    const Data& set = EngineAccess::Of(data);
    const int numInputs = Inputs();
    const int numOutputs = Outputs();
    // A set with no target columns passes this check. A set with the wrong delivered inputs, the
    // wrong number of targets or no rows is refused before the network is copied.
    if (set.DeliveredInputs() != numInputs ||
        (set.DeliveredOutputs() != numOutputs && set.DeliveredOutputs() != 0) ||
        set.MbrNdxRows <= 0) {
        throw Error(Error::Kind::kData,
                    "the data set has " + std::to_string(set.DeliveredInputs()) + " inputs and " +
                        std::to_string(set.DeliveredOutputs()) + " targets in " +
                        std::to_string(set.MbrNdxRows) + " rows, but the network has " +
                        std::to_string(numInputs) + " inputs and " + std::to_string(numOutputs) +
                        " outputs");
    }
    return Guarded("", [&] {
        // Evaluation moves the layers' activations: they are a copy of this call's own. The data
        // set is only read.
        TRuvo copy(*impl_->network);
        return ruvo::Evaluate(&copy, set, outputs);
    });
}

}  // namespace ruvo
