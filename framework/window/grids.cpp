/*
 * The grid control. It keeps per-column widths, per-row heights and tab stops, a current cell with
 * a selection anchor, and a top-left scrolled cell plus a pixel offset for columns wider than the
 * view. ColStart, RowStart, CellRect and MouseCoord turn indices into client pixels from topLeft_
 * and xOffset_, and every change of counts, sizes or position funnels into SizeChanged,
 * MoveTopLeft or UpdateScrollRange to re-clamp, re-range the scroll bars and repaint. Paint walks
 * the shown rows and columns and calls PaintCell, which draws lines and background and then hands
 * the cell to the overridable DrawCell. Keys and clicks move the cell through FocusCell and
 * MoveColRow, which ask SelectCell first; UpdateEdit creates the in-place editor on first need,
 * and HideEditor writes its text back. Mouse drags record column or row sizing, column moving or
 * selecting in gridState_ between MouseDown and MouseUp.
 */
#include "framework/window/grids.h"

#include <algorithm>
#include <climits>

namespace velmora {

// The vectors are sized to the counts before anything else runs, so ColWidths, RowHeights and
// TabStops can rely on each vector holding exactly colCount_ or rowCount_ entries before SetBounds
// and UpdateScrollRange read any geometry.
TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner), fixedColor_(clBtnFace) {
    colWidths_.assign(static_cast<size_t>(colCount_), defaultColWidth_);
    rowHeights_.assign(static_cast<size_t>(rowCount_), defaultRowHeight_);
    tabStops_.assign(static_cast<size_t>(colCount_), true);
    SetBounds(0, 0, 320, 120);
    SetTabStop(true);
    SetColor(clWindow);
    SetParentColor(false);
    // A frame of 2 is what SetBorderStyle gives bsSingle.
    SetFrameWidth(2);
    UpdateScrollRange();
}

TCustomGrid::~TCustomGrid() {
    MarkDestroying();
    editor_ = nullptr;  // a child control: the window control base frees it
}

// --- sizes ---

