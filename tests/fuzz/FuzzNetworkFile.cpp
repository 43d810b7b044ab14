// Fuzz target: the network-file reader, and the writer on what the reader accepts. Any text is a
// network file; the reader either returns a network or raises FileTools::Error (the network and
// data-set classes may raise TException). A network it returns must write out as a file that the
// reader accepts again and that describes the same network: same class, layers and neurons, and
// the same text once more when written again.
//
// A fuzzy (RUVO) network it returns is also trained for one epoch per pattern and one in batch on
// three rows: whatever a file holds, training either runs or ends with one of the library's
// reports (an output outside [0, 1] raises TRuvoOutputLayer::RangeError).
//
// The round trip is left out for networks of more than kMaxRoundTripNeurons neurons: a file of a
// few hundred bytes may ask for a matrix of millions of arcs (within the reader's limits), whose
// written form alone is hundreds of megabytes. Reading such a file is still fuzzed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "FileHandler/NetworkFile.h"
#include "FileHandler/ParseTools.h"
#include "FuzzTarget.h"
#include "KQmessage/KQML.h"
#include "NeuralNets/TBasicLayer.h"
#include "NeuralNets/TBasicNetwork.h"
#include "Ruvo/TRuvo.h"
#include "Ruvo/TRuvoBP.h"
#include "Ruvo/TRuvoOutputLayer.h"

namespace {

constexpr int kMaxRoundTripNeurons = 1024;

std::unique_ptr<ruvo::TBasicNetwork> Read(const std::string& text) {
    ruvo::FileTools tools;
    std::istringstream in(text);
    tools.BeginInput(in);
    return std::unique_ptr<ruvo::TBasicNetwork>(ruvo::ReadNetwork(tools, in));
}

// The network's file text; false when the writer refuses the network.
bool Write(ruvo::TBasicNetwork* network, std::string* text) {
    ruvo::FileTools tools;
    std::ostringstream out;
    try {
        ruvo::WriteNetwork(tools, out, network);
    } catch (const ruvo::FileTools::Error&) {
        return false;  // "Illegal number of bias nodes": a network the format cannot hold
    }
    *text = out.str();
    return true;
}

void RequireSameShape(ruvo::TBasicNetwork* a, ruvo::TBasicNetwork* b) {
    FUZZ_REQUIRE(std::string(a->GetNetworkType()) == b->GetNetworkType());
    FUZZ_REQUIRE(a->numLayers == b->numLayers);
    FUZZ_REQUIRE(a->inLayer == b->inLayer);
    FUZZ_REQUIRE(a->outLayer == b->outLayer);
    for (int i = 0; i < a->numLayers; ++i) {
        FUZZ_REQUIRE(a->layers[i]->numNeurons == b->layers[i]->numNeurons);
    }
}

// One epoch with params, then one with key set to value. What a network from a file can cause is
// an output out of range, a bad argument of a network operation, or trained centres on an action
// layer whose activations can be negative.
void TwoEpochs(ruvo::TRuvoBP* trainer,
               ruvo::Data* data,
               ruvo::TKQstructure* params,
               const char* key,
               const char* value) {
    try {
        trainer->TrainEpoch(data, params);
        params->SetString(key, value);
        trainer->TrainEpoch(data, params);
    } catch (const ruvo::TRuvoOutputLayer::RangeError& e) {
        FUZZ_REQUIRE(!e.message.empty());
    } catch (const ruvo::TException&) {
        // reported by the run as such
    }
}

// One epoch per pattern with momentum, then one in batch, then one of each resilient method on
// the output error with trained centres on two threads, on three rows spread over [0, 1].
void Train(ruvo::TRuvo* network) {
    const int inputs = network->layers[network->inLayer]->numNeurons;
    const int outputs = network->layers[network->outLayer]->numNeurons;
    ruvo::Data data(3, inputs, outputs, false);
    std::vector<double> x(static_cast<std::size_t>(inputs));
    std::vector<double> y(static_cast<std::size_t>(outputs));
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < inputs; ++i) {
            x[static_cast<std::size_t>(i)] = ((r + i) % 3) / 2.0;
        }
        for (int o = 0; o < outputs; ++o) {
            y[static_cast<std::size_t>(o)] = ((r + o + 1) % 3) / 2.0;
        }
        data.AppendRow(x.data(), y.data(), nullptr);
    }
    ruvo::TRuvoBP trainer(network);
    ruvo::TKQstructure params("Params");
    params.SetReal("LearningRate", 0.5);
    params.SetReal("Momentum", 0.5);
    TwoEpochs(&trainer, &data, &params, "batch", "true");
    ruvo::TKQstructure resilient("Params");
    resilient.SetString("Algorithm", "IRPROP-");
    resilient.SetString("Objective", "OUTPUT");
    resilient.SetString("TrainCentres", "TRUE");
    resilient.SetString("Threads", "2");
    TwoEpochs(&trainer, &data, &resilient, "Algorithm", "IRPROP+");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<ruvo::TBasicNetwork> network;
    try {
        network = Read(text);
    } catch (const ruvo::FileTools::Error& e) {
        FUZZ_REQUIRE(!e.message.empty());
        return 0;
    } catch (const ruvo::TException&) {
        return 0;
    }
    FUZZ_REQUIRE(network != nullptr);

    int neurons = 0;
    for (int i = 0; i < network->numLayers; ++i) {
        neurons += network->layers[i]->numNeurons;
    }
    if (neurons <= kMaxRoundTripNeurons) {
        if (auto* fuzzy = dynamic_cast<ruvo::TRuvo*>(network.get())) {
            if (fuzzy->numLayers == 6) {
                Train(fuzzy);
            }
        }
    }
    std::string written;
    if (neurons > kMaxRoundTripNeurons || !Write(network.get(), &written)) {
        return 0;
    }
    // What the writer produced must read back; any exception here escapes and is a finding.
    std::unique_ptr<ruvo::TBasicNetwork> again = Read(written);
    FUZZ_REQUIRE(again != nullptr);
    RequireSameShape(network.get(), again.get());
    std::string rewritten;
    FUZZ_REQUIRE(Write(again.get(), &rewritten));
    FUZZ_REQUIRE(rewritten == written);
    return 0;
}
