/*
 * Tests the bracketed data-set reader and writer. They cover loading one or two sets, the exact
 * message and line of each malformed file, the notes and warnings about values outside [0, 1],
 * header and label-list parsing on their own, writing and reading back, reading rows in slices
 * from a saved offset, and naming a file's first block. Helpers write texts to temporary files,
 * take ownership of the raw Data pointers the readers hand back, and turn sets, labels and errors
 * into short strings. That way each case is one row of a table, checked with a single EXPECT_EQ.
 * Parse faults arrive as FileTools::Error exceptions carrying a message, a line and an optional
 * note. A missing file and an extra set come back as result codes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/Filer.h"

namespace ruvo::filer_test {
namespace {

// Paths of fixture files under the directory named by TEST_DATA_DIR. The build must define that
// macro as a string literal for this concatenation to compile.
std::string Fixture(const char* name) {
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// Writes text to a file of its own under the test temporary directory and returns its path.
std::string WriteTemp(const std::string& name, const std::string& text) {
    // gtest's TempDir ends with a path separator, so the name is appended directly. The "filer_"
    // prefix keeps these files apart from other tests' files.
    const std::string path = testing::TempDir() + "filer_" + name;
    // Truncating lets a name be reused with a new text. Binary mode keeps line ends exactly as
    // written, which the line numbers in the expected errors depend on.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return path;
}

// The whole file as bytes, so the writer's output can be compared character for character.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Both sets of a read, owned.
struct Sets {
    // The readers' result code. The two owners delete whatever sets were made, even when an
    // assertion ends the test early.
    int result = 0;
    std::unique_ptr<Data> first;
    std::unique_ptr<Data> second;
};

// The raw pointers start as nullptr. Any set the reader does not make stays null in Sets, and
// Shape shows it as "none".
Sets Read(const std::string& path) {
    FileTools tools;
    Data* first = nullptr;
    Data* second = nullptr;
    Sets sets;
    sets.result = ReadDataSet(tools, path.c_str(), &first, &second);
    sets.first.reset(first);
    sets.second.reset(second);
    return sets;
}

// Runs a read that must raise FileTools::Error and returns "message @ line".
std::string ReadError(const std::string& path) {
    FileTools tools;
    // Non-null sentinels that are never dereferenced. The checks below then prove that a failed
    // load writes nullptr into both pointers, rather than leaving them as they were.
    Data* first = reinterpret_cast<Data*>(0x1);
    Data* second = reinterpret_cast<Data*>(0x1);
    try {
        ReadDataSet(tools, path.c_str(), &first, &second);
    } catch (const FileTools::Error& e) {
        // A failed load hands nothing back.
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(second, nullptr);
        return e.message + " @ " + std::to_string(e.line);
    }
    // This text matches no expected error, so a read that succeeds fails the comparison.
    return "no error raised";
}

// A set's shape as text: "rows x inputs -> outputs", plus " labels".
std::string Shape(const Data* set) {
    // "none" stands for a set the reader did not make; the header table expects it by that name.
    if (set == nullptr) {
        return "none";
    }
    // Two rows of three inputs and one output give "2 x 3 -> 1"; a labelled set adds " labels".
    std::string text = std::to_string(set->MbrNdxRows) + " x " + std::to_string(set->MbrNdxInputs) +
                       " -> " + std::to_string(set->MbrNdxOutputs);
    if (set->MbrHasLabels) {
        text += " labels";
    }
    return text;
}

std::vector<double> Inputs(const Data& set, int row) {
    // Copies the row's values into a vector, so they compare with EXPECT_EQ and print in full on a
    // failure.
    return std::vector<double>(set.InputRow(row), set.InputRow(row) + set.MbrNdxInputs);
}

std::vector<double> Outputs(const Data& set, int row) {
    return std::vector<double>(set.OutputRow(row), set.OutputRow(row) + set.MbrNdxOutputs);
}

// A label list as text: "cat=1 dog=0.5".
std::string Labels(const TLabelList& list) {
    std::ostringstream text;
    // Names and weights are joined with spaces. The stream's default format prints 1.0 as "1" and
    // 0.5 as "0.5".
    for (int i = 0; i < list.count; ++i) {
        text << (i > 0 ? " " : "") << list.labels[i].name << "=" << list.labels[i].weight;
    }
    return text.str();
}

// The structure's text form, as built by its own AppendText.
std::string Text(const TKQstructure& s) {
    std::string out;
    s.AppendText(&out);
    return out;
}

// A header for one row of one input and one expected output, ending at [Data]. A sound body is
// then exactly two numbers followed by [~Data][~DataSet]; the error rows below append faulty
// bodies to it.
const char kHeader[] = "[DataSet][Rows = 1][Inputs = 1][ExpectedOutputs = 1][Data]";

TEST(ReadDataSetTest, TrainingFileInAnyLayout) {
    FileTools tools;
    Data* first = nullptr;
    EXPECT_EQ(ReadTrainingData(tools, Fixture("dataset_2rows_3in_1out.dat").c_str(), &first),
              kFilerOk);
    std::unique_ptr<Data> set(first);
    ASSERT_NE(set, nullptr);
    // A training file gives a single set whose data rows are all its rows.
    EXPECT_EQ(Shape(set.get()), "2 x 3 -> 1");
    EXPECT_EQ(set->MbrNdxDataRows, 2);
    EXPECT_EQ(Inputs(*set, 0), (std::vector<double>{0.5, -125.0, 3.0}));
    EXPECT_EQ(Outputs(*set, 0), (std::vector<double>{1.0}));
    EXPECT_EQ(Inputs(*set, 1), (std::vector<double>{-0.5, 0.25, 7.0}));
    EXPECT_EQ(Outputs(*set, 1), (std::vector<double>{0.0}));
}

TEST(ReadDataSetTest, LabelListsEndTheRows) {
    Sets sets = Read(Fixture("dataset_labels.dat"));
    ASSERT_EQ(sets.result, kFilerOk);
    // The label list stands in for the expected outputs, so the set has 0 outputs and carries
    // labels instead.
    EXPECT_EQ(Shape(sets.first.get()), "3 x 2 -> 0 labels");
    EXPECT_EQ(sets.second, nullptr);
    EXPECT_EQ(Inputs(*sets.first, 2), (std::vector<double>{5.0, 6.0}));
    EXPECT_EQ(Labels(sets.first->MbrDyaLabels[0]), "cat=1 dog=0.5");
    EXPECT_EQ(Labels(sets.first->MbrDyaLabels[1]), "");
    // Equal names merge by adding weights; names differing in case stay apart.
    EXPECT_EQ(Labels(sets.first->MbrDyaLabels[2]), "x=3 X=1");
}

// A file with error columns gives a second set with the same row count.
TEST(ReadDataSetTest, ErrorsMakeASecondSet) {
    Sets sets = Read(Fixture("dataset_with_errors.dat"));
    ASSERT_EQ(sets.result, kFilerOk);
    EXPECT_EQ(Shape(sets.first.get()), "2 x 1 -> 1");
    EXPECT_EQ(Shape(sets.second.get()), "2 x 1 -> 1");
    EXPECT_EQ(Inputs(*sets.second, 1), (std::vector<double>{0.3}));
    EXPECT_EQ(Outputs(*sets.second, 1), (std::vector<double>{-0.3}));

    // The training reader hands over the first set and reports the second.
    FileTools tools;
    Data* first = nullptr;
    // ReadTrainingData hands over the first set even when it returns kFilerExtraSet. A caller must
    // still take ownership of it under that code.
    EXPECT_EQ(ReadTrainingData(tools, Fixture("dataset_with_errors.dat").c_str(), &first),
              kFilerExtraSet);
    std::unique_ptr<Data> owned(first);
    EXPECT_EQ(Shape(owned.get()), "2 x 1 -> 1");
    EXPECT_EQ(Inputs(*owned, 0), (std::vector<double>{0.1}));
}

TEST(ReadDataSetTest, MissingFileLeavesTheSetsAlone) {
    FileTools tools;
    // A missing file is reported as kFilerCannotOpen, not thrown, and the out-pointers keep their
    // old values. This differs from a parse fault, where ReadError shows they are set to nullptr.
    Data* sentinel = reinterpret_cast<Data*>(0x1);
    Data* first = sentinel;
    Data* second = sentinel;
    const std::string path = testing::TempDir() + "filer_no_such_file.dat";
    EXPECT_EQ(ReadDataSet(tools, path.c_str(), &first, &second), kFilerCannotOpen);
    EXPECT_EQ(first, sentinel);
    EXPECT_EQ(second, sentinel);
    EXPECT_EQ(ReadTrainingData(tools, path.c_str(), &first), kFilerCannotOpen);
    EXPECT_EQ(first, sentinel);
}

TEST(ReadDataSetTest, HeaderDecidesTheSets) {
    struct Row {
        const char* what;
        std::string text;
        const char* first;
        const char* second;
    };
    // The header's counts shape the two sets. Inputs and expected outputs make the first set;
    // generated outputs and errors make the second, where the error columns become outputs.
    // ExpectedOutputs = -1 means labels, while other negative output counts act as 0. A set with
    // no columns is not made, whatever its row count, as "no columns at all" shows.
    const Row kRows[] = {
        {"only rows and inputs", "[DataSet][Rows = 2][Inputs = 1][Data] 1 2 [~Data][~DataSet]",
         "2 x 1 -> 0", "none"},
        {"labels as -1", "[DataSet][Rows = 1][ExpectedOutputs = -1][Data] [a] [~Data][~DataSet]",
         "1 x 0 -> 0 labels", "none"},
        {"other negative outputs count as 0",
         "[DataSet][Rows = 1][Inputs = 1][ExpectedOutputs = -5][GeneratedOutputs = -2][Data] 4 "
         "[~Data][~DataSet]",
         "1 x 1 -> 0", "none"},
        {"no columns at all", "[DataSet][Rows = 3][Data][~Data][~DataSet]", "none", "none"},
        {"zero rows", "[DataSet][Rows = 0][Inputs = 2][Error = 1][Data][~Data][~DataSet]",
         "0 x 2 -> 0", "0 x 0 -> 1"},
        {"rows last and any case",
         "[dataset][INPUTS = 1][expectedoutputs=1][ROWS=1][data] 1 2 [~DATA][~DATASET]",
         "1 x 1 -> 1", "none"},
        {"generated labels",
         "[DataSet][Rows = 1][Inputs = 1][GeneratedOutputs = Labels][Error = 1][Data] 1 0.5 "
         "[b=2] [~Data][~DataSet]",
         "1 x 1 -> 0", "1 x 0 -> 1 labels"},
        {"both label lists, numbers first",
         "[DataSet][Rows = 1][Inputs = 1][ExpectedOutputs = Labels][GeneratedOutputs = "
         "labels][Error = 1][Data] 1 0.5 [a] [b] [~Data][~DataSet]",
         "1 x 1 -> 0 labels", "1 x 0 -> 1 labels"},
        {"format header and comments",
         "[FormatVersion = 0.5]/* c */[DataSet][Rows = 1][Inputs = 1][Data]/* c */ 9 "
         "[FormatVersion = 1.0][~Data][~DataSet] /* trailing */",
         "1 x 1 -> 0", "none"},
    };
    for (std::size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.what);
        // Each row gets a file name of its own, so no case reads a text left by an earlier one.
        Sets sets = Read(WriteTemp("layout" + std::to_string(i) + ".dat", row.text));
        EXPECT_EQ(sets.result, kFilerOk);
        EXPECT_EQ(Shape(sets.first.get()), row.first);
        EXPECT_EQ(Shape(sets.second.get()), row.second);
    }
}