void TCustomGrid::SizeChanged() {
    // Keeps current_ and anchor_ inside the scrolling cells. The min() keeps std::clamp's lower
    // bound at or below the upper one. Example: with 5 columns and current_.X at 7, the column
    // clamps to 4.
    current_.X = std::clamp(current_.X, std::min(fixedCols_, colCount_ - 1), colCount_ - 1);
    current_.Y = std::clamp(current_.Y, std::min(fixedRows_, rowCount_ - 1), rowCount_ - 1);
    anchor_.X = std::clamp(anchor_.X, std::min(fixedCols_, colCount_ - 1), colCount_ - 1);
    anchor_.Y = std::clamp(anchor_.Y, std::min(fixedRows_, rowCount_ - 1), rowCount_ - 1);
    // The top-left cell may range from the first scrolling cell up to the last position at which
    // the remaining columns or rows still fill the view.
    topLeft_.X = std::clamp(topLeft_.X, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
    topLeft_.Y = std::clamp(topLeft_.Y, fixedRows_, std::max(fixedRows_, MaxTopRow()));
    UpdateScrollRange();
    Invalidate();
    // The cell's rectangle may have moved, so the editor reloads and is placed again.
    if (editorMode_) InvalidateEditor();
}

void TCustomGrid::SetColCount(int value) {
    // Counts below 1 become 1; an unchanged count does nothing.
    value = std::max(1, value);
    if (value == colCount_) return;
    colCount_ = value;
    // resize keeps the existing widths; only new columns get the default width and a tab stop.
    colWidths_.resize(static_cast<size_t>(value), defaultColWidth_);
    tabStops_.resize(static_cast<size_t>(value), true);
    // Keeps fixedCols_ below colCount_, the rule SetFixedCols enforces by throwing. Example: 5
    // fixed columns and SetColCount(3) leave 2 fixed.
    if (fixedCols_ >= value) fixedCols_ = value - 1;
    SizeChanged();
    // Called after SizeChanged, so the scroll range and editor are updated again with the new
    // widths.
    ColWidthsChanged();
}

void TCustomGrid::SetRowCount(int value) {
    value = std::max(1, value);
    if (value == rowCount_) return;
    rowCount_ = value;
    rowHeights_.resize(static_cast<size_t>(value), defaultRowHeight_);
    // Rows get the same adjustment as columns, but only SizeChanged follows; RowHeightsChanged is
    // not called.
    if (fixedRows_ >= value) fixedRows_ = value - 1;
    SizeChanged();
}

// Bad values throw rather than clamp. The view jumps back so the first scrolling column sits right
// after the fixed ones, and the current and anchor columns move out of the new fixed area.
void TCustomGrid::SetFixedCols(int value) {
    if (value < 0) throw EInvalidGridOperation("Fixed column count must not be negative");
    if (value >= colCount_) throw EInvalidGridOperation("Fixed column count must be less than column count");
    if (value == fixedCols_) return;
    fixedCols_ = value;
    topLeft_.X = value;
    current_.X = std::max(current_.X, value);
    anchor_.X = std::max(anchor_.X, value);
    SizeChanged();
}

void TCustomGrid::SetFixedRows(int value) {
    if (value < 0) throw EInvalidGridOperation("Fixed row count must not be negative");
    if (value >= rowCount_) throw EInvalidGridOperation("Fixed row count must be less than row count");
    if (value == fixedRows_) return;
    fixedRows_ = value;
    topLeft_.Y = value;
    current_.Y = std::max(current_.Y, value);
    anchor_.Y = std::max(anchor_.Y, value);
    SizeChanged();
}

// Overwrites every column's width, including widths set one by one. Columns added later by
// SetColCount also get this value.
void TCustomGrid::SetDefaultColWidth(int value) {
    defaultColWidth_ = value;
    std::fill(colWidths_.begin(), colWidths_.end(), value);
    ColWidthsChanged();
}

void TCustomGrid::SetDefaultRowHeight(int value) {
    defaultRowHeight_ = value;
    std::fill(rowHeights_.begin(), rowHeights_.end(), value);
    RowHeightsChanged();
}

// Out-of-range indices give the default instead of failing, so the geometry loops can ask about
// any index.
int TCustomGrid::ColWidths(int index) const {
    if (index < 0 || index >= colCount_) return defaultColWidth_;
    return colWidths_[static_cast<size_t>(index)];
}

// An out-of-range index or an unchanged width changes nothing and fires no ColWidthsChanged.
void TCustomGrid::SetColWidths(int index, int width) {
    if (index < 0 || index >= colCount_ || colWidths_[static_cast<size_t>(index)] == width) return;
    colWidths_[static_cast<size_t>(index)] = width;
    ColWidthsChanged();
}

int TCustomGrid::RowHeights(int index) const {
    if (index < 0 || index >= rowCount_) return defaultRowHeight_;
    return rowHeights_[static_cast<size_t>(index)];
}

void TCustomGrid::SetRowHeights(int index, int height) {
    if (index < 0 || index >= rowCount_ || rowHeights_[static_cast<size_t>(index)] == height) return;
    rowHeights_[static_cast<size_t>(index)] = height;
    RowHeightsChanged();
}

bool TCustomGrid::TabStops(int index) const {
    // Columns outside the grid count as tab stops.
    if (index < 0 || index >= colCount_) return true;
    return tabStops_[static_cast<size_t>(index)];
}

// No repaint: tab stops only steer Tab navigation in KeyDown.
void TCustomGrid::SetTabStops(int index, bool value) {
    if (index < 0 || index >= colCount_) return;
    tabStops_[static_cast<size_t>(index)] = value;
}

void TCustomGrid::SetGridLineWidth(int value) {
    // Negative widths become 0, and a width of 0 makes PaintCellLines draw no lines at all.
    gridLineWidth_ = std::max(0, value);
    SizeChanged();
}

// Options that no longer allow editing hide a visible editor. goAlwaysShowEditor switches
// editorMode_ on so that UpdateEdit can show the editor at once.
void TCustomGrid::SetOptions(TGridOptions options) {
    if (options == options_) return;
    options_ = options;
    if (!CanEditShow() && editor_ && editor_->Visible()) {
        editor_->Hide();
    }
    if (options_.Contains(goAlwaysShowEditor)) editorMode_ = true;
    Invalidate();
    UpdateEdit();
}

void TCustomGrid::SetFixedColor(TColor color) {
    fixedColor_ = color;
    Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle value) {
    scrollBars_ = value;
    // An empty TScrollInfo is the same value UpdateScrollRange passes when there is nothing to
    // scroll, so a bar that is switched off is emptied here.
    if (value == ssNone || value == ssVertical) SetScrollInfo(sbHorizontal, TScrollInfo{}, true);
    if (value == ssNone || value == ssHorizontal) SetScrollInfo(sbVertical, TScrollInfo{}, true);
    UpdateScrollRange();
}

void TCustomGrid::SetBorderStyle(TBorderStyle value) {
    borderStyle_ = value;
    // The frame width changes the client area, so the whole layout is re-clamped.
    SetFrameWidth(value == bsSingle ? 2 : 0);
    SizeChanged();
}

// --- geometry ---

int TCustomGrid::FixedWidth() const {
    // Each fixed column counts together with the grid line after it. Example: two fixed columns of
    // 64 with 1-pixel lines give 130.
    int w = 0;
    for (int i = 0; i < fixedCols_; ++i) w += ColWidths(i) + gridLineWidth_;
    return w;
}

int TCustomGrid::FixedHeight() const {
    int h = 0;
    for (int i = 0; i < fixedRows_; ++i) h += RowHeights(i) + gridLineWidth_;
    return h;
}

// Gives the client x of a column's left edge, or INT_MIN when the column does not exist, is
// scrolled off to the left, or starts more than 65536 pixels past the client width. Fixed columns
// count from 0 and ignore xOffset_. Scrolling columns start at FixedWidth() minus xOffset_.
// Example: FixedWidth 65, topLeft_.X 3, no offset, widths 64 and 1-pixel lines put column 5 at 65
// + 65 + 65 = 195.
int TCustomGrid::ColStart(int col) const {
    if (col < 0 || col >= colCount_) return INT_MIN;
    int x = 0;
    if (col < fixedCols_) {
        for (int i = 0; i < col; ++i) x += ColWidths(i) + gridLineWidth_;
        return x;
    }
    if (col < topLeft_.X) return INT_MIN;
    x = FixedWidth() - xOffset_;
    for (int i = topLeft_.X; i < col; ++i) {
        x += ColWidths(i) + gridLineWidth_;
        // Stops the walk early in grids with many columns; callers treat INT_MIN as not shown.
        if (x > ClientWidth() + 65536) return INT_MIN;
    }
    return x;
}

// Same as ColStart for rows, except that rows have no pixel offset.
int TCustomGrid::RowStart(int row) const {
    if (row < 0 || row >= rowCount_) return INT_MIN;
    int y = 0;
    if (row < fixedRows_) {
        for (int i = 0; i < row; ++i) y += RowHeights(i) + gridLineWidth_;
        return y;
    }
    if (row < topLeft_.Y) return INT_MIN;
    y = FixedHeight();
    for (int i = topLeft_.Y; i < row; ++i) {
        y += RowHeights(i) + gridLineWidth_;
        if (y > ClientHeight() + 65536) return INT_MIN;
    }
    return y;
}

TRect TCustomGrid::CellRect(int col, int row) const {
    int x = ColStart(col), y = RowStart(row);
    // Cells starting at or beyond the client width or the row area come back as an empty TRect.
    // The rectangle leaves out the grid lines and may reach past the client edge.
    if (x == INT_MIN || y == INT_MIN || x >= ClientWidth() || y >= RowAreaHeight()) return TRect{};
    return Rect(x, y, x + ColWidths(col), y + RowHeights(row));
}

TRect TCustomGrid::EditorRect() const {
    TRect r;
    // The current cell is clipped to the scrolling area, so the editor never covers fixed cells or
    // the reserved bottom strip.
    IntersectRect(r, CellRect(current_.X, current_.Y),
                  Rect(FixedWidth(), FixedHeight(), ClientWidth(), RowAreaHeight()));
    return r;
}

// Unites the shown cells of the range, each widened by its right and bottom grid line; hidden
// cells are skipped, so a partly scrolled range yields only its visible part.
TRect TCustomGrid::BoxRect(int left, int top, int right, int bottom) const {
    TRect r{};
    for (int c = left; c <= right; ++c)
        for (int rw = top; rw <= bottom; ++rw) {
            TRect cell = CellRect(c, rw);
            if (!cell.IsEmpty()) r = UnionRect(r, Rect(cell.Left, cell.Top, cell.Right + gridLineWidth_,
                                                        cell.Bottom + gridLineWidth_));
        }
    return r;
}

// Gives -1 for any axis that hits no cell. Fixed columns are tested first from 0, then the walk
// goes on from topLeft_.X with xOffset_ taken off, so a scrolling column shifted under the fixed
// ones is not hit there. Example: fixed width 65, x 70, topLeft_.X 3, widths 64: pos goes 65 and
// then 130, and 70 < 130 gives column 3.
TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
    TGridCoord c{-1, -1};
    if (x >= 0 && x < ClientWidth()) {
        int pos = 0;
        for (int i = 0; i < fixedCols_ && c.X < 0; ++i) {
            pos += ColWidths(i) + gridLineWidth_;
            if (x < pos) c.X = i;
        }
        pos -= xOffset_;
        for (int i = topLeft_.X; i < colCount_ && c.X < 0 && pos <= x; ++i) {
            pos += ColWidths(i) + gridLineWidth_;
            if (x < pos) c.X = i;
        }
    }
    // Rows are hit only above the reserved strip, and no pixel offset applies to them.
    if (y >= 0 && y < RowAreaHeight()) {
        int pos = 0;
        for (int i = 0; i < fixedRows_ && c.Y < 0; ++i) {
            pos += RowHeights(i) + gridLineWidth_;
            if (y < pos) c.Y = i;
        }
        for (int i = topLeft_.Y; i < rowCount_ && c.Y < 0 && pos <= y; ++i) {
            pos += RowHeights(i) + gridLineWidth_;
            if (y < pos) c.Y = i;
        }
    }
    return c;
}

