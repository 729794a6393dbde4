/*
 * Adapts a dBase table handler (DBFObject, built on DVO_dBHandler) to the framework's
 * record-buffer cursor. Each framework buffer holds the raw record bytes, a 0x1A byte, the
 * calculated fields, then an info block: a 4-byte record number, a flag byte and an 11-byte
 * bookmark of the number as right-aligned text. InternalOpen computes these offsets. Most calls
 * point the handler at a framework buffer through TdvRecordBufferScope, run the handler and map
 * its state back into framework results. Text passes between OEM and ANSI pages when Translating
 * is on. InternalEdit locks a record and InternalPost writes pending memos before the record, then
 * unlocks.
 */
#include "engine/cursor/ordane_data_set.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/cursor/blob_stream.h"
#include "engine/cursor/database_aliases.h"
#include "engine/cursor/file_names.h"
#include "engine/storage/code_pages.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"
#include "engine/storage/record_buffer_scope.h"
#include "engine/storage/restore.h"
#include "framework/data/date_time.h"
#include "framework/data/db_error.h"
#include "framework/data/field.h"

namespace velmora {

namespace {

// Eleven bytes: the ten characters "%10d" makes of a record number, plus the terminating zero that
// GetRecord copies in too.
constexpr int kBookmarkSize = 11;
constexpr int kInfoSize = 4 + 1 + kBookmarkSize;  // record number, bookmark flag, bookmark
// Offsets inside the info block at infoPosition_; the record number takes its bytes 0 to 3.
constexpr int kFlagOffset = 4;
constexpr int kBookmarkOffset = 5;

// Messages of the adaptor that the engine's resource table holds.
std::string Resource(int id, std::initializer_list<std::string_view> args = {}) { return FormatResource(id, args); }
constexpr const char* kNotIndexed = "Field '%s' is not indexed and cannot be modified";

// The record number a bookmark holds; 0 when it is no number.
int32_t BookmarkNumber(const char* bookmark) {
    int64_t n = 0;
    bool digits = false;
    // Only the ten text characters are read. Leading blanks are skipped; a blank after a digit, a
    // sign or any other character gives 0. For example, eight blanks then 42 gives 42.
    for (int i = 0; i < kBookmarkSize - 1; ++i) {
        const char c = bookmark[i];
        if (c == ' ' && !digits) continue;
        if (c < '0' || c > '9') return 0;
        digits = true;
        n = n * 10 + (c - '0');
    }
    // All blanks leaves digits false and gives 0. A ten-digit value above INT32_MAX, such as
    // 9999999999, also gives 0, so the int64_t sum never wraps into a wrong record.
    return digits && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
}

int32_t BookmarkNumber(const TBookmark& bookmark) {
    // A bookmark of any other length, the empty one included, reads as 0.
    return bookmark.size() == kBookmarkSize ? BookmarkNumber(bookmark.data()) : 0;
}

std::string StampText(int32_t stamp) {
    int y = 0, m = 0, d = 0;
    // A stamp below 1, or one DecodeDateStamp rejects, is written as eight blanks, which
    // StoredDateStamp reads back as 0.
    if (stamp < 1 || !DecodeDateStamp(stamp, &y, &m, &d)) return std::string(8, ' ');
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
    return text;
}

// The stamp of a stored "yyyymmdd" text; 0 for blanks, "00000000" and anything that is no date.
int32_t StoredDateStamp(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.size() != 8 || text == "00000000") return 0;
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    // This is reached only with eight digits, so stoi cannot throw. The ranges of month and day
    // are left to EncodeDateStamp.
    const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(4, 2)), d = std::stoi(text.substr(6, 2));
    return EncodeDateStamp(y, m, d);
}

int32_t RoundedInteger(long double value, int64_t low, int64_t high, const TField& field) {
    // std::round goes half away from zero: 2.5 becomes 3 and -2.5 becomes -3. A result that is not
    // finite or lies outside [low, high] is reported as InvalidIntegerValue with the unrounded
    // value.
    const long double r = std::round(value);
    if (!std::isfinite(static_cast<double>(r)) || r < static_cast<long double>(low) ||
        r > static_cast<long double>(high))
        DatabaseErrorFmt(dbmsg::InvalidIntegerValue, std::to_string(static_cast<double>(value)), field.DisplayName());
    return static_cast<int32_t>(r);
}

}  // namespace

// --- DBFObject ---------------------------------------------------------------------------------------------------

DBFObject::DBFObject(const std::string& fileName, TOrdaneDataSet* owner, bool shared, bool readWrite,
                     const std::string& password)
    : DVO_dBHandler(fileName, password, readWrite, shared), dataSet_(owner) {}

void DBFObject::StatusUpdate(int32_t stat1, int32_t stat2, int32_t stat3) {
    // A handler made without an owner, as InternalInitFieldDefs makes one, reports its status to
    // nobody.
    if (dataSet_ && dataSet_->OnStatus) dataSet_->OnStatus(stat1, stat2, stat3);
}

bool DBFObject::RecordVisibleHooked() {
    // Filtering by event applies only while the owning set is active, Filtered is on and
    // OnFilterRecord is assigned. Otherwise RecordVisible accepts every record.
    return dataSet_ && dataSet_->Active() && dataSet_->Filtered() && dataSet_->OnFilterRecord;
}

