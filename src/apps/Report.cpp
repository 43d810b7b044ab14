#include "apps/Report.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

namespace ruvo {

int ReportFailures(const char* program, const std::function<int()>& body) {
    // A write beyond the file-size limit (ulimit -f) then fails with EFBIG like any failed write,
    // and is reported and cleaned up as one, instead of killing the process and leaving its
    // temporary file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return body();
    } catch (const Error& e) {
        if (!e.outputLine().empty()) {
            std::fflush(stdout);
            std::printf("%s\n", Printable(e.outputLine()).c_str());
            std::fflush(stdout);
        }
        if (e.kind() == Error::Kind::kNetwork) {
            std::fprintf(stderr, "%s\n%s\n%s\n", e.message().c_str(), e.detail().c_str(),
                         e.location().c_str());
        } else if (e.kind() == Error::Kind::kOutputRange) {
            std::fprintf(stderr, "%s\n", e.message().c_str());
        } else {
            std::fprintf(stderr, "%s: %s\n", program, Printable(e.message()).c_str());
        }
        const auto* programError = dynamic_cast<const ProgramError*>(&e);
        if (programError != nullptr && !programError->advice.empty()) {
            std::fprintf(stderr, "%s\n", programError->advice.c_str());
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", program);
    } catch (const std::exception& e) {
        // Library and system errors: std::ios_base::failure from a stream that cannot be read,
        // std::system_error, and the rest of the standard family.
        std::fprintf(stderr, "%s: %s\n", program, Printable(e.what()).c_str());
    } catch (...) {
        // Nothing in the programs raises anything else; if something does, it still ends here
        // with a message and status 1 instead of terminating the process.
        std::fprintf(stderr, "%s: internal error: unknown exception\n", program);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return 1;
}

std::string DescribeOutsideRange(long count) {
    return std::to_string(count) + (count == 1 ? " value lies" : " values lie") +
           " outside the fitted range";
}

}  // namespace ruvo
