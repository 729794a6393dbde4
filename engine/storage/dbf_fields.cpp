/*
 * Gives typed access to the fields of the table's current record buffer, on top of DVO_dBaseDBF.
 * Each getter and setter finds its field by number through Field or by name through Checked, sets
 * currentNumber_, then reads or writes the field's bytes. Most types hold blank-padded text; where
 * the width matches a binary layout, they hold little-endian integers, doubles or
 * day-and-millisecond pairs. Stores clear the field's null bit, mark it in fieldChanged_ and set
 * recordModified. Memo fields hold only a block number, and their contents go through the table's
 * memo file.
 */
#include "engine/storage/dbf_fields.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/storage/byte_view.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/errors.h"
#include "engine/storage/memo_file.h"
#include "engine/storage/number_text.h"
#include "engine/storage/os_services.h"
#include "engine/storage/record_buffer_scope.h"
#include "engine/storage/trim_split.h"
#include "framework/base/exception.h"
#include "framework/base/variant.h"

namespace velmora {

namespace {

// A one-character logical reads true when its letter is one of these; StringPut also takes these,
// or kFalseLetters, as the first letter of typed text.
constexpr std::string_view kTrueLetters = "TtYyJj";
constexpr std::string_view kFalseLetters = "FfNn";
// Names longer than this cannot match, so FieldNumber gives 0 without searching.
constexpr int32_t kMaxFieldName = 11;

// Atomic: every handler installs it as it opens, and tables may open on several threads at once.
std::atomic<TdvExpressionLinkFactory> gLinkFactory{nullptr};

// Stored field text is padded with blanks only; a tab in it is data.
std::string_view TrimRight(std::string_view s) { return textutil::TrimRight(s, textutil::IsBlank); }
std::string_view TrimLeft(std::string_view s) { return textutil::TrimLeft(s, textutil::IsBlank); }
std::string_view Trim(std::string_view s) { return textutil::Trim(s, textutil::IsBlank); }

// Whether the n bytes at at are all blanks, as a binary field some writers leave unset is.
bool AllBlanks(const TdvByteView& v, size_t at, size_t n) {
    const uint8_t* p = v.Bytes(at, n);
    for (size_t i = 0; i < n; ++i)
        if (p[i] != ' ') return false;
    return true;
}

// Case-blind equality by the locale's upper case, without building upper-cased copies.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (os::UpperChar(a[i]) != os::UpperChar(b[i])) return false;
    return true;
}

// Whether a memo block number in text form names a memo. Leading zeros do not count, so the zero-padded
// pointers some writers store ("0000000000") read as no memo.
bool TextNamesMemo(std::string_view text) {
    // Examples: "        12" and "0012" both name block 12, while "0000000000" and all blanks name
    // none.
    text = TrimLeft(text);
    while (!text.empty() && text.front() == '0') text.remove_prefix(1);
    return !text.empty() && static_cast<unsigned char>(text.front()) > '0';
}

// The marker is upper-case when the field names a memo and lower-case when it is empty.
std::string MemoMarker(char type, bool present) {
    switch (type) {
        case 'B': return present ? "--BINARY--" : "--binary--";
        case 'G': return present ? "-GENERAL--" : "-general--";
        default: return present ? "---MEMO---" : "---memo---";
    }
}

// A date typed into a field: storage or display form, "" for no date; -1 for text that is no date. Unlike a
// stored text, 8 digits that are no calendar date are refused rather than read as the platform's day 0, so
// that a mistyped date is not silently replaced.
int32_t TextToDay(std::string_view text) {
    const std::string_view t = TrimRight(text);
    const bool digits = std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Example: "19800231" passes the digit test but is no calendar date, so it gives -1 here
    // instead of the 2415019 StorageToJulian would return.
    if (t.size() == 8 && t != "00000000" && digits) {
        auto part = [&](size_t from, size_t n) {
            int v = 0;
            for (size_t k = from; k < from + n; ++k) v = v * 10 + (t[k] - '0');
            return v;
        };
        if (!TdvDBFDate::IsValidDate(part(0, 4), part(4, 2), part(6, 2))) return -1;
    }
    try {
        // Blanks give 0, no date; other text is read as a storage or display date, and a parse
        // failure becomes -1.
        return DBFDate().StorageToJulian(t);
    } catch (const EConvertError&) {
        return -1;
    }
}

}  // namespace

void SetExpressionLinkFactory(TdvExpressionLinkFactory factory) { gLinkFactory = factory; }
TdvExpressionLinkFactory ExpressionLinkFactory() { return gLinkFactory; }

