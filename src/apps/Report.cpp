#include "apps/Report.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

#include "FileHandler/ParseTools.h"
#include "KQmessage/KQML.h"
#include "Ruvo/TRuvoOutputLayer.h"

namespace ruvo {

int ReportFailures(const char* program, const std::function<int()>& body) {
    // A write beyond the file-size limit (ulimit -f) then fails with EFBIG like any failed write,
    // and is reported and cleaned up as one, instead of killing the process and leaving its
    // temporary file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return body();
    } catch (const FileTools::Error& e) {
        // A reader's message outside the engine, which names the file itself: standard output
        // only, the line a reader of the program's output relies on.
        std::fflush(stdout);
        std::printf("%s\n", Printable(e.message).c_str());
        std::fflush(stdout);
    } catch (const TException& e) {
        std::fprintf(stderr, "%s\n%s\n%s\n", e.message ? e.message : "", e.kind ? e.kind : "",
                     e.location ? e.location : "");
    } catch (const TRuvoOutputLayer::RangeError& e) {
        // The value as a stream writes it (six significant digits), then the violated condition.
        std::fflush(stdout);
        std::printf("%g\n", e.value);
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.message.c_str());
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
    } catch (const TKQstructure::Error& e) {
        // A checked accessor refused a structure the programs built themselves.
        std::string text;
        try {
            if (e.structure != nullptr) {
                e.structure->AppendText(&text);
            }
        } catch (const std::bad_alloc&) {
            text = "(error)";
        }
        std::fprintf(stderr, "%s: internal error: %s\n", program, text.c_str());
    } catch (...) {
        // Nothing in the programs raises anything else; if something does, it still ends here
        // with a message and status 1 instead of terminating the process.
        std::fprintf(stderr, "%s: internal error: unknown exception\n", program);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return 1;
}

}  // namespace ruvo
