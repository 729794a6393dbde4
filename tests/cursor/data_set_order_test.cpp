// Order, index files, filters, Locate, Lookup and master/detail of the data-set adaptor over real tables.
#include <gtest/gtest.h>

#include "data_set_fixture.h"
#include "engine/storage/errors.h"
#include "framework/data/data_source.h"
#include "framework/data/field.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

// Four people with a name stored using an OEM byte, and three NDX files over LAST, LAST+FIRST and
// UPPER(LAST); the data set is made but left closed so each test can set index files, filters or
// events before Open.
class PeopleTable : public ::testing::Test {
protected:
    void SetUp() override {
        MakeTable(dir.File("PEOPLE.DBF"), 0x03, {{"LAST", 'C', 10}, {"FIRST", 'C', 10}, {"CODE", 'N', 5}},
                  {{{"LAST", "SMITH"}, {"FIRST", "ANN"}, {"CODE", "3"}},
                   {{"LAST", "M\x81LLER"}, {"FIRST", "JO"}, {"CODE", "1"}},
                   {{"LAST", "ADAMS"}, {"FIRST", "BEN"}, {"CODE", "2"}},
                   {{"LAST", "JONES"}, {"FIRST", "CY"}, {"CODE", "4"}}});
        MakeNdx(dir.File("PEOPLE.DBF"), dir.File("LAST.NDX"), "LAST");
        MakeNdx(dir.File("PEOPLE.DBF"), dir.File("NAMES.NDX"), "LAST+FIRST");
        MakeNdx(dir.File("PEOPLE.DBF"), dir.File("UPLAST.NDX"), "UPPER(LAST)");
        ds = DataSetOn(dir.Path(), "PEOPLE");
    }
    TempDir dir;
    std::unique_ptr<TOrdaneDataSet> ds;
};

TEST_F(PeopleTable, IndexFilesOpenFromTheTableDirectoryAndDescribeTheirKeys) {
    // Between BeginLoading and EndLoading the list is taken as loaded settings and resolved at
    // Open: a bare name gets the table directory and .NDX, a name in another case still opens its
    // file, and the repeated LAST is skipped rather than raised, so three files open.
    ds->BeginLoading();
    ds->IndexFiles().Add("LAST");
    ds->IndexFiles().Add("names.ndx");
    ds->IndexFiles().Add(dir.File("UPLAST.NDX"));
    ds->IndexFiles().Add("LAST");  // a duplicate line at opening is skipped
    ds->EndLoading();
    ds->Open();
    EXPECT_EQ(ds->Handler()->IndexFileCount(), 3);
    ASSERT_EQ(ds->IndexDefs().Count(), 3);
    // A key on one plain field gives that field name and options 0, LAST+FIRST becomes the list
    // "LAST;FIRST", and a key with a function call is marked ixExpression and keeps its expression
    // text.
    EXPECT_EQ(ds->IndexDefs()[0].fields, "LAST");
    EXPECT_EQ(ds->IndexDefs()[0].options, 0u);
    EXPECT_EQ(ds->IndexDefs()[1].fields, "LAST;FIRST");
    EXPECT_EQ(ds->IndexDefs()[2].options, ixExpression);
    EXPECT_NE(ds->IndexDefs()[2].fields.find('('), std::string::npos);
    // Opening selects no tag, so the first record shown is record 1 in physical order.
    EXPECT_EQ(ds->FieldByName("LAST").AsString(), "SMITH");  // physical order

    ds->SetIndexName(ds->IndexDefs()[1].name);
    // Selecting the LAST+FIRST tag by its IndexDefs name orders the walk; the name stored with an
    // OEM byte comes back as ANSI text from AsString.
    EXPECT_EQ(Column(*ds, "LAST"), (std::vector<std::string>{"ADAMS", "JONES", "M\xFCLLER", "SMITH"}));
    // IsIndexField follows the selected tag, so FIRST counts through LAST+FIRST while CODE belongs
    // to no key.
    EXPECT_TRUE(ds->FieldByName("FIRST").IsIndexField());
    EXPECT_FALSE(ds->FieldByName("CODE").IsIndexField());
    // An unknown tag leaves order and name as they were.
    const std::string before = ds->IndexName();
    EXPECT_EQ(Message([&] { ds->SetIndexName("NOSUCH"); }), "Cannot find index tag NOSUCH");
    EXPECT_EQ(ds->IndexName(), before);
    EXPECT_EQ(Column(*ds, "LAST").front(), "ADAMS");

    // Later changes of the list: a second line for an open file is an error, an empty list is physical order.
    EXPECT_EQ(Message([&] { ds->IndexFiles().Add("LAST"); }), "Index file " + ds->TableDirectory() + "LAST.NDX already open");
    // Clearing the list closes every index file and drops the selected tag, which leaves physical
    // order.
    ds->IndexFiles().Clear();
    EXPECT_EQ(ds->IndexName(), "");
    EXPECT_EQ(ds->Handler()->IndexFileCount(), 0);
    // A missing file is also raised at once while open, naming the path with the table directory
    // and .NDX added.
    EXPECT_EQ(Message([&] { ds->IndexFiles().Add("MISSING"); }), "Cannot find file " + ds->TableDirectory() + "MISSING.NDX");
}