DVO_dBaseFld::DVO_dBaseFld(const std::string& fileName, const std::string& password, bool readWrite, bool shared)
    : DVO_dBaseDBF(fileName, password, readWrite, shared) {
    // The table has tested the password of an encrypted table and checked every field against the record.
    if (TdvExpressionLinkFactory factory = ExpressionLinkFactory()) {
        // The link exists only when a factory is set and it returns one. It gets the table
        // functions listed here and one variable for each field number from 1 to FieldCount().
        link_ = factory(this);
        if (link_) {
            for (const char* function : {"RECNO", "DELETED", "BOF", "EOF", "TYPE", "LEN", "FIELDNO"})
                link_->AddTableFunction(function);
            for (int32_t i = 1; i <= FieldCount(); ++i) link_->AddFieldVariable(i);
        }
    }
    // fieldChanged_ has one entry per field number, with index 0 standing for the deletion byte; a
    // newly opened table starts with none marked.
    std::fill(fieldChanged_.begin(), fieldChanged_.end(), 0);
}

// The link refers to this table, so it goes first.
DVO_dBaseFld::~DVO_dBaseFld() { link_.reset(); }

void DVO_dBaseFld::GetRecord(int32_t n) {
    // Reading a record replaces the whole buffer, so no field of it counts as changed.
    DVO_dBaseDBF::GetRecord(n);
    std::fill(fieldChanged_.begin(), fieldChanged_.end(), 0);
}

// --- helpers ----------------------------------------------------------------------------------------------------

const TdvFieldDesc* DVO_dBaseFld::Field(int32_t n) const {
    // Field numbers start at 1. Zero and numbers past the last give nullptr, which the by-number
    // methods turn into 0, false or an empty result.
    if (n < 1 || n > FieldCount()) return nullptr;
    return &Fields()[static_cast<size_t>(n - 1)];
}

// A B field is a memo unless its width gives it a binary layout: B(10) is a memo, while B(8) is a
// double.
bool DVO_dBaseFld::IsMemoField(const TdvFieldDesc& f) const {
    // A 0x30 B field is a double, not a memo.
    return (f.type == 'M' || f.type == 'G' || f.type == 'B') && !(f.type == 'B' && IsBinary(f));
}

char DVO_dBaseFld::BinaryLayout(const TdvFieldDesc& f) const {
    // Writers put the binary types into tables of every version (dBase III tables with integers and
    // date-times among them), so the width tells: a B memo field is 10 characters wide, a B double 8.
    switch (f.type) {
        case 'I':
        case '+': return f.length == 4 ? 'I' : 0;
        case 'T':
        case '@': return f.length == 8 ? 'T' : 0;
        case 'Y': return f.length == 8 ? 'Y' : 0;
        case 'B': return f.length == 8 ? 'B' : 0;
        case 'M':
        case 'G': return Version() == 0x30 && f.length == 4 ? 'M' : 0;
        default: return 0;
    }
}

bool DVO_dBaseFld::IsBinary(const TdvFieldDesc& f) const { return BinaryLayout(f) != 0; }

// The view covers exactly the field's bytes in the record buffer, for little-endian reads.
TdvByteView DVO_dBaseFld::FieldBytes(const TdvFieldDesc& f) const {
    // The table checked every field against its record at opening, so no access inside the field fails.
    return TdvByteView(RecordBuffer() + f.offset, static_cast<size_t>(f.length),
                       {errcode::kBadHeader, subcode::kNone, OsName()});
}

std::string_view DVO_dBaseFld::RawText(const TdvFieldDesc& f) const {
    const char* p = reinterpret_cast<const char*>(RecordBuffer()) + f.offset;
    // The text stops at the first zero byte, so "AB" followed by zero bytes reads as "AB"; blanks
    // are kept.
    const void* nul = std::memchr(p, 0, static_cast<size_t>(f.length));
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : static_cast<size_t>(f.length);
    return std::string_view(p, n);
}

std::string DVO_dBaseFld::FieldInfo(const TdvFieldDesc& f, bool baseName) const {
    // Example: with baseName, "C:\data\orders.dbf" and field QTY give "orders->QTY"; without it,
    // the full Name() is kept.
    std::string table = Name();
    if (baseName) {
        const size_t slash = table.find_last_of("/\\");
        if (slash != std::string::npos) table.erase(0, slash + 1);
        const size_t dot = table.rfind('.');
        if (dot != std::string::npos) table.erase(dot);
    }
    return table + "->" + f.name;
}

