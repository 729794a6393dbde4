/*
 * Converts the bytes of an MDX multiple index to and from plain structures: the file header and
 * tag table in the header area, each tag's header block, the 12-byte decimal form of numeric keys,
 * and node pages. The header, table and tag-header routines are static and work on whole views.
 * Page decoding and encoding depend on the layout given to SetLayout and on the link word from
 * SetLink, so a tag must set both before it reads or writes pages. The Decode routines for headers
 * return a text naming the first field that cannot describe a file or tag, and an empty text when
 * all fields fit.
 */
#include "engine/index/mdx_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "engine/index/index_file.h"
#include "engine/index/index_key.h"

namespace velmora {

namespace {
constexpr double kMaxNumber = 1.7e308;     // placeholder key of an interior page's pointer-only entry
constexpr int kExponentBias = 52;          // byte 0 of a numeric key: exponent + 52
constexpr int kMaxExponent = 15;           // larger numbers store fifteen 9s
constexpr int kDigitBytes = 10;            // digit bytes a numeric key holds
constexpr int kSignificant = 15;           // digits kept

// Today's date as the header stores it: year mod 100, month, day.
void PutToday(TdvWriteView view, size_t at) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r is the POSIX reentrant form; tm_year counts from 1900 and tm_mon from 0, so a
    // local date in 2024's March is stored as 24, 3.
    localtime_r(&now, &local);
    view.PutU8(at, static_cast<uint8_t>(local.tm_year % 100));
    view.PutU8(at + 1, static_cast<uint8_t>(local.tm_mon + 1));
    view.PutU8(at + 2, static_cast<uint8_t>(local.tm_mday));
}

// A zero-terminated text of at most room bytes (terminator included); std::string::npos when unterminated.
std::string_view Terminated(TdvByteView view, size_t at, size_t room, bool& terminated) {
    // When no zero byte lies within room, find gives npos, substr keeps all room bytes, and
    // terminated is false so the caller can reject the field.
    const std::string_view text = view.Text(at, room);
    const size_t end = text.find('\0');
    terminated = end != std::string_view::npos;
    return text.substr(0, end);
}

// Only spaces are trimmed, at both ends; zero bytes and other blanks stay.
std::string TrimBlanks(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s);
}

// Every power up to 1e22 is exactly representable as a double, so one multiply or divide by them
// rounds only once.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// integer x 10^scale, correctly rounded while both fit the exact powers.
double Scale(double integer, int scale) {
    // For an integer below 2^53 and a scale within ±22 the result is correctly rounded; larger
    // scales fall back to std::pow and may be off in the last bit.
    if (scale >= 0 && scale <= 22) return integer * kPowers[scale];
    if (scale < 0 && scale >= -22) return integer / kPowers[-scale];
    return integer * std::pow(10.0, scale);
}
}  // namespace

// --- file header and tag table -------------------------------------------------------------------------------

std::string TdvMdxPageCodec::DecodeFileHeader(TdvByteView first, TdvMdxFileHeader& header) {
    // All fields are taken before any check, so header holds what the file says even when a
    // problem text is returned.
    header.blockUnits = first.U16LE(20);
    header.blockBytes = first.U16LE(22);
    header.tableEntries = first.U8(25);
    header.entryLength = first.U16LE(26);
    header.tagCount = first.U16LE(28);
    header.nextFree = first.I32LE(32);
    bool terminated = false;
    header.tableName = std::string(Terminated(first, 4, 16, terminated));
    // Only versions 2 and 3 are accepted, although new files are written as version 2.
    if (first.U8(0) != 2 && first.U8(0) != 3) return "version " + std::to_string(first.U8(0));
    // The byte size must equal the unit count times 512: for example, 2 units with 1024 bytes
    // passes, while 2 units with 2048 fails.
    if (header.blockUnits < 1 || header.blockUnits > 64 || header.blockBytes != header.blockUnits * kUnit)
        return "block size " + std::to_string(header.blockBytes) + " (" + std::to_string(header.blockUnits) +
               " units)";
    if (header.entryLength != kTableEntryLength) return "tag table entry length " + std::to_string(header.entryLength);
    // Entry 0 is no tag; the table's extent is the header area (DVobjMDXFile), whatever the block size.
    if (header.tableEntries < 2) return "tag table of " + std::to_string(header.tableEntries) + " entries";
    // Entry 0 carries no tag, so 48 entries allow at most 47 tags.
    if (header.tagCount > header.tableEntries - 1)
        return std::to_string(header.tagCount) + " tags in a table of " + std::to_string(header.tableEntries);
    return std::string();
}

