// The public interface against the programs it serves: a network made from a layout writes
// CreateRuvo's bytes, predictions and figures are RecallRuvo's to the last bit, and every failure
// is one Error of the right kind naming its file.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/RunProgram.h"
#include "ruvo/ruvo.h"

namespace ruvo::api_test {
namespace {

using testing_support::MakeTempFolder;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// EXAMPLES_DIR and TEST_DATA_DIR are macros from the build; the tests only read from these
// folders, and every file they write goes into the test's own temporary folder.
const std::string kExamples = EXAMPLES_DIR;
const std::string kData = TEST_DATA_DIR;

class ApiTest : public testing::Test {
protected:
    // Each test gets a fresh folder named after itself, so tests never see one another's files.
    // The programs run with this folder as their working directory, so a relative "-o" name lands
    // where Path finds it.
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Joins a bare file name onto the test folder; used both to write inputs and to find what the
    // programs wrote.
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST_F(ApiTest, ANetworkFromALayoutIsCreateRuvosNetwork) {
    // Each case pairs CreateRuvo flags with the layout they should mean. In the first,
    // "--input-mfs 3" over four inputs becomes {3, 3, 3, 3}, and the flags omitted there match the
    // layout's -0.5, 0.5 and 1.
    const struct {
        std::vector<std::string> args;
        NetworkLayout layout;
    } kCases[] = {
        {{"--inputs", "4", "--input-mfs", "3", "--rules", "16", "--output-mfs", "5"},
         {{3, 3, 3, 3}, 16, {5}, -0.5, 0.5, 1}},
        {{"--inputs", "2", "--input-mfs", "2,4", "--rules", "3", "--outputs", "2", "--output-mfs",
          "3,2", "--min", "-2", "--max", "0.25"},
         {{2, 4}, 3, {3, 2}, -2.0, 0.25, 1}},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> args = c.args;
        // The output name is appended to every case's flags so each run overwrites the same
        // made.wgt before it is compared.
        args.insert(args.end(), {"-o", "made.wgt"});
        const ProgramResult made = RunProgram(CREATERUVO_PATH, args, dir_);
        ASSERT_EQ(made.status, 0) << made.err;
        const Network network = Network::Create(c.layout);
        // The program's file and the library's text must agree byte for byte, weights included, so
        // both draw the same numbers from the same seed.
        EXPECT_EQ(network.ToText(), ReadWholeFile(Path("made.wgt")));
        EXPECT_EQ(network.InputFunctions(), c.layout.inputFunctions);
        EXPECT_EQ(network.OutputFunctions(), c.layout.outputFunctions);
        EXPECT_EQ(network.Rules(), c.layout.rules);
    }
    // Another seed draws other weights; the same seed the same ones, whatever ran between.
    NetworkLayout layout{{3, 3}, 5, {3}, -0.5, 0.5, 7};
    const std::string seven = Network::Create(layout).ToText();
    // The layout given only its three required fields uses its defaults, and these must differ
    // from seed 7.
    EXPECT_NE(seven, Network::Create(NetworkLayout{{3, 3}, 5, {3}}).ToText());
    // Creating a different network in between must not disturb what seed 7 draws.
    EXPECT_EQ(Network::Create(layout).ToText(), seven);
}

TEST_F(ApiTest, SavedNetworksLoadBackAndCopiesAreIndependent) {
    Network network = Network::Load(kExamples + "/start.wgt");
    network.Save(Path("copy.wgt"));
    EXPECT_EQ(Network::Load(Path("copy.wgt")).ToText(), network.ToText());
    EXPECT_EQ(Network::FromText(network.ToText()).ToText(), network.ToText());
    // The original is reassigned below; the copy must keep both its text and its four inputs.
    const Network copy = network;
    EXPECT_EQ(copy.ToText(), network.ToText());
    network = Network::Create(NetworkLayout{{2}, 1, {2}});
    EXPECT_NE(copy.ToText(), network.ToText());
    EXPECT_EQ(copy.Inputs(), 4);
}

// RecallRuvo writes every output with 17 significant digits, so the text gives back the double.
TEST_F(ApiTest, ANetworkShowsItsLayersCentresAndArcs) {
    const Network network = Network::Create(NetworkLayout{{2, 3}, 4, {3}, -0.5, 0.5, 1});
    // From the layout {2, 3}, 4, {3}: 2 inputs, 2 + 3 = 5 input functions, 4 rules, 3 output
    // functions and 1 output.
    EXPECT_EQ(network.LayerSizes(), (std::vector<int>{0, 2, 5, 4, 3, 1}));
    // Centres are spread evenly over [0, 1], so two functions sit at 0 and 1 and three at 0, 0.5
    // and 1.
    EXPECT_EQ(network.InputCentres(),
              (std::vector<std::vector<double>>{{0.0, 1.0}, {0.0, 0.5, 1.0}}));
    EXPECT_EQ(network.OutputCentres(), (std::vector<std::vector<double>>{{0.0, 0.5, 1.0}}));
    // Rule weights: every condition-rule pair is an arc, trainable, drawn from [-0.5, 0.5).
    const WeightLayer rules = network.Weights(2);
    // Weight layer 2 joins the 5 input functions to the 4 rules, giving 5 * 4 = 20 cells.
    EXPECT_EQ(rules.from, 5);
    EXPECT_EQ(rules.to, 4);
    ASSERT_EQ(rules.values.size(), 20u);
    for (std::size_t cell = 0; cell < rules.values.size(); ++cell) {
        EXPECT_EQ(rules.arcs[cell], ArcState::kTrainable);
        EXPECT_GE(rules.values[cell], -0.5);
        EXPECT_LT(rules.values[cell], 0.5);
    }
    // Input centres: one arc per membership function, from its input.
    const WeightLayer centres = network.Weights(1);
    // Cells are indexed source * 5 + function. Input 0 feeds functions 0 and 1. Function 2 is
    // input 1's first, so input 0 has no arc to it.
    EXPECT_EQ(centres.arcs[0 * 5 + 0], ArcState::kTrainable);
    EXPECT_EQ(centres.arcs[0 * 5 + 2], ArcState::kAbsent);
    // Function 3 is input 1's second of three, so its centre is 0.5.
    EXPECT_EQ(centres.values[1 * 5 + 3], 0.5);
    // Layer indices 0 and 5 must both be refused as invalid arguments, not read out of range.
    for (int k : {0, 5}) {
        try {
            network.Weights(k);
            ADD_FAILURE() << "weight layer " << k;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::kInvalidArgument);
        }
    }
}

TEST_F(ApiTest, PredictionsAndFiguresAreRecallRuvos) {
    const std::string net = kExamples + "/start.wgt";
    const std::string check = kExamples + "/mackey_glass_check.dat";
    // RecallRuvo writes its predictions to out.csv and prints its figures on standard output; both
    // are compared below.
    const ProgramResult recalled = RunProgram(RECALLRUVO_PATH, {"-o", "out.csv", net, check}, dir_);
    ASSERT_EQ(recalled.status, 0) << recalled.err;

    const Network network = Network::Load(net);
    const DataSet data = DataSet::Load(check, 0);
    const std::vector<double> outputs = network.Predict(data.InputValues());
    ASSERT_EQ(outputs.size(), static_cast<std::size_t>(data.Rows()));
    const std::string csv = ReadWholeFile(Path("out.csv"));
    // Skips the header line of the CSV so the loop starts on the first data row.
    std::size_t line = csv.find('\n') + 1;
    for (double output : outputs) {
        const std::size_t end = csv.find('\n', line);
        const std::string row = csv.substr(line, end - line);
        // in0..in3,target0,target0_out
        const double written = std::strtod(row.c_str() + row.rfind(',') + 1, nullptr);
        // ASSERT stops at the first differing row instead of reporting every later one.
        ASSERT_EQ(written, output) << row;
        line = end + 1;
    }

    const Evaluation evaluation = network.Evaluate(data);
    char figures[200];
    // Each figure is rounded through float before %g prints six significant digits, so the two
    // outputs match as printed text.
    std::snprintf(figures, sizeof figures, "rows %d\nrmse %g\nmae %g\nmax %g\n", evaluation.rows,
                  static_cast<double>(static_cast<float>(evaluation.total.rmse)),
                  static_cast<double>(static_cast<float>(evaluation.total.mae)),
                  static_cast<double>(static_cast<float>(evaluation.total.max)));
    EXPECT_EQ(recalled.out, figures);

    // Rows built from arrays are the same rows.
    const DataSet rebuilt =
        DataSet::FromArrays(static_cast<std::size_t>(data.Rows()), 4, 1, data.InputValues().data(),
                            data.TargetValues().data());
    EXPECT_EQ(network.Evaluate(rebuilt).total.rmse, evaluation.total.rmse);
}

TEST_F(ApiTest, AScalingFitsAppliesAndTakesOutputsBack) {
    // Three rows with speed 10..30, load 1..3 and price 100..300. Under min-max scaling, speed 20
    // becomes (20 - 10) / 20 = 0.5 and price 250 becomes (250 - 100) / 200 = 0.75.
    WriteWholeFile(Path("raw.csv"), "speed,load,price\n10,1,100\n30,3,300\n20,2,250\n");
    DataSet data = DataSet::Load(Path("raw.csv"), 1);
    const Scaling scaling = Scaling::Fit(data);
    EXPECT_TRUE(scaling.namesFromHeader);
    EXPECT_EQ(Scaling::FromText(scaling.ToText()).ToText(), scaling.ToText());
    EXPECT_EQ(scaling.Apply(data), 0);
    EXPECT_EQ(data.InputValues(), (std::vector<double>{0, 0, 1, 1, 0.5, 0.5}));
    EXPECT_EQ(data.TargetValues(), (std::vector<double>{0, 1, 0.75}));
    EXPECT_EQ(scaling.UnscaleOutputs({0, 1, 0.75}), (std::vector<double>{100, 300, 250}));
    // Rows of inputs alone scale as the data set's did, also in place and beyond the range.
    std::vector<double> rows = {10, 1, 30, 3, 20, 2, 40, 0};
    scaling.ScaleInputs(rows.data(), 4, rows.data());
    // Values outside the fitted range extrapolate: speed 40 gives (40 - 10) / 20 = 1.5 and load 0
    // gives (0 - 1) / 2 = -0.5.
    EXPECT_EQ(rows, (std::vector<double>{0, 0, 1, 1, 0.5, 0.5, 1.5, -0.5}));
    // A range of 1e-300 makes 1e300 scale past what a double can hold, and that must raise an
    // Error rather than yield infinity.
    const Scaling narrow = Scaling::FromText("# RuvoData scaling\ninput 0 1e-300 x\n");
    const double huge = 1e300;
    double out = 0.0;
    EXPECT_THROW(narrow.ScaleInputs(&huge, 1, &out), Error);
    scaling.Save(Path("s.txt"));
    EXPECT_EQ(Scaling::Load(Path("s.txt")).ToText(), scaling.ToText());

    // Data whose header names other columns are refused.
    WriteWholeFile(Path("moved.csv"), "price,speed,load\n100,10,1\n");
    // The same three names in another order; matching is by position, so column 1 is 'price' where
    // the scaling expects 'speed'.
    DataSet moved = DataSet::Load(Path("moved.csv"), 1);
    try {
        scaling.Apply(moved);
        ADD_FAILURE() << "applied to moved columns";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), Error::Kind::kData);
        EXPECT_EQ(
            e.message(),
            Path("moved.csv") + ": column 1 is 'price' in the header but 'speed' in the scaling");
    }
}

