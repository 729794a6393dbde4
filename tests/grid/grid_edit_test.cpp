// Editing a read-write table through the data grid, in an offscreen window: the in-place editor and its
// write-back, input pictures, check boxes, pictures from blobs, memo cells and the memo dialog, deletion with
// confirmation, hosted controls, the date picker and multi-selection. The command-line tool, another process,
// reads the table and its index back.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <memory>

#include "../cursor/data_set_fixture.h"
#include "../window/window_support.h"
#include "framework/data/data_source.h"
#include "framework/data/stream.h"
#include "framework/window/bitmap.h"
#include "framework/window/dialogs.h"
#include "framework/window/form_reader.h"
#include "framework/window/forms.h"
#include "framework/window/image_list.h"
#include "framework/window/picture_validator.h"
#include "framework/window/render.h"
#include "framework/window/rich_edit.h"
#include "grid/db_grid.h"
#include "grid/pk_db_edit.h"
#include "grid/pk_inplace_edit.h"
#include "grid/pk_intl.h"
#include "grid/pk_memo_dialog.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

// Output of a command (stdout only).
std::string RunCommand(const std::string& command) {
    std::string out;
    // popen runs the command through the shell with its standard output readable; if it cannot
    // start, the result stays empty and no error is raised.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // pclose waits for the command to end, and its exit status is dropped, so a failing
        // command shows only as missing or unexpected output.
        pclose(p);
    }
    return out;
}

// A small picture as stored bytes (PNG), optionally behind the 8-byte header.
std::string PictureBytes(bool header) {
    // The left four columns are red and the right four blue, so a drawn cell can be checked for
    // red near its left edge and blue near its right.
    TBitmap b(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) b.SetPixel(x, y, x < 4 ? clRed : clBlue);
    TMemoryStream s;
    b.SaveToStream(s);
    std::string bytes(s.Memory(), static_cast<size_t>(s.Size()));
    // Without the header the bytes are exactly what SaveToStream wrote.
    if (!header) return bytes;
    // The header is four fixed bytes followed by the length of the picture bytes, lowest byte
    // first: for example, 300 bytes give 0x2C, 0x01, 0, 0.
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    std::string h = {1, 0, 0, 1, static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                     static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
    return h + bytes;
}

// Each test that uses this fixture calls Open itself, except the form-description test, which
// builds its own form and leaves ds empty.
class EditGrid : public ::testing::Test {
protected:
    void SetUp() override {
        StartComponentLibrary();
        // The settings are saved before they change so that TearDown can put back whatever the
        // process had.
        saved_ = FormatSettings();
        // Day-first dates, so "1/2/49" means 1 February and "5/6/07" means 5 June.
        FormatSettings().shortDateFormat = "d/M/yyyy";
    }
    void Open(bool readOnly = false) {
        const std::string table = dir.File("PEOPLE.DBF");
        // The six records are NAME-ordered ADA to FAY. ACTIVE holds "yes" in lower case, "No" and
        // "Yes", and the other three are empty. LEVEL, three digits wide, holds 3 for ADA and 12
        // for BOB.
        MakeTable(table, 0x8B,
                  {{"NAME", 'C', 10}, {"ACTIVE", 'C', 3}, {"BORN", 'D', 8}, {"CODE", 'C', 8}, {"LEVEL", 'N', 3},
                   {"NOTES", 'M', 10}, {"PIC", 'B', 10}},
                  {{{"NAME", "ADA"}, {"ACTIVE", "yes"}, {"BORN", "19151210"}, {"LEVEL", "3"}},
                   {{"NAME", "BOB"}, {"ACTIVE", "No"}, {"LEVEL", "12"}},
                   {{"NAME", "CYD"}, {"ACTIVE", "Yes"}},
                   {{"NAME", "DOT"}},
                   {{"NAME", "EVE"}},
                   {{"NAME", "FAY"}}});
        // The index is built on disk before the data set opens, and it is added to IndexFiles
        // before Open, so the records are read in NAME order.
        MakeNdx(table, dir.File("NAME.NDX"), "NAME");
        ds = DataSetOn(dir.Path(), "PEOPLE");
        ds->IndexFiles().Add("NAME.NDX");
        ds->SetReadOnly(readOnly);
        ds->Open();
        // The tilde in this label appears as a space in the memo dialog's caption, as the memo
        // test expects.
        ds->FieldByName("NOTES").SetDisplayLabel("Notes~here");
        source.SetDataSet(ds.get());
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(100, 100, 640, 300);
        grid = new TpkDBGrid(form.get());
        grid->SetName("pkDBGrid1");
        grid->SetBounds(8, 8, 620, 260);
        grid->SetUseTFields(false);
        // Each entry is a field name, a column width and a title, separated by tabs; one test
        // appends a fourth part "T".
        for (const char* e : {"NAME\t10\tName", "ACTIVE\t6\tActive", "BORN\t10\tBorn", "CODE\t9\tCode",
                              "LEVEL\t5\tLevel", "NOTES\t10\tNotes", "PIC\t8\tPicture"})
            grid->Selected().Add(e);
        // ACTIVE is drawn as a check box whose ticked value is Yes and whose unticked value is No;
        // the check-box test shows that case is ignored when matching.
        grid->ControlType().Add("ACTIVE;CheckBox;Yes;No");
        // PIC is drawn as a picture stretched to the cell.
        grid->ControlType().Add("PIC;Bitmap;Stretch To Fit;Source Copy");
        // CODE takes three digits, a literal dash and four digits, for example 555-1234.
        grid->PictureMasks().Add("CODE\t###-####");
        grid->SetParent(form.get());
        grid->SetDataSource(&source);
        form->Show();
        // The grid takes the focus so that Type sends keys to it or to the editor it opens.
        grid->SetFocus();
        // Pending events are handled so that the grid is laid out and painted before a test
        // measures cells or pixels.
        Application->ProcessMessages();
    }
    void TearDown() override {
        // The form owns the grid, so it is destroyed first, while the data source and the data set
        // it shows still exist; only then are the source detached and the data set closed.
        form.reset();
        source.SetDataSet(nullptr);
        if (ds) ds->Close();
        FormatSettings() = saved_;
    }
    // Makes the column of a field current.
    void GoTo(const std::string& field) {
        // IndicatorOffset skips the indicator column at the left. A field with no column leaves
        // the current column unchanged.
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Columns(i).FieldName() == field) grid->SetCol(i + grid->IndicatorOffset());
        Application->ProcessMessages();
    }
    // Goes straight to the grid's key handler, whatever widget has the focus.
    void Key(TKey key, TShiftState shift = {}) { grid->KeyDown(key, shift); }
    // Types into whatever has the focus, as the keyboard would.
    void Type(const std::string& text) {
        // The focus is looked up again for each character, because the first key can open the
        // in-place editor and move the focus into it. A failed ASSERT leaves only this helper.
        for (char c : text) {
            QWidget* w = QApplication::focusWidget();
            ASSERT_NE(w, nullptr);
            QTest::keyClick(w, c);
        }
    }
    void QtKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Unlike Key, this reaches the focused widget, which is usually the in-place editor,
        // through the toolkit's own key handling.
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, key, mods);
    }
    // Null when the grid has no in-place editor yet or its editor is of another type.
    TpkInplaceEdit* Editor() { return dynamic_cast<TpkInplaceEdit*>(grid->InplaceEditor()); }
    // Data row 0 is the first record row shown; TitleOffset skips the title row. A field without a
    // column gives an empty rectangle.
    TRect CellOf(const std::string& field, int dataRow) {
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Columns(i).FieldName() == field)
                return grid->CellRect(i + grid->IndicatorOffset(), dataRow + grid->TitleOffset());
        return TRect{};
    }

    TempDir dir;
    std::unique_ptr<TOrdaneDataSet> ds;
    TDataSource source;
    std::unique_ptr<TForm> form;
    // The form owns the grid and destroys it, so a plain pointer is kept.
    TpkDBGrid* grid = nullptr;
    TFormatSettings saved_;
};