void TdvMdxPageCodec::EncodeNewFile(const TdvMdxFileHeader& header, TdvWriteView area) {
    // The area must already be zero: only the non-zero fields are written, and the reserved bytes
    // are left as they are.
    area.PutU8(0, 2);
    PutToday(area, 1);
    // The name is cut to 8 characters, so it stays below the 16-byte field and keeps its zero
    // terminator.
    const std::string name = header.tableName.substr(0, 8);
    area.Put(4, name.data(), name.size());
    area.PutU16LE(20, static_cast<uint16_t>(header.blockUnits));
    area.PutU16LE(22, static_cast<uint16_t>(header.blockBytes));
    area.PutU8(24, 1);
    area.PutU8(25, static_cast<uint8_t>(header.tableEntries));
    area.PutU16LE(26, static_cast<uint16_t>(kTableEntryLength));
    area.PutU16LE(28, static_cast<uint16_t>(header.tagCount));
    area.PutI32LE(32, header.nextFree);
    PutToday(area, 44);
    TdvMdxTableEntry none;
    // With n = 0 only entry 0 is written; it then is the last entry, so its byte 17 is 0.
    EncodeTable(&none, 0, header.tableEntries, area);
}

void TdvMdxPageCodec::EncodeHeaderUpkeep(int32_t tagCount, int32_t nextFree, TdvWriteView first) {
    // Only the update date, tag count and next free position change; everything else in the first
    // block is left as another writer stored it.
    PutToday(first, 1);
    first.PutU16LE(28, static_cast<uint16_t>(tagCount));
    first.PutI32LE(32, nextFree);
}

