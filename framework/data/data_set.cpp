/*
 * Implements the base buffered cursor: opening and closing around the subclass's cursor, a ring of
 * record buffers, navigation, the browse/edit/insert state machine, bookmarks, notifications and
 * field binding. Each fetch lands in the spare buffer at index recordCount_ and is rotated into
 * place, so activeRecord_ (the row shown) and currentRecord_ (the buffer the cursor sits on, -1
 * when unknown) must be adjusted after every rotation. Moves and edits first pass through
 * CheckBrowseMode, which posts or cancels a pending record. Edits then end with Resync, which
 * refills the ring from the cursor. Every change ends in DataEvent, which reaches the data sources
 * only while controls are enabled.
 */
#include "framework/data/data_set.h"

#include "framework/base/restore.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "framework/data/data_link.h"
#include "framework/data/data_source.h"
#include "framework/data/strings.h"

namespace velmora {

namespace {

// Upper bound on the ring size, however many rows a link asks for.
constexpr int kMaxBufferCount = 16384;

}  // namespace

// Browse, inactive and old-value state are not write states; UpdateRecord refuses outside these.
bool IsWriteState(TDataSetState state) {
    switch (state) {
        case dsEdit:
        case dsInsert:
        case dsSetKey:
        case dsCalcFields:
        case dsFilter:
        case dsNewValue:
        case dsInternalCalc: return true;
        default: return false;
    }
}

TDataSet::TDataSet() = default;

// Loops run over copies of the vectors, so changes to them made during the loop cannot invalidate
// it.
TDataSet::~TDataSet() {
    // The subclass has closed the cursor (its destructor must); what is left is to let go of the objects that
    // refer to this data set.
    for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) {
        source->dataSet_ = nullptr;
        source->UpdateState();
    }
    dataSources_.clear();
    // Owned fields are destroyed by clearing ownedFields_; other fields outlive the data set with
    // a null back-pointer.
    for (TField* f : std::vector<TField*>(fields_.fields_)) f->dataSet_ = nullptr;
    fields_.fields_.clear();
    ownedFields_.clear();
}

// --- state ------------------------------------------------------------------------------------------------

void TDataSet::CheckActive() const {
    if (state_ == dsInactive) DatabaseError(dbmsg::DataSetClosed);
}

void TDataSet::CheckInactive() const {
    if (state_ != dsInactive) DatabaseError(dbmsg::DataSetOpen);
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) DatabaseError(dbmsg::DataSetReadOnly);
}

// Setting the same state returns early: no deUpdateState is sent and Modified is kept.
void TDataSet::SetState(TDataSetState state) {
    if (state_ == state) return;
    state_ = state;
    modified_ = false;
    DataEvent(deUpdateState);
}

// Unlike SetState, sends nothing and keeps Modified; pair it with RestoreState, as TTempStateScope
// does.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
    TDataSetState old = state_;
    state_ = state;
    return old;
}

void TDataSet::SetActive(bool value) {
    // While the cursor is opening, nested calls are ignored.
    if (value == Active() || opening_) return;
    if (value) OpenDataSet();
    else CloseDataSet();
}

void TDataSet::OpenDataSet() {
    DoBeforeOpen();
    {
        // The flag covers the cursor's opening only: links that activate with the browse state below may still
        // ask for more buffers.
        TRestore<bool> opening(opening_, true);
        try {
            // Set before InternalOpen so the subclass can test DefaultFields() and create fields
            // itself.
            defaultFields_ = fields_.Count() == 0;
            InternalOpen();
            tempBuffer_ = AllocRecordBuffer();
            // bufferCount_ must be set before GetNextRecords, whose loop stops at it; the list
            // gets needed + 1 buffers.
            int needed = NeededBufferCount();
            ClearBuffers();
            SetBufListSize(needed);
            bufferCount_ = needed;
            GetNextRecords();
            // An empty result gives eof_ true as well, and then no AfterScroll is fired below.
            bof_ = true;
            eof_ = recordCount_ == 0;
            fieldDefs_.SetUpdated(true);
        } catch (...) {
            // The state is still inactive here; buffers, cursor and fields are undone, a second
            // error from InternalClose is swallowed, and the first error is rethrown.
            FreeBuffers();
            try {
                if (IsCursorOpen()) InternalClose();
            } catch (...) {
            }
            BindFields(false);
            DestroyFields();
            throw;
        }
    }
    // Runs after the opening flag is restored, so links that react to the state change can resize
    // the ring through UpdateBufferCount.
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
}

