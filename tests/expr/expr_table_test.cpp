// Expressions over a table: field variables of every mapped type, the table functions, qualified and unknown
// names, the host's function hook, and index keys and filters evaluated record by record.
#include "engine/expr/table_bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/expr/exp_handler.h"
#include "engine/storage/dbf_create.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/dbf_fields.h"
#include "engine/storage/variant_value.h"
#include "expr_test_support.h"
#include "temp_dir.h"

using namespace velmora;

using exprtest::Case;
using exprtest::Check;
using exprtest::Fails;
using exprtest::Evaluated;

namespace {

const double kMarch15 = TdvDBFDate::EncodeJulian(2024, 3, 15);

// A table whose host offers a few functions through the hook: TWICE(n), GREET(), YES(), TODAY2() and two that
// produce nothing, BROKEN() (the hook answers -1) and WEIRD() (an unknown type letter).
class HostTable : public DVO_dBaseFld {
public:
    using DVO_dBaseFld::DVO_dBaseFld;
    int32_t UserFunctionHook(std::string_view request, std::string_view name, uint8_t*, char* typeOut,
                             uint8_t* valueBuffer) override {
        static const std::string_view known[] = {"TWICE", "GREET", "YES", "TODAY2", "BROKEN", "WEIRD"};
        if (request == "FIND") {
            ++finds;
            for (std::string_view k : known)
                if (k == name) return 0;
            return -1;
        }
        TdvExpFunction* call = nullptr;
        std::memcpy(&call, valueBuffer, sizeof call);
        if (name == "TWICE") {
            TdvExpValue argument;
            int type = 0;
            call->Argument(0)->Evaluate(argument, type);
            const double twice = argument.AsNumber() * 2;
            std::memcpy(valueBuffer, &twice, sizeof twice);
            *typeOut = 'N';
        } else if (name == "GREET") {
            std::strcpy(reinterpret_cast<char*>(valueBuffer), "hi");
            *typeOut = 'C';
        } else if (name == "YES") {
            valueBuffer[0] = 'Y';
            *typeOut = 'L';
        } else if (name == "TODAY2") {
            const int32_t day = static_cast<int32_t>(kMarch15);
            std::memcpy(valueBuffer, &day, sizeof day);
            *typeOut = 'D';
        } else if (name == "WEIRD") {
            *typeOut = 'X';
        } else {
            return -1;
        }
        return 0;
    }
    int finds = 0;
};

class ExprTable : public ::testing::Test {
protected:
    void SetUp() override {
        exprtest::UseTestLocale();
        StartExpressionEngine();
        name_ = dir_.File("people.dbf");
        CreateTable(name_, 0x83,
                    {{"NAME", 'C', 10}, {"LAST", 'C', 20}, {"FIRST", 'C', 15}, {"SALARY", 'N', 10, 2},
                     {"STATE", 'C', 2}, {"HIRED", 'D'}, {"ACTIVE", 'L'}, {"NOTES", 'M'}});
        DVO_dBaseFld t(name_, "", true, false);
        struct Person {
            const char *name, *last, *first;
            double salary;
            const char* state;
            int32_t hired;
            bool active;
            std::string notes;
        };
        const Person people[] = {
            {"Smith", "smith", "John", 60000, "CA", static_cast<int32_t>(kMarch15), true,
             std::string("hello\0world", 11)},
            {"Jones", "Jones", "Ann", 40000, "NY", 0, false, ""},
            {"Brown", "o'brien", "Al", 75000.5, "CA", static_cast<int32_t>(kMarch15) + 1, true, "memo"},
        };
        for (const Person& p : people) {
            t.BlankRecord();
            t.FieldPutN("NAME", p.name);
            t.FieldPutN("LAST", p.last);
            t.FieldPutN("FIRST", p.first);
            t.NumberPutN("SALARY", p.salary);
            t.FieldPutN("STATE", p.state);
            t.DatePutN("HIRED", p.hired);
            t.LogicPutN("ACTIVE", p.active);
            if (!p.notes.empty()) t.MemoWrite(8, p.notes.data(), static_cast<int32_t>(p.notes.size()));
            t.AppendRecord();
        }
        t.GetRecord(2);
        t.DeleteRecord();
    }

