/*
 * Builds each input control as a TWinControl host widget with one Qt editor child: a QLineEdit, a
 * held-text plain editor or a QComboBox. The host's focus proxy passes focus to that child, and
 * every resize refits the child to the host's client area. Key events pass through an event filter
 * that runs KeyPress before the editor sees them. A settingText or settingItems flag set around
 * program changes keeps Qt's change signals from treating those changes as user edits. TLabel has
 * no widget and draws its caption on its canvas.
 */
#include "framework/window/std_ctrls.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "qt/control_widget.h"
#include "qt/edit_events.h"
#include "qt/held_text.h"
#include "qt/qt_convert.h"

namespace velmora {

namespace {

// A typed character runs the control's KeyPress; a cleared key does not reach the text.
std::unique_ptr<editevents::Filter> MakeFilter(TWinControl* owner) {
    // Returning true swallows the key. That happens for keys refused by RefuseUnheldKey and for
    // single-byte keys whose ch is 0 after KeyPress. Keys whose text converts to zero or several
    // bytes reach the editor without running KeyPress.
    return std::make_unique<editevents::Filter>(owner, [owner](QKeyEvent* ke) {
        if (heldtext::RefuseUnheldKey(ke)) return true;
        std::string ansi = qtconv::FromQString(ke->text());
        if (ansi.size() != 1) return false;
        char ch = ansi[0];
        RunGuarded([&] { owner->KeyPress(ch); });
        return ch == 0;
    });
}

void PlaceInClient(TWinControl& control, QWidget* w) {
    if (!w) return;  // resized while being made
    // The child is placed at the client origin with the client size, so the host's frame stays
    // outside it.
    TPoint o = TControlBridge::Origin(control);
    w->setGeometry(o.X, o.Y, control.ClientWidth(), control.ClientHeight());
}

void ApplyFont(QWidget* w, const TFont& font, TColor color) {
    w->setFont(qtconv::ToQFont(font));
    QPalette pal = w->palette();
    // The text colour comes from the font, and the base (background) colour from the control's
    // Color.
    pal.setColor(QPalette::Text, qtconv::ToQColor(font.Color()));
    pal.setColor(QPalette::Base, qtconv::ToQColor(color));
    w->setPalette(pal);
}

}  // namespace

struct TCustomEdit::EditImpl {
    QLineEdit* line = nullptr;
    std::unique_ptr<editevents::Filter> filter;
    // True while SetText runs, so the textChanged signal it triggers does not call Change.
    bool settingText = false;
};

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner), edit_(std::make_unique<EditImpl>()) {
    SetTabStop(true);
    SetBounds(0, 0, 121, 21);
    ControlWidget* host = TControlBridge::Widget(*this);
    // The filter is owned by EditImpl rather than by a Qt parent, which is why the destructor
    // detaches it from the line edit explicitly.
    edit_->filter = MakeFilter(this);
    edit_->line = new QLineEdit(host);
    edit_->line->setFrame(false);
    edit_->line->setValidator(new heldtext::HeldTextValidator(edit_->line));
    edit_->line->installEventFilter(edit_->filter.get());
    host->setFocusProxy(edit_->line);
    // The line edit is the context object, so the connection ends when the line edit is destroyed.
    QObject::connect(edit_->line, &QLineEdit::textChanged, edit_->line, [this](const QString&) {
        if (!edit_->settingText) RunGuarded([this] { Change(); });
    });
    SetFrameWidth(2);
    // SetBounds ran before the line edit existed, so the child is first placed here, after
    // SetFrameWidth has set the frame.
    Layout();
}

TCustomEdit::~TCustomEdit() {
    MarkDestroying();
    edit_->line->removeEventFilter(edit_->filter.get());
}

std::string TCustomEdit::Text() const { return qtconv::FromQStringHeld(edit_->line->text()); }

void TCustomEdit::SetText(const std::string& text) {
    edit_->settingText = true;
    edit_->line->setText(qtconv::ToQString(text));
    edit_->settingText = false;
}