void TDataSet::CloseDataSet() {
    DoBeforeClose();
    // A pending edit is discarded; the subclass releases what it took for it (a record lock).
    if (state_ == dsEdit || state_ == dsInsert) InternalCancel();
    // Links learn of the inactive state while the buffers still exist; only then are they freed.
    SetState(dsInactive);
    FreeBuffers();
    InternalClose();
    bof_ = eof_ = true;
    DoAfterClose();
}

// --- buffers ----------------------------------------------------------------------------------------------

TRecordBuffer TDataSet::ActiveBuffer() const {
    // Null for an empty ring or an out-of-range index.
    if (recordCount_ == 0 || activeRecord_ < 0 || activeRecord_ >= static_cast<int>(buffers_.size())) return nullptr;
    return buffers_[static_cast<size_t>(activeRecord_)];
}

TRecordBuffer TDataSet::Buffers(int index) const {
    if (index < 0 || index >= static_cast<int>(buffers_.size())) DatabaseError(dbmsg::RecordIndexError);
    return buffers_[static_cast<size_t>(index)];
}

// Returns the counters to the empty-ring values; calcBuffer_ is only reset, not freed.
void TDataSet::FreeBuffers() {
    for (TRecordBuffer& b : buffers_) FreeRecordBuffer(b);
    buffers_.clear();
    if (tempBuffer_) FreeRecordBuffer(tempBuffer_);
    tempBuffer_ = nullptr;
    calcBuffer_ = nullptr;
    bufferCount_ = 0;
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
}

// The ring has one buffer more than BufferCount: the spare that receives each fetch.
void TDataSet::SetBufListSize(int count) {
    // Example: count 3 gives 4 buffers; growing allocates at the back, shrinking frees from the
    // back.
    size_t wanted = static_cast<size_t>(count) + 1;
    while (buffers_.size() < wanted) {
        // The slot exists before the allocation, so a failing push_back cannot leak a buffer.
        buffers_.push_back(nullptr);
        buffers_.back() = AllocRecordBuffer();
    }
    while (buffers_.size() > wanted) {
        FreeRecordBuffer(buffers_.back());
        buffers_.pop_back();
    }
}

// At least 1 even with no links, otherwise the largest request of any link: links asking 5 and 10
// give 10, one asking 20000 gives 16384.
int TDataSet::NeededBufferCount() const {
    int n = 1;
    for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->dataLinks_) n = std::max(n, link->bufferCount_);
    return std::min(n, kMaxBufferCount);
}

void TDataSet::UpdateBufferCount() {
    // OpenDataSet sizes the ring itself, so nothing is done while it runs or while closed.
    if (state_ == dsInactive || opening_ || !IsCursorOpen()) return;
    SetBufferCount(NeededBufferCount());
}

// Shifts each link's first row by delta so its window keeps showing the same records after the
// buffers' indexes moved.
void TDataSet::AdjustLinksFirstRecord(int delta) {
    if (delta == 0) return;
    for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->dataLinks_) link->firstRecord_ += delta;
}

void TDataSet::SetBufferCount(int count) {
    if (count == bufferCount_) return;
    if (count < bufferCount_ && recordCount_ > 0) {
        // Shrinking keeps the current record: records above it are dropped only as far as needed.
        int drop = std::max(0, activeRecord_ - count + 1);
        if (drop > 0) {
            std::rotate(buffers_.begin(), buffers_.begin() + drop, buffers_.end());
            activeRecord_ -= drop;
            currentRecord_ = currentRecord_ >= drop ? currentRecord_ - drop : -1;
            recordCount_ -= drop;
            AdjustLinksFirstRecord(-drop);
        }
        // Then the bottom is cut to the new size: 7 becomes 5 here.
        if (recordCount_ > count) recordCount_ = count;
        if (currentRecord_ >= recordCount_) currentRecord_ = -1;
    }
    SetBufListSize(count);
    bufferCount_ = count;
    // A grown ring fills below first, then above; each record fetched above moves existing indexes
    // down by one, hence the links' adjustment.
    if (recordCount_ > 0 && recordCount_ < bufferCount_) {
        GetNextRecords();
        AdjustLinksFirstRecord(GetPriorRecords());
    }
    // Every active link recomputes its window against the new ring.
    for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->dataLinks_)
            if (link->active_) link->UpdateRange();
}

