/*
 * Implements a data-aware navigator panel whose child controls are TpkNavButton objects, each
 * performing one data set action chosen by its style. TpkNavButtons builds its list from the
 * navigator's child controls on every call, so list order is child order; it also flows, wraps and
 * sizes the buttons. BeginUpdate and EndUpdate count nesting in updateCount_ so that batches of
 * changes skip layout, and the caller runs GrowToFit and Relayout once the bracket closes.
 * TpkNavDataLink turns data set events into UpdateButtons calls, and each button then works out
 * its own Enabled state. Bookmarks are kept by the navigator, one per data set, and dialog buttons
 * find or create their dialog the first time they are clicked.
 */
#include "grid/pk_db_navigator.h"

#include "framework/base/restore.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "framework/window/dialogs.h"
#include "framework/window/forms.h"
#include "framework/window/image_list.h"
#include "framework/window/timer.h"
#include "grid/pk_intl.h"
#include "grid/pk_nav_glyphs.h"

namespace velmora {

namespace {
// Indexed by the style's enum value in pkNavStyleName, so the entries must stay in enum order;
// "Tpk" plus a name gives the dialog class names matched in SetDialog and GetDialog.
const char* const kStyleNames[] = {"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel",
                                   "Refresh", "PriorPage", "NextPage", "SaveBookmark", "RestoreBookmark",
                                   "FilterDialog", "RecordViewDialog", "LocateDialog", "SearchDialog", "Custom"};
// These are the buttons AddDefaultButtons creates, in this order: the page buttons sit next to
// Prior and Next even though their enum values come later, and no dialog or custom button is
// included.
const TpkNavButtonStyle kDefaultOrder[] = {nbsFirst, nbsPriorPage, nbsPrior,  nbsNext,   nbsNextPage,
                                           nbsLast,  nbsInsert,    nbsDelete, nbsEdit,   nbsPost,
                                           nbsCancel, nbsRefresh,  nbsSaveBookmark, nbsRestoreBookmark};

// Returns the localized hint field for a style; nbsCustom has no field and falls through to a
// static empty string, so a valid reference is always returned.
const std::string& HintOf(const TpkDBNavigatorIntlHints& h, TpkNavButtonStyle style) {
    static const std::string none;
    switch (style) {
        case nbsFirst: return h.FirstHint;
        case nbsPrior: return h.PriorHint;
        case nbsNext: return h.NextHint;
        case nbsLast: return h.LastHint;
        case nbsInsert: return h.InsertHint;
        case nbsDelete: return h.DeleteHint;
        case nbsEdit: return h.EditHint;
        case nbsPost: return h.PostHint;
        case nbsCancel: return h.CancelHint;
        case nbsRefresh: return h.RefreshHint;
        case nbsPriorPage: return h.PriorPageHint;
        case nbsNextPage: return h.NextPageHint;
        case nbsSaveBookmark: return h.SaveBookmarkHint;
        case nbsRestoreBookmark: return h.RestoreBookmarkHint;
        case nbsFilterDialog: return h.FilterDialogHint;
        case nbsRecordViewDialog: return h.RecordViewDialogHint;
        case nbsLocateDialog: return h.LocateDialogHint;
        case nbsSearchDialog: return h.SearchDialogHint;
        case nbsCustom: break;
    }
    return none;
}

// Only the two page buttons carry a "%d" hint that follows the navigator's MoveBy.
bool IsPageStyle(TpkNavButtonStyle s) { return s == nbsPriorPage || s == nbsNextPage; }

}  // namespace

// No range check is made, so the style must be a valid enumerator.
std::string pkNavStyleName(TpkNavButtonStyle style) { return kStyleNames[style]; }
// Relies on the four dialog styles being contiguous in the enum.
bool pkNavIsDialogStyle(TpkNavButtonStyle s) { return s >= nbsFilterDialog && s <= nbsSearchDialog; }
// Buttons of these styles repeat their action on a timer while the left mouse button is held on
// them.
bool pkNavIsRepeatStyle(TpkNavButtonStyle s) {
    return s == nbsFirst || s == nbsPrior || s == nbsNext || s == nbsLast || s == nbsPriorPage || s == nbsNextPage;
}

// Replaces only the first "%d": "Move %d records" with 10 gives "Move 10 records"; a hint without
// the placeholder comes back unchanged, so fixed text survives a MoveBy change.
std::string pkNavFormatPageHint(const std::string& hint, int value) {
    size_t at = hint.find("%d");
    if (at == std::string::npos) return hint;
    return hint.substr(0, at) + std::to_string(value) + hint.substr(at + 2);
}

// --- data link ------------------------------------------------------------------------------------------------

void TpkNavDataLink::ActiveChanged() {
    // When the data set closes, its bookmarks are dropped before the buttons recompute, so
    // RestoreBookmark finds none.
    if (TDataSet* ds = DataSet(); ds && !ds->Active()) navigator_.DropBookmarks(*ds);
    navigator_.UpdateButtons(ucActiveChanged);
}
// Each event passes its own cause, which lets UpdateState treat them differently; for example,
// RestoreBookmark ignores ucEditingChanged.
void TpkNavDataLink::DataSetChanged() { navigator_.UpdateButtons(ucDataChanged); }
void TpkNavDataLink::EditingChanged() { navigator_.UpdateButtons(ucEditingChanged); }

// --- button list ----------------------------------------------------------------------------------------------

std::vector<TpkNavButton*> TpkNavButtons::All() const {
    // A fresh vector is built on each call by scanning the child controls in order and skipping
    // non-buttons, so every index-based accessor below pays for one scan.
    std::vector<TpkNavButton*> out;
    for (int i = 0; i < navigator_.ControlCount(); ++i)
        if (auto* b = dynamic_cast<TpkNavButton*>(navigator_.Controls(i))) out.push_back(b);
    return out;
}

std::vector<TpkNavButton*> TpkNavButtons::Visible() const {
    std::vector<TpkNavButton*> out;
    // At design time, hidden buttons still count as visible so they can be placed and selected.
    bool designing = navigator_.ComponentState().Contains(csDesigning);
    for (TpkNavButton* b : All())
        if (designing || b->Visible()) out.push_back(b);
    return out;
}

int TpkNavButtons::Count() const { return static_cast<int>(All().size()); }
int TpkNavButtons::VisibleCount() const { return static_cast<int>(Visible().size()); }

TpkNavButton& TpkNavButtons::Buttons(int index) const {
    auto all = All();
    // Indexes are checked against a fresh scan, and any value outside 0..count-1 throws.
    if (index < 0 || index >= static_cast<int>(all.size())) throw EInvalidOperation("Index of Buttons[] out of range");
    return *all[static_cast<size_t>(index)];
}

TpkNavButton& TpkNavButtons::VisibleButtons(int index) const {
    auto v = Visible();
    if (index < 0 || index >= static_cast<int>(v.size()))
        throw EInvalidOperation("Index of VisibleButtons[] out of range");
    return *v[static_cast<size_t>(index)];
}

// Returns the button's position among all buttons, visible or not, and throws if it is not a child
// of this navigator.
int TpkNavButtons::RetrieveIndex(const TpkNavButton& button) const {
    auto all = All();
    auto it = std::find(all.begin(), all.end(), &button);
    if (it == all.end()) throw EInvalidOperation("Button parameter of RetrieveIndex not in Buttons list");
    return static_cast<int>(it - all.begin());
}

// Creates and configures one button; unless an update bracket is already open, it then grows the
// navigator to make room and relays out.
TpkNavButton& TpkNavButtons::Add(TpkNavButtonStyle style, TpkCustomDialog* dialog) {
    TpkDBNavigator& nav = navigator_;
    TpkNavButton* b = nullptr;
    int border = nav.Border();
    // Where the new button lands when its line has room: after the last visible button.
    auto before = Visible();
    {
        BeginUpdate();
        // The guard closes the bracket even if a setter throws; while the bracket is open, the
        // setters' own Relayout calls return early.
        struct End { TpkNavButtons& l; ~End() { l.EndUpdate(); } } end{*this};
        b = new TpkNavButton(nav.Owner() ? nav.Owner() : &nav);
        b->SetButtonList(this);
        b->SetParent(&nav);
        b->SetStyle(style);
        // The first UpdateState sets Enabled from the style; the second runs after the dialog is
        // attached, because a dialog button's state depends on that dialog's data set.
        b->UpdateState(ucOther);
        b->SetFlat(nav.Flat());
        // A dialog argument is taken only for the four dialog styles and is ignored for all
        // others.
        if (dialog && pkNavIsDialogStyle(style)) b->SetDialog(dialog);
        b->SetHint(b->DefaultHint());
        b->UpdateState(ucOther);
    }
    // Inside an outer bracket, such as AddDefaultButtons or SetVisibleButtons, sizing and layout
    // are left to the caller.
    if (updateCount_ > 0) return *b;
    if (nav.AutosizeStyle() == asSizeNavigator) {
        if (nav.Layout() == nlHorizontal) {
            // Example: horizontal layout, border 1, the last visible button ending at x=150 and a
            // new button 25 wide give a width of at least 150+25+1=176; the navigator only grows
            // here, never shrinks.
            int x = before.empty() ? border : before.back()->Left() + before.back()->Width();
            nav.SetWidth(std::max(nav.Width(), x + b->Width() + border));
            nav.SetHeight(std::max(nav.Height(), b->Height() + 2 * border));
        } else {
            int y = before.empty() ? border : before.back()->Top() + before.back()->Height();
            nav.SetHeight(std::max(nav.Height(), y + b->Height() + border));
            nav.SetWidth(std::max(nav.Width(), b->Width() + 2 * border));
        }
    }
    Relayout();
    return *b;
}

void TpkNavButtons::AddDefaultButtons() {
    {
        BeginUpdate();
        struct End { TpkNavButtons& l; ~End() { l.EndUpdate(); } } end{*this};
        // Each Add returns early inside the bracket, so the whole set is sized and laid out once
        // afterwards.
        for (TpkNavButtonStyle s : kDefaultOrder) Add(s);
    }
    GrowToFit();
    Relayout();
}

// Computes the needed size from explicit line breaks only, not from wrapping, and only ever
// enlarges the navigator.
void TpkNavButtons::GrowToFit() {
    if (updateCount_ > 0 || navigator_.AutosizeStyle() != asSizeNavigator) return;
    const int border = navigator_.Border();
    const bool horizontal = navigator_.Layout() == nlHorizontal;
    // The longest line of buttons and the sum of the lines' cross sizes, as one row (column) per line break.
    int along = 0, line = 0, across = 0, lineAcross = 0;
    bool first = true;
    for (TpkNavButton* b : Visible()) {
        // A LineBreak on the first visible button does not close an empty line.
        if (b->LineBreak() && !first) {
            along = std::max(along, line);
            across += lineAcross;
            line = lineAcross = 0;
        }
        first = false;
        line += horizontal ? b->Width() : b->Height();
        lineAcross = std::max(lineAcross, horizontal ? b->Height() : b->Width());
    }
    // Example: border 1, six buttons of 25x25 and a break before the fourth give two lines of 75,
    // so along=75+2=77 and across=25+25+2=52.
    along = std::max(along, line) + 2 * border;
    across += lineAcross + 2 * border;
    if (horizontal) {
        navigator_.SetBounds(navigator_.Left(), navigator_.Top(), std::max(navigator_.Width(), along),
                             std::max(navigator_.Height(), across));
    } else {
        navigator_.SetBounds(navigator_.Left(), navigator_.Top(), std::max(navigator_.Width(), across),
                             std::max(navigator_.Height(), along));
    }
}

void TpkNavButtons::AddDialogButtons() {
    {
        BeginUpdate();
        struct End { TpkNavButtons& l; ~End() { l.EndUpdate(); } } end{*this};
        // Relies on the dialog styles being contiguous, from nbsFilterDialog through
        // nbsSearchDialog.
        for (int s = nbsFilterDialog; s <= nbsSearchDialog; ++s) Add(static_cast<TpkNavButtonStyle>(s));
    }
    GrowToFit();
    Relayout();
}

void TpkNavButtons::Clear() {
    // Deletion runs from the last button to the first over a snapshot taken beforehand, so the
    // loop does not depend on the child list as it changes.
    auto all = All();
    for (auto it = all.rbegin(); it != all.rend(); ++it) delete *it;
}

// Places the visible buttons left to right (or top to bottom) without changing their sizes,
// wrapping onto a new line as needed.
void TpkNavButtons::Arrange() {
    if (updateCount_ > 0 || navigator_.Destroying()) return;
    const int border = navigator_.Border();
    const bool horizontal = navigator_.Layout() == nlHorizontal;
    int x = border, y = border;
    TpkNavButton* previous = nullptr;
    for (TpkNavButton* b : Visible()) {
        // A line breaks before a button that does not fit or asks for it, never before the first button of a line
        // (a first button with LineBreak, or one wider than the navigator, starts no empty line).
        if (previous) {
            // Example: navigator width 100, border 0, buttons 30 wide at x=0, 30 and 60; the
            // fourth would need 90+30=120>100, so it moves to x=0 and y grows by the previous
            // button's height, not by the tallest height in the line.
            if (horizontal && x > border && (navigator_.Width() < x + b->Width() || b->LineBreak())) {
                x = border;
                y += previous->Height();
            } else if (!horizontal && y > border && (navigator_.Height() < y + b->Height() || b->LineBreak())) {
                y = border;
                x += previous->Width();
            }
        }
        b->SetBounds(x, y, b->Width(), b->Height());
        previous = b;
        if (horizontal) x += b->Width(); else y += b->Height();
    }
}

void TpkNavButtons::AutoSize() {
    auto visible = Visible();
    // With asNone, or with no visible buttons, sizes stay as they are.
    if (navigator_.AutosizeStyle() == asNone || visible.empty()) return;
    const int border = navigator_.Border();
    const bool horizontal = navigator_.Layout() == nlHorizontal;
    if (navigator_.AutosizeStyle() == asSizeNavigator) {
        int right = 0, bottom = 0;
        for (TpkNavButton* b : visible) {
            right = std::max(right, b->Left() + b->Width());
            bottom = std::max(bottom, b->Top() + b->Height());
        }
        // The navigator is set to the buttons' extent plus the border, so unlike GrowToFit this
        // can also shrink it.
        navigator_.SetBounds(navigator_.Left(), navigator_.Top(), right + border, bottom + border);
        return;
    }
    // asSizeNavButtons: lines share the cross size, buttons of a line its length; a LineBreak on the first
    // visible button opens no line of its own.
    std::vector<std::vector<TpkNavButton*>> lines(1);
    for (TpkNavButton* b : visible) {
        if (b->LineBreak() && !lines.back().empty()) lines.emplace_back();
        lines.back().push_back(b);
    }
    // Clamped at 0 so that a border wider than the navigator never yields a negative size.
    const int w = std::max(0, navigator_.Width() - 2 * border), h = std::max(0, navigator_.Height() - 2 * border);
    const int across = horizontal ? h : w, along = horizontal ? w : h;
    const int n = static_cast<int>(lines.size());
    for (int li = 0; li < n; ++li) {
        // The remainder goes to the first lines: across=53 over 3 lines gives 18, 18 and 17;
        // buttons within a line share the length the same way.
        int lineSize = across / n + (li < across % n ? 1 : 0);
        const auto& line = lines[static_cast<size_t>(li)];
        const int count = static_cast<int>(line.size());
        for (int bi = 0; bi < count; ++bi) {
            int size = along / count + (bi < along % count ? 1 : 0);
            TpkNavButton* b = line[static_cast<size_t>(bi)];
            if (horizontal) b->SetBounds(b->Left(), b->Top(), size, lineSize);
            else b->SetBounds(b->Left(), b->Top(), lineSize, size);
        }
    }
}

// Order matters: asSizeNavButtons needs sizes before positions, while the other styles size the
// navigator from positions Arrange has already set.
void TpkNavButtons::Relayout() {
    if (updateCount_ > 0) return;
    if (navigator_.AutosizeStyle() == asSizeNavButtons) {
        AutoSize();
        Arrange();
    } else {
        Arrange();
        AutoSize();
    }
}

// --- button ---------------------------------------------------------------------------------------------------

TpkNavButton::TpkNavButton(TComponent* owner) : TpkSpeedButton(owner) {
    // Each style owns a pair of images in the built-in list, which is why two glyphs are set.
    SetNumGlyphs(2);
    ApplyDefaultGlyph();
}

TpkNavButton::~TpkNavButton() {
    // The timer goes first so it cannot fire during teardown; an owned dialog is deleted, while a
    // shared one only loses the free notification, so it will not call back into a freed button.
    MarkDestroying();
    timer_.reset();
    if (dialog_) {
        if (ownsDialog_) delete dialog_;
        else dialog_->RemoveFreeNotification(this);
    }
    dialog_ = nullptr;
}

TpkDBNavigator* TpkNavButton::NavigatorOrNull() const {
    // The button list is set by Add; a button that has no list yet finds its navigator through its
    // parent.
    if (buttons_) return &buttons_->Navigator();
    return dynamic_cast<TpkDBNavigator*>(Parent());
}

TpkDBNavigator& TpkNavButton::Navigator() const {
    if (TpkDBNavigator* nav = NavigatorOrNull()) return *nav;
    // The error is reported through the application handler, then EAbort ends the operation
    // silently.
    if (Application) Application->HandleException(EInvalidOperation("Parent propety of TpkNavButton not defined"));
    throw EAbort();
}

void TpkNavButton::SetParent(TWinControl* parent) {
    // Any parent other than a navigator is refused with a message and EAbort; null is allowed so
    // the button can be detached.
    if (parent && !dynamic_cast<TpkDBNavigator*>(parent)) {
        MessageDlg("Parent of TpkNavButton must be TpkDBNavigator", mtError, {mbOK});
        throw EAbort();
    }
    TpkSpeedButton::SetParent(parent);
}

void TpkNavButton::SetEnabled(bool value) {
    // This counter lets UpdateState tell that a handler set Enabled; internal updates call the
    // base SetEnabled directly so they are not counted.
    ++enabledWrites_;
    TpkSpeedButton::SetEnabled(value);
}

void TpkNavButton::ApplyDefaultGlyph() {
    // A custom button keeps its own glyphs, and during loading Loaded applies the defaults once
    // the streamed values are in.
    if (style_ == nbsCustom || Loading()) return;
    builtInGlyphs_ = true;
    SetNumGlyphs(2);
    TpkSpeedButton::SetImageList(pkNavGlyphs());
    // The image index is twice the style's value, so the third style starts at image 4.
    TpkSpeedButton::SetImageIndex(2 * static_cast<int>(style_));
}

// Reports -1 while built-in glyphs are shown, so passing -1 to SetImageIndex restores the defaults
// and the navigator's SetImageList skips these buttons.
int TpkNavButton::ImageIndex() const { return builtInGlyphs_ ? -1 : RawImageIndex(); }

void TpkNavButton::SetImageIndex(int value) {
    if (value < 0) {
        builtInGlyphs_ = true;
        ApplyDefaultGlyph();
        return;
    }
    builtInGlyphs_ = false;
    TpkDBNavigator* nav = NavigatorOrNull();
    // A custom index always refers to the navigator's image list; with no navigator, no list is
    // set.
    TpkSpeedButton::SetImageList(nav ? nav->ImageList() : nullptr);
    TpkSpeedButton::SetImageIndex(value);
}

void TpkNavButton::Loaded() {
    TpkSpeedButton::Loaded();
    // After streaming, either the built-in glyphs come back or the streamed index is pointed at
    // the navigator's image list.
    if (builtInGlyphs_) ApplyDefaultGlyph(); else SetImageIndex(RawImageIndex());
    // An index stored during loading is applied now that the sibling buttons exist; it is cleared
    // first so that Index() reports the real position.
    if (storedIndex_ >= 0) {
        int at = storedIndex_;
        storedIndex_ = -1;
        if (NavigatorOrNull() && at != Index()) SetIndex(at);
    }
}

int TpkNavButton::Index() const {
    // While loading, the stored index is reported as it is, since the list may not be complete
    // yet.
    if (storedIndex_ >= 0) return storedIndex_;
    TpkDBNavigator* nav = NavigatorOrNull();
    if (!nav) return -1;
    return nav->Buttons().RetrieveIndex(*this);
}

void TpkNavButton::SetIndex(int value) {
    if (Loading()) {
        storedIndex_ = value;
        return;
    }
    TpkDBNavigator& nav = Navigator();
    int count = nav.Buttons().Count();
    // Example: with 5 buttons, 9 becomes 4 and -3 becomes 0.
    value = std::clamp(value, 0, std::max(0, count - 1));
    if (value == Index()) return;
    // Re-insert the buttons in the new order: the child order is the list order.
    std::vector<TpkNavButton*> order;
    for (int i = 0; i < count; ++i) order.push_back(&nav.Buttons().Buttons(i));
    order.erase(std::find(order.begin(), order.end(), this));
    order.insert(order.begin() + value, this);
    nav.Buttons().BeginUpdate();
    // Bringing every button to the front in sequence rebuilds the child order as in order, with
    // the last one ending frontmost.
    for (TpkNavButton* b : order) b->BringToFront();
    nav.Buttons().EndUpdate();
    // Layout is requested explicitly once the bracket has closed.
    nav.Buttons().Relayout();
}

void TpkNavButton::SetLineBreak(bool value) {
    // During loading the navigator's Loaded does the relayout.
    lineBreak_ = value;
    if (!Loading())
        if (TpkDBNavigator* nav = NavigatorOrNull()) nav->Buttons().Relayout();
}

std::string TpkNavButton::DefaultHint() const {
    // A hint that is already set always wins, so localized text is used only while the hint is
    // empty.
    if (!Hint().empty()) return Hint();
    if (style_ == nbsCustom || !pkIntl()) return std::string();
    std::string hint = HintOf(pkIntl()->Navigator.Hints, style_);
    if (IsPageStyle(style_)) {
        TpkDBNavigator* nav = NavigatorOrNull();
        // The hint shows the absolute value of MoveBy, or 10 when the button has no navigator.
        return pkNavFormatPageHint(hint, nav ? std::abs(nav->MoveBy()) : 10);
    }
    return hint;
}

void TpkNavButton::SetStyle(TpkNavButtonStyle style) {
    style_ = style;
    // Only built-in glyphs follow a style change.
    if (builtInGlyphs_) ApplyDefaultGlyph();
    // The default hint is the button's own when it has one, so it is computed once.
    const bool fromTexts = Hint().empty();
    SetHint(DefaultHint());
    // Remember the page hint's template so that a new MoveBy shows the new number.
    hintTemplate_ = fromTexts && IsPageStyle(style_) && pkIntl() ? HintOf(pkIntl()->Navigator.Hints, style_) : std::string();
    formattedHint_ = Hint();
    // The new style changes which rule in UpdateState applies, so Enabled is recomputed.
    UpdateState(ucOther);
}

// Example: template "Next %d records" and MoveBy -5 give "Next 5 records"; a hint edited by the
// program since then is formatted from its own text instead.
void TpkNavButton::MoveByChanged(int moveBy) {
    if (!IsPageStyle(style_)) return;
    int value = std::abs(moveBy);
    // A hint we formatted ourselves follows from its template; a hint of the program's keeps its text unless it
    // holds the placeholder. A stored hint is text, never a format.
    std::string hint = (!hintTemplate_.empty() && Hint() == formattedHint_) ? pkNavFormatPageHint(hintTemplate_, value)
                                                                             : pkNavFormatPageHint(Hint(), value);
    SetHint(hint);
    // Storing the new text lets the next change still recognize the hint as one this button
    // formatted.
    if (!hintTemplate_.empty()) formattedHint_ = hint;
}

void TpkNavButton::SetDialog(TpkCustomDialog* dialog) {
    // Setting the same dialog again is a no-op, so it is never deleted and then kept.
    if (dialog == dialog_) return;
    if (dialog_) {
        if (ownsDialog_) delete dialog_;
        else dialog_->RemoveFreeNotification(this);
    }
    dialog_ = dialog;
    // A dialog set here is treated as not owned, so the button will not delete it.
    ownsDialog_ = false;
    if (dialog_) {
        dialog_->FreeNotification(this);
        std::string cls = dialog_->ClassName();
        // A dialog of class TpkLocateDialog, for example, switches the button to nbsLocateDialog;
        // other classes leave the style unchanged.
        for (int s = nbsFilterDialog; s <= nbsSearchDialog; ++s)
            if (cls == "Tpk" + pkNavStyleName(static_cast<TpkNavButtonStyle>(s))) {
                if (style_ != s) SetStyle(static_cast<TpkNavButtonStyle>(s));
                break;
            }
    }
    UpdateState(ucOther);
}

void TpkNavButton::Notification(TComponent* component, TOperation operation) {
    TpkSpeedButton::Notification(component, operation);
    // The pointer is cleared when the dialog is freed elsewhere, so the destructor and SetDialog
    // never touch it again.
    if (operation == opRemove && component == dialog_) {
        dialog_ = nullptr;
        ownsDialog_ = false;
    }
}

// Finds a dialog lazily: the one already set, else a component of the navigator with the matching
// class and data set, else a newly created one.
TpkCustomDialog* TpkNavButton::GetDialog() {
    if (!pkNavIsDialogStyle(style_)) return nullptr;
    if (dialog_) return dialog_;
    // At design time no dialog is searched for or created.
    if (ComponentState().Contains(csDesigning)) return nullptr;
    TpkDBNavigator& nav = Navigator();
    // The data sets of this framework are not components, so the navigator is the search place for every style.
    TComponent& place = nav;
    const std::string cls = "Tpk" + pkNavStyleName(style_);
    TDataSet* ds = nav.DataSet();
    for (int i = 0; i < place.ComponentCount(); ++i) {
        auto* d = dynamic_cast<TpkCustomDialog*>(place.Components(i));
        // A dialog of the right class that is bound to another data set is skipped.
        if (d && d->ClassName() == cls && d->DataSet() == ds) {
            SetDialog(d);
            return dialog_;
        }
    }
    TpkCustomDialog* d = CreatePkDialog(cls, &place);
    // A class the factory does not know yields null, and Click then does nothing.
    if (!d) return nullptr;
    // A search dialog is given the data set, while every other dialog gets the data source.
    if (auto* search = dynamic_cast<TpkSearchDialog*>(d)) search->SetSearchTable(ds);
    else d->SetDataSource(nav.DataSource());
    SetDialog(d);
    // The handler runs once the dialog is attached and also receives the button's free
    // notification.
    if (OnAfterCreateDialog) OnAfterCreateDialog(*d);
    return dialog_;
}

void TpkNavButton::UpdateState(TpkUpdateCause cause) {
    TpkDBNavigator* nav = NavigatorOrNull();
    if (!nav) return;
    // A snapshot of the counter is taken so that any Enabled write made by the handlers below can
    // be detected.
    const int writes = enabledWrites_;
    if (OnUpdateState) OnUpdateState(*nav, *this, cause);
    // OnRowChanged fires only for ucDataChanged.
    if (cause == ucDataChanged && OnRowChanged) OnRowChanged(*this);
    // The handler set Enabled: its decision stands, also when it repeats the current value.
    if (enabledWrites_ != writes || style_ == nbsCustom) return;
    TDataSet* ds = nav->DataSet();
    if (!nav->DataSource() || !ds) {
        TpkSpeedButton::SetEnabled(false);
        return;
    }
    // A disabled navigator counts as inactive, which disables every standard button.
    const bool active = nav->DataLink().Active() && nav->Enabled();
    const bool canModify = active && ds->CanModify();
    const bool editing = nav->DataLink().Editing();
    bool enabled = false;
    switch (style_) {
        case nbsFirst: case nbsPrior: case nbsPriorPage: enabled = active && !ds->Bof(); break;
        case nbsNext: case nbsLast: case nbsNextPage: enabled = active && !ds->Eof(); break;
        case nbsInsert: case nbsRefresh: enabled = canModify; break;
        // Bof and Eof both true means an empty data set, which has nothing to delete.
        case nbsDelete: enabled = canModify && !(ds->Bof() && ds->Eof()); break;
        case nbsEdit: enabled = canModify && !editing; break;
        case nbsPost: case nbsCancel: enabled = canModify && editing; break;
        case nbsSaveBookmark: enabled = active; break;
        case nbsRestoreBookmark:
            // On editing changes and on causes ordered after ucOther, this button's state is left
            // as it was.
            if (cause == ucEditingChanged || cause > ucOther) return;
            enabled = active && nav->FindBookmark(*ds) != nullptr;
            break;
        case nbsFilterDialog: case nbsRecordViewDialog: case nbsLocateDialog: case nbsSearchDialog:
            // With no dialog yet the button stays enabled, because GetDialog can create one; an
            // attached dialog without a data set disables it.
            enabled = active && (!dialog_ || dialog_->DataSet());
            break;
        case nbsCustom: return;
    }
    TpkSpeedButton::SetEnabled(enabled);
}

void TpkNavButton::Click() {
    // The inherited Click runs before the data set action below.
    TpkSpeedButton::Click();
    try {
        TpkDBNavigator& nav = Navigator();
        // DataSet(true) throws when there is no source or no data set, so every action below has
        // one.
        TDataSet* ds = nav.DataSet(true);
        switch (style_) {
            case nbsFirst: ds->First(); break;
            case nbsPrior: ds->Prior(); break;
            case nbsNext: ds->Next(); break;
            case nbsLast: ds->Last(); break;
            case nbsInsert: ds->Insert(); break;
            case nbsDelete: {
                // The option's name says the opposite of what it does; stored forms rely on the meaning.
                if (nav.Options().Contains(noConfirmDelete)) {
                    std::string text = pkIntl() ? pkIntl()->Navigator.ConfirmDeleteMessage : "Delete record?";
                    // Cancelling the confirmation returns without deleting.
                    if (MessageDlg(text, mtConfirmation, mbOKCancel) != mrOk) return;
                }
                ds->Delete();
                break;
            }
            case nbsEdit: ds->Edit(); break;
            case nbsPost: ds->Post(); break;
            case nbsCancel: ds->Cancel(); break;
            case nbsRefresh: ds->Refresh(); break;
            // The sign of MoveBy is ignored: with -10, PriorPage moves by -10 and NextPage by +10.
            case nbsPriorPage: ds->MoveBy(-std::abs(nav.MoveBy())); break;
            case nbsNextPage: ds->MoveBy(std::abs(nav.MoveBy())); break;
            case nbsSaveBookmark: nav.SaveBookmark(*ds); break;
            case nbsRestoreBookmark:
                if (const TBookmark* bm = nav.FindBookmark(*ds)) {
                    // GotoBookmark works on a copy, because DropBookmarks in the handler erases
                    // the entry that bm points to.
                    TBookmark copy = *bm;
                    try {
                        ds->GotoBookmark(copy);
                    } catch (const std::exception&) {
                        // A bookmark that fails to restore is dropped together with every other
                        // bookmark of that data set, and the error is swallowed.
                        nav.DropBookmarks(*ds);
                    }
                }
                break;
            case nbsFilterDialog: case nbsRecordViewDialog: case nbsLocateDialog: case nbsSearchDialog:
                if (TpkCustomDialog* d = GetDialog()) d->Execute();
                break;
            case nbsCustom: break;
        }
    } catch (...) {
        // Any error stops auto-repeat before it is rethrown, so a held button does not keep
        // repeating a failing action.
        StopTimer();
        throw;
    }
}

bool TpkNavButton::Repeating() const { return timer_ && timer_->Enabled(); }

void TpkNavButton::StartTimer(int interval) {
    if (!timer_) {
        // Created on first use with no owner and owned by the unique_ptr; it stays disabled until
        // the handler is hooked up and the interval is set.
        timer_ = std::make_unique<TTimer>(nullptr);
        timer_->SetEnabled(false);
        timer_->OnTimer = [this](TComponent&) { TimerTick(); };
    }
    timer_->SetInterval(interval);
    timer_->SetEnabled(true);
}

// The timer is stopped rather than freed: it may be the one whose event is running.
void TpkNavButton::StopTimer() {
    if (timer_) timer_->SetEnabled(false);
}

void TpkNavButton::TimerTick() {
    // Once the button is no longer being dragged, repeating ends.
    if (!Dragging()) {
        StopTimer();
        return;
    }
    TpkDBNavigator* nav = NavigatorOrNull();
    // The first tick waits InitialDelay, as set by StartTimer; later ticks use Interval, or 100 ms
    // when there is no navigator.
    timer_->SetInterval(nav ? nav->RepeatInterval().Interval : 100);
    try {
        Click();
    } catch (const std::exception& e) {
        // Nothing above the timer's event can take the error: show it as the message loop would.
        StopTimer();
        if (Application) Application->HandleException(e);
    }
}

void TpkNavButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TpkSpeedButton::MouseDown(button, shift, x, y);
    // Only the left button held down on a navigation style starts repeating.
    if (button == mbLeft && Dragging() && pkNavIsRepeatStyle(style_))
        if (TpkDBNavigator* nav = NavigatorOrNull()) StartTimer(nav->RepeatInterval().InitialDelay);
    StateChangedRepaint();
}

void TpkNavButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    StopTimer();
    TpkSpeedButton::MouseUp(button, shift, x, y);
    StateChangedRepaint();
}

void TpkNavButton::CMMouseEnter() {
    TpkSpeedButton::CMMouseEnter();
    // Coming back over the button with the left mouse button still held (the key state's high bit)
    // restarts repeating after the initial delay.
    if (Dragging() && (GetKeyState(VK_LBUTTON) & 0x8000) && pkNavIsRepeatStyle(style_))
        if (TpkDBNavigator* nav = NavigatorOrNull()) StartTimer(nav->RepeatInterval().InitialDelay);
}

void TpkNavButton::CMMouseLeave() {
    TpkSpeedButton::CMMouseLeave();
    // Leaving the button pauses repeating, and re-entering resumes it.
    if (Dragging()) StopTimer();
    if (Enabled()) StateChangedRepaint();
}

void TpkNavButton::CMEnabledChanged() {
    TpkSpeedButton::CMEnabledChanged();
    // A button that is disabled, for example at Eof, stops repeating.
    if (!Enabled()) StopTimer();
    StateChangedRepaint();
}

// A transparent navigator shows its parent through the buttons: the parent repaints the button's area.
void TpkNavButton::StateChangedRepaint() {
    TpkDBNavigator* nav = NavigatorOrNull();
    if (!nav || !nav->Transparent() || !nav->Parent()) return;
    TRect r = BoundsRect();
    // Maps the button's top-left corner from the navigator's client coordinates to its parent's
    // coordinates.
    TPoint tl = nav->ClientToParent(Point(r.Left, r.Top));
    nav->Parent()->InvalidateRect(Bounds(tl.X, tl.Y, r.Width(), r.Height()));
}

