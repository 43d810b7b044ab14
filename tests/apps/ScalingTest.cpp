// The scaling of data-set columns to [0, 1]: fitting, the scaling file written and read back
// exactly, a constant column, values beyond the fitted range, and the file's faults reported
// with file and line.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "Engine/Scaling.h"
#include "apps/Report.h"

namespace ruvo::scaling_test {
namespace {

// A data set of rows, each of inputs input values followed by its targets.
std::unique_ptr<Data> MakeSet(int inputs,
                              int targets,
                              const std::vector<std::vector<double>>& rows) {
    auto set = std::make_unique<Data>(static_cast<int>(rows.size()), inputs, targets, false);
    for (const std::vector<double>& row : rows) {
        set->AppendRow(row.data(), row.data() + inputs, nullptr);
    }
    return set;
}

// Column 0 spans [1, 3], so its 2.0 scales to (2 - 1) / (3 - 1) = 0.5. Column 1 is constant at 7
// and scales to 0.5. The target spans [-50, 100], so 25 scales to (25 + 50) / 150 = 0.5.
TEST(ScalingTest, FitsEveryColumnAndScalesToTheUnitInterval) {
    std::unique_ptr<Data> set =
        MakeSet(2, 1, {{1.0, 7.0, 100.0}, {3.0, 7.0, -50.0}, {2.0, 7.0, 25.0}});
    const Scaling scaling = FitScaling(*set, {"a", "b c", "price"});
    ASSERT_EQ(scaling.columns.size(), 3u);
    EXPECT_EQ(scaling.Inputs(), 2);
    EXPECT_EQ(scaling.Targets(), 1);
    EXPECT_EQ(scaling.columns[0].min, 1.0);
    EXPECT_EQ(scaling.columns[0].max, 3.0);
    EXPECT_EQ(scaling.columns[2].min, -50.0);
    EXPECT_EQ(scaling.columns[2].max, 100.0);
    EXPECT_TRUE(scaling.columns[2].target);

    // ScaleDataSet scales the set in place and returns how many values fall outside the fitted
    // range; every value here was fitted, so the count is 0.
    EXPECT_EQ(ScaleDataSet(scaling, set.get(), "data.csv"), 0);
    const double expected[3][3] = {{0.0, 0.5, 1.0}, {1.0, 0.5, 0.0}, {0.5, 0.5, 0.5}};
    for (int row = 0; row < 3; ++row) {
        for (int c = 0; c < 2; ++c) {
            double value = 0.0;
            set->GetInputDatum(row, c, &value);
            EXPECT_EQ(value, expected[row][c]) << row << " " << c;
        }
        double target = 0.0;
        set->GetOutputDatum(row, 0, &target);
        EXPECT_EQ(target, expected[row][2]) << row;
    }
    // The constant column scales to 0.5 and back to its value, whatever the output.
    EXPECT_EQ(UnscaleValue(scaling.columns[1], 0.9), 7.0);
    // Unscaling runs the other way: -50 + 0.5 * 150 = 25.
    EXPECT_EQ(UnscaleValue(scaling.columns[2], 0.5), 25.0);
}

TEST(ScalingTest, ColumnsWithoutNamesAreNamedByTheirRole) {
    std::unique_ptr<Data> set = MakeSet(2, 1, {{1.0, 2.0, 3.0}});
    // With no names given, each column is named by its role and its index within that role, so
    // inputs count from in0 and targets from target0.
    const Scaling scaling = FitScaling(*set, {});
    EXPECT_EQ(scaling.columns[0].name, "in0");
    EXPECT_EQ(scaling.columns[1].name, "in1");
    EXPECT_EQ(scaling.columns[2].name, "target0");
}

TEST(ScalingTest, CountsAndKeepsValuesOutsideTheFittedRange) {
    std::unique_ptr<Data> fitted = MakeSet(1, 1, {{0.0, 10.0}, {4.0, 20.0}});
    const Scaling scaling = FitScaling(*fitted, {});
    std::unique_ptr<Data> fresh = MakeSet(1, 1, {{-4.0, 15.0}, {4.0, 30.0}, {8.0, 10.0}});
    // The input is fitted to [0, 4] and the target to [10, 20]. Three values fall outside: -4
    // scales to -1, 30 scales to (30 - 10) / 10 = 2, and 8 scales to 2. None is clamped. The value
    // 4 scales to 1 and counts as inside.
    EXPECT_EQ(ScaleDataSet(scaling, fresh.get(), "data.csv"), 3);
    double value = 0.0;
    fresh->GetInputDatum(0, 0, &value);
    EXPECT_EQ(value, -1.0);
    fresh->GetOutputDatum(1, 0, &value);
    EXPECT_EQ(value, 2.0);
    // Data without targets scales its inputs only.
    std::unique_ptr<Data> inputsOnly = MakeSet(1, 0, {{2.0}, {5.0}});
    // The fitted scaling has a target, but this set has none. Its input 2 scales to 0.5, and 5
    // scales to 1.25, which is the one value outside.
    EXPECT_EQ(ScaleDataSet(scaling, inputsOnly.get(), "data.csv"), 1);
    inputsOnly->GetInputDatum(0, 0, &value);
    EXPECT_EQ(value, 0.5);
    // The message switches between singular and plural by the count.
    EXPECT_EQ(DescribeOutsideRange(1), "1 value lies outside the fitted range");
    EXPECT_EQ(DescribeOutsideRange(3), "3 values lie outside the fitted range");
}

TEST(ScalingTest, TheFileReadsBackExactly) {
    // Each value needs all 17 significant digits to survive a round trip through text. These
    // include a near-denormal, a value near the top of the double range, and two neighbouring
    // doubles.
    std::unique_ptr<Data> set = MakeSet(
        2, 1, {{0.1, 1.0 / 3.0, -2e-300}, {5e300, std::nextafter(1.0 / 3.0, 1.0), 2.0 / 3.0}});
    const Scaling scaling = FitScaling(*set, {"length", "  two words ", "y"});
    const std::string text = ScalingText(scaling);
    EXPECT_EQ(text.substr(0, text.find('\n')), "# RuvoData scaling");
    // Limits are written with 17 significant digits, so 0.1 appears as 0.10000000000000001.
    EXPECT_NE(text.find("\ninput 0.10000000000000001 5.0000000000000003e+300 length\n"),
              std::string::npos)
        << text;
    const Scaling back = ParseScaling(text, "s.txt");
    ASSERT_EQ(back.columns.size(), scaling.columns.size());
    for (std::size_t c = 0; c < back.columns.size(); ++c) {
        EXPECT_EQ(back.columns[c].min, scaling.columns[c].min);
        EXPECT_EQ(back.columns[c].max, scaling.columns[c].max);
        EXPECT_EQ(back.columns[c].target, scaling.columns[c].target);
    }
    // Spaces around a name are dropped when the file is parsed; spaces inside the name are kept.
    EXPECT_EQ(back.columns[1].name, "two words");
    // Writing the parsed scaling again gives back the same text.
    EXPECT_EQ(ScalingText(back), text);
}

TEST(ScalingTest, ReadsCommentsBlankLinesAndNamelessColumns) {
    // The parser accepts CRLF line ends, tabs, leading whitespace, blank lines and comment lines.
    // A column without a name gets an empty name, a name may hold spaces, and a minimum equal to
    // its maximum is accepted.
    const Scaling scaling = ParseScaling(
        "# RuvoData scaling\r\n\n# a comment\r\n  input\t-1  1\r\n\ttarget 2 2 the price\n",
        "s.txt");
    ASSERT_EQ(scaling.columns.size(), 2u);
    EXPECT_EQ(scaling.columns[0].name, "");
    EXPECT_EQ(scaling.columns[0].min, -1.0);
    EXPECT_EQ(scaling.columns[1].name, "the price");
    EXPECT_TRUE(scaling.columns[1].target);
}

TEST(ScalingTest, FaultsNameFileAndLine) {
    // Line numbers count blank and comment lines. A missing column list is reported at the last
    // line, and a mismatch in the class count at the line that introduces the classes.
    const struct {
        const char* text;
        const char* message;
    } kCases[] = {
        {"", "s.txt:1: not a scaling file: its first line must be '# RuvoData scaling'"},
        {"input 0 1\n", "s.txt:1: not a scaling file: its first line must be '# RuvoData scaling'"},
        {"# RuvoData scaling\n# nothing\n", "s.txt:2: the scaling file lists no columns"},
        {"# RuvoData scaling\ncolumn 0 1 x\n",
         "s.txt:2: expected 'input MIN MAX NAME' or 'target MIN MAX NAME', found 'column'"},
        {"# RuvoData scaling\ninput 0\n",
         "s.txt:2: expected 'input MIN MAX NAME': the minimum or maximum is missing"},
        {"# RuvoData scaling\n\ntarget 0 1e999\n", "s.txt:3: '1e999' is not a finite number"},
        {"# RuvoData scaling\ninput nan 1\n", "s.txt:2: 'nan' is not a finite number"},
        {"# RuvoData scaling\ninput 0,5 1\n", "s.txt:2: '0,5' is not a finite number"},
        {"# RuvoData scaling\ninput 2 1\n", "s.txt:2: the minimum 2 exceeds the maximum 1"},
        {"# RuvoData scaling\ntarget 0 1\ninput 0 1\n",
         "s.txt:3: an input column follows the target columns"},
        {"# RuvoData scaling\n# the targets indicate these classes, one per target column:\n"
         "# class a\ninput 0 1\ntarget 0 1\ntarget 0 1\n",
         "s.txt:2: the scaling file lists 1 class but has 2 target columns"},
        {"# RuvoData scaling\n# the targets indicate these classes, one per target column:\n"
         "# class a\n# class  a \n",
         "s.txt:4: the class 'a' is listed twice"},
        {"# RuvoData scaling\n# the targets indicate these classes, one per target column:\n"
         "# class\n",
         "s.txt:3: a class without a name"},
    };
    // Each case must throw Error. Returning normally is itself a failure.
    for (const auto& test : kCases) {
        try {
            ParseScaling(test.text, "s.txt");
            ADD_FAILURE() << "no fault in " << test.text;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), test.message);
        }
    }
}

