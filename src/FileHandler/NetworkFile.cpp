// The network file reader.
//
// Grammar (keywords and type names without regard to case; blocks close with an end tag naming
// them, [~Layer] closes [Layer = 2]; comments, line breaks and a [FormatVersion = 1.0] header
// may stand between any two statements):
//
//   file        := [NeuralNetwork] [NetworkType = type] information layer* connection*
//                  [~NeuralNetwork] <end of input>
//   type        := BASIC | CONNECTED | RUVO
//   information := [NetworkInformation] ( [key = integer] )* [~NetworkInformation]
//                  key: NumberOfLayers (required), InputLayer (default 1), OutputLayer (default
//                  NumberOfLayers - 1), NumberOfInputs, NumberOfOutputs, BiasLayer (ignored)
//   layer       := [Layer = k] header* membership? neurons? [~Layer]
//   header      := [keyword = value] | [ALL keyword = value]
//                  keyword: LayerType (SIMPLE, INPUT, GAIN, FUZZYCONDITION, DEFUZZIFY),
//                  NumberOfNeurons, ActivationFunction (a registered name), or the name of a
//                  neuron parameter (Gain) once LayerType and NumberOfNeurons are known
//   membership  := an InputMF block in a FUZZYCONDITION layer, an OutputMF block in a DEFUZZIFY
//                  layer (SaveRuvo.h), required there and allowed nowhere else
//   neurons     := [Neurons] ( [Neuron = j item*] )* [~Neurons]
//                  item: ActivationFunction = name | parameter = number
//   connection  := [ConnectionLayer] ( [LayerFrom = f] | [LayerTo = t] | [ConnectionType = c]
//                  | [Attributes word*] )* body* [~ConnectionLayer]
//                  c: FULLYCONNECTED, PRUNEABLE, TOCONDITIONCONNECTIONS, TOOUTPUTCONNECTIONS
//   body        := [Matrix attribute*] word* [~Matrix] | [WeightList] entry* [~WeightList]
//                  attribute: Weights | TrainableInfo (at most nine); the words run over the
//                  source neurons (outer), the destination neurons, then the attributes: a
//                  number or "-" (pruned) for Weights, T, F or another word (no weight) for
//                  TrainableInfo
//   entry       := [From = i To = j Weight = w Trainable|UnTrainable], items in any order,
//                  Weight defaulting to 0.0 and trainability to Trainable
//
// Neuron indices count from 0 within their layer; arc (i, j) goes from source neuron i to
// destination neuron j. Bodies apply in order, so a later body overrides an earlier one.
//
// The reader builds the network as it goes: the network after the information block, each layer
// once its LayerType and NumberOfNeurons are known (installed when its block closes), each matrix
// once its connection header is read. Everything is held by owners that release it if the file is
// rejected, so a failed load leaks nothing.
//
// The format's own messages come in its reading order. The checks this reader adds beyond the
// format (limits, layers left out, repeated header values, functions that do not suit their
// layer, arcs a fuzzy matrix does not have, the structure a fuzzy network needs) never pre-empt
// them: each is raised only where reading on would be unsound, and otherwise recorded with its
// line and raised after the end of the file. Once one is recorded, the first check of either kind
// that must stop the reading reports the recorded one, the earliest fault of the file.

#include "FileHandler/NetworkFile.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "FileHandler/ParseTools.h"
#include "FileHandler/SaveRuvo.h"
#include "KQmessage/Check.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/DestroyDeleter.h"
#include "NeuralNets/TBasicNetwork.h"
#include "NeuralNets/TConnectedConnections.h"
#include "NeuralNets/TPrunedConnections.h"
#include "Ruvo/TConditionLayer.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoOutputLayer.h"
#include "Ruvo/TToConditionConnections.h"
#include "Ruvo/TToOutputConnections.h"