// --- navigator ------------------------------------------------------------------------------------------------

TpkDBNavigator::TpkDBNavigator(TComponent* owner)
    : TpkCustomTransparentPanel(owner), buttons_(*this), dataLink_(*this) {
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
    // The panel does not accept other controls dropped onto it; its children are its buttons.
    SetControlStyle(ControlStyle() - TControlStyle{csAcceptsControls});
    SetColor(clBtnFace);
    // A width of 1 is the value EnsureButtons checks for when it sizes the navigator to its
    // default buttons on first paint.
    SetBounds(0, 0, 1, 25);
}

TpkDBNavigator::~TpkDBNavigator() {
    MarkDestroying();
    if (dataSourceHolder_) dataSourceHolder_->RemoveFreeNotification(this);
    if (imageList_) imageList_->RemoveFreeNotification(this);
    dataLink_.SetDataSource(nullptr);
    bookmarks_.clear();  // bookmarks are plain values: nothing to give back to a data set that may be gone
}

int TpkDBNavigator::Border() const {
    // Each bevel that is not bvNone adds one pixel, so both together give 2.
    return (BevelInner() != bvNone ? 1 : 0) + (BevelOuter() != bvNone ? 1 : 0);
}

// With mustExist false, a missing source or data set yields null instead of an error.
TDataSet* TpkDBNavigator::DataSet(bool mustExist) const {
    TDataSource* source = DataSource();
    if (!source) {
        if (mustExist) throw EInvalidOperation("Error, DataSource not assigned");
        return nullptr;
    }
    if (!source->DataSet() && mustExist) throw EInvalidOperation("Field '%s' has no dataset");
    return source->DataSet();
}