// A "# class" line counts only after the heading line that introduces the classes; without that
// heading it is a plain comment.
TEST(ScalingTest, ClassesReadBackAndOtherClassCommentsAreComments) {
    Scaling scaling =
        ParseScaling("# RuvoData scaling\n# class x\ninput 0 1\ntarget 0 1\n", "s.txt");
    EXPECT_TRUE(scaling.classes.empty());
    const std::string plain = ScalingText(scaling);
    // When classes are set, the written text gains the heading, one "# class" line per class and a
    // column legend before the columns.
    scaling.classes = {"iris setosa"};
    const std::string text = ScalingText(scaling);
    EXPECT_EQ(text,
              "# RuvoData scaling\n# the targets indicate these classes, one per target column:\n"
              "# class iris setosa\n# kind minimum maximum name\ninput 0 1\ntarget 0 1\n");
    const Scaling back = ParseScaling(text, "s.txt");
    EXPECT_EQ(back.classes, scaling.classes);
    EXPECT_EQ(ScalingText(back), text);
    // "# class" lines after the columns are comments.
    EXPECT_EQ(ParseScaling(plain + "# class y\n", "s.txt").classes.size(), 0u);
}

// A data set without targets fits the scaling through its inputs alone. A different input count is
// rejected, and the message gives the counts of both files.
TEST(ScalingTest, ColumnsMustFitTheDataSet) {
    const Scaling scaling = ParseScaling("# RuvoData scaling\ninput 0 1\ntarget 0 1\n", "s.txt");
    EXPECT_NO_THROW(CheckScalingFits(scaling, "s.txt", *MakeSet(1, 1, {{0, 0}}), "Data file d"));
    EXPECT_NO_THROW(CheckScalingFits(scaling, "s.txt", *MakeSet(1, 0, {{0}}), "Data file d"));
    try {
        CheckScalingFits(scaling, "s.txt", *MakeSet(2, 1, {{0, 0, 0}}), "Data file d");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  "Scaling file s.txt has 1 input and 1 target columns but Data file d has 2 "
                  "input and 1 target columns");
    }
}

}  // namespace
}  // namespace ruvo::scaling_test
