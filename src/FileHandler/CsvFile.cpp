#include "FileHandler/CsvFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <utility>

#include "FileHandler/FileStamp.h"
#include "FileHandler/ParseTools.h"
#include "KQmessage/Check.h"

namespace ruvo {

namespace {

// Texts taken from a file and shown in a message are cut to this many characters.
constexpr std::size_t kMaxQuoted = 64;

// Where the bytes come from: read in chunks, and read again from the start for the second pass.
class Source {
public:
    virtual ~Source() = default;
    // Up to size bytes into into; 0 at the end.
    virtual std::size_t Read(char* into, std::size_t size) = 0;
    virtual void Rewind() = 0;
    // The number of bytes expected, for sizing the buffer (a file may still grow).
    virtual std::size_t Size() const = 0;
    // True when the bytes may have changed since the source was opened (a file written since).
    virtual bool Changed() const = 0;
};

class TextSource : public Source {
public:
    explicit TextSource(const std::string& source) : text(source) {}
    std::size_t Read(char* into, std::size_t size) override {
        const std::size_t count = std::min(size, text.size() - position);
        std::memcpy(into, text.data() + position, count);
        position += count;
        return count;
    }
    void Rewind() override { position = 0; }
    std::size_t Size() const override { return text.size(); }
    bool Changed() const override { return false; }

private:
    const std::string& text;
    std::size_t position = 0;
};

// A file, read twice.
class FileSource : public Source {
public:
    explicit FileSource(const std::string& fileName)
        : fd(open(fileName.c_str(), O_RDONLY | O_CLOEXEC)), name(fileName), opened(fd) {
        if (fd < 0) {
            throw std::system_error(errno, std::generic_category(), fileName);
        }
    }
    ~FileSource() override { close(fd); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::size_t Read(char* into, std::size_t size) override {
        for (;;) {
            const ssize_t count = read(fd, into, size);
            if (count >= 0) {
                return static_cast<std::size_t>(count);
            }
            if (errno != EINTR) {
                throw std::system_error(errno, std::generic_category(), name);
            }
        }
    }
    void Rewind() override {
        if (lseek(fd, 0, SEEK_SET) != 0) {
            throw std::system_error(errno, std::generic_category(), name);
        }
    }
    std::size_t Size() const override {
        struct stat info;
        return fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size)
                                                         : 0;
    }
    bool Changed() const override { return opened.Changed(fd); }

private:
    int fd;
    std::string name;
    FileStamp opened;  // the file when it was opened
};

// The line ends among the bytes from..to of base: LF, CR LF and CR alone each count once. The
// byte before from belongs to the same record (from > 0), so a CR LF split between two calls
// counts once too.
long CountLineEnds(const char* base, std::size_t from, std::size_t to) {
    long count = 0;
    for (std::size_t k = from; k < to; ++k) {
        count += base[k] == '\r' || (base[k] == '\n' && base[k - 1] != '\r');
    }
    return count;
}

// One record: its text without the line end, and the line where it starts.
struct Record {
    const char* begin = nullptr;
    const char* end = nullptr;
    long line = 0;
    bool hasQuote = false;  // a double quote occurs in the text
};

// Splits the bytes of a source into records (see the header for the rules), skipping blank ones.
// A record stays valid until the next call of Next.
class RecordReader {
public:
    RecordReader(Source& from, std::size_t chunkBytes) : source(from) {
        RUVO_CHECK(chunkBytes > 0);
        // A small file needs no more than its own size (the buffer grows for longer records).
        buffer.resize(std::max<std::size_t>(1, std::min(chunkBytes, source.Size() + 1)));
        Start();
    }

    // Back to the first record.
    void Restart() {
        source.Rewind();
        Start();
    }

    // The separator of the file, once the first record has told it: from then on a record of
    // blanks, tabs and separators only is blank too. Until then only one of blanks is.
    void SetSeparator(char c) { separator = c; }

    // Bytes taken from the source since the start (or the last Restart).
    std::size_t BytesRead() const { return bytesRead; }

