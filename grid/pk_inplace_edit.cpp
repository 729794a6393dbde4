/*
 * Extends the grid's in-place editor with an input picture that the grid supplies for the selected
 * field. UpdateContents and DoEnter refresh the picture, and KeyPress checks each typed character
 * against it. Accepted text is written to both the editor and the grid, and each result is
 * reported through the grid's OnCheckValue. KeyDown and KeyUp hand Enter (as Tab) and Ctrl+Delete
 * to the grid.
 */
#include "grid/pk_inplace_edit.h"

#include "framework/window/dialogs.h"
#include "framework/window/picture_validator.h"
#include "grid/db_grid.h"

namespace velmora {

TpkInplaceEdit::TpkInplaceEdit(TpkCustomDBGrid* grid) : TInplaceEdit(grid), dbGrid_(grid) {}

bool TpkInplaceEdit::PassesPicture(const std::string& text) const {
    if (!PictureInForce()) return true;
    return TPictureValidator(picture_.PictureMask).IsValid(text);
}

void TpkInplaceEdit::RaiseCheckValue(bool passes) {
    if (dbGrid_->OnCheckValue) dbGrid_->OnCheckValue(*this, passes);
}

void TpkInplaceEdit::UpdateContents() {
    SetWordWrap(dbGrid_->GridOptions().Contains(dgWordWrap));
    TInplaceEdit::UpdateContents();
    // The cell's picture; the focus re-reads it and checks the text (DoEnter).
    picture_ = TpkDBPicture{};
    dbGrid_->PictureFor(dbGrid_->SelectedField(), picture_.PictureMask, picture_.AutoFill);
}

void TpkInplaceEdit::KeyDown(TKey& key, TShiftState shift) {
    const bool enterToTab = dbGrid_->KeyOptions().Contains(dgEnterToTab);
    if ((key == VK_RETURN && enterToTab && !shift.Contains(ssCtrl)) ||
        (key == VK_DELETE && shift.Contains(ssCtrl))) {
        // The grid handles the key (a Tab, or the deletion of the record); the editor never sees it.
        if (dbGrid_->CanFocus()) dbGrid_->SetFocus();
        // Enter reaches the grid as a Tab with no shift keys, so it moves to the next cell, while
        // Ctrl+Delete keeps its shift state.
        TKey gridKey = key == VK_RETURN ? VK_TAB : key;
        dbGrid_->KeyDown(gridKey, key == VK_RETURN ? TShiftState{} : shift);
        key = 0;
        return;
    }
    TInplaceEdit::KeyDown(key, shift);
}

void TpkInplaceEdit::KeyUp(TKey& key, TShiftState shift) {
    if (key == VK_RETURN && dbGrid_->KeyOptions().Contains(dgEnterToTab)) key = VK_TAB;
    // After Delete, the text left in the editor is checked against the picture and reported.
    if (key == VK_DELETE && dbGrid_->OnCheckValue) RaiseCheckValue(PassesPicture(EditText()));
    TInplaceEdit::KeyUp(key, shift);
}

void TpkInplaceEdit::KeyPress(char& key) {
    const unsigned char u = static_cast<unsigned char>(key);
    // Without a picture, or for control characters other than backspace, the base editor handles
    // the key unchanged.
    if (!PictureInForce() || (key != '\b' && u < 32)) {
        TInplaceEdit::KeyPress(key);
        return;
    }
    const std::string text = EditText();
    const int len = static_cast<int>(text.size());
    // The selection is clamped to the text: for example, text "12" with SelStart 5 and SelLength 3
    // gives start 2 and sel 0.
    const int start = std::min(SelStart(), len);
    const int sel = std::min(SelLength(), len - start);
    if (key == '\b') {
        if (dbGrid_->OnCheckValue) {
            // Backspace is judged on the text it will leave: a selection is cut, or else the
            // character before the caret goes; for example, "123" with the caret at 2 leaves "13".
            std::string rest = sel > 0 ? text.substr(0, static_cast<size_t>(start)) + text.substr(static_cast<size_t>(start + sel))
                               : text.substr(0, static_cast<size_t>(std::max(0, start - 1))) + text.substr(static_cast<size_t>(start));
            RaiseCheckValue(PassesPicture(rest));
        }
        TInplaceEdit::KeyPress(key);
        return;
    }
    std::string result = text.substr(0, static_cast<size_t>(start)) + key + text.substr(static_cast<size_t>(start + sel));
    // A result longer than MaxLength skips the picture check and goes to the base editor.
    if (MaxLength() > 0 && static_cast<int>(result.size()) > MaxLength()) {
        TInplaceEdit::KeyPress(key);
        return;
    }
    const std::string typed = result;
    // Check may lengthen result by filling in literals when AutoFill is set; typed keeps the text
    // from before that.
    TPicResult r = TPictureValidator(picture_.PictureMask).Check(result, picture_.AutoFill);
    bool passes = false;
    if (r == prComplete || r == prIncomplete) {
        // A grid that cannot be modified swallows the key, leaves the text unchanged and reports
        // nothing.
        if (!dbGrid_->CanEditModify()) {
            key = 0;
            return;
        }
        // filled counts the literals Check appended, so the caret lands after them; for example,
        // typing at start 2 with two literals added puts the caret at 5.
        const int filled = static_cast<int>(result.size() - typed.size());
        SetEditText(result);
        SetModified(true);
        dbGrid_->SetEditText(dbGrid_->Col(), dbGrid_->Row(), result);
        const bool wholeSelected = start == 0 && sel == len;
        // When the whole text was selected, the caret goes to the end of the new text.
        const int caret = wholeSelected ? static_cast<int>(result.size()) : start + 1 + filled;
        SetSel(caret, 0);
        key = 0;
        passes = r == prComplete;
    } else if (start + sel < len) {
        TInplaceEdit::KeyPress(key);  // typing inside the text: the mask is checked at write-back
    } else {
        // A character appended at the end that the picture rejects is dropped with a beep, and no
        // check is reported.
        MessageBeep(MB_OK);
        key = 0;
        return;
    }
    RaiseCheckValue(passes);
}

void TpkInplaceEdit::DoEnter() {
    TInplaceEdit::DoEnter();
    TpkDBPicture p;
    dbGrid_->PictureFor(dbGrid_->SelectedField(), p.PictureMask, p.AutoFill);
    // Each entry rebuilds the picture, so AllowInvalidExit is always false after focusing.
    p.AllowInvalidExit = false;
    picture_ = p;
    // The text is reported on entry, so a handler learns at once whether the cell already fits its
    // picture.
    if (PictureInForce()) RaiseCheckValue(PassesPicture(EditText()));
}

}  // namespace velmora