void DVO_dBaseFld::StoreText(const TdvFieldDesc& f, std::string_view text) {
    uint8_t* field = RecordBuffer() + f.offset;
    const size_t length = static_cast<size_t>(f.length);
    // The whole field is blanked first, so shorter text leaves nothing of the old value; text
    // longer than the field is cut at the field's length.
    std::memset(field, ' ', length);
    const size_t n = std::min(text.size(), length);
    if (n > 0) {
        // C, D and L text is left-aligned and everything else right-aligned, so "12.5" in N(6) is
        // stored as "  12.5".
        const bool left = f.type == 'C' || f.type == 'D' || f.type == 'L';
        std::memcpy(field + (left ? 0 : length - n), text.data(), n);
    }
    // Any store makes the field non-null again and marks it changed; the record reaches the disk
    // only through PutRecord.
    if (f.nullBit >= 0) PutNullBit(f, false);
    fieldChanged_[static_cast<size_t>(f.number)] = 1;
    recordModified = true;
}

void DVO_dBaseFld::StoreBytes(const TdvFieldDesc& f, const void* bytes) {
    std::memcpy(RecordBuffer() + f.offset, bytes, static_cast<size_t>(f.length));
    if (f.nullBit >= 0) PutNullBit(f, false);
    fieldChanged_[static_cast<size_t>(f.number)] = 1;
    recordModified = true;
}

long double DVO_dBaseFld::DecodeBinary(const TdvFieldDesc& f) const {
    const TdvByteView v = FieldBytes(f);
    switch (BinaryLayout(f)) {
        // Blank bytes, as written by programs that leave binary fields unset, read as zero.
        case 'B': return AllBlanks(v, 0, 8) ? 0 : v.F64LE(0);
        case 'Y':
            // Currency is a signed count of ten-thousandths, so a stored 123456 reads as 12.3456.
            return AllBlanks(v, 0, 8) ? 0 : static_cast<long double>(static_cast<int64_t>(v.U64LE(0))) / 10000.0L;
        case 'T': {
            // Blank day bytes read as the platform's origin day. The result is milliseconds since
            // kDateTimeEpoch, with the time of day added.
            const int32_t day = AllBlanks(v, 0, 4) ? TdvDBFDate::kPlatformOrigin : v.I32LE(0);
            const int32_t ms = AllBlanks(v, 4, 4) ? 0 : v.I32LE(4);
            if (day == 0) return 0;  // zero bytes: no date-time
            return static_cast<long double>(int64_t{day} - kDateTimeEpoch) * kMsPerDay + ms;
        }
        // The I, M and G layouts hold a signed 32-bit integer.
        default: return AllBlanks(v, 0, 4) ? 0 : v.I32LE(0);
    }
}

const TdvFieldDesc& DVO_dBaseFld::Checked(std::string_view name, std::string_view acceptedTypes) {
    const TdvFieldDesc& f = FieldByName(name);
    // An empty type list accepts any field; otherwise a field of another type is reported, for
    // example DateGetN on a C field.
    if (!acceptedTypes.empty() && acceptedTypes.find(f.type) == std::string_view::npos)
        FoundError(errcode::kBadFieldType, subcode::kFieldType, std::string(name));
    currentNumber_ = f.number;
    return f;
}

// --- null values ------------------------------------------------------------------------------------------------

void DVO_dBaseFld::PutNullBit(const TdvFieldDesc& f, bool null) {
    const TdvFieldDesc* flags = NullFlagsField();
    if (!flags || f.nullBit < 0) return;
    // The flag is bit nullBit of the _NullFlags field: nullBit 10 is bit 2 (mask 0x04) of the
    // field's second byte.
    uint8_t& byte = RecordBuffer()[flags->offset + f.nullBit / 8];
    const uint8_t mask = static_cast<uint8_t>(1u << (f.nullBit % 8));
    byte = null ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    // The change is recorded against _NullFlags itself, as well as the record being marked
    // modified.
    fieldChanged_[static_cast<size_t>(flags->number)] = 1;
    recordModified = true;
}

bool DVO_dBaseFld::IsNullable(int32_t n) const {
    const TdvFieldDesc* f = Field(n);
    // A field is nullable only if it has a bit assigned and the table has a _NullFlags field.
    return f && f->nullBit >= 0 && HasNullFlags();
}

bool DVO_dBaseFld::SetFieldNull(int32_t n, bool null) {
    if (!IsNullable(n)) return false;
    const TdvFieldDesc& f = *Field(n);
    currentNumber_ = n;
    // Setting null first stores the blank or zero value that BlankRecord would give, then sets the
    // bit. Clearing null only clears the bit and leaves the value as it is.
    if (null) {
        // The blank form BlankRecord gives the field; the store clears the bit, which is set right after.
        std::memset(RecordBuffer() + f.offset, ' ', static_cast<size_t>(f.length));
        if (f.type == 'N' || f.type == 'F' || IsBinary(f)) StoreNumber(f, 0, false);
    }
    PutNullBit(f, null);
    fieldChanged_[static_cast<size_t>(f.number)] = 1;
    return true;
}

// --- lookup and descriptors -------------------------------------------------------------------------------------

