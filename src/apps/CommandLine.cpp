/*
 * Reads option-style command lines. ReadCommandLine walks the arguments once, sorting them into
 * names, switches and options with values. SplitOption separates an option's value, whether glued
 * with '=' or given as the next argument. RefuseRepeated compares names through CanonicalFlag and
 * stops an option from being given twice. Every mistake leaves as a UsageError that points at the
 * program's --help.
 */
#include "apps/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ruvo {

ProgramError UsageError(const char* program, const std::string& message) {
    return ProgramError(message, "",
                        std::string("Try '") + program + " --help' for more information.");
}

void SplitOption(
    int argc, const char* const* argv, int* index, std::string* flag, std::string* value) {
    const std::string arg = argv[*index];
    // Only a long option can carry a glued value, so "-o=x" stays one flag; the first '=' splits,
    // so "--output=a=b" gives the value "a=b".
    const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    *flag = arg.substr(0, equals);
    value->clear();
    // Without '=', the next argument is the value even when it starts with '-', so "--output
    // --rules" takes "--rules" as the file. At the last argument the value stays empty and *index
    // does not move.
    if (equals != std::string::npos) {
        *value = arg.substr(equals + 1);
    } else if (*index + 1 < argc) {
        *value = argv[++*index];
    }
}

std::string CanonicalFlag(const std::string& flag) {
    return flag == "-o" ? "--output" : flag;
}

void RefuseRepeated(const char* program,
                    const std::vector<std::string>& seen,
                    const std::string& flag) {
    for (const std::string& earlier : seen) {
        // Comparing canonical names makes "-o a --output b" a repetition too.
        if (CanonicalFlag(earlier) == CanonicalFlag(flag)) {
            throw UsageError(program, flag + " is given more than once");
        }
    }
}

namespace {

// A later value would silently replace the earlier one: a typing slip to point out instead.
void RefuseRepeatedOption(const char* program, const CommandLine& line, const std::string& flag) {
    std::vector<std::string> seen;
    for (const auto& option : line.options) {
        seen.push_back(option.first);
    }
    RefuseRepeated(program, seen, flag);
}

}  // namespace

CommandLine ReadCommandLine(const char* program,
                            int argc,
                            const char* const* argv,
                            std::initializer_list<const char*> withValue,
                            std::initializer_list<const char*> switches) {
    auto listed = [](std::initializer_list<const char*> flags, const std::string& flag) {
        for (const char* known : flags) {
            if (flag == known) {
                return true;
            }
        }
        return false;
    };
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--", and for "-" or any argument not starting with '-', the argument is a name.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.names.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returning here skips every later argument, so mistakes after --help go unreported;
        // earlier ones have already been thrown.
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            return line;
        }
        if (arg == "--version") {
            line.version = true;
            return line;
        }
        // A switch matches only when written exactly; a switch written with a value is caught
        // below.
        if (listed(switches, arg)) {
            RefuseRepeatedOption(program, line, arg);
            line.options.emplace_back(arg, "");
            continue;
        }
        std::string flag;
        std::string value;
        const bool glued = arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos;
        // Without this check, SplitOption would give the bare switch name, which is not in
        // withValue, and the message would be the vaguer "unknown option".
        if (glued && listed(switches, arg.substr(0, arg.find('=')))) {
            throw UsageError(program, arg.substr(0, arg.find('=')) + " takes no value");
        }
        // This may advance i past the value argument, so the loop goes on after it.
        SplitOption(argc, argv, &i, &flag, &value);
        if (!listed(withValue, flag)) {
            throw UsageError(program, "unknown option " + flag);
        }
        // Empty covers both a value missing at the end of the line and one written as "--flag=".
        if (value.empty()) {
            throw UsageError(program, flag + " needs a value");
        }
        // The value checks come first, so a repeated option with no value is reported as needing a
        // value.
        RefuseRepeatedOption(program, line, flag);
        line.options.emplace_back(flag, value);
    }
    return line;
}

}  // namespace ruvo
