/*
 * Writes a table as a SQL script inside one transaction: a CREATE TABLE with a SQL type for each
 * field, followed either by PostgreSQL COPY text rows or by SQLite INSERT statements. The
 * constructor builds per-byte tables of each code page byte's UTF-8 text and its dialect-escaped
 * form, plus one Column per field that is not a system field. The calls must come as Begin, then
 * Row for each current record, then End; DumpSql drives them over every record. Values a column
 * cannot hold are written as NULL and counted in unfit_, which DumpSql reports. Output builds up
 * in buffer_ and is flushed at 64 KiB.
 */
#include "tools/ordane/sql_format.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/storage/byte_view.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/dbf_fields.h"
#include "engine/storage/code_pages.h"
#include "engine/storage/os_services.h"
#include "tools/ordane/command.h"
#include "tools/ordane/decimal_number.h"
#include "tools/ordane/field_text.h"
#include "tools/ordane/tool_table.h"

using namespace velmora;

namespace ordane {
namespace {

// Rows are flushed once the buffer reaches 64 KiB; the constructor reserves twice that, so a
// typical row lands without reallocation.
constexpr size_t kFlushAt = 1 << 16;
// This flag is only checked on version 0x30 tables.
constexpr uint8_t kSystemField = 0x01;  // 0x30 descriptor flag of a field the table keeps for itself

// Only ASCII letters change, so the multi-byte sequences of UTF-8 names stay intact.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Cuts blanks from both ends; a value that is all blanks gives an empty view.
std::string_view Trimmed(std::string_view s) {
    size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Appends v as exactly width digits (REQUIRES: v < 10^width).
void AppendDigits(std::string& out, unsigned v, int width) {
    // Leading zeros fill the width: v = 7 with width 2 gives "07". Width can be at most 8.
    char digits[8];
    for (int i = width - 1; i >= 0; --i, v /= 10) digits[i] = static_cast<char>('0' + v % 10);
    out.append(digits, static_cast<size_t>(width));
}

// The date of "YYYYMMDD" text when it is a valid one; false for anything else (the engine then decides).
bool PlainDate(std::string_view text, unsigned* y, unsigned* m, unsigned* d) {
    if (text.size() != 8) return false;
    unsigned v[8];
    for (int i = 0; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v[i] = static_cast<unsigned>(text[i] - '0');
    }
    *y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    *m = v[4] * 10 + v[5];
    *d = v[6] * 10 + v[7];
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Year 0, month 0 or 13, and day 0 are refused. February 29 follows the Gregorian rule, so
    // 1900 has none and 2000 has one.
    if (*y < 1 || *m < 1 || *m > 12 || *d < 1) return false;
    const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
    return *d <= days[*m - 1] + (*m == 2 && leap ? 1 : 0);
}

void AppendDecimal(std::string& out, uint64_t v) {
    char digits[24];
    int n = 0;
    // Digits come out least significant first and are appended in reverse; a value of 0 still
    // gives "0".
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out += digits[--n];
}

}  // namespace

SqlDialect SqlDialectNamed(const std::string& name) {
    if (name == "postgres") return SqlDialect::kPostgres;
    if (name == "sqlite") return SqlDialect::kSqlite;
    throw UsageError("unknown SQL dialect " + name + " (postgres or sqlite)");
}

SqlWriter::SqlWriter(DVO_dBaseFld& table, std::string tableName, SqlDialect dialect, int codePage,
                     bool withDeleted, std::FILE* out)
    : table_(table), tableName_(std::move(tableName)), dialect_(dialect), withDeleted_(withDeleted), out_(out),
      codePage_(codePage), wide_(os::DoubleByteCodePage(codePage)) {
    // Byte 0 gets no entry, because Text raises on a NUL before it would use one.
    for (int b = 1; b < 256; ++b) {
        // A UTF-8 table's bytes above ASCII are parts of characters: they pass through as they are stored. A
        // double-byte page's text is converted whole first, and then is UTF-8 too.
        const std::string& utf8 = utf8_[b] = (codePage == os::kUtf8CodePage || wide_) && b >= 0x80
                                                 ? std::string(1, static_cast<char>(b))
                                                 : os::ToUtf8(std::string(1, static_cast<char>(b)), codePage);
        std::string& escaped = escaped_[b];
        for (char c : utf8) {
            if (dialect_ == SqlDialect::kSqlite) {
                // SQLite literals only need the single quote doubled.
                escaped += c == '\'' ? std::string("''") : std::string(1, c);
                continue;
            }
            // COPY's text format: the column and row separators and the escape character itself.
            switch (c) {
                case '\\': escaped += "\\\\"; break;
                case '\t': escaped += "\\t"; break;
                case '\n': escaped += "\\n"; break;
                case '\r': escaped += "\\r"; break;
                default: escaped += c;
            }
        }
    }
    // System fields never become columns.
    for (const TdvFieldDesc& f : table_.Fields())
        if (!IsSystemField(f)) AddColumn(f, codePage);
    buffer_.reserve(kFlushAt * 2);
}

void SqlWriter::AddColumn(const TdvFieldDesc& f, int codePage) {
    // On 0x30 tables, a descriptor flagged as a system field also gets no column.
    if (table_.Version() == 0x30 && (f.flags & kSystemField)) return;
    // Names are converted to UTF-8, lowercased and made unique against the columns already added,
    // so the order of descriptors decides which one gets a suffix.
    Column c{&f, Kind::kText, UniqueName(LowerAscii(os::ToUtf8(f.name, codePage))), {}};
    // The 0x30 tables' binary types, by letter.
    static const struct {
        char letter;
        Kind kind;
        const char* type;
    } kBinaryTypes[] = {{'I', Kind::kInt32, "integer"},
                        {'Y', Kind::kCurrency, "numeric(19,4)"},
                        {'B', Kind::kDouble, "double precision"},
                        {'T', Kind::kTimestamp, "timestamp"}};
    const bool postgres = dialect_ == SqlDialect::kPostgres;
    if (table_.IsMemoField(f)) {
        // M memos become text; other memo types become bytes, as bytea in PostgreSQL and blob in
        // SQLite.
        c.kind = f.type == 'M' ? Kind::kMemoText : Kind::kMemoBytes;
        c.type = f.type == 'M' ? "text" : postgres ? "bytea" : "blob";
        return columns_.push_back(std::move(c));
    }
    if (table_.IsBinary(f)) {
        for (const auto& binary : kBinaryTypes) {
            // A binary field whose layout letter is not in this list falls through to the letter
            // checks below.
            if (binary.letter != table_.BinaryLayout(f)) continue;
            c.kind = binary.kind;
            c.type = binary.type;
            return columns_.push_back(std::move(c));
        }
    }
    if (f.type == 'N' || f.type == 'F' || f.type == 'I' || f.type == 'Y') {
        c.kind = Kind::kNumber;
        c.precision = f.length;
        c.scale = f.decimals;
        // Examples: N(5,0) gives integer, N(12,0) gives bigint, N(10,2) gives numeric(10,2).
        // N(3,3) fails scale < precision and becomes plain numeric; its precision 0 then makes
        // Number skip the fit check.
        if (c.scale == 0 && c.precision <= 9) {
            c.type = "integer";
        } else if (c.scale == 0 && c.precision <= 18) {
            c.type = "bigint";
        } else if (c.precision >= 1 && c.precision <= 1000 && c.scale < c.precision) {
            c.type = "numeric(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
        } else {
            c.type = "numeric";  // a descriptor no declared precision fits: any number
            c.precision = 0;
        }
    } else if (f.type == 'D') {
        c.kind = Kind::kDate;
        c.type = "date";
    } else if (f.type == 'L') {
        c.kind = Kind::kLogical;
        c.type = "boolean";
    } else {
        // A C field with a length becomes varchar of that length; anything else, including length
        // 0, becomes text.
        c.type = f.type == 'C' && f.length > 0 ? "varchar(" + std::to_string(f.length) + ")" : "text";
    }
    columns_.push_back(std::move(c));
}

std::string SqlWriter::UniqueName(std::string name) const {
    // Two descriptors of one name, or a field called like the deletion column, still make a valid table.
    auto taken = [&](const std::string& n) {
        // With the deletion column on, "_deleted" counts as taken, so a field of that name becomes
        // _deleted_2.
        if (withDeleted_ && n == "_deleted") return true;
        for (const Column& c : columns_)
            if (c.name == n) return true;
        return false;
    };
    if (name.empty()) name = "field";
    if (!taken(name)) return name;
    // Suffixes count up from 2: a second NAME field becomes name_2, a third name_3.
    for (int i = 2;; ++i) {
        std::string candidate = name + "_" + std::to_string(i);
        if (!taken(candidate)) return candidate;
    }
}

std::string SqlWriter::Quoted(std::string_view identifier) const {
    std::string q = "\"";
    for (char c : identifier) {
        if (c == '\0') throw std::runtime_error("a SQL name cannot hold a NUL byte");
        q += c;
        // A double quote inside a name is doubled, as SQL quoted identifiers require.
        if (c == '"') q += '"';
    }
    return q + "\"";
}

void SqlWriter::Begin() {
    const std::string table = Quoted(tableName_);
    const bool postgres = dialect_ == SqlDialect::kPostgres;
    // The script sets the client encoding so PostgreSQL reads the UTF-8 text as UTF-8.
    Write(postgres ? "SET client_encoding = 'UTF8';\nBEGIN;\n" : "BEGIN TRANSACTION;\n");
    Write("CREATE TABLE " + table + " (");
    std::string names;
    for (size_t i = 0; i < columns_.size(); ++i) {
        Write((i ? ",\n    " : "\n    ") + Quoted(columns_[i].name) + " " + columns_[i].type);
        names += (i ? ", " : "") + Quoted(columns_[i].name);
    }
    if (withDeleted_) {
        Write(std::string(columns_.empty() ? "\n    " : ",\n    ") + "\"_deleted\" boolean");
        names += std::string(columns_.empty() ? "" : ", ") + "\"_deleted\"";
    }
    Write("\n);\n");
    // PostgreSQL rows then follow as tab-separated lines, up to the \. line that End writes.
    if (postgres) Write("COPY " + table + " (" + names + ") FROM stdin;\n");
    insertInto_ = "INSERT INTO " + table + " VALUES(";
    // The statement heading reaches the stream before any row.
    Flush();
}

void SqlWriter::Row() {
    const bool postgres = dialect_ == SqlDialect::kPostgres;
    // SQLite gets a complete INSERT statement for every row.
    if (!postgres) Write(insertInto_);
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i) Write(postgres ? "\t" : ",");
        Value(columns_[i]);
    }
    if (withDeleted_) {
        if (!columns_.empty()) Write(postgres ? "\t" : ",");
        // The deletion mark is t or f for COPY, and 1 or 0 for SQLite.
        Write(table_.IsDeleted() ? (postgres ? "t" : "1") : (postgres ? "f" : "0"));
    }
    Write(postgres ? "\n" : ");\n");
    FlushIfFull();
}