TEST(ReadDataSetTest, MalformedFilesAreRejectedWithAMessage) {
    const std::string h = kHeader;
    struct Row {
        const char* what;
        std::string text;
        std::string error;  // "message @ line"
    };
    const Row kRows[] = {
        {"labels for inputs", "[DataSet][Rows = 1][Inputs = Labels]", "No labels in inputs @ 1"},
        {"negative inputs", "[DataSet][Rows = 1][Inputs = -2]", "No labels in inputs @ 1"},
        {"labels for rows", "[DataSet]\n[Rows = Labels]", "No labels in inputs @ 2"},
        {"negative error", "[DataSet][Rows = 1][Error = -1]", "No labels in inputs @ 1"},
        {"not a data set", "[Data]", "[DATASET] expected @ 1"},
        {"empty file", "", "[DATASET] expected @ 1"},
        {"inputs after outputs", "[DataSet][Rows = 1][ExpectedOutputs = 1][Inputs = 1][Data]",
         "[DATA] expected @ 1"},
        {"repeated outputs",
         "[DataSet][Rows = 1][ExpectedOutputs = 1]\n[ExpectedOutputs = 1][Data]",
         "[DATA] expected @ 2"},
        {"unknown keyword", "[DataSet][Rows = 1][Columns = 1][Data]", "[DATA] expected @ 1"},
        {"unclosed count", "[DataSet][Rows = 1][Inputs = 1 2][Data]", "[DATA] expected @ 1"},
        {"no data tag", "[DataSet][Rows = 1]", "[DATA] expected @ 1"},
        {"no rows", "[DataSet][Inputs = 1][Data]", "Rows not given in data set header @ 1"},
        {"rows not a number", "[DataSet][Rows = many]", "integer-expected @ 1"},
        {"rows beyond long", "[DataSet][Rows = 99999999999999999999]", "integer out of range @ 1"},
        {"bracket for a number", h + " 1\n[~Data][~DataSet]", "Token (number) expected @ 2"},
        {"word for a number", h + "\n\n1 abc", "number-expected @ 3"},
        {"end of file after the rows", h + " 1 2\n", "Unexpected end of file @ 2"},
        {"end of file inside the rows", h + " 1", "Unexpected end of file @ 1"},
        {"extra number", h + " 1 2 3 [~Data][~DataSet]", "End Tag expected @ 1"},
        {"wrong end tag", h + " 1 2 [~DataSet]", "Unexpected End Tag @ 1"},
        {"text after the data set", h + " 1 2 [~Data][~DataSet]\n[Again]", "End Tag expected @ 2"},
        {"unterminated comment", h + " 1 /* 2 [~Data]",
         "Unexpected end of file during comment @ 1"},
        {"newer format", "[FormatVersion = 2.0][DataSet]", "Illegal Format Version @ 1"},
        {"end tag before any block", "[~DataSet]", "Unexpected End Tag @ 1"},
        {"closing bracket where a statement begins", h + " 1 ] 2", "Unexpected ']' @ 1"},
        {"number for a label list",
         "[DataSet][Rows = 1][Inputs = 1][ExpectedOutputs = Labels][Data] 1 2 [~Data]",
         "Label list expected @ 1"},
        {"end of file for a label list",
         "[DataSet][Rows = 1][Inputs = 1][ExpectedOutputs = Labels][Data] 1\n",
         "Unexpected end of file @ 2"},
        {"end of file in a label list",
         "[DataSet][Rows = 1][Inputs = 1][ExpectedOutputs = Labels][Data] 1 [cat",
         "Unexpected end of file @ 1"},
        {"label starting with a special",
         "[DataSet][Rows = 1][Inputs = 1][ExpectedOutputs = Labels][Data] 1 [=2]",
         "Unexpected special character @ 1"},
        {"label weight not a number",
         "[DataSet][Rows = 1][ExpectedOutputs = Labels][Data] [cat = fat]", "number-expected @ 1"},
        // Hostile sizes are refused before anything is allocated.
        {"more rows than bytes", "[DataSet][Rows = 2000000000][Inputs = 1][Data] 1",
         "Data set is larger than its file @ 1"},
        {"more values than bytes", "[DataSet][Rows = 1][Inputs = 100][Data] 1 2 3",
         "Data set is larger than its file @ 1"},
        {"huge product",
         "[DataSet][Rows = 2147483647][Inputs = 2147483647][Error = 2147483647][Data]",
         "Data set is larger than its file @ 1"},
        {"label lists count", "[DataSet][Rows = 10][ExpectedOutputs = Labels][Data] [][] [~Data]",
         "Data set is larger than its file @ 1"},
        {"count beyond int", "[DataSet][Rows = 1][Inputs = 3000000000][Data]",
         "Data set count out of range @ 1"},
        {"rows beyond int", "[DataSet][Rows = 9223372036854775807][Inputs = 1][Data]",
         "Data set count out of range @ 1"},
    };
    for (std::size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ReadError(WriteTemp("bad" + std::to_string(i) + ".dat", row.text)), row.error);
    }
}