    // The next record that is not blank; false at the end of the input.
    bool Next(Record* record) {
        for (;;) {
            if (pos == end && !ReadMore()) {
                return false;
            }
            std::size_t scan = pos;  // everything before scan belongs to the record
            bool quoted = false;
            bool hasQuote = false;
            long innerLines = 0;  // line ends inside quotes
            bool lineEnd = false;
            for (;;) {
                char* base = buffer.data();
                while (scan < end) {
                    if (!quoted) {
                        const auto* nl =
                            static_cast<const char*>(std::memchr(base + scan, '\n', end - scan));
                        std::size_t limit = nl != nullptr ? nl - base : end;
                        const auto* cr =
                            static_cast<const char*>(std::memchr(base + scan, '\r', limit - scan));
                        if (cr != nullptr) {
                            limit = cr - base;
                        }
                        const auto* q =
                            static_cast<const char*>(std::memchr(base + scan, '"', limit - scan));
                        if (q != nullptr) {
                            scan = q - base + 1;
                            quoted = true;
                            hasQuote = true;
                            continue;
                        }
                        scan = limit;
                        lineEnd = nl != nullptr;
                        if (cr != nullptr) {
                            if (limit + 1 < end) {
                                // CR LF ends the line at the LF (the CR is dropped below); a CR
                                // alone ends it by itself.
                                scan = base[limit + 1] == '\n' ? limit + 1 : limit;
                                lineEnd = true;
                            } else {
                                // The CR is the last byte read: what follows it is not known yet
                                // (the CR is read again with it), unless nothing does.
                                lineEnd = eof;
                            }
                        }
                        break;
                    }
                    const auto* q =
                        static_cast<const char*>(std::memchr(base + scan, '"', end - scan));
                    const std::size_t limit = q != nullptr ? q - base : end;
                    innerLines += CountLineEnds(base, scan, limit);
                    scan = q != nullptr ? limit + 1 : end;
                    quoted = q == nullptr;
                }
                if (lineEnd || eof) {
                    break;
                }
                // The record goes on beyond the bytes read: keep it and read more.
                const std::size_t offset = scan - pos;
                if (!ReadMore()) {
                    eof = true;
                }
                scan = pos + offset;
            }
            const char* base = buffer.data();
            record->begin = base + pos;
            record->end = base + scan;
            record->line = line;
            record->hasQuote = hasQuote;
            line += innerLines + (lineEnd ? 1 : 0);
            pos = lineEnd ? scan + 1 : scan;
            if (record->end > record->begin && record->end[-1] == '\r') {
                --record->end;
            }
            const bool blank = std::all_of(record->begin, record->end, [this](char c) {
                return c == ' ' || (separator != 0 && (c == '\t' || c == separator));
            });
            if (!blank) {
                return true;
            }
        }
    }

private:
    void Start() {
        separator = 0;
        bytesRead = 0;
        pos = 0;
        end = 0;
        eof = false;
        line = 1;
        // The byte-order mark may arrive in pieces when the chunks are small.
        while (end < 3 && ReadMore()) {
        }
        if (end >= 3 && std::memcmp(buffer.data(), "\xEF\xBB\xBF", 3) == 0) {
            pos = 3;
        }
    }

    // Moves the unread bytes to the front (growing the buffer when they fill it) and appends what
    // the source gives; false when it gave nothing.
    bool ReadMore() {
        if (eof) {
            return false;
        }
        if (pos > 0) {
            std::memmove(buffer.data(), buffer.data() + pos, end - pos);
            end -= pos;
            pos = 0;
        }
        if (end == buffer.size()) {
            buffer.resize(buffer.size() * 2);
        }
        const std::size_t count = source.Read(buffer.data() + end, buffer.size() - end);
        if (count == 0) {
            eof = true;
            return false;
        }
        end += count;
        bytesRead += count;
        return true;
    }