TEST(PictureValidator, CompleteIncompleteAndInvalid) {
    // Each case gives a picture, the input, whether to fill in literals, the expected result and
    // the text after the check.
    struct Case { std::string pic, input; bool autoFill; TPicResult result; std::string after; };
    // Worked cases: "555" under ###-#### with auto-fill gains the literal dash and stays
    // incomplete; without the dash, "5551234" fails; {Yes,No} takes "n" to "No" with auto-fill,
    // but only uppercases "y" to "Y" without it; an unclosed brace is a syntax error; an empty
    // input is prEmpty.
    const std::vector<Case> cases = {
        {"###-####", "555", true, prIncomplete, "555-"},
        {"###-####", "5551234", false, prError, "5551234"},
        {"###-####", "555-1234", false, prComplete, "555-1234"},
        {"###-####", "55a", false, prError, "55a"},
        {"&&&", "abc", false, prComplete, "ABC"},
        {"#[#]", "7", false, prComplete, "7"},
        {"{Yes,No}", "n", true, prComplete, "No"},
        {"{Yes,No}", "y", false, prIncomplete, "Y"},
        {"{Yes,No}", "no", false, prComplete, "No"},
        {"*#", "12345", false, prComplete, "12345"},
        {"{##", "1", false, prSyntax, "1"},
        {"##", "", false, prEmpty, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.input;
        EXPECT_EQ(TPictureValidator(c.pic).Check(text, c.autoFill), c.result) << c.pic << " / " << c.input;
        // The text is compared only when the check did not fail, since the cases set no
        // expectation for what a failed check leaves behind.
        if (c.result != prError && c.result != prSyntax) {
            EXPECT_EQ(text, c.after) << c.pic << " / " << c.input;
        }
    }
}

TEST(RichText, PlainTextOfRichAndPlainContents) {
    // Groups such as the font table and the \* destination are dropped, \par becomes CR LF, \'e9
    // gives that single byte and \} a literal brace.
    EXPECT_EQ(RtfToPlainText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\gen x}\\f0 Hello\\par World\\'e9 \\}\\par}"),
              "Hello\r\nWorld\xe9 }");
    EXPECT_EQ(RtfToPlainText("just text"), "just text");
    EXPECT_EQ(RtfToPlainText("{\\rtf1 broken\\'z"), "broken");  // malformed: the text ends there
}