    TempDir dir_;
    std::string name_;
};

TEST_F(ExprTable, FieldVariablesByRecord) {
    HostTable t(name_, "", false, true);
    TdvExpUserLink* link = TableUserLink(t);
    ASSERT_NE(link, nullptr);
    struct Row {
        int32_t record;
        Case c;
    };
    const Row rows[] = {
        {1, {"NAME", 3, "Smith     "}},
        {1, {"name + '|'", 3, "Smith     |"}},
        {1, {"SALARY", 4, 60000.0}},
        {3, {"SALARY", 4, 75000.5}},
        {1, {"HIRED", 6, kMarch15}},
        {2, {"HIRED", 6, 0.0}},
        {2, {"EMPTY(HIRED)", 8, true}},
        {1, {"DTOS(HIRED + 1)", 3, "20240316"}},
        {1, {"ACTIVE", 8, true}},
        {2, {"ACTIVE", 8, false}},
        {1, {"NOTES", 3, "hello"}},  // up to the memo's first zero byte
        {2, {"NOTES", 3, ""}},
        {3, {"NOTES", 3, "memo"}},
        {1, {"CUST.NAME", 3, "Smith     "}},
        {1, {"cust.State", 3, "CA"}},
        {1, {"LEN(NAME)", 4, 10.0}},
        {1, {"UPPER(LAST) + FIRST", 3, "SMITH               John           "}},
        {3, {"PROPER(TRIM(LAST))", 3, "O'brien"}},
        {1, {"(SALARY > 50000) .AND. (STATE = 'CA')", 8, true}},
        {2, {"(SALARY > 50000) .AND. (STATE = 'CA')", 8, false}},
        {3, {"(SALARY > 50000) .AND. (STATE = 'CA')", 8, true}},
        {1, {"STATE = 'C*'", 8, true}},
        {1, {"IIF(ACTIVE, SALARY, 0)", 4, 60000.0}},
        {2, {"IIF(ACTIVE, SALARY, 0)", 4, 0.0}},
        {1, {"ACTIVE.AND.ACTIVE", 8, true}},  // a known name ends before the period
        {1, Fails("NAME.AND.ACTIVE", "The two sides of an operation do not match")},
        {1, Fails("NOPE", "There is no function for NOPE")},
        {1, Fails("cust.nope", "There is no function for cust.nope")},
        {1, Fails("FOO(1)", "There is no function for FOO")},
        {1, Fails("SALARY + NAME", "The two sides of an operation do not match")},
    };
    for (const Row& r : rows) {
        t.GetRecord(r.record);
        Check(r.c, Evaluated(r.c.text, link));
    }
}

TEST_F(ExprTable, FormsOtherProgramsWrite) {
    // Expected values follow the xBase rules: a sign binds to its operand alone, blanks may stand before a
    // call's parenthesis, FIELD-> and the table's own alias name its fields, comparisons joined by .AND. and .OR.
    // group as arithmetic, comparisons, .NOT., .AND., .OR. where the stored grouping cannot evaluate.
    HostTable t(name_, "", false, true);
    TdvExpUserLink* link = TableUserLink(t);
    struct Row {
        int32_t record;
        Case c;
    };
    const Row rows[] = {
        {1, {"-SALARY", 4, -60000.0}},
        {3, {"-(SALARY + 0.5)", 4, -75001.0}},
        {1, {"+SALARY", 4, 60000.0}},
        {1, {"- SALARY * 2", 4, -120000.0}},
        {1, {"2 - -SALARY", 4, 60002.0}},
        {1, {"--SALARY", 4, -60000.0}},  // accepted before as the literal 0 minus SALARY: it keeps that value
        {1, {"-HIRED", 4, -kMarch15}},
        {1, {"-5 + 1", 4, -4.0}},   // a signed literal reads as before
        {1, {"- + 1", 4, 1.0}},     // and so does a lone sign: the literal 0
        {1, Fails("-NAME", "A number value is required but invalid")},
        {1, {"UPPER (NAME )", 3, "SMITH     "}},
        {1, {"SUBSTR  (LAST, 1, 3) + 'x'", 3, "smix"}},
        {1, {"PEOPLE->NAME", 3, "Smith     "}},
        {1, {"FIELD->STATE", 3, "CA"}},
        {1, {"field -> state + people->STATE", 3, "CACA"}},
        {1, Fails("OTHER->NAME", "There is no function for OTHER->NAME")},
        {1, Fails("FIELD->NOPE", "There is no function for NOPE")},
        {1, {"SALARY > 50000 .AND. STATE = 'CA'", 8, true}},
        {2, {"SALARY > 50000 .AND. STATE = 'CA'", 8, false}},
        {2, {"SALARY > 50000 .OR. STATE = 'NY'", 8, true}},
        {1, {"SALARY > 50000 .OR. STATE = 'NY'", 8, true}},
        {1, {"STATE = 'CA' .AND. SALARY > 70000 .OR. STATE = 'NY'", 8, false}},
        {3, {"STATE = 'CA' .AND. SALARY > 70000 .OR. STATE = 'NY'", 8, true}},
        {1, {".NOT. ACTIVE .OR. SALARY < 50000", 8, false}},
        {2, {".NOT. ACTIVE .OR. SALARY < 50000", 8, true}},
        {1, {"FIELD->SALARY > 50000 .AND. UPPER (NAME) = 'SMITH'", 8, true}},
        {2, {"ACTIVE = .F. .OR. .T.", 8, false}},  // ACTIVE = (.F. .OR. .T.) type-checks: kept
        {1, Fails("SALARY > 1 .AND. NAME", "The two sides of an operation do not match")},
        {1, {"YEAR(HIRED)", 4, 2024.0}},
        {1, {"MONTH(HIRED)", 4, 3.0}},
        {3, {"DAY(HIRED)", 4, 16.0}},
        {2, {"YEAR(HIRED) + MONTH(HIRED) + DAY(HIRED)", 4, 0.0}},
        {1, {"TTOS(HIRED)", 3, "20240315000000"}},
        {2, {"TTOS(HIRED)", 3, std::string(14, ' ')}},
        {3, {"DTOS(TTOD(HIRED))", 3, "20240316"}},
        {1, {"BINTOC(SALARY / 1000)", 3, std::string("\x80\x00\x00\x3C", 4)}},
        {1, {"BINTOC(-1)", 3, std::string("\x7F\xFF\xFF\xFF", 4)}},
        {1, {"BINTOC(0, 2)", 3, std::string("\x80\x00", 2)}},
        {1, {"BINTOC(-128, 1) + BINTOC(127, 1)", 3, std::string("\x00\xFF", 2)}},
        {1, {"BINTOC(-2, 8)", 3, std::string("\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFE", 8)}},
        {1, Fails("BINTOC(128, 1)", "A integer value is required but invalid")},
        {1, Fails("BINTOC(1, 3)", "A size value is required but invalid")},
    };
    for (const Row& r : rows) {
        t.GetRecord(r.record);
        Check(r.c, Evaluated(r.c.text, link));
    }
}

TEST_F(ExprTable, DtosOfAStoredDateAnswersAsTheDayNumberDoes) {
    HostTable t(name_, "", false, true);
    TdvExpUserLink* link = TableUserLink(t);
    t.GetRecord(1);
    const TdvFieldDesc& hired = t.Fields()[static_cast<size_t>(t.FieldNumber("HIRED") - 1)];
    // Calendar dates, blanks, and texts that are no date: DTOS of the field must agree with DTOS of its day.
    for (const char* stored : {"20240315", "00010101", "99991231", "20240229", "        ", "00000000", "20230229",
                               "20241301", "2024031 ", "2024-3-1", "20240000", "20240228", "00000115", "2024:315",
                               "20240/15", "2024\x7f" "315", "20241131"}) {
        std::memcpy(t.RecordBuffer() + hired.offset, stored, 8);
        const exprtest::Outcome direct = Evaluated("DTOS(HIRED)", link);
        const exprtest::Outcome byDay = Evaluated("DTOS(HIRED + 0)", link);
        EXPECT_EQ(direct.error, byDay.error) << stored;  // a text that is no date at all raises both ways
        if (!direct.error.empty()) continue;
        EXPECT_EQ(direct.type, 3) << stored;
        EXPECT_EQ(direct.value.AsString(), byDay.value.AsString()) << stored;
    }
}

TEST_F(ExprTable, ComparisonsOfStoredTextsAnswerAsTheGeneralEvaluator) {
    // Fields, literals and DTOS of a stored date are compared where they stand; the same comparison of texts
    // that went through concatenation (which copies them into values) must answer alike, in every mode.
    HostTable t(name_, "", false, true);
    TdvExpUserLink* link = TableUserLink(t);
    const std::string lefts[] = {"STATE", "NAME", "LAST", "DTOS(HIRED)", "(STATE)"};
    const std::string rights[] = {"'CA'", "'C'", "'CA '", "'CAX'", "''", "'  '", "'*'", "'C*'", "'*A'",
                                  "'Smith'", "'SMITH'", "'smith'", "'20240315'", "'2024'", "'20240316 '",
                                  "'        '", "'NY'", "NAME", "LAST", "DTOS(HIRED)"};
    const std::string operators[] = {"=", "#", "<>", ">", "<", ">=", "<=", "$"};
    for (const bool caseInsensitive : {false, true}) {
        for (const bool partial : {false, true}) {
            // Record 2 has a blank date; the fourth pass is record 3 with texts that end at once (a zero byte
            // first) or hold only blanks.
            for (int32_t record = 1; record <= 4; ++record) {
                t.GetRecord(std::min(record, 3));
                if (record == 4) {
                    for (const char* name : {"STATE", "NAME"})
                        t.RecordBuffer()[t.Fields()[static_cast<size_t>(t.FieldNumber(name) - 1)].offset] = 0;
                    const TdvFieldDesc& last = t.Fields()[static_cast<size_t>(t.FieldNumber("LAST") - 1)];
                    std::memset(t.RecordBuffer() + last.offset, ' ', static_cast<size_t>(last.length));
                }
                for (const std::string& left : lefts) {
                    for (const std::string& right : rights) {
                        for (const std::string& op : operators) {
                            TdvExpHandler direct(link), general(link);
                            for (TdvExpHandler* h : {&direct, &general}) {
                                h->SetCaseInsensitive(caseInsensitive);
                                h->SetPartialMatch(partial);
                            }
                            const std::string text = left + " " + op + " " + right;
                            const exprtest::Outcome a = Evaluated(direct, text);
                            const exprtest::Outcome b =
                                Evaluated(general, "(" + left + " + '') " + op + " (" + right + " + '')");
                            const std::string where = text + " on record " + std::to_string(record) +
                                                      (caseInsensitive ? ", case ignored" : "") +
                                                      (partial ? ", partial" : "");
                            EXPECT_EQ(a.error, b.error) << where;
                            EXPECT_EQ(a.type, b.type) << where;
                            EXPECT_TRUE(a.value == b.value) << where << ": " << a << " against " << b;
                        }
                    }
                }
            }
        }
    }
}

TEST_F(ExprTable, TableFunctions) {
    HostTable t(name_, "", false, true);
    TdvExpUserLink* link = TableUserLink(t);
    Check(Case{"RECNO()", 4, 0.0}, Evaluated("RECNO()", link));  // nothing read yet
    Check(Case{"BOF()", 8, true}, Evaluated("BOF()", link));
    struct Row {
        int32_t record;
        Case c;
    };
    const Row rows[] = {
        {2, {"RECNO()", 4, 2.0}},
        {2, {"DELETED()", 8, true}},
        {1, {"DELETED()", 8, false}},
        {1, {"EOF()", 8, false}},
        {1, {"TYPE('last')", 3, "C"}},
        {1, {"TYPE('SALARY')", 3, "N"}},
        {1, {"TYPE('HIRED') + TYPE('ACTIVE') + TYPE('NOTES')", 3, "DLM"}},
        {1, {"FIELDNO('LAST')", 4, 2.0}},
        {1, {"FIELDNO('notes')", 4, 8.0}},
        {1, {"FIELDNO('NOPE')", 4, 0.0}},
        {1, {"LEN('NAME')", 4, 4.0}},  // the library's LEN is found first
        {1, Fails("TYPE(1)", "Text needed for Argument 1 of TYPE")},
    };
    for (const Row& r : rows) {
        t.GetRecord(r.record);
        Check(r.c, Evaluated(r.c.text, link));
    }
    t.GetRecord(recreq::kLast);
    t.GetRecord(recreq::kNext);
    Check(Case{"EOF()", 8, true}, Evaluated("EOF()", link));

    TdvExpHandler handler(link, false, "TYPE('NOPE')");
    TdvExpValue value;
    try {
        handler.Evaluate(value);
        ADD_FAILURE() << "TYPE of an unknown field must fail";
    } catch (const EOrdaneError& e) {
        EXPECT_EQ(e.Code(), errcode::kBadFieldName);
    }
}

TEST_F(ExprTable, HostFunctionsThroughTheHook) {
    HostTable t(name_, "", false, true);
    TdvExpUserLink* link = TableUserLink(t);
    t.GetRecord(1);
    const Case cases[] = {
        {"TWICE(21)", 4, 42.0},
        {"twice(SALARY) / 2", 4, 60000.0},
        {"GREET() + '!'", 3, "hi!"},
        {"YES()", 8, true},
        {"TODAY2()", 6, kMarch15},
        {"BROKEN()", 1, Variant()},
        {"WEIRD()", 1, Variant()},
        Fails("NOPE()", "There is no function for NOPE"),
        Fails("RECNO", "There is no function for RECNO"),  // functions need their parentheses
    };
    for (const Case& c : cases) Check(c, Evaluated(c.text, link));

    // A host function joins the link once and is found there afterwards.
    const int before = link->Functions().Count();
    const int findsBefore = t.finds;
    Evaluated("TWICE(1) + TWICE(2)", link);
    EXPECT_EQ(link->Functions().Count(), before);
    EXPECT_EQ(t.finds, findsBefore);

    // The table's own hook answers -1 to everything.
    DVO_dBaseFld plain(name_, "", false, true);
    Check(Fails("TWICE(1)", "There is no function for TWICE"), Evaluated("TWICE(1)", TableUserLink(plain)));
}

TEST_F(ExprTable, KeysFiltersAndNames) {
    DVO_dBaseFld t(name_, "", false, true);
    TdvExpUserLink* link = TableUserLink(t);
    TdvExpHandler key(link, false, "UPPER(LAST) + FIRST");
    EXPECT_EQ(key.CollectNames(lkTableField), "LAST;FIRST;");
    EXPECT_EQ(key.CollectNames(lkUserVariable), "");
    EXPECT_EQ(key.OperandCount(), 3);
    TdvExpHandler filter(link, false, "(SALARY > 50000) .AND. (STATE = 'CA') .AND. (!DELETED())");
    EXPECT_EQ(filter.CollectNames(lkTableField), "SALARY;STATE;");
    EXPECT_EQ(filter.AsText(), "(SALARY>50000).AND.(STATE=\"CA\").AND.(.NOT.DELETED())");

    std::string keys, passed;
    TdvVariant k;
    TdvExpValue v;
    for (int32_t r = 1; r <= t.RecordCount(); ++r) {
        t.GetRecord(r);
        key.EvaluateToKey(k);
        keys += k.AsText() + "|";
        filter.Evaluate(v);
        if (v.AsBoolean()) passed += std::to_string(r);
    }
    EXPECT_EQ(keys, "SMITH               John           |JONES               Ann            |"
                    "O'BRIEN             Al             |");
    EXPECT_EQ(passed, "13");

    TdvExpHandler dateKey(link, false, "HIRED");
    t.GetRecord(2);
    dateKey.EvaluateToKey(k);
    EXPECT_EQ(k.Kind(), vkDate);
    EXPECT_EQ(k.AsDate(), 0);
}

// UPPER, LOWER and comparisons ignoring case follow the code page of the expression's table: the same letters
// lie on other bytes in each page, and a letter whose partner the page lacks stays as it is.
TEST_F(ExprTable, CaseFollowsTheTablesCodePage) {
    struct PageCase {
        int page;
        std::string lower, upper;
    };
    // ä/Ä, é/É, ø/Ø (not in 437), then ß, which has no capital, and a letter without its partner in the page:
    // à in 437 (no À), ÿ in 850 (no Ÿ).
    const PageCase cases[] = {
        {437, "\x84\x82\xE1\x85", "\x8E\x90\xE1\x85"},
        {850, "\x84\x82\x9B\xE1\x98", "\x8E\x90\x9D\xE1\x98"},
        {1252, "\xE4\xE9\xF8\xDF", "\xC4\xC9\xD8\xDF"},
    };
    DVO_dBaseFld t(name_, "", false, true);
    TdvExpUserLink* link = TableUserLink(t);
    t.GetRecord(1);
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page);
        t.SetCodePage(c.page);
        for (const std::string& stored : {c.lower, c.upper}) {
            t.FieldPutN("NAME", stored);
            Check({"TRIM(UPPER(NAME))", 3, Variant(c.upper)}, Evaluated("TRIM(UPPER(NAME))", link));
            Check({"TRIM(LOWER(NAME))", 3, Variant(c.lower)}, Evaluated("TRIM(LOWER(NAME))", link));
            for (const char* pattern : {"NAME = \"%s\"", "NAME = \"%s*\""}) {
                TdvExpHandler ignoringCase(link);
                ignoringCase.SetCaseInsensitive(true);
                std::string text = pattern;
                text.replace(text.find("%s"), 2, stored == c.lower ? c.upper : c.lower);
                Check({text, 8, Variant(true)}, Evaluated(ignoringCase, text));
            }
        }
    }
    // Without a table, case stays that of the program's ANSI page.
    Check({"UPPER(CHR(132))", 3, Variant(std::string("\x84"))}, Evaluated("UPPER(CHR(132))"));
}

