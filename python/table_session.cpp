/*
 * Implements TableSession over an ordane::ToolTable. Open builds the handler from the options and
 * lists the visible columns. Walks, seeks and single reads all move one cursor and decode fields
 * into Batch cells through the FieldCodec. Every call that may move the cursor or change the view
 * raises a generation counter, which tells ReadBatch when it must go back to its walk's last
 * record. Writes read the record, lock it and read it again before changing it; index creation and
 * pack close and reopen the index files, keeping the order the session had.
 */
#include "python/table_session.h"

#include <stdexcept>

#include "engine/cursor/db_handler.h"
#include "engine/cursor/file_names.h"
#include "engine/cursor/index_formats.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tag.h"
#include "engine/storage/errors.h"
#include "engine/storage/lock_layout.h"
#include "engine/storage/os_services.h"
#include "engine/storage/record_request.h"
#include "tools/ordane/progress.h"
#include "tools/ordane/table_packer.h"
#include "tools/ordane/table_verifier.h"
#include "tools/ordane/tool_table.h"

using namespace velmora;

namespace {

// Releases the record lock taken for a change, on every path.
class RecordLock {
public:
    // Built only after LockRecord succeeded, so the destructor unlocks once even when the change
    // throws.
    explicit RecordLock(DVO_dBHandler& table) : table_(table) {}
    ~RecordLock() { table_.Unlock(); }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    DVO_dBHandler& table_;
};

// The base name of a file (no folder, no extension), which names the one tag of an NDX or NTX file.
std::string BaseName(const std::string& file) {
    // The name after the folder, shortened by the length of what filename::Extension reports for
    // it.
    const std::string name = file.substr(filename::NameStart(file));
    return name.substr(0, name.size() - filename::Extension(name).size());
}

// Puts back the order and deleted-record view of a table that a check changed, on every path.
class ViewRestore {
public:
    // Captures the deleted-record setting when built and the order it is given; the destructor
    // puts both back and turns read-ahead on only when no tag is selected.
    ViewRestore(DVO_dBHandler& table, std::string order)
        : table_(table), order_(std::move(order)), showDeleted_(table.useDeleted) {}
    ~ViewRestore() {
        table_.useDeleted = showDeleted_;
        // A destructor must not throw while the stack unwinds, so any failure here is swallowed.
        try {
            table_.SelectOrder(order_, false);
        } catch (...) {
            // The tag was selected before: selecting it again does not fail; physical order is the fallback.
        }
        table_.SetReadAhead(table_.MasterTag() == nullptr);
    }
    ViewRestore(const ViewRestore&) = delete;
    ViewRestore& operator=(const ViewRestore&) = delete;

private:
    DVO_dBHandler& table_;
    std::string order_;
    bool showDeleted_;
};

}  // namespace

// The table opens at once, so an error from the handler propagates out of the constructor.
TableSession::TableSession(const std::string& path, const Options& options) : path_(path), options_(options) {
    Open();
}

void TableSession::Open() {
    // readOnly and exclusive become the handler's writable and shared flags. A code page of 0
    // keeps the header's page, and codec_ follows whatever page results. columns_ points into the
    // handler's descriptors, so it is rebuilt on each open, which Pack relies on.
    table_ = std::make_unique<ordane::ToolTable>(path_, options_.password, !options_.readOnly, !options_.exclusive);
    if (options_.codePage != 0) table_->SetCodePage(options_.codePage);
    codec_ = FieldCodec(table_->CodePage());
    if (options_.lockProtocol >= 0) table_->SetLockProtocol(static_cast<TdvLokProtocol>(options_.lockProtocol));
    table_->useDeleted = options_.showDeleted;
    columns_.clear();
    for (const TdvFieldDesc& f : table_->Fields())
        if (!IsSystemField(f)) columns_.push_back(&f);
    table_->SetReadAhead(true);  // physical order until a tag is selected
}

TableSession::~TableSession() = default;

// Descriptor names are compared with the upper-cased argument, so "city" finds a field stored as
// "CITY".
int TableSession::Column(const std::string& name) const {
    const std::string wanted = os::UpperCase(name);
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->name == wanted) return static_cast<int>(i);
    return -1;
}

int32_t TableSession::RecordCount() const { return table_->RecordCount(); }
uint8_t TableSession::Version() const { return table_->Version(); }
bool TableSession::ShowDeleted() const { return table_->useDeleted; }

// The generation moves so that an open walk repositions before its next batch.
void TableSession::SetShowDeleted(bool show) {
    ++generation_;
    table_->useDeleted = show;
}