// The strip of reservedBottom_ pixels at the bottom holds no rows; the result is never negative.
int TCustomGrid::RowAreaHeight() const { return std::max(0, ClientHeight() - reservedBottom_); }

void TCustomGrid::SetReservedBottom(int pixels) {
    pixels = std::max(0, pixels);
    if (pixels == reservedBottom_) return;
    reservedBottom_ = pixels;
    // SizeChanged re-clamps the top row, because MaxTopRow depends on the row area's height.
    SizeChanged();
    Invalidate();
}

// Counts whole columns from topLeft_.X that fit after the fixed area; the line after the last one
// need not fit. Example: 255 pixels, widths 64, 1-pixel lines: 64, 129 and 194 fit and 259 does
// not, so 3. Whenever columns remain, the result is at least 1, so paging always moves.
int TCustomGrid::VisibleColCount() const {
    int avail = ClientWidth() - FixedWidth(), n = 0, used = 0;
    for (int i = topLeft_.X; i < colCount_; ++i) {
        used += ColWidths(i);
        if (used > avail) break;
        used += gridLineWidth_;
        ++n;
    }
    return topLeft_.X < colCount_ ? std::max(1, n) : 0;
}

int TCustomGrid::VisibleRowCount() const {
    int avail = RowAreaHeight() - FixedHeight(), n = 0, used = 0;
    for (int i = topLeft_.Y; i < rowCount_; ++i) {
        used += RowHeights(i);
        if (used > avail) break;
        used += gridLineWidth_;
        ++n;
    }
    return topLeft_.Y < rowCount_ ? std::max(1, n) : 0;
}

// Walks back from the last column while the columns still fit, giving the leftmost column from
// which the rest of the grid shows. If even the last column is too wide, the result stays at that
// column. Example: 10 columns of 64 in 255 pixels give 7.
int TCustomGrid::MaxLeftCol() const {
    int avail = ClientWidth() - FixedWidth(), used = 0, result = colCount_ - 1;
    for (int i = colCount_ - 1; i >= fixedCols_; --i) {
        used += ColWidths(i);
        if (used > avail) break;
        result = i;
        used += gridLineWidth_;
    }
    return std::max(fixedCols_, result);
}

int TCustomGrid::MaxTopRow() const {
    int avail = RowAreaHeight() - FixedHeight(), used = 0, result = rowCount_ - 1;
    for (int i = rowCount_ - 1; i >= fixedRows_; --i) {
        used += RowHeights(i);
        if (used > avail) break;
        result = i;
        used += gridLineWidth_;
    }
    return std::max(fixedRows_, result);
}

// --- current cell, selection, scrolling ---

TGridRect TCustomGrid::Selection() const {
    // The rectangle between current_ and anchor_ in either order. With goRowSelect it spans all
    // scrolling columns.
    TGridRect r{std::min(current_.X, anchor_.X), std::min(current_.Y, anchor_.Y), std::max(current_.X, anchor_.X),
                std::max(current_.Y, anchor_.Y)};
    if (options_.Contains(goRowSelect)) {
        r.Left = fixedCols_;
        r.Right = colCount_ - 1;
    }
    return r;
}

void TCustomGrid::SetSelection(const TGridRect& rect) {
    InvalidateGridRect(Selection());
    // The top-left corner becomes the current cell and the bottom-right the anchor. Unlike
    // MoveColRow, SelectCell is not asked.
    anchor_ = TGridCoord{rect.Right, rect.Bottom};
    current_ = TGridCoord{rect.Left, rect.Top};
    ClampInView(current_);
    InvalidateGridRect(Selection());
}

void TCustomGrid::SetCol(int value) {
    // Goes through FocusCell, so the anchor follows, the editor updates and Click fires.
    if (value != current_.X) FocusCell(value, current_.Y, true);
}

void TCustomGrid::SetRow(int value) {
    if (value != current_.Y) FocusCell(current_.X, value, true);
}

void TCustomGrid::SetLeftCol(int value) { MoveTopLeft(value, topLeft_.Y); }
void TCustomGrid::SetTopRow(int value) { MoveTopLeft(topLeft_.X, value); }

void TCustomGrid::MoveColRow(int col, int row, bool moveAnchor, bool show) {
    // Clamps over the whole grid, fixed cells included, and SelectCell can refuse the move. The
    // old selection is taken before anything changes, so both the old and the new selection
    // repaint.
    col = std::clamp(col, 0, colCount_ - 1);
    row = std::clamp(row, 0, rowCount_ - 1);
    if (!SelectCell(col, row)) return;
    TGridRect old = Selection();
    current_ = TGridCoord{col, row};
    // HideEditor writes back the edited text before the cell changes.
    if (!options_.Contains(goAlwaysShowEditor)) HideEditor();
    // The anchor stays put only for range selection without moveAnchor. Row select pins the anchor
    // to the last column.
    if (moveAnchor || !options_.Contains(goRangeSelect)) anchor_ = current_;
    if (options_.Contains(goRowSelect)) anchor_.X = colCount_ - 1;
    if (show) ClampInView(current_);
    InvalidateGridRect(old);
    InvalidateGridRect(Selection());
    InvalidateCell(current_.X, current_.Y);
}

void TCustomGrid::FocusCell(int col, int row, bool moveAnchor) {
    // Click fires even when SelectCell refused the move.
    MoveColRow(col, row, moveAnchor, true);
    UpdateEdit();
    Click();
}

// Only scrolling cells move the view. A cell left of the view becomes its first column or row.
// Otherwise the first column or row advances until the cell's far edge fits, at worst until the
// cell is first itself. topLeft_ is written only so that ColStart and RowStart measure the trial
// positions. It is put back before MoveTopLeft, which compares against it to decide whether
// TopLeftChanged fires.
void TCustomGrid::ClampInView(TGridCoord coord) {
    // Tries first columns (rows) until the cell fits wholly; positions depend on topLeft_, restored after.
    TGridCoord saved = topLeft_;
    int left = topLeft_.X, top = topLeft_.Y;
    if (coord.X >= fixedCols_) {
        if (coord.X < left) {
            left = coord.X;
        } else {
            while (left < coord.X) {
                topLeft_.X = left;
                int x = ColStart(coord.X);
                if (x != INT_MIN && x + ColWidths(coord.X) <= ClientWidth()) break;
                ++left;
            }
        }
    }
    if (coord.Y >= fixedRows_) {
        if (coord.Y < top) {
            top = coord.Y;
        } else {
            while (top < coord.Y) {
                topLeft_.Y = top;
                int y = RowStart(coord.Y);
                if (y != INT_MIN && y + RowHeights(coord.Y) <= RowAreaHeight()) break;
                ++top;
            }
        }
    }
    topLeft_ = saved;
    MoveTopLeft(left, top);
}