void TpkDBNavigator::SetDataSource(TDataSource* source) {
    // A plain SetDataSource releases any holder, and SetDataSourceComponent stores its holder only
    // afterwards.
    if (dataSourceHolder_) {
        dataSourceHolder_->RemoveFreeNotification(this);
        dataSourceHolder_ = nullptr;
    }
    dataLink_.SetDataSource(source);
    UpdateButtons(ucOther);
}

void TpkDBNavigator::SetDataSourceComponent(TComponent* holder, TDataSource* source) {
    SetDataSource(source);
    // This must come after SetDataSource, which clears the holder.
    dataSourceHolder_ = holder;
    if (holder) holder->FreeNotification(this);
}

void TpkDBNavigator::Notification(TComponent* component, TOperation operation) {
    TpkCustomTransparentPanel::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == dataSourceHolder_) {
        dataSourceHolder_ = nullptr;
        dataLink_.SetDataSource(nullptr);
        // No buttons are updated while the navigator is being destroyed.
        if (!Destroying()) UpdateButtons(ucOther);
    }
    if (component == imageList_) imageList_ = nullptr;
}

void TpkDBNavigator::UpdateButtons(TpkUpdateCause cause) {
    if (Destroying()) return;
    // Each button recomputes its own state from the cause.
    for (int i = 0; i < buttons_.Count(); ++i) buttons_.Buttons(i).UpdateState(cause);
}

