// End-to-end runs of TrainRuvo and RecallRuvo on CSV data: the same rows in CSV and in the
// bracketed format train to the same epoch lines and the same network, byte for byte; RecallRuvo
// takes the header's names into its CSV output and reads every column as an input with
// --no-targets; a fault in a CSV file is reported with file, line and column.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/RunProgram.h"

namespace ruvo::csv_data_test {
namespace {

using testing_support::MakeTempFolder;
using testing_support::NextUnit;
using testing_support::Number;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::ShellQuote;
using testing_support::WriteWholeFile;

// Folder of the test data, given by the build as TEST_DATA_DIR.
const std::string kData = TEST_DATA_DIR;

using Rows = std::vector<std::vector<double>>;

// Rows of three columns with values that need all 17 digits: two in [0, 1] and a target.
Rows MakeRows(int count, unsigned long long seed) {
    // Values are drawn from the seed in turn, so a seed always gives the same rows; the third
    // value of each row is the target.
    Rows rows;
    for (int r = 0; r < count; ++r) {
        std::vector<double> row;
        for (int c = 0; c < 3; ++c) {
            row.push_back(NextUnit(&seed));
        }
        rows.push_back(row);
    }
    return rows;
}

std::string Bracketed(const Rows& rows, int inputs) {
    // The header's counts come from the rows, and the last value of every row is the single
    // target.
    std::string text = "[DataSet]\n[Rows = " + std::to_string(rows.size()) +
                       "]\n[Inputs = " + std::to_string(inputs) +
                       "]\n[ExpectedOutputs = 1]\n[Data]\n";
    for (const std::vector<double>& row : rows) {
        for (double value : row) {
            // Every value is followed by a blank, so each line ends in one.
            text += Number(value) + " ";
        }
        text += "\n";
    }
    return text + "[~Data]\n[~DataSet]\n";
}

std::string Csv(const Rows& rows, const std::string& header) {
    // An empty header means no header line. Lines end in CR LF and fields are separated by ';',
    // unlike the programs' own CSV output.
    std::string text = header.empty() ? "" : header + "\r\n";
    for (const std::vector<double>& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            text += (c == 0 ? "" : ";") + Number(row[c]);
        }
        text += "\r\n";
    }
    return text;
}

class CsvDataTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteWholeFile(dir_ + "/start.wgt", ReadWholeFile(kData + "/ruvo_2in_3rules.wgt"));
    }

    void Write(const std::string& name, const std::string& text) {
        WriteWholeFile(dir_ + "/" + name, text);
    }
    std::string File(const std::string& name) { return ReadWholeFile(dir_ + "/" + name); }
    ProgramResult Train(const std::string& params) {
        Write("params.txt", params);
        return RunProgram(TRAINRUVO_PATH, {"params.txt"}, dir_);
    }
    ProgramResult Recall(const std::vector<std::string>& args) {
        return RunProgram(RECALLRUVO_PATH, args, dir_);
    }

    std::string dir_;
};

TEST_F(CsvDataTest, TrainsAsFromTheBracketedFormat) {
    // Different seeds keep the validation rows distinct from the training rows.
    const Rows training = MakeRows(30, 1);
    const Rows validation = MakeRows(10, 2);
    // Two inputs and the target; then three inputs of which the feature selection takes two.
    const struct {
        const char* name;
        int inputs;
        std::string features;
        std::vector<std::size_t> columns;  // of the generated rows, in the file's order
    } kLayouts[] = {{"two inputs", 2, "", {0, 1, 2}},
                    {"features among three", 3, "#Features = 2\nFeatures = 2 0\n", {1, 0, 2, 2}}};
    for (const auto& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        // Reorders each row into the file's columns for the current layout.
        const auto pick = [&](const Rows& rows) {
            Rows picked;
            for (const std::vector<double>& row : rows) {
                std::vector<double> values;
                for (std::size_t c : layout.columns) {
                    values.push_back(row[c]);
                }
                picked.push_back(values);
            }
            return picked;
        };
        Write("train.dat", Bracketed(pick(training), layout.inputs));
        Write("check.dat", Bracketed(pick(validation), layout.inputs));
        // The training CSV has no header line, but the check CSV has one, so both kinds of first
        // line are read.
        Write("train.csv", "\xEF\xBB\xBF" + Csv(pick(training), ""));
        Write("check.csv", Csv(pick(validation), layout.inputs == 2 ? "u;v;w" : "a;b;c;t"));
        // The layout's feature keys, empty for two inputs, go into both parameter files alike.
        const std::string common = "WeightFile = start.wgt\nLearningRate = 0.5\nEpochs = 6\n" +
                                   layout.features + "DestinationFile = ";
        const ProgramResult fromDat = Train(common +
                                            "dat.wgt\nTrainingFile = train.dat\n"
                                            "ValidationFile = check.dat\n");
        const ProgramResult fromCsv = Train(common +
                                            "csv.wgt\nTrainingFile = train.csv\n"
                                            "ValidationFile = check.csv\n");
        ASSERT_EQ(fromDat.status, 0) << fromDat.err;
        ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
        // Standard output, standard error and the written network must all match the bracketed
        // run.
        EXPECT_EQ(fromCsv.out, fromDat.out);
        EXPECT_EQ(fromCsv.err, fromDat.err);
        EXPECT_EQ(File("csv.wgt"), File("dat.wgt"));
        // The equality would also hold if neither run had written anything, so the file must not
        // be empty.
        EXPECT_FALSE(File("csv.wgt").empty());
    }
}

