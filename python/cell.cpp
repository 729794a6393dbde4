/*
 * Converts between a table field's stored bytes and the Cell values handed to Python. Decode
 * starts from a null cell and picks its path by null flag, memo field, binary number or date-time
 * type, then by field type letter for text-stored numbers, dates, logicals and text. Store does
 * the reverse and throws std::invalid_argument, naming the field, for a Cell kind the field can't
 * take. Text goes through the codec's code page: it is converted to UTF-8 on reading and checked
 * by a round trip on writing.
 */
#include "python/cell.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "engine/storage/byte_view.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/dbf_fields.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"
#include "engine/storage/trim_split.h"

using namespace velmora;

namespace {

// Stored logical letters counted as true and as false; any other byte leaves the value unknown.
constexpr std::string_view kTrueLetters = "TtYyJj";
constexpr std::string_view kFalseLetters = "FfNn";
constexpr int64_t kMsPerDay = DVO_dBaseFld::kMsPerDay;

// Field text pads with blanks only.
std::string_view Trimmed(std::string_view s) { return textutil::Trim(s, textutil::IsBlank); }

// Whether text is a plain decimal literal: an optional sign, digits, at most one point, at least one digit.
bool PlainNumber(std::string_view text, bool* hasPoint) {
    // "-12" and "+.5" pass, while "1.2.3", "1e5" and a lone "-" don't; hasPoint is written only
    // when the loop finishes.
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') digit = true;
        else if (text[i] == '.' && !point) point = true;
        else return false;
    }
    *hasPoint = point;
    return digit;
}

[[noreturn]] void Refuse(const TdvFieldDesc& f, const std::string& why) {
    throw std::invalid_argument("field " + f.name + ": " + why);
}

// In fields other than F, plain decimal literals are kept exactly; anything else is read through
// the table's own number conversion.
void DecodeTextNumber(DVO_dBaseFld& table, const TdvFieldDesc& f, std::string_view stored, Cell& out) {
    const std::string_view text = Trimmed(stored);
    if (text.empty()) return;  // a blank number is no value
    bool point = false;
    if (f.type != 'F' && PlainNumber(text, &point)) {
        // The stored digits are the exact value: no detour through binary floating point.
        if (point || f.decimals > 0) {
            out.kind = Cell::kDecimal;
            out.text.assign(text.data(), text.size());
            if (out.text[0] == '+') out.text.erase(0, 1);
            return;
        }
        const bool negative = text[0] == '-';
        const size_t first = (text[0] == '-' || text[0] == '+') ? 1 : 0;
        // Eighteen digits reach at most 999999999999999999, below the int64 limit of about
        // 9.22e18, so the sum can't overflow; "-0042" gives -42.
        if (text.size() - first <= 18) {  // fits an int64 whatever the digits
            int64_t value = 0;
            for (size_t i = first; i < text.size(); ++i) value = value * 10 + (text[i] - '0');
            out.kind = Cell::kInteger;
            out.integer = negative ? -value : value;
            return;
        }
        out.kind = Cell::kDecimal;  // possibly more digits than an int64 holds: exact as text
        out.text.assign(text.data() + (text[0] == '+' ? 1 : 0), text.size() - (text[0] == '+' ? 1 : 0));
        return;
    }
    // Reached for F fields and for text that isn't a plain literal, such as an exponent form; a
    // conversion failure leaves the cell null.
    try {
        const long double value = table.NumberGet(f.number);
        out.kind = Cell::kFloat;
        out.real = static_cast<double>(value);
    } catch (const EOrdaneError&) {
        out.kind = Cell::kNull;  // not a number: no value rather than a guess, as the tool shows it
    }
}

}  // namespace

