// The grid's column list, data link and display: rows follow the link's buffer, input moves the data set.
#include "grid/db_grid.h"

#include "framework/base/restore.h"

#include <algorithm>
#include <cstdlib>

#include "framework/data/strings.h"
#include "grid/db_grid_painter.h"
#include "grid/grid_tokens.h"

namespace velmora {

namespace {

// Calls a notify event only when a handler is assigned, with the grid as sender.
void Raise(const TNotifyEvent& event, TComponent& sender) {
    if (event) event(sender);
}

}  // namespace

// --- column and data link ---

bool TpkColumn::ReadOnly() const {
    // A column without a grid, such as the placeholder, is never read-only; otherwise the flag
    // comes from the grid's selected entry whose field matches by SameText.
    if (!grid_) return false;
    int i = grid_->SelectedIndexOf(fieldName_);
    return i >= 0 && TSelectedEntry::Parse(grid_->Selected()[i]).IsReadOnly();
}

TpkGridDataLink::~TpkGridDataLink() = default;

TField* TpkGridDataLink::Fields(int index) const {
    TDataSet* ds = DataSet();
    // map_.at throws for a data column outside the map; a field index the data set no longer has
    // gives null.
    int f = map_.at(static_cast<size_t>(index));
    if (!ds || f < 0 || f >= ds->FieldCount()) return nullptr;
    return &ds->Fields()[f];
}

void TpkGridDataLink::AddMapping(const std::string& fieldName) {
    TDataSet* ds = DataSet();
    TField* field = ds ? ds->FindField(fieldName) : nullptr;
    // Names the data set lacks are skipped and do not grow the map.
    if (!field) return;
    if (FieldCount() >= kMaxMappedFields)
        throw EInvalidGridOperation("Grid requested to display more than 256 columns");
    // Reserved room grows 8, 16, 32 and so on up to kMaxMappedFields; e.g. a ninth field at
    // capacity 8 reserves 16.
    if (FieldCount() == capacity_) {
        capacity_ = capacity_ == 0 ? 8 : std::min(capacity_ * 2, kMaxMappedFields);
        map_.reserve(static_cast<size_t>(capacity_));
    }
    map_.push_back(field->Index());
}

void TpkGridDataLink::ClearMapping() {
    // Swapping with an empty vector frees the storage too, so capacity_ restarts at 0 in step with
    // it.
    std::vector<int32_t>().swap(map_);
    capacity_ = 0;
}

void TpkGridDataLink::ActiveChanged() { grid_->LinkActive(Active()); }

void TpkGridDataLink::DataSetChanged() {
    grid_->DataChanged();
    // Once the grid has re-read the rows, the mark that the edit text was changed is dropped.
    modified_ = false;
}

void TpkGridDataLink::DataSetScrolled(int distance) { grid_->Scroll(distance); }

void TpkGridDataLink::LayoutChanged() { grid_->LayoutChanged(); }

void TpkGridDataLink::EditingChanged() { grid_->EditingChanged(); }

void TpkGridDataLink::RecordChanged(TField* field) { grid_->EditRecordChanged(field); }

void TpkGridDataLink::UpdateData() {
    // TRestore keeps inUpdateData_ true while the text is written back and resets it even when
    // WriteEditText raises.
    TRestore<bool> guard(inUpdateData_, true);
    if (modified_) grid_->WriteEditText();  // a refused text raises and stays marked modified
    modified_ = false;
}

// --- the grid ---

TpkCustomDBGrid::TpkCustomDBGrid(TComponent* owner) : TCustomGrid(owner), link_(this) {
    // The placeholder has no grid, so ColumnByName can hand back a reference for any unknown name,
    // and its ReadOnly is false.
    placeholder_ = std::make_unique<TpkColumn>(nullptr, std::string());
    SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing, goColMoving,
                            goEditing, goTabs});
    SetScrollBars(ssHorizontal);
    SetColCount(2);
    SetRowCount(2);
    SetTabStop(true);
    // The grid's own button-down step raises the double click (before moving to the cell); the window layer's
    // would raise it a second time, toggling a check box back or opening a memo twice.
    SetControlStyle(ControlStyle() - TControlStyle{csDoubleClicks});
    // A title font change relays out only while titles are shown, since it alters the title row
    // height and column widths.
    titleFont_.OnChange = [this](TFont&) { if (options_.Contains(dgTitles)) LayoutChanged(); };
    // Derives the base options from the default data options, replacing the set applied above; old
    // and new options are equal here, so no relayout runs.
    SetGridOptions(options_);
    TpkDBGridPainter::AcquireGlyphs();  // last: a constructor that fails takes no share
}

TpkCustomDBGrid::~TpkCustomDBGrid() {
    MarkDestroying();
    // The font callback is cleared before the link is detached, so a font change during teardown
    // cannot reach LayoutChanged.
    titleFont_.OnChange = nullptr;
    hintWindow_.reset();
    try {
        link_.SetDataSource(nullptr);
    } catch (...) {
        // Teardown goes on: the data set's own state is not ours to repair here.
    }
    // Releases the share taken as the constructor's last step.
    TpkDBGridPainter::ReleaseGlyphs();
}

void TpkCustomDBGrid::SetDataSource(TDataSource* source) {
    // The same source changes nothing and costs no relayout.
    if (source == link_.DataSource()) return;
    link_.SetDataSource(source);
    // LinkActive relays out and refreshes the scroll bar for whatever state the new source leaves
    // the link in.
    LinkActive(link_.Active());
}