    Source& source;
    std::vector<char> buffer;
    std::size_t pos = 0;  // first unread byte
    std::size_t end = 0;  // end of the bytes read
    bool eof = false;
    long line = 1;  // line of the byte at pos
    std::size_t bytesRead = 0;
    char separator = 0;  // 0 until SetSeparator
};

char DetectSeparator(const Record& record) {
    long commas = 0;
    long semicolons = 0;
    long tabs = 0;
    bool quoted = false;
    for (const char* p = record.begin; p != record.end; ++p) {
        if (*p == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            commas += *p == ',';
            semicolons += *p == ';';
            tabs += *p == '\t';
        }
    }
    if (commas >= semicolons && commas >= tabs) {
        return ',';
    }
    return semicolons >= tabs ? ';' : '\t';
}

// One field of a record: its text (between the quotes for a quoted one, "" not yet undone).
struct Field {
    const char* begin;
    const char* end;
    bool quoted;
    bool escaped;  // a quoted field holding ""
    long line;
    long column;
};

inline bool IsBlank(char c, char separator) {
    return c == ' ' || (c == '\t' && separator != '\t');
}

// Calls onField for each field of record, in order. Raises CsvError for a malformed field.
template <class OnField>
void SplitFields(const Record& record, char separator, OnField&& onField) {
    const char* p = record.begin;
    const char* const stop = record.end;
    long line = record.line;
    long column = 1;
    for (;;) {
        while (p != stop && IsBlank(*p, separator)) {
            ++p;
        }
        Field field{p, p, false, false, line, column};
        if (p != stop && *p == '"') {
            ++p;
            field.begin = p;
            field.quoted = true;
            for (;;) {
                if (p == stop) {
                    throw CsvError("quoted field is not closed", field.line, column);
                }
                if (*p == '"') {
                    if (p + 1 != stop && p[1] == '"') {
                        field.escaped = true;
                        p += 2;
                        continue;
                    }
                    break;
                }
                line += *p == '\r' || (*p == '\n' && p[-1] != '\r');
                ++p;
            }
            field.end = p;
            ++p;
            while (p != stop && IsBlank(*p, separator)) {
                ++p;
            }
            if (p != stop && *p != separator) {
                throw CsvError("text after the closing quote", line, column);
            }
        } else {
            const auto* next = static_cast<const char*>(std::memchr(p, separator, stop - p));
            p = next != nullptr ? next : stop;
            field.end = p;
            while (field.end != field.begin && IsBlank(field.end[-1], separator)) {
                --field.end;
            }
            if (record.hasQuote && std::memchr(field.begin, '"', field.end - field.begin)) {
                throw CsvError("a quote inside a field that does not start with one", line, column);
            }
        }
        onField(field);
        if (p == stop) {
            return;
        }
        ++p;  // the separator
        ++column;
    }
}

// The field's text, with "" undone.
std::string FieldText(const Field& field) {
    std::string text(field.begin, field.end);
    if (field.escaped) {
        std::string undone;
        for (std::size_t i = 0; i < text.size(); ++i) {
            undone += text[i];
            if (text[i] == '"') {
                ++i;  // the second quote of the pair
            }
        }
        text = std::move(undone);
    }
    return text;
}

// The field's text for a message: quoted, line ends as blanks, cut when long.
std::string Shown(const Field& field) {
    std::string text = FieldText(field);
    if (text.size() > kMaxQuoted) {
        text = text.substr(0, kMaxQuoted) + "...";
    }
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return "\"" + text + "\"";
}

enum class NumberKind { kNumber, kNotNumber, kNotFinite, kOutOfRange };

// The field read as a number. The conversion is the one the bracketed format uses for decimal
// numbers (from_chars, correctly rounded; strtod for the subnormals and zeros of underflow).
NumberKind ReadNumber(const Field& field, double* value) {
    if (field.escaped) {
        return NumberKind::kNotNumber;
    }
    const char* start = field.begin;
    if (start != field.end && *start == '+') {
        ++start;
        if (start != field.end && *start == '-') {
            return NumberKind::kNotNumber;
        }
    }
    if (start == field.end) {
        return NumberKind::kNotNumber;
    }
    const std::from_chars_result result =
        std::from_chars(start, field.end, *value, std::chars_format::general);
    if (result.ptr != field.end) {
        return NumberKind::kNotNumber;
    }
    if (result.ec == std::errc::result_out_of_range) {
        *value = std::strtod(std::string(field.begin, field.end).c_str(), nullptr);
        return std::isfinite(*value) ? NumberKind::kNumber : NumberKind::kOutOfRange;
    }
    if (result.ec != std::errc()) {
        return NumberKind::kNotNumber;
    }
    return std::isfinite(*value) ? NumberKind::kNumber : NumberKind::kNotFinite;
}

// True when the field is unquoted and holds two or more numbers separated by blanks, as a line
// whose values are separated by blanks instead of the separator is read.
bool HoldsNumbersSeparatedByBlanks(const Field& field, char separator) {
    if (field.quoted) {
        return false;
    }
    int count = 0;
    const char* p = field.begin;
    while (p != field.end) {
        const char* stop =
            std::find_if(p, field.end, [separator](char c) { return IsBlank(c, separator); });
        double value = 0.0;
        if (ReadNumber(Field{p, stop, false, false, field.line, field.column}, &value) ==
            NumberKind::kNotNumber) {
            return false;
        }
        ++count;
        p = std::find_if(stop, field.end, [separator](char c) { return !IsBlank(c, separator); });
    }
    return count >= 2;
}

// The message about a field that does not read as a number.
std::string NotANumber(const Field& field, char separator) {
    if (field.begin == field.end) {
        return "empty cell";
    }
    if (HoldsNumbersSeparatedByBlanks(field, separator)) {
        return Shown(field) +
               " holds numbers separated by blanks: fields must be separated by ',', ';' or a tab";
    }
    return Shown(field) + " is not a number";
}

// What a field of the first record says about the record being a header.
enum class HeaderSign {
    kNumber,   // a number (finite or out of range): the record is a row
    kText,     // text: the record is a header, unless another field is a number
    kUnclear,  // nan, inf and the like, or numbers separated by blanks: the next record decides
};

HeaderSign SignOf(const Field& field, char separator) {
    double value = 0.0;
    switch (ReadNumber(field, &value)) {
        case NumberKind::kNumber:
        case NumberKind::kOutOfRange:
            return HeaderSign::kNumber;
        case NumberKind::kNotFinite:
            return HeaderSign::kUnclear;
        case NumberKind::kNotNumber:
            break;
    }
    return HoldsNumbersSeparatedByBlanks(field, separator) ? HeaderSign::kUnclear
                                                           : HeaderSign::kText;
}

// True when some field of the record reads as a finite number; false also for a record that is
// not well-formed (its own faults are reported when it is read as a row).
bool HoldsNumber(const Record& record, char separator) {
    bool found = false;
    try {
        SplitFields(record, separator, [&](const Field& field) {
            double value = 0.0;
            found = found || ReadNumber(field, &value) == NumberKind::kNumber;
        });
    } catch (const CsvError&) {
        return false;
    }
    return found;
}

// The message about the first unquoted field of the record that holds numbers separated by
// blanks, or empty when none does (or the record is not well-formed).
std::string BlankSeparatedField(const Record& record, char separator, long* line, long* column) {
    std::string message;
    try {
        SplitFields(record, separator, [&](const Field& field) {
            if (message.empty() && HoldsNumbersSeparatedByBlanks(field, separator)) {
                message = NotANumber(field, separator);
                *line = field.line;
                *column = field.column;
            }
        });
    } catch (const CsvError&) {
        // The fields before the fault have been looked at.
    }
    return message;
}

std::string Plural(long count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The second pass over a source whose first pass found records records in bytes bytes, the first
// of them split at separator: converts the records into the data set. A source that gives other
// records or another number of bytes this time changed in between: FileChangedError.
CsvDataSet ReadRecords(RecordReader& reader,
                       char separator,
                       long records,
                       std::size_t bytes,
                       int targets,
                       DataSetNotes* notes) {
    // The first record decides the columns and whether there is a header: it is one when none of
    // its fields is a number and some field is text. When its fields are only words such as nan
    // and inf, or numbers separated by blanks, it is one when the next record holds a number.
    Record record;
    if (!reader.Next(&record)) {
        throw FileChangedError();
    }
    reader.SetSeparator(separator);
    long recordsRead = 1;
    std::vector<std::string> texts;
    bool anyNumber = false;
    bool anyText = false;
    SplitFields(record, separator, [&](const Field& field) {
        const HeaderSign sign = SignOf(field, separator);
        anyNumber = anyNumber || sign == HeaderSign::kNumber;
        anyText = anyText || sign == HeaderSign::kText;
        texts.push_back(anyNumber ? std::string() : FieldText(field));
    });
    Record first = record;
    std::string firstText;  // the first record's bytes, when the next one has been read
    Record next;
    bool peeked = false;
    const auto peek = [&]() {
        if (!peeked) {
            firstText.assign(record.begin, record.end);
            first.begin = firstText.data();
            first.end = first.begin + firstText.size();
            peeked = reader.Next(&next);
            recordsRead += peeked ? 1 : 0;
            // Read again below as a row, or looked at for the reason of a fault.
        }
        return peeked;
    };
    const bool header = !anyNumber && (anyText || (peek() && HoldsNumber(next, separator)));
    const long firstLine = first.line;
    const long columns = static_cast<long>(texts.size());
    const long rows = records - (header ? 1 : 0);
    if (columns < targets) {
        // A first row of numbers separated by blanks is one field: that is the cause.
        long line = 0;
        long column = 0;
        const std::string cause = !header  ? BlankSeparatedField(first, separator, &line, &column)
                                  : peek() ? BlankSeparatedField(next, separator, &line, &column)
                                           : std::string();
        if (!cause.empty()) {
            throw CsvError(cause, line, column);
        }
        throw CsvError("the first line has " + Plural(columns, "field") + ", fewer than the " +
                           std::to_string(targets) + " target columns",
                       firstLine, 0);
    }
    if (rows == 0) {
        throw CsvError("the file holds a header line but no data rows", 0, 0);
    }
    if (rows > INT_MAX || columns > INT_MAX) {
        throw CsvError("the file holds more rows or columns than a data set can", 0, 0);
    }
    const int inputs = static_cast<int>(columns - targets);

    // Every value of a sound file takes a byte and a separator or line end, so rows x columns
    // cannot exceed the file's bytes. When it does, some line is faulty: it is found by reading
    // the rows into one scratch row, before any memory is asked for the values.
    const bool sound =
        static_cast<unsigned long long>(rows) * static_cast<unsigned long long>(columns) <= bytes;
    std::vector<double> scratch(sound ? 0 : static_cast<std::size_t>(columns));
    CsvDataSet result;
    if (sound) {
        result.data = std::make_unique<Data>(static_cast<int>(rows), inputs, targets, false);
    }
    if (header) {
        result.names = std::move(texts);
    }
    // The notes are taken only when they are asked for.
    DataSetNotes found;
    DataSetNotes* const noted = notes != nullptr ? &found : nullptr;
    if (noted != nullptr) {
        found.inputs.resize(static_cast<std::size_t>(inputs));
    }

    const auto readRow = [&](const Record& row) {
        double* in = nullptr;
        double* out = nullptr;
        if (sound) {
            const int slot = result.data->MbrNdxDataRows;
            if (slot == result.data->MbrNdxRows) {
                throw FileChangedError();  // more records than the first pass counted
            }
            in = result.data->InputRow(slot);
            out = result.data->OutputRow(slot);
        } else {
            in = scratch.data();
            out = in + inputs;
        }
        long count = 0;
        SplitFields(row, separator, [&](const Field& field) {
            if (++count > columns) {
                throw CsvError(
                    "the line has more than the " + Plural(columns, "field") + " of the first line",
                    field.line, field.column);
            }
            double value = 0.0;
            switch (ReadNumber(field, &value)) {
                case NumberKind::kNumber:
                    break;
                case NumberKind::kNotNumber:
                    throw CsvError(NotANumber(field, separator), field.line, field.column);
                case NumberKind::kNotFinite:
                    throw CsvError(Shown(field) + " is not a finite number", field.line,
                                   field.column);
                case NumberKind::kOutOfRange:
                    throw CsvError(Shown(field) + " is out of range", field.line, field.column);
            }
            if (count <= inputs) {
                in[count - 1] = value;
                if (noted != nullptr) {
                    noted->inputs[static_cast<std::size_t>(count - 1)].Note(value, field.line);
                }
            } else {
                out[count - 1 - inputs] = value;
                if (noted != nullptr && (value < 0.0 || value > 1.0) &&
                    noted->targetsOutsideUnit++ == 0) {
                    noted->firstTargetOutsideLine = field.line;
                }
            }
        });
        if (count < columns) {
            throw CsvError("the line has " + Plural(count, "field") + ", the first line has " +
                               std::to_string(columns),
                           row.line, count + 1);
        }
        if (sound) {
            // The values are in place: the slot becomes the newest row.
            result.data->AppendRow(nullptr, nullptr, nullptr);
        }
    };
    if (!header) {
        readRow(first);
    }
    if (peeked) {
        readRow(next);
    }
    while (reader.Next(&record)) {
        ++recordsRead;
        readRow(record);
    }
    if (recordsRead != records || reader.BytesRead() != bytes) {
        throw FileChangedError();
    }
    // The same records in the same bytes, every value read: each value took a byte, so the rows
    // were sound and filled the data set.
    RUVO_CHECK(sound);
    RUVO_CHECK(result.data->MbrNdxDataRows == result.data->MbrNdxRows);
    if (notes != nullptr) {
        found.rows = rows;
        *notes = std::move(found);
    }
    return result;
}

CsvDataSet ReadCsv(Source& source,
                   int targets,
                   DataSetNotes* notes,
                   std::size_t chunkBytes,
                   const std::function<void()>& betweenPasses) {
    RUVO_CHECK(targets >= 0);
    RecordReader reader(source, chunkBytes);

    // First pass: the separator, and the number of records.
    Record record;
    if (!reader.Next(&record)) {
        throw CsvError("the file holds no rows", 0, 0);
    }
    const char separator = DetectSeparator(record);
    reader.SetSeparator(separator);
    long records = 1;
    while (reader.Next(&record)) {
        ++records;
    }
    const std::size_t bytes = reader.BytesRead();
    if (betweenPasses) {
        betweenPasses();
    }

    // Second pass: the values.
    reader.Restart();
    try {
        CsvDataSet result = ReadRecords(reader, separator, records, bytes, targets, notes);
        // A change that kept the records and the bytes shows in the file's stamp.
        if (source.Changed()) {
            throw FileChangedError();
        }
        return result;
    } catch (const CsvError&) {
        // What is wrong may be no more than bytes of two states of a changing file.
        if (source.Changed()) {
            throw FileChangedError();
        }
        throw;
    }
}

// True when the stream starts as the bracketed format: "[" after its separators and comments.
bool StartsBracketed(std::istream& in) {
    FileTools tools;
    tools.BeginInput(in);
    for (;;) {
        const int c = tools.SkipSeparators(in);
        if (c == std::char_traits<char>::eof()) {
            return true;
        }
        if (c == '/' && tools.PeekChar(in) == '*') {
            tools.GetChar(in);
            try {
                tools.SkipComment(in);
            } catch (const FileTools::Error&) {
                return true;  // an unclosed comment: the bracketed reader says so
            }
            continue;
        }
        return c == '[';
    }
}

}  // namespace

CsvError::CsvError(std::string text, long lineNumber, long columnNumber)
    : message(std::move(text)), line(lineNumber), column(columnNumber) {}

bool IsBracketedDataSetFile(const std::string& fileName) {
    // Only a regular file is looked at: the start of a pipe or device, once read, would be gone.
    struct stat info;
    if (stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return true;
    }
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        return true;
    }
    return StartsBracketed(in);
}

bool IsBracketedDataSetText(const std::string& text) {
    std::istringstream in(text);
    return StartsBracketed(in);
}

CsvDataSet ReadCsvFile(const std::string& fileName,
                       int targets,
                       DataSetNotes* notes,
                       std::size_t chunkBytes,
                       const std::function<void()>& betweenPasses) {
    FileSource source(fileName);
    return ReadCsv(source, targets, notes, chunkBytes, betweenPasses);
}

CsvDataSet ReadCsvText(const std::string& text,
                       int targets,
                       DataSetNotes* notes,
                       std::size_t chunkBytes) {
    TextSource source(text);
    return ReadCsv(source, targets, notes, chunkBytes, nullptr);
}

}  // namespace ruvo