TEST_F(CsvDataTest, ReportsACsvFaultWithFileLineAndColumn) {
    const struct {
        std::string text;
        std::string message;
    } kCases[] = {
        {"x,y,t\n0.1,0.2,0.3\n0.4,,0.5\n", "train.csv:3:2: read as CSV: empty cell"},
        {"0.1,0.2\n", "Training file train.csv has 1 input columns but the network has 2 inputs"},
        {"x,y,t\n", "train.csv: read as CSV: the file holds a header line but no data rows"},
        {"x,y,t\r0.1,0.2,0.3\r\r0.4,,0.5\r", "train.csv:4:2: read as CSV: empty cell"},
        {"0.1 0.2 0.3\n",
         "train.csv:1:1: read as CSV: \"0.1 0.2 0.3\" holds numbers separated by blanks: fields "
         "must be separated by ',', ';' or a tab"},
    };
    // Each case overwrites train.csv and runs one epoch; the message must be exactly "TrainRuvo: "
    // and the case's text.
    for (const auto& c : kCases) {
        Write("train.csv", c.text);
        const ProgramResult r =
            Train("WeightFile = start.wgt\nTrainingFile = train.csv\nEpochs = 1\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "TrainRuvo: " + c.message + "\n");
    }
}

TEST_F(CsvDataTest, RecallNamesItsColumnsAfterTheHeader) {
    const Rows rows = MakeRows(5, 3);
    Write("data.dat", Bracketed(rows, 2));
    // One name holds the separator and one holds doubled quotes; the last column, the target,
    // carries the quoted name.
    Write("data.csv", Csv(rows, "speed;\"load; peak\";\"risk \"\"x\"\"\""));
    const ProgramResult fromDat = Recall({"-o", "dat.csv", "start.wgt", "data.dat"});
    const ProgramResult fromCsv = Recall({"-o", "csv.csv", "start.wgt", "data.csv"});
    ASSERT_EQ(fromDat.status, 0) << fromDat.err;
    ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
    EXPECT_EQ(fromCsv.out, fromDat.out);
    const std::string dat = File("dat.csv");
    const std::string csv = File("csv.csv");
    // Without a header the bracketed data get the names in0, in1, target0 and out0.
    EXPECT_EQ(dat.substr(0, dat.find('\n')), "in0,in1,target0,out0");
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "speed,\"load; peak\",\"risk \"\"x\"\"\",\"risk \"\"x\"\"_out\"");
    // Apart from the header, both files hold the same values.
    EXPECT_EQ(csv.substr(csv.find('\n')), dat.substr(dat.find('\n')));

    // The selected columns keep their names, in the order of the selection.
    Write("three.csv", "a,b,c,t\n0.1,0.2,0.3,0.4\n");
    ASSERT_EQ(Recall({"--features", "2,0", "-o", "sel.csv", "start.wgt", "three.csv"}).status, 0);
    const std::string selected = File("sel.csv");
    // The selection 2,0 names the inputs c, then a, and the target keeps its name t.
    EXPECT_EQ(selected.substr(0, selected.find('\n')), "c,a,t,t_out");
}

