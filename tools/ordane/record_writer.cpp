#include "tools/ordane/record_writer.h"

#include <charconv>
#include <cmath>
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

namespace ordane {
namespace {

constexpr size_t kFlushAt = 1 << 20;

std::string JsonDump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

template <typename Int>
void AppendInt(std::string& out, Int v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<size_t>(end - buf));
}

}  // namespace

RecordWriter::RecordWriter(DVO_dBaseFld& table, int codePage, bool raw, bool csv, std::FILE* out, bool withDeleted)
    : table_(table), codePage_(codePage), raw_(raw), csv_(csv), withDeleted_(withDeleted && csv), out_(out) {
    std::map<std::string, size_t> named;  // JSON name -> its column
    for (const TdvFieldDesc& f : table.Fields()) {
        if (IsSystemField(f) && !raw) continue;
        Kind kind = Kind::kText;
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
            continue;
        }
        named.emplace(name, columns_.size());
        columns_.push_back(Column{&f, kind, JsonDump(Json(name)) + ":"});
    }
    wide_ = os::DoubleByteCodePage(codePage);
    for (int b = 0; b < 256; ++b) {
        // A UTF-8 table's bytes above ASCII are parts of characters: they pass through as they are stored. A
        // double-byte page's text is converted whole first, and then is UTF-8 too.
        if ((codePage == os::kUtf8CodePage || wide_) && b >= 0x80) {
            plain_[static_cast<size_t>(b)] = true;
            byteText_.emplace_back(1, static_cast<char>(b));
            continue;
        }
        std::string utf8 = os::ToUtf8(std::string(1, static_cast<char>(b)), codePage);
        if (!csv) {
            utf8 = JsonDump(Json(utf8));
            utf8 = utf8.substr(1, utf8.size() - 2);
        }
        plain_[static_cast<size_t>(b)] = utf8.size() == 1 && static_cast<uint8_t>(utf8[0]) == b;
        byteText_.push_back(utf8);
    }
    buffer_.reserve(kFlushAt + 4096);
}

void RecordWriter::Flush() {
    WriteOut(out_, buffer_);
    buffer_.clear();
}

void RecordWriter::Finish() {
    Flush();
    FlushOut(out_);
}

void RecordWriter::WriteHeader() {
    if (!csv_) return;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (i) buffer_ += ',';
        buffer_ += CsvQuote(os::ToUtf8(columns_[i].field->name, codePage_));
    }
    if (withDeleted_) buffer_ += columns_.empty() ? "_deleted" : ",_deleted";
    buffer_ += "\r\n";
}

void RecordWriter::WriteRecord() {
    // A field that cannot be read leaves nothing of its record behind.
    const size_t start = buffer_.size();
    try {
        Append();
    } catch (...) {
        buffer_.resize(start);
        throw;
    }
    if (buffer_.size() >= kFlushAt) Flush();
}

void RecordWriter::Null() {
    if (!csv_) buffer_ += "null";  // CSV: the empty field
}

void RecordWriter::Append() {
    if (!csv_) {
        buffer_ += "{\"recno\":";
        AppendInt(buffer_, table_.CurrentRecord());
        buffer_ += table_.IsDeleted() ? ",\"deleted\":true,\"fields\":{" : ",\"deleted\":false,\"fields\":{";
    }
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        if (i) buffer_ += ',';
        if (!csv_) buffer_ += c.jsonName;
        if (raw_) {
            Hex(*c.field);
            continue;
        }
        if (table_.FieldIsNull(c.field->number)) {
            Null();
            continue;
        }
        switch (c.kind) {
            case Kind::kText: Text(*c.field); break;
            case Kind::kNumber: Number(*c.field); break;
            case Kind::kDate: Date(*c.field); break;
            case Kind::kLogical: {
                const std::optional<bool> value = LogicalValue(table_, *c.field);
                if (value) buffer_ += *value ? "true" : "false";
                else Null();
                break;
            }
            case Kind::kOther: Other(*c.field); break;
        }
    }
    if (withDeleted_) buffer_ += columns_.empty() ? "" : ",", buffer_ += table_.IsDeleted() ? "true" : "false";
    buffer_ += csv_ ? "\r\n" : "}}\n";
}

void RecordWriter::Text(const TdvFieldDesc& f) {
    const TdvByteView view = table_.FieldBytes(f);
    std::string_view stored =
        textutil::TrimRight(std::string_view(reinterpret_cast<const char*>(view.Data()), static_cast<size_t>(f.length)),
                            textutil::IsBlank);
    if (wide_) {
        // Whole characters: a field cut within one never shows half of it.
        wideText_ = os::ToUtf8(stored, codePage_);
        stored = wideText_;
    }
    std::string& out = csv_ ? scratch_ : buffer_;
    if (csv_) scratch_.clear();
    else buffer_ += '"';
    // Runs of bytes that stand for themselves go in one piece.
    size_t run = 0;
    for (size_t i = 0; i < stored.size(); ++i) {
        const uint8_t byte = static_cast<uint8_t>(stored[i]);
        if (plain_[byte]) continue;
        out.append(stored.data() + run, i - run);
        out += byteText_[byte];
        run = i + 1;
    }
    out.append(stored.data() + run, stored.size() - run);
    if (csv_) CsvField(scratch_);
    else buffer_ += '"';
}

void RecordWriter::Number(const TdvFieldDesc& f) {
    const std::optional<std::string> literal = NumberLiteral(table_, f);
    if (literal) buffer_ += *literal;
    else Null();
}

void RecordWriter::Date(const TdvFieldDesc& f) {
    int32_t day = 0;
    try {
        day = table_.DateGet(f.number);
    } catch (const std::exception&) {
        day = 0;
    }
    if (day <= 0) return Null();
    int y = 0, m = 0, d = 0;
    TdvDBFDate::DecodeJulian(day, &y, &m, &d);
    char buf[32];
    if (y < 0 || y > 9999) {
        const int n = std::snprintf(buf, sizeof buf, csv_ ? "%04d-%02d-%02d" : "\"%04d-%02d-%02d\"", y, m, d);
        buffer_.append(buf, static_cast<size_t>(n));
        return;
    }
    char* p = buf;
    if (!csv_) *p++ = '"';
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
    buffer_.append(buf, static_cast<size_t>(p - buf));
}

void RecordWriter::Hex(const TdvFieldDesc& f) {
    static const char* digits = "0123456789abcdef";
    const uint8_t* bytes = table_.FieldBytes(f).Data();
    if (!csv_) buffer_ += '"';
    for (int32_t i = 0; i < f.length; ++i) {
        buffer_ += digits[bytes[i] >> 4];
        buffer_ += digits[bytes[i] & 15];
    }
    if (!csv_) buffer_ += '"';
}

void RecordWriter::Other(const TdvFieldDesc& f) {
    const Json value = FieldValue(table_, f, codePage_, raw_);
    if (csv_) CsvField(CsvText(value));
    else buffer_ += JsonDump(value);
}

void RecordWriter::CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) buffer_ += text;
    else buffer_ += CsvQuote(text);
}

}  // namespace ordane
