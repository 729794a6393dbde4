/*
 * Converts between a table's stored field bytes and the JSON or text values the tool reads and
 * writes. FieldValue, NumberLiteral and LogicalValue turn the field bytes of the current record
 * buffer into JSON: numbers as exact decimal literals, dates as ISO text, memos as text or base64.
 * StoreValue and StoreText go the other way. They dispatch on the field type to the number, date,
 * logical and memo helpers, and they refuse with UsageError any value a field cannot hold rather
 * than cutting it. Numbers pass through DecimalNumber, so only B fields go through a binary
 * double, and ParseExactJson keeps fraction and exponent literals as text so their digits reach
 * the store as written. None of these functions reads or writes a record; they work on the buffer
 * of the record already current.
 */
#include "tools/ordane/field_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "engine/storage/byte_view.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/dbf_fields.h"
#include "engine/storage/errors.h"
#include "engine/storage/memo_file.h"
#include "engine/storage/os_services.h"
#include "engine/storage/trim_split.h"
#include "tools/ordane/command.h"
#include "tools/ordane/decimal_number.h"
#include "tools/ordane/error_text.h"
#include "tools/ordane/user_text.h"

using namespace velmora;

namespace ordane {
namespace {

// Field text pads with blanks only.
std::string TrimRight(std::string_view s) { return std::string(textutil::TrimRight(s, textutil::IsBlank)); }
std::string Trim(std::string_view s) { return std::string(textutil::Trim(s, textutil::IsBlank)); }

// Formats a Julian day as zero-padded YYYY-MM-DD through TdvDBFDate::DecodeJulian.
std::string IsoDate(int32_t day) {
    int y = 0, m = 0, d = 0;
    TdvDBFDate::DecodeJulian(day, &y, &m, &d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// The replace handler makes a string with invalid UTF-8 still dump into a message, instead of
// raising a second exception while reporting the first.
[[noreturn]] void BadValue(const TdvFieldDesc& f, const Json& value) {
    throw UsageError("field " + f.name + " cannot take the value " +
                     value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The same for text, shown as the JSON string it stands for.
[[noreturn]] void BadText(const TdvFieldDesc& f, std::string_view text) { BadValue(f, Json(std::string(text))); }


// A number from JSON (an integer, or the literal ParseExactJson keeps as text) or from text with '.' as point.
DecimalNumber NumberOf(const TdvFieldDesc& f, const Json& value) {
    std::optional<DecimalNumber> n;
    // An integer goes through its decimal text, so even a 19-digit value keeps every digit rather
    // than passing through a double.
    if (value.is_number_integer()) n = DecimalNumber::Parse(value.dump());
    else if (value.is_number_float()) n = DecimalNumber::OfDouble(value.get<double>());
    else if (value.is_string()) n = DecimalNumber::Parse(value.get<std::string>());
    if (!n) BadValue(f, value);
    return *n;
}

// Writes the low bytes of v, least significant first: v = 0x01020304 with bytes 4 puts 04 03 02 01
// at the field's offset.
void PutLittleEndian(DVO_dBaseFld& t, const TdvFieldDesc& f, uint64_t v, int bytes) {
    uint8_t* at = t.RecordBuffer() + f.offset;
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Stores a number digit for digit: text fields get its digits rounded to their decimals, binary I and Y their
// exact integer, B the double nearest to it. A number the field cannot hold is refused (bad() raises), never cut.
template <typename Bad>
void StoreDecimal(DVO_dBaseFld& t, const TdvFieldDesc& f, const DecimalNumber& n, Bad bad) {
    // Text fields get the text FieldText makes: 3.14159 in a field of length 6 with 2 decimals
    // becomes "  3.14"; nullopt, and so a refusal, when the whole part needs more room.
    if (!t.IsBinary(f)) {
        const std::optional<std::string> text = n.FieldText(f.length, f.decimals);
        if (!text) bad();
        t.FieldPut(f.number, *text);
        return;
    }
    switch (f.type) {
        case 'I': {
            const std::optional<int64_t> v = n.ScaledInteger(0);
            if (!v || n.HasFraction() || *v < INT32_MIN || *v > INT32_MAX) bad();
            return PutLittleEndian(t, f, static_cast<uint32_t>(static_cast<int32_t>(*v)), 4);
        }
        case 'Y': {
            // Y keeps four decimals as an integer scaled by 10^4: 1.23456 becomes 12346 after
            // rounding half away from zero, and its two's-complement bits are stored as 8 bytes.
            const std::optional<int64_t> v = n.ScaledInteger(4);
            if (!v) bad();
            return PutLittleEndian(t, f, static_cast<uint64_t>(*v), 8);
        }
        default: {
            // B parses the literal with strtod into the nearest double; a literal too large for a
            // double gives an infinity, which is refused.
            const double d = std::strtod(n.Literal().c_str(), nullptr);
            if (!std::isfinite(d)) bad();
            t.NumberPut(f.number, d);
        }
    }
}

void StoreNumber(DVO_dBaseFld& t, const TdvFieldDesc& f, const Json& value) {
    StoreDecimal(t, f, NumberOf(f, value), [&] { BadValue(f, value); });
}

// A text field's usual number (digits, a point, a sign) is written straight into the field; anything else is
// parsed in full.
void StoreNumberText(DVO_dBaseFld& t, const TdvFieldDesc& f, std::string_view text) {
    // A field of at most 64 bytes can use the stack buffer below; FitPlain writes exactly f.length
    // bytes, so the buffer always has room.
    constexpr int kDirect = 64;  // widest field written straight
    if (!t.IsBinary(f) && f.length > 0 && f.length <= kDirect) {
        char field[kDirect];
        switch (DecimalNumber::FitPlain(text, f.length, f.decimals, field)) {
            case DecimalNumber::PlainFit::kFitted:
                t.FieldPut(f.number, std::string_view(field, static_cast<size_t>(f.length)));
                return;
            // BadText never returns, so kTooWide does not fall into kNotPlain.
            case DecimalNumber::PlainFit::kTooWide: BadText(f, text);
            // Exponents and other text FitPlain does not take go through Parse below.
            case DecimalNumber::PlainFit::kNotPlain: break;
        }
    }
    // Text without a digit, such as "abc" or "-", is refused here.
    const std::optional<DecimalNumber> n = DecimalNumber::Parse(text);
    if (!n) BadText(f, text);
    StoreDecimal(t, f, *n, [&] { BadText(f, text); });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of digits known to be '0'-'9'.
int DigitsValue(std::string_view digits) {
    int v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return v;
}

// "YYYY-MM-DD" (or "yyyymmdd") as a Julian day; 0 for empty text. shown is the value as the input gave it.
int32_t DayOf(const TdvFieldDesc& f, std::string_view shown, std::string_view text) {
    int y = 0, m = 0, d = 0;
    if (text.empty()) return 0;
    // The two forms written digit for digit are read directly; the scan below takes them alike.
    const bool dashed = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                        std::all_of(text.begin(), text.begin() + 4, IsDigit) && IsDigit(text[5]) && IsDigit(text[6]) &&
                        IsDigit(text[8]) && IsDigit(text[9]);
    const bool compact = text.size() == 8 && std::all_of(text.begin(), text.end(), IsDigit);
    if (dashed || compact) {
        // step moves the month and the day past the dashes: "2024-01-05" and "20240105" both give
        // year 2024, month 1, day 5.
        const size_t step = dashed ? 1 : 0;
        y = DigitsValue(text.substr(0, 4));
        m = DigitsValue(text.substr(4 + step, 2));
        d = DigitsValue(text.substr(6 + 2 * step, 2));
    } else {
        char tail = 0;
        std::string s(text);
        // The trailing %c matches only when text follows the day, so a count of exactly 3 means
        // the whole text was taken; the pattern without dashes is tried only for eight characters.
        if (!(std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 ||
              (s.size() == 8 && std::sscanf(s.c_str(), "%4d%2d%2d%c", &y, &m, &d, &tail) == 3)))
            BadText(f, shown);
    }
    int32_t day = TdvDBFDate::EncodeJulian(y, m, d);
    // A day not above 0 from EncodeJulian is refused, quoting shown, the value as the input gave
    // it, not the trimmed or cut text.
    if (day <= 0) BadText(f, shown);
    return day;
}

}  // namespace

std::optional<bool> LogicalOf(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    // Only the integers 0 and 1 count as logicals; 2, or the float 1.0, gives nullopt.
    if (value.is_number_integer() && (value == 0 || value == 1)) return value == 1;
    if (!value.is_string()) return std::nullopt;
    return LogicalOfText(value.get_ref<const std::string&>());
}

std::optional<bool> LogicalOfText(std::string_view text) {
    // Blanks are trimmed and case is ignored, so " True " and "Y" are true; any other text,
    // including empty text, gives nullopt.
    const std::string s = os::LowerCase(Trim(text));
    if (s == "t" || s == "y" || s == "true" || s == "1") return true;
    if (s == "f" || s == "n" || s == "false" || s == "0") return false;
    return std::nullopt;
}

std::optional<int32_t> MemoBlockOf(DVO_dBaseFld& t, const TdvFieldDesc& f) {
    const TdvByteView view = t.FieldBytes(f);
    const std::string_view stored(reinterpret_cast<const char*>(view.Data()), static_cast<size_t>(f.length));
    // A binary block number is the field's first 4 bytes, little-endian; a field of all blanks is
    // block 0, no memo.
    if (t.IsBinary(f)) return stored.find_first_not_of(' ') == std::string_view::npos ? 0 : view.I32LE(0);
    const std::string_view digits = textutil::Trim(stored, textutil::IsBlank);
    int64_t block = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        block = block * 10 + (c - '0');
        // Blank-padded digits only: empty digits give 0, and any other character, or a value above
        // INT32_MAX, gives nullopt; the check inside the loop stops the int64 long before it could
        // overflow.
        if (block > INT32_MAX) return std::nullopt;
    }
    return static_cast<int32_t>(block);
}

std::optional<std::string> MemoShortfall(DVO_dBaseFld& t, const TdvFieldDesc& f, int32_t size, int32_t read) {
    const std::string where = "record " + std::to_string(t.CurrentRecord()) + ", field " + f.name + ": the memo";
    if (read < size)
        return where + " of " + std::to_string(size) + " bytes runs past the end of the memo file (" +
               std::to_string(read) + " bytes there)";
    // A dBase III memo without a password has no length: it ends at its 0x1A mark, which a file cut short lacks.
    DVobjMemo* memo = t.MemoFile(f.number);
    const std::optional<int32_t> block = MemoBlockOf(t, f);
    // The end-mark check needs a known block above 0, version 0x83 and no read password; block
    // times block size is widened to int64, and a memo that reaches the file's size is taken as
    // cut short.
    if (memo && block && *block > 0 && t.Version() == 0x83 && memo->readPassword.empty() &&
        static_cast<int64_t>(*block) * memo->BlockSize() + size >= memo->FileSize())
        return where + " runs to the end of the memo file without its end mark";
    return std::nullopt;
}

std::string MemoContents(DVO_dBaseFld& t, const TdvFieldDesc& f) {
    int32_t size = 0, read = 0;
    std::string bytes;
    try {
        size = t.MemoSize(f.number);
        // A negative size gives an empty buffer and no read; the buffer is sized before MemoRead
        // writes into it.
        bytes.assign(static_cast<size_t>(std::max(size, 0)), '\0');
        read = size > 0 ? t.MemoRead(f.number, bytes.data(), size) : 0;
    } catch (const EOrdaneError& e) {
        // The engine names the file; the user needs the record too.
        throw std::runtime_error("record " + std::to_string(t.CurrentRecord()) + ", field " + f.name + ": " +
                                 ErrorMessage(e));
    }
    if (const std::optional<std::string> shortfall = MemoShortfall(t, f, size, read))
        throw std::runtime_error(*shortfall);
    // MemoShortfall has already refused a read shorter than size, so this keeps exactly the bytes
    // read.
    bytes.resize(static_cast<size_t>(std::max(read, 0)));
    return bytes;
}

Json FieldValue(DVO_dBaseFld& t, const TdvFieldDesc& f, int codePage, bool raw) {
    const TdvByteView view = t.FieldBytes(f);
    const uint8_t* bytes = view.Data();
    // --raw shows each stored byte as two lowercase hex digits, so 'A' followed by a blank gives
    // "4120"; it comes before the null check, so a null field still shows its bytes.
    if (raw) {
        static const char* digits = "0123456789abcdef";
        std::string hex;
        for (int32_t i = 0; i < f.length; ++i) {
            hex += digits[bytes[i] >> 4];
            hex += digits[bytes[i] & 15];
        }
        return hex;
    }
    if (t.FieldIsNull(f.number)) return nullptr;  // its _NullFlags bit is set
    const std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(f.length));
    if (t.IsMemoField(f)) {
        std::string memo = MemoContents(t, f);
        // M memos are converted from the code page to UTF-8; the other memo types are written as
        // base64 of their bytes.
        if (f.type == 'M') return os::ToUtf8(memo, codePage);
        return Base64Encode(memo);
    }
    if (t.IsBinary(f)) {
        switch (t.BinaryLayout(f)) {
            case 'I': return view.I32LE(0);
            // Y stores an integer scaled by 10^4, so 123450 reads as 12.345; the double may lose
            // digits, which NumberLiteral keeps.
            case 'Y': return static_cast<double>(static_cast<int64_t>(view.U64LE(0))) / 10000.0;
            case 'B': {
                const double d = view.F64LE(0);
                return std::isfinite(d) ? Json(d) : Json(nullptr);
            }
            case 'T': {
                int32_t day = view.I32LE(0);
                uint32_t ms = view.U32LE(4);
                // A timestamp is null when its day is not above 0, when the field is all blanks,
                // or when the milliseconds reach a full day of 86400000.
                if (day <= 0 || text.find_first_not_of(' ') == std::string::npos || ms >= 86400000u) return nullptr;
                char buf[32];
                // The milliseconds split into clock parts: 3723004 gives 01:02:03.004.
                std::snprintf(buf, sizeof buf, "%sT%02u:%02u:%02u.%03u", IsoDate(day).c_str(), ms / 3600000u,
                              ms / 60000u % 60u, ms / 1000u % 60u, ms % 1000u);
                return buf;
            }
            default: break;
        }
    }
    switch (f.type) {
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B': {
            // Numbers go out as their exact literal parsed back into JSON; a field with no
            // readable number becomes null.
            const std::optional<std::string> literal = NumberLiteral(t, f);
            return literal ? Json::parse(*literal) : Json(nullptr);
        }
        case 'D': {
            try {
                int32_t day = t.DateGet(f.number);
                return day > 0 ? Json(IsoDate(day)) : Json(nullptr);
            } catch (const std::exception&) {
                return nullptr;
            }
        }
        case 'L': {
            const std::optional<bool> value = LogicalValue(t, f);
            return value ? Json(*value) : Json(nullptr);
        }
        // Character and any other fields: trailing blanks are dropped and the bytes are converted
        // from the code page to UTF-8.
        default: return os::ToUtf8(TrimRight(text), codePage);
    }
}

std::optional<std::string> NumberLiteral(DVO_dBaseFld& t, const TdvFieldDesc& f) {
    const TdvByteView view = t.FieldBytes(f);
    if (t.IsBinary(f)) {
        switch (f.type) {
            case 'I': return DecimalNumber::Scaled(view.I32LE(0), 0).Literal();
            case 'Y': return DecimalNumber::Scaled(static_cast<int64_t>(view.U64LE(0)), 4).Literal();
            case 'B': {
                const std::optional<DecimalNumber> n = DecimalNumber::OfDouble(view.F64LE(0));
                return n ? std::optional<std::string>(n->Literal()) : std::nullopt;
            }
            default: break;
        }
    }
    // Writers differ in the zeros they pad decimals with; the value is the same.
    const std::optional<DecimalNumber> n = DecimalNumber::Parse(
        std::string_view(reinterpret_cast<const char*>(view.Data()), static_cast<size_t>(f.length)));
    // The whole stored width is parsed, blanks included; trimming drops padding zeros, so "
    // 12.50" gives "12.5", and an all-blank field has no digit and gives nullopt.
    return n ? std::optional<std::string>(n->Literal(true)) : std::nullopt;
}

std::optional<bool> LogicalValue(DVO_dBaseFld& t, const TdvFieldDesc& f) {
    const TdvByteView view = t.FieldBytes(f);
    // Only the first byte decides; a zero-length field counts as a blank, and a blank or any byte
    // not listed gives nullopt.
    switch (f.length > 0 ? view.Data()[0] : ' ') {
        case 'T':
        case 't':
        case 'Y':
        case 'y': return true;
        case 'F':
        case 'f':
        case 'N':
        case 'n': return false;
        default: return std::nullopt;
    }
}

std::string CsvText(const Json& value) {
    // Null makes an empty cell and a string gives its bare text; any other value gives its JSON
    // text, so true gives true and 12.5 gives 12.5.
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

std::optional<std::string> MemoValue(const TdvFieldDesc& f, const Json& value, int codePage, long* replaced) {
    if (value.is_null()) return std::nullopt;
    if (!value.is_string()) BadValue(f, value);
    return MemoText(f, value.get_ref<const std::string&>(), codePage, replaced);
}

std::string MemoText(const TdvFieldDesc& f, std::string_view text, int codePage, long* replaced) {
    // M text is converted to the code page, with replacements counted in replaced; other memo
    // types take base64 and store its bytes.
    return f.type == 'M' ? TableText(text, codePage, replaced) : Base64Decode(text);
}

void StoreNull(DVO_dBaseFld& t, const TdvFieldDesc& f) {
    // A field with a null bit becomes null; any other is left without a value: blanks, as another program
    // leaves it, where BlankRecord put a zero.
    if (t.SetFieldNull(f.number, true)) return;
    // Text N and F fields are blanked; any other field without a null bit keeps what the buffer
    // holds.
    if ((f.type == 'N' || f.type == 'F') && !t.IsBinary(f)) t.FieldPut(f.number, "");
}

void StoreText(DVO_dBaseFld& t, const TdvFieldDesc& f, std::string_view text, int codePage, long* replaced) {
    // Empty text for a field that is not text is no value (CSV cannot tell it from null, and dump writes both
    // for a field without a value).
    const bool textField = f.type == 'C' || t.IsMemoField(f);
    // For a field that is not text, empty or all-blank text counts as null; C and memo fields
    // store it as given.
    if (!textField && textutil::Trim(text, textutil::IsBlank).empty()) return StoreNull(t, f);
    if (t.IsMemoField(f)) {
        const std::string bytes = MemoText(f, text, codePage, replaced);
        t.MemoWrite(f.number, bytes.data(), static_cast<int32_t>(bytes.size()));
        return;
    }
    if (t.BinaryLayout(f) == 'T') {
        // The date is the first 10 characters and the clock starts at index 11, after one
        // separator; the clock needs at least hours and minutes, so "2024-01-05T13:45" passes and
        // "2024-01-05T13" is refused.
        int32_t day = DayOf(f, text, text.substr(0, 10));
        int h = 0, m = 0, s = 0, ms = 0;
        if (text.size() > 10) {
            std::string clock(text.substr(11));
            if (std::sscanf(clock.c_str(), "%d:%d:%d.%d", &h, &m, &s, &ms) < 2) BadText(f, text);
        }
        // The day, shifted by a fixed offset, is scaled to milliseconds and the clock parts are
        // added, all in long double, before NumberPut stores the sum.
        long double total = (static_cast<long double>(day) - 1721425.0L) * 86400000.0L + h * 3600000.0L +
                            m * 60000.0L + s * 1000.0L + ms;
        t.NumberPut(f.number, total);
        return;
    }
    switch (f.type) {
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B': return StoreNumberText(t, f, text);
        case 'D': {
            // Blank text went to StoreNull above, so DayOf here either answers a day above 0 or
            // refuses.
            int32_t day = DayOf(f, text, textutil::Trim(text, textutil::IsBlank));
            if (day > 0) t.DatePut(f.number, day);
            return;
        }
        case 'L': {
            const std::optional<bool> logical = LogicalOfText(text);
            if (!logical) BadText(f, text);
            t.LogicPut(f.number, *logical);
            return;
        }
        default: {
            const std::string stored = TableText(text, codePage, replaced);
            // The text is converted to the code page first, and it is refused, not cut, when its
            // stored bytes exceed the field length.
            if (static_cast<int32_t>(stored.size()) > f.length) BadText(f, text);
            t.FieldPut(f.number, stored);
        }
    }
}

void StoreValue(DVO_dBaseFld& t, const TdvFieldDesc& f, const Json& value, int codePage, long* replaced) {
    if (value.is_string()) return StoreText(t, f, value.get_ref<const std::string&>(), codePage, replaced);
    if (value.is_null()) return StoreNull(t, f);
    // A number, a logical, an array or an object: the field types that take no text refuse them here.
    if (t.IsMemoField(f) || t.BinaryLayout(f) == 'T') BadValue(f, value);
    switch (f.type) {
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B': return StoreNumber(t, f, value);
        // A date comes only as text; BadValue never returns, so D does not fall into L.
        case 'D': BadValue(f, value);
        case 'L': {
            const std::optional<bool> logical = LogicalOf(value);
            if (!logical) BadValue(f, value);
            t.LogicPut(f.number, *logical);
            return;
        }
        default: {
            // A C field gets the JSON text of the value, so 42 gives "42" and [1,2] gives "[1,2]";
            // it is refused when longer than the field.
            const std::string stored = value.dump();
            if (static_cast<int32_t>(stored.size()) > f.length) BadValue(f, value);
            t.FieldPut(f.number, stored);
        }
    }
}

namespace {

// Builds the value of a JSON text as Json::parse does, except that a number with a fraction or an exponent is
// kept as the text of its literal, and the first key given twice in one object is noted.
class ExactJsonBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit ExactJsonBuilder(std::string* repeated) : repeated_(repeated) {}
    Json& Root() { return root_; }

    bool null() { return Put(nullptr); }
    bool boolean(bool v) { return Put(v); }
    bool number_integer(number_integer_t v) { return Put(v); }
    bool number_unsigned(number_unsigned_t v) { return Put(v); }
    // A float is kept as its literal text, so 0.1 stays the string "0.1" and its digits reach the
    // store as written.
    bool number_float(number_float_t, const string_t& literal) { return Put(literal); }
    bool string(string_t& v) { return Put(v); }
    bool binary(binary_t& v) { return Put(Json::binary(v)); }
    bool start_object(std::size_t) {
        // Put always answers true, so last_ is the new container; its pointer stays valid while it
        // is filled, because its parent gets nothing else until it is closed.
        open_.push_back(Put(Json::object()) ? last_ : nullptr);
        keys_.emplace_back();
        return true;
    }
    bool key(string_t& name) {
        // Each open container has its own key set; only the first repeated key is noted, and only
        // when repeated is not null.
        if (!keys_.back().insert(name).second && repeated_ && repeated_->empty()) *repeated_ = name;
        key_ = name;
        return true;
    }
    bool end_object() {
        open_.pop_back();
        keys_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        open_.push_back(Put(Json::array()) ? last_ : nullptr);
        keys_.emplace_back();
        return true;
    }
    // Arrays push a key set too, so closing an array pops both stacks just as closing an object
    // does.
    bool end_array() { return end_object(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        // On a syntax error the root becomes discarded, and answering false stops the parse.
        root_ = Json(Json::value_t::discarded);
        return false;
    }

private:
    // Adds v at the top level, under key_ in an open object, or at the end of an open array, and
    // keeps a pointer to it in last_.
    bool Put(Json v) {
        if (open_.empty()) {
            root_ = std::move(v);
            last_ = &root_;
        } else if (open_.back()->is_object()) {
            last_ = &((*open_.back())[key_] = std::move(v));
        } else {
            open_.back()->push_back(std::move(v));
            last_ = &open_.back()->back();
        }
        return true;
    }

    Json root_;
    std::vector<Json*> open_;                   // the objects and arrays being filled, innermost last
    std::vector<std::set<std::string>> keys_;   // the keys given so far in each
    std::string key_;                           // the key of the next value of an object
    Json* last_ = nullptr;                      // the value put last
    std::string* repeated_;
};

}  // namespace

// Answers a discarded value when the text is not JSON; *repeated gets the first key given twice
// only if it was empty before the call.
Json ParseExactJson(const std::string& text, std::string* repeated) {
    ExactJsonBuilder builder(repeated);
    if (!Json::sax_parse(text, &builder)) return Json(Json::value_t::discarded);
    return std::move(builder.Root());
}

std::string Base64Encode(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Each three bytes make four characters of six bits each, high bits first.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += alphabet[(v >> k) & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        // One or two left-over bytes are padded to four characters with '=': "Ma" gives "TWE=",
        // and "M" gives "TQ==".
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    std::string out;
    uint32_t v = 0;
    int bits = 0;
    for (char c : text) {
        int d;
        // A '=' or a line break is skipped wherever it stands; any other character outside the
        // alphabet is refused, quoting at most the first 20 characters of the text.
        if (c >= 'A' && c <= 'Z') d = c - 'A';
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
        else if (c >= '0' && c <= '9') d = c - '0' + 52;
        else if (c == '+') d = 62;
        else if (c == '/') d = 63;
        else if (c == '=' || c == '\n' || c == '\r') continue;
        else throw UsageError("not base64: " + std::string(text.substr(0, 20)));
        v = (v << 6) | static_cast<uint32_t>(d);
        bits += 6;
        // A byte comes out each time 8 bits have been collected, and fewer than 8 left at the end
        // are dropped: "TWE=" gives "Ma".
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace ordane
