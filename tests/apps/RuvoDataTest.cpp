// End-to-end runs of RuvoData: conversions between CSV and the data-set format that give back
// the same bytes, scaling with a fitted or a saved scaling (a constant column, values beyond the
// fitted range), and the refusals and faults, each one message and status 1.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/RunProgram.h"

namespace ruvo::ruvo_data_test {
namespace {

using testing_support::FileExists;
using testing_support::MakeTempFolder;
using testing_support::NextUnit;
using testing_support::Number;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// The folder of fixture files. They are either copied into the test's folder or passed by their
// full path.
const std::string kData = TEST_DATA_DIR;

// rows rows of two inputs and a target in odd units, values that need all 17 digits, as CSV
// with the header a converted file gets.
std::string MakeCsv(int rows) {
    // The fixed seed gives the same text on every call. The two input columns are unit/3e-7, up to
    // about 3.3 million, and the target is in [-250, 750). Number writes 17 digits, so each value
    // reads back to the same double.
    unsigned long long seed = 7;
    std::string text = "in0,in1,target0\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 3; ++c) {
            const double unit = NextUnit(&seed);
            // The first column gets no leading comma.
            text += (c == 0 ? "" : ",") + Number(c == 2 ? 1000.0 * unit - 250.0 : unit / 3e-7);
        }
        text += "\n";
    }
    return text;
}

// Each test runs RuvoData in a fresh folder of its own, and the helpers take names relative to
// that folder.
class RuvoDataTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void Write(const std::string& name, const std::string& text) {
        WriteWholeFile(dir_ + "/" + name, text);
    }
    std::string File(const std::string& name) { return ReadWholeFile(dir_ + "/" + name); }
    bool Exists(const std::string& name) { return FileExists(dir_ + "/" + name); }
    ProgramResult Run(const std::vector<std::string>& args) {
        return RunProgram(RUVODATA_PATH, args, dir_);
    }
    // Runs args, expecting success without any message.
    void RunQuietly(const std::vector<std::string>& args) {
        // Success here means status 0 and nothing at all on either stream.
        const ProgramResult result = Run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "");
    }

    std::string dir_;
};

TEST_F(RuvoDataTest, ConversionsRoundTripExactly) {
    const std::string csv = MakeCsv(20);
    Write("raw.csv", csv);
    // The header in0,in1,target0 is the one a converted file gets, so converting back can
    // reproduce the CSV byte for byte.
    RunQuietly({"convert", "raw.csv", "raw.dat", "--outputs", "1"});
    const std::string bracketed = File("raw.dat");
    EXPECT_EQ(bracketed.substr(0, bracketed.find("[Data]")),
              "[FormatVersion = 1.0]\n\n[DataSet]\n[Rows = 20]\n[Inputs = 2]\n"
              "[ExpectedOutputs = 1]\n[GeneratedOutputs = 0]\n[Error = 0]\n\n");
    // The upper-case .CSV ending still gives the direction from the data-set format to CSV.
    RunQuietly({"convert", "raw.dat", "back.CSV"});
    EXPECT_EQ(File("back.CSV"), csv);
    // The --outputs=1 form, placed before the file names, reads the same as "--outputs 1" after
    // them.
    RunQuietly({"convert", "--outputs=1", "back.CSV", "again.dat"});
    EXPECT_EQ(File("again.dat"), bracketed);
    // The bracketed input may be written any way its reader takes.
    RunQuietly({"convert", kData + "/dataset_2rows_3in_1out.dat", "two.csv"});
    EXPECT_EQ(File("two.csv"), "in0,in1,in2,target0\n0.5,-125,3,1\n-0.5,0.25,7,0\n");
}

