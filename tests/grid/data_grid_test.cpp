// The data grid over real tables on disk, in an offscreen window: column list and widths, rows and the link's
// buffer, keyboard, mouse and scroll-bar moves, the layout store, and the painted picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

#include "../cursor/data_set_fixture.h"
#include "../window/window_support.h"
#include "framework/data/data_source.h"
#include "framework/data/ini_file.h"
#include "framework/window/bitmap.h"
#include "framework/window/dialogs.h"
#include "framework/window/form_reader.h"
#include "framework/window/forms.h"
#include "framework/window/render.h"
#include "grid/column_drag.h"
#include "grid/db_grid.h"
#include "grid/db_grid_painter.h"
#include "grid/grid_layout_store.h"
#include "grid/grid_tokens.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

// Record i, counting from 1, gets TITLE "Saver i" and EXENAME "si.scr". A test can then tell from
// the text or the record number which record a row shows. Titles(0) gives an empty table.
std::vector<RawRecord> Titles(int n) {
    std::vector<RawRecord> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({{"TITLE", "Saver " + std::to_string(i)}, {"EXENAME", "s" + std::to_string(i) + ".scr"}});
    return rows;
}

// The main window's arrangement: a form, a read-only table of TITLE and EXENAME, and the grid showing TITLE.
class GridOnTable : public ::testing::Test {
protected:
    // Every call writes T.DBF afresh in the fixture's temporary directory, so a test calls Open at
    // most once and may reshape the grid afterwards. readOnly defaults to true; the indicator test
    // passes false so that Edit and Insert are allowed.
    void Open(int records, bool filtered = false, bool readOnly = true) {
        MakeTable(dir.File("T.DBF"), 0x03, {{"TITLE", 'C', 55}, {"EXENAME", 'C', 55}}, Titles(records));
        ds = DataSetOn(dir.Path(), "T");
        ds->SetReadOnly(readOnly);
        // The filter accepts every record, so all rows stay visible, but the filtered data set no
        // longer reports itself sequenced, which the thumb test checks.
        if (filtered) {
            ds->OnFilterRecord = [](TDataSet&, bool& accept) { accept = true; };
            ds->SetFiltered(true);
        }
        // The data set is opened before the source is attached, so the grid meets an open set with
        // its records when it is linked.
        ds->Open();
        source.SetDataSet(ds.get());
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(321, 156, 408, 450);
        // The grid is made with new and the form as its owner. The form frees it, so the fixture
        // keeps only a plain pointer.
        grid = new TpkDBGrid(form.get());
        grid->SetName("pkDBGrid1");
        grid->SetBounds(16, 16, 369, 369);
        // An entry is the field name, the width in characters and the title, joined by tabs. With
        // UseTFields off, only fields named here become columns, which is why EXENAME is not
        // shown.
        grid->Selected().Add("TITLE\t55\tTITLE");
        grid->SetUseTFields(false);
        grid->SetParent(form.get());
        grid->SetDataSource(&source);
        // Showing, focusing and pumping messages let the grid reach its real size. RowCount,
        // VisibleRowCount and the link's BufferCount are then final before the test reads them.
        form->Show();
        grid->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override {
        form.reset();  // the grid goes with its form, before the data set
        // With the grid already gone, the source lets go of ds before the fixture's members are
        // destroyed.
        source.SetDataSet(nullptr);
    }
    // Returns the pixel width of "0" in the grid's font, measured on a scratch 10 by 10 bitmap. A
    // width in characters becomes characters * W0() + 4 pixels; for example, 55 characters at W0()
    // = 7 give 389.
    int W0() {
        TBitmap b(10, 10);
        b.Canvas().Font().Assign(grid->Font());
        return b.Canvas().TextWidth("0");
    }
    // KeyDown is called directly rather than through the widget's event queue, so the move is
    // complete when Key returns.
    void Key(TKey key, TShiftState shift = {}) { grid->KeyDown(key, shift); }
    // Column 0 is the indicator and row 0 holds the titles, so Cell(1, r) is the TITLE cell of the
    // r-th data row.
    TRect Cell(int col, int row) { return grid->CellRect(col, row); }

    TempDir dir;
    std::unique_ptr<TOrdaneDataSet> ds;
    TDataSource source;
    std::unique_ptr<TForm> form;
    TpkDBGrid* grid = nullptr;
};

// NextToken counts positions from 1, moves pos past each delimiter it consumes, and sets pos to -1
// after the last token; from -1 it returns empty. Two delimiters side by side give an empty token,
// as "A\t\tC" shows.
TEST(GridTokens, TokenRuleAndEntries) {
    struct Case { std::string line, delimiter; std::vector<std::string> tokens; };
    const std::vector<Case> cases = {
        {"TITLE\t55\tTITLE", "\t", {"TITLE", "55", "TITLE"}},
        {"A\t\tC", "\t", {"A", "", "C"}},
        {"a;b", ";", {"a", "b"}},
        {"x AND y and z", "and", {"x", "y", "z"}},  // long delimiters: blanks around, case ignored
    };
    for (const Case& c : cases) {
        int pos = 1;
        for (const std::string& t : c.tokens) EXPECT_EQ(NextToken(c.line, c.delimiter, pos), t) << c.line;
        EXPECT_EQ(pos, -1) << c.line;
        EXPECT_EQ(NextToken(c.line, c.delimiter, pos), "") << "past the end";
    }
    // A start position of 0 is outside the 1-based range and yields an empty token.
    int zero = 0;
    EXPECT_EQ(NextToken("abc", "\t", zero), "");
    // A width that is not a number leaves both the width and the title unset; the title is not
    // taken from the third item. Compose writes the new width and keeps only four items, so the
    // trailing "X" is dropped.
    TSelectedEntry bad = TSelectedEntry::Parse("TITLE\twide");
    EXPECT_FALSE(bad.width.has_value());
    EXPECT_FALSE(bad.title.has_value());
    EXPECT_EQ(TSelectedEntry::Parse("A\t10\tA\tT\tX").Compose(16, "A"), "A\t16\tA\tT");
}

// The press is at (50, 10), and a drag starts only once the pointer is at least 3 pixels away
// along either axis. (52, 10) and (48, 12) are 2 away on each axis; (53, 10), (47, 10), (50, 13)
// and (50, 7) are 3 away on one axis.
TEST(ColumnDrag, StartsPastTheSlackSquareAndHoldsTheTitleWhereGrabbed) {
    TpkColumnDrag drag;
    drag.Begin(3, Point(50, 10), Rect(40, 0, 120, 18));
    EXPECT_TRUE(drag.Pending());
    EXPECT_FALSE(drag.Started());
    struct Case {
        int x, y;
        bool starts;
    } cases[] = {{52, 10, false}, {48, 12, false}, {53, 10, true}, {47, 10, true}, {50, 13, true}, {50, 7, true}};
    for (const Case& c : cases) EXPECT_EQ(drag.PastStartDistance(c.x, c.y), c.starts) << c.x << "," << c.y;
    int ticks = 0;
    // Start gets the pointer's x of 60 and a grab offset of 10, so the image's left edge is 60 -
    // 10 = 50; after MoveTo(90) it is 80. The callback is the scroll timer's tick.
    drag.Start(60, std::make_unique<TBitmap>(81, 19), 10, [&] { ++ticks; });
    EXPECT_TRUE(drag.Started());
    EXPECT_EQ(drag.ImageLeft(), 50) << "the pointer less the 10 pixels it grabbed the title by";
    drag.MoveTo(90);
    EXPECT_EQ(drag.ImageLeft(), 80);
    EXPECT_TRUE(WaitFor([&] { return ticks > 0; })) << "the scroll timer runs while dragging";
    // End returns true only when a drag was running, and it drops the image, so a second End
    // returns false.
    EXPECT_TRUE(drag.End());
    EXPECT_EQ(drag.Image(), nullptr);
    EXPECT_FALSE(drag.End()) << "ended already";
}

// The screen is 800 wide. The hint takes the text's width, no less than the cell's 80 and no more
// than maxWidth. It takes the text's height, no more than maxHeight and never less than the cell's
// 16.
TEST(CellHint, CoversTheCellGrowsToTheTextAndStaysOnTheScreen) {
    const TRect cell = Bounds(100, 50, 80, 16);
    struct Case {
        TRect cell;
        TSize text;
        int maxWidth, maxHeight;
        bool right;
        TRect expected;
    } cases[] = {
        {cell, {150, 13}, 1000, 14, false, Bounds(100, 50, 150, 16)},  // wider, never lower than the cell
        {cell, {150, 40}, 1000, 30, false, Bounds(100, 50, 150, 30)},  // taller up to the limit
        {cell, {150, 13}, 120, 14, false, Bounds(100, 50, 120, 16)},   // at most maxWidth
        {cell, {40, 10}, 1000, 14, false, Bounds(100, 50, 80, 16)},    // at least the cell
        {cell, {150, 13}, 1000, 14, true, Bounds(30, 50, 150, 16)},    // right-aligned text ends with the cell
        {Bounds(700, 50, 80, 16), {150, 13}, 1000, 14, false, Bounds(650, 50, 150, 16)},  // back onto the screen
        {Bounds(10, 50, 80, 16), {150, 13}, 1000, 14, true, Bounds(0, 50, 150, 16)},
    };
    // A right-aligned hint keeps the cell's right edge at 180, so it starts at 180 - 150 = 30. A
    // hint that would end at 850 moves left to start at 650, and one that would start at 90 - 150
    // = -60 moves to 0.
    for (const Case& c : cases)
        EXPECT_EQ(CellHintBounds(c.cell, c.text, c.maxWidth, c.maxHeight, c.right, 800), c.expected)
            << c.cell.Left << " " << c.text.cx << "x" << c.text.cy << (c.right ? " right" : "");
}

// StoredValue joins the width, title and flag with the delimiter. EntryOf rebuilds the
// tab-separated Selected entry, key first, and returns no entry when the value holds no delimiter
// or the delimiter is empty. "10;;;T" splits at the first ";;", giving "10" and ";T".
TEST(GridLayoutStore, StoredValuesAndEntriesConvertByTheDelimiter) {
    EXPECT_EQ(TpkGridLayoutStore::StoredValue(55, "TITLE", "F", ";;"), "55;;TITLE;;F");
    struct Case {
        std::string key, value, delimiter;
        std::optional<std::string> entry;
    } cases[] = {
        {"TITLE", "55;;TITLE;;F", ";;", "TITLE\t55\tTITLE\tF"},
        {"TITLE", "55;TITLE;F", ";;", std::nullopt},          // a single ";" is not the delimiter
        {"A", "10;;;;T", ";;", "A\t10\t\tT"},                 // an empty title stays an item
        {"A", "10;;;T", ";;", "A\t10\t;T"},                    // left to right, not overlapping
        {"A", "10|A|T", "|", "A\t10\tA\tT"},
        {"A", "10;;A;;T", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TpkGridLayoutStore::EntryOf(c.key, c.value, c.delimiter), c.entry) << c.value << " by " << c.delimiter;
}

// Only dsEdit and dsInsert get glyphs of their own; every other state listed, inactive included,
// shows the arrow.
TEST(GridPainter, IndicatorGlyphFollowsTheDataSetState) {
    const std::pair<TDataSetState, TpkIndicatorGlyph> cases[] = {
        {dsBrowse, TpkIndicatorGlyph::Arrow},   {dsEdit, TpkIndicatorGlyph::Edit},
        {dsInsert, TpkIndicatorGlyph::Insert},  {dsInactive, TpkIndicatorGlyph::Arrow},
        {dsSetKey, TpkIndicatorGlyph::Arrow},   {dsCalcFields, TpkIndicatorGlyph::Arrow},
    };
    for (const auto& [state, glyph] : cases) EXPECT_EQ(TpkDBGridPainter::GlyphFor(state), glyph) << state;
    // The glyph sits centred in its cell, one pixel right of the middle.
    EXPECT_EQ(TpkDBGridPainter::GlyphRect(Rect(0, 18, 11, 36)), Bounds(3, 21, 6, 11));
    // In a 20 by 20 cell, the 6 by 11 glyph starts at (20 - 6) / 2 + 1 = 8 and (20 - 11) / 2 = 4.
    // The cell above gives (11 - 6) / 2 + 1 = 3 and 18 + (18 - 11) / 2 = 21 the same way.
    EXPECT_EQ(TpkDBGridPainter::GlyphRect(Rect(0, 0, 20, 20)), Bounds(8, 4, 6, 11));
}

// Title text is inset 3 pixels from the cell's left and 2 from its right, with one more pixel on
// the left when the button is pressed. So Rect(10, 0, 90, 40) gets a left of 13 or 14 and a right
// of 88.
TEST(GridPainter, TitleAndDataTextRectangles) {
    const TRect cell = Rect(10, 0, 90, 40);
    EXPECT_EQ(TpkDBGridPainter::TitleTextRect(cell, false), Rect(13, 0, 88, 40));
    EXPECT_EQ(TpkDBGridPainter::TitleTextRect(cell, true), Rect(14, 0, 88, 40)) << "a pressed button, 1 more";
    struct TitleCase {
        std::string title;
        int titleLines, lines;
        bool pressed;
        int top;  // of the text, in a cell 40 high with lines 13 high
    } titles[] = {{"Name", 1, 1, false, 14}, {"A~B", 1, 1, false, 14}, {"A~B", 2, 2, false, 7},
                  {"A~B~C", 0, 3, false, 1}, {"A~B", 2, 2, true, 8}};
    // "~" breaks a title into lines. TitleLineCount takes the title's own lines up to titleLines,
    // or all of them when titleLines is 0: "A~B" with 1 gives 1, and "A~B~C" with 0 gives 3. The
    // lines, 13 high each, are centred in 40 with the odd pixel above: one line starts at 14, two
    // at 7, three at 1, and a pressed title one lower.
    for (const TitleCase& c : titles) {
        EXPECT_EQ(TpkDBGridPainter::TitleLineCount(c.title, c.titleLines), c.lines) << c.title;
        TRect r = TpkDBGridPainter::TitleTextRect(cell, c.pressed);
        TpkDBGridPainter::CentreTitleText(r, cell, c.lines, 13, c.pressed);
        EXPECT_EQ(r.Top, c.top) << c.title << (c.pressed ? " pressed" : "");
        EXPECT_EQ(r.Bottom, 40 + (c.pressed ? 1 : 0)) << "a pressed button moves the whole text down";
    }
    // Data text is inset 3 pixels on the left when left-aligned and 2 on the right when
    // right-aligned; centred text keeps both edges. The top moves 2 down with row lines and 1
    // without.
    struct DataCase {
        TAlignment alignment;
        bool rowLines;
        TRect expected;
    } cells[] = {{taLeftJustify, true, Rect(13, 2, 90, 40)},
                 {taRightJustify, true, Rect(10, 2, 88, 40)},
                 {taCenter, false, Rect(10, 1, 90, 40)}};
    for (const DataCase& c : cells)
        EXPECT_EQ(TpkDBGridPainter::DataTextRect(cell, c.alignment, c.rowLines), c.expected) << c.alignment;
}

TEST(GridPainter, DataTextFlagsByOptionsAndCellHeight) {
    const TpkDBGridOptions wrap{dgWordWrap}, ellipsis{dgTrailingEllipsis}, both{dgWordWrap, dgTrailingEllipsis};
    const unsigned base = DT_NOPREFIX | DT_EXPANDTABS;
    struct Case {
        TAlignment alignment;
        int cellH;  // lines are 13 high: a cell of 18 or less is one line
        TpkDBGridOptions options;
        unsigned flags;
    } cases[] = {
        {taLeftJustify, 18, {}, base | DT_LEFT | DT_SINGLELINE},
        {taRightJustify, 40, {}, base | DT_RIGHT},
        {taCenter, 40, wrap, base | DT_CENTER | DT_WORDBREAK},
        {taLeftJustify, 18, wrap, base | DT_LEFT | DT_SINGLELINE},  // a one-line cell never wraps
        {taLeftJustify, 40, ellipsis, base | DT_LEFT | DT_END_ELLIPSIS},
        {taLeftJustify, 40, both, base | DT_LEFT | DT_WORDBREAK},   // wrapping cells end with no ellipsis
        {taLeftJustify, 18, both, base | DT_LEFT | DT_END_ELLIPSIS | DT_SINGLELINE},
        {taLeftJustify, 19, both, base | DT_LEFT | DT_WORDBREAK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TpkDBGridPainter::DataTextFlags(c.alignment, 13, c.cellH, c.options), c.flags)
            << c.alignment << " in " << c.cellH;
}

// The form here has no name, so the layout section is the grid's name alone. The form read as
// Form1 further down gives "Form1pkDBGrid1" instead.
TEST_F(GridOnTable, MainWindowColumnIsFiftyFiveCharactersOfZero) {
    Open(5);
    EXPECT_EQ(grid->ColCount(), 2);  // the indicator and TITLE; EXENAME is not a column
    ASSERT_EQ(grid->ColumnCount(), 1);
    EXPECT_EQ(grid->Columns(0).FieldName(), "TITLE");
    EXPECT_FALSE(grid->Columns(0).ReadOnly());
    EXPECT_EQ(grid->ColWidths(1), 55 * W0() + 4);
    EXPECT_EQ(grid->RowCount(), 6);  // title and five records: fewer records than rows fit
    EXPECT_GT(grid->DataLink().BufferCount(), 5) << "as many buffers as rows fit";
    EXPECT_EQ(grid->IniAttributes().EffectiveSectionName(), "pkDBGrid1");
}

// An empty table still shows one data row. The vertical range of 1 to 1001 with a page of 1000
// covers the whole track, so the thumb fills it.
TEST_F(GridOnTable, EmptyTableShowsOneEmptyRowAndAFullThumb) {
    Open(0);
    EXPECT_EQ(grid->RowCount(), 2);
    TScrollInfo info = grid->GetScrollInfo(sbVertical);
    EXPECT_EQ(info.Min, 1);
    EXPECT_EQ(info.Max, 1001);
    EXPECT_EQ(info.Page, 1000);
    TBitmap picture;
    RenderToBitmap(*grid, picture);
    TRect ind = Cell(0, 1);
    // The picture holds the frame too: look well inside the cell.
    for (int y = ind.Top + 3; y < ind.Bottom - 3; ++y)
        for (int x = ind.Left + 3; x < ind.Right - 3; ++x)
            ASSERT_NE(picture.Pixel(x, y), clBlack) << "no indicator glyph on an empty table";
}

// With record 2 on row 2, a click on row 5 moves the data set by 5 - 2 = 3 records, landing on
// record 5.
TEST_F(GridOnTable, ClickMovesByTheRowDifference) {
    Open(30);
    ds->Next();  // record 2 on row 2
    Application->ProcessMessages();
    ASSERT_EQ(grid->Row(), 2);
    TRect r = Cell(1, 5);
    Click(*grid, r.Left + 5, r.Top + 3);
    EXPECT_EQ(ds->RecNo(), 5);
    EXPECT_EQ(grid->Row(), 5);
}

// Enter, F2 and a typed letter are each tried on the current cell; with the read-only data set
// none of them opens the in-place editor, and the set stays in browse state.
TEST_F(GridOnTable, ReadOnlyGridNeverOpensTheEditor) {
    Open(5);
    auto editorShown = [&] { return grid->InplaceEditor() && grid->InplaceEditor()->Visible(); };
    TRect current = Cell(1, grid->Row());
    Click(*grid, current.Left + 5, current.Top + 3);  // a click on the current cell
    EXPECT_FALSE(editorShown()) << "click on the current cell";
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_F2, Qt::Key_X}) {
        QTest::keyClick(WidgetOf(*grid), key);
        EXPECT_FALSE(editorShown()) << "key " << key;
    }
    EXPECT_FALSE(grid->WantsChars()) << "typed letters are the form's accelerators";
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(GridOnTable, ThumbDraggedToTheEndLeavesTheDataSetAtItsEnd) {
    Open(100);
    QScrollBar* bar = ScrollBarOf(*grid, Qt::Vertical);
    ASSERT_NE(bar, nullptr);
    DragThumbToEnd(*bar);
    Application->ProcessMessages();
    EXPECT_EQ(ds->RecNo(), 100);
    EXPECT_TRUE(ds->Eof()) << "the re-read after the move cleared the end-of-table flag";
}

// At its designed width of 369 pixels the 55-character column fits. Narrowed to 200, it no longer
// fits and the horizontal bar appears; scrolling to the end brings the column's right border into
// view, while the indicator column stays at the left.
TEST_F(GridOnTable, ColumnsWiderThanTheViewShowTheHorizontalBarAndScrollToTheirEdge) {
    Open(5);
    EXPECT_FALSE(grid->ScrollBarVisible(sbHorizontal)) << "55 characters fit the designed grid";
    grid->SetWidth(200);  // now the one column is wider than the view
    Application->ProcessMessages();
    ASSERT_TRUE(grid->ScrollBarVisible(sbHorizontal));
    QScrollBar* bar = ScrollBarOf(*grid, Qt::Horizontal);
    ASSERT_NE(bar, nullptr);
    DragThumbToEnd(*bar);
    Application->ProcessMessages();
    EXPECT_GT(grid->ScrollOffsetX(), 0);
    const TRect title = Cell(1, 0);
    EXPECT_LE(title.Right + 1, grid->ClientWidth()) << "the column's right border is in view";
    EXPECT_EQ(Cell(0, 0).Left, 0) << "the indicator stays";
    // Its border can now be dragged: the column gets wider.
    const int before = grid->ColWidths(1);
    // Pressing on the column's right border and moving 30 pixels left narrows the column.
    // Scrolling back to the minimum then returns the offset to 0.
    Press(*grid, title.Right, 5);
    DragTo(*grid, title.Right - 30, 5);
    Release(*grid, title.Right - 30, 5);
    EXPECT_LT(grid->ColWidths(1), before);
    bar = ScrollBarOf(*grid, Qt::Horizontal);
    if (bar) bar->triggerAction(QAbstractSlider::SliderToMinimum);
    Application->ProcessMessages();
    EXPECT_EQ(grid->ScrollOffsetX(), 0);
}

// mouseDClick sends a press, a release, a double-click and a release. OnDblClick must fire once,
// and the click still moves to the record under the pointer, record 2 on row 2.
TEST_F(GridOnTable, DoubleClickOnACellIsOneDoubleClick) {
    Open(5);
    int doubles = 0;
    grid->OnDblClick = [&](TComponent&) { ++doubles; };
    TRect r = Cell(1, 2);
    QTest::mouseDClick(WidgetOf(*grid), Qt::LeftButton, {}, At(*grid, r.Left + 5, r.Top + 3));
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(ds->RecNo(), 2);
}

// From the first record, PgDn moves by one screen of `visible` records to record 1 + visible. The
// grid's row follows the link's active record, and the thumb sits at the record number. PgUp goes
// back to 1, and Ctrl+End goes to the last of the 200.
TEST_F(GridOnTable, PageDownAndCtrlPageDown) {
    Open(200);
    const int visible = grid->VisibleRowCount();
    ASSERT_GT(visible, 3);
    Key(VK_NEXT, TShiftState{ssCtrl});  // the last visible row, no scrolling
    EXPECT_EQ(ds->RecNo(), visible);
    EXPECT_EQ(grid->Row(), visible);
    ds->First();
    Key(VK_NEXT);
    EXPECT_EQ(ds->RecNo(), 1 + visible);
    EXPECT_EQ(grid->Row(), grid->TitleOffset() + grid->DataLink().ActiveRecord());
    EXPECT_EQ(grid->GetScrollInfo(sbVertical).Pos, 1 + visible);
    Key(VK_PRIOR);
    EXPECT_EQ(ds->RecNo(), 1);
    Key(VK_END, TShiftState{ssCtrl});
    EXPECT_EQ(ds->RecNo(), 200);
    Key(VK_DOWN);  // read-only table: nothing is appended
    EXPECT_EQ(ds->RecNo(), 200);
    EXPECT_EQ(ds->State(), dsBrowse);
    Key(VK_UP);
    EXPECT_EQ(ds->RecNo(), 199);
}

TEST_F(GridOnTable, HomeSelectsTheFirstColumnAndWheelSteps) {
    Open(10);
    ds->MoveBy(4);
    Key(VK_HOME);  // two fields in the data set: a column move, not First
    EXPECT_EQ(ds->RecNo(), 5);
    EXPECT_EQ(grid->Col(), 1);
    QTest::qWait(1);
    // A wheel delta of -240 is two notches of 120 downward, which move two records, from 5 to 7.
    QWheelEvent down(QPointF(50, 50), WidgetOf(*grid)->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(WidgetOf(*grid), &down);
    EXPECT_EQ(ds->RecNo(), 7);
}

// The new height holds the title row and five rows of DefaultRowHeight + 1 each, plus 6 pixels.
// The link's buffers shrink to the rows that fit, and record 15 stays current, shown on the bottom
// row.
TEST_F(GridOnTable, ResizeKeepsTheCurrentRecordVisible) {
    Open(100);
    ds->MoveBy(14);  // record 15
    Application->ProcessMessages();
    ASSERT_EQ(ds->RecNo(), 15);
    grid->SetBounds(16, 16, 369, grid->RowHeights(0) + 5 * (grid->DefaultRowHeight() + 1) + 6);
    Application->ProcessMessages();
    EXPECT_EQ(ds->RecNo(), 15);
    EXPECT_LE(grid->VisibleRowCount(), 5);
    EXPECT_EQ(grid->DataLink().BufferCount(), grid->VisibleRowCount());
    EXPECT_EQ(grid->Row(), grid->TitleOffset() + grid->DataLink().ActiveRecord());
    EXPECT_EQ(grid->Row(), grid->RowCount() - 1) << "shown on the last visible row";
}

// Without sequencing, the thumb does not follow the record number. The range is 0 to 4, and the
// thumb sits at 0 on the first record, at 2 in between and at 4 at the end.
TEST_F(GridOnTable, NonSequencedThumbSitsTopMiddleBottom) {
    Open(50, /*filtered=*/true);
    ASSERT_FALSE(ds->IsSequenced());
    auto pos = [&] { return grid->GetScrollInfo(sbVertical).Pos; };
    EXPECT_EQ(grid->GetScrollInfo(sbVertical).Max, 4);
    EXPECT_EQ(pos(), 0);
    Key(VK_NEXT);
    EXPECT_EQ(pos(), 2);
    Key(VK_END, TShiftState{ssCtrl});
    Key(VK_DOWN);
    EXPECT_EQ(pos(), 4);
}

// SetColWidths turns 100 pixels back into characters as (100 + slack - 4) / W0(), where slack is
// max(0, W0() / 2 - 3); with W0() = 8 that is (100 + 1 - 4) / 8 = 12. The fourth item "T" makes
// the column read-only and takes it out of the tab order, and the fifth item is dropped.
TEST_F(GridOnTable, UserWidthIsWrittenBackInCharacters) {
    Open(3);
    grid->Selected().Clear();
    grid->Selected().Add("TITLE\t10\tTITLE\tT\tX");
    grid->ApplyColumnList();
    const int w0 = W0();
    grid->SetColWidths(1, 100);
    const int slack = std::max(0, w0 / 2 - 3);
    EXPECT_EQ(grid->Selected()[0], "TITLE\t" + std::to_string((100 + slack - 4) / w0) + "\tTITLE\tT");
    EXPECT_TRUE(grid->Columns(0).ReadOnly());
    EXPECT_FALSE(grid->TabStops(1));
}

// A width that is not a number, or no width at all, falls back to the field's 55 characters, while
// "TITLE\t12" keeps 12. Setting a width afterwards must not throw for any of these entries.
TEST_F(GridOnTable, MalformedEntriesTakeTheFieldsWidth) {
    Open(3);
    for (const std::string entry : {"TITLE\tabc\tTITLE", "TITLE\t12", "TITLE"}) {
        grid->Selected().Clear();
        grid->Selected().Add(entry);
        grid->ApplyColumnList();
        const int expected = entry == "TITLE\t12" ? 12 : 55;
        EXPECT_EQ(grid->ColWidths(1), expected * W0() + 4) << entry;
        EXPECT_NO_THROW(grid->SetColWidths(1, 80)) << entry;
    }
    grid->IniAttributes().Enabled = true;
    grid->IniAttributes().FileName = dir.File("bad.ini");
    grid->Selected().Clear();
    grid->Selected().Add("TITLE\tabc");
    form.reset();  // saving a malformed entry while the grid goes must not fail
    // The malformed "TITLE\tabc" is written with the field's width and name and the flag F, as
    // "55;;TITLE;;F".
    TIniFile ini(dir.File("bad.ini"));
    EXPECT_EQ(ini.ReadString("pkDBGrid1", "TITLE", ""), "55;;TITLE;;F");
}

// Destroying the form with IniAttributes enabled writes each column under the grid's name as
// width, title and flag joined by ";;". The "~" of a two-line title is stored as it is.
TEST_F(GridOnTable, LayoutSavedOnDestructionLoadsBack) {
    Open(3);
    grid->IniAttributes().Enabled = true;
    grid->IniAttributes().FileName = dir.File("layout.ini");
    grid->Selected().Clear();
    grid->Selected().Add("TITLE\t40\tName~Of saver");
    grid->Selected().Add("EXENAME\t12\tProgram\tT");
    grid->ApplyColumnList();
    form.reset();
    TIniFile ini(dir.File("layout.ini"));
    EXPECT_EQ(ini.ReadString("pkDBGrid1", "TITLE", ""), "40;;Name~Of saver;;F");
    EXPECT_EQ(ini.ReadString("pkDBGrid1", "EXENAME", ""), "12;;Program;;T");

    // A new grid with the same name and file takes the stored layout by the time it is linked. It
    // replaces its one design entry with the two stored ones and shows the indicator plus two
    // columns.
    auto next = std::make_unique<TForm>(nullptr);
    auto* g = new TpkDBGrid(next.get());
    g->SetName("pkDBGrid1");
    g->SetUseTFields(false);
    g->Selected().Add("TITLE\t55\tTITLE");
    g->IniAttributes().Enabled = true;
    g->IniAttributes().FileName = dir.File("layout.ini");
    g->SetBounds(0, 0, 300, 200);
    g->SetParent(next.get());
    g->SetDataSource(&source);
    ASSERT_EQ(g->Selected().Count(), 2);
    EXPECT_EQ(g->Selected()[0], "TITLE\t40\tName~Of saver\tF");
    EXPECT_EQ(g->Selected()[1], "EXENAME\t12\tProgram\tT");
    EXPECT_EQ(g->ColCount(), 3);
    g->IniAttributes().Enabled = false;
}

// The stored value uses a single ";", so the ";;" delimiter is not found. The grid shows one
// warning and keeps its design entry.
TEST_F(GridOnTable, StoredValueWithoutTheDelimiterKeepsTheDesign) {
    MakeTable(dir.File("T.DBF"), 0x03, {{"TITLE", 'C', 55}, {"EXENAME", 'C', 55}}, Titles(3));
    {
        std::ofstream out(dir.File("single.ini"));
        out << "[pkDBGrid1]\nTITLE=40;Name;F\n";
    }
    TMessageBoxRecorder boxes;
    TForm f(nullptr);
    auto* g = new TpkDBGrid(&f);
    g->SetName("pkDBGrid1");
    g->SetUseTFields(false);
    g->Selected().Add("TITLE\t55\tTITLE");
    g->IniAttributes().Enabled = true;
    g->IniAttributes().FileName = dir.File("single.ini");
    g->SetParent(&f);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].Text, "Key Delimiter Not Found");
    EXPECT_EQ(boxes.Requests()[0].Kind, mtWarning);
    ASSERT_EQ(g->Selected().Count(), 1);
    EXPECT_EQ(g->Selected()[0], "TITLE\t55\tTITLE");
    g->IniAttributes().Enabled = false;

    // The settings checks: each message, Selected unchanged.
    boxes.Clear();
    // A second grid whose INI file lies in a directory that does not exist gets one "Directory
    // does not exist" message when parented.
    auto* h = new TpkDBGrid(&f);
    h->IniAttributes().Enabled = true;
    h->IniAttributes().FileName = dir.File("missing/x.ini");
    h->SetParent(&f);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].Text, "Directory does not exist");
    h->IniAttributes().Enabled = false;
}

