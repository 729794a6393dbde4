/*
 * Tests the engine's code page layer: OEM to ANSI conversion for pages 437 and 850, upper and
 * lower case tables, the multi-level collation of CompareText, and UTF-8 conversion for
 * single-byte, double-byte and UTF-8 pages. Many expectations are not written out by hand. Instead
 * they are derived from os::UnicodeTable, by searching one page's table for the code point that
 * another page gives a byte. The string forms of conversion follow the OEM page in the process
 * locale, which OemPage sets for one scope and then restores. A replaced global operator new
 * counts every allocation in the binary, so that a test can show collation allocates nothing.
 */
#include "engine/storage/code_pages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "raised.h"

using namespace velmora;

// Counts the allocations of this test binary, to check that collation allocates nothing. GCC takes the
// malloc/free pair of the replacement for a mismatch once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> gAllocations{0};
// Each call bumps the counter before allocating. A zero size is passed to malloc as 1, so a
// successful call never gives back a null pointer.
void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both delete forms release through free, to match the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Gives a one-character string, so byte 0 makes a string of length 1 holding a NUL rather than an
// empty string.
std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }
// "0xFF" and its terminator fit in the 8-byte buffer.
std::string Hex(int b) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02X", b);
    return s;
}
// The result holds all 256 byte values in order, including the embedded NUL, so its size is 256.
std::string AllBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

// Selects an OEM code page for the life of the object.
class OemPage {
public:
    // Copies the current settings and changes only the OEM page. The destructor puts back that
    // copy, so later tests see the locale they started with.
    explicit OemPage(int page) : saved_(os::Locale()) {
        os::LocaleSettings s = saved_;
        s.oemCodePage = page;
        os::SetLocale(s);
    }
    ~OemPage() { os::SetLocale(saved_); }

private:
    os::LocaleSettings saved_;
};

// The ANSI byte holding the same character as byte b of code page `page`, or -1 when CP1252 lacks it.
int SameCharacterInAnsi(int page, int b) {
    // Looks up the code point of byte b in `page`, then scans the CP1252 table for it and returns
    // the first byte that matches.
    const uint16_t cp = os::UnicodeTable(page)[b];
    for (int a = 0; a < 256; ++a)
        if (os::UnicodeTable(1252)[a] == cp) return a;
    return -1;
}
// The reverse search: takes the code point of ANSI byte a and returns the first byte of `page`
// that holds it, or -1.
int SameCharacterInOem(int page, int a) {
    const uint16_t cp = os::UnicodeTable(1252)[a];
    for (int b = 0; b < 256; ++b)
        if (os::UnicodeTable(page)[b] == cp) return b;
    return -1;
}

// --- OEM <-> ANSI ---

struct Pair {
    // from is the input byte and to the expected output byte; what labels a failure.
    int from, to;
    const char* what;
};

TEST(CodePageConversion, CharactersInBothPagesMapExactlyIn437) {
    const Pair cases[] = {{0x81, 0xFC, "u diaeresis"}, {0x80, 0xC7, "C cedilla"}, {0x82, 0xE9, "e acute"},
                          {0x8E, 0xC4, "A diaeresis"}, {0xA4, 0xF1, "n tilde"}, {0xE1, 0xDF, "sharp s"},
                          {0xE6, 0xB5, "micro"},       {0x9C, 0xA3, "pound"},   {0xF8, 0xB0, "degree"},
                          {0xFF, 0xA0, "no-break space"}, {0x9F, 0x83, "f hook"}, {0xAE, 0xAB, "guillemet"}};
    // The string forms convert with the locale's OEM page, so 437 must be selected first.
    OemPage page(437);
    for (const Pair& c : cases) {
        // Each pair is checked in both directions, because these characters exist in both pages.
        EXPECT_EQ(os::OemToAnsi(Byte(c.from)), Byte(c.to)) << c.what;
        EXPECT_EQ(os::AnsiToOem(Byte(c.to)), Byte(c.from)) << c.what;
    }
}