bool DBFObject::RecordVisible() {
    bool accept = true;
    if (RecordVisibleHooked()) {
        // In dsFilter state StateBuffer answers with the handler's own record buffer, so field
        // reads inside the event see the record under test.
        TTempStateScope scope(*dataSet_, dsFilter);
        dataSet_->OnFilterRecord(*dataSet_, accept);
    }
    return accept;
}

// --- construction and properties --------------------------------------------------------------------------------

TOrdaneDataSet::TOrdaneDataSet() {
    // These lambdas capture this. The destructor clears them after Close so they cannot run while
    // the members are being destroyed.
    masterLink_.OnMasterChange = [this] { MasterChanged(); };
    masterLink_.OnMasterDisable = [this] { MasterDisabled(); };
    indexFiles_.OnChange = [this](TStrings&) { IndexFilesChanged(); };
}

TOrdaneDataSet::~TOrdaneDataSet() {
    try {
        Close();
    } catch (...) {
        // Closing frees the handler; what a close event raised cannot reach anybody now.
    }
    indexFiles_.OnChange = nullptr;
    masterLink_.OnMasterChange = nullptr;
    masterLink_.OnMasterDisable = nullptr;
}

void TOrdaneDataSet::SetAutoFlush(bool value) {
    autoFlush_ = value;
    // Like the other handler settings, this is kept for the next open and also pushed to a live
    // handler.
    if (handler_) handler_->autoFlush = value;
}

void TOrdaneDataSet::SetDatabaseName(const std::string& value) {
    // Setting the same name does nothing even while active. Any other name needs the set to be
    // inactive.
    if (value == databaseName_) return;
    const std::string stored = StoredDatabaseName(value);
    CheckInactive();
    databaseName_ = stored;
    DataEvent(dePropertyChange);
}

void TOrdaneDataSet::SetEncryptionKey(const std::string& value) {
    CheckInactive();
    encryptionKey_ = value;
}

void TOrdaneDataSet::SetLockProtocol(TdvLokProtocol value) {
    lockProtocol_ = value;
    if (handler_) handler_->SetLockProtocol(value);
}

void TOrdaneDataSet::SetMasterSource(TDataSource* source) {
    if (source && IsLinkedTo(source)) DatabaseError(dbmsg::CircularDataLink);
    masterLink_.SetDataSource(source);
}

void TOrdaneDataSet::SetReadOnly(bool value) {
    // While a handler is open, a table it could not open for writing stays read-only whatever
    // value is given. Without a handler the value is kept as asked for the next open.
    readOnly_ = handler_ ? value || !handler_->IsReadWrite() : value;
}

void TOrdaneDataSet::SetTableName(const std::string& name) {
    CheckInactive();
    // A new table name drops the index file list, except while Loading().
    if (name != tableName_ && !Loading()) indexFiles_.Clear();
    tableName_ = name;
    DataEvent(dePropertyChange);
}

void TOrdaneDataSet::SetUseDeleted(bool value) {
    useDeleted_ = value;
    if (handler_) handler_->useDeleted = value;
}

void TOrdaneDataSet::SetUserID(int32_t value) {
    userId_ = value;
    if (handler_) handler_->SetUserId(value);
}

std::string TOrdaneDataSet::TableDirectory() const { return DatabaseDirectory(databaseName_); }

void TOrdaneDataSet::CheckActive() const {
    // While field definitions are being updated, the active check is skipped so they can be read
    // from a closed set.
    if (updatingDefs_) return;
    TDataSet::CheckActive();
}

// --- translation -------------------------------------------------------------------------------------------------

bool TOrdaneDataSet::Translating() const {
    // A table of version 0x07 (the dBase III layout written by a Windows program), or one whose header (or .cpg
    // file) names an ANSI, ISO or UTF-8 page, holds no OEM text to translate.
    return translate_ && !(handler_ && (handler_->Version() == kAnsiVersion || handler_->MarkedCodePage() >= 1250));
}

void TOrdaneDataSet::SetTranslateASCII(bool value) {
    translate_ = value;
    ApplyTextCodePage();
}

void TOrdaneDataSet::SetTableCodePage(int codePage) {
    // 0 means no page is named. Any other page must pass os::CodePageHeld, else ReportError is
    // called with the number in its text.
    if (codePage != 0 && !os::CodePageHeld(codePage))
        ReportError(errcode::kInvalidParameter, subcode::kNone, "code page " + std::to_string(codePage));
    tableCodePage_ = codePage;
    ApplyTextCodePage();
}

void TOrdaneDataSet::ApplyTextCodePage() {
    // Untranslated text is written and shown as the program's ANSI text, so the table's expressions (index keys
    // among them) must change case and collate by that page too; a page the user names wins over both.
    if (!handler_) return;
    // No named page with translate_ off gives 1252, and with translate_ on gives 0. A named page
    // such as 850 is used as it is.
    handler_->SetCodePage(tableCodePage_ != 0 ? tableCodePage_ : translate_ ? 0 : 1252);
}

int TOrdaneDataSet::OemPage() const {
    // The page named for the table (as set, or by its header) when it is one of the OEM pages the conversion
    // tables hold; else the process's OEM page.
    const int page = tableCodePage_ != 0 ? tableCodePage_ : handler_ ? handler_->MarkedCodePage() : 0;
    // A table marked 850 uses the 850 tables. A table marked 1252 gives 0, so ConvertText falls
    // back to the operating system's conversion.
    return page == 437 || page == 850 ? page : 0;
}

