// The programs' failure boundary: each kind of failure becomes its message on the right stream and
// exit status 1; a body that ends normally keeps its status and writes nothing.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "Engine/Access.h"
#include "FileHandler/Filer.h"
#include "FileHandler/ParseTools.h"
#include "KQmessage/KQML.h"
#include "Ruvo/TRuvoOutputLayer.h"
#include "apps/Report.h"

namespace ruvo::report_test {
namespace {

struct Reported {
    int status;
    std::string out;
    std::string err;
};

Reported Report(const std::function<int()>& body, const std::string* file = nullptr) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Reported r;
    // The engine turns what the layers below raise into Error, naming the file being read.
    r.status = ReportFailures("Prog", [&] { return Guarded(file != nullptr ? *file : "", body); });
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

TEST(ReportFailuresTest, ABodyThatEndsKeepsItsStatusAndWritesNothing) {
    for (int status : {0, 1, 3}) {
        Reported r = Report([&] { return status; });
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

TEST(ReportFailuresTest, EachFailureHasItsMessageAndStatusOne) {
    const std::string noFile;
    const std::string net = "net.wgt";
    const std::string data = "data.dat";
    struct Row {
        const char* name;
        std::function<int()> body;
        const std::string* file;
        std::string out;
        std::string err;
    };
    const Row kRows[] = {
        {"file error with a line",
         []() -> int { throw FileTools::Error("Token expected", nullptr, 4); }, &net,
         "Token expected\n", "Prog: net.wgt:4: Token expected\n"},
        {"file error without a line",
         []() -> int { throw FileTools::Error("Error on File Open", nullptr, 0); }, &net,
         "Error on File Open\n", "Prog: net.wgt: Error on File Open\n"},
        {"file error outside any file",
         []() -> int { throw FileTools::Error("Error on File Open", nullptr, 4); }, &noFile,
         "Error on File Open\n", "Prog: Error on File Open\n"},
        {"TException",
         []() -> int {
             throw TException("Invalid Data Row", "Bad Parameter", "Data::GetRow", nullptr);
         },
         &net, "", "Invalid Data Row\nBad Parameter\nData::GetRow\n"},
        {"output out of range", []() -> int { throw TRuvoOutputLayer::RangeError(1, 1.25); },
         nullptr, "1.25\n",
         "Defuzzified output 1 is 1.25, outside [0, 1]: condition (ActActivation >= 0) && "
         "(ActActivation <= 1) violated\n"},
        {"program error",
         []() -> int {
             throw ProgramError{"No rows", "", ""};
         },
         &net, "", "Prog: No rows\n"},
        {"program error with output and advice",
         []() -> int {
             throw ProgramError{"bad option", "Error", "Try 'Prog --help'."};
         },
         nullptr, "Error\n", "Prog: bad option\nTry 'Prog --help'.\n"},
        {"out of memory", []() -> int { throw std::bad_alloc(); }, &net, "",
         "Prog: out of memory\n"},
        {"system error in a file",
         []() -> int { throw std::system_error(EIO, std::generic_category(), "read"); }, &net, "",
         "Prog: net.wgt: read: " + std::generic_category().message(EIO) + "\n"},
        {"data-set file that changed while it was read", []() -> int { throw FileChangedError(); },
         &data, "", "Prog: data.dat: the file changed while it was read\n"},
        {"library error outside any file",
         []() -> int { throw std::length_error("vector too long"); }, &noFile, "",
         "Prog: vector too long\n"},
        {"structure error",
         []() -> int { throw TKQstructure::Error(TKQstructure::MakeError("invalid-message")); },
         nullptr, "", "Prog: internal error: (error :type invalid-message)\n"},
        {"anything else", []() -> int { throw 42; }, nullptr, "",
         "Prog: internal error: unknown exception\n"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        Reported r = Report(row.body, row.file);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
    }
}

// A stream that cannot be read raises std::ios_base::failure from inside the library; the report
// names the file being read.
TEST(ReportFailuresTest, StreamFailureNamesTheFile) {
    const std::string file = "data.dat";
    Reported r = Report(
        []() -> int {
            throw std::ios_base::failure("basic_filebuf::underflow error reading the file");
        },
        &file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Prog: data.dat: basic_filebuf::underflow error reading the file", 0), 0u)
        << r.err;
}

// A control byte in a file name or a quoted field never cuts a message short, breaks it over
// lines or reaches the terminal as a command.
TEST(ReportFailuresTest, ControlBytesAreWrittenOut) {
    const std::string file("in\nside\x1b[31m.csv");
    Reported r = Report([]() -> int {
        throw ProgramError(std::string("read as CSV: \"0.2") + '\0' +
                           "3\" is not a number\t\r\x7f");
    });
    EXPECT_EQ(r.err, "Prog: read as CSV: \"0.2\\03\" is not a number\\t\\r\\x7f\n");
    r = Report([]() -> int { throw std::runtime_error("No such file"); }, &file);
    EXPECT_EQ(r.err, "Prog: in\\nside\\x1b[31m.csv: No such file\n");
    // Text without control bytes, UTF-8 included, is written as it is.
    EXPECT_EQ(Printable("caf\xC3\xA9 \\ ok"), "caf\xC3\xA9 \\ ok");
}

}  // namespace
}  // namespace ruvo::report_test
