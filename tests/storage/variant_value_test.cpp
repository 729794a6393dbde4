/*
 * Checks TdvVariant, a typed byte buffer that holds text, number, date, boolean or binary data,
 * and the numtext parser and formatters. Compare takes the other value, an optional position
 * out-parameter, an optional 256-entry weight table and the result to use for a prefix. The tests
 * run each kind through Compare and CompareRaw. The helper functions build one value of each kind
 * so the cases fit in tables. Conversions, buffer sizing and number text are checked against exact
 * strings and values.
 */
#include "engine/storage/variant_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/storage/dbf_date.h"
#include "engine/storage/errors.h"
#include "engine/storage/number_text.h"
#include "framework/base/exception.h"

using namespace velmora;

namespace {

TdvVariant Text(std::string_view s) {
    TdvVariant v;
    v.SetText(s);
    return v;
}
TdvVariant Number(double x) {
    TdvVariant v;
    v.SetNumber(x);
    return v;
}
TdvVariant Boolean(bool b) {
    TdvVariant v;
    v.SetBoolean(b);
    return v;
}
TdvVariant Date(int32_t day) {
    TdvVariant v;
    v.SetDate(day);
    return v;
}
TdvVariant Binary(std::string_view s) {
    TdvVariant v;
    v.SetBinary(s.data(), static_cast<int32_t>(s.size()));
    return v;
}

// prefixResult is what a shorter text returns when it is a prefix of the other: with 0 "AB"
// matches "ABC", and with -1 it sorts first. A longer left side gives 1, and equal texts give 0
// whatever prefixResult is. Position is the one-based index of the first differing byte, or one
// past the shorter text: "AB" against "AC" gives 2, and "AB" against "ABC" gives 3.
TEST(VariantCompare, TextWithThePrefixRule) {
    struct Case {
        const char* left;
        const char* right;
        int prefixResult;
        int result;
        int32_t position;
    } cases[] = {
        {"AB", "ABC", 0, 0, 3},  {"AB", "ABC", -1, -1, 3}, {"ABC", "AB", 0, 1, 3}, {"AB", "AC", 0, -1, 2},
        {"AB", "AB", -1, 0, 3},  {"B", "AAA", 0, 1, 1},    {"\xE9", "e", 0, 1, 1},  // bytes compare unsigned
    };
    for (const Case& c : cases) {
        TdvVariant a = Text(c.left), b = Text(c.right);
        int32_t position = -1;
        EXPECT_EQ(a.Compare(&b, &position, nullptr, c.prefixResult), c.result) << c.left << " vs " << c.right;
        EXPECT_EQ(position, c.position) << c.left << " vs " << c.right;
        // Without a position asked for, the bytes are compared another way: the answer stays the same.
        EXPECT_EQ(a.Compare(&b, nullptr, nullptr, c.prefixResult), c.result) << c.left << " vs " << c.right;
    }
}

// The first differing byte decides as an unsigned value, so 0x80 beats 0x7F 0xFF. Length decides
// only when one value runs out. The position argument does not change the result, and swapping the
// sides negates it.
TEST(VariantCompare, BinaryValuesCompareAsUnsignedBytesThenByLength) {
    struct Case {
        std::string left, right;
        int result;
    } cases[] = {
        {std::string("\x01\xFF", 2), std::string("\x01\x02", 2), 1},
        {std::string("\x00\x01", 2), std::string("\x00\x02", 2), -1},
        {std::string("\x80", 1), std::string("\x7F\xFF", 2), 1},
        {std::string("\x05\x00", 2), std::string("\x05", 1), 1},
        {std::string("\x05", 1), std::string("\x05\x00", 2), -1},
        {std::string("\x05\x06", 2), std::string("\x05\x06", 2), 0},
    };
    for (const Case& c : cases) {
        TdvVariant a = Binary(c.left), b = Binary(c.right);
        int32_t position = 0;
        EXPECT_EQ(a.Compare(&b, nullptr, nullptr, 0), c.result);
        EXPECT_EQ(a.Compare(&b, &position, nullptr, 0), c.result);
        EXPECT_EQ(b.Compare(&a, nullptr, nullptr, 0), -c.result);
    }
}

// Empty text sorts before any text and reports position 0. A variant never set and a null pointer
// both act as empty, and two empties are equal.
TEST(VariantCompare, EmptyValues) {
    TdvVariant empty, emptyText = Text(""), a = Text("A");
    int32_t position = 7;
    EXPECT_EQ(emptyText.Compare(&a, &position, nullptr, 0), -1);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(emptyText.Compare(&emptyText, nullptr, nullptr, 0), 0);
    EXPECT_EQ(empty.Compare(&a, nullptr, nullptr, 0), -1);
    EXPECT_EQ(empty.Compare(nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(a.Compare(nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(a.Compare(&emptyText, nullptr, nullptr, 0), 1);
    EXPECT_EQ(a.Compare(&empty, nullptr, nullptr, 0), 1);
}

// Each byte is replaced by its table weight before comparing. Folding 'a' onto 'A' makes them
// equal and puts 'a' below 'B', while raw bytes put 'a' above 'B'.
TEST(VariantCompare, CollationTableWeighsCharacters) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    table['a'] = 'A';  // fold one letter
    TdvVariant lower = Text("a"), upper = Text("A"), b = Text("B");
    EXPECT_EQ(lower.Compare(&upper, nullptr, table, 0), 0);
    EXPECT_EQ(lower.Compare(&b, nullptr, table, 0), -1);
    EXPECT_EQ(lower.Compare(&b, nullptr, nullptr, 0), 1);
}

// Under a table the shorter key is compared as if padded with blanks. In "Jean" against
// "Jean-Piere", the '-' weighed 1 meets a blank, so the hyphenated name sorts first. 'n' outweighs
// a blank, so "Jeanne" follows "Jean".
TEST(VariantCompare, UnderATableAShorterKeyMeetsTheLongerOnesRestWithBlanks) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    table['-'] = 1;  // weighs below a blank, as some writers' collations have it
    TdvVariant jean = Text("Jean"), hyphened = Text("Jean-Piere"), jeanne = Text("Jeanne");
    EXPECT_EQ(hyphened.Compare(&jean, nullptr, table, -1), -1);
    EXPECT_EQ(jean.Compare(&hyphened, nullptr, table, -1), 1);
    EXPECT_EQ(jean.Compare(&hyphened, nullptr, table, 0), 0);  // a partial key still matches
    EXPECT_EQ(jean.Compare(&jeanne, nullptr, table, -1), -1);
    EXPECT_EQ(jean.Compare(&hyphened, nullptr, nullptr, -1), -1);  // bytes alone: the shorter key first
}

// Mismatched kinds raise EOrdaneError, except that a binary side takes the other side's kind. So
// text "AB" against binary "ABC" follows the prefix rule and reports position 3. Two binaries
// compare by length once the bytes run out, so "AB" is below "ABC" even with prefix result 0.
TEST(VariantCompare, KindsMustAgreeUnlessOneSideIsBinary) {
    TdvVariant n = Number(1), t = Text("AB"), bin = Binary("ABC");
    try {
        n.Compare(&t, nullptr, nullptr, 0);
        FAIL() << "no mismatch error";
    } catch (const EOrdaneError& e) {
        EXPECT_STREQ(e.what(), "Variant types mismatch for compare");
    }
    // A binary value takes the text's kind: table and prefix rule apply.
    int32_t position = 0;
    EXPECT_EQ(t.Compare(&bin, &position, nullptr, 0), 0);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(t.Compare(&bin, nullptr, nullptr, -1), -1);
    EXPECT_EQ(bin.Compare(&t, nullptr, nullptr, 0), 1);
    // Binary against binary: no prefix rule.
    TdvVariant shortBin = Binary("AB");
    EXPECT_EQ(shortBin.Compare(&bin, nullptr, nullptr, 0), -1);
}

// Numbers, dates and booleans compare by value, with false below true.
TEST(VariantCompare, NumbersDatesAndBooleans) {
    struct Case {
        TdvVariant a, b;
        int result;
    } cases[] = {
        {Number(-2.5), Number(1), -1}, {Number(3), Number(3), 0},     {Number(10), Number(9), 1},
        {Date(2451544), Date(2451545), -1}, {Date(7), Date(7), 0},  {Boolean(false), Boolean(true), -1},
        {Boolean(true), Boolean(false), 1},   {Boolean(true), Boolean(true), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.Compare(&c.b, nullptr, nullptr, 0), c.result);
}

TEST(VariantCompare, RawComparesTheBytesOfANumber) {
    // 256.0 is 00 00 00 00 00 00 70 40 and 1.0 is 00 .. F0 3F: numerically greater, bytewise smaller at byte 7.
    TdvVariant big = Number(256), one = Number(1);
    int32_t position = 0;
    EXPECT_EQ(big.Compare(&one, nullptr, nullptr, 0), 1);
    // CompareRaw ignores the kind and compares the stored bytes unsigned. The first difference
    // therefore decides, and the position is one-based as in text compares.
    EXPECT_EQ(big.CompareRaw(&one, &position, nullptr, 0), -1);
    EXPECT_EQ(position, 7);
}

// Text becomes a boolean by its word. Here -1.5 is true while 0.9 and a date are false. A number
// turned into a date drops its fraction. Number text is trimmed of blanks before parsing. Numbers
// print in short form with E for large exponents. An empty variant gives empty text, 0 and false.
TEST(VariantConversions, Table) {
    EXPECT_TRUE(Text("yes").AsBoolean());
    EXPECT_FALSE(Text("no").AsBoolean());
    EXPECT_TRUE(Number(-1.5).AsBoolean());
    EXPECT_FALSE(Number(0.9).AsBoolean());
    EXPECT_FALSE(Date(2451544).AsBoolean());
    EXPECT_EQ(Boolean(true).AsText(), "T");
    EXPECT_EQ(Boolean(false).AsText(), "F");
    EXPECT_EQ(Boolean(true).AsNumber(), 1.0);
    EXPECT_EQ(Date(2451544).AsNumber(), 2451544.0);
    EXPECT_EQ(Text("19991231").AsDate(), 2451544);
    EXPECT_EQ(Number(2451544.9).AsDate(), 2451544);
    EXPECT_EQ(Text(" -12.5e1 ").AsNumber(), -125.0);
    EXPECT_EQ(Number(0.1).AsText(), "0.1");
    EXPECT_EQ(Number(1e20).AsText(), "1E20");
    EXPECT_EQ(Number(-123456.75).AsText(), "-123456.75");
    EXPECT_EQ(Binary("AB").AsText(), "AB");
    TdvVariant empty;
    EXPECT_EQ(empty.AsText(), "");
    EXPECT_EQ(empty.AsNumber(), 0);
    EXPECT_EQ(empty.AsDate(), 0);
    EXPECT_FALSE(empty.AsBoolean());
}

// Each listed value converts to 0 instead of raising, NaN and values past 32 bits included.
TEST(VariantConversions, DatesFromNumbersAreRangeChecked) {
    for (double x : {0.0, 0.05, -3.0, 1e10, -1e10, 4294967296.0, std::nan(""), 1.0, 1721425.0, 5373485.0})
        EXPECT_EQ(Number(x).AsDate(), 0) << x;
}

// Text that is not a plain decimal number raises EConvertError: words for infinity or NaN, hex, a
// dangling exponent and embedded blanks all fail.
TEST(VariantConversions, TextThatIsNoNumberRaises) {
    for (const char* text : {"abc", "1.2.3", "inf", "nan", "0x10", "1e", "-", "1 2"})
        EXPECT_THROW(Text(text).AsNumber(), EConvertError) << text;
}

// Capacity is the allocated size and Size is the bytes in use. PadTo fills with blanks but never
// cuts, TrimRight drops trailing blanks, and capacity never shrinks. Appending to a number makes
// it binary: 8 number bytes plus 4 give 12. Appending its own data while the buffer grows still
// doubles it exactly, while null or zero-length appends change nothing.
TEST(VariantBuffer, SizingAndSetters) {
    TdvVariant v(4);
    EXPECT_EQ(v.Capacity(), 4);
    EXPECT_EQ(v.Kind(), vkEmpty);
    v.SetText("ABC");
    v.PadTo(10);
    EXPECT_EQ(v.Bytes(), "ABC       ");
    EXPECT_EQ(v.Kind(), vkText);
    v.PadTo(2);
    EXPECT_EQ(v.Size(), 10);
    v.TrimRight();
    EXPECT_EQ(v.Bytes(), "ABC");
    EXPECT_EQ(v.Capacity(), 10);  // never shrinks
    v.SetNumber(2);
    v.AppendBytes("WXYZ", 4);
    EXPECT_EQ(v.Kind(), vkBinary);
    EXPECT_EQ(v.Size(), 12);
    v.AppendBytes(v.Data(), 12);  // its own bytes, while the buffer grows
    EXPECT_EQ(v.Size(), 24);
    EXPECT_EQ(std::memcmp(v.Data(), v.Data() + 12, 12), 0);
    v.AppendBytes(nullptr, 3);
    v.AppendBytes("Q", 0);
    EXPECT_EQ(v.Size(), 24);
    EXPECT_THROW(v.SetSize(-1), ERangeError);
}

// Assign makes an independent copy and returns true. A null source empties the target, drops its
// capacity to 0 and returns false.
TEST(VariantBuffer, AssignCopiesAndNullClears) {
    TdvVariant a = Text("HELLO"), b;
    EXPECT_TRUE(b.Assign(&a));
    a.SetText("X");
    EXPECT_EQ(b.Bytes(), "HELLO");
    EXPECT_EQ(b.Kind(), vkText);
    EXPECT_FALSE(b.Assign(nullptr));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.Capacity(), 0);
}

// Without a table Translate upper-cases text; with a table it maps each byte through it. A
// number's bytes are left alone by both Translate and PadTo.
TEST(VariantBuffer, TranslateOnlyTouchesText) {
    TdvVariant t = Text("abc"), n = Number(1.0);
    t.Translate(nullptr);
    EXPECT_EQ(t.Bytes(), "ABC");
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i == 'B' ? 'x' : i);
    t.Translate(table);
    EXPECT_EQ(t.Bytes(), "AxC");
    const std::string before(n.Bytes());
    n.Translate(table);
    n.PadTo(20);
    EXPECT_EQ(n.Bytes(), before);
}

// The decimal separator is an argument. Parse accepts a sign, digits on either side of the
// separator, an exponent and surrounding blanks. Empty or blank text and any other character
// return false.
TEST(NumberText, ParseAcceptsOnlyNumbers) {
    struct Case {
        const char* text;
        bool ok;
        long double value;
    } cases[] = {
        {"12.5", true, 12.5L},  {"  -0.25", true, -0.25L}, {"+3", true, 3.0L},      {"1E3", true, 1000.0L},
        {"2.5e-2  ", true, 0.025L}, {".5", true, 0.5L},    {"5.", true, 5.0L},      {"", false, 0},
        {"   ", false, 0},      {"1,5", false, 0},         {"12a", false, 0},       {"e5", false, 0},
        {"--1", false, 0},      {"1e+", false, 0},         {"0x1p3", false, 0},     {"infinity", false, 0},
    };
    for (const Case& c : cases) {
        long double v = -99;
        EXPECT_EQ(numtext::Parse(c.text, '.', &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    long double v = 0;
    EXPECT_TRUE(numtext::Parse("1,5", ',', &v));
    EXPECT_EQ(v, 1.5L);
}

// Long mantissas and extreme exponents must parse to exactly what strtold returns for the same
// text.
TEST(NumberText, ParseIsCorrectlyRoundedOnBothPaths) {
    for (const char* text : {"804.19", "0.1", "12345678901234567890123", "1.00000000000000000000001",
                             "-99999999.99", "3.14159265358979323846264338", "1e-30", "7e300"}) {
        long double fast = 0;
        ASSERT_TRUE(numtext::Parse(text, '.', &fast)) << text;
        EXPECT_EQ(fast, std::strtold(text, nullptr)) << text;
    }
}

// Ties round away from zero, so 0.125 gives 0.13 and -2.5 gives -3. A negative that rounds to zero
// prints without a sign. The double 2.675 still yields 2.68, and 9.995 carries over to 10.00.
TEST(NumberText, FormatFixedRoundsTiesAwayFromZero) {
    struct Case {
        long double value;
        int decimals;
        const char* text;
    } cases[] = {
        {12345.678L, 2, "12345.68"}, {0.125L, 2, "0.13"},  {-0.125L, 2, "-0.13"},   {2.675, 2, "2.68"},
        {2.5L, 0, "3"},              {-2.5L, 0, "-3"},     {0.0L, 2, "0.00"},       {-0.001L, 2, "0.00"},
        {9.995L, 2, "10.00"},        {999.5L, 0, "1000"},  {0.004L, 1, "0.0"},      {0.05L, 1, "0.1"},
        {1234567.5L, 2, "1234567.50"}, {1e20L, 0, "100000000000000000000"}, {0.5L, 0, "1"}, {0.49L, 0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(numtext::FormatFixed(c.value, c.decimals), c.text) << c.text;
}

// Rounding hides the binary error in 0.1 + 0.2, so it prints 0.3. 123456789012345 prints as digits
// while 1e15 switches to E. Among small values, 1.5e-7 takes E but 0.00001 stays plain.
TEST(NumberText, FormatGeneral) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},         {1, "1"},         {-2.5, "-2.5"}, {0.1 + 0.2, "0.3"}, {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},   {1.5e-7, "1.5E-7"}, {0.00001, "0.00001"}, {1234.5678, "1234.5678"},
    };
    for (const Case& c : cases) EXPECT_EQ(numtext::FormatGeneral(c.value, '.'), c.text) << c.text;
}

}  // namespace
