#ifndef RUVO_TESTS_TESTTEXT_H
#define RUVO_TESTS_TESTTEXT_H

// Editing fixture texts: the malformed-file tests start from a good text and change one place.

#include <gtest/gtest.h>

#include <string>

namespace ruvo {
namespace testing_support {

// text with its one occurrence of from replaced by to; a from that is missing or stands more
// than once fails the test, since the edit would then not be the one the test means.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "more than one " << from;
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace testing_support
}  // namespace ruvo

#endif