void TOrdaneDataSet::ConvertText(const char* source, char* destination, size_t count, bool toOem) const {
    const int page = OemPage();
    // Each byte is mapped through a table indexed by its unsigned value, and each byte is read
    // before its own slot is written. Source and destination may therefore be the same buffer, as
    // TranslateBytes uses them.
    if (page == 0) {
        if (toOem) os::AnsiToOem(source, destination, count);
        else os::OemToAnsi(source, destination, count);
        return;
    }
    const uint8_t* table = toOem ? os::AnsiToOemTable(page) : os::OemToAnsiTable(page);
    for (size_t i = 0; i < count; ++i)
        destination[i] = static_cast<char>(table[static_cast<uint8_t>(source[i])]);
}

int TOrdaneDataSet::Translate(const char* source, char* destination, bool toOem) {
    // A C-string protocol: a null source leaves an empty string and returns 0. A null destination
    // returns only the length, so a caller can learn the size first. Otherwise the text and its
    // terminator are written and the length is returned.
    if (!source) {
        if (destination) destination[0] = '\0';
        return 0;
    }
    const size_t n = std::strlen(source);
    if (!destination) return static_cast<int>(n);
    if (Translating()) {
        ConvertText(source, destination, n, toOem);
        destination[n] = '\0';
    } else if (destination != source) {
        // memmove, since the buffers may overlap. The same buffer needs no copy at all.
        std::memmove(destination, source, n + 1);
    }
    return static_cast<int>(n);
}

void TOrdaneDataSet::TranslateBytes(char* text, size_t count, bool toOem) const {
    // Works on a counted run rather than a C string, so zero bytes inside, as memo data can hold,
    // are converted too.
    if (!Translating() || !text || count == 0) return;
    ConvertText(text, text, count, toOem);
}

std::string TOrdaneDataSet::ToTableText(const std::string& text) const {
    if (!Translating()) return text;
    std::string out(text.size(), '\0');
    ConvertText(text.data(), out.data(), text.size(), true);
    return out;
}

Variant TOrdaneDataSet::ToTableText(const Variant& value) const {
    if (!Translating()) return value;
    switch (value.GetType()) {
        // Text values are converted, arrays element by element and recursively; other types pass
        // through unchanged.
        case Variant::Type::Text: return Variant(ToTableText(value.AsString()));
        case Variant::Type::Array: {
            Variant::Array out;
            for (const Variant& v : value.AsArray()) out.push_back(ToTableText(v));
            return Variant(std::move(out));
        }
        default: return value;
    }
}

// --- buffers and bookmarks ---------------------------------------------------------------------------------------

TRecordBuffer TOrdaneDataSet::AllocRecordBuffer() {
    // The buffer is value-initialised to zeros, so every calc slot starts null and the info block
    // starts at record 0.
    auto* buffer = new char[static_cast<size_t>(bufferSize_)]();
    // The byte right after the record data is set to 0x1A; calcPosition_ begins one past it.
    if (recordSize_ > 0) buffer[recordSize_] = 0x1A;
    return buffer;
}

void TOrdaneDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

int32_t TOrdaneDataSet::BufferRecordNumber(TRecordBuffer buffer) const {
    if (!buffer) return 0;
    int32_t n = 0;
    // memcpy rather than a cast, because infoPosition_ need not be aligned for int32_t.
    std::memcpy(&n, buffer + infoPosition_, 4);
    return n;
}

void TOrdaneDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) const {
    std::memcpy(data, buffer + infoPosition_ + kBookmarkOffset, kBookmarkSize);
}

void TOrdaneDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
    std::memcpy(buffer + infoPosition_ + kBookmarkOffset, data, kBookmarkSize);
}

TBookmarkFlag TOrdaneDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
    return static_cast<TBookmarkFlag>(buffer[infoPosition_ + kFlagOffset]);
}

void TOrdaneDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    buffer[infoPosition_ + kFlagOffset] = static_cast<char>(flag);
}