// Text of an OEM table collates by the characters its bytes stand for: u with diaeresis lies on another byte in
// each page, and sorts after t and before v in all of them.
TEST_F(ExprTable, OrderFollowsTheTablesCodePage) {
    DVO_dBaseFld t(name_, "", false, true);
    TdvExpUserLink* link = TableUserLink(t);
    t.GetRecord(1);
    for (const auto& [page, u] : {std::pair{437, "\x81"}, {850, "\x81"}, {1252, "\xFC"}}) {
        SCOPED_TRACE(page);
        t.SetCodePage(page);
        t.FieldPutN("NAME", std::string(u) + "ber");
        for (const char* text : {"(NAME > \"t\") .AND. (NAME < \"v\")", "BETWEEN(NAME, \"tz\", \"uc\")"})
            Check({text, 8, Variant(true)}, Evaluated(text, link));
    }
}

TEST_F(ExprTable, BinaryNumbersAndDateTimesAreNumbers) {
    // An integer field's value is a number (an index on it must order by it), not its raw bytes cut at the first
    // zero; a date-time is its Julian day with the time of day as the fraction.
    const std::string name = dir_.File("vfp.dbf");
    CreateTable(name, 0x30, {{"COUNT", 'I'}, {"NAME", 'C', 4}, {"STAMPOFTHE", 'T'}});
    {
        DVO_dBaseFld t(name, "", true, false);
        t.BlankRecord();
        t.NumberPutN("COUNT", 7);
        t.FieldPutN("NAME", "ab");
        t.NumberPutN("STAMPOFTHE", (2458851.0L - DVO_dBaseFld::kDateTimeEpoch) * DVO_dBaseFld::kMsPerDay +
                                       DVO_dBaseFld::kMsPerDay / 4);  // 2020-01-02 06:00
        t.AppendRecord();
    }
    DVO_dBaseFld t(name, "", false, true);
    t.GetRecord(1);
    TdvExpUserLink* link = TableUserLink(t);
    const Case cases[] = {
        {"COUNT", 4, 7.0},
        // A name longer than a field name holds finds the field by its first 10 characters (the long names a
        // database container gives its fields); a name that differs within them does not.
        {"STAMPOFTHEDAY = STAMPOFTHE", 8, true},
        Fails("STAMPOFTHXDAY", "There is no function for STAMPOFTHXDAY"),
        {"COUNT * 2 + 256", 4, 270.0},
        {"STAMPOFTHE", 7, 2458851.25},
        {"STAMPOFTHE > 2458851", 8, true},
        {"TTOS(STAMPOFTHE)", 3, "20200102060000"},
        {"YEAR(STAMPOFTHE) * 10000 + MONTH(STAMPOFTHE) * 100 + DAY(STAMPOFTHE)", 4, 20200102.0},
        {"-COUNT", 4, -7.0},
        Fails("STAMPOFTHE = NAME", "The two sides of an operation do not match"),
    };
    for (const Case& c : cases) Check(c, Evaluated(c.text, link));
}

