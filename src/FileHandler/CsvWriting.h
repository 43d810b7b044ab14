#ifndef RUVO_FILEHANDLER_CSVWRITING_H
#define RUVO_FILEHANDLER_CSVWRITING_H

// Writing CSV that the CSV reader (FileHandler/CsvFile.h) reads back exactly: comma-separated,
// numbers with 17 significant digits, names quoted where they must be.

#include <string>

namespace ruvo {

// value with 17 significant digits, after a comma unless *line is still empty.
void AppendCsvNumber(std::string* line, double value);

// A column name as a CSV field: quoted (with "" for a quote) when it holds a quote, a line end,
// blanks at either end, or any of the separators a reader may choose (comma, semicolon, tab), so
// that the file reads back with the comma as its separator.
std::string CsvName(const std::string& name);

}  // namespace ruvo

#endif
