#ifndef RUVO_ERROR_H
#define RUVO_ERROR_H

// The one exception type of the library's public interface.

#include <stdexcept>
#include <string>

#include "ruvo/export.h"

namespace ruvo {

// A failure of a library call: what went wrong, of which kind, and in which file, line and column
// where they are known. Every function of the public interface reports its failures as an Error
// (or std::bad_alloc when memory runs out); none lets another exception through.
class RUVO_API Error : public std::runtime_error {
public:
    enum class Kind {
        kInvalidArgument,  // a value outside the function's contract (a layout, a column count)
        kFile,             // a file that cannot be opened, read or written, or that changed
        kFormat,           // a file whose contents its reader refuses
        kNetwork,          // the network refuses an argument or state (message, kind, location)
        kOutputRange,      // a network output outside [0, 1] (centres or weights beyond range)
        kData,             // a data set that does not fit the network or the scaling
        kNotFinite,        // a result that is not a finite number (weights that overflowed)
    };

    // An error of kind with message, the one line that says what went wrong (naming the file
    // where one is concerned), and the file, line and column where they are known.
    Error(Kind kind, std::string message, std::string file = "", long line = 0, long column = 0);

    // The kind of failure.
    Kind kind() const noexcept { return kind_; }
    // What went wrong, as one line; what() returns the same text.
    const std::string& message() const noexcept { return message_; }
    // The file concerned, empty when none is.
    const std::string& file() const noexcept { return file_; }
    // The line of file concerned (from 1), 0 when unknown.
    long line() const noexcept { return line_; }
    // The column of that line (from 1), 0 when unknown.
    long column() const noexcept { return column_; }

    // For kNetwork: the class of the refusal ("Bad Parameter"); empty otherwise.
    const std::string& detail() const noexcept { return detail_; }
    // For kNetwork: where the network refused ("TRuvo::SetWeightValue"); empty otherwise.
    const std::string& location() const noexcept { return location_; }
    // The line the programs print on standard output before reporting the error: a file
    // reader's own message ("Error on File Open", "[NEURALNETWORK] expected"), or for
    // kOutputRange the output's value as "%g" prints it; empty when there is none.
    const std::string& outputLine() const noexcept { return outputLine_; }

    // Sets detail(), location() or outputLine(); returns *this for chaining.
    Error& WithDetail(std::string detail);
    Error& WithLocation(std::string location);
    Error& WithOutputLine(std::string line);

private:
    Kind kind_;
    std::string message_;
    std::string file_;
    long line_;
    long column_;
    std::string detail_;
    std::string location_;
    std::string outputLine_;
};

}  // namespace ruvo

#endif
