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

#include "Engine/Text.h"
#include "ruvo/error.h"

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
// is reported, and the result is then 1:
//   FileTools::Error               its message on a line of standard output; while *file names a
//                                  file, also "Program: file:line: message" on standard error
//                                  ("Program: file: message" when the line is unknown)
//   TException                     its message, kind and location on three lines of standard error
//   TRuvoOutputLayer::RangeError   the value on a line of standard output, then its message on
//                                  standard error
//   ProgramError                   as described there
//   Error                          its output line (if any) on standard output, then on standard
//                                  error "Program: message"; for Kind::kNetwork the message, the
//                                  detail and the location on three lines, and for
//                                  Kind::kOutputRange the message alone, as the lower layers'
//                                  exceptions are reported
//   std::bad_alloc                 "Program: out of memory"
//   any other std::exception       "Program: file: what" while *file names a file, else
//   (std::ios_base::failure,       "Program: what"
//   std::system_error, ...)
//   anything else                  "Program: internal error: ..." (a failure no caller expects)
// file, when given, points to the name of the file being read, which body keeps up to date (empty
// when no file is being read); it must outlive the call.
int ReportFailures(const char* program,
                   const std::function<int()>& body,
                   const std::string* file = nullptr);

}  // namespace ruvo

#endif
