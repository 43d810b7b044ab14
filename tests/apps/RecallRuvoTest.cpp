// End-to-end runs of RecallRuvo on small fixtures: the summary against a training run's epoch
// error, the output files read back, and the failures.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "Engine/Loading.h"
#include "FileHandler/Filer.h"
#include "FileHandler/ParseTools.h"
#include "Ruvo/TRuvo.h"
#include "TestText.h"
#include "apps/ProgramChecks.h"
#include "apps/RunProgram.h"

namespace ruvo::recall_ruvo_test {
namespace {

using testing_support::DataSetText;
using testing_support::FileExists;
using testing_support::Lines;
using testing_support::MakeTempFolder;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

using Rows = std::vector<std::vector<double>>;

// Rows of three input columns (the network's inputs are columns 0 and 2 where it has two) and two
// target columns, the second only for the two-output network.
const Rows kAllColumns = {{0.1, 0.9, 0.2, 0.15, 0.7},  {0.4, 0.1, 0.8, 0.6, 0.3},
                          {0.9, 0.5, 0.3, 0.6, 0.55},  {0.0, 0.3, 1.0, 0.5, 0.1},
                          {0.7, 0.7, 0.6, 0.65, 0.45}, {0.2, 0.2, 0.4, 0.3, 0.95}};

// The columns of kAllColumns given, in that order.
Rows Columns(const std::vector<std::size_t>& columns) {
    // Each row takes the listed columns in the order given, so Columns({2, 0, 3}) turns the first
    // row into {0.2, 0.1, 0.15}.
    Rows rows;
    for (const std::vector<double>& row : kAllColumns) {
        std::vector<double> picked;
        for (std::size_t c : columns) {
            picked.push_back(row[c]);
        }
        rows.push_back(picked);
    }
    return rows;
}

// The values of a CSV line.
std::vector<std::string> Fields(const std::string& line) {
    // getline keeps empty fields between commas, but a trailing comma gives no last field; quoting
    // is not handled.
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

// Each test gets its own folder with two networks and four data sets, and every program runs
// inside it, so relative names resolve there.
class RecallRuvoTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the test, so no two tests share files.
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        // 2 inputs, 3 rules, 1 output: the shipped fixture; the same with 2 outputs, by
        // CreateRuvo.
        WriteWholeFile(dir_ + "/one.wgt",
                       ReadWholeFile(std::string(TEST_DATA_DIR) + "/ruvo_2in_3rules.wgt"));
        // two.wgt is built by running CreateRuvo with 2 inputs, 3 rules and 2 outputs; if that run
        // fails, the ASSERT ends the test in SetUp.
        ProgramResult created =
            RunProgram(CREATERUVO_PATH,
                       {"--inputs", "2", "--input-mfs", "2", "--rules", "3", "--outputs", "2",
                        "--output-mfs", "3", "--output", "two.wgt"},
                       dir_);
        ASSERT_EQ(created.status, 0) << created.err;
        // one.dat has inputs from columns 0 and 2 with target 3; two.dat adds target 4; wide.dat
        // keeps column 1 as a third input, which one.wgt only accepts through --features;
        // inputs.dat has no targets.
        WriteWholeFile(dir_ + "/one.dat", DataSetText(Columns({0, 2, 3}), 2, 1));
        WriteWholeFile(dir_ + "/two.dat", DataSetText(Columns({0, 2, 3, 4}), 2, 2));
        WriteWholeFile(dir_ + "/wide.dat", DataSetText(Columns({0, 1, 2, 3}), 3, 1));
        WriteWholeFile(dir_ + "/inputs.dat", DataSetText(Columns({0, 2}), 2, 0));
    }

    ProgramResult Recall(const std::vector<std::string>& args) {
        return RunProgram(RECALLRUVO_PATH, args, dir_);
    }

