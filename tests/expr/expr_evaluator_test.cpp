// The tokenizer, the tree builder and the operators: grouping, types, text comparison with wildcards, display
// texts, every parse and evaluation message, and expressions too deep for a naive recursion.
#include "engine/expr/exp_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expr/exp_functions.h"
#include "engine/storage/code_pages.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/os_services.h"
#include "engine/storage/variant_value.h"
#include "expr_test_support.h"

using namespace velmora;

using exprtest::Case;
using exprtest::Check;
using exprtest::Fails;
using exprtest::Evaluated;

namespace {

// Every test in this fixture runs after exprtest::UseTestLocale in SetUp, so all cases below,
// including the day-first literal {15/03/2024} and its display form, are read under one locale.
class ExprEvaluator : public ::testing::Test {
protected:
    void SetUp() override { exprtest::UseTestLocale(); }
};

// This is the day number of 15 March 2024 as EncodeJulian gives it. The date cases compare against
// it and against it plus one, so none of them depends on where the day count starts.
const double kMarch15 = TdvDBFDate::EncodeJulian(2024, 3, 15);

// Each Case holds the text, the expected result type and the expected value. The type codes match
// EvaluateToKey below: 3 text, 4 number, 6 date, 8 logical, and 1 for the valueless group "()".
TEST_F(ExprEvaluator, OperatorsByType) {
    // Worked rows: 2 ^ 3.9 gives 8, so a fractional exponent acts as 3. The text 1.2.3 reads as 0,
    // so 1.2.3 + 1 is 1. 'AB  ' - 'CD' moves the left side's trailing blanks to the end, giving
    // "ABCD  ". A date added to a number stays a date only when the date is on the right.
    const Case cases[] = {
        // numbers
        {"1 + 2 * 3", 4, 7.0},
        {"(1 + 2) * 3", 4, 9.0},
        {"10 - 4 - 3", 4, 3.0},
        {"7 / 2", 4, 3.5},
        {"-2 * 3", 4, -6.0},
        {"3 - -2", 4, 5.0},
        {"+4", 4, 4.0},
        {"2 ** 3", 4, 8.0},
        {"2 ^ 0", 4, 1.0},
        {"2 ^ 1", 4, 2.0},
        {"2 ^ 3.9", 4, 8.0},
        {"2 ^ -2", 4, 0.25},
        {"(0 - 2) ^ 3", 4, -8.0},
        {"1 ^ 2000000000", 4, 1.0},
        {"0.5 ^ 4000000000", 4, 0.0},
        {"2 * 3 ^ 2", 4, 18.0},
        {"1.2.3", 4, 0.0},
        {"1.2.3 + 1", 4, 1.0},
        {"1. + 1", 4, 2.0},
        {"- + 1", 4, 1.0},
        // numeric comparisons, symbol and word forms
        {"1 < 2", 8, true},
        {"2 > 2", 8, false},
        {"2 >= 2", 8, true},
        {"2 => 3", 8, false},
        {"2 <= 1", 8, false},
        {"2 =< 3", 8, true},
        {"1 = 1", 8, true},
        {"1 # 2", 8, true},
        {"1 <> 1", 8, false},
        {"1 != 2", 8, true},
        {"1 EQ 1", 8, true},
        {"1 .ne. 1", 8, false},
        {"2 gt 1", 8, true},
        {"2 LT 1", 8, false},
        {"2 .GE. 3", 8, false},
        {"2 LE. 3", 8, true},
        // booleans
        {".T. .AND. .F.", 8, false},
        {".t. AND .t.", 8, true},
        {".F. .OR. .T.", 8, true},
        {".F. or .F.", 8, false},
        {".T. = .T.", 8, true},
        {".T. # .F.", 8, true},
        {".NOT. .F.", 8, true},
        {"!.T.", 8, false},
        {"NOT .T.", 8, false},
        {"not(.F.)", 8, true},
        // text
        {"'AB' + \"CD\" + [EF]", 3, "ABCDEF"},
        {"'AB  ' - 'CD'", 3, "ABCD  "},
        {"'  ' - 'X'", 3, "X  "},
        {"'ABC' $ 'XXABCXX'", 8, true},
        {"'' $ 'ABC'", 8, false},
        {"'ABD' $ 'XXABCXX'", 8, false},
        // dates: the right operand's type wins
        {"{20240315}", 6, kMarch15},
        {"{20240315} + 1", 4, kMarch15 + 1},
        {"1 + {20240315}", 6, kMarch15 + 1},
        {"{20240316} - {20240315}", 6, 1.0},
        {"{20240315} > {20240314}", 8, true},
        {"{15/03/2024} = {20240315}", 8, true},
        {"{}", 6, 0.0},
        // groups
        {"(1)", 4, 1.0},
        {"((((2))))", 4, 2.0},
        {"()", 1, Variant()},
        {"('(' + ')')", 3, "()"},
        {"(')' = ')')", 8, true},
    };
    // One shared Check compares each result with its row, so a new case needs only a new row.
    for (const Case& c : cases) Check(c, Evaluated(c.text));
}

TEST_F(ExprEvaluator, OperatorLevelsGroupAsStored) {
    // .AND. and .OR. bind tighter than the comparisons and .NOT. loosest of all, wherever that grouping
    // type-checks; where it cannot, comparisons joined by .AND. or .OR. group as other xBase programs group them.
    const Case cases[] = {
        {".F. = .T. .OR. .T.", 8, false},   // .F. = (.T. .OR. .T.): type-checks, so kept
        {".T. = .F. .AND. .F.", 8, false},  // .T. = (.F. .AND. .F.)
        {".NOT. 1 = 2", 8, true},           // .NOT. (1 = 2)
        {"(1 = 1) .AND. (2 = 2)", 8, true},
        {"1 = 1 .AND. 2 = 2", 8, true},     // 1 = (1 .AND. 2) = 2 cannot evaluate: (1 = 1) .AND. (2 = 2)
    };
    for (const Case& c : cases) Check(c, Evaluated(c.text));

    // The grouping is checked on the tree itself, through Root, Token, Left and Right, and not
    // only through the result.
    TdvExpHandler kept(nullptr, false, ".T. = .F. .AND. .T. = .F.");
    ASSERT_NE(kept.Root(), nullptr);
    // AsText joins the tokens without blanks, so it shows the text but not the grouping; the token
    // checks below pin the grouping down.
    EXPECT_EQ(kept.Root()->AsText(), ".T.=.F..AND..T.=.F.");
    EXPECT_EQ(kept.Root()->Token(), "=");  // (.T. = (.F. .AND. .T.)) = .F.
    ASSERT_NE(kept.Root()->Left(), nullptr);
    // The root's left child is .T. = (.F. .AND. .T.), and its right operand is the .AND. node.
    EXPECT_EQ(kept.Root()->Left()->Right()->Token(), ".AND.");

    // Here 2 .AND. 3 cannot type-check, so the tighter grouping is given up and .AND. becomes the
    // root over the two comparisons.
    TdvExpHandler other(nullptr, false, "1 = 2 .AND. 3 = 4");
    const TdvExpBaseObject* root = other.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Token(), ".AND.");
    ASSERT_NE(root->Left(), nullptr);
    EXPECT_EQ(root->Left()->AsText(), "1=2");
    ASSERT_NE(root->Right(), nullptr);
    EXPECT_EQ(root->Right()->AsText(), "3=4");
    EXPECT_EQ(other.OperandCount(), 4);  // the tree built first and set aside does not count
}

