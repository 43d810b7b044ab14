// The figures of a classifying network's rows: the class of the largest output against that of
// the largest target, the first of equal ones, and the counts that follow from them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruvo/ruvo.h"

namespace ruvo::classes_test {
namespace {

TEST(ClassesTest, RowsGoToTheClassOfTheirLargestValue) {
    const std::vector<std::string> classes = {"a", "b", "c"};
    // Row 1 is right, row 2 a tie that goes to the first class (a, right), row 3 predicts c for a
    // b, row 4 predicts a for a c; no row is of class b's prediction alone.
    const std::vector<double> outputs = {0.9, 0.1, 0.0, 0.5, 0.5, 0.2,
                                         0.1, 0.2, 0.7, 0.6, 0.1, 0.3};
    const std::vector<double> targets = {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const ClassFigures figures = ClassifyRows(outputs, targets, classes);
    EXPECT_EQ(figures.rows, 4);
    EXPECT_DOUBLE_EQ(figures.accuracy, 0.5);
    EXPECT_EQ(figures.classRows, (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(figures.errorRate, (std::vector<double>{0.0, 1.0, 1.0}));
    EXPECT_EQ(figures.confusion, (std::vector<std::vector<int>>{{2, 0, 0}, {0, 0, 1}, {1, 0, 0}}));
    // A class without rows has no errors.
    const ClassFigures two = ClassifyRows({0.2, 0.8}, {0, 1}, {"x", "y"});
    EXPECT_EQ(two.errorRate, (std::vector<double>{0.0, 0.0}));
    EXPECT_DOUBLE_EQ(two.accuracy, 1.0);
}

TEST(ClassesTest, RowsThatAreNotRowsOfClassesAreRefused) {
    const struct {
        std::vector<double> outputs;
        std::vector<double> targets;
        std::vector<std::string> classes;
    } kCases[] = {
        {{1.0}, {1.0}, {"only"}},
        {{1.0, 0.0, 1.0}, {1.0, 0.0, 1.0}, {"a", "b"}},
        {{1.0, 0.0}, {1.0, 0.0, 0.0, 1.0}, {"a", "b"}},
        {{}, {}, {"a", "b"}},
    };
    for (const auto& c : kCases) {
        try {
            ClassifyRows(c.outputs, c.targets, c.classes);
            ADD_FAILURE() << c.outputs.size();
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), Error::Kind::kInvalidArgument);
        }
    }
}

}  // namespace
}  // namespace ruvo::classes_test