TEST_F(ExprTable, LinkListsAndTheSeam) {
    DVO_dBaseFld t(name_, "", false, true);
    TdvDBFExpUserLink* link = TableUserLink(t);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Table(), &t);
    const char* functions[] = {"RECNO", "DELETED", "BOF", "EOF", "TYPE", "LEN", "FIELDNO"};
    ASSERT_EQ(link->Functions().Count(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(link->Functions().Name(i), functions[i]);
    ASSERT_EQ(link->FieldVars().Count(), 8);
    EXPECT_EQ(link->FieldVars().Name(7), "NOTES");
    EXPECT_EQ(link->FieldVars().Name(8), "");
    EXPECT_EQ(link->FieldVars().Item(8), nullptr);
    EXPECT_EQ(link->FieldVars().Item(0)->LinkKind(), lkTableField);
    EXPECT_EQ(link->FieldVars().Item(0)->Length(), 10);
    EXPECT_EQ(link->FindFieldVar("A.LAST"), link->FieldVars().Item(1));
    EXPECT_EQ(link->FindFieldVar("A.B.LAST"), nullptr);  // one qualifier only
    EXPECT_EQ(link->FindFieldVar("last"), nullptr);      // names arrive upper-cased
    EXPECT_FALSE(link->AddFunction(nullptr));
    EXPECT_FALSE(link->AddFieldVar(nullptr));
    EXPECT_THROW(link->AddTableFunction("NOSUCH"), EOrdaneExpression);
    EXPECT_THROW(link->AddFieldVariable(9), EOrdaneError);

    // Without an installed factory a table has no link; the handler then knows no names.
    SetExpressionLinkFactory(nullptr);
    DVO_dBaseFld bare(name_, "", false, true);
    StartExpressionEngine();
    EXPECT_EQ(TableUserLink(bare), nullptr);
    Check(Fails("NAME", "There is no function for NAME"), Evaluated("NAME", TableUserLink(bare)));
}

}  // namespace

