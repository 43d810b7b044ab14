// The CSV data-set reader: values and names read from CSV texts, the exact error (line, column,
// message) of each fault, and the choice between CSV and the bracketed format. Every text is read
// in chunks of several sizes, so that records, quotes and line ends split between chunks are read
// alike.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "FileHandler/CsvFile.h"
#include "FileHandler/Filer.h"
#include "FileHandler/ParseTools.h"

namespace ruvo::csv_file_test {
namespace {

// Chunks of 1, 2 and 5 bytes split every record, quoted field and CR LF pair across a chunk
// boundary, while kCsvChunkBytes reads as a file normally would. Each case below must give the
// same result at every one of these sizes.
constexpr std::size_t kChunkSizes[] = {1, 2, 5, kCsvChunkBytes};

// A text that must read without an error: the number of trailing columns taken as targets, the
// rows expected (inputs first, then targets) and the header names, which stay empty when the first
// line is already a row.
struct ValuesCase {
    const char* name;
    std::string text;
    int targets;
    std::vector<std::vector<double>> rows;  // inputs, then targets
    std::vector<std::string> names;
};

// Checks the whole set against the case. All rows must be data rows counted from index 0, and the
// output count must equal the targets asked for. Cells are compared with exact equality, so
// "0.10000000000000001" must give the very double the literal 0.1 gives.
void ExpectRows(const CsvDataSet& set, const ValuesCase& c, std::size_t chunk) {
    SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
    ASSERT_NE(set.data, nullptr);
    const Data& data = *set.data;
    // An assertion rather than an expectation: the loop below walks c.rows, and a set with fewer
    // rows would be indexed past its end.
    ASSERT_EQ(data.MbrNdxRows, static_cast<int>(c.rows.size()));
    ASSERT_EQ(data.MbrNdxDataRows, data.MbrNdxRows);
    EXPECT_EQ(data.MbrNdxFirst, 0);
    EXPECT_EQ(data.MbrNdxOutputs, c.targets);
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
        const std::vector<double>& row = c.rows[r];
        // The row's width is asserted for the same reason. A wrong column split would otherwise go
        // on indexing row beyond its size.
        ASSERT_EQ(data.MbrNdxInputs + data.MbrNdxOutputs, static_cast<int>(row.size()));
        for (int k = 0; k < data.MbrNdxInputs; ++k) {
            EXPECT_EQ(data.InputRow(static_cast<int>(r))[k], row[static_cast<std::size_t>(k)])
                << "row " << r << " input " << k;
        }
        for (int k = 0; k < data.MbrNdxOutputs; ++k) {
            EXPECT_EQ(data.OutputRow(static_cast<int>(r))[k],
                      row[static_cast<std::size_t>(data.MbrNdxInputs + k)])
                << "row " << r << " target " << k;
        }
    }
    // Names are compared as a whole list. A text without a header must give no names at all, not
    // its first row turned into strings.
    EXPECT_EQ(set.names, c.names);
}

TEST(CsvFile, ReadsValuesAndNames) {
    // The target count splits each row from its right end. With "1,2,3", one target gives inputs 1
    // and 2; two targets give the single input 1; zero targets make all three values inputs.
    const ValuesCase cases[] = {
        {"plain, last column the target", "1,2,3\n4,5,6\n", 1, {{1, 2, 3}, {4, 5, 6}}, {}},
        {"two targets", "1,2,3\n", 2, {{1, 2, 3}}, {}},
        {"no targets", "1,2,3\n", 0, {{1, 2, 3}}, {}},
        {"no final line end", "1,2\n3,4", 1, {{1, 2}, {3, 4}}, {}},
        {"header", "a,b\n1,2\n", 1, {{1, 2}}, {"a", "b"}},
        {"header with an empty name", "a,\n1,2\n", 1, {{1, 2}}, {"a", ""}},
        {"semicolons", "x;y;z\n0;1;2\n", 1, {{0, 1, 2}}, {"x", "y", "z"}},
        {"semicolons outnumber commas", "1;2;3\n", 1, {{1, 2, 3}}, {}},
        {"tabs", "a\tb\n1\t2\n", 1, {{1, 2}}, {"a", "b"}},
        {"separators in quotes do not count", "\"a;b;c\",d\n1,2\n", 1, {{1, 2}}, {"a;b;c", "d"}},
        {"quoted names and numbers",
         "\"x \"\"1\"\"\",\"y\n2\"\n\"1.5\",\"2\"\n",
         1,
         {{1.5, 2}},
         {"x \"1\"", "y\n2"}},
        {"CRLF and a byte-order mark",
         "\xEF\xBB\xBFu,v\r\n1,2\r\n3,4\r\n",
         1,
         {{1, 2}, {3, 4}},
         {"u", "v"}},
        {"blank lines skipped", "\n1,2\n\n   \r\n3,4\n\n", 1, {{1, 2}, {3, 4}}, {}},
        {"blanks around fields", " 1 ,\t2 , 3\t\n", 1, {{1, 2, 3}}, {}},
        {"number forms", "+1,-2.5e-3,.5,7.,1E2\n", 1, {{1, -2.5e-3, 0.5, 7, 100}}, {}},
        {"underflow gives a subnormal", "1e-320,0\n", 1, {{1e-320, 0}}, {}},
        {"17 digits exactly", "0.10000000000000001,0.29999999999999999\n", 1, {{0.1, 0.3}}, {}},
        {"a single column", "v\n1\n2\n", 1, {{1}, {2}}, {"v"}},
        // A header may name a column nan or inf: those words are not numbers of a row.
        {"nan among the names", "x,nan\n1,2\n", 1, {{1, 2}}, {"x", "nan"}},
        {"only nan and inf as names, rows of numbers",
         "nan;Inf;-infinity\n1;2;3\n",
         1,
         {{1, 2, 3}},
         {"nan", "Inf", "-infinity"}},
        {"names of numbers separated by blanks, rows of numbers",
         "1 2,3 4\n5,6\n",
         1,
         {{5, 6}},
         {"1 2", "3 4"}},
        // Old Mac files end their lines with CR alone; mixed line ends read alike.
        {"CR line ends", "a,b\r1,2\r3,4\r", 1, {{1, 2}, {3, 4}}, {"a", "b"}},
        {"CR, LF and CR LF mixed, no final line end",
         "1,2\r\r\n3,4\n\r5,6",
         1,
         {{1, 2}, {3, 4}, {5, 6}},
         {}},
        {"CR inside quotes", "\"a\rb\",c\r1,2\r", 1, {{1, 2}}, {"a\rb", "c"}},
        // A line of blanks and separators holds no values: it is skipped like an empty one.
        {"lines of separators skipped",
         "a,b\n1,2\n,\n \t , \n\t\n3,4\n,,,\n",
         1,
         {{1, 2}, {3, 4}},
         {"a", "b"}},
        {"lines of tabs skipped where tabs separate",
         "a\tb\n1\t2\n\t\n \t \r\n3\t4\n",
         1,
         {{1, 2}, {3, 4}},
         {"a", "b"}},
        {"lines of semicolons skipped", "1;2\n;\n3;4\n", 1, {{1, 2}, {3, 4}}, {}},
        // The first line decides the separator; one of separators only is a header of empty
        // names, as it always was.
        {"a first line of separators only", ",\n1,2\n", 1, {{1, 2}}, {"", ""}},
        {"a first line of tabs only", "\t\n1\t2\n", 1, {{1, 2}}, {"", ""}},
    };
    // Every case is read at every chunk size.
    for (const ValuesCase& c : cases) {
        for (std::size_t chunk : kChunkSizes) {
            // A CsvError turns into a failure that shows the case, the chunk size and line:column:
            // message. One case that fails to read does not stop the others.
            try {
                ExpectRows(ReadCsvText(c.text, c.targets, nullptr, chunk), c, chunk);
            } catch (const CsvError& e) {
                ADD_FAILURE() << c.name << ", chunk " << chunk << ": " << e.line << ":" << e.column
                              << ": " << e.message;
            }
        }
    }
}

// A text that must fail: the target count, and the line, column and message the reader must
// report. Lines and columns count from 1. Column 1 is the first field of a line. A 0 stands for a
// fault that belongs to no single field, or to no line at all.
struct ErrorCase {
    std::string text;
    int targets;
    long line;
    long column;
    std::string message;
};

// The message for a field whose text is numbers separated by blanks, the way the bracketed format
// writes its rows. The expected messages below depend on this exact wording.
std::string BlankSeparated(const std::string& field) {
    return "\"" + field +
           "\" holds numbers separated by blanks: fields must be separated by ',', ';' or a tab";
}

TEST(CsvFile, ReportsEachFaultWithLineAndColumn) {
    const ErrorCase cases[] = {
        {"1,2\n3,,4\n", 1, 2, 2, "empty cell"},
        {"1,2\n3,\"\"\n", 1, 2, 2, "empty cell"},
        {"a,b\n1,x\n", 1, 2, 2, "\"x\" is not a number"},
        {"a,1\n", 1, 1, 1, "\"a\" is not a number"},
        {"1,2\n\n\n3,12abc\n", 1, 4, 2, "\"12abc\" is not a number"},
        {"1,2\n3,0x10\n", 1, 2, 2, "\"0x10\" is not a number"},
        {"1,2\n3,+-4\n", 1, 2, 2, "\"+-4\" is not a number"},
        {"x;y;z\n0,5;1;2\n", 1, 2, 1, "\"0,5\" is not a number"},
        {"1,2\n3,\"4\"\"\"\n", 1, 2, 2, "\"4\"\" is not a number"},
        {"1,nan\n", 1, 1, 2, "\"nan\" is not a finite number"},
        {"1,2\n-inf,2\n", 1, 2, 1, "\"-inf\" is not a finite number"},
        {"1,2\n3,1e400\n", 1, 2, 2, "\"1e400\" is out of range"},
        {"1,2\n3,4,5\n", 1, 2, 3, "the line has more than the 2 fields of the first line"},
        {"1,2,3\n4,5\n", 1, 2, 3, "the line has 2 fields, the first line has 3"},
        {"\"a\n\",b\n1,3,4\n", 1, 3, 3, "the line has more than the 2 fields of the first line"},
        {"1,2\n3,\"4\n", 1, 2, 2, "quoted field is not closed"},
        {"1,2\n3,\"4\"5\n", 1, 2, 2, "text after the closing quote"},
        {"1,2\n3,4\"\n", 1, 2, 2, "a quote inside a field that does not start with one"},
        {"1,2\n", 3, 1, 0, "the first line has 2 fields, fewer than the 3 target columns"},
        // More values than the file has bytes: the faulty line is found before any allocation.
        {std::string(2000, ',') + "\n1\n1\n1\n1\n1\n", 1, 2, 2,
         "the line has 1 field, the first line has 2001"},
        // Numbers separated by blanks instead of the separator are one field each.
        {"0.1 0.2 0.3\n", 1, 1, 1, BlankSeparated("0.1 0.2 0.3")},
        {"0.1 0.2\n0.3 0.4\n", 1, 1, 1, BlankSeparated("0.1 0.2")},
        {"1  -2e3 +.5\n", 1, 1, 1, BlankSeparated("1  -2e3 +.5")},
        {"a\tb\n1\t2 3\n", 1, 2, 2, BlankSeparated("2 3")},
        {"0.1 0.2\n0.3 0.4\n", 2, 1, 1, BlankSeparated("0.1 0.2")},
        {"a b\n1 2\n", 1, 2, 1, BlankSeparated("1 2")},
        {"a b\n1 2\n", 2, 2, 1, BlankSeparated("1 2")},
        {"a,b\n1,2 3\n", 1, 2, 2, BlankSeparated("2 3")},
        {"a,b\n1,\"2 3\"\n", 1, 2, 2, "\"2 3\" is not a number"},
        {"a,b\n1,2 x\n", 1, 2, 2, "\"2 x\" is not a number"},
        {"a b\nc d\n", 2, 1, 0, "the first line has 1 field, fewer than the 2 target columns"},
        // A first line of nan and inf is a row unless the next line holds a number.
        {"nan,inf\n", 1, 1, 1, "\"nan\" is not a finite number"},
        {"nan,inf\nx,y\n", 1, 1, 1, "\"nan\" is not a finite number"},
        {"nan,inf\nnan,1\n", 1, 2, 1, "\"nan\" is not a finite number"},
        // Lines counted through CR line ends, also in quotes; a line of other characters than
        // the separator is a row.
        {"1,2\r3,x\r", 1, 2, 2, "\"x\" is not a number"},
        {"\"a\r\r\nb\",c\r1,x\r", 1, 4, 2, "\"x\" is not a number"},
        {"1,2\n;\n", 1, 2, 1, "\";\" is not a number"},
        {"a,b\n\n", 1, 0, 0, "the file holds a header line but no data rows"},
        {"\n \r\n", 1, 0, 0, "the file holds no rows"},
        {"", 1, 0, 0, "the file holds no rows"},
    };
    for (const ErrorCase& c : cases) {
        for (std::size_t chunk : kChunkSizes) {
            SCOPED_TRACE(c.text + " chunk " + std::to_string(chunk));
            try {
                // The result is thrown away. Only a thrown CsvError lets the case pass.
                ReadCsvText(c.text, c.targets, nullptr, chunk);
                ADD_FAILURE() << "no error";
            } catch (const CsvError& e) {
                EXPECT_EQ(e.message, c.message);
                EXPECT_EQ(e.line, c.line);
                EXPECT_EQ(e.column, c.column);
            }
        }
    }
}

// A field of 100 characters is quoted as its first 64 characters followed by "...". The message
// stays short whatever the field's length.
TEST(CsvFile, CutsLongFieldsInMessages) {
    const std::string field(100, 'z');
    try {
        ReadCsvText("1," + field + "\n", 1);
        ADD_FAILURE() << "no error";
    } catch (const CsvError& e) {
        EXPECT_EQ(e.message, "\"" + std::string(64, 'z') + "...\" is not a number");
    }
}

TEST(CsvFile, NotesTargetsOutsideTheUnitInterval) {
    DataSetNotes notes;
    ReadCsvText("a,t\n0,0.5\n0,1.5\n0,-1\n", 1, &notes);
    EXPECT_EQ(notes.targetsOutsideUnit, 2);
    EXPECT_EQ(notes.firstTargetOutsideLine, 3);
}

// Both readers note each input column's range, its values outside [0, 1] and the file's line of
// the first of them. Each case's two texts hold the same rows on the same lines.
TEST(CsvFile, NotesTheInputColumnsAsTheBracketedReaderDoes) {
    // Each case holds a CSV text and a bracketed text with the same rows, the row count, each
    // input column's notes and the number of targets outside [0, 1].
    const struct {
        const char* what;
        std::string csv;
        std::string bracketed;
        long rows;
        std::vector<InputColumnNotes> inputs;  // outside, first line, min, max
        long targetsOutside;
    } cases[] = {
        {"two inputs",
         "a,b,t\n0.5,2,0.5\n\n-0.25,0.5,1.5\n0,1,0\n",
         "[DataSet][Rows = 3][Inputs = 2][ExpectedOutputs = 1][Data]\n"
         "0.5 2 0.5\n\n-0.25 0.5 1.5\n0 1 0\n[~Data][~DataSet]\n",
         3,
         {{1, 4, -0.25, 0.5}, {1, 2, 0.5, 2}},
         1},
        {"nothing outside",
         "0,1,0.5\n1,0,0.5\n",
         "[DataSet][Rows = 2][Inputs = 2][ExpectedOutputs = 1][Data]\n0 1 0.5\n1 0 0.5\n"
         "[~Data][~DataSet]\n",
         2,
         {{0, 0, 0, 1}, {0, 0, 0, 1}},
         0},
        {"lines through quotes, comments and CR line ends",
         "\"a\nx\",t\r0.5,0.5\r7,0.5\r-1e9,0\r",
         "[DataSet][Rows = 3][Inputs = 1] /* a comment\n*/ [ExpectedOutputs = 1][Data]\n"
         "0.5 0.5\n7 0.5\n-1e9 0\n[~Data][~DataSet]\n",
         3,
         {{2, 4, -1e9, 7}},
         0},
    };
    // One temporary file is rewritten for each case. The bracketed side is read through
    // ReadTrainingData from a path, while the CSV side is read straight from its text.
    const std::string path = ::testing::TempDir() + "/csvfile_test_notes.dat";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataSetNotes fromCsv;
        ReadCsvText(c.csv, 1, &fromCsv);
        std::ofstream(path, std::ios::binary) << c.bracketed;
        DataSetNotes fromBracketed;
        FileTools tools;
        Data* raw = nullptr;
        // Only the notes are compared here, so the set read from the bracketed file is deleted at
        // once.
        ASSERT_EQ(ReadTrainingData(tools, path.c_str(), &raw, &fromBracketed), kFilerOk);
        delete raw;
        // Both sets of notes must meet the same expectations. If the two readers count lines
        // differently through quotes, comments or CR line ends, the failure shows for one of them.
        for (const DataSetNotes* notes : {&fromCsv, &fromBracketed}) {
            EXPECT_EQ(notes->rows, c.rows);
            EXPECT_EQ(notes->targetsOutsideUnit, c.targetsOutside);
            ASSERT_EQ(notes->inputs.size(), c.inputs.size());
            for (std::size_t k = 0; k < c.inputs.size(); ++k) {
                EXPECT_EQ(notes->inputs[k].outsideUnit, c.inputs[k].outsideUnit) << k;
                EXPECT_EQ(notes->inputs[k].firstOutsideLine, c.inputs[k].firstOutsideLine) << k;
                EXPECT_EQ(notes->inputs[k].min, c.inputs[k].min) << k;
                EXPECT_EQ(notes->inputs[k].max, c.inputs[k].max) << k;
            }
        }
    }
    std::remove(path.c_str());
}