void TpkCustomDBGrid::SetGridOptions(TpkDBGridOptions options) {
    // Only these options change the layout; others, such as dgTabs or dgCancelOnExit, just replace
    // options_ and the base options.
    const TpkDBGridOptions layoutOptions{dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColLines,
                                         dgRowLines, dgRowSelect, dgAlwaysShowSelection, dgPerfectRowFit,
                                         dgShowFooter};
    // The set intersection (*) compares only the layout members of the old and new options.
    bool relayout = (options * layoutOptions) != (options_ * layoutOptions);
    options_ = options;
    TGridOptions base{goFixedVertLine, goFixedHorzLine};
    // The base set starts empty, so every base option below comes from a data option alone.
    base = TGridOptions{};
    if (options.Contains(dgColLines)) base.Include(goFixedVertLine).Include(goVertLine);
    if (options.Contains(dgRowLines)) base.Include(goFixedHorzLine).Include(goHorzLine);
    if (options.Contains(dgColumnResize)) base.Include(goColSizing).Include(goColMoving);
    if (options.Contains(dgTabs)) base.Include(goTabs);
    if (options.Contains(dgRowSelect)) base.Include(goRowSelect);
    // With row select, dgEditing gives no base editing.
    if (options.Contains(dgEditing) && !options.Contains(dgRowSelect)) base.Include(goEditing);
    if (options.Contains(dgAlwaysShowEditor)) base.Include(goAlwaysShowEditor);
    SetOptions(base);
    // Runs after SetOptions, so the rebuild sees the new base options.
    if (relayout) LayoutChanged();
}

void TpkCustomDBGrid::SetSelected(const TStrings& lines) {
    selected_.Assign(lines);
    LayoutChanged();
}

void TpkCustomDBGrid::SetUseTFields(bool value) {
    if (value == useTFields_) return;
    useTFields_ = value;
    LayoutChanged();
}

void TpkCustomDBGrid::SetTitleLines(int value) {
    // Values below 1 are ignored, keeping at least one title line.
    if (value < 1) return;
    titleLines_ = value;
    LayoutChanged();
}

void TpkCustomDBGrid::SetGridFixedCols(int value) {
    gridFixedCols_ = value;
    LayoutChanged();
}

void TpkCustomDBGrid::SetTitleButtons(bool value) {
    titleButtons_ = value;
    Invalidate();
}

void TpkCustomDBGrid::SetRowHeightPercent(int value) {
    // Values below 1 fall back to 100, the plain text height.
    rowHeightPercent_ = value < 1 ? 100 : value;
    LayoutChanged();
}

void TpkCustomDBGrid::SetShowHorzScrollBar(bool value) {
    showHorzScrollBar_ = value;
    SetScrollBars(value ? ssHorizontal : ssNone);
}

void TpkCustomDBGrid::SetShowVertScrollBar(bool value) {
    showVertScrollBar_ = value;
    // Hiding clears the vertical bar's info; UpdateScrollBar then returns at once while the flag
    // is false.
    if (!value) SetScrollInfo(sbVertical, TScrollInfo{}, true);
    UpdateScrollBar();
}

void TpkCustomDBGrid::SetTitleColor(TColor value) { titleColor_ = value; Invalidate(); }
void TpkCustomDBGrid::SetTitleAlignment(TAlignment value) { titleAlignment_ = value; Invalidate(); }
void TpkCustomDBGrid::SetIndicatorColor(TIndicatorColorType value) { indicatorColor_ = value; Invalidate(); }
void TpkCustomDBGrid::SetFooterColor(TColor value) { footerColor_ = value; LayoutChanged(); }
void TpkCustomDBGrid::SetFooterCellColor(TColor value) { footerCellColor_ = value; LayoutChanged(); }
// Negative heights become 0.
void TpkCustomDBGrid::SetFooterHeight(int value) { footerHeight_ = std::max(0, value); LayoutChanged(); }

void TpkCustomDBGrid::SetTitleImageList(TImageList* list) {
    // The notification on the previous list is dropped before one is taken on the new list, so
    // only the current list reports being freed.
    if (titleImageList_) RemoveFreeNotification(titleImageList_);
    titleImageList_ = list;
    if (list) FreeNotification(list);
    Invalidate();
}

TpkIButton* TpkCustomDBGrid::IndicatorButton() const {
    // Returns the first child control that is a TpkIButton, or null.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TpkIButton*>(Controls(i))) return b;
    return nullptr;
}


TpkColumn& TpkCustomDBGrid::ColumnByName(const std::string& fieldName) {
    for (auto& c : columns_)
        if (SameText(c->FieldName(), fieldName)) return *c;
    // An unknown name yields the placeholder rather than null, so callers always get a column.
    return *placeholder_;
}

TField* TpkCustomDBGrid::ColumnField(int dataCol) const {
    // Null for an inactive link or a column outside the mapped fields, checked before Fields could
    // throw.
    if (!link_.Active() || dataCol < 0 || dataCol >= link_.FieldCount()) return nullptr;
    return link_.Fields(dataCol);
}

int TpkCustomDBGrid::SelectedIndexOf(const std::string& fieldName) const {
    // Returns the first entry whose parsed field matches by SameText, or -1.
    for (int i = 0; i < selected_.Count(); ++i)
        if (SameText(TSelectedEntry::Parse(selected_[i]).field, fieldName)) return i;
    return -1;
}