void SqlWriter::End() {
    // "\." ends COPY's inline data, and only then can the transaction commit.
    Write(dialect_ == SqlDialect::kPostgres ? "\\.\nCOMMIT;\n" : "COMMIT;\n");
    Flush();
    FlushOut(out_);
}

void SqlWriter::Value(const Column& c) {
    const TdvFieldDesc& f = *c.field;
    if (table_.FieldIsNull(f.number)) return Null();  // its _NullFlags bit is set
    const TdvByteView view = table_.FieldBytes(f);
    const std::string_view bytes(reinterpret_cast<const char*>(view.Data()), static_cast<size_t>(f.length));
    switch (c.kind) {
        case Kind::kText: {
            // Text pads with blanks, and some writers with NUL bytes.
            size_t end = bytes.size();
            while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) --end;
            if (end == 0) return Null();
            return Text(bytes.substr(0, end), c);
        }
        case Kind::kNumber: return Number(c, Trimmed(bytes));
        case Kind::kDate: {
            // Only a real calendar date: the database would refuse anything else, and a guess is no value.
            unsigned y = 0, m = 0, d = 0;
            // A non-blank date that is no valid date is counted as unfit; a blank one is plainly
            // NULL.
            if (PlainDate(bytes, &y, &m, &d)) return DateText(y, m, d, -1);
            if (!IsBlank(bytes)) ++unfit_;
            return Null();
        }
        case Kind::kLogical: {
            const char v = bytes.empty() ? ' ' : bytes[0];
            const bool postgres = dialect_ == SqlDialect::kPostgres;
            // strchr also finds the string's terminating NUL, so the "&& v" check keeps a NUL byte
            // from counting as true or false.
            if (std::strchr("TtYy", v) && v) return Write(postgres ? "t" : "1");
            if (std::strchr("FfNn", v) && v) return Write(postgres ? "f" : "0");
            return Null();  // blank or '?': not known
        }
        case Kind::kMemoText:
        case Kind::kMemoBytes: {
            memo_ = MemoContents(table_, f);
            if (memo_.empty()) return Null();
            if (c.kind == Kind::kMemoText) return Text(memo_, c);
            return Bytes(memo_);
        }
        case Kind::kInt32: {
            // Widening to 64 bits lets the lowest 32-bit value be negated without overflow.
            const int64_t v = view.I32LE(0);
            if (v < 0) Write("-");
            AppendDecimal(buffer_, static_cast<uint64_t>(v < 0 ? -v : v));
            return;
        }
        case Kind::kCurrency: {
            // Ten-thousandths in a signed 64-bit integer, written exactly.
            const int64_t v = static_cast<int64_t>(view.U64LE(0));
            // The magnitude comes from unsigned subtraction, so the lowest 64-bit value is handled
            // as well. Stored 123456 gives 12.3456; -5 gives -0.0005.
            const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            if (v < 0) Write("-");
            AppendDecimal(buffer_, magnitude / 10000);
            char fraction[8];
            std::snprintf(fraction, sizeof fraction, ".%04u", static_cast<unsigned>(magnitude % 10000));
            return Write(fraction);
        }
        case Kind::kDouble: {
            // The shortest decimal that reads back as the stored double, as dump's other formats write it.
            const std::optional<DecimalNumber> n = DecimalNumber::OfDouble(view.F64LE(0));
            // When OfDouble yields no decimal, the value is written as NULL.
            if (!n) return Null();
            return Write(n->Literal());
        }
        case Kind::kTimestamp: {
            if (IsBlank(bytes)) return Null();
            const int32_t day = view.I32LE(0);
            const uint32_t ms = view.U32LE(4);
            // A timestamp that is blank or all zero is NULL. A millisecond count past one day
            // becomes -1, which Date counts as unfit.
            if (day == 0 && ms == 0) return Null();
            return Date(day, ms < 86400000u ? static_cast<int64_t>(ms) : -1, true);
        }
    }
}

