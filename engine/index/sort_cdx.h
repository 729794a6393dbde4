// DVobjSortCDX: the sort of a CDX build, written bottom-up as CDX pages through the tag's codec.
//
// Always sorts ascending (a descending tag is walked backwards), drops duplicates for a unique tag. The leaf
// packing is fixed once from the key length and the table's record count. Each level's page is allocated before
// it is filled, so a page written knows the page after it: the pages of every level are chained left to right
// without rereading any. A leaf takes keys until less room is left in its entry area than two entries of a
// whole key take (bytes per entry + key length + 8, twice; at most half the area), the slack the format's writers
// leave for inserts; an interior page takes keys-per-page entries. On closing, each level's last page is written
// and its last key goes up; the top one is the root.
// Keys other than character keys go into the sorter at the full key length (zero-padded), so the record number
// appended by the sorter never decides between two keys.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/index/cdx_page.h"
#include "engine/index/sorter.h"

namespace velmora {

class DVobjCDXTag;
class DVobjIndexKey;
class DVobjIndexKeyData;
class TdvIndexOwner;

class DVobjSortCDX : public TdvTagSort {
public:
    // Pages go to the tag's file.
    explicit DVobjSortCDX(DVobjCDXTag* tag);
    ~DVobjSortCDX() override;

    // A number's key goes in at the full key length (see above).
    void AddKey(const TdvVariant& key, int32_t record) override;
    // The root is a page offset.
    int32_t WritePages(TdvIndexOwner* progress) override;

private:
    struct Level {
        std::unique_ptr<DVobjIndexKey> entries;  // the unwritten page's entries, reused page after page
        int32_t count = 0;                       // entries of the unwritten page
        int32_t page = 0;                        // where the unwritten page goes (allocated in advance)
        int32_t left = -1;                       // the level's page written before it
        int32_t bytes = 0;                       // leaf: bytes its entries take in the entry area
        int32_t written = 0;                     // pages written at this level
    };
    Level& At(size_t level);
    // Writes the level's page with right sibling right; root adds the root bit.
    void Write(size_t level, int32_t right, bool root);
    // Appends an entry for the last key of the page just written at level - 1.
    void PassUp(size_t level, const DVobjIndexKeyData& last, int32_t child);

    DVobjCDXTag* tag_;               // the tag being built
    TdvCdxLeafParameters leaf_;      // the packing of every leaf
    std::vector<Level> levels_;      // leaves first
    std::vector<uint8_t> page_;      // the page being written
    std::vector<uint8_t> padded_;    // a key padded to the key length
};

}  // namespace velmora
