// Fuzz target: the structure-text parser. The parser reads text the program composes itself, and
// malformed text is a consistency failure by contract (it ends the program). So this target first
// decides, with its own reading of the grammar, whether the text is one well-formed structure,
// and hands only such text to ParseComplete. Properties checked:
//   - well-formed text parses (no consistency failure, no sanitizer report);
//   - the printed form is well-formed again and parses to the same printed form;
//   - copies and assignments print the same, and every stored keyword is found again;
//   - the checked converters raise only TKQstructure::Error on any word.
//
// The grammar, as this target reads it: separators are every byte outside 0x21..0x7E; "(", ")"
// and ":" are special, except that a ":" inside a word belongs to the word;
//   structure := word | "(" word ( ":" word structure )* ")"
// where a word is a run of other printable bytes; nothing but separators may follow. Text ends
// at its first zero byte, as the parser sees it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzTarget.h"
#include "KQmessage/KQML.h"

namespace {

// Nesting deeper than this is not handed to the (recursive) parser; the structures the program
// composes are a few levels deep.
constexpr int kMaxDepth = 64;

bool IsTokenChar(char c) {
    return static_cast<unsigned char>(c) >= 0x21 && static_cast<unsigned char>(c) <= 0x7E;
}

bool IsSpecial(char c) {
    return c == '(' || c == ')' || c == ':';
}

// The next token: "" at the end, a special alone, or a word (which may hold ":" after its start).
std::string Next(const char** cursor) {
    const char* s = *cursor;
    while (*s != '\0' && !IsTokenChar(*s)) {
        ++s;
    }
    std::string token;
    if (*s != '\0' && IsSpecial(*s)) {
        token.assign(1, *s++);
    } else {
        while (*s != '\0' && IsTokenChar(*s) && (*s == ':' || !IsSpecial(*s))) {
            token.push_back(*s++);
        }
    }
    *cursor = s;
    return token;
}

bool IsWord(const std::string& token) {
    return !token.empty() && !IsSpecial(token[0]);
}

bool WellFormedStructure(const char** cursor, int depth) {
    const std::string token = Next(cursor);
    if (token != "(") {
        return IsWord(token);
    }
    if (depth >= kMaxDepth || !IsWord(Next(cursor))) {
        return false;
    }
    for (;;) {
        const std::string separator = Next(cursor);
        if (separator == ")") {
            return true;
        }
        if (separator != ":" || !IsWord(Next(cursor)) || !WellFormedStructure(cursor, depth + 1)) {
            return false;
        }
    }
}

bool WellFormed(const char* text) {
    const char* cursor = text;
    if (!WellFormedStructure(&cursor, 0)) {
        return false;
    }
    while (*cursor != '\0' && !IsTokenChar(*cursor)) {
        ++cursor;
    }
    return *cursor == '\0';
}

std::string Printed(const ruvo::TKQstructure& structure) {
    std::string text;
    structure.AppendText(&text);
    return text;
}

std::unique_ptr<ruvo::TKQstructure> ParseAll(const char* text) {
    const char* cursor = text;
    return std::unique_ptr<ruvo::TKQstructure>(ruvo::TKQstructure::ParseComplete(&cursor));
}

void CheckValues(const ruvo::TKQstructure& structure) {
    try {
        ruvo::TKQstructure::ToRealChecked(structure.type);
        ruvo::TKQstructure::ToIntegerChecked(structure.type);
        ruvo::TKQstructure::ToBoolean(structure.type);
    } catch (const ruvo::TKQstructure::Error& e) {
        FUZZ_REQUIRE(e.structure != nullptr);
    }
    for (int i = 0; i < structure.count; ++i) {
        FUZZ_REQUIRE(structure.Find(structure.pairs[i].keyword) == structure.pairs[i].value);
        CheckValues(*structure.pairs[i].value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!WellFormed(text.c_str())) {
        return 0;
    }
    std::unique_ptr<ruvo::TKQstructure> structure = ParseAll(text.c_str());
    const std::string printed = Printed(*structure);
    FUZZ_REQUIRE(WellFormed(printed.c_str()));
    FUZZ_REQUIRE(Printed(*ParseAll(printed.c_str())) == printed);

    const ruvo::TKQstructure copy(*structure);
    FUZZ_REQUIRE(Printed(copy) == printed);
    ruvo::TKQstructure assigned("x");
    assigned = copy;
    FUZZ_REQUIRE(Printed(assigned) == printed);
    CheckValues(*structure);
    return 0;
}