// Trailing blanks are ignored on either side, yet a shorter text never equals a longer one. A *
// leading or trailing on the right side is a wildcard that needs at least one character, so '' =
// '*' is false. 'ABC' = '*B' fails because B is not the last character.
TEST_F(ExprEvaluator, TextComparison) {
    const Case cases[] = {
        {"'ABC  ' = 'ABC'", 8, true},
        {"'ABC' = 'ABC  '", 8, true},
        {"'AB' = 'ABC'", 8, false},
        {"'ABC' = 'AB'", 8, false},
        {"'AB' < 'ABC'", 8, true},
        {"'B' > 'AZ'", 8, true},
        {"'' = ''", 8, true},
        {"'' < 'A'", 8, true},
        {"'A' > ''", 8, true},
        {"'   ' = ''", 8, false},  // a blank text is not an empty one
        {"'abc' = 'ABC'", 8, false},
        // the multi-character wildcard, partial match being on by default
        {"'ABC' = 'AB*'", 8, true},
        {"'X' = '*'", 8, true},
        {"'' = '*'", 8, false},
        {"'ABC' = '*BC'", 8, true},
        {"'ABC' = '*B'", 8, false},
        {"'ABCB' = '*B'", 8, true},
        {"'XABCX' = '*BC*'", 8, true},
        {"'XABCX' = '*BD*'", 8, false},
        {"'ABC' # 'AB*'", 8, false},
        {"'ABC' = 'A*C'", 8, false},  // a wildcard inside the text is an ordinary character
        {"'AB*' = 'AB'", 8, false},   // only the right side's wildcards count
        {"'ABC' = 'AB%'", 8, false},
        {"'abc' = 'AB*'", 8, false},
    };
    for (const Case& c : cases) Check(c, Evaluated(c.text));
}

