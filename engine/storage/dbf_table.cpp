#include "engine/storage/dbf_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/storage/build_leftovers.h"
#include "engine/storage/byte_view.h"
#include "engine/storage/crypt.h"
#include "engine/storage/dbf_layout.h"
#include "engine/storage/errors.h"
#include "engine/storage/memo_file.h"
#include "engine/storage/os_services.h"
#include "engine/storage/pack_journal.h"
#include "engine/storage/record_batch.h"
#include "engine/storage/trim_split.h"

namespace velmora {

namespace {

constexpr uint32_t kWholeFileLength = 0x7FFFFFFF;
constexpr uint64_t kFormatLimit = 0xFFFFFFFFull;  // record offsets are 32-bit in the format
constexpr int32_t kPlainCipherStart = dbfheader::kSize + 1;  // the area ends before the terminator byte
constexpr int32_t kFoxCipherStart = kPlainCipherStart + dbfheader::kBacklinkSize;  // and before the backlinks

// One descriptor as stored; its offset and number are the caller's.
TdvFieldDesc DecodeDescriptor(const TdvByteView& d) {
    TdvFieldDesc f;
    const std::string_view name = d.Text(dbfdesc::kName, dbfdesc::kNameSize);
    f.name.assign(name.substr(0, name.find('\0')));
    f.type = static_cast<char>(d.U8(dbfdesc::kType));
    f.length = d.U8(dbfdesc::kLength);
    f.decimals = d.U8(dbfdesc::kDecimals);
    if (f.type == 'C') {
        f.length += 256 * f.decimals;
        f.decimals = 0;
    }
    f.flags = d.U8(dbfdesc::kFlags);
    return f;
}

// 0x07: the dBase III layout as a Windows program writes it, with ANSI text.
bool AcceptedVersion(uint8_t v) {
    return v == 0x03 || v == 0x07 || v == 0x30 || v == 0x31 || v == 0x32 || v == 0x83 || v == 0x8B || v == 0xF5;
}

std::string TableFileName(const std::string& fileName) {
    std::string name(textutil::Trim(fileName, textutil::IsBlank));
    size_t slash = name.find_last_of("/\\");
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".DBF";
    return name;
}

}  // namespace

DVO_dBaseDBF::DVO_dBaseDBF(const std::string& fileName, const std::string& password, bool readWrite, bool shared)
    : DVO_DiskFile(TableFileName(fileName), readWrite, shared), readPassword(password), writePassword(password) {
    SetLockProtocol(TdvLokProtocol::Default);
    // A pack that was killed half-way is finished or rolled back before anything of the set is read.
    TdvPackJournal::Recover(OsName());
    // Index files built beside the table by a process a kill ended are of no use to anyone.
    TdvBuildFiles(OsName().substr(0, OsName().find_last_of('/') + 1)).RemoveStale();
    Open();
    fileLocked_ = false;
    ReadHeaderAndDescriptors();
    FindFileCodePage();
    headerDirty_ = false;
    ownRecord_.assign(static_cast<size_t>(recordLength_) + 1, ' ');
    ownRecord_.back() = 0x1A;
    recordBuffer_ = ownRecord_.data();
    savedCopy_.assign(ownRecord_.size(), ' ');
    cipherBuffer_.assign(ownRecord_.size(), ' ');
    fieldChanged_.assign(fields_.size() + 1, 0);
    CheckFieldsInRecord();
    RefreshHeader();
    TableEvent(tblevent::kOpened, 0);
}

DVO_dBaseDBF::~DVO_dBaseDBF() {
    // Destructors never throw: a header that cannot be written at closing is lost, not raised.
    try {
        if (headerDirty_ && !IsClosed()) {
            RefreshHeader();
            fileLocked_ = false;
            WriteHeader();
        }
    } catch (const std::exception&) {
    }
    memo_.reset();
}

void DVO_dBaseDBF::BadHeader() { ReportError(errcode::kBadHeader, subcode::kTableOpen, OsName()); }

TdvStructure DVO_dBaseDBF::HeaderKind() const { return {errcode::kBadHeader, subcode::kTableOpen, OsName()}; }

int32_t DVO_dBaseDBF::CipherAreaLength() const {
    return std::max(0, headerLength_ - (version_ == 0x30 ? kFoxCipherStart : kPlainCipherStart));
}

void DVO_dBaseDBF::ReadHeaderAndDescriptors() {
    int32_t got = ReadAt(0, header_.data(), dbfheader::kSize);
    if (got < static_cast<int32_t>(dbfheader::kSize)) CheckError(errcode::kShortRead, subcode::kTableOpen);
    const TdvByteView head(header_.data(), header_.size(), HeaderKind());
    version_ = head.U8(dbfheader::kVersion);
    if (!AcceptedVersion(version_)) BadHeader();
    // 0x31 and 0x32 mark 0x30 tables that use autoincrement or variable-length fields: the layout is 0x30's, and
    // the byte itself stays in the header as it was.
    if (version_ == 0x31 || version_ == 0x32) version_ = 0x30;
    headerLength_ = head.U16LE(dbfheader::kHeaderLength);
    recordLength_ = head.U16LE(dbfheader::kRecordLength);
    const uint8_t flags = head.U8(dbfheader::kFlags);
    flagBit0_ = flags & 1;
    flagBit1_ = flags & 2;
    flagBit2_ = flags & 4;
    changeStamp_ = head.U32LE(dbfheader::kChangeStamp);
    encrypted_ = head.U8(dbfheader::kEncrypted) != 0;

    if (encrypted_ && readPassword.empty())
        throw EOrdaneEncryption(FormatResource(resmsg::kNoPassword, {OsName()}));
    if (!encrypted_ && !readPassword.empty())
        throw EOrdaneEncryption(FormatResource(resmsg::kPasswordForPlain, {OsName()}));

    currentRecord_ = 0;
    eof_ = false;
    bof_ = true;
    // A header too small for its terminator or an empty record cannot be a table; following them would divide
    // by zero.
    if (headerLength_ < kPlainCipherStart || recordLength_ < 1) BadHeader();

    // The descriptor area as the file holds it: a header length that points past the end of the file leaves
    // the view short of it. The allocation is bounded by the 16-bit header length.
    const int32_t areaLength = headerLength_ - static_cast<int32_t>(dbfheader::kSize);
    descriptors_.assign(static_cast<size_t>(areaLength), 0);
    got = ReadAt(dbfheader::kSize, descriptors_.data(), areaLength);
    TdvWriteView area(descriptors_.data(), static_cast<size_t>(std::max(got, 0)), HeaderKind());
    area.Check(0, static_cast<size_t>(areaLength));
    recordCount_ = CountFromFileSize();
    if (encrypted_) {
        const int32_t enciphered = std::min(CipherAreaLength(), areaLength);
        CryptBuffer(readPassword, area.Bytes(0, static_cast<size_t>(enciphered)),
                    area.Bytes(0, static_cast<size_t>(enciphered)), enciphered, 0);
    }
    ParseDescriptors(area);
    hasMemo_ = version_ == 0x83 || version_ == 0x8B || version_ == 0xF5;
    if (version_ == 0x30) {
        // Some writers leave the memo flag clear on tables with memo fields; the fields decide as well.
        hasMemo_ = flagBit1_ != 0 || std::any_of(fields_.begin(), fields_.end(), [](const TdvFieldDesc& f) {
                       return f.type == 'M' || f.type == 'G';
                   });
    }
}

void DVO_dBaseDBF::ParseDescriptors(const TdvByteView& area) {
    // The descriptors end at the 0x0D terminator, bounded by the header length: writers differ on whether a
    // backlink area follows, so the header length alone cannot give the count.
    fields_.clear();
    int64_t offset = 1;
    for (size_t at = 0; area.Holds(at, dbfdesc::kSize) && area.U8(at) != dbfheader::kTerminator;
         at += dbfdesc::kSize) {
        TdvFieldDesc f = DecodeDescriptor(area.Sub(at, dbfdesc::kSize));
        f.offset = static_cast<int32_t>(offset);
        f.number = static_cast<int32_t>(fields_.size() + 1);
        offset += f.length;
        fields_.push_back(std::move(f));
    }
    // A wrong password scrambles the descriptors, so their lengths no longer add up to the record length: this
    // is the password test. It comes first, or a scrambled length would be reported as a damaged header.
    if (encrypted_ && offset != recordLength_)
        throw EOrdaneEncryption(std::string(ResourceMessage(resmsg::kBadPassword)) + OsName());
    AssignNullBits();
}

void DVO_dBaseDBF::AssignNullBits() {
    nullFlagsField_ = 0;
    for (TdvFieldDesc& f : fields_) f.nullBit = -1;
    if (version_ != 0x30) return;
    int32_t flagsField = 0;
    int32_t bits = 0;
    for (const TdvFieldDesc& f : fields_) {
        if (f.type == '0' && (f.flags & dbfflag::kSystem) && flagsField == 0) flagsField = f.number;
        // Variable-length fields take bits too, in an order this engine cannot check: trust no bit then.
        if (f.type == 'V' || f.type == 'Q') return;
        if ((f.flags & dbfflag::kNullable) && f.type != '0') ++bits;
    }
    if (flagsField == 0 || bits == 0) return;
    // The field lies inside the record (checked at opening), so every bit below 8 x length can be read.
    if (bits > 8 * fields_[static_cast<size_t>(flagsField - 1)].length) return;
    int32_t bit = 0;
    for (TdvFieldDesc& f : fields_)
        if ((f.flags & dbfflag::kNullable) && f.type != '0') f.nullBit = bit++;
    nullFlagsField_ = flagsField;
}

bool DVO_dBaseDBF::FieldIsNull(int32_t n) const {
    if (nullFlagsField_ == 0 || nullsSuspended_ > 0 || n < 1 || n > FieldCount()) return false;
    const int32_t bit = fields_[static_cast<size_t>(n - 1)].nullBit;
    if (bit < 0) return false;
    const TdvFieldDesc& flags = fields_[static_cast<size_t>(nullFlagsField_ - 1)];
    return (recordBuffer_[flags.offset + bit / 8] >> (bit % 8)) & 1;
}

void DVO_dBaseDBF::CheckFieldsInRecord() const {
    // Whatever class opens the table: the field accessors address the record buffer by these offsets and
    // lengths without checking them again.
    const TdvByteView record(ownRecord_.data(), static_cast<size_t>(recordLength_), HeaderKind());
    for (const TdvFieldDesc& f : fields_) record.Check(static_cast<size_t>(f.offset), static_cast<size_t>(f.length));
}

int32_t DVO_dBaseDBF::CountFromFileSize() {
    int64_t size = FileSize();
    if (size <= headerLength_) return 0;
    int64_t count = (size - headerLength_) / recordLength_;
    return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

uint64_t DVO_dBaseDBF::RecordOffset(int32_t n) const {
    return static_cast<uint64_t>(headerLength_) + static_cast<uint64_t>(n - 1) * static_cast<uint64_t>(recordLength_);
}

void DVO_dBaseDBF::RefreshHeader() {
    if (!IsShared()) return;
    std::array<uint8_t, dbfheader::kSize> fresh{};
    if (ReadAt(0, fresh.data(), dbfheader::kSize) < static_cast<int32_t>(dbfheader::kSize))
        CheckError(errcode::kShortRead, subcode::kTableOpen);
    header_ = fresh;
    recordCount_ = CountFromFileSize();
    changeStamp_ = TdvByteView(header_.data(), header_.size(), HeaderKind()).U32LE(dbfheader::kChangeStamp);
}

void DVO_dBaseDBF::WriteHeaderBytes(bool withCount) {
    os::LocalTime now = os::Now();
    changeStamp_ = (static_cast<uint32_t>(now.hour) << 22) + (static_cast<uint32_t>(now.minute) << 16) +
                   (static_cast<uint32_t>(now.second) << 10) + static_cast<uint32_t>(now.millisecond);
    TdvWriteView head(header_.data(), header_.size(), HeaderKind());
    head.PutU8(dbfheader::kUpdateYear, static_cast<uint8_t>(now.year % 100));
    head.PutU8(dbfheader::kUpdateMonth, static_cast<uint8_t>(now.month));
    head.PutU8(dbfheader::kUpdateDay, static_cast<uint8_t>(now.day));
    head.PutU32LE(dbfheader::kRecordCount, static_cast<uint32_t>(recordCount_));
    head.PutU8(dbfheader::kFlags, static_cast<uint8_t>(flagBit0_ | flagBit1_ | flagBit2_));
    head.PutU32LE(dbfheader::kChangeStamp, changeStamp_);
    head.PutU8(dbfheader::kEncrypted, encrypted_ ? 1 : 0);
    head.PutU32LE(dbfheader::kUserId, static_cast<uint32_t>(userId_));
    if (withCount) {
        WriteAt(0, head.Data(), static_cast<int32_t>(head.Size()));
    } else {
        // Everything but the record count: the date, and the encryption flag through the flags byte.
        constexpr size_t kDateBytes = dbfheader::kRecordCount - dbfheader::kUpdateYear;
        constexpr size_t kFlagBytes = dbfheader::kFlags + 1 - dbfheader::kEncrypted;
        WriteAt(dbfheader::kUpdateYear, head.Bytes(dbfheader::kUpdateYear, kDateBytes), int32_t{kDateBytes});
        WriteAt(dbfheader::kEncrypted, head.Bytes(dbfheader::kEncrypted, kFlagBytes), int32_t{kFlagBytes});
    }
    headerDirty_ = false;
}

void DVO_dBaseDBF::WriteHeader() {
    if (!IsReadWrite() || !headerDirty_ || fileLocked_) return;
    WriteHeaderBytes(true);
}

void DVO_dBaseDBF::GetRecord(int32_t n) {
    if (recordCount_ == 0) {
        RefreshHeader();
        if (recordCount_ == 0) {
            eof_ = bof_ = true;
            return;
        }
    }
    if (n == 0) return;
    eof_ = bof_ = false;
    int32_t target;
    switch (n) {
        case recreq::kNext: target = currentRecord_ + 1; break;
        case recreq::kPrior:
            target = currentRecord_ - 1;
            if (target <= 0) {
                bof_ = true;
                return;
            }
            break;
        case recreq::kFirst: target = 1; break;
        case recreq::kLast: target = recordCount_; break;
        case recreq::kReread:
            target = currentRecord_;
            // Nothing is current yet: there is nothing to re-read.
            if (target == 0) return;
            break;
        default:
            if (n < 1) ReportError(errcode::kBeyondEof, subcode::kRecordRead, OsName());
            target = n;
    }
    if (target > recordCount_) {
        RefreshHeader();
        if (target > recordCount_) {
            if (target - 1 > recordCount_) ReportError(errcode::kBeyondEof, subcode::kRecordRead, OsName());
            eof_ = true;
            return;
        }
    }
    TableEvent(tblevent::kBeforeRead, n);
    int32_t got = ReadAt(RecordOffset(target), recordBuffer_, recordLength_);
    if (got < recordLength_) CheckError(errcode::kShortRead, subcode::kRecordRead);
    if (encrypted_) CryptBuffer(readPassword, recordBuffer_, recordBuffer_, recordLength_, 0);
    currentRecord_ = target;
    TableEvent(tblevent::kAfterRead, target);
    std::memcpy(savedCopy_.data(), recordBuffer_, static_cast<size_t>(recordLength_) + 1);
}

void DVO_dBaseDBF::AppendRecord() {
    if (!IsReadWrite()) CheckError(errcode::kAccessDenied, subcode::kWrite);
    if (!LockAppend()) CheckError(errcode::kLockViolation, subcode::kWrite);
    try {
        TableEvent(tblevent::kBeforeWrite, 0);
        recordModified = true;
        RefreshHeader();
        int32_t target = recordCount_ + 1;
        uint64_t at = RecordOffset(target);
        if (target < 1 || at + static_cast<uint64_t>(recordLength_) + 1 > kFormatLimit)
            CheckError(errcode::kWriteError, subcode::kWrite);
        recordBuffer_[0] = ' ';
        // The record and its 0x1A end mark go out in one write, from the cipher buffer unless the record buffer
        // itself already ends with the mark.
        const uint8_t* source = recordBuffer_;
        if (encrypted_) {
            CryptBuffer(writePassword, recordBuffer_, cipherBuffer_.data(), recordLength_, 1);
            source = cipherBuffer_.data();
        } else if (recordBuffer_[recordLength_] != 0x1A) {
            std::memcpy(cipherBuffer_.data(), recordBuffer_, static_cast<size_t>(recordLength_));
            source = cipherBuffer_.data();
        }
        cipherBuffer_[recordLength_] = 0x1A;
        WriteAt(at, source, recordLength_ + 1);
        recordCount_ = target;
        currentRecord_ = target;
        headerDirty_ = true;
        WriteHeader();
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
    eof_ = bof_ = false;
    TableEvent(tblevent::kAfterWrite, 0);
    if (autoFlush) Flush();
    std::memcpy(savedCopy_.data(), recordBuffer_, static_cast<size_t>(recordLength_) + 1);
}

void DVO_dBaseDBF::AppendRecords(TdvRecordBatch& batch, int32_t& appended) {
    appended = 0;
    if (!IsReadWrite()) CheckError(errcode::kAccessDenied, subcode::kWrite);
    if (batch.RecordLength() != recordLength_) ReportError(errcode::kWriteError, subcode::kWrite, OsName());
    const int32_t count = batch.Count();
    if (count == 0) return;
    if (!LockAppend()) CheckError(errcode::kLockViolation, subcode::kWrite);
    try {
        TableEvent(tblevent::kBeforeWrite, 0);
        recordModified = true;
        RefreshHeader();
        const int32_t before = recordCount_;
        const uint64_t at = RecordOffset(before + 1);
        const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(recordLength_) + 1;
        if (count > INT32_MAX - before || at + bytes > kFormatLimit) CheckError(errcode::kWriteError, subcode::kWrite);
        const uint8_t* source = batch.Data();
        if (encrypted_) {
            cipherBatch_.resize(static_cast<size_t>(bytes));
            for (int32_t i = 0; i < count; ++i)
                CryptBuffer(writePassword, batch.Image(i), cipherBatch_.data() + static_cast<size_t>(i) * recordLength_,
                            recordLength_, 1);
            cipherBatch_.back() = 0x1A;
            source = cipherBatch_.data();
        }
        try {
            WriteAt(at, source, static_cast<int32_t>(bytes));
        } catch (...) {
            // The records the write finished are in the table for every reader, who counts by the file size:
            // they are told as appended, and the header counts them.
            try {
                recordCount_ = std::max(before, CountFromFileSize());
                appended = std::min(recordCount_ - before, count);
                headerDirty_ = true;
                WriteHeader();
            } catch (...) {
            }
            throw;
        }
        recordCount_ = before + count;
        currentRecord_ = recordCount_;
        headerDirty_ = true;
        appended = count;
        WriteHeader();
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
    std::memcpy(recordBuffer_, batch.Image(count - 1), static_cast<size_t>(recordLength_));
    eof_ = bof_ = false;
    TableEvent(tblevent::kAfterWrite, 0);
    if (autoFlush) Flush();
    std::memcpy(savedCopy_.data(), recordBuffer_, static_cast<size_t>(recordLength_) + 1);
}

bool DVO_dBaseDBF::WithdrawLastRecord(int32_t n) {
    if (!IsReadWrite()) CheckError(errcode::kAccessDenied, subcode::kWrite);
    if (!LockWholeFile()) CheckError(errcode::kLockViolation, subcode::kWrite);
    bool withdrawn = false;
    try {
        RefreshHeader();
        if (n >= 1 && n == recordCount_) {
            // The end mark takes the place of the record's first byte and the file is cut behind it: nothing
            // needs more room than the file has.
            const uint8_t end = 0x1A;
            WriteAt(RecordOffset(n), &end, 1);
            Truncate(RecordOffset(n) + 1);
            recordCount_ = n - 1;
            currentRecord_ = 0;
            headerDirty_ = true;
            WriteHeader();
            withdrawn = true;
        }
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
    return withdrawn;
}

DVO_dBaseDBF::TdvTableEnd DVO_dBaseDBF::ReadTableEnd() {
    TdvTableEnd end;
    std::array<uint8_t, 4> count{};
    if (ReadAt(dbfheader::kRecordCount, count.data(), 4) < 4) CheckError(errcode::kShortRead, subcode::kTableOpen);
    end.headerCount = TdvByteView(count.data(), count.size(), HeaderKind()).U32LE(0);
    end.records = CountFromFileSize();
    const int64_t size = FileSize();
    const int64_t whole = headerLength_ + static_cast<int64_t>(end.records) * recordLength_;
    if (size > whole) {
        uint8_t last = 0;
        const bool endMark = size == whole + 1 && ReadAt(static_cast<uint64_t>(whole), &last, 1) == 1 &&
                             last == dbfheader::kEndMark;
        if (!endMark) end.partialBytes = size - whole;
    }
    // A record's first byte is its deletion flag, enciphered with the rest in an encrypted table.
    const auto isFlag = [this](uint8_t stored) {
        if (encrypted_) CryptBuffer(readPassword, &stored, &stored, 1, 0);
        return stored == ' ' || stored == '*';
    };
    if (end.partialBytes > 0) {
        uint8_t flag = 0;
        if (ReadAt(static_cast<uint64_t>(whole), &flag, 1) == 1 && !isFlag(flag)) end.unflagged = end.records + 1;
    }
    // The first byte of every record past the header's count, read in spans rather than one call a record.
    constexpr int64_t kSpan = 1 << 20;
    std::vector<uint8_t> span;
    for (int64_t r = end.headerCount + 1; r <= end.records;) {
        const int64_t n = std::min<int64_t>(end.records - r + 1, std::max<int64_t>(1, kSpan / recordLength_));
        span.resize(static_cast<size_t>((n - 1) * recordLength_ + 1));
        const int32_t want = static_cast<int32_t>(span.size());
        if (ReadAt(RecordOffset(static_cast<int32_t>(r)), span.data(), want) < want)
            CheckError(errcode::kShortRead, subcode::kRecordRead);
        for (int64_t i = 0; i < n; ++i) {
            if (!isFlag(span[static_cast<size_t>(i * recordLength_)])) {
                end.unflagged = static_cast<int32_t>(r + i);
                return end;
            }
        }
        r += n;
    }
    return end;
}

DVO_dBaseDBF::TdvTableEnd DVO_dBaseDBF::RepairEnd() {
    if (!IsReadWrite()) CheckError(errcode::kAccessDenied, subcode::kWrite);
    if (!LockWholeFile()) CheckError(errcode::kLockViolation, subcode::kWrite);
    TdvTableEnd end;
    try {
        RefreshHeader();
        end = ReadTableEnd();
        const std::string counts = "the header of " + OsName() + " counts " + std::to_string(end.headerCount) +
                                   " records, the file holds " + std::to_string(end.records);
        if (end.headerCount > end.records)
            throw EOrdaneError(counts + ": the count is not lowered, as damaged lengths in the header may be why",
                               errcode::kBadHeader, subcode::kWrite);
        if (end.unflagged > 0)
            throw EOrdaneError(counts + ", and record " + std::to_string(end.unflagged) +
                                   " does not start with a deletion flag: the bytes past the count may be no records",
                               errcode::kBadHeader, subcode::kWrite);
        if (end.partialBytes > 0) {
            const auto whole = static_cast<uint64_t>(headerLength_ + static_cast<int64_t>(end.records) * recordLength_);
            const uint8_t mark = dbfheader::kEndMark;
            WriteAt(whole, &mark, 1);
            Truncate(whole + 1);
        }
        if (end.headerCount != end.records) {
            recordCount_ = end.records;
            headerDirty_ = true;
            WriteHeader();
        }
        currentRecord_ = 0;
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
    return end;
}

void DVO_dBaseDBF::PutRecord(int32_t n) {
    TableEvent(tblevent::kBeforeWrite, n);
    if (n > recordCount_ || n < 1) {
        AppendRecord();
        return;
    }
    if (!IsReadWrite()) CheckError(errcode::kAccessDenied, subcode::kWrite);
    headerDirty_ = true;
    const uint8_t* source = recordBuffer_;
    if (encrypted_) {
        CryptBuffer(writePassword, recordBuffer_, cipherBuffer_.data(), recordLength_, 1);
        source = cipherBuffer_.data();
    }
    WriteAt(RecordOffset(n), source, recordLength_);
    currentRecord_ = n;
    RefreshHeader();
    if (IsShared() && !fileLocked_) {
        // A replace does not change the record count, and without the append lock a peer may be appending
        // right now: rewriting bytes 4-7 from our view could undo its count. Update everything else.
        WriteHeaderBytes(false);
    } else {
        WriteHeader();
    }
    TableEvent(tblevent::kAfterWrite, n);
    if (autoFlush) Flush();
    std::memcpy(savedCopy_.data(), recordBuffer_, static_cast<size_t>(recordLength_) + 1);
}

bool DVO_dBaseDBF::TableEvent(int event, int32_t) {
    if (event == tblevent::kAfterRead || event == tblevent::kAfterWrite) {
        recordModified = false;
        if (tableState != tsReencrypting) tableState = tsNormal;
    }
    return true;
}

void DVO_dBaseDBF::Flush() {
    DVO_DiskFile::Flush();
    if (memo_) memo_->Flush();
    TableEvent(tblevent::kAfterFlush, currentRecord_);
}

bool DVO_dBaseDBF::Rename(const std::string& newName) {
    DVobjMemo* memo = hasMemo_ ? OpenMemo() : nullptr;
    std::string oldName = OsName();
    DVO_DiskFile::Rename(newName);
    if (memo) {
        int32_t code = 0;
        try {
            if (!memo->RenameWithTable(OsName())) code = errcode::kAccessDenied;
        } catch (const EOrdaneError& e) {
            code = e.Code();
        }
        if (code != 0) {
            // Keep the pair together: put the table back under its old name.
            try {
                DVO_DiskFile::Rename(oldName);
            } catch (const EOrdaneError&) {
            }
            ReportError(code, subcode::kRename, memo->OsName());
        }
    }
    return true;
}

void DVO_dBaseDBF::StatusUpdate(int32_t, int32_t, int32_t) {}

DVobjMemo* DVO_dBaseDBF::OpenMemo() {
    if (memo_) return memo_.get();
    if (!hasMemo_) return nullptr;
    switch (version_) {
        case 0x83:
            memo_ = std::make_unique<DVobjMemo>(this, version_, IsReadWrite(), IsShared(), readPassword, OsName());
            break;
        case 0x8B:
            memo_ = std::make_unique<DVobjMemo4>(this, version_, IsReadWrite(), IsShared(), readPassword, OsName());
            break;
        default:
            memo_ = std::make_unique<DVobjFXMemo20>(this, version_, IsReadWrite(), IsShared(), readPassword, OsName());
    }
    memo_->SetLockProtocol(lockProtocol_);
    memo_->encrypted = true;
    memo_->readPassword = readPassword;
    memo_->writePassword = writePassword;
    return memo_.get();
}

void DVO_dBaseDBF::SetLockProtocol(TdvLokProtocol protocol) {
    if (const TdvLockLayout* layout = LockLayoutFor(protocol)) lockLayout_ = *layout;
    lockProtocol_ = protocol;
    if (memo_) memo_->SetLockProtocol(protocol);
}

bool DVO_dBaseDBF::UsesIndexLocking() { return false; }

int DVO_dBaseDBF::LanguageDriverCodePage(uint8_t mark) {
    // The marks the common writers store, by the page each names; other programs set the mark and rely on it.
    switch (mark) {
        case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15: case 0x18: case 0x19:
        case 0x1B: return 437;
        case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16: case 0x1A: case 0x1D:
        case 0x25: case 0x37: return 850;
        case 0x03: case 0x57: case 0x58: case 0x59: return 1252;
        case 0x08: case 0x17: case 0x66: return 865;
        case 0x13: case 0x7B: return 932;
        case 0x1C: case 0x6C: return 863;
        case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64: case 0x87: return 852;
        case 0x24: return 860;
        case 0x26: case 0x65: return 866;
        case 0x4D: case 0x7A: return 936;
        case 0x4E: case 0x79: return 949;
        case 0x4F: case 0x78: return 950;
        case 0x50: case 0x7C: return 874;
        case 0x67: return 861;
        case 0x68: return 895;
        case 0x69: return 620;
        case 0x6A: case 0x86: return 737;
        case 0x6B: case 0x88: return 857;
        case 0x7D: return 1255;
        case 0x7E: return 1256;
        case 0x04: return 10000;
        case 0x96: return 10007;
        case 0x97: return 10029;
        case 0x98: return 10006;
        case 0xC8: return 1250;
        case 0xC9: return 1251;
        case 0xCA: return 1254;
        case 0xCB: return 1253;
        case 0xCC: return 1257;
        default: return 0;
    }
}

int DVO_dBaseDBF::CpgCodePage(std::string_view text) {
    std::string name;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0') name += os::UpperChar(c);
    if (name.starts_with("\xEF\xBB\xBF")) name.erase(0, 3);  // a byte-order mark some writers put first
    if (name == "UTF-8" || name == "UTF8" || name == "65001") return 65001;
    if (name == "LATIN1") return 28591;
    auto number = [](std::string_view digits) {
        int value = 0;
        if (digits.empty() || digits.size() > 5) return 0;
        for (char d : digits) {
            if (d < '0' || d > '9') return 0;
            value = value * 10 + (d - '0');
        }
        return value;
    };
    // ISO-8859-2, ISO8859_2, 88592: the part after 8859 is the part number.
    if (const size_t iso = name.find("8859"); iso != std::string::npos) {
        std::string_view rest = std::string_view(name).substr(iso + 4);
        while (!rest.empty() && (rest.front() == '-' || rest.front() == '_')) rest.remove_prefix(1);
        const int part = number(rest);
        return part >= 1 && part <= 16 ? 28590 + part : 0;
    }
    // 1251, CP1251, WINDOWS-1251, ANSI 1251, OEM 866, IBM866, DOS866: the trailing digits.
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    const std::string_view prefix = std::string_view(name).substr(0, digits);
    for (std::string_view known : {"", "CP", "WINDOWS-", "WINDOWS", "WIN", "ANSI", "OEM", "IBM", "DOS", "MS"})
        if (prefix == known) return number(std::string_view(name).substr(digits));
    return 0;
}

void DVO_dBaseDBF::FindFileCodePage() {
    fileCodePage_ = 0;
    unreadMark_.clear();
    char hex[8];
    if (const uint8_t mark = header_[29]; mark != 0) {
        const int page = LanguageDriverCodePage(mark);
        if (os::CodePageHeld(page)) {
            fileCodePage_ = page;
        } else {
            std::snprintf(hex, sizeof hex, "0x%02X", mark);
            unreadMark_ = "language driver mark " + std::string(hex);
            if (page != 0) unreadMark_ += " (code page " + std::to_string(page) + ")";
        }
        return;
    }
    // No mark: shapefile writers name the page in a .cpg file beside the table.
    const std::string& table = OsName();
    const size_t slash = table.find_last_of("/\\");
    const size_t dot = table.rfind('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? table.substr(0, dot) : table;
    std::string cpg;
    if (os::ResolvePath(stem + ".cpg", &cpg) != 0 || !os::FileExists(cpg)) return;
    std::ifstream in(cpg, std::ios::binary);
    char text[64] = {};
    in.read(text, sizeof text - 1);
    const std::string_view named(text, static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    const int page = CpgCodePage(named);
    if (os::CodePageHeld(page)) {
        fileCodePage_ = page;
    } else {
        std::string shown;
        for (char c : named)
            if (c >= 0x20 && c < 0x7F) shown += c;
        unreadMark_ = "code page file " + cpg.substr(cpg.find_last_of("/\\") + 1) + " naming \"" +
                      std::string(textutil::Trim(shown, textutil::IsBlank)) + "\"";
    }
}

int DVO_dBaseDBF::MarkedCodePage() const { return fileCodePage_; }

int DVO_dBaseDBF::CodePage() const {
    if (codePage_ != 0) return codePage_;
    if (fileCodePage_ != 0) return fileCodePage_;
    return version_ == 0x07 ? 1252 : os::OemCodePage();
}

bool DVO_dBaseDBF::LockAppend() {
    if (fileLocked_) {
        IncLockCount();
        return true;
    }
    return LockRegion(lockLayout_.appendOffset, 1);
}

bool DVO_dBaseDBF::LockTable() {
    if (fileLocked_) {
        IncLockCount();
        return true;
    }
    if (!LockRegion(lockLayout_.lockBase, lockLayout_.tableLockLength)) return false;
    fileLocked_ = true;
    RefreshHeader();
    return true;
}

bool DVO_dBaseDBF::LockWholeFile() {
    if (fileLocked_) {
        IncLockCount();
        return true;
    }
    if (!LockRegion(0, kWholeFileLength)) return false;
    fileLocked_ = true;
    RefreshHeader();
    return true;
}

bool DVO_dBaseDBF::LockRecord() {
    if (fileLocked_) {
        IncLockCount();
        return true;
    }
    // A protocol outside the four has no record lock.
    if (!LockLayoutFor(lockProtocol_)) return false;
    return LockRegion(
        RecordLockOffset(lockLayout_, currentRecord_, headerLength_, recordLength_, UsesIndexLocking()), 1);
}

bool DVO_dBaseDBF::Unlock() {
    bool ok = UnlockRegion();
    if (fileLocked_ && LockCount() == 0) {
        fileLocked_ = false;
        WriteHeader();
    }
    return ok;
}

}  // namespace velmora