void TCustomGrid::MoveTopLeft(int leftCol, int topRow) {
    // Both axes are clamped to the range that UpdateScrollRange shows, and any column change drops
    // the pixel offset.
    leftCol = std::clamp(leftCol, fixedCols_, std::max(fixedCols_, MaxLeftCol()));
    topRow = std::clamp(topRow, fixedRows_, std::max(fixedRows_, MaxTopRow()));
    if (leftCol != topLeft_.X) xOffset_ = 0;
    // An unchanged position still re-ranges and repaints, which Resize uses to re-clamp after a
    // size change, but fires no TopLeftChanged.
    if (leftCol == topLeft_.X && topRow == topLeft_.Y) {
        UpdateScrollRange();
        Invalidate();
        return;
    }
    topLeft_ = TGridCoord{leftCol, topRow};
    UpdateScrollRange();
    Invalidate();
    TopLeftChanged();
    UpdateEdit();
}

// Pixels by which the columns from MaxLeftCol to the end, each with its grid line, exceed the
// space after the fixed columns. Example: one column 400 wide with a 1-pixel line in 300 pixels
// gives 101.
int TCustomGrid::HorzOverflow() const {
    int total = 0;
    for (int i = std::max(fixedCols_, MaxLeftCol()); i < colCount_; ++i) total += ColWidths(i) + gridLineWidth_;
    return std::max(0, total - (ClientWidth() - FixedWidth()));
}

namespace {
constexpr int kOverflowStep = 16;  // pixels per scroll-bar step inside a column wider than the view
}  // namespace

// Rounds up, so 101 pixels of overflow take 7 steps of 16.
int TCustomGrid::OverflowSteps() const {
    int overflow = HorzOverflow();
    return (overflow + kOverflowStep - 1) / kOverflowStep;
}

void TCustomGrid::ClampScrollOffset() {
    // The pixel offset has meaning only while the view stands at MaxLeftCol; it can never exceed
    // the overflow.
    if (topLeft_.X != MaxLeftCol()) xOffset_ = 0;
    xOffset_ = std::clamp(xOffset_, 0, HorzOverflow());
}

// Positions up to maxLeft are column indices; each position past it is a further 16-pixel step
// into the overflow. Example: maxLeft 9 and position 12 give an offset of min(overflow, 48).
void TCustomGrid::ScrollHorzTo(int position) {
    const int maxLeft = std::max(fixedCols_, MaxLeftCol());
    position = std::clamp(position, fixedCols_, maxLeft + OverflowSteps());
    if (position <= maxLeft) {
        int before = xOffset_;
        xOffset_ = 0;
        MoveTopLeft(position, topLeft_.Y);
        if (before != 0) Invalidate();
        return;
    }
    // Snaps to the last column position first, since the offset only applies there.
    if (topLeft_.X != maxLeft) MoveTopLeft(maxLeft, topLeft_.Y);
    int offset = std::min(HorzOverflow(), (position - maxLeft) * kOverflowStep);
    if (offset == xOffset_) return;
    xOffset_ = offset;
    UpdateScrollRange();
    Invalidate();
    TopLeftChanged();
    // The cell has moved by the new offset while the column stayed the same, so a visible editor
    // is placed again.
    if (editor_ && editor_->Visible()) editor_->Move(EditorRect());
}

void TCustomGrid::UpdateScrollRange() {
    // updatingScroll_ stops a nested call from anything SetScrollInfo sets off. The catch clears
    // the flag before rethrowing, so later calls still run.
    if (updatingScroll_) return;
    updatingScroll_ = true;
    try {
        // Twice: a bar that appears takes room from the other direction.
        for (int pass = 0; pass < 2; ++pass) {
            ClampScrollOffset();
            if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) {
                // Whole columns up to MaxLeftCol, then pixel steps through what is still wider than the view:
                // the bar shows whenever the columns do not fit, even a single one.
                int steps = OverflowSteps();
                int maxPos = std::max(fixedCols_, MaxLeftCol()) + steps;
                TScrollInfo info;
                if (maxPos > fixedCols_) {
                    // The bar position is the column plus the offset in steps, rounded up.
                    // Example: topLeft_.X 9 with an offset of 20 gives 11.
                    int pos = topLeft_.X + (xOffset_ + kOverflowStep - 1) / kOverflowStep;
                    info = TScrollInfo{fixedCols_, maxPos, 0, pos, 0};
                }
                SetScrollInfo(sbHorizontal, info, true);
            }
            if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) {
                int maxTop = MaxTopRow();
                TScrollInfo info;
                // The vertical bar has no pixel steps; it stays empty while all rows fit, that is
                // while MaxTopRow is fixedRows_.
                if (maxTop > fixedRows_) info = TScrollInfo{fixedRows_, maxTop, 0, topLeft_.Y, 0};
                SetScrollInfo(sbVertical, info, true);
            }
        }
    } catch (...) {
        updatingScroll_ = false;
        throw;
    }
    updatingScroll_ = false;
}

void TCustomGrid::ScrollEvent(TScrollBarKind kind, TScrollCode code, int pos) {
    bool horz = kind == sbHorizontal;
    // Horizontal positions come from the bar, because they include the pixel steps; with a hidden
    // bar the top-left column is used. Vertical positions are rows.
    int current = horz ? GetScrollInfo(sbHorizontal).Pos : topLeft_.Y;
    if (horz && !ScrollBarVisible(sbHorizontal)) current = topLeft_.X;
    // A page is the number of whole columns or rows in view, and at least 1.
    int page = horz ? VisibleColCount() : VisibleRowCount();
    int first = horz ? fixedCols_ : fixedRows_;
    int last = horz ? std::max(fixedCols_, MaxLeftCol()) + OverflowSteps() : MaxTopRow();
    int next = current;
    switch (code) {
        case scLineUp: next = current - 1; break;
        case scLineDown: next = current + 1; break;
        case scPageUp: next = current - std::max(1, page); break;
        case scPageDown: next = current + std::max(1, page); break;
        case scTop: next = first; break;
        case scBottom: next = last; break;
        case scPosition: next = pos; break;
        case scTrack:
            // Dragging the thumb scrolls only with goThumbTracking; other codes are ignored.
            if (!options_.Contains(goThumbTracking)) return;
            next = pos;
            break;
        default: return;
    }
    // No clamp here: ScrollHorzTo and MoveTopLeft bring any value into range.
    if (horz) {
        ScrollHorzTo(next);
    } else {
        MoveTopLeft(topLeft_.X, next);
    }
}

// The base handler gets the first chance. One notch is 120, and smaller deltas still count as one
// notch. The wheel moves the current row rather than just the view: a delta of 240 moves two rows
// up. The event counts as handled even when the delta is 0.
bool TCustomGrid::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
    int notches = wheelDelta / 120;
    if (notches == 0) notches = wheelDelta > 0 ? 1 : (wheelDelta < 0 ? -1 : 0);
    if (notches != 0) FocusCell(current_.X, std::clamp(current_.Y - notches, fixedRows_, rowCount_ - 1), true);
    return true;
}

