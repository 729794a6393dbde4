/*
 * Formats the table's current record straight into a byte buffer, as one JSON object per line or
 * as one CSV row, and writes the buffer to the stream once it passes 1 MiB. The constructor
 * settles everything that does not change from record to record: each column's kind and the text
 * that leads it, and a 256-entry table giving each byte's output text, with flags marking the
 * bytes that need escaping or force CSV quoting. WriteRecord hands the work to Append, which picks
 * a formatter per column, and rolls back the record's partial output when one of them raises. Room
 * and Put grow the buffer. The expected call order is WriteHeader, then WriteRecord once per
 * positioned record, then Finish.
 */
#include "tools/ordane/record_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/storage/byte_view.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/dbf_fields.h"
#include "engine/storage/errors.h"
#include "engine/storage/code_pages.h"
#include "engine/storage/os_services.h"
#include "engine/storage/trim_split.h"
#include "tools/ordane/command.h"
#include "tools/ordane/csv.h"
#include "tools/ordane/decimal_number.h"

using namespace velmora;

namespace ordane {
namespace {

// The usual buffer is this size plus kRecordRoom, so a typical record fits past the flush mark
// without the buffer growing.
constexpr size_t kFlushAt = 1 << 20;

// Compact output that keeps non-ASCII characters as they are. Bytes that are not valid UTF-8
// become U+FFFD instead of raising.
std::string JsonDump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

// The _deleted column exists only for CSV; JSON always carries a "deleted" member instead.
RecordWriter::RecordWriter(DVO_dBaseFld& table, int codePage, bool raw, bool csv, std::FILE* out, bool withDeleted)
    : table_(table), codePage_(codePage), raw_(raw), csv_(csv), withDeleted_(withDeleted && csv), out_(out) {
    std::map<std::string, size_t> named;  // JSON name -> its column
    for (const TdvFieldDesc& f : table.Fields()) {
        // Fields the table keeps for itself are shown only with --raw.
        if (IsSystemField(f) && !raw) continue;
        Kind kind = Kind::kText;
        // The order of the tests matters. Memos are checked first; the number letters come before
        // IsBinary, so binary I, Y and B fields are formatted as numbers; other binary fields,
        // such as timestamps, go through FieldValue.
        if (table.IsMemoField(f)) kind = Kind::kOther;
        else if (f.type == 'N' || f.type == 'F' || f.type == 'I' || f.type == 'Y' || f.type == 'B') kind = Kind::kNumber;
        else if (table.IsBinary(f)) kind = Kind::kOther;
        else if (f.type == 'D') kind = Kind::kDate;
        else if (f.type == 'L') kind = Kind::kLogical;
        const std::string name = os::ToUtf8(f.name, codePage);
        // A JSON object holds a name once: a repeated field name shows the last such field's value in the first
        // one's place.
        if (auto it = named.find(name); !csv && it != named.end()) {
            columns_[it->second].field = &f;
            columns_[it->second].kind = kind;
            // A date takes the fast text path only when it is eight bytes long and is not laid out
            // as a binary timestamp.
            columns_[it->second].plainDate = f.length == 8 && table.BinaryLayout(f) != 'T';
            continue;
        }
        // In CSV every field keeps a column of its own, even when its name repeats.
        named.emplace(name, columns_.size());
        columns_.push_back(Column{&f, kind, JsonDump(Json(name)) + ":", f.length == 8 && table.BinaryLayout(f) != 'T'});
    }
    for (size_t i = 0; i < columns_.size(); ++i)
        columns_[i].lead = (i ? "," : "") + (csv ? std::string() : columns_[i].lead);
    wide_ = os::DoubleByteCodePage(codePage);
    for (int b = 0; b < 256; ++b) {
        // A UTF-8 table's bytes above ASCII are parts of characters: they pass through as they are stored. A
        // double-byte page's text is converted whole first, and then is UTF-8 too.
        if ((codePage == os::kUtf8CodePage || wide_) && b >= 0x80) {
            byteText_.emplace_back(1, static_cast<char>(b));
            continue;
        }
        std::string utf8 = os::ToUtf8(std::string(1, static_cast<char>(b)), codePage);
        if (!csv) {
            // The JSON-escaped form without its surrounding quotes: a quote byte becomes \" (two
            // characters) and is marked kEscaped.
            utf8 = JsonDump(Json(utf8));
            utf8 = utf8.substr(1, utf8.size() - 2);
        }
        // A byte is plain when its output is the byte itself, a single character.
        const bool plain = utf8.size() == 1 && static_cast<uint8_t>(utf8[0]) == b;
        byteKind_[static_cast<size_t>(b)] =
            static_cast<uint8_t>((plain ? 0 : kEscaped) | (utf8.find_first_of(",\"\r\n") != std::string::npos ? kCsvSpecial : 0));
        byteText_.push_back(utf8);
    }
    // widest_ bounds what one input byte can expand to, which sizes Text's Room request.
    for (const std::string& text : byteText_) widest_ = std::max(widest_, text.size());
    // The eight-byte scan of Text passes over words without control, high, quote, backslash or comma bytes,
    // which is right only while every other byte stands for itself.
    wordScan_ = true;
    // WordNeedsLook already sends control bytes, high bytes, quotes, backslashes and commas to the
    // byte loop. Any other printable byte that does not stand for itself, as in a code page that
    // remaps ASCII, turns the word scan off.
    for (int b = 0x20; b < 0x80; ++b)
        if (b != '"' && b != '\\' && b != ',' && byteKind_[static_cast<size_t>(b)] != 0) wordScan_ = false;
    buffer_.resize(kFlushAt + kRecordRoom);
}

const char* RecordWriter::Stored(const TdvFieldDesc& f) const {
    // Points into the table's current record, so it is valid only until the table moves to another
    // record.
    return reinterpret_cast<const char*>(table_.RecordBuffer()) + f.offset;
}

void RecordWriter::Flush() {
    WriteOut(out_, std::string_view(buffer_.data(), used_));
    used_ = 0;
    // A huge memo value grew the buffer: back to its usual size.
    if (buffer_.size() > kFlushAt + kRecordRoom) {
        buffer_.resize(kFlushAt + kRecordRoom);
        buffer_.shrink_to_fit();
    }
}

void RecordWriter::Finish() {
    Flush();
    // Buffered bytes are handed to the stream first, and then the stream itself is flushed, so
    // both failures surface here.
    FlushOut(out_);
}

void RecordWriter::WriteHeader() {
    if (!csv_) return;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i) Put(',');
        // Header names get the same quoting as values, so a name with a comma or quote stays one
        // cell.
        Put(CsvQuote(os::ToUtf8(columns_[i].field->name, codePage_)));
    }
    if (withDeleted_) Put(columns_.empty() ? "_deleted" : ",_deleted");
    Put("\r\n");
}