// The format is checked by extension before anything is opened, so an unsupported file is refused
// with its extension named.
void TableSession::OpenIndex(const std::string& file) {
    ++generation_;
    std::string extension = filename::Extension(file);
    if (extension.empty()) extension = TdvIndexFormats::DefaultExtension();
    if (!TdvIndexFormats::Find(extension))
        throw std::invalid_argument("index format not supported: " + os::UpperCase(extension));
    table_->OpenIndexFile(file);
}

std::vector<std::string> TableSession::TagNames() const {
    std::vector<std::string> names;
    // Tags are numbered from 1; numbering stops at the first number with no tag.
    for (int32_t n = 1; DVobjIndexTag* tag = table_->TagByNumber(n); ++n) names.push_back(tag->Name());
    return names;
}

void TableSession::SelectTag(const std::string& tag) {
    ++generation_;
    table_->SelectOrder(tag, false);
    table_->SetReadAhead(table_->MasterTag() == nullptr);
}

std::string TableSession::Tag() const { return table_->MasterTag() ? table_->MasterTag()->Name() : std::string(); }

// An empty name means the selected tag; with none selected, no tag matches and the result is 0.
char TableSession::TagKeyType(const std::string& tag) const {
    const std::string wanted = os::UpperCase(tag);
    for (int32_t n = 1; DVobjIndexTag* t = table_->TagByNumber(n); ++n)
        if (tag.empty() ? t == table_->MasterTag() : os::UpperCase(t->Name()) == wanted) return t->KeyType();
    return 0;
}

// The engine gets the expression in the table's code page, while filter_ keeps the caller's text
// for Filter() and for Pack to apply again.
void TableSession::SetFilter(const std::string& expression) {
    ++generation_;
    if (expression.empty()) {
        table_->SetFilterActive(false);
        filter_.clear();
        return;
    }
    table_->SetFilter(codec_.TableText(expression), false, false);
    table_->SetFilterActive(true);
    filter_ = expression;
}

// Cells are only ever grown and Batch::Clear empties only rows, so cell objects are reused from
// batch to batch. With 3 columns, the second row's cells are 3..5.
void TableSession::DecodeCurrent(Batch& out) {
    out.rows.push_back({table_->CurrentRecord(), table_->IsDeleted()});
    const size_t base = (out.rows.size() - 1) * columns_.size();
    if (out.cells.size() < base + columns_.size()) out.cells.resize(base + columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) codec_.Decode(*table_, *columns_[i], out.cells[base + i]);
}

// A fresh walk starts at the first record of the order. Otherwise, if the generation changed or
// the cursor left walk.last (another walk moved it without raising the generation), the walk goes
// back physically to walk.last and syncs the tag, so that Next follows the order from there.
bool TableSession::ReadBatch(Walk& walk, size_t count, Batch& out) {
    out.Clear();
    if (walk.finished) return false;
    if (!walk.started) {
        walk.started = true;
        table_->GetRecord(recreq::kFirst);
    } else {
        if (walk.generation != generation_ || table_->CurrentRecord() != walk.last) {
            // Something else moved the cursor since: back to the walk's last record, in the order's place.
            table_->DVO_dBaseFld::GetRecord(walk.last);
            if (DVobjIndexTag* tag = table_->MasterTag()) tag->SyncToRecord(walk.last);
        }
        table_->GetRecord(recreq::kNext);
    }
    while (!table_->Eof()) {
        DecodeCurrent(out);
        if (out.rows.size() == count) break;
        table_->GetRecord(recreq::kNext);
    }
    // A finished walk returns false at once on later calls, without touching the cursor.
    if (table_->Eof()) walk.finished = true;
    if (!out.rows.empty()) walk.last = out.rows.back().recno;
    walk.generation = generation_;
    return !out.rows.empty();
}

// Record 0 or RecordCount()+1 is refused with "record 0 is outside 1..N".
void TableSession::CheckRecno(int32_t recno) const {
    if (recno < 1 || recno > table_->RecordCount())
        throw std::out_of_range("record " + std::to_string(recno) + " is outside 1.." +
                                std::to_string(table_->RecordCount()));
}

// The base class's GetRecord reads by physical number, past the order, the filter and the deletion
// mark; the generation moves because this read leaves the cursor away from any walk.
void TableSession::ReadRecord(int32_t recno, Batch& out) {
    out.Clear();
    CheckRecno(recno);
    ++generation_;
    table_->DVO_dBaseFld::GetRecord(recno);  // the record itself, whatever the order, filter or deletion mark
    DecodeCurrent(out);
}

