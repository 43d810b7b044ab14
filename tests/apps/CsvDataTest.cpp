// End-to-end runs of TrainRuvo and RecallRuvo on CSV data: the same rows in CSV and in the
// bracketed format train to the same epoch lines and the same network, byte for byte; RecallRuvo
// takes the header's names into its CSV output and reads every column as an input with
// --no-targets; a fault in a CSV file is reported with file, line and column.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/RunProgram.h"

namespace ruvo::csv_data_test {
namespace {

using testing_support::MakeTempFolder;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

const std::string kData = TEST_DATA_DIR;

using Rows = std::vector<std::vector<double>>;

// Rows of three columns with values that need all 17 digits: two in [0, 1] and a target.
Rows MakeRows(int count, unsigned long long seed) {
    Rows rows;
    for (int r = 0; r < count; ++r) {
        std::vector<double> row;
        for (int c = 0; c < 3; ++c) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            row.push_back(static_cast<double>(seed >> 11) * 0x1.0p-53);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string Bracketed(const Rows& rows, int inputs) {
    std::string text = "[DataSet]\n[Rows = " + std::to_string(rows.size()) +
                       "]\n[Inputs = " + std::to_string(inputs) +
                       "]\n[ExpectedOutputs = 1]\n[Data]\n";
    for (const std::vector<double>& row : rows) {
        for (double value : row) {
            text += Number(value) + " ";
        }
        text += "\n";
    }
    return text + "[~Data]\n[~DataSet]\n";
}

std::string Csv(const Rows& rows, const std::string& header) {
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
        Write("train.csv", "\xEF\xBB\xBF" + Csv(pick(training), ""));
        Write("check.csv", Csv(pick(validation), layout.inputs == 2 ? "u;v;w" : "a;b;c;t"));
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
        EXPECT_EQ(fromCsv.out, fromDat.out);
        EXPECT_EQ(fromCsv.err, fromDat.err);
        EXPECT_EQ(File("csv.wgt"), File("dat.wgt"));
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
    };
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
    Write("data.csv", Csv(rows, "speed;\"load; peak\";\"risk \"\"x\"\"\""));
    const ProgramResult fromDat = Recall({"-o", "dat.csv", "start.wgt", "data.dat"});
    const ProgramResult fromCsv = Recall({"-o", "csv.csv", "start.wgt", "data.csv"});
    ASSERT_EQ(fromDat.status, 0) << fromDat.err;
    ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
    EXPECT_EQ(fromCsv.out, fromDat.out);
    const std::string dat = File("dat.csv");
    const std::string csv = File("csv.csv");
    EXPECT_EQ(dat.substr(0, dat.find('\n')), "in0,in1,target0,out0");
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "speed,\"load; peak\",\"risk \"\"x\"\"\",\"risk \"\"x\"\"_out\"");
    EXPECT_EQ(csv.substr(csv.find('\n')), dat.substr(dat.find('\n')));

    // The selected columns keep their names, in the order of the selection.
    Write("three.csv", "a,b,c,t\n0.1,0.2,0.3,0.4\n");
    ASSERT_EQ(Recall({"--features", "2,0", "-o", "sel.csv", "start.wgt", "three.csv"}).status, 0);
    const std::string selected = File("sel.csv");
    EXPECT_EQ(selected.substr(0, selected.find('\n')), "c,a,t,t_out");
}

TEST_F(CsvDataTest, RecallWithoutTargetsReadsEveryColumnAsAnInput) {
    Write("new.csv", "x,y\n0.1,0.2\n0.3,0.4\n0.5,0.6\n");
    const ProgramResult r = Recall({"--no-targets", "-o", "out.csv", "start.wgt", "new.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "rows 3\n");
    const std::string out = File("out.csv");
    EXPECT_EQ(out.substr(0, out.find('\n')), "x,y,out0");

    // Without the option the last column is the target, and one input is too few.
    const ProgramResult targeted = Recall({"start.wgt", "new.csv"});
    EXPECT_EQ(targeted.status, 1);
    EXPECT_EQ(targeted.err,
              "RecallRuvo: Data file new.csv has 1 input columns but the network has 2 inputs\n");
}

}  // namespace
}  // namespace ruvo::csv_data_test