void RecordWriter::WriteRecord() {
    // A field that cannot be read leaves nothing of its record behind.
    const size_t start = used_;
    try {
        Append();
    } catch (...) {
        used_ = start;
        throw;
    }
    // The buffer is checked only between records, so it may pass kFlushAt by up to one record, and
    // a record is never written in two pieces.
    if (used_ >= kFlushAt) Flush();
}

void RecordWriter::Null() {
    if (!csv_) Put("null");  // CSV: the empty field
}

void RecordWriter::Append() {
    if (!csv_) {
        Put("{\"recno\":");
        char* p = Room(16);
        // to_chars writes straight into the room, and its end pointer, measured from the buffer's
        // start, becomes the new used_.
        used_ = static_cast<size_t>(std::to_chars(p, p + 16, table_.CurrentRecord()).ptr - buffer_.data());
        Put(table_.IsDeleted() ? ",\"deleted\":true,\"fields\":{" : ",\"deleted\":false,\"fields\":{");
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        Put(c.lead);
        // In --raw mode every field's stored bytes are shown in hex, whatever the field's null
        // flag says.
        if (raw_) {
            Hex(*c.field);
            continue;
        }
        // A set null flag takes precedence over whatever bytes the field stores.
        if (table_.FieldIsNull(c.field->number)) {
            Null();
            continue;
        }
        switch (c.kind) {
            case Kind::kText: Text(*c.field); break;
            case Kind::kNumber: Number(*c.field); break;
            case Kind::kDate: Date(*c.field, c.plainDate); break;
            case Kind::kLogical: {
                const std::optional<bool> value = LogicalValue(table_, *c.field);
                if (value) Put(*value ? "true" : "false");
                else Null();
                break;
            }
            case Kind::kOther: Other(*c.field); break;
        }
    }
    if (withDeleted_) {
        if (!columns_.empty()) Put(',');
        Put(table_.IsDeleted() ? "true" : "false");
    }
    // CSV rows end with CRLF; in JSON, this closes both the fields object and the record object.
    Put(csv_ ? "\r\n" : "}}\n");
}