void TpkDBNavigator::SetAutosizeStyle(TpkNavAutoSizeStyle value) {
    autosizeStyle_ = value;
    if (!Loading()) buttons_.Relayout();
}

void TpkDBNavigator::SetLayout(TpkNavLayout value) {
    layout_ = value;
    if (!Loading()) buttons_.Relayout();
}

void TpkDBNavigator::SetFlat(bool value) {
    flat_ = value;
    for (int i = 0; i < buttons_.Count(); ++i) buttons_.Buttons(i).SetFlat(value);
}

void TpkDBNavigator::SetImageList(TImageList* list) {
    if (imageList_) imageList_->RemoveFreeNotification(this);
    imageList_ = list;
    if (imageList_) imageList_->FreeNotification(this);
    for (int i = 0; i < buttons_.Count(); ++i) {
        TpkNavButton& b = buttons_.Buttons(i);
        // Only buttons with a custom image are pointed at the new list; built-in glyphs keep
        // theirs.
        if (b.ImageIndex() >= 0) b.SetImageIndex(b.ImageIndex());
    }
}

void TpkDBNavigator::SetMoveBy(int value) {
    moveBy_ = value;
    // Each button decides for itself whether its hint follows the new value.
    for (int i = 0; i < buttons_.Count(); ++i) buttons_.Buttons(i).MoveByChanged(value);
}