void TpkCustomDBGrid::ApplyColumnList() {
    TDataSet* ds = DataSet();
    // Applies only with useTFields_, an open data set and a non-empty list: every field is hidden,
    // then each listed one gets its width and title, is shown, and moves to its list position,
    // clamped to the last field index (entry 5 over 3 fields goes to index 2).
    if (useTFields_ && ds && ds->Active() && selected_.Count() > 0) {
        // Controls stay disabled while the fields change and come back when the scope ends.
        TDisabledControlsScope disabled(*ds);
        for (int i = 0; i < ds->FieldCount(); ++i) ds->Fields()[i].SetVisible(false);
        for (int i = 0; i < selected_.Count(); ++i) {
            TSelectedEntry e = TSelectedEntry::Parse(selected_[i]);
            TField* f = ds->FindField(e.field);
            // A missing field is only skipped here; BuildFieldMap deletes its entry.
            if (!f) continue;
            if (e.width) f->SetDisplayWidth(*e.width);
            if (e.title) f->SetDisplayLabel(*e.title);
            f->SetIndex(std::min(i, ds->FieldCount() - 1));
            f->SetVisible(true);
        }
    }
    LayoutChanged();
    // Hosted controls are taken over after the layout, so they meet the rebuilt columns.
    TakeOverHostedControls();
}

// --- layout ---

int TpkCustomDBGrid::CharWidth() {
    Canvas().Font().Assign(Font());
    // A font that measures "0" as nothing must not make widths divide by zero.
    return std::max(1, Canvas().TextWidth("0"));
}

void TpkCustomDBGrid::ComputeRowHeights() {
    TCanvas& c = Canvas();
    c.Font().Assign(Font());
    // Row height is text height plus 2, plus 1 with row lines, scaled by the percent; e.g. 13 with
    // row lines at 150% gives (13+2+1)*150/100 = 24, and max keeps a tiny percent from giving 0.
    int h = c.TextHeight("W") + 2;
    if (options_.Contains(dgRowLines)) ++h;
    h = std::max(1, h * rowHeightPercent_ / 100);
    SetDefaultRowHeight(h);
    if (options_.Contains(dgTitles)) {
        c.Font().Assign(titleFont_);
        // Title height is text height times lines plus 4, plus 1 without row lines; e.g. 13 over 2
        // lines gives 30, or 31.
        int t = c.TextHeight("W") * titleLines_ + 4;
        if (!options_.Contains(dgRowLines)) ++t;
        SetRowHeights(0, t);
    }
}

void TpkCustomDBGrid::BuildFieldMap() {
    TDataSet* ds = DataSet();
    if (!ds) return;
    // The old columns live until the new ones exist, so each new column can take the footer text
    // of the old column with the same field name.
    std::vector<std::unique_ptr<TpkColumn>> old;
    old.swap(columns_);
    if (useTFields_) {
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields()[i].Visible()) link_.AddMapping(ds->Fields()[i].FieldName());
    } else {
        // i advances only when the entry is kept, because Delete shifts the next entry into slot
        // i.
        for (int i = 0; i < selected_.Count();) {
            std::string name = TSelectedEntry::Parse(selected_[i]).field;
            if (!ds->FindField(name)) {
                selected_.Delete(i);  // the entry of a field the table lacks goes, silently
                continue;
            }
            link_.AddMapping(name);
            ++i;
        }
    }
    for (int i = 0; i < link_.FieldCount(); ++i) {
        TField* f = link_.Fields(i);
        auto col = std::make_unique<TpkColumn>(this, f ? f->FieldName() : std::string());
        // With duplicate names in the old list, the last match's footer text wins.
        for (auto& o : old)
            if (SameText(o->FieldName(), col->FieldName())) col->SetFooterText(o->FooterText());
        columns_.push_back(std::move(col));
    }
}

std::string TpkCustomDBGrid::ColumnTitle(int dataCol) const {
    TField* f = ColumnField(dataCol);
    // With useTFields_ the field's display label is the title; otherwise a selected entry's title
    // wins, found by field name or, for a column without a field, by position, falling back to the
    // display label or empty.
    if (useTFields_) return f ? f->DisplayLabel() : std::string();
    std::string name = f ? f->FieldName() : std::string();
    int i = f ? SelectedIndexOf(name) : (dataCol < selected_.Count() ? dataCol : -1);
    if (i >= 0) {
        TSelectedEntry e = TSelectedEntry::Parse(selected_[i]);
        if (e.title) return *e.title;
    }
    return f ? f->DisplayLabel() : std::string();
}

int TpkCustomDBGrid::ColumnChars(int dataCol) const {
    TField* f = ColumnField(dataCol);
    // Chosen like ColumnTitle; a column with neither a field nor a width in the list takes 10
    // characters.
    if (useTFields_) return f ? f->DisplayWidth() : 10;
    int i = f ? SelectedIndexOf(f->FieldName()) : (dataCol < selected_.Count() ? dataCol : -1);
    if (i >= 0) {
        TSelectedEntry e = TSelectedEntry::Parse(selected_[i]);
        if (e.width) return *e.width;
    }
    // A missing or malformed width takes the field's own display width.
    return f ? f->DisplayWidth() : 10;
}

void TpkCustomDBGrid::SetColumnAttributes() {
    // CharWidth is at least 1, and each width is chars times it plus 4; e.g. 10 characters at 7
    // pixels make 74.
    const int w0 = CharWidth();
    const int dataCols = ColCount() - indicatorOffset_;
    const bool limit = options_.Contains(dgTitles) && !options_.Contains(dgNoLimitColSize);
    for (int i = 0; i < dataCols; ++i) {
        TField* f = ColumnField(i);
        // With an active link a column without a field is skipped; with an inactive one the
        // selected list still sizes the columns.
        if (!f && link_.Active()) continue;
        int w = ColumnChars(i) * w0 + 4;
        if (limit) {
            Canvas().Font().Assign(titleFont_);
            std::string title = ColumnTitle(i);
            // Titles split at '~' into lines and the column widens to the widest line plus 4; the
            // scan stops at the first empty line.
            int widest = 0, pos = 1;
            while (pos != -1) {
                std::string line = NextToken(title, "~", pos);
                if (line.empty()) break;
                widest = std::max(widest, Canvas().TextWidth(line));
            }
            w = std::max(w, widest + 4);
        }
        SetColWidths(i + indicatorOffset_, w);
        // A column is a tab stop when its field is editable, not read-only in the selected list
        // and not calculated unless editCalculated_ is set; a column without a field stays a stop.
        bool stop = f ? !f->ReadOnly() : true;
        if (stop && f && ColumnByName(f->FieldName()).ReadOnly()) stop = false;
        if (stop && f && !editCalculated_) stop = !f->Calculated();
        SetTabStops(i + indicatorOffset_, stop);
    }
}

