// DVO_dBHandler: the engine's record cursor over one table. It joins the table with up to 63 open index files
// (one tag of which may order every move), hides deleted records and records outside a filter, seeks keys,
// locates records by field values (through a matching tag, else by a scan), limits the master tag to a key
// range, reads physical order through a 32 KB read-ahead buffer, keeps every open index file and the filter in
// step with every record write (locking the index files around it), and re-encrypts the table with a new
// password.
//
// Visibility: a record is visible when it is not deleted (or use deleted is true) and RecordVisible answers
// true. A relative move (next, prior, first, last, re-read) never stops on a hidden record: it goes on in its
// direction to a visible record or an end. A move by record number always lands on the record and only flags
// it as out of view.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/ordered_run.h"
#include "engine/cursor/read_ahead.h"
#include "engine/storage/dbf_fields.h"

namespace velmora {

class DVobjIndexFile;
class DVobjIndexTag;
class TdvHugeSet;
class TdvIndexOwner;
class TdvTableExpression;
class Variant;

class DVO_dBHandler : public DVO_dBaseFld {
public:
    static constexpr int32_t kIndexSlots = 63;

    // Opens the table as the field layer does; no index file, physical order, no filter, read-ahead off. Starts
    // the expression engine first (idempotent), so filters and index keys see the table's fields.
    DVO_dBHandler(const std::string& fileName, const std::string& password, bool readWrite, bool shared);
    // Frees filter, index files (writing what is dirty) and read-ahead, then closes the table.
    ~DVO_dBHandler() override;

    // --- overrides
    // Record reads go through the read-ahead buffer while it is on; a record cut short at the end of the
    // file comes back short (the caller reports 221).
    int32_t ReadAt(uint64_t position, void* buffer, int32_t count) override;
    // Renames table and memo, then the index files that share the table's base name (keeping their
    // extensions). True.
    bool Rename(const std::string& newName) override;
    // Writes, then refreshes the bytes the read-ahead buffer holds for that range.
    void WriteAt(uint64_t position, const void* buffer, int32_t count) override;
    // Appends with every index file locked; the locks are released on every path.
    void AppendRecord() override;
    // As the table, with every index file locked for the whole batch: the keys of all images are made first, the
    // records go out in one write, then each tag adds the batch's keys in key order. An image whose key cannot
    // be made goes in with none after it: the batch keeps the images before it, which are appended, and the
    // error is raised then. A write cut short still adds the keys of the records it wrote. With a filter set,
    // each image goes through AppendRecord (and DeleteRecord for a deleted one), as filter bits follow one
    // record at a time.
    void AppendRecords(TdvRecordBatch& batch, int32_t& appended) override;
    // After AppendRecords raised: the first record it wrote whose keys are not all in the index files (the
    // records after it lack theirs too), 0 when every record it wrote has its keys.
    int32_t UnkeyedFrom() const { return unkeyedFrom_; }
    // Removes the record's entry from every tag of every index file, then withdraws the record, all under the
    // whole-file and index locks. For an append whose keys could not all be written: table and indexes agree after.
    bool WithdrawLastRecord(int32_t n) override;
    // Event 7 keeps the filter set and every index file in step with the record written, event 8 flushes the
    // index files; then the base behaviour. A filter that raises clears the record's bit and is re-raised
    // after the index files were updated.
    bool TableEvent(int event, int32_t value) override;
    // Positioning through the master tag, the filter and the visibility rules: n > 0 record n, -1 next,
    // -2 prior, -3 first, -4 last, -5 re-read (moving on when the record became hidden), 0 blank buffer.
    void GetRecord(int32_t request) override;
    // Writes record n with every index file locked (n outside 1..count appends); clears out of view.
    void PutRecord(int32_t n) override;
    // As the table, then passes the protocol to every open index file.
    void SetLockProtocol(TdvLokProtocol protocol) override;
    // True while an index file is open.
    bool UsesIndexLocking() override;

