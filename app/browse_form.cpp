#include "app/browse_form.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/velmora_icon.h"
#include "engine/storage/code_pages.h"
#include "engine/storage/os_services.h"
#include "framework/data/date_time.h"

using namespace velmora;

namespace {

// The layout, in pixels: a margin, the filter row at the top, the navigator and the status line at the bottom.
constexpr int kMargin = 8;
constexpr int kRowHeight = 23;
constexpr int kFilterLabelWidth = 36;
constexpr int kOrderLabelWidth = 38, kOrderBoxWidth = 180;
const char kPhysicalOrder[] = "(physical order)";
constexpr int kNavigatorHeight = 25;
constexpr int kStatusHeight = 17;
constexpr int kDefaultWidth = 720, kDefaultHeight = 480;
constexpr int kMinimumWidth = 320, kMinimumHeight = 200;
// Column widths in characters: a field's size, at least its name, at most what leaves room for others.
constexpr int kWidestColumn = 40;
constexpr int kMemoColumn = 10;

// The ten buttons of a navigator that moves and edits (no dialog buttons).
TpkNavButtonStyles EditingButtons() {
    TpkNavButtonStyles styles;
    for (TpkNavButtonStyle s : {nbsFirst, nbsPrior, nbsNext, nbsLast, nbsInsert, nbsDelete, nbsEdit, nbsPost,
                                nbsCancel, nbsRefresh})
        styles.Include(s);
    return styles;
}

// length: the field's width in the table.
int ColumnWidth(const TField& field, int length) {
    const int name = static_cast<int>(field.FieldName().size());
    int width = length;
    switch (field.DataType()) {
        case ftDate: width = 10; break;
        case ftDateTime: width = 19; break;
        case ftMemo:
        case ftBlob: width = kMemoColumn; break;
        default: break;
    }
    return std::clamp(std::max(width, name + 1), 1, kWidestColumn);
}

// A character of the table's text as a picture's literal (picture characters escaped).
std::string Literal(char c) {
    return std::string("#?&@!;*[]{},").find(c) == std::string::npos ? std::string(1, c) : std::string{';', c};
}

// The input picture of a number column: an optional minus, then at least one digit and at most the places the
// width leaves, then with decimals an optional point and up to that many digits.
std::string NumberPicture(int integerDigits, int decimals) {
    std::string optionalDigits;
    for (int i = 1; i < integerDigits; ++i) optionalDigits += "[#]";
    std::string picture = "[-]#" + optionalDigits;
    if (decimals > 0) {
        picture += "[" + Literal(FormatSettings().decimalSeparator);
        for (int i = 0; i < decimals; ++i) picture += "[#]";
        picture += "]";
    }
    return picture;
}

// The input picture of a date column in the order of the short date format: "d" and "M" take one or two digits,
// "dd", "MM" and "yy" two, "yyyy" four; the separators are literals.
std::string DatePicture() {
    const std::string& format = FormatSettings().shortDateFormat;
    std::string picture;
    for (size_t i = 0; i < format.size();) {
        const char c = format[i];
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        if (c == 'd' || c == 'M' || c == 'y') {
            picture += c == 'y' ? std::string(run >= 4 ? 4 : 2, '#') : run >= 2 ? "##" : "#[#]";
        } else {
            for (size_t k = 0; k < run; ++k) picture += Literal(c == '/' ? FormatSettings().dateSeparator : c);
        }
        i += run;
    }
    return picture;
}

}  // namespace

std::string StructuralIndexOf(const std::string& table) {
    // Byte 28 of the header: bit 0 says the table has a structural index.
    std::ifstream in(table, std::ios::binary);
    char header[32];
    if (!in.read(header, sizeof header) || (header[28] & 1) == 0) return {};
    const std::string extension = std::filesystem::path(table).extension().string();
    const std::string base = table.substr(0, table.size() - extension.size());
    const bool lower = !extension.empty() && std::islower(static_cast<unsigned char>(extension.back()));
    for (const char* candidate : {".CDX", ".MDX"}) {
        const std::string name = base + (lower ? os::LowerCase(candidate) : std::string(candidate));
        // The engine's names resolve against the disk ignoring case.
        if (os::FileExists(name)) return name;
    }
    return {};
}

