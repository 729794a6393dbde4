/*
 * Converts CDX tag headers and index pages between their bytes and in-memory header fields and key
 * nodes. DecodeHeader and EncodeHeader handle the 1024-byte tag header. DecodePage reads an
 * interior or leaf page into a DVobjIndexKey, checking counts, packing and pointers, and raises
 * through Bad when they cannot describe a page. WriteTreeNode is the write path: it picks one leaf
 * packing with ParametersOf, encodes through EncodeLeafIfFits or EncodePage, and peels new left
 * pages off with LinkNewLeft and Relink until the rest fits. SetLayout must run before any page is
 * read or written, since key length, padding and keysPerPage_ steer every offset.
 */
#include "engine/index/cdx_page.h"

#include <algorithm>
#include <cstring>

#include "engine/index/index_file.h"
#include "engine/index/index_key.h"
#include "engine/storage/os_services.h"
#include "framework/base/exception.h"

namespace velmora {

namespace {
constexpr int32_t kHalfLeaf = 250;  // a split leaf's new left page takes entries up to this many bytes

// Number of bits needed for n (1 for 0 and 1).
uint8_t BitLength(uint32_t n) {
    // Counts up until n shifted by b is zero: for n = 10 the shifts give 5, 2, 1, 0, so the result
    // is 4.
    uint8_t b = 1;
    while (b < 32 && (n >> b) != 0) ++b;
    return b;
}

// Length of bytes without the trailing run of pad.
size_t Unpadded(const uint8_t* bytes, size_t n, uint8_t pad) {
    while (n > 0 && bytes[n - 1] == pad) --n;
    return n;
}
}  // namespace

std::string TdvCdxPageCodec::DecodeHeader(TdvByteView header, TdvCdxHeader& out) {
    out.root = header.I32LE(kRootAt);
    out.counter = header.U32LE(kCounterAt);
    out.keyLength = header.U16LE(kKeyLengthAt);
    out.options = header.U8(kOptionsAt);
    out.signature = header.U8(kSignatureAt);
    // The name is uppercased, so a lowercase "general" also matches.
    const std::string collation = os::UpperCase(std::string(header.Text(kCollationAt, 7)));
    // Any other name, zeros included, maps to 0.
    out.collation = collation == "GENERAL" ? 2 : collation == "MACHINE" ? 1 : 0;
    out.descending = header.U16LE(kOrderAt) != 0;
    const std::string_view room = header.Text(kExpressionAt, kHeaderSize - kExpressionAt);
    // With no zero byte in the 512 bytes, end is npos, so the whole area is assigned and the error
    // below is returned.
    const size_t end = room.find('\0');
    out.keyExpression.assign(room.substr(0, end));
    out.forExpression.clear();
    if (end == std::string_view::npos) return "key expression";
    // The FOR expression starts after the key's terminator; if that terminator is the area's last
    // byte, find returns npos and the header is rejected.
    if (out.options & kFor) {
        const size_t forEnd = room.find('\0', end + 1);
        if (forEnd == std::string_view::npos) return "FOR expression";
        out.forExpression.assign(room.substr(end + 1, forEnd - end - 1));
    }
    // Key lengths up to kMaxKeyLength + 1, that is 240, are accepted.
    if (out.keyLength > kMaxKeyLength + 1) return "key length " + std::to_string(out.keyLength);
    // The root must be a positive multiple of 512.
    if (out.root <= 0 || out.root % kPageSize != 0) return "root page " + std::to_string(out.root);
    return std::string();
}

void TdvCdxPageCodec::EncodeHeader(const TdvCdxHeader& header, TdvWriteView out) {
    // Zeroing first leaves every unwritten field zero and supplies both expression terminators.
    out.Fill(0, out.Size(), 0);
    out.PutI32LE(kRootAt, header.root);
    out.PutU32LE(kCounterAt, header.counter);
    out.PutU16LE(kKeyLengthAt, static_cast<uint16_t>(header.keyLength));
    out.PutU8(kOptionsAt, header.options);
    out.PutU8(kSignatureAt, header.signature);
    // Only a "GENERAL" tag names its collation; byte order ("MACHINE") leaves the name zero.
    if (header.collation == 2) out.Put(kCollationAt, "GENERAL", 7);
    out.PutU16LE(kOrderAt, header.descending ? 1 : 0);
    // Both expressions and their terminators must fit the 512 bytes: each is cut to leave room.
    constexpr size_t kRoom = kHeaderSize - kExpressionAt;
    // The key is cut to 510 bytes so both terminators fit, and the FOR expression takes what is
    // left: a 600-byte key becomes 510 and drops the FOR expression.
    const size_t keyLength = std::min(header.keyExpression.size(), kRoom - 2);
    const size_t forLength = std::min(header.forExpression.size(), kRoom - 2 - keyLength);
    out.Put(kExpressionAt, header.keyExpression.data(), keyLength);
    out.Put(kExpressionAt + keyLength + 1, header.forExpression.data(), forLength);
    // The length words store each length plus one.
    const auto words = [](size_t n) { return static_cast<uint16_t>(n + 1); };
    out.PutU16LE(kKeyLengthWordAt, words(keyLength));
    out.PutU16LE(kForLengthAt, words(forLength));
    out.PutU16LE(kKeyLength2At, keyLength > 0 ? words(keyLength) : 1);
}

TdvCdxLeafParameters TdvCdxPageCodec::ParametersFor(int32_t keyLength, uint32_t largest) {
    TdvCdxLeafParameters p;
    // Duplicate and trailing counts each get enough bits for the key length; a key length of 0 is
    // treated as 1. For key length 10, b is 4 and both masks are 15.
    const uint8_t b = BitLength(static_cast<uint32_t>(std::max(keyLength, 1)));
    p.duplicateBits = p.trailingBits = b;
    p.duplicateMask = p.trailingMask = static_cast<uint8_t>((1u << b) - 1);
    p.bytesPerEntry = 3;
    // Three bytes less the two count fields: key length 10 leaves 16 record bits, mask 0xFFFF.
    p.recordBits = static_cast<uint8_t>(24 - 2 * b);
    uint64_t mask = (uint64_t{1} << p.recordBits) - 1;
    // Each extra entry byte widens the record field by 8 bits; a largest of 100000 gives 4 bytes
    // and 24 bits.
    while (mask < largest) {
        ++p.bytesPerEntry;
        // Past 24 bits the record field goes to 31 bits, matching the upper bound DecodePage
        // accepts for record numbers.
        if (mask & 0x800000) {
            mask = 0x7FFFFFFF;
            p.recordBits = 31;
        } else {
            mask = mask * 256 + 255;
            p.recordBits = static_cast<uint8_t>(p.recordBits + 8);
        }
    }
    p.recordMask = static_cast<uint32_t>(mask);
    return p;
}

void TdvCdxPageCodec::SetLayout(int32_t keyLength, bool textKeys) {
    keyLength_ = keyLength;
    // Interior capacity is 500 div (key length + 8): 27 entries for key length 10.
    keysPerPage_ = KeysPerPageFor(keyLength);
    textKeys_ = textKeys;
}

// ReportError raises, so callers treat Bad as not returning.
void TdvCdxPageCodec::Bad(int32_t code, int32_t page, const std::string& what) const {
    DVobjIndexFile* file = File();
    file->ReportError(code, idxsub::kReadNode, file->FileName() + ": page " + std::to_string(page) + " " + what);
    throw ERangeError();  // not reached: the report raises
}

void TdvCdxPageCodec::DecodePage(TdvByteView bytes, int32_t page, DVobjIndexKey& node) const {
    const int32_t n = bytes.U16LE(kCountAt);
    node.leftLink_ = bytes.I32LE(kLeftAt);
    node.rightLink_ = bytes.I32LE(kRightAt);
    const uint8_t pad = textKeys_ ? ' ' : 0;
    const size_t keyLength = static_cast<size_t>(keyLength_);
    if (!IsLeaf(bytes)) {
        // The count is bounded before Resize so a damaged count cannot size the node.
        if (n > keysPerPage_) Bad(idxerr::kBadPage, page, "holds " + std::to_string(n) + " keys, more than a page takes");
        node.Resize(n);
        node.kind_ = nodekind::kInterior;
        const size_t entry = keyLength + 8;
        // The whole entry run must lie in the view before any entry is read.
        bytes.Check(kEntriesAt, static_cast<size_t>(n) * entry);
        size_t at = kEntriesAt;
        // SetDecoded changes bytes in place for "GENERAL" keys, so the page bytes are copied
        // rather than passed.
        uint8_t copy[kMaxKeyLength + 1];
        for (DVobjIndexKeyData* k : node) {
            const uint8_t* key = bytes.Bytes(at, entry);
            size_t len = Unpadded(key, keyLength, pad);
            if (textKeys_ && Unpadded(key, len, 0) == 0) len = 0;  // a null key stored as zeros
            std::memcpy(copy, key, len);
            SetDecoded(*k, copy, len);
            // Record number and child offset are big-endian, unlike the page header.
            k->OrderRecord = bytes.I32BE(at + keyLength);
            k->Target = bytes.I32BE(at + keyLength + 4);
            // A child must be a page offset: at least 512 and a multiple of 512.
            if (k->Target < kPageSize || k->Target % kPageSize != 0)
                Bad(idxerr::kBadPointer, page, "has a bad child pointer");
            at += entry;
        }
        return;
    }
    // A leaf: its packing parameters steer every decode, so each is checked before use.
    TdvCdxLeafParameters p;
    p.recordMask = bytes.U32LE(kRecordMaskAt);
    p.duplicateMask = bytes.U8(kDuplicateMaskAt);
    p.trailingMask = bytes.U8(kTrailingMaskAt);
    p.recordBits = bytes.U8(kRecordBitsAt);
    p.duplicateBits = bytes.U8(kDuplicateBitsAt);
    p.trailingBits = bytes.U8(kTrailingBitsAt);
    p.bytesPerEntry = bytes.U8(kBytesPerEntryAt);
    const int32_t bpe = p.bytesPerEntry;
    // With no entries the parameters are never used, so they go unchecked; otherwise all three bit
    // fields must fit in the entry's bytes.
    if (n > 0 && (bpe < 1 || bpe > 8 || p.recordBits > 32 || p.duplicateBits > 8 || p.trailingBits > 8 ||
                  p.recordBits + p.duplicateBits + p.trailingBits > 8 * bpe))
        Bad(idxerr::kBadPage, page, "has leaf parameters that describe no entry");
    // The entries' fixed parts must fit the 488-byte area.
    if (static_cast<int64_t>(n) * bpe > kLeafArea)
        Bad(idxerr::kBadPage, page, "holds " + std::to_string(n) + " entries, more than its area takes");
    node.Resize(n);
    node.kind_ = nodekind::kLeaf;
    node.formatLong_ = static_cast<int32_t>(p.recordMask);
    // prev holds the previous key padded to full length; with prevLength 0 the first entry cannot
    // claim duplicate bytes.
    uint8_t prev[kMaxKeyLength + 1] = {};
    size_t prevLength = 0;
    // Key bytes are packed downward from the page's end, which is also the area's end.
    size_t keyEnd = kPageSize;  // the stored bytes of the next entry end here
    const size_t entriesEnd = kAreaAt + static_cast<size_t>(n) * static_cast<size_t>(bpe);
    size_t at = kAreaAt;
    const uint8_t* base = bytes.Bytes(0, kPageSize);
    for (DVobjIndexKeyData* k : node) {
        uint64_t v = 0;
        // Assembles the entry little-endian: bytes 05 30 12 give 0x123005; with 16 record bits and
        // 4-bit counts, record is 0x3005, duplicate 2, trailing 1.
        for (int32_t i = bpe - 1; i >= 0; --i) v = (v << 8) | base[at + static_cast<size_t>(i)];
        at += static_cast<size_t>(bpe);
        const uint32_t record = static_cast<uint32_t>(v & p.recordMask);
        const size_t duplicate = static_cast<size_t>((v >> p.recordBits) & p.duplicateMask);
        const size_t trailing = static_cast<size_t>((v >> (p.recordBits + p.duplicateBits)) & p.trailingMask);
        // The first entry shares nothing; a later one may share the previous key's padding too.
        if (duplicate + trailing > keyLength || duplicate > prevLength)
            Bad(idxerr::kBadPage, page, "has an entry whose counts do not fit its key");
        // For key length 10, duplicate 2 and trailing 1, seven bytes are stored.
        const size_t stored = keyLength - duplicate - trailing;
        // The stored bytes must stay above the last entry slot, so keyEnd never passes entriesEnd.
        if (stored > keyEnd - entriesEnd) Bad(idxerr::kBadPage, page, "has key bytes that overlap its entries");
        keyEnd -= stored;
        // The first duplicate bytes of prev remain from the previous key and the stored bytes
        // follow them.
        std::memcpy(prev + duplicate, base + keyEnd, stored);
        const size_t rebuilt = duplicate + stored;
        // Padding the tail lets the next entry share these trailing bytes as duplicates, which is
        // why prevLength becomes the full key length.
        std::memset(prev + rebuilt, pad, keyLength - rebuilt);
        prevLength = keyLength;
        // Record 0 and values of 2^31 or more are rejected.
        if (record == 0 || record > 0x7FFFFFFF) Bad(idxerr::kBadPage, page, "has a bad record number");
        size_t len = Unpadded(prev, rebuilt, pad);
        if (textKeys_ && Unpadded(prev, len, 0) == 0) len = 0;  // a null key stored as zeros
        uint8_t copy[kMaxKeyLength + 1];
        std::memcpy(copy, prev, len);
        SetDecoded(*k, copy, len);
        // A leaf entry points to its record, so Target and OrderRecord are the same.
        k->Target = k->OrderRecord = static_cast<int32_t>(record);
    }
}

void TdvCdxPageCodec::SetDecoded(DVobjIndexKeyData& k, uint8_t* bytes, size_t len) const {
    if (!general_) {
        if (textKeys_) k.SetText(std::string_view(reinterpret_cast<const char*>(bytes), len));
        else k.SetBinary(bytes, static_cast<int32_t>(len));
        return;
    }
    // Going backwards, each trailing byte of 0x0F or less is a mark stored as its low bits and
    // gets 0xF0 back: "AB" followed by 03 becomes "AB" followed by F3.
    for (size_t i = len; i > 0 && bytes[i - 1] <= 0x0F; --i) bytes[i - 1] |= 0xF0;
    k.SetText(std::string_view(reinterpret_cast<const char*>(bytes), len));
}

std::string_view TdvCdxPageCodec::OnPage(std::string_view key, std::string& scratch) const {
    if (!general_) return key;
    // Counts back over the trailing run of bytes at or above 0xF0.
    size_t marks = key.size();
    while (marks > 0 && static_cast<uint8_t>(key[marks - 1]) >= 0xF0) --marks;
    // Without marks the key is returned as is, with no copy.
    if (marks == key.size()) return key;
    scratch.assign(key);
    // Marks keep only their low four bits; the result views scratch, which must outlive its use.
    for (size_t i = marks; i < scratch.size(); ++i) scratch[i] = static_cast<char>(scratch[i] & 0x0F);
    return scratch;
}

std::string_view TdvCdxPageCodec::Stored(const DVobjIndexKeyData& key) {
    if (key.IsEmpty()) return std::string_view();
    return key.Bytes();
}

int32_t TdvCdxPageCodec::LeafBytes(const DVobjIndexKey& node, int32_t first, int32_t count,
                                   const TdvCdxLeafParameters& p) const {
    // Trims and shares prefixes as Encode does, so its count matches the bytes Encode writes.
    const uint8_t pad = textKeys_ ? ' ' : 0;
    int32_t total = 0;
    std::string_view prev;
    for (int32_t i = first; i < first + count; ++i) {
        std::string_view key = Stored(*node.Entry(i));
        key = key.substr(0, std::min(Unpadded(reinterpret_cast<const uint8_t*>(key.data()), key.size(), pad),
                                     static_cast<size_t>(keyLength_)));
        size_t duplicate = 0;
        // The range's first entry shares nothing, even when an entry precedes it in the node.
        if (i > first) {
            const size_t m = std::min(prev.size(), key.size());
            while (duplicate < m && prev[duplicate] == key[duplicate]) ++duplicate;
        }
        // Keys "ABC" and "ABD" with 3-byte entries take 3 + 3 and 3 + 1, 10 bytes in all.
        total += p.bytesPerEntry + static_cast<int32_t>(key.size() - duplicate);
        prev = key;
    }
    return total;
}

void TdvCdxPageCodec::EncodeLeaf(const DVobjIndexKey& node, int32_t first, int32_t count,
                                 const TdvCdxLeafParameters& p, TdvWriteView bytes) const {
    if (!Encode(node, first, count, p, bytes, false)) throw ERangeError();
}

bool TdvCdxPageCodec::EncodeLeafIfFits(const DVobjIndexKey& node, int32_t first, int32_t count,
                                       const TdvCdxLeafParameters& p, TdvWriteView bytes) const {
    return Encode(node, first, count, p, bytes, true);
}

bool TdvCdxPageCodec::Encode(const DVobjIndexKey& node, int32_t first, int32_t count, const TdvCdxLeafParameters& p,
                             TdvWriteView bytes, bool stopWhenFull) const {
    const uint8_t pad = textKeys_ ? ' ' : 0;
    const size_t keyLength = static_cast<size_t>(keyLength_);
    std::string_view prev;
    // Alternating by i % 2 keeps prev, which may view the other scratch string, valid while this
    // key is formed.
    std::string scratch[2];  // this key's and the previous key's page form
    size_t at = kAreaAt, keyEnd = kPageSize;
    int32_t used = 0;
    for (int32_t i = first; i < first + count; ++i) {
        const DVobjIndexKeyData& e = *node.Entry(i);
        std::string_view key = OnPage(Stored(e), scratch[i % 2]);
        // Padding is dropped and the key cut to the key length; the dropped bytes become the
        // trailing count.
        key = key.substr(0, std::min(Unpadded(reinterpret_cast<const uint8_t*>(key.data()), key.size(), pad), keyLength));
        size_t duplicate = 0;
        if (i > first) {
            const size_t m = std::min(prev.size(), key.size());
            while (duplicate < m && prev[duplicate] == key[duplicate]) ++duplicate;
        }
        const size_t trailing = keyLength - key.size();
        const size_t stored = key.size() - duplicate;
        // The size check comes before this entry is written; on false the page holds earlier
        // entries and the caller clears it.
        if (stopWhenFull && used + p.bytesPerEntry + static_cast<int32_t>(stored) > kLeafArea) return false;
        const uint32_t record = static_cast<uint32_t>(e.Target);
        // A record number the packing cannot hold raises rather than being truncated.
        if (record > p.recordMask) throw ERangeError();
        const uint64_t v = record | (uint64_t{duplicate} << p.recordBits) |
                           (uint64_t{trailing} << (p.recordBits + p.duplicateBits));
        uint8_t* out = bytes.Bytes(at, p.bytesPerEntry);
        // Entry bytes are written little-endian, low byte first, matching DecodePage.
        for (int32_t b = 0; b < p.bytesPerEntry; ++b) out[b] = static_cast<uint8_t>(v >> (8 * b));
        at += p.bytesPerEntry;
        keyEnd -= stored;
        bytes.Put(keyEnd, key.data() + duplicate, stored);
        used += p.bytesPerEntry + static_cast<int32_t>(stored);
        prev = key;
    }
    bytes.PutU16LE(kCountAt, static_cast<uint16_t>(count));
    // Free bytes are clamped at zero.
    bytes.PutU16LE(kFreeAt, static_cast<uint16_t>(std::max(kLeafArea - used, 0)));
    bytes.PutU32LE(kRecordMaskAt, p.recordMask);
    bytes.PutU8(kDuplicateMaskAt, p.duplicateMask);
    bytes.PutU8(kTrailingMaskAt, p.trailingMask);
    bytes.PutU8(kRecordBitsAt, p.recordBits);
    bytes.PutU8(kDuplicateBitsAt, p.duplicateBits);
    bytes.PutU8(kTrailingBitsAt, p.trailingBits);
    bytes.PutU8(kBytesPerEntryAt, p.bytesPerEntry);
    return true;
}

void TdvCdxPageCodec::EncodePage(const DVobjIndexKey& node, int32_t first, int32_t count, bool interior,
                                 TdvWriteView bytes) const {
    if (!interior) {
        // A leaf uses the packing for the node's largest record number or offset.
        EncodeLeaf(node, first, count, ParametersOf(node), bytes);
        return;
    }
    const uint8_t pad = textKeys_ ? ' ' : 0;
    const size_t keyLength = static_cast<size_t>(keyLength_);
    bytes.PutU16LE(kCountAt, static_cast<uint16_t>(count));
    // Padding the whole area makes shorter keys padded and leaves unused slots filled.
    bytes.Fill(kEntriesAt, kInteriorArea, pad);
    std::string scratch;
    size_t at = kEntriesAt;
    for (int32_t i = first; i < first + count; ++i) {
        const DVobjIndexKeyData& e = *node.Entry(i);
        const std::string_view key = OnPage(Stored(e), scratch);
        // Keys longer than the key length are cut.
        bytes.Put(at, key.data(), std::min(key.size(), keyLength));
        bytes.PutI32BE(at + keyLength, e.OrderRecord);
        bytes.PutI32BE(at + keyLength + 4, e.Target);
        at += keyLength + 8;
    }
}

void TdvCdxPageCodec::PutPageHeader(TdvWriteView bytes, bool leaf, bool root, int32_t left, int32_t right) {
    bytes.PutU16LE(kAttributesAt, static_cast<uint16_t>((leaf ? kLeafBit : 0) | (root ? kRootBit : 0)));
    bytes.PutI32LE(kLeftAt, left);
    bytes.PutI32LE(kRightAt, right);
}

TdvCdxLeafParameters TdvCdxPageCodec::ParametersOf(const DVobjIndexKey& node) const {
    uint32_t largest = largest_;
    // For an interior node Target is a page offset, so offsets also widen the packing.
    for (const DVobjIndexKeyData* e : node) largest = std::max(largest, static_cast<uint32_t>(e->Target));
    return ParametersFor(keyLength_, largest);
}

void TdvCdxPageCodec::Relink(int32_t offset, bool left, int32_t value) {
    DVobjIndexFile* file = File();
    // A neighbour that is no page of the file (a damaged link) is left alone rather than written into being.
    if (offset < kPageSize || offset % kPageSize != 0 || offset + int64_t{kPageSize} > file->Disk()->FileSize()) return;
    uint8_t page[kPageSize];
    // A page that cannot be read is left unchanged.
    if (!file->ReadPage(offset, page, kPageSize)) return;
    TdvWriteView view(page, kPageSize, TdvStructure{idxerr::kBadPage, idxsub::kWriteNode, file->FileName()});
    view.PutI32LE(left ? kLeftAt : kRightAt, value);
    file->WritePage(offset, page, kPageSize);
}

void TdvCdxPageCodec::WriteTreeNode(DVobjIndexKey& node) {
    DVobjIndexFile* file = File();
    // A new root or transient node is written as an interior page.
    if (node.kind_ == nodekind::kNewRoot || node.kind_ == nodekind::kTransient) node.kind_ = nodekind::kInterior;
    // An emptied node is written as an empty leaf; only a node with a parent is taken out of the
    // sibling chain.
    if (node.Count() == 0) {
        node.kind_ = nodekind::kLeaf;
        // An emptied page leaves the sibling chain that other programs walk.
        if (node.Parent()) {
            // Each neighbour is pointed past this page at the other.
            if (node.leftLink_ > 0) Relink(node.leftLink_, false, node.rightLink_);
            if (node.rightLink_ > 0) Relink(node.rightLink_, true, node.leftLink_);
        }
    }
    const bool interior = !node.IsLeaf();
    // The packing is chosen once over all entries, so every split part uses the same parameters.
    const TdvCdxLeafParameters p = ParametersOf(node);
    const TdvStructure kind{idxerr::kBadPage, idxsub::kWriteNode, file->FileName()};
    out_.assign(kPageSize, 0);
    TdvWriteView bytes(out_.data(), out_.size(), kind);
    const int32_t total = node.Count32();
    int32_t index = 0;
    // Each pass writes one page: either the whole remainder on the node's own page, or a left part
    // on a new page.
    for (;;) {
        const int32_t remaining = total - index;
        int32_t chunk = remaining;
        bytes.Fill(0, kPageSize, 0);
        // A leaf whose entries fit is encoded here already; one that does not is cut below.
        bool encoded = false;
        if (interior) {
            // An interior split takes half rounded up, at most a page: 60 entries with 27 per page
            // give 27, then 17, then 16 stay.
            if (remaining > keysPerPage_) chunk = std::min(remaining - remaining / 2, keysPerPage_);
        } else if (EncodeLeafIfFits(node, index, remaining, p, bytes)) {
            encoded = true;
        } else {
            // The failed attempt left partial bytes, so the page is cleared again.
            bytes.Fill(0, kPageSize, 0);
            // The left part takes entries while they stay below half a page; what remains is split again until
            // it fits (a key that loses its duplicate compression at the cut grows the right part).
            chunk = 0;
            int32_t bytesSoFar = 0;
            // At most remaining - 1 entries are taken, so the node's own page always keeps at
            // least one.
            while (chunk < remaining - 1) {
                // The entry's bytes after the one before it, as LeafBytes counts them: one entry at a time.
                const int32_t next = bytesSoFar + (chunk == 0 ? LeafBytes(node, index, 1, p)
                                                              : LeafBytes(node, index + chunk - 1, 2, p) -
                                                                    LeafBytes(node, index + chunk - 1, 1, p));
                // The first entry is always taken, so each pass makes progress.
                if (chunk > 0 && next >= kHalfLeaf) break;
                bytesSoFar = next;
                ++chunk;
            }
        }
        // The last part goes to the node's own page, with the root bit only when it has no parent.
        if (chunk == remaining) {
            if (!encoded) EncodePage(node, index, chunk, interior, bytes);
            PutPageHeader(bytes, !interior, node.Parent() == nullptr, node.leftLink_, node.rightLink_);
            file->WritePage(node.page_, out_.data(), kPageSize);
            break;
        }
        if (interior) EncodePage(node, index, chunk, true, bytes);
        else EncodeLeaf(node, index, chunk, p, bytes);
        DVobjIndexKeyData separator;
        // The left part's last entry, its greatest key, becomes the separator the parent gets for
        // the new page.
        separator.CopyFrom(*node.Entry(index + chunk - 1));
        separator.Target = file->AllocatePage();
        node.LinkNewLeft(separator);  // may grow a new root above: the node then moves to a new page
        // The new page sits between the node's old left neighbour and the node.
        PutPageHeader(bytes, !interior, false, node.leftLink_, node.page_);
        file->WritePage(separator.Target, out_.data(), kPageSize);
        // The old left neighbour's right link now points to the new page.
        if (node.leftLink_ > 0) Relink(node.leftLink_, false, separator.Target);
        // The node's left link moves to the new page before the next pass.
        node.leftLink_ = separator.Target;
        index += chunk;
    }
    node.dirty_ = false;
}

}  // namespace velmora
