#include "engine/cursor/ordered_run.h"

#include <algorithm>
#include <cstring>

namespace velmora {

int32_t TdvOrderedRun::CapacityFor(int32_t recordLength) {
    const int64_t length = std::max<int32_t>(recordLength, 1);
    return static_cast<int32_t>(std::clamp<int64_t>(kMaxImageBytes / length, 1, kMaxEntries));
}

void TdvOrderedRun::Clear() {
    size_ = next_ = 0;
    entries_.clear();
    keyBytes_.clear();
    imageLength_ = 0;
}

void TdvOrderedRun::Add(const DVobjIndexKeyData& entry) {
    // Kept as DVobjIndexKeyData::CopyFrom would copy it: every kind holds its value in its bytes.
    Entry e{keyBytes_.size(), -1, entry.Target, entry.OrderRecord, entry.Kind()};
    if (!entry.IsEmpty()) {
        e.keySize = entry.Size();
        keyBytes_.insert(keyBytes_.end(), entry.Bytes().begin(), entry.Bytes().end());
    } else if (entry.Kind() == vkText) {
        e.keySize = 0;
    }
    entries_.push_back(e);
    ++size_;
    imageLength_ = 0;  // images are read for a whole run, after its last entry
}

const DVobjIndexKeyData& TdvOrderedRun::Take() {
    const Entry& e = entries_[static_cast<size_t>(next_++)];
    const char* bytes = keyBytes_.data() + e.keyAt;
    const auto size = static_cast<size_t>(std::max(e.keySize, 0));
    if (e.keySize < 0) {
        current_.Clear();
    } else {
        switch (e.kind) {
        case vkNumber: {
            double value = 0;
            std::memcpy(&value, bytes, std::min(size, sizeof value));
            current_.SetNumber(value);
            break;
        }
        case vkDate: {
            int32_t day = 0;
            std::memcpy(&day, bytes, std::min(size, sizeof day));
            current_.SetDate(day);
            break;
        }
        case vkBoolean: current_.SetBoolean(size > 0 && bytes[0] != 0); break;
        case vkText: current_.SetText(std::string_view(bytes, size)); break;
        default: current_.SetBinary(bytes, e.keySize); break;
        }
    }
    current_.Target = e.target;
    current_.OrderRecord = e.orderRecord;
    return current_;
}

void TdvOrderedRun::ReadImages(const Reader& read, int64_t headerLength, int32_t recordLength) {
    imageLength_ = 0;
    if (size_ == 0 || recordLength <= 0) return;
    const size_t count = static_cast<size_t>(size_);
    const size_t length = static_cast<size_t>(recordLength);
    if (imagesCapacity_ < count * length) {
        images_ = std::make_unique<uint8_t[]>(count * length);
        imagesCapacity_ = count * length;
    }
    positions_.resize(count);
    imaged_.assign(count, false);
    // Entries in file order: record number and entry index packed into one word sort fastest.
    order_.clear();
    for (size_t i = 0; i < count; ++i) {
        const int64_t record = entries_[i].target;
        // A record number below 1 has no place in the file; its read goes to the file and fails there.
        positions_[i] = record >= 1 ? static_cast<uint64_t>(headerLength + (record - 1) * int64_t{recordLength}) : 0;
        if (record >= 1) order_.push_back(static_cast<uint64_t>(record) << 32 | i);
    }
    SortByRecord();
    auto entryAt = [&](size_t k) { return static_cast<size_t>(order_[k] & 0xFFFFFFFFu); };
    const size_t ordered = order_.size();
    const auto gap = static_cast<uint64_t>(kJoinGap), maxSpan = static_cast<uint64_t>(kMaxSpan);
    size_t first = 0;
    while (first < ordered) {
        // The records from first up to last are read in one go.
        const uint64_t start = positions_[entryAt(first)];
        size_t last = first;
        while (last + 1 < ordered) {
            const uint64_t at = positions_[entryAt(last + 1)];
            const uint64_t end = positions_[entryAt(last)] + length;
            if (at > end + gap || at + length - start > maxSpan) break;
            ++last;
        }
        const uint64_t spanBytes = positions_[entryAt(last)] + length - start;
        if (first == last) {
            const size_t i = entryAt(first);
            imaged_[i] = read(start, images_.get() + i * length, recordLength) == recordLength;
        } else {
            if (span_.size() < spanBytes) span_.resize(spanBytes);
            const int32_t got = read(start, span_.data(), static_cast<int32_t>(spanBytes));
            for (size_t k = first; k <= last; ++k) {
                const size_t i = entryAt(k);
                const uint64_t offset = positions_[i] - start;
                if (got < 0 || offset + length > static_cast<uint64_t>(got)) continue;
                std::memcpy(images_.get() + i * length, span_.data() + offset, length);
                imaged_[i] = true;
            }
        }
        first = last + 1;
    }
    imageLength_ = recordLength;
}

void TdvOrderedRun::SortByRecord() {
    // A long run is sorted by two passes of a radix sort over the record number's 16-bit halves (the high word
    // of each element): it is sorted every few hundred thousand records shown, where a comparison sort costs
    // more than the joined reads save. A short one is not worth the counters.
    constexpr size_t kDigits = size_t{1} << 16;
    if (order_.size() < kDigits / 16) {
        std::sort(order_.begin(), order_.end());
        return;
    }
    sorted_.resize(order_.size());
    counts_.resize(kDigits + 1);
    for (int shift : {32, 48}) {
        std::fill(counts_.begin(), counts_.end(), 0);
        for (uint64_t v : order_) ++counts_[((v >> shift) & 0xFFFFu) + 1];
        for (size_t d = 1; d <= kDigits; ++d) counts_[d] += counts_[d - 1];
        for (uint64_t v : order_) sorted_[counts_[(v >> shift) & 0xFFFFu]++] = v;
        order_.swap(sorted_);
    }
}

bool TdvOrderedRun::TakeCurrentImage(uint64_t position, void* out, int32_t count) {
    if (imageLength_ == 0 || next_ == 0 || next_ > size_ || count != imageLength_) return false;
    const size_t i = static_cast<size_t>(next_ - 1);
    if (!imaged_[i] || positions_[i] != position) return false;
    std::memcpy(out, images_.get() + i * static_cast<size_t>(imageLength_), static_cast<size_t>(count));
    imaged_[i] = false;
    return true;
}

}  // namespace velmora