// Where the target page lacks a character, the result is a similar-looking byte or '?'; an ANSI
// byte with no character at all, such as 0x81, also gives '?'.
TEST(CodePageConversion, MissingCharactersMapToABestFitNeighbour) {
    const Pair oemToAnsi[] = {{0xB3, '|', "light vertical"}, {0xBA, '|', "double vertical"},
                              {0xC4, '-', "light horizontal"}, {0xCD, '-', "double horizontal"},
                              {0xDA, '+', "corner"},          {0xC5, '+', "cross"},
                              {0xC1, '+', "T junction"},      {0xB0, '#', "light shade"},
                              {0xDB, '#', "full block"},      {0xE0, 'a', "alpha"},
                              {0xE3, 'p', "pi"},              {0xE4, 'S', "capital sigma"},
                              {0xF2, '>', "greater or equal"}, {0xF9, 0xB7, "bullet operator"},
                              {0xA9, 0xAC, "reversed not"},   {0x9E, 'P', "peseta"}};
    const Pair ansiToOem[] = {{0xC0, 'A', "A grave"},   {0xC3, 'A', "A tilde"},   {0xE3, 'a', "a tilde"},
                              {0xCA, 'E', "E circumflex"}, {0xFD, 'y', "y acute"}, {0xD8, 'O', "O stroke"},
                              {0x8A, 'S', "S caron"},   {0x9F, 'Y', "Y diaeresis"}, {0x80, 'E', "euro"},
                              {0x93, '"', "left double quote"}, {0x92, '\'', "right single quote"},
                              {0x96, '-', "en dash"},   {0x95, 0xF9, "bullet"},   {0xA9, 'c', "copyright"},
                              {0xA7, '?', "section"},   {0xDE, '?', "thorn"},     {0x81, '?', "undefined"}};
    OemPage page(437);
    for (const Pair& c : oemToAnsi) EXPECT_EQ(os::OemToAnsi(Byte(c.from)), Byte(c.to)) << c.what;
    for (const Pair& c : ansiToOem) EXPECT_EQ(os::AnsiToOem(Byte(c.from)), Byte(c.to)) << c.what;
}

class CodePagePair : public testing::TestWithParam<int> {};
// The table tests take the page as an argument and need no OemPage; the string tests below select
// it.
INSTANTIATE_TEST_SUITE_P(Oem, CodePagePair, testing::Values(437, 850));

// Below 0x80 both tables are the identity. Above 0x80 a best-fit result is never below 0x20 and
// never 0x7F, so conversion can never produce a control byte.
TEST_P(CodePagePair, ControlBytesAndAsciiMapToThemselvesAndNothingElseBecomesAControlByte) {
    const uint8_t* toAnsi = os::OemToAnsiTable(GetParam());
    const uint8_t* toOem = os::AnsiToOemTable(GetParam());
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80) {
            EXPECT_EQ(toAnsi[b], b) << Hex(b);
            EXPECT_EQ(toOem[b], b) << Hex(b);
        } else {
            EXPECT_TRUE(toAnsi[b] >= 0x20 && toAnsi[b] != 0x7F) << Hex(b) << " -> " << Hex(toAnsi[b]);
            EXPECT_TRUE(toOem[b] >= 0x20 && toOem[b] != 0x7F) << Hex(b) << " -> " << Hex(toOem[b]);
        }
    }
}

TEST_P(CodePagePair, ACharacterPresentInTheTargetMapsExactlyAndRoundTrips) {
    const uint8_t* toAnsi = os::OemToAnsiTable(GetParam());
    const uint8_t* toOem = os::AnsiToOemTable(GetParam());
    for (int b = 0x80; b < 256; ++b) {
        // The expected byte comes from the Unicode tables, and the round trip through the other
        // table must give back b.
        if (int a = SameCharacterInAnsi(GetParam(), b); a >= 0) {
            EXPECT_EQ(toAnsi[b], a) << "OEM " << Hex(b);
            EXPECT_EQ(toOem[toAnsi[b]], b) << "OEM " << Hex(b) << " does not come back";
        }
        // Here b is read as an ANSI byte, and the same check runs in the ANSI to OEM direction.
        if (int o = SameCharacterInOem(GetParam(), b); o >= 0) {
            EXPECT_EQ(toOem[b], o) << "ANSI " << Hex(b);
            EXPECT_EQ(toAnsi[toOem[b]], b) << "ANSI " << Hex(b) << " does not come back";
        }
    }
}

TEST_P(CodePagePair, ConversionKeepsTheLengthAndWorksInPlace) {
    OemPage page(GetParam());
    // The length-5 constructor keeps the NUL before "tail", so a conversion that stopped at a NUL
    // would return a shorter string.
    const std::string all = AllBytes() + std::string("\0tail", 5);
    const std::string ansi = os::OemToAnsi(all);
    const std::string oem = os::AnsiToOem(all);
    EXPECT_EQ(ansi.size(), all.size());
    EXPECT_EQ(oem.size(), all.size());

    std::string buffer = all;
    // In-place conversion with the same pointer as source and target must match the string form.
    os::OemToAnsi(buffer.data(), buffer.data(), buffer.size());
    EXPECT_EQ(buffer, ansi);
    buffer = all;
    os::AnsiToOem(buffer.data(), buffer.data(), buffer.size());
    EXPECT_EQ(buffer, oem);

    // Starting from 'x' shows that every byte of the separate buffer gets written.
    std::vector<char> separate(all.size(), 'x');
    os::OemToAnsi(all.data(), separate.data(), all.size());
    EXPECT_EQ(std::string(separate.begin(), separate.end()), ansi);
    EXPECT_EQ(os::OemToAnsi(""), "");
}

