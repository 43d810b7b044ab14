// End-to-end runs of TrainRuvo on data-set and network files with values it cannot train on:
// numbers that are not finite, rows of the wrong length, and targets the outputs cannot reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestText.h"
#include "apps/RunProgram.h"

namespace ruvo::bad_values_test {
namespace {

using testing_support::ManyWeightsWarning;
using testing_support::Replace;

using testing_support::FileExists;
using testing_support::MakeTempFolder;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// A fuzzy network with 2 inputs and 1 output.
const std::string kNetwork = std::string(TEST_DATA_DIR) + "/ruvo_2in_3rules.wgt";

// Four rows of two inputs and one target, one row per line; row k stands on line 6 + k.
const char kDataSet[] =
    "[DataSet]\n[Rows = 4]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n[Data]\n"
    "0.1 0.2  0.15\n"
    "0.4 0.8  0.6\n"
    "0.9 0.3  0.6\n"
    "0.0 1.0  0.5\n"
    "[~Data]\n[~DataSet]\n";

// Whether err reports file and line as "file:line:".
bool NamesLine(const std::string& err, const std::string& file, long line) {
    return err.find(file + ":" + std::to_string(line) + ":") != std::string::npos;
}

class BadValuesRunTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteWholeFile(dir_ + "/start.wgt", ReadWholeFile(kNetwork));
        WriteWholeFile(dir_ + "/params.txt",
                       "WeightFile = start.wgt TrainingFile = train.dat Epochs = 3 "
                       "DestinationFile = out.wgt\n");
    }

    ProgramResult Train(const std::string& dataSet) {
        WriteWholeFile(dir_ + "/train.dat", dataSet);
        return RunProgram(TRAINRUVO_PATH, {"params.txt"}, dir_);
    }

    bool Written() const { return FileExists(dir_ + "/out.wgt"); }

    std::string dir_;
};

TEST_F(BadValuesRunTest, NumbersThatAreNotFiniteEndTheRunBeforeTraining) {
    struct Row {
        const char* what;
        std::string file;  // "train.dat" or "start.wgt"
        std::string from;
        std::string to;
        long line;
        const char* message;
    };
    const std::string network = ReadWholeFile(kNetwork);
    const Row kRows[] = {
        {"nan target", "train.dat", "0.8  0.6", "0.8  nan", 7, "number is not finite: nan"},
        {"inf input", "train.dat", "0.9 0.3", "inf 0.3", 8, "number is not finite: inf"},
        {"overflowing input", "train.dat", "0.0 1.0", "0.0 1e400", 9, "number out of range: 1e400"},
        {"nan weight", "start.wgt", "-0.164845728934599 T", "-nan T", 0,
         "number is not finite: -nan"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        long line = row.line;
        if (row.file == "start.wgt") {
            const std::string bad = Replace(network, row.from, row.to);
            WriteWholeFile(dir_ + "/start.wgt", bad);
            line = 1 +
                   static_cast<long>(std::count(bad.begin(), bad.begin() + bad.find(row.to), '\n'));
        } else {
            WriteWholeFile(dir_ + "/start.wgt", network);
        }
        const ProgramResult r =
            Train(row.file == "train.dat" ? Replace(kDataSet, row.from, row.to) : kDataSet);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, std::string(row.message) + "\n");
        EXPECT_TRUE(NamesLine(r.err, row.file, line)) << r.err;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        EXPECT_FALSE(Written());
    }
}

TEST_F(BadValuesRunTest, ShortRowIsNamedBesideTheSpecifiedMessage) {
    const ProgramResult r = Train(Replace(kDataSet, "0.4 0.8  0.6", "0.4  0.6"));
    EXPECT_EQ(r.status, 1);
    // Standard output keeps the reader's own message alone; standard error adds the row.
    EXPECT_EQ(r.out, "Token (number) expected\n");
    EXPECT_TRUE(NamesLine(r.err, "train.dat", 10)) << r.err;
    EXPECT_NE(r.err.find("Token (number) expected (line 7 holds 2 numbers where each row has 3)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(Written());
}

TEST_F(BadValuesRunTest, UnreachableTargetsAreWarnedAboutOnceBeforeTraining) {
    const ProgramResult plain = Train(kDataSet);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string fixture = ManyWeightsWarning("start.wgt", 21, "train.dat", 4);
    EXPECT_EQ(plain.err, fixture);

    const ProgramResult r = Train(Replace(Replace(kDataSet, "0.4 0.8  0.6", "0.4 0.8  1.5"),
                                          "0.0 1.0  0.5", "0.0 1.0  -0.25"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "TrainRuvo: warning: train.dat:7: 2 targets lie outside [0, 1], which the "
              "network's outputs cannot reach\n" +
                  fixture);
    // The run itself is unchanged: three epoch lines, and the network written.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
    EXPECT_EQ(r.out.rfind("1 ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n3 "), std::string::npos) << r.out;
    EXPECT_TRUE(Written());
}

}  // namespace
}  // namespace ruvo::bad_values_test
