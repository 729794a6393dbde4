/*
 * Builds the main window from its embedded description, then ties the named objects of that
 * description to the form's public pointers and adds the desktop behaviour the description lacks.
 * ReadDescription must run before anything else uses those pointers: it registers the classes,
 * reads the description, looks each component up by name and finally calls AddDesktopBehaviour,
 * which records the designed size that Resize lays out from. Any pointer may be null, and
 * Notification clears it when its component is removed, so every handler checks its pointers
 * before use.
 */
#include "app/main_form.h"

#include "app/main_window_description.h"
#include "app/velmora_icon.h"
#include "framework/window/form_reader.h"

using namespace velmora;

TForm1::TForm1(TComponent* owner) : TForm(owner) {
    // The handlers are made known by name in the constructor, so they exist before any description
    // that refers to them is read.
    DefineMethod<void(TComponent&)>("FormCreate", [this](TComponent& sender) { FormCreate(sender); });
    DefineMethod<void(TComponent&, TField*)>("DataSource1DataChange",
                                             [this](TComponent& sender, TField* field) { DataSource1DataChange(sender, field); });
}

TForm1::~TForm1() {
    MarkDestroying();
    // Detached first, so that closing the table below cannot run DataSource1DataChange on a form
    // that is being destroyed.
    if (DataSource1) DataSource1->OnDataChange = nullptr;
    if (Table1) {
        try {
            Table1->Close();
        } catch (...) {
            // Closing a read-only table writes nothing; a failure here leaves nothing to save.
        }
    }
}

void TForm1::ReadDescription() {
    // The reader creates components by class name, so the classes must be registered before
    // ReadComponent.
    RegisterApplicationClasses();
    TFormReader::ReadComponent(*this, MainWindowDescription());
    // Published yields nullptr for a missing name or a different class, so each pointer set below
    // may stay null.
    auto* table = Published<TOrdaneTableComponent>("Table1");
    auto* source = Published<TDataSourceComponent>("DataSource1");
    auto* title = Published<TStringFieldComponent>("Table1TITLE");
    auto* exeName = Published<TStringFieldComponent>("Table1EXENAME");
    // The components are kept beside their objects because Notification reports components, and
    // only these let it find which object pointer to clear.
    table1Component_ = table;
    dataSource1Component_ = source;
    titleComponent_ = title;
    exeNameComponent_ = exeName;
    Table1 = table ? &table->Object() : nullptr;
    DataSource1 = source ? &source->Object() : nullptr;
    pkDBGrid1 = Published<TpkDBGrid>("pkDBGrid1");
    pkDBNavigator1 = Published<TpkDBNavigator>("pkDBNavigator1");
    pkDBNavigator1Prior = Published<TpkNavButton>("pkDBNavigator1Prior");
    pkDBNavigator1Next = Published<TpkNavButton>("pkDBNavigator1Next");
    QmRunButton1 = Published<TQmRunButton>("QmRunButton1");
    Table1TITLE = title ? &title->Object() : nullptr;
    Table1EXENAME = exeName ? &exeName->Object() : nullptr;
    // Runs last because it reads the window size the description set and hooks the grid and the
    // button found above.
    AddDesktopBehaviour();
}

namespace {

// The designed places (Left, Top, Width, Height) the layout starts from.
constexpr TRect kGridPlace{16, 16, 385, 385};
constexpr int kButtonsTop = 392;
constexpr int kStatusTop = 420, kStatusHeight = 17;
// The smallest window that still shows the buttons whole and a few rows of the grid.
constexpr int kMinimumWidth = 260, kMinimumHeight = 200;

}  // namespace

void TForm1::AddDesktopBehaviour() {
    // Until this is set, designSize_.cx is 0 and Resize does no layout.
    designSize_ = TSize{Width(), Height()};
    // Owned by the form, so its removal arrives through Notification like the described
    // components.
    StatusLine = new TLabel(this);
    StatusLine->SetName("StatusLine");
    StatusLine->SetParent(this);
    StatusLine->SetBounds(kGridPlace.Left, kStatusTop, kGridPlace.Width(), kStatusHeight);
    SetMinimumSize(kMinimumWidth, kMinimumHeight);
    SetIconSvg(VelmoraIconSvg());
    if (QmRunButton1) {
        QmRunButton1->SetStartingTime(kStartingTimeMs);
        QmRunButton1->OnLaunchEnd = [this](TQmRunButton& button, const std::string& failure) {
            // Reports from any button other than the current QmRunButton1 are ignored; once that
            // pointer is cleared, none is shown.
            if (&button == QmRunButton1) ShowLaunchOutcome(failure);
        };
    }
    if (pkDBGrid1) {
        // The grid is read-only: Enter and a double-click on a row have no other use than to launch.
        pkDBGrid1->OnKeyPress = [this](TComponent&, char& key) {
            if (key != '\r') return;
            // Zeroing the key consumes Enter, so the grid does nothing else with it.
            key = 0;
            LaunchCurrent();
        };
        pkDBGrid1->OnMouseDown = [this](TComponent&, TMouseButton button, TShiftState shift, int x, int y) {
            if (button != mbLeft || !shift.Contains(ssDouble) || !pkDBGrid1) return;
            TGridCoord hit = pkDBGrid1->MouseCoord(x, y);
            // Only a cell in a data row counts: with one fixed row, a double-click on the title
            // row (Y 0) or outside the cells (X -1) launches nothing, and neither does one on an
            // inactive or empty table.
            if (hit.X >= 0 && hit.Y >= pkDBGrid1->FixedRows() && pkDBGrid1->DataLink().Active() &&
                pkDBGrid1->DataLink().RecordCount() > 0)
                LaunchCurrent();
        };
    }
}

