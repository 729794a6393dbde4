// DVobjCDXFile and DVobjCDXTag: the compound CDX index file, any number of named tags in one file of 512-byte
// pages with compressed leaves, listed in a tag directory that is itself a tag. The page and header layouts are
// TdvCdxPageCodec's (cdx_page.h).
//
// Equal keys are kept in record-number order and every interior entry carries a record number. Keys of a tag
// another program wrote for a nullable field are one byte longer than the field: a leading 0x80 marks a value,
// and a null is the empty key. In a table with null flags (_NullFlags, see dbf_table.h) a null is a field whose
// bit is set, and a blank value is a value (0x80 and the trimmed bytes); in a table without them a blank value
// of such a field is read as the null. A numeric key four bytes long is an integer field's: big-endian with the
// sign bit flipped.
//
// A tag another program marked "GENERAL" holds the sort forms of its character keys (general_collation.h): the
// engine keeps such a tag in step in that form, with the weights its stored keys show. New tags use byte order.
//
// Every count, offset and length read is checked against the page and the file before use.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/index/cdx_page.h"
#include "engine/index/general_collation.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tag.h"
#include "engine/index/paged_index_file.h"

namespace velmora {

class DVobjCDXFile;

class DVobjCDXTag : public DVobjIndexTag {
public:
    // directory: the file's tag directory, whose keys are tag names and whose records are header offsets.
    DVobjCDXTag(DVobjCDXFile* file, bool directory);
    ~DVobjCDXTag() override;

    // 'C': the text cut to the key length (trailing blanks dropped with trim), with the value marker of a
    // nullable key (a null value, of kind empty, stays the empty key of kind empty); a "GENERAL" tag's sort form;
    // 'N' and 'D' (a date as its Julian day, a date-time with its time as the fraction): the order-preserving
    // big-endian form of the number (an integer key: of the integer) without trailing zero bytes. Keys already
    // in stored form stay as they are.
    void ConvertKey(DVobjIndexKeyData& key, bool trimBlanks) override;
    // Defines the tag directory anew: key type 'C', key length 10 and an empty root leaf.
    void DefineDirectory();
    // As the framework's, with the record number carried for interior entries. A key longer than the key length
    // is a range error raised before any page changes.
    bool AddKey(const DVobjIndexKeyData& key) override;
    int32_t RootPage() override;
    void ReadNode(int32_t page, DVobjIndexKey& node) override;
    void WriteNode(DVobjIndexKey& node) override;
    void RelinkSibling(int32_t page, bool left, int32_t value) override;
    // Reads and checks the header; one that cannot describe a tag marks the file failed (error 2112). A key
    // expression that cannot be read, or whose keys the stored key length cannot hold, fails the tag alone.
    void ReadHeader() override;
    void WriteHeader() override;
    // Writes the change counter the file holds now: the header's first page alone while the rest of the header
    // is as written, else the whole header.
    void WriteCounter();

    // Builds the tree from every qualifying record of the table with the sorter (pages from the allocation end).
    void Build();
    // Hands take the directory's entries (a tag's name and header offset) in order, until it answers false.
    void ReadDirectory(const std::function<bool(const DVobjIndexKeyData&)>& take);
    // Writes a directory of exactly these entries (a tag's name and header offset) on fresh pages, then points
    // the directory's header at it in one page write: a kill leaves either the old directory or the new one.
    void SwitchDirectory(const std::vector<std::pair<std::string, int32_t>>& entries);
    // Points the header at root and writes it (the root page changes only in the header's first page).
    void SwitchRoot(int32_t root);
    TdvCdxPageCodec& PageCodec() { return codec_; }
    bool IsDirectory() const { return directory_; }
    bool NullMarker() const { return nullMarker_; }
    int32_t NumberBytes() const { return numberBytes_; }
    // The largest record number (or, for the directory, offset) a leaf must hold.
    uint32_t LargestRecord() const;
    // Whether the tag is a "GENERAL" one (keys in sort form) and, if so, whether the weights its keys show differ
    // from this engine's own.
    bool GeneralCollation() const { return generalOrder_ != nullptr; }
    bool GeneralWeightsLearned() const { return generalOrder_ && !generalOrder_->IsDefault(); }

protected:
    // A root is named with its tag in messages.
    std::string PageName(int32_t page, bool root) const override;
    // Sets key type, length and layout from a result type; false for a type that cannot be a key.
    bool LayOut(int resultType, int32_t textLength) override;
    // Lengthens the key by the value marker when the table keeps nulls and the key may be one (false when that
    // is too long), then writes the header and builds the tree (an empty root leaf for an empty table).
    bool WriteNewTag() override;
    // Evaluated with the table's nulls hidden: a null has no width.
    int EvaluateProbe(DVobjIndexKeyData& probe) override;

private:
    // Sets the key length and the layout that follows from it.
    void UseLayout(int32_t keyLength);
    // Learns the stored order of a character tag (LearnStoredOrder), with case ignored when nothing else gives it.
    void LearnCollation();
    // Takes a "GENERAL" tag's weights from its stored keys and the texts of their records.
    void LearnGeneralWeights();
    // The header as the tag stands now, into kHeader bytes.
    void EncodeHeaderBytes(uint8_t* h);
    DVobjCDXFile* file_;
    TdvCdxPageCodec codec_;       // the tag's pages
    bool directory_;              // the tag directory
    uint8_t options_ = 0x60;      // option flags as written (compact, compound, kept bits of a read header)
    uint8_t collationKind_ = 1;   // 0 none, 1 "MACHINE", 2 "GENERAL"
    bool nullMarker_ = false;     // keys carry a leading value marker (nullable field)
    int32_t numberBytes_ = 8;     // numeric keys: 8 (double) or 4 (integer)
    std::unique_ptr<TdvGeneralCollation> generalOrder_;  // a "GENERAL" tag's sort forms
    std::string sortForm_;                               // ConvertKey's scratch for a sort form
};

class DVobjCDXFile : public DVobjPagedIndexFile {
public:
    static constexpr int32_t kPageSize = TdvCdxPageCodec::kPageSize;