    // The first epoch's line of a batch training run from network on data.
    std::string BatchEpochOne(const std::string& network,
                              const std::string& data,
                              const std::string& extra) {
        // A single batch epoch of TrainRuvo from the same network and data, with extra adding a
        // feature selection or a thread count; the whole standard output is returned, so callers
        // assume it is just the epoch line.
        WriteWholeFile(dir_ + "/params.txt", "WeightFile = " + network + " TrainingFile = " + data +
                                                 " Epochs = 1 Batch = true " + extra +
                                                 " DestinationFile = trained.wgt");
        ProgramResult r = RunProgram(TRAINRUVO_PATH, {"params.txt"}, dir_);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    // The outputs of network for the rows of data, recalled in this process.
    std::vector<double> Outputs(const std::string& network, const std::string& data) {
        // The reference outputs come from the library in this process, not from RecallRuvo, and
        // are kept row by row, so row i's output k sits at i * outputs + k.
        std::unique_ptr<TRuvo> net = LoadRuvoNetwork(dir_ + "/" + network);
        std::unique_ptr<Data> set =
            LoadDataSet(dir_ + "/" + data, kTrainingSetRole, NetworkOutputs(*net));
        const int outputs = net->layers[net->outLayer]->numNeurons;
        std::vector<double> result;
        // One buffer sized to the output layer is reused for every row before its values are
        // appended.
        std::vector<double> recalled(static_cast<std::size_t>(outputs));
        for (int row = 0; row < set->MbrNdxRows; ++row) {
            net->Recall(set->InputRow(row), recalled.data());
            result.insert(result.end(), recalled.begin(), recalled.end());
        }
        return result;
    }

    std::string dir_;
};

// The summary's rmse is the first epoch's error of a batch run from the same network, as printed,
// on one thread or several.
TEST_F(RecallRuvoTest, RmseIsTheFirstBatchEpochsError) {
    struct Row {
        std::string network;
        std::string data;
        std::string features;  // for RecallRuvo
        std::string params;    // the same selection for TrainRuvo
    };
    // The features field and the params field pick the same columns 0 and 2 of wide.dat, so both
    // programs see the rows of one.dat.
    const Row kCases[] = {
        {"one.wgt", "one.dat", "", ""},
        {"two.wgt", "two.dat", "", ""},
        {"one.wgt", "wide.dat", "0,2", "#Features = 2 Features = 0 2"},
        // Threaded epochs sum the errors in row order too, whatever the blocks.
        {"two.wgt", "two.dat", "", "Threads = 2"},
        {"one.wgt", "one.dat", "", "Threads = 4"},
        {"one.wgt", "wide.dat", "0,2", "#Features = 2 Features = 0 2 Threads = 9"},
    };
    for (const Row& row : kCases) {
        SCOPED_TRACE(row.network + " " + row.data);
        std::vector<std::string> args;
        if (!row.features.empty()) {
            args = {"--features", row.features};
        }
        args.push_back(row.network);
        args.push_back(row.data);
        ProgramResult r = Recall(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], "rows 6");
        // Dropping "rmse " and putting the epoch number first turns a summary line such as "rmse
        // 0.0123" into "1 0.0123\n", which must equal TrainRuvo's epoch line exactly.
        EXPECT_EQ("1 " + lines[1].substr(5) + "\n",
                  BatchEpochOne(row.network, row.data, row.params));
        EXPECT_EQ(lines[1].rfind("rmse ", 0), 0u);
    }
}

// Every figure is printed as an epoch error is (a single-precision value with %g); a network with
// several outputs adds one line per output.
TEST_F(RecallRuvoTest, SummaryLines) {
    // A figure counts as printed when it equals its float value written with %g: "0.1" passes, but
    // "0.100000" fails because %g drops trailing zeros, and "0.1234567" fails because %g keeps six
    // significant digits.
    const auto printed = [](const std::string& number) {
        char text[32];
        std::snprintf(text, sizeof text, "%g",
                      static_cast<double>(std::strtof(number.c_str(), nullptr)));
        return number == text;
    };
    ProgramResult one = Recall({"one.wgt", "one.dat"});
    ASSERT_EQ(one.status, 0) << one.err;
    const std::vector<std::string> lines = Lines(one.out);
    // A single output gives exactly rows, rmse, mae and max.
    ASSERT_EQ(lines.size(), 4u);
    const char* const kNames[] = {"rows ", "rmse ", "mae ", "max "};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].rfind(kNames[i], 0), 0u) << lines[i];
        EXPECT_TRUE(printed(lines[i].substr(std::string(kNames[i]).size()))) << lines[i];
    }

    ProgramResult two = Recall({"two.wgt", "two.dat"});
    ASSERT_EQ(two.status, 0) << two.err;
    const std::vector<std::string> twoLines = Lines(two.out);
    // Two outputs add one line each after the four summary lines, six lines in all.
    ASSERT_EQ(twoLines.size(), 6u);
    for (std::size_t k = 0; k < 2; ++k) {
        // Each per-output line reads as eight words: "output", its index, then rmse, mae and max
        // each followed by its figure.
        std::istringstream line(twoLines[4 + k]);
        std::string word[8];
        for (std::string& w : word) {
            line >> w;
        }
        EXPECT_EQ(word[0] + " " + word[1] + " " + word[2] + " " + word[4] + " " + word[6],
                  "output " + std::to_string(k) + " rmse mae max");
        EXPECT_TRUE(printed(word[3]) && printed(word[5]) && printed(word[7])) << twoLines[4 + k];
    }

    // Without targets there is nothing to measure, so only the row count is printed.
    ProgramResult none = Recall({"one.wgt", "inputs.dat"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "rows 6\n");
}