void TForm1::LaunchCurrent() {
    // The button does the launch and reports through OnLaunchEnd, which reaches ShowLaunchOutcome.
    if (QmRunButton1) QmRunButton1->Click();
}

void TForm1::ShowLaunchOutcome(const std::string& failure) {
    if (!StatusLine || !QmRunButton1) return;
    // The label takes the window's font each time, then only its colour changes: maroon for a
    // failure, the window text colour for a success.
    StatusLine->SetFont(Font());
    StatusLine->Font().SetColor(failure.empty() ? clWindowText : clMaroon);
    StatusLine->SetCaption(failure.empty() ? "Started " + QmRunButton1->ExeFile() + "." : failure);
}

void TForm1::Resize() {
    TForm::Resize();
    if (designSize_.cx == 0) return;
    // Growing the designed window by 100 by 50 gives dw 100 and dh 50: the grid becomes 100 wider
    // and 50 taller, the buttons move to a top of 442 and the status line to 470.
    const int dw = Width() - designSize_.cx, dh = Height() - designSize_.cy;
    // std::max keeps each size at least 1 when the window shrinks below the designed size by more
    // than the control's own size.
    if (pkDBGrid1)
        pkDBGrid1->SetBounds(kGridPlace.Left, kGridPlace.Top, std::max(1, kGridPlace.Width() + dw),
                             std::max(1, kGridPlace.Height() + dh));
    for (TControl* c : {static_cast<TControl*>(pkDBNavigator1), static_cast<TControl*>(QmRunButton1)})
        if (c) c->SetTop(kButtonsTop + dh);
    if (StatusLine)
        StatusLine->SetBounds(kGridPlace.Left, kStatusTop + dh, std::max(1, kGridPlace.Width() + dw), kStatusHeight);
}

void TForm1::FormCreate(TComponent&) {
    if (Table1) Table1->Open();
}

void TForm1::DataSource1DataChange(TComponent&, TField*) {
    if (!QmRunButton1) return;
    // A closed table has no current record, so nothing to launch.
    bool current = Table1 && Table1->Active() && Table1EXENAME;
    // An empty ExeFile is set whenever the table is missing or closed, or the field is missing.
    QmRunButton1->SetExeFile(current ? Table1EXENAME->AsString() : std::string());
}

void TForm1::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    // Only removals matter; each check is separate, and for the table, the source and the two
    // fields both the object pointer and its component pointer are cleared.
    if (operation != opRemove) return;
    if (component == table1Component_) {
        Table1 = nullptr;
        table1Component_ = nullptr;
    }
    if (component == dataSource1Component_) {
        DataSource1 = nullptr;
        dataSource1Component_ = nullptr;
    }
    if (component == QmRunButton1) QmRunButton1 = nullptr;
    if (component == StatusLine) StatusLine = nullptr;
    if (component == pkDBGrid1) pkDBGrid1 = nullptr;
    if (component == pkDBNavigator1) pkDBNavigator1 = nullptr;
    if (component == pkDBNavigator1Prior) pkDBNavigator1Prior = nullptr;
    if (component == pkDBNavigator1Next) pkDBNavigator1Next = nullptr;
    if (component == titleComponent_) {
        Table1TITLE = nullptr;
        titleComponent_ = nullptr;
    }
    if (component == exeNameComponent_) {
        Table1EXENAME = nullptr;
        exeNameComponent_ = nullptr;
    }
}

void RegisterApplicationClasses() {
    TFormClasses& classes = TFormClasses::Instance();
    classes.RegisterClass<TForm1>("TForm1", "TForm");
    RegisterDataComponents(classes);
    RegisterRunButton(classes);
}