TEST_F(ExprEvaluator, TextsOfDigitsAndCapitalsCollateInByteOrder) {
    // The comparison answers such texts by their bytes; the collation must agree for every code page and case
    // option, or the two ways of comparing would order the same texts differently.
    std::vector<std::string> texts = {""};
    // Builds every text of up to three characters from six symbols, 1 + 6 + 36 + 216 = 259 texts.
    // Each round extends only the texts that the previous round added, the range from "from" to
    // "to".
    for (size_t from = 0, to = texts.size(); texts.back().size() < 3; from = to, to = texts.size())
        for (size_t i = from; i < to; ++i)
            for (const char c : {'0', '5', '9', 'A', 'M', 'Z'}) texts.push_back(texts[i] + c);
    // Every held code page is tried, so a page added to that table is covered without changing
    // this test.
    std::vector<int> codePages;
    for (size_t i = 0; i < os::code_page_tables::kHeldPageCount; ++i)
        codePages.push_back(os::code_page_tables::kHeldPages[i].codePage);
    for (const int codePage : codePages)
        for (const bool ignoreCase : {false, true})
            for (const std::string& a : texts)
                for (const std::string& b : texts) {
                    // std::string::compare promises only a sign, so its result is folded to -1, 0
                    // or 1, the exact value CompareText must return here.
                    const int bytes = a.compare(b);
                    ASSERT_EQ(os::CompareText(a, b, ignoreCase, codePage), (bytes > 0) - (bytes < 0))
                        << '"' << a << "\" vs \"" << b << "\" in " << codePage << (ignoreCase ? " ignoring case" : "");
                }
    // The same order, seen through expressions: 'A1' > 'A09' because '1' follows '0' byte by byte,
    // whatever the values of the numbers.
    const Case cases[] = {
        {"'CA' = 'CA'", 8, true},        {"'CA' < 'CO'", 8, true},          {"'20200101' >= '20191231'", 8, true},
        {"'2020' < '20200101'", 8, true}, {"'A1' > 'A09'", 8, true},        {"'Z' > '9'", 8, true},
    };
    for (const Case& c : cases) Check(c, Evaluated(c.text));
}

// Each row sets SQL mode when the handler is built, and sets the case and partial-match options
// before the text is evaluated.
TEST_F(ExprEvaluator, ComparisonOptions) {
    struct Row {
        bool sql, caseInsensitive, partial;
        std::string text;
        bool expected;
    };
    // With partial match off, * is an ordinary character, so 'ABC' = 'AB*' is false. In SQL mode %
    // is the wildcard, and * again matches only itself.
    const Row rows[] = {
        {false, false, false, "'ABC' = 'AB*'", false},
        {false, false, false, "'X' = '*'", false},
        {false, true, true, "'abc' = 'ABC'", true},
        {false, true, true, "'abc' = 'AB*'", true},
        {false, true, true, "'xabcx' = '*BC*'", true},
        {false, true, false, "'abc' < 'ABD'", true},
        {true, false, true, "'ABC' = 'AB%'", true},
        {true, false, true, "'ABC' = '%BC'", true},
        {true, false, true, "'ABC' = 'AB*'", false},
        {true, false, true, "'X' = '%'", true},
    };
    for (const Row& r : rows) {
        TdvExpHandler handler(nullptr, r.sql);
        handler.SetCaseInsensitive(r.caseInsensitive);
        handler.SetPartialMatch(r.partial);
        Check(Case{r.text, 8, r.expected}, Evaluated(handler, r.text));
    }
    // These are the defaults the rows above depart from: SQL mode uses % and _, while the plain
    // handler uses *, has partial match on and respects case.
    TdvExpHandler sql(nullptr, true);
    EXPECT_EQ(sql.MultiWildcard(), '%');
    EXPECT_EQ(sql.SingleWildcard(), '_');
    TdvExpHandler plain;
    EXPECT_EQ(plain.MultiWildcard(), '*');
    EXPECT_TRUE(plain.PartialMatch());
    EXPECT_FALSE(plain.CaseInsensitive());
}

