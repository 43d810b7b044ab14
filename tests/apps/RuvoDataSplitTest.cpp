// End-to-end runs of RuvoData split: the files written partition the rows, keep the header and
// the format, are named in pairs, and depend on the seed alone; the mistakes are one message each.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "apps/ProgramChecks.h"
#include "apps/RunProgram.h"

namespace ruvo::ruvo_data_split_test {
namespace {

using testing_support::FileExists;
using testing_support::Lines;
using testing_support::MakeTempFolder;
using testing_support::ProgramResult;
using testing_support::ReadWholeFile;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// The header and the ten rows "k,k/4,k/2" of values written back digit for digit.
const char kHeader[] = "speed,load,risk";
// Each row is written with the stream's default six significant digits, and every k/4 and k/2 fits
// in them. For k = 3 the row is "3,0.75,1.5", and for k = 1 it is "1,0.25,0.5", so a row copied by
// the program compares equal as text. The first field k makes all ten rows distinct.
std::vector<std::string> Rows10() {
    std::vector<std::string> rows;
    for (int k = 0; k < 10; ++k) {
        std::ostringstream row;
        row << k << ',' << k / 4.0 << ',' << k / 2.0;
        rows.push_back(row.str());
    }
    return rows;
}

// Each test gets a fresh folder, named after the test, holding d.csv with the header and the ten
// rows. Run starts RuvoData in that folder, so relative names such as d.csv and the written
// p-test.csv resolve there.
class RuvoDataSplitTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string text = std::string(kHeader) + "\n";
        for (const std::string& row : Rows10()) {
            text += row + "\n";
        }
        WriteWholeFile(dir_ + "/d.csv", text);
    }
    ProgramResult Run(const std::vector<std::string>& args) {
        return RunProgram(RUVODATA_PATH, args, dir_);
    }
    // The data rows of a written CSV file, after checking its header.
    std::vector<std::string> RowsOf(const std::string& name) {
        // A file that was never written reads as an empty string and so as no lines. The early
        // return keeps lines[0] from being read on an empty vector, and the caller's comparison
        // then fails as well.
        std::vector<std::string> lines = Lines(ReadWholeFile(dir_ + "/" + name));
        EXPECT_FALSE(lines.empty());
        if (lines.empty()) {
            return lines;
        }
        EXPECT_EQ(lines[0], kHeader) << name;
        return std::vector<std::string>(lines.begin() + 1, lines.end());
    }

    std::string dir_;
};

