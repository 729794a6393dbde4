// The short way dump writes a stored number gives the same literal as the full parse, and leaves every other
// text to it.
#include <gtest/gtest.h>

#include <random>

#include "tools/ordane/decimal_number.h"

namespace {

using ordane::DecimalNumber;

// Each text must parse, and WritePlainLiteral must write exactly the parse's Literal(true).
// Embedded NULs are given with an explicit length of 6, since the literal would stop at the first
// one.
TEST(DecimalNumber, PlainStoredNumbersWriteAsTheirParsedLiteral) {
    const std::string_view cases[] = {
        "        42", "  -12.50", "0012.3400", "   -0.00", "-0", "+7", " .5", "-.25", "5.", "0", "000",
        std::string_view("\0\0\0" "123", 6), std::string_view("9.90\0\0", 6), "12345678901234567890.000001",
    };
    for (const std::string_view text : cases) {
        const std::optional<DecimalNumber> parsed = DecimalNumber::Parse(text);
        ASSERT_TRUE(parsed) << text;
        // The buffer is one byte longer than the text and filled with '#', and only the bytes up
        // to the returned end are compared.
        std::string out(text.size() + 1, '#');
        char* end = DecimalNumber::WritePlainLiteral(text, out.data());
        ASSERT_NE(end, nullptr) << text;
        EXPECT_EQ(std::string(out.data(), end), parsed->Literal(true)) << '"' << text << '"';
    }
}

TEST(DecimalNumber, TextBeyondThePlainFormIsLeftToTheParse) {
    // Empty or blank text, a lone point or sign, exponents, inner blanks, a second point or sign,
    // letters and stars all return nullptr.
    for (const std::string_view text : {"", "    ", ".", "-", "1e3", "1.5E-2", "1 2", "1.2.3", "--1", "12a", "*****"}) {
        std::string out(text.size() + 1, '#');
        EXPECT_EQ(DecimalNumber::WritePlainLiteral(text, out.data()), nullptr) << '"' << text << '"';
    }
}

// What import stores for a number: the short way must give the field text of the full parse, byte for byte, or
// refuse the same numbers, or leave the text to the parse.
std::string FieldTextOf(std::string_view text, int length, int decimals) {
    // Gives "(no number)" when Parse fails and "(too wide)" when FieldText has no value.
    const std::optional<DecimalNumber> parsed = DecimalNumber::Parse(text);
    if (!parsed) return "(no number)";
    return parsed->FieldText(length, decimals).value_or("(too wide)");
}

std::string FittedText(std::string_view text, int length, int decimals) {
    // The buffer has exactly length bytes of '#' and is returned whole, so any byte FitPlain
    // leaves unwritten shows in the comparison. kNotPlain falls back to the full parse, so only
    // plain texts test FitPlain's own output.
    std::string out(static_cast<size_t>(length), '#');
    switch (DecimalNumber::FitPlain(text, length, decimals, out.data())) {
        case DecimalNumber::PlainFit::kFitted: return out;
        case DecimalNumber::PlainFit::kTooWide: return "(too wide)";
        case DecimalNumber::PlainFit::kNotPlain: return FieldTextOf(text, length, decimals);
    }
    // Reached only by a value outside the three enumerators.
    return "(unknown)";
}

TEST(DecimalNumber, PlainNumbersFitFieldsAsTheirParse) {
    struct Case {
        std::string_view text;
        int length, decimals;
        const char* stored;
    };
    // In a field of width 4 with 1 decimal, 9.96 rounds to 10.0 and still fits, while 99.95 rounds
    // to 100.0 and is too wide. In width 2, 0.5 drops its leading zero to ".5". In width 4, -0.04
    // rounds to zero and loses its sign. "1e2" is not plain and comes from the parse as 100.
    const Case cases[] = {
        {"12.5", 6, 1, "  12.5"},       {"-3", 6, 1, "  -3.0"},         {"0.05", 4, 1, " 0.1"},
        {"9.96", 4, 1, "10.0"},         {"99.95", 4, 1, "(too wide)"},  {"0.5", 2, 1, ".5"},
        {"-0.5", 3, 1, "-.5"},          {"-0.04", 4, 1, " 0.0"},        {"0.7", 3, 0, "  1"},
        {"-0.3", 2, 0, " 0"},           {"000123", 8, 0, "     123"},   {"  42  ", 3, 0, " 42"},
        {"+7.125", 6, 2, "  7.13"},     {"123456789", 8, 0, "(too wide)"}, {".999", 5, 2, " 1.00"},
        {"5.", 3, 0, "  5"},            {std::string_view("1\0\0", 3), 2, 0, " 1"}, {"1e2", 5, 0, "  100"},
        {"1.2.3", 5, 0, "(no number)"}, {"", 3, 0, "(no number)"}, {"-", 3, 0, "(no number)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldTextOf(c.text, c.length, c.decimals), c.stored) << '"' << c.text << '"';
        EXPECT_EQ(FittedText(c.text, c.length, c.decimals), c.stored) << '"' << c.text << '"';
    }
}

TEST(DecimalNumber, GeneratedNumbersFitFieldsAsTheirParse) {
    std::mt19937 random(20261214);
    const std::string alphabet = "0000111599999..--+  e";
    // With a fixed seed, texts of 0 to 11 characters are drawn from an alphabet weighted toward 0,
    // 1 and 9, points, signs and blanks, with one 'e'. They are fitted to lengths 1 to 12 with 0
    // to 4 decimals, and the first mismatch stops the test.
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        const int size = static_cast<int>(random() % 12);
        for (int k = 0; k < size; ++k) text += alphabet[random() % alphabet.size()];
        const int length = 1 + static_cast<int>(random() % 12), decimals = static_cast<int>(random() % 5);
        ASSERT_EQ(FittedText(text, length, decimals), FieldTextOf(text, length, decimals))
            << '"' << text << "\" in " << length << "," << decimals;
    }
}

}  // namespace