namespace ruvo {

namespace {

using LayerPtr = std::unique_ptr<TBasicLayer, DestroyDeleter>;
using ConnectionsPtr = std::unique_ptr<TBasicConnections, DestroyDeleter>;

// Texts taken from the file and put into a message are cut to this many characters.
constexpr size_t kMaxQuoted = 64;

std::string Quoted(const std::string& text) {
    return text.size() <= kMaxQuoted ? text : text.substr(0, kMaxQuoted) + "...";
}

bool NameIs(const std::string& name, const char* keyword) {
    return strcasecmp(name.c_str(), keyword) == 0;
}

bool Is(const TStatement& statement, int kind, const char* keyword) {
    return statement.kind == kind && NameIs(statement.name, keyword);
}

// The connection kinds a file can name.
enum class MatrixKind { kFullyConnected, kPruneable, kToCondition, kToOutput };

// The gain functions read the neuron's gain and the condition function a condition neuron's
// neighbours, so each may only be given to neurons of its own layer class.
bool FunctionFitsLayer(TActFunction fn, TBasicLayer* layer) {
    if (fn == ActLinearGain || fn == ActSigmoidGain || fn == ActTanhGain) {
        return dynamic_cast<TGainLayer*>(layer) != nullptr;
    }
    if (fn == ActRuvoCondition) {
        return dynamic_cast<TConditionLayer*>(layer) != nullptr;
    }
    return true;
}

// Functions whose application in a recall is an internal error.
bool IsPlaceholderFunction(TActFunction fn) {
    return fn == nullptr || fn == ActError || fn == ActNull || fn == ActCog;
}

// Whether recalling layer applies only real functions: the common one when it is recorded, else
// each neuron's own. A layer without neurons applies nothing.
bool AppliesRealFunctions(TBasicLayer* layer) {
    if (layer->numNeurons == 0) {
        return true;
    }
    const TActFunction common = layer->GetActFunction();
    if (common != nullptr) {
        return !IsPlaceholderFunction(common);
    }
    for (int i = 0; i < layer->numNeurons; ++i) {
        if (IsPlaceholderFunction(layer->GetNeuron(i)->GetActFunction())) {
            return false;
        }
    }
    return true;
}

// Index of the parameter of neuron named keyword among its first `limit` parameters, -1 when
// there is none.
int FindParameter(TBasicNeuron* neuron, size_t limit, const std::string& keyword) {
    const int count = std::min(static_cast<int>(limit), neuron->GetNumParameters());
    for (int p = 0; p < count; ++p) {
        if (NameIs(keyword, neuron->GetParameterName(p))) {
            return p;
        }
    }
    return -1;
}

class NetworkReader {
public:
    NetworkReader(FileTools& fileTools, std::istream& input) : tools(fileTools), in(input) {}

    TBasicNetwork* Read();

private:
    // Reads the next statement inside the block named block (null outside every block).
    void Next(const std::string& block) { tools.ReadStatement(block.c_str(), in, false, &st); }
    void NextOutside() { tools.ReadStatement(nullptr, in, false, &st); }
    // Reads the next item of the current bracket.
    void Continue() { tools.ReadStatement(nullptr, in, true, &st); }
    [[noreturn]] void Fail(const std::string& message) { tools.Fail(in, message); }
    long Integer() { return tools.ParseInteger(in, st.value.c_str()); }
    double Number() { return tools.ParseNumber(in, st.value.c_str()); }
    // The registered function named by the current assignment's value.
    TActFunction Function();
    // Records the fault when fn may not be given to the neurons of layer (they would only fail
    // once the network is recalled).
    void CheckFunctionFits(TActFunction fn, TBasicLayer* layer);

    void ReadHeader();
    void ReadLayer();
    void ReadNeurons(TBasicLayer* layer, TActFunction layerFunction);
    void ReadConnections();
    void ReadMatrixBody(const std::string& connectionBlock);
    void ReadWeightList(const std::string& connectionBlock);
    // Apply one word of a Matrix body, or one weight-list entry, to arc (i, j) of the current
    // matrix.
    void ApplyWeightWord(int i, int j);
    void ApplyTrainableWord(int i, int j);
    void SetTrainable(int i, int j, bool trainable);
    // Whether arc (i, j) of the current matrix exists; records the fault when it does not.
    bool ArcExists(int i, int j);
    void CheckLayersPresent();
    void CheckStructure();
    void CheckRuvoStructure();

    // A fault found by an added check that can wait: the first is kept, with line (that of the
    // most recent token when 0), and raised by RaiseDeferred or Reject.
    void Defer(const std::string& message, long line = 0);
    void RaiseDeferred();
    // A fault found by an added check that cannot wait: the recorded fault when there is one,
    // else message.
    [[noreturn]] void Reject(const std::string& message);

    FileTools& tools;
    std::istream& in;
    TStatement st;  // the current statement, reused for every read
    std::unique_ptr<TBasicNetwork> network;
    std::string networkBlock;  // the name the network block was opened with
    bool ruvo = false;
    long numberOfInputs = -1;  // NumberOfInputs and NumberOfOutputs, -1 when not given
    long numberOfOutputs = -1;
    long networkWeights = 0;  // possible arcs of the allocating matrices read so far

    // The matrix of the connection block being read and its shape.
    TBasicConnections* matrix = nullptr;
    MatrixKind matrixKind = MatrixKind::kPruneable;
    int numFrom = 0;
    int numTo = 0;
    // Parameter values of the layer being read and which of them the header gave.
    std::vector<double> parameters;
    std::vector<char> parameterGiven;

