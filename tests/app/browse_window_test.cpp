// The browse window on a copy of a peer-made dBase IV table with memos and an index the ordane tool builds: the
// grid's columns and the navigator, a value and a memo changed and posted (read back by ordane in another
// process, the index checked in step), a cancelled edit leaving every file byte for byte as it was, a record
// another process holds locked, a bad filter, deleted records shown and hidden, and read-only mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/browse_form.h"
#include "app/modules.h"
#include "app_support.h"
#include "grid/pk_inplace_edit.h"
#include "process.h"
#include "temp_dir.h"

namespace {

const std::string kOrdane = ORDANE_PATH;

std::string Ordane(const std::string& args, int* status = nullptr) {
    int ignored = -1;
    return RunCommand("'" + kOrdane + "' " + args + " 2>&1", status ? status : &ignored);
}

TpkNavButton* NavButton(TpkDBNavigator& navigator, TpkNavButtonStyle style) {
    for (int i = 0; i < navigator.Buttons().Count(); ++i)
        if (navigator.Buttons().Buttons(i).Style() == style) return &navigator.Buttons().Buttons(i);
    return nullptr;
}

// Clicks a navigator button as the message loop does: an error goes to the application's exception display.
void Click(TpkDBNavigator& navigator, TpkNavButtonStyle style) {
    TpkNavButton* button = NavButton(navigator, style);
    ASSERT_NE(button, nullptr);
    try {
        button->Click();
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
}

class BrowseWindow : public testing::Test {
protected:
    void SetUp() override {
        const std::string source = FixturePath("peer/xbase64/dbt4_memo");
        if (!std::filesystem::exists(source + "/MEMO4.DBF")) GTEST_SKIP() << "no peer fixtures at " << source;
        for (const char* file : {"MEMO4.DBF", "MEMO4.DBT"})
            std::filesystem::copy_file(source + "/" + file, dir.File(file));
        table = dir.File("MEMO4.DBF");
        int status = -1;
        const std::string out = Ordane("index '" + table + "' --create '" + dir.File("TITLE.NDX") + "' --key TITLE", &status);
        ASSERT_EQ(status, 0) << out;
    }
    std::unique_ptr<TBrowseForm> Open(TBrowseSettings settings = {}) {
        if (settings.table.empty()) settings = Settings("");
        auto form = std::make_unique<TBrowseForm>(Application, settings);
        form->ShowForm();
        Application->ProcessMessages();
        return form;
    }
    // The table with TITLE.NDX, ordered by tag (physical order for none).
    TBrowseSettings Settings(const std::string& tag) const {
        TBrowseSettings settings;
        settings.table = table;
        settings.indexFiles = {dir.File("TITLE.NDX")};
        settings.tag = tag;
        return settings;
    }
    std::vector<std::vector<uint8_t>> Files() {
        return {ReadFileBytes(table), ReadFileBytes(dir.File("MEMO4.DBT")), ReadFileBytes(dir.File("TITLE.NDX"))};
    }

    TModuleScope modules;
    TempDir dir;
    std::string table;
};

TEST_F(BrowseWindow, ShowsEveryFieldWithTheNavigatorAndTheStatus) {
    auto form = Open(Settings("TITLE"));
    ASSERT_TRUE(form->OpenError().empty()) << form->OpenError();
    EXPECT_EQ(form->Caption(), "MEMO4.DBF");
    TpkDBGrid& grid = *form->Grid();
    // Every field, titled by name, as wide as its size (at least its name).
    const std::vector<std::string> columns = {"ID\t5\tID", "TITLE\t24\tTITLE", "NOTES\t10\tNOTES", "FLAG\t5\tFLAG",
                                              "RATE\t9\tRATE"};
    ASSERT_EQ(grid.Selected().Count(), static_cast<int>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(grid.Selected()[static_cast<int>(i)], columns[i]);
    EXPECT_EQ(grid.ColumnCount(), 5);
    EXPECT_EQ(form->Navigator()->Buttons().VisibleCount(), 10);
    EXPECT_NE(form->StatusText().find(" of 9"), std::string::npos) << form->StatusText();
    EXPECT_NE(form->StatusText().find("order TITLE"), std::string::npos) << form->StatusText();
    EXPECT_TRUE(NavButton(*form->Navigator(), nbsEdit)->Enabled());
}

TEST_F(BrowseWindow, AValueAndAMemoPostedAreWhatAnotherProcessReadsAndTheIndexKeepsStep) {
    // The peer's memo file has an overlap of its own (a 505-byte memo runs into the next one's block): what verify
    // says of the files before, it says after, and the index is in step.
    const std::string verifyArgs = "verify '" + table + "' --index '" + dir.File("TITLE.NDX") + "'";
    const std::string verifiedBefore = Ordane(verifyArgs);
    auto form = Open();
    TOrdaneDataSet& t = form->Table();
    t.Edit();
    t.FieldByName("TITLE").SetAsString("Aardvark first");
    t.FieldByName("NOTES").SetAsString(std::string(900, 'm') + " end of the changed memo");
    ASSERT_TRUE(form->PostEdit()) << form->StatusLine()->Caption();
    int status = -1;
    const std::string dump = Ordane("dump '" + table + "' --index '" + dir.File("TITLE.NDX") + "' --tag TITLE --format csv", &status);
    ASSERT_EQ(status, 0) << dump;
    // First in the index's order, with the memo whole.
    const size_t header = dump.find('\n');
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(dump.find("Aardvark first"), dump.find(',', header) + 1) << dump;
    EXPECT_NE(dump.find(std::string(900, 'm') + " end of the changed memo"), std::string::npos) << dump;
    const std::string verified = Ordane(verifyArgs);
    EXPECT_EQ(verified, verifiedBefore);
    EXPECT_NE(verified.find("{\"tag\":\"TITLE\",\"keys\":9,\"ok\":true"), std::string::npos) << verified;
}

// Typed into the grid's in-place editor and a check box toggled with Space, then posted with the navigator.
TEST_F(BrowseWindow, InPlaceEditsThroughTheGridArePostedByTheNavigator) {
    auto form = Open();
    TpkDBGrid& grid = *form->Grid();
    grid.SetFocus();
    Application->ProcessMessages();
    auto goTo = [&](const std::string& field) {
        for (int i = 0; i < grid.ColumnCount(); ++i)
            if (grid.Columns(i).FieldName() == field) grid.SetCol(i + grid.IndicatorOffset());
        Application->ProcessMessages();
    };
    goTo("TITLE");
    grid.ShowEditor();
    auto* editor = dynamic_cast<TpkInplaceEdit*>(grid.InplaceEditor());
    ASSERT_NE(editor, nullptr);
    editor->SelectAll();
    for (char c : std::string("Typed here")) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, c);
    }
    EXPECT_EQ(editor->EditText(), "Typed here");
    TKey tab = VK_TAB;
    grid.KeyDown(tab, {});  // leaving the cell writes its text back
    goTo("FLAG");
    const bool flag = form->Table().FieldByName("FLAG").AsBoolean();
    char space = ' ';
    grid.KeyPress(space);
    EXPECT_EQ(form->Table().State(), dsEdit);
    Click(*form->Navigator(), nbsPost);
    EXPECT_EQ(form->Table().State(), dsBrowse) << form->StatusLine()->Caption();
    const std::string dump = Ordane("dump '" + table + "' --format csv");
    EXPECT_NE(dump.find(std::string("1,Typed here,,") + (flag ? "false" : "true")), std::string::npos) << dump;
}

TEST_F(BrowseWindow, CancelLeavesEveryFileByteForByteAsItWas) {
    auto form = Open();
    const auto before = Files();
    TOrdaneDataSet& t = form->Table();
    t.Edit();
    t.FieldByName("TITLE").SetAsString("Never posted");
    t.FieldByName("NOTES").SetAsString(std::string(3000, 'c'));  // more blocks than the memo had
    Click(*form->Navigator(), nbsCancel);
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(Files(), before);
    form.reset();
    EXPECT_EQ(Files(), before);
}

TEST_F(BrowseWindow, ARecordLockedByAnotherProcessIsRefusedClearlyAndNothingIsLost) {
    ChildProcess holder([this](ChildProcess& self) {
        auto ds = std::make_unique<TOrdaneDataSet>();
        ds->SetDatabaseName(dir.Path());
        ds->SetTableName("MEMO4.DBF");
        TStringList indexes;
        indexes.Add("TITLE.NDX");  // the lock convention places record locks by whether an index is open
        ds->SetIndexFiles(indexes);
        ds->Open();
        ds->Edit();  // locks the first record in physical order
        self.Tell();
        self.Await();
        ds->Cancel();
        ds->Close();
        return 0;
    });
    holder.Await();
    const auto before = Files();
    {
        auto form = Open(Settings(""));
        TOrdaneDataSet& t = form->Table();
        ASSERT_EQ(t.RecNo(), 1) << form->StatusText();
        Click(*form->Navigator(), nbsEdit);
        EXPECT_EQ(t.State(), dsBrowse);
        const std::string shown = form->StatusLine()->Caption();
        EXPECT_NE(shown.find("locked"), std::string::npos) << shown;
        // Another record is free to edit meanwhile.
        t.Next();
        t.Edit();
        t.FieldByName("TITLE").SetAsString("Second changed");
        EXPECT_TRUE(form->PostEdit()) << form->StatusLine()->Caption();
    }
    holder.Tell();
    EXPECT_EQ(holder.Wait(), 0);
    const auto after = Files();
    EXPECT_EQ(after[1], before[1]);  // the memo file untouched
    const std::string dump = Ordane("dump '" + table + "' --format csv");
    EXPECT_NE(dump.find("Second changed"), std::string::npos) << dump;
}

TEST_F(BrowseWindow, ABadFilterIsShownInTheStatusLineAndAGoodOneFilters) {
    auto form = Open();
    EXPECT_FALSE(form->ApplyFilter("TITLE = "));
    const std::string shown = form->StatusLine()->Caption();
    EXPECT_EQ(shown.rfind("Filter: ", 0), 0u) << shown;
    EXPECT_FALSE(form->Table().Filtered());
    EXPECT_EQ(form->Table().RecordCount(), 9);
    // Enter in the filter box applies what it holds.
    form->FilterBox()->SetText("ID > 100000");
    char enter = '\r';
    form->FilterBox()->KeyPress(enter);
    EXPECT_TRUE(form->Table().Filtered());
    EXPECT_TRUE(form->Table().IsEmpty());
    EXPECT_NE(form->StatusLine()->Caption().find("filter ID > 100000"), std::string::npos);
    ASSERT_TRUE(form->ApplyFilter(""));
    EXPECT_FALSE(form->Table().IsEmpty());
}

TEST_F(BrowseWindow, DeletedRecordsAreShownOrHiddenAndRecalled) {
    auto form = Open(Settings(""));
    TOrdaneDataSet& t = form->Table();
    const int first = t.RecNo();
    form->DeleteCurrent();
    EXPECT_NE(t.RecNo(), first);  // hidden: the cursor moved on
    form->SetShowDeleted(true);
    t.First();
    ASSERT_EQ(t.RecNo(), first);
    EXPECT_NE(form->StatusText().find(", deleted"), std::string::npos) << form->StatusText();
    form->RecallCurrent();
    EXPECT_EQ(form->StatusText().find(", deleted"), std::string::npos) << form->StatusText();
    int status = -1;
    Ordane("dump '" + table + "' --format csv", &status);
    EXPECT_EQ(status, 0);
}

// A FoxPro table of code page 850 with a structural CDX the tool adds: its tags are offered without naming the
// file, the text reads in its own page, and a tag that does not exist leaves the order as it was.
TEST_F(BrowseWindow, TheStructuralIndexIsOpenedAndItsTagsOrderTheRecords) {
    const std::string source = FixturePath("peer/pydbf/fp_memo");
    for (const char* file : {"FOX.DBF", "FOX.FPT"}) std::filesystem::copy_file(source + "/" + file, dir.File(file));
    const std::string fox = dir.File("FOX.DBF");
    int status = -1;
    for (const char* tag : {"NAME", "PRICE"}) {
        const std::string out = Ordane("index '" + fox + "' --create '" + dir.File("FOX.CDX") + "' --tag " + tag + " --key " + tag, &status);
        ASSERT_EQ(status, 0) << out;
    }
    TBrowseSettings settings;
    settings.table = fox;
    auto form = Open(settings);
    ASSERT_TRUE(form->OpenError().empty()) << form->OpenError();
    TComboBox& orders = *form->OrderBox();
    ASSERT_EQ(orders.ItemCount(), 3);
    EXPECT_EQ(orders.Item(0), "(physical order)");
    EXPECT_EQ(orders.ItemIndex(), 0);
    ASSERT_TRUE(form->SelectOrder("NAME"));
    EXPECT_EQ(orders.Text(), "NAME");
    TOrdaneDataSet& t = form->Table();
    t.Last();
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "\xD8yvind B\xE4" "cker");  // 850's 0x9D is the ANSI O-slash
    EXPECT_FALSE(form->SelectOrder("NOSUCH"));
    EXPECT_EQ(t.IndexName(), "NAME");
    EXPECT_EQ(orders.Text(), "NAME");
    EXPECT_NE(form->StatusLine()->Caption().find("NOSUCH"), std::string::npos) << form->StatusLine()->Caption();

