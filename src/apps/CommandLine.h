#ifndef RUVO_APPS_COMMANDLINE_H
#define RUVO_APPS_COMMANDLINE_H

// Reading the programs' command lines. Every option takes its value as the next argument or,
// written --option=value, the text after the first '='. A mistake is reported as one line and a
// pointer to the program's help.

#include <string>

#include "apps/Report.h"

namespace ruvo {

// The whole text read as a decimal whole number that fits a long (nothing may follow the digits);
// false, with *value unchanged, otherwise.
bool ParseLong(const std::string& text, long* value);

// The whole text as a finite real number; false, with *value unchanged, otherwise.
bool ParseDouble(const std::string& text, double* value);

// A mistake on program's command line: message, followed by "Try 'program --help' for more
// information.".
ProgramError UsageError(const char* program, const std::string& message);

// Splits the option argv[*index] into *flag and *value. A long option written --option=value
// gives the text before and after the first '='; otherwise the value is the next argument, and
// *index moves on to it. A missing value is empty.
void SplitOption(
    int argc, const char* const* argv, int* index, std::string* flag, std::string* value);

}  // namespace ruvo

#endif