namespace {

// Every byte of this word is 0x01; multiplying it by a byte value repeats that value in all eight
// byte positions.
constexpr uint64_t kOnes = ~uint64_t{0} / 255;  // 0x0101...01

// Whether any byte of the word is below 0x20, at or above 0x80, or a quote, backslash or comma.
bool WordNeedsLook(uint64_t w) {
    const uint64_t high = kOnes * 0x80;
    auto hasZero = [&](uint64_t x) { return (x - kOnes) & ~x & high; };
    // The classic byte-wise test: (x - 0x01..) & ~x & 0x80.. is nonzero exactly when some byte of
    // x is zero, and subtracting 0x20 instead of 0x01 flags a byte below 0x20. XOR with a repeated
    // quote, backslash or comma turns a matching byte into zero, so the same test finds those
    // characters.
    const uint64_t below = (w - kOnes * 0x20) & ~w & high;
    return ((w & high) | below | hasZero(w ^ (kOnes * '"')) | hasZero(w ^ (kOnes * '\\')) |
            hasZero(w ^ (kOnes * ','))) != 0;
}

}  // namespace

void RecordWriter::Text(const TdvFieldDesc& f) {
    const char* data = Stored(f);
    size_t length = static_cast<size_t>(f.length);
    // Trailing blanks are cut eight bytes at a time, then one at a time. For example, a 30-byte
    // field holding 6 letters drops the words ending at 30, 22 and 14, then stops at 6, because
    // fewer than eight bytes remain.
    for (uint64_t word; length >= 8; length -= 8) {
        std::memcpy(&word, data + length - 8, 8);
        if (word != kOnes * ' ') break;
    }
    while (length > 0 && data[length - 1] == ' ') --length;
    std::string_view stored(data, length);
    if (wide_) {
        // Whole characters: a field cut within one never shows half of it.
        wideText_ = os::ToUtf8(stored, codePage_);
        stored = wideText_;
    }
    // The worst case is two quotes plus widest_ bytes for each input byte, so the loops below
    // never check for room.
    char* const begin = Room(2 + stored.size() * widest_);
    char* p = begin;
    if (!csv_) *p++ = '"';
    // One pass also notes what CSV must quote.
    uint8_t seen = 0;
    size_t i = 0;
    if (wordScan_) {
        for (; i + 8 <= stored.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, stored.data() + i, 8);
            if (WordNeedsLook(word)) break;
            std::memcpy(p, &word, 8);
            p += 8;
        }
    }
    // Finishes the bytes the word scan did not cover, including the word that stopped it.
    for (; i < stored.size(); ++i) {
        const char c = stored[i];
        const uint8_t kind = byteKind_[static_cast<uint8_t>(c)];
        seen |= kind;
        if (!(kind & kEscaped)) {
            *p++ = c;
            continue;
        }
        const std::string& text = byteText_[static_cast<uint8_t>(c)];
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    }
    if (!csv_) *p++ = '"';
    if (csv_ && (seen & kCsvSpecial)) {
        // CsvQuote copies the bytes written so far before Put overwrites them at the same place,
        // since used_ has not moved past begin.
        const std::string quoted = CsvQuote(std::string_view(begin, static_cast<size_t>(p - begin)));
        Put(quoted);
        return;
    }
    // The bytes are kept only now, by moving used_ past what was written.
    used_ += static_cast<size_t>(p - begin);
}