void TOrdaneDataSet::ClearCalcFields(TRecordBuffer buffer) {
    // Each calc slot is a presence byte followed by its value, so zeroing marks every calculated
    // field as null.
    std::memset(buffer + calcPosition_, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TOrdaneDataSet::InternalGotoBookmark(const void* bookmark) {
    // A positioned fetch clears the before-first and after-last states that gmNext and gmPrior
    // check.
    atFirst_ = atLast_ = false;
    const int32_t n = BookmarkNumber(static_cast<const char*>(bookmark));
    bool reached = false;
    // A failed read, landing at end of file, or landing on another record all count as a bad
    // bookmark. The engine's exception is swallowed, so the caller gets the one bookmark error
    // naming the table.
    if (n > 0) {
        try {
            handler_->GetRecord(n);
            reached = !handler_->Eof() && handler_->CurrentRecord() == n;
        } catch (const std::exception&) {
        }
    }
    if (!reached) DatabaseError(Resource(resmsg::kBadBookmark) + tableName_);
}

void TOrdaneDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    // The bookmark text in the buffer is followed, not the record number stored in front of it.
    InternalGotoBookmark(buffer + infoPosition_ + kBookmarkOffset);
}

bool TOrdaneDataSet::BookmarkValid(const TBookmark& bookmark) const {
    CheckActive();
    const int32_t n = BookmarkNumber(bookmark);
    // Only the range 1..RecordCount is checked, not whether the record can be reached in the
    // current order.
    return n >= 1 && handler_ && n <= handler_->RecordCount();
}

int TOrdaneDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    // Empty bookmarks equal each other and sort before all others.
    if (a.empty() && b.empty()) return 0;
    if (a.empty()) return -1;
    if (b.empty()) return 1;
    // By the numbers: a collation that skips blanks would put "        10" before "         9".
    const int32_t x = BookmarkNumber(a), y = BookmarkNumber(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// --- opening and closing -----------------------------------------------------------------------------------------

void TOrdaneDataSet::InternalInitFieldDefs() {
    FieldDefs().Clear();
    fieldMap_.clear();
    // Without an open handler, the table is opened for the length of this call, shared and without
    // write access and with no owner, only to read its field list.
    std::unique_ptr<DBFObject> temporary;
    DBFObject* table = handler_.get();
    if (!table) {
        if (tableName_.empty()) DatabaseError(Resource(resmsg::kTableNameMissing));
        std::string name = tableName_;
        // The extension is added only to this local copy; InternalOpen changes tableName_ itself.
        if (!filename::HasExtension(name)) name += ".DBF";
        const std::string path = TableDirectory() + name;
        if (!os::FileExists(path)) DatabaseError(Resource(resmsg::kFileMissing, {path}));
        temporary = std::make_unique<DBFObject>(path, nullptr, true, false, encryptionKey_);
        table = temporary.get();
    }
    // Table field numbers start at 1. fieldMap_ records the table field number of each framework
    // field, in order, because skipped table fields make the two numberings differ; TableField
    // reads it back.
    for (int32_t n = 1; n <= table->FieldCount(); ++n) {
        TFieldType type = ftUnknown;
        int size = 0;
        const int32_t length = table->FieldLength(n), decimals = table->FieldDecimals(n);
        switch (table->FieldType(n)) {
            case 'C':
                type = ftString;
                size = length;
                break;
            case 'D': type = ftDate; break;
            case 'N':
            // N(4,0) becomes ftSmallint, N(10,0) ftInteger and N(10,2) ftFloat.
            case 'F': type = decimals > 0 ? ftFloat : length < 5 ? ftSmallint : ftInteger; break;
            case 'I': type = ftInteger; break;
            case 'L': type = ftBoolean; break;
            case 'M': type = ftMemo; break;
            case 'B':
            case 'G': type = ftBlob; break;
            case 'T': type = ftDateTime; break;
            // This continue applies to the for loop, so the field gets neither a FieldDefs entry
            // nor a fieldMap_ slot.
            default: continue;  // not visible through the data set
        }
        // Text fields of 65536 bytes or more are left out of the data set as well.
        if (type == ftString && size >= 65536) continue;
        FieldDefs().Add(table->FieldName(n), type, size, false);
        fieldMap_.push_back(n);
    }
}

void TOrdaneDataSet::InternalOpen() {
    if (tableName_.empty()) DatabaseError(Resource(resmsg::kTableNameMissing));
    // Unlike InternalInitFieldDefs, this changes tableName_, so the property keeps the added
    // extension after opening.
    if (!filename::HasExtension(tableName_)) tableName_ += ".DBF";
    const std::string path = TableDirectory() + tableName_;
    if (!os::FileExists(path)) DatabaseError(Resource(resmsg::kFileMissing, {path}));
    // exclusive_ turns sharing off and readOnly_ turns writing off. The handler settings are
    // copied in before anything reads through it.
    handler_ = std::make_unique<DBFObject>(path, this, !exclusive_, !readOnly_, encryptionKey_);
    handler_->autoFlush = autoFlush_;
    handler_->useDeleted = useDeleted_;
    handler_->SetReadAhead(false);
    handler_->SetLockProtocol(lockProtocol_);
    handler_->SetUserId(userId_);
    ApplyTextCodePage();
    // A file the handler could not open for writing forces readOnly_ on, and SetReadOnly keeps it
    // on while the set is open.
    if (!handler_->IsReadWrite()) readOnly_ = true;

    // This runs after handler_ is set, so the field definitions are read from the open handler and
    // no second opening is made.
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);

    SetBookmarkSize(kBookmarkSize);
    // A 100-byte record with 8 bytes of calc fields gives calcPosition_ 101, infoPosition_ 109 and
    // bufferSize_ 125 (109 + 16).
    recordSize_ = handler_->RecordLength();
    calcPosition_ = recordSize_ + 1;
    infoPosition_ = calcPosition_ + CalcFieldsSize();
    bufferSize_ = infoPosition_ + kInfoSize;
    // The target of dsOldValue reads: one byte longer than the record, the size StateBuffer copies
    // from the handler's saved copy.
    oldRecord_.assign(static_cast<size_t>(recordSize_) + 1, ' ');

    if (Filtered()) ApplyFilter();
    // Sets the before-first state, so the framework's first gmNext asks the handler for its first
    // record in the chosen order.
    InternalFirst();
    // Physical order unless IndexName names a tag; either way the handler stands on the first record.
    if (indexFiles_.Count() > 0) OpenListedIndexFiles(false);
    else handler_->SelectOrder(indexName_, false);
    editing_ = false;
    blobError_ = nullptr;
    pendingMemos_.clear();
    ApplyMasterRange();
}

void TOrdaneDataSet::InternalClose() {
    // Fields are unbound before the handler is released. Then all edit and end-of-file state is
    // reset for a later open.
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    handler_.reset();
    editing_ = false;
    atFirst_ = atLast_ = false;
    blobError_ = nullptr;
    pendingMemos_.clear();
}

// --- fetching ----------------------------------------------------------------------------------------------------

void TOrdaneDataSet::InternalFirst() {
    // No handler call here; the move happens on the next gmNext.
    atFirst_ = true;
    atLast_ = false;
}

void TOrdaneDataSet::InternalLast() {
    // Unlike InternalFirst, the handler moves now. atLast_ makes the next gmPrior ask for the last
    // record again rather than the one before it.
    handler_->GetRecord(recreq::kLast);
    atLast_ = true;
}

TGetResult TOrdaneDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
    bool failed = false;
    {
        // The handler reads straight into the framework's buffer for the length of this block.
        TdvRecordBufferScope onBuffer(*handler_, buffer);
        try {
            switch (mode) {
                case gmNext:
                    // After InternalFirst, gmNext asks for the first record; later calls ask for
                    // the next one.
                    handler_->GetRecord(atFirst_ ? recreq::kFirst : recreq::kNext);
                    atFirst_ = atLast_ = false;
                    break;
                case gmPrior:
                    handler_->GetRecord(atLast_ ? recreq::kLast : recreq::kPrior);
                    atLast_ = false;
                    break;
                case gmCurrent:
                    // Before the first or after the last record there is nothing to reread, so
                    // gmCurrent fails.
                    if (atFirst_ || atLast_) failed = true;
                    else handler_->GetRecord(recreq::kReread);
                    break;
            }
        } catch (...) {
            // Whatever the engine raised, the framework only learns that there is no such record.
            failed = true;
        }
    }
    TGetResult result = grOK;
    if (failed) result = grError;
    else if (handler_->Eof()) result = grEOF;
    else if (handler_->Bof()) result = grBOF;
    if (result == grOK) {
        const int32_t n = handler_->CurrentRecord();
        // The info block is filled only for a good fetch: the record number, the current flag,
        // then the calc fields, then the bookmark text.
        std::memcpy(buffer + infoPosition_, &n, 4);
        SetBookmarkFlag(buffer, bfCurrent);
        GetCalcFields(buffer);
        char text[kBookmarkSize + 1];
        // Record 42 becomes eight blanks then 42. With the zero snprintf adds that makes eleven
        // bytes, which BookmarkNumber reads back as 42.
        std::snprintf(text, sizeof text, "%10d", n);
        std::memcpy(buffer + infoPosition_ + kBookmarkOffset, text, kBookmarkSize);  // the 0 byte included
    } else if (result == grError && doCheck) {
        // Only a failure raises, and only when doCheck asks for it; EOF and BOF are plain results.
        DatabaseError(Resource(resmsg::kBeyondRange));
    }
    return result;
}