// Each Fails row pairs a text with the message raised while parsing or evaluating it. 0 ^ -1 is
// reported as needing a non-zero value, and 10 ^ 400, beyond the largest double, as a value that
// is not finite.
TEST_F(ExprEvaluator, ParseAndEvaluationMessages) {
    const Case cases[] = {
        Fails("(1 + 2", "Missing closing parentheses"),
        Fails("((1)", "Missing closing parentheses"),
        Fails("UPPER('a'", "Missing closing parentheses"),
        Fails("UPPER(')'", "Missing closing parentheses"),
        Fails(".T", "Missing closing period"),
        Fails("'ABC", "Missing closing \"'\" on literal"),
        Fails("\"ABC", "Missing closing \"\"\" on literal"),
        Fails("[ABC", "Missing closing \"[\" on literal"),
        Fails("{20240315", "Missing closing \"{\" on literal"),
        Fails(".X.", "Expecting \".T.\" or \".F.\""),
        Fails("1 2", "Syntax Error in expression \"1 2\""),
        Fails("1 ! 2", "Syntax Error in expression \"1 ! 2\""),
        Fails("1 =* 2", "Syntax Error in expression \"1 =* 2\""),
        Fails("1 AN 2", "Syntax Error in expression \"1 AN 2\""),
        Fails("1 + )", "Syntax Error in expression \"1 + )\""),
        Fails("!!.T.", "Syntax Error in expression \"!!.T.\""),
        Fails("1 +", "Target value missing for + operation"),
        Fails("NOT", "Target value missing for .NOT. operation"),
        // An operator takes a following .NOT. before .NOT. has taken its operand: parenthesise it.
        Fails("1 + !2", "Expression cannot be evaluated"),
        Fails(".T. .AND. .NOT. .F.", "Expression cannot be evaluated"),
        Fails("1 + 'A'", "The two sides of an operation do not match"),
        Fails("'A' = .T.", "The two sides of an operation do not match"),
        Fails("() = 1", "The two sides of an operation do not match"),
        Fails(".NOT. 5", "A assigned value is required but invalid"),
        Fails(".NOT. 'A'", "A assigned value is required but invalid"),
        Fails(".T. + .T.", "A number value is required but invalid"),
        Fails(".T. ^ .T.", "A number value is required but invalid"),
        Fails(".T. > .F.", "A assigned value is required but invalid"),
        Fails(".T. $ .F.", "A assigned value is required but invalid"),
        Fails("1 $ 2", "A assigned value is required but invalid"),
        Fails("1 .AND. 2", "A assigned value is required but invalid"),
        Fails("'a' * 'b'", "A assigned value is required but invalid"),
        Fails("'a' .OR. 'b'", "A assigned value is required but invalid"),
        Fails("'a' == 'a'", "A assigned value is required but invalid"),
        Fails("1 == 1", "A assigned value is required but invalid"),
        Fails("1 / 0", "A non-zero value is required but invalid"),
        Fails("0 ^ -1", "A non-zero value is required but invalid"),
        Fails("10 ^ 400", "A finite value is required but invalid"),
        Fails("FOO", "There is no function for FOO"),
        Fails("foo(1)", "There is no function for FOO"),
        Fails("NOTE", "There is no function for NOTE"),  // NOT only as a word of its own
        Fails("NOT_DONE", "There is no function for NOT_DONE"),
        Fails("NOT1", "There is no function for NOT1"),
    };
    for (const Case& c : cases) Check(c, Evaluated(c.text));
}

// A braced literal that names no real date, such as 31 February, throws EConvertError from the
// constructor, not the EOrdaneExpression that a malformed text throws.
TEST_F(ExprEvaluator, DateLiteralThatIsNoDateRaisesConversionError) {
    EXPECT_THROW(TdvExpHandler(nullptr, false, "{31/02/2024}"), EConvertError);
    EXPECT_THROW(TdvExpHandler(nullptr, false, "{xyz}"), EConvertError);
}

