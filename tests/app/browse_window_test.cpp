// The browse window on a copy of a peer-made dBase IV table with memos and an index the ordane tool builds: the
// grid's columns and the navigator, a value and a memo changed and posted (read back by ordane in another
// process, the index checked in step), a cancelled edit leaving every file byte for byte as it was, a record
// another process holds locked, a bad filter, deleted records shown and hidden, and read-only mode. Real tables of
// other code pages (1251, 850, UTF-8) shown in Unicode and edited back to their own bytes; the pictures of number
// and date columns; the memo dialog answered by a hook, and no dialog left waiting where nobody can answer it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/browse_form.h"
#include "app/modules.h"
#include "app_support.h"
#include "framework/data/date_time.h"
#include "framework/window/ansi_text.h"
#include "framework/window/dialogs.h"
#include "framework/window/qt/testing/window_test_bridge.h"
#include "grid/pk_inplace_edit.h"
#include "process.h"
#include "temp_dir.h"

using namespace velmora;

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

// The Qt text editor inside a control: a line editor (the filter box, the grid's editor without word wrap) or a
// multi-line one (the grid's editor with word wrap, as the browse window has it).
QWidget* TextEditorOf(TControl& control) {
    QWidget* host = WidgetOf(control);
    if (auto* line = host->findChild<QLineEdit*>()) return line;
    return host->findChild<QPlainTextEdit*>();
}

// Types text into the widget as a keyboard does: a press and a release a character, its key the character's
// upper case (as Qt names the keys of letters beyond ASCII too).
void Type(QWidget* w, const QString& text) {
    ASSERT_NE(w, nullptr);
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// What the Qt text editor holds, as Unicode.
std::string Shows(QWidget* editor) {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text().toStdString();
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) return text->toPlainText().toStdString();
    return "(no text editor)";
}

// Pastes the clipboard into the Qt text editor, as Ctrl+V does.
void Paste(QWidget* editor) {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->paste();
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) text->paste();
}

// Moves the grid to the field's column.
void GoToColumn(TpkDBGrid& grid, const std::string& field) {
    for (int i = 0; i < grid.ColumnCount(); ++i)
        if (grid.Columns(i).FieldName() == field) grid.SetCol(i + grid.IndicatorOffset());
    Application->ProcessMessages();
}