void TpkCustomDBGrid::LayoutChanged() {
    // Skipped while loading, without a window, or when re-entered during a rebuild; layoutDepth_
    // is raised for the rebuild and restored by TRestore.
    if (Loading() || !WindowPresent() || layoutDepth_ > 0) return;
    TRestore<int> depth(layoutDepth_, layoutDepth_ + 1);  // a layout rebuild runs
    HideHostedControl();
    titleOffset_ = options_.Contains(dgTitles) ? 1 : 0;
    // Keeps a row beyond the titles before the row heights are set.
    if (RowCount() <= titleOffset_) SetRowCount(titleOffset_ + 1);
    ComputeRowHeights();
    indicatorOffset_ = options_.Contains(dgIndicator) ? 1 : 0;
    TpkIButton* button = IndicatorButton();
    // The indicator is the corner button's width less 1, at least 1, or 11 without a button.
    indicatorWidth_ = button ? std::max(1, button->Width() - 1) : 11;
    // The field map is rebuilt from nothing each time; an inactive link drops the columns as well.
    link_.ClearMapping();
    if (link_.Active()) {
        BuildFieldMap();
    } else {
        columns_.clear();
    }
    // Mapped fields when active, else the selected list's length unless useTFields_, which gives
    // none; at least one column always stays.
    int dataCols = link_.Active() ? link_.FieldCount() : (!useTFields_ ? selected_.Count() : 0);
    // The base's fixed columns must stay below the count while it changes.
    if (FixedCols() >= std::max(1, dataCols) + indicatorOffset_) SetFixedCols(0);
    SetColCount(std::max(1, dataCols) + indicatorOffset_);
    int fixed = indicatorOffset_;
    // Extra fixed columns count only with an active link and a scrolling column left; e.g.
    // indicator 1, gridFixedCols_ 2 and 4 columns give 3 fixed, while 3 columns leave only the
    // indicator fixed.
    if (link_.Active() && indicatorOffset_ + gridFixedCols_ < ColCount() && gridFixedCols_ > 0)
        fixed += gridFixedCols_;
    SetFixedCols(fixed);
    if (indicatorOffset_) {
        SetColWidths(0, indicatorWidth_);
        // The current column moves off the indicator.
        if (Col() == 0) SetCol(1);
    }
    // The footer strip is reserved before the row count, so the rows that fit exclude it.
    SetReservedBottom(FooterStripHeight());
    UpdateRowCount();
    int visible = VisibleRowCount();
    SetColumnAttributes();
    // If setting the widths changed how many rows fit, the row count is worked out again.
    if (visible != VisibleRowCount()) UpdateRowCount();
    UpdateActive();
    UpdateScrollBar();
    if (button) {
        // The corner button covers the top-left cell only while that cell is on screen.
        const TRect corner = CellRect(0, 0);
        if (!corner.IsEmpty()) button->SetBounds(corner.Left, corner.Top, corner.Width(), corner.Height());
    }
    Invalidate();
}

void TpkCustomDBGrid::UpdateRowCount() {
    // A nested call returns at once; TRestore clears the flag afterwards.
    if (updatingRowCount_) return;
    TRestore<bool> guard(updatingRowCount_, true);
    if (titleOffset_ >= RowCount()) SetRowCount(titleOffset_ + 1);
    SetFixedRows(titleOffset_);
    if (link_.Active() && link_.RecordCount() != 0) {
        SetRowCount(1000);  // so that VisibleRowCount tells how many rows fit
        SetTopRow(titleOffset_);
        int visible = std::max(1, VisibleRowCount());
        // Fewer rows now fit than are buffered and the current row is at or past the last visible
        // one, so the grid repaints and reports a top-row change; e.g. 20 buffered, 15 fit, one
        // title row and Row 15 qualify.
        if (visible < link_.BufferCount() && Row() >= titleOffset_ + visible - 1) {
            Invalidate();
            Raise(OnTopRowChanged, *this);
        }
        // One buffered record per visible row, and one grid row per buffered record below the
        // titles.
        link_.SetBufferCount(visible);
        SetRowCount(link_.RecordCount() + titleOffset_);
        UpdateActive();
    } else {
        // Empty or inactive: the titles and one blank row.
        SetRowCount(titleOffset_ + 1);
    }
}

void TpkCustomDBGrid::UpdateActive() {
    if (!link_.Active() || !WindowPresent()) return;
    // The grid row is the link's active slot shifted by the title rows.
    int row = link_.ActiveRecord() + titleOffset_;
    if (row == Row()) return;
    if (!options_.Contains(dgAlwaysShowEditor)) HideEditor();
    // A slot past the rows makes the count rebuild and the row clamp to the last one.
    if (row >= RowCount()) {
        UpdateRowCount();
        row = std::min(link_.ActiveRecord() + titleOffset_, RowCount() - 1);
    }
    MoveColRow(Col(), row, true, false);
}