void TpkDBNavigator::SetShowHint(bool value) {
    TpkCustomTransparentPanel::SetShowHint(value);
    for (int i = 0; i < buttons_.Count(); ++i) buttons_.Buttons(i).SetShowHint(value);
}

void TpkDBNavigator::SetEnabled(bool value) {
    TpkCustomTransparentPanel::SetEnabled(value);
    // Disabling forces every button off, while enabling turns them on and then recomputes the real
    // state of each.
    for (int i = 0; i < buttons_.Count(); ++i) buttons_.Buttons(i).SetEnabled(value);
    if (value) UpdateButtons(ucOther);
}

void TpkDBNavigator::SetName(const std::string& name) {
    std::string old = Name();
    TpkCustomTransparentPanel::SetName(name);
    // The first naming (an empty old name) renames nothing.
    if (old.empty()) return;
    for (int i = 0; i < buttons_.Count(); ++i) {
        TpkNavButton& b = buttons_.Buttons(i);
        // Example: renaming "Nav1" to "Main" turns "Nav1Next" into "MainNext"; buttons whose names
        // lack the prefix keep them.
        if (b.Name().compare(0, old.size(), old) == 0) b.SetName(name + b.Name().substr(old.size()));
    }
}

// Reports the style of every button present, visible or not, up to nbsRestoreBookmark; dialog and
// custom styles are never included.
TpkNavButtonStyles TpkDBNavigator::VisibleButtons() const {
    TpkNavButtonStyles out;
    for (int i = 0; i < buttons_.Count(); ++i) {
        TpkNavButtonStyle s = buttons_.Buttons(i).Style();
        if (s <= nbsRestoreBookmark) out.Include(s);
    }
    return out;
}