TEST(GridDates, TwoDigitYearsAndTheShortDateOrder) {
    TFormatSettings saved = FormatSettings();
    FormatSettings().shortDateFormat = "d/M/yyyy";
    struct Case { std::string text; bool ok; int y, m, d; };
    // Two-digit years split at 50: 49 gives 2049 and 50 gives 1950. An impossible day, a trailing
    // time and text that is not a date are all refused.
    for (const Case& c : std::vector<Case>{{"1/2/49", true, 2049, 2, 1}, {"1/2/50", true, 1950, 2, 1},
                                           {"31/12/1999", true, 1999, 12, 31}, {"31/2/2020", false, 0, 0, 0},
                                           {"1/2/49 10:00", false, 0, 0, 0}, {"x", false, 0, 0, 0}}) {
        TDateTime v = 0;
        ASSERT_EQ(ParseGridDate(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            int32_t stamp = 0, ms = 0;
            DateTimeToStamp(v, &stamp, &ms);
            int y = 0, m = 0, d = 0;
            DecodeDateStamp(stamp, &y, &m, &d);
            // Comparing yyyymmdd as one number reports year, month and day together in a single
            // failure message.
            EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.text;
        }
    }
    TDateTime v = 0;
    // With only day and month given, parsing still succeeds.
    ASSERT_TRUE(ParseGridDate("3/4", &v)) << "two numbers take the current year";
    FormatSettings() = saved;
}

TEST_F(EditGrid, CheckBoxIgnoresCaseAndTogglesToTheEmptyValue) {
    Open();
    GoTo("ACTIVE");
    // ADA's stored value is the lower-case "yes".
    EXPECT_EQ(ds->FieldByName("ACTIVE").AsString(), "yes");
    TBitmap picture;
    RenderToBitmap(*grid, picture);
    const TRect cell = CellOf("ACTIVE", 0);
    // The box is 10 by 10 pixels, centred in the cell; bx and by are its top-left corner.
    const int bx = (cell.Left + cell.Right - 10) / 2, by = (cell.Top + cell.Bottom - 10) / 2;
    bool tick = false;
    // Any black pixel inside the box border counts as the tick.
    for (int y = by + 1; y < by + 9; ++y)
        for (int x = bx + 1; x < bx + 9; ++x) tick = tick || picture.Pixel(x, y) == clBlack;
    EXPECT_TRUE(tick) << "yes in lower case ticks the Yes box";
    // Because "yes" counts as ticked, the first space unticks it: the record enters edit mode and
    // the field takes "No".
    char space = ' ';
    grid->KeyPress(space);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("ACTIVE").AsString(), "No");
    // The key is passed as a variable, so it is set again before it is passed a second time.
    space = ' ';
    grid->KeyPress(space);
    EXPECT_EQ(ds->FieldByName("ACTIVE").AsString(), "Yes");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("ACTIVE").AsString(), "Yes");
}

TEST_F(EditGrid, ReadOnlyCheckBoxIsGreyAndStays) {
    Open();
    // Entry 1 is the ACTIVE column; its fourth part "T" makes that column read-only once
    // ApplyColumnList rebuilds the columns.
    grid->Selected().Put(1, "ACTIVE\t6\tActive\tT");
    grid->ApplyColumnList();
    GoTo("ACTIVE");
    ds->Next();  // BOB: "No", an empty box
    Application->ProcessMessages();
    TBitmap picture;
    RenderToBitmap(*grid, picture);
    const TRect cell = CellOf("ACTIVE", 1);
    const int bx = (cell.Left + cell.Right - 10) / 2, by = (cell.Top + cell.Bottom - 10) / 2;
    // The empty box of a read-only column is filled with the inactive border colour, not the
    // window colour.
    EXPECT_EQ(picture.Pixel(bx + 5, by + 5), ColorToRGB(clInactiveBorder));
    char space = ' ';
    // A space, a click, and a click with single-click toggling turned on all leave the value and
    // the browse state as they were.
    grid->KeyPress(space);
    TRect r = CellOf("ACTIVE", 1);
    Click(*grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    grid->SetEditControlOptions(TpkEditControlOptions{ecoCheckboxSingleClick});
    Click(*grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("ACTIVE").AsString(), "No");
}

TEST_F(EditGrid, TwoDigitYearsTypedInTheEditor) {
    Open();
    // The date picker is turned off so that BORN is edited as text in the in-place editor.
    grid->SetEditControlOptions(TpkEditControlOptions{ecoSearchOwnerForm, ecoDisableDateTimePicker});
    // Both iterations stay on ADA's record; each one opens the editor again, replaces the text and
    // posts.
    for (auto [typed, expected] : {std::pair<std::string, std::string>{"1/2/49", "20490201"}, {"1/2/50", "19500201"}}) {
        GoTo("BORN");
        grid->ShowEditor();
        ASSERT_NE(Editor(), nullptr);
        ASSERT_TRUE(Editor()->Visible());
        Editor()->SelectAll();
        Type(typed);
        EXPECT_EQ(Editor()->EditText(), typed);
        // Tab moves to the next column, and that move writes the editor text into the field before
        // Post.
        Key(VK_TAB);  // the column move writes the text back
        ds->Post();
        int32_t stamp = 0, ms = 0;
        DateTimeToStamp(ds->FieldByName("BORN").AsDateTime(), &stamp, &ms);
        int y = 0, m = 0, d = 0;
        DecodeDateStamp(stamp, &y, &m, &d);
        char buf[16];
        // Formats the stored date as yyyymmdd, for example 2049, 2 and 1 give "20490201".
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
        EXPECT_EQ(buf, expected) << typed;
    }
}

TEST_F(EditGrid, ARefusedValueKeepsTheTextAndTheEditState) {
    Open();
    grid->SetEditControlOptions(TpkEditControlOptions{ecoSearchOwnerForm, ecoDisableDateTimePicker});
    GoTo("BORN");
    grid->ShowEditor();
    Editor()->SelectAll();
    Type("31/2/2020");
    // 31 February fails when the column move tries to write it back, and an error message is
    // shown.
    std::string message = Message([&] { Key(VK_TAB); });
    EXPECT_NE(message.find("not a valid date"), std::string::npos) << message;
    EXPECT_EQ(Editor()->EditText(), "31/2/2020");
    EXPECT_TRUE(Editor()->Visible());
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_TRUE(grid->DataLink().Modified());
    // Escape in the grid drops the typing, so the editor shows the field's current edit text
    // again.
    Key(VK_ESCAPE);  // the typing is undone
    EXPECT_EQ(Editor()->EditText(), ds->FieldByName("BORN").EditText());
}

TEST_F(EditGrid, ANumberTooWideForTheFieldIsRefused) {
    Open();
    GoTo("LEVEL");
    grid->ShowEditor();
    Editor()->SelectAll();
    Type("12345");
    const std::string message = Message([&] { Key(VK_TAB); });
    // LEVEL is three digits wide, so 12345 cannot be stored and the message names the field and
    // the value.
    EXPECT_EQ(message, "Number too large to fit in field - LEVEL - 12345");
    EXPECT_EQ(Editor()->EditText(), "12345") << "the editor keeps the text";
    EXPECT_TRUE(Editor()->Visible());
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("LEVEL").AsString(), "3");
    // Cancel leaves the edit state that the refused write kept.
    ds->Cancel();
}