void TDataSet::ClearBuffers() {
    // Marks the ring empty without freeing any buffer.
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = eof_ = true;
}

void TDataSet::ActivateBuffers() {
    // Used after the first fetch into an empty ring, whose spare slot is buffers_[0]: that buffer
    // becomes the one record, active and under the cursor.
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = eof_ = false;
}

// Moves the buffer at from to position to, shifting those between; the cursor's buffer index follows it.
void TDataSet::MoveBuffer(int from, int to) {
    if (from == to) return;
    auto b = buffers_.begin();
    // Example: from 3 to 1 puts buffer 3 at 1 and moves 1 and 2 to 2 and 3; a cursor on 1 is then
    // on 2.
    if (from < to) std::rotate(b + from, b + from + 1, b + to + 1);
    else std::rotate(b + to, b + from, b + from + 1);
    if (currentRecord_ == from) currentRecord_ = to;
    else if (from < to && currentRecord_ > from && currentRecord_ <= to) --currentRecord_;
    else if (from > to && currentRecord_ >= to && currentRecord_ < from) ++currentRecord_;
    // A cursor on the spare slot is not tracked.
    if (currentRecord_ >= bufferCount_) currentRecord_ = -1;
}

void TDataSet::SetCurrentRecord(int index) {
    // Skips repositioning when the cursor is already there. A new record's flag decides: one
    // inside the ring repositions to the record it stands before, one flagged bfBOF or bfEOF
    // repositions to that end.
    if (currentRecord_ == index) return;
    TRecordBuffer buffer = buffers_[static_cast<size_t>(index)];
    switch (GetBookmarkFlag(buffer)) {
        case bfCurrent:
        case bfInserted: InternalSetToRecord(buffer); break;
        case bfBOF: InternalFirst(); break;
        case bfEOF: InternalLast(); break;
    }
    currentRecord_ = index;
}

void TDataSet::SetActiveRecord(int index) {
    // Index 0 is accepted even on an empty ring.
    if (index < 0 || index >= std::max(recordCount_, 1)) DatabaseError(dbmsg::RecordIndexError);
    activeRecord_ = index;
}

bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    if (recordCount_ > 0) {
        // The cursor goes to the bottom record first so that gmNext reads the one after it.
        SetCurrentRecord(recordCount_ - 1);
        // A new record at the bottom stands before the cursor's record: that record comes next.
        if (state_ == dsInsert && GetBookmarkFlag(buffers_[static_cast<size_t>(recordCount_ - 1)]) == bfInserted)
            mode = gmCurrent;
    }
    // The fetch goes into the spare buffer; on failure the cursor may have moved, so its buffer
    // becomes unknown.
    if (GetRecord(buffers_[static_cast<size_t>(recordCount_)], mode, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
        ++recordCount_;
    } else {
        // Full ring: the top record leaves into the spare slot.
        std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.begin() + recordCount_ + 1);
        if (activeRecord_ > 0) --activeRecord_;
    }
    currentRecord_ = recordCount_ - 1;
    return true;
}