// After MoveBy(2), record 3 is current and shown on row 3. A black pixel in its indicator cell is
// the arrow. The TITLE cell 150 pixels in has the highlight colour, while row 5 has the window
// colour. Set VELMORA_GRID_PNG to a path to keep the picture.
TEST_F(GridOnTable, PictureOfThirtyRecords) {
    Open(30);
    ds->MoveBy(2);  // record 3 current
    Application->ProcessMessages();
    TBitmap picture;
    RenderToBitmap(*grid, picture);
    TRect ind = Cell(0, 3);
    bool glyph = false;
    for (int y = ind.Top + 3; y < ind.Bottom - 3; ++y)
        for (int x = ind.Left + 3; x < ind.Right - 3; ++x) glyph = glyph || picture.Pixel(x, y) == clBlack;
    EXPECT_TRUE(glyph) << "the arrow marks the current row";
    TRect cur = Cell(1, 3);
    EXPECT_EQ(picture.Pixel(cur.Left + 150, cur.Top + 4), ColorToRGB(clHighlight));
    TRect other = Cell(1, 5);
    EXPECT_EQ(picture.Pixel(other.Left + 150, other.Top + 4), ColorToRGB(clWindow));
    if (const char* out = std::getenv("VELMORA_GRID_PNG")) RenderToPng(*grid, out);
}

