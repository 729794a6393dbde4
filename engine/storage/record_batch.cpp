#include "engine/storage/record_batch.h"

#include <stdexcept>

namespace velmora {

TdvRecordBatch::TdvRecordBatch(int32_t recordLength, int32_t capacity)
    : recordLength_(recordLength), capacity_(capacity),
      bytes_(static_cast<size_t>(recordLength) * static_cast<size_t>(capacity) + 1, ' ') {}

uint8_t* TdvRecordBatch::Add() {
    if (Full()) throw std::length_error("record batch full");
    uint8_t* image = bytes_.data() + static_cast<size_t>(count_) * recordLength_;
    ++count_;
    return image;
}

const uint8_t* TdvRecordBatch::Data() {
    // The mark goes where the next image would begin; Add overwrites it.
    bytes_[static_cast<size_t>(count_) * recordLength_] = 0x1A;
    return bytes_.data();
}

}  // namespace velmora