// AsText rebuilds the text from the tree. Blanks go, quotes become double quotes, and synonyms
// take one spelling (<> and != as #, => as >=, ** as ^). Numbers keep their written digits, such
// as 2.50, and $ and == are shown as words.
TEST_F(ExprEvaluator, DisplayTextsAndOperandCount) {
    struct Row {
        std::string text, shown;
        int operands;
    };
    // OperandCount counts function calls as well as literals. UPPER('x') + LEFT('ab', 1) counts
    // UPPER, 'x', LEFT, 'ab' and 1, five in all, and DATE() counts as one.
    const Row rows[] = {
        {"1+2", "1+2", 2},
        {"  1  +  2  ", "1+2", 2},
        {"'a' + \"b\" + [c]", "\"a\"+\"b\"+\"c\"", 3},
        {"(1 + 2.50) * 3", "(1+2.50)*3", 3},
        {"1.2.3", "0.000", 1},
        {"-7", "-7", 1},
        {".t. .and. .f. or .T.", ".T..AND..F..OR..T.", 3},
        {"!.T. .OR. .F.", ".NOT..T..OR..F.", 2},
        {"1 <> 2 .OR. 1 != 2", "1#2.OR.1#2", 4},
        {"1 => 2", "1>=2", 2},
        {"1 =< 2", "1<=2", 2},
        {"2 ** 3", "2^3", 2},
        {"'a' $ 'b'", "\"a\"in string\"b\"", 2},
        {"'a' == 'b'", "\"a\"exactly equal\"b\"", 2},
        {"UPPER( 'x' ) + LEFT('ab' , 1)", "UPPER(\"x\")+LEFT(\"ab\",1)", 5},
        {"SUBSTR('abc',,2)", "SUBSTR(\"abc\",2)", 3},  // empty arguments are skipped
        {"DATE()", "DATE()", 1},
        {"{20240315}", "{15/03/2024}", 1},
        {"()", "()", 0},
        {"", "", 0},
    };
    for (const Row& r : rows) {
        TdvExpHandler handler(nullptr, false, r.text);
        EXPECT_EQ(handler.AsText(), r.shown) << r.text;
        EXPECT_EQ(handler.OperandCount(), r.operands) << r.text;
    }
}

// ResultType follows the latest evaluation or, after SetExpression, the new tree: 4 after 1 + 2,
// and 0 once the text is empty.
TEST_F(ExprEvaluator, SetExpressionReplacesTheTree) {
    TdvExpHandler handler(nullptr, false, "1 + 2");
    TdvExpValue value;
    handler.Evaluate(value);
    EXPECT_EQ(handler.ResultType(), 4);
    EXPECT_EQ(handler.OperandCount(), 2);

    handler.SetExpression("");
    EXPECT_EQ(handler.Root(), nullptr);
    EXPECT_EQ(handler.ResultType(), 0);
    EXPECT_EQ(handler.OperandCount(), 0);
    // With no tree, Evaluate sets the value to null and leaves the type at 0.
    handler.Evaluate(value);
    EXPECT_TRUE(value.IsNull());
    EXPECT_EQ(handler.ResultType(), 0);

    handler.SetExpression("'x'");
    // The failed text discards the earlier 'x' tree too, so the handler is left with no tree
    // rather than the previous one.
    EXPECT_THROW(handler.SetExpression("(1"), EOrdaneExpression);
    EXPECT_EQ(handler.Root(), nullptr);  // a failed text leaves no tree behind
    EXPECT_EQ(handler.OperandCount(), 0);

    // Evaluate also accepts a plain Variant, which is read back here as text.
    Variant v;
    handler.SetExpression("'a' + 'b'");
    handler.Evaluate(v);
    EXPECT_EQ(v.AsString(), "ab");
}

