// TdvRecordBatch: record images gathered for one append to a table, laid out as the file holds them (record
// after record, deletion flag first) with the 0x1A end mark behind the last, so the table writes them in one go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

class TdvRecordBatch {
public:
    // Room for capacity records of recordLength bytes (deletion flag included). REQUIRES: both > 0.
    TdvRecordBatch(int32_t recordLength, int32_t capacity);
    TdvRecordBatch(const TdvRecordBatch&) = delete;
    TdvRecordBatch& operator=(const TdvRecordBatch&) = delete;

    // The bytes of the next record image, to be filled by the caller. REQUIRES: !Full().
    uint8_t* Add();
    // Forgets every image.
    void Clear() { count_ = 0; }
    // Forgets the images from the n-th (from 0) on.
    void KeepFirst(int32_t n) {
        if (n >= 0 && n < count_) count_ = n;
    }

    int32_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    bool Full() const { return count_ == capacity_; }
    int32_t RecordLength() const { return recordLength_; }
    // Image i (0-based). REQUIRES: i < Count().
    const uint8_t* Image(int32_t i) const { return bytes_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(recordLength_); }
    // The images and the end mark after them: Count() x RecordLength() + 1 bytes.
    const uint8_t* Data();

private:
    int32_t recordLength_;        // bytes per image
    int32_t capacity_;            // images the buffer holds
    int32_t count_ = 0;           // images added since the last Clear
    std::vector<uint8_t> bytes_;  // capacity_ images and one byte for the end mark
};

}  // namespace velmora
