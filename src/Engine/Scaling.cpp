/*
 * Fits, writes, reads and applies a min-max scaling per column that maps data values onto [0, 1]
 * by each column's fitted range. FitScaling takes each input and target column's minimum and
 * maximum over a data set. ScalingText writes them as line-based text, with optional class names
 * for the targets, and ParseScaling or ReadScalingFile reads that text back. CheckScalingFits and
 * CheckScalingNames compare a scaling with a data set's column counts and header names before
 * ScaleDataSet rewrites the data in place through ScaleValue; UnscaleValue maps scaled values
 * back. Columns are kept inputs first, then targets, so target t is column Inputs() + t.
 */
#include "Engine/Scaling.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Loading.h"
#include "KQmessage/Check.h"
#include "ruvo/error.h"
#include "ruvo/text.h"

namespace ruvo {

// ParseScaling requires the header as the first line after trimming. The other lines are comment
// lines it recognises. The prefix's trailing space is cut off with sizeof - 1.
const char kScalingFileHeader[] = "# RuvoData scaling";
const char kScalingHeaderNamesLine[] = "# the names are those of the fitted CSV file's header";
const char kScalingClassesLine[] = "# the targets indicate these classes, one per target column:";
const char kScalingClassPrefix[] = "# class ";

namespace {
// Far more than any data set's columns need.
constexpr std::size_t kMaxScalingFileBytes = std::size_t{16} << 20;
}  // namespace

// Counts the non-target columns wherever they stand; Targets is the rest.
int Scaling::Inputs() const {
    int count = 0;
    for (const ScalingColumn& column : columns) {
        count += column.target ? 0 : 1;
    }
    return count;
}

int Scaling::Targets() const {
    return static_cast<int>(columns.size()) - Inputs();
}

// A column with one value maps to 0.5. Otherwise the scale is (x - min) / (max - min): min 10, max
// 20 maps 15 to 0.5 and 25 to 1.5, so values outside the range land outside [0, 1].
double ScaleValue(const ScalingColumn& column, double x) {
    if (column.max == column.min) {
        return 0.5;
    }
    const double width = column.max - column.min;
    if (std::isfinite(width)) {
        const double scaled = (x - column.min) / width;
        // A non-finite result from a finite x means x - min overflowed, so the halved form below
        // is tried. An infinite x returns its result unchanged.
        if (std::isfinite(scaled) || !std::isfinite(x)) {
            return scaled;
        }
    }
    // A range (or a distance from its minimum) wider than the largest double: the same ratio of
    // halves, which cannot overflow for values inside the range.
    return (x * 0.5 - column.min * 0.5) / (column.max * 0.5 - column.min * 0.5);
}

// The inverse of ScaleValue: min 10, max 20 maps 0.5 back to 15. A one-value column returns min
// for any y.
double UnscaleValue(const ScalingColumn& column, double y) {
    if (column.max == column.min) {
        return column.min;
    }
    const double width = column.max - column.min;
    if (std::isfinite(width)) {
        return column.min + y * width;
    }
    // The same halving as ScaleValue keeps the range from overflowing; the doubling restores the
    // scale.
    return (column.min * 0.5 + y * (column.max * 0.5 - column.min * 0.5)) * 2.0;
}

namespace {

// first sets both bounds to value, so the column's starting min and max never matter.
void Widen(ScalingColumn* column, double value, bool first) {
    if (first || value < column->min) {
        column->min = value;
    }
    if (first || value > column->max) {
        column->max = value;
    }
}

std::string Number(double value) {
    char text[40];
    // Seventeen significant digits are enough for a double to read back to the same value.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool IsBlank(char c) {
    // Counting '\r' as blank keeps CRLF line endings out of the last field.
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits off the next blank-separated field of line from *position on; empty at the end.
std::string NextField(const std::string& line, std::size_t* position) {
    std::size_t start = *position;
    while (start < line.size() && IsBlank(line[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < line.size() && !IsBlank(line[end])) {
        ++end;
    }
    *position = end;
    return line.substr(start, end - start);
}

std::string Trimmed(const std::string& text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && IsBlank(text[start])) {
        ++start;
    }
    while (end > start && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(start, end - start);
}

}  // namespace

// Line breaks become spaces so a name stays on one line of the file. Trimming matches
// ParseScaling, which trims the names it reads, so stored and read names compare equal.
std::string StoredName(const std::string& name) {
    std::string stored;
    for (char c : name) {
        stored += c == '\n' || c == '\r' ? ' ' : c;
    }
    return Trimmed(stored);
}

// Needs at least one row, and either no names or one name per column. Without names, columns are
// called "in0"… and "target0"….
Scaling FitScaling(const Data& data, const std::vector<std::string>& names) {
    RUVO_CHECK(data.MbrNdxDataRows > 0);
    const int inputs = data.MbrNdxInputs;
    const int targets = data.MbrNdxOutputs;
    RUVO_CHECK(names.empty() || static_cast<int>(names.size()) == inputs + targets);
    Scaling scaling;
    scaling.namesFromHeader = !names.empty();
    scaling.columns.resize(static_cast<std::size_t>(inputs + targets));
    for (int c = 0; c < inputs + targets; ++c) {
        ScalingColumn& column = scaling.columns[static_cast<std::size_t>(c)];
        column.target = c >= inputs;
        column.name = !names.empty() ? names[static_cast<std::size_t>(c)]
                      : c < inputs   ? "in" + std::to_string(c)
                                     : "target" + std::to_string(c - inputs);
    }
    // Rows are reached through SlotOfRow. Row 0 sets every column's bounds; later rows only widen
    // them.
    for (int k = 0; k < data.MbrNdxDataRows; ++k) {
        const int slot = data.SlotOfRow(k);
        const double* in = data.InputRow(slot);
        const double* out = data.OutputRow(slot);
        for (int c = 0; c < inputs; ++c) {
            Widen(&scaling.columns[static_cast<std::size_t>(c)], in[c], k == 0);
        }
        for (int c = 0; c < targets; ++c) {
            Widen(&scaling.columns[static_cast<std::size_t>(inputs + c)], out[c], k == 0);
        }
    }
    return scaling;
}

// Writes the header, then the header-names line if set, then the classes block, a legend, and one
// "kind min max name" line per column, such as "input 0 10 age".
std::string ScalingText(const Scaling& scaling) {
    std::string text = std::string(kScalingFileHeader) + "\n";
    if (scaling.namesFromHeader) {
        text += std::string(kScalingHeaderNamesLine) + "\n";
    }
    if (!scaling.classes.empty()) {
        text += std::string(kScalingClassesLine) + "\n";
        for (const std::string& name : scaling.classes) {
            text += kScalingClassPrefix + StoredName(name) + "\n";
        }
    }
    text += "# kind minimum maximum name\n";
    for (const ScalingColumn& column : scaling.columns) {
        text += std::string(column.target ? "target " : "input ") + Number(column.min) + " " +
                Number(column.max);
        const std::string name = StoredName(column.name);
        // An empty name is left off and reads back empty.
        text += (name.empty() ? "" : " " + name) + "\n";
    }
    return text;
}

// firstLine is the number given to the text's first line in error messages.
Scaling ParseScaling(const std::string& text, const std::string& fileName, long firstLine) {
    Scaling scaling;
    long classesLine = 0;  // where the list of classes starts, 0 without one
    // A byte-order mark, which some editors put before UTF-8 text, is not part of the first line.
    const std::string kByteOrderMark = "\xEF\xBB\xBF";
    // rfind from 0 tests for the mark as a prefix.
    std::istringstream in(text.rfind(kByteOrderMark, 0) == 0 ? text.substr(kByteOrderMark.size())
                                                             : text);
    std::string line;
    // lineNumber starts one before firstLine, so the first getline brings it to firstLine.
    long lineNumber = firstLine - 1;
    const auto fail = [&](const std::string& message) {
        return Error(Error::Kind::kFormat,
                     fileName + ":" + std::to_string(lineNumber) + ": " + message, fileName,
                     lineNumber);
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        if (lineNumber == firstLine) {
            if (Trimmed(line) != kScalingFileHeader) {
                throw fail(std::string("not a scaling file: its first line must be '") +
                           kScalingFileHeader + "'");
            }
            continue;
        }
        std::size_t position = 0;
        const std::string kind = NextField(line, &position);
        // Blank lines and lines starting with '#' are comments. The header-names line may appear
        // among them anywhere.
        if (kind.empty() || kind[0] == '#') {
            const std::string comment = Trimmed(line);
            scaling.namesFromHeader = scaling.namesFromHeader || comment == kScalingHeaderNamesLine;
            if (comment == kScalingClassesLine) {
                if (classesLine != 0) {
                    throw fail("the classes are listed twice");
                }
                classesLine = lineNumber;
            } else if (classesLine != 0 && scaling.columns.empty() &&
                       (comment.rfind(kScalingClassPrefix, 0) == 0 ||
                        comment == Trimmed(kScalingClassPrefix))) {
                // "# class NAME" after the list's first line and before the columns.
                const std::string name = Trimmed(
                    comment.substr(std::min(comment.size(), sizeof kScalingClassPrefix - 1)));
                if (name.empty()) {
                    throw fail("a class without a name");
                }
                for (const std::string& known : scaling.classes) {
                    if (known == name) {
                        throw fail("the class '" + name + "' is listed twice");
                    }
                }
                scaling.classes.push_back(name);
            }
            continue;
        }
        if (kind != "input" && kind != "target") {
            throw fail("expected 'input MIN MAX NAME' or 'target MIN MAX NAME', found '" + kind +
                       "'");
        }
        ScalingColumn column;
        column.target = kind == "target";
        const std::string minText = NextField(line, &position);
        const std::string maxText = NextField(line, &position);
        // Fields are taken in order, so an empty minimum leaves the maximum empty too; checking
        // the maximum covers both.
        if (maxText.empty()) {
            throw fail("expected '" + kind + " MIN MAX NAME': the minimum or maximum is missing");
        }
        for (const auto& [field, value] :
             {std::make_pair(&minText, &column.min), std::make_pair(&maxText, &column.max)}) {
            if (!ParseDouble(*field, value)) {
                throw fail("'" + *field + "' is not a finite number");
            }
        }
        // Equal bounds are allowed; ScaleValue maps such a column to 0.5.
        if (column.min > column.max) {
            throw fail("the minimum " + minText + " exceeds the maximum " + maxText);
        }
        // Keeps inputs before targets, which Inputs() + t indexing relies on.
        if (!column.target && !scaling.columns.empty() && scaling.columns.back().target) {
            throw fail("an input column follows the target columns");
        }
        // The rest of the line is the name, so names may contain spaces.
        column.name = Trimmed(line.substr(position));
        scaling.columns.push_back(std::move(column));
    }
    // No line was read at all. lineNumber is advanced so the message points at firstLine.
    if (lineNumber == firstLine - 1) {
        ++lineNumber;
        throw fail(std::string("not a scaling file: its first line must be '") +
                   kScalingFileHeader + "'");
    }
    if (scaling.columns.empty()) {
        throw fail("the scaling file lists no columns");
    }
    // The class count must match the target columns; the error points at the classes line.
    if (classesLine != 0 && static_cast<int>(scaling.classes.size()) != scaling.Targets()) {
        lineNumber = classesLine;
        throw fail("the scaling file lists " + std::to_string(scaling.classes.size()) +
                   (scaling.classes.size() == 1 ? " class" : " classes") + " but has " +
                   std::to_string(scaling.Targets()) + " target columns");
    }
    return scaling;
}

Scaling ReadScalingFile(const std::string& fileName) {
    // WhyUnreadable runs first so its error code can explain the failure.
    if (const int err = WhyUnreadable(fileName)) {
        throw Error(Error::Kind::kFile, "Cannot open scaling file " + FileProblem(fileName, err));
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in.is_open()) {
        throw Error(Error::Kind::kFile,
                    "Cannot open scaling file " + FileProblem(fileName, errno ? errno : EIO));
    }
    // A scaling file holds a line per column; an endless device such as /dev/zero is not one and
    // is not read until memory runs out.
    std::string text;
    char chunk[65536];
    // read fails on the last, partial chunk, but gcount() still counts its bytes, so they are
    // appended too.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        // The size is checked after each chunk, so reading stops at most one chunk past the limit.
        if (text.size() > kMaxScalingFileBytes) {
            throw Error(Error::Kind::kFile, fileName + ": too large for a scaling file");
        }
    }
    // bad() marks a read error, as opposed to reaching the end of the file.
    if (in.bad()) {
        throw Error(Error::Kind::kFile,
                    "Cannot open scaling file " + FileProblem(fileName, errno ? errno : EIO));
    }
    return ParseScaling(text, fileName);
}

// Data with no target columns also passes, as new data to be scaled without targets.
void CheckScalingFits(const Scaling& scaling,
                      const std::string& scalingFile,
                      const Data& data,
                      const std::string& dataName) {
    const int inputs = scaling.Inputs();
    const int targets = scaling.Targets();
    if (data.MbrNdxInputs == inputs && (data.MbrNdxOutputs == targets || data.MbrNdxOutputs == 0)) {
        return;
    }
    throw Error(Error::Kind::kData,
                (scalingFile.empty() ? std::string("The scaling") : "Scaling file " + scalingFile) +
                    " has " + std::to_string(inputs) + " input and " + std::to_string(targets) +
                    " target columns but " + dataName + " has " +
                    std::to_string(data.MbrNdxInputs) + " input and " +
                    std::to_string(data.MbrNdxOutputs) + " target columns");
}

// Checks only when the scaling's names came from a header and the data has names too. expected is
// every column with targets, or only the inputs without them.
void CheckScalingNames(const Scaling& scaling,
                       const std::string& scalingFile,
                       const std::vector<std::string>& names,
                       const std::string& dataFile,
                       bool withTargets,
                       const std::string& noTargetsHint) {
    if (!scaling.namesFromHeader || names.empty()) {
        return;
    }
    const std::size_t inputs = static_cast<std::size_t>(scaling.Inputs());
    const std::size_t expected = withTargets ? scaling.columns.size() : inputs;
    const auto quoted = [](const std::string& name) { return "'" + name + "'"; };
    // "the scaling file S", or "the scaling" for one that came from no file.
    const std::string source =
        scalingFile.empty() ? std::string("the scaling") : "the scaling file " + scalingFile;
    // Names are compared after StoredName, so a name changed by storing still matches. Only the
    // overlap is compared; a count mismatch is reported below.
    for (std::size_t c = 0; c < names.size() && c < expected; ++c) {
        const std::string& want = scaling.columns[c].name;
        if (StoredName(names[c]) != want) {
            throw Error(Error::Kind::kData, dataFile + ": column " + std::to_string(c + 1) +
                                                " is " + quoted(names[c]) + " in the header but " +
                                                quoted(want) + " in " + source);
        }
    }
    if (names.size() == expected) {
        return;
    }
    // For example, scaling columns a, b, y with header "a,b" report the missing target 'y', plus
    // the hint if one is given.
    if (withTargets && names.size() == inputs) {
        std::string missing;
        for (std::size_t c = inputs; c < scaling.columns.size(); ++c) {
            missing += (c == inputs ? "" : ", ") + quoted(scaling.columns[c].name);
        }
        throw Error(
            Error::Kind::kData,
            dataFile + " holds the input columns of " + source + " but not its target" +
                (scaling.columns.size() - inputs == 1 ? " " : "s ") + missing +
                (noTargetsHint.empty() ? std::string()
                                       : "; for new data without targets, use " + noTargetsHint));
    }
    throw Error(Error::Kind::kData, dataFile + ": the header has " + std::to_string(names.size()) +
                                        " columns but " + source + " names " +
                                        std::to_string(expected) + (withTargets ? "" : " inputs"));
}

// Scales in place and returns how many values lay outside their fitted range. Those values are
// still scaled, to results outside [0, 1]. A non-finite result throws with a 1-based row and
// column.
long ScaleDataSet(const Scaling& scaling, Data* data, const std::string& dataName) {
    const int inputs = data->MbrNdxInputs;
    const int targets = data->MbrNdxOutputs;
    RUVO_CHECK(inputs == scaling.Inputs() && (targets == 0 || targets == scaling.Targets()));
    long outside = 0;
    int row = 0;
    const auto scale = [&](int c, double* value) {
        const ScalingColumn& column = scaling.columns[static_cast<std::size_t>(c)];
        // NaN fails both comparisons, so it is not counted. It scales to NaN and is reported
        // below.
        if (*value < column.min || *value > column.max) {
            ++outside;
        }
        const double scaled = ScaleValue(column, *value);
        if (!std::isfinite(scaled)) {
            // Only a value far beyond a narrow fitted range gets here.
            throw Error(Error::Kind::kData,
                        dataName + ": row " + std::to_string(row + 1) + ", column " +
                            std::to_string(c + 1) + ": the value " + Number(*value) +
                            " lies too far outside the fitted range [" + Number(column.min) + ", " +
                            Number(column.max) + "] to be scaled");
        }
        *value = scaled;
    };
    // row is declared outside the loop so the lambda's message can name the current row.
    for (; row < data->MbrNdxDataRows; ++row) {
        const int slot = data->SlotOfRow(row);
        double* in = data->InputRow(slot);
        double* out = data->OutputRow(slot);
        for (int c = 0; c < inputs; ++c) {
            scale(c, &in[c]);
        }
        for (int c = 0; c < targets; ++c) {
            scale(inputs + c, &out[c]);
        }
    }
    return outside;
}

}  // namespace ruvo
