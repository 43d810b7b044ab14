#ifndef RUVO_TEXT_H
#define RUVO_TEXT_H

// Numbers read from text as the parameter file and the programs read them, and text made fit
// for a one-line message.
//
// Thread safety: every function may run from several threads at once.

#include <string>

#include "ruvo/export.h"

namespace ruvo {

// The whole text read as a decimal whole number that fits a long (nothing may follow the digits);
// false, with *value unchanged, otherwise.
RUVO_API bool ParseLong(const std::string& text, long* value);

// The whole text as a finite real number, subnormal numbers included; false, with *value
// unchanged, otherwise (also for a number too small to be anything but zero, such as 1e-400).
RUVO_API bool ParseDouble(const std::string& text, double* value);

// text with its control bytes written out, so that a file name or a quoted field cannot cut a
// message short (a NUL byte), break it over lines or send commands to the terminal: \0, \n, \r,
// \t, and \xHH for the others (\x1b for escape).
RUVO_API std::string Printable(const std::string& text);

// "fileName: reason", the reason as the system words the error number err ("No such file or
// directory"); a relative name is followed by " (relative to folder)", the current folder, since
// the name was looked up from there.
RUVO_API std::string FileProblem(const std::string& fileName, int err);

}  // namespace ruvo

#endif