TBrowseForm::TBrowseForm(TComponent* owner, const TBrowseSettings& settings) : TForm(owner) {
    SetName("BrowseForm");
    SetColor(clBtnFace);
    Font().SetName("MS Sans Serif");
    Font().SetHeight(-11);
    SetBounds(0, 0, kDefaultWidth, kDefaultHeight);
    SetPosition(poScreenCenter);
    SetMinimumSize(kMinimumWidth, kMinimumHeight);
    SetIconSvg(VelmoraIconSvg());
    if (Application) {
        previousExceptionDisplay_ = Application->OnException;
        Application->OnException = [this](TComponent&, const std::exception& e) { ShowError(e.what()); };
    }
    BuildControls();
    OpenTable(settings);
    SetCaption(WindowText(std::filesystem::path(settings.table).filename().string()) +
               (readOnly_ ? " (read-only)" : ""));
    SetActiveControl(grid_);
    Resize();
}

TBrowseForm::~TBrowseForm() {
    MarkDestroying();
    if (Application) Application->OnException = previousExceptionDisplay_;
    source_.OnDataChange = nullptr;
    source_.OnStateChange = nullptr;
    if (grid_) grid_->SetDataSource(nullptr);
    if (navigator_) navigator_->SetDataSource(nullptr);
    source_.SetDataSet(nullptr);
    try {
        // An edit still open is dropped, as closing the window without posting means.
        if (table_.Active() && (table_.State() == dsEdit || table_.State() == dsInsert)) table_.Cancel();
        table_.Close();
    } catch (...) {
        // Closing writes nothing that an open edit did not already; a failure leaves nothing to save.
    }
}

void TBrowseForm::BuildControls() {
    filterLabel_ = new TLabel(this);
    filterLabel_->SetName("FilterLabel");
    filterLabel_->SetCaption("Filter:");
    filterLabel_->SetParent(this);

    filterBox_ = new TCustomEdit(this);
    filterBox_->SetName("FilterBox");
    filterBox_->SetParent(this);
    filterBox_->OnKeyPress = [this](TComponent&, char& key) {
        if (key != '\r' || !filterBox_) return;
        key = 0;
        ApplyFilter(filterBox_->Text());
    };

    orderLabel_ = new TLabel(this);
    orderLabel_->SetName("OrderLabel");
    orderLabel_->SetCaption("Order:");
    orderLabel_->SetParent(this);
    orderBox_ = new TComboBox(this);
    orderBox_->SetName("OrderBox");
    orderBox_->SetParent(this);
    orderBox_->OnChange = [this](TComponent&) {
        if (!orderBox_) return;
        const int i = orderBox_->ItemIndex();
        SelectOrder(i <= 0 ? std::string() : orderBox_->Item(i));
    };

    grid_ = new TpkDBGrid(this);
    grid_->SetName("BrowseGrid");
    grid_->SetParent(this);
    grid_->SetUseTFields(false);
    grid_->SetTitleColor(clBtnFace);
    grid_->SetKeyOptions(TpkDBGridKeyOptions{dgAllowDelete, dgAllowInsert});
    // Dates are typed through the date picture (BuildColumns): a blank date, common in these tables, is no value
    // a picker can show or keep.
    TpkEditControlOptions controls = grid_->EditControlOptions();
    controls.Include(ecoDisableDateTimePicker);
    grid_->SetEditControlOptions(controls);
    grid_->OnKeyDown = [this](TComponent&, TKey& key, TShiftState shift) {
        if (!shift.Contains(ssCtrl)) return;
        if (key == 'R') {
            key = 0;
            RecallCurrent();
        } else if (key == 'D') {
            key = 0;
            SetShowDeleted(!ShowDeleted());
        }
    };
    grid_->OnMouseDown = [this](TComponent&, TMouseButton button, TShiftState, int x, int y) {
        if (button == mbRight && grid_ && recordMenu_) recordMenu_->Popup(grid_->ClientToScreen(TPoint{x, y}));
    };
    BuildRecordMenu();

    navigator_ = new TpkDBNavigator(this);
    navigator_->SetName("BrowseNavigator");
    navigator_->SetParent(this);
    navigator_->SetVisibleButtons(EditingButtons());
    navigator_->SetOptions(TpkNavOptions{noConfirmDelete});

    statusLine_ = new TLabel(this);
    statusLine_->SetName("StatusLine");
    statusLine_->SetParent(this);
}