TEST_F(RuvoDataTest, FitsAScalingAndAppliesIt) {
    Write("raw.csv", "speed,weight,price\n1,7,100\n3,7,-50\n2,7,25\n");
    // The fit takes each column's minimum and maximum: speed 1 to 3, weight 7 to 7, and price -50
    // to 100. A value v scales to (v - min) / (max - min). For example, speed 2 gives 0.5 and
    // price 25 gives 75/150 = 0.5.
    RunQuietly({"scale", "raw.csv", "scaled.csv", "--fit", "s.txt", "--outputs", "1"});
    EXPECT_EQ(File("s.txt"),
              "# RuvoData scaling\n# the names are those of the fitted CSV file's header\n"
              "# kind minimum maximum name\ninput 1 3 speed\ninput 7 7 weight\n"
              "target -50 100 price\n");
    // The constant column scales to 0.5.
    EXPECT_EQ(File("scaled.csv"), "speed,weight,price\n0,0.5,1\n1,0.5,0\n0.5,0.5,0.5\n");

    // New data: the target count comes from the scaling; values beyond the range are kept.
    Write("new.csv", "4,7,100\n0,8,-50\n");
    // new.csv has no header. With the range speed 1 to 3, speed 4 gives 1.5 and speed 0 gives
    // -0.5. The weight of 8 lies outside [7, 7] and still gives 0.5. These are the three values
    // warned about; the prices 100 and -50 sit on the bounds and are not counted.
    const ProgramResult result = Run({"scale", "new.csv", "new.dat", "--use", "s.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "RuvoData: warning: 3 values lie outside the fitted range\n");
    const std::string text = File("new.dat");
    EXPECT_NE(text.find("[Data]\n1.5 0.5   1 \n-0.5 0.5   0 \n[~Data]"), std::string::npos) << text;
    // The same scaling applied to the fitted data gives the same values, without a warning.
    RunQuietly({"scale", "raw.csv", "again.csv", "--use", "s.txt"});
    // Applying the saved scaling to the data it was fitted on must give the same bytes as the fit
    // itself.
    EXPECT_EQ(File("again.csv"), File("scaled.csv"));
}

// Every case must end with status 1, one message and nothing on stdout. Only usage mistakes add
// the "Try" line; faults in the data or scaling files do not. bad.txt is refused on its third
// line, and /dev/zero never ends.
TEST_F(RuvoDataTest, RefusalsAndFaults) {
    Write("raw.csv", "1,2,3\n4,5,6\n");
    Write("raw.dat", ReadWholeFile(kData + "/dataset_6rows_2in_1out.dat"));
    Write("bad.txt", "# RuvoData scaling\ninput 0 1\ninput 3 2\n");
    Write("wide.txt", "# RuvoData scaling\ninput 0 1\ntarget 0 1\n");
    Write("empty.dat",
          "[DataSet]\n[Rows = 0]\n[Inputs = 1]\n[ExpectedOutputs = 1]\n[Data]\n[~Data]\n"
          "[~DataSet]\n");
    // Appended only to usage mistakes of each command, after the message.
    const std::string tryConvert = "Try 'RuvoData convert --help' for more information.\n";
    const std::string tryScale = "Try 'RuvoData scale --help' for more information.\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } kCases[] = {
        {{},
         "RuvoData: needs a command: convert, scale or split\n"
         "Try 'RuvoData --help' for more information.\n"},
        {{"mix", "a", "b"},
         "RuvoData: unknown command mix (convert, scale or split)\n"
         "Try 'RuvoData --help' for more information.\n"},
        {{"convert", "raw.csv", "out.csv", "--outputs", "1"},
         "RuvoData: exactly one of IN and OUT must end in .csv: it gives the direction of the "
         "conversion\n" +
             tryConvert},
        {{"convert", "raw.dat", "out.dat"},
         "RuvoData: exactly one of IN and OUT must end in .csv: it gives the direction of the "
         "conversion\n" +
             tryConvert},
        {{"convert", "raw.csv", "out.dat"},
         "RuvoData: a CSV file raw.csv needs --outputs K, its target columns\n" + tryConvert},
        {{"convert", "raw.csv", "out.dat", "--outputs", "two"},
         "RuvoData: --outputs: 'two' is not a number of columns\n" + tryConvert},
        {{"convert", "raw.csv"},
         "RuvoData: needs an input file IN and an output file OUT\n" + tryConvert},
        {{"convert", "empty.dat", "out.csv"}, "RuvoData: Input file empty.dat holds no rows\n"},
        {{"scale", "empty.dat", "out.dat", "--use", "wide.txt"},
         "RuvoData: Input file empty.dat holds no rows\n"},
        {{"convert", "raw.dat", "out.csv", "--outputs", "2"},
         "RuvoData: --outputs is 2 but input file raw.dat has 1 target columns\n"},
        {{"convert", kData + "/dataset_labels.dat", "out.csv"},
         "RuvoData: Input file " + kData +
             "/dataset_labels.dat holds label lists; RuvoData takes numeric targets only\n"},
        {{"convert", kData + "/dataset_with_errors.dat", "out.csv"},
         "RuvoData: Input file " + kData +
             "/dataset_with_errors.dat holds generated outputs or errors (a second data set); "
             "RuvoData takes a file of inputs and targets only\n"},
        {{"scale", "raw.csv", "out.csv", "--outputs", "1"},
         "RuvoData: needs one of --fit SCALING and --use SCALING\n" + tryScale},
        {{"scale", "raw.csv", "out.csv", "--fit", "s.txt", "--use", "s.txt"},
         "RuvoData: --fit and --use exclude each other: fit a scaling on IN, or use a saved "
         "one\n" +
             tryScale},
        {{"scale", "raw.csv", "out.csv", "--outputs", "1", "--fit", "a.txt", "--fit=s.txt"},
         "RuvoData: --fit is given more than once\n" + tryScale},
        {{"convert", "--outputs", "1", "raw.csv", "--outputs", "1", "out.dat"},
         "RuvoData: --outputs is given more than once\n" + tryConvert},
        {{"scale", "raw.csv", "out.csv", "--fit", "s.txt"},
         "RuvoData: a CSV file raw.csv needs --outputs K, its target columns\n" + tryScale},
        {{"scale", "raw.csv", "out.csv", "--use", "bad.txt"},
         "RuvoData: bad.txt:3: the minimum 3 exceeds the maximum 2\n"},
        {{"scale", "raw.dat", "out.csv", "--use", "wide.txt"},
         "RuvoData: Scaling file wide.txt has 1 input and 1 target columns but input file "
         "raw.dat has 2 input and 1 target columns\n"},
        {{"scale", "raw.csv", "out.csv", "--use", "/dev/zero"},
         "RuvoData: /dev/zero: too large for a scaling file\n"},
        {{"scale", "raw.csv", "out.csv", "--use", "missing.txt"},
         "RuvoData: Cannot open scaling file missing.txt: No such file or directory (relative "
         "to " +
             dir_ + ")\n"},
    };
    for (const auto& test : kCases) {
        const ProgramResult result = Run(test.args);
        EXPECT_EQ(result.status, 1) << test.err;
        EXPECT_EQ(result.err, test.err);
        EXPECT_EQ(result.out, "");
    }
    // These checks run after all cases. None of the failing runs, including those that name s.txt
    // to fit or use, may leave an output file behind.
    EXPECT_FALSE(Exists("out.csv"));
    EXPECT_FALSE(Exists("out.dat"));
    EXPECT_FALSE(Exists("s.txt"));
}

// Rows of two inputs and a target in their own units, for a network of two inputs and one output.
std::string RawRows(int rows, unsigned long long seed) {
    std::string text = "speed,load,price\n";
    for (int r = 0; r < rows; ++r) {
        const double speed = 10.0 + 40.0 * NextUnit(&seed);
        const double load = -3.0 + 6.0 * NextUnit(&seed);
        text +=
            Number(speed) + "," + Number(load) + "," + Number(100.0 + 20.0 * speed + load) + "\n";
    }
    return text;
}

TEST_F(RuvoDataTest, TrainingWithAScalingEqualsTrainingOnScaledData) {
    // Copied because the training settings name the network relative to the test's folder.
    WriteWholeFile(dir_ + "/start.wgt", ReadWholeFile(kData + "/ruvo_2in_3rules.wgt"));
    Write("train.csv", RawRows(40, 1));
    // The validation rows are training rows and one beyond their range in speed and price.
    Write("check.csv", RawRows(10, 1) + "60,0,1300\n");
    RunQuietly({"scale", "train.csv", "train.dat", "--fit", "s.txt", "--outputs", "1"});
    ProgramResult scaled = Run({"scale", "check.csv", "check.dat", "--use", "s.txt"});
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_EQ(scaled.err, "RuvoData: warning: 2 values lie outside the fitted range\n");
    // Both settings share the network, epochs and rate, so the two runs differ only in their data
    // files and in the Scaling key.
    const std::string common = "WeightFile = start.wgt\nEpochs = 6\nLearningRate = 0.3\n";
    Write("scaled.txt", common +
                            "TrainingFile = train.dat\nValidationFile = check.dat\n"
                            "DestinationFile = scaled.wgt\n");
    Write("raw.txt", common +
                         "TrainingFile = train.csv\nValidationFile = check.csv\n"
                         "Scaling = s.txt\nDestinationFile = raw.wgt\n");
    const ProgramResult fromScaled = RunProgram(TRAINRUVO_PATH, {"scaled.txt"}, dir_);
    const ProgramResult fromRaw = RunProgram(TRAINRUVO_PATH, {"raw.txt"}, dir_);
    ASSERT_EQ(fromScaled.status, 0) << fromScaled.err;
    ASSERT_EQ(fromRaw.status, 0) << fromRaw.err;
    EXPECT_EQ(fromScaled.out.substr(0, 2), "1 ");
    // Equal standard output shows that training on raw CSV through the scaling took the same steps
    // as training on the data scaled beforehand.
    EXPECT_EQ(fromRaw.out, fromScaled.out);
    // The same network, which carries the scaling and names of the data in their own units.
    EXPECT_EQ(File("raw.wgt"),
              "/* carried scaling\n" + File("s.txt") + "*/\n" + File("scaled.wgt"));
    // The targets in their own units lie far outside [0, 1]; what is warned about is the range.
    EXPECT_EQ(fromRaw.err,
              "TrainRuvo: warning: check.csv: 2 values lie outside the fitted range of s.txt\n");

    // Trained again, the carried network takes the data in their own units without the key
    // Scaling, and refuses another scaling.
    Write("again.txt",
          "WeightFile = raw.wgt\nEpochs = 6\nLearningRate = 0.3\n"
          "TrainingFile = train.csv\nDestinationFile = again.wgt\n");
    Write("scaled-again.txt",
          "WeightFile = scaled.wgt\nEpochs = 6\nLearningRate = 0.3\n"
          "TrainingFile = train.dat\nDestinationFile = scaled-again.wgt\n");
    // raw.wgt carries s.txt, so training it on the raw CSV without a Scaling key must match
    // training scaled.wgt on the scaled data.
    const ProgramResult again = RunProgram(TRAINRUVO_PATH, {"again.txt"}, dir_);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, RunProgram(TRAINRUVO_PATH, {"scaled-again.txt"}, dir_).out);
    EXPECT_EQ(File("again.wgt"),
              "/* carried scaling\n" + File("s.txt") + "*/\n" + File("scaled-again.wgt"));
    Write("other.txt", File("s.txt") + "# the same columns, another range\n");
    // The fit writes other.txt anew from check.csv. Its extra row widens the speed and price
    // ranges, so the scaling differs from the one raw.wgt carries.
    RunQuietly({"scale", "check.csv", "check2.dat", "--fit", "other.txt", "--outputs", "1"});
    Write("differs.txt", File("again.txt") + "Scaling = other.txt\n");
    const ProgramResult differs = RunProgram(TRAINRUVO_PATH, {"differs.txt"}, dir_);
    EXPECT_EQ(differs.status, 1);
    EXPECT_EQ(differs.err,
              "TrainRuvo: the scaling file other.txt is not the scaling the network raw.wgt "
              "carries; leave the key Scaling out to use it\n");

    // none.txt does not exist. The message names the folder the relative name was taken from, so
    // the expected text is built from dir_.
    Write("missing.txt", common + "TrainingFile = train.csv\nScaling = none.txt\n");
    const ProgramResult missing = RunProgram(TRAINRUVO_PATH, {"missing.txt"}, dir_);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "TrainRuvo: Cannot open scaling file none.txt: No such file or "
              "directory (relative to " +
                  dir_ + ")\n");
}

