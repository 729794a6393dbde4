// DVobjIndexTag: one ordered key tree of an index file, with its cursor, key range and key upkeep.
//
// Everything that does not depend on the byte layout of a page lives here: key comparison, seeks, walking,
// ranges, insertion and deletion, and keeping the tree in step with record writes. A format supplies the page
// and header layouts through the virtual operations (ConvertKey to WriteHeader).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/index/index_key.h"
#include "engine/index/index_owner.h"
#include "engine/index/tag_header.h"
#include "engine/storage/record_request.h"

namespace velmora {

class DVobjIndexFile;
class TdvTagSort;

// How a format keeps a descending tag: not at all (its tags are ascending), as a tree stored in descending order,
// or as an ascending tree walked backwards.
enum class TdvDescending { kNotKept, kStored, kWalkedBackwards };

// Where ResetCursor leaves the tag once it has loaded the root afresh.
enum class TdvCursorReset {
    kForSeek,   // the root unpositioned, for a seek that follows
    kToRecord,  // on the table's current record (its key sought), else on the first entry
    kRootOnly,  // the root loaded and nothing more, for a move to either end
};

class DVobjIndexTag {
public:
    explicit DVobjIndexTag(DVobjIndexFile* owner, TdvDescending descending = TdvDescending::kNotKept);
    virtual ~DVobjIndexTag();
    DVobjIndexTag(const DVobjIndexTag&) = delete;
    DVobjIndexTag& operator=(const DVobjIndexTag&) = delete;

    // --- format slots
    // Turns an evaluated key into the stored key form.
    virtual void ConvertKey(DVobjIndexKeyData& key, bool trimBlanks);
    // Inserts a key; true when inserted (a unique tag refuses an existing key silently).
    virtual bool AddKey(const DVobjIndexKeyData& key);
    virtual int32_t RootPage();
    // Fills a node's entries and kind from a page; raises EOrdaneError for a page that breaks the format.
    virtual void ReadNode(int32_t page, DVobjIndexKey& node);
    // Writes a node to its page, splitting it when it holds more than a page takes.
    virtual void WriteNode(DVobjIndexKey& node);
    // Sets one sibling link (left or right) of the page at offset, for formats whose pages of a level name
    // their neighbours. Base: nothing, no such links.
    virtual void RelinkSibling(int32_t page, bool left, int32_t value);
    virtual void ReadHeader();
    virtual void WriteHeader();
    // Evaluates the key of the current record buffer; false when there is no key expression.
    virtual bool EvaluateKey(DVobjIndexKeyData& key, bool& ok);
    // Whether the key expression is compiled, so that EvaluateKey gives keys.
    bool CanEvaluateKey() const { return keyHandler_ != nullptr; }
    // Whether the key of an interior node's last entry is held below it (or is no key at all), so the node may
    // give way to its child. Base: true, every key lying in a leaf.
    virtual bool LastKeyHeldBelow(const DVobjIndexKeyData& entry) const;
    // True only when a FOR expression exists and gives logical true.
    virtual bool EvaluateFor();

    // --- definition
    // Defines the tag anew over the table: stores and compiles the expressions, lays the key out from one
    // evaluation on the table's current record (LayOut) and writes and builds the tag (WriteNewTag). False, with
    // the file unchanged, without a table or when the key cannot be laid out.
    bool DefineTag(const std::string& name, const std::string& keyExpression, bool unique, bool ascending,
                   const std::string& forExpression);
    // Whether a tag over the expressions can be laid out, tried on a fresh tag before the file changes: compiles
    // both (a bad one raises) and lays the key out from one evaluation on the table's current record.
    // REQUIRES: the file has an owner.
    bool CanLayOut(const std::string& keyExpression, const std::string& forExpression);
    // Names the tag and says where its header lies, as the file's list of tags has it.
    void Place(const std::string& name, int32_t headerPosition);
    // The header must be written again (its root, a page count or a counter it shows changed).
    void MarkHeaderDirty() { headerDirty_ = true; }
    // Writes the header now.
    void RewriteHeader();
    // Makes page the root of an emptied tree and writes the header.
    void RestartAt(int32_t page);

