/*
 * Implements KQML-style structures: an owned type word plus an array of owned keyword/value pairs
 * that Set grows by doubling, with case-insensitive lookups scanning from the last pair back.
 * AppendText writes the text form recursively, and Parse reads it back by recursive descent over
 * tokens from NextToken, where "(", ")" and ":" are special. Checked accessors and converters
 * throw TKQstructure::Error holding a heap error structure that the exception owns; unchecked ones
 * report through RUVO_CHECK_TEXT. Error and TException copy their structures deeply, and every
 * owned text comes from CopyText and is released with delete[].
 */
#include "KQmessage/KQML.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "KQmessage/Check.h"

namespace ruvo {

namespace {

// The slot count of a new atom, and the smallest size Set grows to. A copy of a structure with no
// pairs has capacity 0, which doubling alone would never raise.
constexpr int kInitialPairs = 16;

unsigned char Upper(unsigned char c) {
    // Only ASCII a to z are folded. Bytes from 128 up stay unchanged, so strcasecmp sorts them
    // after every letter.
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Token characters are the printable bytes 0x21..0x7E; every other byte separates tokens.
bool IsTokenChar(unsigned char c) {
    return c >= 0x21 && c <= 0x7E;
}

// Reads the next token of the text form. Skips separators; returns "" at the end of the text; a
// character of specials is a token alone; otherwise collects token characters up to a separator
// or a special character, except that a ':' inside a word is part of the word.
std::string NextToken(const char** cursor, const char* specials) {
    const char* s = *cursor;
    while (*s != '\0' && !IsTokenChar(static_cast<unsigned char>(*s))) {
        ++s;
    }
    std::string token;
    if (*s == '\0') {
        *cursor = s;
        return token;
    }
    if (std::strchr(specials, *s) != nullptr) {
        token.assign(1, *s);
        *cursor = s + 1;
        return token;
    }
    // Trace of "(Params :LearningRate 0.5)" with specials "():" gives the tokens "(", "Params",
    // ":", "LearningRate", "0.5", ")". A colon inside a word stays in it ("a:b" is one token), but
    // a colon that starts a token is caught by the branch above and returned alone.
    while (*s != '\0' && IsTokenChar(static_cast<unsigned char>(*s)) &&
           (*s == ':' || std::strchr(specials, *s) == nullptr)) {
        token.push_back(*s);
        ++s;
    }
    *cursor = s;
    return token;
}

// Every token that must be a word (type word, keyword, atom) passes through here.
void CheckToken(const std::string& token) {
    // The empty token means the text ended where a word was required. A leading parenthesis or
    // colon means a special character stood there instead.
    if (token.empty() || token[0] == '(' || token[0] == ')' || token[0] == ':') {
        std::fprintf(stderr, "special character unexpected\n");
        InternalCheckFailed("special character unexpected", __FILE__, __LINE__);
    }
}

// Builds (error :type <type> :<key> <value>) for the checked accessors.
TKQstructure* MakeKeyedError(const char* type, const char* key, const char* value) {
    TKQstructure* error = TKQstructure::MakeError(type);
    error->SetString(key, value);
    return error;
}

// Reads a long like "%ld": skips leading white space, optional sign, decimal digits; text after
// the number is ignored. Returns false when no number starts the text.
bool ScanLong(const char* text, long* value) {
    // For example, "12abc" gives 12, and "abc" returns false.
    return std::sscanf(text, "%ld", value) == 1;
}

// Reads a double like "%lf". The trainer reads its rates this way for every pattern, so a text
// that is one plain number, the usual case, is converted by strtod directly (the same correctly
// rounded conversion); anything else goes through sscanf itself.
bool ScanDouble(const char* text, double* value) {
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    // The fast path is taken only when strtod consumed the whole text: "0.5" is converted here.
    // "0.5 " or "0.5x" stop short of the terminator and go to sscanf.
    if (end != text && *end == '\0') {
        *value = parsed;
        return true;
    }
    return std::sscanf(text, "%lf", value) == 1;
}

}  // namespace

int strcasecmp(const char* a, const char* b) {
    // Upper-cased bytes compared as unsigned values; no copies are needed to get the same order.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    // Ends at the first differing byte or when both texts end together. Since x == y is already
    // known, x == '\0' means both ended. Example: "ab" against "ABC" compares '\0' with 'C' and
    // returns -1.
    for (;; ++p, ++q) {
        const unsigned char x = Upper(*p);
        const unsigned char y = Upper(*q);
        if (x != y) {
            return x < y ? -1 : 1;
        }
        if (x == '\0') {
            return 0;
        }
    }
}

char* CopyText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// TKQstructure::Error

TKQstructure::Error::Error(TKQstructure* errorStructure) : structure(errorStructure) {}

// Each copy owns its own structure because the destructor deletes it; sharing the pointer would
// delete it twice.
TKQstructure::Error::Error(const Error& other)
    : structure(other.structure ? new TKQstructure(*other.structure) : nullptr) {}

TKQstructure::Error& TKQstructure::Error::operator=(const Error& other) {
    if (this != &other) {
        // The copy is made before the old structure is deleted, so a failing new leaves this Error
        // unchanged.
        TKQstructure* copy = other.structure ? new TKQstructure(*other.structure) : nullptr;
        delete structure;
        structure = copy;
    }
    return *this;
}

TKQstructure::Error::~Error() {
    delete structure;
}

// ---------------------------------------------------------------------------------------------
// TKQstructure: construction and copying

TKQstructure::TKQstructure() : TKQstructure("unknown") {}

TKQstructure::TKQstructure(const char* word)
    : type(CopyText(word)), pairs(new TKQpair[kInitialPairs]), capacity(kInitialPairs), count(0) {}

// The fields start out empty, which is the same state Release leaves, so CopyFrom can fill them in
// either case.
TKQstructure::TKQstructure(const TKQstructure& other)
    : type(nullptr), pairs(nullptr), capacity(0), count(0) {
    CopyFrom(other);
}

TKQstructure& TKQstructure::operator=(const TKQstructure& other) {
    if (this != &other) {
        Release();
        CopyFrom(other);
    }
    return *this;
}

TKQstructure::~TKQstructure() {
    Release();
}

void TKQstructure::Release() {
    for (int i = 0; i < count; ++i) {
        delete[] pairs[i].keyword;
        delete pairs[i].value;
    }
    delete[] pairs;
    delete[] type;
    pairs = nullptr;
    type = nullptr;
    capacity = 0;
    count = 0;
}

// The copy gets exactly as many pair slots as the source has pairs.
void TKQstructure::CopyFrom(const TKQstructure& other) {
    type = CopyText(other.type);
    // A source with no pairs gives a zero-length array and capacity 0; the next Set then grows it
    // to kInitialPairs.
    pairs = new TKQpair[other.count];
    capacity = other.count;
    for (int i = 0; i < other.count; ++i) {
        std::unique_ptr<TKQstructure> value(new TKQstructure(*other.pairs[i].value));
        pairs[i].keyword = CopyText(other.pairs[i].keyword);
        pairs[i].value = value.release();
        // count rises only after a pair is complete, so pairs[0..count) is always fully owned. The
        // unique_ptr frees the copied value if copying its keyword throws.
        count = i + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Setting values

void TKQstructure::Set(const char* keyword, TKQstructure* newval) {
    RUVO_CHECK_TEXT(newval != nullptr, "newval != NULL");
    // The search runs from last to first, like Find. A match deletes the old value and keeps the
    // stored keyword's spelling and position.
    for (int i = count - 1; i >= 0; --i) {
        if (ruvo::strcasecmp(pairs[i].keyword, keyword) == 0) {
            delete pairs[i].value;
            pairs[i].value = newval;
            return;
        }
    }
    if (count == capacity) {
        // Example: 16 full slots grow to 32. A capacity of 0, left by copying an empty structure,
        // would stay 0 when doubled, so it is raised to 16.
        int grown = capacity * 2;
        if (grown < kInitialPairs) {
            grown = kInitialPairs;
        }
        TKQpair* moved = new TKQpair[grown];
        for (int i = 0; i < count; ++i) {
            // Only the pointers are copied, so ownership of keywords and values moves to the new
            // array. delete[] on the old array then frees the slots, not the texts.
            moved[i] = pairs[i];
        }
        delete[] pairs;
        pairs = moved;
        capacity = grown;
    }
    pairs[count].keyword = CopyText(keyword);
    pairs[count].value = newval;
    ++count;
}

void TKQstructure::SetString(const char* keyword, const char* text) {
    Set(keyword, new TKQstructure(text));
}

void TKQstructure::SetInteger(const char* keyword, long value) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%ld", value);
    SetString(keyword, buffer);
}

void TKQstructure::SetReal(const char* keyword, double value) {
    // "%f" of a huge double can exceed any fixed buffer; measure first so nothing is cut.
    const int length = std::snprintf(nullptr, 0, "%f", value);
    std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(&buffer[0], buffer.size(), "%f", value);
    buffer.resize(static_cast<std::size_t>(length));
    SetString(keyword, buffer.c_str());
}

void TKQstructure::SetBoolean(const char* keyword, bool value) {
    SetString(keyword, value ? "true" : "false");
}

// ---------------------------------------------------------------------------------------------
// Reading values

TKQstructure* TKQstructure::Find(const char* keyword) const {
    for (int i = count - 1; i >= 0; --i) {
        if (ruvo::strcasecmp(pairs[i].keyword, keyword) == 0) {
            return pairs[i].value;
        }
    }
    return nullptr;
}

TKQstructure* TKQstructure::Get(const char* keyword) const {
    TKQstructure* value = Find(keyword);
    RUVO_CHECK_TEXT(value != nullptr, "value != NULL");
    return value;
}

TKQstructure* TKQstructure::GetChecked(const char* keyword) const {
    TKQstructure* value = Find(keyword);
    if (value == nullptr) {
        throw Error(MakeKeyedError("invalid-message", "expected", keyword));
    }
    return value;
}

void TKQstructure::Expect(const char* keyword, const char* value) const {
    TKQstructure* found = GetChecked(keyword);
    // A null or empty value checks only that the keyword is present. A structured value such as
    // "(X :k v)" is compared by its type word X.
    if (value != nullptr && value[0] != '\0' && ruvo::strcasecmp(found->type, value) != 0) {
        TKQstructure* error = MakeError("invalid-message");
        error->SetString("tag", keyword);
        error->SetString("expected-value", value);
        throw Error(error);
    }
}

void TKQstructure::Remove(const char* keyword) {
    for (int i = count - 1; i >= 0; --i) {
        if (ruvo::strcasecmp(pairs[i].keyword, keyword) == 0) {
            delete[] pairs[i].keyword;
            delete pairs[i].value;
            // The last pair fills the freed slot, so pair order is not kept. When the match is
            // itself the last pair, it is copied onto itself and dropped by the decrement. An
            // absent keyword changes nothing.
            pairs[i] = pairs[count - 1];
            --count;
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Converters

bool TKQstructure::ToBoolean(const char* text) {
    // Matching ignores case, so "True" passes, while "1", "yes" or an empty text throw type-error.
    if (ruvo::strcasecmp(text, "TRUE") == 0) {
        return true;
    }
    if (ruvo::strcasecmp(text, "FALSE") == 0) {
        return false;
    }
    throw Error(MakeKeyedError("type-error", "expected", "boolean"));
}

long TKQstructure::ToInteger(const char* text) {
    long value = 0;
    RUVO_CHECK_TEXT(ScanLong(text, &value), "err == 1");
    return value;
}

long TKQstructure::ToIntegerChecked(const char* text) {
    long value = 0;
    if (!ScanLong(text, &value)) {
        // The offending text becomes the value under "integer-expected", for example (error :type
        // invalid-message :integer-expected abc).
        throw Error(MakeKeyedError("invalid-message", "integer-expected", text));
    }
    return value;
}

double TKQstructure::ToReal(const char* text) {
    double value = 0.0;
    RUVO_CHECK_TEXT(ScanDouble(text, &value), "err == 1");
    return value;
}

double TKQstructure::ToRealChecked(const char* text) {
    double value = 0.0;
    if (!ScanDouble(text, &value)) {
        throw Error(MakeKeyedError("invalid-message", "number-expected", text));
    }
    return value;
}

TKQstructure* TKQstructure::MakeError(const char* word) {
    TKQstructure* error = new TKQstructure("error");
    error->SetString("type", word);
    return error;
}

char* TKQstructure::JoinArguments(int argc, const char* const* argv) {
    std::string joined;
    // Example: argc 3 with arguments "a" and "b" gives "a b ", with a trailing blank. When argc is
    // 1 or less, the result is an empty text.
    for (int i = 1; i < argc; ++i) {
        joined += argv[i];
        joined += ' ';
    }
    return CopyText(joined.c_str());
}

// ---------------------------------------------------------------------------------------------
// Text form

void TKQstructure::AppendText(std::string* out) const {
    // A structure with no pairs is written bare, so parsing "(X)" and writing it back yields "X".
    if (count == 0) {
        *out += type;
        return;
    }
    *out += '(';
    *out += type;
    for (int i = 0; i < count; ++i) {
        *out += " :";
        *out += pairs[i].keyword;
        *out += ' ';
        pairs[i].value->AppendText(out);
    }
    *out += ')';
}

void TKQstructure::Print() const {
    std::string text;
    AppendText(&text);
    std::fputs(text.c_str(), stdout);
}

void TKQstructure::PrintLine() const {
    Print();
    std::fputc('\n', stdout);
}

TKQstructure* TKQstructure::Parse(const char** cursor) {
    // A token other than "(" must be an atom word. End of text, ")" or ":" fail in CheckToken.
    std::string token = NextToken(cursor, "():");
    if (token != "(") {
        CheckToken(token);
        return new TKQstructure(token.c_str());
    }
    token = NextToken(cursor, "():");
    CheckToken(token);
    // The unique_ptr owns the partial result until the closing parenthesis, so an exception
    // leaving this frame frees it.
    std::unique_ptr<TKQstructure> result(new TKQstructure(token.c_str()));
    for (;;) {
        token = NextToken(cursor, "():");
        if (token == ")") {
            return result.release();
        }
        // Between pairs only ":" or ")" may follow. A text ending inside a structure yields "" and
        // fails here. Each value recurses, so nesting depth equals recursion depth.
        RUVO_CHECK_TEXT(token == ":", "*s == ')'");
        std::string keyword = NextToken(cursor, "():");
        CheckToken(keyword);
        // Set merges keywords that are equal ignoring case, so "(P :a 1 :A 2)" keeps one pair,
        // named a, with value 2.
        result->Set(keyword.c_str(), Parse(cursor));
    }
}

TKQstructure* TKQstructure::ParseComplete(const char** cursor) {
    std::unique_ptr<TKQstructure> result(Parse(cursor));
    // With no specials, NextToken returns "" only when nothing but separators is left.
    RUVO_CHECK_TEXT(NextToken(cursor, "").empty(), "*s == '\\0'");
    return result.release();
}

// ---------------------------------------------------------------------------------------------
// TException

TException::TException() : message(nullptr), kind(nullptr), structure(nullptr), location(nullptr) {}

TException::TException(const char* messageText, const char* kindText)
    : message(CopyText(messageText)),
      kind(CopyText(kindText)),
      structure(nullptr),
      location(nullptr) {}

// The structure is taken, not copied: Release deletes it, so the caller must not delete it too.
TException::TException(const char* messageText,
                       const char* kindText,
                       const char* locationText,
                       TKQstructure* details)
    : message(CopyText(messageText)),
      kind(CopyText(kindText)),
      structure(details),
      location(CopyText(locationText)) {}

TException::TException(const TException& other)
    : message(nullptr), kind(nullptr), structure(nullptr), location(nullptr) {
    CopyFrom(other);
}

TException& TException::operator=(const TException& other) {
    if (this != &other) {
        Release();
        CopyFrom(other);
    }
    return *this;
}

TException::~TException() {
    Release();
}

void TException::Release() {
    delete[] message;
    delete[] kind;
    delete structure;
    delete[] location;
    // The pointers are nulled so that CopyFrom after Release, or a later destructor, never deletes
    // them twice.
    message = kind = location = nullptr;
    structure = nullptr;
}

void TException::CopyFrom(const TException& other) {
    message = CopyText(other.message);
    kind = CopyText(other.kind);
    location = CopyText(other.location);
    // Copies are deep for the structure as well as the texts, matching the per-object delete in
    // Release.
    structure = other.structure ? new TKQstructure(*other.structure) : nullptr;
}

}  // namespace ruvo
