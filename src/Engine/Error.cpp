/*
 * Builds the engine's error: a std::runtime_error that also keeps its kind, message and source
 * position. The With methods fill optional fields and return the same object, so calls chain.
 */
#include "ruvo/error.h"

#include <utility>

namespace ruvo {

Error::Error(Kind kind, std::string message, std::string file, long line, long column)
    : std::runtime_error(message),
      kind_(kind),
      message_(std::move(message)),
      file_(std::move(file)),
      line_(line),
      column_(column) {}

Error& Error::WithDetail(std::string detail) {
    detail_ = std::move(detail);
    return *this;
}

Error& Error::WithLocation(std::string location) {
    location_ = std::move(location);
    return *this;
}

Error& Error::WithOutputLine(std::string line) {
    outputLine_ = std::move(line);
    return *this;
}

}  // namespace ruvo