void TCustomGrid::Resize() {
    TCustomControl::Resize();
    UpdateScrollRange();
    // A new size changes MaxLeftCol and MaxTopRow, so the top-left cell is re-clamped.
    MoveTopLeft(topLeft_.X, topLeft_.Y);
    if (editor_ && editor_->Visible()) editor_->Move(EditorRect());
}

// --- invalidation ---

void TCustomGrid::InvalidateCell(int col, int row) {
    TRect r = CellRect(col, row);
    if (r.IsEmpty()) return;
    // Widened by the grid lines to the right and below, which PaintCellLines draws as part of this
    // cell.
    InvalidateRect(Rect(r.Left, r.Top, r.Right + gridLineWidth_, r.Bottom + gridLineWidth_));
}

void TCustomGrid::InvalidateRow(int row) {
    // The full width of the row is repainted. If column 0 is not shown, the row's position comes
    // from RowStart instead; a row that is not shown repaints nothing.
    TRect r = CellRect(0, row);
    if (r.IsEmpty()) {
        int y = RowStart(row);
        if (y == INT_MIN) return;
        r = Rect(0, y, 0, y + RowHeights(row));
    }
    InvalidateRect(Rect(0, r.Top, ClientWidth(), r.Bottom + gridLineWidth_));
}

void TCustomGrid::InvalidateCol(int col) {
    int x = ColStart(col);
    if (x == INT_MIN) return;
    // The column repaints over the full client height, the reserved strip included.
    InvalidateRect(Rect(x, 0, x + ColWidths(col) + gridLineWidth_, ClientHeight()));
}

void TCustomGrid::InvalidateGridRect(const TGridRect& rect) {
    TRect r = BoxRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
    if (!r.IsEmpty()) InvalidateRect(r);
}

// --- painting ---

std::vector<int> TCustomGrid::ShownCols() const {
    std::vector<int> cols;
    // Scrolling columns come from topLeft_.X until one starts past the right edge.
    for (int i = topLeft_.X; i < colCount_; ++i) {
        int x = ColStart(i);
        if (x == INT_MIN || x >= ClientWidth()) break;
        cols.push_back(i);
    }
    // The fixed columns paint last, over a scrolling column shifted under them.
    for (int i = 0; i < fixedCols_; ++i) cols.push_back(i);
    return cols;
}

std::vector<int> TCustomGrid::ShownRows() const {
    std::vector<int> rows;
    // Fixed rows come first; rows have no pixel offset, so they never overlap.
    for (int i = 0; i < fixedRows_; ++i) rows.push_back(i);
    for (int i = topLeft_.Y; i < rowCount_; ++i) {
        int y = RowStart(i);
        if (y == INT_MIN || y >= RowAreaHeight()) break;
        rows.push_back(i);
    }
    return rows;
}

void TCustomGrid::Paint() {
    TCanvas& c = Canvas();
    const int cw = ClientWidth(), ch = RowAreaHeight();
    // Focus, selection and editor visibility are taken once for the whole paint. The line colour
    // is silver, or gray when the background is silver, so the lines stay visible.
    const TCellPaint paint{IsActiveControl(), Selection(), editor_ && editor_->Visible(),
                           ColorToRGB(Color()) == clSilver ? clGray : clSilver};
    const std::vector<int> cols = ShownCols(), rows = ShownRows();
    int right = 0, bottom = 0;
    for (int row : rows) {
        for (int col : cols) {
            TRect where = CellRect(col, row);
            if (where.IsEmpty()) continue;
            // Tracks how far the cells and their lines reach, so only the rest is filled with the
            // background.
            right = std::max(right, where.Right + gridLineWidth_);
            bottom = std::max(bottom, where.Bottom + gridLineWidth_);
            PaintCell(c, col, row, where, paint);
        }
    }
    // What lies beyond the last cells.
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(Color());
    if (right < cw) c.FillRect(Rect(right, 0, cw, ch));
    // The bottom fill stops at right, leaving the strip beyond it to the fill above.
    if (bottom < ch) c.FillRect(Rect(0, bottom, std::min(right, cw), ch));
    if (reservedBottom_ > 0) c.FillRect(Rect(0, ch, cw, ClientHeight()));
    // The drag feedback is drawn last, over the cells.
    PaintMouseFeedback(c);
}

TGridDrawState TCustomGrid::DrawStateOf(int col, int row, const TCellPaint& paint) const {
    // Fixed cells are never focused or selected, and a cell shows as focused only while the grid
    // or its editor has focus.
    const bool fixed = col < fixedCols_ || row < fixedRows_;
    const TGridRect& sel = paint.selection;
    TGridDrawState state;
    if (fixed) state.Include(gdFixed);
    if (!fixed && paint.active && col == current_.X && row == current_.Y) state.Include(gdFocused);
    if (!fixed && col >= sel.Left && col <= sel.Right && row >= sel.Top && row <= sel.Bottom)
        state.Include(gdSelected);
    return state;
}

void TCustomGrid::PaintCellLines(TCanvas& c, const TRect& where, bool fixed, TColor lineColor) {
    // Each cell owns the line to its right and below it. Fixed cells always use black lines. A
    // line that is switched off is filled with the cell's background instead, so old pixels do not
    // show through.
    if (gridLineWidth_ <= 0) return;
    // Lines: right of and below the cell.
    const bool vert = fixed ? options_.Contains(goFixedVertLine) : options_.Contains(goVertLine);
    const bool horz = fixed ? options_.Contains(goFixedHorzLine) : options_.Contains(goHorzLine);
    c.Brush().SetColor(fixed ? clBlack : lineColor);
    if (vert) c.FillRect(Rect(where.Right, where.Top, where.Right + gridLineWidth_, where.Bottom + gridLineWidth_));
    if (horz) c.FillRect(Rect(where.Left, where.Bottom, where.Right + gridLineWidth_, where.Bottom + gridLineWidth_));
    if (!vert) {
        c.Brush().SetColor(fixed ? fixedColor_ : Color());
        c.FillRect(Rect(where.Right, where.Top, where.Right + gridLineWidth_, where.Bottom));
    }
    if (!horz) {
        c.Brush().SetColor(fixed ? fixedColor_ : Color());
        c.FillRect(Rect(where.Left, where.Bottom, where.Right, where.Bottom + gridLineWidth_));
    }
}

