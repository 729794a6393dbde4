// TableSession: one table as the Python module uses it, with no Python in it: the engine's table handler with its
// index files, order and filter, read in batches of decoded cells (so that a caller may read without holding the
// interpreter lock), single records by number or key, and writes of whole records under the engine's locks.
//
// Record numbers are the physical ones, from 1. A walk follows the order (physical, or the selected tag), the
// filter, and hides deleted records unless the session shows them; a record read by number is read whatever its
// visibility and says whether it is deleted.
//
// One thread at a time: a caller that lets several threads reach one session serialises them with Mutex().
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "python/cell.h"

namespace velmora { struct TdvFieldDesc; }
namespace ordane {
class ToolTable;
}

class TableSession {
public:
    struct Options {
        std::string password;     // of an encrypted table; empty for a plain one
        int codePage = 0;         // 437, 850 or 1252; 0: the page the table's header names
        bool exclusive = false;   // open without sharing
        bool readOnly = false;
        int lockProtocol = -1;    // 0..3 (Default, DB4Lock, ClipLock, FoxLock); -1 keeps the table's
        bool showDeleted = false; // walks include deleted records
    };
    // Decoded records: rows[i] with its cells at cells[i * width .. (i + 1) * width).
    struct Batch {
        struct Row {
            int32_t recno;
            bool deleted;
        };
        std::vector<Row> rows;
        std::vector<Cell> cells;
        void Clear() { rows.clear(); }
    };
    // Where a walk stands; a fresh one starts at the first record of the order.
    struct Walk {
        bool started = false;
        bool finished = false;
        int32_t last = 0;         // the record the walk read last
        uint64_t generation = 0;  // the session's generation after that read
    };
    using Values = std::vector<std::pair<int, Cell>>;  // column index, value

    TableSession(const std::string& path, const Options& options);
    ~TableSession();
    TableSession(const TableSession&) = delete;
    TableSession& operator=(const TableSession&) = delete;

    // The fields a record shows: every field but the table's system fields (_NullFlags).
    const std::vector<const velmora::TdvFieldDesc*>& Columns() const { return columns_; }
    // The column of the named field (case ignored), -1 when there is none.
    int Column(const std::string& name) const;
    int32_t RecordCount() const;
    int CodePage() const { return codec_.CodePage(); }
    uint8_t Version() const;
    const std::string& Path() const { return path_; }

    // Opens an index file (its format by extension); an error says why the file cannot be used.
    void OpenIndex(const std::string& file);
    // Every tag of the open index files, in file order.
    std::vector<std::string> TagNames() const;
    // Orders the walks by the named tag; empty: physical order. Unknown: the engine's error.
    void SelectTag(const std::string& tag);
    std::string Tag() const;
    // Keeps walks to the records for which the xBase expression is true; empty: no filter.
    void SetFilter(const std::string& expression);
    const std::string& Filter() const { return filter_; }
    bool ShowDeleted() const;
    void SetShowDeleted(bool show);

    // Reads and decodes up to count further records of the walk into out (cleared first); false at its end.
    bool ReadBatch(Walk& walk, size_t count, Batch& out);
    // Reads and decodes record recno into out (cleared first). REQUIRES: 1 <= recno <= RecordCount().
    void ReadRecord(int32_t recno, Batch& out);
    // The record the key finds in the tag (empty: the current order), 0 when none. exact: the whole key must
    // match, else the first key that begins with it. key: text in the table's code page, or the key form of a
    // number ("12.5") or date ("yyyymmdd") tag.
    int32_t Seek(const std::string& key, const std::string& tag, bool exact);
    // The key type letter of the tag (C, N, D, ...), 0 when there is no such tag.
    char TagKeyType(const std::string& tag) const;

    // Appends a record of these values (others blank) under the append lock and the index locks; its number.
    int32_t Append(const Values& values);
    // Replaces these values of record recno under its record lock; the other fields keep theirs.
    void Replace(int32_t recno, const Values& values);
    // Marks record recno deleted (or takes the mark back) under its record lock.
    void SetDeleted(int32_t recno, bool deleted);
    // Creates (or, in a file of several tags, adds) a tag and opens the file: key and condition are xBase
    // expressions; the tag defaults to the file's base name for formats of one tag.
    void CreateIndex(const std::string& file, const std::string& tag, const std::string& key,
                     const std::string& condition, bool unique, bool descending);
    // Writes what is buffered to the files.
    void Flush();

    // What verify finds wrong with the table, its memo file and each tag of its open index files, one problem
    // each (a tag's led by "tag NAME: "); empty for a sound table. The session's order and view stay as they were.
    std::vector<std::string> Verify();
    // Rewrites the table without its deleted records, its memo file with only the memos still referred to and its
    // open index files (with the table's structural index) built anew, replacing the whole set in one step; then
    // reads the new set, with the same index files, order and filter. Needs the table opened read-write without
    // sharing. The number of records removed.
    int64_t Pack();
    // Evens the end a writer killed in a batch's write leaves, as ordane repair does: cuts a partial last record
    // and sets the header count to the whole records. Needs the table opened read-write. The end as found.
    struct EndFound {
        int64_t records, headerCount, cutBytes;
    };
    EndFound Repair();

    // False once a pack replaced the files and the new set could not be opened: the session is done.
    bool Opened() const { return table_ != nullptr; }
    std::mutex& Mutex() { return mutex_; }
    const FieldCodec& Codec() const { return codec_; }

private:
    void DecodeCurrent(Batch& out);
    void CheckRecno(int32_t recno) const;
    // Reads record recno under its record lock, runs change on it and writes it back; the lock is released on
    // every path. A record another process holds: error 33.
    template <typename Change>
    void ChangeLocked(int32_t recno, Change change);
    void Store(const Values& values);
    // Opens the table as the options say (again, after a pack).
    void Open();

    std::string path_;
    Options options_;
    std::unique_ptr<ordane::ToolTable> table_;
    std::vector<const velmora::TdvFieldDesc*> columns_;  // borrowed from the table's descriptors
    FieldCodec codec_{437};
    std::string filter_;
    uint64_t generation_ = 1;  // moves of the cursor other than a walk's own
    std::mutex mutex_;
};
