/*
 * Implements the grid's in-place cell editor on top of a Qt QLineEdit or, when word wrap is on, a
 * QPlainTextEdit, which RebuildEditor swaps while keeping the text. An event filter made by
 * MakeFilter sends typed characters through TInplaceEdit::KeyPress before Qt handles them, and
 * KeyDown and KeyPress consult the owning grid, which decides navigation and whether the cell may
 * change. Each edit runs Change, which writes EditText into the grid's current cell; the
 * settingText_ flag keeps text set by the code from running the plain editor's change handler.
 * UpdateContents loads the current cell and Move places and shows the editor.
 */
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include "framework/window/grids.h"
#include "qt/control_widget.h"
#include "qt/edit_events.h"
#include "qt/held_text.h"
#include "qt/qt_convert.h"

namespace velmora {

namespace {

// Keys and focus of the Qt editor go through the TInplaceEdit's steps first; Enter, Escape, Tab and Backspace
// reach KeyPress as their characters, and a character KeyPress replaces is typed instead.
std::unique_ptr<editevents::Filter> MakeFilter(TInplaceEdit* owner) {
    // The lambda returns true when the Qt key event is to be swallowed and false when the editor
    // handles it itself.
    return std::make_unique<editevents::Filter>(owner, [owner](QKeyEvent* ke) {
        char ch = 0;
        switch (ke->key()) {
            case Qt::Key_Return: case Qt::Key_Enter: ch = '\r'; break;
            case Qt::Key_Escape: ch = 27; break;
            case Qt::Key_Tab: case Qt::Key_Backtab: ch = '\t'; break;
            case Qt::Key_Backspace: ch = '\b'; break;
            default: {
                // heldtext::RefuseUnheldKey can stop the key before KeyPress sees it.
                if (heldtext::RefuseUnheldKey(ke)) return true;
                std::string ansi = qtconv::FromQString(ke->text());
                if (ansi.size() > 1) {
                    // A character of several bytes (UTF-8, a double-byte page): KeyPress sees its first byte, to
                    // refuse the key or to start the edit; the editor then types the whole character itself.
                    char first = ansi[0];
                    RunGuarded([&] { owner->KeyPress(first); });
                    // The key is swallowed only when KeyPress cleared the first byte; otherwise
                    // the editor types the whole character.
                    return first == 0;
                }
                if (ansi.size() == 1) ch = ansi[0];
            }
        }
        // Keys without a character, such as arrows, go to the editor untouched.
        if (ch == 0) return false;
        const char original = ch;
        RunGuarded([&] { owner->KeyPress(ch); });
        // KeyPress set the character to 0, so the key is refused.
        if (ch == 0) return true;
        // A replaced character, e.g. a grid that turns 'a' into 'A', is typed by TypeChar and the
        // original event swallowed.
        if (ch != original) {
            owner->TypeChar(ch);
            return true;
        }
        return false;
    });
}

}  // namespace

struct TInplaceEdit::EditImpl {
    QLineEdit* line = nullptr;      // single-line editor
    QPlainTextEdit* text = nullptr; // multi-line editor
    std::unique_ptr<editevents::Filter> filter;
    // Only one of line and text is set at a time; Widget returns whichever exists.
    QWidget* Widget() const { return line ? static_cast<QWidget*>(line) : static_cast<QWidget*>(text); }
};

TInplaceEdit::TInplaceEdit(TCustomGrid* grid)
    : TWinControl(grid), grid_(grid), edit_(std::make_unique<EditImpl>()) {
    // The filter is made before RebuildEditor because RebuildEditor installs it on the new editor.
    edit_->filter = MakeFilter(this);
    SetVisible(false);
    SetParentFont(true);
    SetColor(grid->Color());
    SetTabStop(false);
    RebuildEditor();
}

TInplaceEdit::~TInplaceEdit() {
    MarkDestroying();
    // The filter is removed from the editor before edit_ and the filter it owns are destroyed.
    if (QWidget* w = edit_->Widget()) w->removeEventFilter(edit_->filter.get());
}

void TInplaceEdit::RebuildEditor() {
    ControlWidget* host = TControlBridge::Widget(*this);
    // The text is read before the old editor is deleted so it carries over to the new one.
    QString keep = edit_->Widget() ? (edit_->line ? edit_->line->text() : edit_->text->toPlainText()) : QString();
    if (QWidget* old = edit_->Widget()) {
        old->removeEventFilter(edit_->filter.get());
        // The focus proxy is cleared before the widget it points to is deleted.
        host->setFocusProxy(nullptr);
        delete old;
    }
    edit_->line = nullptr;
    edit_->text = nullptr;
    QWidget* w;
    if (wordWrap_) {
        auto* t = new heldtext::HeldPlainTextEdit(host);
        t->setFrameShape(QFrame::NoFrame);
        t->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        t->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        t->document()->setDocumentMargin(0);
        t->setTabChangesFocus(true);
        // QPlainTextEdit has no length limit, so maxLength_ is applied here: a change that exceeds
        // it deletes the character before the cursor, with settingText_ set so that deletion
        // doesn't re-enter this check or run Change twice.
        QObject::connect(t, &QPlainTextEdit::textChanged, t, [this] {
            if (settingText_) return;
            if (maxLength_ > 0 && edit_->text->toPlainText().size() > maxLength_) {
                settingText_ = true;
                edit_->text->textCursor().deletePreviousChar();
                settingText_ = false;
            }
            RunGuarded([this] { Change(); });
        });
        edit_->text = t;
        w = t;
    } else {
        auto* l = new QLineEdit(host);
        l->setFrame(false);
        l->setValidator(new heldtext::HeldTextValidator(l));
        // textEdited fires for edits by the user, not for setText, so this path needs no
        // settingText_ check.
        QObject::connect(l, &QLineEdit::textEdited, l, [this](const QString&) { RunGuarded([this] { Change(); }); });
        edit_->line = l;
        w = l;
    }
    w->setAttribute(Qt::WA_MacShowFocusRect, false);
    w->installEventFilter(edit_->filter.get());
    // Focus given to the host control is passed on to the editor.
    host->setFocusProxy(w);
    w->show();
    // settingText_ keeps restoring the text from counting as an edit in the plain editor's
    // handler.
    settingText_ = true;
    if (edit_->line) {
        edit_->line->setText(keep);
        if (maxLength_ > 0) edit_->line->setMaxLength(maxLength_);
    } else {
        edit_->text->setPlainText(keep);
    }
    settingText_ = false;
    // The new widget takes the control's font, colours and geometry.
    CMFontChanged();
    CMColorChanged();
    BoundsChanged();
}

std::string TInplaceEdit::EditText() const {
    if (edit_->line) return qtconv::FromQStringHeld(edit_->line->text());
    return qtconv::FromQStringHeld(edit_->text->toPlainText());
}

void TInplaceEdit::SetEditText(const std::string& text) {
    settingText_ = true;
    if (edit_->line) {
        edit_->line->setText(qtconv::ToQString(text));
    } else {
        edit_->text->setPlainText(qtconv::ToQString(text));
    }
    settingText_ = false;
}

void TInplaceEdit::SelectAll() {
    if (edit_->line) edit_->line->selectAll();
    else edit_->text->selectAll();
}

void TInplaceEdit::Deselect() {
    if (edit_->line) {
        edit_->line->deselect();
    } else {
        QTextCursor c = edit_->text->textCursor();
        c.clearSelection();
        edit_->text->setTextCursor(c);
    }
}

int TInplaceEdit::SelStart() const {
    if (edit_->line) {
        int s = edit_->line->selectionStart();
        // QLineEdit reports -1 when nothing is selected; the caret position is then the start.
        return s < 0 ? edit_->line->cursorPosition() : s;
    }
    return edit_->text->textCursor().selectionStart();
}

int TInplaceEdit::SelLength() const {
    if (edit_->line) return static_cast<int>(edit_->line->selectedText().size());
    QTextCursor c = edit_->text->textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TInplaceEdit::SetSel(int start, int length) {
    if (edit_->line) {
        edit_->line->setSelection(start, length);
    } else {
        QTextCursor c = edit_->text->textCursor();
        c.setPosition(start);
        // KeepAnchor leaves the anchor at start, so the selection runs from start over length
        // characters.
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        edit_->text->setTextCursor(c);
    }
}

void TInplaceEdit::SetMaxLength(int value) {
    maxLength_ = std::max(0, value);
    // 0 means no limit; the line editor then gets 32767, while the plain editor's limit lives only
    // in maxLength_ and is checked on each text change.
    if (edit_->line) edit_->line->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TInplaceEdit::SetWordWrap(bool value) {
    // An unchanged value skips the rebuild, which would otherwise recreate the widget.
    if (value == wordWrap_) return;
    wordWrap_ = value;
    RebuildEditor();
}

void TInplaceEdit::SetBorder(bool value) {
    border_ = value;
    SetFrameWidth(value ? 1 : 0);
    // Geometry is redone because the frame width changes the client area the editor fills.
    BoundsChanged();
}

void TInplaceEdit::UpdateContents() {
    SetMaxLength(grid_->GetEditLimit());
    SetEditText(grid_->GetEditText(grid_->Col(), grid_->Row()));
    // SetEditText does not mark the text as edited, and modified_ is reset after loading the cell.
    modified_ = false;
}

void TInplaceEdit::Move(const TRect& rect) {
    // An empty cell rectangle hides the editor instead of placing it.
    if (rect.IsEmpty()) {
        Hide();
        return;
    }
    SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    BoundsChanged();
    Show();
    // Focus moves to the editor only while the grid itself has it.
    if (grid_->Focused() && CanFocus()) SetFocus();
}

void TInplaceEdit::BoundsChanged() {
    QWidget* w = edit_->Widget();
    if (!w) return;
    TPoint o = ClientOrigin();
    // The Qt editor fills the client area, offset by the client origin so it sits inside the
    // frame.
    w->setGeometry(o.X, o.Y, ClientWidth(), ClientHeight());
    // Without a border the text sits 2 pixels in from the left and the top.
    int inset = border_ ? 0 : 2;
    if (edit_->line) {
        edit_->line->setTextMargins(inset, inset, 0, 0);
        edit_->line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        edit_->text->document()->setDocumentMargin(0);
        edit_->text->setContentsMargins(inset, inset, 0, 0);
    }
}

void TInplaceEdit::Resize() {
    TWinControl::Resize();
    BoundsChanged();
}

void TInplaceEdit::TypeChar(char ch) {
    if (edit_->line) {
        if (ch == '\b') edit_->line->backspace();
        else edit_->line->insert(qtconv::ToQString(std::string(1, ch)));
    } else {
        // settingText_ stops the textChanged handler from running, so Change runs exactly once,
        // below.
        settingText_ = true;
        QTextCursor c = edit_->text->textCursor();
        if (ch == '\b') {
            c.deletePreviousChar();
        } else {
            c.insertText(qtconv::ToQString(std::string(1, ch)));
        }
        edit_->text->setTextCursor(c);
        settingText_ = false;
    }
    Change();
}

void TInplaceEdit::SetFocus() {
    // Throws EInvalidOperation when the control can't take the focus.
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    QWidget* top = TControlBridge::Widget(*this)->window();
    // A visible but inactive top-level window is activated first, since keyboard focus reaches
    // only widgets in the active window.
    if (top && top->isVisible() && !top->isActiveWindow()) top->activateWindow();
    edit_->Widget()->setFocus(Qt::OtherFocusReason);
}

bool TInplaceEdit::Focused() const { return edit_->Widget() && edit_->Widget()->hasFocus(); }

void TInplaceEdit::Change() {
    modified_ = true;
    // Each edit writes the whole text back to the grid's current cell.
    grid_->SetEditText(grid_->Col(), grid_->Row(), EditText());
}

void TInplaceEdit::CMFontChanged() {
    TWinControl::CMFontChanged();
    if (QWidget* w = edit_->Widget()) w->setFont(qtconv::ToQFont(Font()));
    // The font's colour is set as the palette's Text colour, since the widget font carries no
    // colour.
    if (QWidget* w = edit_->Widget()) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Text, qtconv::ToQColor(Font().Color()));
        w->setPalette(pal);
    }
}

void TInplaceEdit::CMColorChanged() {
    TWinControl::CMColorChanged();
    if (QWidget* w = edit_->Widget()) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, qtconv::ToQColor(Color()));
        pal.setColor(QPalette::Text, qtconv::ToQColor(Font().Color()));
        // Selection colours come from the system highlight colours, not from the grid.
        pal.setColor(QPalette::Highlight, qtconv::ToQColor(clHighlight));
        pal.setColor(QPalette::HighlightedText, qtconv::ToQColor(clHighlightText));
        w->setPalette(pal);
    }
}