// The error of a read as "message @ line", then " / note" when it carries one.
std::string ReadErrorAndNote(const std::string& path) {
    // The note is appended only when it is non-empty, so every expected string shows whether a
    // note was given.
    FileTools tools;
    Data* first = nullptr;
    Data* second = nullptr;
    try {
        ReadDataSet(tools, path.c_str(), &first, &second);
    } catch (const FileTools::Error& e) {
        return e.message + " @ " + std::to_string(e.line) + (e.note.empty() ? "" : " / " + e.note);
    }
    // A read that succeeds still owns its sets, so they are deleted before the text that fails the
    // comparison is returned.
    delete first;
    delete second;
    return "no error raised";
}

TEST(ReadDataSetTest, RowOfTheWrongLengthIsNamedWhenTheRowsStoodOnePerLine) {
    const std::string h = "[DataSet]\n[Rows = 3]\n[Inputs = 1]\n[ExpectedOutputs = 1]\n[Data]\n";
    struct Row {
        const char* what;
        std::string path;
        std::string error;  // "message @ line / note"
    };
    const Row kRows[] = {
        // The numbers run out at the end tag, five lines after the short row.
        {"short row", Fixture("dataset_short_row.dat"),
         "Token (number) expected @ 20 / line 15 holds 3 numbers where each row has 4"},
        // One number is left over where the end tag should stand.
        {"long row", Fixture("dataset_long_row.dat"),
         "End Tag expected @ 19 / line 12 holds 5 numbers where each row has 4"},
        {"blank and comment lines are passed over",
         WriteTemp("odd1.dat", h + "1 2\n\n/* a comment */\n3\n4 5\n6 7\n[~Data]\n"),
         "End Tag expected @ 11 / line 9 holds 1 number where each row has 2"},
        {"two rows on a line", WriteTemp("odd2.dat", h + "1 2\n3 4 5 6\n7 8\n[~Data]\n"),
         "End Tag expected @ 8 / line 7 holds 4 numbers where each row has 2"},
        // Every line holds one row: the count in the header is wrong, not a row.
        {"too few rows", WriteTemp("odd3.dat", h + "1 2\n3 4\n[~Data]\n"),
         "Token (number) expected @ 8"},
        {"too many rows", WriteTemp("odd4.dat", h + "1 2\n3 4\n5 6\n7 8\n[~Data]\n"),
         "End Tag expected @ 9"},
        // The line of the failing token is not judged: its later numbers are unknown.
        {"failure on an unfinished line", WriteTemp("odd5.dat", h + "1 2\n3 nan\n5 6\n[~Data]\n"),
         "number is not finite: nan @ 7"},
        {"label list on a long line",
         WriteTemp("odd6.dat",
                   "[DataSet][Rows = 2][Inputs = 1][ExpectedOutputs = Labels][Data]\n"
                   "1 [a]\n2 3 [b]\n[~Data]\n"),
         "Label list expected @ 3"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        // Each expected string holds "message @ line", followed by " / note" when the line of a
        // row with the wrong length can be named.
        EXPECT_EQ(ReadErrorAndNote(row.path), row.error);
    }

    // The format lets rows span lines: numbers that add up load, however they stand.
    Sets sets = Read(WriteTemp("odd7.dat", h + "1\n2 3\n4 5 6\n[~Data][~DataSet]\n"));
    EXPECT_EQ(sets.result, kFilerOk);
    ASSERT_NE(sets.first, nullptr);
    // The six numbers pair up as (1 2), (3 4), (5 6), however the line ends fall. So row 2's
    // output is 6.
    EXPECT_EQ(Outputs(*sets.first, 2), std::vector<double>{6.0});
}

TEST(ReadDataSetTest, NotesTargetsOutsideTheUnitInterval) {
    struct Row {
        const char* what;
        std::string text;
        long count;
        long line;
    };
    const std::string h = "[DataSet]\n[Rows = 3]\n[Inputs = 1]\n[ExpectedOutputs = 2]\n";
    const Row kRows[] = {
        {"bounds and signed zero", h + "[Data]\n5 0 1\n-7 -0 0.5\n9 1e-300 0.999\n", 0, 0},
        {"just outside", h + "[Data]\n0 0 1\n0 -1e-300 0.5\n0 0.5 1.0000000000000002\n", 2, 7},
        {"inputs do not count", h + "[Data]\n-5 0 1\n\n7 1.5 2\n0 -3 0\n", 3, 8},
        {"one row spanning lines", h + "[Data]\n0 0.5\n\n2 0 0 0 0 0 0\n", 1, 8},
        {"generated outputs and errors do not count",
         "[DataSet][Rows = 1][Inputs = 1][ExpectedOutputs = 1][GeneratedOutputs = 1][Error = 1]"
         "[Data]\n0.5 0.5 7 -7\n",
         0, 0},
        {"labels", "[DataSet][Rows = 1][Inputs = 1][ExpectedOutputs = Labels][Data]\n3 [a=5]\n", 0,
         0},
    };
    for (std::size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.what);
        FileTools tools;
        Data* first = nullptr;
        Data* second = nullptr;
        DataSetNotes notes;
        notes.targetsOutsideUnit = 99;  // replaced by the read
        const std::string path =
            WriteTemp("targets" + std::to_string(i) + ".dat", row.text + "[~Data][~DataSet]\n");
        // The notes are filled only through the pointer argument. The sets come back raw, so they
        // are deleted right after the read.
        ASSERT_EQ(ReadDataSet(tools, path.c_str(), &first, &second, &notes), kFilerOk);
        delete first;
        delete second;
        EXPECT_EQ(notes.targetsOutsideUnit, row.count);
        EXPECT_EQ(notes.firstTargetOutsideLine, row.line);
    }
}