// A data set written as CSV or as a data-set file reads back as the same values, and a file of
// outputs beside the rows reads back as two sets.
TEST_F(ApiTest, DataSetsWriteAndReadBackExactly) {
    // Two rows of two inputs and one target. The thirds and the tiny exponent check that full
    // precision and extreme exponents survive both formats.
    const std::vector<double> x = {0.1, 1.0 / 3.0, -2.5e-300, 7};
    const std::vector<double> y = {0.25, 2.0 / 3.0};
    const DataSet data = DataSet::FromArrays(2, 2, 1, x.data(), y.data());
    WriteWholeFile(Path("d.csv"), data.ToCsv());
    WriteWholeFile(Path("d.dat"), data.ToText(17));
    // One Read call accepts either format; IsDataSetFile tells them apart.
    for (const std::string name : {"d.csv", "d.dat"}) {
        SCOPED_TRACE(name);
        const DataSet back = DataSet::Read(Path(name), 1, DataFileRole());
        EXPECT_EQ(back.InputValues(), x);
        EXPECT_EQ(back.TargetValues(), y);
        EXPECT_EQ(back.File(), Path(name));
        EXPECT_EQ(DataSet::IsDataSetFile(Path(name)), name == "d.dat");
    }
    // The header "in0,in1,target0\n" is 16 characters, and the first value follows it.
    EXPECT_EQ(ReadWholeFile(Path("d.csv")).substr(0, 19), "in0,in1,target0\n0.1");

    // With one output per row, the second set holds the outputs as inputs and target minus output
    // as targets: 0.25 - 0.5 for the first row.
    WriteWholeFile(Path("out.dat"), data.ToText(17, {0.5, 0.75}, 1));
    const DataFileSets sets = DataSet::ReadSets(Path("out.dat"), 0, DataFileRole());
    ASSERT_TRUE(sets.first && sets.second);
    EXPECT_EQ(sets.first->InputValues(), x);
    EXPECT_EQ(sets.second->InputValues(), (std::vector<double>{0.5, 0.75}));
    EXPECT_EQ(sets.second->TargetValues(), (std::vector<double>{0.25 - 0.5, 2.0 / 3.0 - 0.75}));

    // Three values under two names do not fill whole rows.
    EXPECT_THROW(CsvText({"a", "b"}, {1, 2, 3}), Error);
    // One output for two rows is refused.
    EXPECT_THROW(data.ToText(17, {0.5}, 1), Error);
    // A name containing a comma is quoted, and an empty name stays an empty field.
    EXPECT_EQ(CsvText({"a,b", ""}, {1, 2}), "\"a,b\",\n1,2\n");
}