bool TOrdaneDataSet::GetCurrentRecord(TRecordBuffer buffer) {
    TRecordBuffer active = ActiveBuffer();
    // Only a fetched, current active record qualifies. recordSize_ bytes of the handler's record
    // are copied, without the marker or the info block.
    if (IsEmpty() || !active || GetBookmarkFlag(active) != bfCurrent) return false;
    UpdateCursorPos();
    std::memcpy(buffer, handler_->RecordBuffer(), static_cast<size_t>(recordSize_));
    return true;
}

int TOrdaneDataSet::GetRecNo() const {
    CheckActive();
    // In dsCalcFields the number comes from the buffer being calculated, or from the lookup buffer
    // when one is set.
    return BufferRecordNumber(State() == dsCalcFields ? (lookupBuffer_ ? lookupBuffer_ : CalcBuffer()) : ActiveBuffer());
}

int TOrdaneDataSet::GetRecordCount() const {
    CheckActive();
    if (!handler_) return 0;
    // Without exactCount_ the handler's count is returned as it is. With it, the records are
    // counted by stepping the handler from its first record until end or beginning of file.
    if (!exactCount_) return handler_->RecordCount();
    const int32_t remembered = GetRecNo();
    int count = 0;
    handler_->GetRecord(recreq::kFirst);
    while (!handler_->Eof() && !handler_->Bof()) {
        ++count;
        handler_->GetRecord(recreq::kNext);
    }
    // Record number 0 means the buffer had no record, so the handler is moved back only when it
    // had one.
    if (remembered > 0) handler_->GetRecord(remembered);
    // The walk moved the cursor away from the buffer the framework last fetched into.
    const_cast<TOrdaneDataSet*>(this)->CursorPosChanged();
    return count;
}

void TOrdaneDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    // recNo goes to the handler as a record number. Resync(0) then refills the framework's buffers
    // around it.
    handler_->GetRecord(recNo);
    atFirst_ = atLast_ = false;
    Resync(0);
    DoAfterScroll();
}

// Sequenced only when no master tag orders the table and no filter is on.
bool TOrdaneDataSet::IsSequenced() { return handler_ && !handler_->MasterTag() && !Filtered(); }

