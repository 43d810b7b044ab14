// CreateRuvo --from-data and --seed: the program writes the engine's network made from the data
// (scaled with --scaling when given), the seed changes a layout's weights only when given, and
// the mistakes are one message each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/ProgramChecks.h"
#include "apps/RunProgram.h"
#include "ruvo/ruvo.h"

namespace ruvo::create_network_test {
namespace {

using testing_support::FileExists;
using testing_support::MakeTempFolder;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// 40 rows of three inputs in their own units (x in [0, 10], a switch of 0 or 5, noise) and a
// target 100 + 20 x.
std::string RawCsv() {
    // x = k / 4 runs from 0 to 9.75, switch is 5 on every third row, noise (7k) mod 11 runs from 0
    // to 10, and price from 100 to 295. std::to_string writes six decimals.
    std::string text = "x,switch,noise,price\n";
    for (int k = 0; k < 40; ++k) {
        const double x = k / 4.0;
        text += std::to_string(x) + "," + (k % 3 == 0 ? "5" : "0") + "," +
                std::to_string((k * 7) % 11) + "," + std::to_string(100 + 20 * x) + "\n";
    }
    return text;
}

class CreateNetworkTest : public testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own folder holding raw.csv.
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteWholeFile(Path("raw.csv"), RawCsv());
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    ProgramResult Create(const std::vector<std::string>& args) {
        return RunProgram(CREATERUVO_PATH, args, dir_);
    }