TEST(ReadDataSetTest, UnreachableTargetsAreDescribedOnce) {
    DataSetNotes notes;
    // No targets outside gives an empty text, so a caller can print it only when it is non-empty.
    // The wording switches between "1 target lies" and "40 targets lie". A first line of 0 counts
    // as unknown and drops the ":line" part.
    EXPECT_EQ(DescribeUnreachableTargets("train.dat", notes), "");
    notes.targetsOutsideUnit = 1;
    notes.firstTargetOutsideLine = 12;
    EXPECT_EQ(DescribeUnreachableTargets("train.dat", notes),
              "train.dat:12: 1 target lies outside [0, 1], which the network's outputs cannot "
              "reach");
    notes.targetsOutsideUnit = 40;
    notes.firstTargetOutsideLine = 0;
    EXPECT_EQ(DescribeUnreachableTargets("d/t.dat", notes),
              "d/t.dat: 40 targets lie outside [0, 1], which the network's outputs cannot reach");
}

// An input column looks unscaled when it reaches beyond [-0.5, 1.5] or holds more than 10 % of
// its values outside [0, 1]; the warning counts the values outside [0, 1] of the columns looked at
// and names the unscaled one that reaches farthest.
TEST(ReadDataSetTest, UnscaledInputsAreDescribedOnce) {
    struct Column {
        long outside;
        long line;
        double min;
        double max;
    };
    const std::string tail = "; the data look unscaled: give the scaling with --scaling";
    // In "raw data", columns 1 and 3 reach beyond [-0.5, 1.5]. Column 2 stays within those bounds
    // at 1.001 and has 3 of 100 values outside, at most 10 %. All 203 values outside are still
    // counted; the earliest line, 2, is given, and column 3 is named because -163 lies farthest
    // out. features holds column indices from 0, while the message counts columns from 1.
    const struct {
        const char* what;
        std::vector<Column> columns;
        std::vector<std::int32_t> features;
        std::string warning;
    } kCases[] = {
        {"nothing outside", {{0, 0, 0, 1}, {0, 0, 0.25, 0.75}}, {}, ""},
        // The example's check rows: a few values just outside.
        {"a few values just outside", {{2, 445, -0.002, 1.0018}}, {}, ""},
        {"beyond 1.5 once",
         {{1, 9, 0, 1.6}},
         {},
         "t.dat:9: 1 input value lies outside [0, 1] (input column 1 reaches 1.6)" + tail},
        {"beyond -0.5 once",
         {{0, 0, 0, 1}, {1, 3, -0.75, 1}},
         {},
         "t.dat:3: 1 input value lies outside [0, 1] (input column 2 reaches -0.75)" + tail},
        {"at the bounds", {{2, 3, -0.5, 1.5}}, {}, ""},
        {"10 % outside", {{10, 3, 0, 1.25}}, {}, ""},
        {"11 % outside",
         {{11, 3, 0, 1.25}},
         {},
         "t.dat:3: 11 input values lie outside [0, 1] (input column 1 reaches 1.25)" + tail},
        {"raw data: all columns counted, the farthest named, the first line",
         {{100, 5, 20, 54}, {3, 2, 0, 1.001}, {100, 4, -163, 0.5}},
         {},
         "t.dat:2: 203 input values lie outside [0, 1] (input column 3 reaches -163)" + tail},
        {"a column farther out that looks scaled is not named",
         {{20, 2, 0, 1.25}, {1, 7, 0, 1.45}},
         {},
         "t.dat:2: 21 input values lie outside [0, 1] (input column 1 reaches 1.25)" + tail},
        {"line not known",
         {{50, 0, 2, 9}},
         {},
         "t.dat: 50 input values lie outside [0, 1] (input column 1 reaches 9)" + tail},
        {"a column not selected is not looked at", {{0, 0, 0, 1}, {100, 2, 3, 1e6}}, {0}, ""},
        {"the selected columns counted from 1 in the file",
         {{0, 0, 0, 1}, {100, 2, 3, 1e6}},
         {1, 0},
         "t.dat:2: 100 input values lie outside [0, 1] (input column 2 reaches 1e+06)" + tail},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        DataSetNotes notes;
        // With 100 rows, 10 values outside make exactly 10 %, which does not warn; 11 values make
        // 11 %, which does.
        notes.rows = 100;
        for (const Column& column : c.columns) {
            InputColumnNotes input;
            input.outsideUnit = column.outside;
            input.firstOutsideLine = column.line;
            input.min = column.min;
            input.max = column.max;
            notes.inputs.push_back(input);
        }
        EXPECT_EQ(DescribeUnscaledInputs("t.dat", notes, c.features, "--scaling"), c.warning);
    }
    // Notes with no input columns give no warning.
    EXPECT_EQ(DescribeUnscaledInputs("t.dat", DataSetNotes(), {}, "--scaling"), "");
}