// A number printed by RecallRuvo's summary line that starts with label.
double SummaryValue(const std::string& out, const std::string& label) {
    // The label is matched after a newline and before a space, so "max" does not match
    // "max_original". Absent labels give -1. With out "\nrmse 0.1\n" and label "rmse", at is 0 and
    // the text read starts at 0 + 4 + 2, giving 0.1.
    const std::size_t at = out.find("\n" + label + " ");
    return at == std::string::npos ? -1.0 : std::stod(out.substr(at + label.size() + 2));
}

TEST_F(RuvoDataTest, RecallWithAScalingReportsBothUnits) {
    WriteWholeFile(dir_ + "/net.wgt", ReadWholeFile(kData + "/ruvo_2in_3rules.wgt"));
    Write("rows.csv", RawRows(25, 3));
    RunQuietly({"scale", "rows.csv", "rows.dat", "--fit", "s.txt", "--outputs", "1"});
    const ProgramResult plain = RunProgram(RECALLRUVO_PATH, {"net.wgt", "rows.dat"}, dir_);
    const ProgramResult raw = RunProgram(
        RECALLRUVO_PATH, {"--scaling", "s.txt", "-o", "out.csv", "net.wgt", "rows.csv"}, dir_);
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.err, "");
    // The scaled figures first, as on the scaled data; then those in the data's units.
    ASSERT_EQ(raw.out.rfind(plain.out, 0), 0u) << raw.out;
    const std::string scaling = File("s.txt");
    const std::size_t target = scaling.find("target ");
    double min = 0.0;
    double max = 0.0;
    // s.txt holds a single target line here; its minimum and maximum give the width that converts
    // errors back to the data's units.
    ASSERT_EQ(std::sscanf(scaling.c_str() + target, "target %lf %lf", &min, &max), 2);
    for (const char* figure : {"rmse", "mae", "max"}) {
        // The newline is prepended so that a figure on the very first line of the output is also
        // found.
        const double scaledValue = SummaryValue("\n" + raw.out, figure);
        const double original = SummaryValue(raw.out, std::string(figure) + "_original");
        // Errors are differences, so the minimum cancels and only the width scales them. With a
        // width of 150, a scaled rmse of 0.02 becomes 3. The tolerance is relative to the value.
        EXPECT_NEAR(original, scaledValue * (max - min), 1e-5 * original) << figure;
    }
    // The CSV output gets the target and the output in the data's units: the target exactly as
    // read, the output from the scaled one.
    const std::string csv = File("out.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "speed,load,price,price_out,price_original,price_out_original");
    const std::string rows = File("rows.csv");
    const std::string firstRaw = rows.substr(rows.find('\n') + 1);
    const std::string rawTarget = firstRaw.substr(0, firstRaw.find('\n'));
    double scaledOut = 0.0;
    double originalTarget = 0.0;
    double originalOut = 0.0;
    const std::string firstOut = csv.substr(csv.find('\n') + 1);
    // The first three fields are skipped. The next three are read: the scaled output, the target
    // in the data's units, and the output in the data's units.
    ASSERT_EQ(std::sscanf(firstOut.c_str(), "%*[^,],%*[^,],%*[^,],%lf,%lf,%lf", &scaledOut,
                          &originalTarget, &originalOut),
              3);
    // rows.csv was written with Number, so the target printed with 17 digits must match its text
    // in the input exactly.
    EXPECT_EQ(Number(originalTarget), rawTarget.substr(rawTarget.rfind(',') + 1));
    // Exact equality holds only if the program computes this same expression, min plus the scaled
    // output times the width, from the same doubles.
    EXPECT_EQ(originalOut, min + scaledOut * (max - min));

    // The scaling must have the network's outputs as its targets.
    Write("two.txt", "# RuvoData scaling\ninput 0 1\ninput 0 1\ntarget 0 1\ntarget 0 1\n");
    const ProgramResult wrong =
        RunProgram(RECALLRUVO_PATH, {"--scaling", "two.txt", "net.wgt", "rows.csv"}, dir_);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err,
              "RecallRuvo: Scaling file two.txt has 2 target columns but the network has 1 "
              "outputs\n");
}

