// A network read as rules: a hand-made network's listing line by line, plain, in the data's
// names and units, and with classes; the strength over data; the names of terms.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "apps/RunProgram.h"
#include "ruvo/ruvo.h"

namespace ruvo::rules_test {
namespace {

using testing_support::MakeTempFolder;
using testing_support::ProgramResult;
using testing_support::RunProgram;
using testing_support::WriteWholeFile;

// TEST_DATA_DIR is set at build time, so the fixture path does not depend on the folder the test
// runs in.
const std::string kData = TEST_DATA_DIR;

// tests/data/ruvo_rules_by_hand.wgt: rule 0 rises with input 0 high and input 1 high, rule 1 with
// input 0 low, rule 2 with nothing. Over the grid of centres (input 0 at 0, 0.5, 1, input 1 at 0,
// 1) rule 1's net inputs are 3.2, 3, 0.2, 0, -0.8, -1, its mean activation 0.59; rule 2's 0.55;
// rule 0's (-3, -1, -2, 0, 1, 3) 0.44. A rule alone at 1 gives sigmoid(3) = 0.9526 and sigmoid(-3)
// = 0.04743 to the two functions of each output, at centres 0 and 1.
Network HandMade() {
    // Each call loads a fresh copy from the file, so a case that calls Carry on its network does
    // not affect the next case.
    return Network::Load(kData + "/ruvo_rules_by_hand.wgt");
}

// Each column holds a name, a flag that is true only for the two outputs, and the low and high
// ends of its range. With classes the outputs are named sick and well on 0 to 1; otherwise cost
// runs from 1000 to 5000, so a scaled 0.04743 reads as 1000 + 4000 × 0.04743 = 1189.7, shown as
// 1190, and 0.5 reads as 3000. Age's ends 20 and 80 are what the centres 0 and 1 become in the
// expected lines.
Scaling Named(bool classes) {
    Scaling scaling;
    scaling.columns = {
        {"age", false, 20.0, 80.0},
        {"smoker", false, 0.0, 1.0},
        {classes ? "sick" : "cost", true, classes ? 0.0 : 1000.0, classes ? 1.0 : 5000.0},
        {classes ? "well" : "risk", true, 0.0, 1.0}};
    if (classes) {
        scaling.classes = {"sick", "well"};
    }
    return scaling;
}

// Rules come in the order ReadRules returns them; the expected lines run 0.59, 0.55, 0.44, so rule
// 1 comes first. Passing rule.weak asks DescribeRule for the extra weight lines of a weak rule,
// which is why one rule can give several lines.
std::vector<std::string> Listing(const Network& network, const DataSet* data = nullptr) {
    std::vector<std::string> lines;
    for (const Rule& rule : ReadRules(network, data)) {
        std::string text = DescribeRule(network, rule, rule.weak);
        // Each pass moves the text before the next newline into lines and erases it together with
        // the newline; the piece after the last newline is pushed after the loop. For example,
        // "a\nb" gives "a" and "b", and text with no newline gives one line.
        for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n')) {
            lines.push_back(text.substr(0, end));
            text.erase(0, end + 1);
        }
        lines.push_back(text);
    }
    return lines;
}

// The same weights are listed three ways: plain, with names and units, and with classes. Only the
// wording and units change between cases; the order, terms and strengths stay the same.
TEST(RulesTest, AHandMadeNetworkReadsAsItsWeightsSay) {
    const std::optional<Scaling> plain;
    const Scaling named = Named(false);
    const Scaling classes = Named(true);
    const struct {
        const char* what;
        const std::optional<Scaling> scaling;
        std::vector<std::string> lines;
    } kCases[] = {
        {"plain",
         plain,
         {"rule 1: IF input 0 is low (0) THEN output 0 is about 0.04743, output 1 is about 0.9526 "
          "(strength 0.59)",
          "rule 2: weak (no input moves it by 0.5 or more) THEN output 0 is about 0.5, output 1 is "
          "about 0.5 (strength 0.55)",
          "    weights from input 0: low 0.1, medium 0.2, high 0.3",
          "    weights from input 1: low 0, high -", "    weights to output 0: low 0, high 0",
          "    weights to output 1: low 0, high 0",
          "rule 0: IF input 0 is high (1) AND input 1 is high (1) THEN output 0 is about 0.9526, "
          "output 1 is about 0.04743 (strength 0.44)"}},
        {"names and units",
         named,
         {"rule 1: IF age is low (20) THEN cost is about 1190, risk is about 0.9526 (strength "
          "0.59)",
          "rule 2: weak (no input moves it by 0.5 or more) THEN cost is about 3000, risk is about "
          "0.5 (strength 0.55)",
          "    weights from age: low 0.1, medium 0.2, high 0.3",
          "    weights from smoker: low 0, high -", "    weights to cost: low 0, high 0",
          "    weights to risk: low 0, high 0",
          "rule 0: IF age is high (80) AND smoker is high (1) THEN cost is about 4810, risk is "
          "about 0.04743 (strength 0.44)"}},
        {"classes",
         classes,
         {"rule 1: IF age is low (20) THEN class is well (0.95) (strength 0.59)",
          "rule 2: weak (no input moves it by 0.5 or more) THEN class is sick (0.50) (strength "
          "0.55)",
          "    weights from age: low 0.1, medium 0.2, high 0.3",
          "    weights from smoker: low 0, high -", "    weights to sick: low 0, high 0",
          "    weights to well: low 0, high 0",
          "rule 0: IF age is high (80) AND smoker is high (1) THEN class is sick (0.95) (strength "
          "0.44)"}},
    };
    // In the classes case rule 2's outputs tie at 0.5 and the expected line names sick, the first
    // class; rule 1's 0.9526 for well against 0.04743 for sick gives "well (0.95)".
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Network network = HandMade();
        // An empty optional carries no scaling, which gives the "input 0" and "output 0" wording
        // of the plain case.
        network.Carry(c.scaling);
        const std::vector<std::string> lines = Listing(network);
        // Asserting the count first keeps c.lines[k] in range in the loop below.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            EXPECT_EQ(lines[k], c.lines[k]);
        }
    }
}

