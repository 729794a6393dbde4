/*
 * Loads one memo into memory when the stream is made, serves every read, write, seek and size
 * change from that copy, and hands the copy back to the owning data set when the stream goes away.
 * The constructor finds the TOrdaneDataSet, checks the mode against the field and the data set
 * state, and then fills data_. It takes the data set's pending memo for the active buffer if there
 * is one, and otherwise reads the handler's memo with the handler's buffer pointed at the stream's
 * record. data_ always holds size_ bytes and then a 0 byte, or is empty. The destructor calls
 * HandOver only for a changed stream while editing, and keeps any failure in the data set's
 * blobError_.
 */
#include "engine/cursor/blob_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/cursor/ordane_data_set.h"
#include "engine/storage/record_buffer_scope.h"
#include "framework/data/db_error.h"
#include "framework/data/field.h"

namespace velmora {

namespace {

// Memo lengths are 32-bit in the table layer.
constexpr int64_t kMaxContent = std::numeric_limits<int32_t>::max() - 1;

// The dynamic_cast is null when the field's data set is not a TOrdaneDataSet; that case goes to
// the DataSetMissing error before the pointer is dereferenced.
TOrdaneDataSet& OwningDataSet(TBlobField& field) {
    auto* dataSet = dynamic_cast<TOrdaneDataSet*>(field.DataSet());
    if (!dataSet) DatabaseErrorFmt(dbmsg::DataSetMissing, field.DisplayName());
    return *dataSet;
}

bool Editing(const TDataSet& dataSet) { return dataSet.State() == dsEdit || dataSet.State() == dsInsert; }

}  // namespace

TORBlobStream::TORBlobStream(TBlobField& field, TBlobStreamMode mode)
    : field_(field), dataSet_(OwningDataSet(field)) {
    record_ = dataSet_.StateBuffer();
    // With no state buffer or no handler, the stream stays empty and fieldNumber_ stays 0. The
    // write-mode checks below are skipped, and HandOver later finds nothing to hand back.
    if (!record_ || !dataSet_.Handler()) return;
    fieldNumber_ = dataSet_.TableField(field);
    if (mode == bmWrite || mode == bmReadWrite) {
        if (field.ReadOnly()) DatabaseErrorFmt(dbmsg::FieldReadOnly, field.DisplayName());
        if (!Editing(dataSet_)) DatabaseError(dbmsg::NotEditing);
    }
    // Marked modified at once, so a bmWrite stream that is closed without any write still hands
    // back empty contents.
    if (mode == bmWrite) {
        modified_ = true;
        return;
    }
    // A pending memo counts only for the active buffer; streams on other buffers read what the
    // memo file holds.
    if (Editing(dataSet_) && record_ == dataSet_.ActiveBuffer()) {
        // An edit that changed the memo already reads the changed text, though the file has not got it yet.
        if (const TOrdaneDataSet::TPendingMemo* pending = dataSet_.PendingMemo(fieldNumber_)) {
            data_ = pending->data;
            size_ = pending->size;
            return;
        }
    }
    DBFObject& handler = *dataSet_.Handler();
    // The scope points the handler's record buffer at record_ for MemoSize and MemoRead, and puts
    // the old buffer back when it ends.
    TdvRecordBufferScope onRecord(handler, record_);
    const int32_t n = handler.MemoSize(fieldNumber_);
    if (n <= 0) return;
    data_.assign(static_cast<size_t>(n) + 1, '\0');
    const int32_t got = handler.MemoRead(fieldNumber_, data_.data(), n);
    // A short or failed read is clamped. If n is 100 and MemoRead returns 60, size_ is 60 and
    // data_ is cut to 61 bytes. A return of -1 gives size_ 0 and a single 0 byte.
    size_ = std::clamp(got, 0, n);
    data_.resize(static_cast<size_t>(size_) + 1);
    data_[static_cast<size_t>(size_)] = '\0';
    if (field.Transliterate()) dataSet_.TranslateBytes(data_.data(), static_cast<size_t>(size_), false);
}

TORBlobStream::~TORBlobStream() {
    // A stream that outlives Post or Cancel no longer writes anything back.
    if (!modified_ || !Editing(dataSet_)) return;
    try {
        HandOver();
    } catch (...) {
        // A destructor cannot raise (only memory can fail here); the post that follows refuses the record.
        dataSet_.blobError_ = std::current_exception();
    }
}

void TORBlobStream::HandOver() {
    // Only a stream made on the current active buffer can hand back; changes made on any other
    // buffer are dropped.
    if (!dataSet_.ActiveBuffer() || !dataSet_.Handler() || record_ != dataSet_.ActiveBuffer()) return;
    dataSet_.SetPendingMemo(fieldNumber_, {data_, size_, field_.Transliterate(), field_.DisplayName()});
    field_.SetModified(true);
    dataSet_.DataEvent(deFieldChange, {&field_, 0});
}

int64_t TORBlobStream::Read(void* buffer, int64_t count) {
    if (data_.empty() || count <= 0 || position_ < 0 || position_ >= size_) return 0;
    const int64_t n = std::min<int64_t>(count, size_ - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TORBlobStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    if (position_ < 0) throw EStreamError("Invalid stream position");
    // This tests position_ + count > kMaxContent without overflowing. For example, position 10
    // with count kMaxContent gives 10 > 0, so it raises.
    if (position_ > kMaxContent - count) throw EStreamError("Stream write error");
    const int64_t end = position_ + count;
    // The bytes before the position stay; a gap past the old end is zero-filled; what followed is dropped.
    const int64_t kept = std::min<int64_t>(position_, size_);
    std::vector<char> next(static_cast<size_t>(end) + 1, '\0');
    if (kept > 0) std::memcpy(next.data(), data_.data(), static_cast<size_t>(kept));
    std::memcpy(next.data() + position_, buffer, static_cast<size_t>(count));
    data_ = std::move(next);
    size_ = static_cast<int32_t>(end);
    position_ = end;
    modified_ = true;
    return count;
}

int64_t TORBlobStream::Seek(int64_t offset, TSeekOrigin origin) {
    // The position is not clamped. Past the end, Read returns 0 and Write zero-fills the gap;
    // below zero, Read returns 0 and Write raises.
    const int64_t base = origin == TSeekOrigin::soFromBeginning ? 0
                         : origin == TSeekOrigin::soFromCurrent ? position_
                                                                 : static_cast<int64_t>(size_);
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) ||
        (offset < 0 && base < std::numeric_limits<int64_t>::min() - offset))
        throw EStreamError("Invalid stream position");
    position_ = base + offset;
    return position_;
}

void TORBlobStream::SetSize(int64_t size) {
    if (size < 0 || size > kMaxContent) throw EStreamError("Invalid stream size");
    // The same size with contents present changes nothing and sets no modified flag. SetSize(0) on
    // an empty stream still falls through and marks it modified.
    if (size == size_ && !data_.empty()) return;
    std::vector<char> next(static_cast<size_t>(size) + 1, '\0');
    if (!data_.empty()) std::memcpy(next.data(), data_.data(), static_cast<size_t>(std::min<int64_t>(size, size_)));
    // A size of 0 keeps data_ empty, so Read's empty test holds.
    data_ = size == 0 ? std::vector<char>() : std::move(next);
    size_ = static_cast<int32_t>(size);
    modified_ = true;
}

}  // namespace velmora