// Opens the grid's editor on the field's cell of the current record, its text selected; its Qt text editor.
QWidget* EditCell(TpkDBGrid& grid, const std::string& field) {
    grid.SetFocus();
    Application->ProcessMessages();
    GoToColumn(grid, field);
    grid.ShowEditor();
    auto* editor = dynamic_cast<TpkInplaceEdit*>(grid.InplaceEditor());
    if (!editor) return nullptr;
    editor->SelectAll();
    Application->ProcessMessages();
    return TextEditorOf(*editor);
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
        // Typed into the grid, the same: the message in the status line, no box waiting for an answer.
        {
            TMessageBoxRecorder boxes;
            form->ShowError("");
            Type(EditCell(*form->Grid(), "TITLE"), "x");
            EXPECT_EQ(t.State(), dsBrowse);
            EXPECT_NE(form->StatusLine()->Caption().find("locked"), std::string::npos) << form->StatusLine()->Caption();
            EXPECT_TRUE(boxes.Requests().empty());
            form->Grid()->HideEditor();
        }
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
    EXPECT_EQ(AnsiToUtf8(t.FieldByName("NAME").AsString()), "Øyvind Bäcker");  // the window shows 850's own text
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

// Real tables of other code pages: the editor shows the stored text in Unicode (ı, Ж and a UTF-8 table's text have
// no place in 1252), and text typed in the table's own letters is written as exactly the bytes of its page, as
// another process reads it.
TEST_F(BrowseWindow, TextOfEveryCodePageShowsInUnicodeAndAnEditWritesThatPagesBytes) {
    struct Case {
        std::string folder, file;
        int codePage;       // as --codepage names it; 0: the page the table names
        std::string field;  // the field's name as stored
        std::string shown;  // the first record's text (UTF-8)
        std::string typed;  // UTF-8
        std::string bytes;  // what the table holds for typed
    } cases[] = {
        {"real/infused-dbf", "cp1251.dbf", 0, "NAME", "амбулаторно-поликлиническое", "Жёлтый дом",
         "\xC6\xB8\xEB\xF2\xFB\xE9 \xE4\xEE\xEC"},
        {"peer/pydbf/db3_cp850", "CP850.DBF", 0, "WORD", "ÑÓı´óàÊÓ¶ÄÒÔ½´¥Á¾¡¢àá®ß·ã±õÞ÷", "Ørsted Æble ½",
         "\x9Drsted \x92" "ble \xAB"},
        {"real/infused-dbf", "dbase_03_cyrillic.dbf", 65001, "ШАР", "Номер", "Привет", "Привет"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string source = FixturePath(c.folder + "/" + c.file);
        if (!std::filesystem::exists(source)) GTEST_SKIP() << "no fixture " << source;
        TempDir here;
        const std::string copy = here.File(c.file);
        std::filesystem::copy_file(source, copy);
        TBrowseSettings settings;
        settings.table = copy;
        settings.codePage = c.codePage;
        auto form = Open(settings);
        ASSERT_TRUE(form->OpenError().empty()) << form->OpenError();
        QWidget* line = EditCell(*form->Grid(), c.field);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(Shows(line), c.shown);
        Type(line, QString::fromStdString(c.typed));
        EXPECT_EQ(Shows(line), c.typed) << form->StatusLine()->Caption();
        TKey tab = VK_TAB;
        form->Grid()->KeyDown(tab, {});
        Click(*form->Navigator(), nbsPost);
        EXPECT_EQ(form->Table().State(), dsBrowse) << form->StatusLine()->Caption();
        form.reset();
        const std::vector<uint8_t> stored = ReadFileBytes(copy);
        EXPECT_NE(std::string(stored.begin(), stored.end()).find(c.bytes), std::string::npos);
        const std::string codePage = c.codePage ? " --codepage " + std::to_string(c.codePage) : "";
        const std::string dump = Ordane("dump '" + copy + "' --format csv" + codePage);
        EXPECT_NE(dump.find(c.typed), std::string::npos) << dump;
    }
}

// A character the table's page lacks is refused, typed or pasted, with a message naming it; nothing stands in for
// it, and the table keeps its bytes.
TEST_F(BrowseWindow, ACharacterTheTablesPageLacksIsRefusedWithAMessage) {
    const std::string source = FixturePath("real/infused-dbf/cp1251.dbf");
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "no fixture " << source;
    const std::string copy = dir.File("cp1251.dbf");
    std::filesystem::copy_file(source, copy);
    const std::vector<uint8_t> before = ReadFileBytes(copy);
    TBrowseSettings settings;
    settings.table = copy;
    auto form = Open(settings);
    TpkDBGrid& grid = *form->Grid();
    grid.SetFocus();
    GoToColumn(grid, "NAME");
    // A letter beyond ASCII typed on the grid starts the edit, as an ASCII one does.
    Type(WidgetOf(grid), QString::fromUtf8("Ж"));
    ASSERT_NE(grid.InplaceEditor(), nullptr);
    QWidget* line = TextEditorOf(*grid.InplaceEditor());
    EXPECT_EQ(Shows(line), "Ж");
    const std::string refused = "The character U+03BB cannot be stored in code page 1251";
    struct Refusal {
        const char* how;
        std::function<void()> act;
    } refusals[] = {
        {"typed on the grid", [&] { Type(WidgetOf(grid), QString::fromUtf8("λ")); }},  // λ is Greek: not in 1251
        {"typed in the editor", [&] { Type(line, QString::fromUtf8("λ")); }},
        {"pasted", [&] {
             QGuiApplication::clipboard()->setText(QString::fromUtf8("ёλ"));
             Paste(line);
         }},
    };
    for (const Refusal& r : refusals) {
        form->ShowError("");
        r.act();
        EXPECT_EQ(Shows(line), "Ж") << r.how;
        EXPECT_EQ(form->StatusLine()->Caption(), refused) << r.how;
    }
    // The filter box holds the table's text too.
    Type(TextEditorOf(*form->FilterBox()), QString::fromUtf8("λ"));
    EXPECT_EQ(form->FilterBox()->Text(), "");
    Click(*form->Navigator(), nbsCancel);
    form.reset();
    EXPECT_EQ(ReadFileBytes(copy), before);
}

// Number and date columns get pictures: typed is typed into the field's cell of the first record of a 437 table
// with a number and a date column, and what the editor keeps is posted; answers the beeps of refused keys. (One
// cell a test: the grid's editor takes the focus once per process offscreen.)
class BrowsePictures : public BrowseWindow {
protected:
    size_t TypeAndPost(const std::string& field, const std::string& typed, const std::string& kept) {
        const std::string source = FixturePath("real/xsharp/vo-ntx-german/TEST1OEM.DBF");
        if (!std::filesystem::exists(source)) return 0;
        copy = dir.File("TEST1OEM.DBF");
        std::filesystem::copy_file(source, copy);
        TBrowseSettings settings;
        settings.table = copy;
        auto form = Open(settings);
        EXPECT_TRUE(form->OpenError().empty()) << form->OpenError();
        TMessageBoxRecorder boxes;
        QWidget* line = EditCell(*form->Grid(), field);
        EXPECT_NE(line, nullptr);
        if (!line) return 0;
        Type(line, QString::fromStdString(typed));
        EXPECT_EQ(Shows(line), kept);
        TKey tab = VK_TAB;
        form->Grid()->KeyDown(tab, {});
        Click(*form->Navigator(), nbsPost);
        EXPECT_EQ(form->Table().State(), dsBrowse) << form->StatusLine()->Caption();
        EXPECT_TRUE(boxes.Requests().empty());
        return boxes.Beeps().size();
    }
    // The first record as stored: CHARFIELD C(10), NUMFIELD N(3), DATEFIELD D.
    std::string FirstRecord() {
        const std::vector<uint8_t> stored = ReadFileBytes(copy);
        const size_t header = stored[8] | (stored[9] << 8);
        return std::string(stored.begin() + static_cast<long>(header), stored.begin() + static_cast<long>(header) + 22);
    }
    std::string copy;
};

TEST_F(BrowsePictures, ALetterTypedIntoANumberIsRefused) {
    EXPECT_EQ(TypeAndPost("NUMFIELD", "7x5", "75"), 1u);
    if (copy.empty()) GTEST_SKIP() << "no fixture TEST1OEM.DBF";
    EXPECT_EQ(FirstRecord().substr(11, 3), " 75");
}

TEST_F(BrowsePictures, ADateTypedInTheShortDateFormatIsWrittenAsThatDate) {
    // The picture puts in the separators between the digits typed.
    const std::string date = FormatDate(2023, 12, 24);
    std::string digits;
    for (char c : date)
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    EXPECT_EQ(TypeAndPost("DATEFIELD", "q" + digits, date), 1u);
    if (copy.empty()) GTEST_SKIP() << "no fixture TEST1OEM.DBF";
    EXPECT_EQ(FirstRecord().substr(14, 8), "20231224");
}

// Where nobody can answer (the offscreen platform) a dialog without a hook ends at once, cancelled; a hook standing
// in for the person writes the memo through the memo dialog, and the post is what another process reads.
TEST_F(BrowseWindow, TheMemoDialogIsAnsweredByAHookAndNeverWaitsWithoutOne) {
    auto form = Open(Settings(""));
    TpkDBGrid& grid = *form->Grid();
    grid.SetFocus();
    GoToColumn(grid, "NOTES");
    TOrdaneDataSet& t = form->Table();
    const std::string notes = t.FieldByName("NOTES").AsString();
    grid.OpenMemoDialog();
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(t.FieldByName("NOTES").AsString(), notes);

    struct HookScope {
        TModalFormHook previous;
        explicit HookScope(TModalFormHook hook) : previous(SetModalFormHook(std::move(hook))) {}
        ~HookScope() { SetModalFormHook(std::move(previous)); }
    };
    int asked = 0;
    {
        HookScope hook([&asked](TForm& dialog) {
            ++asked;
            for (int i = 0; i < dialog.ComponentCount(); ++i)
                if (auto* memo = dynamic_cast<TMemo*>(dialog.Components(i))) memo->SetText("Written in the dialog\r\nline two");
            return mrOk;
        });
        grid.OpenMemoDialog();
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(t.State(), dsEdit);
    Click(*form->Navigator(), nbsPost);
    EXPECT_EQ(t.State(), dsBrowse) << form->StatusLine()->Caption();
    const std::string dump = Ordane("dump '" + table + "' --format csv");
    EXPECT_NE(dump.find("Written in the dialog"), std::string::npos) << dump;
}

}  // namespace
