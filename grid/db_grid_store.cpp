// The grid's layout store: one section of key/value lines, key the field name, value width, delimiter, title,
// delimiter, read-only flag; kept in an INI file or under a configuration key.
#include <filesystem>
#include <optional>

#include "framework/window/dialogs.h"
#include "framework/window/forms.h"
#include "grid/db_grid.h"
#include "grid/pk_intl.h"
#include "framework/data/strings.h"
#include "grid/grid_layout_store.h"
#include "grid/grid_tokens.h"

namespace velmora {

namespace {

void Warn(const std::string& text) { MessageDlg(text, mtWarning, TMsgDlgButtons{mbOK}); }

std::string DirectoryOf(const std::string& file) {
    return std::filesystem::path(file).parent_path().string();
}

// A bare file name has no directory part and never counts as missing; the error code keeps
// is_directory from throwing, so a path that cannot be examined counts as missing.
bool DirectoryMissing(const std::string& file) {
    std::string dir = DirectoryOf(file);
    std::error_code ec;
    return !dir.empty() && !std::filesystem::is_directory(dir, ec);
}

// A key path the configuration store accepts: relative and without parent steps.
bool UsableKeyPath(const std::string& path) {
    return !path.empty() && path[0] != '/' && path.find("..") == std::string::npos;
}

}  // namespace

// The base name is cut at its first dot, so a program file sales.v2 gives sales.ini; with no
// application name, the running executable's link under /proc supplies it.
std::string DefaultGridIniFileName() {
    // A connected TpkIntl with a base name decides; otherwise the name follows the program file.
    if (const TpkIntl* intl = pkIntl(); intl && !intl->IniFileName.empty()) return intl->IniFileName;
    std::string exe = Application ? Application->ExeName() : std::string();
    std::error_code ec;
    if (exe.empty()) exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::string name = std::filesystem::path(exe).filename().string();
    size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    return name + ".ini";
}

// With SaveToRegistry the file name is the key path and has no default, so an empty FileName
// yields an empty name: LoadLayout warns about it and SaveLayout skips.
std::string TpkIniAttributes::EffectiveFileName() const {
    if (!FileName.empty()) return FileName;
    return SaveToRegistry ? std::string() : DefaultGridIniFileName();
}

// Without a SectionName the section is the form name followed by the owner's name; for example,
// MainForm and Grid1 give MainFormGrid1.
std::string TpkIniAttributes::EffectiveSectionName() const {
    if (!SectionName.empty()) return SectionName;
    return FormName + (owner_ ? owner_->Name() : std::string());
}

TpkDBGrid::TpkDBGrid(TComponent* owner) : TpkCustomDBGrid(owner), ini_(this) {
    ini_.Delimiter = ";;";
}

TpkDBGrid::~TpkDBGrid() {
    // Whichever of this save and the teardown save in LinkActive runs first does the writing;
    // saved_ turns the other into a no-op.
    MarkDestroying();
    try {
        SaveLayout();
    } catch (...) {
        // A store that cannot be written loses the layout, not the program.
    }
}

void TpkDBGrid::SetParent(TWinControl* parent) {
    TpkCustomDBGrid::SetParent(parent);
    // Outside streaming, the layout loads when the grid is first parented; while loading, Loaded
    // does this once the properties are read.
    if (parent && !Loading() && ini_.Enabled && !layoutLoaded_) LoadLayout();
}

void TpkDBGrid::Loaded() {
    // FormName is set before the base Loaded and the load below because it forms the default
    // section name.
    if (Owner()) ini_.FormName = Owner()->Name();
    TpkCustomDBGrid::Loaded();
    if (Parent() && ini_.Enabled && !layoutLoaded_) LoadLayout();
}

void TpkDBGrid::LinkActive(bool active) {
    // The save runs before the base class drops the link, because it reads widths and labels
    // through DataSet and the columns.
    if (!active && Destroying()) {
        try {
            SaveLayout();
        } catch (...) {
            // As in the destructor.
        }
    }
    TpkCustomDBGrid::LinkActive(active);
    TDataSet* ds = DataSet();
    if (active && ds) {
        bool calculated = false;
        for (int i = 0; i < ds->FieldCount(); ++i) calculated = calculated || ds->Fields()[i].Calculated();
        if (Selected().Count() > 0 && !calculated) ApplyColumnList();
    }
}

void TpkDBGrid::LoadLayout() {
    // The grid is marked loaded before any check, so a warning or failure here is not repeated by
    // the next SetParent or Loaded.
    layoutLoaded_ = true;
    const std::string file = ini_.EffectiveFileName();
    if (ini_.SaveToRegistry && file.empty()) {
        Warn("FileName required when saving to registry");
        return;
    }
    if (ini_.Delimiter.empty()) {
        Warn("Key delimiter required");
        return;
    }
    if (!ini_.SaveToRegistry && !file.empty() && DirectoryMissing(file)) {
        Warn("Directory does not exist");
        return;
    }
    if (ini_.SaveToRegistry && !UsableKeyPath(file)) return;
    // The designed list is kept to fall back on when the stored section is malformed and to supply
    // the fields the stored one lacks.
    TStringList designed;
    designed.Assign(Selected());
    TpkGridLayoutStore store(file, ini_.SaveToRegistry);
    auto pairs = store.Pairs(ini_.EffectiveSectionName());
    // An absent or empty section leaves the designed columns as they are.
    if (pairs.empty()) return;
    TStringList loaded;
    for (const auto& [key, value] : pairs) {
        std::optional<std::string> entry = TpkGridLayoutStore::EntryOf(key, value, ini_.Delimiter);
        // One value without the delimiter rejects the whole stored layout; the designed list comes
        // back, except with UseTFields, where Selected stays empty.
        if (!entry) {
            Warn("Key Delimiter Not Found");
            Selected().Clear();
            if (!UseTFields()) Selected().Assign(designed);
            LayoutChanged();
            return;
        }
        loaded.Add(*entry);
    }
    // Designed fields the stored layout lacks are appended after the stored ones, matched by name
    // ignoring case.
    if (ini_.CheckNewFields) {
        for (int i = 0; i < designed.Count(); ++i) {
            std::string name = TSelectedEntry::Parse(designed[i]).field;
            bool found = false;
            for (int j = 0; j < loaded.Count() && !found; ++j)
                found = SameText(TSelectedEntry::Parse(loaded[j]).field, name);
            if (!found) loaded.Add(designed[i]);
        }
    }
    Selected().Assign(loaded);
    ApplyColumnList();
}

void TpkDBGrid::SaveLayout() {
    if (saved_ || !ini_.Enabled || ComponentState().Contains(csDesigning)) return;
    // The flag is set before the checks, so a save that gives up is not retried on the other path.
    saved_ = true;
    const std::string file = ini_.EffectiveFileName();
    if (ini_.SaveToRegistry && (file.empty() || !UsableKeyPath(file))) return;
    if (!ini_.SaveToRegistry && DirectoryMissing(file)) return;
    const std::string& d = ini_.Delimiter;
    if (d.empty()) {
        Warn("Key delimiter required");
        return;
    }
    const std::string section = ini_.EffectiveSectionName();
    std::vector<std::pair<std::string, std::string>> lines;
    if (!UseTFields()) {
        for (int i = 0; i < Selected().Count(); ++i) {
            TSelectedEntry e = TSelectedEntry::Parse(Selected()[i]);
            TField* f = DataSet() ? DataSet()->FindField(e.field) : nullptr;
            // A malformed entry is stored repaired: the field's own width and label fill the gaps.
            int width = e.width ? *e.width : f ? f->DisplayWidth() : 10;
            std::string title = e.title ? *e.title : f ? f->DisplayLabel() : e.field;
            const std::string readOnly = e.readOnly ? *e.readOnly : "F";
            lines.emplace_back(e.field, TpkGridLayoutStore::StoredValue(width, title, readOnly, d));
        }
    } else {
        for (int i = 0; i < ColumnCount(); ++i) {
            TField* f = ColumnField(i);
            if (!f) continue;
            bool ro = f->ReadOnly() || Columns(i).ReadOnly();
            lines.emplace_back(f->FieldName(), TpkGridLayoutStore::StoredValue(f->DisplayWidth(), f->DisplayLabel(),
                                                                               ro ? "T" : "F", d));
        }
    }
    TpkGridLayoutStore store(file, ini_.SaveToRegistry);
    if (!store.IniFolderReady()) return;
    // The section is cleared only when there is something to write, so a grid with no columns
    // keeps the last stored layout.
    if (!lines.empty()) store.Erase(section);
    for (const auto& [key, value] : lines) store.Write(section, key, value);
}

}  // namespace velmora