// A CSV file holds the inputs as delivered, the targets and the outputs, each reading back to the
// same double.
TEST_F(RecallRuvoTest, CsvOutputReadsBackToTheSameDoubles) {
    struct Row {
        std::vector<std::string> args;
        std::string file;
        std::string header;
        Rows inputsAndTargets;
        std::string network;
        std::string data;  // the rows as the network receives them
    };
    // delivered.dat holds wide.dat's columns 2 and 0 as inputs with target 3, the rows the network
    // gets under --features=2,0, so the in-process reference outputs for that case come from it.
    WriteWholeFile(dir_ + "/delivered.dat", DataSetText(Columns({2, 0, 3}), 2, 1));
    const Row kCases[] = {
        {{"-o", "out.csv", "one.wgt", "one.dat"},
         "out.csv",
         "in0,in1,target0,out0",
         Columns({0, 2, 3}),
         "one.wgt",
         "one.dat"},
        {{"--output=out.CSV", "two.wgt", "two.dat"},
         "out.CSV",
         "in0,in1,target0,target1,out0,out1",
         Columns({0, 2, 3, 4}),
         "two.wgt",
         "two.dat"},
        {{"--features=2,0", "--output", "out.csv", "one.wgt", "wide.dat"},
         "out.csv",
         "in0,in1,target0,out0",
         Columns({2, 0, 3}),
         "one.wgt",
         "delivered.dat"},
        {{"--output", "out.csv", "one.wgt", "inputs.dat"},
         "out.csv",
         "in0,in1,out0",
         Columns({0, 2}),
         "one.wgt",
         "inputs.dat"},
    };
    for (const Row& row : kCases) {
        SCOPED_TRACE(row.header);
        const std::string file = dir_ + "/" + row.file;
        // Removing the file first means a case that writes nothing cannot pass on a file left by
        // the previous case.
        std::remove(file.c_str());
        ProgramResult r = Recall(row.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = Lines(ReadWholeFile(file));
        // A header line and one line for each of the six rows.
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], row.header);
        const std::vector<double> outputs = Outputs(row.network, row.data);
        // outputs holds the outputs of all six rows, so dividing by 6 gives the outputs per row.
        const std::size_t numOutputs = outputs.size() / 6;
        for (std::size_t i = 0; i < 6; ++i) {
            const std::vector<std::string> fields = Fields(lines[i + 1]);
            const std::vector<double>& given = row.inputsAndTargets[i];
            ASSERT_EQ(fields.size(), given.size() + numOutputs) << lines[i + 1];
            for (std::size_t c = 0; c < fields.size(); ++c) {
                // Fields before given.size() are the delivered inputs and targets, and the rest
                // are outputs: in the two-output case, field 5 of row i is outputs[i * 2 + 1].
                const double expected =
                    c < given.size() ? given[c] : outputs[i * numOutputs + c - given.size()];
                // The comparison is exact, so the CSV must carry enough digits for each double to
                // read back unchanged.
                EXPECT_EQ(std::strtod(fields[c].c_str(), nullptr), expected) << fields[c];
            }
        }
    }
}