void TpkCustomDBGrid::UpdateScrollBar() {
    if (!showVertScrollBar_ || !link_.Active() || !WindowPresent()) return;
    TDataSet* ds = DataSet();
    TScrollInfo info = GetScrollInfo(sbVertical);
    TScrollInfo next = info;
    // Sequenced sets map the thumb to record numbers with a page of the visible rows; e.g. 100
    // records and 20 rows give Min 1, Max 119, Page 20, and the position follows RecNo only when
    // inactive, browsing or editing.
    if (ds->IsSequenced()) {
        ds->UpdateCursorPos();
        next.Min = 1;
        next.Page = std::max(1, VisibleRowCount());
        next.Max = ds->RecordCount() + next.Page - 1;
        TDataSetState s = ds->State();
        if (s == dsInactive || s == dsBrowse || s == dsEdit) next.Pos = ds->RecNo();
    } else {
        // Otherwise the thumb only tells top (0), middle (2) or bottom (4) from the link's Bof and
        // Eof.
        next.Min = 0;
        next.Page = 0;
        next.Max = 4;
        next.Pos = link_.Bof() ? 0 : link_.Eof() ? 4 : 2;
    }
    if (next.Max - next.Min <= 1) {  // the thumb fills the track
        // E.g. one record and one visible row give Min 1 and Max 1; the 1..1001 range with a 1000
        // page then draws a full thumb.
        next.Min = 1;
        next.Max = 1001;
        next.Page = 1000;
        next.Pos = 1;
    }
    // Unchanged info is not set again.
    if (next == info) return;
    SetScrollInfo(sbVertical, next, true);
}

// --- link notifications ---

void TpkCustomDBGrid::LinkActive(bool active) {
    EditLinkActive(active);
    if (!active) HideEditor();
    LayoutChanged();
    UpdateScrollBar();
    // The row bookmark is forgotten so the next RowChangeEvents reports a row change; OnColEnter
    // fires now when the window exists and the column differs, or waits for the first
    // RowChangeEvents when there is no window.
    if (active) {
        rowBookmark_.clear();
        haveRowBookmark_ = false;
        if (WindowPresent() && Col() != lastColEntered_) {
            lastColEntered_ = Col();
            Raise(OnColEnter, *this);
            Raise(OnCellChanged, *this);
        } else if (!WindowPresent()) {
            colEnterPending_ = true;
        }
        // The footer is refreshed at the next RowChangeEvents.
        footerUpdatePending_ = true;
    } else {
        lastColEntered_ = -1;
        rowBookmark_.clear();
        haveRowBookmark_ = false;
    }
}

void TpkCustomDBGrid::DataChanged() {
    // The row count comes before the scroll bar and the active row, so both see the new buffer
    // size.
    if (!WindowPresent()) return;
    EditDataChanged();
    UpdateRowCount();
    UpdateScrollBar();
    UpdateActive();
    InvalidateEditor();
    Invalidate();
    RowChangeEvents();
}

void TpkCustomDBGrid::Scroll(int distance) {
    if (!WindowPresent()) return;
    // Taken before UpdateActive moves the current row.
    const int oldRow = Row();
    UpdateScrollBar();
    UpdateActive();
    HideEditor();
    if (distance != 0) HideHostedControl();
    if (distance != 0) {
        // A jump of more than a screen repaints everything instead of moving pixels.
        if (std::abs(distance) > VisibleRowCount()) {
            Invalidate();
        } else {
            // Move the pixels of the data area; only the uncovered strip and the changed rows repaint.
            const int pitch = DefaultRowHeight() + GridLineWidth();
            TRect area = BoxRect(indicatorOffset_, titleOffset_, ColCount() - 1, RowCount() - 1);
            // The area spans to the client's right edge and at least the bottom of the visible
            // rows, so blank space past the last column or row moves too.
            area.Right = ClientWidth();
            area.Bottom = std::max(area.Bottom, FixedHeight() + VisibleRowCount() * pitch);
            if (!area.IsEmpty()) ScrollWindow(0, -distance * pitch, &area);
            if (indicatorOffset_) {
                if (indicatorRow_ >= 0) InvalidateCell(0, indicatorRow_);
                InvalidateCell(0, Row());
            }
            // The old current row's pixels now sit at oldRow - distance, so that row repaints to
            // lose the stale highlight.
            InvalidateRow(oldRow - distance);
        }
    }
    InvalidateRow(oldRow);
    InvalidateRow(Row());
    if (options_.Contains(dgAlwaysShowEditor)) ShowEditor();  // not on hosted or memo cells (CanEditShow)
    // A mouse-driven move skips this repaint; MouseDown calls Update itself.
    if (!mouseMoving_) Update();
    if (distance != 0) Raise(OnTopRowChanged, *this);
    RowChangeEvents();
}

void TpkCustomDBGrid::EditingChanged() {
    // The indicator cell repaints to show the new edit state.
    if (indicatorOffset_ && WindowPresent()) InvalidateCell(0, Row());
    TDataSet* ds = DataSet();
    // Entering edit or insert asks for a footer refresh at the next RowChangeEvents.
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) footerUpdatePending_ = true;
}

