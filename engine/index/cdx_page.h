// TdvCdxPageCodec: the bytes of a CDX file, turned into header fields and node entries and back. The tag's reads
// and writes, the splits and the bottom-up build all go through it; nothing else in the engine knows these
// offsets.
//
// A CDX file is a compound index: several tags in one file, listed in a tag directory that is itself a tag. It is
// addressed by byte offsets; every page is 512 bytes at a multiple of 512. Integers are little-endian unless
// marked BE.
//
// File: offset 0 the directory's 1024-byte header, offset 1024 the directory's root page, then each tag's
// 1024-byte header and its pages in the order they were handed out.
//
// Tag header (1024 bytes):
//   OFFSET  SIZE  DESCRIPTION
//   0       4     root page offset
//   4       4     zero
//   8       4     change counter (kept in the directory's header; other programs watch it)
//   12      2     key length
//   14      1     options: 0x01 unique, 0x04 candidate (unique too), 0x08 FOR condition, 0x20 compact,
//                 0x40 compound, 0x80 the directory
//   15      1     signature: 1 (2 when the collation is "GENERAL")
//   494     8     collation name: "GENERAL", or zeros (byte order; "MACHINE" is read as the same)
//   502     2     order: 1 descending, 0 ascending
//   504     2     key expression length + 1
//   506     2     FOR expression length + 1 (1 without one)
//   510     2     key expression length + 1 (1 without one)
//   512     512   key expression, zero-terminated, then the FOR expression, zero-terminated; zeros after
//
// Page header (both kinds):
//   0       2     attributes: bit 0 root, bit 1 leaf
//   2       2     key count n
//   4       4     left sibling offset, -1 when none
//   8       4     right sibling offset, -1 when none
//
// Interior page, from 12: n entries of key length + 8 bytes, at most 500 div (key length + 8):
//   key (blank-padded for character keys, zero-padded for others), record number BE, child page offset BE.
//   Each entry carries the greatest key, with its record number, of its child's subtree.
//
// Leaf page:
//   12      2     free bytes of the 488-byte entry area
//   14      4     record number mask
//   18      1     duplicate count mask
//   19      1     trailing count mask
//   20      1     record number bits
//   21      1     duplicate count bits
//   22      1     trailing count bits
//   23      1     bytes per entry
//   24      488   entry area: n entries of bytes-per-entry bytes from its start; key bytes packed from its end
//
// A leaf entry is a little-endian integer holding, from bit 0: record number, duplicate count, trailing count.
// Entry i's key is the first duplicate-count bytes of key i-1 followed by (key length - duplicate count -
// trailing count) stored bytes; the first entry's bytes end at the area's end, each further entry's bytes end
// where the previous entry's begin. Trailing bytes are blanks for character keys and zeros for others.
//
// Keys in memory: character keys are text without trailing blanks (a key of zeros, which one writer stores for a
// null, is the empty key); other keys are their stored bytes without trailing zero bytes (vkBinary). Both
// compare as byte strings, a shorter key before a longer one with the same beginning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/index_page.h"
#include "engine/index/tag_header.h"

namespace velmora {

class DVobjIndexKeyData;

// The header's fields as stored.
// The root is a page offset; the key expression is kept without its terminator, and the FOR expression is empty
// without the FOR flag. Unique and FOR are told by the options.
struct TdvCdxHeader : TdvTagHeader {
    uint32_t counter = 0;        // change counter
    uint8_t options = 0;         // option flags
    uint8_t signature = 1;
    uint8_t collation = 0;       // 0 none, 1 "MACHINE", 2 "GENERAL"
};

// The packing of a leaf page's entries.
struct TdvCdxLeafParameters {
    uint32_t recordMask = 0;
    uint8_t duplicateMask = 0, trailingMask = 0;
    uint8_t recordBits = 0, duplicateBits = 0, trailingBits = 0;
    uint8_t bytesPerEntry = 0;
};

class TdvCdxPageCodec : public TdvIndexPageCodec {
public:
    static constexpr int32_t kPageSize = 512;
    static constexpr int32_t kHeaderSize = 1024;
    static constexpr int32_t kMaxKeyLength = 239;  // the sorter takes key length + 1 <= 240 bytes
    static constexpr int32_t kLeafArea = 488;      // a leaf's entry area
    static constexpr int32_t kInteriorArea = 500;  // an interior page's entry area
    static constexpr uint8_t kUnique = 0x01, kCandidate = 0x04, kFor = 0x08, kCompact = 0x20, kCompound = 0x40,
                             kDirectory = 0x80;
    static constexpr uint16_t kRootBit = 1, kLeafBit = 2;

    explicit TdvCdxPageCodec(DVobjIndexFile* file) : TdvIndexPageCodec(file) {}

    // --- header
    // Reads the fields of a 1024-byte tag header. Returns what in them cannot describe a tag (a key length above
    // 240, a root that is no page offset, an unterminated expression), empty when they can.
    static std::string DecodeHeader(TdvByteView header, TdvCdxHeader& out);
    // Writes the header into 1024 bytes, zeros everywhere else; expressions that do not fit are cut.
    static void EncodeHeader(const TdvCdxHeader& header, TdvWriteView out);
    static int32_t DecodeRoot(TdvByteView header) { return header.I32LE(kRootAt); }
    static uint32_t DecodeCounter(TdvByteView header) { return header.U32LE(kCounterAt); }
    // Interior entries a page takes for a key length.
    static int32_t KeysPerPageFor(int32_t keyLength) { return kInteriorArea / (keyLength + 8); }
    // The leaf packing for a key length and the largest record number (or offset) to hold.
    static TdvCdxLeafParameters ParametersFor(int32_t keyLength, uint32_t largest);
    // Whether a page is a leaf.
    static bool IsLeaf(TdvByteView page) { return (page.U16LE(kAttributesAt) & kLeafBit) != 0; }