// What a reader noticed about the values is said once, for the columns the network receives, and
// no longer once the data are scaled.
TEST_F(ApiTest, ReadingWarningsFollowTheSelectionAndTheScaling) {
    // Column b reaches 90 and the first row's target 2 lies outside [0, 1]; the second target,
    // 0.5, is inside.
    WriteWholeFile(Path("raw.csv"), "a,b,t\n0.5,40,2\n0.25,90,0.5\n");
    DataSet raw = DataSet::Read(Path("raw.csv"), 1, DataFileRole());
    // The option name given here is written into the advice the warning offers.
    const std::vector<std::string> warnings = raw.ReadingWarnings("--scaling");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("(input column 2 reaches 90)"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("give the scaling with --scaling"), std::string::npos);
    EXPECT_NE(warnings[1].find("1 target lies outside [0, 1]"), std::string::npos) << warnings[1];

    DataSet selected = raw;
    // Keeping only column a, which lies within [0, 1], leaves just the target warning.
    selected.SelectInputs({0});
    ASSERT_EQ(selected.ReadingWarnings("--scaling").size(), 1u);

    // After fitting and applying, every value lies in [0, 1], so nothing is left to warn about.
    Scaling::Fit(raw).Apply(raw);
    EXPECT_TRUE(raw.ReadingWarnings("--scaling").empty());
    const double x[] = {90};
    // Rows built from arrays carry no reading warnings, even with an input of 90.
    EXPECT_TRUE(DataSet::FromArrays(1, 1, 0, x, nullptr).ReadingWarnings("").empty());
}