// \N is COPY's text form of NULL.
void SqlWriter::Null() { Write(dialect_ == SqlDialect::kPostgres ? "\\N" : "NULL"); }

void SqlWriter::Number(const Column& c, std::string_view text) {
    if (text.empty()) return Null();
    // A plain decimal: sign, digits, point, digits; written in a canonical form both databases read.
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') ++i;
    auto digitsFrom = [&](size_t start) {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return text.substr(start, i - start);
    };
    std::string_view whole = digitsFrom(i);
    std::string_view fraction;
    if (i < text.size() && text[i] == '.') fraction = digitsFrom(++i);
    // The whole text has to be consumed, and at least one digit must be present: "1e5" stops at
    // 'e', and "." alone has no digits, so neither is a number.
    const bool isNumber = i == text.size() && !(whole.empty() && fraction.empty());
    while (!whole.empty() && whole[0] == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    // The fit is measured after leading zeros of the whole part and trailing zeros of the fraction
    // are removed. " -007.50" is written as -7.5, while 1234.5 in N(5,2) needs 4 whole digits
    // where only 3 are allowed and becomes NULL.
    const bool fits = c.precision == 0 || (static_cast<int32_t>(whole.size()) <= c.precision - c.scale &&
                                           static_cast<int32_t>(fraction.size()) <= c.scale);
    if (!isNumber || !fits) {
        ++unfit_;
        return Null();
    }
    // The sign is dropped when every digit is zero, so -0.00 is written as 0.
    if (negative && !(whole.empty() && fraction.empty())) Write("-");
    Write(whole.empty() ? std::string_view("0") : whole);
    if (!fraction.empty()) {
        Write(".");
        Write(fraction);
    }
}

void SqlWriter::Text(std::string_view bytes, const Column& c) {
    if (wide_) {
        // Whole characters: a field cut within one never shows half of it.
        wideText_ = os::ToUtf8(bytes, codePage_);
        bytes = wideText_;
    }
    const bool sqlite = dialect_ == SqlDialect::kSqlite;
    // The utf8_ table gives the unescaped text, since hex needs no quote doubling; NUL raises here
    // too.
    if (sqlite && bytes.find('\r') != std::string_view::npos) {
        // The sqlite3 shell drops a CR before a line's end, even inside a literal: such text goes as its UTF-8
        // bytes in hex.
        text_.clear();
        for (char ch : bytes) {
            if (ch == '\0') NulInText(c);
            text_ += utf8_[static_cast<uint8_t>(ch)];
        }
        Write("CAST(");
        Bytes(text_);
        Write(" AS TEXT)");
        return;
    }
    if (sqlite) buffer_ += '\'';
    size_t plain = 0;  // start of the run of bytes that are written as they stand
    // Runs of printable ASCII are appended in one piece. Control bytes, high bytes, quotes and
    // backslashes go through escaped_ one at a time.
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b < 0x80 && b >= 0x20 && b != '\'' && b != '\\') continue;
        if (b == 0) NulInText(c);
        buffer_.append(bytes.data() + plain, i - plain);
        buffer_ += escaped_[b];
        plain = i + 1;
    }
    buffer_.append(bytes.data() + plain, bytes.size() - plain);
    if (sqlite) buffer_ += '\'';
}