TEST(CodePageConversion, Page850IsSelectedThroughTheLocale) {
    {
        OemPage page(850);
        EXPECT_EQ(os::OemCodePage(), 850);
        EXPECT_EQ(os::OemToAnsi("\xB5"), "\xC1");  // A acute, a letter in 850
        EXPECT_EQ(os::OemToAnsi("\xD5"), "i");     // dotless i
        EXPECT_EQ(os::AnsiToOem("\xC0\xE3\xDE"), "\xB7\xC6\xE8");  // A grave, a tilde, thorn: all in 850
        EXPECT_EQ(os::AnsiToOem("\x80"), "E");
    }
    OemPage page(437);
    EXPECT_EQ(os::OemCodePage(), 437);
    EXPECT_EQ(os::OemToAnsi("\xB5"), "+");  // a box junction in 437
    EXPECT_EQ(os::AnsiToOem("\xC0\xE3\xDE"), "Aa?");
}

TEST(CodePageConversion, AnythingButPage850MeansPage437) {
    OemPage page(1252);
    // Setting 1252 as the OEM page reads back as 437, and the 437 best fit for 0xB3 applies.
    EXPECT_EQ(os::OemCodePage(), 437);
    EXPECT_EQ(os::OemToAnsi("\xB3"), "|");
}

TEST(CodePageConversion, Page850CoversAllOfLatin1) {
    const uint8_t* toOem = os::AnsiToOemTable(850);
    const uint8_t* toAnsi = os::OemToAnsiTable(850);
    // Every byte from 0xA0 to 0xFF must survive ANSI to 850 to ANSI, which means 850 holds each of
    // them.
    for (int a = 0xA0; a < 256; ++a) EXPECT_EQ(toAnsi[toOem[a]], a) << Hex(a);
}

// --- case ---

TEST(CodePageCase, LettersOfCp1252HaveTheirPartners) {
    const Pair pairs[] = {{'a', 'A', "a"},       {'z', 'Z', "z"},       {0xE0, 0xC0, "a grave"},
                          {0xE9, 0xC9, "e acute"}, {0xF1, 0xD1, "n tilde"}, {0xFC, 0xDC, "u diaeresis"},
                          {0xFE, 0xDE, "thorn"},   {0xF8, 0xD8, "o stroke"}, {0xE6, 0xC6, "ae"},
                          {0x9A, 0x8A, "s caron"}, {0x9C, 0x8C, "oe"},      {0x9E, 0x8E, "z caron"},
                          {0xFF, 0x9F, "y diaeresis"}};
    // UpperCase and LowerCase are checked on strings, and UpperChar on a single char; 0xFF and
    // 0x9F form a pair even though they lie in different ranges.
    for (const Pair& p : pairs) {
        EXPECT_EQ(os::UpperCase(Byte(p.from)), Byte(p.to)) << p.what;
        EXPECT_EQ(os::LowerCase(Byte(p.to)), Byte(p.from)) << p.what;
        EXPECT_EQ(os::UpperChar(static_cast<char>(p.from)), static_cast<char>(p.to)) << p.what;
    }
}

TEST(CodePageCase, CharactersWithoutAPartnerStayUnchanged) {
    const struct {
        int c;
        const char* what;
    } cases[] = {{0xDF, "sharp s"}, {0xB5, "micro"},   {0xD7, "times"}, {0xF7, "divide"}, {0xAA, "ordinal a"},
                 {0xBA, "ordinal o"}, {0x83, "f hook"}, {'1', "digit"}, {'-', "hyphen"}, {0x81, "undefined"}};
    // Both directions must leave a partnerless character as it is.
    for (const auto& c : cases) {
        EXPECT_EQ(os::UpperCase(Byte(c.c)), Byte(c.c)) << c.what;
        EXPECT_EQ(os::LowerCase(Byte(c.c)), Byte(c.c)) << c.what;
    }
}

TEST(CodePageCase, UpperAndLowerAreInversesOnEveryLetter) {
    for (int c = 0; c < 256; ++c) {
        const uint8_t u = os::UpperAnsi(static_cast<uint8_t>(c));
        const uint8_t l = os::LowerAnsi(static_cast<uint8_t>(c));
        // If upper case changes a byte, lower case must bring it back, and the reverse holds too;
        // no byte may be changed by both.
        if (u != c) {
            EXPECT_EQ(os::LowerAnsi(u), c) << Hex(c);
        }
        if (l != c) {
            EXPECT_EQ(os::UpperAnsi(l), c) << Hex(c);
        }
        EXPECT_FALSE(u != c && l != c) << Hex(c) << " is both upper and lower case";
    }
}

