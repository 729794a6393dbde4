/*
 * Opens an index file and moves its blocks between memory and disk, applying the table's cipher
 * when the owner reports encryption. Reads go through ReadBlock, which lays any held growth-first
 * writes over what the disk returned. WriteBlock either holds a write until EndGrowthFirst or
 * sends it straight to the disk. Tag lists, batch keys and key updates are passed on to each tag
 * in turn. The index lock is taken and released through the disk file, and the first successful
 * taking lets a format check its kept pages.
 */
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "engine/storage/crypt.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"
#include "engine/storage/trim_split.h"

namespace velmora {

namespace {
// The cipher restarts at each 512-byte boundary of a transfer, and Reencrypt steps through the
// file in the same unit.
constexpr int32_t kCipherPiece = 512;
constexpr int32_t kMaxTransfer = 32768;

// Returns the offset just past the last ':', '\' or '/'. For example, "C:\data\x.idx" gives 8, the
// start of "x.idx".
size_t NameStart(const std::string& s) {
    size_t p = s.find_last_of(":\\/");
    return p == std::string::npos ? 0 : p + 1;
}

// Only a dot in the name part counts, so "dir.v2/file" has no extension.
bool HasExtension(const std::string& s) { return s.find('.', NameStart(s)) != std::string::npos; }

// Keeps the trailing separator so a bare name can be appended. A prefix with only a drive, such as
// "C:x", gives an empty string.
std::string Directory(const std::string& path) {
    size_t p = path.find_last_of("\\/");
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// Ciphers a transfer in pieces of 512 bytes, each piece from cipher position 0.
void CipherPieces(const std::string& key, uint8_t* bytes, int32_t count, int direction) {
    for (int32_t at = 0; at < count; at += kCipherPiece)
        CryptBuffer(key, bytes + at, bytes + at, std::min(kCipherPiece, count - at), direction);
}
}  // namespace

// A new file starts with allocation end 0. Opening an existing file leaves it at -1 (unknown).
// When there is neither a file nor permission to create one, the constructor returns early and
// opened_ stays false.
DVobjIndexFile::DVobjIndexFile(TdvIndexOwner* owner, bool overwrite, bool create, bool readOnly, bool shared,
                               const std::string& fileName, const std::string& defaultExtension)
    : owner_(owner), extension_(defaultExtension) {
    std::string name(textutil::Trim(fileName));
    if (!HasExtension(name)) name += defaultExtension;
    else extension_ = name.substr(name.find('.', NameStart(name)));
    fileName_ = os::UpperCase(name.substr(NameStart(name)));
    // Only a name with no path gets the table's directory. fileName_ has already been taken
    // without any path.
    if (owner_ && NameStart(name) == 0) name = Directory(owner_->TableFileName()) + name;
    exact_ = owner_ ? owner_->ExactMatch() : true;
    const bool exists = os::FileExists(os::AbsolutePath(name));
    // Create makes a new file only when none exists or overwrite is set. Otherwise an existing
    // file is opened, read-only if requested.
    if (create && (!exists || overwrite)) {
        disk_ = std::make_unique<DVO_DiskFile>(name, true, shared);
        disk_->CreateNew();
        allocationEnd_ = 0;
    } else if (exists) {
        disk_ = std::make_unique<DVO_DiskFile>(name, !readOnly, shared);
        disk_->Open();
    } else {
        return;
    }
    opened_ = true;
}

DVobjIndexFile::~DVobjIndexFile() {
    try {
        CloseTags();
    } catch (...) {
        // Destruction must not throw; what could not be written stays as it was on disk.
    }
}

void DVobjIndexFile::CloseTags() {
    // Every tag goes even when writing one fails: a tag left behind would be written again by the base
    // destructor, after the format's part of this object is gone. The first failure is raised after.
    std::exception_ptr failure;
    for (DVobjIndexTag* t : tags_) {
        try {
            t->ReleaseNodes();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    tags_.FreeAll();
    if (failure) std::rethrow_exception(failure);
}

void DVobjIndexFile::OpenOnlyTag(DVobjIndexTag* tag) {
    allocationEnd_ = -1;
    tags_.Add(tag);
    // A file name with no dot keeps its whole name, because rfind returns npos and substr then
    // takes everything.
    tag->name_ = fileName_.substr(0, fileName_.rfind('.'));
    tag->ReadHeader();
    if (failed_) tags_.Remove(tag);
}

DVobjIndexTag* DVobjIndexFile::CreateTag(const std::string&, const std::string&, bool, bool, const std::string&) {
    return nullptr;
}

bool DVobjIndexFile::DeleteTag(const std::string&) { return false; }

void DVobjIndexFile::ReportError(int32_t code, int32_t subCode, const std::string& info) {
    if (!owner_) velmora::ReportError(code, subCode, info);
    owner_->ReportError(code, subCode, info);
    ReporterReturned();
}

int32_t DVobjIndexFile::AllocatePage() { return -1; }
int32_t DVobjIndexFile::FindAllocationEnd() { return -1; }
bool DVobjIndexFile::PageInFile(int32_t) { return false; }

void DVobjIndexFile::RequireSoleOpen() {
    if (!disk_->IsShared() || disk_->OpenedAlone()) return;
    ReportError(errcode::kSharingViolation, subcode::kNone,
                fileName_ + " (another program has it open; tags are added, removed or rebuilt only by the one "
                            "program that has the file open)");
}

bool DVobjIndexFile::ReadBlock(int64_t position, void* buffer, int32_t count) {
    if (count < 0 || count > kMaxTransfer || position < 0) throw ERangeError();
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Zero first, so that a short file yields zeroed entries rather than stale bytes.
    std::memset(bytes, 0, static_cast<size_t>(count));
    ++blockReads_;
    int32_t got = disk_->ReadAt(static_cast<uint64_t>(position), bytes, count);
    // Decryption runs before held writes are laid over, because held bytes are kept unencrypted.
    if (owner_ && owner_->Encrypted()) CipherPieces(owner_->ReadKey(), bytes, count, 0);
    // Each held write is copied over only the part it shares with the requested range. For
    // example, a read of 0..512 against a write held at 400..600 copies bytes 400..511.
    for (const HeldWrite& w : heldWrites_) {
        const int64_t from = std::max(position, w.position);
        const int64_t to = std::min(position + count, w.position + static_cast<int64_t>(w.bytes.size()));
        if (from >= to) continue;
        std::memcpy(bytes + (from - position), w.bytes.data() + (from - w.position), static_cast<size_t>(to - from));
        // Held bytes count as read, so a write that extends past the disk's current end can still
        // make the read whole.
        got = std::max(got, static_cast<int32_t>(to - position));
    }
    return got == count;
}

bool DVobjIndexFile::ReadPageAhead(int64_t position, int32_t pageSize, int64_t knownEnd, uint8_t* buffer,
                                   const std::function<void(int64_t position, const uint8_t* page)>& keep) {
    // Example: with pageSize 512 and knownEnd 4096 bytes beyond position, pages = min(16, 8) = 8.
    // A knownEnd of 0 gives zero or fewer pages, so the single read below is used.
    const int64_t pages = std::min<int64_t>(kAheadPages, (knownEnd - position) / pageSize);
    // A read-ahead that comes up short falls through to the single-page read.
    if (position == readEnd_ && pages >= 2) {
        const auto size = static_cast<size_t>(pageSize);
        ahead_.resize(static_cast<size_t>(pages) * size);
        if (ReadBlock(position, ahead_.data(), static_cast<int32_t>(pages) * pageSize)) {
            for (int64_t i = 0; i < pages; ++i) keep(position + i * pageSize, ahead_.data() + static_cast<size_t>(i) * size);
            std::memcpy(buffer, ahead_.data(), size);
            readEnd_ = position + pages * pageSize;
            return true;
        }
    }
    // A single read still records where it ended, so the next page in order can start a
    // read-ahead.
    readEnd_ = position + pageSize;
    const bool whole = ReadBlock(position, buffer, pageSize);
    if (whole) keep(position, buffer);
    return whole;
}

void DVobjIndexFile::BeginGrowthFirst() {
    // Scopes nest. Only the outermost one records the held size, and only its end writes or drops
    // the held writes.
    if (growthDepth_++ > 0) return;
    // The allocation end covers the file's size; once found it is kept, where asking the disk would cost a call
    // every time.
    if (allocationEnd_ < 0) FindAllocationEnd();
    // Example: an allocation end of 10 with 512-byte units marks the first 5120 bytes as held.
    heldSize_ = allocationEnd_ >= 0 ? int64_t{allocationEnd_} * AllocationUnitBytes() : disk_->FileSize();
}

void DVobjIndexFile::EndGrowthFirst(bool commit) {
    if (--growthDepth_ > 0) return;
    // The list is emptied before replaying, because growthDepth_ is already 0 and WriteBlock must
    // write through rather than hold again. Writes are replayed in order, so a later write to the
    // same bytes wins.
    std::vector<HeldWrite> writes = std::move(heldWrites_);
    heldWrites_.clear();
    if (!commit) {
        if (!writes.empty()) PagesAbandoned();
        return;
    }
    for (const HeldWrite& w : writes) WriteBlock(w.position, w.bytes.data(), static_cast<int32_t>(w.bytes.size()));
}

void DVobjIndexFile::WriteBlock(int64_t position, const void* buffer, int32_t count) {
    if (count < 0 || count > kMaxTransfer || position < 0) throw ERangeError();
    // Only writes that start inside the held size are held. A write at or beyond it grows the file
    // and goes out immediately.
    if (growthDepth_ > 0 && position < heldSize_) {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        heldWrites_.push_back(HeldWrite{position, std::vector<uint8_t>(bytes, bytes + count)});
        return;
    }
    if (owner_ && owner_->Encrypted()) {
        // The copy is encrypted, so the caller's buffer stays plain. Held writes and reads depend
        // on that.
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + count);
        CipherPieces(owner_->WriteKey(), copy.data(), count, 1);
        disk_->WriteAt(static_cast<uint64_t>(position), copy.data(), count);
    } else {
        disk_->WriteAt(static_cast<uint64_t>(position), buffer, count);
    }
}

bool DVobjIndexFile::ReadPage(int32_t page, uint8_t* buffer, int32_t count) {
    return ReadBlock(page, buffer, count);
}

void DVobjIndexFile::WritePage(int32_t page, const uint8_t* buffer, int32_t count) { WriteBlock(page, buffer, count); }

void DVobjIndexFile::Reindex() {}

bool DVobjIndexFile::RenameFile(const std::string& newName) {
    std::string name(textutil::Trim(newName));
    // Any extension given is dropped, and the file's own extension is put back.
    size_t dot = name.find('.', NameStart(name));
    if (dot != std::string::npos) name.resize(dot);
    name += extension_;
    // A bare name stays in the directory the disk file is currently in.
    if (NameStart(name) == 0) name = Directory(disk_->OsName()) + name;
    if (!disk_->Rename(name)) return false;
    fileName_ = os::UpperCase(name.substr(NameStart(name)));
    return true;
}

void DVobjIndexFile::UpdateKeys(int32_t recordNumber, bool append) {
    KeysChanging();
    // Tags may allocate pages while keys change. Resetting to -1 makes the next growth-first scope
    // look the end up again through FindAllocationEnd.
    allocationEnd_ = -1;
    for (DVobjIndexTag* t : tags_) t->UpdateRecordKey(recordNumber, append);
    KeysChanged();
}

void DVobjIndexFile::CollectBatchKeys(int32_t slot) {
    for (DVobjIndexTag* t : tags_) t->CollectBatchKey(slot);
}

void DVobjIndexFile::AddBatchKeys(int32_t firstRecord, int32_t count) {
    KeysChanging();
    allocationEnd_ = -1;
    for (DVobjIndexTag* t : tags_) t->AddBatchKeys(firstRecord, count);
    KeysChanged();
}

void DVobjIndexFile::DropBatchKeys() {
    for (DVobjIndexTag* t : tags_) t->DropBatchKeys();
}

bool DVobjIndexFile::ChangedOnDisk() { return false; }

void DVobjIndexFile::RequireKeptTags() {
    for (DVobjIndexTag* t : tags_)
        if (t->Broken()) t->RaiseBroken();
}

void DVobjIndexFile::SetLockProtocol(TdvLokProtocol protocol) {
    lockProtocol_ = protocol;
    if (const TdvLockLayout* layout = LockLayoutFor(protocol)) lockLayout_ = *layout;
}

void DVobjIndexFile::Reencrypt() {
    if (!owner_) return;
    // A trailing part shorter than 512 bytes is not re-ciphered. Each block is decrypted with the
    // read key and then encrypted with the write key in place.
    const int64_t blocks = disk_->FileSize() / kCipherPiece;
    std::vector<uint8_t> block(kCipherPiece);
    for (int64_t b = 0; b < blocks; ++b) {
        const uint64_t at = static_cast<uint64_t>(b) * kCipherPiece;
        disk_->ReadAt(at, block.data(), kCipherPiece);
        CryptBuffer(owner_->ReadKey(), block.data(), block.data(), kCipherPiece, 0);
        CryptBuffer(owner_->WriteKey(), block.data(), block.data(), kCipherPiece, 1);
        disk_->WriteAt(at, block.data(), kCipherPiece);
    }
}

void DVobjIndexFile::EmptyFile() {}

DVobjIndexTag* DVobjIndexFile::TagAt(int32_t index) const {
    // Out-of-range indexes, including negative ones, give nullptr.
    if (index < 0 || index >= TagCount()) return nullptr;
    return tags_.Items(static_cast<size_t>(index));
}

DVobjIndexTag* DVobjIndexFile::TagByName(const std::string& name) const {
    const std::string wanted = os::UpperCase(name);
    // Returns the first tag whose name matches, ignoring case.
    for (DVobjIndexTag* t : tags_)
        if (os::UpperCase(t->Name()) == wanted) return t;
    return nullptr;
}

bool DVobjIndexFile::MatchesName(const std::string& fileName) const {
    return os::UpperCase(fileName.substr(NameStart(fileName))) == fileName_;
}

bool DVobjIndexFile::Lock() {
    if (!disk_->IsShared()) return true;
    // A protocol with no lock layout raises the lock error with a lock-violation code before any
    // attempt is made.
    if (!LockLayoutFor(lockProtocol_)) LockFailed(errcode::kLockViolation);
    if (!RetryLock([this] { return disk_->LockRegion(lockLayout_.fileLockOffset, lockLayout_.fileLockLength); }))
        LockFailed(disk_->Error());
    // Runs only on the outermost lock, and only once for each new lock taking. Nested Lock calls
    // and retakings that were already checked skip CheckPagesAtLock.
    if (disk_->LockCount() == 1 && checkedTaking_ != disk_->LockTakings()) {
        try {
            CheckPagesAtLock();
        } catch (...) {
            // The caller sees no lock when this throws: none may stay behind.
            disk_->UnlockRegion();
            throw;
        }
        // Recording the taking is what lets PagesTrusted accept kept pages while this lock is
        // held.
        checkedTaking_ = disk_->LockTakings();
    }
    return true;
}

void DVobjIndexFile::LockFailed(int32_t error) const {
    throw EOrdaneError(FormatResource(idxerr::kLockFailed, {std::to_string(error), disk_->Name()}),
                       idxerr::kLockFailed, subcode::kNone);
}

bool DVobjIndexFile::Unlock() { return disk_->UnlockRegion(); }

}  // namespace velmora
