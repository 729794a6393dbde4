// The data-set adaptor over real table files: the launcher's own configuration end to end, the buffer and
// bookmark layout, field values by type, deleted records, editing under record locks, and two processes sharing
// one table.
#include "engine/cursor/ordane_data_set.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data_set_fixture.h"
#include "engine/cursor/database_aliases.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tag.h"
#include "engine/storage/errors.h"
#include "framework/data/data_source.h"
#include "framework/data/field.h"
#include "process.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

// --- the launcher's configuration -----------------------------------------------------------------------------

class LauncherTable : public ::testing::Test {
protected:
    // The table name is lowercase with a .dbf extension, the three titles are stored out of
    // alphabetical order, and TITLE.NDX indexes them.
    void SetUp() override {
        MakeTable(dir.File("file0feed.dbf"), 0x03, {{"TITLE", 'C', 55}, {"EXENAME", 'C', 55}},
                  {{{"TITLE", "Starfield"}, {"EXENAME", "stars.scr"}},
                   {{"TITLE", "Aquarium"}, {"EXENAME", "fish.scr"}},
                   {{"TITLE", "Mystify"}, {"EXENAME", "mystify.scr"}}});
        MakeNdx(dir.File("file0feed.dbf"), dir.File("TITLE.NDX"), "TITLE");
    }

    // Configured as the main window stores it: persistent fields, shared, read-only, TITLE without order.
    void Configure(TOrdaneDataSet& ds, int titleSize = 55) {
        // The settings are applied between BeginLoading and EndLoading as loaded settings, and the
        // two persistent fields are made after, so Open checks them against the table; titleSize
        // lets a test declare a size the table does not have.
        ds.BeginLoading();
        ds.SetDatabaseName("Default Directory");
        ds.SetTableName("file0feed.dbf");
        ds.SetReadOnly(true);
        ds.IndexFiles().Add("TITLE");
        ds.EndLoading();
        title = std::make_unique<TStringField>(titleSize);
        title->SetFieldName("TITLE");
        title->SetDataSet(&ds);
        exename = std::make_unique<TStringField>(55);
        exename->SetFieldName("EXENAME");
        exename->SetDataSet(&ds);
    }

    TempDir dir;
    // The "Default Directory" name resolves through this variable, so the test table folder is
    // what the data set opens.
    ScopedEnv programDir{"VELMORA_PROGRAM_DIR", dir.Path()};
    std::unique_ptr<TStringField> title, exename;
};

TEST_F(LauncherTable, OpensInPhysicalOrderKeepsTheIndexAndRefusesEdits) {
    TOrdaneDataSet ds;
    Configure(ds);
    TDataSource source;
    std::string exeFile;
    // The handler runs on each move, so exeFile always holds EXENAME of the current record.
    source.OnDataChange = [&](TDataSource&, TField*) { exeFile = ds.FieldByName("EXENAME").AsString(); };
    source.SetDataSet(&ds);
    ds.Open();

    // The resolved table directory ends with a slash added to the folder.
    EXPECT_EQ(ds.TableDirectory(), dir.Path() + "/");
    // The index file is open but no tag is selected, so titles come in stored order.
    EXPECT_EQ(Column(ds, "TITLE"), (std::vector<std::string>{"Starfield", "Aquarium", "Mystify"}));
    ds.First();
    EXPECT_EQ(exeFile, "stars.scr");
    ds.Next();
    EXPECT_EQ(exeFile, "fish.scr");
    EXPECT_EQ(ds.RecNo(), 2);
    ASSERT_NE(ds.Handler(), nullptr);
    // One index file open with no master tag; the handler reads ahead and opens the table shared,
    // and without a tag the data set is sequenced.
    EXPECT_EQ(ds.Handler()->IndexFileCount(), 1);
    EXPECT_EQ(ds.Handler()->MasterTag(), nullptr);
    EXPECT_TRUE(ds.Handler()->ReadAheadOn());
    EXPECT_TRUE(ds.Handler()->IsShared());
    ASSERT_EQ(ds.IndexDefs().Count(), 1);
    EXPECT_EQ(ds.IndexDefs()[0].fields, "TITLE");
    EXPECT_TRUE(ds.IsSequenced());

    // A read-only data set refuses both Edit and Append with DataSetReadOnly and stays in browse.
    EXPECT_FALSE(ds.CanModify());
    EXPECT_EQ(Message([&] { ds.Edit(); }), dbmsg::DataSetReadOnly);
    EXPECT_EQ(Message([&] { ds.Append(); }), dbmsg::DataSetReadOnly);
    EXPECT_EQ(ds.State(), dsBrowse);
    ds.Close();
}