TEST_F(ApiTest, FailuresAreOneErrorOfTheirKind) {
    WriteWholeFile(Path("bad.wgt"), "[FormatVersion = 1.0]\n\n[Nonsense]\n");
    const Network network = Network::Load(kExamples + "/start.wgt");
    // start.wgt takes four inputs, so this two-input set and the seven-value rows below are the
    // wrong width.
    const DataSet twoInputs = DataSet::Load(kData + "/dataset_6rows_2in_1out.dat", 0);
    DataSet selectable = twoInputs;
    // Where file is empty, only the kind and a non-empty message are checked.
    const struct {
        const char* what;
        std::function<void()> call;
        Error::Kind kind;
        std::string file;
        long line;
    } kCases[] = {
        {"missing network", [&] { Network::Load(Path("missing.wgt")); }, Error::Kind::kFile,
         Path("missing.wgt"), 0},
        {"not a network", [&] { Network::Load(Path("bad.wgt")); }, Error::Kind::kFormat,
         Path("bad.wgt"), 3},
        {"data as a network", [&] { Network::Load(kExamples + "/mackey_glass.dat"); },
         Error::Kind::kFormat, kExamples + "/mackey_glass.dat", 4},
        {"missing data", [&] { DataSet::Load(Path("none.csv"), 1); }, Error::Kind::kFile, "", 0},
        {"rows of another width", [&] { network.Predict(std::vector<double>(7)); },
         Error::Kind::kInvalidArgument, "", 0},
        {"data of another width", [&] { network.Evaluate(twoInputs); }, Error::Kind::kData, "", 0},
        {"column outside",
         [&] {
             // The copy has two input columns, indexed 0 and 1, so index 2 lies outside.
             selectable.SelectInputs({0, 2});
         },
         Error::Kind::kData, "", 0},
        {"one function",
         [&] {
             // A single membership function for an input is refused.
             Network::Create(NetworkLayout{{1}, 1, {2}});
         },
         Error::Kind::kInvalidArgument, "", 0},
        {"no rules",
         [&] {
             // A network needs at least one rule.
             Network::Create(NetworkLayout{{2}, 0, {2}});
         },
         Error::Kind::kInvalidArgument, "", 0},
        {"no rows", [&] { DataSet::FromArrays(0, 1, 0, nullptr, nullptr); },
         Error::Kind::kInvalidArgument, "", 0},
    };
    // Every call must throw exactly an Error; anything else escapes the catch and fails the test.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_FALSE(e.message().empty());
            // File and line are compared only for the cases that name a file.
            if (!c.file.empty()) {
                EXPECT_EQ(e.file(), c.file) << e.what();
                EXPECT_EQ(e.line(), c.line) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace ruvo::api_test