// In the description's quoted string, #9 stands for a tab, so the entry reads TITLE, 55, TITLE, as
// in Open.
TEST_F(GridOnTable, ReadFromTheStoredFormDescription) {
    MakeTable(dir.File("T.DBF"), 0x03, {{"TITLE", 'C', 55}, {"EXENAME", 'C', 55}}, Titles(4));
    ds = DataSetOn(dir.Path(), "T");
    ds->SetReadOnly(true);
    ds->Open();
    source.SetDataSet(ds.get());
    RegisterDataGridClasses();
    form = std::make_unique<TForm>(nullptr);
    TFormReader::ReadComponent(*form, R"(object Form1: TForm
  Left = 321
  Top = 156
  Width = 408
  Height = 450
  object pkDBGrid1: TpkDBGrid
    Left = 16
    Top = 16
    Width = 369
    Height = 369
    Selected.Strings = (
      'TITLE'#9'55'#9'TITLE')
    IniAttributes.Delimiter = ';;'
    TitleColor = clBtnFace
    FixedCols = 0
    ShowHorzScrollBar = True
    TabOrder = 0
    TitleAlignment = taLeftJustify
    TitleFont.Charset = DEFAULT_CHARSET
    TitleFont.Color = clWindowText
    TitleFont.Height = -11
    TitleFont.Name = 'MS Sans Serif'
    TitleFont.Style = []
    TitleLines = 1
    TitleButtons = False
    UseTFields = False
    IndicatorColor = icBlack
  end
end
)");
    grid = dynamic_cast<TpkDBGrid*>(form->FindComponent("pkDBGrid1"));
    ASSERT_NE(grid, nullptr);
    EXPECT_FALSE(grid->UseTFields());
    // The section name puts the owning form's name, Form1, before the grid's.
    EXPECT_EQ(grid->IniAttributes().EffectiveSectionName(), "Form1pkDBGrid1");
    grid->SetDataSource(&source);
    EXPECT_EQ(grid->ColCount(), 2);
    EXPECT_EQ(grid->ColWidths(1), 55 * W0() + 4);
    // With four records, the grid shows the title row and four data rows.
    EXPECT_EQ(grid->RowCount(), 5);
}

}  // namespace