TEST_F(LauncherTable, TheIndexFollowsWritesMadeInPhysicalOrder) {
    {
        // This writer is not read-only and lists the same index file without selecting a tag.
        TOrdaneDataSet writer;
        writer.SetDatabaseName("Default Directory");
        writer.SetTableName("file0feed");
        writer.IndexFiles().Add("TITLE");
        writer.Open();
        // The name given without an extension is completed to .DBF and the completed name is kept.
        EXPECT_EQ(writer.TableName(), "file0feed.DBF");  // the completed name is kept
        writer.Append();
        writer.FieldByName("TITLE").SetAsString("Beziers");
        writer.Post();
        writer.First();
        writer.Edit();
        writer.FieldByName("TITLE").SetAsString("Zebra");
        writer.Post();
        // The appended record comes last in stored order and the edited first record keeps its
        // place.
        EXPECT_EQ(Column(writer, "TITLE"), (std::vector<std::string>{"Zebra", "Aquarium", "Mystify", "Beziers"}));
    }
    TOrdaneDataSet ordered;
    Configure(ordered);
    // The second data set's tag order shows that TITLE.NDX took in both the appended and the
    // edited title although the writer had no tag selected.
    ordered.SetIndexName("TITLE");
    ordered.Open();
    EXPECT_EQ(Column(ordered, "TITLE"), (std::vector<std::string>{"Aquarium", "Beziers", "Mystify", "Zebra"}));
    EXPECT_FALSE(ordered.IsSequenced());
    // An empty index name returns to stored order on the same open data set.
    ordered.SetIndexName("");
    EXPECT_EQ(Column(ordered, "TITLE"), (std::vector<std::string>{"Zebra", "Aquarium", "Mystify", "Beziers"}));
}

TEST_F(LauncherTable, ReportsMissingFilesAndMismatchedFieldsWithTheirMessages) {
    {
        TOrdaneDataSet ds;
        Configure(ds, 50);
        // TITLE is declared 50 long but stored as 55, so Open fails naming both sizes, and the
        // data set stays inactive with no handler.
        EXPECT_EQ(Message([&] { ds.Open(); }), "Size mismatch for field 'TITLE', expecting: 50 actual: 55");
        EXPECT_FALSE(ds.Active());
        EXPECT_EQ(ds.Handler(), nullptr);
    }
    std::remove(dir.File("TITLE.NDX").c_str());
    {
        TOrdaneDataSet ds;
        Configure(ds);
        // With the index file gone Open fails naming its full path.
        EXPECT_EQ(Message([&] { ds.Open(); }), "Cannot find file " + dir.Path() + "/TITLE.NDX");
        EXPECT_FALSE(ds.Active());
    }
    std::remove(dir.File("file0feed.dbf").c_str());
    {
        TOrdaneDataSet ds;
        Configure(ds);
        // With the table gone too the message names the table's path.
        EXPECT_EQ(Message([&] { ds.Open(); }), "Cannot find file " + dir.Path() + "/file0feed.dbf");
    }
    TOrdaneDataSet unnamed;
    // A data set with no table name fails at Open, and asking a closed data set for RecordCount or
    // RecNo raises DataSetClosed.
    EXPECT_EQ(Message([&] { unnamed.Open(); }), "Table name missing");
    EXPECT_EQ(Message([&] { unnamed.RecordCount(); }), dbmsg::DataSetClosed);
    EXPECT_EQ(Message([&] { unnamed.RecNo(); }), dbmsg::DataSetClosed);
}

