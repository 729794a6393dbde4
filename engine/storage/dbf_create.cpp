/*
 * Builds a new, empty table file and, where the version calls for it, an empty memo file.
 * CreateTable first checks the version, the field list and the memo block size. It then settles
 * each field through Settle and sums the record length. Next it lays out the header and
 * descriptors in one zeroed byte buffer through TdvWriteView, and WriteNewFile puts that buffer on
 * disk. The memo file is built by EmptyMemoFile and written second; a failure there deletes the
 * table just written.
 */
#include "engine/storage/dbf_create.h"

#include <cctype>

#include "engine/storage/byte_view.h"
#include "engine/storage/dbf_layout.h"
#include "engine/storage/dbf_table.h"
#include "engine/storage/disk_file.h"
#include "engine/storage/errors.h"
#include "engine/storage/memo_file.h"
#include "engine/storage/memo_layout.h"

namespace velmora {

namespace {

// An extension counts only if its dot comes after the last slash or backslash, so "data/orders"
// and "data.v2/orders" both gain ".DBF", while "orders.tbl" is kept as given.
std::string WithExtension(const std::string& fileName) {
    size_t slash = fileName.find_last_of("/\\");
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName + ".DBF";
    return fileName;
}

// Called on names already upper-cased, so only the first-character rule and the character set
// decide; "_ID" and "2ND" are refused.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 10 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Settles a field's stored length and decimals for the version; false when the type or size is not allowed.
bool Settle(uint8_t version, TdvNewField& f) {
    const bool vfp = version == 0x30;
    // Versions 0x03 and 0x07 have no memo file, so every field kind that stores a memo block
    // number is refused for them.
    const bool memoVersion = version != 0x03 && version != 0x07;
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    switch (f.type) {
        // Outside 0x30 the high byte of a character field's length goes into the descriptor's
        // decimals byte, which is what allows lengths past 255.
        case 'C': f.decimals = 0; return f.length >= 1 && f.length <= (vfp ? 254 : 65535);
        case 'N':
        // With decimals, two places are left for the sign and the point: N(5,2) passes as 2 <= 3,
        // while N(3,2) fails as 2 > 1.
        case 'F': return f.length >= 1 && f.length <= 20 && f.decimals >= 0 && f.decimals <= 18 &&
                         (f.decimals == 0 || f.decimals <= f.length - 2);
        case 'D': f.length = 8; f.decimals = 0; return true;
        case 'L': f.length = 1; f.decimals = 0; return true;
        case 'M':
        // 0x30 keeps a 4-byte binary block number and other versions keep 10 characters of text.
        // Among the accepted versions, G passes only for 0xF5 and 0x30.
        case 'G': f.length = vfp ? 4 : 10; f.decimals = 0; return memoVersion && (f.type == 'M' || version >= 0xF5 || vfp);
        case 'B':
            // In 0x30 a B field is an 8-byte double that keeps its decimals; in the other memo
            // versions it is a 10-character memo block number.
            if (vfp) { f.length = 8; return f.decimals >= 0 && f.decimals <= 15; }
            f.length = 10; f.decimals = 0; return memoVersion;
        case 'I': f.length = 4; f.decimals = 0; return vfp;
        case 'T': f.length = 8; f.decimals = 0; return vfp;
        case 'Y': f.length = 8; f.decimals = 4; return vfp;
        default: return false;
    }
}

// The language byte is 0x02 when the OEM code page is 850 and 0x01 otherwise.
uint8_t LanguageByte() { return os::OemCodePage() == 850 ? 0x02 : 0x01; }

// Writes bytes as a brand-new file; a file that exists is refused.
void WriteNewFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The check comes before the file is opened, so an existing file is reported by its
    // upper-cased absolute path and left untouched.
    if (os::FileExists(name)) ReportError(errcode::kExists, subcode::kCreate, os::UpperCase(os::AbsolutePath(name)));
    DVO_DiskFile file(name, true, false);
    file.CreateNew();
    file.WriteAt(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    file.Flush();
}

std::vector<uint8_t> EmptyMemoFile(uint8_t version, int blockSize, const std::string& tableName) {
    // The table name without folder and extension, at most 8 characters, as dBase memo headers carry it.
    std::string base = tableName.substr(tableName.find_last_of("/\\") + 1);
    // Example: "C:\data\inventory_items.dbf" becomes "inventory_items.dbf" and then "INVENTOR".
    // Without a folder, npos + 1 wraps to 0; without a dot, substr keeps the whole name.
    base = os::UpperCase(base.substr(0, base.rfind('.')).substr(0, 8));
    const TdvStructure kind{errcode::kMemoFormat, subcode::kCreate, tableName};
    switch (version) {
        // dBase III layout: one 512-byte header block, with the next free block set to 1 and the
        // version byte.
        case 0x83: {
            std::vector<uint8_t> bytes(512, 0);
            TdvWriteView header(bytes.data(), bytes.size(), kind);
            header.PutU32LE(memoheader::kNextBlock, 1);
            header.PutU8(memoheader::kDb3Version, 0x03);
            return bytes;
        }
        case 0x8B: {
            // The dBase IV header fills exactly one block, so the first memo goes in block 1; a
            // block size of 0 means 512.
            int size = blockSize > 0 ? blockSize : 512;
            std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
            TdvWriteView header(bytes.data(), bytes.size(), kind);
            header.PutU32LE(memoheader::kNextBlock, 1);
            header.Put(memoheader::kTableName, base.data(), base.size());
            header.PutU16LE(memoheader::kDb4BlockSize, static_cast<uint16_t>(size));
            return bytes;
        }
        default: {  // FoxPro layout: a 512-byte header, big-endian next block and block size
            int size = blockSize > 0 ? blockSize : 64;
            std::vector<uint8_t> bytes(memoheader::kFoxHeaderSize, 0);
            TdvWriteView header(bytes.data(), bytes.size(), kind);
            // The first free block is the first one wholly past the header, rounded up. With
            // 64-byte blocks that is (512+63)/64 = 8; with 100-byte blocks it is (512+99)/100 = 6,
            // starting at byte 600.
            header.PutU32BE(memoheader::kNextBlock,
                            static_cast<uint32_t>((memoheader::kFoxHeaderSize + size - 1) / size));
            header.PutU16BE(memoheader::kFoxBlockSize, static_cast<uint16_t>(size));
            return bytes;
        }
    }
}

}  // namespace

void CreateTable(const std::string& fileName, uint8_t version, const std::vector<TdvNewField>& fields,
                 int memoBlockSize) {
    const std::string name = WithExtension(fileName);
    const std::string info = os::UpperCase(os::AbsolutePath(name));
    // Only these six versions are accepted; 0x07 is built like 0x03 except that it leaves the
    // language byte unset.
    if (version != 0x03 && version != 0x07 && version != 0x83 && version != 0x8B && version != 0xF5 && version != 0x30)
        ReportError(errcode::kBadHeader, subcode::kCreate, info);
    if (fields.empty() || fields.size() > 2046) ReportError(errcode::kBadFieldType, subcode::kCreate, info);
    // A dBase IV block size must be a multiple of 64 from 64 to 32768, and FoxPro takes any size
    // from 1 to 32768. Both read 0 as their default, and other versions ignore the size.
    if (version == 0x8B && memoBlockSize != 0 && (memoBlockSize < 64 || memoBlockSize % 64 != 0 || memoBlockSize > 32768))
        ReportError(errcode::kBadFieldType, subcode::kCreate, info);
    if ((version == 0xF5 || version == 0x30) && memoBlockSize != 0 && (memoBlockSize < 1 || memoBlockSize > 32768))
        ReportError(errcode::kBadFieldType, subcode::kCreate, info);

    // The work is done on a copy because names are upper-cased and lengths settled in place; the
    // caller's list stays as given.
    std::vector<TdvNewField> settled = fields;
    // The count starts at 1 for the leading byte of each record that marks it deleted.
    uint32_t recordLength = 1;
    bool memoFields = false;
    size_t nullable = 0;
    for (size_t i = 0; i < settled.size(); ++i) {
        TdvNewField& f = settled[i];
        if (f.nullable && version != 0x30) ReportError(errcode::kBadFieldType, subcode::kCreate, info + "->" + f.name);
        nullable += f.nullable ? 1 : 0;
        f.name = os::UpperCase(f.name);
        if (!ValidName(f.name)) ReportError(errcode::kBadFieldName, subcode::kCreate, info + "->" + f.name);
        // Names are compared after upper-casing, so "Qty" and "QTY" clash; each name is checked
        // against all the names before it.
        for (size_t j = 0; j < i; ++j)
            if (settled[j].name == f.name) ReportError(errcode::kBadFieldName, subcode::kCreate, info + "->" + f.name);
        if (!Settle(version, f)) ReportError(errcode::kBadFieldType, subcode::kCreate, info + "->" + f.name);
        // Any memo-backed field asks for a memo file; a 0x30 B field is a double and does not
        // count.
        memoFields = memoFields || f.type == 'M' || f.type == 'G' || (f.type == 'B' && version != 0x30);
        recordLength += static_cast<uint32_t>(f.length);
    }
    // Nullable fields own the bits of a hidden last field, one bit each in field order.
    const uint32_t nullFlagsLength = static_cast<uint32_t>((nullable + 7) / 8);
    // Example: 9 nullable fields need (9+7)/8 = 2 bytes of flags, added to the record.
    recordLength += nullFlagsLength;
    const size_t descriptors = settled.size() + (nullable > 0 ? 1 : 0);
    // The hidden _NullFlags descriptor counts toward the limit of 2046 descriptors.
    if (recordLength > 65535 || descriptors > 2046) ReportError(errcode::kBadFieldType, subcode::kCreate, info);

    const bool vfp = version == 0x30;
    // The header covers the fixed header, one descriptor per field plus _NullFlags, one terminator
    // byte and, for 0x30, the backlink area.
    const uint32_t headerLength = static_cast<uint32_t>(dbfheader::kSize + dbfdesc::kSize * descriptors + 1 +
                                                        (vfp ? dbfheader::kBacklinkSize : 0));
    if (headerLength > 65535) ReportError(errcode::kBadFieldType, subcode::kCreate, info);
    // The extra byte at offset headerLength takes the end mark, so the file is the header followed
    // directly by the end mark, with no records. The vector's zeros fill every byte left unset.
    std::vector<uint8_t> bytes(headerLength + 1, 0);
    TdvWriteView file(bytes.data(), bytes.size(), {errcode::kBadHeader, subcode::kCreate, info});
    os::LocalTime now = os::Now();
    file.PutU8(dbfheader::kVersion, version);
    // The header has one byte for the year, so it is kept modulo 100.
    file.PutU8(dbfheader::kUpdateYear, static_cast<uint8_t>(now.year % 100));
    file.PutU8(dbfheader::kUpdateMonth, static_cast<uint8_t>(now.month));
    file.PutU8(dbfheader::kUpdateDay, static_cast<uint8_t>(now.day));
    file.PutU16LE(dbfheader::kHeaderLength, static_cast<uint16_t>(headerLength));
    file.PutU16LE(dbfheader::kRecordLength, static_cast<uint16_t>(recordLength));
    // A 0x30 table with memo fields gets 0x02 in its flags byte.
    if (vfp && memoFields) file.PutU8(dbfheader::kFlags, 0x02);
    // A 0x07 table's text is ANSI without a mark saying so.
    if (version != 0x07) file.PutU8(dbfheader::kLanguage, LanguageByte());
    uint32_t offset = 1;
    for (size_t i = 0; i < settled.size(); ++i) {
        const TdvNewField& f = settled[i];
        TdvWriteView d = file.Sub(dbfheader::kSize + dbfdesc::kSize * i, dbfdesc::kSize);
        d.Put(dbfdesc::kName, f.name.data(), f.name.size());
        d.PutU8(dbfdesc::kType, static_cast<uint8_t>(f.type));
        // Only 0x30 descriptors carry the field's offset within the record; offsets start at 1,
        // after the deletion byte.
        if (vfp) d.PutU32LE(dbfdesc::kOffset, offset);
        d.PutU8(dbfdesc::kLength, static_cast<uint8_t>(f.length & 0xFF));
        // For C fields the decimals byte takes the length's high byte: C(300) stores length byte
        // 44 and decimals byte 1, as 300 = 256 + 44.
        d.PutU8(dbfdesc::kDecimals, static_cast<uint8_t>(f.type == 'C' ? f.length >> 8 : f.decimals));
        // Stored as binary: no code page translation.
        uint8_t flags = vfp && (f.type == 'M' || f.type == 'G') ? dbfflag::kBinary : 0;
        if (f.nullable) flags |= dbfflag::kNullable;
        // A zero flags byte is simply left as the buffer's zero.
        if (flags != 0) d.PutU8(dbfdesc::kFlags, flags);
        offset += static_cast<uint32_t>(f.length);
    }
    if (nullable > 0) {
        static const std::string kNullFlags = "_NullFlags";
        // The hidden field goes after every real field, both in the descriptors and in the record,
        // has type '0' and is flagged system and binary.
        TdvWriteView d = file.Sub(dbfheader::kSize + dbfdesc::kSize * settled.size(), dbfdesc::kSize);
        d.Put(dbfdesc::kName, kNullFlags.data(), kNullFlags.size());
        d.PutU8(dbfdesc::kType, '0');
        d.PutU32LE(dbfdesc::kOffset, offset);
        d.PutU8(dbfdesc::kLength, static_cast<uint8_t>(nullFlagsLength));
        d.PutU8(dbfdesc::kFlags, dbfflag::kSystem | dbfflag::kBinary);
    }
    // The terminator comes right after the last descriptor, _NullFlags included.
    file.PutU8(dbfheader::kSize + dbfdesc::kSize * descriptors, dbfheader::kTerminator);
    file.PutU8(headerLength, dbfheader::kEndMark);

    // FoxPro readers insist that memo fields and memo file go together, so a FoxPro table gets its memo file
    // only with memo fields; dBase tables of a memo version always get one.
    const bool withMemo = version == 0x83 || version == 0x8B || ((version == 0xF5 || vfp) && memoFields);
    std::string memoName = withMemo ? DVobjMemo::MemoFileName(name, version) : std::string();
    // Both names are checked before anything is written, so a clash with an existing memo file
    // leaves no table behind.
    if (withMemo && os::FileExists(memoName))
        ReportError(errcode::kExists, subcode::kCreate, os::AbsolutePath(memoName));
    // The table is written first and the memo file second; if the memo write fails, the table is
    // deleted and the same exception goes on to the caller.
    WriteNewFile(name, bytes);
    if (withMemo) {
        try {
            WriteNewFile(memoName, EmptyMemoFile(version, memoBlockSize, name));
        } catch (...) {
            os::DeleteFile(name);
            throw;
        }
    }
}

}  // namespace velmora