void TBrowseForm::BuildRecordMenu() {
    recordMenu_ = new TPopupMenu(this);
    recordMenu_->SetName("RecordMenu");
    showDeletedItem_ = &recordMenu_->Add("Show &deleted records\tCtrl+D", true);
    showDeletedItem_->OnClick = [this](TMenuItem& item) { SetShowDeleted(item.Checked()); };
    recordMenu_->Add("D&elete record\tCtrl+Del").OnClick = [this](TMenuItem&) { DeleteCurrent(); };
    recordMenu_->Add("&Recall record\tCtrl+R").OnClick = [this](TMenuItem&) { RecallCurrent(); };
}

void TBrowseForm::FillOrderBox() {
    std::vector<std::string> orders{kPhysicalOrder};
    if (table_.Active()) {
        table_.UpdateIndexDefs();
        for (int i = 0; i < table_.IndexDefs().Count(); ++i) orders.push_back(table_.IndexDefs()[i].name);
    }
    orderBox_->SetItems(orders);
    int chosen = 0;
    for (size_t i = 1; i < orders.size(); ++i)
        if (SameText(orders[i], table_.IndexName())) chosen = static_cast<int>(i);
    orderBox_->SetItemIndex(chosen);
}

bool TBrowseForm::SelectOrder(const std::string& tag) {
    if (!table_.Active()) return false;
    try {
        table_.CheckBrowseMode();
        table_.SetIndexName(tag);
    } catch (const std::exception& e) {
        FillOrderBox();
        ShowError(e.what());
        return false;
    }
    FillOrderBox();
    error_.clear();
    UpdateStatus();
    return true;
}

void TBrowseForm::OpenTable(const TBrowseSettings& settings) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path = fs::absolute(settings.table, ec);
    const std::string file = (ec ? fs::path(settings.table) : path).string();
    table_.SetDatabaseName((ec ? fs::path(settings.table) : path).parent_path().string());
    table_.SetTableName(fs::path(file).filename().string());
    readOnly_ = settings.readOnly || (os::FileExists(file) && access(file.c_str(), W_OK) != 0);
    try {
        // Said here in the name as given: the engine's own message names the file as its folder alias resolves it.
        // (A name without extension is the engine's NAME.DBF.)
        const bool bare = fs::path(file).extension().empty();
        if (!os::FileExists(file) && !(bare && os::FileExists(file + ".DBF")))
            throw std::runtime_error("there is no such file");
        TStringList indexes;
        for (const std::string& name : settings.indexFiles) {
            // A name with a folder is taken from the current folder, as the command line means it.
            const fs::path index(name);
            indexes.Add(index.has_parent_path() ? fs::absolute(index, ec).string() : name);
        }
        const std::string structural = StructuralIndexOf(bare && !os::FileExists(file) ? file + ".DBF" : file);
        if (!structural.empty()) indexes.Add(structural);
        table_.SetIndexFiles(indexes);
        table_.SetIndexName(settings.tag);
        table_.SetEncryptionKey(settings.password);
        table_.SetTableCodePage(settings.codePage);
        table_.SetLockProtocol(settings.lock);
        table_.SetReadOnly(readOnly_);
        table_.Open();
        // A file the engine could only open for reading is read-only too.
        readOnly_ = readOnly_ || table_.ReadOnly();
        ShowTextInTablePage();
    } catch (const std::exception& e) {
        openError_ = "Cannot open " + settings.table + ": " + e.what();
        try {
            table_.Close();
        } catch (...) {
            // Nothing was opened that could be written.
        }
    }
    source_.SetDataSet(&table_);
    source_.SetAutoEdit(!readOnly_);
    source_.OnDataChange = [this](TDataSource&, TField* field) {
        if (field) return;  // a field's change while editing is not a record change
        error_.clear();
        UpdateStatus();
    };
    source_.OnStateChange = [this](TDataSource&) { UpdateStatus(); };
    if (table_.Active()) BuildColumns();
    FillOrderBox();
    grid_->SetReadOnly(readOnly_);
    grid_->SetDataSource(&source_);
    navigator_->SetDataSource(&source_);
    if (readOnly_) {
        // Moving stays; the editing buttons are greyed by the read-only data set.
        navigator_->UpdateButtons(ucActiveChanged);
    }
    if (!openError_.empty()) {
        error_ = openError_;
        UpdateStatus();
    }
    else UpdateStatus();
}