void SqlWriter::NulInText(const Column& c) const {
    throw std::runtime_error("record " + std::to_string(table_.CurrentRecord()) + ", field " + c.field->name +
                             ": the text holds a NUL byte, which SQL text cannot hold");
}

void SqlWriter::Bytes(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    // SQLite gets an X'..' blob literal. In COPY text the backslash is doubled, so the column
    // receives bytea's \x hex form.
    Write(dialect_ == SqlDialect::kSqlite ? "X'" : "\\\\x");
    for (char ch : bytes) {
        const uint8_t b = static_cast<uint8_t>(ch);
        buffer_ += digits[b >> 4];
        buffer_ += digits[b & 15];
    }
    if (dialect_ == SqlDialect::kSqlite) buffer_ += '\'';
}

void SqlWriter::Date(int32_t day, int64_t millisecond, bool withTime) {
    int y = 0, m = 0, d = 0;
    if (day > 0) TdvDBFDate::DecodeJulian(day, &y, &m, &d);
    // Years both databases take as they stand; a time of day past its end is no time.
    if (day <= 0 || y < 1 || y > 9999 || (withTime && millisecond < 0)) {
        ++unfit_;
        return Null();
    }
    DateText(static_cast<unsigned>(y), static_cast<unsigned>(m), static_cast<unsigned>(d),
             withTime ? millisecond : -1);
}

