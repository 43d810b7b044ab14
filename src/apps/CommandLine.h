#ifndef RUVO_APPS_COMMANDLINE_H
#define RUVO_APPS_COMMANDLINE_H

// Reading the programs' command lines. Every option takes its value as the next argument or,
// written --option=value, the text after the first '='. A mistake is reported as one line and a
// pointer to the program's help.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "apps/Report.h"
#include "ruvo/text.h"

namespace ruvo {

// A mistake on program's command line: message, followed by "Try 'program --help' for more
// information.".
ProgramError UsageError(const char* program, const std::string& message);

// Splits the option argv[*index] into *flag and *value. A long option written --option=value
// gives the text before and after the first '='; otherwise the value is the next argument, and
// *index moves on to it. A missing value is empty.
void SplitOption(
    int argc, const char* const* argv, int* index, std::string* flag, std::string* value);

// The one name of an option that has two: "--output" for "-o"; any other flag as it is.
std::string CanonicalFlag(const std::string& flag);

// Raises the UsageError "FLAG is given more than once" when flag, or another name of it, is among
// the flags seen before.
void RefuseRepeated(const char* program,
                    const std::vector<std::string>& seen,
                    const std::string& flag);

// A command line of options and file names, read by ReadCommandLine.
struct CommandLine {
    bool help = false;               // --help or -h was given
    bool version = false;            // --version was given
    std::vector<std::string> names;  // the arguments that are not options, in order
    // The options in order: (flag, value), the value empty for a switch.
    std::vector<std::pair<std::string, std::string>> options;
};

// Reads program's command line. --help, -h and --version end the reading at once; "--" ends the
// options, so every later argument is a name, as is "-" and anything not starting with '-'. An
// option must be one of withValue, with a non-empty value, or one of switches, written alone, and
// may be given once; anything else is a UsageError ("unknown option X", "X needs a value", "X takes
// no value", "X is given more than once").
CommandLine ReadCommandLine(const char* program,
                            int argc,
                            const char* const* argv,
                            std::initializer_list<const char*> withValue,
                            std::initializer_list<const char*> switches = {});

}  // namespace ruvo

#endif