void FieldCodec::Decode(DVO_dBaseFld& table, const TdvFieldDesc& f, Cell& out) const {
    out.kind = Cell::kNull;
    if (table.FieldIsNull(f.number)) return;  // its _NullFlags bit is set
    const TdvByteView view = table.FieldBytes(f);
    // The view covers the field's declared length in bytes.
    const std::string_view stored(reinterpret_cast<const char*>(view.Data()), static_cast<size_t>(f.length));
    if (table.IsMemoField(f)) {
        const int32_t size = table.MemoSize(f.number);
        if (size <= 0) return;
        // Sized to the memo's length, then cut to the count MemoRead returns.
        out.text.resize(static_cast<size_t>(size));
        out.text.resize(static_cast<size_t>(table.MemoRead(f.number, out.text.data(), size)));
        // Only 'M' memos are converted as text; other memo types come back as raw bytes.
        if (f.type == 'M') {
            out.text = os::ToUtf8(out.text, codePage_);
            out.kind = Cell::kText;
        } else {
            out.kind = Cell::kBytes;
        }
        return;
    }
    if (table.IsBinary(f)) {
        switch (f.type) {
            case 'I':
                out.kind = Cell::kInteger;
                out.integer = view.I32LE(0);
                return;
            case 'Y': {
                // Currency: an integer count of ten-thousandths, shown exactly.
                const int64_t units = static_cast<int64_t>(view.U64LE(0));
                // Negating as unsigned keeps the most negative int64 representable. Units -12345
                // give "-1.2345", and units 50000 give "5.0000".
                const uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
                // 40 bytes hold a sign, up to 20 digits, a point, 4 digits and the terminator.
                char buf[40];
                std::snprintf(buf, sizeof buf, "%s%llu.%04llu", units < 0 ? "-" : "",
                              static_cast<unsigned long long>(magnitude / 10000),
                              static_cast<unsigned long long>(magnitude % 10000));
                out.kind = Cell::kDecimal;
                out.text = buf;
                return;
            }
            case 'B': {
                const double d = view.F64LE(0);
                if (!std::isfinite(d)) return;
                out.kind = Cell::kFloat;
                out.real = d;
                return;
            }
            case 'T': {
                const int32_t day = view.I32LE(0);
                const uint32_t ms = view.U32LE(4);
                // A day number of zero or below, milliseconds past the end of a day, or an
                // all-blank field give null.
                if (day <= 0 || ms >= kMsPerDay || Trimmed(stored).empty()) return;
                out.kind = Cell::kDateTime;
                out.integer = day;
                out.millis = ms;
                return;
            }
            // Other binary types fall through to the text-stored handling below.
            default: break;
        }
    }
    switch (f.type) {
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
            DecodeTextNumber(table, f, stored, out);
            return;
        case 'D':
            try {
                const int32_t day = table.DateGet(f.number);
                // A day of 0 or below, or any exception from DateGet, gives null.
                if (day > 0) {
                    out.kind = Cell::kDate;
                    out.integer = day;
                }
            } catch (const std::exception&) {
                // not a date: no value, as the tool shows it
            }
            return;
        case 'L': {
            // Only the first byte counts, and an empty field is treated as a blank.
            const char c = stored.empty() ? ' ' : stored[0];
            if (kTrueLetters.find(c) != std::string_view::npos || kFalseLetters.find(c) != std::string_view::npos) {
                out.kind = Cell::kBool;
                out.integer = kTrueLetters.find(c) != std::string_view::npos;
            }
            return;  // blank or '?': not yet known
        }
        default: {
            out.kind = Cell::kText;
            const std::string_view text = textutil::TrimRight(stored, textutil::IsBlank);
            bool ascii = true;
            for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            // ASCII is the same in every page and in UTF-8: most text needs no conversion.
            if (ascii) out.text.assign(text.data(), text.size());
            else out.text = os::ToUtf8(text, codePage_);
            return;
        }
    }
}