int32_t DVO_dBaseFld::FieldNumber(std::string_view name) const {
    // Trailing blanks are dropped and the comparison ignores case, so "qty  " finds QTY.
    name = TrimRight(name);
    if (name.empty() || name.size() > static_cast<size_t>(kMaxFieldName)) return 0;
    for (const TdvFieldDesc& f : Fields())
        if (SameName(f.name, name)) return f.number;
    return 0;
}

const TdvFieldDesc& DVO_dBaseFld::FieldByName(std::string_view name) {
    const int32_t n = FieldNumber(name);
    // An unknown name is reported together with the table's name, as in "C:\data\orders.dbf->QTX".
    if (n == 0) FoundError(errcode::kBadFieldName, subcode::kFieldLookup, Name() + "->" + std::string(name));
    currentNumber_ = n;
    return *Field(n);
}

int32_t DVO_dBaseFld::FieldDecimals(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    // C fields always report 0 decimals.
    return f && f->type != 'C' ? f->decimals : 0;
}
int32_t DVO_dBaseFld::FieldLength(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    return f ? f->length : 0;
}
int32_t DVO_dBaseFld::FieldOffset(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    return f ? f->offset : 0;
}
std::string DVO_dBaseFld::FieldName(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    return f ? f->name : std::string();
}
char DVO_dBaseFld::FieldType(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    return f ? f->type : '\0';
}

int32_t DVO_dBaseFld::UserFunctionHook(std::string_view, std::string_view, uint8_t*, char*, uint8_t*) { return -1; }

// --- raw text ---------------------------------------------------------------------------------------------------

std::string DVO_dBaseFld::FieldGetN(std::string_view name) { return FieldGet(Checked(name, "").number); }
std::string DVO_dBaseFld::FieldGet(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    if (!f) return {};
    currentNumber_ = n;
    // The raw text is returned neither trimmed nor checked against the field's type.
    return std::string(RawText(*f));
}

bool DVO_dBaseFld::FieldPutN(std::string_view name, std::string_view text) {
    return FieldPut(Checked(name, "").number, text);
}
bool DVO_dBaseFld::FieldPut(int32_t n, std::string_view text) {
    const TdvFieldDesc* f = Field(n);
    if (!f) return false;
    currentNumber_ = n;
    // There is no type check: the text goes as it stands into a field of any type.
    StoreText(*f, text);
    return true;
}

// --- numbers ----------------------------------------------------------------------------------------------------

long double DVO_dBaseFld::NumberGetN(std::string_view name) { return NumberGet(Checked(name, "NFBGIMTY+@").number); }

long double DVO_dBaseFld::NumberGet(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    if (!f) return 0;
    currentNumber_ = n;
    // Binary layouts are decoded from their bytes; other fields are parsed as text with '.' as the
    // decimal point.
    if (IsBinary(*f)) return DecodeBinary(*f);
    const std::string_view text = TrimRight(RawText(*f));
    // An all-blank numeric field reads as 0.
    if (text.empty()) return 0;
    long double value = 0;
    // Text that does not parse as a number is reported, naming the table and field.
    if (!numtext::Parse(text, '.', &value))
        FoundError(errcode::kBadFieldType, subcode::kNone,
                   "Invalid number in field " + FieldInfo(*f, true) + " (" + std::string(text) + ")");
    return value;
}

bool DVO_dBaseFld::NumberPutN(std::string_view name, long double value) {
    return NumberPut(Checked(name, "NFBGIMTY+@").number, value);
}

bool DVO_dBaseFld::NumberPut(int32_t n, long double value) {
    const TdvFieldDesc* f = Field(n);
    if (!f) return false;
    currentNumber_ = n;
    // This path reports failures, unlike BlankRecord and SetFieldNull, which pass report = false.
    return StoreNumber(*f, value, true);
}