void TOrdaneDataSet::ReadFromFile(int32_t n) {
    // The read-ahead block may be older than another process's last write.
    const bool readAhead = handler_->ReadAheadOn();
    if (readAhead) handler_->SetReadAhead(false);
    // This guard turns read-ahead back on however GetRecord leaves. It swallows errors because it
    // runs in a destructor.
    struct Restore {
        DVO_dBHandler& h;
        bool on;
        ~Restore() {
            try {
                if (on) h.SetReadAhead(true);
            } catch (...) {
            }
        }
    } restore{*handler_, readAhead};
    handler_->GetRecord(n);
}

void TOrdaneDataSet::InternalRefresh() {
    TRecordBuffer active = ActiveBuffer();
    const int32_t n = BufferRecordNumber(active);
    // A buffer holding a record is reread from the file into that buffer. Otherwise, with
    // read-ahead on, read-ahead is switched off and back on. The filter is rebuilt either way.
    if (active && n > 0) {
        TdvRecordBufferScope onBuffer(*handler_, active);
        ReadFromFile(n);
    } else if (handler_->ReadAheadOn()) {
        handler_->SetReadAhead(false);
        handler_->SetReadAhead(true);
    }
    handler_->RebuildFilter();
}

// --- editing -----------------------------------------------------------------------------------------------------

void TOrdaneDataSet::InternalInitRecord(TRecordBuffer buffer) {
    TdvRecordBufferScope onBuffer(*handler_, buffer);
    // A new record starts as the handler's blank record, written into the framework's buffer.
    handler_->BlankRecord();
}

void TOrdaneDataSet::DoAfterInsert() {
    handler_->SetEndFlags(false, true);
    TDataSet::DoAfterInsert();
}

void TOrdaneDataSet::InternalEdit() {
    TRecordBuffer active = ActiveBuffer();
    const int32_t n = BufferRecordNumber(active);
    TdvRecordBufferScope onBuffer(*handler_, active);
    // The handler is moved to the record before locking it. A refused lock ends the edit before it
    // starts, with no lock held.
    handler_->GetRecord(n);
    if (!handler_->LockRecord()) DatabaseError(Resource(resmsg::kRecordLocked));
    try {
        // What another process posted before the lock was granted is what the edit starts from.
        ReadFromFile(n);
    } catch (...) {
        // A read that fails after the lock releases it before the error passes on, so no lock
        // outlives a failed edit start.
        handler_->UnlockRegion();
        throw;
    }
    // editing_ tells post and cancel that a record lock is held.
    editing_ = true;
}

void TOrdaneDataSet::RefuseBlobError() {
    if (!blobError_) return;
    // Cleared before rethrowing, so the stored error is raised once.
    std::exception_ptr error = blobError_;
    blobError_ = nullptr;
    std::rethrow_exception(error);
}

const TOrdaneDataSet::TPendingMemo* TOrdaneDataSet::PendingMemo(int32_t n) const {
    auto found = pendingMemos_.find(n);
    return found == pendingMemos_.end() ? nullptr : &found->second;
}

void TOrdaneDataSet::SetPendingMemo(int32_t n, TPendingMemo memo) { pendingMemos_[n] = std::move(memo); }

void TOrdaneDataSet::WritePendingMemos() {
    TRecordBuffer active = ActiveBuffer();
    while (!pendingMemos_.empty()) {
        auto first = pendingMemos_.begin();
        const TPendingMemo& memo = first->second;
        // An empty memo becomes one zero byte so that data() points somewhere; memo.size decides
        // how much is written.
        std::vector<char> stored(memo.data.empty() ? std::vector<char>(1, '\0') : memo.data);
        // Translation is done on the copy only, so after a failed write the pending entry stays
        // untranslated for the next attempt.
        if (memo.transliterate) TranslateBytes(stored.data(), static_cast<size_t>(memo.size), true);
        bool written = false;
        {
            TdvRecordBufferScope onRecord(*handler_, active);
            // Written with the active buffer set on the handler, so the field named by the map key
            // in that buffer takes the memo's block number.
            written = handler_->MemoWrite(first->first, stored.data(), memo.size);
        }
        if (!written) DatabaseErrorFmt("The memo of field '%s' could not be written", memo.fieldName);
        // Written once: a second post after a failure further on does not take new blocks for it.
        pendingMemos_.erase(first);
    }
}

void TOrdaneDataSet::InternalPost() {
    RefuseBlobError();
    TRecordBuffer active = ActiveBuffer();
    // The memos first, so that the record written holds their block numbers; a memo that cannot be written
    // keeps the edit (and the memos not yet written) for another post or a cancel.
    WritePendingMemos();
    {
        TdvRecordBufferScope onBuffer(*handler_, active);
        // dsEdit rewrites the record at the buffer's record number; any other state appends it.
        if (State() == dsEdit) handler_->PutRecord(BufferRecordNumber(active));
        else handler_->AppendRecord();
    }
    // A failed post keeps the lock: the edit goes on and may be posted again or cancelled.
    if (editing_) handler_->UnlockRegion();
    editing_ = false;
    atFirst_ = atLast_ = false;
}

void TOrdaneDataSet::InternalCancel() {
    // A cancel frees the edit lock and drops the pending memos and any stored blob error.
    if (editing_ && handler_) handler_->UnlockRegion();
    editing_ = false;
    blobError_ = nullptr;
    pendingMemos_.clear();
}

void TOrdaneDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
    {
        TdvRecordBufferScope onBuffer(*handler_, buffer);
        // Appends straight from the given buffer, with none of the memo writes InternalPost does.
        handler_->AppendRecord();
    }
    if (editing_) handler_->UnlockRegion();
    editing_ = false;
}