    // Opens or creates the file (default extension ".CDX"): an existing one gets its tags from the directory, a
    // new or empty one an empty directory named after the file.
    DVobjCDXFile(TdvIndexOwner* owner, bool overwrite, bool create, bool readOnly, bool shared,
                 const std::string& fileName);
    ~DVobjCDXFile() override;

    // Adds a tag (replacing one of the same name, case ignored) and builds it; nullptr when the key cannot be
    // laid out or the name is empty or longer than 10 characters (nothing is written then). A replaced tag stays
    // listed until the new one is whole; the directory then switches to it in one write.
    DVobjIndexTag* CreateTag(const std::string& name, const std::string& keyExpression, bool unique,
                             bool ascending, const std::string& forExpression) override;
    // Removes the named tag (the last of that name, case ignored) by switching the directory in one write; the
    // file shrinks to an empty directory when none is left. Whether a tag was found.
    bool DeleteTag(const std::string& name) override;
    // Advances the change counter and writes the directory header at once, before any page changes.
    void KeysChanging() override;
    // When shared: whether the directory's change counter differs from the one last seen (it is then taken).
    bool ChangedOnDisk() override;
    // Rebuilds every tag on fresh pages under the whole-file lock, then switches the directory to them in one
    // write (the old pages are abandoned).
    void Reindex() override;

    // A 1024-byte tag header at offset, in and out.
    void ReadHeaderBytes(int32_t offset, uint8_t* header);
    void WriteHeaderBytes(int32_t offset, const uint8_t* header);
    // Writes an empty root leaf for tag at offset.
    void WriteEmptyRoot(DVobjCDXTag& tag, int32_t offset);
    DVobjCDXTag* Directory() const { return directory_.get(); }
    uint32_t Counter() const { return counter_; }
    // The change counter the directory's header read shows.
    void NoteCounter(uint32_t counter) { counter_ = counter; }

protected:
    // Reads the change counter of the header on the disk and takes it; whether it moved.
    bool CounterMoved() override;
    // Every page that is no leaf (tag headers included).
    bool UpperPage(int32_t offset, const uint8_t* page) override;

private:
    // Creates one tag per directory entry, in the directory's order.
    void LoadTags();
    // When this is the table's structural index (the table's name with the file's extension), marks the table.
    void MarkStructural();
    // The last tag named name (case ignored), or nullptr.
    DVobjCDXTag* FindTag(const std::string& name) const;
    // Adds name with the header offset to the directory and writes it.
    void AddDirectoryKey(const std::string& name, int32_t offset);
    // Switches the directory to list every tag but leave (nullptr: every tag), each at its header offset.
    void SwitchDirectoryToTags(const DVobjIndexTag* leave);
    static constexpr size_t kCacheSlots = 8192;  // per half: 4 MB at most, touched only as pages are used
    std::unique_ptr<DVobjCDXTag> directory_;      // the tag directory (not among the tags)
    uint32_t counter_ = 0;                        // change counter, as last written or read
};

}  // namespace velmora