// The cursor goes to the top record first so that gmPrior reads the one before it.
bool TDataSet::GetPriorRecord() {
    if (recordCount_ > 0) SetCurrentRecord(0);
    if (GetRecord(buffers_[static_cast<size_t>(recordCount_)], gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else {
        // The spare's record moves to index 0. Example: A, B, C full plus Z gives Z, A, B with C
        // in the spare slot, dropped; an active row on C stays at index 2, now B.
        std::rotate(buffers_.begin(), buffers_.begin() + recordCount_, buffers_.begin() + recordCount_ + 1);
        if (recordCount_ < bufferCount_) {
            ++recordCount_;
            ++activeRecord_;
        } else if (activeRecord_ < recordCount_ - 1) {
            ++activeRecord_;
        }
    }
    currentRecord_ = 0;
    return true;
}

// Fills until the ring is full or the cursor hits an end; the count is used by callers as an index
// shift.
int TDataSet::GetNextRecords() {
    int n = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
    return n;
}

int TDataSet::GetPriorRecords() {
    int n = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
    return n;
}

// --- moving -----------------------------------------------------------------------------------------------

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        // One fetch after InternalFirst reads the first record; the rest fill the ring below it.
        InternalFirst();
        if (GetNextRecord()) GetNextRecords();
    } catch (...) {
        // ActivateBuffers cleared bof_, so it is set again here; links are told even when the
        // fetch failed.
        bof_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    bof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        // Each prior fetch on a non-full ring raises activeRecord_, so the active row ends on the
        // last record at the bottom.
        if (GetPriorRecord()) GetPriorRecords();
    } catch (...) {
        eof_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    eof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int moved = 0;
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        DoBeforeScroll();
        bof_ = eof_ = false;
        // Net change of the buffered records' indexes sent with the scroll event.
        int shift = 0;
        try {
            while (distance > 0) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                } else {
                    int before = recordCount_;
                    if (!GetNextRecord()) {
                        eof_ = true;
                        break;
                    }
                    // Example: full ring of 3, active 2, Next rotates the top record out and the
                    // count stays 3, so shift is -1; on a ring with room the count grows and
                    // nothing shifts.
                    if (recordCount_ == before) --shift;
                    activeRecord_ = recordCount_ - 1;
                }
                --distance;
                ++moved;
            }
            while (distance < 0) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                } else {
                    if (!GetPriorRecord()) {
                        bof_ = true;
                        break;
                    }
                    // A prior fetch always inserts at the top, so every one moves indexes by +1.
                    ++shift;
                    activeRecord_ = 0;
                }
                ++distance;
                --moved;
            }
        } catch (...) {
            // The ring may already have rotated, so links still get the shift before the error
            // propagates.
            DataEvent(deDataSetScroll, {nullptr, shift});
            throw;
        }
        DataEvent(deDataSetScroll, {nullptr, shift});
        DoAfterScroll();
    }
    return moved;
}