TEST_F(RuvoDataSplitTest, ATestFractionWritesATrainingAndATestFile) {
    // A fraction of 0.3 of the ten rows gives the three test rows expected below and seven
    // training rows.
    const ProgramResult r = Run({"split", "d.csv", "--test-fraction=0.3", "--prefix", "p"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const std::vector<std::string> rows = Rows10();
    // Rows 0, 2 and 8 for the default seed 1 (the engine's pinned split), in file order.
    EXPECT_EQ(RowsOf("p-test.csv"), (std::vector<std::string>{rows[0], rows[2], rows[8]}));
    EXPECT_EQ(RowsOf("p-train.csv"), (std::vector<std::string>{rows[1], rows[3], rows[4], rows[5],
                                                               rows[6], rows[7], rows[9]}));
}

TEST_F(RuvoDataSplitTest, FoldsTestEveryRowOnceAndTrainOnTheOthers) {
    const ProgramResult r =
        Run({"split", "d.csv", "--folds", "3", "--seed", "5", "--prefix", "cv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> tested;
    for (const char* k : {"1", "2", "3"}) {
        SCOPED_TRACE(k);
        const std::vector<std::string> test = RowsOf(std::string("cv-fold") + k + "-test.csv");
        std::vector<std::string> both = RowsOf(std::string("cv-fold") + k + "-train.csv");
        // Three folds over ten rows give folds of three or four rows, and only the lower bound is
        // checked here.
        EXPECT_GE(test.size(), 3u);
        EXPECT_EQ(both.size() + test.size(), 10u);
        both.insert(both.end(), test.begin(), test.end());
        // Both lists are sorted before comparing because the split may write rows in another order
        // than the input; the comparison only asks that train and test together hold every row.
        std::sort(both.begin(), both.end());
        std::vector<std::string> all = Rows10();
        std::sort(all.begin(), all.end());
        EXPECT_EQ(both, all);
        tested.insert(tested.end(), test.begin(), test.end());
    }
    std::sort(tested.begin(), tested.end());
    std::vector<std::string> all = Rows10();
    std::sort(all.begin(), all.end());
    // The rows are distinct, so equal sorted lists mean each row was a test row in exactly one
    // fold.
    EXPECT_EQ(tested, all);
    // With three folds the fold numbers have one digit and stop at 3.
    EXPECT_FALSE(FileExists(dir_ + "/cv-fold4-test.csv"));
}

TEST_F(RuvoDataSplitTest, TheSeedAloneDecidesTheFilesAndTheFormatIsKept) {
    ASSERT_EQ(Run({"split", "d.csv", "--folds", "4", "--seed", "9", "--prefix", "a"}).status, 0);
    ASSERT_EQ(Run({"split", "d.csv", "--folds", "4", "--seed", "9", "--prefix", "b"}).status, 0);
    ASSERT_EQ(Run({"split", "d.csv", "--folds", "4", "--seed", "10", "--prefix", "c"}).status, 0);
    EXPECT_EQ(ReadWholeFile(dir_ + "/a-fold2-test.csv"), ReadWholeFile(dir_ + "/b-fold2-test.csv"));
    // A run with seed 10 writes a different second test fold on these rows, while the same seed
    // under another prefix gives the same bytes.
    EXPECT_NE(ReadWholeFile(dir_ + "/a-fold2-test.csv"), ReadWholeFile(dir_ + "/c-fold2-test.csv"));

    // A data-set file gives data-set files, named .dat, with the same rows; fold numbers are
    // padded so that the names sort.
    ASSERT_EQ(Run({"convert", "--outputs", "1", "d.csv", "d.dat"}).status, 0);
    // Ten folds over ten rows leave one row per test file, hence "[Rows = 1]". Numbers up to 10
    // take two digits, so the first fold is "01".
    ASSERT_EQ(Run({"split", "d.dat", "--folds", "10", "--prefix", "x"}).status, 0);
    const std::string test = ReadWholeFile(dir_ + "/x-fold01-test.dat");
    EXPECT_NE(test.find("[Rows = 1]\n[Inputs = 2]\n[ExpectedOutputs = 1]"), std::string::npos)
        << test;
    EXPECT_TRUE(FileExists(dir_ + "/x-fold10-train.dat"));
}

TEST_F(RuvoDataSplitTest, MistakesAreOneMessage) {
    const std::vector<testing_support::UsageErrorCase> kUsage = {
        {{"split", "--folds", "3", "--prefix", "p"}, "RuvoData: needs an input file IN\n"},
        {{"split", "d.csv", "e.csv", "--folds", "3", "--prefix", "p"},
         "RuvoData: unexpected argument e.csv\n"},
        {{"split", "d.csv", "--prefix", "p"},
         "RuvoData: needs one of --test-fraction F and --folds K\n"},
        {{"split", "d.csv", "--folds", "3", "--test-fraction", "0.2", "--prefix", "p"},
         "RuvoData: needs one of --test-fraction F and --folds K\n"},
        {{"split", "d.csv", "--folds", "3"},
         "RuvoData: needs --prefix P, the start of the names written\n"},
        {{"split", "d.csv", "--test-fraction", "1", "--prefix", "p"},
         "RuvoData: --test-fraction: '1' is not a number strictly between 0 and 1\n"},
        {{"split", "d.csv", "--folds", "1", "--prefix", "p"},
         "RuvoData: --folds: '1' is not a number of folds (2 or more)\n"},
        {{"split", "d.csv", "--folds", "2", "--seed", "-1", "--prefix", "p"},
         "RuvoData: --seed: '-1' is not a number from 0 to 4294967295\n"},
        {{"split", "d.csv", "--folds", "2", "--seeds", "1", "--prefix", "p"},
         "RuvoData: unknown option --seeds\n"},
    };
    // The check passed in asserts that no file of prefix p, neither a training file nor a first
    // fold, was left behind.
    testing_support::ExpectUsageErrors(RUVODATA_PATH, "RuvoData split", kUsage, dir_, [&] {
        EXPECT_FALSE(FileExists(dir_ + "/p-train.csv"));
        EXPECT_FALSE(FileExists(dir_ + "/p-fold1-test.csv"));
    });

    const struct {
        std::vector<std::string> args;
        const char* err;
    } kFailures[] = {
        {{"split", "d.csv", "--folds", "11", "--prefix", "p"},
         "RuvoData: --folds is 11 but input file d.csv holds 10 rows\n"},
        {{"split", "d-train.csv", "--test-fraction", "0.5", "--prefix", "d"},
         "RuvoData: d-train.csv (the training file) is the same file as d-train.csv (the input "
         "file)\n"},
    };
    // This file exists so that the second failure case can be checked. Splitting d-train.csv with
    // prefix d would write its training file over its own input, which must be refused.
    WriteWholeFile(dir_ + "/d-train.csv", ReadWholeFile(dir_ + "/d.csv"));
    for (const auto& c : kFailures) {
        SCOPED_TRACE(c.err);
        const ProgramResult r = Run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        // The first case would write this file if it went ahead; the second uses prefix d and is
        // covered by its message alone.
        EXPECT_FALSE(FileExists(dir_ + "/p-fold1-test.csv"));
    }
}

TEST_F(RuvoDataSplitTest, HelpNamesTheOptions) {
    const ProgramResult r = Run({"split", "--help"});
    EXPECT_EQ(r.status, 0);
    // The command's own help starts with its usage line, and the program's top-level help lists
    // the split synopsis with its two alternatives.
    EXPECT_EQ(r.out.rfind("Usage: RuvoData split IN --test-fraction F", 0), 0u) << r.out;
    EXPECT_NE(Run({"--help"}).out.find("RuvoData split IN (--test-fraction F | --folds K)"),
              std::string::npos);
}

}  // namespace
}  // namespace ruvo::ruvo_data_split_test