    std::string dir_;
};

TEST_F(CreateNetworkTest, TheProgramWritesTheEnginesNetworkOfTheScaledRows) {
    // Loaded with one target column, the last.
    DataSet data = DataSet::Load(Path("raw.csv"), 1);
    const Scaling scaling = Scaling::Fit(data);
    scaling.Save(Path("s.txt"));
    // Applies the scaling to data in place; the expected networks below come from these scaled
    // rows.
    scaling.Apply(data);
    WriteWholeFile(Path("scaled.csv"), data.ToCsv());

    // The same layout the first two command lines give with --mfs 2, --output-mfs 3 and --rules 4.
    DataLayoutOptions options;
    options.functions = 2;
    options.outputFunctions = 3;
    options.maxRules = 4;
    // With a scaling the network carries it, so that the other programs take data in their own
    // units; the rest of the file is the network of the scaled rows.
    Network carrying = MakeNetwork(data, options);
    // Taken before Carry, this is the network's text without the carried block; the unscaled case
    // must write exactly this.
    const std::string expected = carrying.ToText();
    carrying.Carry(scaling);
    // Even spacing, bounded by 40 weights rather than by a count of rules.
    DataLayoutOptions evenWithin40;
    evenWithin40.functions = 2;
    evenWithin40.spacing = CentreSpacing::kEven;
    evenWithin40.outputFunctions = 3;
    evenWithin40.maxWeights = 40;
    // The flags appear both as separate words and with "="; each case's file must equal the
    // library's text byte for byte.
    const struct {
        std::vector<std::string> args;
        std::string network;
    } kCases[] = {
        {{"--from-data", "raw.csv", "--scaling", "s.txt", "--mfs", "2", "--output-mfs", "3",
          "--rules", "4", "-o", "a.wgt"},
         carrying.ToText()},
        {{"--from-data=scaled.csv", "--outputs=1", "--mfs=2", "--output-mfs=3", "--rules=4",
          "--output=a.wgt"},
         expected},
        {{"--from-data", "scaled.csv", "--mfs", "2", "--spacing", "even", "--output-mfs", "3",
          "--max-weights", "40", "-o", "a.wgt"},
         MakeNetwork(data, evenWithin40).ToText()},
    };
    for (const auto& c : kCases) {
        // Removing the file first means a file left by the case before cannot pass this one.
        std::remove(Path("a.wgt").c_str());
        const ProgramResult r = Create(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(ReadWholeFile(Path("a.wgt")), c.network);
    }
    // a.wgt now holds the last case's network, made from scaled.csv with no --scaling, so it
    // carries no scaling.
    ASSERT_FALSE(Network::Load(Path("a.wgt")).CarriedScaling().has_value());
    // Running the first case again: the carried scaling matches the fitted one, and the rest still
    // holds the uncarried text.
    const ProgramResult scaled = Create(kCases[0].args);
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_TRUE(Network::Load(Path("a.wgt")).CarriedScaling()->SameAs(scaling));
    EXPECT_NE(ReadWholeFile(Path("a.wgt")).find(expected), std::string::npos);
    // The defaults: 3 functions per input, 5 per output, the recipe's own stop.
    ASSERT_EQ(Create({"--from-data", "scaled.csv", "--output", "d.wgt"}).status, 0);
    EXPECT_EQ(ReadWholeFile(Path("d.wgt")), MakeNetwork(data, {}).ToText());
}

// The example's network made from its rows is the one the README's command writes.
TEST_F(CreateNetworkTest, TheShippedNetworkFromDataIsWrittenAgain) {
    const std::string examples = std::string(TEST_DATA_DIR) + "/../../examples/";
    // --mfs auto with a bound of 289 weights must rebuild the shipped example network exactly.
    const ProgramResult r = Create({"--from-data", examples + "mackey_glass.dat", "--mfs", "auto",
                                    "--max-weights", "289", "--output", "from_data.wgt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(ReadWholeFile(Path("from_data.wgt")), ReadWholeFile(examples + "from_data.wgt"));
}

// Without a scaling the rows are taken as they are, with the warnings the other programs give.
TEST_F(CreateNetworkTest, UnscaledDataAreTakenAsTheyAreWithAWarning) {
    const ProgramResult r = Create({"--from-data", "raw.csv", "--output", "n.wgt"});
    EXPECT_EQ(r.status, 0);
    // 82 values: x exceeds 1 for k from 5 to 39 (35), switch is 5 on 14 rows, and noise exceeds 1
    // on 33 rows. The largest, 10, lies in column 3. All 40 prices are at least 100.
    EXPECT_EQ(r.err,
              "CreateRuvo: warning: raw.csv:2: 82 input values lie outside [0, 1] (input column 3 "
              "reaches 10); the data look unscaled: give the scaling with --scaling\n"
              "CreateRuvo: warning: raw.csv:2: 40 targets lie outside [0, 1], which the "
              "network's outputs cannot reach\n");
    EXPECT_TRUE(FileExists(Path("n.wgt")));
}

TEST_F(CreateNetworkTest, TheSeedChangesALayoutsWeightsOnlyWhenGiven) {
    // Ends with --output so that each run appends its own file name.
    const std::vector<std::string> layout = {
        "--inputs", "2", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--output"};
    const std::string fixture = ReadWholeFile(std::string(TEST_DATA_DIR) + "/ruvo_2in_3rules.wgt");
    std::vector<std::string> args = layout;
    args.push_back("one.wgt");
    // With --seed 1 the layout's network is byte for byte the fixture.
    args.insert(args.end(), {"--seed", "1"});
    ASSERT_EQ(Create(args).status, 0);
    EXPECT_EQ(ReadWholeFile(Path("one.wgt")), fixture);
    args = layout;
    // --seed 2 must give other weights, and the same weights when run again.
    args.insert(args.end(), {"two.wgt", "--seed=2"});
    ASSERT_EQ(Create(args).status, 0);
    const std::string two = ReadWholeFile(Path("two.wgt"));
    EXPECT_NE(two, fixture);
    ASSERT_EQ(Create(args).status, 0);
    EXPECT_EQ(ReadWholeFile(Path("two.wgt")), two);
}

TEST_F(CreateNetworkTest, MistakesAreOneMessage) {
    // Each case gives exactly one message; the callback checks after each that x.wgt was not
    // written.
    const std::vector<testing_support::UsageErrorCase> kCases = {
        {{"--from-data", "raw.csv", "--inputs", "3", "--output", "x.wgt"},
         "CreateRuvo: --inputs does not go with --from-data: the data give the inputs and the "
         "starting weights\n"},
        {{"--from-data", "raw.csv", "--min", "0", "--output", "x.wgt"},
         "CreateRuvo: --min does not go with --from-data: the data give the inputs and the "
         "starting weights\n"},
        {{"--inputs", "2", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--mfs", "3",
          "--output", "x.wgt"},
         "CreateRuvo: --mfs needs --from-data\n"},
        {{"--inputs", "2", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--scaling",
          "s.txt", "--output", "x.wgt"},
         "CreateRuvo: --scaling needs --from-data\n"},
        {{"--inputs", "2", "--input-mfs", "2", "--rules", "3", "--output-mfs", "3", "--max-weights",
          "50", "--output", "x.wgt"},
         "CreateRuvo: --max-weights needs --from-data\n"},
        {{"--from-data", "raw.csv", "--spacing", "uniform", "--output", "x.wgt"},
         "CreateRuvo: --spacing: 'uniform' is neither quantiles nor even\n"},
        {{"--from-data", "raw.csv", "--max-weights", "0", "--output", "x.wgt"},
         "CreateRuvo: --max-weights must be between 1 and 10000000\n"},
        {{"--from-data", "raw.csv"}, "CreateRuvo: --output is required\n"},
        {{"--from-data", "raw.csv", "--mfs", "1", "--output", "x.wgt"},
         "CreateRuvo: --mfs: '1' is neither auto nor a count from 2 to 100\n"},
        {{"--from-data", "raw.csv", "--rules", "0", "--output", "x.wgt"},
         "CreateRuvo: --rules must be between 1 and 10000\n"},
        {{"--from-data", "raw.csv", "--output-mfs", "3,3", "--output", "x.wgt"},
         "CreateRuvo: --output-mfs lists 2 counts for 1 items\n"},
        {{"--from-data", "raw.csv", "--seed", "4294967296", "--output", "x.wgt"},
         "CreateRuvo: --seed must be between 0 and 4294967295\n"},
        {{"--from-data", "raw.csv", "--seed", "one", "--output", "x.wgt"},
         "CreateRuvo: --seed: 'one' is not a valid number\n"},
    };
    testing_support::ExpectUsageErrors(CREATERUVO_PATH, "CreateRuvo", kCases, dir_,
                                       [&] { EXPECT_FALSE(FileExists(Path("x.wgt"))); });

    // raw.dat holds raw.csv in the bracketed format with one target column.
    ASSERT_EQ(
        RunProgram(RUVODATA_PATH, {"convert", "--outputs", "1", "raw.csv", "raw.dat"}, dir_).status,
        0);
    // Each failure must exit with 1, give exactly its message and write no x.wgt.
    const struct {
        std::vector<std::string> args;
        const char* err;
    } kFailures[] = {
        {{"--from-data", "raw.dat", "--outputs", "2", "--output", "x.wgt"},
         "CreateRuvo: --outputs is 2 but raw.dat has 1 target columns\n"},
        {{"--from-data", "raw.csv", "--output", "raw.csv"},
         "CreateRuvo: raw.csv (the output file) is the same file as raw.csv (the data file)\n"},
        // Two rows: two centres per column, and the bias rule's two frozen and two action arcs.
        {{"--from-data", "tiny.csv", "--max-weights", "7", "--output", "x.wgt"},
         "CreateRuvo: the most weights, 7, leave no room for the centres and the bias rule, 8 "
         "weights\n"},
    };
    // tiny.csv has to exist before the loop, for the third failure.
    WriteWholeFile(Path("tiny.csv"), "a,b\n0.1,0.2\n0.9,0.7\n");
    for (const auto& c : kFailures) {
        SCOPED_TRACE(c.err);
        const ProgramResult r = Create(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(FileExists(Path("x.wgt")));
    }
    // Naming the data file as the output file must leave it unchanged.
    EXPECT_EQ(ReadWholeFile(Path("raw.csv")), RawCsv());
}

}  // namespace
}  // namespace ruvo::create_network_test