// EvaluateToKey writes a TdvVariant whose kind follows the result type; the empty date from
// CTOD('') and its DESCEND still give a date key.
TEST_F(ExprEvaluator, EvaluateToKey) {
    struct Row {
        std::string text;
        TdvVariantKind kind;
        int resultType;
    };
    const Row rows[] = {
        {"'abc'", vkText, 3}, {"1.5", vkNumber, 4}, {"{20240315}", vkDate, 6}, {".T.", vkBoolean, 8},
        {"CTOD('')", vkDate, 6}, {"DESCEND(CTOD(''))", vkDate, 6},
    };
    for (const Row& r : rows) {
        TdvExpHandler handler(nullptr, false, r.text);
        TdvVariant key;
        handler.EvaluateToKey(key);
        EXPECT_EQ(key.Kind(), r.kind) << r.text;
        EXPECT_EQ(handler.ResultType(), r.resultType) << r.text;
    }
    TdvVariant key;
    TdvExpHandler handler(nullptr, false, "'ab' + 'c'");
    handler.EvaluateToKey(key);
    EXPECT_EQ(key.AsText(), "abc");
    // With the number on the right, the sum is a number key. With the date on the right, it is a
    // date key holding the day number of 15 March 2024 plus one.
    handler.SetExpression("{20240315} + 0.75");
    handler.EvaluateToKey(key);
    EXPECT_EQ(key.Kind(), vkNumber);
    handler.SetExpression("1 + {20240315}");
    handler.EvaluateToKey(key);
    EXPECT_EQ(key.AsDate(), static_cast<int32_t>(kMarch15) + 1);

    // The empty-date marker and days beyond 32 bits become the empty date, never a wrapped day.
    for (const char* text : {"CTOD('')", "3000000000 + {20240315}", "-3000000000 + {20240315}"}) {
        TdvExpHandler h(nullptr, false, text);
        TdvVariant k;
        // The key starts as text, so the checks prove that EvaluateToKey replaced both its kind
        // and its value with the zero date.
        k.SetText("unchanged");
        h.EvaluateToKey(k);
        EXPECT_EQ(k.Kind(), vkDate) << text;
        EXPECT_EQ(k.AsDate(), 0) << text;
    }

    // No tree: empty text. A group without a value: the key stays.
    TdvExpHandler empty;
    // With no tree, the key becomes an empty text whatever it held. With the valueless group, it
    // keeps the number 5 and the result type is 1.
    key.SetNumber(5);
    empty.EvaluateToKey(key);
    EXPECT_EQ(key.Kind(), vkText);
    EXPECT_EQ(key.Size(), 0);
    EXPECT_EQ(empty.ResultType(), 0);
    TdvExpHandler nothing(nullptr, false, "()");
    key.SetNumber(5);
    nothing.EvaluateToKey(key);
    EXPECT_EQ(key.AsNumber(), 5);
    EXPECT_EQ(nothing.ResultType(), 1);
}

// Under the 1000-level limit, 900 parentheses, chains of 900 operators, 400 UPPER calls and 450 !(
// pairs all evaluate, while the 10000-deep versions fail. 600 parentheses around a chain of 600
// additions also fail, so nesting and chain links count together toward the limit.
TEST_F(ExprEvaluator, DeepNestingIsRefusedOrEvaluatedWithoutExhaustingTheStack) {
    // Produces depth copies of open, then inner, then depth copies of close; an empty close gives
    // the unclosed form used below.
    auto nested = [](int depth, const std::string& open, const std::string& inner, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += open;
        text += inner;
        for (int i = 0; i < depth; ++i) text += close;
        return text;
    };
    // Produces a 1 followed by count copies of op and 1, so count + 1 operands: chain(900, "+")
    // sums to 901.
    auto chain = [](int count, const std::string& op) {
        std::string text = "1";
        for (int i = 0; i < count; ++i) text += op + "1";
        return text;
    };
    // The unclosed 10000-deep text gets this message rather than a missing-parenthesis one, so
    // depth is refused first.
    const std::string tooDeep = "Expression cannot be evaluated: nested deeper than 1000 levels";
    const Case cases[] = {
        {nested(900, "(", "1", ")"), 4, 1.0},
        {chain(900, "+"), 4, 901.0},
        {chain(900, "*"), 4, 1.0},
        {nested(400, "UPPER(", "'a'", ")"), 3, "A"},
        {nested(450, "!(", ".T.", ")"), 8, true},
        Fails(nested(10000, "(", "1", ")"), tooDeep),
        Fails(nested(10000, "(", "1", ""), tooDeep),
        Fails(chain(10000, "+"), tooDeep),
        Fails(chain(10000, " .AND. "), tooDeep),
        Fails(nested(10000, "UPPER(", "'a'", ")"), tooDeep),
        Fails(nested(10000, "!(", ".T.", ")"), tooDeep),
        Fails(nested(600, "(", chain(600, "+"), ")"), tooDeep),
    };
    for (const Case& c : cases) Check(c, Evaluated(c.text));
}

TEST_F(ExprEvaluator, HugeNestingIsRefusedBeforeItIsRead) {
    // That is 2^20, or 1048576, parentheses on each side, far past the 1000-level limit; the
    // constructor must throw EOrdaneExpression rather than exhaust the stack.
    const std::string text = std::string(1 << 20, '(') + "1" + std::string(1 << 20, ')');
    EXPECT_THROW(TdvExpHandler(nullptr, false, text), EOrdaneExpression);
}

}  // namespace