TEST(ReadDataSetTest, ZeroWidthRowsOfAHugeCountNeedNoTime) {
    // No set holds anything, so the rows are not walked one by one.
    Sets sets =
        Read(WriteTemp("hugezero.dat", "[DataSet][Rows = 2147483647][Data][~Data][~DataSet]"));
    // A header of 2147483647 rows with no columns makes no set, and the result is still kFilerOk.
    EXPECT_EQ(sets.result, kFilerOk);
    EXPECT_EQ(sets.first, nullptr);
    EXPECT_EQ(sets.second, nullptr);
}

TEST(ReadDataSetHeaderTest, StopsAtTheFirstOtherStatement) {
    struct Row {
        std::string text;
        int result;
        std::vector<long> counts;  // inputs, expected, generated, errors, rows
        std::string stopped;       // name of the statement handed back
    };
    // Counts never given stay at 0, and rows at -1; Labels gives -1. A repeated Rows keeps the
    // last value, 5. The result is kFilerOk when the header stops at [Data] or at the end of the
    // input. In every other row here, the statement where it stopped comes back with
    // kFilerExtraSet: a repeated Inputs, an Error before GeneratedOutputs, an unknown name, or a
    // malformed count, which is left unapplied.
    const Row kRows[] = {
        {"[Rows = 4][Inputs = 3][ExpectedOutputs = Labels][GeneratedOutputs = 2][Error = 1][Data]",
         kFilerOk,
         {3, -1, 2, 1, 4},
         "Data"},
        {"[Inputs = 3][Rows = 4][Rows = 5][Data]", kFilerOk, {3, 0, 0, 0, 5}, "Data"},
        {"[ExpectedOutputs = 2]", kFilerOk, {0, 2, 0, 0, -1}, ""},
        {"[Error = 1][GeneratedOutputs = 1][Data]",
         kFilerExtraSet,
         {0, 0, 0, 1, -1},
         "GeneratedOutputs"},
        {"[Inputs = 1][Inputs = 2]", kFilerExtraSet, {1, 0, 0, 0, -1}, "Inputs"},
        {"[Rows = 1 Inputs = 2]", kFilerExtraSet, {0, 0, 0, 0, -1}, "Rows"},
        {"[Weights = 1]", kFilerExtraSet, {0, 0, 0, 0, -1}, "Weights"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        FileTools tools;
        std::istringstream in(row.text);
        // Every count starts at 99, so the table shows each value the reader wrote, defaults
        // included.
        std::vector<long> counts(5, 99);
        TStatement statement;
        EXPECT_EQ(ReadDataSetHeader(tools, in, &counts[0], &counts[1], &counts[2], &counts[3],
                                    &counts[4], &statement),
                  row.result);
        EXPECT_EQ(counts, row.counts);
        EXPECT_EQ(statement.name, row.stopped);
    }
}

TEST(ReadLabelListTest, ItemsCommentsAndErrors) {
    struct Row {
        std::string text;
        std::string labels;  // or the error message
    };
    // Items are separated by blanks, commas or line ends, and a weight defaults to 1. Equal names
    // add up, so "[a=-1 a a=0.25]" gives -1 + 1 + 0.25 = 0.25. Names differing in case stay apart.
    const Row kRows[] = {
        {"[cat dog=0.5]", "cat=1 dog=0.5"},
        {"[]", ""},
        {"  [ ]", ""},
        {"[\n a = 2,\n b ]", "a=2 b=1"},
        {"/* c */ /* /* nested */ */ [a]", "a=1"},
        {"[a=-1 a a=0.25]", "a=0.25"},
        {"[x X]", "x=1 X=1"},
        {"[n1 = 1e-3]", "n1=0.001"},
        {"", "Unexpected end of file"},
        {"/* open", "Unexpected end of file during comment"},
        {"[", "Unexpected end of file"},
        {"[a", "Unexpected end of file"},
        {"[a /* */", "Unexpected end of file"},
        {"5", "Label list expected"},
        {"/ [a]", "Label list expected"},
        {"a]", "Label list expected"},
        {"[a=b]", "number-expected"},
        {"[a = ]", "Unexpected special character"},
        {"[[a]]", "Unexpected special character"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.text);
        FileTools tools;
        std::istringstream in(row.text);
        try {
            // A list that reads is owned here. A thrown error is compared with the same column,
            // which holds the message in those rows.
            std::unique_ptr<TLabelList> list(ReadLabelList(tools, in));
            EXPECT_EQ(Labels(*list), row.labels);
        } catch (const FileTools::Error& e) {
            EXPECT_EQ(e.message, row.labels);
        }
    }
}

TEST(ReadLabelListTest, LongListsMergeInLinearTime) {
    // 200000 labels, every name twice: a quadratic merge would not finish in time.
    std::string text = "[";
    const int n = 100000;
    // Each name Li comes first with the default weight 1, then with 0.5. So the merged list has n
    // entries, each of weight 1.5, in the order of first appearance, which the check on the last
    // name confirms.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < n; ++i) {
            text += "L" + std::to_string(i) + (pass == 0 ? " " : "=0.5 ");
        }
    }
    text += "]";
    FileTools tools;
    std::istringstream in(text);
    std::unique_ptr<TLabelList> list(ReadLabelList(tools, in));
    ASSERT_EQ(list->count, n);
    EXPECT_STREQ(list->labels[n - 1].name, ("L" + std::to_string(n - 1)).c_str());
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(list->labels[i].weight, 1.5) << i;
    }
}