    // --- added operations
    // Seeks key (text in the master tag's key form) in the master order. False: the cursor is on the last
    // record of the order with end-of-table set.
    virtual bool FindKey(const std::string& key);
    // The record of key in the named tag (exact match) without moving; 0 when absent, -1 for no such tag or
    // index files that cannot be locked.
    virtual int32_t FindTagKey(const std::string& tagName, const std::string& key);
    // Moves count visible records forwards (> 0) or backwards (< 0); 0 re-reads. Off an end: the first or last
    // record of the order with the flag set.
    virtual void SkipRecords(int32_t count);
    // Visibility hook for the record in the buffer; true here.
    virtual bool RecordVisible();
    // Whether RecordVisible runs code of the user's, which may write into the record buffer; none here.
    virtual bool RecordVisibleHooked() { return false; }
    // Locks every open index file (waiting and retrying). False (last error 33) when a lock is refused; a lock
    // that raises releases the ones already taken and re-raises.
    virtual bool LockIndexes();
    // Re-encrypts table, memo and index files with newPassword (empty: plain). Not on a shared table
    // (error 5, 2105).
    virtual void ChangePassword(const std::string& newPassword);

    // --- order and index files
    // Releases one level of every index file's lock. True.
    bool UnlockIndexes();
    // Closes every index file, opens those of the list and selects tagName. 0 all opened, 1 no names, else the
    // failing file's result.
    int32_t OpenIndexList(const std::string& list, const std::string& tagName);
    // 0 opened, -1 already open or no name; else the error is reported (2 not found or unknown extension,
    // 2112 a file its format marked failed; subcode -7, the full name). The EOrdaneError of a 2112 says why:
    // "Index file header invalid - NAME: the format's reason".
    int32_t OpenIndexFile(const std::string& name);
    // Why the last index file its format marked failed could not be opened (the format's words, without the
    // file's name), empty when the last open did not fail that way; the 2112 report itself names only the file.
    const std::string& LastIndexFailure() const { return lastIndexFailure_; }
    // The name upper-cased, in the table's folder when it has no path, with ".NDX" when it has no extension.
    std::string IndexFileName(const std::string& name) const;
    // The highest slot whose file matches the name, 0 when none.
    int32_t FindIndexFile(const std::string& name) const;
    // Puts the file into the lowest free slot and answers its number; all 63 in use: ERangeError, the file
    // is freed.
    int32_t AddIndexFile(std::unique_ptr<DVobjIndexFile> file);
    // Frees every index file; physical order.
    void CloseIndexFiles();
    // The n-th tag counting through the slots and each file's tags (from 1); nullptr outside.
    DVobjIndexTag* TagByNumber(int32_t n) const;
    // Makes the named tag the master order (empty: physical order) and answers its file's slot (0 physical).
    // Unknown name: EOrdaneError "Cannot find index tag %s", nothing changed. Any range is cleared.
    int32_t SelectOrder(const std::string& tagName, bool keepPosition);

    // --- ranges, filter, locate
    // Limits the master tag to [low, high] (empty text: open end); whether the range changed. No master tag:
    // false.
    bool SetRange(const std::string& low, const std::string& high, bool lowInclusive, bool highFlag,
                  bool partialHigh);
    void ClearRange();
    // Compiles text and marks every visible record (inside the master tag's range, if any) that passes it.
    // Raises for a text that does not compile or is not logical; the filter is then empty and inactive.
    // An empty text removes the filter.
    void SetFilter(const std::string& text, bool caseInsensitive, bool partialCompare);
    // Switches the use of the filter on or off; it is active only with a compiled expression.
    void SetFilterActive(bool on);
    // Re-evaluates an active filter over the whole view (picks up other processes' changes).
    void RebuildFilter();
    // Finds the first record whose fields (';'-separated names) hold values (one Variant, or an array in name
    // order); partial compares the last field as a prefix. True: the cursor is on it.
    bool LocateRecord(const std::string& fieldNames, const Variant& values, bool partial, bool caseInsensitive);