TEST_F(CsvDataTest, RecallWithoutTargetsReadsEveryColumnAsAnInput) {
    Write("new.csv", "x,y\n0.1,0.2\n0.3,0.4\n0.5,0.6\n");
    const ProgramResult r = Recall({"--no-targets", "-o", "out.csv", "start.wgt", "new.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Without targets the summary is the count of rows alone.
    EXPECT_EQ(r.out, "rows 3\n");
    const std::string out = File("out.csv");
    EXPECT_EQ(out.substr(0, out.find('\n')), "x,y,out0");

    // Without the option the last column is the target, and one input is too few.
    const ProgramResult targeted = Recall({"start.wgt", "new.csv"});
    EXPECT_EQ(targeted.status, 1);
    EXPECT_EQ(targeted.err,
              "RecallRuvo: Data file new.csv has 1 input columns but the network has 2 inputs\n");
}

// The start of a pipe or FIFO cannot be looked at and read again: CSV arriving through one is
// refused with the reason, as a bracketed file through one always was; a redirected regular file
// is a regular file.
TEST_F(CsvDataTest, CsvDataThroughAPipeIsRefusedWithTheReason) {
    Write("d.csv", "x,y,t\n0.1,0.2,0.3\n0.4,0.5,0.6\n");
    Write("late.csv", "\n\n0.1,0.2,0.3\n");
    Write("d.dat", Bracketed(MakeRows(2, 4), 2));
    // TrainRuvo reads its training rows from standard input, which each case fills with a pipe.
    Write("params.txt", "WeightFile = start.wgt\nTrainingFile = /dev/stdin\nEpochs = 1\n");
    const std::string refused =
        "the data start as CSV, and CSV data must be a regular file, not a pipe or device; save "
        "them to a file first";
    // The quoted program path and its network; each case adds the data file's name.
    const std::string recall = ShellQuote(RECALLRUVO_PATH) + " start.wgt ";
    const struct {
        const char* what;
        std::string command;  // run in the test's folder
        int status;
        std::string out;
        std::string err;
    } kCases[] = {
        {"a FIFO", "mkfifo ff && (timeout 20 sh -c 'cat d.csv > ff' &) && " + recall + "ff", 1,
         refused + "\n", "RecallRuvo: ff:1: " + refused + "\n"},
        {"a pipe through a program", "cat d.csv | " + recall + "/dev/stdin", 1, refused + "\n",
         "RecallRuvo: /dev/stdin:1: " + refused + "\n"},
        {"the line of the first field", "cat late.csv | " + recall + "/dev/stdin", 1,
         refused + "\n", "RecallRuvo: /dev/stdin:3: " + refused + "\n"},
        {"the training file", "cat d.csv | " + ShellQuote(TRAINRUVO_PATH) + " params.txt", 1,
         refused + "\n", "TrainRuvo: /dev/stdin:1: " + refused + "\n"},
        {"bracketed data as before", "cat d.dat | " + recall + "/dev/stdin", 1,
         "Data set file size unknown\n", "RecallRuvo: /dev/stdin:5: Data set file size unknown\n"},
        {"a redirected regular file", recall + "/dev/stdin < d.csv", 0, "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // std::system runs the case through the shell in the test's folder, with both output
        // streams captured in files.
        const std::string command =
            "cd " + ShellQuote(dir_) + " && " + c.command + " > stdout.txt 2> stderr.txt";
        const int raw = std::system(command.c_str());
        // A program killed by a signal gives no exit status to compare.
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), c.status);
        if (c.status == 0) {
            // On success only the start of standard output is compared: the first line, "rows 2".
            EXPECT_EQ(File("stdout.txt").substr(0, 7), "rows 2\n");
        } else {
            EXPECT_EQ(File("stdout.txt"), c.out);
        }
        EXPECT_EQ(File("stderr.txt"), c.err);
    }
}

// Without a scaling, a data set whose inputs look unscaled gets one warning; the example's check
// rows, scaled with the training rows' range, hold a few values just outside [0, 1] and get none
// (their two targets outside keep their warning), and the same rows in their own units get it.
TEST_F(CsvDataTest, DataThatLookUnscaledGetAWarning) {
    const std::string examples = kData + "/../../examples";
    // Copies of the five example files, each with the prefix mg_.
    for (const char* name : {"start.wgt", "mackey_glass.dat", "mackey_glass_check.dat",
                             "mackey_glass_raw.csv", "mackey_glass_raw_check.csv"}) {
        Write(std::string("mg_") + name, ReadWholeFile(examples + "/" + name));
    }
    // s.txt is the scaling fitted on the raw training rows, for the case that recalls the raw
    // check rows with it.
    ASSERT_EQ(RunProgram(RUVODATA_PATH,
                         {"scale", "mg_mackey_glass_raw.csv", "scaled.csv", "--fit", "s.txt",
                          "--outputs", "1"},
                         dir_)
                  .status,
              0);
    // The column id holds 1001 and 1002; all other values lie within [0, 1].
    Write("id.csv", "a,id,b,t\n0.5,1001,0.25,0.5\n0.75,1002,0.5,0.5\n");
    Write("raw.dat",
          "[DataSet][Rows = 3][Inputs = 2][ExpectedOutputs = 1]\n[Data]\n0.5 0.5 0.5\n"
          "0.25 /* a row may span lines */\n-3 0.5\n0.5 0.5 0.5\n[~Data][~DataSet]\n");
    // RecallRuvo's end of the unscaled warning; TrainRuvo's names the key Scaling instead.
    const std::string recallUnscaled =
        "; the data look unscaled: give the scaling with --scaling\n";
    const std::string checkTargets =
        "mg_mackey_glass_check.dat:445: 2 targets lie outside [0, 1], which the network's outputs "
        "cannot reach\n";
    // One epoch into o.wgt; each TrainRuvo case adds its network and data.
    const std::string trainBase = "LearningRate = 0.5\nEpochs = 1\nDestinationFile = o.wgt\n";
    const struct {
        const char* what;
        // An empty argument list marks a TrainRuvo case, run with params.
        std::vector<std::string> recall;  // RecallRuvo's arguments; TrainRuvo's parameters else
        std::string params;
        std::string err;
    } kCases[] = {
        {"the example's check rows",
         {"mg_start.wgt", "mg_mackey_glass_check.dat"},
         "",
         "RecallRuvo: warning: " + checkTargets},
        {"the example's training run",
         {},
         "WeightFile = mg_start.wgt\nTrainingFile = mg_mackey_glass.dat\n"
         "ValidationFile = mg_mackey_glass_check.dat\n",
         "TrainRuvo: warning: " + checkTargets},
        {"raw check rows",
         {"mg_start.wgt", "mg_mackey_glass_raw_check.csv"},
         "",
         "RecallRuvo: warning: mg_mackey_glass_raw_check.csv:2: 914 input values lie outside "
         "[0, 1] (input column 1 reaches 1.31826)" +
             recallUnscaled +
             "RecallRuvo: warning: mg_mackey_glass_raw_check.csv:24: 230 targets lie outside "
             "[0, 1], which the network's outputs cannot reach\n"},
        {"raw training rows",
         {},
         "WeightFile = mg_start.wgt\nTrainingFile = mg_mackey_glass_raw.csv\n",
         "TrainRuvo: warning: mg_mackey_glass_raw.csv:2: 928 input values lie outside [0, 1] "
         "(input column 1 reaches 1.31664); the data look unscaled: give the scaling with the key "
         "Scaling\n"
         "TrainRuvo: warning: mg_mackey_glass_raw.csv:2: 231 targets lie outside [0, 1], which "
         "the network's outputs cannot reach\n"},
        {"raw check rows with their scaling",
         {"--scaling", "s.txt", "mg_start.wgt", "mg_mackey_glass_raw_check.csv"},
         "",
         "RecallRuvo: warning: mg_mackey_glass_raw_check.csv: 10 values lie outside the fitted "
         "range of s.txt\n"},
        {"an unscaled column not selected", {"--features", "0,2", "start.wgt", "id.csv"}, "", ""},
        {"an unscaled column selected",
         {"--features", "0,1", "start.wgt", "id.csv"},
         "",
         "RecallRuvo: warning: id.csv:2: 2 input values lie outside [0, 1] (input column 2 "
         "reaches 1002)" +
             recallUnscaled},
        {"a bracketed file: the value's own line",
         {"start.wgt", "raw.dat"},
         "",
         "RecallRuvo: warning: raw.dat:5: 1 input value lies outside [0, 1] (input column 2 "
         "reaches -3)" +
             recallUnscaled},
    };
    // Each case must succeed and give exactly its warnings on standard error, or none.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const ProgramResult r = c.recall.empty() ? Train(trainBase + c.params) : Recall(c.recall);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
}  // namespace ruvo::csv_data_test
