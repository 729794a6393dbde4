// The grid's cell editing: the in-place editor's steps, write-back, cancel and delete, check-box toggling,
// hosted edit controls and the date/time picker, memo dialogs, and the selection of several records.
#include <algorithm>
#include <cmath>

#include "framework/base/restore.h"
#include "framework/window/dialogs.h"
#include "framework/window/forms.h"
#include "framework/window/image_list.h"
#include "framework/window/rich_edit.h"
#include "grid/db_grid.h"
#include "grid/db_grid_edit_state.h"
#include "grid/grid_tokens.h"
#include "grid/pk_db_edit.h"
#include "grid/pk_inplace_edit.h"
#include "grid/pk_intl.h"
#include "grid/pk_memo_dialog.h"

namespace velmora {

namespace {

const char* const kDeleteRecordQuestion = "Delete record?";

// The calculated field whose check box shows and sets the multi-selection.
bool IsSelectedField(const TField* f) { return f && f->Calculated() && SameText(f->FieldName(), "selected"); }

// "ticked;empty".
void CheckValues(const std::string& params, std::string& ticked, std::string& empty) {
    int pos = 1;
    ticked = NextToken(params, ";", pos);
    empty = NextToken(params, ";", pos);
}

TForm* ParentForm(TControl* c) {
    for (TControl* p = c; p; p = p->Parent())
        if (auto* f = dynamic_cast<TForm*>(p)) return f;
    return nullptr;
}

}  // namespace

void TpkCustomDBGrid::EditStateDeleter::operator()(TpkGridEditState* state) const { delete state; }

// Creates the state on first use, even from const getters. Notification and HideHostedControl test
// edit_ directly instead, so they never create it.
TpkGridEditState& TpkCustomDBGrid::EditState() const {
    if (!edit_) edit_.reset(new TpkGridEditState);
    return *edit_;
}

// --- properties ---

TpkEditControlOptions TpkCustomDBGrid::EditControlOptions() const { return EditState().controlOptions; }
// Setters that change what cells show repaint the grid. SetMultiSelectOptions does not, because it
// only affects later clicks.
void TpkCustomDBGrid::SetEditControlOptions(TpkEditControlOptions value) {
    EditState().controlOptions = value;
    Invalidate();
}
TpkMemoAttributes TpkCustomDBGrid::MemoAttributes() const { return EditState().memoAttributes; }
void TpkCustomDBGrid::SetMemoAttributes(TpkMemoAttributes value) {
    EditState().memoAttributes = value;
    Invalidate();
}
TpkMultiSelectOptions TpkCustomDBGrid::MultiSelectOptions() const { return EditState().multiSelect; }
void TpkCustomDBGrid::SetMultiSelectOptions(TpkMultiSelectOptions value) { EditState().multiSelect = value; }
TImageList* TpkCustomDBGrid::ImageList() const { return EditState().imageList; }

// Moves the free notification from the old list to the new one, so Notification can clear the
// pointer when the list is destroyed.
void TpkCustomDBGrid::SetImageList(TImageList* list) {
    TpkGridEditState& e = EditState();
    if (e.imageList) RemoveFreeNotification(e.imageList);
    e.imageList = list;
    if (list) FreeNotification(list);
    Invalidate();
}

// Drops every stored pointer to a component being removed, including any entry in the taken-over
// list, so none is left dangling. Without edit state there is nothing else to clear.
void TpkCustomDBGrid::Notification(TComponent* component, TOperation operation) {
    TCustomGrid::Notification(component, operation);
    if (operation == opRemove && component == titleImageList_) titleImageList_ = nullptr;
    if (operation != opRemove || !edit_) return;
    TpkGridEditState& e = *edit_;
    if (component == e.imageList) e.imageList = nullptr;
    if (component == e.picker) e.picker = nullptr;
    if (component == e.richText) e.richText = nullptr;
    if (component == e.hosted) e.hosted = nullptr;
    e.takenOver.erase(std::remove(e.takenOver.begin(), e.takenOver.end(), component), e.takenOver.end());
}

TpkDBCustomDateTimePicker* TpkCustomDBGrid::DateTimePicker() const { return EditState().picker; }
TWinControl* TpkCustomDBGrid::HostedControl() const { return EditState().hosted; }

TField* TpkCustomDBGrid::SelectedField() const { return ColumnField(Col() - indicatorOffset_); }

// Lines read "name<TAB>mask<TAB>flag", and the field name is matched case-insensitively. Later
// matching lines overwrite earlier ones. Auto-fill is off only when the third token is exactly
// "F", so "Phone\t(999)\tF" gives mask "(999)" and autoFill false.
void TpkCustomDBGrid::PictureFor(const TField* field, std::string& mask, bool& autoFill) const {
    mask.clear();
    autoFill = true;
    if (!field) return;
    for (int i = 0; i < pictureMasks_.Count(); ++i) {
        int pos = 1;
        const std::string& line = pictureMasks_[i];
        if (!SameText(NextToken(line, "\t", pos), field->FieldName())) continue;
        mask = NextToken(line, "\t", pos);
        autoFill = NextToken(line, "\t", pos) != "F";
    }
}

// Lines read "field;type;params", and the field name must match exactly, case included. For
// example, "Active;CheckBox;Y;N" gives type "CheckBox" and params "Y;N". Returns false when no
// line matches, with both outputs empty.
bool TpkCustomDBGrid::ControlTypeOf(const TField* field, std::string& type, std::string& params) const {
    type.clear();
    params.clear();
    if (!field) return false;
    bool found = false;
    for (int i = 0; i < controlType_.Count(); ++i) {
        const std::string& line = controlType_[i];
        const size_t a = line.find(';');
        if (a == std::string::npos || line.compare(0, a, field->FieldName()) != 0) continue;
        const size_t b = line.find(';', a + 1);
        type = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        // Params are everything after the second semicolon, at most 255 characters. With no second
        // semicolon they are empty.
        params = b == std::string::npos ? std::string() : line.substr(b + 1, 255);
        found = true;  // the last line of the field counts
    }
    return found;
}

// --- the base grid's editor steps ---

TInplaceEdit* TpkCustomDBGrid::CreateEditor() { return new TpkInplaceEdit(this); }

// The checks come before link_.Edit(), so a refused cell never puts the data set into edit state.
// Marking the link modified afterwards is what lets WriteBackEdit write the text later.
bool TpkCustomDBGrid::CanEditModify() {
    TDataSet* ds = DataSet();
    if (!ds) return false;
    // An empty data set in browse state can be edited only when inserting is allowed.
    if (!keyOptions_.Contains(dgAllowInsert) && ds->IsEmpty() && ds->State() == dsBrowse) return false;
    if (readOnly_ || !link_.Active() || link_.ReadOnly() || ColumnCount() == 0) return false;
    TField* f = SelectedField();
    if (!f) return false;
    // A calculated field that cannot normally be modified is still editable when editCalculated_
    // is set and the field is not read-only.
    if (!f->CanModify() && !(editCalculated_ && f->Calculated() && !f->ReadOnly())) return false;
    if (ColumnByName(f->FieldName()).ReadOnly()) return false;
    link_.Edit();
    // Edit may fail to reach edit state, for example when the data set refuses it. In that case
    // the editor stays closed.
    if (!link_.Editing()) return false;
    link_.SetModified(true);
    return true;
}

bool TpkCustomDBGrid::CanEditAcceptKey(char key) {
    TField* f = SelectedField();
    return f && f->IsValidChar(key);
}

// Caches the field's text as it was when the editor opened. SetEditText replaces the cache with
// what is typed, and WriteEditText writes it back.
std::string TpkCustomDBGrid::GetEditText(int col, int) {
    TField* f = ColumnField(col - indicatorOffset_);
    std::string text = f ? f->EditText() : std::string();
    EditState().editText = text;
    return text;
}

void TpkCustomDBGrid::SetEditText(int, int, const std::string& value) { EditState().editText = value; }

std::string TpkCustomDBGrid::GetEditMask(int col, int) {
    TField* f = ColumnField(col - indicatorOffset_);
    return f ? f->EditMask() : std::string();
}

// Only string fields are limited, to their Size. Every other type returns 0.
int TpkCustomDBGrid::GetEditLimit() {
    TField* f = SelectedField();
    return f && f->DataType() == ftString ? f->Size() : 0;
}

// Check boxes, images and rich-text blobs are handled by clicks or their own controls. Hosted and
// picker cells use their control, and other blobs have no text, so none of them gets the in-place
// editor.
bool TpkCustomDBGrid::CellEditorAllowed() {
    TField* f = SelectedField();
    if (!f) return false;
    std::string type, params;
    if (ControlTypeOf(f, type, params)) {
        if (SameText(type, "CheckBox") || SameText(type, "Bitmap") || SameText(type, "ImageIndex")) return false;
        if (f->IsBlob() && SameText(type, "RichEdit")) return false;
    }
    if (HostedControlFor(f, type, params)) return false;
    if (f->IsBlob()) return false;  // memos open their dialog; other blobs have no text to edit
    // With the editor always shown, an unfocused grid does not open it unless it is already
    // visible.
    if (options_.Contains(dgAlwaysShowEditor) && !Focused() && !(InplaceEditor() && InplaceEditor()->Visible()))
        return false;
    return true;
}

// --- write-back and notifications ---

void TpkCustomDBGrid::WriteEditText() {
    TField* f = SelectedField();
    if (!f) return;
    TpkGridEditState& e = EditState();
    auto* editor = dynamic_cast<TpkInplaceEdit*>(InplaceEditor());
    // When a picture mask is in force and may not be left invalid, text that fails it is reported
    // and nothing is written to the field.
    if (editor && editor->PictureInForce() && !editor->Picture().AllowInvalidExit && !editor->PassesPicture(e.editText)) {
        // Our data sets publish no OnInvalidValue event: the library's validation error reports it.
        if (pkIntl()) {
            pkIntl()->ValidationErrorUsingMask(*this, f);
        } else {
            MessageBeep(MB_OK);
            throw EInvalidOperation("Invalid input value.  Use escape key to abandon changes");
        }
        return;
    }
    // Compared before writing, because after the write the field's text equals the cache whether
    // or not it changed.
    const bool same = e.editText == f->EditText();
    // Cleared for the write and restored afterwards. EditRecordChanged sets it if the data set
    // reports the field change, so OnFieldChanged below fires only when that has not already
    // happened.
    TRestore<bool> seen(e.fieldChangeSeen, false);
    TDateTime date = 0;
    // Date fields take a parsed date. If parsing fails the text goes through SetEditText, so the
    // field's own conversion applies.
    if (dynamic_cast<TDateTimeField*>(f) && ParseGridDate(e.editText, &date)) {
        f->SetAsDateTime(date);
    } else {
        f->SetEditText(e.editText);
    }
    if (!same && !e.fieldChangeSeen && OnFieldChanged) OnFieldChanged(*this, f);
}

// Does nothing unless CanEditModify marked the link modified. UpdateText pushes the editor's text
// into the cache before the record is updated.
void TpkCustomDBGrid::WriteBackEdit() {
    if (!link_.Active() || !link_.Modified()) return;
    UpdateText();
    link_.UpdateRecord();
}

// Returns false when writing back throws. The caller can then keep the user on the cell.
bool TpkCustomDBGrid::WriteBackOnExit() {
    try {
        WriteBackEdit();
        return true;
    } catch (const std::exception& e) {
        // The focus comes back to the grid; the failure is shown, not passed on.
        if (CanFocus()) SetFocus();
        if (Application) Application->HandleException(e);
        return false;
    }
}

// True only when focus is on a control inside the grid, such as the editor or a hosted control,
// not on the grid itself.
bool TpkCustomDBGrid::EditFocusInside() const {
    TWinControl* focused = FindFocusedControl();
    return focused && focused != this && ContainsControl(focused);
}

// During the link's own UpdateData the grid skips repainting and keeps the modified flag, because
// that change comes from the grid.
void TpkCustomDBGrid::EditRecordChanged(TField* field) {
    TpkGridEditState& e = EditState();
    if (!link_.InUpdateData()) {
        if (WindowPresent()) {
            // A null field means the whole record changed. Otherwise only the columns showing that
            // field are repainted.
            if (!field) {
                InvalidateRow(Row());
            } else {
                for (int i = 0; i < ColumnCount(); ++i)
                    if (ColumnField(i) == field) InvalidateCell(i + indicatorOffset_, Row());
            }
            TField* current = SelectedField();
            // The editor is reloaded only when the current field changed underneath it and its
            // text no longer matches the cache.
            if (current && (!field || field == current) && current->EditText() != e.editText) InvalidateEditor();
        }
        link_.SetModified(false);
    }
    TDataSet* ds = DataSet();
    // Each field change while editing or inserting sets fieldChangeSeen, which tells WriteEditText
    // not to fire OnFieldChanged a second time.
    if (field && ds && (ds->State() == dsEdit || ds->State() == dsInsert)) {
        e.fieldChangeSeen = true;
        if (OnFieldChanged) OnFieldChanged(*this, field);
    }
}

// A link change always forgets the hosted control. On activation the range anchor is cleared
// because it refers to the earlier data. On deactivation the picker is unbound from its field.
void TpkCustomDBGrid::EditLinkActive(bool active) {
    TpkGridEditState& e = EditState();
    e.hosted = nullptr;
    if (active) {
        e.anchor.clear();
    } else if (e.picker) {
        e.picker->SetDataField(std::string());
    }
}

void TpkCustomDBGrid::EditDataChanged() {
    TDataSet* ds = DataSet();
    if (!ds) return;
    // The hosted control is hidden when the record returns to browse, or when a record is being
    // inserted into a non-empty data set.
    if (ds->State() == dsBrowse || (ds->State() == dsInsert && !(ds->Bof() && ds->Eof()))) HideHostedControl();
}

// --- keys ---

void TpkCustomDBGrid::CancelEdit() {
    TDataSet* ds = DataSet();
    // The first Escape only undoes the typing. A further one cancels the record, asking first if
    // the record was modified.
    if (link_.Modified()) {
        // The typing is undone: the editor reads the field again.
        link_.SetModified(false);
        InvalidateEditor();
        if (InplaceEditor()) InplaceEditor()->SetModified(false);
        return;
    }
    if (ds->State() != dsEdit && ds->State() != dsInsert) return;
    if (ds->Modified()) {
        const std::string question =
            pkIntl() ? pkIntl()->UserMessages.pkDBGridDiscardChanges : "Discard changes to this record?";
        if (MessageDlg(question, mtConfirmation, mbYesNo) == mrYes) ds->Cancel();
    } else {
        ds->Cancel();
    }
}

void TpkCustomDBGrid::ConfirmDelete() {
    TDataSet* ds = DataSet();
    // Deletes immediately when confirmation is off. Otherwise it deletes unless the user picks
    // Cancel, and the editor is hidden either way.
    if (!options_.Contains(dgConfirmDelete) || MessageDlg(kDeleteRecordQuestion, mtConfirmation, mbOKCancel) != mrCancel)
        ds->Delete();
    HideEditor();
}

bool TpkCustomDBGrid::EditKeyDown(TKey& key, TShiftState shift) {
    TDataSet* ds = DataSet();
    if (!link_.Active() || !ds) return false;
    TField* f = SelectedField();
    std::string type, params;
    ControlTypeOf(f, type, params);
    const bool mayEdit = options_.Contains(dgEditing) && !readOnly_;
    // On a hosted cell, F2, Alt+Down and Delete without Ctrl go to the control. F2 only focuses
    // it, while the others are forwarded as key presses too.
    if (TWinControl* h = mayEdit ? HostedControlFor(f, type, params) : nullptr) {
        if ((key == VK_F2 && shift.Empty()) || (key == VK_DOWN && shift.Contains(ssAlt)) ||
            (key == VK_DELETE && !shift.Contains(ssCtrl))) {
            if (h->Visible() && h->CanFocus()) h->SetFocus();
            if (key != VK_F2) h->KeyDown(key, shift);
            key = 0;
            return true;
        }
    }
    switch (key) {
        case VK_DELETE:
            // Only Ctrl+Delete deletes a record. Plain Delete is left to the base grid or the
            // editor.
            if (!shift.Contains(ssCtrl)) return false;
            if (keyOptions_.Contains(dgAllowDelete) && !readOnly_ && ds->CanModify() && options_.Contains(dgEditing))
                ConfirmDelete();
            key = 0;
            return true;
        case VK_ESCAPE:
            CancelEdit();
            if (!options_.Contains(dgAlwaysShowEditor)) HideEditor();
            key = 0;
            return true;
        case VK_F2:
            // F2 on a memo opens the dialog. On a rich-text blob it is sent to the form control
            // named in params. On other fields the base grid shows the editor, and other blobs
            // swallow the key.
            if (!shift.Empty() || !f) return false;
            if (f->DataType() == ftMemo) {
                OpenMemoDialog();
            } else if (f->IsBlob() && SameText(type, "RichEdit")) {
                if (auto* c = dynamic_cast<TWinControl*>(ParentForm(this) ? ParentForm(this)->FindComponent(params)
                                                                          : nullptr)) {
                    TKey f2 = VK_F2;
                    c->KeyDown(f2, TShiftState{});
                }
            } else if (!f->IsBlob()) {
                return false;  // the base shows the editor
            }
            key = 0;
            return true;
        default:
            return false;
    }
}

void TpkCustomDBGrid::KeyPress(char& key) {
    // With dgEnterToTab, Enter is turned into Tab before anything else sees it.
    if (keyOptions_.Contains(dgEnterToTab) && key == '\r') key = '\t';
    TField* f = link_.Active() ? SelectedField() : nullptr;
    std::string type, params;
    ControlTypeOf(f, type, params);
    // Space on a check-box cell toggles it instead of typing.
    if (f && key == ' ' && SameText(type, "CheckBox")) {
        ToggleCheckBox();
        key = 0;
        return;
    }
    const unsigned char u = static_cast<unsigned char>(key);
    TWinControl* h = f && options_.Contains(dgEditing) && !readOnly_ ? HostedControlFor(f, type, params) : nullptr;
    // Printable characters and Backspace go to the hosted control unless the in-place editor has
    // focus.
    if (h && (u >= 32 || key == '\b') && !(InplaceEditor() && InplaceEditor()->Focused())) {
        // Typing on a hosted cell goes to the control.
        if (h->Visible() && h->CanFocus()) h->SetFocus();
        if (auto* edit = dynamic_cast<TCustomEdit*>(h)) {
            char ch = key;
            edit->KeyPress(ch);
            // The character is typed only if the control's KeyPress did not cancel it by setting
            // it to 0.
            if (ch != 0) edit->TypeChar(ch);
        }
        key = 0;
        return;
    }
    // Enter writes the edit back when the editor is not always shown.
    if (key == '\r' && !options_.Contains(dgAlwaysShowEditor)) WriteBackEdit();
    TCustomGrid::KeyPress(key);
    // A key the base grid consumed can leave editor mode on a cell that must not show the editor,
    // so the editor is closed.
    if (key == 0 && EditorMode() && !CanEditShow() && !(InplaceEditor() && InplaceEditor()->Visible())) HideEditor();
}

// --- check boxes ---

void TpkCustomDBGrid::ToggleCheckBox() {
    TField* f = SelectedField();
    TDataSet* ds = DataSet();
    if (!f || !ds || !link_.Active()) return;
    std::string type, params, ticked, empty;
    // Only cells whose control type is CheckBox are toggled.
    if (!ControlTypeOf(f, type, params) || !SameText(type, "CheckBox")) return;
    const bool selectedField = IsSelectedField(f);
    // The selection column toggles even in a read-only grid. Other check boxes need editing
    // enabled.
    if (!(options_.Contains(dgEditing) && !readOnly_) && !selectedField) return;
    if (f->ReadOnly() || ColumnByName(f->FieldName()).ReadOnly()) return;
    // On the "selected" field the tick is the record's multi-selection, not field data.
    if (selectedField) {
        if (IsSelectedRecord()) UnselectRecord(); else SelectRecord();
        return;
    }
    const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
    // Starts editing only when the data source auto-edits or the data set is already editing, and
    // only if the data set can be modified.
    if (!((DataSource() && DataSource()->AutoEdit()) || editing) || !ds->CanModify()) return;
    if (!editing) ds->Edit();
    CheckValues(params, ticked, empty);
    // Any display text other than the ticked value counts as unticked. With params "Y;N", "Y"
    // becomes "N" and anything else becomes "Y".
    f->SetEditText(SameText(f->DisplayText(), ticked) ? empty : ticked);
    InvalidateCell(Col(), Row());
}

// --- mouse ---

void TpkCustomDBGrid::CellMouseDown(TMouseButton button, TShiftState shift, TGridCoord hit, int oldCol, int oldRow) {
    if (button != mbLeft) return;
    TField* f = SelectedField();
    std::string type, params;
    ControlTypeOf(f, type, params);
    const bool checkBox = f && SameText(type, "CheckBox");
    // With single-click check boxes, a left click toggles the box. A double click's second press
    // is skipped so it does not toggle back.
    if (checkBox && EditState().controlOptions.Contains(ecoCheckboxSingleClick) && !shift.Contains(ssDouble)) {
        ToggleCheckBox();
    } else if (hit.X == oldCol && hit.Y == oldRow && !shift.Contains(ssShift) && !shift.Contains(ssCtrl) &&
               CellEditorAllowed()) {
        ShowEditor();
    }
    // Clicks on the selection check box are excluded, because toggling it already selected or
    // unselected the record.
    if (options_.Contains(dgMultiSelect) && !(checkBox && IsSelectedField(f))) MultiSelectClick(shift, oldRow);
}

void TpkCustomDBGrid::DblClick() {
    TField* f = link_.Active() ? SelectedField() : nullptr;
    std::string type, params;
    ControlTypeOf(f, type, params);
    // A double click toggles a check box only when single-click toggling is off. This matches
    // CellMouseDown, so one gesture never toggles twice.
    if (f && SameText(type, "CheckBox") && !EditState().controlOptions.Contains(ecoCheckboxSingleClick)) {
        ToggleCheckBox();
    } else if (f && f->DataType() == ftMemo) {
        OpenMemoDialog();
    } else if (f && f->IsBlob() && SameText(type, "RichEdit")) {
        TKey f2 = VK_F2;
        EditKeyDown(f2, TShiftState{});
    }
    TCustomGrid::DblClick();
}

// --- memo dialog ---

void TpkCustomDBGrid::OpenMemoDialog() {
    TField* f = SelectedField();
    TpkGridEditState& e = EditState();
    // Only memo fields get the dialog, and not when the dialog is disabled.
    if (!f || f->DataType() != ftMemo || e.memoAttributes.Contains(mDisableDialog)) return;
    auto dialog = std::make_unique<TpkMemoDialog>(nullptr);
    dialog->SetDataSource(DataSource());
    dialog->SetDataField(f->FieldName());
    TpkMemoAttributes attributes = e.memoAttributes;
    // The dialog is view-only when the grid cannot edit or the field is read-only.
    if (!(options_.Contains(dgEditing) && !readOnly_) || f->ReadOnly()) attributes.Include(mViewOnly);
    dialog->SetMemoAttributes(attributes);
    std::string caption = f->DisplayLabel();
    std::replace(caption.begin(), caption.end(), '~', ' ');
    dialog->SetCaption(caption);
    dialog->Font().Assign(Font());
    dialog->DlgLeft = -1;
    if (OnMemoOpen) OnMemoOpen(*this, *dialog);
    const bool ok = dialog->Execute();
    // OnMemoClose receives true when the dialog was cancelled.
    if (OnMemoClose) OnMemoClose(*this, !ok);
    // The dialog is destroyed before the cell is repainted and editor mode is left.
    dialog.reset();
    InvalidateCell(Col(), Row());
    SetEditorMode(false);
}

// --- hosted controls and the date/time picker ---

void TpkCustomDBGrid::TakeOverHostedControls() {
    TpkGridEditState& e = EditState();
    // Controls are looked for on the owner form when that option is set and the owner is a form,
    // otherwise on the parent form.
    if (Loading() || e.controlOptions.Contains(ecoDisableCustomControls)) return;
    TForm* form = e.controlOptions.Contains(ecoSearchOwnerForm) ? dynamic_cast<TForm*>(Owner()) : nullptr;
    if (!form) form = ParentForm(this);
    if (!form) return;
    // Marked done only once a form is found. Without one, HostedControlFor tries again on each
    // call.
    e.takenOverDone = true;
    for (int i = 0; i < controlType_.Count(); ++i) {
        int pos = 1;
        const std::string& line = controlType_[i];
        const std::string fieldName = NextToken(line, ";", pos);
        const std::string type = NextToken(line, ";", pos);
        // Lines read "field;type;name". Lines without a hosted type or a name are skipped.
        const std::string name = NextToken(line, ";", pos);
        if (!IsHostedTypeName(type) || name.empty()) continue;
        // "A.B": B inside the component A of the form.
        TComponent* found = nullptr;
        const size_t dot = name.find('.');
        if (dot == std::string::npos) {
            found = form->FindComponent(name);
        } else if (TComponent* outer = form->FindComponent(name.substr(0, dot))) {
            found = outer->FindComponent(name.substr(dot + 1));
        }
        auto* edit = dynamic_cast<TCustomEdit*>(found);
        // Only edit controls are taken, and each one only once.
        if (!edit || std::find(e.takenOver.begin(), e.takenOver.end(), edit) != e.takenOver.end()) continue;
        edit->Hide();
        // Each taken control is moved into the grid, hidden until a cell shows it, and data-aware
        // edits are bound to the line's field.
        edit->SetParent(this);
        if (auto* db = dynamic_cast<TpkDBCustomEdit*>(edit)) {
            db->SetDataSource(DataSource());
            db->SetDataField(fieldName);
        }
        edit->SetCtl3D(false);
        edit->SetBorderStyle(bsNone);
        edit->SetFont(Font());
        // Lets Notification remove the control from the list when it is destroyed.
        FreeNotification(edit);
        e.takenOver.push_back(edit);
    }
}

TWinControl* TpkCustomDBGrid::HostedControlFor(TField* field, const std::string& type, const std::string& params) {
    if (!field) return nullptr;
    TpkGridEditState& e = EditState();
    if (IsHostedTypeName(type) && !e.controlOptions.Contains(ecoDisableCustomControls)) {
        if (!e.takenOverDone) TakeOverHostedControls();
        // Only the part after a dot is matched, against the control's own name,
        // case-insensitively.
        const std::string name = params.substr(params.find('.') == std::string::npos ? 0 : params.find('.') + 1);
        for (TWinControl* c : e.takenOver)
            if (SameText(c->Name(), name)) return c;
        return nullptr;  // not found: an ordinary text column
    }
    // Date fields with no control type share one picker, created the first time it is needed and
    // owned by the grid.
    if (dynamic_cast<TDateTimeField*>(field) && type.empty() && !e.controlOptions.Contains(ecoDisableDateTimePicker)) {
        if (!e.picker) {
            e.picker = new TpkDBDateTimePicker(this);
            e.picker->Hide();
            e.picker->SetParent(this);
            e.picker->SetCtl3D(false);
            e.picker->SetFont(Font());
            if (OnCreateDateTimePicker) OnCreateDateTimePicker(*this, *e.picker);
        }
        // The data source and field are rebound only when they differ, because the picker moves
        // between columns.
        if (e.picker->DataSource() != DataSource()) e.picker->SetDataSource(DataSource());
        if (!SameText(e.picker->DataField(), field->FieldName())) e.picker->SetDataField(field->FieldName());
        e.picker->SetReadOnly(field->ReadOnly() || ColumnByName(field->FieldName()).ReadOnly());
        return e.picker;
    }
    return nullptr;
}

void TpkCustomDBGrid::ShowHostedControl(TWinControl* control, TField* field, const TRect& rect) {
    TpkGridEditState& e = EditState();
    if (e.hosted && e.hosted != control) HideHostedControl();
    // A control is fresh when it or the cell changed. Its text is loaded only then, so repaints do
    // not overwrite typing.
    const bool fresh = e.hosted != control || e.hostedCol != Col() || e.hostedRow != Row();
    if (control->BoundsRect() != rect) control->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    if (fresh) {
        if (auto* edit = dynamic_cast<TCustomEdit*>(control))
            edit->SetText(dynamic_cast<TpkDBCustomLookupCombo*>(control) ? field->AsString() : field->EditText());
    }
    if (!control->Visible()) control->Show();
    e.hosted = control;
    e.hostedCol = Col();
    e.hostedRow = Row();
}

void TpkCustomDBGrid::HideHostedControl() {
    if (!edit_ || !edit_->hosted) return;
    TWinControl* h = edit_->hosted;
    // The reference is cleared before hiding, so a call made while hiding returns at once.
    edit_->hosted = nullptr;
    edit_->hostedCol = edit_->hostedRow = -1;
    if (!h->Visible()) return;
    const bool hadFocus = h->Focused();
    h->Hide();
    // Focus goes back to the grid only if the hidden control had it.
    if (hadFocus && CanFocus()) SetFocus();
}

// --- multi-selection ---

const std::vector<TBookmark>& TpkCustomDBGrid::SelectedList() const { return EditState().selected; }

// Compares bookmarks one by one. A record with no bookmark is never selected.
bool TpkCustomDBGrid::IsSelectedRecord() const {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return false;
    const TBookmark b = ds->GetBookmark();
    if (b.empty()) return false;
    for (const TBookmark& s : EditState().selected)
        if (ds->CompareBookmarks(s, b) == 0) return true;
    return false;
}

// Skips fetching a bookmark when nothing is selected.
bool TpkCustomDBGrid::RowMultiSelected() const { return !EditState().selected.empty() && IsSelectedRecord(); }

void TpkCustomDBGrid::SelectRecord() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    // Pending edits are settled before selecting. The handler can set accept to false to veto the
    // selection.
    ds->CheckBrowseMode();
    bool accept = true;
    if (OnMultiSelectRecord) OnMultiSelectRecord(*this, true, accept);
    if (!accept) return;
    // Each record is stored at most once.
    if (!IsSelectedRecord()) {
        TBookmark b = ds->GetBookmark();
        if (!b.empty()) EditState().selected.push_back(std::move(b));
    }
    InvalidateRow(Row());
}