// --- footer, title images, cell hints, column drag, the corner button ---

namespace {

// Two columns of the given widths in characters.
void TwoColumns(TpkDBGrid& g, int titleChars, int exeChars) {
    // Replaces the column list with TITLE and EXENAME. Turning UseTFields on and back off leaves
    // it off, as the fixture set it, and the tests that follow find the two entries as columns 1
    // and 2.
    g.Selected().Clear();
    g.Selected().Add("TITLE\t" + std::to_string(titleChars) + "\tTITLE");
    g.Selected().Add("EXENAME\t" + std::to_string(exeChars) + "\tEXENAME");
    g.SetUseTFields(true);
    g.SetUseTFields(false);
}

// The picture of a control holds its frame: these take client coordinates.
TColor PixelAt(TControl& c, const TBitmap& b, int x, int y) {
    // At maps a client point of the control to the picture's coordinates, which include the frame.
    QPoint p = At(c, x, y);
    return b.Pixel(p.x(), p.y());
}

// Scans the rectangle with its right and bottom edges excluded, and stops at the first pixel of
// the colour.
bool Contains(TControl& c, const TBitmap& b, const TRect& r, TColor color) {
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (PixelAt(c, b, x, y) == color) return true;
    return false;
}

}  // namespace

// The footer strip is DefaultRowHeight + 4 high and takes the room of data rows; the link's
// buffers follow the smaller row count. The strip starts at RowAreaHeight and is painted in the
// footer colour. Each time TITLE's footer is painted, the handler gets the column's field and
// text.
TEST_F(GridOnTable, FooterTakesRowsAndShowsEachColumnsText) {
    Open(100);
    const int rowsBefore = grid->VisibleRowCount();
    std::vector<std::string> drawn;
    grid->OnDrawFooterCell = [&](TComponent&, TCanvas&, const TRect&, TField* f, const std::string& text, bool&) {
        drawn.push_back((f ? f->FieldName() : "?") + "=" + text);
    };
    grid->SetFooterCellColor(clAqua);
    grid->Columns(0).SetFooterText("100 savers");
    grid->SetGridOptions(grid->GridOptions() + TpkDBGridOptions{dgShowFooter});
    EXPECT_EQ(grid->FooterStripHeight(), grid->DefaultRowHeight() + 4);
    EXPECT_LT(grid->VisibleRowCount(), rowsBefore) << "the footer takes the room of rows";
    EXPECT_EQ(grid->DataLink().BufferCount(), grid->VisibleRowCount());
    drawn.clear();
    TBitmap picture;
    RenderToBitmap(*grid, picture);
    const int footerTop = grid->RowAreaHeight();
    TRect col = Cell(1, 0);
    EXPECT_TRUE(Contains(*grid, picture, Rect(col.Left + 2, footerTop + 4, col.Right - 2, grid->ClientHeight() - 2), clAqua));
    EXPECT_TRUE(Contains(*grid, picture, Rect(col.Left + 5, footerTop + 4, col.Left + 80, grid->ClientHeight() - 2),
                         clBlack)) << "the footer text";
    ASSERT_FALSE(drawn.empty());
    for (const std::string& d : drawn) EXPECT_EQ(d, "TITLE=100 savers");
    // A negative footer height is stored as 0. Removing dgShowFooter gives back the rows the
    // footer took.
    grid->SetFooterHeight(-5);
    EXPECT_EQ(grid->FooterHeight(), 0);
    grid->SetGridOptions(grid->GridOptions() - TpkDBGridOptions{dgShowFooter});
    EXPECT_EQ(grid->VisibleRowCount(), rowsBefore);
}

