// Reading a CSV file whose column of class labels becomes one 0/1 target column per class
// (ruvo/classes.h). The labels may be text, which the numeric CSV reader refuses, so the records
// are split here first: the class column is taken out, its labels turned into indicator columns
// appended to each record, and the other fields handed to the CSV reader as they stood in the
// file, one line for each line of the file, so that its messages keep their line numbers.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Access.h"
#include "Engine/Loading.h"
#include "FileHandler/CsvFile.h"
#include "ruvo/classes.h"
#include "ruvo/data.h"
#include "ruvo/error.h"
#include "ruvo/text.h"

namespace ruvo {

namespace {

// One record of the file: its fields as written (quotes included) and the line ends inside or
// after it, which the rewritten text keeps.
struct Record {
    std::vector<std::string> fields;
    std::string lineEnds;
    long line = 0;  // where it starts, from 1
};

bool IsBlankText(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// The separator the CSV reader chooses: the most frequent of comma, semicolon and tab in the
// first record outside quotes, comma on a tie or without any, then semicolon.
char Separator(const std::string& text, std::size_t start) {
    std::size_t counts[3] = {0, 0, 0};
    bool quoted = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            break;
        } else if (!quoted) {
            counts[0] += c == ',' ? 1 : 0;
            counts[1] += c == ';' ? 1 : 0;
            counts[2] += c == '\t' ? 1 : 0;
        }
    }
    if (counts[2] > counts[0] && counts[2] > counts[1]) {
        return '\t';
    }
    return counts[1] > counts[0] ? ';' : ',';
}

// Splits text into records of fields separated by separator, quotes kept; blank lines become
// records without fields.
std::vector<Record> SplitRecords(const std::string& text, std::size_t start, char separator) {
    std::vector<Record> records;
    Record record;
    std::string field;
    bool quoted = false;
    long line = 1;
    record.line = 1;
    const auto finish = [&](const std::string& ends) {
        record.fields.push_back(field);
        field.clear();
        if (record.fields.size() == 1 && IsBlankText(record.fields[0])) {
            record.fields.clear();
        }
        record.lineEnds += ends;
        records.push_back(std::move(record));
        record = Record();
        record.line = line;
    };
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
            field += c;
        } else if (c == '\n' || c == '\r') {
            const bool pair = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            const std::string end = pair ? "\r\n" : std::string(1, c);
            i += pair ? 1 : 0;
            ++line;
            if (quoted) {
                field += end;
            } else {
                finish(end);
            }
        } else if (c == separator && !quoted) {
            record.fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty() || !record.fields.empty()) {
        finish("");
    }
    return records;
}

// A field's value: blanks around it dropped and, when quoted, the quotes taken off and doubled
// ones halved.
std::string FieldValue(const std::string& field) {
    const std::size_t first = field.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    const std::size_t last = field.find_last_not_of(" \t");
    std::string value = field.substr(first, last - first + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        std::string inner;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            inner += value[i];
            i += value[i] == '"' && value[i + 1] == '"' ? 1 : 0;
        }
        return inner;
    }
    return value;
}

// A name as a CSV field: quoted when it holds a separator, a quote or a line end.
std::string Quoted(const std::string& name, char separator) {
    if (name.find_first_of(std::string("\"\r\n") + separator) == std::string::npos) {
        return name;
    }
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// The labels found, sorted: as numbers when every one reads as a number, else as text.
std::vector<std::string> SortedLabels(const std::set<std::string>& found) {
    std::vector<std::string> labels(found.begin(), found.end());
    const bool numbers = std::all_of(labels.begin(), labels.end(), [](const std::string& label) {
        double value = 0.0;
        return ParseDouble(label, &value);
    });
    if (numbers) {
        std::stable_sort(labels.begin(), labels.end(),
                         [](const std::string& a, const std::string& b) {
                             double x = 0.0;
                             double y = 0.0;
                             ParseDouble(a, &x);
                             ParseDouble(b, &y);
                             return x < y;
                         });
    }
    return labels;
}

}  // namespace

std::string ClassColumnName(const std::string& column, const std::string& label) {
    double value = 0.0;
    return ParseDouble(label, &value) ? column + "=" + label : label;
}