TEST_F(PeopleTable, AnIndexFileThatCannotBeOpenedIsReported) {
    // Filler bytes, 100 of them all 0xFF, that the index engine cannot open as an NDX file.
    WriteFileBytes(dir.File("BROKEN.NDX"), std::vector<uint8_t>(100, 0xFF));
    ds->IndexFiles().Add("BROKEN");  // closed data set: checked by a temporary opening, which fails quietly
    EXPECT_FALSE(ds->Active());
    // The failure only surfaces at Open, naming the full path, and the failed Open keeps no
    // handler.
    EXPECT_EQ(Message([&] { ds->Open(); }), "Error getting " + ds->TableDirectory() + "BROKEN.NDX");
    EXPECT_EQ(ds->Handler(), nullptr);
}

TEST_F(PeopleTable, FiltersExpressionsAndEventsTranslatedToTheTable) {
    // The filter text is written in ANSI yet matches the OEM bytes stored in the table, and the
    // trailing * makes it a prefix test.
    ds->SetFilterText("LAST = \"M\xFC*\"");
    ds->SetFiltered(true);
    ds->Open();
    EXPECT_EQ(Column(*ds, "LAST"), (std::vector<std::string>{"M\xFCLLER"}));
    // A filtered data set reports itself as not sequenced.
    EXPECT_FALSE(ds->IsSequenced());
    // While Filtered is on, new filter text takes effect for the next walk: every record with CODE
    // above 1.
    ds->SetFilterText("CODE > 1");
    EXPECT_EQ(Column(*ds, "LAST"), (std::vector<std::string>{"SMITH", "ADAMS", "JONES"}));
    // The event applies on top of the text filter, so a record must pass both; ADAMS passes CODE >
    // 1 but its FIRST is BEN, which the event rejects.
    ds->OnFilterRecord = [](TDataSet& d, bool& accept) { accept = d.FieldByName("FIRST").AsString() != "BEN"; };
    ds->First();
    EXPECT_EQ(Column(*ds, "LAST"), (std::vector<std::string>{"SMITH", "JONES"}));
    // With foCaseInsensitive the lowercase prefix matches SMITH; the event that rejects BEN is
    // still attached.
    ds->SetFilterOptions(foCaseInsensitive);
    ds->SetFilterText("LAST = \"s*\"");
    EXPECT_EQ(Column(*ds, "LAST"), (std::vector<std::string>{"SMITH"}));
    ds->SetFiltered(false);
    EXPECT_EQ(Column(*ds, "LAST").size(), 4u);
    ds->SetFiltered(true);
    // With Filtered on, text whose result is a number is refused as it is set, with the boolean
    // message.
    EXPECT_EQ(Message([&] { ds->SetFilterText("CODE + 1"); }), "Filter expression must return boolean result");
}

// A filter event may write a field in the filter state; the stored record, and what later walks show, stay as
// they are.
TEST_F(PeopleTable, AFilterEventsWriteChangesNoRecordShownLater) {
    ds->Open();
    const std::vector<std::string> stored = Column(*ds, "FIRST");
    ds->SetFilterText("CODE > 0");
    ds->OnFilterRecord = [](TDataSet& d, bool& accept) {
        d.FieldByName("FIRST").SetAsString("CHANGED");
        accept = true;
    };
    ds->SetFiltered(true);
    ds->First();
    ds->OnFilterRecord = nullptr;
    // The event is detached first, so this walk reads the stored values; the CHANGED text written
    // during filtering appears neither here nor after the filter is turned off.
    EXPECT_EQ(Column(*ds, "FIRST"), stored);
    ds->SetFiltered(false);
    EXPECT_EQ(Column(*ds, "FIRST"), stored);
}