bool DVO_dBaseFld::StoreNumber(const TdvFieldDesc& f, long double value, bool report) {
    // Numbers go into B, F, G, M and N fields of any version, into any binary layout, and into I,
    // T and Y fields of 0x30 tables.
    const bool accepted = std::string_view("BFGMN").find(f.type) != std::string_view::npos ||
                          IsBinary(f) ||
                          (Version() == 0x30 && std::string_view("ITY").find(f.type) != std::string_view::npos);
    if (!accepted) {
        // With report off, a refused type or a value that is too large gives false and leaves the
        // field untouched.
        if (!report) return false;
        FoundError(errcode::kBadFieldType, subcode::kFieldType, std::string());
    }
    auto tooLarge = [&](const std::string& shown) {
        if (report) FoundError(errcode::kNumberTooLarge, subcode::kNumberAssign, f.name + " - " + shown);
        return false;
    };

    if (IsBinary(f)) {
        uint8_t bytes[8] = {};
        TdvWriteView out(bytes, static_cast<size_t>(f.length), {errcode::kBadHeader, subcode::kNone, OsName()});
        switch (BinaryLayout(f)) {
            case 'B': {
                // Only finite values beyond the double range are refused; infinities and NaN are
                // stored as they come.
                if (std::isfinite(value) && std::fabs(value) > static_cast<long double>(DBL_MAX))
                    return tooLarge(numtext::FormatFixed(value, 0));
                out.PutF64LE(0, static_cast<double>(value));
                break;
            }
            case 'Y': {
                // One signed 64-bit count of ten-thousandths, as every other program holds currency.
                const long double scaled = std::round(value * 10000.0L);
                if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L))
                    return tooLarge(numtext::FormatFixed(value, 4));
                out.PutU64LE(0, static_cast<uint64_t>(static_cast<int64_t>(scaled)));
                break;
            }
            case 'T': {
                // Zero is "no date-time" (zero bytes); other values split into a day and the milliseconds of
                // that day, rounded down so that the time of day is never negative.
                if (value == 0) break;
                // Example: -1 ms gives days = -1, which is the day before the epoch, with ms =
                // kMsPerDay - 1, the last millisecond of that day.
                const long double days = std::floor(value / kMsPerDay);
                const long double day = days + kDateTimeEpoch;
                // The day must be a positive 32-bit Julian day.
                if (!(day >= 1 && day <= 2147483647.0L)) return tooLarge(numtext::FormatFixed(value, 0));
                const long double ms = std::trunc(value - days * kMsPerDay);
                const int32_t msOfDay = static_cast<int32_t>(std::clamp(ms, 0.0L, 86399999.0L));
                out.PutI32LE(0, static_cast<int32_t>(day));
                out.PutI32LE(4, msOfDay);
                break;
            }
            default: {  // I, M, G
                // The value is truncated toward zero, so 3.9 stores 3 and -3.9 stores -3.
                const long double t = std::trunc(value);
                if (!(t >= -2147483648.0L && t <= 2147483647.0L)) return tooLarge(numtext::FormatFixed(value, 0));
                out.PutI32LE(0, static_cast<int32_t>(t));
                break;
            }
        }
        // Every binary store ends here, which marks the field changed just as a text store does.
        StoreBytes(f, bytes);
        return true;
    }

    const std::string text = numtext::FormatFixed(value, f.decimals);
    // Text that does not fit is refused rather than cut: 123.5 needs the five characters "123.5",
    // too many for N(4,1).
    if (!std::isfinite(value) || text.size() > static_cast<size_t>(f.length)) return tooLarge(text);
    StoreText(f, text);
    return true;
}

// --- dates ------------------------------------------------------------------------------------------------------

int32_t DVO_dBaseFld::DateGetN(std::string_view name) { return DateGet(Checked(name, "D").number); }

int32_t DVO_dBaseFld::DateGet(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    if (!f) return 0;
    currentNumber_ = n;
    if (BinaryLayout(*f) == 'T') {
        const TdvByteView v = FieldBytes(*f);
        // A date-time field gives its day part; blank bytes give the platform's origin day, and
        // negative days give 0.
        return AllBlanks(v, 0, 4) ? TdvDBFDate::kPlatformOrigin : std::max(0, v.I32LE(0));
    }
    const std::string_view text = RawText(*f);
    int32_t day = 0;
    try {
        // The stored text goes through StorageToJulian, so 8 blanks give 0 and an impossible
        // "yyyymmdd" gives 2415019.
        day = DBFDate().StorageToJulian(text);
    } catch (const EConvertError&) {
        FoundError(errcode::kBadFieldType, subcode::kNone,
                   "Invalid date in field " + FieldInfo(*f, true) + " (" + std::string(text) + ")");
    }
    return day;
}

bool DVO_dBaseFld::DatePutN(std::string_view name, int32_t day) { return DatePut(Checked(name, "D").number, day); }

bool DVO_dBaseFld::DatePut(int32_t n, int32_t day) {
    const TdvFieldDesc* f = Field(n);
    if (!f) return false;
    currentNumber_ = n;
    // -1 is what TextToDay returns for text that is no date, so StringPut's bad dates are reported
    // here, before the type test.
    if (day == -1) FoundError(errcode::kBadFieldType, subcode::kDateAssign, std::string());
    // A field of another type gives false without a report.
    if (f->type != 'D') return false;
    // A day without a storage form would be stored as blanks, silently losing the date: refuse it as -1 is.
    if (day > 0 && (day < TdvDBFDate::kFirstDay || day > TdvDBFDate::kLastDay))
        FoundError(errcode::kBadFieldType, subcode::kDateAssign, std::string());
    char storage[8];
    // Day 0 or less is stored as 8 blanks, meaning no date.
    DBFDate().JulianToStorage(day, storage);
    StoreText(*f, std::string_view(storage, 8));
    return true;
}