std::string FieldCodec::TableText(const std::string& utf8) const {
    std::string converted = os::FromUtf8(utf8, codePage_);
    // The page's conversion is lossless both ways: what comes back unchanged was held exactly.
    if (os::ToUtf8(converted, codePage_) != utf8)
        throw std::invalid_argument("the text \"" + utf8 + "\" holds a character code page " +
                                    std::to_string(codePage_) + " lacks (or is not UTF-8)");
    return converted;
}

void FieldCodec::Store(DVO_dBaseFld& table, const TdvFieldDesc& f, const Cell& value) const {
    const int32_t n = f.number;
    if (value.kind == Cell::kNull) {
        // When SetFieldNull returns true, nothing more is written; otherwise the field gets its
        // type's empty form.
        if (table.SetFieldNull(n, true)) return;
        if (table.IsMemoField(f)) table.MemoWrite(n, "", 0);
        else if (f.type == 'D') table.DatePut(n, 0);
        else if (table.IsBinary(f)) table.NumberPut(n, 0);  // a binary date-time of 0 is none
        else table.FieldPut(n, "");  // blanks: no number, no logical value, empty text
        return;
    }
    if (table.IsMemoField(f)) {
        // An 'M' memo stores text in the code page; other memo types store text's UTF-8 bytes, or
        // bytes, unchanged.
        if (value.kind == Cell::kText && f.type == 'M') {
            const std::string bytes = TableText(value.text);
            table.MemoWrite(n, bytes.data(), static_cast<int32_t>(bytes.size()));
        } else if (value.kind == Cell::kBytes || (value.kind == Cell::kText && f.type != 'M')) {
            table.MemoWrite(n, value.text.data(), static_cast<int32_t>(value.text.size()));
        } else {
            Refuse(f, "a memo takes str or bytes");
        }
        return;
    }
    const bool binary = table.IsBinary(f);
    if (binary && f.type == 'T') {
        if (value.kind != Cell::kDate && value.kind != Cell::kDateTime) Refuse(f, "a date-time takes datetime");
        // Milliseconds counted from kDateTimeEpoch: day epoch + 1 with 500 ms gives kMsPerDay +
        // 500, and a date alone gives midnight.
        const long double total = (static_cast<long double>(value.integer) - DVO_dBaseFld::kDateTimeEpoch) * kMsPerDay +
                                  (value.kind == Cell::kDateTime ? value.millis : 0);
        table.NumberPut(n, total);
        return;
    }
    switch (f.type) {
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B': {
            long double number = 0;
            // A bool becomes 0 or 1, and Decimal text is parsed with strtold.
            if (value.kind == Cell::kInteger || value.kind == Cell::kBool) number = value.integer;
            else if (value.kind == Cell::kFloat) number = value.real;
            else if (value.kind == Cell::kDecimal) number = std::strtold(value.text.c_str(), nullptr);
            else Refuse(f, "a number takes int, float or Decimal");
            // NaN and infinities are refused here; a value too wide for the field is left to
            // NumberPut.
            if (!std::isfinite(number)) Refuse(f, "a number must be finite");
            table.NumberPut(n, number);  // a value too wide for the field is the engine's error 1011
            return;
        }
        case 'D':
            if (value.kind != Cell::kDate && value.kind != Cell::kDateTime) Refuse(f, "a date takes datetime.date");
            // A datetime's milliseconds are dropped; only the day number is stored.
            table.DatePut(n, static_cast<int32_t>(value.integer));
            return;
        case 'L':
            if (value.kind != Cell::kBool) Refuse(f, "a logical takes bool");
            table.LogicPut(n, value.integer != 0);
            return;
        default: {
            if (value.kind != Cell::kText) Refuse(f, "text takes str");
            const std::string bytes = TableText(value.text);
            // The limit is in converted bytes: 12 bytes into a field of length 10 are refused.
            if (bytes.size() > static_cast<size_t>(f.length))
                Refuse(f, "the text is " + std::to_string(bytes.size()) + " characters, the field holds " +
                              std::to_string(f.length));
            table.FieldPut(n, bytes);
            return;
        }
    }
}