// The event raises on every record, and Next reports the fetch-out-of-range message instead of the
// event's own text.
TEST_F(PeopleTable, AnErrorWhileFetchingIsAFailedFetch) {
    ds->Open();
    ds->SetFiltered(true);
    uint8_t* own = ds->Handler()->RecordBuffer();
    ds->OnFilterRecord = [](TDataSet&, bool&) { throw EOrdaneError("disk trouble", 100, 1101); };
    EXPECT_EQ(Message([&] { ds->Next(); }), "Record request beyond range of table");
    // The handler still points at its own record buffer after the failed fetch.
    EXPECT_EQ(ds->Handler()->RecordBuffer(), own);
    ds->OnFilterRecord = nullptr;
    // With the event removed all four records walk again, so the failed fetch left the data set
    // usable.
    EXPECT_EQ(Column(*ds, "LAST").size(), 4u);
}

TEST_F(PeopleTable, LocateMovesOnlyWhenFoundAndLookupNeverMoves) {
    ds->IndexFiles().Add("NAMES");
    ds->Open();
    // Starting from the last record shows that a failed Locate does not move: the cursor stays on
    // record 4, its field keeps JONES, and Next still hits Eof.
    ds->Last();
    ASSERT_EQ(ds->RecNo(), 4);
    EXPECT_FALSE(ds->Locate("LAST", Variant("NOBODY"), 0));
    EXPECT_EQ(ds->RecNo(), 4);
    EXPECT_EQ(ds->FieldByName("LAST").AsString(), "JONES");
    ds->Next();
    EXPECT_TRUE(ds->Eof());  // still the last record

    // The ANSI text finds the OEM record, by the tag and by a scan.
    EXPECT_TRUE(ds->Locate("LAST;FIRST", Variant(Variant::Array{"M\xFCLLER", "JO"}), 0));
    EXPECT_EQ(ds->RecNo(), 2);
    // loCaseInsensitive together with loPartialKey lets "ada" match ADAMS, record 3.
    EXPECT_TRUE(ds->Locate("LAST", Variant("ada"), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(ds->RecNo(), 3);

    // Several result fields come back as an array in the order named, here FIRST then CODE of
    // SMITH's record.
    const Variant found = ds->Lookup("LAST", Variant("SMITH"), "FIRST;CODE");
    ASSERT_TRUE(found.IsArray());
    EXPECT_EQ(found[0].AsString(), "ANN");
    EXPECT_EQ(found[1].AsNumber(), 3);
    EXPECT_TRUE(ds->Lookup("LAST", Variant("NOBODY"), "FIRST").IsNull());
    // A single result field comes back as a plain value, translated to ANSI; a key that matches
    // nothing gives null.
    EXPECT_EQ(ds->Lookup("FIRST", Variant("JO"), "LAST").AsString(), "M\xFCLLER");
    EXPECT_EQ(ds->RecNo(), 3);
    // None of the lookups moved the cursor, so Next steps from record 3 to record 4.
    ds->Next();
    EXPECT_EQ(ds->RecNo(), 4);
}

// --- master/detail --------------------------------------------------------------------------------------------

class Orders : public ::testing::Test {
protected:
    // Customers are stored out of key order with C002 first, and one CUSTNO holds an OEM byte;
    // ORDKEY orders the orders by CUSTNO+ORDERNO; the source watches the open master, while the
    // detail is left closed for each test to link.
    void SetUp() override {
        MakeTable(dir.File("CUST.DBF"), 0x03, {{"CUSTNO", 'C', 4}, {"NAME", 'C', 10}},
                  {{{"CUSTNO", "C002"}, {"NAME", "BETA"}}, {{"CUSTNO", "C001"}, {"NAME", "ALPHA"}},
                   {{"CUSTNO", "C003"}, {"NAME", "GAMMA"}}, {{"CUSTNO", "\x81X01"}, {"NAME", "UMLAUT"}}});
        MakeTable(dir.File("ORDERS.DBF"), 0x03, {{"CUSTNO", 'C', 4}, {"ORDERNO", 'C', 4}},
                  {{{"CUSTNO", "C001"}, {"ORDERNO", "O003"}}, {{"CUSTNO", "C002"}, {"ORDERNO", "O001"}},
                   {{"CUSTNO", "C001"}, {"ORDERNO", "O001"}}, {{"CUSTNO", "C003"}, {"ORDERNO", "O002"}},
                   {{"CUSTNO", "C001"}, {"ORDERNO", "O002"}}, {{"CUSTNO", "\x81X01"}, {"ORDERNO", "O009"}}});
        MakeNdx(dir.File("ORDERS.DBF"), dir.File("ORDKEY.NDX"), "CUSTNO+ORDERNO");
        master = DataSetOn(dir.Path(), "CUST");
        detail = DataSetOn(dir.Path(), "ORDERS");
        source.SetDataSet(master.get());
        master->Open();
    }
    TempDir dir;
    std::unique_ptr<TOrdaneDataSet> master, detail;
    TDataSource source;
};

// Linking CUSTNO through ORDKEY limits the detail to orders whose key starts with the master's
// current CUSTNO, listed in ORDERNO order within it.
TEST_F(Orders, TheDetailShowsOnlyTheMastersOrdersAndFollowsIt) {
    detail->IndexFiles().Add("ORDKEY");
    detail->SetIndexName("ORDKEY");
    detail->SetMasterFields("CUSTNO");
    detail->SetMasterSource(&source);
    detail->Open();
    EXPECT_EQ(Column(*detail, "ORDERNO"), (std::vector<std::string>{"O001"}));  // C002 is the first customer
    master->Next();
    // The master's second record is C001, whose three orders come back sorted although stored as
    // O003, O001, O002.
    EXPECT_EQ(Column(*detail, "ORDERNO"), (std::vector<std::string>{"O001", "O002", "O003"}));
    EXPECT_EQ(Column(*detail, "CUSTNO"), (std::vector<std::string>{"C001", "C001", "C001"}));
    master->Next();
    EXPECT_EQ(Column(*detail, "ORDERNO"), (std::vector<std::string>{"O002"}));
    // Disabling the source unlinks the detail, so it shows all six orders again.
    source.SetEnabled(false);  // the master goes away: every order again
    EXPECT_EQ(Column(*detail, "ORDERNO").size(), 6u);
    TDataSource back;
    back.SetDataSet(detail.get());
    // A master taking its own detail as master would form a loop, which is refused with
    // CircularDataLink.
    EXPECT_EQ(Message([&] { master->SetMasterSource(&back); }), dbmsg::CircularDataLink);
}

TEST_F(Orders, AMasterKeyWithOemTextMatchesOnEveryPath) {
    // The master's last customer has an OEM byte in CUSTNO, which AsString shows as ANSI text.
    master->Last();
    ASSERT_EQ(master->FieldByName("CUSTNO").AsString(), "\xFCX01");
    detail->IndexFiles().Add("ORDKEY");
    detail->SetIndexName("ORDKEY");
    detail->SetMasterFields("CUSTNO");
    detail->SetMasterSource(&source);
    detail->Open();
    const std::vector<std::string> mine{"O009"};
    EXPECT_EQ(Column(*detail, "ORDERNO"), mine);  // at opening
    detail->SetIndexName("ORDKEY");
    EXPECT_EQ(Column(*detail, "ORDERNO"), mine);  // after selecting the order again
    // Prior then Next moves the master off its record and back, so the detail has to set its range
    // again.
    master->Prior();
    master->Next();
    EXPECT_EQ(Column(*detail, "ORDERNO"), mine);  // after the master moved
}

TEST_F(Orders, LinkFailuresNameTheTable) {
    detail->SetMasterFields("CUSTNO");
    detail->SetMasterSource(&source);
    // A link with no index open for the detail fails at Open, naming the table with its completed
    // name.
    EXPECT_EQ(Message([&] { detail->Open(); }), "Master/Detail relation failed, no index open for ORDERS.DBF");
    MakeNdx(dir.File("ORDERS.DBF"), dir.File("ORDNO.NDX"), "ORDERNO");
    detail->IndexFiles().Add("ORDNO");
    detail->SetIndexName("ORDNO");
    // ORDNO keys on ORDERNO alone, so two master fields cannot match it and Open fails with the
    // field mismatch message.
    detail->SetMasterFields("CUSTNO;NAME");
    EXPECT_EQ(Message([&] { detail->Open(); }), "Master/Detail relation failed, field missmatch for ORDERS.DBF");
}

}  // namespace
