// DVobjMDXFile and DVobjMDXTag: the multiple-tag MDX index file (dBase IV), up to 47 tags of one table in one
// file, each a B-tree of character, numeric or date keys in blocks addressed by 512-byte units. The header, tag
// table, tag header and page layouts, and their reading and writing, are TdvMdxPageCodec's (mdx_page.h).
//
// Every count, length and position read is checked against its page and the file before use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/index/index_file.h"
#include "engine/index/index_tag.h"
#include "engine/index/mdx_page.h"
#include "engine/index/page_cache.h"

namespace velmora {

class DVobjMDXFile;

class DVobjMDXTag : public DVobjIndexTag {
public:
    explicit DVobjMDXTag(DVobjMDXFile* file);
    ~DVobjMDXTag() override;

    // 'C': the text cut to the key length (trailing blanks dropped with trim); 'N': the number as the 12-byte form
    // holds it; 'D': the Julian day as a number, no date as 1e100. Keys already in stored form are kept.
    void ConvertKey(DVobjIndexKeyData& key, bool trimBlanks) override;
    int32_t RootPage() override;
    void ReadNode(int32_t page, DVobjIndexKey& node) override;
    // Writes the node, splitting it as the framework does; new pages carry the tag's last page as their link.
    void WriteNode(DVobjIndexKey& node) override;
    // Reads and checks the tag header; one that cannot describe a tag marks the file failed (error 2112). A key
    // expression that cannot be read, or whose keys the header's key type and length cannot hold, fails the tag
    // alone.
    void ReadHeader() override;
    void WriteHeader() override;

    // Builds the tree from every qualifying record with the sorter (pages from the allocation end on).
    void Build();
    // Writes a header block of the tag's own at headerPosition and builds the tree from the table.
    void BuildAt(int32_t headerPosition);
    TdvMdxPageCodec& PageCodec() { return codec_; }
    int32_t FirstPage() const { return firstPage_; }
    int32_t LastPage() const { return lastPage_; }
    // A page was handed out to this tag: it becomes the tag's last page (and first when it had none).
    void NoteAllocated(int32_t page);

protected:
    // Pages are named with their tag in messages.
    std::string PageName(int32_t position, bool root) const override;
    // Sets key type, lengths and page capacity from a result type; false for a type that cannot be a key.
    bool LayOut(int resultType, int32_t textLength) override;
    // Writes the tag's header block and builds the tree.
    bool WriteNewTag() override;

private:
    void UseLayout();
    DVobjMDXFile* file_;
    TdvMdxPageCodec codec_;     // the tag's pages and header
    int32_t firstPage_ = 0;     // first page position the tag allocated
    int32_t lastPage_ = 0;      // last page position the tag allocated
    bool ownHeader_ = false;    // the header block is ours to write whole; else only positions are patched
    std::vector<uint8_t> headerBuffer_;  // the tag header as RootPage last read it
    bool rootKnown_ = false;             // the root was read from the header (files not shared keep it)
};

class DVobjMDXFile : public DVobjIndexFile {
public:
    // Opens or creates the file (default extension ".MDX"). An existing file gets one tag per tag table entry;
    // a new one is an empty header area. Opening X.MDX beside X.DBF sets the table's production-index flag.
    DVobjMDXFile(TdvIndexOwner* owner, bool overwrite, bool create, bool readOnly, bool shared,
                 const std::string& fileName);
    ~DVobjMDXFile() override;

    // Adds (or replaces) the tag name and builds it, keeping the tag list and table in name order. nullptr when
    // the key cannot be laid out; a 48th tag or a bad name is an error (idxerr::kBadHeader).
    DVobjIndexTag* CreateTag(const std::string& name, const std::string& keyExpression, bool unique,
                             bool ascending, const std::string& forExpression) override;
    // Removes the tag (its pages are abandoned) in one write of the tag table; the file shrinks to its header
    // area when none is left. Whether it was found.
    bool DeleteTag(const std::string& name) override;
    int32_t AllocatePage() override;
    int32_t FindAllocationEnd() override;
    // When the tags' key changes took new blocks, the header's next free position says so at once (another
    // writer allocates from it, and would hand out our blocks again).
    void KeysChanged() override;
    // Truncates to the header area and rebuilds every tag from the table, in list order.
    // Rebuilds every tag in fresh blocks, then switches the tag table to them in one write (the old blocks are
    // abandoned); a file without tags shrinks to its header area.
    void Reindex() override;
    void EmptyFile() override { Reindex(); }
    bool RenameFile(const std::string& newName) override;
    void Reencrypt() override;
    void PagesAbandoned() override;
    int64_t AllocationUnitBytes() const override { return TdvMdxPageCodec::kUnit; }

    // Page transfers by position (512-byte units). A file not shared keeps recently used blocks in a cache.
    bool ReadPage(int32_t position, uint8_t* buffer, int32_t count) override;
    void WritePage(int32_t position, const uint8_t* buffer, int32_t count) override;
    // Whether a block at position lies wholly in the file, past the header area.
    bool PageInFile(int32_t position) override;

    int32_t BlockBytes() const { return blockBytes_; }
    int32_t BlockUnits() const { return blockUnits_; }
    int32_t HeaderArea() const { return headerArea_; }
    int32_t TableEntries() const { return tableEntries_; }
    DVobjMDXTag* MdxTag(int32_t i) const { return static_cast<DVobjMDXTag*>(TagAt(i)); }
    // Whether blocks are kept between reads (a file not shared).
    bool KeepsPages() const { return cache_ != nullptr; }
    // The entry length of the tag whose block is read next (0: a header), so the cache tells interior blocks.
    void ExpectEntries(int32_t entryLength) { readingEntryLength_ = entryLength; }

    // Hands the pages allocated while it lives to tag (DVobjMDXTag::NoteAllocated), on every path.
    class GrowingScope {
    public:
        GrowingScope(DVobjMDXFile& file, DVobjMDXTag* tag) : file_(file), saved_(file.growing_) {
            file_.growing_ = tag;
        }
        ~GrowingScope() { file_.growing_ = saved_; }
        GrowingScope(const GrowingScope&) = delete;
        GrowingScope& operator=(const GrowingScope&) = delete;

    private:
        DVobjMDXFile& file_;
        DVobjMDXTag* saved_;
    };

private:
    void ReadExisting();
    void WriteNewHeader();
    // Rewrites the tag table, tag count and next free position from the tag list.
    void WriteTagTable();
    // Rewrites the tag count and next free position of the first header block; the position only grows (another
    // process may have handed out more).
    void WriteHeaderUpkeep(int32_t tags);
    void ApplyProductionRule();
    void Remember(int32_t position, const uint8_t* block);

    int32_t blockBytes_ = TdvMdxPageCodec::kBlockBytes;   // block size in bytes
    int32_t blockUnits_ = 2;                              // block size in 512-byte units
    int32_t headerArea_ = TdvMdxPageCodec::kHeaderArea;   // bytes before the first block
    int32_t tableEntries_ = TdvMdxPageCodec::kTableEntries;
    int32_t tableBytes_ = TdvMdxPageCodec::kHeaderArea;   // bytes of the header area read and rewritten
    bool headerDirty_ = false;                            // next free position to write (blocks handed out)
    DVobjMDXTag* growing_ = nullptr;                      // the tag pages are handed out to now
    int32_t readingEntryLength_ = 0;                      // entry length of the block being read (cache)
    std::unique_ptr<TdvPageCache> cache_;                 // blocks of a file not shared
    int64_t knownUnits_ = 0;                              // 512-byte units known to be in the file
};

}  // namespace velmora
