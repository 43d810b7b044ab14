#ifndef RUVO_TESTS_APPS_PROGRAMCHECKS_H
#define RUVO_TESTS_APPS_PROGRAMCHECKS_H

// Checks every program's command line must pass: help, version, and mistakes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apps/RunProgram.h"

namespace ruvo {
namespace testing_support {

// --help and -h, given after the arguments leading, print the usage (starting with usageStart) on
// standard output; --version prints "name version"; both with status 0 and nothing on standard
// error.
inline void ExpectHelpAndVersion(const std::string& path,
                                 const std::string& name,
                                 const std::vector<std::string>& leading,
                                 const std::string& usageStart,
                                 const std::string& dir) {
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        std::vector<std::string> args = leading;
        args.push_back(help);
        const ProgramResult r = RunProgram(path, args, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(usageStart, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const ProgramResult version = RunProgram(path, {"--version"}, dir);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, name + " " + RUVO_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

// A command line a program refuses, and the one line it says about it.
struct UsageErrorCase {
    std::vector<std::string> args;
    const char* message;
};

// Each case ends with status 1, nothing on standard output, and on standard error its message
// followed by the pointer to "name --help"; then check (when given) looks for what the case must
// not have left behind.
inline void ExpectUsageErrors(const std::string& path,
                              const std::string& name,
                              const std::vector<UsageErrorCase>& cases,
                              const std::string& dir,
                              const std::function<void()>& check = {}) {
    for (const UsageErrorCase& c : cases) {
        SCOPED_TRACE(c.message);
        const ProgramResult r = RunProgram(path, c.args, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  std::string(c.message) + "Try '" + name + " --help' for more information.\n");
        if (check) {
            check();
        }
    }
}

}  // namespace testing_support
}  // namespace ruvo

#endif
