// TdvMdxPageCodec: the bytes of an MDX file (dBase IV multiple index), turned into header fields, tag table
// entries, tag headers, numeric keys and node entries and back. The tags' reads and writes and the bottom-up
// build all go through it; nothing else in the engine knows these offsets.
//
// Positions are numbers of 512-byte units (byte offset = position x 512). All integers little-endian.
//
// File header (the first 512 bytes). The header area, before the first block, is the file header and the tag
// table: 512 + 32 x entries bytes rounded up to 512, 2048 with 48 entries (the Part's (bytes at 20) x (bytes at 22)
// for the usual block of 2 units):
//   OFFSET  SIZE     DESCRIPTION
//   0       1        version: 2
//   1       3        date of the last update: year mod 100, month, day
//   4       16       the table's file name without extension, at most 8 characters, zero-terminated
//   20      2        block size in 512-byte units (2); also the blocks per page of the header area
//   22      2        block size in bytes (1024); must be the units x 512
//   24      1        production flag: 1
//   25      1        tag table entries: 48
//   26      2        tag table entry length: 32
//   28      2        number of tags (at most 47; entry 0 is no tag)
//   30      2        zero
//   32      4        next free position (informational; recomputed from the file size)
//   36      8        zero (another writer keeps a free-page list here: never followed)
//   44      3        creation date: year mod 100, month, day
//   47      465      zero
//   512     32 x 48  tag table: entry 0, then one entry per tag in name order
//
// Tag table entry i (at 512 + 32 x i):
//   OFFSET  SIZE  DESCRIPTION
//   0       4     position of the tag's header (entry 0: zero)
//   4       11    tag name, upper case, zero-terminated
//   15      2     zero
//   17      1     i + 1 for every entry before the last; 0 in the last
//   18      1     zero
//   19      1     2
//   20      1     key type: 'C', 'N' or 'D'
//   21      11    zero
//
// Tag header (one block at the tag's header position):
//   OFFSET  SIZE  DESCRIPTION
//   0       4     root position
//   4       4     zero
//   8       1     flags: 0x10 always, 0x40 unique, 0x08 descending
//   9       1     key type: 'C', 'N' or 'D'
//   10      2     zero
//   12      2     key length (12 for 'N', 8 for 'D')
//   14      2     keys per page: (block size - 8) div entry length - 1 in our files (other writers: one more)
//   16      2     zero
//   18      2     entry length = roundup4(key length + 4)
//   20      3     zero
//   23      1     unique: 0x40, else 0
//   24      221   key expression, zero-terminated
//   245     1     has FOR condition: 1, else 0
//   246     1     1
//   247     1     zero
//   248     4     first page position of the tag
//   252     4     last page position the tag allocated
//   256     506   zero
//   762     ...   FOR expression, zero-terminated, to the block's end
//
// Node page (one block):
//   OFFSET  SIZE                DESCRIPTION
//   0       4                   key count n
//   4       4                   link: position of the page the tag allocated before this one (0 for the first);
//                               kept when the page is rewritten
//   8       entry length each   entries: 4-byte child position (interior) or record number (leaf), then the key
//
// A page is interior when the 4-byte word of entry n (the one after the last key) is non-zero: it then has n keys
// and n + 1 pointers, entry n carrying only the pointer for everything after the last key. In memory that entry
// gets a placeholder key that sorts last: "\xFF" or 1.7e308 ascending, the empty text or -1.7e308 descending.
//
// Keys: character: the text blank-padded to the key length (in memory without trailing blanks); date: the Julian
// day as an IEEE double, a blank date 1e100; numeric: 12 bytes (in memory a double):
//   OFFSET  SIZE  DESCRIPTION
//   0       1     decimal exponent + 52: the number is 0.d1d2d3... x 10^exponent
//   1       1     bit 7: sign (1 negative); bits 2-6: number of digits, even; bit 0: 1
//   2       10    digits, two per byte, high nibble first; the rest zero
// Digits: the value rounded to 15 significant digits, trailing zeros dropped, then one zero added when the count
// is odd (fifteen 9s are stored as 16 digits). Exponents above 15 store 15 and fifteen 9s; values below the
// smallest exponent (-52) store zero, which is 0x34, 0x01 and zeros. Reading takes (byte 1 >> 3) & 15 digit
// bytes, at most the 10 the key holds.
#pragma once

#include <cstdint>
#include <string>

#include "engine/index/index_page.h"
#include "engine/index/tag_header.h"

namespace velmora {

class DVobjIndexKeyData;

// The file header's fields as stored.
struct TdvMdxFileHeader {
    int32_t blockUnits = 2;        // block size in 512-byte units
    int32_t blockBytes = 1024;     // block size in bytes
    int32_t tableEntries = 48;     // tag table entries, entry 0 included
    int32_t entryLength = 32;      // bytes per tag table entry
    int32_t tagCount = 0;
    int32_t nextFree = 4;          // next free position
    std::string tableName;         // without extension, upper case
};

// One tag table entry.
struct TdvMdxTableEntry {
    int32_t headerPosition = 0;
    std::string name;              // upper case
    char keyType = 'C';
};

// A tag header's fields as stored.
struct TdvMdxTagHeader : TdvTagHeader {
    int32_t firstPage = 0;
    int32_t lastPage = 0;
};

class TdvMdxPageCodec : public TdvIndexPageCodec {
public:
    static constexpr int32_t kUnit = 512;                // bytes per position
    static constexpr int32_t kBlockBytes = 1024;         // block size of files the engine creates
    static constexpr int32_t kHeaderArea = 2048;         // header area of files the engine creates
    static constexpr int32_t kTableEntries = 48;         // tag table entries, entry 0 included
    static constexpr int32_t kMaxTags = kTableEntries - 1;
    static constexpr int32_t kTableAt = 512;             // the tag table in the file header
    static constexpr int32_t kTableEntryLength = 32;
    static constexpr int32_t kNumericKeyLength = 12, kDateKeyLength = 8;
    static constexpr int32_t kMaxNameLength = 10;        // tag names
    static constexpr size_t kExpressionRoom = 221;       // key expression, terminator included
    static constexpr double kBlankDate = 1e100;