void TOrdaneDataSet::ChangeDeletion(bool deleted) {
    TRecordBuffer active = ActiveBuffer();
    const int32_t n = BufferRecordNumber(active);
    const int message = deleted ? resmsg::kCannotDelete : resmsg::kCannotRecall;
    TdvRecordBufferScope onBuffer(*handler_, active);
    // Deleted records are reachable for the change; the setting comes back on every path.
    TdvRestore<bool> reachable(handler_->useDeleted, true);
    bool locked = false;
    try {
        // Every failure, whether no record, a refused lock or an engine error, ends as the one
        // cannot-delete or cannot-recall message. A lock taken here is released first.
        if (!active || n <= 0) throw EDatabaseError(Resource(message));
        handler_->GetRecord(n);
        locked = handler_->LockRecord();
        if (!locked) throw EDatabaseError(Resource(message));
        ReadFromFile(n);
        if (deleted) handler_->DeleteRecord();
        else handler_->UndeleteRecord();
    } catch (...) {
        if (locked) handler_->UnlockRegion();
        DatabaseError(Resource(message));
    }
    handler_->UnlockRegion();
}

void TOrdaneDataSet::InternalDelete() {
    ChangeDeletion(true);
    // After deleting, the record is reread. If that lands at end of file, the handler steps back
    // one record.
    handler_->GetRecord(recreq::kReread);
    if (handler_->Eof()) {
        handler_->GetRecord(recreq::kPrior);
        handler_->SetEndFlags(handler_->Bof(), true);
    }
}

void TOrdaneDataSet::Recall() {
    CheckActive();
    CheckBrowseMode();
    if (IsEmpty()) DatabaseError(Resource(resmsg::kCannotRecall));
    ChangeDeletion(false);
    // Sends a record-change event so that views show the recalled record.
    DataEvent(deRecordChange);
}

void TOrdaneDataSet::Post() {
    TDataSet::Post();
    // After a post made in dsSetKey state, the set goes back to browsing.
    if (State() == dsSetKey) SetState(dsBrowse);
}

// --- field values ------------------------------------------------------------------------------------------------

TRecordBuffer TOrdaneDataSet::StateBuffer() const {
    // Chooses the buffer that field reads and writes use in each state; nullptr means there is no
    // record.
    switch (State()) {
        case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert:
        case dsNewValue: return ActiveBuffer();
        case dsCalcFields: return lookupBuffer_ ? lookupBuffer_ : CalcBuffer();
        // During filtering, the record under test is the handler's own buffer.
        case dsFilter: return handler_ ? reinterpret_cast<char*>(handler_->RecordBuffer()) : nullptr;
        case dsOldValue:
            if (editing_ && handler_) {
                // The handler's saved copy is copied into oldRecord_ on each call, and the pointer
                // returned points into this object.
                std::memcpy(oldRecord_.data(), handler_->SavedCopy(), oldRecord_.size());
                return reinterpret_cast<char*>(oldRecord_.data());
            }
            return ActiveBuffer();
        default: return nullptr;
    }
}

int32_t TOrdaneDataSet::TableField(const TField& field) const {
    const int no = field.FieldNo();
    // Slot no-1 of fieldMap_ holds the table field. A FieldNo outside 1..size is reported as
    // FieldNotFound.
    if (no < 1 || no > static_cast<int>(fieldMap_.size())) DatabaseErrorFmt(dbmsg::FieldNotFound, field.DisplayName());
    return fieldMap_[static_cast<size_t>(no - 1)];
}

bool TOrdaneDataSet::GetFieldData(const TField& field, void* buffer) const {
    if (State() == dsBrowse && IsEmpty()) return false;
    TRecordBuffer record = StateBuffer();
    if (!record || !handler_) return false;
    // Fields with no table number live in the calc area: a presence byte, then DataSize bytes of
    // value. A zero presence byte means null, and only the states tested here can read them.
    if (field.FieldNo() <= 0) {
        const TDataSetState s = State();
        if (s != dsBrowse && s != dsEdit && s != dsInsert && s != dsCalcFields) return false;
        const char* slot = record + calcPosition_ + field.Offset();
        if (!slot[0]) return false;
        if (buffer && field.DataSize() > 0) std::memcpy(buffer, slot + 1, static_cast<size_t>(field.DataSize()));
        return true;
    }
    const int32_t n = TableField(field);
    TdvRecordBufferScope onBuffer(*handler_, record);
    // The output is zeroed first, so a text shorter than the field is followed by zeros.
    if (buffer && field.DataSize() > 0) std::memset(buffer, 0, static_cast<size_t>(field.DataSize()));
    // A field with a null bit is null exactly when the bit is set; a blank text of such a field is a value.
    const bool nullable = handler_->IsNullable(n);
    if (nullable && handler_->FieldIsNull(n)) return false;
    switch (field.DataType()) {
        case ftString: {
            const std::string text = handler_->StringGet(n);
            // An empty text is null unless the field has a null bit; then it counts as a value.
            if (text.empty()) return nullable;
            // At most Size bytes are copied, with no terminator added here; the zeroing above
            // supplies one for shorter text.
            if (buffer) std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<size_t>(field.Size())));
            return true;
        }
        case ftSmallint: {
            const int16_t v = static_cast<int16_t>(RoundedInteger(handler_->NumberGet(n), INT16_MIN, INT16_MAX, field));
            if (buffer) std::memcpy(buffer, &v, 2);
            return true;
        }
        case ftInteger: {
            const int32_t v = RoundedInteger(handler_->NumberGet(n), INT32_MIN, INT32_MAX, field);
            if (buffer) std::memcpy(buffer, &v, 4);
            return true;
        }
        case ftBoolean: {
            const int16_t v = handler_->LogicGet(n) ? 1 : 0;
            if (buffer) std::memcpy(buffer, &v, 2);
            return true;
        }
        case ftFloat:
        case ftDateTime: {
            const double v = static_cast<double>(handler_->NumberGet(n));
            if (buffer) std::memcpy(buffer, &v, 8);
            return true;
        }
        case ftDate: {
            // Blank, all-zero or non-digit stored text gives stamp 0, and the field reads as null.
            const int32_t stamp = StoredDateStamp(handler_->FieldGet(n));
            if (stamp <= 0) return false;
            if (buffer) std::memcpy(buffer, &stamp, 4);
            return true;
        }
        case ftMemo:
        // Only presence is reported here: the field's stored number is non-zero. The data itself
        // is read through CreateBlobStream.
        case ftBlob: return handler_->NumberGet(n) != 0;
        case ftUnknown: break;
    }
    return false;
}