// The handler starts with no image (-1), placement 1 and a margin of 3. Placement 0 puts the
// 8-pixel image at the left margin and 1 at the right, at t.Right - 3 - 8. Placement 2 centres it
// in the title and hides the text.
TEST_F(GridOnTable, TitleImagePlacements) {
    Open(3);
    TwoColumns(*grid, 20, 20);
    TImageList images(form.get());
    images.SetWidth(8);
    images.SetHeight(8);
    TBitmap red(8, 8);
    red.Canvas().Brush().SetColor(clRed);
    red.Canvas().FillRect(Rect(0, 0, 8, 8));
    images.Add(red, nullptr);
    grid->SetTitleImageList(&images);
    struct Case { int placement; int expectLeft; bool textShown; };
    const TRect t = Cell(1, 0);
    const std::vector<Case> cases = {
        {0, t.Left + 3, true}, {1, t.Right - 3 - 8, true}, {2, t.Left + (t.Width() - 8) / 2, false}};
    for (const Case& c : cases) {
        grid->OnCalcTitleImage = [&](TComponent&, TField*, TpkTitleImageAttributes& a) {
            EXPECT_EQ(a.ImageIndex, -1);
            EXPECT_EQ(a.ImagePlacement, 1);
            EXPECT_EQ(a.Margin, 3);
            a.ImageIndex = 0;
            a.ImagePlacement = c.placement;
        };
        TBitmap picture;
        RenderToBitmap(*grid, picture);
        const int y = (t.Top + t.Bottom) / 2;
        EXPECT_EQ(PixelAt(*grid, picture, c.expectLeft + 1, y), clRed) << "placement " << c.placement;
        EXPECT_NE(PixelAt(*grid, picture, c.expectLeft - 2, y), clRed) << "placement " << c.placement;
        // With the image at the left, text is looked for from 13 pixels in, past the margin and
        // the image; with the other placements it is looked for from 3 pixels in.
        const TRect textArea = c.placement == 0 ? Rect(t.Left + 13, t.Top + 2, t.Left + 60, t.Bottom - 2)
                                                : Rect(t.Left + 3, t.Top + 2, t.Left + 50, t.Bottom - 2);
        EXPECT_EQ(Contains(*grid, picture, textArea, clBlack), c.textShown) << "placement " << c.placement;
    }
    images.Delete(0);  // an index past the list draws nothing
    TBitmap picture;
    EXPECT_NO_THROW(RenderToBitmap(*grid, picture));
}