TEST_F(EditGrid, EscapeUndoesTypingThenAsksForAModifiedRecord) {
    Open();
    // The recorder answers No to every message box until Answer changes the reply.
    TMessageBoxRecorder boxes(mrNo);
    GoTo("NAME");
    grid->ShowEditor();
    Editor()->SelectAll();
    Type("ZED");
    // This Escape goes to the editor widget and undoes the typing there; the record stays in edit
    // mode with NAME still "ADA".
    QtKey(Qt::Key_Escape);
    EXPECT_TRUE(boxes.Requests().empty()) << "typing is undone without asking";
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "ADA");
    EXPECT_EQ(ds->State(), dsEdit);
    // Nothing was written, so the grid cancels the edit without asking.
    Key(VK_ESCAPE);  // an unmodified record: cancelled at once
    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_EQ(ds->State(), dsBrowse);

    grid->ShowEditor();
    Editor()->SelectAll();
    Type("ZED");
    // Unlike Escape, Tab writes "ZED" into the field, so the record now counts as modified.
    Key(VK_TAB);  // written back: the record is modified
    ASSERT_TRUE(ds->Modified());
    Key(VK_ESCAPE);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].Text, "Discard changes to this record?");
    EXPECT_EQ(boxes.Requests()[0].Buttons, mbYesNo);
    EXPECT_EQ(ds->State(), dsEdit) << "No keeps the changes";
    // From here the recorder answers Yes, so the next Escape discards the change and NAME returns
    // to "ADA".
    boxes.Answer(mrYes);
    Key(VK_ESCAPE);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "ADA");
}

TEST_F(EditGrid, CtrlDeleteAsksAndDeletesOnOK) {
    Open();
    TMessageBoxRecorder boxes;
    // In NAME order the second record is BOB.
    ds->Next();  // BOB
    // The first confirmation is answered Cancel, which keeps BOB.
    boxes.Answer(mrCancel);
    Key(VK_DELETE, TShiftState{ssCtrl});
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].Text, "Delete record?");
    EXPECT_EQ(boxes.Requests()[0].Buttons, mbOKCancel);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "BOB");
    boxes.Answer(mrOk);
    Key(VK_DELETE, TShiftState{ssCtrl});
    EXPECT_NE(ds->FieldByName("NAME").AsString(), "BOB");
    // Column reads NAME from every record of the data set; BOB is gone from the NAME order.
    EXPECT_EQ(Column(*ds, "NAME"), (std::vector<std::string>{"ADA", "CYD", "DOT", "EVE", "FAY"}));
}

TEST_F(EditGrid, ReadOnlyTableIsNeverEdited) {
    Open(/*readOnly=*/true);
    TMessageBoxRecorder boxes;
    GoTo("NAME");
    grid->ShowEditor();
    // The editor may not open on a read-only table, so keys are typed only when it is visible.
    if (Editor() && Editor()->Visible()) Type("ZZZ");
    char space = ' ';
    GoTo("ACTIVE");
    grid->KeyPress(space);
    Key(VK_DELETE, TShiftState{ssCtrl});
    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Column(*ds, "NAME").front(), "ADA");
    EXPECT_EQ(Column(*ds, "ACTIVE").front(), "yes");
}