// A scaling fitted on a CSV header holds the data's names; data with a header must list them in
// the same order, in every program that applies the scaling.
TEST_F(RuvoDataTest, HeaderNamesMustMatchTheScalings) {
    WriteWholeFile(dir_ + "/net.wgt", ReadWholeFile(kData + "/ruvo_2in_3rules.wgt"));
    Write("rows.csv", RawRows(25, 3));
    RunQuietly({"scale", "rows.csv", "rows.dat", "--fit", "s.txt", "--outputs", "1"});
    // The files differ from the fitted header in one way each: the target is first, the inputs are
    // swapped, the target is missing, there is an extra column, or there is no header. The last
    // one has only numbers, so there are no names to compare.
    Write("target-first.csv", "price,speed,load\n100,1,2\n");
    Write("swapped.csv", "load,speed,price\n1,2,100\n");
    Write("inputs.csv", "speed,load\n1,2\n");
    Write("extra.csv", "speed,load,price,note\n1,2,100,3\n");
    Write("anonymous.csv", "1,2,100\n");
    // TrainRuvo reads the same header check through its settings file, with the Scaling key
    // applied to the training file.
    Write("p.txt",
          "WeightFile = net.wgt\nTrainingFile = target-first.csv\nScaling = s.txt\n"
          "Epochs = 1\n");
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string err;  // empty: the run succeeds
    } kCases[] = {
        {RUVODATA_PATH,
         {"scale", "target-first.csv", "o.csv", "--use", "s.txt"},
         "RuvoData: target-first.csv: column 1 is 'price' in the header but 'speed' in the "
         "scaling file s.txt\n"},
        {RECALLRUVO_PATH,
         {"--scaling", "s.txt", "net.wgt", "swapped.csv"},
         "RecallRuvo: swapped.csv: column 1 is 'load' in the header but 'speed' in the scaling "
         "file s.txt\n"},
        {TRAINRUVO_PATH,
         {"p.txt"},
         "TrainRuvo: target-first.csv: column 1 is 'price' in the header but 'speed' in the "
         "scaling file s.txt\n"},
        {RECALLRUVO_PATH,
         {"--scaling", "s.txt", "net.wgt", "inputs.csv"},
         "RecallRuvo: inputs.csv holds the input columns of the scaling file s.txt but not its "
         "target 'price'; for new data without targets, use --no-targets\n"},
        {RUVODATA_PATH,
         {"scale", "inputs.csv", "o.csv", "--use", "s.txt"},
         "RuvoData: inputs.csv holds the input columns of the scaling file s.txt but not its "
         "target 'price'; for new data without targets, use --outputs 0\n"},
        {RUVODATA_PATH,
         {"scale", "extra.csv", "o.csv", "--use", "s.txt"},
         "RuvoData: extra.csv: the header has 4 columns but the scaling file s.txt names 3\n"},
        // What does fit: the same names, new data without targets, and data without a header.
        {RECALLRUVO_PATH, {"--scaling", "s.txt", "--no-targets", "net.wgt", "inputs.csv"}, ""},
        {RUVODATA_PATH, {"scale", "rows.csv", "o.csv", "--use", "s.txt"}, ""},
        {RUVODATA_PATH, {"scale", "anonymous.csv", "o.csv", "--use", "s.txt"}, ""},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.err);
        const ProgramResult result = RunProgram(test.program, test.args, dir_);
        // An empty message means the run must succeed, and its stderr is not checked.
        EXPECT_EQ(result.status, test.err.empty() ? 0 : 1);
        if (!test.err.empty()) {
            EXPECT_EQ(result.err, test.err);
        }
    }

    // A scaling written before names were recorded, or fitted without a header, compares nothing;
    // so does a header's name written as the scaling file would hold it.
    const std::string withNames = File("s.txt");
    const std::string line = "# the names are those of the fitted CSV file's header\n";
    ASSERT_NE(withNames.find(line), std::string::npos);
    // old.txt is s.txt without the marker line. The names still stand on the column lines, yet the
    // header in the wrong order is accepted, so the names are compared only when the marker is
    // present.
    Write("old.txt", withNames.substr(0, withNames.find(line)) +
                         withNames.substr(withNames.find(line) + line.size()));
    EXPECT_EQ(Run({"scale", "target-first.csv", "o.csv", "--use", "old.txt"}).status, 0);
    // Fitting on a data-set file needs no --outputs, because the file gives its target count, and
    // it records no names.
    RunQuietly({"scale", "rows.dat", "o.csv", "--fit", "plain.txt"});
    EXPECT_EQ(File("plain.txt").find(line), std::string::npos);
    EXPECT_EQ(Run({"scale", "target-first.csv", "o.csv", "--use", "plain.txt"}).status, 0);

    // A byte-order mark before the first line is not part of it.
    Write("bom.txt", "\xEF\xBB\xBF" + withNames);
    RunQuietly({"scale", "rows.csv", "ref.csv", "--use", "s.txt"});
    RunQuietly({"scale", "rows.csv", "bom.csv", "--use", "bom.txt"});
    // The scaling read through the marked file must give the same bytes as through s.txt.
    EXPECT_EQ(File("bom.csv"), File("ref.csv"));
}

TEST_F(RuvoDataTest, EveryCommandHasItsHelp) {
    const struct {
        std::vector<std::string> args;
        const char* start;
    } kCases[] = {{{"--help"}, "Usage: RuvoData convert [options] IN OUT\n       RuvoData scale"},
                  {{"convert", "--help"}, "Usage: RuvoData convert [options] IN OUT\n\n"},
                  {{"scale", "-h"}, "Usage: RuvoData scale [options] IN OUT --fit SCALING\n"}};
    for (const auto& test : kCases) {
        const ProgramResult result = Run(test.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind(test.start, 0), 0u) << result.out;
    }
}

}  // namespace
}  // namespace ruvo::ruvo_data_test