void TDataSet::UpdateCursorPos() {
    // Nothing is positioned on an empty ring.
    if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

void TDataSet::Resync(TResyncMode mode) {
    // The spare buffer, where the re-read record lands before rotation.
    TRecordBuffer spare = buffers_[static_cast<size_t>(recordCount_)];
    if (mode & rmExact) {
        // With the cursor's buffer forgotten, the later fetches reposition from the re-read
        // record.
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(dbmsg::RecordNotFound);
    } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        // No record in any direction: the ring is emptied and links told.
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    // Rows to keep above the record: with rmCenter and 9 buffers, 4; otherwise the current active
    // row.
    int above = (mode & rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    // The re-read record moves to index 0 and becomes the ring's only record.
    std::rotate(buffers_.begin(), buffers_.begin() + recordCount_, buffers_.begin() + recordCount_ + 1);
    ActivateBuffers();
    try {
        while (above > 0 && GetPriorRecord()) --above;
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    DataEvent(deDataSetChange);
}

// --- editing ----------------------------------------------------------------------------------------------

void TDataSet::InitRecord(TRecordBuffer buffer) {
    // The flag marks the buffer as a new record, so BookmarkAvailable is false for it.
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::BeginInsertAppend() {
    // A pending edit is posted or cancelled before the new record is started.
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    // Insert state comes before OnNewRecord so the handler may write field values.
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // A failing handler abandons the new record: cursor back on the active row, browse state,
        // ring refilled from the cursor.
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    // Values set by OnNewRecord do not count as modifications, so CheckBrowseMode cancels an
    // insert the user never touched.
    modified_ = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // The current record's bookmark is read before MoveBuffer shifts the buffers.
    TBookmark before;
    if (recordCount_ > 0) {
        before.resize(static_cast<size_t>(bookmarkSize_));
        if (bookmarkSize_ > 0) GetBookmarkData(ActiveBuffer(), before.data());
    }
    // The spare buffer opens a row at the active position; a full ring loses its bottom record for now.
    MoveBuffer(recordCount_, activeRecord_);
    TRecordBuffer buffer = buffers_[static_cast<size_t>(activeRecord_)];
    InitRecord(buffer);
    // In an empty ring the flag makes SetCurrentRecord use InternalFirst; otherwise the copied
    // bookmark lets InternalSetToRecord position before the old record.
    if (recordCount_ == 0) SetBookmarkFlag(buffer, bfBOF);
    else if (bookmarkSize_ > 0) SetBookmarkData(buffer, before.data());
    // A full ring keeps its count: the bottom record went to the spare slot.
    if (recordCount_ < bufferCount_) ++recordCount_;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = buffers_[0];
    InitRecord(buffer);
    // The bfEOF flag makes the first GetPriorRecord call InternalLast, so the last records fill
    // the ring above the new one, which stays the active bottom row.
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    GetPriorRecords();
    // The cursor is left at the end and its buffer marked unknown for InternalInsert.
    InternalLast();
    CursorPosChanged();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    // An empty data set has no record to edit, so an insert starts instead.
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    // The error event may retry InternalEdit, abort or let the error through.
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    // Calculated fields are refreshed before links see the edit.
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoAfterEdit();
}

void TDataSet::CheckRequiredFields() const {
    for (int i = 0; i < fields_.Count(); ++i) {
        TField& f = fields_[i];
        // Only required, writable, stored data fields that are null are reported; the first one
        // raises.
        if (f.Required() && !f.ReadOnly() && f.FieldKind() == fkData && f.IsNull())
            DatabaseErrorFmt(dbmsg::FieldRequired, f.DisplayName());
    }
}

void TDataSet::Post() {
    // Links write their controls back first; outside the write states this raises.
    UpdateRecord();
    // Key and the other write states return here without posting.
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode);
    DoBeforePost();
    CheckRequiredFields();
    CheckOperation([this] { InternalPost(); }, OnPostError);
    SetState(dsBrowse);
    // InternalPost left the cursor on the written record; the ring is rebuilt around it, keeping
    // the active row.
    Resync(0);
    DoAfterPost();
}

void TDataSet::Cancel() {
    // Leaving key state only needs a return to browse.
    if (state_ == dsSetKey) {
        SetState(dsBrowse);
        DataEvent(deDataSetChange);
        return;
    }
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode);
    DoBeforeCancel();
    // The cursor goes back to the edited record before the subclass releases it.
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(0);
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    // A new record or key is not stored, so deleting it is a cancel.
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0) DatabaseError(dbmsg::DataSetEmpty);
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    SetState(dsBrowse);
    // InternalDelete left the cursor on a neighbour or an end; Resync(0) falls back to next, then
    // prior.
    Resync(0);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::Refresh() {
    // BeforeRefresh fires before a pending edit is posted or cancelled.
    DoBeforeRefresh();
    CheckBrowseMode();
    UpdateCursorPos();
    try {
        InternalRefresh();
    } catch (...) {
        // The ring is refilled from the cursor even when the refresh failed.
        Resync(0);
        throw;
    }
    Resync(0);
    DoAfterRefresh();
}

void TDataSet::AddRecordWithValues(const Variant::Array& values, bool append) {
    if (append) Append();
    else Insert();
    // Values go in field order; the record is then written like Post, but through
    // InternalAddRecord.
    SetFields(values);
    UpdateRecord();
    DoBeforePost();
    CheckRequiredFields();
    CheckOperation([this, append] { InternalAddRecord(ActiveBuffer(), append); }, OnPostError);
    SetState(dsBrowse);
    Resync(0);
    DoAfterPost();
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode);
    switch (state_) {
        case dsEdit:
        case dsInsert:
            // Controls write back before Modified is read, so text still in a control counts.
            UpdateRecord();
            if (modified_) Post();
            else Cancel();
            break;
        case dsSetKey: Post(); break;
        default: break;
    }
}

void TDataSet::UpdateRecord() {
    if (!IsWriteState(state_)) DatabaseError(dbmsg::NotEditing);
    DataEvent(deUpdateRecord);
}

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent) {
    // daRetry loops: the cursor is repositioned and the operation run again. Only EDatabaseError
    // reaches the event; other exceptions propagate unchanged.
    for (;;) {
        try {
            UpdateCursorPos();
            operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (errorEvent) errorEvent(*this, e, action);
            if (action == daFail) throw;
            if (action == daAbort) throw EAbort();
        }
    }
}