void TBrowseForm::ShowTextInTablePage() {
    // The table's bytes go to the window as they are stored and the window shows them in the table's own page, so
    // that every byte shows as its character and an edit writes back exactly the bytes of that page (a
    // translation to ANSI would show some characters as stand-ins and write the stand-ins back). The page is the
    // one the table's expressions already follow: named here, by the header or a .cpg file, else the default.
    const int page = table_.Handler()->CodePage();
    table_.SetTranslateASCII(false);
    table_.SetTableCodePage(page);
    TWindowTextPage text;
    text.number = page;
    text.unicode = os::UnicodeTable(page);
    if (!text.unicode) {
        // UTF-8 and the pages of two bytes a character convert whole texts.
        text.toUtf8 = [page](std::string_view bytes) { return os::ToUtf8(bytes, page); };
        text.fromUtf8 = [page](std::string_view utf8) { return os::FromUtf8(utf8, page); };
    }
    textPage_ = std::make_unique<TWindowTextPageScope>(std::move(text));
}

std::string TBrowseForm::WindowText(const std::string& utf8) {
    try {
        return Utf8ToAnsi(utf8);
    } catch (const ETextNotInCodePage&) {
        return utf8;  // shown as its bytes: a name the page cannot spell still names the file
    }
}

void TBrowseForm::BuildColumns() {
    TStringList columns;
    for (int i = 0; i < table_.FieldCount(); ++i) {
        TField& field = table_.Fields()[i];
        DBFObject& handler = *table_.Handler();
        const int length = handler.FieldLength(handler.FieldNumber(field.FieldName()));
        columns.Add(field.FieldName() + "\t" + std::to_string(ColumnWidth(field, length)) + "\t" + field.FieldName());
        if (field.DataType() == ftBoolean) grid_->ControlType().Add(field.FieldName() + ";CheckBox;True;False");
        // Number and date columns take only what fits them: a letter typed there is refused at once.
        std::string picture;
        const int n = handler.FieldNumber(field.FieldName());
        const char type = handler.FieldType(n);
        if (type == 'N' || type == 'F') {
            const int decimals = handler.FieldDecimals(n);
            picture = NumberPicture(std::max(1, length - (decimals > 0 ? decimals + 1 : 0)), decimals);
        } else if (type == 'I') {
            picture = NumberPicture(10, 0);
        } else if (field.DataType() == ftDate) {
            picture = DatePicture();
        }
        if (!picture.empty()) grid_->PictureMasks().Add(field.FieldName() + "\t" + picture);
    }
    grid_->SetSelected(columns);
}

bool TBrowseForm::ApplyFilter(const std::string& expression) {
    if (!table_.Active()) return false;
    try {
        table_.CheckBrowseMode();
        table_.SetFiltered(false);
        table_.SetFilterText(expression);
        if (!expression.empty()) table_.SetFiltered(true);
    } catch (const std::exception& e) {
        try {
            table_.SetFiltered(false);
            table_.SetFilterText("");
        } catch (...) {
            // Dropping a filter reads no expression; the error shown below is the one that matters.
        }
        ShowError("Filter: " + std::string(e.what()));
        return false;
    }
    error_.clear();
    UpdateStatus();
    return true;
}

