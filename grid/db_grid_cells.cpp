// Painting the cells that have a control type: check boxes, pictures from blobs, image-list images; the text of
// memo and rich text cells; the control hosted over the current cell. Like the rest of the grid's painting this
// reads the row's record through the link's buffer and puts the active record back on every path.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/data/stream.h"
#include "framework/window/bitmap.h"
#include "framework/window/image_list.h"
#include "framework/window/rich_edit.h"
#include "grid/active_record_restore.h"
#include "grid/db_grid.h"
#include "grid/db_grid_edit_state.h"
#include "grid/grid_tokens.h"
#include "grid/pk_db_edit.h"
#include "grid/pk_intl.h"

namespace velmora {

namespace {

// Maps the copy-mode item of a Bitmap control type to a raster operation, ignoring case; an empty
// or unknown name falls back to SRCCOPY, so "not source copy" gives NOTSRCCOPY and "xyz" gives
// SRCCOPY.
TCopyMode CopyModeByName(const std::string& name) {
    struct Mode { const char* name; TCopyMode mode; };
    static const Mode kModes[] = {
        {"Source Copy", SRCCOPY},     {"Source Paint", SRCPAINT},       {"Source And", SRCAND},
        {"Source Invert", SRCINVERT}, {"Source Erase", SRCERASE},       {"Not Source Copy", NOTSRCCOPY},
        {"Not Source Erase", NOTSRCERASE}, {"Merge Paint", MERGEPAINT},
    };
    for (const Mode& m : kModes)
        if (SameText(name, m.name)) return m.mode;
    return SRCCOPY;
}

// The picture of a blob field: a bitmap, or one with the 8-byte header (16-bit 1, 16-bit 256, 32-bit length of the
// rest, little-endian) before it. A picture that cannot be read leaves the bitmap empty.
void LoadPicture(TDataSet& ds, TField& field, TBitmap& bitmap) {
    // Opening, reading and decoding all sit inside this try, so any std::exception on the way ends
    // with an empty bitmap.
    try {
        std::unique_ptr<TStream> stream = ds.CreateBlobStream(field, bmRead);
        if (!stream) return;
        const int64_t size = stream->Size();
        // An empty blob reads nothing; the bitmap stays empty and DrawPicture then draws nothing.
        if (size <= 0) return;
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        stream->Seek(0, TSeekOrigin::soFromBeginning);
        stream->ReadBuffer(bytes.data(), size);
        size_t skip = 0;
        // The header needs at least 8 bytes; shorter data is loaded whole.
        if (size > 7) {
            const uint16_t a = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
            const uint16_t b = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
            const uint32_t n = static_cast<uint32_t>(bytes[4]) | static_cast<uint32_t>(bytes[5]) << 8 |
                               static_cast<uint32_t>(bytes[6]) << 16 | static_cast<uint32_t>(bytes[7]) << 24;
            // Bytes are skipped only when both marker words match and the length is exactly the
            // rest: a 1008-byte blob whose length reads 1000 loses 8 bytes, one whose length reads
            // 999 is loaded whole.
            if (a == 1 && b == 256 && static_cast<int64_t>(n) == size - 8) skip = 8;
        }
        TMemoryStream picture;
        picture.WriteBuffer(bytes.data() + skip, size - static_cast<int64_t>(skip));
        picture.Seek(0, TSeekOrigin::soFromBeginning);
        bitmap.LoadFromStream(picture);
    } catch (const std::exception&) {
        bitmap.SetSize(0, 0);  // an unreadable picture: an empty cell, no message
    }
}

}  // namespace

// With dgMultiSelect a data cell is highlighted exactly when its row is multi-selected, focus or
// not; otherwise only the selected cell is, and only while the grid has focus or
// dgAlwaysShowSelection is set.
bool TpkCustomDBGrid::CellHighlighted(TGridDrawState state) const {
    if (options_.Contains(dgMultiSelect) && !state.Contains(gdFixed)) return RowMultiSelected();
    return state.Contains(gdSelected) && (Focused() || options_.Contains(dgAlwaysShowSelection));
}

std::string TpkCustomDBGrid::GridCellText(TField& field) {
    TpkGridEditState& e = EditState();
    TDataSet* ds = DataSet();
    if (field.DataType() == ftMemo) {
        // A memo cell of a record being inserted into an empty data set shows nothing.
        if (ds && ds->State() == dsInsert && ds->RecordCount() == 0) return std::string();
        // Without mGridShow, and whenever reading the memo throws, the cell shows the "(Memo)"
        // placeholder.
        if (!e.memoAttributes.Contains(mGridShow)) return "(Memo)";
        try {
            return field.AsString();
        } catch (const std::exception&) {
            return "(Memo)";
        }
    }
    std::string type, params;
    ControlTypeOf(&field, type, params);
    // Rich-text blobs go through one hidden TRichEdit, made on first use and kept in the edit
    // state for later cells; contents that fail to load give an empty cell.
    if (field.IsBlob() && SameText(type, "RichEdit")) {
        if (!e.richText) {
            e.richText = new TRichEdit(this);
            e.richText->Hide();
            e.richText->SetAllowProtectionChange(true);
        }
        try {
            e.richText->LoadContents(field.AsString());
        } catch (const std::exception&) {
            return std::string();
        }
        return e.richText->PlainText();
    }
    // A taken-over edit control bound to the same field (name ignoring case) formats the text, so
    // the cell matches its editor; the first match wins.
    if (IsHostedTypeName(type)) {
        for (TWinControl* c : e.takenOver)
            if (auto* edit = dynamic_cast<TpkDBCustomEdit*>(c); edit && SameText(edit->DataField(), field.FieldName()))
                return edit->FormatFieldText(field, field.DisplayText());
    }
    return field.DisplayText();
}

// Returns true when it has painted the cell, so the caller skips plain text; false for fixed
// cells, rows past the buffered records, columns without a field and control types other than the
// three drawn here.
bool TpkCustomDBGrid::DrawControlCell(int col, int row, const TRect& rect, TGridDrawState state) {
    const int dataCol = col - indicatorOffset_, dataRow = row - titleOffset_;
    if (dataCol < 0 || dataRow < 0 || !link_.Active() || dataRow >= link_.RecordCount()) return false;
    TField* f = ColumnField(dataCol);
    if (!f) return false;
    std::string type, params;
    ControlTypeOf(f, type, params);
    // Only the current cell can carry a hosted control, and only on an editing, non-read-only
    // grid; if none applies, any shown control is hidden and the cell is painted normally.
    if (col == Col() && row == Row()) {
        TWinControl* h = options_.Contains(dgEditing) && !readOnly_ ? HostedControlFor(f, type, params) : nullptr;
        if (h) {
            ShowHostedControl(h, f, rect);
            return true;  // the control covers the cell
        }
        HideHostedControl();
    }
    const bool checkBox = SameText(type, "CheckBox"), picture = SameText(type, "Bitmap"),
               image = SameText(type, "ImageIndex");
    if (!checkBox && !picture && !image) return false;
    TDataSet* ds = DataSet();
    // Worked out before the scope moves the active record, since it compares the painted row with
    // the record the data set is inserting; that row's picture is not drawn.
    const bool inserting = ds->State() == dsInsert && dataRow == link_.ActiveRecord();
    // Points the link at the painted row for the field reads below and puts the active record back
    // when the scope ends, also on a throw.
    TpkActiveRecordRestore scope(link_, dataRow);
    TCanvas& c = Canvas();
    const bool highlight = CellHighlighted(state);
    // Highlight colours go first so OnCalcCellColors can override them before the cell is filled.
    if (highlight) {
        c.Brush().SetColor(clHighlight);
        c.Font().SetColor(clHighlightText);
    }
    if (OnCalcCellColors) OnCalcCellColors(*this, f, state, highlight, c.Font(), c.Brush());
    c.FillRect(rect);
    if (checkBox) DrawCheckBox(f, params, dataCol, rect, state);
    else if (picture && !inserting) DrawPicture(f, params, rect, state);
    else if (image) DrawImageIndex(f, params, rect, state);
    // Runs after the control is drawn, so the handler paints over it.
    if (OnDrawDataCell) OnDrawDataCell(*this, rect, f, state);
    return true;
}

// Draws a 10x10 box centred in the cell; the first params item is the display text that counts as
// ticked.
void TpkCustomDBGrid::DrawCheckBox(TField* f, const std::string& params, int, const TRect& rect, TGridDrawState) {
    TCanvas& c = Canvas();
    int pos = 1;
    const std::string tickedValue = NextToken(params, ";", pos);
    // A calculated field named "selected" shows whether the row is multi-selected instead of its
    // value.
    const bool selectedField = f->Calculated() && SameText(f->FieldName(), "selected");
    const bool ticked = selectedField ? IsSelectedRecord() : SameText(f->DisplayText(), tickedValue);
    // Read-only from the field or from the Selected entry greys the box and its tick.
    const bool readOnly = f->ReadOnly() || ColumnByName(f->FieldName()).ReadOnly();
    // Centring example: a cell from 100 to 140 gives Left = (240 - 10) / 2 = 115, so the box spans
    // 115 to 125.
    const TRect box = Bounds((rect.Left + rect.Right - 10) / 2, (rect.Top + rect.Bottom - 10) / 2, 10, 10);
    // Without the localised texts the style is cbStyleAuto; every style but cbStyleXmark takes the
    // tick branch.
    const TpkCheckBoxInGridStyle style = pkIntl() ? pkIntl()->CheckBoxInGridStyle() : cbStyleAuto;
    TRect edge = box;
    if (style != cbStyleXmark) {
        // Flat box with a sunken edge; the tick is a run of short vertical strokes.
        c.Brush().SetColor(readOnly ? clInactiveBorder : clWindow);
        c.FillRect(box);
        DrawEdge(c, edge, BDR_SUNKENOUTER, BF_RECT);
        if (ticked) {
            c.Pen().SetColor(readOnly ? clInactiveCaption : clBlack);
            // Seven 3-pixel strokes at columns 2 to 8 whose tops fall to 5 and rise to 1 form the
            // tick's shape.
            static const int kTop[] = {3, 4, 5, 4, 3, 2, 1};
            for (int i = 0; i < 7; ++i) {
                c.MoveTo(box.Left + 2 + i, box.Top + kTop[i]);
                c.LineTo(box.Left + 2 + i, box.Top + kTop[i] + 3);
            }
        }
    } else {
        c.Brush().SetColor(clWindow);
        c.FillRect(box);
        DrawEdge(c, edge, EDGE_SUNKEN, BF_RECT);
        if (ticked) {
            c.Pen().SetColor(clBlack);
            c.MoveTo(box.Left + 2, box.Top + 2);
            c.LineTo(box.Right - 2, box.Bottom - 2);
            c.MoveTo(box.Right - 3, box.Top + 2);
            c.LineTo(box.Left + 1, box.Bottom - 2);
        }
    }
}

// Params are "fit;copy mode"; cells whose picture is missing or unreadable keep only the fill.
void TpkCustomDBGrid::DrawPicture(TField* f, const std::string& params, const TRect& rect, TGridDrawState state) {
    TCanvas& c = Canvas();
    TDataSet* ds = DataSet();
    // Lookup and calculated fields would take their picture from another data set; ours define no such links.
    if (f->FieldKind() != fkData || !f->IsBlob()) return;
    TBitmap bitmap;
    LoadPicture(*ds, *f, bitmap);
    if (bitmap.Width() < 1 || bitmap.Height() < 1) return;
    int pos = 1;
    const std::string fit = NextToken(params, ";", pos);
    const TCopyMode mode = CopyModeByName(NextToken(params, ";", pos));
    const int bw = bitmap.Width(), bh = bitmap.Height(), cw = rect.Width(), ch = rect.Height();
    TRect dest, src;
    bool draw = true;
    // Copies the top-left part that fits inside a 1-pixel margin: a 50x40 picture in a 30x20 cell
    // copies 29x19.
    if (SameText(fit, "Original Size")) {
        const int w = std::min(bw, cw - 1), h = std::min(bh, ch - 1);
        dest = Bounds(rect.Left + 1, rect.Top + 1, w, h);
        src = Rect(0, 0, w, h);
    } else if (SameText(fit, "Stretch To Fit")) {
        dest = rect;
        src = Rect(0, 0, bw, bh);
    } else if (SameText(fit, "Fit Height") || SameText(fit, "Fit Width")) {
        const bool byHeight = SameText(fit, "Fit Height");
        int tw = byHeight ? bw * ch / bh : cw;
        int th = byHeight ? ch : bh * cw / bw;
        draw = tw > 2 && th > 2;
        // A part too wide (or tall) for the cell is cut: only the source that fits is used.
        const int sw = tw > cw ? bw * cw / tw : bw, sh = th > ch ? bh * ch / th : bh;
        dest = Bounds(rect.Left, rect.Top, std::min(tw, cw), std::min(th, ch));
        src = Rect(0, 0, std::max(1, sw), std::max(1, sh));
    } else {
        // An unknown fit draws no picture, but the highlight frame below still appears.
        draw = false;
    }
    if (draw && !dest.IsEmpty()) {
        // Clipping keeps a stretched copy inside the cell.
        c.SetClipRect(rect);
        c.CopyBitmap(dest, bitmap, src, mode);
        c.ResetClipRect();
    }
    if (CellHighlighted(state)) {
        c.Brush().SetColor(clHighlight);
        c.FrameRect(rect);
    }
}

// The field's numeric value picks an image from ImageList.
void TpkCustomDBGrid::DrawImageIndex(TField* f, const std::string& params, const TRect& rect, TGridDrawState) {
    TImageList* list = EditState().imageList;
    const TFieldType t = f->DataType();
    if (!list || f->IsNull() || !(t == ftInteger || t == ftSmallint || t == ftFloat)) return;
    const double v = f->AsFloat();
    // Rejects negatives, NaN and values at or past the count; 2.7 with three images draws image 2,
    // 3.0 draws nothing.
    if (!(v >= 0) || v >= list->Count()) return;
    const int index = static_cast<int>(std::trunc(v));
    TCanvas& c = Canvas();
    TRect area = rect;
    InflateRect(area, -1, -1);
    // "Shrink To Fit" stretches the image over the cell less a 1-pixel border, on the current
    // brush colour.
    if (SameText(params, "Shrink To Fit")) {
        TBitmap b;
        list->GetBitmap(index, b, c.Brush().Color());
        c.StretchDraw(area, b);
        return;
    }
    // Centred but never left of or above the cell's edge; a larger image is cut by the clip area.
    const int x = std::max(rect.Left, (rect.Left + rect.Right - list->Width()) / 2);
    const int y = std::max(rect.Top, (rect.Top + rect.Bottom - list->Height()) / 2);
    c.SetClipRect(area);
    list->Draw(c, x, y, index);
    c.ResetClipRect();
}

}  // namespace velmora