// --- bookmarks --------------------------------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() const {
    // A record fetched from the cursor has flag bfCurrent; new and end-marker buffers have none.
    return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && recordCount_ > 0 && bookmarkSize_ > 0 &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const {
    TBookmark bookmark;
    if (!BookmarkAvailable()) return bookmark;
    bookmark.resize(static_cast<size_t>(bookmarkSize_));
    GetBookmarkData(ActiveBuffer(), bookmark.data());
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    // A bookmark from a data set with another bookmark size is refused before the cursor moves.
    if (static_cast<int>(bookmark.size()) != bookmarkSize_) DatabaseError("Invalid bookmark");
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

void TDataSet::FreeBookmark(TBookmark& bookmark) const {
    // Releases the storage too; an empty bookmark means none.
    bookmark.clear();
    bookmark.shrink_to_fit();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    // Example: {1,2} against {1,2,3}: the common bytes match, the shorter sorts first, -1.
    if (a.empty() && b.empty()) return 0;
    if (a.empty()) return -1;
    if (b.empty()) return 1;
    size_t n = std::min(a.size(), b.size());
    int c = std::memcmp(a.data(), b.data(), n);
    if (c == 0) c = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// --- searching --------------------------------------------------------------------------------------------

bool TDataSet::Locate(const std::string&, const Variant&, TLocateOptions) {
    // The base has no search: it only requires an open data set and finds nothing.
    CheckActive();
    return false;
}

Variant TDataSet::Lookup(const std::string&, const Variant&, const std::string&) {
    // The base has no search and returns an empty Variant.
    CheckActive();
    return Variant();
}

// --- controls and notifications ---------------------------------------------------------------------------

void TDataSet::DisableControls() {
    // Only the outermost call records the state and resets the event to send on re-enabling.
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

void TDataSet::EnableControls() {
    // Unbalanced calls are ignored; only the last EnableControls notifies.
    if (disableCount_ == 0) return;
    if (--disableCount_ > 0) return;
    if (disableState_ != state_) DataEvent(deUpdateState);
    // Example: closed and reopened meanwhile: states are equal, but the close upgraded the pending
    // event to deLayoutChange, which is sent.
    if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_);
}

void TDataSet::DataEvent(TDataEvent event, const TDataEventInfo& info) {
    switch (event) {
        case deFieldChange:
            if (info.field) {
                TFieldKind kind = info.field->FieldKind();
                // Marks the record modified even in key state, where field change handlers and
                // calculation are skipped.
                if (kind == fkData || kind == fkInternalCalc) modified_ = true;
                if (state_ != dsSetKey) {
                    if (kind == fkData && autoCalcFields_ && hasCalcFields_ && ActiveBuffer())
                        GetCalcFields(ActiveBuffer());
                    info.field->Change();
                }
            }
            break;
        // A definition property changed, so the definitions must be re-read.
        case dePropertyChange: fieldDefs_.SetUpdated(false); break;
        default: break;
    }
    // While disabled, events are dropped; a close or layout change only upgrades the event the
    // last EnableControls sends.
    if (disableCount_ == 0) {
        NotifySources(event, info);
    } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
        enableEvent_ = deLayoutChange;
    }
}

void TDataSet::NotifySources(TDataEvent event, const TDataEventInfo& info) {
    // A handler may detach sources; each one still attached is told once.
    std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* source : sources)
        if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end())
            source->DataEvent(event, info);
}

void TDataSet::AddDataSource(TDataSource* source) {
    // The ring is resized to the largest request of the links now attached.
    dataSources_.push_back(source);
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
    UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
    // Walks the master chain from source; the set stops on a cycle that does not pass through this
    // data set. Example: this is master of A, A of B: a source on B leads to A, then to this, so
    // true.
    std::set<const TDataSet*> seen;
    while (source) {
        const TDataSet* d = source->DataSet();
        if (!d) return false;
        if (d == this) return true;
        if (!seen.insert(d).second) return false;
        source = d->GetDataSource();
    }
    return false;
}

// --- fields -----------------------------------------------------------------------------------------------

void TDataSet::FieldDefsUpdate() {
    // Re-reads the definitions from the cursor and marks them current.
    InternalInitFieldDefs();
    fieldDefs_.SetUpdated(true);
}