// Three characters are too narrow for "Saver 2", so resting the pointer there opens a hint with
// the whole text, at least as wide as the cell. Text that fits, and the title row, get no hint.
TEST_F(GridOnTable, CellHintShowsTextThatDoesNotFit) {
    Open(5);
    TwoColumns(*grid, 3, 30);
    grid->SetGridOptions(grid->GridOptions() + TpkDBGridOptions{dgShowCellHint});
    auto moveTo = [&](int col, int row) {
        TRect r = Cell(col, row);
        QTest::mouseMove(WidgetOf(*grid), At(*grid, r.Left + 4, r.Top + 4));
        Application->ProcessMessages();
    };
    moveTo(1, 2);  // "Saver 2" in three characters' width
    ASSERT_NE(grid->HintWindow(), nullptr);
    EXPECT_TRUE(grid->HintWindow()->Active());
    EXPECT_EQ(grid->HintWindow()->Text(), "Saver 2");
    EXPECT_GE(grid->HintWindow()->Width(), Cell(1, 2).Width());
    moveTo(2, 3);  // "s3.scr" fits in thirty
    EXPECT_FALSE(grid->HintWindow()->Active());
    moveTo(1, 0);  // titles get no hint
    EXPECT_FALSE(grid->HintWindow()->Active());
    bool asked = false;
    // The handler sees wrapping on and a height limit of the cell's height less 2. Setting
    // doDefault to false cancels the hint.
    grid->OnCreateHintWindow = [&](TComponent&, TpkGridHintWindow&, TField* f, const TRect&, bool& wrap, int&,
                                   int& maxHeight, bool& doDefault) {
        asked = true;
        EXPECT_TRUE(wrap);
        EXPECT_EQ(f->FieldName(), "TITLE");
        EXPECT_EQ(maxHeight, Cell(1, 4).Height() - 2);
        doDefault = false;
    };
    moveTo(1, 4);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(grid->HintWindow()->Active()) << "the handler cancelled it";
    grid->OnCreateHintWindow = nullptr;
    moveTo(1, 5);
    ASSERT_TRUE(grid->HintWindow()->Active());
    // The pointer leaves the grid: the timer closes the hint.
    QCursor::setPos(WidgetOf(*grid)->mapToGlobal(QPoint(-50, -50)));
    EXPECT_TRUE(WaitFor([&] { return !grid->HintWindow()->Active(); }));
}

