#ifndef RUVO_TESTS_TESTTEXT_H
#define RUVO_TESTS_TESTTEXT_H

// Fixture texts: the malformed-file tests start from a good text and change one place; the
// program tests write data sets of given rows.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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

// The text of a data-set file holding rows, each the inputs, then the targets, in full precision.
inline std::string DataSetText(const std::vector<std::vector<double>>& rows,
                               int inputs,
                               int outputs) {
    std::ostringstream text;
    text.precision(17);
    text << "[DataSet]\n[Rows = " << rows.size() << "]\n[Inputs = " << inputs
         << "]\n[ExpectedOutputs = " << outputs << "]\n[Data]\n";
    for (const std::vector<double>& row : rows) {
        for (double value : row) {
            text << value << ' ';
        }
        text << '\n';
    }
    text << "[~Data]\n[~DataSet]\n";
    return text.str();
}

}  // namespace testing_support
}  // namespace ruvo

#endif