TEST_F(EditGrid, EditorStaysInsideTheClientArea) {
    Open();
    GoTo("NAME");
    const int col = grid->Col();
    // The NAME column is made twice as wide as the client area, so its cell runs past the right
    // edge of the view.
    grid->SetColWidths(col, grid->ClientWidth() * 2);  // wider than the view: the cell reaches under the bar
    grid->ShowEditor();
    Application->ProcessMessages();
    ASSERT_TRUE(Editor() && Editor()->Visible());
    const TRect e = Editor()->BoundsRect();
    // ColWidths(0) is the indicator column, which the editor must not cover.
    EXPECT_GE(e.Left, grid->ColWidths(0)) << "over the indicator";
    EXPECT_LE(e.Right, grid->ClientWidth()) << "over the vertical scroll bar or the border";
    EXPECT_LE(e.Bottom, grid->RowAreaHeight());
}

TEST_F(EditGrid, PictureMaskKeysCompleteIncompleteAndInvalid) {
    Open();
    std::vector<bool> checks;
    // The handler records whether each check of the editor text passed.
    grid->OnCheckValue = [&](TComponent&, bool passes) { checks.push_back(passes); };
    TMessageBoxRecorder boxes;
    GoTo("CODE");
    grid->ShowEditor();
    ASSERT_TRUE(Editor()->PictureInForce());
    Editor()->SelectAll();
    Type("555");
    // Auto-fill adds the dash after three digits and puts the caret after it, at position 4.
    EXPECT_EQ(Editor()->EditText(), "555-") << "the literal is filled in";
    EXPECT_EQ(Editor()->SelStart(), 4);
    // An 'x' where a digit is due is refused with a single beep, which the recorder counts.
    Type("x");
    EXPECT_EQ(Editor()->EditText(), "555-") << "an invalid character at the end is refused";
    EXPECT_EQ(boxes.Beeps().size(), 1u);
    Type("12");
    // "555-12" is incomplete, so the Tab is refused with the picture message and nothing is
    // written.
    const std::string message = Message([&] { Key(VK_TAB); });
    EXPECT_EQ(message, "Invalid input value.  Use escape key to abandon changes");
    EXPECT_EQ(ds->FieldByName("CODE").AsString(), "") << "a text that fails the picture is not written";
    // The editor is still open after the refusal, so typing goes on from the same text.
    Type("34");
    EXPECT_EQ(Editor()->EditText(), "555-1234");
    ASSERT_FALSE(checks.empty());
    EXPECT_TRUE(checks.back());
    Key(VK_TAB);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("CODE").AsString(), "555-1234");
}

TEST_F(EditGrid, BitmapWithAndWithoutTheHeaderShowTheSamePicture) {
    Open();
    TBlobField& pic = dynamic_cast<TBlobField&>(ds->FieldByName("PIC"));
    ds->Edit();
    // ADA gets the bare picture, BOB the picture behind the header, and CYD bytes that are not a
    // picture.
    pic.SetAsString(PictureBytes(false));
    ds->Post();
    ds->Next();
    ds->Edit();
    pic.SetAsString(PictureBytes(true));
    ds->Post();
    ds->Next();
    ds->Edit();
    pic.SetAsString("not a picture at all");
    ds->Post();
    // Back on the first record, data rows 0 to 2 show ADA, BOB and CYD in NAME order.
    ds->First();
    Application->ProcessMessages();
    TBitmap picture;
    RenderToBitmap(*grid, picture);
    const TRect a = CellOf("PIC", 0), b = CellOf("PIC", 1), c = CellOf("PIC", 2);
    // The stretched picture keeps red on the left side of the cell and blue on the right.
    EXPECT_EQ(picture.Pixel(a.Left + 3, a.Top + 5), ColorToRGB(clRed));
    EXPECT_EQ(picture.Pixel(a.Right - 3, a.Top + 5), ColorToRGB(clBlue));
    // Every pixel across row 5 of the cell, edges excepted, must match between the two encodings.
    for (int x = 1; x < a.Width() - 1; ++x)
        ASSERT_EQ(picture.Pixel(a.Left + x, a.Top + 5), picture.Pixel(b.Left + x, b.Top + 5)) << x;
    EXPECT_EQ(picture.Pixel(c.Left + 3, c.Top + 5), ColorToRGB(clWindow)) << "an unreadable picture: empty cell";
}