void TInplaceEdit::KeyDown(TKey& key, TShiftState shift) {
    // sendToGrid hands the key to the grid and clears it, so the editor does nothing more with it.
    auto sendToGrid = [&] {
        grid_->KeyDown(key, shift);
        key = 0;
    };
    // With goAlwaysShowEditor, Left, Right, Home and End move between cells when the caret sits at
    // the edge of the text.
    const bool forward = grid_->Options().Contains(goAlwaysShowEditor);
    const bool ctrl = shift.Contains(ssCtrl);
    const int len = static_cast<int>(EditText().size());
    const int start = SelStart(), end = SelStart() + SelLength();
    // leftSide: caret at the start with nothing selected, or all text selected; rightSide: caret
    // at the end or all text selected. E.g. "abc" with the caret at 3 gives start 3, end 3:
    // rightSide true, leftSide false.
    const bool leftSide = start == 0 && (end == 0 || end == len);
    const bool rightSide = (start == 0 || end == start) && end == len;
    switch (key) {
        // Vertical moves, page keys and Escape always belong to the grid.
        case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_ESCAPE:
            sendToGrid();
            return;
        case VK_INSERT:
            if (shift.Empty()) sendToGrid();
            else if (shift == TShiftState{ssShift} && !grid_->CanEditModify()) key = 0;
            return;
        case VK_LEFT: case VK_HOME:
            if (forward && (ctrl || leftSide)) sendToGrid();
            break;
        case VK_RIGHT: case VK_END:
            if (forward && (ctrl || rightSide)) sendToGrid();
            break;
        case VK_DELETE:
            if (ctrl) sendToGrid();
            break;
        case VK_TAB:
            // Tab moves between cells unless Alt is held.
            if (!shift.Contains(ssAlt)) sendToGrid();
            break;
        default: break;
    }
    // Plain Delete changes the text, so it is dropped when the grid forbids changes; Ctrl+Delete
    // was already cleared by sendToGrid.
    if (key == VK_DELETE && !grid_->CanEditModify()) key = 0;
    if (key != 0) {
        // The grid's OnKeyDown handler sees the keys the editor keeps and may clear them before
        // the editor's default handling.
        if (grid_->OnKeyDown) grid_->OnKeyDown(*grid_, key, shift);
        if (key != 0) TWinControl::KeyDown(key, shift);
    }
}