// --- field values ---------------------------------------------------------------------------------------------

TEST(DataSetFields, TypesFollowLengthAndDecimalsAndDatesReadStrictly) {
    TempDir dir;
    // Numeric width picks the integer type: 4 digits gives ftSmallint, 5 gives ftInteger, and
    // PRICE with 2 decimals gives ftFloat.
    MakeTable(dir.File("T.DBF"), 0x03,
              {{"NAME", 'C', 10}, {"SMALL", 'N', 4}, {"WIDE", 'N', 5}, {"PRICE", 'N', 8, 2}, {"DAY", 'D', 8},
               {"OK", 'L', 1}},
              {{{"NAME", "  "}, {"SMALL", "12"}, {"WIDE", "-1234"}, {"PRICE", "3.25"}, {"DAY", "20240229"}, {"OK", "T"}},
               {{"DAY", "        "}},
               {{"DAY", "00000000"}},
               {{"DAY", "20241301"}},
               {{"DAY", "2024x101"}}});
    auto ds = DataSetOn(dir.Path(), "T");
    ds->Open();
    EXPECT_EQ(ds->FieldByName("SMALL").DataType(), ftSmallint);
    EXPECT_EQ(ds->FieldByName("WIDE").DataType(), ftInteger);
    EXPECT_EQ(ds->FieldByName("PRICE").DataType(), ftFloat);
    EXPECT_EQ(ds->FieldByName("DAY").DataType(), ftDate);
    EXPECT_EQ(ds->FieldByName("OK").DataType(), ftBoolean);
    EXPECT_EQ(ds->FieldByName("NAME").Size(), 10);

    // A character field of only blanks reads as null.
    EXPECT_TRUE(ds->FieldByName("NAME").IsNull());  // blanks only: no value
    EXPECT_EQ(ds->FieldByName("SMALL").AsInteger(), 12);
    EXPECT_EQ(ds->FieldByName("WIDE").AsInteger(), -1234);
    EXPECT_DOUBLE_EQ(ds->FieldByName("PRICE").AsFloat(), 3.25);
    // The stored date 20240229, a leap day, is shown as month/day/year without leading zeros.
    EXPECT_EQ(ds->FieldByName("DAY").AsString(), "2/29/2024");
    EXPECT_TRUE(ds->FieldByName("OK").AsBoolean());
    // Records 2 to 5 hold a blank, all-zero, month 13 and non-digit date, each read as null; their
    // blank SMALL reads as 0, not null.
    for (int record = 2; record <= 5; ++record) {
        ds->Next();
        EXPECT_TRUE(ds->FieldByName("DAY").IsNull()) << "record " << record;
        EXPECT_FALSE(ds->FieldByName("SMALL").IsNull());  // a blank number reads as 0
        EXPECT_EQ(ds->FieldByName("SMALL").AsInteger(), 0);
    }

    ds->First();
    ds->Edit();
    // Clear on a date stores eight blanks, SMALL is right-aligned in its four places as " -99",
    // PRICE fills eight places with two decimals as " 1234.50", and false is stored as "F".
    ds->FieldByName("DAY").Clear();
    ds->FieldByName("SMALL").SetAsInteger(-99);
    ds->FieldByName("PRICE").SetAsFloat(1234.5);
    ds->FieldByName("OK").SetAsBoolean(false);
    ds->Post();
    ds->Handler()->GetRecord(1);
    EXPECT_EQ(ds->Handler()->FieldGetN("DAY"), "        ");
    EXPECT_EQ(ds->Handler()->FieldGetN("SMALL"), " -99");
    EXPECT_EQ(ds->Handler()->FieldGetN("PRICE"), " 1234.50");
    EXPECT_EQ(ds->Handler()->FieldGetN("OK"), "F");
    ds->Edit();
    // A month/day/year text is stored as YYYYMMDD, here 19991231.
    ds->FieldByName("DAY").SetAsString("12/31/1999");
    ds->Post();
    ds->Handler()->GetRecord(1);
    EXPECT_EQ(ds->Handler()->FieldGetN("DAY"), "19991231");
}