// --- logicals ---------------------------------------------------------------------------------------------------

bool DVO_dBaseFld::LogicGetN(std::string_view name) { return LogicGet(Checked(name, "L").number); }

bool DVO_dBaseFld::LogicGet(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    if (!f) return false;
    currentNumber_ = n;
    const std::string_view text = RawText(*f);
    // Only the letters in kTrueLetters read true; F, N, a blank or "?" read false.
    return !text.empty() && kTrueLetters.find(text) != std::string_view::npos;
}

bool DVO_dBaseFld::LogicPutN(std::string_view name, bool value) { return LogicPut(Checked(name, "L").number, value); }

bool DVO_dBaseFld::LogicPut(int32_t n, bool value) {
    const TdvFieldDesc* f = Field(n);
    if (!f) return false;
    currentNumber_ = n;
    if (f->type != 'L') FoundError(errcode::kBadFieldType, subcode::kFieldType, std::string());
    // The value is always stored as "T" or "F", left-aligned.
    StoreText(*f, value ? "T" : "F");
    return true;
}

// --- display text -----------------------------------------------------------------------------------------------

std::string DVO_dBaseFld::StringGetN(std::string_view name) { return StringGet(Checked(name, "").number); }

std::string DVO_dBaseFld::StringGet(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    if (!f) return {};
    currentNumber_ = n;
    if (IsBinary(*f)) {
        const long double value = DecodeBinary(*f);
        // Integers show as plain digits and currency with four decimals. Date-times show as a
        // display date plus the time; every other binary layout shows a memo marker.
        switch (BinaryLayout(*f)) {
            case 'I': return numtext::FormatFixed(value, 0);
            case 'Y': return numtext::FormatFixed(value, 4);
            case 'T': {
                const TdvByteView v = FieldBytes(*f);
                const int32_t day = DateGet(n);
                if (day <= 0) return {};
                std::string shown(TrimRight(DBFDate().JulianToDisplay(day)));
                const int32_t ms = AllBlanks(v, 4, 4) ? 0 : v.I32LE(4);
                if (ms >= 0 && ms < kMsPerDay) {
                    char time[16];
                    const int32_t s = ms / 1000;
                    // Example: 45296000 ms is second 45296, shown as " 12:34:56"; a count outside
                    // one day leaves only the date.
                    std::snprintf(time, sizeof time, " %02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
                    shown += time;
                }
                return shown;
            }
            // A decoded value above 0.1, meaning block 1 or higher, gives the upper-case marker.
            default: return MemoMarker(f->type, value > 0.1L);  // B, M, G
        }
    }
    const std::string_view text = TrimRight(RawText(*f));
    switch (f->type) {
        case 'D': return std::string(TrimRight(DBFDate().JulianToDisplay(DateGet(n))));
        case 'N':
        case 'F': {
            const std::string_view number = TrimLeft(text);
            // An all-blank number shows as zero, formatted with the field's decimals.
            return number.empty() ? numtext::FormatFixed(0, f->decimals) : std::string(number);
        }
        case 'L': return !text.empty() && kTrueLetters.find(text) != std::string_view::npos ? "T" : "F";
        case 'M':
        case 'B':
        // Text memo fields show the marker from the block number's text, without opening the memo
        // file.
        case 'G': return MemoMarker(f->type, TextNamesMemo(text));
        default: return std::string(text);
    }
}

bool DVO_dBaseFld::StringPutN(std::string_view name, std::string_view text) {
    return StringPut(Checked(name, "").number, text);
}

bool DVO_dBaseFld::StringPut(int32_t n, std::string_view text) {
    const TdvFieldDesc* f = Field(n);
    if (!f) return false;
    currentNumber_ = n;

    // Text into a number field goes through NumberPut; for 0x30 binary fields that keeps the bytes sound.
    auto putNumber = [&](std::string_view t) {
        // The text is trimmed and cut to 32 characters before parsing; blank text stores 0.
        t = TrimRight(t);
        if (t.size() > 32) t = t.substr(0, 32);
        long double value = 0;
        if (!t.empty() && !numtext::Parse(t, '.', &value))
            FoundError(errcode::kBadFieldType, subcode::kNumberAssign, std::string());
        // The value goes through NumberPut, so its type checks and size limits apply.
        return NumberPut(n, value);
    };

    if (IsBinary(*f)) {
        if (BinaryLayout(*f) != 'T') return putNumber(text);
        // A date-time: a date in storage or display form, optionally followed by hh:mm[:ss].
        std::string_view t = Trim(text);
        if (t.empty()) return NumberPut(n, 0);
        int64_t ms = 0;
        const size_t blank = t.rfind(' ');
        // A time is taken only from after the last blank, and only when that part holds a colon:
        // "19800101 12:34" gives 45240000 ms and the date "19800101".
        if (blank != std::string_view::npos && t.find(':', blank) != std::string_view::npos) {
            int parts[3] = {0, 0, 0}, count = 0;
            bool ok = true;
            for (size_t i = blank + 1; i < t.size() && ok; ++i) {
                // At most three parts, each below 100, are read; hours above 23, or minutes or
                // seconds above 59, are refused.
                if (t[i] == ':') ok = ++count < 3;
                else if (t[i] >= '0' && t[i] <= '9') ok = (parts[count] = parts[count] * 10 + (t[i] - '0')) < 100;
                else ok = false;
            }
            if (!ok || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
                FoundError(errcode::kBadFieldType, subcode::kDateAssign, std::string());
            ms = (parts[0] * 3600 + parts[1] * 60 + parts[2]) * 1000LL;
            t = TrimRight(t.substr(0, blank));
        }
        const int32_t day = TextToDay(t);
        // A missing date, or text that is no date, is reported.
        if (day <= 0) FoundError(errcode::kBadFieldType, subcode::kDateAssign, std::string());
        return NumberPut(n, static_cast<long double>(int64_t{day} - kDateTimeEpoch) * kMsPerDay + ms);
    }

    switch (f->type) {
        // The date text goes through TextToDay, and the -1 it gives for bad text makes DatePut
        // report it.
        case 'D': return DatePut(n, TextToDay(text));
        case 'L': {
            // Only the first character counts: "Yes" is true, "0" false, "7" true and empty text
            // false; any other character is reported.
            const char c = text.empty() ? 'F' : text.front();
            bool value = false;
            if (kTrueLetters.find(c) != std::string_view::npos) value = true;
            else if (kFalseLetters.find(c) != std::string_view::npos) value = false;
            else if (c >= '0' && c <= '9') value = c != '0';
            else FoundError(errcode::kBadFieldType, subcode::kLogicAssign, f->name);
            return LogicPut(n, value);
        }
        // Only N fields parse the text as a number; F fields and the other types get the text as
        // it stands through StoreText.
        case 'N': return putNumber(text);
        default: StoreText(*f, text); return true;
    }
}

// --- the record as a whole --------------------------------------------------------------------------------------

bool DVO_dBaseFld::BlankRecord() {
    // The whole record, deletion byte included, becomes blanks; numeric and binary fields then get
    // a zero from StoreNumber with reporting off.
    std::memset(RecordBuffer(), ' ', static_cast<size_t>(RecordLength()));
    for (const TdvFieldDesc& f : Fields()) {
        // A zero too wide for its field (N(3,2) cannot hold 0.00) leaves the blanks rather than failing.
        if (f.type == 'N' || f.type == 'F' || IsBinary(f)) StoreNumber(f, 0, false);
    }
    // No field null: blanks in _NullFlags would read as bits set.
    if (const TdvFieldDesc* flags = NullFlagsField())
        std::memset(RecordBuffer() + flags->offset, 0, static_cast<size_t>(flags->length));
    // Every entry is marked changed, index 0 included, because the whole record has been reset.
    std::fill(fieldChanged_.begin(), fieldChanged_.end(), 1);
    // The result is whatever the table's kBlank event returns.
    return TableEvent(tblevent::kBlank, 0);
}

void DVO_dBaseFld::DeleteRecord() {
    // With no record current, rewriting "record 0" would append a stray record instead.
    if (CurrentRecord() < 1) ReportError(errcode::kBeyondEof, subcode::kRecordRead, OsName());
    // An already deleted record is not written again.
    if (RecordBuffer()[0] == '*') return;
    RecordBuffer()[0] = '*';
    fieldChanged_[0] = 1;
    // Unlike field stores, the record is written straight away.
    PutRecord(CurrentRecord());
}

void DVO_dBaseFld::UndeleteRecord() {
    if (CurrentRecord() < 1) ReportError(errcode::kBeyondEof, subcode::kRecordRead, OsName());
    // The record is always rewritten, even when it was not deleted.
    RecordBuffer()[0] = ' ';
    fieldChanged_[0] = 1;
    PutRecord(CurrentRecord());
}

void DVO_dBaseFld::PutFieldsFromValues(uint8_t* buffer, std::string_view names, const Variant& values) {
    if (!buffer) throw ERangeError("PutFieldsFromValues: no record buffer");
    std::vector<std::string_view> list;
    for (size_t start = 0;;) {
        // Names are split at ';' and trimmed, so "NAME; QTY" gives NAME and QTY; an empty part
        // stays in the list.
        const size_t semicolon = names.find(';', start);
        list.push_back(Trim(names.substr(start, semicolon == std::string_view::npos ? std::string_view::npos
                                                                                     : semicolon - start)));
        if (semicolon == std::string_view::npos) break;
        start = semicolon + 1;
    }
    // Refused before the buffer is touched: a short array would leave names without values.
    if (values.IsArray() && values.Count() < list.size())
        throw ERangeError("PutFieldsFromValues: " + std::to_string(list.size()) + " names but " +
                          std::to_string(values.Count()) + " values");

    // Borrow the caller's buffer for the assignment and put the previous one back on every path.
    TdvRecordBufferScope onBuffer(*this, buffer);
    // The borrowed buffer is blanked first, so fields not named end up blank or zero.
    BlankRecord();
    // An array gives values by position, with any extra values unused; a single value goes to the
    // first name only. Null values store empty text.
    const size_t count = values.IsArray() ? list.size() : 1;
    for (size_t i = 0; i < count; ++i) {
        const Variant& value = values.IsArray() ? values[i] : values;
        StringPutN(list[i], value.IsNull() ? std::string() : value.AsString());
    }
}

// --- memo fields ------------------------------------------------------------------------------------------------

DVobjMemo* DVO_dBaseFld::MemoFile(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    if (!f || !IsMemoField(*f)) return nullptr;
    // Non-memo fields give nullptr; a memo field gets whatever OpenMemo returns.
    return OpenMemo();
}

int32_t DVO_dBaseFld::MemoBlock(const TdvFieldDesc& f) {
    if (IsBinary(f)) {
        const TdvByteView v = FieldBytes(f);
        const int32_t block = AllBlanks(v, 0, 4) ? 0 : v.I32LE(0);
        if (block < 0) FoundError(errcode::kMemoFormat, subcode::kMemoFormat, FieldInfo(f, false));
        return block;
    }
    // A text block number is digits between blanks: "        12" gives 12 and all blanks give 0.
    // Any other character, or a value past INT32_MAX, is reported.
    const std::string_view text = Trim(RawText(f));
    int64_t block = 0;
    for (char c : text) {
        if (c < '0' || c > '9') FoundError(errcode::kMemoFormat, subcode::kMemoFormat, FieldInfo(f, false));
        block = block * 10 + (c - '0');
        if (block > INT32_MAX) FoundError(errcode::kMemoFormat, subcode::kMemoFormat, FieldInfo(f, false));
    }
    return static_cast<int32_t>(block);
}

DVobjMemo* DVO_dBaseFld::RequireMemo(const TdvFieldDesc& f) {
    DVobjMemo* memo = OpenMemo();
    // A memo field in a table whose version has no memo file (an M field in a 0x03 table).
    if (!memo) FoundError(errcode::kBadFieldType, subcode::kMemoOpen, FieldInfo(f, false));
    return memo;
}

int32_t DVO_dBaseFld::MemoSize(int32_t n) {
    const TdvFieldDesc* f = Field(n);
    if (!f || !IsMemoField(*f)) return 0;
    currentNumber_ = n;
    const int32_t block = MemoBlock(*f);
    // Block 0 means no memo, so the size is 0 without touching the memo file.
    if (block == 0) return 0;
    return RequireMemo(*f)->MemoSize(block);
}

int32_t DVO_dBaseFld::MemoRead(int32_t n, void* buffer, int32_t size) {
    const TdvFieldDesc* f = Field(n);
    if (!f || !IsMemoField(*f) || !buffer || size <= 0) return 0;
    currentNumber_ = n;
    const int32_t block = MemoBlock(*f);
    if (block == 0) {
        // For no memo, buffer[0] is set to 0 so that the caller sees empty zero-terminated text.
        static_cast<uint8_t*>(buffer)[0] = 0;
        return 0;
    }
    int32_t got = size;
    RequireMemo(*f)->MemoRead(buffer, block, got);
    // The count from the memo file is clamped to 0..size.
    return std::clamp(got, 0, size);
}

bool DVO_dBaseFld::MemoWrite(int32_t n, const void* buffer, int32_t size) {
    const TdvFieldDesc* f = Field(n);
    if (!f || !IsMemoField(*f) || size < 0 || (!buffer && size > 0))
        return false;
    currentNumber_ = n;
    DVobjMemo* memo = RequireMemo(*f);
    int32_t block = MemoBlock(*f);
    // The field's current block number goes to the memo file with the data, and the block number
    // it returns is stored back in the field.
    const int32_t written = memo->MemoWrite(buffer, block, size);
    // A write that did not happen (a refused memo lock) keeps the field's old block number.
    if (size > 0 && written == 0) return false;
    // A size of 0 stores block 0, so the field then reads as having no memo.
    return StoreNumber(*f, size == 0 ? 0 : written, true);
}

}  // namespace velmora
