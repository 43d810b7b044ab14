#ifndef RUVO_APPS_REPORT_H
#define RUVO_APPS_REPORT_H

// The programs' one failure boundary. Every program's main returns ReportFailures(...), so each
// failure, whatever raised it, becomes one message and exit status 1, and no exception leaves
// main.
//
// What the programs add on standard error has one shape: "Program: file:line: message" where a
// file and line are known, "Program: message" otherwise, and "Program: warning: message" for
// advice that does not stop the program.

#include <functional>
#include <string>
#include <utility>

#include "ruvo/error.h"
#include "ruvo/text.h"

namespace ruvo {

// A failure a program finds itself (a mistake on its command line, settings that do not fit the
// files). Reported as "Program: message" on standard error; a non-empty output line is written
// first on a line of standard output, and a non-empty advice follows the message on a line of
// standard error.
struct ProgramError : Error {
    explicit ProgramError(std::string text, std::string output = "", std::string hint = "")
        : Error(Error::Kind::kInvalidArgument, std::move(text)), advice(std::move(hint)) {
        WithOutputLine(std::move(output));
    }

    std::string advice;
};

// Runs body and returns its result, the exit status, with SIGXFSZ ignored so that a write beyond
// the file-size limit fails as a write instead of killing the process. A failure that leaves body
// is reported, and the result is then 1. The engine's Error carries its files, so this is the
// program's one failure boundary:
//   Error                its output line (if any) on standard output, then on standard error
//                        "Program: message"; for Kind::kNetwork the message, the detail and the
//                        location on three lines, and for Kind::kOutputRange the message alone
//   ProgramError         as Error, then its advice on a line of standard error
//   std::bad_alloc       "Program: out of memory"
//   std::exception       "Program: what"
//   anything else        "Program: internal error: ..." (a failure no caller expects)
int ReportFailures(const char* program, const std::function<int()>& body);

// "N values lie outside the fitted range" ("1 value lies ..."), the warning after scaling data
// that reach beyond the range a scaling was fitted on.
std::string DescribeOutsideRange(long count);

}  // namespace ruvo

#endif