void TCustomEdit::SetReadOnly(bool value) {
    readOnly_ = value;
    edit_->line->setReadOnly(value);
}

void TCustomEdit::SetMaxLength(int value) {
    // Negative values are stored as 0. A stored 0 gives the line edit a cap of 32767, while
    // MaxLength still returns 0.
    maxLength_ = std::max(0, value);
    edit_->line->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TCustomEdit::SetCtl3D(bool value) {
    ctl3D_ = value;
    // The frame is 2 only when Ctl3D is on and the border is single; otherwise it is 0. Layout
    // then refits the child to the new client area.
    SetFrameWidth(ctl3D_ && borderStyle_ == bsSingle ? 2 : 0);
    Layout();
}

void TCustomEdit::SetBorderStyle(TBorderStyle value) {
    borderStyle_ = value;
    SetCtl3D(ctl3D_);
}

void TCustomEdit::SelectAll() { edit_->line->selectAll(); }

int TCustomEdit::SelStart() const { return edit_->line->cursorPosition(); }

void TCustomEdit::TypeChar(char ch) {
    // Read-only controls ignore TypeChar. Otherwise the text goes straight into the line edit
    // without the key filter, and the resulting textChanged still runs Change.
    if (readOnly_) return;
    if (ch == '\b') edit_->line->backspace();
    else edit_->line->insert(qtconv::ToQString(std::string(1, ch)));
}

void TCustomEdit::SetFocus() {
    TWinControl::SetFocus();
    edit_->line->setFocus(Qt::OtherFocusReason);
}

void TCustomEdit::Change() {
    if (OnChange) OnChange(*this);
}

void TCustomEdit::Layout() {
    if (edit_) PlaceInClient(*this, edit_->line);
}

void TCustomEdit::Resize() {
    TWinControl::Resize();
    Layout();
}

void TCustomEdit::CMFontChanged() {
    TWinControl::CMFontChanged();
    if (!edit_ || !edit_->line) return;
    ApplyFont(edit_->line, Font(), Color());
}

void TCustomEdit::CMColorChanged() {
    TWinControl::CMColorChanged();
    if (!edit_ || !edit_->line) return;
    ApplyFont(edit_->line, Font(), Color());
}

struct TMemo::MemoImpl {
    QPlainTextEdit* text = nullptr;
    std::unique_ptr<editevents::Filter> filter;
    bool settingText = false;
};

TMemo::TMemo(TComponent* owner) : TWinControl(owner), memo_(std::make_unique<MemoImpl>()) {
    SetTabStop(true);
    SetBounds(0, 0, 185, 89);
    ControlWidget* host = TControlBridge::Widget(*this);
    memo_->filter = MakeFilter(this);
    memo_->text = new heldtext::HeldPlainTextEdit(host);
    memo_->text->setFrameShape(QFrame::NoFrame);
    memo_->text->installEventFilter(memo_->filter.get());
    host->setFocusProxy(memo_->text);
    // Only changes made outside SetText set modified_; only SetModified clears it.
    QObject::connect(memo_->text, &QPlainTextEdit::textChanged, memo_->text, [this] {
        if (!memo_->settingText) modified_ = true;
    });
    SetFrameWidth(2);
    PlaceInClient(*this, memo_->text);
}

TMemo::~TMemo() {
    MarkDestroying();
    memo_->text->removeEventFilter(memo_->filter.get());
}

// The editor keeps line breaks as LF, and each one is widened to CR LF, so "a\nb" comes back as
// "a\r\nb".
std::string TMemo::Text() const {
    std::string plain = qtconv::FromQStringHeld(memo_->text->toPlainText());
    std::string out;
    for (char c : plain) {
        if (c == '\n') out += "\r\n";
        else out += c;
    }
    return out;
}

void TMemo::SetText(const std::string& text) {
    std::string plain;
    // Every CR is removed and every LF kept, the inverse of Text: "a\r\nb" is stored as "a\nb".
    for (char c : text)
        if (c != '\r') plain += c;
    memo_->settingText = true;
    memo_->text->setPlainText(qtconv::ToQString(plain));
    memo_->settingText = false;
}

void TMemo::SetReadOnly(bool value) {
    readOnly_ = value;
    memo_->text->setReadOnly(value);
}

void TMemo::SetWordWrap(bool value) {
    wordWrap_ = value;
    memo_->text->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetFocus() {
    TWinControl::SetFocus();
    memo_->text->setFocus(Qt::OtherFocusReason);
}

void TMemo::Resize() {
    TWinControl::Resize();
    if (memo_) PlaceInClient(*this, memo_->text);
}

void TMemo::CMFontChanged() {
    TWinControl::CMFontChanged();
    if (!memo_ || !memo_->text) return;
    ApplyFont(memo_->text, Font(), Color());
}

// --- TLabel ---

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
    SetControlStyle(TControlStyle{csReplicatable});
    SetBounds(0, 0, 65, 17);
}

void TLabel::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    Invalidate();
}

