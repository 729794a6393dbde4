// TForm1: the main window. Everything it shows is built from its stored description (embedded in the program);
// its own logic is two handlers: on creation it opens Table1, and on every data change of DataSource1 it copies
// the current record's EXENAME into the launcher button's ExeFile.
//
// Beyond the description, what a desktop user expects: Enter on a row and a double-click on a row launch as the
// button does; a click while the program of the click before is still starting is ignored; the outcome of a
// launch shows in a status line under the buttons (never a box in the way); the grid grows with the window, the
// buttons and the status line stay under it, and a minimum size keeps them all visible; the window has the
// program's icon.
#pragma once

#include <string>

#include "app/data_components.h"
#include "app/run_button.h"
#include "framework/window/forms.h"
#include "framework/window/std_ctrls.h"
#include "grid/db_grid.h"
#include "grid/pk_db_navigator.h"

class TForm1 : public velmora::TForm {
public:
    explicit TForm1(velmora::TComponent* owner);
    // Takes the handler off the data source and closes the table while every component is still there.
    ~TForm1() override;

    // Reads the embedded main window description, then finds the published components by name.
    void ReadDescription() override;

    // The published components (nullptr until the description is read, and once a component goes).
    velmora::TOrdaneDataSet* Table1 = nullptr;
    velmora::TDataSource* DataSource1 = nullptr;
    velmora::TpkDBGrid* pkDBGrid1 = nullptr;
    velmora::TpkDBNavigator* pkDBNavigator1 = nullptr;
    velmora::TpkNavButton* pkDBNavigator1Prior = nullptr;
    velmora::TpkNavButton* pkDBNavigator1Next = nullptr;
    TQmRunButton* QmRunButton1 = nullptr;
    velmora::TStringField* Table1TITLE = nullptr;
    velmora::TStringField* Table1EXENAME = nullptr;
    // The status line under the buttons (not part of the description).
    velmora::TLabel* StatusLine = nullptr;

    // Launches the current record's program as the button does, reporting in the status line.
    void LaunchCurrent();
    // How long a click is ignored while the program it started still runs.
    static constexpr int kStartingTimeMs = 1500;

    // The published handlers.
    void FormCreate(velmora::TComponent& sender);
    void DataSource1DataChange(velmora::TComponent& sender, velmora::TField* field);

protected:
    void Notification(velmora::TComponent* component, velmora::TOperation operation) override;
    // Keeps the controls in their places relative to the window's edges.
    void Resize() override;

private:
    // Adds what the description does not hold: status line, hooks for Enter, double-click and launch reports,
    // the icon and the minimum size.
    void AddDesktopBehaviour();
    void ShowLaunchOutcome(const std::string& failure);

    // The component of that name and class, or nullptr.
    template <class C>
    C* Published(const std::string& name) const {
        return dynamic_cast<C*>(FindComponent(name));
    }

    velmora::TComponent* table1Component_ = nullptr;        // the components behind the published objects, so that a
    velmora::TComponent* dataSource1Component_ = nullptr;   // component that goes takes its object's pointer with it
    velmora::TComponent* titleComponent_ = nullptr;
    velmora::TComponent* exeNameComponent_ = nullptr;
    velmora::TSize designSize_{0, 0};                       // the window's size as designed: the layout's reference
};

// Registers every class the main window description names (the window layer's own are always there).
void RegisterApplicationClasses();