// Any other name gives a data-set file: the rows, the outputs as generated outputs and
// target - output as errors, which the reader takes back.
TEST_F(RecallRuvoTest, DataSetOutputReadsBackWithTheOutputs) {
    struct Row {
        std::string data;
        Rows inputsAndTargets;
        int targets;
    };
    const Row kCases[] = {{"two.dat", Columns({0, 2, 3, 4}), 2},
                          {"inputs.dat", Columns({0, 2}), 0}};
    for (const Row& row : kCases) {
        SCOPED_TRACE(row.data);
        // two.wgt is used for both data sets, so the file always has two generated outputs, with
        // error columns only when the data has targets.
        ProgramResult r = Recall({"--output", "out.dat", "two.wgt", row.data});
        ASSERT_EQ(r.status, 0) << r.err;
        // ReadDataSet hands back two Data objects through raw pointers; they are put into
        // unique_ptr right away so that a failed ASSERT still frees them.
        FileTools tools;
        Data* rawFirst = nullptr;
        Data* rawSecond = nullptr;
        ASSERT_EQ(ReadDataSet(tools, (dir_ + "/out.dat").c_str(), &rawFirst, &rawSecond), kFilerOk);
        std::unique_ptr<Data> first(rawFirst);
        std::unique_ptr<Data> second(rawSecond);
        ASSERT_TRUE(first && second);
        ASSERT_EQ(first->MbrNdxRows, 6);
        ASSERT_EQ(first->MbrNdxInputs, 2);
        ASSERT_EQ(first->MbrNdxOutputs, row.targets);
        // The second set holds the two outputs as its inputs and one error column per target, none
        // for inputs.dat.
        ASSERT_EQ(second->MbrNdxInputs, 2);
        ASSERT_EQ(second->MbrNdxOutputs, row.targets);
        const std::vector<double> outputs = Outputs("two.wgt", row.data);
        for (int i = 0; i < 6; ++i) {
            const std::vector<double>& given = row.inputsAndTargets[static_cast<std::size_t>(i)];
            for (int c = 0; c < 2 + row.targets; ++c) {
                // In the first set, columns 0 and 1 are inputs and the rest come from its output
                // rows, all compared exactly with the delivered values.
                const double value = c < 2 ? first->InputRow(i)[c] : first->OutputRow(i)[c - 2];
                EXPECT_EQ(value, given[static_cast<std::size_t>(c)]);
            }
            for (int k = 0; k < 2; ++k) {
                const double output = outputs[static_cast<std::size_t>(i * 2 + k)];
                // The format writes 15 significant digits.
                EXPECT_NEAR(second->InputRow(i)[k], output, 1e-14);
                if (row.targets > 0) {
                    EXPECT_NEAR(second->OutputRow(i)[k],
                                given[static_cast<std::size_t>(2 + k)] - output, 1e-14);
                }
            }
        }
        // The written file is a data set RecallRuvo takes again, with the same figures.
        ProgramResult again = Recall({"two.wgt", "out.dat"});
        // The same standard output shows that writing the file prints nothing more and that the
        // extra sections of out.dat leave the figures unchanged.
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, r.out);
    }
}

TEST_F(RecallRuvoTest, HelpAndVersion) {
    // Help comes after a network name, so it is answered even on a command line that is otherwise
    // incomplete.
    testing_support::ExpectHelpAndVersion(RECALLRUVO_PATH, "RecallRuvo", {"one.wgt"},
                                          "Usage: RecallRuvo [options] NETWORK DATA\n", dir_);
}