TEST(DataSetFields, OemTextReadsAsAnsiAndWritesBackTheSameBytes) {
    TempDir dir;
    MakeTable(dir.File("T.DBF"), 0x03, {{"NAME", 'C', 10}}, {{{"NAME", "M\x81ller"}}});
    auto ds = DataSetOn(dir.Path(), "T");
    ds->Open();
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "M\xFCller");
    ds->Edit();
    // Writing back the translated text unchanged stores the original OEM bytes, padded with spaces
    // to the field's 10 places.
    ds->FieldByName("NAME").SetAsString(ds->FieldByName("NAME").AsString());
    ds->Post();
    ds->Handler()->GetRecord(1);
    EXPECT_EQ(ds->Handler()->FieldGetN("NAME"), "M\x81ller    ");

    // With translation off the stored bytes come through as they are, and the handler's code page
    // is 1252.
    ds->SetTranslateASCII(false);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "M\x81ller");
    // Untranslated, the table holds ANSI text: its expressions follow that page.
    EXPECT_EQ(ds->Handler()->CodePage(), 1252);
    ds->SetTranslateASCII(true);
    EXPECT_EQ(ds->Handler()->CodePage(), 437);  // as the table's header says
    // A page the user names (a table whose mark names none held) is what its expressions follow.
    ds->SetTableCodePage(866);
    EXPECT_EQ(ds->Handler()->CodePage(), 866);
    EXPECT_THROW(ds->SetTableCodePage(874), EOrdaneError);
    EXPECT_EQ(ds->Handler()->CodePage(), 866);
    ds->SetTableCodePage(0);
    EXPECT_EQ(ds->Handler()->CodePage(), 437);
}

TEST(DataSetFields, ATableWhoseHeaderNamesAnAnsiPageIsNotTranslated) {
    TempDir dir;
    MakeTable(dir.File("T.DBF"), 0x03, {{"NAME", 'C', 10}}, {{{"NAME", "M\xFCller"}}});
    std::vector<uint8_t> bytes = ReadFileBytes(dir.File("T.DBF"));
    bytes[29] = 0x03;  // the writer's mark for the ANSI page
    WriteFileBytes(dir.File("T.DBF"), bytes);
    auto ds = DataSetOn(dir.Path(), "T");
    ds->Open();
    // Because the header names an ANSI page, translation is off and the stored bytes read back
    // unchanged.
    EXPECT_FALSE(ds->Translating());
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "M\xFCller");
}

// --- bookmarks, record numbers ---------------------------------------------------------------------------------

TEST(DataSetBookmarks, ElevenBytesInRecordNumberOrder) {
    TempDir dir;
    std::vector<RawRecord> rows;
    // Twelve records numbered 1 to 12 in N, so record n holds the value n.
    for (int i = 1; i <= 12; ++i) rows.push_back({{"N", std::to_string(i)}});
    MakeTable(dir.File("T.DBF"), 0x03, {{"N", 'N', 4}}, rows);
    auto ds = DataSetOn(dir.Path(), "T");
    ds->Open();
    ds->SetRecNo(9);
    const TBookmark nine = ds->GetBookmark();
    ds->Next();
    const TBookmark ten = ds->GetBookmark();
    ASSERT_EQ(nine.size(), 11u);
    // A bookmark is the record number right-aligned in ten characters plus a zero byte: record 9
    // gives nine spaces, '9' and '\0'.
    EXPECT_EQ(std::string(nine.data(), 11), std::string("         9\0", 11));
    EXPECT_EQ(ds->CompareBookmarks(nine, ten), -1);
    EXPECT_EQ(ds->CompareBookmarks(ten, nine), 1);
    EXPECT_EQ(ds->CompareBookmarks(ten, ten), 0);
    // An empty bookmark compares as lower than any other, in either argument order.
    EXPECT_EQ(ds->CompareBookmarks({}, ten), -1);
    EXPECT_EQ(ds->CompareBookmarks(ten, {}), 1);

    EXPECT_TRUE(ds->BookmarkValid(ten));
    TBookmark beyond(11, ' ');
    std::memcpy(beyond.data(), "        13", 10);
    beyond[10] = 0;
    // Record 13 lies beyond the 12 records and eleven 'x' bytes hold no number, so neither is
    // valid.
    EXPECT_FALSE(ds->BookmarkValid(beyond));
    TBookmark junk(11, 'x');
    EXPECT_FALSE(ds->BookmarkValid(junk));

    ds->GotoBookmark(nine);
    EXPECT_EQ(ds->RecNo(), 9);
    EXPECT_EQ(ds->FieldByName("N").AsInteger(), 9);
    // GotoBookmark raises for both invalid bookmarks with a message naming the table as T.DBF.
    EXPECT_EQ(Message([&] { ds->GotoBookmark(beyond); }), "Bookmark is invalid for table T.DBF");
    EXPECT_EQ(Message([&] { ds->GotoBookmark(junk); }), "Bookmark is invalid for table T.DBF");
}

