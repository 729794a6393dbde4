// ordane import TABLE --from FILE.csv|FILE.jsonl: appends records to a table.
//
// All or nothing for the input's own faults: every row is parsed and converted into a record image (and the memo
// contents that go with it) before the first append, so a bad value, an unknown or repeated field or text the
// code page cannot hold is reported with its line and field and leaves the table as it was. The prepared rows
// wait in a RowSpool, which goes on to a temporary file beyond memory. Into a table without index files they go
// in batches of records, each batch one write under the append lock with the header count after it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "engine/storage/dbf_fields.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"
#include "engine/storage/record_batch.h"
#include "tools/ordane/command.h"
#include "tools/ordane/csv.h"
#include "tools/ordane/field_text.h"
#include "tools/ordane/row_spool.h"
#include "tools/ordane/user_text.h"

using namespace velmora;

namespace ordane {
namespace {

// A fault of the input file (exit 1, as an engine error): where it is, and what.
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One value of an input row and the field it goes to: a JSON value, or the text of a CSV cell.
struct Value {
    const TdvFieldDesc* field;
    const std::string* name;  // as the input names it
    const Json* json;         // nullptr for a CSV cell
    std::string_view text;    // the CSV cell; empty is no value
};

// Where a row of the input is, for its messages: "CSV line 4", "line 2".
struct Place {
    const char* kind;  // "CSV line " or "line "
    int line;
    std::string Text() const { return kind + std::to_string(line); }
};

void PutU32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

uint32_t GetU32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(in[at + static_cast<size_t>(k)]);
    return v;
}

// One JSON line as an object, every number with its digits. A key given twice in one object is an error: the
// parser would keep the last.
Json ParseLine(const std::string& line, const Place& place) {
    const std::string where = place.Text();
    std::string repeated;
    Json record = ParseExactJson(line, &repeated);
    if (record.is_discarded() || !record.is_object()) throw DataError(where + " is not a JSON object");
    if (!repeated.empty()) throw DataError(where + ": the key " + repeated + " is given twice");
    return record;
}

class ImportCommand : public Command {
public:
    void Configure(CLI::App& app) override {
        AddSubcommand(app, "import", "Append records from a CSV or JSON Lines file (all of them, or none)");
        DeclareStructuralOption();
        sub_->add_option("TABLE", table_, "The table file")->required();
        sub_->add_option("--index", indexes_, "An index file to keep in step (repeatable)");
        sub_->add_option("--from", from_, "The records: a .csv file with a header row, or a .jsonl file")
            ->required()
            ->check(CLI::ExistingFile);
        sub_->add_flag("--replace-unmappable", replaceUnmappable_,
                       "Store a character the table's code page lacks as ? (else it is an error)");
    }

    int Run() override {
        const std::string lower = os::LowerCase(from_);
        const bool csv = lower.ends_with(".csv");
        if (!csv && !lower.ends_with(".jsonl") && !lower.ends_with(".json"))
            throw UsageError("--from takes a .csv or .jsonl file");
        std::ifstream in(from_, std::ios::binary);
        if (!in) throw UsageError("cannot read " + from_);
        table_ptr_ = OpenTable(table_, true);
        table_ptr_->OpenIndexes(indexes_);
        OpenStructuralIndex(*table_ptr_);
        RowSpool rows;
        if (csv) ReadCsv(in, rows);
        else ReadJsonLines(in, rows);
        if (replaced_ > 0)
            std::fprintf(stderr, "%ld characters the code page lacks stored as ?\n", replaced_);
        WriteRows(rows);
        return kExitOk;
    }

private:
    ToolTable& Table() const { return *table_ptr_; }

    // The field an input name stands for; a DataError for a name the table lacks or one given twice.
    const TdvFieldDesc* Target(const std::string& name, std::vector<bool>& taken, const Place& place) const {
        const std::string where = place.Text();
        int32_t n = 0;
        try {
            n = Table().FieldNumber(ToTable(name));
        } catch (const std::exception& e) {
            throw DataError(where + ": " + e.what());
        }
        if (n == 0) throw DataError(where + ": the table has no field " + name);
        if (taken[static_cast<size_t>(n)]) throw DataError(where + ": field " + name + " is given twice");
        taken[static_cast<size_t>(n)] = true;
        return &Table().Fields()[static_cast<size_t>(n - 1)];
    }

    // Spreadsheet programs start their UTF-8 exports with a byte-order mark; it is not part of the first name.
    static void DropByteOrderMark(std::string& text) {
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    }

