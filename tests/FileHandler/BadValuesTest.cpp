// Numbers that are not finite once read (nan, the infinities, values beyond the range of a
// double) are refused wherever a data-set or network file holds a value; the finite extremes
// are read as they stand.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/Filer.h"
#include "FileHandler/NetworkFile.h"
#include "NeuralNets/TBasicNetwork.h"
#include "Ruvo/TRuvo.h"
#include "TestText.h"

namespace ruvo::bad_values_test {
namespace {

using testing_support::Replace;

std::string FileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The file is read whole in binary, so its bytes, including line ends, reach Replace
    // unchanged.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Fixture(const char* name) {
    return FileContents(std::string(TEST_DATA_DIR) + "/" + name);
}

// The line (from 1) on which the marker "@" stands in text.
long LineOfMarker(const std::string& text) {
    const size_t at = text.find('@');
    EXPECT_NE(at, std::string::npos);
    // Counting the newlines before the marker gives its 1-based line; a missing marker fails the
    // EXPECT, and the count then runs to the end.
    return 1 + static_cast<long>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Writes text to a file under the test temporary directory; the process id keeps tests that ctest
// runs in parallel apart.
std::string WriteTemp(const std::string& name, const std::string& text) {
    // Each place and value rewrites the same file name within one process, and trunc clears the
    // previous contents first.
    const std::string path = testing::TempDir() + "badvalues_" +
                             std::to_string(static_cast<long>(getpid())) + "_" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return path;
}

// Reads text as a data-set file (kind "data") or a network file (kind "network"); returns
// "message @ line" of the error raised, or "accepted".
std::string LoadError(const std::string& kind, const std::string& text) {
    // Data-set text goes through a file because ReadDataSet takes a path, and network text through
    // a stream. Only FileTools::Error is caught; any other exception fails the test.
    FileTools tools;
    try {
        if (kind == "data") {
            Data* first = nullptr;
            Data* second = nullptr;
            // Both parts the reader fills are deleted here, so a text that loads leaks nothing
            // across the many cases.
            ReadDataSet(tools, WriteTemp("set.dat", text).c_str(), &first, &second);
            delete first;
            delete second;
        } else {
            std::istringstream in(text);
            delete ReadNetwork(tools, in);
        }
    } catch (const FileTools::Error& e) {
        return e.message + " @ " + std::to_string(e.line);
    }
    return "accepted";
}

// Two rows of two inputs and one target; "0.6" occurs once, which lets a place target that single
// value.
const char kDataSet[] =
    "[DataSet]\n[Rows = 2]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n[Data]\n"
    "0.1 0.2  0.3\n"
    "0.4 0.5  0.6\n"
    "[~Data]\n[~DataSet]\n";

// The target is a bracketed list of labels, one of which carries a weight, so a label weight is a
// place a number is read.
const char kLabelSet[] =
    "[DataSet]\n[Rows = 1]\n[Inputs = 1]\n[ExpectedOutputs = Labels]\n[Data]\n"
    "0.1 [cat dog=0.5]\n"
    "[~Data]\n[~DataSet]\n";

// A three-layer network whose last layer applies a gain. The gain can be given for the layer, for
// ALL neurons, or for one neuron in a Neurons block.
std::string GainNetwork(const std::string& layerHeader, const std::string& neurons) {
    return "[NeuralNetwork]\n[NetworkType = Basic]\n[NetworkInformation]\n[NumberOfLayers = 3]\n"
           "[~NetworkInformation]\n"
           "[Layer = 0]\n[LayerType = Simple]\n[NumberOfNeurons = 0]\n[~Layer]\n"
           "[Layer = 1]\n[LayerType = Input]\n[NumberOfNeurons = 1]\n[~Layer]\n"
           "[Layer = 2]\n[LayerType = Gain]\n[NumberOfNeurons = 2]\n"
           "[ActivationFunction = sigmoid-gain]\n" +
           layerHeader + "\n" + neurons + "[~Layer]\n[~NeuralNetwork]\n";
}

// Each place holds the marker "@" where the bad value goes.
struct Place {
    const char* what;
    const char* kind;
    std::string text;
};

// Each place puts the value where a different part of the readers reads a number: data cells,
// label weights, network centres, rule weights, a weight list and the three gain forms.
std::vector<Place> Places() {
    const std::string ruvo = Fixture("ruvo_1in_2mf.wgt");
    return {
        {"input", "data", Replace(kDataSet, "0.4 0.5", "0.4 @")},
        {"first input", "data", Replace(kDataSet, "0.1 0.2", "@ 0.2")},
        {"target", "data", Replace(kDataSet, "0.6", "@")},
        {"label weight", "data", Replace(kLabelSet, "dog=0.5", "dog=@")},
        {"input centre", "network", Replace(ruvo, "1 T  /* 0 */", "@ T  /* 0 */")},
        {"output centre", "network", Replace(ruvo, "1 T  /* 1 */", "@ T  /* 1 */")},
        {"rule weight", "network", Replace(ruvo, "0.5 T  /* 1 */", "@ T  /* 1 */")},
        {"weight list", "network",
         Replace(ruvo, "0.5 T  /* 0 */\n[~Matrix]\n",
                 "0.5 T  /* 0 */\n[~Matrix]\n"
                 "[WeightList]\n[From = 0 To = 1 Weight = @]\n[~WeightList]\n")},
        {"layer gain", "network", GainNetwork("[Gain = @]", "")},
        {"ALL gain", "network", GainNetwork("[ALL Gain = @]", "")},
        {"neuron gain", "network",
         GainNetwork("[Gain = 1]", "[Neurons]\n[Neuron = 0]\n[Neuron = 1 Gain = @]\n[~Neurons]\n")},
    };
}

TEST(BadValuesTest, NumbersThatAreNotFiniteAreRefusedWithTheirLine) {
    struct Value {
        const char* text;
        const char* message;
    };
    // Spelled non-finite values and literals past the largest double, about 1.797e308, get
    // different messages. 1e400 and 0x1p1024 overflow while being read and count as out of range.
    const Value kValues[] = {
        {"nan", "number is not finite: nan"},
        {"-nan", "number is not finite: -nan"},
        {"inf", "number is not finite: inf"},
        {"-Infinity", "number is not finite: -Infinity"},
        {"1e400", "number out of range: 1e400"},
        {"-1e400", "number out of range: -1e400"},
        {"0x1p1024", "number out of range: 0x1p1024"},
    };
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.what);
        // The fixture itself loads.
        ASSERT_EQ(LoadError(place.kind, Replace(place.text, "@", "0.75")), "accepted");
        const long line = LineOfMarker(place.text);
        for (const Value& value : kValues) {
            SCOPED_TRACE(value.text);
            EXPECT_EQ(LoadError(place.kind, Replace(place.text, "@", value.text)),
                      std::string(value.message) + " @ " + std::to_string(line));
        }
    }
}