void TCustomGrid::PaintCell(TCanvas& c, int col, int row, const TRect& where, const TCellPaint& paint) {
    const TGridDrawState state = DrawStateOf(col, row, paint);
    const bool fixed = state.Contains(gdFixed);
    c.Brush().SetStyle(bsSolid);
    PaintCellLines(c, where, fixed, paint.lineColor);
    // The cell under a showing editor is the editor's.
    if (state.Contains(gdFocused) && paint.editorShown && options_.Contains(goEditing)) return;
    // The canvas font is reset from the grid's font for each cell, since DrawCell may change it.
    c.Font().Assign(Font());
    // In a range, the focused cell stays unhighlighted unless goDrawFocusSelected or goRowSelect
    // is set.
    if (fixed) {
        c.Brush().SetColor(fixedColor_);
    } else if (state.Contains(gdSelected) &&
               (!state.Contains(gdFocused) || options_.Contains(goDrawFocusSelected) ||
                options_.Contains(goRowSelect))) {
        c.Brush().SetColor(clHighlight);
        c.Font().SetColor(clHighlightText);
    } else {
        c.Brush().SetColor(Color());
    }
    // With defaultDrawing_ off there is no background fill, bevel or focus frame, but the brush
    // and font are still set up for DrawCell.
    if (defaultDrawing_) c.FillRect(where);
    DrawCell(col, row, where, state);
    // Fixed cells get a raised bevel on the sides whose fixed lines are on. DrawEdge takes the
    // rectangle by reference, so each call gets a fresh copy and where stays as passed.
    if (defaultDrawing_ && fixed && ctl3D_) {
        unsigned f1 = 0, f2 = 0;
        if (options_.Contains(goFixedVertLine)) { f1 |= BF_RIGHT; f2 |= BF_LEFT; }
        if (options_.Contains(goFixedHorzLine)) { f1 |= BF_BOTTOM; f2 |= BF_TOP; }
        TRect e = where;
        if (f1) DrawEdge(c, e, BDR_RAISEDINNER, f1);
        e = where;
        if (f2) DrawEdge(c, e, BDR_RAISEDINNER, f2);
    }
    // DrawFocusRect inverts, so it is drawn once per paint. It is left out for row select and when
    // the editor is always shown for editing.
    if (defaultDrawing_ && state.Contains(gdFocused) && !options_.Contains(goRowSelect) &&
        !(options_.Contains(goEditing) && options_.Contains(goAlwaysShowEditor)))
        c.DrawFocusRect(where);
}

void TCustomGrid::PaintMouseFeedback(TCanvas& c) {
    // The line a column resize would leave, drawn inverted over the picture.
    if (gridState_ == gsColSizing) {
        c.Pen().SetMode(pmNot);
        c.MoveTo(sizingPos_, 0);
        c.LineTo(sizingPos_, RowAreaHeight());
        c.Pen().SetMode(pmCopy);
    } else if (gridState_ == gsColMoving && movePos_ != moveIndex_ && movePos_ >= 0) {
        int x = ColStart(movePos_);
        if (x != INT_MIN) {
            if (movePos_ > moveIndex_) x += ColWidths(movePos_);
            c.Brush().SetColor(clBlack);
            c.FillRect(Rect(std::max(0, x - 1), 0, x + 1, FixedHeight()));
        }
    }
}

// The default draws no content; subclasses draw the cell here.
void TCustomGrid::DrawCell(int, int, const TRect&, TGridDrawState) {}

// --- the overridable steps' defaults ---

bool TCustomGrid::SelectCell(int, int) { return true; }

// Default reactions to size changes: re-range the bars, repaint, and move a visible editor onto
// the new cell rectangle.
void TCustomGrid::ColWidthsChanged() {
    UpdateScrollRange();
    Invalidate();
    if (editor_ && editor_->Visible()) editor_->Move(EditorRect());
}

void TCustomGrid::RowHeightsChanged() {
    UpdateScrollRange();
    Invalidate();
    if (editor_ && editor_->Visible()) editor_->Move(EditorRect());
}

void TCustomGrid::ColumnMoved(int, int) {}
void TCustomGrid::RowMoved(int, int) {}
void TCustomGrid::TopLeftChanged() {}

bool TCustomGrid::IsActiveControl() const {
    // Counting the editor's focus keeps the focused look while the user types.
    return Focused() || (editor_ && editor_->Focused());
}

bool TCustomGrid::CanEditShow() {
    // The editor may show only for editing grids without row select, with editorMode_ on, and
    // either always shown or while the grid is active.
    return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && editorMode_ &&
           (options_.Contains(goAlwaysShowEditor) || IsActiveControl());
}

bool TCustomGrid::CanEditModify() { return true; }
bool TCustomGrid::CanEditAcceptKey(char) { return true; }
std::string TCustomGrid::GetEditText(int, int) { return std::string(); }
void TCustomGrid::SetEditText(int, int, const std::string&) {}
std::string TCustomGrid::GetEditMask(int, int) { return std::string(); }
int TCustomGrid::GetEditLimit() { return 0; }
// UpdateEdit calls this only while editor_ is null and parents the result to the grid.
TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

// --- the editor ---

void TCustomGrid::SetEditorMode(bool value) {
    if (value) {
        ShowEditor();
    } else {
        HideEditor();
    }
}

void TCustomGrid::ShowEditor() {
    // This only sets the mode; UpdateEdit shows the editor only if CanEditShow agrees.
    editorMode_ = true;
    UpdateEdit();
}

void TCustomGrid::HideEditor() {
    editorMode_ = false;
    if (editor_ && editor_->Visible()) {
        // The edited text is written back before hiding. inplaceCell_ is cleared so the next show
        // reloads the cell. Focus returns to the grid if the editor had it, so keys keep reaching
        // the grid.
        UpdateText();
        bool hadFocus = editor_->Focused();
        inplaceCell_ = TGridCoord{-1, -1};
        editor_->Hide();
        InvalidateCell(current_.X, current_.Y);
        if (hadFocus && CanFocus()) SetFocus();
    }
}

void TCustomGrid::InvalidateEditor() {
    // Forgets which cell the editor loaded, so UpdateEdit reloads its text and selection. This is
    // used after a move, when the same coordinates hold other data.
    inplaceCell_ = TGridCoord{-1, -1};
    UpdateEdit();
}

// The editor is created on first need. Contents reload only when the current cell differs from the
// loaded one, so resizing or scrolling keeps typed text, but the editor is always moved.
void TCustomGrid::UpdateEdit() {
    if (!CanEditShow()) return;
    if (!editor_) {
        editor_ = CreateEditor();
        editor_->SetParent(this);
    }
    if (!(inplaceCell_ == current_)) {
        inplaceCell_ = current_;
        editor_->UpdateContents();
        editor_->SelectAll();
    }
    editor_->Move(EditorRect());
}

void TCustomGrid::UpdateText() {
    // Writes back only when the editor has loaded a cell and its text was changed.
    if (editor_ && inplaceCell_.X >= 0 && editor_->Modified())
        SetEditText(inplaceCell_.X, inplaceCell_.Y, editor_->EditText());
}

void TCustomGrid::DoExit() {
    TCustomControl::DoExit();
    // The selection's look depends on IsActiveControl, so it repaints when focus leaves.
    InvalidateGridRect(Selection());
}

void TCustomGrid::CMFontChanged() {
    TCustomControl::CMFontChanged();
    // The editor follows the grid's font.
    if (editor_) editor_->SetFont(Font());
}

// --- moving rows and columns ---