    void ReadCsv(std::istream& in, RowSpool& rows) {
        CsvReader reader(in);
        std::vector<std::string> header, row;
        if (!reader.Next(header)) return;
        DropByteOrderMark(header[0]);
        std::vector<bool> taken(static_cast<size_t>(Table().FieldCount()) + 1, false);
        std::vector<const TdvFieldDesc*> targets;
        // dump --deleted writes the deletion mark as a last column, _deleted (unless the table has such a field).
        std::optional<size_t> deletedColumn;
        for (size_t i = 0; i < header.size(); ++i) {
            if (header[i] == "_deleted" && !deletedColumn && Table().FieldNumber(ToTable(header[i])) == 0) {
                deletedColumn = i;
                targets.push_back(nullptr);
                continue;
            }
            targets.push_back(Target(header[i], taken, Place{"CSV line ", 1}));
        }
        std::vector<Value> values;
        while (reader.Next(row)) {
            const Place place{"CSV line ", reader.Line()};
            if (row.size() == 1 && row[0].empty()) continue;  // a blank line
            if (row.size() != header.size())
                throw DataError(place.Text() + " has " + std::to_string(row.size()) + " values for " +
                                std::to_string(header.size()) + " fields");
            values.clear();
            bool deleted = false;
            for (size_t i = 0; i < row.size(); ++i) {
                if (i == deletedColumn) {
                    const std::optional<bool> mark = LogicalOfText(row[i]);
                    if (!mark) throw DataError(place.Text() + ": _deleted is not true or false");
                    deleted = *mark;
                    continue;
                }
                // An empty cell is no value, as dump writes one.
                values.push_back(Value{targets[i], &header[i], nullptr, row[i]});
            }
            Prepare(values, deleted, place, rows);
        }
    }

    void ReadJsonLines(std::istream& in, RowSpool& rows) {
        std::string line;
        int lineNumber = 0;
        std::vector<Value> values;
        while (std::getline(in, line)) {
            if (++lineNumber == 1) DropByteOrderMark(line);
            const Place place{"line ", lineNumber};
            const std::string where = place.Text();
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            Json record = ParseLine(line, place);
            // Takes dump's own lines ({"recno", "deleted", "fields"}) as well as plain objects of fields.
            const bool dumped = record.contains("fields");
            const Json& fields = dumped ? record["fields"] : record;
            if (!fields.is_object()) throw DataError(where + ": \"fields\" is not a JSON object");
            bool deleted = false;
            if (dumped && record.contains("deleted")) {
                if (!record["deleted"].is_boolean()) throw DataError(where + ": \"deleted\" is not true or false");
                deleted = record["deleted"].get<bool>();
            }
            std::vector<bool> taken(static_cast<size_t>(Table().FieldCount()) + 1, false);
            values.clear();
            for (auto it = fields.begin(); it != fields.end(); ++it)
                values.push_back(Value{Target(it.key(), taken, place), &it.key(), &it.value(), {}});
            Prepare(values, deleted, place, rows);
        }
    }

    // Converts one row into its record image and memo contents and adds it to rows:
    //   deletion flag (1 byte), the record (record length bytes), then per memo field with contents:
    //   field number (4), size (4), the bytes.
    void Prepare(const std::vector<Value>& values, bool deleted, const Place& place, RowSpool& rows) {
        DVO_dBaseFld& t = Table();
        const size_t length = static_cast<size_t>(t.RecordLength());
        if (blank_.empty()) {
            // Every row starts from the blank record; it is the same for each, so it is made once.
            t.BlankRecord();
            blank_.assign(t.RecordBuffer(), t.RecordBuffer() + length);
        }
        std::memcpy(t.RecordBuffer(), blank_.data(), length);
        std::string& row = row_;
        row.assign(1, deleted ? '*' : ' ');
        row.append(length, ' ');  // the record, once its fields are stored
        long* replaced = replaceUnmappable_ ? &replaced_ : nullptr;
        for (const Value& v : values) {
            try {
                if (!t.IsMemoField(*v.field)) {
                    if (v.json) StoreValue(t, *v.field, *v.json, codePage_, replaced);
                    else if (v.text.empty()) StoreNull(t, *v.field);
                    else StoreText(t, *v.field, v.text, codePage_, replaced);
                    continue;
                }
                const bool null = v.json ? v.json->is_null() : v.text.empty();
                const std::optional<std::string> bytes =
                    v.json ? MemoValue(*v.field, *v.json, codePage_, replaced)
                           : null ? std::nullopt : std::optional<std::string>(MemoText(*v.field, v.text, codePage_, replaced));
                if (!bytes || bytes->empty()) {
                    if (null) t.SetFieldNull(v.field->number, true);  // a memo with a null bit
                    continue;
                }
                if (bytes->size() > static_cast<size_t>(INT32_MAX)) throw DataError("the memo is too large");
                PutU32(row, static_cast<uint32_t>(v.field->number));
                PutU32(row, static_cast<uint32_t>(bytes->size()));
                row += *bytes;
            } catch (const TextError& e) {
                const bool unmappable = std::string_view(e.what()).starts_with("the character");
                throw DataError(place.Text() + ", field " + *v.name + ": " + e.what() +
                                (unmappable ? " (--replace-unmappable stores it as ?)" : ""));
            } catch (const std::exception& e) {
                throw DataError(place.Text() + ", field " + *v.name + ": " + e.what());
            }
        }
        std::memcpy(row.data() + 1, t.RecordBuffer(), length);
        rows.Add(row);
    }