void TpkCustomDBGrid::RowChangeEvents() {
    TDataSet* ds = DataSet();
    // Runs only when one of the three events has a handler and the data set is open.
    if (!(OnRowChanged || OnCellChanged || OnUpdateFooter) || !ds || !ds->Active()) return;
    TBookmark now = ds->GetBookmark();
    // The first call after a reset always counts as a change; with two bookmarks, a comparison
    // other than 0 or 2 does; with one or both empty, a change is an empty/non-empty difference
    // while inserting or when the new bookmark is not empty.
    bool changed = !haveRowBookmark_;
    if (!changed && !now.empty() && !rowBookmark_.empty()) {
        int cmp = ds->CompareBookmarks(now, rowBookmark_);
        changed = cmp != 0 && cmp != 2;
    } else if (!changed) {
        changed = now.empty() != rowBookmark_.empty() && (ds->State() == dsInsert || !now.empty());
    }
    // The bookmark is stored before any event runs.
    rowBookmark_ = now;
    haveRowBookmark_ = true;
    if (changed) {
        Raise(OnRowChanged, *this);
        Raise(OnCellChanged, *this);
    }
    // A column entry held back for lack of a window is reported here, once.
    if (colEnterPending_) {
        colEnterPending_ = false;
        lastColEntered_ = Col();
        Raise(OnColEnter, *this);
        Raise(OnCellChanged, *this);
    }
    // Runs on a row change or a pending request, and the request is cleared before the handler.
    if (OnUpdateFooter && (changed || footerUpdatePending_)) {
        footerUpdatePending_ = false;
        OnUpdateFooter(*this);
    }
}

// --- user changes to the columns ---

void TpkCustomDBGrid::ColWidthsChanged() {
    TCustomGrid::ColWidthsChanged();
    // Width changes made by a rebuild, or without an active link or window, are not written back.
    if (layoutDepth_ > 0 || !link_.Active() || !WindowPresent()) return;
    const int w0 = CharWidth();
    // Pixels go back to characters, rounded by slack; e.g. w0 8 gives slack 1, and a 74-pixel
    // column gives (74+1-4)/8 = 8 characters.
    const int slack = std::max(0, w0 / 2 - 3);
    const int dataCols = std::min(ColCount() - indicatorOffset_, link_.FieldCount());
    if (useTFields_) {
        for (int i = 0; i < dataCols; ++i)
            if (TField* f = ColumnField(i)) f->SetDisplayWidth((ColWidths(i + indicatorOffset_) + slack - 4) / w0);
    } else {
        for (int i = 0; i < dataCols && i < selected_.Count(); ++i) {
            TSelectedEntry e = TSelectedEntry::Parse(selected_[i]);
            TField* f = ColumnField(i);
            int chars = std::max(0, (ColWidths(i + indicatorOffset_) + slack - 4) / w0);
            // The entry is rewritten from the new width and the field's display label, or the
            // entry's field name when there is no field.
            selected_.Put(i, e.Compose(chars, f ? f->DisplayLabel() : e.field));
        }
    }
    // The rebuild re-derives every width from the stored characters.
    LayoutChanged();
}

void TpkCustomDBGrid::ColumnMoved(int fromIndex, int toIndex) {
    const int a = fromIndex - indicatorOffset_, b = toIndex - indicatorOffset_;
    // Grid indices become data columns; moves from or to the indicator are ignored.
    if (a < 0 || b < 0) return;
    if (!useTFields_) {
        if (a < selected_.Count() && b < selected_.Count()) selected_.Move(a, b);
        LayoutChanged();
    } else {
        TField* fa = ColumnField(a);
        TField* fb = ColumnField(b);
        // The moved field takes the target field's index in the data set.
        if (fa && fb) fa->SetIndex(fb->Index());
        LayoutChanged();
    }
    Invalidate();
    // Handlers get data column indices, not grid indices.
    if (OnColumnMoved) OnColumnMoved(*this, a, b);
}

void TpkCustomDBGrid::TopLeftChanged() {
    TCustomGrid::TopLeftChanged();
    // Scrolling repaints the footer strip below the rows.
    if (options_.Contains(dgShowFooter)) InvalidateRect(Rect(0, RowAreaHeight(), ClientWidth(), ClientHeight()));
    if (OnLeftColChanged) OnLeftColChanged(*this, LeftCol());
}

bool TpkCustomDBGrid::CanEditShow() {
    // The grid's own data checks run first.
    return DataEditable() && TCustomGrid::CanEditShow() && CellEditorAllowed();
}

bool TpkCustomDBGrid::DataEditable() const {
    const TDataSet* ds = DataSet();
    return options_.Contains(dgEditing) && !readOnly_ && link_.Active() && !link_.ReadOnly() && ds &&
           ds->CanModify();
}

void TpkCustomDBGrid::SetParent(TWinControl* parent) {
    TCustomGrid::SetParent(parent);
    // The first parent set outside loading does the first layout; Loaded covers the loading case.
    if (parent && firstWindow_ && !Loading()) {
        firstWindow_ = false;
        LayoutChanged();
        UpdateScrollBar();
        RowChangeEvents();
    }
}

void TpkCustomDBGrid::Loaded() {
    TCustomGrid::Loaded();
    // A parent already present at load end counts as the first window, so SetParent will not lay
    // out again.
    if (Parent()) firstWindow_ = false;
    LayoutChanged();
}

void TpkCustomDBGrid::Resize() {
    TCustomGrid::Resize();
    HideHostedControl();
    HideEditor();
    // The row count is not redone inside a rebuild.
    if (layoutDepth_ > 0) return;
    UpdateRowCount();
    UpdateScrollBar();
    TDataSet* ds = DataSet();
    // An open but empty data set repaints on resize.
    if (ds && ds->Active() && ds->Bof() && ds->Eof()) Invalidate();
}

void TpkCustomDBGrid::CMFontChanged() {
    TCustomGrid::CMFontChanged();
    LayoutChanged();
}

