#include "apps/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ruvo {

bool ParseLong(const std::string& text, long* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0) {
        return false;
    }
    *value = parsed;
    return true;
}

bool ParseDouble(const std::string& text, double* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno != 0 || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

ProgramError UsageError(const char* program, const std::string& message) {
    return ProgramError(message, "",
                        std::string("Try '") + program + " --help' for more information.");
}

void SplitOption(
    int argc, const char* const* argv, int* index, std::string* flag, std::string* value) {
    const std::string arg = argv[*index];
    const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    *flag = arg.substr(0, equals);
    value->clear();
    if (equals != std::string::npos) {
        *value = arg.substr(equals + 1);
    } else if (*index + 1 < argc) {
        *value = argv[++*index];
    }
}

}  // namespace ruvo