void TCustomGrid::MoveColumn(int fromIndex, int toIndex) {
    // Erasing and then inserting leaves the column at toIndex, with the columns in between shifted
    // by one. follow maps the current and anchor columns the same way. Example: moving 1 to 3
    // makes 3 into 2, 2 into 1 and 1 into 3. ColumnMoved lets subclasses move their data
    // alongside.
    if (fromIndex == toIndex || fromIndex < 0 || toIndex < 0 || fromIndex >= colCount_ || toIndex >= colCount_)
        return;
    int w = colWidths_[static_cast<size_t>(fromIndex)];
    bool t = tabStops_[static_cast<size_t>(fromIndex)];
    colWidths_.erase(colWidths_.begin() + fromIndex);
    colWidths_.insert(colWidths_.begin() + toIndex, w);
    tabStops_.erase(tabStops_.begin() + fromIndex);
    tabStops_.insert(tabStops_.begin() + toIndex, t);
    auto follow = [&](int& index) {
        if (index == fromIndex) index = toIndex;
        else if (fromIndex < index && index <= toIndex) --index;
        else if (toIndex <= index && index < fromIndex) ++index;
    };
    follow(current_.X);
    follow(anchor_.X);
    ColumnMoved(fromIndex, toIndex);
    Invalidate();
    InvalidateEditor();
}

// Only the heights move here; current_ and anchor_ keep their row numbers. RowMoved lets
// subclasses move their data.
void TCustomGrid::MoveRow(int fromIndex, int toIndex) {
    if (fromIndex == toIndex || fromIndex < 0 || toIndex < 0 || fromIndex >= rowCount_ || toIndex >= rowCount_)
        return;
    int h = rowHeights_[static_cast<size_t>(fromIndex)];
    rowHeights_.erase(rowHeights_.begin() + fromIndex);
    rowHeights_.insert(rowHeights_.begin() + toIndex, h);
    RowMoved(fromIndex, toIndex);
    Invalidate();
    InvalidateEditor();
}

// --- keyboard ---

void TCustomGrid::KeyDown(TKey& key, TShiftState shift) {
    // The base handler runs first and may consume the key by zeroing it. Tab is handled only with
    // goTabs and without Alt.
    TCustomControl::KeyDown(key, shift);
    if (key == 0) return;
    if (key == VK_TAB && (!options_.Contains(goTabs) || shift.Contains(ssAlt))) return;
    // The target cell and the top-left cell are worked out separately and applied at the end.
    TGridCoord next = current_, top = topLeft_;
    const int page = std::max(1, VisibleRowCount());
    const int pageW = std::max(1, VisibleColCount());
    bool rowSelect = options_.Contains(goRowSelect);
    bool handled = true;
    if (shift.Contains(ssCtrl)) {
        switch (key) {
            case VK_UP: --top.Y; break;
            case VK_DOWN: ++top.Y; break;
            // Ctrl+Left and Ctrl+Right page by the visible column count, moving the view and the
            // cell together.
            case VK_LEFT: if (!rowSelect) { next.X -= pageW; top.X -= pageW; } break;
            case VK_RIGHT: if (!rowSelect) { next.X += pageW; top.X += pageW; } break;
            case VK_PRIOR: next.Y = topLeft_.Y; break;
            // Ctrl+PgDn goes to the last fully visible row.
            case VK_NEXT: next.Y = topLeft_.Y + VisibleRowCount() - 1; break;
            case VK_HOME: next.X = fixedCols_; next.Y = fixedRows_; break;
            case VK_END: next.X = colCount_ - 1; next.Y = rowCount_ - 1; break;
            default: handled = false; break;
        }
    } else {
        switch (key) {
            case VK_UP: --next.Y; break;
            case VK_DOWN: ++next.Y; break;
            case VK_LEFT: if (rowSelect) --next.Y; else --next.X; break;
            case VK_RIGHT: if (rowSelect) ++next.Y; else ++next.X; break;
            // PgDn and PgUp move the cell and the view by a page, so the cell keeps its place on
            // screen.
            case VK_NEXT: next.Y += page; top.Y += page; break;
            case VK_PRIOR: next.Y -= page; top.Y -= page; break;
            case VK_HOME: if (rowSelect) next.Y = fixedRows_; else next.X = fixedCols_; break;
            case VK_END: if (rowSelect) next.Y = rowCount_ - 1; else next.X = colCount_ - 1; break;
            case VK_TAB: {
                // To the next (Shift: previous) tab stop, wrapping into the next (previous) row.
                bool back = shift.Contains(ssShift);
                // The guard allows about two passes over the columns, one wrap included. The loop
                // also stops on returning to the current column, so it ends even when no column is
                // a tab stop.
                int guard = colCount_ * 2 + 2;
                do {
                    if (back) {
                        if (--next.X < fixedCols_) {
                            next.X = colCount_ - 1;
                            if (--next.Y < fixedRows_) next.Y = rowCount_ - 1;
                        }
                    } else {
                        if (++next.X >= colCount_) {
                            next.X = fixedCols_;
                            if (++next.Y >= rowCount_) next.Y = fixedRows_;
                        }
                    }
                } while (!TabStops(next.X) && next.X != current_.X && --guard > 0);
                // Zeroing the key keeps Tab from also moving focus to another control.
                key = 0;
                break;
            }
            case VK_F2: SetEditorMode(true); break;
            default: handled = false; break;
        }
    }
    if (!handled) return;
    // The view moves first, so FocusCell's ClampInView starts from the new top-left cell.
    if (top.X != topLeft_.X || top.Y != topLeft_.Y) MoveTopLeft(top.X, top.Y);
    // The min() keeps std::clamp's bounds ordered when the fixed part is the whole grid.
    next.X = std::clamp(next.X, std::min(fixedCols_, colCount_ - 1), colCount_ - 1);
    next.Y = std::clamp(next.Y, std::min(fixedRows_, rowCount_ - 1), rowCount_ - 1);
    // Without Shift the anchor follows the cell; with Shift the range grows from the anchor.
    if (!(next == current_)) FocusCell(next.X, next.Y, !shift.Contains(ssShift));
}

void TCustomGrid::KeyPress(char& key) {
    TCustomControl::KeyPress(key);
    if (key == 0) return;
    // Without goAlwaysShowEditor, Enter toggles the editor and is consumed.
    if (!options_.Contains(goAlwaysShowEditor) && key == '\r') {
        if (editorMode_ && editor_ && editor_->Visible()) {
            HideEditor();
        } else {
            ShowEditor();
        }
        key = 0;
        return;
    }
    unsigned char u = static_cast<unsigned char>(key);
    // Backspace and printable characters count as typing; DEL and other control characters do not.
    bool typing = key == '\b' || (u >= 32 && u != 127);
    if (typing && options_.Contains(goEditing) && !(editor_ && editor_->Visible())) {
        ShowEditor();
        // The first character goes to the editor. Its KeyPress may filter or consume it, and
        // TypeChar then inserts what remains. The key is zeroed so the grid does nothing more with
        // it.
        if (editor_ && editor_->Visible()) {
            char ch = key;
            editor_->KeyPress(ch);
            if (ch != 0) editor_->TypeChar(ch);
        }
        key = 0;
    }
}

// --- mouse ---