void TpkDBNavigator::SetVisibleButtons(TpkNavButtonStyles styles) {
    // With no buttons outside loading, the default set is created first.
    if (buttons_.Count() == 0 && !Loading()) buttons_.AddDefaultButtons();
    {
        buttons_.BeginUpdate();
        struct End { TpkNavButtons& l; ~End() { l.EndUpdate(); } } end{buttons_};
        for (int s = nbsFirst; s <= nbsCustom; ++s) {
            auto style = static_cast<TpkNavButtonStyle>(s);
            bool found = false;
            for (int i = 0; i < buttons_.Count(); ++i) {
                TpkNavButton& b = buttons_.Buttons(i);
                if (b.Style() != style) continue;
                found = true;
                // Every button of a style is shown or hidden, duplicates included.
                b.SetVisible(styles.Contains(style));
            }
            if (!found && styles.Contains(style)) {
                // A missing style is created and moved to its enum value as its index, which
                // SetIndex clamps to the last position.
                TpkNavButton& b = buttons_.Add(style);
                b.SetIndex(s);
            }
        }
    }
    buttons_.GrowToFit();
    buttons_.Relayout();
}

bool TpkDBNavigator::DialogChar(char key) {
    for (int i = 0; i < buttons_.Count(); ++i) {
        TpkNavButton& b = buttons_.Buttons(i);
        // The first enabled button whose caption has the key as its accelerator is clicked, and
        // the key is reported as handled.
        if (b.Enabled() && IsAccel(key, b.Caption())) {
            b.Click();
            return true;
        }
    }
    return false;
}

