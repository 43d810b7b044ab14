/*
 * Google Test cases that pin down how TKQstructure and TException behave. They cover
 * case-insensitive keyword lookup, growth and removal of stored pairs, deep copies, how typed
 * values are formatted, and parsing and printing of parenthesized keyword text. They also cover
 * the error structures raised by checked accessors and the assertion failures on malformed input.
 * The helpers Text, ParseText and ErrorText reduce every outcome to a string, so most checks
 * compare text forms.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "KQmessage/KQML.h"

namespace ruvo::kqml_test {
namespace {

// Builds the text form in a fresh string through AppendText, so tests can compare whole structures
// with EXPECT_EQ.
std::string Text(const TKQstructure& s) {
    std::string out;
    s.AppendText(&out);
    return out;
}

// Parses from a local copy of the pointer, so the caller's text is not advanced. Any text after
// the first structure is ignored, and the unique_ptr owns the result.
std::unique_ptr<TKQstructure> ParseText(const char* text) {
    const char* cursor = text;
    return std::unique_ptr<TKQstructure>(TKQstructure::Parse(&cursor));
}

// Runs f, which must raise TKQstructure::Error, and returns the error structure's text form.
template <class F>
std::string ErrorText(F f) {
    try {
        f();
    } catch (const TKQstructure::Error& e) {
        return Text(*e.structure);
    }
    // A normal return from f gives a sentinel string, so the calling EXPECT_EQ fails and prints a
    // readable value instead of passing silently.
    return "no error raised";
}

// Each result must equal exactly -1, 0 or 1, so a comparison that returns only the right sign
// would fail these rows.
TEST(StrcasecmpTest, ComparesUpperCasedBytesAsUnsigned) {
    struct Row {
        const char* a;
        const char* b;
        int expected;
    };
    const Row kRows[] = {
        {"LearningRate", "learningrate", 0},
        {"abc", "ABD", -1},
        {"abd", "ABC", 1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"a", "\xc3", -1},  // bytes from 128 up compare above ASCII
        {"_", "a", 1},      // '_' (0x5F) is above 'A' (0x41) once both are upper case
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(testing::Message() << row.a << " vs " << row.b);
        EXPECT_EQ(strcasecmp(row.a, row.b), row.expected);
    }
}

// A default structure prints as the atom "unknown", holds no pairs and already has room for
// sixteen.
TEST(TKQstructureTest, DefaultIsUnknownAtom) {
    TKQstructure s;
    EXPECT_EQ(Text(s), "unknown");
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.capacity, 16);
}

// "A" matches the stored "a" ignoring case, so the value is replaced in place, the count stays 1
// and the first spelling is kept. An atom value's word is read through its type field.
TEST(TKQstructureTest, SetReplacesIgnoringCaseAndKeepsFirstSpelling) {
    TKQstructure s("Params");
    s.SetString("a", "x");
    s.SetString("A", "y");
    ASSERT_EQ(s.count, 1);
    EXPECT_STREQ(s.pairs[0].keyword, "a");
    EXPECT_STREQ(s.pairs[0].value->type, "y");
}

TEST(TKQstructureTest, FindIgnoresCase) {
    TKQstructure s("Params");
    s.SetReal("LearningRate", 0.5);
    ASSERT_NE(s.Find("learningrate"), nullptr);
    // SetReal stores 0.5 as the word "0.500000", six decimals in the manner of %f.
    EXPECT_STREQ(s.Find("LEARNINGRATE")->type, "0.500000");
    EXPECT_EQ(s.Find("Momentum"), nullptr);
}

// Seventeen inserts overflow the initial sixteen slots and double the capacity to 32. A copy is
// sized to its count (3), and its next insert grows it to 16 rather than 6.
TEST(TKQstructureTest, GrowthDoublesOrStartsAtSixteen) {
    TKQstructure s("p");
    for (int i = 0; i < 17; ++i) {
        s.SetInteger(("k" + std::to_string(i)).c_str(), i);
    }
    EXPECT_EQ(s.count, 17);
    EXPECT_EQ(s.capacity, 32);

    TKQstructure three("p");
    three.SetInteger("a", 1);
    three.SetInteger("b", 2);
    three.SetInteger("c", 3);
    TKQstructure copy(three);
    EXPECT_EQ(copy.capacity, 3);
    copy.SetInteger("d", 4);
    EXPECT_EQ(copy.capacity, 16);
    // Pairs print in insertion order, including the one added after copying.
    EXPECT_EQ(Text(copy), "(p :a 1 :b 2 :c 3 :d 4)");
}

// Removing the first of three pairs moves the last pair into the freed slot, giving "third,
// second". Removing an absent keyword changes nothing.
TEST(TKQstructureTest, RemoveMovesLastPairIntoSlot) {
    TKQstructure s("p");
    s.SetString("first", "1");
    s.SetString("second", "2");
    s.SetString("third", "3");
    s.Remove("FIRST");
    EXPECT_EQ(Text(s), "(p :third 3 :second 2)");
    s.Remove("absent");
    EXPECT_EQ(s.count, 2);
}

TEST(TKQstructureTest, CopiesAndAssignmentsAreDeep) {
    TKQstructure s("p");
    // Set takes the released pointer, so the nested structure now belongs to s.
    s.Set("inner", ParseText("(q :x 1)").release());
    TKQstructure copy(s);
    TKQstructure assigned;
    assigned = s;
    // Changing the nested structure through the original must not reach the copy or the assigned
    // object, which proves the inner structure was duplicated.
    s.Find("inner")->SetString("x", "2");
    EXPECT_EQ(Text(copy), "(p :inner (q :x 1))");
    EXPECT_EQ(Text(assigned), "(p :inner (q :x 1))");
    assigned = assigned;  // self-assignment leaves it intact
    EXPECT_EQ(Text(assigned), "(p :inner (q :x 1))");
}

TEST(TKQstructureTest, TypedSettersFormatTheirValues) {
    struct Row {
        double value;
        const char* word;
    };
    // 0.0000004 rounds to zero at six decimals, and 1e20 is written out in full rather than with
    // an exponent.
    const Row kRows[] = {{0.0000004, "0.000000"},
                         {2.5, "2.500000"},
                         {-0.1, "-0.100000"},
                         {1e20, "100000000000000000000.000000"}};
    for (const Row& row : kRows) {
        TKQstructure s("p");
        s.SetReal("r", row.value);
        EXPECT_STREQ(s.Get("r")->type, row.word);
    }
    TKQstructure s("p");
    s.SetInteger("i", -42);
    s.SetBoolean("t", true);
    s.SetBoolean("f", false);
    EXPECT_EQ(Text(s), "(p :i -42 :t true :f false)");
}

TEST(TKQstructureTest, ParseAndPrintRoundTrip) {
    struct Row {
        const char* input;
        const char* printed;
    };
    // Rows show that extra whitespace collapses and that a colon inside a word stays part of it.
    // They also show that a parenthesized word with no pairs prints bare, that a later duplicate
    // keyword overwrites the earlier one under its first spelling, and that bytes 0x7F and 0x80
    // separate like blanks.
    const Row kRows[] = {
        {"(Params :LearningRate 0.5 :Momentum 0.9)", "(Params :LearningRate 0.5 :Momentum 0.9)"},
        {"( Params   :LearningRate\t0.5\n)", "(Params :LearningRate 0.5)"},
        {"a:b", "a:b"},
        {"a:", "a:"},
        {"(word)", "word"},
        {"(p :k (q :x y) :z w)", "(p :k (q :x y) :z w)"},
        {"(p :k 1 :K 2)", "(p :k 2)"},
        {"(p\x7f:k\x80v)", "(p :k v)"},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.input);
        std::unique_ptr<TKQstructure> s = ParseText(row.input);
        EXPECT_EQ(Text(*s), row.printed);
    }
}

// Parse stops right after the closing parenthesis. ParseComplete also consumes whitespace on both
// sides.
TEST(TKQstructureTest, ParseAdvancesCursorPastOneStructure) {
    const char* text = "(a :b c) d";
    const char* cursor = text;
    std::unique_ptr<TKQstructure> s(TKQstructure::Parse(&cursor));
    EXPECT_STREQ(cursor, " d");
    const char* complete = "  (a :b c)  \n";
    std::unique_ptr<TKQstructure> t(TKQstructure::ParseComplete(&complete));
    EXPECT_EQ(Text(*t), "(a :b c)");
}

TEST(TKQstructureTest, PrintWritesTextFormToStandardOutput) {
    std::unique_ptr<TKQstructure> s = ParseText("(error :type invalid-message :expected X)");
    // Print writes the text form with no newline, and PrintLine adds one, so the two outputs run
    // together.
    testing::internal::CaptureStdout();
    s->Print();
    s->PrintLine();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "(error :type invalid-message :expected X)(error :type invalid-message :expected "
              "X)\n");
}

TEST(TKQstructureTest, CheckedAccessorsRaiseErrorStructures) {
    TKQstructure s("p");
    s.SetString("Kind", "sigmoid");
    // The error names the keyword as the caller spelled it. Expect with an empty value checks only
    // that the keyword is present. A value mismatch reports the tag as passed to Expect ("kind"),
    // not the stored "Kind", and values are compared ignoring case.
    EXPECT_EQ(ErrorText([&] { s.GetChecked("LEARNINGRATE"); }),
              "(error :type invalid-message :expected LEARNINGRATE)");
    EXPECT_EQ(ErrorText([&] { s.Expect("Missing", ""); }),
              "(error :type invalid-message :expected Missing)");
    EXPECT_EQ(ErrorText([&] { s.Expect("kind", "linear"); }),
              "(error :type invalid-message :tag kind :expected-value linear)");
    EXPECT_NO_THROW(s.Expect("KIND", "SIGMOID"));
    EXPECT_NO_THROW(s.Expect("kind", ""));
    // Only the words true and false, in any case, convert to a boolean. "1" raises a type-error.
    EXPECT_EQ(ErrorText([] { TKQstructure::ToBoolean("1"); }),
              "(error :type type-error :expected boolean)");
    EXPECT_EQ(ErrorText([] { TKQstructure::ToIntegerChecked("x1"); }),
              "(error :type invalid-message :integer-expected x1)");
    EXPECT_EQ(ErrorText([] { TKQstructure::ToRealChecked("abc"); }),
              "(error :type invalid-message :number-expected abc)");
}

TEST(TKQstructureTest, ConvertersReadLeadingNumber) {
    EXPECT_TRUE(TKQstructure::ToBoolean("True"));
    EXPECT_FALSE(TKQstructure::ToBoolean("FALSE"));
    // Only a leading decimal integer is read, so "0x1A" stops at 'x' and gives 0. Leading blanks
    // are skipped and trailing text is ignored.
    EXPECT_EQ(TKQstructure::ToIntegerChecked("0x1A"), 0);
    EXPECT_EQ(TKQstructure::ToInteger("  12abc"), 12);
    EXPECT_EQ(TKQstructure::ToInteger("-7"), -7);
    EXPECT_DOUBLE_EQ(TKQstructure::ToRealChecked("0.25x"), 0.25);
    EXPECT_DOUBLE_EQ(TKQstructure::ToReal("1e-3"), 0.001);
}

// Each result must match sscanf "%lf" bit for bit through memcmp. NaN is checked by
// self-inequality instead, since NaN never equals itself.
TEST(TKQstructureTest, RealsReadExactlyAsTheCLibraryScansThem) {
    const char* const kTexts[] = {
        "0.500000", "0.1", "-2.5e-3", "1e308", "4.9e-324",           "0x1A", "  7.25", "inf",
        "-nan",     "1e",  "3.5abc",  "+.5",   "0.30000000000000004"};
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        double expected = 0.0;
        // Every text must scan as one number, so partial forms such as "1e" and "3.5abc" count as
        // valid leading numbers.
        ASSERT_EQ(std::sscanf(text, "%lf", &expected), 1);
        const double actual = TKQstructure::ToRealChecked(text);
        if (expected != expected) {
            EXPECT_NE(actual, actual);
        } else {
            EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0);
        }
    }
}

// Copy construction and assignment each duplicate the error structure, so the pointers differ
// while the texts match.
TEST(TKQstructureTest, ErrorCopiesOwnTheirStructures) {
    TKQstructure::Error first(TKQstructure::MakeError("e"));
    TKQstructure::Error second(first);
    TKQstructure::Error third(TKQstructure::MakeError("other"));
    third = first;
    EXPECT_NE(first.structure, second.structure);
    EXPECT_EQ(Text(*second.structure), "(error :type e)");
    EXPECT_EQ(Text(*third.structure), "(error :type e)");
}

// Arguments after argv[0] are joined, each followed by one blank. With argc 1 the result is an
// empty string, and the caller frees the array through unique_ptr<char[]>.
TEST(TKQstructureTest, JoinArgumentsAppendsOneBlankEach) {
    const char* argv[] = {"prog", "a", "bc"};
    std::unique_ptr<char[]> joined(TKQstructure::JoinArguments(3, argv));
    EXPECT_STREQ(joined.get(), "a bc ");
    std::unique_ptr<char[]> empty(TKQstructure::JoinArguments(1, argv));
    EXPECT_STREQ(empty.get(), "");
}

// Changing the source string after construction leaves message unchanged, so the text was copied.
// Fields passed or defaulted as null stay null.
TEST(TExceptionTest, ConstructorsCopyTheirTexts) {
    std::string message = "Invalid weight number";
    TException twoArgs(message.c_str(), nullptr);
    message[0] = 'X';
    EXPECT_STREQ(twoArgs.message, "Invalid weight number");
    EXPECT_EQ(twoArgs.kind, nullptr);
    EXPECT_EQ(twoArgs.location, nullptr);
    EXPECT_EQ(twoArgs.structure, nullptr);

    TException empty;
    EXPECT_EQ(empty.message, nullptr);

    // Copies and assignments duplicate the attached error structure as well as the three texts.
    TException full("Invalid Data Row", "Bad Parameter", "Data::GetInputDatum",
                    TKQstructure::MakeError("detail"));
    TException copy(full);
    TException assigned;
    assigned = full;
    EXPECT_NE(copy.message, full.message);
    EXPECT_STREQ(copy.kind, "Bad Parameter");
    EXPECT_STREQ(assigned.location, "Data::GetInputDatum");
    EXPECT_EQ(Text(*assigned.structure), "(error :type detail)");
    EXPECT_NE(assigned.structure, full.structure);
}

TEST(TExceptionTest, ThrownByValueAndCaughtWithItsTexts) {
    try {
        throw TException("Data Block Fault", "Bad Parameter", "Data::GetBlock", nullptr);
    } catch (const TException& e) {
        EXPECT_STREQ(e.message, "Data Block Fault");
        EXPECT_STREQ(e.location, "Data::GetBlock");
    }
}

using TKQstructureDeathTest = testing::Test;

// Malformed text aborts through consistency checks instead of throwing, and the regexes match the
// failed check's text. "(a :b)" finds ')' where a value is due, and "(a b)" and "(a :b c" miss the
// closing parenthesis. The empty input fails at once, and ParseComplete rejects the trailing " d".
TEST_F(TKQstructureDeathTest, MalformedTextFailsConsistencyChecks) {
    EXPECT_DEATH(ParseText("(a :b)"), "special character unexpected");
    EXPECT_DEATH(ParseText("(a b)"), "\\*s == '\\)'");
    EXPECT_DEATH(ParseText("(a :b c"), "\\*s == '\\)'");
    EXPECT_DEATH(ParseText(""), "special character unexpected");
    EXPECT_DEATH(
        {
            const char* cursor = "(a :b c) d";
            delete TKQstructure::ParseComplete(&cursor);
        },
        "\\*s == '\\\\0'");
}

// The unchecked accessors abort rather than raise an Error structure: Get on a missing keyword,
// Set with a null value, and ToInteger or ToReal when the scan converts nothing.
TEST_F(TKQstructureDeathTest, UncheckedAccessorsFailConsistencyChecks) {
    TKQstructure s("p");
    EXPECT_DEATH(s.Get("absent"), "value != NULL");
    EXPECT_DEATH(s.Set("k", nullptr), "newval != NULL");
    EXPECT_DEATH(TKQstructure::ToInteger("abc"), "err == 1");
    EXPECT_DEATH(TKQstructure::ToReal("abc"), "err == 1");
}

}  // namespace
}  // namespace ruvo::kqml_test
