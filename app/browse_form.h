// TBrowseForm: any table in the data grid, to read and to edit. The window is titled after the table and holds a
// TpkDBGrid over a TOrdaneDataSet of all the table's fields (titles from the field names, widths from the field
// sizes, logical fields as check boxes, memo fields through the memo dialog), the navigator with its ten editing
// and moving buttons, a filter box taking an xBase expression, and a status line: record n of m, the deleted
// flag and the order, or the last error (a bad filter, a record another program holds locked).
//
// The table's structural index (its own name with .CDX or .MDX, when the header says it has one) is opened with
// the index files named, so that every open index is kept in step by a post. A table that cannot be opened
// leaves the window up, empty, with the reason in the status line (OpenError()).
//
// The table's text goes to the window untranslated, and the window's code page is the table's while the window
// exists (ShowTextInTablePage): text shows in Unicode and an edit writes back that page's own bytes. Number and
// date columns get input pictures (digits, sign and point within the field's width; the short date format).
//
// While the window exists, the application's exception display is its status line: an error of a grid edit or a
// navigator button (a record locked by another program, a refused post) shows there, not in a box in the way.
//
// Keys beyond the grid's own: Ctrl+Delete deletes the current record, Ctrl+R recalls it (a deleted record is
// reachable while deleted records are shown, ShowDeleted), Ctrl+D shows or hides the deleted records; the grid's
// context menu does the same.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/ordane_data_set.h"
#include "framework/data/data_source.h"
#include "framework/window/ansi_text.h"
#include "framework/window/forms.h"
#include "framework/window/menus.h"
#include "framework/window/std_ctrls.h"
#include "grid/db_grid.h"
#include "grid/pk_db_navigator.h"

// What the command line says about the table to browse.
struct TBrowseSettings {
    std::string table;                     // the table file
    std::vector<std::string> indexFiles;   // index files opened with it (names without a folder: beside it)
    std::string tag;                       // the order's tag; empty: physical order
    std::string password;                  // of an encrypted table
    int codePage = 0;                      // the table text's code page; 0: the page the table names
    velmora::TdvLokProtocol lock = velmora::TdvLokProtocol::Default;
    bool readOnly = false;
};

class TBrowseForm : public velmora::TForm {
public:
    TBrowseForm(velmora::TComponent* owner, const TBrowseSettings& settings);
    // Detaches the controls from the data source and closes the table while all of them are still there.
    ~TBrowseForm() override;

    velmora::TOrdaneDataSet& Table() { return table_; }
    velmora::TDataSource& Source() { return source_; }
    velmora::TpkDBGrid* Grid() const { return grid_; }
    velmora::TpkDBNavigator* Navigator() const { return navigator_; }
    velmora::TCustomEdit* FilterBox() const { return filterBox_; }
    // "(physical order)", then every tag of the open index files.
    velmora::TComboBox* OrderBox() const { return orderBox_; }
    // The grid's context menu: "Show deleted records" (a toggle), "Delete record", "Recall record".
    velmora::TPopupMenu* RecordMenu() const { return recordMenu_; }
    velmora::TLabel* StatusLine() const { return statusLine_; }
    // Why the table could not be opened; empty when it is open.
    const std::string& OpenError() const { return openError_; }
    // Whether the table is open for reading only (asked for, or a file this user cannot write).
    bool ReadOnlyMode() const { return readOnly_; }

    // Takes the filter box's expression as the data set's filter (empty: none). A bad expression leaves the
    // records unfiltered and says why in the status line; answers whether the filter was taken.
    bool ApplyFilter(const std::string& expression);
    // Orders the records by the tag (empty: physical order), the current record kept; a failure shows in the
    // status line and the order stays. Answers whether the order was taken.
    bool SelectOrder(const std::string& tag);
    // Shows or hides the deleted records.
    void SetShowDeleted(bool show);
    bool ShowDeleted() const { return table_.UseDeleted(); }
    // Deletes or recalls the current record; a failure shows in the status line.
    void DeleteCurrent();
    void RecallCurrent();
    // Posts the edit; a failure (a record locked elsewhere, a refused value) shows in the status line and the edit
    // stays, so that nothing typed is lost. Answers whether the record was written.
    bool PostEdit();
    // The status line's text for the current record.
    std::string StatusText();
    // Shows a failure in the status line (in the error colour) until the next record change.
    void ShowError(const std::string& text);
    // Told every failure the window shows (the program writes them to standard error when nobody watches).
    std::function<void(const std::string&)> OnError;

protected:
    void Resize() override;
    void Notification(velmora::TComponent* component, velmora::TOperation operation) override;

private:
    void OpenTable(const TBrowseSettings& settings);
    // Takes the open table's text untranslated and makes its code page the window's for the form's lifetime.
    void ShowTextInTablePage();
    // A name in the system's UTF-8 as window text (as it stands when the page cannot spell it).
    static std::string WindowText(const std::string& utf8);
    void BuildControls();
    void BuildColumns();
    void UpdateStatus();
    void FillOrderBox();
    // Runs the step; an error it raises shows in the status line (false).
    bool Attempt(const std::function<void()>& step);
    void BuildRecordMenu();

    velmora::TOrdaneDataSet table_;
    velmora::TDataSource source_;
    velmora::TpkDBGrid* grid_ = nullptr;
    velmora::TpkDBNavigator* navigator_ = nullptr;
    velmora::TLabel* filterLabel_ = nullptr;
    velmora::TCustomEdit* filterBox_ = nullptr;
    velmora::TLabel* orderLabel_ = nullptr;
    velmora::TComboBox* orderBox_ = nullptr;
    velmora::TPopupMenu* recordMenu_ = nullptr;
    velmora::TMenuItem* showDeletedItem_ = nullptr;
    velmora::TLabel* statusLine_ = nullptr;
    std::string openError_;
    std::string error_;  // shown instead of the record's status until the record changes
    bool readOnly_ = false;
    std::function<void(velmora::TComponent&, const std::exception&)> previousExceptionDisplay_;
    std::unique_ptr<velmora::TWindowTextPageScope> textPage_;  // the table's page as the window's, while the table is open
};

// The file name of the table's structural index when its header marks one and the file exists; else empty.
std::string StructuralIndexOf(const std::string& table);