void TCustomGrid::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs) {
    state = gsNormal;
    index = -1;
    // Column edges are caught only in the fixed-row band right of the fixed columns, and row edges
    // only in the fixed-column band. Because of the else-if, the row check runs only when the
    // column condition fails.
    if (options_.Contains(goColSizing) && x > FixedWidth() && y < FixedHeight()) {
        int line = FixedWidth() - xOffset_;
        for (int i = topLeft_.X; i < colCount_; ++i) {
            line += ColWidths(i);  // the grid line right of column i starts here
            if (line > ClientWidth()) break;
            // A band 7 pixels wide around the line.
            if (x >= line - 3 && x <= line + 3) {
                state = gsColSizing;
                index = i;
                sizingPos = x;
                sizingOfs = line - x;
                return;
            }
            line += gridLineWidth_;
        }
    } else if (options_.Contains(goRowSizing) && y > FixedHeight() && x < FixedWidth()) {
        int line = FixedHeight();
        for (int i = topLeft_.Y; i < rowCount_; ++i) {
            line += RowHeights(i);
            if (line > ClientHeight()) break;
            if (y >= line - 3 && y <= line + 3) {
                state = gsRowSizing;
                index = i;
                sizingPos = y;
                sizingOfs = line - y;
                return;
            }
            line += gridLineWidth_;
        }
    }
}

// The default drag hooks allow every drag unchanged; overrides may change the indices they receive
// by reference.
bool TCustomGrid::BeginColumnDrag(int&, int&, TPoint) { return true; }
bool TCustomGrid::EndColumnDrag(int&, int&, TPoint) { return true; }

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // The grid takes focus first, so the click's repaint shows the active look.
    if (!IsActiveControl() && CanFocus()) SetFocus();
    if (button == mbLeft) {
        TGridState state;
        int index, pos, ofs;
        CalcSizingState(x, y, state, index, pos, ofs);
        // A sizing hit wins over a cell hit. The mouse is captured so the drag goes on outside the
        // control, and the base handler is called once before returning.
        if (state != gsNormal) {
            gridState_ = state;
            sizingIndex_ = index;
            sizingPos_ = pos;
            sizingOfs_ = ofs;
            SetMouseCapture(true);
            Invalidate();
            TCustomControl::MouseDown(button, shift, x, y);
            return;
        }
        TGridCoord hit = MouseCoord(x, y);
        if (hit.X >= fixedCols_ && hit.Y >= fixedRows_) {
            // In an editing grid, clicking the current cell opens the editor; clicking another
            // cell moves there.
            if (options_.Contains(goEditing)) {
                if (hit == current_) {
                    ShowEditor();
                } else {
                    MoveColRow(hit.X, hit.Y, true, true);
                    UpdateEdit();
                }
                Click();
            } else {
                gridState_ = gsSelecting;
                // Shift-click with range select moves only the anchor, keeping the current cell.
                if (shift.Contains(ssShift) && options_.Contains(goRangeSelect)) {
                    InvalidateGridRect(Selection());
                    anchor_ = hit;
                    InvalidateGridRect(Selection());
                } else {
                    MoveColRow(hit.X, hit.Y, true, true);
                }
            }
        } else if (options_.Contains(goColMoving) && hit.X >= fixedCols_ && hit.Y >= 0 && hit.Y < fixedRows_) {
            moveIndex_ = hit.X;
            movePos_ = hit.X;
            // BeginColumnDrag may refuse the drag or change the start and target columns.
            if (BeginColumnDrag(moveIndex_, movePos_, Point(x, y))) {
                gridState_ = gsColMoving;
                SetMouseCapture(true);
                Invalidate();
            }
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y) {
    switch (gridState_) {
        case gsColSizing: {
            int start = ColStart(sizingIndex_);
            // Keeps the width from dropping below 1. Example: start 65 and offset 2 hold
            // sizingPos_ at 64 or more, so the width is at least 64 + 2 - 65 = 1.
            sizingPos_ = std::max(x, start == INT_MIN ? x : start + 1 - sizingOfs_);
            Invalidate();
            break;
        }
        case gsRowSizing:
            // Row sizing only records the position; nothing is drawn until MouseUp.
            sizingPos_ = y;
            break;
        case gsColMoving: {
            TGridCoord hit = MouseCoord(x, y);
            int pos = hit.X;
            // Off the columns, the target becomes the first scrolling column to the left of the
            // fixed area, or otherwise the column just past the visible ones.
            if (pos < 0) pos = x < FixedWidth() ? fixedCols_ : std::min(colCount_ - 1, topLeft_.X + VisibleColCount());
            pos = std::clamp(pos, fixedCols_, colCount_ - 1);
            if (pos != movePos_) {
                movePos_ = pos;
                Invalidate();
            }
            break;
        }
        case gsSelecting: {
            TGridCoord hit = MouseCoord(x, y);
            // While dragging, the anchor follows the pointer over scrolling cells only with range
            // select.
            if (hit.X >= fixedCols_ && hit.Y >= fixedRows_ && options_.Contains(goRangeSelect) && !(hit == anchor_)) {
                InvalidateGridRect(Selection());
                anchor_ = hit;
                InvalidateGridRect(Selection());
            }
            break;
        }
        default: {
            TGridState state;
            int index, pos, ofs;
            CalcSizingState(x, y, state, index, pos, ofs);
            // Without a drag, the pointer shape shows where a sizing drag would start.
            SetCursor(state == gsColSizing ? crHSplit : state == gsRowSizing ? crVSplit : crDefault);
            break;
        }
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGridState state = gridState_;
    // The state is reset before acting, so the repaints below no longer draw the drag feedback.
    gridState_ = gsNormal;
    switch (state) {
        case gsSelecting:
            Click();
            break;
        case gsColSizing: {
            int start = ColStart(sizingIndex_);
            // Adding the kept offset back recovers the edge position. Example: start 65,
            // sizingPos_ 150 and offset 2 give a width of 87. It applies only if the column is
            // still shown and the width exceeds 1.
            int size = sizingPos_ + sizingOfs_ - (start == INT_MIN ? 0 : start);
            SetMouseCapture(false);
            Invalidate();
            if (start != INT_MIN && size > 1) SetColWidths(sizingIndex_, size);
            break;
        }
        case gsRowSizing: {
            int start = RowStart(sizingIndex_);
            int size = sizingPos_ + sizingOfs_ - (start == INT_MIN ? 0 : start);
            SetMouseCapture(false);
            // No Invalidate here: SetRowHeights repaints through RowHeightsChanged when the height
            // changes.
            if (start != INT_MIN && size > 1) SetRowHeights(sizingIndex_, size);
            break;
        }
        case gsColMoving: {
            SetMouseCapture(false);
            Invalidate();
            int from = moveIndex_, to = movePos_;
            // EndColumnDrag may veto the drop or change the indices; the drag indices then reset
            // to -1.
            if (EndColumnDrag(from, to, Point(x, y)) && from != to) MoveColumn(from, to);
            moveIndex_ = movePos_ = -1;
            break;
        }
        default: break;
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

}  // namespace velmora