void TpkCustomDBGrid::DoExit() {
    CloseCellHint();
    if (EditFocusInside()) return;  // the focus went to the grid's own editor
    TDataSet* ds = DataSet();
    // An untouched insert is cancelled on exit with dgCancelOnExit; otherwise the edit is written
    // back, and a false result ends the exit handling before the base's.
    if (link_.Active() && ds && options_.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() &&
        !link_.Modified())
        ds->Cancel();
    else if (!WriteBackOnExit()) return;
    HideHostedControl();
    TCustomGrid::DoExit();
}

// --- keyboard ---

void TpkCustomDBGrid::LineDown() {
    TDataSet* ds = DataSet();
    // An untouched insert is dropped instead of moving, and kept as it is while the link is at
    // Eof.
    if (ds->State() == dsInsert && !ds->Modified() && !link_.Modified()) {
        if (!link_.Eof()) ds->Cancel();
        return;
    }
    // At the data set's end but not on the last buffered slot, only the slot moves.
    if (ds->Eof() && link_.ActiveRecord() < link_.RecordCount() - 1) {
        link_.SetActiveRecord(link_.ActiveRecord() + 1);
        UpdateActive();
    } else {
        ds->Next();
    }
    // Moving past the last record appends one when editing and inserting are allowed.
    if (ds->Eof() && ds->CanModify() && !readOnly_ && options_.Contains(dgEditing) &&
        keyOptions_.Contains(dgAllowInsert))
        ds->Append();
}

void TpkCustomDBGrid::LineUp() {
    TDataSet* ds = DataSet();
    // Up from an untouched record inserted at the end cancels it.
    if (ds->State() == dsInsert && !ds->Modified() && !link_.Modified() && ds->Eof()) {
        ds->Cancel();
    } else if (ds->Bof() && link_.ActiveRecord() > 0) {
        link_.SetActiveRecord(link_.ActiveRecord() - 1);
        UpdateActive();
    } else {
        ds->Prior();
    }
}

void TpkCustomDBGrid::SelectDataColumn(int col) {
    // Clamped to the scrolling columns; the current column does nothing. The edit is written back
    // before OnColExit and the move.
    col = std::clamp(col, FixedCols(), ColCount() - 1);
    if (col == Col()) return;
    WriteBackEdit();
    Raise(OnColExit, *this);
    HideEditor();
    MoveColRow(col, Row(), true, true);
    lastColEntered_ = col;
    Raise(OnColEnter, *this);
    Raise(OnCellChanged, *this);
}

void TpkCustomDBGrid::KeyDown(TKey& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(*this, key, shift);
    if (key == 0) return;
    if (EditKeyDown(key, shift)) return;
    TDataSet* ds = DataSet();
    if (!link_.Active() || !ds) {
        TCustomGrid::KeyDown(key, shift);
        return;
    }
    const bool ctrl = shift.Contains(ssCtrl);
    const bool rowSelect = options_.Contains(dgRowSelect);
    const bool oneField = ds->FieldCount() == 1;
    const int visible = VisibleRowCount();
    switch (key) {
        case VK_UP:
            // Ctrl moves to slot 0 or to the last buffered slot; e.g. slot 5 of 20 moves by 14
            // downwards.
            if (ctrl) link_.MoveBy(-link_.ActiveRecord()); else LineUp();
            break;
        case VK_PRIOR:
            if (ctrl) link_.MoveBy(-link_.ActiveRecord()); else link_.MoveBy(-visible);
            break;
        case VK_DOWN:
            if (ctrl) link_.MoveBy(link_.BufferCount() - link_.ActiveRecord() - 1); else LineDown();
            break;
        case VK_NEXT:
            if (ctrl) link_.MoveBy(link_.BufferCount() - link_.ActiveRecord() - 1); else link_.MoveBy(visible);
            break;
        case VK_HOME:
            // With Ctrl, one field or row select, Home and End go to the first or last record;
            // otherwise to the first or last column.
            if (ctrl || oneField || rowSelect) ds->First(); else SelectDataColumn(FixedCols());
            break;
        case VK_END:
            if (ctrl || oneField || rowSelect) ds->Last(); else SelectDataColumn(ColCount() - 1);
            break;
        case VK_LEFT:
            if (ctrl) SelectDataColumn(FixedCols());
            else if (rowSelect) LineUp();
            else SelectDataColumn(Col() - 1);
            break;
        case VK_RIGHT:
            if (ctrl) SelectDataColumn(ColCount() - 1);
            else if (rowSelect) LineDown();
            else SelectDataColumn(Col() + 1);
            break;
        case VK_DELETE:
            // Deleting records from the grid needs the confirmation of the cell-editing layer; the key is taken.
            break;
        case VK_INSERT:
            if (!readOnly_ && options_.Contains(dgEditing) && keyOptions_.Contains(dgAllowInsert) && ds->CanModify())
                ds->Insert();
            break;
        case VK_TAB: {
            // Alt+Tab or tabs off leave the key unhandled; otherwise columns are walked with
            // wrapping, a row down to the first scrolling column or a row up to the last, bounded
            // by ColCount steps.
            if (shift.Contains(ssAlt) || !options_.Contains(dgTabs)) return;
            const bool back = shift.Contains(ssShift);
            int col = Col();
            for (int steps = 0; steps < ColCount(); ++steps) {
                col += back ? -1 : 1;
                if (col >= ColCount()) {
                    LineDown();
                    SelectDataColumn(FixedCols());
                    break;
                }
                if (col < FixedCols()) {
                    LineUp();
                    SelectDataColumn(ColCount() - 1);
                    break;
                }
                if (TabStops(col) || col == Col()) {
                    SelectDataColumn(col);
                    break;
                }
            }
            break;
        }
        case VK_ESCAPE:
            if (ds->State() == dsInsert || ds->State() == dsEdit) ds->Cancel();
            if (!options_.Contains(dgAlwaysShowEditor)) HideEditor();
            break;
        default:
            // Unhandled keys go to the base and keep their value.
            TCustomGrid::KeyDown(key, shift);
            return;
    }
    // A handled key is consumed.
    key = 0;
}