// --- deleted records -----------------------------------------------------------------------------------------

class DeletedRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // DELTA and CHARLIE, records 1 and 3, are appended and then marked deleted; NAME.NDX
        // indexes all five names.
        MakeTable(dir.File("T.DBF"), 0x03, {{"NAME", 'C', 8}},
                  {{{"NAME", "DELTA"}, {"*", ""}},
                   {{"NAME", "ALPHA"}},
                   {{"NAME", "CHARLIE"}, {"*", ""}},
                   {{"NAME", "BRAVO"}},
                   {{"NAME", "ECHO"}}});
        MakeNdx(dir.File("T.DBF"), dir.File("NAME.NDX"), "NAME");
        ds = DataSetOn(dir.Path(), "T");
        ds->IndexFiles().Add("NAME");
        ds->Open();
    }
    TempDir dir;
    std::unique_ptr<TOrdaneDataSet> ds;
};

TEST_F(DeletedRecords, HiddenInEveryOrderWhileRecordCountStillCountsThem) {
    // Deleted records are hidden both in stored order and under the NAME tag.
    EXPECT_EQ(Column(*ds, "NAME"), (std::vector<std::string>{"ALPHA", "BRAVO", "ECHO"}));
    ds->SetIndexName("NAME");
    EXPECT_EQ(Column(*ds, "NAME"), (std::vector<std::string>{"ALPHA", "BRAVO", "ECHO"}));
    // RecordCount gives the record count of the table, 5, until ExactCount makes it count the 3
    // visible records; with deleted records shown both ways give 5.
    EXPECT_EQ(ds->RecordCount(), 5);
    ds->SetExactCount(true);
    EXPECT_EQ(ds->RecordCount(), 3);
    ds->SetUseDeleted(true);
    // The NAME tag is still selected, so the deleted records show in alphabetical order.
    EXPECT_EQ(Column(*ds, "NAME"), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"}));
    EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_F(DeletedRecords, DeletingTheLastVisibleRecordLeavesTheOneBeforeIt) {
    ds->Last();
    ASSERT_EQ(ds->FieldByName("NAME").AsString(), "ECHO");
    // ECHO is the last visible record, so after its delete the cursor goes back to BRAVO, record
    // 4, and Next finds Eof.
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "BRAVO");
    EXPECT_EQ(ds->RecNo(), 4);
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(Column(*ds, "NAME"), (std::vector<std::string>{"ALPHA", "BRAVO"}));

    // Recall brings a deleted record back where it stands; the cursor stays.
    ds->SetUseDeleted(true);
    // Deleted records must be shown for SetRecNo to reach CHARLIE.
    ds->SetRecNo(3);
    ASSERT_EQ(ds->FieldByName("NAME").AsString(), "CHARLIE");
    ds->Recall();
    EXPECT_EQ(ds->RecNo(), 3);
    ds->SetUseDeleted(false);
    // In stored order the recalled CHARLIE, record 3, shows again between records 2 and 4.
    EXPECT_EQ(Column(*ds, "NAME"), (std::vector<std::string>{"ALPHA", "CHARLIE", "BRAVO"}));
    // The index followed both writes.
    ds->SetIndexName("NAME");
    EXPECT_EQ(Column(*ds, "NAME"), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
}

TEST_F(DeletedRecords, ReadOnlyDeleteAndRecallFailWithTheirMessagesAndRestoreTheHandler) {
    ds->Close();
    // Closed before the changes so the table reopens read-only with deleted records shown.
    ds->SetReadOnly(true);
    ds->SetUseDeleted(true);
    ds->Open();
    ds->SetRecNo(1);
    uint8_t* own = ds->Handler()->RecordBuffer();
    // Recall on a read-only table fails with its own message, and the handler keeps its record
    // buffer and its useDeleted flag.
    EXPECT_EQ(Message([&] { ds->Recall(); }), "Cannot recall the record");
    EXPECT_EQ(ds->Handler()->RecordBuffer(), own);
    EXPECT_TRUE(ds->Handler()->useDeleted);
    ds->SetUseDeleted(false);
    ds->SetReadOnly(false);  // the table was opened read-only: it stays so
    EXPECT_TRUE(ds->ReadOnly());
    // useDeleted on the open handler follows SetUseDeleted at once.
    EXPECT_FALSE(ds->Handler()->useDeleted);
}

// --- editing --------------------------------------------------------------------------------------------------

TEST(DataSetEditing, OldValuesCancelAndInsertUnderTheRecordLock) {
    TempDir dir;
    MakeTable(dir.File("T.DBF"), 0x03, {{"NAME", 'C', 8}}, {{{"NAME", "ONE"}}, {{"NAME", "TWO"}}});
    auto ds = DataSetOn(dir.Path(), "T");
    ds->Open();
    ds->Next();
    ds->Edit();
    // Edit takes one record lock and Cancel releases it; until then OldValue holds the stored TWO
    // while the field shows the new text.
    EXPECT_EQ(ds->Handler()->LockCount(), 1);
    ds->FieldByName("NAME").SetAsString("ZWEI");
    EXPECT_EQ(ds->FieldByName("NAME").OldValue().AsString(), "TWO");
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "ZWEI");
    ds->Cancel();
    EXPECT_EQ(ds->Handler()->LockCount(), 0);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "TWO");

    // Insert holds no lock; Post appends the record as number 3, leaves the cursor on it and
    // returns to browse, where setting a field raises NotEditing.
    ds->Insert();
    EXPECT_EQ(ds->Handler()->LockCount(), 0);  // an insert holds no record lock, so its append is allowed
    ds->FieldByName("NAME").SetAsString("THREE");
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "THREE");
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(Message([&] { ds->FieldByName("NAME").SetAsString("X"); }), dbmsg::NotEditing);
}