TEST(CodePageCase, BufferFormsConvertInPlace) {
    std::string text = "Stra\xDF" "e \xE0 \xB5m \xFF";  // "Straße à µm ÿ"
    // The buffer forms work in place: sharp s and micro have no partner and stay, while 0xFF rises
    // to 0x9F and falls back again.
    os::UpperCase(text.data(), text.size());
    EXPECT_EQ(text, "STRA\xDF" "E \xC0 \xB5M \x9F");
    os::LowerCase(text.data(), text.size());
    EXPECT_EQ(text, "stra\xDF" "e \xE0 \xB5m \xFF");
}

// In 437 and 850 a letter changes case exactly as it does in 1252 when the page holds its partner, and stays
// otherwise; the Greek letters of 437 have their own pairs. Upper and lower case stay inverses.
TEST(CodePageCase, OemPagesChangeTheCaseOfTheSameLetters) {
    for (int page : {437, 850}) {
        SCOPED_TRACE(page);
        const uint8_t* upper = os::UpperTable(page);
        const uint8_t* lower = os::LowerTable(page);
        for (int b = 0; b < 256; ++b) {
            const int a = SameCharacterInAnsi(page, b);
            if (a < 0) continue;  // not in 1252: the Greek letters, below
            // The expected upper case: find the same character in 1252, upper-case it there, and
            // find that result back in the OEM page; when the page lacks it, the byte stays.
            const int partner = SameCharacterInOem(page, os::UpperAnsi(static_cast<uint8_t>(a)));
            EXPECT_EQ(upper[b], partner >= 0 ? partner : b) << Hex(b);
        }
        // A second pass over every byte checks that the OEM tables are still inverses, whatever
        // the first pass found.
        for (int b = 0; b < 256; ++b) {
            if (upper[b] != b) {
                EXPECT_EQ(lower[upper[b]], b) << Hex(b);
            }
            if (lower[b] != b) {
                EXPECT_EQ(upper[lower[b]], b) << Hex(b);
            }
        }
    }
    const Pair greek[] = {{0xE5, 0xE4, "sigma"}, {0xED, 0xE8, "phi"}, {0xE0, 0xE0, "alpha, no capital in 437"}};
    for (const Pair& p : greek) EXPECT_EQ(os::UpperTable(437)[p.from], p.to) << p.what;
    std::string text = "M\x81ller \x98";  // "Müller ÿ" in 850, which lacks Ÿ
    // The page argument overrides the locale; 0x98 stays because 850 has no upper partner for it.
    os::UpperCase(text.data(), text.size(), 850);
    EXPECT_EQ(text, "M\x9ALLER \x98");
    EXPECT_EQ(os::UpperChar('\x81', 437), '\x9A');
    // The pointers are compared, so page 0 must give back the very same table as 1252.
    EXPECT_EQ(os::UpperTable(1252), os::UpperTable(0));  // another page means the ANSI one
}

TEST(CodePageCase, IndependentOfTheProcessLocale) {
    // The C library's toupper in the "C" locale knows no accented letters; ours does.
    EXPECT_EQ(os::UpperCase("\xE9t\xE9"), "\xC9T\xC9");
}

// --- collation ---

// Words in ascending order under CompareText with case counting.
const char* const kOrdered[] = {
    "",      "\x01",   " ",         "\xA0",       "_",     "-",     "\x96",  ",",      "!",     "?",
    ".",     "'",      "\x92",      "\"",         "(",     "@",     "*",     "/",      "&",     "#",
    "%",     "+",      "<",         "=",          ">",     "|",     "$",     "\x80",   "0",     "1",
    "\xB9",  "2",      "9",         "a",          "A",     "\xE1",  "\xC1",  "\xE0",   "\xE2",  "\xE5",
    "\xE4",  "\xC4",   "\xAA",      "aa",         "ab",    "aB",    "Ab",    "\xE1" "b", "abc", "Abc",
    "\xC1" "bc", "abd", "ae",       "Ae",         "\xE1" "e", "\xE6", "\xC6", "af",     "b",     "B",
    "c",     "\xE7",   "\xC7",      "d",          "\xF0",  "\xD0",  "e",     "\xE9",   "\xE8",  "\xEA",
    "\xEB",  "f",      "\x83",      "n",          "\xF1",  "o",     "\xF3",  "\xF6",  "\xF8",   "\xBA",
    "oe",    "\x9C",   "\x8C",      "s",          "S",     "\x9A",  "\x8A",  "ss",     "\xDF",  "st",
    "y",     "\xFD",   "\xFF",      "\x9F",       "z",     "Z",     "\x9E",  "\xFE",   "\xDE",  "\xB5",
};