    // --- cursor operations used by the table handler
    // Positions on the first entry equal to key (or that record's entry when key.Target > 0); its record or 0.
    int32_t Seek(const DVobjIndexKeyData& key);
    // The same without moving the tag.
    int32_t SeekNoMove(const DVobjIndexKeyData& key);
    // A relative request (recreq): next, prior, first (the top), last (the bottom) or re-read; the new current
    // record, 0 off either end.
    int32_t Navigate(int code);
    // Whether a relative move (recreq::kNext or kPrior, in walk order) is served by the leaf loaded now, without
    // reading another page.
    bool MoveStaysInLeaf(int code) const;
    // Navigate(code) from the entry last, a key and record an earlier move returned, in a tree read afresh from
    // the root: another process may have split or joined pages under a walk that holds an older path. When last
    // is gone (its record took another key), the move goes to its neighbour in that direction. REQUIRES: last is
    // not CurrentKey() itself (the fresh descent clears it).
    int32_t NavigateFrom(const DVobjIndexKeyData& last, int code);
    // Lets go of the loaded path (writing what is dirty) and stands on entry, a key and record an earlier move
    // returned: the next move (recreq::kNext, kPrior or kReread) goes on from that entry in a tree read afresh
    // from the root, as NavigateFrom does. For a walk that collected the entries ahead of the one it shows.
    void StandOn(const DVobjIndexKeyData& entry);
    // Repositions on the record when the current key is not its; returns the current key's record.
    int32_t SyncToRecord(int32_t recordNumber);
    // Keeps the tag in step after the table wrote the record; whether the tag changed.
    bool UpdateRecordKey(int32_t recordNumber, bool append);
    // --- keys of a batch of records appended at once, added under one index lock in key order
    // Evaluates and keeps the key of the record in the table's record buffer, which is to be appended as the
    // slot-th (from 0) of a batch; none when the FOR expression leaves it out. Raises what evaluation raises.
    void CollectBatchKey(int32_t slot);
    // Inserts the kept keys of the slots below count, slot s being record firstRecord + s, in key order, so that
    // keys near each other share the pages loaded for the one before; then forgets every kept key.
    void AddBatchKeys(int32_t firstRecord, int32_t count);
    // Forgets the kept keys.
    void DropBatchKeys() { batchUsed_ = 0; }
    // Whether AddBatchKeys is inserting keys now.
    bool InsertingBatch() const { return insertingBatch_; }
    // Takes back what an append that failed part way may have left: removes the entry of the record whose image
    // is in the table's record buffer, when the tag holds one. Whether an entry was removed.
    bool RemoveRecordKey(int32_t recordNumber);
    // Sets (nullptr: clears) the key range; whether it changed. Moves to the top of the new range.
    bool SetKeyRange(const DVobjIndexKeyData* low, const DVobjIndexKeyData* high, bool partialHigh,
                     bool lowInclusive, bool highFlag);
    bool HasRange() const { return !low_.IsEmpty() || !high_.IsEmpty(); }
    // Writes and frees the loaded nodes and loads the root, then positions as mode says.
    void ResetCursor(TdvCursorReset mode);
    // Writes what is dirty, frees every node and clears the current record number.
    void ReleaseNodes();
    // ReleaseNodes for a format's destructor (the base's runs after the format's part is gone): a failed final
    // write cannot be reported from there and is dropped.
    void ReleaseNodesOnClose() noexcept;
    // Writes every dirty node of the loaded path bottom-up (splits included) and the header when dirty.
    void FlushNodes();
    std::string KeyExpressionText() const;