void TInplaceEdit::KeyPress(char& key) {
    // The grid's KeyPress runs first and may change or clear the key.
    grid_->KeyPress(key);
    unsigned char u = static_cast<unsigned char>(key);
    // Printable characters, codes 32 and up, must also pass CanEditAcceptKey.
    if (u >= 32 && !grid_->CanEditAcceptKey(key)) key = 0;
    switch (key) {
        case '\t': case 27: key = 0; break;
        case '\r': {
            int len = static_cast<int>(EditText().size());
            // Enter toggles the selection: with all text selected it deselects, otherwise it
            // selects all; e.g. "abc" with the caret at 1 becomes fully selected.
            if (SelStart() == 0 && SelLength() == len) Deselect();
            else SelectAll();
            key = 0;
            break;
        }
        default:
            // Backspace, the control characters 0x16 and 0x18, and printable characters are
            // dropped when the cell can't be modified.
            if ((key == '\b' || key == 0x16 || key == 0x18 || u >= 32) && key != 0 && !grid_->CanEditModify()) key = 0;
            break;
    }
    if (key != 0) TWinControl::KeyPress(key);
}

void TInplaceEdit::KeyUp(TKey& key, TShiftState shift) {
    // Key releases go only to the grid.
    grid_->KeyUp(key, shift);
}

}  // namespace velmora