// The tag is switched only when named and different from the current one, case ignored. The
// previous order is restored whether the search succeeds or throws. The result is 0 when FindKey
// fails or ends at Eof. exactMatch keeps the value set here after the call.
int32_t TableSession::Seek(const std::string& key, const std::string& tag, bool exact) {
    ++generation_;
    const std::string previous = Tag();
    const bool switchTag = !tag.empty() && os::UpperCase(tag) != os::UpperCase(previous);
    if (switchTag) table_->SelectOrder(tag, false);
    if (!table_->MasterTag()) throw std::invalid_argument("seek needs a tag: name one, or select an order");
    int32_t found = 0;
    try {
        table_->exactMatch = exact;
        if (table_->FindKey(key) && !table_->Eof()) found = table_->CurrentRecord();
    } catch (...) {
        if (switchTag) table_->SelectOrder(previous, false);
        throw;
    }
    if (switchTag) {
        table_->SelectOrder(previous, false);
        table_->SetReadAhead(table_->MasterTag() == nullptr);
    }
    return found;
}

// Values go only into the current record buffer; nothing reaches the file until AppendRecord or
// PutRecord.
void TableSession::Store(const Values& values) {
    for (const auto& [column, value] : values) codec_.Store(*table_, *columns_[static_cast<size_t>(column)], value);
}

// BlankRecord empties the buffer first, so fields not named stay blank; the new record is the
// last, so its number is the count after appending.
int32_t TableSession::Append(const Values& values) {
    ++generation_;
    table_->BlankRecord();
    Store(values);
    table_->AppendRecord();
    return table_->RecordCount();
}

// The first read puts the handler on recno for LockRecord. The second, under the lock, picks up
// anything another process wrote in between. A failed lock throws before RecordLock exists, so
// nothing is unlocked that was not locked.
template <typename Change>
void TableSession::ChangeLocked(int32_t recno, Change change) {
    CheckRecno(recno);
    ++generation_;
    table_->DVO_dBaseFld::GetRecord(recno);
    if (!table_->LockRecord())
        throw EOrdaneError(FormatErrorMessage(errcode::kLockViolation, subcode::kNone,
                                              table_->Name() + " record " + std::to_string(recno)),
                           errcode::kLockViolation, subcode::kNone);
    RecordLock unlock(*table_);
    table_->DVO_dBaseFld::GetRecord(recno);  // the record as it is now, under the lock
    change();
}

// Fields not named keep what the read under the lock brought.
void TableSession::Replace(int32_t recno, const Values& values) {
    ChangeLocked(recno, [&] {
        Store(values);
        table_->PutRecord(recno);
    });
}

void TableSession::SetDeleted(int32_t recno, bool deleted) {
    ChangeLocked(recno, [&] {
        if (deleted) table_->DeleteRecord();
        else table_->UndeleteRecord();
    });
}

