// TOrdaneDataSet: index files and order, index definitions, filtering, Locate and Lookup, and the master/detail
// link. Each is a thin layer over the table handler's operations.
#include <cstring>

#include "engine/cursor/file_names.h"
#include "engine/cursor/ordane_data_set.h"
#include "engine/cursor/table_expression.h"
#include "engine/index/index_key.h"
#include "engine/index/index_tag.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"
#include "engine/storage/record_buffer_scope.h"
#include "engine/storage/trim_split.h"
#include "framework/data/data_source.h"
#include "framework/data/date_time.h"
#include "framework/data/db_error.h"

namespace velmora {

namespace {

// The key field names of a tag's key expression, upper case, in expression order.
std::vector<std::string> KeyFieldNames(DVO_dBHandler& handler, const DVobjIndexTag& tag) {
    // The expression is compiled against the handler's table, so only its table fields are
    // collected. They are upper-cased to compare with upper-cased field names.
    TdvTableExpression key(&handler);
    key.SetExpression(tag.KeyExpression());
    std::vector<std::string> names = textutil::SplitNames(key.CollectNames(lkTableField));
    for (std::string& name : names) name = os::UpperCase(name);
    return names;
}

}  // namespace

// --- index files and order ---------------------------------------------------------------------------------------

void TOrdaneDataSet::SetIndexFiles(const TStrings& lines) {
    indexDefs_.Clear();
    indexDefs_.SetUpdated(false);
    {
        // The guard raises assigningIndexFiles_ while the list is assigned, so IndexFilesChanged
        // ignores the change this assignment causes. Its destructor clears the flag even if Assign
        // throws.
        struct Assigning {
            bool& flag;
            ~Assigning() { flag = false; }
        } assigning{assigningIndexFiles_};
        assigningIndexFiles_ = true;
        indexFiles_.Assign(lines);
    }
    // Only a non-empty list with an open handler opens files here, and an active data set then
    // moves to its first record.
    if (indexFiles_.Count() > 0 && handler_) {
        OpenListedIndexFiles(false);
        if (Active()) First();
    }
}

void TOrdaneDataSet::OpenListedIndexFiles(bool reportAlreadyOpen) {
    // An empty list makes the handler close every index file it has open, so each call starts from
    // none.
    handler_->OpenIndexList(std::string(), std::string());
    for (int i = 0; i < indexFiles_.Count(); ++i) {
        std::string name(textutil::Trim(indexFiles_.Get(i)));
        if (name.empty()) continue;
        // A name without an extension gets ".NDX". A name without a folder part (NameStart 0) is
        // taken from the table's directory.
        if (!filename::HasExtension(name)) name += ".NDX";
        const std::string path = filename::NameStart(name) > 0 ? name : TableDirectory() + name;
        if (!os::FileExists(path)) DatabaseError(FormatResource(resmsg::kFileMissing, {path}));
        // OpenIndexFile returns 0 when the file opens and a negative value when it is already
        // open. Its EOrdaneError is mapped to 1 here, which reports kErrorGetting. So a file
        // listed twice is silently skipped from SetIndexFiles but raises kAlreadyOpen from
        // IndexFilesChanged.
        int32_t result = 0;
        try {
            result = handler_->OpenIndexFile(path);
        } catch (const EOrdaneError&) {
            result = 1;
        }
        if (result > 0) DatabaseError(FormatResource(resmsg::kErrorGetting, {path}));
        if (result < 0 && reportAlreadyOpen) DatabaseError(FormatResource(resmsg::kAlreadyOpen, {path}));
    }
    UpdateIndexDefs();
    // Only the SetIndexFiles path reselects the stored order here, without keeping the position.
    if (!reportAlreadyOpen) handler_->SelectOrder(indexName_, false);
}

void TOrdaneDataSet::IndexFilesChanged() {
    if (assigningIndexFiles_ || Loading()) return;
    indexDefs_.Clear();
    indexDefs_.SetUpdated(false);
    const bool wasOpen = handler_ != nullptr;
    // A closed data set is opened just long enough to check the files. CloseAgain closes it again
    // on every exit and swallows errors from Close.
    if (!wasOpen) {
        try {
            Open();
        } catch (...) {
            return;  // a table that cannot be opened has no index files to check yet
        }
    }
    struct CloseAgain {
        TOrdaneDataSet& ds;
        bool close;
        ~CloseAgain() {
            if (!close) return;
            try {
                ds.Close();
            } catch (...) {
            }
        }
    } closeAgain{*this, !wasOpen};

    handler_->OpenIndexList(std::string(), std::string());
    // An empty list drops the index name and returns to natural order, keeping the current record.
    if (indexFiles_.Count() == 0) {
        indexName_.clear();
        handler_->SelectOrder(std::string(), true);
        return;
    }
    OpenListedIndexFiles(true);
    if (wasOpen) {
        handler_->SelectOrder(indexName_, false);
        // After the order is reselected, the record the data set showed is read again so the
        // cursor stays on it in the new order.
        const int32_t n = Active() ? RecNo() : 0;
        if (n > 0) handler_->GetRecord(n);
        CursorPosChanged();
    }
}

void TOrdaneDataSet::SetIndexName(const std::string& name) {
    // Without a handler the name is only stored; no tag is checked.
    if (!handler_) {
        indexName_ = name;
        return;
    }
    if (Active()) CheckBrowseMode();
    handler_->SelectOrder(name, false);
    // Stored only once the handler took it, so IndexName always names the order in use.
    indexName_ = name;
    const int32_t n = Active() ? RecNo() : 0;
    if (n > 0) handler_->GetRecord(n);
    // Both flags are taken before ApplyMasterRange can move the handler; they decide between First
    // and a Resync on the current record.
    const bool outOfView = handler_->OutOfView();
    const bool atEnd = handler_->Eof() || handler_->Bof();
    ApplyMasterRange();
    if (!Active()) return;
    atFirst_ = atLast_ = false;
    // Errors from First or Resync are swallowed, so DoAfterScroll always runs once the order has
    // changed.
    try {
        if (outOfView || atEnd) First();
        else Resync(0);
    } catch (...) {
    }
    DoAfterScroll();
}

void TOrdaneDataSet::UpdateIndexDefs() {
    if (!handler_) return;
    struct Updating {
        bool& flag;
        ~Updating() { flag = false; }
    } updating{updatingDefs_};
    updatingDefs_ = true;
    indexDefs_.Clear();
    // Tags are numbered from 1 across all open index files, and the loop stops at the first number
    // with no tag.
    for (int32_t n = 1;; ++n) {
        DVobjIndexTag* tag = handler_->TagByNumber(n);
        if (!tag) break;
        const std::string key = tag->KeyExpressionText();
        // A '(' means a function call, so the key is kept as an expression. Otherwise spaces are
        // dropped and '+' or '-' become ';': for example, "LAST + FIRST" gives "LAST;FIRST".
        if (key.find('(') != std::string::npos) {
            indexDefs_.Add(tag->Name(), key, ixExpression);
        } else {
            std::string fields;
            for (char c : key) {
                if (c == ' ') continue;
                fields += (c == '+' || c == '-') ? ';' : c;
            }
            indexDefs_.Add(tag->Name(), fields, 0);
        }
    }
    indexDefs_.SetUpdated(true);
}

bool TOrdaneDataSet::GetIsIndexField(const TField& field) const {
    // Only the master tag's key fields count; with no handler or no order, no field is an index
    // field.
    if (!handler_ || !handler_->MasterTag()) return false;
    const std::string name = os::UpperCase(field.FieldName());
    for (const std::string& key : KeyFieldNames(*handler_, *handler_->MasterTag()))
        if (key == name) return true;
    return false;
}

// --- filtering ---------------------------------------------------------------------------------------------------

void TOrdaneDataSet::ApplyFilter() {
    // The handler's SetFilter ends by restoring the active request it found, so the request is
    // made active first to keep the filter on afterwards. foNoPartialCompare clear means partial
    // compare is on.
    handler_->SetFilterActive(true);
    handler_->SetFilter(ToTableText(Filter()), (FilterOptions() & foCaseInsensitive) != 0,
                        (FilterOptions() & foNoPartialCompare) == 0);
}

void TOrdaneDataSet::SetFilterText(const std::string& text) {
    // Only an open, filtered data set refilters and moves to First now; otherwise ApplyFilter uses
    // the stored text later. The base setter runs last, so if SetFilter raises, the old text stays
    // stored.
    if (handler_ && Active() && Filtered()) {
        CheckBrowseMode();
        handler_->SetFilterActive(true);
        handler_->SetFilter(ToTableText(text), (FilterOptions() & foCaseInsensitive) != 0,
                            (FilterOptions() & foNoPartialCompare) == 0);
        First();
    }
    TDataSet::SetFilterText(text);
}

void TOrdaneDataSet::SetFilterOptions(TFilterOptions options) {
    if (handler_ && Active() && Filtered()) {
        CheckBrowseMode();
        handler_->SetFilterActive(true);
        // The current text is filtered with the new options before the base stores them.
        handler_->SetFilter(ToTableText(Filter()), (options & foCaseInsensitive) != 0,
                            (options & foNoPartialCompare) == 0);
        First();
    }
    TDataSet::SetFilterOptions(options);
}

void TOrdaneDataSet::SetFiltered(bool value) {
    if (!handler_ || !Active()) {
        TDataSet::SetFiltered(value);
        return;
    }
    CheckBrowseMode();
    // Setting the same value only moves to First again; turning the filter on compiles it through
    // ApplyFilter.
    if (value != Filtered()) {
        TDataSet::SetFiltered(value);
        handler_->SetFilterActive(value);
        if (value) ApplyFilter();
    }
    First();
}

// --- Locate and Lookup -------------------------------------------------------------------------------------------

bool TOrdaneDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    const int32_t remembered = RecNo();
    atFirst_ = atLast_ = false;
    const bool found = handler_->LocateRecord(keyFields, ToTableText(keyValues), (options & loPartialKey) != 0,
                                              (options & loCaseInsensitive) != 0);
    // LocateRecord leaves the handler elsewhere on a miss, so it goes back to the remembered
    // record, and no scroll events fire.
    if (!found) {
        if (remembered > 0) handler_->GetRecord(remembered);
        CursorPosChanged();
        return false;
    }
    DoBeforeScroll();
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

Variant TOrdaneDataSet::Lookup(const std::string& keyFields, const Variant& keyValues, const std::string& resultFields) {
    CheckBrowseMode();
    const int32_t remembered = RecNo();
    TRecordBuffer temp = TempBuffer();
    Variant result;
    {
        // Declared first so that it runs last: the handler has its own buffer back before it moves home.
        struct Restore {
            TOrdaneDataSet& ds;
            ~Restore() {
                ds.lookupBuffer_ = nullptr;
                try {
                    if (remembered > 0) ds.handler_->GetRecord(remembered);
                } catch (...) {
                }
                ds.CursorPosChanged();
            }
            int32_t remembered;
        } restore{*this, remembered};
        // The handler reads into the temp buffer, so the data set's active record buffer stays as
        // it was.
        TdvRecordBufferScope onTemp(*handler_, temp);
        atLast_ = false;
        if (handler_->LocateRecord(keyFields, ToTableText(keyValues), false, false)) {
            // The found record number is written into the temp buffer's 4 info bytes at
            // infoPosition_. lookupBuffer_ points at that buffer while calculated fields are
            // computed in dsCalcFields state. On a miss the result stays an empty Variant.
            const int32_t n = handler_->CurrentRecord();
            std::memcpy(temp + infoPosition_, &n, 4);
            lookupBuffer_ = temp;
            TTempStateScope calculating(*this, dsCalcFields);
            GetCalcFields(temp);
            result = FieldValues(resultFields);
        }
    }
    return result;
}

// --- master/detail -----------------------------------------------------------------------------------------------

std::optional<std::string> TOrdaneDataSet::MasterKey() {
    DVobjIndexTag* tag = handler_->MasterTag();
    if (!tag) DatabaseError(FormatResource(resmsg::kNoMasterIndex, {tableName_}));
    TDataSet* master = masterLink_.DataSet();
    // nullopt, returned while the master inserts, makes callers leave the range alone. An empty
    // string, returned with no master or no master fields, makes them clear it.
    if (master && master->State() == dsInsert) return std::nullopt;
    const std::vector<std::string> masterNames = textutil::SplitNames(MasterFields());
    if (masterNames.empty() || !master) return std::string();
    const std::vector<std::string> keyNames = KeyFieldNames(*handler_, *tag);
    // Master fields are paired with key fields by position, so a key may have more fields than the
    // master names, but not fewer.
    if (keyNames.size() < masterNames.size()) DatabaseError(FormatResource(resmsg::kMasterMismatch, {tableName_}));

    Variant::Array values;
    std::string names;
    for (size_t i = 0; i < masterNames.size(); ++i) {
        TField& field = master->FieldByName(masterNames[i]);
        Variant value;
        if (!field.IsNull()) {
            // Dates go in as eight digits (year, month, day); a date that fails to convert stays
            // null.
            if (field.DataType() == ftDate || field.DataType() == ftDateTime) {
                int y = 0, m = 0, d = 0;
                int32_t stamp = 0, ms = 0;
                if (DateTimeToStamp(field.AsDateTime(), &stamp, &ms) && DecodeDateStamp(stamp, &y, &m, &d)) {
                    char text[16];
                    std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
                    value = Variant(std::string(text));
                }
            } else {
                // Key values are compared with what the index holds: text in the table's code page.
                value = ToTableText(field.AsVariant());
            }
        }
        values.push_back(std::move(value));
        names += (i ? ";" : "") + keyNames[i];
    }
    // The key is evaluated on a blank scratch record, ended by 0x1A and holding only the master
    // values, with the handler's buffer lent to it. The ok flag is not checked.
    std::vector<uint8_t> scratch(static_cast<size_t>(handler_->RecordLength()) + 1, ' ');
    scratch.back() = 0x1A;
    handler_->PutFieldsFromValues(scratch.data(), names, Variant(std::move(values)));
    DVobjIndexKeyData key(kKeyCapacity);
    {
        TdvRecordBufferScope onScratch(*handler_, scratch.data());
        bool ok = false;
        tag->EvaluateKey(key, ok);
    }
    return key.AsText();
}

void TOrdaneDataSet::ApplyMasterRange() {
    TDataSet* master = masterLink_.DataSet();
    // A range is set only against an active, non-empty master; otherwise nothing changes.
    if (!handler_ || !master || !master->Active() || master->IsEmpty()) return;
    const std::optional<std::string> key = MasterKey();
    if (!key) return;
    // Both bounds are the master key with partialHigh on; an empty key clears both bounds.
    if (key->empty()) handler_->SetRange(std::string(), std::string(), true, true, false);
    else handler_->SetRange(*key, *key, true, true, true);
}

void TOrdaneDataSet::MasterChanged() {
    TDataSet* master = masterLink_.DataSet();
    if (!handler_ || !master || master->IsEmpty()) return;
    // Unlike ApplyMasterRange, this does not test whether the master is active, needs browse mode
    // first, and always moves to the first record.
    CheckBrowseMode();
    const std::optional<std::string> key = MasterKey();
    if (!key) return;
    if (key->empty()) handler_->SetRange(std::string(), std::string(), true, true, false);
    else handler_->SetRange(*key, *key, true, true, true);
    atFirst_ = atLast_ = false;
    First();
}

void TOrdaneDataSet::MasterDisabled() {
    if (!handler_) return;
    // SetRange returns false without an order or when the range did not change, and then no move
    // follows.
    if (handler_->SetRange(std::string(), std::string(), true, true, false) && Active()) First();
}

}  // namespace velmora
