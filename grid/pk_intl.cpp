/*
 * Holds the global text-and-settings component and the library's start-up and shutdown.
 * StartComponentLibrary makes the global instance if there is none, starts the navigator glyphs
 * and registers the navigator and grid classes. StopComponentLibrary frees the global instance and
 * stops the glyphs. Instances placed on forms push their values into the global one through
 * Connect, either when Connected is set outside loading or in Loaded.
 */
#include "grid/pk_intl.h"

#include "grid/db_grid.h"

#include "grid/pk_dialog_button.h"
#include "grid/pk_nav_glyphs.h"
#include "grid/pk_nav_register.h"
#include "framework/window/dialogs.h"
#include "framework/window/forms.h"

namespace velmora {

namespace {
TpkIntl* globalIntl = nullptr;
// The framework's text for a value that fails its mask.
const char* const kInvalidMaskInput = "Invalid input value.  Use escape key to abandon changes";
}  // namespace

TpkIntl* pkIntl() { return globalIntl; }

TpkIntl::TpkIntl(TComponent* owner) : TComponent(owner) {}

TpkIntl::~TpkIntl() {
    MarkDestroying();
    // Only the global instance clears the global pointer; a form's instance that goes away leaves
    // it alone.
    if (globalIntl == this) globalIntl = nullptr;
}

void TpkIntl::SetCheckBoxInGridStyle(TpkCheckBoxInGridStyle value) {
    checkBoxInGridStyle_ = value;
    // Only a connected instance other than the global one forwards the value; the global instance
    // and unconnected copies change only themselves.
    if (connected_ && globalIntl && globalIntl != this) globalIntl->checkBoxInGridStyle_ = value;
}

void TpkIntl::SetConnected(bool value) {
    connected_ = value;
    // While loading, Connect waits for Loaded, so it copies the streamed values instead of the
    // defaults.
    if (value && !Loading()) Connect();
}

void TpkIntl::Loaded() {
    TComponent::Loaded();
    if (connected_) Connect();
}

void TpkIntl::Connect() {
    TpkIntl* g = globalIntl;
    // Without a global instance there is nothing to copy into, and copying the global instance
    // onto itself is skipped.
    if (!g || g == this) return;
    g->FilterDialog = FilterDialog;
    g->RichEdit = RichEdit;
    g->SearchDialog = SearchDialog;
    g->MonthCalendar = MonthCalendar;
    g->LocateDialog = LocateDialog;
    g->Navigator = Navigator;
    g->UserMessages = UserMessages;
    g->ADO.UseLocateWhenFindingValue = ADO.UseLocateWhenFindingValue;
    g->OKCancelBitmapped = OKCancelBitmapped;
    g->BtnOKCaption = BtnOKCaption;
    g->BtnCancelCaption = BtnCancelCaption;
    g->checkBoxInGridStyle_ = checkBoxInGridStyle_;
    g->OnValidationErrorUsingMask = OnValidationErrorUsingMask;
    g->DialogFontStyle = DialogFontStyle;
    g->UseLocateMethodForSearch = UseLocateMethodForSearch;
    g->DefaultEpochYear = DefaultEpochYear;
    g->FilterMemoSize = FilterMemoSize;
    // For example, "app" becomes "app.ini", while exactly ".ini" clears the name instead of
    // becoming ".ini.ini".
    g->IniFileName = (IniFileName.empty() || IniFileName == ".ini") ? std::string() : IniFileName + ".ini";
}

void TpkIntl::ValidationErrorUsingMask(TComponent& sender, TField* field) {
    std::string msg = kInvalidMaskInput;
    bool doDefault = true;
    // The handler may rewrite msg; the exception carries whatever text it leaves.
    if (OnValidationErrorUsingMask) OnValidationErrorUsingMask(sender, field, msg, doDefault);
    if (!doDefault) return;
    MessageBeep(MB_OK);
    throw EInvalidOperation(msg);
}

TControl* TpkIntl::CreateDlgButton(TForm& form, TpkDialogButtonKind kind) {
    auto* b = new TpkDialogButton(&form);
    b->SetVisible(false);
    b->SetParent(&form);
    if (OKCancelBitmapped) {
        b->SetKind(kind == dbkOK ? bkOK : kind == dbkCancel ? bkCancel : bkHelp);
        b->SetLayout(blGlyphLeft);
        b->SetMargin(2);
        b->SetNumGlyphs(2);
        b->SetSpacing(-1);
        b->SetParentFont(false);
        b->Font().SetName("MS Sans Serif");
        b->Font().SetHeight(-11);
        b->Font().SetColor(clWindowText);
        b->Font().SetStyle(DialogFontStyle);
    }
    switch (kind) {
        case dbkOK:
            b->SetCaption(BtnOKCaption);
            b->SetModalResult(mrOk);
            break;
        case dbkCancel:
            b->SetCaption(BtnCancelCaption);
            b->SetModalResult(mrCancel);
            b->SetCancel(true);
            break;
        case dbkHelp:
            // A Help button gets no modal result, so a click on it leaves the form open.
            b->SetCaption("Help");
            break;
    }
    return b;
}

void StartComponentLibrary() {
    // Only the first call makes the global instance, which the application object owns.
    if (!globalIntl) globalIntl = new TpkIntl(Application);
    pkNavGlyphsStart();
    RegisterNavigatorClasses();
    RegisterDataGridClasses();
}

void StopComponentLibrary() {
    delete globalIntl;  // clears globalIntl; the application object is told through the owner tree
    globalIntl = nullptr;
    pkNavGlyphsStop();
}

}  // namespace velmora