void TLabel::Paint() {
    TCanvas& c = Canvas();
    c.Font().Assign(Font());
    c.Brush().SetStyle(bsClear);
    TRect r = ClientRect();
    // taRightJustify and taCenter map to their own flags; any other value draws left-aligned.
    unsigned align = alignment_ == taRightJustify ? DT_RIGHT : alignment_ == taCenter ? DT_CENTER : DT_LEFT;
    c.DrawText(Caption(), r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

struct TComboBox::ComboImpl {
    QComboBox* box = nullptr;
    // activated fires only on user choices; the flag also silences it during SetItems and
    // SetItemIndex.
    bool settingItems = false;
};

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner), combo_(std::make_unique<ComboImpl>()) {
    SetTabStop(true);
    SetBounds(0, 0, 145, 21);
    ControlWidget* host = TControlBridge::Widget(*this);
    combo_->box = new QComboBox(host);
    combo_->box->setEditable(false);
    host->setFocusProxy(combo_->box);
    QObject::connect(combo_->box, &QComboBox::activated, combo_->box, [this](int) {
        if (!combo_->settingItems) RunGuarded([this] {
            if (OnChange) OnChange(*this);
        });
    });
    Resize();
}

TComboBox::~TComboBox() { MarkDestroying(); }

void TComboBox::SetItems(const std::vector<std::string>& items) {
    combo_->settingItems = true;
    combo_->box->clear();
    for (const std::string& item : items) combo_->box->addItem(qtconv::ToQString(item));
    combo_->settingItems = false;
}

int TComboBox::ItemCount() const { return combo_->box->count(); }

std::string TComboBox::Item(int index) const {
    // An out-of-range index gives an empty string instead of asking the box.
    return index >= 0 && index < ItemCount() ? qtconv::FromQString(combo_->box->itemText(index)) : std::string();
}

int TComboBox::ItemIndex() const { return combo_->box->currentIndex(); }

void TComboBox::SetItemIndex(int index) {
    combo_->settingItems = true;
    // Any out-of-range index, such as 5 in a three-item list, clears the choice to -1.
    combo_->box->setCurrentIndex(index >= 0 && index < ItemCount() ? index : -1);
    combo_->settingItems = false;
}

std::string TComboBox::Text() const { return qtconv::FromQString(combo_->box->currentText()); }

void TComboBox::SetFocus() {
    TWinControl::SetFocus();
    combo_->box->setFocus(Qt::OtherFocusReason);
}

void TComboBox::Resize() {
    TWinControl::Resize();
    if (combo_) PlaceInClient(*this, combo_->box);
}

void TComboBox::CMFontChanged() {
    TWinControl::CMFontChanged();
    if (!combo_ || !combo_->box) return;
    combo_->box->setFont(qtconv::ToQFont(Font()));
}

}  // namespace velmora