// A set with rows appended as given.
std::unique_ptr<Data> MakeSet(
    int slots, int inputs, int outputs, bool labels, const std::vector<std::vector<double>>& rows) {
    // slots is the set's capacity. Each row's first inputs values go in as inputs and the rest as
    // outputs, appended in order.
    auto set = std::make_unique<Data>(slots, inputs, outputs, labels);
    for (const std::vector<double>& row : rows) {
        set->AppendRow(row.data(), row.data() + inputs, nullptr);
    }
    return set;
}

TEST(WriteDataSetTest, WritesTheCanonicalText) {
    std::unique_ptr<Data> set =
        MakeSet(2, 2, 1, false, {{0.1, -2.0, 1.0 / 3.0}, {1e-20, 5e20, 0.0}});
    FileTools tools;
    const std::string path = testing::TempDir() + "filer_written.dat";
    ASSERT_EQ(WriteDataSet(tools, path.c_str(), set.get(), nullptr), kFilerOk);
    // Every count is written, zeros included. Values carry up to 15 significant digits, so 1/3
    // becomes 0.333333333333333. Inputs and outputs are kept apart by wider spacing.
    EXPECT_EQ(ReadFile(path),
              "[FormatVersion = 1.0]\n\n"
              "[DataSet]\n[Rows = 2]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n"
              "[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n"
              "0.1 -2   0.333333333333333 \n"
              "1e-20 5e+20   0 \n"
              "[~Data]\n\n[~DataSet]\n");

    std::unique_ptr<Data> labelled = MakeSet(1, 1, 0, true, {{0.5}});
    labelled->AppendLabel(0, 1.0, "cat");
    labelled->AppendLabel(0, 0.5, "dog");
    ASSERT_EQ(WriteDataSet(tools, path.c_str(), labelled.get(), nullptr), kFilerOk);
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("[ExpectedOutputs = Labels]\n"), std::string::npos);
    // A label of weight 1 is written as its bare name, and any other weight with nine decimals, as
    // "dog=0.500000000".
    EXPECT_NE(text.find("\n0.5   [cat dog=0.500000000 ] \n"), std::string::npos) << text;
}