TEST_F(EditGrid, MemoCellShowsMemoAndF2OpensTheDialog) {
    Open();
    TField& notes = ds->FieldByName("NOTES");
    // Without mGridShow a memo cell shows the placeholder, not its text.
    EXPECT_EQ(grid->GridCellText(notes), "(Memo)");
    grid->SetMemoAttributes(TpkMemoAttributes{mGridShow});
    ds->Edit();
    notes.SetAsString("first line");
    ds->Post();
    EXPECT_EQ(grid->GridCellText(notes), "first line");
    // These are the defaults of a new grid, so mGridShow is off again.
    grid->SetMemoAttributes(TpkMemoAttributes{mSizeable, mWordWrap});
    GoTo("NOTES");
    std::string caption;
    bool closedCancel = true;
    // The handler gets the dialog before it is shown; its OnInitDialog checks the memo text,
    // replaces it and closes the dialog with OK.
    grid->OnMemoOpen = [&](TpkCustomDBGrid&, TpkMemoDialog& d) {
        caption = d.Caption();
        d.OnInitDialog = [](TpkMemoDialog&, TForm& f, TMemo& memo) {
            EXPECT_EQ(memo.Text(), "first line");
            memo.SetText("changed\r\nin the dialog");
            f.SetModalResult(mrOk);
        };
    };
    grid->OnMemoClose = [&](TpkCustomDBGrid&, bool cancel) { closedCancel = cancel; };
    Key(VK_F2);
    // The caption comes from the display label set in Open, with the tilde shown as a space.
    EXPECT_EQ(caption, "Notes here");
    EXPECT_FALSE(closedCancel);
    // Closing with OK leaves the grid out of editor mode and the record in edit mode with the
    // dialog's text, which Post then stores.
    EXPECT_FALSE(grid->EditorMode());
    ASSERT_EQ(ds->State(), dsEdit);
    ds->Post();
    EXPECT_EQ(notes.AsString(), "changed\r\nin the dialog");

    // A grid that may not edit opens the dialog view-only; mDisableDialog opens none.
    grid->SetReadOnly(true);
    TpkMemoAttributes seen;
    grid->OnMemoOpen = [&](TpkCustomDBGrid&, TpkMemoDialog& d) {
        seen = d.MemoAttributes();
        d.OnInitDialog = [](TpkMemoDialog&, TForm& f, TMemo&) { f.SetModalResult(mrCancel); };
    };
    Key(VK_F2);
    EXPECT_TRUE(seen.Contains(mViewOnly));
    EXPECT_TRUE(closedCancel);
    grid->SetMemoAttributes(TpkMemoAttributes{mDisableDialog});
    // Clearing seen first shows that, with mDisableDialog, the open handler never ran.
    seen = TpkMemoAttributes{};
    Key(VK_F2);
    EXPECT_TRUE(seen.Empty());
}

TEST_F(EditGrid, EditedRecordAndIndexEntryReadByAnotherProcess) {
    Open();
    GoTo("NAME");
    // Three records on from ADA, in NAME order, is DOT.
    ds->MoveBy(3);  // DOT
    Application->ProcessMessages();
    grid->ShowEditor();
    Editor()->SelectAll();
    Type("ABE");
    std::vector<std::string> changed;
    // Installed after the typing, so it records only the write made by the move down.
    grid->OnFieldChanged = [&](TComponent&, TField* f) { changed.push_back(f->FieldName()); };
    // Leaving the record posts it, which writes NAME once.
    Key(VK_DOWN);  // the move posts the record
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(changed, std::vector<std::string>{"NAME"});
    // The data set is closed before the command-line tool reads the files, and it is opened again
    // at the end for TearDown.
    ds->Close();
    // ORDANE_PATH gives the tool's path; 2>&1 puts its error output into the text that the failure
    // messages print.
    const std::string dump = RunCommand(std::string(ORDANE_PATH) + " dump " + dir.File("PEOPLE.DBF") + " 2>&1");
    EXPECT_NE(dump.find("ABE"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("DOT"), std::string::npos) << dump;
    const std::string seek = RunCommand(std::string(ORDANE_PATH) + " seek " + dir.File("PEOPLE.DBF") + " --index " +
                                 dir.File("NAME.NDX") + " --exact ABE 2>&1");
    // DOT was the fourth record written, so the renamed record is number 4 while its index key
    // changes from DOT to ABE.
    EXPECT_NE(seek.find("4"), std::string::npos) << "the index finds record 4 under its new key: " << seek;
    const std::string old = RunCommand(std::string(ORDANE_PATH) + " seek " + dir.File("PEOPLE.DBF") + " --index " +
                                dir.File("NAME.NDX") + " --exact DOT 2>&1");
    // Seeking the old key must not find the renamed record.
    EXPECT_EQ(old.find("ABE"), std::string::npos) << old;
    ds->Open();
}

TEST_F(EditGrid, HostedEditAndDatePickerCoverTheCurrentCell) {
    Open();
    auto* edit = new TpkDBCustomEdit(form.get());
    edit->SetName("Edit1");
    edit->SetParent(form.get());
    // Hosts the control named Edit1 over the NAME cells; the grid finds it by name on its form.
    grid->ControlType().Add("NAME;CustomEdit;Edit1");
    grid->ApplyColumnList();
    // Taking the control over reparents it to the grid, hides it until its column is current and
    // binds it to NAME.
    EXPECT_EQ(edit->Parent(), grid);
    EXPECT_FALSE(edit->Visible());
    EXPECT_EQ(edit->DataField(), "NAME");
    GoTo("NAME");
    grid->Repaint();
    Application->ProcessMessages();
    EXPECT_EQ(grid->HostedControl(), edit);
    EXPECT_TRUE(edit->Visible());
    EXPECT_EQ(edit->BoundsRect(), CellOf("NAME", 0));
    EXPECT_EQ(edit->Text(), "ADA");
    char k = 'Q';
    // A key typed on the cell is inserted at the control's caret, after "ADA", and starts editing
    // the record.
    grid->KeyPress(k);  // typing on the cell goes to the control, at its caret
    EXPECT_EQ(edit->Text(), "ADAQ");
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Post();  // the control writes its text back with the record
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "ADAQ");

    int pickersMade = 0;
    // Counts how many pickers the grid creates; moving to BORN must create only one.
    grid->OnCreateDateTimePicker = [&](TComponent&, TpkDBCustomDateTimePicker&) { ++pickersMade; };
    GoTo("BORN");
    grid->Repaint();
    Application->ProcessMessages();
    EXPECT_EQ(pickersMade, 1);
    // Leaving NAME hides the edit control while the date picker takes BORN's cell.
    EXPECT_FALSE(edit->Visible());
    ASSERT_NE(grid->DateTimePicker(), nullptr);
    EXPECT_EQ(grid->HostedControl(), grid->DateTimePicker());
    EXPECT_EQ(grid->DateTimePicker()->Text(), ds->FieldByName("BORN").EditText());
    grid->ShowEditor();
    EXPECT_FALSE(grid->InplaceEditor() && grid->InplaceEditor()->Visible()) << "the picker edits date cells";
    TpkDBCustomDateTimePicker* picker = grid->DateTimePicker();
    // The text is cleared so the keys below make up the whole date.
    picker->SetText("");
    for (char c : std::string("5/6/07")) {
        char ch = c;
        grid->KeyPress(ch);
    }
    EXPECT_EQ(picker->Text(), "5/6/07");
    ds->Post();
    // With d/M/yyyy, "5/6/07" is 5 June 2007, the same two-digit rule ParseGridDate applies.
    EXPECT_EQ(ds->FieldByName("BORN").AsString(), "5/6/2007") << "the picker reads two-digit years as the grid does";
}