TdvMdxTableEntry TdvMdxPageCodec::DecodeTableEntry(TdvByteView area, int32_t i) {
    // Entry i starts 32 x i bytes into the table: entry 3 lies at 512 + 96 = 608.
    const TdvByteView e = area.Sub(kTableAt + static_cast<size_t>(i) * kTableEntryLength, kTableEntryLength);
    TdvMdxTableEntry entry;
    entry.headerPosition = e.I32LE(0);
    bool terminated = false;
    // The 11-byte field is read up to its terminator and then upper-cased in ASCII. The terminated
    // flag is not checked here, so a name without a zero is taken at full width.
    entry.name = TrimBlanks(Terminated(e, 4, 11, terminated));
    for (char& c : entry.name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    entry.keyType = static_cast<char>(e.U8(20));
    return entry;
}

void TdvMdxPageCodec::EncodeTable(const TdvMdxTableEntry* entries, int32_t n, int32_t tableEntries,
                                  TdvWriteView area) {
    // The whole table is cleared first, so entries past n from an earlier table do not survive.
    area.Fill(kTableAt, static_cast<size_t>(tableEntries) * kTableEntryLength, 0);
    // The loop writes n + 1 entries, entry 0 included; entries must hold n tags, and n + 1 may not
    // exceed tableEntries.
    for (int32_t i = 0; i <= n; ++i) {
        TdvWriteView e = area.Sub(kTableAt + static_cast<size_t>(i) * kTableEntryLength, kTableEntryLength);
        if (i > 0) {
            const TdvMdxTableEntry& t = entries[i - 1];
            e.PutI32LE(0, t.headerPosition);
            const std::string name = t.name.substr(0, kMaxNameLength);
            e.Put(4, name.data(), name.size());
            e.PutU8(19, 2);
            e.PutU8(20, static_cast<uint8_t>(t.keyType));
        }
        // The chain byte counts on to the next entry: for n = 2, entries 0, 1 and 2 get 1, 2 and
        // 0.
        e.PutU8(17, static_cast<uint8_t>(i < n ? i + 1 : 0));
    }
}

// --- tag header ----------------------------------------------------------------------------------------------

std::string TdvMdxPageCodec::DecodeTagHeader(TdvByteView block, TdvMdxTagHeader& header) {
    header.root = block.I32LE(kRootAt);
    const uint8_t flags = block.U8(kFlagsAt);
    header.descending = (flags & 0x08) != 0;
    // Uniqueness is taken from byte 23, not from the 0x40 bit of the flags byte, although
    // EncodeTagHeader sets both.
    header.unique = block.U8(kUniqueAt) != 0;
    header.keyType = static_cast<char>(block.U8(kKeyTypeAt));
    header.keyLength = static_cast<int16_t>(block.U16LE(kKeyLengthAt));
    header.keysPerPage = static_cast<int16_t>(block.U16LE(kKeysPerPageAt));
    header.entryLength = static_cast<int16_t>(block.U16LE(kEntryLengthAt));
    // forTerminated starts true, so a tag without a FOR condition, or with a block too short to
    // hold one, passes the last check.
    bool keyTerminated = false, forTerminated = true;
    header.keyExpression = TrimBlanks(Terminated(block, kExpressionAt, kExpressionRoom, keyTerminated));
    header.hasFor = block.U8(kHasForAt) != 0;
    header.forExpression.clear();
    if (header.hasFor && block.Size() > kForAt)
        header.forExpression = TrimBlanks(Terminated(block, kForAt, block.Size() - kForAt, forTerminated));
    // A flag set over an empty expression is treated as no condition at all.
    if (header.forExpression.empty()) header.hasFor = false;
    header.firstPage = block.I32LE(kFirstPageAt);
    header.lastPage = block.I32LE(kLastPageAt);

    const int32_t blockBytes = static_cast<int32_t>(block.Size());
    if (header.keyType != 'C' && header.keyType != 'N' && header.keyType != 'D')
        return "key type " + std::to_string(static_cast<uint8_t>(header.keyType));
    // 'N' keys must be 12 bytes and 'D' keys 8; any key longer than half a block is refused.
    if (header.keyLength < 1 || (header.keyType == 'N' && header.keyLength != kNumericKeyLength) ||
        (header.keyType == 'D' && header.keyLength != kDateKeyLength) || header.keyLength > blockBytes / 2)
        return "key length " + std::to_string(header.keyLength);
    // An entry must hold the 4-byte pointer before its key, and it may not be longer than half a
    // block.
    if (header.entryLength < header.keyLength + 4 || header.entryLength > blockBytes / 2)
        return "entry length " + std::to_string(header.entryLength);
    // n keys and the pointer after them must fit a page.
    if (header.keysPerPage < 1 ||
        kEntriesAt + int64_t{header.keysPerPage} * header.entryLength + 4 > blockBytes)
        return "keys per page " + std::to_string(header.keysPerPage);
    if (!keyTerminated || header.keyExpression.empty()) return "key expression";
    if (!forTerminated) return "FOR expression";
    return std::string();
}

void TdvMdxPageCodec::EncodeTagHeader(const TdvMdxTagHeader& header, TdvWriteView block) {
    block.PutI32LE(kRootAt, header.root);
    // Bit 0x10 is always set. The block must be zero beforehand, because the fields that stay zero
    // are not written.
    block.PutU8(kFlagsAt, static_cast<uint8_t>(0x10 | (header.unique ? 0x40 : 0) | (header.descending ? 0x08 : 0)));
    block.PutU8(kKeyTypeAt, static_cast<uint8_t>(header.keyType));
    block.PutU16LE(kKeyLengthAt, static_cast<uint16_t>(header.keyLength));
    block.PutU16LE(kKeysPerPageAt, static_cast<uint16_t>(header.keysPerPage));
    block.PutU16LE(kEntryLengthAt, static_cast<uint16_t>(header.entryLength));
    block.PutU8(kUniqueAt, header.unique ? 0x40 : 0);
    // At most 220 bytes are copied, so the last byte of the 221-byte field stays zero as the
    // terminator.
    block.Put(kExpressionAt, header.keyExpression.data(), std::min(header.keyExpression.size(), kExpressionRoom - 1));
    block.PutU8(kHasForAt, header.hasFor ? 1 : 0);
    block.PutU8(kOneAt, 1);
    // The FOR text runs to the block's end less one byte, which the zeroed block keeps as its
    // terminator; a block of 763 bytes or fewer gets no FOR text.
    if (header.hasFor && block.Size() > kForAt + 1)
        block.Put(kForAt, header.forExpression.data(),
                  std::min(header.forExpression.size(), block.Size() - kForAt - 1));
    EncodeTagPositions(header, block);
}

void TdvMdxPageCodec::EncodeTagPositions(const TdvMdxTagHeader& header, TdvWriteView block) {
    block.PutI32LE(kRootAt, header.root);
    block.PutI32LE(kFirstPageAt, header.firstPage);
    block.PutI32LE(kLastPageAt, header.lastPage);
}

// --- numeric keys --------------------------------------------------------------------------------------------

void TdvMdxPageCodec::EncodeNumber(double value, uint8_t out[12]) {
    // The form starts as the stored zero (exponent byte 52, byte 1 set to 1, no digits), so every
    // early return below leaves a zero key.
    std::fill(out, out + 12, uint8_t{0});
    out[0] = kExponentBias;
    out[1] = 0x01;
    // NaN is stored as zero, because the form has no value for it.
    if (std::isnan(value) || value == 0.0) return;
    const bool negative = value < 0;
    std::string digits;
    int exponent = 0;
    // An infinity gets an exponent of 16, above the maximum, so the clamp below stores fifteen 9s
    // and the sign is kept.
    if (std::isinf(value)) {
        exponent = kMaxExponent + 1;
    } else {
        // d.dddddddddddddde+XX: 15 significant digits; the number is 0.d... x 10^(XX + 1).
        char text[40];
        // The text has one digit before the point and 14 after. Since the form reads 0.d... x
        // 10^e, the exponent is the printed one plus 1.
        std::snprintf(text, sizeof text, "%.*e", kSignificant - 1, std::fabs(value));
        for (const char* p = text; *p && *p != 'e'; ++p)
            if (*p >= '0' && *p <= '9') digits += *p;
        exponent = std::atoi(std::strchr(text, 'e') + 1) + 1;
    }
    if (exponent > kMaxExponent) {
        exponent = kMaxExponent;
        digits.assign(kSignificant, '9');
    } else if (exponent < -kExponentBias) {
        return;  // below the smallest exponent the form has: stored as zero, its nearest value
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    // An odd count gets a zero, so 12345 becomes 123450, six digits in three bytes.
    if (digits.size() % 2 != 0) digits += '0';  // two digits per byte: fifteen 9s take 16 digits
    out[0] = static_cast<uint8_t>(exponent + kExponentBias);
    // Because the count is even, bit 2 is never set, and bits 2-6 hold the digit count. For
    // 123.45, byte 0 is 3 + 52 = 55 and byte 1 is (6 << 2) | 1 = 25.
    out[1] = static_cast<uint8_t>((negative ? 0x80 : 0) | (digits.size() << 2) | 1);
    for (size_t i = 0; i < digits.size(); ++i) {
        const uint8_t d = static_cast<uint8_t>(digits[i] - '0');
        // Even-indexed digits go into the high nibble: 123450 becomes bytes 0x12, 0x34, 0x50.
        out[2 + i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? d << 4 : d);
    }
}

double TdvMdxPageCodec::DecodeNumber(const uint8_t in[12]) {
    const int exponent = static_cast<int>(in[0]) - kExponentBias;
    // Byte 1 >> 3 is half the digit count, which is the number of bytes. For 25 this is 3, and it
    // is capped at the 10 bytes the key holds.
    const int bytes = std::min((in[1] >> 3) & 15, kDigitBytes);
    uint64_t integer = 0;
    double wide = 0.0;
    for (int i = 0; i < bytes; ++i) {
        const uint8_t b = in[2 + i];
        const int pair = (b >> 4) * 10 + (b & 15);  // a nibble above 9 counts as its value; never past 165
        // Up to 9 bytes, 18 digits, fit the 64-bit integer exactly; a tenth byte is combined in
        // double precision.
        if (i < 9) integer = integer * 100 + static_cast<uint64_t>(pair);
        else wide = static_cast<double>(integer) * 100.0 + pair;
    }
    const double digits = bytes > 9 ? wide : static_cast<double>(integer);
    // The digits make an integer, so the scale is the exponent less the digit count: 123450 x
    // 10^(3 - 6) = 123.45.
    const double value = Scale(digits, exponent - 2 * bytes);
    return (in[1] & 0x80) ? -value : value;
}

// The round trip gives the double that a key will hold once read back. For example, 0.1 + 0.2 is
// stored as digits 30 with exponent 0 and comes back as exactly 0.3.
double TdvMdxPageCodec::StoredNumber(double value) {
    uint8_t form[12];
    EncodeNumber(value, form);
    return DecodeNumber(form);
}

// --- pages ---------------------------------------------------------------------------------------------------

void TdvMdxPageCodec::SetLayout(int32_t blockBytes, char keyType, int32_t keyLength, int32_t entryLength,
                                int32_t keysPerPage, bool descending) {
    // These fields drive DecodePage and EncodePage; until this is called, the key and entry
    // lengths are 0.
    blockBytes_ = blockBytes;
    keyType_ = keyType;
    keyLength_ = keyLength;
    entryLength_ = entryLength;
    keysPerPage_ = keysPerPage;
    descending_ = descending;
}

bool TdvMdxPageCodec::IsInterior(TdvByteView page, int32_t entryLength) {
    const int64_t n = page.I32LE(kCountAt);
    const int64_t at = kEntriesAt + n * entryLength;
    // A negative count, or one whose pointer word would lie past the page, makes the page count as
    // a leaf instead of being read out of bounds.
    if (n < 0 || at + 4 > static_cast<int64_t>(page.Size())) return false;
    return page.I32LE(static_cast<size_t>(at)) != 0;
}

void TdvMdxPageCodec::DecodePage(TdvByteView bytes, int32_t page, DVobjIndexKey& node) const {
    DVobjIndexFile* file = File();
    const int32_t n = bytes.I32LE(kCountAt);
    // Counts above keysPerPage_ are reported, but the check below still bounds every read by the
    // page's size.
    if (n < 0 || n > keysPerPage_)
        file->ReportError(idxerr::kBadPage, idxsub::kReadNode,
                          file->FileName() + ": page " + std::to_string(page) + " holds " + std::to_string(n) +
                              " keys, not 0 to " + std::to_string(keysPerPage_));
    const size_t entryLength = static_cast<size_t>(entryLength_);
    const size_t keys = static_cast<size_t>(n);
    // The n entries and the word after them must lie in the page before any is taken.
    bytes.Check(kEntriesAt, keys * entryLength + 4);
    // The word after the last key decides the kind: non-zero means interior, and the node then
    // gets n + 1 entries.
    const bool interior = bytes.I32LE(kEntriesAt + keys * entryLength) != 0;
    node.leftLink_ = bytes.I32LE(kLinkAt);
    node.Resize(interior ? n + 1 : n);
    node.kind_ = interior ? nodekind::kInterior : nodekind::kLeaf;
    const size_t keyBytes = static_cast<size_t>(keyLength_);
    int32_t next = 0;
    for (DVobjIndexKeyData* k : node) {
        const int32_t i = next++;
        const size_t at = kEntriesAt + static_cast<size_t>(i) * entryLength;
        k->OrderRecord = 0;
        k->Target = bytes.I32LE(at);
        // Record numbers and child positions both start at 1; zero or a negative value is reported
        // with the kind that matches the page.
        if (k->Target <= 0)
            file->ReportError(interior ? idxerr::kBadPointer : idxerr::kBadPage, idxsub::kReadNode,
                              file->FileName() + ": page " + std::to_string(page) + " has a bad " +
                                  (interior ? "child pointer" : "record number"));
        // Entry n carries no key bytes of its own. Its placeholder sorts last in the tag's
        // direction: "\xFF" or 1.7e308 ascending, the empty text or -1.7e308 descending.
        if (i == n) {
            // The pointer-only entry of an interior page: a placeholder key that sorts after every other.
            if (keyType_ == 'C') k->SetText(descending_ ? "" : "\xFF");
            else k->SetNumber(descending_ ? -kMaxNumber : kMaxNumber);
            continue;
        }
        switch (keyType_) {
        case 'N': {
            const TdvByteView form = bytes.Sub(at + 4, kNumericKeyLength);
            k->SetNumber(DecodeNumber(form.Data()));
            break;
        }
        case 'D':
            k->SetNumber(bytes.F64LE(at + 4));
            break;
        default: {
            // Trailing blanks and zero bytes are both removed, so a key padded either way reads
            // the same.
            std::string_view text = bytes.Text(at + 4, keyBytes);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
            k->SetText(text);
            break;
        }
        }
    }
}

void TdvMdxPageCodec::EncodePage(const DVobjIndexKey& node, int32_t first, int32_t count, bool interior,
                                 TdvWriteView bytes) const {
    // count includes an interior page's pointer-only entry, and the stored key count leaves it
    // out: 5 entries are stored as count 4.
    bytes.PutI32LE(kCountAt, interior ? count - 1 : count);
    bytes.PutI32LE(kLinkAt, link_);
    // With no entries, only the count and link words are written, and the rest of the page is left
    // as it was.
    if (count <= 0) return;
    const size_t entryLength = static_cast<size_t>(entryLength_);
    // An interior page's pointer-only entry needs only its pointer word.
    bytes.Check(kEntriesAt, interior ? static_cast<size_t>(count - 1) * entryLength + 4
                                     : static_cast<size_t>(count) * entryLength);
    const size_t keyLength = static_cast<size_t>(keyLength_);
    size_t at = kEntriesAt;
    for (int32_t i = 0; i < count; ++i, at += entryLength) {
        const DVobjIndexKeyData& k = *node.Entry(first + i);
        bytes.PutI32LE(at, k.Target);
        // The last entry of an interior page writes only its pointer, and its key bytes are left
        // untouched.
        if (interior && i == count - 1) break;  // the pointer-only entry
        switch (keyType_) {
        case 'N': {
            uint8_t form[12];
            // An empty numeric key is stored as zero.
            EncodeNumber(k.IsEmpty() ? 0.0 : k.AsNumber(), form);
            bytes.Put(at + 4, form, sizeof form);
            break;
        }
        case 'D':
            // An empty date key is stored as the blank date 1e100.
            bytes.PutF64LE(at + 4, k.IsEmpty() ? kBlankDate : k.AsNumber());
            break;
        default: {
            // A negative size counts as 0; the text is cut to the key length and padded with
            // blanks to fill it.
            const size_t n = std::min(static_cast<size_t>(std::max(k.Size(), 0)), keyLength);
            bytes.Put(at + 4, k.Data(), n);
            bytes.Fill(at + 4 + n, keyLength - n, ' ');
            break;
        }
        }
    }
}

}  // namespace velmora