// With a single row, each rule's strength is simply its activation on that row. The order changes
// from the no-data listing only in its values: rule 1 (0.96), rule 2 (0.52), rule 0 (0.047).
TEST(RulesTest, TheStrengthIsTheMeanActivationOverTheData) {
    // Both inputs low: rule 1 sits at sigmoid(3 + 0.2), rule 2 at sigmoid(0.1 + 0), rule 0 at
    // sigmoid(-2 - 1).
    const std::vector<double> x = {0.0, 0.0};
    const std::vector<double> y = {0.5, 0.5};
    // The arguments are one row, two inputs and two outputs, so x and y each hold two values.
    const DataSet data = DataSet::FromArrays(1, 2, 2, x.data(), y.data());
    const std::vector<Rule> rules = ReadRules(HandMade(), &data);
    ASSERT_EQ(rules.size(), 3u);
    // sigmoid(3.2) ≈ 0.9608. The ShowRuvo test below expects it to print as "(strength 0.96)" for
    // the equivalent row in data units.
    const double sigmoid32 = 1.0 / (1.0 + std::exp(-3.2));
    EXPECT_EQ(rules[0].number, 1);
    EXPECT_NEAR(rules[0].strength, sigmoid32, 1e-12);
    EXPECT_EQ(rules[1].number, 2);
    EXPECT_EQ(rules[2].number, 0);
    EXPECT_NEAR(rules[1].strength, 1.0 / (1.0 + std::exp(-0.1)), 1e-12);
    // 1 / (1 + e^3) is sigmoid(-3) ≈ 0.0474, rule 0's net input -2 - 1 at this row.
    EXPECT_NEAR(rules[2].strength, 1.0 / (1.0 + std::exp(3.0)), 1e-12);
    // Three inputs and no targets do not fit the network's two inputs, so ReadRules must refuse
    // them instead of reading past the row.
    const DataSet three = DataSet::FromArrays(1, 3, 0, std::vector<double>(3, 0.5).data(), nullptr);
    EXPECT_THROW(ReadRules(HandMade(), &three), Error);
}

// The term names depend only on a term's rank and the term count. Counts 2 to 7 have fixed word
// lists, and 8 switches to numbered levels, of which only the first two are checked.
TEST(RulesTest, TermsAreNamedByRank) {
    const struct {
        int count;
        std::vector<std::string> names;
    } kCases[] = {
        {2, {"low", "high"}},
        {3, {"low", "medium", "high"}},
        {4, {"very low", "low", "high", "very high"}},
        {5, {"very low", "low", "medium", "high", "very high"}},
        {6, {"very low", "low", "medium low", "medium high", "high", "very high"}},
        {7, {"very low", "low", "medium low", "medium", "medium high", "high", "very high"}},
        {8, {"level 1 of 8", "level 2 of 8"}},
    };
    for (const auto& c : kCases) {
        for (std::size_t k = 0; k < c.names.size(); ++k) {
            EXPECT_EQ(RuleTermName(static_cast<int>(k), c.count), c.names[k]) << c.count;
        }
    }
}