// A null field (_NullFlags bit set) is the null value: functions of it and arithmetic with it are null, a
// comparison with it is false.
TEST(ExprNulls, ANullFieldIsNullThroughFunctionsAndOperatorsAndComparesFalse) {
    if (!FixturesAvailable()) GTEST_SKIP() << "no fixtures";
    StartExpressionEngine();
    DVO_dBaseFld t(FixturePath("real/xsharp/vfp-northwind/orders.dbf"), "", false, false);
    TdvExpUserLink* link = TableUserLink(t);
    ASSERT_NE(link, nullptr);
    const int32_t region = t.FieldNumber("SHIPREGION");
    int32_t r = 1;
    for (t.GetRecord(r); !t.FieldIsNull(region); t.GetRecord(++r)) ASSERT_LT(r, t.RecordCount());
    const Case cases[] = {
        {"SHIPREGION", exptype::kText, Variant()},
        {"UPPER(SHIPREGION)", exptype::kText, Variant()},
        {"TRIM(SHIPREGION) + 'x'", exptype::kText, Variant()},
        {"LEN(SHIPREGION)", exptype::kNumber, Variant()},
        {"SHIPREGION = 'WA'", exptype::kBoolean, false},
        {"SHIPREGION <> 'WA'", exptype::kBoolean, false},
        {"UPPER(SHIPREGION) = ''", exptype::kBoolean, false},
        {"(SHIPREGION = 'WA') .OR. (SHIPCOUNTR = SHIPCOUNTR)", exptype::kBoolean, true},
        {"UPPER(SHIPCOUNTR) = UPPER(SHIPCOUNTR)", exptype::kBoolean, true},
    };
    for (const Case& c : cases) Check(c, Evaluated(c.text, link));
}