// Compares every pair in the list, including each word with itself, and demands exactly -1, 0 or
// 1. Failure messages show both words in UTF-8 so they are readable.
TEST(CodePageCollation, WordsSortInTheDefinedOrder) {
    const size_t n = std::size(kOrdered);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            const int expected = i < j ? -1 : i > j ? 1 : 0;
            EXPECT_EQ(os::CompareText(kOrdered[i], kOrdered[j], false), expected)
                << "\"" << os::ToUtf8(kOrdered[i], 1252) << "\" vs \"" << os::ToUtf8(kOrdered[j], 1252) << "\"";
        }
    }
}

// Primary weights decide over the whole text first, then accents, then case. For example, "Abc"
// against "abd" differs in case at the first letter, but c before d decides.
TEST(CodePageCollation, LevelsAreComparedOneAfterTheOtherOverTheWholeText) {
    const struct {
        const char* a;
        const char* b;
        int expected;
        const char* why;
    } cases[] = {
        {"abc", "abd", -1, "primary difference"},
        {"ab", "abc", -1, "a prefix sorts first"},
        {"ab", "\xC1" "BC", -1, "a prefix sorts first whatever its accents and case"},
        {"Abc", "abd", -1, "a primary difference beats an earlier case difference"},
        {"\xE1" "bc", "abd", -1, "a primary difference beats an earlier accent difference"},
        {"Ab", "\xE1" "b", -1, "an accent difference beats an earlier case difference"},
        {"aB", "Ab", -1, "the first case difference decides"},
        {"r\xE9sum\xE9", "r\xE9sume", 1, "accents count"},
        {"\x93" "x" "\x94", "\"x\"", 1, "curly quotes are variants of the straight ones"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::CompareText(c.a, c.b, false), c.expected) << c.why;
        // Swapping the arguments must negate the result.
        EXPECT_EQ(os::CompareText(c.b, c.a, false), -c.expected) << c.why << " (reversed)";
    }
}

// Ignoring case removes only the case level, so accent differences still decide: "a" sorts before
// "\xE1", and "ss" before "\xDF".
TEST(CodePageCollation, IgnoringCaseSkipsOnlyTheCaseLevel) {
    EXPECT_EQ(os::CompareText("a", "A", true), 0);
    EXPECT_EQ(os::CompareText("r\xE9sum\xE9", "R\xC9SUM\xC9", true), 0);
    EXPECT_EQ(os::CompareText("\xE6", "\xC6", true), 0);
    EXPECT_EQ(os::CompareText("\xFF", "\x9F", true), 0);
    EXPECT_EQ(os::CompareText("a", "\xE1", true), -1);
    EXPECT_EQ(os::CompareText("ss", "\xDF", true), -1);
    EXPECT_EQ(os::CompareText("aB", "Ab", true), 0);
    EXPECT_EQ(os::CompareText("abc", "ABD", true), -1);
    EXPECT_EQ(os::CompareText("ABC", "ab", true), 1);
}

TEST(CodePageCollation, PunctuationSortsBeforeDigitsAndDigitsBeforeLetters) {
    // Covers each printable ASCII byte: any that is neither a digit nor a letter must sort before
    // "0", and each digit before "a".
    for (int c = 0x21; c < 0x7F; ++c) {
        const std::string s = Byte(c);
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!digit && !letter) {
            EXPECT_EQ(os::CompareText(s, "0", false), -1) << s;
        }
        if (digit) {
            EXPECT_EQ(os::CompareText(s, "a", false), -1) << s;
        }
    }
}

// Covers all 65536 ordered pairs of single bytes. ASSERT stops at the first failure instead of
// flooding the output.
TEST(CodePageCollation, OnlyEqualTextsCompareEqualWhenCaseCounts) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const int r = os::CompareText(Byte(a), Byte(b), false);
            ASSERT_TRUE(a == b ? r == 0 : r != 0) << Hex(a) << " and " << Hex(b) << " compare equal";
            ASSERT_EQ(os::CompareText(Byte(b), Byte(a), false), -r) << Hex(a) << " vs " << Hex(b);
        }
    }
}