TEST(RulesTest, ShowRuvoListsTheStrongRulesAndAllOfThemWithAll) {
    // Paths given to the program are relative to dir, which is passed as its working folder.
    const std::string dir = MakeTempFolder("ShowRuvoRules");
    Network network = HandMade();
    network.Carry(Named(false));
    network.Save(dir + "/named.wgt");
    // Without --all the weak rule 2 is left out, and the two strong rules keep their strength
    // order.
    const ProgramResult strong = RunProgram(SHOWRUVO_PATH, {"--rules", "named.wgt"}, dir);
    ASSERT_EQ(strong.status, 0) << strong.err;
    EXPECT_EQ(strong.out,
              "rule 1: IF age is low (20) THEN cost is about 1190, risk is about 0.9526 (strength "
              "0.59)\n"
              "rule 0: IF age is high (80) AND smoker is high (1) THEN cost is about 4810, risk is "
              "about 0.04743 (strength 0.44)\n");
    const ProgramResult all = RunProgram(SHOWRUVO_PATH, {"--rules", "--all", "named.wgt"}, dir);
    // Only the lengths are compared: --all must add exactly one weak rule's block of this size to
    // the strong listing.
    EXPECT_EQ(all.out.size() - strong.out.size(),
              std::string("rule 2: weak (no input moves it by 0.5 or more) THEN cost is about "
                          "3000, risk is about 0.5 (strength 0.55)\n"
                          "    weights from age: low 0.1, medium 0.2, high 0.3\n"
                          "    weights from smoker: low 0, high -\n"
                          "    weights to cost: low 0, high 0\n"
                          "    weights to risk: low 0, high 0\n")
                  .size());
    // The data in their own units: age 20 and smoker 0 are both inputs low.
    WriteWholeFile(dir + "/rows.csv", "age,smoker,cost,risk\n20,0,3000,0.5\n");
    // The row's age 20 and smoker 0 scale to inputs 0 and 0, so rule 1's strength is sigmoid(3.2)
    // ≈ 0.96, as in the in-process test above.
    const ProgramResult data =
        RunProgram(SHOWRUVO_PATH, {"--rules", "--data", "rows.csv", "named.wgt"}, dir);
    ASSERT_EQ(data.status, 0) << data.err;
    EXPECT_NE(data.out.find("(strength 0.96)\n"), std::string::npos) << data.out;
    // The pictures' files in the data's names and units.
    const ProgramResult pictures = RunProgram(
        SHOWRUVO_PATH,
        {"--mfs", "m.csv", "--surface", "s.csv", "--steps", "2", "--inputs", "1,0", "named.wgt"},
        dir);
    ASSERT_EQ(pictures.status, 0) << pictures.err;
    const std::string mfs = testing_support::ReadWholeFile(dir + "/m.csv");
    // Everything before input 0's third function is compared. Function 0 is a left shoulder with
    // an empty left edge, centre 20 and right edge 50; function 1 is a triangle 20, 50, 80; 50 is
    // the middle of age's 20 to 80.
    EXPECT_EQ(mfs.substr(0, mfs.find("input,0,2")),
              "variable,number,function,kind,left,centre,right,name\n"
              "input,0,0,left,,20,50,age\ninput,0,1,triangle,20,50,80,age\n");
    // Output 0's second function sits at cost's top, 5000, written as a singleton with empty
    // edges.
    EXPECT_NE(mfs.find("\noutput,0,1,singleton,,5000,,cost\n"), std::string::npos);
    const std::string surface = testing_support::ReadWholeFile(dir + "/s.csv");
    // The output at age 20 and smoker 0 in cost's units: 1000 + 4000 times the scaled output.
    ASSERT_EQ(surface.rfind("smoker,age,cost\n0,20,", 0), 0u) << surface;
    // Predict works on scaled inputs, so {0, 0} is the same point as age 20 and smoker 0. The
    // equality holds only if the surface file keeps enough digits to read back within a few ulps.
    const double scaled = HandMade().Predict({0.0, 0.0})[0];
    EXPECT_DOUBLE_EQ(std::stod(surface.substr(std::string("smoker,age,cost\n0,20,").size())),
                     1000.0 + scaled * 4000.0);

    // --all without --rules is a usage error: exit status 1 and the message and hint on standard
    // error.
    const ProgramResult alone = RunProgram(SHOWRUVO_PATH, {"--all", "named.wgt"}, dir);
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.err,
              "ShowRuvo: --all and --data need --rules\nTry 'ShowRuvo --help' for more "
              "information.\n");
}

}  // namespace
}  // namespace ruvo::rules_test