    // --- read-ahead
    // Switches the read-ahead buffer on or off (on only while allowed).
    void SetReadAhead(bool on);
    void SetReadAheadAllowed(bool allowed) { readAheadAllowed_ = allowed; }
    bool ReadAheadOn() const { return readAheadOn_; }
    const TdvReadAhead& ReadAheadBuffer() const { return readAhead_; }
    // Whether forward walks in tag order go on to the end (a dump): their runs are then as long as a run may be
    // from the first, where a browse starts short so that a screenful costs a screenful of reads.
    void SetWholeWalks(bool on) { wholeWalks_ = on; }

    // --- state
    DVobjIndexTag* MasterTag() const { return master_; }
    // The index file in slot (1..63), nullptr when empty or out of range.
    DVobjIndexFile* IndexFile(int32_t slot) const;
    int32_t IndexFileCount() const;
    // The record reached by the last positioning or write lies outside the view (tag, range or filter).
    bool OutOfView() const { return outOfView_; }
    bool FilterRequested() const { return filterRequested_; }
    bool FilterActive() const { return filterActive_; }
    const std::string& FilterText() const { return filterText_; }
    // The filter's bit set, nullptr before the first SetFilter; a scan still pending is finished first.
    const TdvHugeSet* FilterSet();
    // The face the index files see of this table (their owner); also for creating index files.
    TdvIndexOwner* IndexOwner() const;
    // Sets the end flags (the data set's insert state stands past the last record).
    void SetEndFlags(bool bof, bool eof) {
        SetBof(bof);
        SetEof(eof);
    }

private:
    class Owner;
    class IndexLockScope;
    class RecordLoan;
    friend class Owner;

    // Adds the keys the index files hold ready for records first to first + count - 1 (a batch appended);
    // when that fails, the records are noted as unkeyed (UnkeyedFrom) and the error raised.
    void AddBatchKeys(int32_t first, int32_t count);
    // Visible by the deletion rule and the hook.
    bool Visible();
    // Whether any field (or the deletion flag) changed since the record was read.
    bool AnyFieldChanged() const;
    // The filter scan over the current view: sets the bit of every visible record that passes.
    void ScanFilter();
    // The next record number of the filter set from `from` in direction (+1/-1) up to `limit` (0: the
    // highest bit), 0 when none.
    int32_t ScanFilterSet(int32_t from, int step, int32_t limit = 0) const;
    // A physical filter scan is deferred: the bits of records up to filterScanned_ are known, those of the
    // rest up to filterScanEnd_ are found as a forward walk reaches them, so set and walk read the file once.
    bool FilterPending() const { return filterScanEnd_ > filterScanned_; }
    // Starts a deferred scan of records 1 to the record count.
    void DeferFilterScan();
    // Reads record filterScanned_ + 1 physically and records whether it passes (visible and true). A record
    // that fails is only looked at in the read-ahead buffer; one that passes is read into the record buffer.
    bool ScanNextForFilter();
    // Whether the record in the record buffer is visible and passes the filter expression.
    bool PassesFilterExpression();
    // Record n's bytes in the read-ahead buffer (refilled as a read of it would be), nullptr when it must be
    // read the usual way: read-ahead off, an encrypted table, a record beyond the count known.
    const uint8_t* ReadAheadRecord(int32_t n);
    // Refills the read-ahead buffer from position on.
    void RefillReadAhead(uint64_t position);
    // After a scan: its last record is read, as a scan that read every record leaves it current.
    void SettleScannedRecord();
    // The first record from `from` on that passes, continuing a deferred scan as far as needed; the record
    // is then in the buffer (filterJustRead_). 0 when none is left.
    int32_t NextPassingRecord(int32_t from);
    // Finishes a deferred scan (read-ahead on for it) and reads the current record back.
    void CompleteFilterScan();
    // Whether the current record passes the filter, evaluated in place when its bit is not known yet.
    bool CurrentPassesFilter();
    // Forgets filter text, expression and set after a failed evaluation.
    void DropFilter();
    // Whether the record in the buffer holds the search values (see LocateRecord).
    bool FieldsMatch(const std::vector<std::pair<std::string, std::string>>& wanted, bool partial,
                     bool caseInsensitive);
    // A move in the master tag's order by request step, on past records outside an active filter; step is left
    // as the record to read (or the request to go on with), the record the tag gave answered.
    int32_t StepInTagOrder(int32_t& step, int32_t follow);
    // The record of the filter set a physical move by request step reaches, 0 when none (the end flags then
    // set); a deferred scan goes on as far as needed.
    int32_t FindInFilterSet(int32_t step);
    // The master tag's move by request step (recreq), going on from the entry returned last when a walk of a
    // shared file leaves its leaf.
    int32_t NavigateMaster(int32_t step);
    // The master tag's next entry in a forward walk, handed out of the current run while the tag still stands
    // on the run's last entry handed out; else a new run is collected from where the tag stands.
    int32_t NextInTagOrder();
    // Collects a run of at most capacity entries after the master tag's current one (under the index locks
    // when shared, so one descent serves the whole run) and reads their records' images. False when none could
    // be collected this way (the locks refused): the caller moves the tag itself.
    bool FillRun(int32_t capacity);
    // The values of the named fields in the search record (upper-cased when case is ignored), in name order.
    std::vector<std::pair<std::string, std::string>> SearchedValues(std::vector<uint8_t>& search,
                                                                    const std::vector<std::string>& names,
                                                                    bool caseInsensitive);
    // The master tag, else the first tag of the slots, without FOR condition whose key is built of the named
    // fields in that order (moreKeyFields: and of more after them); nullptr when none is.
    DVobjIndexTag* TagForFields(const std::vector<std::string>& names, bool& moreKeyFields);
    // LocateRecord through a tag: seeks the search record's key and walks the equal keys to the first record
    // whose fields match.
    bool LocateByTag(DVobjIndexTag& candidate, std::vector<uint8_t>& search,
                     const std::vector<std::pair<std::string, std::string>>& wanted, bool partial, bool moreKeyFields);
    // LocateRecord by reading the view in physical order (read-ahead on) to the first match.
    bool LocateByScan(const std::vector<std::pair<std::string, std::string>>& wanted, bool partial,
                      bool caseInsensitive);
    // Detaches the master tag for a scan (unless it has a range) and switches read-ahead on.
    void PrepareScan();