// A text is bracketed when nothing but blanks, commas and comments stand before its first '['.
// Empty texts, and texts that end inside a comment, also count as bracketed. A CSV first field,
// quoted or not, or a '/' that opens no comment makes the text CSV.
TEST(CsvFile, TellsCsvFromTheBracketedFormat) {
    const struct {
        std::string text;
        bool bracketed;
    } cases[] = {
        {"[DataSet]\n", true},
        {"  \n\t,,[FormatVersion = 1.0]", true},
        {"/* a comment /* nested */ */\n[DataSet]", true},
        {"\xEF\xBB\xBF[DataSet]", true},  // bytes from 128 up separate, as in the bracketed format
        {"", true},
        {"/* never closed", true},
        {"1,2,3\n", false},
        {"\xEF\xBB\xBF"
         "a,b\n",
         false},
        {"/* comment */ x,y\n", false},
        {"/x\n", false},
        {"\"[a]\",b\n", false},
    };
    // The text itself is streamed into the failure message, so a failing case can be told from the
    // others.
    for (const auto& c : cases) {
        EXPECT_EQ(IsBracketedDataSetText(c.text), c.bracketed) << c.text;
    }
}

// A file read as CSV gives the same values as the same rows in the bracketed format, written with
// 17 significant digits, and a file gives what its text gives.
TEST(CsvFile, FileGivesTheBracketedFormatsValues) {
    const std::string dir = ::testing::TempDir();
    const std::string csvPath = dir + "/csvfile_test_same.csv";
    const std::string datPath = dir + "/csvfile_test_same.dat";
    std::string csv = "a,b,t\n";
    std::string dat = "[DataSet]\n[Rows = 200]\n[Inputs = 2]\n[ExpectedOutputs = 1]\n[Data]\n";
    // A 64-bit linear congruential generator with a fixed seed gives the same 600 values on every
    // run.
    unsigned long long state = 7;
    for (int r = 0; r < 200; ++r) {
        for (int c = 0; c < 3; ++c) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // The top 53 bits of the state, scaled by 2^-40, span [0, 8192). Less 1000, the values
            // lie in [-1000, 7192), with many fraction digits.
            const double value = static_cast<double>(state >> 11) * 0x1.0p-40 - 1000.0;
            char text[40];
            // 17 significant digits are enough for any double to read back as the same bits. So
            // both readers must give identical values, not merely close ones.
            std::snprintf(text, sizeof text, "%.17g", value);
            csv += std::string(c == 0 ? "" : ",") + text;
            dat += std::string(text) + " ";
        }
        csv += "\n";
        dat += "\n";
    }
    dat += "[~Data]\n[~DataSet]\n";
    std::ofstream(csvPath, std::ios::binary) << csv;
    std::ofstream(datPath, std::ios::binary) << dat;

    EXPECT_FALSE(IsBracketedDataSetFile(csvPath));
    EXPECT_TRUE(IsBracketedDataSetFile(datPath));
    // With 64-byte chunks, the roughly 600 values of the CSV file cross many chunk boundaries.
    const CsvDataSet fromCsv = ReadCsvFile(csvPath, 1, nullptr, 64);
    FileTools tools;
    Data* raw = nullptr;
    ASSERT_EQ(ReadTrainingData(tools, datPath.c_str(), &raw), kFilerOk);
    std::unique_ptr<Data> fromDat(raw);
    ASSERT_EQ(fromCsv.data->MbrNdxRows, 200);
    ASSERT_EQ(fromDat->MbrNdxRows, 200);
    // memcmp compares bits, so a difference in the last place or in the sign of a zero fails the
    // test. The inputs of all 200 rows are compared as one block of 400 doubles.
    EXPECT_EQ(std::memcmp(fromCsv.data->MbrDyaRtpInputs, fromDat->MbrDyaRtpInputs,
                          200 * 2 * sizeof(double)),
              0);
    EXPECT_EQ(std::memcmp(fromCsv.data->MbrDyaRtpOutputs, fromDat->MbrDyaRtpOutputs,
                          200 * sizeof(double)),
              0);
    EXPECT_EQ(fromCsv.names, (std::vector<std::string>{"a", "b", "t"}));
    std::remove(csvPath.c_str());
    std::remove(datPath.c_str());
}

}  // namespace
}  // namespace ruvo::csv_file_test