TEST_F(EditGrid, ImageIndexAndRichTextCells) {
    Open();
    TImageList images(nullptr);
    // With 6 by 6 images, the 12-pixel-wide strip gives two images: 0 is lime and 1 is fuchsia.
    images.SetWidth(6);
    images.SetHeight(6);
    TBitmap strip(12, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) strip.SetPixel(x, y, x < 6 ? clLime : clFuchsia);
    images.Add(strip, nullptr);
    grid->SetImageList(&images);
    grid->ControlType().Add("LEVEL;ImageIndex");
    ds->Edit();
    // ADA shows image 1, BOB's 12 names no image, and CYD's empty LEVEL is read as 0.
    ds->FieldByName("LEVEL").SetAsInteger(1);
    ds->Post();
    Application->ProcessMessages();
    TBitmap picture;
    RenderToBitmap(*grid, picture);
    const TRect ada = CellOf("LEVEL", 0), bob = CellOf("LEVEL", 1), cyd = CellOf("LEVEL", 2);
    auto centre = [&](const TRect& r) { return picture.Pixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); };
    EXPECT_EQ(centre(ada), ColorToRGB(clFuchsia)) << "image 1";
    EXPECT_EQ(centre(bob), ColorToRGB(clWindow)) << "12: no such image";
    EXPECT_EQ(centre(cyd), ColorToRGB(clLime)) << "0: image 0";

    auto* rich = new TpkDBRichEdit(form.get());
    rich->SetName("RichEdit1");
    int opened = 0;
    rich->OnEditorOpen = [&](TpkDBRichEdit&) { ++opened; };
    // PIC now goes to the control named RichEdit1, and its blob holds RTF text.
    grid->ControlType().Add("PIC;RichEdit;RichEdit1");
    TField& pic = ds->FieldByName("PIC");
    ds->Edit();
    pic.SetAsString("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello\\par World}");
    ds->Post();
    // The cell shows the RTF as plain text, with \par as CR LF.
    EXPECT_EQ(grid->GridCellText(pic), "Hello\r\nWorld");
    GoTo("PIC");
    Key(VK_F2);
    EXPECT_EQ(opened, 1) << "F2 goes to the named rich text control";
    // The image list is local to this test and is destroyed before TearDown destroys the grid, so
    // the grid lets go of it here.
    grid->SetImageList(nullptr);
}

TEST_F(EditGrid, InsertKeyAddsARecordThatTheIndexKeeps) {
    Open();
    GoTo("NAME");
    // Insert starts a new record in the data set.
    Key(VK_INSERT);
    ASSERT_EQ(ds->State(), dsInsert);
    grid->ShowEditor();
    Type("AAA");
    Key(VK_TAB);
    ds->Post();
    ds->Close();
    const std::string keys = RunCommand(std::string(ORDANE_PATH) + " keys " + dir.File("NAME.NDX") + " --table " +
                                        dir.File("PEOPLE.DBF") + " 2>&1");
    // The tool lists keys in index order, so the new AAA comes before ADA.
    EXPECT_LT(keys.find("AAA"), keys.find("ADA")) << keys;
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 7);
}