// Every check runs before anything is closed, so a refused request leaves the session as it was.
// The tag defaults to the file's base name, and a format of one tag needs exactly that name, case
// ignored.
void TableSession::CreateIndex(const std::string& file, const std::string& tag, const std::string& key,
                               const std::string& condition, bool unique, bool descending) {
    ++generation_;
    std::string extension = filename::Extension(file);
    if (extension.empty()) extension = TdvIndexFormats::DefaultExtension();
    const TdvIndexCreator create = TdvIndexFormats::FindCreator(extension);
    if (!create) throw std::invalid_argument("index files of format " + os::UpperCase(extension) + " cannot be built");
    const TdvIndexCapabilities can = TdvIndexFormats::Capabilities(extension);
    if (descending && !can.descending) throw std::invalid_argument("this index format cannot keep descending order");
    if (!condition.empty() && !can.forCondition) throw std::invalid_argument("this index format cannot keep a condition");
    if (unique && !can.unique) throw std::invalid_argument("this index format cannot keep unique keys");
    std::string tagName = tag.empty() ? BaseName(file) : tag;
    if (!can.multipleTags && os::UpperCase(tagName) != os::UpperCase(BaseName(file)))
        throw std::invalid_argument("a file of this format holds one tag, named after the file: " + BaseName(file));

    // The file is built with nothing of it open here, then opened with the others again.
    std::vector<std::string> open;
    // The open index files and the order are noted so they can be put back after the build.
    for (int32_t slot = 1; slot <= DVO_dBHandler::kIndexSlots; ++slot)
        if (const DVobjIndexFile* f = table_->IndexFile(slot)) open.push_back(f->FileName());
    const std::string order = Tag();
    table_->CloseIndexFiles();
    // As given (a created file keeps the case it was given), beside the table when it names no folder.
    std::string given = filename::Extension(file).empty() ? file + extension : file;
    if (filename::NameStart(given) == 0) given = path_.substr(0, filename::NameStart(path_)) + given;
    const std::string full = table_->IndexFileName(given);
    // The file is opened to add a tag only when its format holds several tags and it already
    // exists; otherwise it is created.
    const bool addTag = can.multipleTags && os::FileExists(os::AbsolutePath(given));
    bool ok = false;
    {
        // built is destroyed at the end of this block, closing the new file before the others
        // reopen.
        std::unique_ptr<DVobjIndexFile> built;
        if (addTag) {
            built = TdvIndexFormats::Find(extension)(table_->IndexOwner(), false, table_->IsShared(), given);
            if (!built || !built->Opened() || built->Failed())
                throw std::runtime_error(built && built->Failed() ? built->FailureText() : "cannot open " + file);
        } else {
            built = create(table_->IndexOwner(), table_->IsShared(), given);
        }
        table_->SetReadAhead(true);
        ok = built->CreateTag(tagName, codec_.TableText(key), unique, !descending, codec_.TableText(condition));
    }
    // The old files reopen before the outcome is checked, so a failed build still leaves them
    // open.
    for (const std::string& name : open) table_->OpenIndexFile(name);
    if (!ok) throw std::invalid_argument("the key \"" + key + "\" cannot be held by this index format");
    // The new file is opened unless it is already among the reopened files (FindIndexFile gives
    // 0).
    if (table_->FindIndexFile(full) == 0) table_->OpenIndexFile(given);
    table_->SelectOrder(order, false);
    table_->SetReadAhead(table_->MasterTag() == nullptr);
}

void TableSession::Flush() { table_->Flush(); }

// Deleted records are shown so the verifier sees every record; ViewRestore puts the view back. A
// report counting 12 problems that lists 10 adds "tag NAME: 2 more problems".
std::vector<std::string> TableSession::Verify() {
    ++generation_;
    ViewRestore restore(*table_, Tag());
    table_->useDeleted = true;
    ordane::TableVerifier verifier(*table_, table_->progress, CodePage());
    std::vector<std::string> problems = verifier.TableProblems();
    for (int32_t n = 1; DVobjIndexTag* tag = table_->TagByNumber(n); ++n) {
        const ordane::TableVerifier::TagReport report = verifier.CheckTag(*tag);
        const std::string lead = "tag " + os::ToUtf8(tag->Name(), CodePage()) + ": ";
        for (const std::string& problem : report.problems) problems.push_back(lead + problem);
        if (report.count > report.problems.size())
            problems.push_back(lead + std::to_string(report.count - report.problems.size()) + " more problems");
    }
    return problems;
}

TableSession::EndFound TableSession::Repair() {
    if (options_.readOnly) throw std::invalid_argument("repair needs the table opened without readonly=True");
    ++generation_;
    const DVO_dBaseDBF::TdvTableEnd end = table_->RepairEnd();
    return {end.records, end.headerCount, end.partialBytes};
}

// If Open throws after the reset, table_ stays null, so Opened() turns false and the session is
// done. The order and filter are applied again through SelectTag and SetFilter, which also move
// the generation so that open walks reposition.
int64_t TableSession::Pack() {
    if (options_.readOnly || !options_.exclusive)
        throw std::invalid_argument("pack needs the table opened with exclusive=True and not read-only");
    ++generation_;
    std::vector<std::string> open;
    for (int32_t slot = 1; slot <= DVO_dBHandler::kIndexSlots; ++slot)
        if (const DVobjIndexFile* f = table_->IndexFile(slot)) open.push_back(f->FileName());
    const std::string order = Tag();
    // A structural index left out would keep the old record numbers; it is rebuilt with the others.
    table_->OpenStructuralIndex();
    const ordane::TablePacker::Counts counts =
        ordane::TablePacker(*table_, table_->progress, options_.password).Run(false);
    // The handler still holds the replaced files: the new set is opened as the session had the old one.
    table_.reset();
    Open();
    for (const std::string& name : open) table_->OpenIndexFile(name);
    if (!order.empty()) SelectTag(order);
    if (!filter_.empty()) SetFilter(std::string(filter_));
    return counts.removed;
}
