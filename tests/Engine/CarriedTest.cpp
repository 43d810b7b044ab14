// The scaling a network carries: written before the network as a comment every network reader
// skips, read back exactly through files, text and copies, and refused when it does not fit.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "apps/RunProgram.h"
#include "ruvo/ruvo.h"

namespace ruvo::carried_test {
namespace {

using testing_support::MakeTempFolder;
using testing_support::ReadWholeFile;
using testing_support::WriteWholeFile;

// Folder of example files, taken from EXAMPLES_DIR; only the last check of the travel test reads
// from it, to load a network that carries no scaling.
const std::string kExamples = EXAMPLES_DIR;

// Two inputs with names that hold the characters a comment or the escape could trip on, and two
// targets that are the indicators of two classes.
Scaling TwoClassScaling() {
    Scaling scaling;
    // Each column is a name, whether it is a target, then its minimum and maximum; the written
    // text shows the false ones as "input" lines and the true ones as "target" lines.
    scaling.columns = {{"age */ /* x", false, 18.0, 80.5},
                       {"growth % 2A", false, -1e-3, 1.0 / 3.0},
                       {"yes", true, 0.0, 1.0},
                       {"no*", true, 0.0, 1.0}};
    scaling.namesFromHeader = true;
    // One class per target column, in the order of those columns.
    scaling.classes = {"yes", "no*"};
    return scaling;
}

Network TwoInputTwoOutputNetwork() {
    // Two inputs and two outputs, the sizes a carried scaling must match, as the refusal messages
    // below spell out.
    return Network::Create(NetworkLayout{{3, 2}, 4, {2, 3}});
}

class CarriedTest : public testing::Test {
protected:
    void SetUp() override {
        // A folder named after the running test, so each test writes its files apart from the
        // others.
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST_F(CarriedTest, ThePlainFileIsUnchangedAndTheCarriedPartComesFirst) {
    Network network = TwoInputTwoOutputNetwork();
    const std::string plain = network.ToText();
    EXPECT_FALSE(network.CarriedScaling());
    network.Carry(TwoClassScaling());
    const std::string carried = network.ToText();
    // The carried text must end with the plain text byte for byte, so a reader that skips the
    // leading comment sees the same network.
    ASSERT_GT(carried.size(), plain.size());
    EXPECT_EQ(carried.substr(carried.size() - plain.size()), plain);
    EXPECT_EQ(carried.substr(0, carried.size() - plain.size()),
              "/* carried scaling\n"
              "# RuvoData scaling\n"
              "# the names are those of the fitted CSV file's header\n"
              "# the targets indicate these classes, one per target column:\n"
              "# class yes\n"
              "# class no%2A\n"
              "# kind minimum maximum name\n"
              "input 18 80.5 age %2A/ /%2A x\n"
              "input -0.001 0.33333333333333331 growth %25 2A\n"
              "target 0 1 yes\n"
              "target 0 1 no%2A\n"
              "*/\n");
    // Carrying nothing removes the scaling and gives back the plain text exactly.
    network.Carry(std::nullopt);
    EXPECT_EQ(network.ToText(), plain);
}

TEST_F(CarriedTest, TheScalingTravelsThroughTextFilesAndCopies) {
    Network network = TwoInputTwoOutputNetwork();
    const Scaling scaling = TwoClassScaling();
    network.Carry(scaling);
    network.Save(Path("carried.wgt"));
    const Network loaded = Network::Load(Path("carried.wgt"));
    const Network fromText = Network::FromText(network.ToText());
    // A network of another layout, so the assignment below must replace it wholly, scaling
    // included.
    Network assigned = Network::Create(NetworkLayout{{2}, 1, {2}});
    assigned = loaded;
    // &assigned is a non-const pointer; the cast gives all three entries one type, so the braced
    // list can deduce its element type.
    for (const Network* n : {&loaded, &fromText, static_cast<const Network*>(&assigned)}) {
        ASSERT_TRUE(n->CarriedScaling());
        const Scaling back = *n->CarriedScaling();
        EXPECT_TRUE(back.SameAs(scaling));
        EXPECT_EQ(back.classes, scaling.classes);
        EXPECT_EQ(back.columns[0].name, "age */ /* x");
        // Exact equality, not a tolerance: the written digits must restore the very same double.
        EXPECT_EQ(back.columns[1].max, 1.0 / 3.0);
        EXPECT_TRUE(back.namesFromHeader);
        // Writing a read-back network again gives the same bytes.
        EXPECT_EQ(n->ToText(), network.ToText());
    }
    // Without the carried part the file is the plain network, as any reader of networks reads it.
    const std::string plainText = TwoInputTwoOutputNetwork().ToText();
    EXPECT_EQ(Network::FromText(plainText).ToText(), plainText);
    EXPECT_FALSE(Network::Load(kExamples + "/start.wgt").CarriedScaling());
}

TEST_F(CarriedTest, AScalingThatDoesNotFitIsRefused) {
    Network network = TwoInputTwoOutputNetwork();
    Scaling threeInputs = TwoClassScaling();
    // An extra input column in front makes 3 inputs against the network's 2.
    threeInputs.columns.insert(threeInputs.columns.begin(), {"x", false, 0.0, 1.0});
    Scaling oneClass = TwoClassScaling();
    // Dropping the last class leaves 1 class for 2 outputs.
    oneClass.classes.pop_back();
    const struct {
        const Scaling* scaling;
        const char* message;
    } kCases[] = {
        {&threeInputs,
         "The scaling has 3 input and 2 target columns but the network has 2 inputs and 2 "
         "outputs"},
        {&oneClass, "The scaling names 1 classes but the network has 2 outputs"},
    };
    for (const auto& c : kCases) {
        try {
            network.Carry(*c.scaling);
            // Reached only if Carry did not throw.
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::kInvalidArgument);
            EXPECT_EQ(e.message(), c.message);
        }
        // A refused Carry leaves the network without any carried scaling, even after the first
        // refusal.
        EXPECT_FALSE(network.CarriedScaling());
    }
}

TEST_F(CarriedTest, AFaultyCarriedPartNamesItsLine) {
    const std::string plain = TwoInputTwoOutputNetwork().ToText();
    const std::string head = "/* carried scaling\n# RuvoData scaling\n";
    const struct {
        std::string text;
        const char* message;
    } kCases[] = {
        {head + "input 0 1 a\ninput 0 x b\ntarget 0 1\ntarget 0 1\n*/\n" + plain,
         "c.wgt:4: 'x' is not a finite number"},
        {head + "input 0 1 a\ntarget 0 1\ntarget 0 1\n*/\n" + plain,
         "The scaling carried in c.wgt has 1 input and 2 target columns but the network has 2 "
         "inputs and 2 outputs"},
        {"/* carried scaling\ninput 0 1\n*/\n" + plain,
         "c.wgt:2: not a scaling file: its first line must be '# RuvoData scaling'"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        WriteWholeFile(Path("c.wgt"), c.text);
        for (const bool fromFile : {false, true}) {
            // Messages name the source as given: the full path for Load, the bare name for
            // FromText.
            const std::string name = fromFile ? Path("c.wgt") : "c.wgt";
            try {
                if (fromFile) {
                    Network::Load(name);
                } else {
                    Network::FromText(c.text, name);
                }
                ADD_FAILURE() << "no fault";
            } catch (const Error& e) {
                std::string expected = c.message;
                // Puts the given name in place of the 5 characters of "c.wgt"; for FromText this
                // leaves the message unchanged.
                expected.replace(expected.find("c.wgt"), 5, name);
                EXPECT_EQ(e.kind(), Error::Kind::kFormat);
                EXPECT_EQ(e.message(), expected);
            }
        }
    }
    // A comment elsewhere, even one that looks like the carried part, is only a comment.
    const std::string later = plain + "/* carried scaling\n# RuvoData scaling\n*/\n";
    // Only a comment at the very start is read as the carried part.
    EXPECT_FALSE(Network::FromText(later).CarriedScaling());
}

}  // namespace
}  // namespace ruvo::carried_test
