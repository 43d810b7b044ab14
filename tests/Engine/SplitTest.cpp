// Seeded splits of rows: they partition the rows, a seed gives the same split every time (and on
// every machine: one split is pinned), and the data sets of the parts hold those rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ruvo/ruvo.h"

namespace ruvo::split_test {
namespace {

// Checks that train and test are ascending, disjoint and together 0 ... rows - 1.
void ExpectPartition(const RowSplit& split, int rows) {
    EXPECT_TRUE(std::is_sorted(split.train.begin(), split.train.end()));
    EXPECT_TRUE(std::is_sorted(split.test.begin(), split.test.end()));
    // Joining both lists, sorting them and comparing with 0 … rows - 1 catches a row in both lists
    // (a duplicate), a missing row and an out-of-range row at once.
    std::vector<int> all = split.train;
    all.insert(all.end(), split.test.begin(), split.test.end());
    std::sort(all.begin(), all.end());
    std::vector<int> expected(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        expected[static_cast<std::size_t>(r)] = r;
    }
    EXPECT_EQ(all, expected);
}

TEST(SplitTest, ATrainingAndTestSplitPartitionsTheRows) {
    const struct {
        int rows;
        double fraction;
        std::size_t test;
    } kCases[] = {{10, 0.2, 2}, {10, 0.25, 3}, {7, 0.5, 4},
                  {2, 0.01, 1}, {2, 0.99, 1},  {500, 0.3, 150}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.fraction));
        const RowSplit split = SplitRows(c.rows, c.fraction, 1);
        EXPECT_EQ(split.test.size(), c.test);
        ExpectPartition(split, c.rows);
    }
}

TEST(SplitTest, FoldsTestEveryRowOnceAndTrainOnTheRest) {
    // 23 is not a multiple of any of these counts, so the fold sizes must differ by one. For
    // example, 5 folds give test sets of 4 or 5 rows.
    for (const int folds : {2, 3, 5, 10}) {
        SCOPED_TRACE(folds);
        const int rows = 23;
        const std::vector<RowSplit> splits = FoldRows(rows, folds, 7);
        ASSERT_EQ(splits.size(), static_cast<std::size_t>(folds));
        std::vector<int> tested(rows, 0);
        for (const RowSplit& split : splits) {
            ExpectPartition(split, rows);
            EXPECT_GE(split.test.size(), static_cast<std::size_t>(rows / folds));
            EXPECT_LE(split.test.size(), static_cast<std::size_t>(rows / folds + 1));
            for (int r : split.test) {
                ++tested[static_cast<std::size_t>(r)];
            }
        }
        // A count of exactly one for every row means the folds' test sets cover all rows without
        // overlap.
        EXPECT_EQ(tested, std::vector<int>(rows, 1));
    }
}

TEST(SplitTest, TheSeedDecidesTheSplit) {
    // The same seed gives the same rows; seeds 3 and 4 must give different ones for these sizes.
    EXPECT_EQ(SplitRows(100, 0.2, 3).test, SplitRows(100, 0.2, 3).test);
    EXPECT_NE(SplitRows(100, 0.2, 3).test, SplitRows(100, 0.2, 4).test);
    EXPECT_EQ(FoldRows(100, 5, 3)[2].test, FoldRows(100, 5, 3)[2].test);
    EXPECT_NE(FoldRows(100, 5, 3)[2].test, FoldRows(100, 5, 4)[2].test);
    // The shuffle is the library's own: these rows on every machine and standard library.
    EXPECT_EQ(SplitRows(10, 0.3, 1).test, (std::vector<int>{0, 2, 8}));
}

TEST(SplitTest, BadSplitsAreRefused) {
    const struct {
        const char* what;
        int rows;
        double fraction;
        int folds;
    } kCases[] = {
        {"one row", 1, 0.5, 0},          {"a fraction of 0", 10, 0.0, 0},
        {"a fraction of 1", 10, 1.0, 0}, {"a fraction that is not a number", 10, 0.0 / 0.0, 0},
        {"one fold", 10, 0.0, 1},        {"more folds than rows", 10, 0.0, 11},
    };
    // A folds value of 0 marks a SplitRows case. 0.0 / 0.0 is NaN, which must be refused like 0
    // and 1. Only Error is caught, so any other exception fails the test as uncaught.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        try {
            if (c.folds != 0) {
                FoldRows(c.rows, c.folds, 1);
            } else {
                SplitRows(c.rows, c.fraction, 1);
            }
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::kInvalidArgument);
        }
    }
}

TEST(SplitTest, SelectedRowsKeepTheirValuesAndWriteBackExactly) {
    const std::vector<double> x = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const std::vector<double> y = {1.0 / 3.0, 0.5, 0.75};
    // Three rows, two inputs and one target each.
    const DataSet data = DataSet::FromArrays(3, 2, 1, x.data(), y.data());
    // The rows come out in the order asked for, row 2 before row 0, as the expected values show.
    const DataSet picked = SelectRows(data, {2, 0});
    EXPECT_EQ(picked.Rows(), 2);
    EXPECT_EQ(picked.InputValues(), (std::vector<double>{0.5, 0.6, 0.1, 0.2}));
    EXPECT_EQ(picked.TargetValues(), (std::vector<double>{0.75, 1.0 / 3.0}));
    // The CSV writes 17 significant digits so each double reads back exactly; this is why 0.6
    // prints as 0.59999999999999998.
    EXPECT_EQ(picked.ToCsv(),
              "in0,in1,target0\n0.5,0.59999999999999998,0.75\n"
              "0.10000000000000001,0.20000000000000001,0.33333333333333331\n");
    EXPECT_NE(picked.ToText(17).find("[Rows = 2]"), std::string::npos);
    // An empty row list and row 3, past the last row 2, are both refused.
    for (const std::vector<int>& rows : {std::vector<int>{}, std::vector<int>{3}}) {
        EXPECT_THROW(SelectRows(data, rows), Error);
    }
}

}  // namespace
}  // namespace ruvo::split_test