    explicit TdvMdxPageCodec(DVobjIndexFile* file) : TdvIndexPageCodec(file) {}

    // --- file header and tag table
    // Reads the header fields of the first 512 bytes; what cannot describe a file (block size, table entries),
    // empty when they can.
    static std::string DecodeFileHeader(TdvByteView first, TdvMdxFileHeader& header);
    // Writes a new file's header area (REQUIRES: zeros, kHeaderArea bytes): today's dates, the table name.
    static void EncodeNewFile(const TdvMdxFileHeader& header, TdvWriteView area);
    // Refreshes the update date, tag count and next free position of an existing header.
    static void EncodeHeaderUpkeep(int32_t tagCount, int32_t nextFree, TdvWriteView first);
    // Reads entry i of the tag table in the header area.
    static TdvMdxTableEntry DecodeTableEntry(TdvByteView area, int32_t i);
    // Writes entries 0 .. n of the tag table (n tags) and zeros over the rest of the table's entries.
    static void EncodeTable(const TdvMdxTableEntry* entries, int32_t n, int32_t tableEntries, TdvWriteView area);

    // --- tag header
    // Reads a tag header; what in it cannot describe a tag for the block size, empty when it can.
    static std::string DecodeTagHeader(TdvByteView block, TdvMdxTagHeader& header);
    // Writes a whole tag header (REQUIRES: zeros) in our layout.
    static void EncodeTagHeader(const TdvMdxTagHeader& header, TdvWriteView block);
    // Rewrites only the root, first and last page of a tag header another writer may have filled otherwise.
    static void EncodeTagPositions(const TdvMdxTagHeader& header, TdvWriteView block);
    static int32_t DecodeRoot(TdvByteView block) { return block.I32LE(kRootAt); }
    // Geometry of a new tag.
    static int32_t EntryLengthFor(int32_t keyLength) { return (keyLength + 4 + 3) / 4 * 4; }
    static int32_t KeysPerPageFor(int32_t entryLength, int32_t blockBytes) {
        return (blockBytes - kEntriesAt) / entryLength - 1;
    }

    // --- numeric keys
    // The 12-byte form of value.
    static void EncodeNumber(double value, uint8_t out[12]);
    // The value of a 12-byte form.
    static double DecodeNumber(const uint8_t in[12]);
    // value as the 12-byte form holds it.
    static double StoredNumber(double value);

    // --- pages
    // Sets the layout the tag's pages have.
    void SetLayout(int32_t blockBytes, char keyType, int32_t keyLength, int32_t entryLength, int32_t keysPerPage,
                   bool descending);
    // The link word the next encoded page gets.
    void SetLink(int32_t link) { link_ = link; }
    int32_t PageSize() const override { return blockBytes_; }
    // Keys per page, an interior page's pointer-only entry not counted: a page holds one more entry.
    int32_t PageCapacity() const override { return keysPerPage_; }
    int32_t KeysPerPage() const { return keysPerPage_; }
    // Raises idxerr::kBadPage for a count above what the page holds, a leaf record number below 1 or an entry
    // past the page, and idxerr::kBadPointer for a child below 1; all with subcode idxsub::kReadNode.
    void DecodePage(TdvByteView bytes, int32_t page, DVobjIndexKey& node) const override;
    // Stores the count (minus one for an interior page), the link word and the entries.
    void EncodePage(const DVobjIndexKey& node, int32_t first, int32_t count, bool interior,
                    TdvWriteView bytes) const override;
    // The link word of a page.
    static int32_t DecodeLink(TdvByteView bytes) { return bytes.I32LE(kLinkAt); }
    static bool IsInterior(TdvByteView page, int32_t entryLength);

    static constexpr int32_t kEntriesAt = 8;

private:
    static constexpr size_t kCountAt = 0, kLinkAt = 4;
    static constexpr size_t kRootAt = 0, kFlagsAt = 8, kKeyTypeAt = 9, kKeyLengthAt = 12, kKeysPerPageAt = 14,
                            kEntryLengthAt = 18, kUniqueAt = 23, kExpressionAt = 24, kHasForAt = 245,
                            kOneAt = 246, kFirstPageAt = 248, kLastPageAt = 252, kForAt = 762;

    int32_t blockBytes_ = kBlockBytes;
    char keyType_ = 'C';
    int32_t keyLength_ = 0;
    int32_t entryLength_ = 0;
    int32_t keysPerPage_ = 0;
    bool descending_ = false;
    int32_t link_ = 0;          // link word of the next page encoded
};

}  // namespace velmora
