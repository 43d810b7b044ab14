/*
 * Formats values as comma-separated CSV fields that the CSV reader reads back unchanged, quoting
 * names only when needed.
 */
#include "FileHandler/CsvWriting.h"

#include <cstdio>

namespace ruvo {

void AppendCsvNumber(std::string* line, double value) {
    char text[40];
    // Seventeen significant digits bring back any double exactly; 0.1 prints as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    if (!line->empty()) {
        *line += ',';
    }
    *line += text;
}

std::string CsvName(const std::string& name) {
    // The reader drops blanks around an unquoted field, so a name with a blank at either end is
    // quoted to keep them.
    const bool plain = name.find_first_of(",;\t\"\r\n") == std::string::npos &&
                       (name.empty() || (name.front() != ' ' && name.back() != ' '));
    if (plain) {
        return name;
    }
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

}  // namespace ruvo