// A mistake on the command line is one line and a pointer to the help.
TEST_F(RecallRuvoTest, InvalidCommandLinesAreOneLineAndAPointerToHelp) {
    // Each message ends in "\n" because ExpectUsageErrors appends the help pointer straight after
    // it; a number too large for a column is reported like a word that is not a number.
    const std::vector<testing_support::UsageErrorCase> kCases = {
        {{}, "RecallRuvo: needs a network file and a data file\n"},
        {{"one.wgt"}, "RecallRuvo: needs a network file and a data file\n"},
        {{"one.wgt", "one.dat", "more.dat"}, "RecallRuvo: unexpected argument more.dat\n"},
        {{"--bogus", "one.wgt", "one.dat"}, "RecallRuvo: unknown option --bogus\n"},
        {{"-x", "one.wgt", "one.dat"}, "RecallRuvo: unknown option -x\n"},
        {{"one.wgt", "one.dat", "--output"}, "RecallRuvo: --output needs a value\n"},
        {{"--output=", "one.wgt", "one.dat"}, "RecallRuvo: --output needs a value\n"},
        {{"--features", "0,x", "one.wgt", "wide.dat"},
         "RecallRuvo: --features: 'x' is not a column number\n"},
        {{"--features", "0,,2", "one.wgt", "wide.dat"},
         "RecallRuvo: --features: '' is not a column number\n"},
        {{"--features", "99999999999", "one.wgt", "wide.dat"},
         "RecallRuvo: --features: '99999999999' is not a column number\n"},
        {{"-o", "a.csv", "--output=b.csv", "one.wgt", "one.dat"},
         "RecallRuvo: --output is given more than once\n"},
        {{"--no-targets", "--no-targets", "one.wgt", "one.dat"},
         "RecallRuvo: --no-targets is given more than once\n"},
        {{"--no-targets=1", "one.wgt", "one.dat"}, "RecallRuvo: --no-targets takes no value\n"},
    };
    testing_support::ExpectUsageErrors(RECALLRUVO_PATH, "RecallRuvo", kCases, dir_);
    // After "--" every argument is a file name.
    WriteWholeFile(dir_ + "/-n.wgt", ReadWholeFile(dir_ + "/one.wgt"));
    ProgramResult dashed = Recall({"--", "-n.wgt", "one.dat"});
    EXPECT_EQ(dashed.status, 0) << dashed.err;
}