TEST(CodePageCollation, EveryByteHasItsOwnWeights) {
    for (int a = 0; a < 256; ++a) {
        const os::CollationEntry& e = os::CollationOf(static_cast<uint8_t>(a));
        // Every byte has a nonzero primary weight, and a tertiary weight of 0 or 1.
        EXPECT_NE(e.first.primary, 0) << Hex(a);
        EXPECT_LE(e.first.tertiary, 1) << Hex(a);
    }
    // The byte tie-break of CompareText is never needed: distinct bytes differ at some level.
    for (int a = 0; a < 256; ++a) {
        for (int b = a + 1; b < 256; ++b) {
            const os::CollationEntry& x = os::CollationOf(static_cast<uint8_t>(a));
            const os::CollationEntry& y = os::CollationOf(static_cast<uint8_t>(b));
            // Two entries count as the same only when the primary, secondary and tertiary weights
            // of both elements match.
            const auto same = [](const os::CollationElement& p, const os::CollationElement& q) {
                return p.primary == q.primary && p.secondary == q.secondary && p.tertiary == q.tertiary;
            };
            EXPECT_FALSE(same(x.first, y.first) && same(x.second, y.second)) << Hex(a) << " and " << Hex(b);
        }
    }
}

TEST(CodePageCollation, ComparesWithoutAllocating) {
    // The 200-character strings are built before the counter is read, so their own heap storage is
    // not counted.
    const std::string a(200, 'x'), b = a + "\xDF";
    const long before = gAllocations.load();
    int sum = 0;
    sum += os::CompareText("Stra\xDF" "e", "STRASSE", false);
    sum += os::CompareText("Stra\xDF" "e", "STRASSE", true);
    sum += os::CompareText(a, b, false);
    EXPECT_EQ(gAllocations.load(), before);
    // The expected results are 1, 1 and -1: b is a plus one more character, so the prefix a sorts
    // first.
    EXPECT_EQ(sum, 1 + 1 - 1);
}

// --- UTF-8 ---

class Utf8Page : public testing::TestWithParam<int> {};
// Every page listed must be held, and must pass the case, round-trip and decoding tests below.
INSTANTIATE_TEST_SUITE_P(Pages, Utf8Page,
                         testing::Values(437, 737, 775, 850, 852, 857, 860, 861, 863, 865, 866, 1250, 1251, 1252,
                                         1253, 1254, 1255, 1256, 1257, 28591, 28592, 28595, 28597, 28599, 28605));

TEST_P(Utf8Page, CaseChangesAreInversesAndCollationKeepsLettersApart) {
    const int page = GetParam();
    EXPECT_TRUE(os::CodePageHeld(page));
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // Upper-cases through UpperChar and lowers the result through the buffer form, so the two
        // entry points are checked against each other.
        const char upper = os::UpperChar(c, page);
        std::string lower(1, upper);
        os::LowerCase(lower.data(), 1, page);
        if (upper != c) {
            EXPECT_EQ(lower[0], c) << Hex(b) << " in " << page;
        }
        // A letter and its upper case differ only by case.
        EXPECT_EQ(os::CompareText(Byte(b), std::string(1, upper), true, page), 0) << Hex(b) << " in " << page;
    }
}

TEST_P(Utf8Page, AllBytesRoundTrip) {
    const std::string all = AllBytes();
    const std::string utf8 = os::ToUtf8(all, GetParam());
    // All 256 bytes must come back unchanged, so each single-byte page maps every byte somewhere.
    EXPECT_EQ(os::FromUtf8(utf8, GetParam()), all);
}

TEST_P(Utf8Page, EveryByteDecodesToItsOwnCharacterAndControlsStayControls) {
    std::vector<std::string> seen;
    for (int b = 0; b < 256; ++b) {
        const std::string u = os::ToUtf8(Byte(b), GetParam());
        // Bytes below 0x20 and 0x7F must stay as themselves rather than turn into display glyphs.
        if (b < 0x20 || b == 0x7F) {
            EXPECT_EQ(u, Byte(b)) << Hex(b);
        }
        // Each result is compared with every earlier one, so no two bytes of a page decode to the
        // same text.
        for (const std::string& s : seen) EXPECT_NE(u, s) << Hex(b) << " decodes like an earlier byte";
        seen.push_back(u);
    }
}

TEST(Utf8, KnownCharacters) {
    EXPECT_EQ(os::ToUtf8("\x81", 437), "\xC3\xBC");        // ü
    EXPECT_EQ(os::ToUtf8("\xC9", 437), "\xE2\x95\x94");    // ╔
    EXPECT_EQ(os::ToUtf8("\xD5", 850), "\xC4\xB1");        // ı
    EXPECT_EQ(os::ToUtf8("\x80", 1252), "\xE2\x82\xAC");   // €
    // A byte with no character in 1252 is kept as the code point of the same number, which lets it
    // round-trip.
    EXPECT_EQ(os::ToUtf8("\x81", 1252), "\xC2\x81");       // undefined byte, kept as U+0081
    EXPECT_EQ(os::ToUtf8("a\x01", 437), "a\x01");
    EXPECT_EQ(os::FromUtf8("\xC3\xBC", 437), "\x81");
    EXPECT_EQ(os::FromUtf8("\xC3\xBC", 1252), "\xFC");
    EXPECT_EQ(os::FromUtf8("\xE2\x82\xAC", 1252), "\x80");
}