void TpkCustomDBGrid::UnselectRecord() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    bool accept = true;
    if (OnMultiSelectRecord) OnMultiSelectRecord(*this, false, accept);
    if (!accept) return;
    const TBookmark b = ds->GetBookmark();
    auto& list = EditState().selected;
    // Frees and removes the first matching bookmark.
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (ds->CompareBookmarks(*it, b) == 0) {
            ds->FreeBookmark(*it);
            list.erase(it);
            break;
        }
    }
    InvalidateRow(Row());
}

void TpkCustomDBGrid::UnselectAll() {
    TDataSet* ds = DataSet();
    auto& list = EditState().selected;
    for (TBookmark& b : list)
        if (ds) ds->FreeBookmark(b);
    list.clear();
    Invalidate();
}

void TpkCustomDBGrid::MultiSelectClick(TShiftState shift, int) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    TpkGridEditState& e = EditState();
    const bool ctrl = shift.Contains(ssCtrl), shiftKey = shift.Contains(ssShift);
    const bool shiftSelect = e.multiSelect.Contains(msoShiftSelect);
    const bool autoUnselect = e.multiSelect.Contains(msoAutoUnselect);
    // Shift range selection is used only when an earlier click set an anchor.
    if (shiftSelect && shiftKey && !e.anchor.empty()) {
        // Every record from the anchor to the clicked one; those selected there before are unselected first. The
        // walk comes back by as many steps as it went, so the clicked row stays where it was on screen.
        TDisabledControlsScope disabled(*ds);
        // Moves one record at a time in dir until the anchor is found or the data set's end is
        // reached, then moves back the same number of steps. With the click on record 5 and the
        // anchor on record 2, walk(-1) steps 5, 4, 3, 2, finds the anchor, moves back by 3 and
        // selects four records.
        auto walk = [&](int dir, bool select) {
            int steps = 0;
            bool found = false;
            for (;;) {
                if (select) {
                    if (IsSelectedRecord()) UnselectRecord();
                    SelectRecord();
                }
                if (ds->CompareBookmarks(ds->GetBookmark(), e.anchor) == 0) {
                    found = true;
                    break;
                }
                if (ds->MoveBy(dir) == 0) break;
                ++steps;
            }
            ds->MoveBy(-dir * steps);
            return found;
        };
        // Searches upward first, then downward. If the anchor is gone in both directions, only the
        // clicked record is selected.
        const int dir = walk(-1, false) ? -1 : walk(1, false) ? 1 : 0;
        if (dir != 0) walk(dir, true);
        else SelectRecord();
        Invalidate();
        return;
    }
    // The anchor moves to the clicked record on Ctrl or Shift clicks, and on plain clicks when
    // auto-unselect is set.
    if (shiftSelect && (ctrl || shiftKey || autoUnselect)) e.anchor = ds->GetBookmark();
    if (ctrl || shiftKey) {
        if (IsSelectedRecord()) UnselectRecord(); else SelectRecord();
    } else if (autoUnselect) {
        UnselectAll();
        SelectRecord();
    }
}

}  // namespace velmora