// The press is 10 pixels into TITLE's title. A move of 2 pixels on each axis stays within the
// slack, so the release counts as a title click. A move into EXENAME's title starts the drag, with
// an image one pixel wider than the column, and releasing there swaps the two columns without a
// click.
TEST_F(GridOnTable, ColumnDragStartsPastTheSlackAndMovesTheColumn) {
    Open(5);
    TwoColumns(*grid, 10, 10);
    grid->SetTitleButtons(true);
    std::string clicked;
    grid->OnTitleButtonClick = [&](TComponent&, const std::string& name) { clicked = name; };
    const TRect a = Cell(1, 0), b = Cell(2, 0);
    const int y = (a.Top + a.Bottom) / 2;
    Press(*grid, a.Left + 10, y);
    DragTo(*grid, a.Left + 12, y + 2);  // within the slack
    EXPECT_FALSE(grid->ColumnDragging());
    Release(*grid, a.Left + 12, y + 2);
    EXPECT_EQ(clicked, "TITLE") << "pressed and let go: a title click";
    EXPECT_EQ(grid->Columns(0).FieldName(), "TITLE");

    clicked.clear();
    Press(*grid, a.Left + 10, y);
    DragTo(*grid, b.Left + 20, y);
    ASSERT_TRUE(grid->ColumnDragging());
    ASSERT_NE(grid->DragImage(), nullptr);
    EXPECT_EQ(grid->DragImage()->Width(), a.Width() + 1);
    TBitmap picture;
    RenderToBitmap(*grid, picture);
    // The image's black right edge, at the pointer minus the grab offset, DragVertOffset from the top.
    const int imageRight = b.Left + 20 - 10 + grid->DragImage()->Width() - 1;
    EXPECT_EQ(PixelAt(*grid, picture, imageRight, grid->DragVertOffset() + 3), clBlack);
    Release(*grid, b.Left + 20, y);
    EXPECT_FALSE(grid->ColumnDragging());
    EXPECT_EQ(grid->DragImage(), nullptr);
    EXPECT_EQ(clicked, "") << "a drag is no click";
    EXPECT_EQ(grid->Columns(0).FieldName(), "EXENAME");
    EXPECT_EQ(grid->Columns(1).FieldName(), "TITLE");
}