TEST(WriteDataSetTest, WrittenFilesReadBack) {
    std::unique_ptr<Data> first = MakeSet(2, 1, 0, true, {{0.25}, {-4.5}});
    first->AppendLabel(0, 1.0, "a");
    first->AppendLabel(1, 0.125, "b");
    first->AppendLabel(1, 2.0, "c");
    std::unique_ptr<Data> second = MakeSet(2, 1, 2, false, {{0.7, 0.1, 0.2}, {0.3, 1e-300, -7.0}});
    FileTools tools;
    const std::string path = testing::TempDir() + "filer_roundtrip.dat";
    // One labelled set of one input, and one set of one input and two outputs, with the same row
    // count, go into a single file.
    ASSERT_EQ(WriteDataSet(tools, path.c_str(), first.get(), second.get()), kFilerOk);
    Sets sets = Read(path);
    ASSERT_EQ(sets.result, kFilerOk);
    EXPECT_EQ(Shape(sets.first.get()), "2 x 1 -> 0 labels");
    EXPECT_EQ(Shape(sets.second.get()), "2 x 1 -> 2");
    EXPECT_EQ(Inputs(*sets.first, 1), (std::vector<double>{-4.5}));
    EXPECT_EQ(Labels(sets.first->MbrDyaLabels[1]), "b=0.125 c=2");
    EXPECT_EQ(Inputs(*sets.second, 1), (std::vector<double>{0.3}));
    EXPECT_EQ(Outputs(*sets.second, 1), (std::vector<double>{1e-300, -7.0}));

    // Writing what was read gives the same text.
    const std::string again = testing::TempDir() + "filer_roundtrip2.dat";
    ASSERT_EQ(WriteDataSet(tools, again.c_str(), sets.first.get(), sets.second.get()), kFilerOk);
    // Writing what was read must give the same bytes, so nothing the writer prints is lost by the
    // reader.
    EXPECT_EQ(ReadFile(again), ReadFile(path));
}

TEST(WriteDataSetTest, WritesTheRowsHeldOldestFirst) {
    // Three rows through two slots: the set holds the second and third, the third in slot 0.
    std::unique_ptr<Data> set = MakeSet(2, 1, 0, false, {{1.0}, {2.0}, {3.0}});
    // A set of 4 slots holding 1 row writes only that row, not its empty slots.
    std::unique_ptr<Data> partial = MakeSet(4, 1, 0, false, {{8.0}});
    FileTools tools;
    const std::string path = testing::TempDir() + "filer_ring.dat";
    ASSERT_EQ(WriteDataSet(tools, path.c_str(), set.get(), nullptr), kFilerOk);
    Sets sets = Read(path);
    ASSERT_EQ(Shape(sets.first.get()), "2 x 1 -> 0");
    EXPECT_EQ(Inputs(*sets.first, 0), (std::vector<double>{2.0}));
    EXPECT_EQ(Inputs(*sets.first, 1), (std::vector<double>{3.0}));

    ASSERT_EQ(WriteDataSet(tools, path.c_str(), partial.get(), nullptr), kFilerOk);
    sets = Read(path);
    EXPECT_EQ(Shape(sets.first.get()), "1 x 1 -> 0");
}

TEST(WriteDataSetTest, ResultCodes) {
    std::unique_ptr<Data> two = MakeSet(2, 1, 0, false, {{1.0}, {2.0}});
    std::unique_ptr<Data> three = MakeSet(3, 1, 0, false, {{1.0}, {2.0}, {3.0}});
    FileTools tools;
    const std::string path = testing::TempDir() + "filer_codes.dat";
    // The file is removed first, so the check that it does not exist sees only what these calls
    // did.
    std::remove(path.c_str());
    EXPECT_EQ(WriteDataSet(tools, path.c_str(), nullptr, nullptr), kFilerBadSets);
    // Two sets with different row counts (2 and 3) are refused, like two null sets, and no file is
    // created.
    EXPECT_EQ(WriteDataSet(tools, path.c_str(), two.get(), three.get()), kFilerBadSets);
    EXPECT_FALSE(std::ifstream(path).is_open());  // nothing written
    const std::string unwritable = testing::TempDir() + "no_such_dir/filer.dat";
    // A path in a directory that does not exist gives kFilerCannotOpen.
    EXPECT_EQ(WriteDataSet(tools, unwritable.c_str(), two.get(), nullptr), kFilerCannotOpen);
    // A second set alone.
    ASSERT_EQ(WriteDataSet(tools, path.c_str(), nullptr, three.get()), kFilerOk);
    Sets sets = Read(path);
    EXPECT_EQ(Shape(sets.first.get()), "none");
    EXPECT_EQ(Shape(sets.second.get()), "3 x 1 -> 0");
}