TEST(DataSetEditing, TwoProcessesShareOneTable) {
    TempDir dir;
    const std::string table = dir.File("SHARED.DBF");
    MakeTable(table, 0x03, {{"NAME", 'C', 8}}, {{{"NAME", "ONE"}}, {{"NAME", "TWO"}}});
    // The child process and this test step through each other with Tell and Await: the child holds
    // the lock of record 1, then posts and releases it, then ends.
    ChildProcess other([&](ChildProcess& self) {
        auto ds = DataSetOn(dir.Path(), "SHARED");
        ds->Open();
        ds->Edit();
        ds->FieldByName("NAME").SetAsString("UNO");
        self.Tell();  // holding the lock of record 1
        self.Await();
        ds->Post();
        self.Tell();  // posted and unlocked
        self.Await();
        return 0;
    });
    auto ds = DataSetOn(dir.Path(), "SHARED");
    ds->Open();
    other.Await();
    // While the other process holds the lock Edit fails, the state stays browse and the old name
    // is shown.
    EXPECT_EQ(Message([&] { ds->Edit(); }), "Record is locked by another user");
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "ONE");
    other.Tell();
    other.Await();
    // Refresh rereads the record, so the name posted by the other process appears.
    ds->Refresh();
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "UNO");
    ds->Edit();  // the lock is free now
    ds->FieldByName("NAME").SetAsString("EINS");
    ds->Post();
    other.Tell();
    EXPECT_EQ(other.Wait(), 0);
}