    // The context menu's toggle shows the deleted record.
    ASSERT_TRUE(form->SelectOrder(""));
    const int visible = [&] {
        int n = 0;
        for (t.First(); !t.Eof(); t.Next()) ++n;
        return n;
    }();
    TMenuItem& showDeleted = form->RecordMenu()->Items(0);
    showDeleted.Click();
    EXPECT_TRUE(form->ShowDeleted());
    int all = 0;
    for (t.First(); !t.Eof(); t.Next()) ++all;
    EXPECT_EQ(all, visible + 1);
}

TEST_F(BrowseWindow, ReadOnlyGreysTheEditingButtonsAndAMissingTableIsReported) {
    TBrowseSettings settings = Settings("");
    settings.readOnly = true;
    auto form = Open(settings);
    EXPECT_TRUE(form->ReadOnlyMode());
    for (TpkNavButtonStyle s : {nbsInsert, nbsDelete, nbsEdit}) EXPECT_FALSE(NavButton(*form->Navigator(), s)->Enabled());
    EXPECT_TRUE(NavButton(*form->Navigator(), nbsNext)->Enabled());
    form.reset();

    // A file this user cannot write is read-only too (root may write anything: then there is nothing to see).
    chmod(table.c_str(), 0444);
    if (geteuid() != 0) {
        form = Open();
        EXPECT_TRUE(form->ReadOnlyMode());
        form.reset();
    }
    chmod(table.c_str(), 0644);

    TBrowseSettings missing;
    missing.table = dir.File("NOSUCH.DBF");
    form = Open(missing);
    EXPECT_EQ(form->OpenError(), "Cannot open " + missing.table + ": there is no such file");
    EXPECT_EQ(form->StatusLine()->Caption(), form->OpenError());
}

}  // namespace