TEST_F(EditGrid, CtrlAndShiftClicksSelectRecordsFromTheAnchor) {
    Open();
    grid->SetGridOptions(grid->GridOptions().Include(dgMultiSelect));
    grid->SetMultiSelectOptions(TpkMultiSelectOptions{msoShiftSelect});
    // Clicks near the top-left of a NAME cell, with the given modifier keys held.
    auto click = [&](int dataRow, Qt::KeyboardModifiers mods) {
        TRect r = CellOf("NAME", dataRow);
        QTest::mouseClick(WidgetOf(*grid), Qt::LeftButton, mods, At(*grid, r.Left + 4, r.Top + 3));
        Application->ProcessMessages();
    };
    // Ctrl-clicks select BOB (row 1) and then DOT (row 3), one record each; DOT becomes the
    // anchor.
    click(1, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedList().size(), 1u);
    click(3, Qt::ControlModifier);
    EXPECT_EQ(grid->SelectedList().size(), 2u);
    // Shift-click selects from the anchor DOT through FAY, three records, and BOB stays selected:
    // 4 in all.
    click(5, Qt::ShiftModifier);  // 3..5 from the anchor at 3
    EXPECT_EQ(grid->SelectedList().size(), 4u);
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "FAY");
    EXPECT_EQ(grid->Row(), 5 + grid->TitleOffset()) << "the clicked row stays where it was";
    ds->First();
    std::vector<std::string> selected;
    // Walks every record and collects those that the grid reports as selected.
    for (; !ds->Eof(); ds->Next())
        if (grid->IsSelectedRecord()) selected.push_back(ds->FieldByName("NAME").AsString());
    EXPECT_EQ(selected, (std::vector<std::string>{"BOB", "DOT", "EVE", "FAY"}));
    ds->First();
    Application->ProcessMessages();
    TBitmap picture;
    RenderToBitmap(*grid, picture);
    const TRect bob = CellOf("LEVEL", 1), cyd = CellOf("LEVEL", 2);
    // A selected row is drawn in the highlight colour, an unselected one in the window colour.
    EXPECT_EQ(picture.Pixel(bob.Left + 2, bob.Top + 3), ColorToRGB(clHighlight));
    EXPECT_EQ(picture.Pixel(cyd.Left + 2, cyd.Top + 3), ColorToRGB(clWindow));
    // The handler accepts unselecting and refuses selecting.
    grid->OnMultiSelectRecord = [&](TpkCustomDBGrid&, bool selecting, bool& accept) { accept = !selecting; };
    grid->SelectRecord();  // ADA: refused by the handler
    EXPECT_FALSE(grid->IsSelectedRecord());
    ds->Next();
    // Unselecting BOB is accepted, which leaves DOT, EVE and FAY.
    grid->UnselectRecord();  // BOB: allowed
    EXPECT_EQ(grid->SelectedList().size(), 3u);
    grid->UnselectAll();
    EXPECT_TRUE(grid->SelectedList().empty());
}

TEST_F(EditGrid, EnterActsAsTabInTheEditor) {
    Open();
    grid->SetKeyOptions(grid->KeyOptions().Include(dgEnterToTab));
    GoTo("NAME");
    grid->ShowEditor();
    Editor()->SelectAll();
    Type("AL");
    // With dgEnterToTab, Return in the editor moves to the next column and writes the text back,
    // as Tab does, without posting.
    QtKey(Qt::Key_Return);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "ACTIVE") << "Enter moved on like Tab";
    EXPECT_EQ(ds->FieldByName("NAME").AsString(), "AL") << "and wrote the text back";
    EXPECT_EQ(ds->State(), dsEdit);
}

TEST_F(EditGrid, EditingPropertiesReadFromAFormDescription) {
    MakeTable(dir.File("T.DBF"), 0x03, {{"TITLE", 'C', 10}}, {});
    // The classes are registered so that the reader can create a TpkDBGrid from its class name.
    RegisterDataGridClasses();
    // Open is not called here, so ds stays empty and TearDown skips closing it.
    form = std::make_unique<TForm>(nullptr);
    TFormReader::ReadComponent(*form, R"(object Form1: TForm
  object pkDBGrid1: TpkDBGrid
    EditControlOptions = [ecoCheckboxSingleClick, ecoDisableDateTimePicker]
    MemoAttributes = [mGridShow, mViewOnly]
    MultiSelectOptions = [msoShiftSelect]
  end
end
)");
    auto* g = dynamic_cast<TpkDBGrid*>(form->FindComponent("pkDBGrid1"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->EditControlOptions(), (TpkEditControlOptions{ecoCheckboxSingleClick, ecoDisableDateTimePicker}));
    EXPECT_EQ(g->MemoAttributes(), (TpkMemoAttributes{mGridShow, mViewOnly}));
    EXPECT_EQ(g->MultiSelectOptions(), TpkMultiSelectOptions{msoShiftSelect});
    // A grid built without a description shows the default option sets.
    TpkDBGrid fresh(nullptr);
    EXPECT_EQ(fresh.EditControlOptions(), TpkEditControlOptions{ecoSearchOwnerForm});
    EXPECT_EQ(fresh.MemoAttributes(), (TpkMemoAttributes{mSizeable, mWordWrap}));
}

TEST_F(EditGrid, PictureOfAGridInEditMode) {
    Open();
    TBlobField& pic = dynamic_cast<TBlobField&>(ds->FieldByName("PIC"));
    // ADA, BOB and CYD get a picture, with the header only for BOB, and a note each.
    for (int i = 0; i < 3; ++i) {
        ds->Edit();
        pic.SetAsString(PictureBytes(i == 1));
        ds->FieldByName("NOTES").SetAsString("note");
        ds->Post();
        ds->Next();
    }
    ds->First();
    // BOB is the record being edited in the picture.
    ds->Next();
    GoTo("NAME");
    grid->ShowEditor();
    Editor()->SelectAll();
    Type("BOBBY");
    Application->ProcessMessages();
    EXPECT_EQ(ds->State(), dsEdit);
    // The picture is always written into the temporary directory; VELMORA_WRITE_DOCS also writes
    // it into the documentation directory.
    RenderToPng(*form, dir.File("grid_editing.png"));
    if (std::getenv("VELMORA_WRITE_DOCS")) RenderToPng(*form, std::string(DOCS_DIR) + "/grid_editing.png");
}

}  // namespace
