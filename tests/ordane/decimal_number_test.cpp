// The short way dump writes a stored number gives the same literal as the full parse, and leaves every other
// text to it.
#include <gtest/gtest.h>

#include "tools/ordane/decimal_number.h"

namespace {

using ordane::DecimalNumber;

TEST(DecimalNumber, PlainStoredNumbersWriteAsTheirParsedLiteral) {
    const std::string_view cases[] = {
        "        42", "  -12.50", "0012.3400", "   -0.00", "-0", "+7", " .5", "-.25", "5.", "0", "000",
        std::string_view("\0\0\0" "123", 6), std::string_view("9.90\0\0", 6), "12345678901234567890.000001",
    };
    for (const std::string_view text : cases) {
        const std::optional<DecimalNumber> parsed = DecimalNumber::Parse(text);
        ASSERT_TRUE(parsed) << text;
        std::string out(text.size() + 1, '#');
        char* end = DecimalNumber::WritePlainLiteral(text, out.data());
        ASSERT_NE(end, nullptr) << text;
        EXPECT_EQ(std::string(out.data(), end), parsed->Literal(true)) << '"' << text << '"';
    }
}

TEST(DecimalNumber, TextBeyondThePlainFormIsLeftToTheParse) {
    for (const std::string_view text : {"", "    ", ".", "-", "1e3", "1.5E-2", "1 2", "1.2.3", "--1", "12a", "*****"}) {
        std::string out(text.size() + 1, '#');
        EXPECT_EQ(DecimalNumber::WritePlainLiteral(text, out.data()), nullptr) << '"' << text << '"';
    }
}

}  // namespace