TEST(BadValuesTest, FiniteExtremesAreReadAsTheyStand) {
    // These cover the largest finite double in decimal and hex, the subnormals 4e-320 and
    // -4.9e-324, and 1e-400, which underflows to zero. All are finite and must be taken, not
    // treated as overflow.
    const char* const kValues[] = {"1e308",  "-1.7976931348623157e308", "4e-320", "-4.9e-324",
                                   "1e-400", "0x1.fffffffffffffp1023"};
    for (const Place& place : Places()) {
        SCOPED_TRACE(place.what);
        for (const char* value : kValues) {
            SCOPED_TRACE(value);
            EXPECT_EQ(LoadError(place.kind, Replace(place.text, "@", value)), "accepted");
        }
    }

    // The values arrive unchanged (1e-400 as zero).
    FileTools tools;
    Data* first = nullptr;
    Data* second = nullptr;
    const std::string text =
        Replace(Replace(Replace(kDataSet, "0.4 0.5", "1e308 4e-320"), "0.6", "1e-400"), "0.1 0.2",
                "-1.7976931348623157e308 0.2");
    // ReadDataSet returns 0 when the text loads.
    ASSERT_EQ(ReadDataSet(tools, WriteTemp("extremes.dat", text).c_str(), &first, &second), 0);
    std::unique_ptr<Data> set(first);
    EXPECT_EQ(set->InputRow(0)[0], -1.7976931348623157e308);
    EXPECT_EQ(set->InputRow(1)[0], 1e308);
    EXPECT_EQ(set->InputRow(1)[1], 4e-320);
    // The target 0.6 was replaced by 1e-400, which reads as zero.
    EXPECT_EQ(set->OutputRow(1)[0], 0.0);

    std::istringstream in(
        Replace(Fixture("ruvo_1in_2mf.wgt"), "1 T  /* 1 */", "4e-320 T  /* 1 */"));
    std::unique_ptr<TBasicNetwork> network(ReadNetwork(tools, in));
    TRuvo* ruvo = dynamic_cast<TRuvo*>(network.get());
    ASSERT_NE(ruvo, nullptr);
    double centre = 0.0;
    // The value read back must be the subnormal written into the file, so the network reader keeps
    // such values too.
    ruvo->GetWeightValue(4, 1, 0, &centre);
    EXPECT_EQ(centre, 4e-320);
}

}  // namespace
}  // namespace ruvo::bad_values_test