TEST(ReadDataSetRowsTest, ReadsConsecutiveSlices) {
    const std::string path = WriteTemp("slices.dat",
                                       "[DataSet][Rows = 5][Inputs = 1][ExpectedOutputs = Labels]"
                                       "[Data]\n0 [a]\n1 []\n2 [c=2]\n3 [d]\n4 [e]\n[~Data]"
                                       "[~DataSet]\n");
    FileTools tools;
    // offset goes in and out of each call. The next slice resumes where the last one ended, so the
    // slices 2, 0, 2 and 1 together cover the five rows in order.
    long offset = 0;
    const int kSlices[] = {2, 0, 2, 1};
    double expected = 0.0;
    for (int rows : kSlices) {
        SCOPED_TRACE(testing::Message() << "slice of " << rows << " from " << offset);
        Data* first = nullptr;
        Data* second = nullptr;
        const long before = offset;
        ASSERT_EQ(ReadDataSetRows(tools, path.c_str(), &offset, rows, &first, &second), kFilerOk);
        std::unique_ptr<Data> set(first);
        EXPECT_EQ(second, nullptr);
        // A slice of 0 rows still gives a set, with no rows.
        EXPECT_EQ(Shape(set.get()), std::to_string(rows) + " x 1 -> 0 labels");
        EXPECT_GE(offset, before);
        for (int r = 0; r < rows; ++r) {
            EXPECT_EQ(Inputs(*set, r), (std::vector<double>{expected}));
            expected += 1.0;
        }
    }
    EXPECT_EQ(expected, 5.0);
    // The rows are exhausted: the next slice meets the end tag.
    Data* first = nullptr;
    Data* second = nullptr;
    try {
        // A sixth row does not exist. The call meets [~Data] where a number should stand, and
        // throws.
        ReadDataSetRows(tools, path.c_str(), &offset, 1, &first, &second);
        ADD_FAILURE() << "no error raised";
    } catch (const FileTools::Error& e) {
        EXPECT_EQ(e.message, "Token (number) expected");
        EXPECT_EQ(e.line, 0);  // lines skipped by the offset are not counted
    }
}

TEST(ReadDataSetRowsTest, SlicesResumeAtACharacterPutBack) {
    // Each number ends at the "/" of a comment, which the scanner puts back: the next slice must
    // start at that "/" and not one character later.
    const std::string path =
        WriteTemp("slices_putback.dat",
                  "[DataSet][Rows = 3][Inputs = 1][Data]0/*a*/1/*b*/2[~Data][~DataSet]");
    FileTools tools;
    long offset = 0;
    // One row per call. Each value must be the row's own index, which shows that the resumed reads
    // neither skip nor repeat a character.
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        Data* first = nullptr;
        Data* second = nullptr;
        ASSERT_EQ(ReadDataSetRows(tools, path.c_str(), &offset, 1, &first, &second), kFilerOk);
        std::unique_ptr<Data> set(first);
        EXPECT_EQ(Inputs(*set, 0), (std::vector<double>{static_cast<double>(r)}));
    }
}

TEST(ReadDataSetRowsTest, RefusesMoreRowsThanTheFileCanHold) {
    const std::string path = WriteTemp(
        "slices_small.dat", "[DataSet][Rows = 2][Inputs = 1][Data] 1 2 [~Data][~DataSet]");
    FileTools tools;
    long offset = 0;
    Data* first = nullptr;
    Data* second = nullptr;
    try {
        // A billion rows cannot fit in a file this small. The read is refused before anything is
        // allocated: no set is handed back and the offset does not move.
        ReadDataSetRows(tools, path.c_str(), &offset, 1000000000, &first, &second);
        ADD_FAILURE() << "no error raised";
    } catch (const FileTools::Error& e) {
        EXPECT_EQ(e.message, "Data set is larger than its file");
    }
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(offset, 0);
}

TEST(IdentifyFileTest, DescribesTheFirstBlock) {
    struct Row {
        std::string text;
        std::string description;
    };
    // The first block's header becomes a description: rows not given appear as -1, and Labels as
    // -1. A network block is named only "network". A header that will not parse, or a block of
    // another kind, gives an error structure rather than an exception.
    const Row kRows[] = {
        {"[DataSet][Rows = 2][Inputs = 3][ExpectedOutputs = 1][Data]",
         "(data :rows 2 :inputs 3 :actual-outputs 1 :calc-outputs 0 :errors 0)"},
        {"[FormatVersion = 1.0]\n[dataset][ExpectedOutputs = Labels][GeneratedOutputs = 2]",
         "(data :rows -1 :inputs 0 :actual-outputs -1 :calc-outputs 2 :errors 0)"},
        {"[DataSet][Inputs = 1 2]", "(error :type bad-header)"},
        {"[NeuralNetwork]\n[NetworkType = Ruvo]", "network"},
        {"[network]", "network"},
        {"[Layer]\n[NumberOfNeurons = 2]", "(error :type unknown-header :header Layer)"},
    };
    for (std::size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        const Row& row = kRows[i];
        SCOPED_TRACE(row.text);
        FileTools tools;
        const std::string path = WriteTemp("identify" + std::to_string(i) + ".dat", row.text);
        std::unique_ptr<TKQstructure> description(IdentifyFile(tools, path.c_str()));
        EXPECT_EQ(Text(*description), row.description);
    }

    FileTools tools;
    const std::string missing = testing::TempDir() + "filer_missing.dat";
    std::unique_ptr<TKQstructure> error(IdentifyFile(tools, missing.c_str()));
    // A file that cannot be read is also described by an error structure, not thrown.
    EXPECT_EQ(Text(*error), "(error :type file-read-error)");
    const std::string word = WriteTemp("identify_word.dat", "1 2 3");
    try {
        // Text that does not begin with a block throws. The delete only matters if the call
        // returns, which fails the test.
        delete IdentifyFile(tools, word.c_str());
        ADD_FAILURE() << "no error raised";
    } catch (const FileTools::Error& e) {
        EXPECT_EQ(e.message, "start of block expected");
    }
}

TEST(WriteDataSetDeathTest, LabelledSetsHaveNoValuesForTheirLabels) {
    Data first(1, 1, 1, true);
    Data second(1, 1, 1, true);
    FileTools tools;
    const std::string path = testing::TempDir() + "filer_death.dat";
    // A labelled first set must have no outputs, and a labelled second set no inputs. WriteDataSet
    // stops on an assertion whose text names the broken condition.
    EXPECT_DEATH(WriteDataSet(tools, path.c_str(), &first, nullptr), "first->MbrNdxOutputs == 0");
    EXPECT_DEATH(WriteDataSet(tools, path.c_str(), nullptr, &second), "second->MbrNdxInputs == 0");
}

}  // namespace
}  // namespace ruvo::filer_test
