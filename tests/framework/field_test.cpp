// Field objects over the in-memory data set: text conversions per type, range and format errors, null
// handling, transliteration, memo contents through the blob stream, and the write guards.
#include <gtest/gtest.h>

#include <memory>

#include "memory_data_set.h"

using namespace velmora;

namespace {

// One column per field type. Only the string column uses its size (5 characters); the other types
// have fixed native sizes.
std::unique_ptr<MemoryDataSet> MakeAllTypes() {
    return std::make_unique<MemoryDataSet>(std::vector<MemoryDataSet::Column>{
        {"S", ftString, 5}, {"SI", ftSmallint, 0}, {"I", ftInteger, 0}, {"F", ftFloat, 0}, {"B", ftBoolean, 0},
        {"D", ftDate, 0}, {"DT", ftDateTime, 0}, {"M", ftMemo, 0}});
}

// Each test gets a fresh dataset in insert mode on an appended blank record, so every field starts
// null and can be written. The global format settings are reset first, because the date and number
// texts expected below depend on them.
struct Fields : ::testing::Test {
    std::unique_ptr<MemoryDataSet> ds = MakeAllTypes();
    void SetUp() override {
        FormatSettings() = TFormatSettings();
        ds->Open();
        ds->Append();
    }
    // FieldByName throws for an unknown name, so a mistyped name fails the test instead of
    // returning a null reference.
    TField& F(const char* name) { return ds->FieldByName(name); }
};

TEST_F(Fields, TextRoundTripsPerType) {
    struct Case {
        const char* field;
        const char* input;
        const char* text;
    };
    // The cases cover several kinds of input. Text longer than 5 characters is truncated, padded
    // numbers are trimmed, and "-2e3" comes back as plain "-2000". A prefix such as "Tr" is
    // accepted as a boolean. The two-digit year 49 resolves to 2049 under the default settings.
    const Case cases[] = {
        {"S", "abc", "abc"},          {"S", "abcdefg", "abcde"},  // cut to the field size
        {"SI", "-32768", "-32768"},   {"SI", " 42 ", "42"},        {"I", "2147483647", "2147483647"},
        {"F", "1.5", "1.5"},          {"F", "-2e3", "-2000"},      {"F", "0.1", "0.1"},
        {"B", "t", "True"},           {"B", "FALSE", "False"},     {"B", "Tr", "True"},
        {"D", "2/29/2024", "2/29/2024"}, {"D", "12/31/9999", "12/31/9999"}, {"D", "1/2/49", "1/2/2049"},
        {"DT", "1/2/2000 13:45:10", "1/2/2000 13:45:10"}, {"DT", "1/2/2000", "1/2/2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- '" + c.input + "'");
        // For these types AsString and DisplayText produce the same text. A non-empty input must
        // also leave the field non-null.
        F(c.field).SetAsString(c.input);
        EXPECT_EQ(F(c.field).AsString(), c.text);
        EXPECT_EQ(F(c.field).DisplayText(), c.text);
        EXPECT_FALSE(F(c.field).IsNull());
    }
    F("D").SetAsString("2/29/2024");
    // Dates are day counts with the time as a fraction of a day. For example, 0.75 of a day is 18
    // hours, which gives the 18:00:00 expected below.
    EXPECT_DOUBLE_EQ(F("D").AsDateTime(), 45351.0);
    F("DT").SetAsDateTime(45351.75);
    EXPECT_EQ(F("DT").AsString(), "2/29/2024 18:00:00");
    EXPECT_DOUBLE_EQ(F("DT").AsDateTime(), 45351.75);
    F("DT").SetAsDateTime(-1.25);  // before the origin the fraction still counts from midnight
    // Trace of -1.25: the whole part, day -1, gives 12/29/1899, and the magnitude of the fraction,
    // 0.25 of a day, gives 06:00.
    EXPECT_EQ(F("DT").AsString(), "12/29/1899 06:00:00");
}

TEST_F(Fields, BadTextIsRefusedWithTheFieldsMessage) {
    struct Case {
        const char* field;
        const char* input;
        const char* message;
    };
    // Range errors name both limits of the type. Parse errors quote the rejected text. Date errors
    // do not name the field.
    const Case cases[] = {
        {"SI", "40000", "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
        {"I", "2147483648", "2147483648 is not a valid value for field 'I'. The allowed range is -2147483648 to 2147483647"},
        {"I", "12a", "'12a' is not a valid integer value for field 'I'"},
        {"F", "1,5", "'1,5' is not a valid floating point value for field 'F'"},
        {"F", "nan", "'nan' is not a valid floating point value for field 'F'"},
        {"B", "maybe", "'maybe' is not a valid boolean value for field 'B'"},
        {"D", "2/30/2024", "'2/30/2024' is not a valid date"},
        {"D", "13/1/2024", "'13/1/2024' is not a valid date"},
        {"D", "1/1/10000", "'1/1/10000' is not a valid date"},
        {"DT", "1/2/2000 25:00", "'1/2/2000 25:00' is not a valid date and time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- '" + c.input + "'");
        // Clearing the field to null first lets the check below prove that a refused input wrote
        // nothing.
        F(c.field).SetAsString("");
        try {
            F(c.field).SetAsString(c.input);
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(F(c.field).IsNull());  // the old value stays
    }
    // 3e10 exceeds the 32-bit integer range. 1e12 days is beyond the last valid date.
    EXPECT_THROW(F("I").SetAsFloat(3e10), EDatabaseError);
    EXPECT_THROW(F("DT").SetAsDateTime(1e12), EDatabaseError);
    // The cast relies on the integer column having been created as a TIntegerField.
    TIntegerField& bounded = static_cast<TIntegerField&>(F("I"));
    bounded.SetMinValue(1);
    bounded.SetMaxValue(9);
    EXPECT_THROW(bounded.SetAsInteger(10), EDatabaseError);
    // 8.6 rounds to 9 rather than truncating to 8, and 9 is still inside the 1..9 bounds, so it is
    // accepted.
    bounded.SetAsFloat(8.6);
    EXPECT_EQ(bounded.AsInteger(), 9);
}

// A null integer reads as an empty string, as 0, and as a null variant. Only IsNull tells it apart
// from a stored zero.
TEST_F(Fields, NullsAndVariants) {
    EXPECT_TRUE(F("I").IsNull());
    EXPECT_EQ(F("I").AsString(), "");
    EXPECT_EQ(F("I").AsInteger(), 0);
    EXPECT_TRUE(F("I").AsVariant().IsNull());
    F("I").SetAsVariant(Variant(7));
    EXPECT_EQ(F("I").AsVariant(), Variant(7));
    F("B").SetAsVariant(Variant(true));
    EXPECT_EQ(F("B").AsVariant(), Variant(true));
    F("S").SetAsVariant(Variant("xy"));
    EXPECT_EQ(F("S").AsVariant(), Variant("xy"));
    F("I").SetAsVariant(Variant());
    EXPECT_TRUE(F("I").IsNull());
    F("S").SetAsString("12");
    // A string field converts its text on demand: "12" becomes an integer, while "x" raises an
    // error.
    EXPECT_EQ(F("S").AsInteger(), 12);
    F("S").SetAsString("x");
    EXPECT_THROW(F("S").AsInteger(), EDatabaseError);
    EXPECT_THROW(F("B").AsDateTime(), EDatabaseError);  // no such conversion
    ds->SetFields({"a", 1, 2});
    EXPECT_EQ(F("SI").AsInteger(), 1);
    EXPECT_THROW(ds->SetFields(Variant::Array(9, Variant(1))), EDatabaseError);
    // Several names separated by ";" return an array of their values in the order listed.
    EXPECT_EQ(ds->FieldValues("S;I"), Variant(Variant::Array{Variant("a"), Variant(2)}));
}

TEST_F(Fields, StringsPassThroughTranslate) {
    // Leaves the fixture's insert, turns translation on, and starts a fresh record under that
    // setting.
    ds->Cancel();
    ds->SetTranslate(true);
    ds->Append();
    F("S").SetAsString("Hello");
    ds->Post();
    // RawText reads column 0 of row 0 just past its null flag. That gives the Rot13 form written
    // by Translate when the record is posted.
    EXPECT_EQ(ds->RawText(0, 0), "Uryyb");  // stored in the table's form
    EXPECT_EQ(F("S").AsString(), "Hello");
    // With transliteration off, reads skip the back-translation and return the stored form.
    static_cast<TStringField&>(F("S")).SetTransliterate(false);
    EXPECT_EQ(F("S").AsString(), "Uryyb");
}

TEST_F(Fields, MemoContentsGoThroughTheBlobStream) {
    // The cast relies on the memo column being created as a TBlobField.
    TBlobField& memo = static_cast<TBlobField&>(F("M"));
    EXPECT_TRUE(memo.IsNull());
    // The display text is "(memo)" while the memo is empty and "(MEMO)" once it has content. The
    // contents are available through AsString and EditText.
    EXPECT_EQ(memo.DisplayText(), "(memo)");
    EXPECT_EQ(memo.BlobSize(), 0);
    memo.SetAsString("some text");
    EXPECT_TRUE(memo.Modified());
    EXPECT_EQ(memo.AsString(), "some text");
    EXPECT_EQ(memo.DisplayText(), "(MEMO)");
    EXPECT_EQ(memo.EditText(), "some text");
    // After the post, reading the text still returns the memo stored under the record's handle.
    ds->Post();
    EXPECT_EQ(memo.AsString(), "some text");
    TMemoryStream out;
    memo.SaveToStream(out);
    // 9 is the byte length of "some text".
    EXPECT_EQ(out.Size(), 9);
    EXPECT_THROW(memo.SetAsString("browse"), EDatabaseError);  // not editing
}

TEST_F(Fields, WritesAreGuarded) {
    // Cancelling returns the dataset to browse mode, where every field write must be refused.
    ds->Cancel();
    try {
        F("I").SetAsInteger(1);
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
    }
    ds->Append();
    // A read-only field is refused even in insert mode, and CanModify reports false for it.
    F("S").SetReadOnly(true);
    try {
        F("S").SetAsString("x");
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'S' cannot be modified");
    }
    EXPECT_FALSE(F("S").CanModify());
    EXPECT_TRUE(F("I").CanModify());

    // OnValidate sees the proposed value and can refuse it; the record keeps the old one.
    F("I").SetAsInteger(5);
    std::vector<int> seen;
    // The handler runs inside SetFieldData before the record buffer is changed. Throwing from it
    // leaves the previous value in place.
    F("I").OnValidate = [&](TField& f) {
        seen.push_back(f.AsInteger());
        if (f.AsInteger() < 0) throw EDatabaseError("negative");
    };
    F("I").SetAsInteger(6);
    EXPECT_THROW(F("I").SetAsInteger(-1), EDatabaseError);
    // 5 is missing because it was written before the handler was attached.
    EXPECT_EQ(seen, (std::vector<int>{6, -1}));
    EXPECT_EQ(F("I").AsInteger(), 6);

    // A required field that is null blocks the post. The dataset stays in insert mode so the
    // record can still be corrected.
    F("I").SetRequired(true);
    F("I").Clear();
    try {
        ds->Post();
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'I' must have a value");
    }
    EXPECT_EQ(ds->State(), dsInsert);

    // This field has no owning dataset, so reading its value raises an error that names the field.
    TIntegerField loose;
    loose.SetFieldName("X");
    try {
        (void)loose.AsInteger();
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'X' has no dataset");
    }
}

TEST_F(Fields, DisplayPropertiesAndValidCharacters) {
    EXPECT_EQ(F("S").DisplayWidth(), 5);
    // 11 is the width of the longest integer text, "-2147483648".
    EXPECT_EQ(F("I").DisplayWidth(), 11);
    EXPECT_EQ(F("I").Alignment(), taRightJustify);
    EXPECT_EQ(F("S").Alignment(), taLeftJustify);
    EXPECT_EQ(F("S").DisplayLabel(), "S");
    F("S").SetDisplayLabel("Title");
    EXPECT_EQ(F("S").DisplayLabel(), "Title");
    // SetIndex moves the field within the Fields list, so position 3 now holds S.
    F("S").SetIndex(3);
    EXPECT_EQ(F("S").Index(), 3);
    EXPECT_EQ(&ds->Fields()[3], &F("S"));
    // Integer fields accept only digits and signs. Float fields also accept '.' and 'e'. String
    // fields accept any character.
    for (char c : {'0', '9', '-', '+'}) EXPECT_TRUE(F("I").IsValidChar(c)) << c;
    for (char c : {'a', '.', ' '}) EXPECT_FALSE(F("I").IsValidChar(c)) << c;
    for (char c : {'.', 'e', '5'}) EXPECT_TRUE(F("F").IsValidChar(c)) << c;
    EXPECT_TRUE(F("S").IsValidChar('%'));
    // Indexing past the field count and FieldByName with an unknown name both throw, while
    // FindField returns nullptr.
    EXPECT_THROW(ds->Fields()[99], EDatabaseError);
    EXPECT_THROW(ds->FieldByName("NONE"), EDatabaseError);
    EXPECT_EQ(ds->FindField("none"), nullptr);
}

// Names are compared case-insensitively, so "TITLE" duplicates "Title". Field numbers are 1-based,
// while the index operator is 0-based: with one definition, [1] is out of range.
TEST(FieldDefs, NamesAreUniqueAndCaseInsensitive) {
    TFieldDefs defs(nullptr);
    defs.Add("Title", ftString, 55);
    EXPECT_THROW(defs.Add("TITLE", ftString, 10), EDatabaseError);
    EXPECT_THROW(defs.Add("", ftInteger), EDatabaseError);
    EXPECT_EQ(defs.Find("title").size, 55);
    EXPECT_EQ(defs.Find("title").fieldNo, 1);
    EXPECT_THROW(defs.Find("other"), EDatabaseError);
    EXPECT_THROW(defs[1], EDatabaseError);
}

}  // namespace
