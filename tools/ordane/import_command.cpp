// ordane import TABLE --from FILE.csv|FILE.jsonl: appends records to a table.
//
// All or nothing for the input's own faults: every row is parsed and converted into a record image (and the memo
// contents that go with it) before the first append, so a bad value, an unknown or repeated field or text the
// code page cannot hold is reported with its line and field and leaves the table as it was. The prepared rows
// wait in a RowSpool, which goes on to a temporary file beyond memory.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "engine/storage/dbf_fields.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"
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

// One value of an input row and the field it goes to.
struct Value {
    const TdvFieldDesc* field;
    std::string name;  // as the input names it
    Json value;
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
Json ParseLine(const std::string& line, const std::string& where) {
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
    const TdvFieldDesc* Target(const std::string& name, std::vector<bool>& taken, const std::string& where) const {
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
            targets.push_back(Target(header[i], taken, "CSV line 1"));
        }
        std::vector<Value> values;
        while (reader.Next(row)) {
            const std::string where = "CSV line " + std::to_string(reader.Line());
            if (row.size() == 1 && row[0].empty()) continue;  // a blank line
            if (row.size() != header.size())
                throw DataError(where + " has " + std::to_string(row.size()) + " values for " +
                                std::to_string(header.size()) + " fields");
            values.clear();
            bool deleted = false;
            for (size_t i = 0; i < row.size(); ++i) {
                if (i == deletedColumn) {
                    const std::optional<bool> mark = LogicalOf(Json(row[i]));
                    if (!mark) throw DataError(where + ": _deleted is not true or false");
                    deleted = *mark;
                    continue;
                }
                // An empty cell is no value, as dump writes one.
                values.push_back(Value{targets[i], header[i], row[i].empty() ? Json(nullptr) : Json(row[i])});
            }
            Prepare(values, deleted, where, rows);
        }
    }

    void ReadJsonLines(std::istream& in, RowSpool& rows) {
        std::string line;
        int lineNumber = 0;
        std::vector<Value> values;
        while (std::getline(in, line)) {
            if (++lineNumber == 1) DropByteOrderMark(line);
            const std::string where = "line " + std::to_string(lineNumber);
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            Json record = ParseLine(line, where);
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
                values.push_back(Value{Target(it.key(), taken, where), it.key(), it.value()});
            Prepare(values, deleted, where, rows);
        }
    }

    // Converts one row into its record image and memo contents and adds it to rows:
    //   deletion flag (1 byte), the record (record length bytes), then per memo field with contents:
    //   field number (4), size (4), the bytes.
    void Prepare(const std::vector<Value>& values, bool deleted, const std::string& where, RowSpool& rows) {
        DVO_dBaseFld& t = Table();
        t.BlankRecord();
        std::string memos;
        long* replaced = replaceUnmappable_ ? &replaced_ : nullptr;
        for (const Value& v : values) {
            try {
                if (!t.IsMemoField(*v.field)) {
                    StoreValue(t, *v.field, v.value, codePage_, replaced);
                    continue;
                }
                const std::optional<std::string> bytes = MemoValue(*v.field, v.value, codePage_, replaced);
                if (!bytes || bytes->empty()) {
                    if (v.value.is_null()) t.SetFieldNull(v.field->number, true);  // a memo with a null bit
                    continue;
                }
                if (bytes->size() > static_cast<size_t>(INT32_MAX)) throw DataError("the memo is too large");
                PutU32(memos, static_cast<uint32_t>(v.field->number));
                PutU32(memos, static_cast<uint32_t>(bytes->size()));
                memos += *bytes;
            } catch (const TextError& e) {
                const bool unmappable = std::string_view(e.what()).starts_with("the character");
                throw DataError(where + ", field " + v.name + ": " + e.what() +
                                (unmappable ? " (--replace-unmappable stores it as ?)" : ""));
            } catch (const std::exception& e) {
                throw DataError(where + ", field " + v.name + ": " + e.what());
            }
        }
        std::string row(1, deleted ? '*' : ' ');
        row.append(reinterpret_cast<const char*>(t.RecordBuffer()), static_cast<size_t>(t.RecordLength()));
        row += memos;
        rows.Add(row);
    }