// --- mouse ---

void TpkCustomDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    CloseCellHint();
    if (!IsActiveControl() && CanFocus()) SetFocus();
    if (button == mbLeft && shift.Contains(ssDouble)) DblClick();
    TGridState sizing;
    int index = 0, pos = 0, ofs = 0;
    CalcSizingState(x, y, sizing, index, pos, ofs);
    TGridCoord hit = MouseCoord(x, y);
    // Sizing edges, points outside the cells, titles and the indicator go to the base; a left
    // press on a data title with title buttons on is remembered so the release can raise
    // OnTitleButtonClick.
    if (sizing != gsNormal || hit.Y < 0 || hit.X < 0 || hit.Y < titleOffset_ || hit.X < indicatorOffset_) {
        if (button == mbLeft && titleButtons_ && sizing == gsNormal && hit.Y >= 0 && hit.Y < titleOffset_ &&
            hit.X >= indicatorOffset_) {
            pressedTitleCol_ = hit.X;
            titleDragged_ = false;
            InvalidateCell(hit.X, hit.Y);
        }
        TCustomGrid::MouseDown(button, shift, x, y);  // column sizing and moving are the base's
        return;
    }
    if (link_.Active()) {
        const int oldCol = Col(), oldRow = Row();
        // Column first, then record; mouseMoving_ lets Scroll skip its own repaint.
        if (!options_.Contains(dgRowSelect) && hit.X != Col()) SelectDataColumn(hit.X);
        if (hit.Y != Row()) {
            TRestore<bool> moving(mouseMoving_, true);
            link_.MoveBy(hit.Y - Row());
        }
        if (Col() != oldCol || Row() != oldRow) Raise(OnCellChanged, *this);
        CellMouseDown(button, shift, hit, oldCol, oldRow);
        Update();
    }
    if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
}

void TpkCustomDBGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    const TGridState state = GridState();
    // Read before the base ends the sizing state.
    const int sizedCol = state == gsColSizing ? MouseCoord(x, y).X : -1;
    // A started title drag marks the press as dragged, so the release raises no title click.
    if (state == gsColMoving && drag_.Started()) titleDragged_ = true;
    TCustomGrid::MouseUp(button, shift, x, y);
    if (state == gsColSizing && OnColWidthChanged) OnColWidthChanged(*this, sizedCol);
    if (pressedTitleCol_ >= 0) {
        const int col = pressedTitleCol_;
        pressedTitleCol_ = -1;
        InvalidateCell(col, 0);
        TGridCoord hit = MouseCoord(x, y);
        // A click needs a release over the same title, with no drag.
        if (!titleDragged_ && hit.X == col && hit.Y >= 0 && hit.Y < titleOffset_ && OnTitleButtonClick) {
            TField* f = ColumnField(col - indicatorOffset_);
            OnTitleButtonClick(*this, f ? f->FieldName() : std::string());
        }
    }
}

bool TpkCustomDBGrid::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    if (OnMouseWheel) {
        bool handled = false;
        OnMouseWheel(*this, shift, wheelDelta, mousePos, handled);
        if (handled) return true;
    }
    TDataSet* ds = DataSet();
    if (link_.Active() && ds) {
        // 120 is one notch; smaller nonzero deltas count as one. E.g. 240 moves two records back,
        // -60 one forward.
        int notches = wheelDelta / 120;
        if (notches == 0 && wheelDelta != 0) notches = wheelDelta > 0 ? 1 : -1;
        for (int i = 0; i < std::abs(notches); ++i) {
            if (notches < 0) ds->Next(); else ds->Prior();
        }
    }
    return true;
}

void TpkCustomDBGrid::ScrollEvent(TScrollBarKind kind, TScrollCode code, int pos) {
    if (kind != sbVertical) {
        TCustomGrid::ScrollEvent(kind, code, pos);
        return;
    }
    TDataSet* ds = DataSet();
    if (!link_.Active() || !ds) return;
    if (!Focused() && CanFocus()) SetFocus();
    switch (code) {
        case scLineUp: LineUp(); break;
        case scLineDown: LineDown(); break;
        case scPageUp: link_.MoveBy(-VisibleRowCount()); break;
        case scPageDown: link_.MoveBy(VisibleRowCount()); break;
        case scTop: ds->First(); break;
        case scBottom: ds->Last(); break;
        case scPosition:
            // The position is a record number; e.g. 1 goes First and RecordCount or beyond goes
            // Last.
            if (ds->IsSequenced()) {
                ds->CheckBrowseMode();
                // First and Last leave the data set at its true beginning or end; a re-read would clear
                // those flags and leave the navigator's buttons enabled at the end.
                if (pos <= 1) {
                    ds->First();
                } else if (pos >= ds->RecordCount()) {
                    ds->Last();
                } else {
                    ds->SetRecNo(pos);
                    ds->Resync(0);
                }
            } else {
                // The five-position bar: the ends go First or Last, 1 and 3 page, and 2 does
                // nothing.
                switch (pos) {
                    case 0: ds->First(); break;
                    case 1: link_.MoveBy(-VisibleRowCount()); break;
                    case 3: link_.MoveBy(VisibleRowCount()); break;
                    case 4: ds->Last(); break;
                    default: break;
                }
            }
            break;
        default: break;
    }
}

}  // namespace velmora