void SqlWriter::DateText(unsigned y, unsigned m, unsigned d, int64_t millisecond) {
    const bool sqlite = dialect_ == SqlDialect::kSqlite;
    if (sqlite) buffer_ += '\'';
    AppendDigits(buffer_, y, 4);
    buffer_ += '-';
    AppendDigits(buffer_, m, 2);
    buffer_ += '-';
    AppendDigits(buffer_, d, 2);
    // Milliseconds are split into hours, minutes, seconds and thousandths: 45296789 gives
    // 12:34:56.789.
    if (millisecond >= 0) {
        const auto ms = static_cast<unsigned>(millisecond);
        buffer_ += ' ';
        AppendDigits(buffer_, ms / 3600000u, 2);
        buffer_ += ':';
        AppendDigits(buffer_, ms / 60000u % 60u, 2);
        buffer_ += ':';
        AppendDigits(buffer_, ms / 1000u % 60u, 2);
        buffer_ += '.';
        AppendDigits(buffer_, ms % 1000u, 3);
    }
    if (sqlite) buffer_ += '\'';
}

void SqlWriter::FlushIfFull() {
    if (buffer_.size() >= kFlushAt) Flush();
}

void SqlWriter::Flush() {
    WriteOut(out_, buffer_);
    buffer_.clear();
}

int DumpSql(ToolTable& t, const std::string& fileName, const std::string& dialect, int codePage,
            bool withDeleted) {
    // The table's name: the file's base name without its extension.
    std::string name = fileName.substr(fileName.find_last_of('/') + 1);
    if (size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    SqlWriter writer(t, LowerAscii(name), SqlDialectNamed(dialect), codePage, withDeleted, stdout);
    writer.Begin();
    t.progress.Start("dump", t.RecordCount());
    int64_t shown = 0;
    // Every record in file order, including those marked deleted; withDeleted only decides whether
    // that mark is written.
    for (t.GetRecord(recreq::kFirst); !t.Eof(); t.GetRecord(recreq::kNext)) {
        t.progress.Step(++shown);
        writer.Row();
    }
    t.progress.Finish();
    writer.End();
    // The report goes to standard error, so the script on standard output stays clean SQL.
    if (writer.Unfit() > 0)
        std::fprintf(stderr, "ordane: %lld values that their columns cannot hold were written as NULL\n",
                     static_cast<long long>(writer.Unfit()));
    return kExitOk;
}

}  // namespace ordane
