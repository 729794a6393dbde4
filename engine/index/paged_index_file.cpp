#include "engine/index/paged_index_file.h"

#include <algorithm>
#include <limits>

#include "framework/base/exception.h"

namespace velmora {

DVobjPagedIndexFile::DVobjPagedIndexFile(TdvIndexOwner* owner, bool overwrite, bool create, bool readOnly,
                                         bool shared, const std::string& fileName,
                                         const std::string& defaultExtension, int32_t pageSize, size_t cacheSlots)
    : DVobjIndexFile(owner, overwrite, create, readOnly, shared, fileName, defaultExtension),
      pageSize_(pageSize),
      cache_(pageSize, cacheSlots) {}

int32_t DVobjPagedIndexFile::FindAllocationEnd() {
    const int64_t size = disk_->FileSize();
    const int64_t last = std::numeric_limits<int32_t>::max() / pageSize_ * int64_t{pageSize_};
    allocationEnd_ = static_cast<int32_t>(std::min<int64_t>((size + pageSize_ - 1) / pageSize_ * pageSize_, last));
    return allocationEnd_;
}

int32_t DVobjPagedIndexFile::AllocatePage() {
    if (allocationEnd_ < 0) FindAllocationEnd();
    if (allocationEnd_ > std::numeric_limits<int32_t>::max() - pageSize_)
        ReportError(idxerr::kBadPointer, idxsub::kWriteNode, fileName_ + ": full");
    const int32_t at = allocationEnd_;
    allocationEnd_ += pageSize_;
    return at;
}

bool DVobjPagedIndexFile::PageInFile(int32_t offset) {
    if (offset < pageSize_ || offset % pageSize_ != 0) return false;
    if (offset + int64_t{pageSize_} <= knownSize_) return true;
    knownSize_ = disk_->FileSize();
    // Pages handed out but not yet written count as the file's too.
    if (allocationEnd_ > knownSize_) knownSize_ = allocationEnd_;
    return offset + int64_t{pageSize_} <= knownSize_;
}

bool DVobjPagedIndexFile::ReadPage(int32_t offset, uint8_t* buffer, int32_t count) {
    if (count != pageSize_ || offset < 0 || offset % pageSize_ != 0) throw ERangeError();
    const bool trusted = PagesTrusted();
    if (trusted && cache_.Get(offset / pageSize_, buffer)) return true;
    // Pages read along are kept for as long as the pages may be.
    return ReadPageAhead(offset, pageSize_, trusted ? knownSize_ : 0, buffer,
                         [this](int64_t at, const uint8_t* page) { Remember(static_cast<int32_t>(at), page); });
}

void DVobjPagedIndexFile::WritePage(int32_t offset, const uint8_t* buffer, int32_t count) {
    if (count != pageSize_ || offset < 0 || offset % pageSize_ != 0) throw ERangeError();
    ++stamp_;
    WriteBlock(offset, buffer, pageSize_);
    if (offset + int64_t{pageSize_} > knownSize_ && knownSize_ > 0) knownSize_ = offset + int64_t{pageSize_};
    Remember(offset, buffer);
}

void DVobjPagedIndexFile::Remember(int32_t offset, const uint8_t* page) {
    // Pages of a shared file are kept only under a checked lock; a write outside one (a rebuild under the
    // whole-file lock) must not leave an older copy behind for the next checked lock to trust.
    if (!PagesTrusted()) {
        cache_.Drop(offset / pageSize_);
        ++stamp_;
        return;
    }
    cache_.Put(offset / pageSize_, page, UpperPage(offset, page));
}

void DVobjPagedIndexFile::CheckPagesAtLock() {
    if (!CounterMoved()) return;
    changeSeen_ = true;
    ForgetCache(false);
    knownSize_ = 0;
}

bool DVobjPagedIndexFile::TakeChange() {
    if (!PagesTrusted()) {
        // Not checked under this lock (or no lock held): ask the disk, and trust no size known before.
        if (CounterMoved()) changeSeen_ = true;
        ForgetSize();
        allocationEnd_ = -1;
    }
    const bool changed = changeSeen_;
    changeSeen_ = false;
    if (changed) {
        ForgetCache(false);
        ForgetSize();
        allocationEnd_ = -1;
    }
    return changed;
}

void DVobjPagedIndexFile::ForgetCache(bool clear) {
    if (clear) cache_.Clear();
    else cache_.Forget();
    ++stamp_;
}

void DVobjPagedIndexFile::ForgetPages() {
    ForgetCache(true);
    knownSize_ = 0;
}

void DVobjPagedIndexFile::Reencrypt() {
    ForgetCache(true);
    DVobjIndexFile::Reencrypt();
}

}  // namespace velmora