void TOrdaneDataSet::SetFieldData(TField& field, const void* buffer) {
    const TDataSetState state = State();
    if (!IsWriteState(state)) DatabaseError(dbmsg::NotEditing);
    // In dsSetKey only indexed table fields may be set. When the set has no fields at all, the
    // index check is skipped.
    if (state == dsSetKey && (field.FieldNo() <= 0 || (!GetIsIndexField(field) && FieldCount() > 0)))
        DatabaseErrorFmt(kNotIndexed, field.DisplayName());
    if (field.FieldNo() <= 0) {
        TRecordBuffer record = StateBuffer();
        if (record) {
            char* slot = record + calcPosition_ + field.Offset();
            // A null buffer clears the presence byte and leaves the old value bytes where they
            // are.
            slot[0] = buffer != nullptr;
            if (buffer && field.DataSize() > 0) std::memcpy(slot + 1, buffer, static_cast<size_t>(field.DataSize()));
        }
    } else {
        if (state == dsCalcFields) DatabaseError(dbmsg::NotEditing);
        // Read-only fields can still take a key or filter value.
        if (field.ReadOnly() && state != dsSetKey && state != dsFilter)
            DatabaseErrorFmt(dbmsg::FieldReadOnly, field.DisplayName());
        field.Validate(buffer);
        TRecordBuffer record = StateBuffer();
        // Internal calculated fields are never written to the table.
        if (field.FieldKind() != fkInternalCalc && record) {
            const int32_t n = TableField(field);
            TdvRecordBufferScope onBuffer(*handler_, record);
            // No value for a field with a null bit makes it null; any value clears the bit (the table does).
            const bool null = !buffer && handler_->IsNullable(n) && field.DataType() != ftMemo &&
                              field.DataType() != ftBlob;
            if (null) handler_->SetFieldNull(n, true);
            else switch (field.DataType()) {
                case ftString: {
                    std::string text;
                    if (buffer) {
                        const char* s = static_cast<const char*>(buffer);
                        // strnlen stops at Size, so a value filling the field exactly needs no
                        // terminator.
                        text.assign(s, strnlen(s, static_cast<size_t>(field.Size())));
                    }
                    handler_->StringPut(n, text);
                    break;
                }
                case ftSmallint: {
                    int16_t v = 0;
                    if (buffer) std::memcpy(&v, buffer, 2);
                    handler_->NumberPut(n, v);
                    break;
                }
                case ftInteger: {
                    int32_t v = 0;
                    if (buffer) std::memcpy(&v, buffer, 4);
                    handler_->NumberPut(n, v);
                    break;
                }
                case ftBoolean: {
                    int16_t v = 0;
                    if (buffer) std::memcpy(&v, buffer, 2);
                    handler_->LogicPut(n, v != 0);
                    break;
                }
                case ftFloat:
                case ftDateTime: {
                    double v = 0;
                    if (buffer) std::memcpy(&v, buffer, 8);
                    handler_->NumberPut(n, v);
                    break;
                }
                case ftDate: {
                    int32_t stamp = 0;
                    if (buffer) std::memcpy(&stamp, buffer, 4);
                    // Stamp 0, which a null buffer gives, is stored as eight blanks, the text
                    // StoredDateStamp reads as null.
                    handler_->FieldPut(n, StampText(stamp));
                    break;
                }
                case ftMemo:
                case ftBlob:
                // Memo and blob data go through the blob stream, not through this method.
                case ftUnknown: break;
            }
        }
    }
    // Field-change events are sent only from ordinary editing and browsing states, not from key,
    // calc, filter or new-value states.
    if (state != dsSetKey && state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, {&field, 0});
}

std::unique_ptr<TStream> TOrdaneDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
    auto* blob = dynamic_cast<TBlobField*>(&field);
    // Any field that is not a TBlobField gets nullptr rather than a stream.
    if (!blob) return nullptr;
    return std::make_unique<TORBlobStream>(*blob, mode);
}

}  // namespace velmora