    DVobjIndexTag* master_ = nullptr;                                   // borrowed from its file
    std::array<std::unique_ptr<DVobjIndexFile>, kIndexSlots> indexFiles_;  // slot n is indexFiles_[n - 1]
    std::string lastIndexFailure_;                                          // see LastIndexFailure
    TdvReadAhead readAhead_;
    TdvOrderedRun run_;                 // the entries ahead of a forward walk in tag order
    DVobjIndexTag* runTag_ = nullptr;   // the tag run_ was collected from
    int32_t runLength_ = 0;             // entries the current run was allowed
    bool wholeWalks_ = false;           // see SetWholeWalks
    bool readAheadOn_ = false;
    bool readAheadAllowed_ = true;
    bool outOfView_ = false;
    std::unique_ptr<TdvHugeSet> filterSet_;
    std::unique_ptr<TdvTableExpression> filterExpr_;
    std::string filterText_;
    bool filterRequested_ = false;
    bool filterActive_ = false;
    int32_t filterScanned_ = 0;    // deferred scan: records 1..filterScanned_ have their bit
    int32_t filterScanEnd_ = 0;    // deferred scan: the last record it covers; nothing pending when <= scanned
    int32_t filterJustRead_ = 0;   // the record the deferred scan left in the buffer, untouched since
    int32_t indexLockDepth_ = 0;  // handler operations now holding the index locks
    int32_t batchAppending_ = 0;  // records of a batch being appended, whose keys the index files hold ready
    int32_t unkeyedFrom_ = 0;     // see UnkeyedFrom
    std::unique_ptr<Owner> owner_;
};

}  // namespace velmora