void TpkDBNavigator::SaveBookmark(TDataSet& dataSet) {
    // Each data set keeps at most one entry; saving again frees the old bookmark and replaces it
    // in place.
    for (auto it = bookmarks_.rbegin(); it != bookmarks_.rend(); ++it) {
        if (it->dataSet != &dataSet) continue;
        dataSet.FreeBookmark(it->bookmark);
        it->bookmark = dataSet.GetBookmark();
        UpdateButtons(ucOther);
        return;
    }
    bookmarks_.push_back({&dataSet, dataSet.GetBookmark()});
    UpdateButtons(ucOther);
}

const TBookmark* TpkDBNavigator::FindBookmark(const TDataSet& dataSet) const {
    // Empty or no longer valid bookmarks are skipped, which keeps RestoreBookmark disabled for
    // them.
    for (auto it = bookmarks_.rbegin(); it != bookmarks_.rend(); ++it)
        if (it->dataSet == &dataSet && !it->bookmark.empty() && dataSet.BookmarkValid(it->bookmark))
            return &it->bookmark;
    return nullptr;
}

void TpkDBNavigator::DropBookmarks(const TDataSet& dataSet) {
    // Removes every entry for the data set without freeing the bookmarks through it.
    bookmarks_.erase(std::remove_if(bookmarks_.begin(), bookmarks_.end(),
                                    [&](const TpkNavBookmark& b) { return b.dataSet == &dataSet; }),
                     bookmarks_.end());
}

void TpkDBNavigator::EnsureButtons() {
    // painting_ stops a nested call while this one runs, and TRestore puts the flag back on exit,
    // even on an error.
    if (painting_ || buttons_.Count() > 0) return;
    TRestore<bool> painting(painting_, true);
    {
        // The first paint sizes by its own rule below, not by the list's growth.
        buttons_.BeginUpdate();
        struct End { TpkNavButtons& l; ~End() { l.EndUpdate(); } } end{buttons_};
        buttons_.AddDefaultButtons();
    }
    // Example: 14 visible buttons 23 wide with no bevel give a width of 322, and the height is
    // taken from the first button.
    if (Width() == 1) {
        int total = 0;
        for (int i = 0; i < buttons_.VisibleCount(); ++i) total += buttons_.VisibleButtons(i).Width();
        SetBounds(Left(), Top(), total + 2 * Border(), buttons_.Buttons(0).Height() + 2 * Border());
        buttons_.Arrange();
        // The navigator's bounds changed during painting, so its parent must repaint.
        if (Parent()) Parent()->Invalidate();
    } else {
        buttons_.Relayout();
    }
}

void TpkDBNavigator::Paint() {
    // Default buttons are created lazily on the first paint if none exist by then.
    EnsureButtons();
    TpkCustomTransparentPanel::Paint();
}

void TpkDBNavigator::Loaded() {
    TpkCustomTransparentPanel::Loaded();
    // Streamed values are pushed to the buttons now, because setters skip layout while loading.
    SetFlat(flat_);
    SetImageList(imageList_);
    if (DataSource()) UpdateButtons(ucOther);
    buttons_.Relayout();
}

}  // namespace velmora