TEST(Utf8, UnmappableCharactersBecomeQuestionMarks) {
    // A character the page lacks gives one '?'; the four-byte emoji also gives just one.
    EXPECT_EQ(os::FromUtf8("\xE2\x82\xAC", 437), "?");        // € is not in 437
    EXPECT_EQ(os::FromUtf8("\xE2\x98\xBA", 437), "?");        // ☺ is a display glyph of 0x01 only
    EXPECT_EQ(os::FromUtf8("\xC4\xB1", 1252), "?");           // ı is not in 1252
    EXPECT_EQ(os::FromUtf8("x\xF0\x9F\x98\x80y", 850), "x?y");  // one '?' for one character
}

// Each bad byte gives one '?', but a following ASCII byte that cannot continue the sequence is
// kept.
TEST(Utf8, InvalidInputGivesOneQuestionMarkPerBadByte) {
    const struct {
        const char* input;
        const char* expected;
        const char* what;
    } cases[] = {
        {"\x80", "?", "lone continuation byte"},
        {"\xC3", "?", "truncated at the end"},
        {"\xC3" "A", "?A", "truncated before ASCII"},
        {"\xE2\x82", "??", "truncated three-byte sequence"},
        {"\xC0\x80", "??", "overlong NUL"},
        {"\xE0\x80\xAF", "???", "overlong three-byte form"},
        {"\xED\xA0\x80", "???", "surrogate"},
        {"\xF4\x90\x80\x80", "????", "above U+10FFFF"},
        {"\xF5\xFF\xFE", "???", "bytes that never occur"},
        {"a\xE9" "b", "a?b", "Latin-1 passed as UTF-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(os::FromUtf8(c.input, 1252), c.expected) << c.what;
}

TEST(Utf8, OtherCodePagesAreRefusedWithAnEngineError) {
    EXPECT_FALSE(os::CodePageHeld(874));
    // An unheld page raises kInvalidParameter with no subcode, and page 0 does too.
    EXPECT_EQ(Raised([] { os::ToUtf8("x", 874); }), std::make_pair(errcode::kInvalidParameter, subcode::kNone));
    EXPECT_EQ(Raised([] { os::FromUtf8("x", 0); }), std::make_pair(errcode::kInvalidParameter, subcode::kNone));
}

// Characters of the pages beyond 437, 850 and 1252: case partners, characters the page lacks a partner for, and
// the order of their alphabets (checked against what the pages' characters are, not against our output).
TEST(CodePageCase, EveryHeldPageChangesTheCaseOfItsOwnLetters) {
    struct Row {
        int page;
        // lower is the byte to upper-case, and upper is the expected result.
        uint8_t lower, upper;  // upper == lower: no partner in the page
    };
    const Row rows[] = {
        {866, 0xA0, 0x80},   // а А
        {866, 0xF1, 0xF0},   // ё Ё
        {1251, 0xFF, 0xDF},  // я Я
        {1251, 0xB3, 0xB2},  // і І
        {1250, 0xE8, 0xC8},  // č Č
        {1250, 0xB3, 0xA3},  // ł Ł
        {852, 0x88, 0x9D},   // ł Ł
        {737, 0x98, 0x80},   // α Α
        {1253, 0xF2, 0xF2},  // final ς keeps its case
        {857, 0x8D, 0x8D},   // dotless ı keeps its case
        {1254, 'i', 'I'},
        {28592, 0xB1, 0xA1},  // ą Ą
    };
    // UpperChar with an explicit page must give the partner named in the row, or the byte itself
    // where the page has no partner.
    for (const Row& r : rows) {
        EXPECT_EQ(static_cast<uint8_t>(os::UpperChar(static_cast<char>(r.lower), r.page)), r.upper)
            << Hex(r.lower) << " in " << r.page;
    }
}

TEST(CodePageCollation, EveryHeldPageOrdersByItsAlphabet) {
    struct Row {
        int page;
        std::string smaller, larger;
    };
    const Row rows[] = {
        {1251, "\xE0", "\xE1"},            // а < б
        {1251, "\xE5", "\xB8"},            // е < ё
        {1251, "\xB8", "\xE6"},            // ё < ж
        {1251, "z", "\xE0"},                // Latin before Cyrillic
        {1251, "\xE0\xFF", "\xC1"},        // ая < Б: case only counts after the letters
        {866, "\xAF", "\xE0"},             // п < р across the gap in the page
        {1250, "c", "\xE8"},                // c < č
        {1250, "\xE8", "d"},                // č < d
        {737, "\x98", "\x99"},             // α < β
        {28595, "\xD0", "\xD1"},           // а < б in ISO 8859-5
    };
    // Each pair is checked in both orders, so the result must be negative one way and positive the
    // other.
    for (const Row& r : rows) {
        EXPECT_LT(os::CompareText(r.smaller, r.larger, false, r.page), 0) << r.page;
        EXPECT_GT(os::CompareText(r.larger, r.smaller, false, r.page), 0) << r.page;
    }
    // Ignoring case, these two letters of 1250 must compare equal.
    EXPECT_EQ(os::CompareText("\xE8", "\xC8", true, 1250), 0);  // č and Č ignoring case
}

TEST(Utf8, Utf8TextPassesThroughAndChangesOnlyAsciiCase) {
    const std::string text = "Stra\xC3\x9F" "e \xD0\xB6";  // "Straße ж"
    EXPECT_TRUE(os::CodePageHeld(65001));
    EXPECT_EQ(os::ToUtf8(text, 65001), text);
    EXPECT_EQ(os::FromUtf8(text, 65001), text);
    // In 65001 a malformed byte shows as U+FFFD when converted to UTF-8, and as '?' when converted
    // back.
    EXPECT_EQ(os::ToUtf8("a\xFF", 65001), "a\xEF\xBF\xBD");  // a malformed byte shows as U+FFFD
    EXPECT_EQ(os::FromUtf8("a\xFF", 65001), "a?");
    std::string upper = text;
    // Case change in 65001 touches only ASCII letters; the multibyte sequences pass through
    // unchanged.
    os::UpperCase(upper.data(), upper.size(), 65001);
    EXPECT_EQ(upper, "STRA\xC3\x9F" "E \xD0\xB6");
}

}  // namespace

// Double-byte pages: whole characters both ways (the bytes as the pages' own charts give them), a lead byte cut
// off at the end left out rather than shown as half a character, and case that never touches a trail byte.
TEST(DoubleByte, WholeCharactersConvertBothWays) {
    struct Case {
        int page;
        const char* stored;
        const char* text;
    };
    const Case cases[] = {
        {936, "\xD6\xD0\xCE\xC4 ab", "中文 ab"},
        {950, "\xA4\xA4\xA4\xE5", "中文"},
        {932, "\x93\xFA\x96\x7B\xB1", "日本ｱ"},  // 0xB1 stands alone: a half-width katakana
        {949, "\xC7\xD1\xB1\xB9", "한국"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_TRUE(os::CodePageHeld(c.page));
        EXPECT_TRUE(os::DoubleByteCodePage(c.page));
        EXPECT_EQ(os::ToUtf8(c.stored, c.page), c.text);
        EXPECT_EQ(os::FromUtf8(c.text, c.page), c.stored);
        // The field ends within its last character: that half is left out.
        const std::string cut = std::string(c.stored).substr(0, 3);
        EXPECT_EQ(os::ToUtf8(cut, c.page), os::ToUtf8(cut.substr(0, 2), c.page));
    }
    EXPECT_FALSE(os::DoubleByteCodePage(1252));
    // A character outside one page can still be in another: here the text converts into 950's
    // double-byte codes.
    EXPECT_EQ(os::FromUtf8("€Ж", 950), "\xA3\xE1\xC7\xB4");
    EXPECT_EQ(os::ToUtf8("\x84\x47", 932), "Ж");
    EXPECT_EQ(os::FromUtf8("\xF0\x9F\x98\x80", 936), "?");  // a character the page lacks
}

TEST(DoubleByte, CaseChangesLettersThatStandAloneAndNoTrailByte) {
    // 0x81 0x61 is one character in 932 (∥); its trail byte is the code of 'a', which must stay.
    std::string text = "ab\x81\x61z";
    // The 932 upper-case pass must skip the trail byte 0x61, even though it has the value of 'a',
    // while the standalone letters change.
    os::UpperCase(text.data(), text.size(), 932);
    EXPECT_EQ(text, "AB\x81\x61Z");
    os::LowerCase(text.data(), text.size(), 932);
    EXPECT_EQ(text, "ab\x81\x61z");
    EXPECT_LT(os::CompareText("a", "b", false, 936), 0);
    // Under 936, the ASCII "z" must sort before a double-byte character.
    EXPECT_LT(os::CompareText("z", "\xD6\xD0", false, 936), 0);
}