void RecordWriter::Number(const TdvFieldDesc& f) {
    if (!table_.IsBinary(f)) {
        const std::string_view stored(Stored(f), static_cast<size_t>(f.length));
        // WritePlainLiteral gets one byte more than the stored width, for example for a leading
        // zero, and returns null when the text is not a plain number. Such text, and every binary
        // number, goes to NumberLiteral instead.
        char* const begin = Room(stored.size() + 1);
        if (char* end = DecimalNumber::WritePlainLiteral(stored, begin)) {
            used_ += static_cast<size_t>(end - begin);
            return;
        }
    }
    const std::optional<std::string> literal = NumberLiteral(table_, f);
    if (literal) Put(*literal);
    else Null();
}

void RecordWriter::Date(const TdvFieldDesc& f, bool plainDate) {
    if (plainDate) {
        // The stored YYYYMMDD of a calendar date is its ISO text already.
        const char* s = Stored(f);
        int digits[8];
        bool plain = true;
        // Stops at the first non-digit, so a blank or malformed date leaves plain false and goes
        // to the engine.
        for (int i = 0; i < 8 && plain; ++i) {
            digits[i] = s[i] - '0';
            plain = digits[i] >= 0 && digits[i] <= 9;
        }
        if (plain && TdvDBFDate::IsValidDate(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3],
                                             digits[4] * 10 + digits[5], digits[6] * 10 + digits[7])) {
            char text[12];
            char* p = text;
            if (!csv_) *p++ = '"';
            for (int i = 0; i < 8; ++i) {
                // Dashes go in front of the fifth and seventh digits, turning YYYYMMDD into
                // YYYY-MM-DD without any arithmetic.
                if (i == 4 || i == 6) *p++ = '-';
                *p++ = s[i];
            }
            if (!csv_) *p++ = '"';
            Put(std::string_view(text, static_cast<size_t>(p - text)));
            return;
        }
    }
    int32_t day = 0;
    try {
        // Both a date the engine refuses and a non-positive day number are written as null.
        day = table_.DateGet(f.number);
    } catch (const std::exception&) {
        day = 0;
    }
    if (day <= 0) return Null();
    int y = 0, m = 0, d = 0;
    TdvDBFDate::DecodeJulian(day, &y, &m, &d);
    char buf[32];
    // Years outside 0–9999 need snprintf, for the sign or the fifth digit.
    if (y < 0 || y > 9999) {
        const int n = std::snprintf(buf, sizeof buf, csv_ ? "%04d-%02d-%02d" : "\"%04d-%02d-%02d\"", y, m, d);
        Put(std::string_view(buf, static_cast<size_t>(n)));
        return;
    }
    char* p = buf;
    if (!csv_) *p++ = '"';
    // A year is written as two two-digit parts, so leading zeros are kept (2005 gives 20 and 05);
    // -1 marks where a dash goes.
    const int parts[] = {y / 100, y % 100, -1, m, -1, d};
    for (int part : parts) {
        if (part < 0) {
            *p++ = '-';
            continue;
        }
        *p++ = static_cast<char>('0' + part / 10);
        *p++ = static_cast<char>('0' + part % 10);
    }
    if (!csv_) *p++ = '"';
    Put(std::string_view(buf, static_cast<size_t>(p - buf)));
}

void RecordWriter::Hex(const TdvFieldDesc& f) {
    static const char* digits = "0123456789abcdef";
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(Stored(f));
    const size_t length = static_cast<size_t>(f.length);
    // Two hex digits per byte plus two quotes; the digits are lowercase.
    char* const begin = Room(2 * length + 2);
    char* out = begin;
    if (!csv_) *out++ = '"';
    for (size_t i = 0; i < length; ++i) {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 15];
    }
    if (!csv_) *out++ = '"';
    used_ += static_cast<size_t>(out - begin);
}

void RecordWriter::Other(const TdvFieldDesc& f) {
    // Memos, timestamps and other binary fields get a JSON value from FieldValue. For CSV it
    // becomes text, which is quoted when needed.
    const Json value = FieldValue(table_, f, codePage_, raw_);
    if (csv_) CsvField(CsvText(value));
    else Put(JsonDump(value));
}

void RecordWriter::CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) Put(text);
    else Put(CsvQuote(text));
}

}  // namespace ordane