    // Appends the prepared rows. A failure here is the table's (a full disk, a lock held too long): the count
    // of records the table then holds is told before the error. A record written whose keys were not is taken
    // back, so that the table and its indexes agree.
    void WriteRows(RowSpool& rows) {
        ToolTable& t = Table();
        const size_t length = static_cast<size_t>(t.RecordLength());
        long written = 0;
        int32_t unkeyed = 0;  // a record written whose keys were not
        std::string row;
        try {
            while (rows.Next(row)) {
                t.BlankRecord();
                std::memcpy(t.RecordBuffer(), row.data() + 1, length);
                for (size_t at = 1 + length; at + 8 <= row.size();) {
                    const int32_t field = static_cast<int32_t>(GetU32(row, at));
                    const uint32_t size = GetU32(row, at + 4);
                    at += 8;
                    if (!t.MemoWrite(field, row.data() + at, static_cast<int32_t>(size)))
                        throw std::runtime_error("the memo of field " + t.Fields()[static_cast<size_t>(field - 1)].name +
                                                 " could not be written");
                    at += size;
                }
                const int32_t before = t.CurrentRecord();
                try {
                    Append(row[0] == '*');
                } catch (...) {
                    // The record goes out before its keys: when a key write failed, the table holds the record.
                    if (t.CurrentRecord() != before && t.CurrentRecord() > 0) {
                        ++written;
                        unkeyed = t.CurrentRecord();
                    }
                    throw;
                }
                ++written;
            }
        } catch (...) {
            const bool withdrawn = unkeyed > 0 && Withdraw(unkeyed);
            if (withdrawn) --written;
            std::fprintf(stderr, "%ld of %ld records imported\n", written, rows.Count());
            if (unkeyed > 0 && !withdrawn)
                std::fprintf(stderr, "record %d is in the table but its keys are not in every index: mend them with "
                                     "ordane reindex\n", unkeyed);
            throw;
        }
        std::fprintf(stderr, "%ld records imported\n", written);
    }

    // Takes record n back out of the table and its indexes after its keys failed to go in. The table is opened
    // afresh first: what the failed write left in memory is not what the files hold. Whether it was taken back
    // (not when another process appended since, or when this fails too).
    bool Withdraw(int32_t n) noexcept {
        try {
            table_ptr_.reset();
            table_ptr_ = OpenTable(table_, true);
            table_ptr_->OpenIndexes(indexes_);
            OpenStructuralIndex(*table_ptr_);
            return table_ptr_->WithdrawLastRecord(n);
        } catch (...) {
            return false;
        }
    }

    // Appends the record buffer. Other processes may be appending to the same table: a refused append lock
    // writes nothing, so the append is tried again for a while, as memo and index locks are.
    void Append(bool deleted) {
        DVO_dBaseFld& t = Table();
        for (int attempt = 1;; ++attempt) {
            try {
                t.AppendRecord();
                break;
            } catch (const EOrdaneError& e) {
                if (e.Code() != 33 || attempt >= kAppendAttempts) throw;
                os::Sleep(kAppendRetryMilliseconds);
            }
        }
        if (deleted) t.DeleteRecord();
    }

    static constexpr int kAppendAttempts = 200;
    static constexpr int kAppendRetryMilliseconds = 25;

    std::string table_;
    std::vector<std::string> indexes_;
    std::string from_;
    bool replaceUnmappable_ = false;
    long replaced_ = 0;  // characters stored as '?'
    std::unique_ptr<ToolTable> table_ptr_;
};

}  // namespace

std::unique_ptr<Command> MakeImportCommand() { return std::make_unique<ImportCommand>(); }

}  // namespace ordane