void TDataSet::CreateFields() {
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef& def = fieldDefs_[i];
        std::unique_ptr<TField> field = CreateFieldOfType(def.dataType, def.size);
        // A definition whose type yields no field class gets no field.
        if (!field) continue;
        field->fieldName_ = def.name;
        field->required_ = def.required;
        field->ownedByDataSet_ = true;
        field->dataSet_ = this;
        // fields_ holds the raw pointer, ownedFields_ the owner, so DestroyFields can remove
        // exactly these.
        fields_.Add(field.get());
        ownedFields_.push_back(std::move(field));
    }
}

void TDataSet::DestroyFields() {
    // Fields the data set does not own stay in the list.
    for (auto& field : ownedFields_) {
        fields_.Remove(field.get());
        field->dataSet_ = nullptr;
    }
    ownedFields_.clear();
}

void TDataSet::BindFields(bool binding) {
    // Recomputed from scratch on each bind; unbinding leaves them zero.
    calcFieldsSize_ = 0;
    hasCalcFields_ = false;
    for (TField* f : fields_.fields_) {
        if (!binding) {
            f->fieldNo_ = 0;
            f->offset_ = 0;
            continue;
        }
        if (f->fieldKind_ == fkData) {
            const TFieldDef* def = fieldDefs_.FindDef(f->fieldName_);
            if (!def) DatabaseErrorFmt(dbmsg::FieldNotFound, f->DisplayName());
            if (def->dataType != f->dataType_)
                DatabaseErrorFmt(dbmsg::FieldTypeMismatch, f->DisplayName(), FieldTypeName(f->dataType_),
                                 FieldTypeName(def->dataType));
            if (f->dataType_ == ftString && def->size != f->size_)
                DatabaseErrorFmt(dbmsg::FieldSizeMismatch, f->DisplayName(), f->size_, def->size);
            f->fieldNo_ = def->fieldNo;
        } else {
            f->fieldNo_ = -1;
            f->offset_ = calcFieldsSize_;
            // Each calculated field takes its data size plus one byte: sizes 4 and 8 give offsets
            // 0 and 5 and an area of 14.
            calcFieldsSize_ += f->DataSize() + 1;
            hasCalcFields_ = true;
        }
    }
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    if (!hasCalcFields_ || !buffer) return;
    // Both the calculation buffer and the state are restored on every path, even when OnCalcFields
    // raises.
    TRestore<TRecordBuffer> calcBuffer(calcBuffer_, buffer);
    TTempStateScope scope(*this, dsCalcFields);
    ClearCalcFields(buffer);
    DoOnCalcFields();
}

void TDataSet::GetFieldList(std::vector<TField*>& list, const std::string& fieldNames) const {
    list.clear();
    size_t start = 0;
    // Example: "A; B;;C" gives A, B, C; after the last piece start passes the end and the loop
    // stops.
    while (start <= fieldNames.size()) {
        size_t end = fieldNames.find(';', start);
        if (end == std::string::npos) end = fieldNames.size();
        std::string name = TrimSpace(fieldNames.substr(start, end - start));
        if (!name.empty()) list.push_back(&FieldByName(name));
        start = end + 1;
    }
}

Variant TDataSet::FieldValues(const std::string& fieldNames) const {
    std::vector<TField*> list;
    GetFieldList(list, fieldNames);
    // One name gives a single value; several or none give an array.
    if (list.size() == 1) return list[0]->AsVariant();
    Variant::Array values;
    for (TField* f : list) values.push_back(f->AsVariant());
    return Variant(std::move(values));
}

void TDataSet::SetFields(const Variant::Array& values) {
    // Fewer values than fields leave the remaining fields unchanged.
    if (static_cast<int>(values.size()) > fields_.Count()) DatabaseError(dbmsg::FieldIndexError);
    for (size_t i = 0; i < values.size(); ++i) fields_[static_cast<int>(i)].SetAsVariant(values[i]);
}

int TDataSet::Translate(const char* source, char* destination, bool) {
    // A null source yields an empty destination and length 0.
    if (!source) {
        if (destination) destination[0] = '\0';
        return 0;
    }
    size_t n = std::strlen(source);
    // memmove allows overlapping buffers; translating in place copies nothing.
    if (destination && destination != source) std::memmove(destination, source, n + 1);
    return static_cast<int>(n);
}

// The base has no blob support and returns no stream.
std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField&, TBlobStreamMode) { return nullptr; }

}  // namespace velmora