// The other process changes CITY only after this one has read the record, so the copy held here is
// stale when Edit begins.
TEST(DataSetEditing, EditRereadsTheRecordAnotherProcessWrote) {
    TempDir dir;
    const std::string table = dir.File("SHARED.DBF");
    MakeTable(table, 0x03, {{"NAME", 'C', 8}, {"CITY", 'C', 8}}, {{{"NAME", "ONE"}, {"CITY", "ROME"}}});
    ChildProcess other([&](ChildProcess& self) {
        self.Await();
        auto ds = DataSetOn(dir.Path(), "SHARED");
        ds->Open();
        ds->Edit();
        ds->FieldByName("CITY").SetAsString("OSLO");
        ds->Post();
        self.Tell();
        return 0;
    });
    auto ds = DataSetOn(dir.Path(), "SHARED");
    ds->Open();
    ASSERT_EQ(ds->FieldByName("CITY").AsString(), "ROME");  // read before the other process writes
    other.Tell();
    other.Await();
    ds->Edit();
    ds->FieldByName("NAME").SetAsString("UNO");
    ds->Post();
    EXPECT_EQ(other.Wait(), 0);
    ds->Handler()->GetRecord(1);
    EXPECT_EQ(ds->Handler()->FieldGetN("NAME"), "UNO     ");
    // Edit reread the record before the change, so Post writes UNO and keeps the other process's
    // OSLO instead of writing ROME back.
    EXPECT_EQ(ds->Handler()->FieldGetN("CITY"), "OSLO    ");  // not overwritten by the stale copy
}

}  // namespace

// A nullable field of a table with _NullFlags: Clear makes it null, a blank text is a value, and both survive
// on disk.
TEST(DataSetNulls, ClearingANullableFieldSetsItsNullBitAndAValueClearsItOnDisk) {
    // The test needs a table fixture, and is skipped when none are present.
    if (!FixturesAvailable()) GTEST_SKIP() << "no fixtures";
    TempDir dir;
    dir.CopyFixture("real/xsharp/vfp-northwind/orders.dbf", "ORDERS.DBF");
    // Each check opens a new data set on the first record, so it reads what the previous data set
    // posted to the file.
    auto reopened = [&](const std::function<void(TOrdaneDataSet&)>& check) {
        auto ds = DataSetOn(dir.Path(), "ORDERS.DBF");
        ds->Open();
        ds->First();
        check(*ds);
    };
    {
        auto ds = DataSetOn(dir.Path(), "ORDERS.DBF");
        ds->Open();
        ds->First();
        ASSERT_FALSE(ds->FieldByName("SHIPPEDDAT").IsNull());
        ds->Edit();
        ds->FieldByName("SHIPPEDDAT").Clear();
        // An empty text on a nullable field stores a blank value, not null.
        ds->FieldByName("SHIPREGION").SetAsString("");
        ds->Post();
    }
    reopened([](TOrdaneDataSet& ds) {
        EXPECT_TRUE(ds.FieldByName("SHIPPEDDAT").IsNull());
        EXPECT_FALSE(ds.FieldByName("SHIPREGION").IsNull());  // blank, not null
        EXPECT_EQ(ds.FieldByName("SHIPREGION").AsString(), "");
        ds.Edit();
        ds.FieldByName("SHIPREGION").Clear();
        // Giving SHIPPEDDAT the text of ORDERDATE assigns it a value, so it is not null after the
        // reopen.
        ds.FieldByName("SHIPPEDDAT").SetAsString(ds.FieldByName("ORDERDATE").AsString());
        ds.Post();
    });
    reopened([](TOrdaneDataSet& ds) {
        EXPECT_TRUE(ds.FieldByName("SHIPREGION").IsNull());
        EXPECT_FALSE(ds.FieldByName("SHIPPEDDAT").IsNull());
        EXPECT_EQ(ds.FieldByName("SHIPPEDDAT").AsString(), ds.FieldByName("ORDERDATE").AsString());
    });
}
