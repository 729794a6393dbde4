// TdvOrderedRun: the next entries of a forward walk in tag order, taken from the tag in one go, with the images
// of their records read ahead in file order.
//
// A walk in index order meets its records scattered over the table. Reading them one by one as the walk
// reaches them costs a read each, in random order; a run instead collects the keys of many entries at once and
// reads their records sorted by position, records lying close together in one read. The handler then hands
// the entries out one at a time and serves each record's read from the image kept here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/index/index_key.h"

namespace velmora {

class TdvOrderedRun {
public:
    // Entries the first run of a walk collects, entries a run collects at most, and the bytes of record images
    // it keeps at most. The longer a run, the closer its records lie in the file and the more of them one read
    // brings in.
    static constexpr int32_t kFirstEntries = 16;
    static constexpr int32_t kMaxEntries = 1 << 18;
    static constexpr int64_t kMaxImageBytes = int64_t{24} << 20;
    // Entries collected under one taking of the index locks.
    static constexpr int32_t kLockedEntries = 4096;
    // Records whose images lie at most this many bytes apart are read in one read, up to kMaxSpan bytes.
    static constexpr int64_t kJoinGap = 2048;
    static constexpr int64_t kMaxSpan = 256 * 1024;

    // Reads count bytes at a file position into a buffer; answers the bytes read (fewer at the end of the file).
    using Reader = std::function<int32_t(uint64_t position, void* buffer, int32_t count)>;

    TdvOrderedRun() = default;
    TdvOrderedRun(const TdvOrderedRun&) = delete;
    TdvOrderedRun& operator=(const TdvOrderedRun&) = delete;

    // Entries a run of records recordLength bytes long may collect.
    static int32_t CapacityFor(int32_t recordLength);
    // Forgets every entry and image; buffers are kept for the next run.
    void Clear();
    // Appends a copy of entry (its key and record number, Target).
    void Add(const DVobjIndexKeyData& entry);
    int32_t Size() const { return size_; }
    // Whether every collected entry was handed out.
    bool Exhausted() const { return next_ >= size_; }
    // Hands out the next entry. REQUIRES: !Exhausted()
    const DVobjIndexKeyData& Take();
    // The entry handed out last, nullptr before the first.
    const DVobjIndexKeyData* Current() const { return next_ > 0 ? &current_ : nullptr; }

    // Reads the image of every entry's record (record n at headerLength + (n - 1) * recordLength) through read,
    // in file order, joining reads of records that lie close together. A record the file does not hold whole
    // gets no image (its read then goes to the file).
    void ReadImages(const Reader& read, int64_t headerLength, int32_t recordLength);
    // Copies the image of the current entry's record when position and count are its record's: whether it did.
    // An image serves one read only: a later read of the record (a re-read) goes to the file.
    bool TakeCurrentImage(uint64_t position, void* out, int32_t count);
    // Drops every image (a write may have changed the records); the entries stay.
    void DropImages() { imageLength_ = 0; }

private:
    // Sorts order_ by record number (entries of one record keep their order).
    void SortByRecord();

    // An entry as collected: its key's kind and bytes (in keyBytes_), record number and order record.
    struct Entry {
        size_t keyAt;           // offset of the key's bytes in keyBytes_
        int32_t keySize;        // bytes of the key; -1 for an empty key that is no text
        int32_t target;         // the record number
        int32_t orderRecord;    // DVobjIndexKeyData::OrderRecord
        TdvVariantKind kind;    // the key's kind
    };

    std::vector<Entry> entries_;              // the run, in walk order
    std::vector<char> keyBytes_;              // the keys' bytes, one after the other
    DVobjIndexKeyData current_;               // the entry handed out last, rebuilt by Take
    int32_t size_ = 0;                        // entries collected
    int32_t next_ = 0;                        // the next entry Take hands out
    std::vector<uint64_t> positions_;         // file position of each entry's record
    std::vector<bool> imaged_;                // whether each entry's image was read whole and not yet taken
    std::unique_ptr<uint8_t[]> images_;       // entry i's image at i * imageLength_
    size_t imagesCapacity_ = 0;               // bytes images_ holds
    int32_t imageLength_ = 0;                 // bytes per image; 0: no images
    std::vector<uint8_t> span_;               // one joined read
    std::vector<uint64_t> order_;             // record number << 32 | entry index, in file order
    std::vector<uint64_t> sorted_;            // the other buffer of SortByRecord
    std::vector<size_t> counts_;              // SortByRecord's counters, one per digit value
};

}  // namespace velmora
