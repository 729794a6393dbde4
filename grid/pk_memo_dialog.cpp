/*
 * Shows a data field's text in a modal form built anew on each Execute, with a multi-line text box
 * and OK and Cancel buttons from pkIntl(). Field() finds the field through the data link only
 * while its data set is active. Execute loads the field into Lines() and the box. On OK it
 * re-splits the box text into Lines() and stores it in the field.
 */
#include "grid/pk_memo_dialog.h"

#include <memory>

#include "framework/window/forms.h"
#include "framework/window/std_ctrls.h"
#include "grid/pk_intl.h"

namespace velmora {

namespace {

// Puts CRLF between entries and none after the last: {"a","b"} gives "a\r\nb", and an empty list
// gives "".
std::string JoinLines(const TStringList& lines) {
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

// Each CR, LF or CRLF pair ends one line, and a trailing empty piece is dropped, so "a\r\n" gives
// {"a"} and "" gives no lines.
void SplitLines(const std::string& text, TStringList& lines) {
    lines.Clear();
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.Add(cur);
            cur.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += text[i];
        }
    }
    if (!cur.empty()) lines.Add(cur);
}

}  // namespace

TpkMemoDialog::TpkMemoDialog(TComponent* owner) : TComponent(owner) {}

TpkMemoDialog::~TpkMemoDialog() { link_.SetDataSource(nullptr); }

TField* TpkMemoDialog::Field() const {
    TDataSet* ds = link_.DataSet();
    return ds && ds->Active() ? ds->FindField(dataField_) : nullptr;
}

bool TpkMemoDialog::Execute() {
    TField* field = Field();
    if (field) SplitLines(field->AsString(), lines_);
    // Without a field, lines_ keeps its previous contents and the dialog is view-only.
    const bool viewOnly = attributes_.Contains(mViewOnly) || !field || !field->CanModify();
    auto form = std::make_unique<TForm>(nullptr);
    form->SetCaption(caption_);
    form->SetBounds(DlgLeft < 0 ? 100 : DlgLeft, DlgTop < 0 ? 100 : DlgTop, DlgWidth, DlgHeight);
    if (DlgLeft < 0 || DlgTop < 0) form->SetPosition(poScreenCenter);
    form->SetFont(font_);
    auto* memo = new TMemo(form.get());
    memo->SetParent(form.get());
    memo->SetBounds(8, 8, form->ClientWidth() - 16, form->ClientHeight() - 52);
    memo->SetWordWrap(attributes_.Contains(mWordWrap));
    memo->SetReadOnly(viewOnly);
    memo->SetText(JoinLines(lines_));
    memo->SetModified(false);
    int x = form->ClientWidth() - 8;
    for (TpkDialogButtonKind kind : {dbkCancel, dbkOK}) {
        if (kind == dbkOK && viewOnly) continue;
        TControl* b = pkIntl() ? pkIntl()->CreateDlgButton(*form, kind) : nullptr;
        if (!b) continue;
        // Buttons go right to left, 75 wide with an 8-pixel gap: Cancel first, then OK (when
        // shown) to its left.
        x -= 83;
        b->SetBounds(x, form->ClientHeight() - 36, 75, 25);
        b->Show();
    }
    form->OnShow = [this, memo](TComponent& f) {
        if (OnInitDialog) OnInitDialog(*this, static_cast<TForm&>(f), *memo);
    };
    const TModalResult result = form->ShowModal();
    const bool ok = result == mrOk;
    if (ok && !viewOnly && field) {
        const std::string text = memo->Text();
        SplitLines(text, lines_);
        if (text != field->AsString()) {
            TDataSet* ds = field->DataSet();
            // Only a browsing data set is put into edit; one already editing or inserting keeps
            // its state.
            if (ds->State() == dsBrowse) ds->Edit();
            field->SetAsString(text);
        }
    }
    if (OnCloseDialog) OnCloseDialog(*this, *form, result);
    return ok;
}

}  // namespace velmora