DataSet ReadClassData(const std::string& path,
                      const std::string& column,
                      std::vector<std::string>* classes,
                      const DataFileRole& role) {
    if (const int err = WhyUnreadable(path)) {
        throw Error(Error::Kind::kFile, "Cannot open " + role.noun + " " + FileProblem(path, err));
    }
    if (DataSet::IsDataSetFile(path)) {
        throw Error(Error::Kind::kData,
                    path + ": --classes takes a CSV file with a header naming the class column");
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (!in.good() && !in.eof()) {
        throw Error(Error::Kind::kFile,
                    "Cannot open " + role.noun + " " + FileProblem(path, errno ? errno : EIO));
    }
    const std::string text = buffer.str();
    const std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const char separator = Separator(text, start);
    std::vector<Record> records = SplitRecords(text, start, separator);
    // The header is the first record with fields.
    std::size_t header = 0;
    while (header < records.size() && records[header].fields.empty()) {
        ++header;
    }
    std::size_t labelColumn = 0;
    bool found = false;
    for (std::size_t c = 0; header < records.size() && c < records[header].fields.size(); ++c) {
        if (FieldValue(records[header].fields[c]) == column) {
            labelColumn = c;
            found = true;
            break;
        }
    }
    if (!found) {
        throw Error(Error::Kind::kData,
                    path + ": the header names no column '" + column + "' of class labels");
    }
    const std::size_t width = records[header].fields.size();
    std::set<std::string> labels;
    for (std::size_t r = header + 1; r < records.size(); ++r) {
        const Record& record = records[r];
        if (record.fields.empty()) {
            continue;
        }
        if (record.fields.size() != width) {
            throw Error(Error::Kind::kFormat,
                        path + ":" + std::to_string(record.line) +
                            ": read as CSV: the record has " +
                            std::to_string(record.fields.size()) + " fields but the header " +
                            std::to_string(width),
                        path, record.line);
        }
        const std::string label = FieldValue(record.fields[labelColumn]);
        if (label.empty()) {
            throw Error(Error::Kind::kData,
                        path + ":" + std::to_string(record.line) + ": the class label is empty",
                        path, record.line);
        }
        labels.insert(label);
    }
    if (classes->empty()) {
        *classes = SortedLabels(labels);
        if (classes->size() < 2) {
            throw Error(Error::Kind::kData,
                        path + ": the column '" + column + "' holds fewer than two classes");
        }
    }
    // The rewritten text: the other fields as they stood, then one indicator per class.
    std::string rewritten;
    for (std::size_t r = 0; r < records.size(); ++r) {
        const Record& record = records[r];
        if (!record.fields.empty() && r >= header) {
            std::string line;
            for (std::size_t c = 0; c < record.fields.size(); ++c) {
                if (c != labelColumn) {
                    line += (line.empty() ? "" : std::string(1, separator)) + record.fields[c];
                }
            }
            const std::string label = r == header ? "" : FieldValue(record.fields[labelColumn]);
            const auto known = std::find(classes->begin(), classes->end(), label);
            if (r != header && known == classes->end()) {
                throw Error(Error::Kind::kData,
                            path + ":" + std::to_string(record.line) + ": the class '" + label +
                                "' is not one of the scaling's classes",
                            path, record.line);
            }
            for (std::size_t k = 0; k < classes->size(); ++k) {
                const std::string cell =
                    r == header ? Quoted(ClassColumnName(column, (*classes)[k]), separator)
                    : known - classes->begin() == static_cast<long>(k) ? "1"
                                                                       : "0";
                line += (line.empty() ? "" : std::string(1, separator)) + cell;
            }
            rewritten += line;
        }
        rewritten += record.lineEnds;
    }
    try {
        CsvDataSet set = ReadCsvText(rewritten, static_cast<int>(classes->size()));
        return EngineAccess::Wrap(std::move(set.data), std::move(set.names));
    } catch (const CsvError& e) {
        std::string where = path;
        if (e.line > 0) {
            where += ":" + std::to_string(e.line);
        }
        throw Error(Error::Kind::kFormat, where + ": read as CSV: " + e.message, path, e.line);
    }
}

}  // namespace ruvo