void TBrowseForm::SetShowDeleted(bool show) {
    if (showDeletedItem_) showDeletedItem_->SetChecked(show);
    try {
        if (table_.Active()) table_.CheckBrowseMode();
        table_.SetUseDeleted(show);
        if (table_.Active()) table_.Refresh();
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    UpdateStatus();
}

bool TBrowseForm::Attempt(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
    return true;
}

void TBrowseForm::DeleteCurrent() {
    if (!table_.Active() || readOnly_ || table_.IsEmpty()) return;
    Attempt([this] { table_.Delete(); });
}

void TBrowseForm::RecallCurrent() {
    if (!table_.Active() || readOnly_ || table_.IsEmpty()) return;
    Attempt([this] { table_.Recall(); });
}

bool TBrowseForm::PostEdit() { return table_.Active() && Attempt([this] { table_.Post(); }); }

std::string TBrowseForm::StatusText() {
    if (!table_.Active()) return openError_;
    std::string text;
    const int count = table_.RecordCount();
    if (table_.State() == dsInsert) {
        text = "New record";
    } else if (table_.IsEmpty()) {
        text = "No records";
    } else {
        text = "Record " + std::to_string(table_.RecNo()) + " of " + std::to_string(count);
        TRecordBuffer active = table_.ActiveBuffer();
        if (active && active[0] == '*') text += ", deleted";
    }
    if (table_.State() == dsEdit) text += ", editing";
    text += table_.IndexName().empty() ? "; physical order" : "; order " + table_.IndexName();
    if (table_.Filtered() && !table_.Filter().empty()) text += "; filter " + table_.Filter();
    if (readOnly_) text += "; read-only";
    return text;
}

void TBrowseForm::ShowError(const std::string& text) {
    error_ = text;
    if (OnError) OnError(text);
    if (!statusLine_) return;
    statusLine_->Font().SetColor(clMaroon);
    statusLine_->SetCaption(text);
}

void TBrowseForm::UpdateStatus() {
    if (!statusLine_) return;
    if (!error_.empty()) {
        statusLine_->Font().SetColor(clMaroon);
        statusLine_->SetCaption(error_);
        return;
    }
    statusLine_->Font().SetColor(clWindowText);
    try {
        statusLine_->SetCaption(StatusText());
    } catch (const std::exception& e) {
        statusLine_->SetCaption(e.what());
    }
}

void TBrowseForm::Resize() {
    TForm::Resize();
    const int w = std::max(1, ClientWidth() - 2 * kMargin);
    const int h = ClientHeight();
    if (filterLabel_) filterLabel_->SetBounds(kMargin, kMargin, kFilterLabelWidth, kRowHeight);
    const int orderLeft = kMargin + std::max(kFilterLabelWidth + 40, w - kOrderBoxWidth - kOrderLabelWidth);
    if (filterBox_)
        filterBox_->SetBounds(kMargin + kFilterLabelWidth, kMargin,
                              std::max(1, orderLeft - kMargin / 2 - kMargin - kFilterLabelWidth), kRowHeight);
    if (orderLabel_) orderLabel_->SetBounds(orderLeft + kMargin / 2, kMargin, kOrderLabelWidth, kRowHeight);
    if (orderBox_) orderBox_->SetBounds(orderLeft + kOrderLabelWidth, kMargin, kOrderBoxWidth, kRowHeight);
    const int gridTop = kMargin + kRowHeight + kMargin / 2;
    const int navigatorTop = h - kMargin - kStatusHeight - kNavigatorHeight - kMargin / 2;
    if (grid_) grid_->SetBounds(kMargin, gridTop, w, std::max(1, navigatorTop - kMargin / 2 - gridTop));
    if (navigator_) {
        navigator_->SetLeft(kMargin);
        navigator_->SetTop(navigatorTop);
    }
    if (statusLine_) statusLine_->SetBounds(kMargin, h - kMargin - kStatusHeight, w, kStatusHeight);
}

void TBrowseForm::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == grid_) grid_ = nullptr;
    if (component == navigator_) navigator_ = nullptr;
    if (component == filterLabel_) filterLabel_ = nullptr;
    if (component == filterBox_) filterBox_ = nullptr;
    if (component == orderLabel_) orderLabel_ = nullptr;
    if (component == orderBox_) orderBox_ = nullptr;
    if (component == recordMenu_) {
        recordMenu_ = nullptr;
        showDeletedItem_ = nullptr;
    }
    if (component == statusLine_) statusLine_ = nullptr;
}