    bool deferred = false;
    std::string deferredMessage;
    long deferredLine = 0;
};

void NetworkReader::Defer(const std::string& message, long line) {
    if (!deferred) {
        deferred = true;
        deferredMessage = message;
        deferredLine = line != 0 ? line : tools.TokenLine();
    }
}

void NetworkReader::RaiseDeferred() {
    if (deferred) {
        throw FileTools::Error(deferredMessage, &in, deferredLine);
    }
}

void NetworkReader::Reject(const std::string& message) {
    RaiseDeferred();
    Fail(message);
}

TBasicNetwork* NetworkReader::Read() {
    ReadHeader();
    Next(networkBlock);
    while (st.kind == StmtAssign && NameIs(st.name, "LAYER")) {
        ReadLayer();
    }
    while (Is(st, StmtTag, "CONNECTIONLAYER")) {
        ReadConnections();
    }
    tools.ExpectEndTag(st, in);
    NextOutside();
    if (st.kind != StmtEnd) {
        Fail("End Tag expected");
    }
    RaiseDeferred();
    CheckLayersPresent();
    CheckStructure();
    if (ruvo) {
        CheckRuvoStructure();
    }
    return network.release();
}

TActFunction NetworkReader::Function() {
    const TActFunction fn = network->registry->Find(st.value.c_str());
    if (fn == nullptr) {
        Fail("Unknown activation function " + Quoted(st.value));
    }
    return fn;
}

void NetworkReader::CheckFunctionFits(TActFunction fn, TBasicLayer* layer) {
    if (!FunctionFitsLayer(fn, layer)) {
        Defer(std::string("Activation function ") + network->registry->GetName(fn) +
              " does not suit a layer of type " + layer->GetLayerType());
    }
}

void NetworkReader::ReadHeader() {
    NextOutside();
    networkBlock = tools.ExpectBlock(st, in, "NEURALNETWORK");
    Next(networkBlock);
    const std::string type = tools.ReadStringValue(st, in, "NETWORKTYPE", nullptr);
    Next(networkBlock);
    const std::string informationBlock = tools.ExpectBlock(st, in, "NETWORKINFORMATION");

    long numLayers = 0;
    bool numLayersGiven = false;
    long inputLayer = 1;
    long outputLayer = -1;
    bool outputLayerGiven = false;
    long outputLayerLine = 0;
    Next(informationBlock);
    while (st.kind == StmtAssign) {
        if (st.unclosed) {
            Fail("Too complicated statement");
        }
        const long value = Integer();
        if (NameIs(st.name, "NUMBEROFLAYERS")) {
            numLayers = value;
            numLayersGiven = true;
        } else if (NameIs(st.name, "INPUTLAYER")) {
            inputLayer = value;
        } else if (NameIs(st.name, "OUTPUTLAYER")) {
            outputLayer = value;
            outputLayerGiven = true;
            outputLayerLine = tools.TokenLine();
        } else if (NameIs(st.name, "NUMBEROFINPUTS")) {
            numberOfInputs = value;
        } else if (NameIs(st.name, "NUMBEROFOUTPUTS")) {
            numberOfOutputs = value;
        } else if (!NameIs(st.name, "BIASLAYER")) {
            Fail("Unknown keyword");
        }
        Next(informationBlock);
    }
    tools.ExpectEndTag(st, in);

    if (!numLayersGiven) {
        Fail("Must specify number of layers");
    }
    if (!outputLayerGiven) {
        outputLayer = numLayers - 1;
    }
    const std::string layerCountRange =
        "NumberOfLayers must lie between 1 and " + std::to_string(kMaxNetworkLayers);
    // InputLayer must lie below NumberOfLayers, which no count below 1 allows: that is the
    // count's fault.
    if (numLayers < 1) {
        Fail(layerCountRange);
    }
    if (inputLayer < 0 || inputLayer >= numLayers) {
        Fail("InputLayer must lie between 0 and NumberOfLayers - 1");
    }
    const bool basic = NameIs(type, "BASIC");
    const bool connected = NameIs(type, "CONNECTED");
    ruvo = NameIs(type, "RUVO");
    if (!basic && !connected && !ruvo) {
        Fail("Unknown network type");
    }
    if (ruvo && numLayers != 6) {
        Fail("A RUVO network must have 6 layers");
    }
    if (numLayers > kMaxNetworkLayers) {
        Reject(layerCountRange);
    }
    // The output layer's index, and the fuzzy network's layout, matter only once the network
    // is used.
    if (outputLayer < 0 || outputLayer >= numLayers) {
        Defer("OutputLayer must lie between 0 and NumberOfLayers - 1", outputLayerLine);
    }
    if (ruvo && (inputLayer != 1 || outputLayer != 5)) {
        Defer("A RUVO network has its input layer at 1 and its output layer at 5");
    }
    const int n = static_cast<int>(numLayers);
    if (basic) {
        network.reset(new TBasicNetwork(n));
    } else if (connected) {
        network.reset(new TConnectedNetwork(n));
    } else {
        TRuvo* fuzzy = new TRuvo();
        network.reset(fuzzy);
        fuzzy->Init(6);
    }
    network->inLayer = static_cast<int>(inputLayer);
    network->outLayer = static_cast<int>(outputLayer);
}

void NetworkReader::ReadLayer() {
    const long blockLine = tools.TokenLine();
    const long index = Integer();
    if (st.unclosed) {
        Fail("Too complicated statement");
    }
    if (index < 0 || index >= network->numLayers) {
        Fail("Layer index out of range");
    }
    const int k = static_cast<int>(index);
    const std::string layerBlock = st.name;

    long numNeurons = 0;
    bool numNeuronsGiven = false;
    std::string layerType;
    LayerPtr layer;
    TActFunction layerFunction = nullptr;
    parameters.clear();
    parameterGiven.clear();

    Next(layerBlock);
    while (st.kind == StmtAssign || Is(st, StmtTag, "ALL")) {
        if (st.kind == StmtTag) {
            if (!st.unclosed) {
                Fail("[ALL] is incomplete statment");
            }
            Continue();
            if (st.kind != StmtAssign) {
                Fail("Required syntax is [ALL <keyword>=<val>]");
            }
        }
        if (st.unclosed) {
            Fail("Too complicated statement");
        }
        // A layer once made keeps its class and size; a later LayerType or NumberOfNeurons is
        // ignored and the file rejected in the end.
        if (NameIs(st.name, "LAYERTYPE")) {
            if (layer) {
                Defer("LayerType given after the layer was made");
            } else {
                layerType = st.value;
            }
        } else if (NameIs(st.name, "NUMBEROFNEURONS")) {
            const long value = Integer();
            if (layer) {
                Defer("NumberOfNeurons given after the layer was made");
            } else {
                numNeurons = value;
                numNeuronsGiven = true;
            }
        } else if (NameIs(st.name, "ACTIVATIONFUNCTION")) {
            layerFunction = Function();
        } else {
            if (!layer) {
                Fail("Neuron parameter " + Quoted(st.name) +
                     " before LayerType and NumberOfNeurons");
            }
            const int p = layer->numNeurons == 0
                              ? -1
                              : FindParameter(layer->GetNeuron(0), parameters.size(), st.name);
            if (p < 0) {
                Fail("Unknown neuron parameter " + Quoted(st.name));
            }
            parameters[static_cast<size_t>(p)] = Number();
            parameterGiven[static_cast<size_t>(p)] = 1;
        }

        if (numNeuronsGiven && !layerType.empty() && !layer) {
            if (k == network->inLayer && numberOfInputs >= 0 && numberOfInputs != numNeurons) {
                Fail("wrong number inputs in header");
            }
            if (k == network->outLayer && numberOfOutputs >= 0 && numberOfOutputs != numNeurons) {
                Fail("wrong number outputs in header");
            }
            const bool simple = NameIs(layerType, "SIMPLE");
            const bool input = NameIs(layerType, "INPUT");
            const bool gain = NameIs(layerType, "GAIN");
            const bool condition = NameIs(layerType, "FUZZYCONDITION");
            if (!simple && !input && !gain && !condition && !NameIs(layerType, "DEFUZZIFY")) {
                Fail("Unknown layer type");
            }
            if (numNeurons < 0) {
                Reject("NumberOfNeurons must not be negative");
            }
            if (numNeurons > kMaxLayerNeurons) {
                Reject("NumberOfNeurons exceeds the limit of " + std::to_string(kMaxLayerNeurons));
            }
            long others = 0;  // neurons of the other layers; this block replaces layer k
            for (int i = 0; i < network->numLayers; ++i) {
                if (i != k && network->layers[i] != nullptr) {
                    others += network->layers[i]->numNeurons;
                }
            }
            if (others + numNeurons > kMaxNetworkNeurons) {
                Reject("The network exceeds the limit of " + std::to_string(kMaxNetworkNeurons) +
                       " neurons");
            }
            TBasicNetwork* net = network.get();
            const int count = static_cast<int>(numNeurons);
            if (simple) {
                layer.reset(new TSimpleLayer(net, k, count));
            } else if (input) {
                layer.reset(new TSimpleInputLayer(net, k, count));
            } else if (gain) {
                layer.reset(new TGainLayer(net, k, count, 1.0));
            } else if (condition) {
                layer.reset(new TConditionLayer(net, k, count));
            } else {
                layer.reset(new TRuvoOutputLayer(net, k, count));
            }
            int numParameters = 0;
            for (int i = 0; i < count; ++i) {
                numParameters = std::max(numParameters, layer->GetNeuron(i)->GetNumParameters());
            }
            parameters.assign(static_cast<size_t>(numParameters), 0.0);
            parameterGiven.assign(static_cast<size_t>(numParameters), 0);
        }
        Next(layerBlock);
    }
    if (!layer) {
        // Nothing was made. The block may still close, leaving the slot as it was; what it holds
        // besides the header would need the layer.
        const std::string noLayer = "Layer block without LayerType or NumberOfNeurons";
        const bool condition = NameIs(layerType, "FUZZYCONDITION");
        const bool output = NameIs(layerType, "DEFUZZIFY");
        if (condition && !Is(st, StmtTag, "INPUTMF")) {
            Fail("membership array missing in condition layer");
        }
        if (output && !Is(st, StmtTag, "OUTPUTMF")) {
            Fail("membership array missing in output layer");
        }
        if (condition || output || layerFunction != nullptr || Is(st, StmtTag, "NEURONS")) {
            Reject(noLayer);
        }
        tools.ExpectEndTag(st, in);
        Defer(noLayer, blockLine);
        Next(networkBlock);
        return;
    }

    if (layerFunction != nullptr) {
        CheckFunctionFits(layerFunction, layer.get());
        layer->SetActFunction(layerFunction);
    }
    if (dynamic_cast<TConditionLayer*>(layer.get()) != nullptr) {
        if (!Is(st, StmtTag, "INPUTMF")) {
            Fail("membership array missing in condition layer");
        }
        const std::string block = st.name;
        ReadMembershipBlock(tools, in, layer.get(), block.c_str());
        Next(layerBlock);
    } else if (dynamic_cast<TRuvoOutputLayer*>(layer.get()) != nullptr) {
        if (!Is(st, StmtTag, "OUTPUTMF")) {
            Fail("membership array missing in output layer");
        }
        const std::string block = st.name;
        ReadMembershipBlock(tools, in, layer.get(), block.c_str());
        Next(layerBlock);
    }

    if (Is(st, StmtTag, "NEURONS")) {
        ReadNeurons(layer.get(), layerFunction);
        Next(layerBlock);
    } else {
        for (char given : parameterGiven) {
            if (!given) {
                Fail("Incomplete Layer information");
            }
        }
        if (!parameters.empty()) {
            for (int i = 0; i < layer->numNeurons; ++i) {
                layer->GetNeuron(i)->SetParameters(parameters.data());
            }
        }
    }
    tools.ExpectEndTag(st, in);

    TBasicLayer*& slot = network->layers[k];
    if (slot != nullptr) {
        slot->Destroy();  // a second block for the same index replaces the first
    }
    slot = layer.release();
    Next(networkBlock);
}

void NetworkReader::ReadNeurons(TBasicLayer* layer, TActFunction layerFunction) {
    const std::string neuronsBlock = st.name;
    std::vector<char> defined(static_cast<size_t>(layer->numNeurons), 0);
    Next(neuronsBlock);
    while (st.kind == StmtAssign && NameIs(st.name, "NEURON")) {
        const long j = Integer();
        if (j < 0 || j >= layer->numNeurons) {
            Fail("Neuron index out of range");
        }
        if (defined[static_cast<size_t>(j)]) {
            Fail("repeated neuron");
        }
        TBasicNeuron* neuron = layer->GetNeuron(static_cast<int>(j));
        TActFunction neuronFunction = nullptr;
        while (st.unclosed) {
            Continue();
            if (st.kind != StmtAssign) {
                Fail("Equals clause expected in neuron parameter");
            }
            if (NameIs(st.name, "ACTIVATIONFUNCTION")) {
                neuronFunction = Function();
            } else {
                const int p = FindParameter(neuron, parameters.size(), st.name);
                if (p < 0) {
                    Fail("Unknown neuron parameter " + Quoted(st.name));
                }
                // The array is shared by the whole block: a value stays in force for the
                // neurons that follow unless they set it again.
                parameters[static_cast<size_t>(p)] = Number();
            }
        }
        if (!parameters.empty()) {
            neuron->SetParameters(parameters.data());
        }
        // With a layer-wide function, a function named here is checked but not applied.
        if (layerFunction == nullptr) {
            if (neuronFunction == nullptr) {
                Fail("No activation function defined");
            }
            CheckFunctionFits(neuronFunction, layer);
            neuron->SetActFunction(neuronFunction);
        }
        defined[static_cast<size_t>(j)] = 1;
        Next(neuronsBlock);
    }
    tools.ExpectEndTag(st, in);
    for (char isDefined : defined) {
        if (!isDefined) {
            Fail("Neuron not defined");
        }
    }
}

void NetworkReader::ReadConnections() {
    const std::string connectionBlock = st.name;
    long fromLayer = -1;
    long toLayer = -1;
    std::string connectionType;

    // The first statement inside the block is read with the network block's name.
    Next(networkBlock);
    while (st.kind == StmtAssign || Is(st, StmtTag, "ATTRIBUTES")) {
        if (st.kind == StmtTag) {
            while (st.unclosed) {
                Continue();  // attributes are for the human reader only
            }
        } else {
            if (st.unclosed) {
                Fail("Too complicated statement");
            }
            if (NameIs(st.name, "LAYERFROM")) {
                fromLayer = Integer();
            } else if (NameIs(st.name, "LAYERTO")) {
                toLayer = Integer();
            } else if (NameIs(st.name, "CONNECTIONTYPE")) {
                connectionType = st.value;
            } else {
                Fail("Unknown keyword in connections");
            }
        }
        Next(connectionBlock);
    }

    if (fromLayer < 0 || toLayer < 0 || connectionType.empty()) {
        Fail("Insufficient information to construct layer");
    }
    if (NameIs(connectionType, "FULLYCONNECTED")) {
        matrixKind = MatrixKind::kFullyConnected;
    } else if (NameIs(connectionType, "PRUNEABLE")) {
        matrixKind = MatrixKind::kPruneable;
    } else if (NameIs(connectionType, "TOCONDITIONCONNECTIONS")) {
        matrixKind = MatrixKind::kToCondition;
    } else if (NameIs(connectionType, "TOOUTPUTCONNECTIONS")) {
        matrixKind = MatrixKind::kToOutput;
    } else {
        Fail("Insufficient information to construct layer");
    }
    // The matrix is made here, from the sizes of its two layers.
    if (fromLayer >= network->numLayers || toLayer >= network->numLayers) {
        Reject("LayerFrom and LayerTo must lie between 0 and NumberOfLayers - 1");
    }
    const int f = static_cast<int>(fromLayer);
    const int t = static_cast<int>(toLayer);
    TBasicNetwork* net = network.get();
    TBasicConnections*& cell = net->priv_conns_index[t][f];
    if (cell->IsConnected()) {
        Fail("Connections already defined");
    }
    for (int k : {f, t}) {
        if (net->layers[k] == nullptr) {
            Reject("No Layer block for layer " + std::to_string(k));
        }
    }
    numFrom = net->layers[f]->numNeurons;
    numTo = net->layers[t]->numNeurons;

    // Fully connected and prunable matrices allocate every possible arc.
    const long possible = static_cast<long>(numFrom) * numTo;
    if (matrixKind == MatrixKind::kFullyConnected || matrixKind == MatrixKind::kPruneable) {
        if (possible > kMaxMatrixWeights) {
            Reject("Connections exceed the limit of " + std::to_string(kMaxMatrixWeights) +
                   " weights per matrix");
        }
        if (networkWeights + possible > kMaxNetworkWeights) {
            Reject("Connections exceed the limit of " + std::to_string(kMaxNetworkWeights) +
                   " weights per network");
        }
    }
    // The fuzzy matrices index their layers' membership layouts: the condition matrix's arcs
    // leave the source neurons 0 ... numInputs - 1, and the output matrix holds one arc per
    // source neuron, each belonging to one of the output layer's membership functions.
    if (matrixKind == MatrixKind::kToCondition) {
        auto* conditionLayer = dynamic_cast<TConditionLayer*>(net->layers[t]);
        if (conditionLayer == nullptr) {
            Reject("ToConditionConnections must lead to a FuzzyCondition layer");
        }
        if (conditionLayer->numInputs > numFrom) {
            Reject(
                "ToConditionConnections: the source layer has fewer neurons than the condition "
                "layer has inputs");
        }
    } else if (matrixKind == MatrixKind::kToOutput) {
        auto* outputLayer = dynamic_cast<TRuvoOutputLayer*>(net->layers[t]);
        if (outputLayer == nullptr) {
            Reject("ToOutputConnections must lead to a Defuzzify layer");
        }
        if (outputLayer->totalMFs != numFrom) {
            Reject(
                "ToOutputConnections: the source layer must have one neuron per output "
                "membership function");
        }
    }

    ConnectionsPtr made;
    switch (matrixKind) {
        case MatrixKind::kFullyConnected:
            made.reset(new TConnectedConnections(net, f, t));
            break;
        case MatrixKind::kPruneable: {
            auto* pruned = new TPrunedConnections(net, f, t);
            made.reset(pruned);
            // A prunable matrix starts with no weights; the bodies add them. Clearing the flags
            // and weights directly is what PruneWeight does for every arc.
            std::fill(pruned->array_masks, pruned->array_masks + possible, 0);
            std::fill(pruned->array_weights, pruned->array_weights + possible, 0.0);
            break;
        }
        case MatrixKind::kToCondition:
            made.reset(new TToConditionConnections(net, f, t));
            break;
        case MatrixKind::kToOutput:
            made.reset(new TToOutputConnections(net, f, t));
            break;
    }
    cell->Destroy();
    cell = made.release();
    matrix = cell;
    if (matrixKind == MatrixKind::kFullyConnected || matrixKind == MatrixKind::kPruneable) {
        networkWeights += possible;
    }

    while (st.kind == StmtTag && (NameIs(st.name, "MATRIX") || NameIs(st.name, "WEIGHTLIST"))) {
        if (NameIs(st.name, "MATRIX")) {
            ReadMatrixBody(connectionBlock);
        } else {
            ReadWeightList(connectionBlock);
        }
    }
    tools.ExpectEndTag(st, in);
    matrix = nullptr;
    Next(networkBlock);
}

void NetworkReader::ReadMatrixBody(const std::string& connectionBlock) {
    constexpr int kMaxAttributes = 9;
    bool isWeights[kMaxAttributes];  // per attribute: Weights (true) or TrainableInfo (false)
    int numAttributes = 0;
    const std::string matrixBlock = st.name;
    while (st.unclosed) {
        Continue();
        if (st.kind != StmtTag) {
            Fail("Keyword expected in matrix parameter");
        }
        const bool weights = NameIs(st.name, "WEIGHTS");
        if (!weights && !NameIs(st.name, "TRAINABLEINFO")) {
            Fail("Unknown matrix attribute");
        }
        if (numAttributes == kMaxAttributes) {
            Fail("More than nine matrix attributes");
        }
        isWeights[numAttributes++] = weights;
    }
    Next(matrixBlock);
    // Without attributes the body holds no words, whatever the matrix's size.
    if (numAttributes > 0) {
        for (int i = 0; i < numFrom; ++i) {
            for (int j = 0; j < numTo; ++j) {
                for (int a = 0; a < numAttributes; ++a) {
                    if (st.kind != StmtWord) {
                        Fail("Token Expected");
                    }
                    if (isWeights[a]) {
                        ApplyWeightWord(i, j);
                    } else {
                        ApplyTrainableWord(i, j);
                    }
                    Next(matrixBlock);
                }
            }
        }
    }
    tools.ExpectEndTag(st, in);
    Next(connectionBlock);
}

bool NetworkReader::ArcExists(int i, int j) {
    // The fuzzy matrices have a fixed set of arcs and address a centre by one of its two
    // indices, so a value or flag for another pair would overwrite a real arc's: it is not
    // applied, and the file is rejected in the end.
    if (matrix->IsValid(i, j)) {
        return true;
    }
    Defer("Arc (" + std::to_string(i) + ", " + std::to_string(j) + ") does not exist in " +
          matrix->GetConnectionsNType());
    return false;
}

void NetworkReader::ApplyWeightWord(int i, int j) {
    if (st.name == "-") {
        if (matrixKind == MatrixKind::kFullyConnected) {
            Fail("A fully connected matrix cannot prune a weight");
        }
        matrix->PruneWeight(i, j);
        return;
    }
    const double value = tools.ParseNumber(in, st.name.c_str());
    matrix->AddWeight(i, j);
    if (ArcExists(i, j)) {
        *matrix->GetWeight(i, j) = value;
    }
}

void NetworkReader::SetTrainable(int i, int j, bool trainable) {
    if (trainable) {
        matrix->UnfreezeWeight(i, j);
    } else {
        if (matrixKind == MatrixKind::kFullyConnected) {
            Fail("A fully connected matrix cannot freeze a weight");
        }
        matrix->FreezeWeight(i, j);
    }
    // The condition neuron keeps its centre's trainability too, as the fuzzy network's own
    // freezing does.
    if (matrixKind == MatrixKind::kToCondition) {
        static_cast<TToConditionConnections*>(matrix)->conditionLayer->nodes[j].trainable =
            trainable;
    }
}

void NetworkReader::ApplyTrainableWord(int i, int j) {
    const bool trainable = NameIs(st.name, "T");
    if (trainable || NameIs(st.name, "F")) {
        const bool fuzzy =
            matrixKind == MatrixKind::kToCondition || matrixKind == MatrixKind::kToOutput;
        if (!fuzzy || ArcExists(i, j)) {
            SetTrainable(i, j, trainable);
        }
    } else if (matrix->IsValid(i, j)) {
        Fail("TrainableInfo of an existing weight must be T or F");
    }
}

void NetworkReader::ReadWeightList(const std::string& connectionBlock) {
    const std::string listBlock = st.name;
    Next(listBlock);
    while (st.kind == StmtTag || st.kind == StmtAssign) {
        long i = -1;
        long j = -1;
        double weight = 0.0;
        bool trainable = true;
        for (;;) {
            if (st.kind == StmtAssign && NameIs(st.name, "FROM")) {
                i = Integer();
            } else if (st.kind == StmtAssign && NameIs(st.name, "TO")) {
                j = Integer();
            } else if (st.kind == StmtAssign && NameIs(st.name, "WEIGHT")) {
                weight = Number();
            } else if (st.kind == StmtTag && NameIs(st.name, "TRAINABLE")) {
                trainable = true;
            } else if (st.kind == StmtTag && NameIs(st.name, "UNTRAINABLE")) {
                trainable = false;
            } else {
                if (st.kind == StmtTag) {
                    std::cout << st.name << std::endl;
                }
                Fail("Unknown keyword in weights list");
            }
            if (!st.unclosed) {
                break;
            }
            Continue();
        }
        if (i < 0 || j < 0) {
            Fail("Insufficient information in weights list");
        }
        if (i >= numFrom || j >= numTo) {
            Reject("Neuron index out of range in weights list");
        }
        const int from = static_cast<int>(i);
        const int to = static_cast<int>(j);
        matrix->AddWeight(from, to);
        if (ArcExists(from, to)) {
            SetTrainable(from, to, trainable);
            *matrix->GetWeight(from, to) = weight;
        }
        Next(listBlock);
    }
    tools.ExpectEndTag(st, in);
    Next(connectionBlock);
}

// Every layer index must have had a Layer block.
void NetworkReader::CheckLayersPresent() {
    for (int k = 0; k < network->numLayers; ++k) {
        if (network->layers[k] == nullptr) {
            Fail("No Layer block for layer " + std::to_string(k));
        }
    }
}

// Checks what the fuzzy layers need from their neighbours in any network: the condition layer
// fuzzifies the layer below it, the output layer defuzzifies the centres of the output matrix
// from the layer below it.
void NetworkReader::CheckStructure() {
    TBasicNetwork* net = network.get();
    for (int k = 0; k < net->numLayers; ++k) {
        TBasicLayer* layer = net->layers[k];
        if (auto* condition = dynamic_cast<TConditionLayer*>(layer)) {
            if (k == 0 || net->layers[k - 1]->numNeurons < condition->numInputs) {
                Fail("FuzzyCondition layer " + std::to_string(k) +
                     " needs a layer below it with a neuron per input");
            }
        } else if (dynamic_cast<TRuvoOutputLayer*>(layer) != nullptr) {
            if (k == 0 ||
                dynamic_cast<TToOutputConnections*>(net->priv_conns_index[k][k - 1]) == nullptr) {
                Fail("Defuzzify layer " + std::to_string(k) +
                     " needs ToOutputConnections from the layer below it");
            }
        }
    }
}

// A RUVO network must be the six-layer fuzzy network that recall and training use: the layer
// classes at their positions (the rule and action layers Simple or Gain), the inputs fuzzified one
// to one, both centre matrices and both inner matrices, and functions that recall can apply and
// training can differentiate.
void NetworkReader::CheckRuvoStructure() {
    TBasicNetwork* net = network.get();
    static const char* const kTypes[6] = {"Simple", "Input",  "FuzzyCondition",
                                          "Simple", "Simple", "Defuzzify"};
    for (int k = 0; k < 6; ++k) {
        const char* type = net->layers[k]->GetLayerType();
        if (strcasecmp(type, kTypes[k]) == 0) {
            continue;
        }
        if (k == 3 || k == 4) {
            if (strcasecmp(type, "Gain") != 0) {
                Fail("Layer " + std::to_string(k) +
                     " of a RUVO network must be of type Simple or Gain");
            }
        } else {
            Fail("Layer " + std::to_string(k) + " of a RUVO network must be of type " + kTypes[k]);
        }
    }
    auto* condition = static_cast<TConditionLayer*>(net->layers[2]);
    if (condition->numInputs != net->layers[1]->numNeurons) {
        Fail("The condition layer of a RUVO network needs membership functions for every input");
    }
    if (dynamic_cast<TToConditionConnections*>(net->priv_conns_index[2][1]) == nullptr) {
        Fail("A RUVO network needs ToConditionConnections from layer 1 to layer 2");
    }
    for (int k = 2; k <= 3; ++k) {
        const char* type = net->priv_conns_index[k + 1][k]->GetConnectionsNType();
        if (strcasecmp(type, "Pruneable") != 0 && strcasecmp(type, "FullyConnected") != 0) {
            Fail("A RUVO network needs Pruneable or FullyConnected connections from layer " +
                 std::to_string(k) + " to layer " + std::to_string(k + 1));
        }
    }
    for (int k : {0, 2}) {
        if (!AppliesRealFunctions(net->layers[k])) {
            Fail("Layer " + std::to_string(k) +
                 " of a RUVO network has neurons without a usable activation function");
        }
    }
    // Training back-propagates through the rule and action layers with the derivative of their
    // common function; the gain functions (only in a Gain layer) have theirs too.
    for (int k = 3; k <= 4; ++k) {
        const TActFunction fn = net->layers[k]->GetActFunction();
        if (fn != ActLinear && fn != ActSigmoid && fn != ActTanh && fn != ActLinearGain &&
            fn != ActSigmoidGain && fn != ActTanhGain) {
            Fail("Layer " + std::to_string(k) +
                 " of a RUVO network needs one common activation function linear, sigmoid, tanh, "
                 "linear-gain, sigmoid-gain or tanh-gain");
        }
    }
}

}  // namespace

TBasicNetwork* ReadNetwork(FileTools& tools, std::istream& in) {
    NetworkReader reader(tools, in);
    return reader.Read();
}

TBasicNetwork* LoadNetwork(FileTools& tools, const char* fileName) {
    RUVO_CHECK(fileName != nullptr);
    std::ifstream in(fileName);
    if (!in.is_open()) {
        throw FileTools::Error("Error on File Open", &in, 0);
    }
    tools.BeginInput(in);
    return ReadNetwork(tools, in);
}

}  // namespace ruvo
