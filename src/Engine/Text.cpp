/*
 * Small text helpers. ParseLong and ParseDouble accept only a whole string that is a number; they
 * return false and leave *value untouched otherwise. Printable shows control bytes as escapes.
 * FileProblem turns a file name and an errno value into a message.
 */
#include "ruvo/text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ruvo {

bool ParseLong(const std::string& text, long* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // errno is cleared first so that an ERANGE left by an earlier call is not taken for an
    // overflow of this one. strtol skips leading blanks, so " 12" is read but "12 " is not,
    // because *end must be the terminator.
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
    // "1e400" gives infinity with ERANGE and "1e-400" gives zero with ERANGE, so both are refused.
    // "1e-320" is subnormal and is accepted. "inf" and "nan" parse, but the isfinite test refuses
    // them.
    const double parsed = std::strtod(text.c_str(), &end);
    // ERANGE with a non-zero result is a subnormal number, which is read exactly as written;
    // with zero or an infinity the number lies beyond what a double holds.
    const bool beyond = errno == ERANGE && (parsed == 0.0 || !std::isfinite(parsed));
    if (*end != '\0' || (errno != 0 && errno != ERANGE) || beyond || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

std::string Printable(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\0':
                shown += "\\0";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\t':
                shown += "\\t";
                break;
            default:
                // Other control bytes and DEL become two hex digits, so 0x1b shows as \x1b. Bytes
                // from 0x80 up pass unchanged, so UTF-8 text stays readable.
                if (byte < 0x20 || byte == 0x7f) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                    shown += hex;
                } else {
                    shown += c;
                }
        }
    }
    return shown;
}

std::string FileProblem(const std::string& fileName, int err) {
    std::string text = fileName + ": " + std::strerror(err);
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::current_path(failed);
    // Only names that do not start with '/' get the folder. If the current folder cannot be found,
    // the note is dropped instead of raising.
    if (!fileName.empty() && fileName[0] != '/' && !failed) {
        text += " (relative to " + folder.string() + ")";
    }
    return text;
}

}  // namespace ruvo
