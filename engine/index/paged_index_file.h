// DVobjPagedIndexFile: an index file of fixed-size pages addressed by byte offset, its header in the page at 0
// and its nodes in the pages after. It hands out pages at the end of the file, knows which offsets are node
// pages of the file, and keeps recently used pages in a cache: always when the file is not shared, else while the
// index lock is held. When the lock is taken again the format's change counter, which every program writing
// such a file moves before changing a page, says whether the kept pages still hold: moved, they are forgotten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/index/index_file.h"
#include "engine/index/page_cache.h"

namespace velmora {

class DVobjPagedIndexFile : public DVobjIndexFile {
public:
    // Opens the file as DVobjIndexFile does; pages are pageSize bytes, the cache holds cacheSlots per half.
    DVobjPagedIndexFile(TdvIndexOwner* owner, bool overwrite, bool create, bool readOnly, bool shared,
                        const std::string& fileName, const std::string& defaultExtension, int32_t pageSize,
                        size_t cacheSlots);

    // The next page at the allocation end; a file that would pass the largest offset is full (kBadPointer).
    int32_t AllocatePage() override;
    // The file's size rounded up to whole pages, at most the last page offset an int32_t holds.
    int32_t FindAllocationEnd() override;
    // Page transfers by byte offset, one whole page each (another count or offset is a range error).
    bool ReadPage(int32_t offset, uint8_t* buffer, int32_t count) override;
    void WritePage(int32_t offset, const uint8_t* buffer, int32_t count) override;
    // Whether offset is a node page of the file: a multiple of the page size from one page up to its end (pages
    // handed out but not yet written included); asks the file only past the known end.
    bool PageInFile(int32_t offset) override;
    void Reencrypt() override;
    int32_t PageSize() const { return pageSize_; }
    // Keeps the cached pages when the change counter stands where it was; else forgets them and notes the change.
    void CheckPagesAtLock() override;
    // While pages may be trusted, a number that stays the same as long as no page can have changed since (no
    // write, no page dropped or forgotten); 0 while they may not. What was learned from a page under one stamp
    // holds for as long as the stamp does.
    uint64_t PagesStamp() const { return PagesTrusted() ? stamp_ : 0; }

protected:
    // Reads the change counter from the disk and takes it: whether it moved since it was last read or written.
    // Base: a format without a counter may always have been changed.
    virtual bool CounterMoved() { return true; }
    // For ChangedOnDisk: whether another program changed the file since the counter was last taken (asking the
    // disk unless the check of the lock taking answered already); a change forgets pages, size and allocation end.
    bool TakeChange();
    // Whether the page at offset is the header or an interior page, which the cache keeps apart from leaves.
    virtual bool UpperPage(int32_t offset, const uint8_t* page) = 0;
    // Forgets the cached pages and the known size, after the file was cut.
    void ForgetPages();
    void PagesAbandoned() override { ForgetPages(); }
    // Forgets the known size: another program may have added pages.
    void ForgetSize() { knownSize_ = 0; }

private:
    // Keeps a copy of the page at offset while pages are trusted; else drops any older copy.
    void Remember(int32_t offset, const uint8_t* page);
    // Forgets every cached page (Clear frees the slots too) and moves the stamp.
    void ForgetCache(bool clear);
    const int32_t pageSize_;  // bytes per page
    TdvPageCache cache_;      // pages read or written while trusted
    int64_t knownSize_ = 0;   // bytes known to be in the file
    bool changeSeen_ = false; // a lock taking found the counter moved and ChangedOnDisk has not said so yet
    uint64_t stamp_ = 1;      // moved by every write and every forgetting of pages (PagesStamp)
};

}  // namespace velmora