    // Appends the prepared rows, many records to a write. A row's memos go out before the batch that holds its
    // record, as they do before a single record. A failure here is the table's (a full disk, a lock held too
    // long): the count of records the table then holds is told before the error. Records written whose keys
    // were not are taken back, so that the table and its indexes agree.
    void WriteRows(RowSpool& rows) {
        ToolTable& t = Table();
        const size_t length = static_cast<size_t>(t.RecordLength());
        // With index files the batch holds their locks while its keys go in. Each batch reads again the index
        // pages its keys lead to (another writer may have changed them in between), so fewer, larger batches
        // read less; other writers and readers wait some tens of milliseconds at most.
        const size_t bytes = t.IndexFileCount() > 0 ? kKeyedBatchBytes : kBatchBytes;
        TdvRecordBatch batch(t.RecordLength(), std::max<int32_t>(1, static_cast<int32_t>(bytes / length)));
        long written = 0;
        int32_t appended = 0;    // records the last append wrote
        bool appending = false;  // a failure is the append's own: what was pending is not tried again
        std::string row;
        try {
            while (rows.Next(row)) {
                uint8_t* image = t.RecordBuffer();
                std::memcpy(image, row.data() + 1, length);
                WriteMemos(row, length);
                image[0] = row[0] == '*' ? '*' : ' ';
                std::memcpy(batch.Add(), image, length);
                if (batch.Full()) {
                    appending = true;
                    AppendBatch(batch, written, appended);
                    appending = false;
                }
            }
            appending = true;
            AppendBatch(batch, written, appended);
        } catch (...) {
            // The rows before the failing one are sound: they go in as they would have one by one.
            if (!appending && !batch.Empty()) {
                try {
                    AppendBatch(batch, written, appended);
                } catch (...) {
                }
            }
            // Records in the table whose keys are not in every index: from, to (none while from > to).
            int32_t from = t.UnkeyedFrom(), to = 0;
            if (from > 0) {
                const int32_t last = from + appended - 1;
                to = Withdraw(from, last);  // opens the table afresh: t is gone
                written -= last - to;
            }
            std::fprintf(stderr, "%ld of %ld records imported\n", written, rows.Count());
            if (from > 0 && to >= from)
                std::fprintf(stderr, "records %d to %d are in the table but their keys are not in every index: mend "
                                     "them with ordane reindex\n", from, to);
            throw;
        }
        std::fprintf(stderr, "%ld records imported\n", written);
    }

    // Writes the memos of a prepared row (after its record image) and puts their block numbers into the record
    // buffer.
    void WriteMemos(const std::string& row, size_t length) {
        ToolTable& t = Table();
        for (size_t at = 1 + length; at + 8 <= row.size();) {
            const int32_t field = static_cast<int32_t>(GetU32(row, at));
            const uint32_t size = GetU32(row, at + 4);
            at += 8;
            if (!t.MemoWrite(field, row.data() + at, static_cast<int32_t>(size)))
                throw std::runtime_error("the memo of field " + t.Fields()[static_cast<size_t>(field - 1)].name +
                                         " could not be written");
            at += size;
        }
    }

    // Appends the batch and empties it; written counts what the table took, errors included, appended what this
    // append took. A refused append lock writes nothing, so the append is tried again for a while, as for a
    // single record.
    void AppendBatch(TdvRecordBatch& batch, long& written, int32_t& appended) {
        for (int attempt = 1;; ++attempt) {
            appended = 0;
            try {
                Table().AppendRecords(batch, appended);
                written += appended;
                break;
            } catch (const EOrdaneError& e) {
                written += appended;
                if (e.Code() != 33 || appended > 0 || attempt >= kAppendAttempts) throw;
                os::Sleep(kAppendRetryMilliseconds);
            } catch (...) {
                written += appended;
                throw;
            }
        }
        batch.Clear();
    }

    // Takes records last down to first back out of the table and its indexes after their keys failed to go in.
    // The table is opened afresh first: what the failed write left in memory is not what the files hold. Answers
    // the last record still in the table: first - 1 when all were taken back, more when another process appended
    // since or taking back failed too.
    int32_t Withdraw(int32_t first, int32_t last) noexcept {
        int32_t n = last;
        try {
            table_ptr_.reset();
            table_ptr_ = OpenTable(table_, true);
            table_ptr_->OpenIndexes(indexes_);
            OpenStructuralIndex(*table_ptr_);
            while (n >= first && table_ptr_->WithdrawLastRecord(n)) --n;
        } catch (...) {
        }
        return n;
    }

    static constexpr size_t kBatchBytes = 256u << 10;       // records gathered for one write
    static constexpr size_t kKeyedBatchBytes = 1024u << 10;  // the same with index files open
    static constexpr int kAppendAttempts = 200;
    static constexpr int kAppendRetryMilliseconds = 25;

    std::string table_;
    std::vector<std::string> indexes_;
    std::string from_;
    bool replaceUnmappable_ = false;
    long replaced_ = 0;  // characters stored as '?'
    std::unique_ptr<ToolTable> table_ptr_;
    std::vector<uint8_t> blank_;  // the blank record every row starts from
    std::string row_;             // the row being prepared
};

}  // namespace

std::unique_ptr<Command> MakeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace ordane