    // --- pages
    // Sets the tag's layout. textKeys: character keys (blank padding, trimmed in memory), else zero padding.
    // largest: the record number (or offset) the leaf packing must at least hold.
    void SetLayout(int32_t keyLength, bool textKeys);
    // A "GENERAL" tag: keys are sort forms whose trailing marks (0xF0 + mark) a page holds as the mark alone.
    void SetGeneral(bool general) { general_ = general; }
    void SetLargest(uint32_t largest) { largest_ = largest; }
    int32_t PageSize() const override { return kPageSize; }
    int32_t PageCapacity() const override { return keysPerPage_; }
    int32_t KeyLength() const { return keyLength_; }
    bool TextKeys() const { return textKeys_; }
    // Raises idxerr::kBadPage for counts, packing parameters or key bytes that do not fit the page and the key
    // length, and idxerr::kBadPointer for a child that is no page of the file; subcode idxsub::kReadNode.
    void DecodePage(TdvByteView bytes, int32_t page, DVobjIndexKey& node) const override;
    // Writes entries [first, first + count) as a leaf or interior page (header words left to the caller:
    // attributes and siblings are set by WritePageOf). REQUIRES: they fit (LeafBytes / keys per page).
    void EncodePage(const DVobjIndexKey& node, int32_t first, int32_t count, bool interior,
                    TdvWriteView bytes) const override;
    // Bytes entries [first, first + count) need in a leaf's entry area with parameters p.
    int32_t LeafBytes(const DVobjIndexKey& node, int32_t first, int32_t count, const TdvCdxLeafParameters& p) const;
    // Encodes one leaf from keys with parameters p; keys[i] pairs with records[i].
    // REQUIRES: bytes hold kPageSize zeros; the keys fit.
    void EncodeLeaf(const DVobjIndexKey& node, int32_t first, int32_t count, const TdvCdxLeafParameters& p,
                    TdvWriteView bytes) const;
    // EncodeLeaf when the entries fit the entry area; false, with the page to be refilled, when they do not.
    // Sizing and encoding in one pass: a leaf written after each insert mostly fits.
    // REQUIRES: bytes hold kPageSize zeros.
    bool EncodeLeafIfFits(const DVobjIndexKey& node, int32_t first, int32_t count, const TdvCdxLeafParameters& p,
                          TdvWriteView bytes) const;
    // Sets a page's attributes and siblings.
    static void PutPageHeader(TdvWriteView bytes, bool leaf, bool root, int32_t left, int32_t right);
    // Writes node to its page, splitting it until every part fits: the first part (entries up to half a page of
    // bytes for a leaf, count - count div 2 entries for an interior page) goes to a new page linked in front of
    // the node in its parent and in the sibling chain, the rest stays on the node's page. An emptied page is
    // taken out of the sibling chain.
    void WriteTreeNode(DVobjIndexKey& node);
    // The packing a leaf of node's entries gets.
    TdvCdxLeafParameters ParametersOf(const DVobjIndexKey& node) const;
    // Reads the page at offset, changes one sibling link and writes it back.
    void Relink(int32_t offset, bool left, int32_t value);

private:
    // The key bytes as stored, without padding, and their padding byte.
    static std::string_view Stored(const DVobjIndexKeyData& key);
    // key as a page holds it: a "GENERAL" key's trailing marks become their low four bits (in scratch).
    std::string_view OnPage(std::string_view key, std::string& scratch) const;
    // Sets the decoded key k from len bytes (restoring a "GENERAL" key's marks in place).
    void SetDecoded(DVobjIndexKeyData& k, uint8_t* bytes, size_t len) const;
    [[noreturn]] void Bad(int32_t code, int32_t page, const std::string& what) const;
    // Encodes a leaf; with stopWhenFull, answers false at the first entry the area cannot take.
    bool Encode(const DVobjIndexKey& node, int32_t first, int32_t count, const TdvCdxLeafParameters& p,
                TdvWriteView bytes, bool stopWhenFull) const;

    static constexpr size_t kRootAt = 0, kCounterAt = 8, kKeyLengthAt = 12, kOptionsAt = 14, kSignatureAt = 15,
                            kCollationAt = 494, kOrderAt = 502, kKeyLengthWordAt = 504, kForLengthAt = 506,
                            kKeyLength2At = 510, kExpressionAt = 512;
    static constexpr size_t kAttributesAt = 0, kCountAt = 2, kLeftAt = 4, kRightAt = 8, kEntriesAt = 12;
    static constexpr size_t kFreeAt = 12, kRecordMaskAt = 14, kDuplicateMaskAt = 18, kTrailingMaskAt = 19,
                            kRecordBitsAt = 20, kDuplicateBitsAt = 21, kTrailingBitsAt = 22,
                            kBytesPerEntryAt = 23, kAreaAt = 24;

    int32_t keyLength_ = 0;    // stored key bytes
    int32_t keysPerPage_ = 0;  // interior entries a page takes
    bool textKeys_ = true;     // character keys
    bool general_ = false;     // character keys in "GENERAL" sort form
    uint32_t largest_ = 0;     // record number (or offset) the leaf packing must hold
    std::vector<uint8_t> out_; // a page of writes
};

}  // namespace velmora