// A TpkIButton child becomes the indicator button at the next LayoutChanged. The indicator column
// takes the button's width of 20 less 1, and the button sits at the column's left.
TEST_F(GridOnTable, CornerButtonSetsTheIndicatorWidth) {
    Open(3);
    auto* button = new TpkIButton(grid);
    button->SetBounds(0, 0, 20, 20);
    button->SetParent(grid);
    grid->LayoutChanged();
    EXPECT_EQ(grid->IndicatorButton(), button);
    EXPECT_EQ(grid->ColWidths(0), 19);
    EXPECT_EQ(button->Left(), Cell(0, 0).Left);
}

// The lambda collects the colours of the first data row's indicator cell, 2 pixels in from each
// edge.
TEST_F(GridOnTable, IndicatorGlyphBlackOrYellowAndSharedByAllGrids) {
    Open(3);
    auto glyphColours = [&](TpkDBGrid& g) {
        TBitmap picture;
        RenderToBitmap(g, picture);
        const TRect ind = g.CellRect(0, 1);
        std::set<TColor> seen;
        for (int y = ind.Top + 2; y < ind.Bottom - 2; ++y)
            for (int x = ind.Left + 2; x < ind.Right - 2; ++x) seen.insert(PixelAt(g, picture, x, y));
        return seen;
    };
    EXPECT_TRUE(glyphColours(*grid).count(clBlack));
    {
        // A second grid comes and goes: the glyphs stay for the first.
        auto* other = new TpkDBGrid(form.get());
        other->SetParent(form.get());
        delete other;
    }
    // Switching to icYellow draws the glyph in yellow, and no black is left in the cell.
    grid->SetIndicatorColor(icYellow);
    std::set<TColor> yellow = glyphColours(*grid);
    EXPECT_TRUE(yellow.count(clYellow));
    EXPECT_FALSE(yellow.count(clBlack));
}

// readOnly is false so that Edit and Insert are allowed, and Next puts record 2 on row 2.
TEST_F(GridOnTable, IndicatorShowsTheGlyphOfTheDataSetState) {
    Open(3, false, false);
    ds->Next();
    // Each pixel of the current row's glyph: black where the glyph is, the cell's colour elsewhere.
    auto showsGlyph = [&](TpkIndicatorGlyph glyph) {
        Application->ProcessMessages();
        TBitmap picture;
        RenderToBitmap(*grid, picture);
        const TRect at = TpkDBGridPainter::GlyphRect(grid->CellRect(0, grid->Row()));
        // Only which pixels are black is compared, so the cell's background colour does not
        // matter.
        const TBitmap& expected = TpkDBGridPainter::GlyphBitmap(glyph);
        for (int y = 0; y < at.Height(); ++y)
            for (int x = 0; x < at.Width(); ++x)
                if ((PixelAt(*grid, picture, at.Left + x, at.Top + y) == clBlack) !=
                    (expected.Pixel(x, y) == clBlack))
                    return false;
        return true;
    };
    EXPECT_TRUE(showsGlyph(TpkIndicatorGlyph::Arrow));
    ds->Edit();
    EXPECT_TRUE(showsGlyph(TpkIndicatorGlyph::Edit));
    EXPECT_FALSE(showsGlyph(TpkIndicatorGlyph::Arrow));
    ds->Cancel();
    // After Insert the grid's current row is the new one, and its indicator shows the insert
    // glyph. Cancel takes the row away, and the arrow comes back.
    ds->Insert();
    EXPECT_TRUE(showsGlyph(TpkIndicatorGlyph::Insert)) << "on the inserted row";
    ds->Cancel();
    EXPECT_TRUE(showsGlyph(TpkIndicatorGlyph::Arrow));
}