    // Compares key with entry as the tree orders them (negated for stored-descending tags).
    int CompareKeys(const DVobjIndexKeyData& key, const DVobjIndexKeyData& entry, int partial) const;
    // Compares two keys in the order Navigate walks them: a tag walked backwards (a descending tag of a format
    // that stores every tag ascending) reverses the tree's order.
    int CompareInWalkOrder(const DVobjIndexKeyData& a, const DVobjIndexKeyData& b, int partial) const {
        return reversed_ ? -CompareKeys(a, b, partial) : CompareKeys(a, b, partial);
    }

    // --- readable state
    const std::string& Name() const { return name_; }
    // The text weights the tag compares through (learned from another writer's file); nullptr: plain bytes.
    const uint8_t* Collation() const { return collation_; }
    // Whether the stored order of the file's character keys was found to differ from byte order, so that the
    // tag compares through weights learned from the file (LearnStoredOrder).
    bool LearnedCollation() const { return collation_ != nullptr && collation_ == learnedWeights_.data(); }
    const std::string& KeyExpression() const { return header_.keyExpression; }
    const std::string& ForExpression() const { return header_.forExpression; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool Unique() const { return header_.unique; }
    bool Ascending() const { return !header_.descending; }
    char KeyType() const { return header_.keyType; }
    int32_t KeyLength() const { return header_.keyLength; }
    int32_t EntryLength() const { return header_.entryLength; }
    int32_t KeysPerPage() const { return header_.keysPerPage; }
    int32_t Root() const { return header_.root; }
    int32_t HalfPage() const { return header_.halfPage; }
    // Where the header lies, by the format's page address.
    int32_t HeaderPosition() const { return headerPosition_; }
    bool HasFor() const { return header_.hasFor; }
    // Whether the tree is stored in descending order (TdvDescending::kStored).
    bool StoredDescending() const { return storedDescending_; }
    const DVobjIndexKeyData& CurrentKey() const { return currentKey_; }
    DVobjIndexFile* Owner() const { return owner_; }
    DVobjIndexKey* RootNode() const { return rootNode_.get(); }
    bool Changed() const { return changed_; }
    // A tag of a file of several whose expression cannot be read, or gives keys its stored form cannot hold,
    // fails alone: the file's other tags work, and every use of this one raises its reason (error 2112).
    bool Broken() const { return !brokenReason_.empty(); }
    const std::string& BrokenReason() const { return brokenReason_; }
    [[noreturn]] void RaiseBroken();

protected:
    // --- format slots of a definition
    // Sets the key type and lengths and the page capacity from an expression's result type and width; false
    // for a type or width the format cannot store. Base: false.
    virtual bool LayOut(int resultType, int32_t width);
    // Writes the header and the tree of a tag DefineTag laid out, from the table. Base: false.
    virtual bool WriteNewTag();
    // Evaluates the key on the table's current record to learn its type and width (DefineTag, ProbeStoredKey).
    // REQUIRES: a key expression.
    virtual int EvaluateProbe(DVobjIndexKeyData& probe);

    // --- state operations for the formats
    // Takes what the format's header says (a fresh root, layout, flags and expressions); the header is clean.
    void TakeHeader(const TdvTagHeader& header);
    // What the header is to say of the tag now.
    TdvTagHeader HeaderValue() const;
    // Compiles the expressions a header named and evaluates the key on the table's current record into probe,
    // its result type into type (exptype::kNone without a key expression). A bad expression marks the file
    // failed ("<file>: <where>: <error>"), or with alone the tag only (FailAlone), and answers false.
    // REQUIRES: the file has an owner.
    bool ProbeStoredKey(DVobjIndexKeyData& probe, int& type, const std::string& where, bool alone = false);
    // Marks this tag unusable with why (the file's name first); its expressions are dropped.
    void FailAlone(const std::string& why);
    // Sets the key type and lengths and the page capacity.
    void SetKeyLayout(char keyType, int32_t keyLength, int32_t entryLength, int32_t keysPerPage, int32_t halfPage = 0);
    void SetKeyType(char keyType) { header_.keyType = keyType; }
    void SetRoot(int32_t root) { header_.root = root; }
    bool HeaderDirty() const { return headerDirty_; }
    // The header on disk shows the tag as it is now.
    void HeaderWritten() { headerDirty_ = false; }
    // Compares text keys through weights (nullptr: as bytes).
    void UseCollation(const uint8_t* weights) { collation_ = weights; }
    // Removes the current entry (Seek found it) and writes the changed pages.
    void DeleteCurrentKey();
    // Frees the loaded nodes without writing (after a walk that changed nothing, or one a damaged page ended).
    void DropNodes();
    // Builds the tree with the format's sorter: feeds it the converted key of every physical record of the table
    // (deleted ones included: an xBase index holds them all) that meets the FOR condition, with progress (phase
    // 1), the table's current record put back after; then the sorter writes the pages and its root becomes the
    // tag's, the header due for writing. Raises idxerr::kNoTable without a table or a key expression.
    void BuildTree(TdvTagSort& sorter);
    // Sets the key type and length from an expression's result type: text and logical 'C', textLength long (1 to
    // maxText); numbers 'N', numberLength long; dates 'D', dateLength long. False for another type or a text
    // key of a length the format does not take.
    bool LayOutKey(int resultType, int32_t textLength, int32_t maxText, int32_t numberLength, int32_t dateLength);
    void PrepareKeyExpression();
    void PrepareForExpression();
    // How messages name a page of the tag: "page 1024", a root "root page 1024". Formats say it in their words.
    virtual std::string PageName(int32_t page, bool root) const;
    // Raises idxerr::kBadPointer unless the file holds page, a root read from the header (subcode kReadHeader) or
    // a node's page (kReadNode): "<file>: <PageName> lies outside the file".
    void RequirePageInFile(int32_t page, bool root);
    // Checks a root read from the header as RequirePageInFile does and makes it the tag's root.
    int32_t TakeRoot(int32_t root);
    // Loads a fresh root node from RootPage().
    bool LoadRoot();
    // Walks the stored entries from the first (fromEnd: the last) on, the root loaded afresh, handing take each
    // position's leaf entry (nullptr off the entries) until take answers false or the entries end. Each move is
    // counted alone, as Navigate counts them; the nodes stay loaded for the caller to release.
    void WalkStored(bool fromEnd, const std::function<bool(const DVobjIndexKeyData*)>& take);
    // How a format learns the order of another writer's character keys.
    struct OrderLearning {
        int32_t pageSize;         // bytes a page of the file takes
        int64_t wholeCheckPages;  // a file of at most this many pages is checked whole, a larger one at its ends
        bool blankAsSpace;        // a key of blanks (stored empty) holds its place as one blank
        bool caseBlindToo;        // when no weights give the stored order, try again with case ignored
    };
    // Another writer orders its character keys by a collation of its own, and a seek must find what such a file
    // holds: when the stored keys are not in byte order, learns the weights that give their order
    // (learned_order.h) and compares through them from then on. A file whose order no weight table gives keeps
    // byte order, and so does one with a damaged page (the page is reported when a seek or a walk reaches it).
    // Whether weights were learned.
    bool LearnStoredOrder(const OrderLearning& how);
    // Guards against hostile page graphs that are no tree (a page linked from several places): one operation
    // may descend into at most about a file's worth of pages, and a walk in one direction may enter no more
    // leaves than the file has pages.
    void CountLoad();
    // A new operation or walk starts counting afresh.
    void ForgetWalk();

private:
    friend class DVobjIndexKey;
    friend class DVobjIndexFile;
    // Sets the order flags of a tag that is ascending or not, as the format keeps descending tags.
    void SetDescending(bool descending);
    // Range check of a seek: 0 inside, negative above the high bound, positive below the low bound.
    int RangeCheck() const;
    // Range check after a move: sets EOF above the high bound or BOF below the low bound.
    void MoveRangeCheck();
    // After an insertion was written: whether root is still the loaded root and the path from it, unsplit,
    // still ends in leaf, so the path stands where the insertion left it.
    bool PathStillLoaded(const DVobjIndexKey* root, const DVobjIndexKey* leaf) const;
    void NoteLeaf(int32_t page, int direction);
    // One fresh descent of NavigateFrom.
    int32_t DescendFrom(const DVobjIndexKeyData& last, int code);
    void SetCurrentFromPath();
    // Inserts one converted key of a batch (Target and OrderRecord its record) into the loaded path. Keys come in
    // key order: the changed leaf is written when a key goes elsewhere (or the batch ends), and the path stays
    // loaded for the next key unless a split moved entries.
    void InsertBatchKey(const DVobjIndexKeyData& key);
    // Whether key, which follows the one inserted before it, belongs in the loaded leaf that insertion changed:
    // before its last entry, or after it in the tree's last leaf.
    bool BatchKeyStaysInLeaf(const DVobjIndexKeyData& key) const;
    // The record a seek from node from looks for to find key's place (AddKey's and a batch's): its own in a file
    // kept in record order or a unique tag, else kPastEquals (0 in a tag stored descending). nullopt when the tag
    // is unique and already holds the key.
    std::optional<int32_t> InsertionRecord(DVobjIndexKey& from, const DVobjIndexKeyData& key);
    // FlushNodes' writes, deepest node first.
    void FlushPath();
    // Replaces the root node during root growth; the old root becomes the new root's child.
    void AdoptNewRoot(std::unique_ptr<DVobjIndexKey> newRoot);
    // Nodes are recycled with their entry objects, so walking and seeking do not allocate once warm.
    std::unique_ptr<DVobjIndexKey> NewNode(DVobjIndexKey* parent);
    void Recycle(std::unique_ptr<DVobjIndexKey> node);

    std::string name_;
    std::string brokenReason_;  // why the tag cannot be used; empty for a usable one
    TdvTagHeader header_;  // what the header says of the tag (descending: the tag is)
    DVobjIndexKeyData low_, high_;
    int highCompareMode_ = 0;
    bool lowInclusive_ = false, highFlag_ = false;
    DVobjIndexFile* owner_;
    int32_t headerPosition_ = 0;
    std::unique_ptr<DVobjIndexKey> rootNode_;
    bool headerDirty_ = false;
    DVobjIndexKeyData currentKey_;
    bool bof_ = false, eof_ = false;
    bool changed_ = false;
    bool storedDescending_ = false;
    bool reversed_ = false;
    bool updating_ = false;
    TdvDescending descendingKept_;
    const uint8_t* collation_ = nullptr;  // 256 text weights a format learned from its file; nullptr: bytes
    std::array<uint8_t, 256> learnedWeights_{};  // the weights LearnStoredOrder learned
    std::unique_ptr<TdvKeyExpression> keyHandler_;
    std::unique_ptr<TdvKeyExpression> forHandler_;
    std::vector<std::unique_ptr<DVobjIndexKey>> spare_;  // recycled nodes
    DVobjIndexKeyData seekKey_;                           // the converted search key of Seek and AddKey
    std::vector<std::unique_ptr<DVobjIndexKeyData>> batchKeys_;  // kept keys of a batch, Target their slot
    size_t batchUsed_ = 0;                                       // batchKeys_ holding a key now
    bool insertingBatch_ = false;                                // see InsertingBatch
    struct BatchEntry {
        uint64_t prefix;                // a byte key's first eight bytes, big-endian; 0 for another key
        const DVobjIndexKeyData* key;
    };
    std::vector<BatchEntry> batchOrder_;                         // the kept keys being added, in key order
    int64_t loads_ = 0;                                   // descents made by the current operation
    int64_t walkLeaves_ = 0;                              // leaves entered by the walk in walkDirection_
    int64_t walkLimit_ = 0;                               // pages of the file when last asked
    int walkDirection_ = 0;
};

}  // namespace velmora
