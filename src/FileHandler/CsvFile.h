#ifndef RUVO_FILEHANDLER_CSVFILE_H
#define RUVO_FILEHANDLER_CSVFILE_H

// Data sets in CSV, and the choice between CSV and the bracketed data-set format.
//
// The format of a data-set file is decided by its start: the separators and comments of the
// bracketed syntax (FileHandler/ParseTools.h) are skipped, and the file is bracketed when the first
// character after them is "[" (or when there is none: an empty file, or an unclosed comment, is
// left to the bracketed reader's messages, as is anything but a regular file, whose start cannot
// be looked at without consuming it; the bracketed reader refuses CSV from such a file, saying
// that CSV data must be a regular file). Anything else is CSV.
//
// CSV as read here:
//   - records end with LF, CR LF or CR; a UTF-8 byte-order mark at the start is skipped; lines
//     that are empty or hold only blanks are skipped, and after the first record (which decides
//     the separator) so are lines of blanks, tabs and separators only (their lines are still
//     counted); there is no comment syntax;
//   - the separator is the most frequent of comma, semicolon and tab in the first record, counted
//     outside quotes (comma on a tie or when there is none, then semicolon);
//   - fields follow RFC 4180: a field that starts with a double quote runs to the matching
//     closing quote, "" inside it stands for one quote, and it may hold separators and line ends;
//     a quote anywhere else in a field is an error. Blanks around a field are ignored (tabs too,
//     unless the tab separates);
//   - the first record is a header when none of its fields reads as a number and some field is
//     text; when its fields are only words such as nan and inf, or numbers separated by blanks,
//     it is a header when the next record holds a number. A header's fields are the column names.
//     Every record must have as many fields as the first;
//   - a number is a decimal number with an optional sign, point and exponent (what the bracketed
//     format writes), read to the correctly rounded double, so that the same rows give exactly the
//     same values in either format. An empty cell, any other text, inf, nan, and a number beyond
//     the largest double are errors (numbers separated by blanks in one field are named as
//     such); a number too small for a double becomes the nearest subnormal or zero, as in the
//     bracketed format;
//   - the last `targets` columns are the data set's outputs (targets), the ones before them its
//     inputs.
//
// The reader goes over the file twice in chunks (once to count the rows, once to convert them
// straight into the data set), so that its memory is the data set's values and one chunk. A file
// that changes meanwhile (the second pass finds other records or another number of bytes, or the
// file's size or modification time is not what it was when it was opened) raises
// FileChangedError (FileHandler/Filer.h) instead of being read as a mixture of two states.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"

namespace ruvo {

// The exception of every CSV reading failure. line and column (the field number) count from 1 and
// name where the problem was found; either is 0 when it does not apply.
class CsvError {
public:
    CsvError(std::string text, long lineNumber, long columnNumber);

    std::string message;
    long line;
    long column;
};

// A data set read from CSV.
struct CsvDataSet {
    std::unique_ptr<Data> data;      // never null once read
    std::vector<std::string> names;  // the header's names, one per column; empty without a header
};

// Size of the chunks in which a file is read (a record longer than a chunk is still read whole).
constexpr std::size_t kCsvChunkBytes = std::size_t{1} << 20;

// True when the file starts as the bracketed data-set format (see above); false for CSV. A file
// that cannot be opened, or is not a regular file, counts as bracketed, so that its reader reports
// it as before.
bool IsBracketedDataSetFile(const std::string& fileName);
// The same for text.
bool IsBracketedDataSetText(const std::string& text);

// Reads a CSV data set with targets (>= 0) output columns. Raises CsvError for the file's faults,
// FileChangedError when it changed while it was read, std::system_error when it cannot be opened
// or read, and TException "Data Set Too Large" when the values do not fit in memory. *notes, when
// given, receives the targets outside [0, 1] and the input columns' ranges, with the lines.
// chunkBytes (> 0) is the size of a read; tests use small ones. betweenPasses, when given, is
// called between the two passes (tests change the file there).
CsvDataSet ReadCsvFile(const std::string& fileName,
                       int targets,
                       DataSetNotes* notes = nullptr,
                       std::size_t chunkBytes = kCsvChunkBytes,
                       const std::function<void()>& betweenPasses = nullptr);
// The same for text held in memory.
CsvDataSet ReadCsvText(const std::string& text,
                       int targets,
                       DataSetNotes* notes = nullptr,
                       std::size_t chunkBytes = kCsvChunkBytes);

}  // namespace ruvo

#endif