// Files that cannot be read or do not fit: a clear message, status 1, no output file.
TEST_F(RecallRuvoTest, UnusableFilesAreReported) {
    // System errors end by naming the folder; canonical resolves symbolic links in the temporary
    // path so that it matches the folder the program reports.
    const std::string here = " (relative to " + std::filesystem::canonical(dir_).string() + ")";
    // A well-formed network file of another type: it loads, but fails the check for a six-layer
    // fuzzy network.
    WriteWholeFile(dir_ + "/connected.wgt",
                   "[NeuralNetwork]\n[NetworkType = Connected]\n[NetworkInformation]\n"
                   "[NumberOfLayers = 2]\n[InputLayer = 0]\n[~NetworkInformation]\n"
                   "[Layer = 0]\n[LayerType = Input]\n[NumberOfNeurons = 2]\n"
                   "[ActivationFunction = linear]\n[~Layer]\n[Layer = 1]\n[LayerType = Simple]\n"
                   "[NumberOfNeurons = 1]\n[ActivationFunction = sigmoid]\n[~Layer]\n"
                   "[~NeuralNetwork]\n");
    // results.dat has only generated outputs and no input set; empty.dat has zero rows; broken.dat
    // stops inside its data section without the closing tags.
    WriteWholeFile(dir_ + "/results.dat",
                   "[DataSet]\n[Rows = 1]\n[GeneratedOutputs = 1]\n[Data]\n0.5\n[~Data]\n"
                   "[~DataSet]\n");
    WriteWholeFile(dir_ + "/empty.dat", DataSetText({}, 2, 1));
    WriteWholeFile(dir_ + "/broken.dat", "[DataSet]\n[Rows = 1]\n[Inputs = 2]\n[Data]\n0.5\n");
    struct Row {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // out holds what the program prints on standard output before failing, for example "Error on
    // File Open" from the network loader, alongside the single line on standard error.
    const Row kTable[] = {
        {{"absent.wgt", "one.dat"},
         "Error on File Open\n",
         "RecallRuvo: absent.wgt: No such file or directory" + here + "\n"},
        {{".", "one.dat"}, "Error on File Open\n", "RecallRuvo: .: Is a directory" + here + "\n"},
        {{"one.wgt", "absent.dat"},
         "",
         "RecallRuvo: Cannot open data file absent.dat: No such file or directory" + here + "\n"},
        {{"one.wgt", "."}, "", "RecallRuvo: Cannot open data file .: Is a directory" + here + "\n"},
        {{"connected.wgt", "one.dat"},
         "",
         "RecallRuvo: The network in connected.wgt is not a six-layer fuzzy (RUVO) network\n"},
        {{"one.dat", "one.dat"},
         "[NEURALNETWORK] expected\n",
         "RecallRuvo: one.dat:1: [NEURALNETWORK] expected\n"},
        {{"one.wgt", "results.dat"},
         "",
         "RecallRuvo: Data file results.dat holds no input data set\n"},
        {{"one.wgt", "empty.dat"}, "", "RecallRuvo: Data file empty.dat holds no rows\n"},
        {{"one.wgt", "wide.dat"},
         "",
         "RecallRuvo: Data file wide.dat has 3 input columns but the network has 2 inputs\n"},
        {{"one.wgt", "two.dat"},
         "",
         "RecallRuvo: Data file two.dat has 2 output columns but the network has 1 outputs\n"},
        {{"--features", "0", "one.wgt", "wide.dat"},
         "",
         "RecallRuvo: --features lists 1 columns but the network has 2 inputs\n"},
        {{"--features", "0,3", "one.wgt", "wide.dat"},
         "",
         "RecallRuvo: Feature column 3 is outside the 3 input columns of wide.dat\n"},
        {{"--features", "-1,0", "one.wgt", "wide.dat"},
         "",
         "RecallRuvo: Feature column -1 is outside the 3 input columns of wide.dat\n"},
        {{"-o", "missing/out.csv", "one.wgt", "one.dat"},
         "",
         "RecallRuvo: Cannot create missing/out.csv: No such file or directory" + here + "\n"},
        {{"-o", ".", "one.wgt", "one.dat"},
         "",
         "RecallRuvo: Cannot replace .: Is a directory" + here + "\n"},
        // Every output centre at 2: the recall stops at the first row, as training does.
        {{"-o", "out.csv", std::string(TEST_DATA_DIR) + "/ruvo_output_centres_2.wgt", "one.dat"},
         "2\n",
         "Defuzzified output 0 is 2, outside [0, 1]: condition (ActActivation >= 0) && "
         "(ActActivation <= 1) violated\n"},
    };
    for (const Row& row : kTable) {
        SCOPED_TRACE(row.err);
        ProgramResult r = Recall(row.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        // No failing case may leave a CSV behind, including the last one, whose recall starts and
        // then stops at the first row.
        EXPECT_FALSE(FileExists(dir_ + "/out.csv"));
    }
    // A file error inside the data set names its line; a place even root cannot write is refused
    // before the recall, with the system's reason.
    ProgramResult broken = Recall({"one.wgt", "broken.dat"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.rfind("RecallRuvo: broken.dat:", 0), 0u) << broken.err;
    // /proc refuses new files, and the reason text varies between systems, so only the message's
    // beginning is compared.
    ProgramResult proc = Recall({"-o", "/proc/out.csv", "one.wgt", "one.dat"});
    EXPECT_EQ(proc.status, 1);
    EXPECT_EQ(proc.out, "");
    EXPECT_EQ(proc.err.rfind("RecallRuvo: Cannot create /proc/out.csv: ", 0), 0u) << proc.err;
    EXPECT_FALSE(FileExists("/proc/out.csv"));
}

}  // namespace
}  // namespace ruvo::recall_ruvo_test
