/*
 * Binds an open dBase table into expressions through one link per table. The link resolves field
 * variables, seven fixed table functions and, by name, the functions the table's hook supplies.
 * StartExpressionEngine installs MakeTableLink as the storage factory, so each table opened
 * afterwards gets a TdvDBFExpUserLink, which the seam's AddTableFunction and AddFieldVariable
 * fill. Field variables read the current record through the table on each call, so their values
 * and the views that StoredText and StoredDateText hand out follow the record buffer. A function
 * the hook knows is created on first use in UnknownFunction and stays in the link, with its own
 * value buffer.
 */
#include "engine/expr/table_bindings.h"

#include <algorithm>
#include <cstring>

#include "engine/expr/exp_functions.h"
#include "engine/expr/exp_nodes.h"
#include "engine/storage/dbf_fields.h"
#include "engine/storage/errors.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/os_services.h"

namespace velmora {

namespace {

// The field's bytes in the record buffer up to the first zero byte, without a copy.
std::string_view RawFieldText(const DVO_dBaseFld& table, const TdvFieldDesc& f) {
    // The view points into the record buffer and is valid only until the record changes. A field
    // with no zero byte gives all f.length bytes, while a 10-byte field holding "AB" and then a
    // zero gives "AB".
    const char* p = reinterpret_cast<const char*>(table.RecordBuffer()) + f.offset;
    const void* nul = std::memchr(p, 0, static_cast<size_t>(f.length));
    return std::string_view(p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p)
                                   : static_cast<size_t>(f.length));
}

// StartExpressionEngine installs this as the factory that storage calls for each table it opens;
// the table owns what it returns.
std::unique_ptr<TdvExpressionLink> MakeTableLink(DVO_dBaseFld* table) {
    return std::make_unique<TdvDBFExpUserLink>(table);
}

// The Julian day, with the time of day as its fraction, of a date-time's millisecond count (0: none).
double DateTimeDay(double ms) {
    // A stored count of zero means no date-time, so it stays 0 instead of becoming the epoch day.
    // Any other count adds its whole days to the epoch, and the remainder becomes the fraction:
    // half a day's milliseconds gives the epoch plus 0.5.
    if (ms == 0) return 0;
    return ms / static_cast<double>(DVO_dBaseFld::kMsPerDay) + DVO_dBaseFld::kDateTimeEpoch;
}
}  // namespace

void StartExpressionEngine() {
    // The library is built first, so it already exists when a table's link is consulted after it.
    LibraryFunctions();
    SetExpressionLinkFactory(&MakeTableLink);
}

TdvDBFExpUserLink* TableUserLink(const DVO_dBaseFld& table) {
    // This is nullptr both when the table has no link and when its link is another kind of
    // TdvExpressionLink.
    return dynamic_cast<TdvDBFExpUserLink*>(table.ExpressionLink());
}

// --- the link ---------------------------------------------------------------------------------------------------

TdvDBFExpUserLink::TdvDBFExpUserLink(DVO_dBaseFld* table)
    : table_(table), generic_(std::make_unique<TdvlDBFGeneric>(table, "genericfunction")) {}

TdvDBFExpUserLink::~TdvDBFExpUserLink() = default;

int TdvDBFExpUserLink::CodePage() const { return table_->CodePage(); }

bool TdvDBFExpUserLink::IsOwnAlias(std::string_view upperAlias) const {
    // FIELD names the link's own table before any file name is examined.
    if (TdvExpUserLink::IsOwnAlias(upperAlias)) return true;
    std::string_view base = table_->Name();
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string_view::npos) base = base.substr(0, dot);
    // Both slash kinds count as folder separators. For example, "data\Sales.dbf" gives "Sales",
    // which matches "SALES" once upper-cased. A name that is only an extension leaves an empty
    // base, and an empty base matches nothing.
    return !base.empty() && os::UpperCase(std::string(base)) == upperAlias;
}

TdvUserDefFunction* TdvDBFExpUserLink::UnknownFunction(std::string_view name) {
    // generic_ only asks the hook whether the name exists; a name the hook does not offer raises
    // 65178.
    if (!generic_->Exists(name)) RaiseExpression(resmsg::kNoFunction, {name});
    // The new function gets the upper-cased name and stays in the link, so a later FindFunction of
    // that name finds it without asking the hook again.
    auto function = std::make_unique<TdvlDBFGeneric>(table_, os::UpperCase(name));
    TdvUserDefFunction* added = function.get();
    AddFunction(std::move(function));
    return added;
}

void TdvDBFExpUserLink::AddTableFunction(const std::string& name) {
    std::unique_ptr<TdvUserDefFunction> function;
    // Names are matched exactly, so they must arrive upper-cased; any other name raises 65178.
    if (name == "RECNO") function = std::make_unique<TdvlDBFRecNo>(table_);
    else if (name == "DELETED") function = std::make_unique<TdvlDBFDeleted>(table_);
    else if (name == "BOF") function = std::make_unique<TdvlDBFBof>(table_);
    else if (name == "EOF") function = std::make_unique<TdvlDBFEof>(table_);
    else if (name == "TYPE") function = std::make_unique<TdvlDBFType>(table_);
    else if (name == "LEN") function = std::make_unique<TdvlDBFLen>(table_);
    else if (name == "FIELDNO") function = std::make_unique<TdvlDBFFieldNo>(table_);
    else RaiseExpression(resmsg::kNoFunction, {name});
    AddFunction(std::move(function));
}

void TdvDBFExpUserLink::AddFieldVariable(int32_t fieldNumber) {
    // Field numbers are 1-based and may not exceed FieldCount. The error text is the table's name
    // followed by "->" and the number, e.g. "->0".
    if (fieldNumber < 1 || fieldNumber > table_->FieldCount())
        table_->FoundError(errcode::kBadFieldName, subcode::kNone,
                           table_->Name() + "->" + std::to_string(fieldNumber));
    AddFieldVar(std::make_unique<TdvlDBFFieldVars>(table_, fieldNumber));
}

// --- the host's functions ---------------------------------------------------------------------------------------

TdvlDBFGeneric::TdvlDBFGeneric(DVO_dBaseFld* table, std::string name)
    : TdvUserDefFunction(std::move(name)), table_(table), buffer_(kValueBufferSize) {}

bool TdvlDBFGeneric::Exists(std::string_view name) {
    uint8_t byte = 0;
    char letter = 0;
    // The hook answers -1 for a name it does not offer; the type byte and letter it writes are not
    // used here.
    return table_->UserFunctionHook("FIND", name, &byte, &letter, buffer_.data()) != -1;
}

bool TdvlDBFGeneric::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    type = exptype::kNone;
    // The buffer is zeroed on each call so that text the hook writes ends at the first zero, not
    // at bytes left over from an earlier call.
    std::fill(buffer_.begin(), buffer_.end(), 0);
    TdvExpFunction* node = &call;
    std::memcpy(buffer_.data(), &node, sizeof node);  // the host evaluates the arguments through the node
    uint8_t byte = 0;
    char letter = 0;
    // On a -1 answer, type stays kNone and there is no value.
    if (table_->UserFunctionHook("PARSE", Name(), &byte, &letter, buffer_.data()) == -1) return false;
    switch (letter) {
        case 'C': {
            // Text runs to the first zero byte, or through the whole 32768-byte buffer when there
            // is none.
            const void* nul = std::memchr(buffer_.data(), 0, buffer_.size());
            const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - buffer_.data())
                                 : buffer_.size();
            result.SetText(std::string_view(reinterpret_cast<const char*>(buffer_.data()), n));
            type = exptype::kText;
            return true;
        }
        case 'D': {
            int32_t day = 0;
            // memcpy reads the first four bytes whatever the buffer's alignment, and the day
            // number becomes a date-typed number.
            std::memcpy(&day, buffer_.data(), sizeof day);
            result.SetNumber(day);
            type = exptype::kDate;
            return true;
        }
        case 'F':
        case 'N': {
            double value = 0;
            std::memcpy(&value, buffer_.data(), sizeof value);
            result.SetNumber(value);
            type = exptype::kNumber;
            return true;
        }
        case 'L':
            // The zero test comes first because strchr would find the terminator of "TtYyJj" for a
            // zero byte and count it as true. Only the first byte decides, so 'Y' is true and 'N'
            // is false.
            result.SetBoolean(buffer_[0] != 0 && std::strchr("TtYyJj", buffer_[0]) != nullptr);
            type = exptype::kBoolean;
            return true;
        default:
            // Any other letter gives no value, and type stays kNone.
            return false;
    }
}

// --- table functions --------------------------------------------------------------------------------------------

bool TdvlDBFRecNo::Execute(TdvExpFunction&, TdvExpValue& result, int& type) {
    result.SetNumber(table_->CurrentRecord());
    type = exptype::kNumber;
    return true;
}

bool TdvlDBFDeleted::Execute(TdvExpFunction&, TdvExpValue& result, int& type) {
    result.SetBoolean(table_->IsDeleted());
    type = exptype::kBoolean;
    return true;
}

bool TdvlDBFBof::Execute(TdvExpFunction&, TdvExpValue& result, int& type) {
    result.SetBoolean(table_->Bof());
    type = exptype::kBoolean;
    return true;
}

bool TdvlDBFEof::Execute(TdvExpFunction&, TdvExpValue& result, int& type) {
    result.SetBoolean(table_->Eof());
    type = exptype::kBoolean;
    return true;
}

bool TdvlDBFType::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    // The name's text stays in scratch value 0, which keeps the reference valid. The name is
    // upper-cased before lookup, so "name" and "NAME" find the same field.
    const std::string& name = TextArgument(call, 0, call.Scratch(0));
    const TdvFieldDesc& f = table_->FieldByName(os::UpperCase(name));
    // ResetText empties the result's buffer, which then receives the single type letter, e.g. "C".
    result.ResetText().push_back(f.type);
    type = exptype::kText;
    return true;
}

bool TdvlDBFLen::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    const std::string& name = TextArgument(call, 0, call.Scratch(0));
    const TdvFieldDesc& f = table_->FieldByName(os::UpperCase(name));
    // A C field's length is cut to its low byte, so a length of 300 reads as 44; other types give
    // their full length.
    result.SetNumber(f.type == 'C' ? (f.length & 0xFF) : f.length);
    type = exptype::kNumber;
    return true;
}

bool TdvlDBFFieldNo::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    const std::string& name = TextArgument(call, 0, call.Scratch(0));
    // The name is upper-cased as in TYPE, and the 1-based number it returns leaves 0 free to mean
    // that there is no such field.
    result.SetNumber(table_->FieldNumber(os::UpperCase(name)));
    type = exptype::kNumber;
    return true;
}

// --- field variables --------------------------------------------------------------------------------------------

TdvlDBFFieldVars::TdvlDBFFieldVars(DVO_dBaseFld* table, int32_t fieldNumber)
    : TdvUserDefFieldVar(table->Fields()[static_cast<size_t>(fieldNumber - 1)].name,
                         table->Fields()[static_cast<size_t>(fieldNumber - 1)].length),
      table_(table),
      fieldNumber_(fieldNumber) {}

int TdvlDBFFieldVars::StaticType() const {
    // Field numbers are 1-based and the descriptor array is 0-based, so field 1 is element 0.
    const TdvFieldDesc& f = table_->Fields()[static_cast<size_t>(fieldNumber_ - 1)];
    switch (f.type) {
        case 'C': case 'M': return exptype::kText;
        case 'D': return exptype::kDate;
        case 'N': case 'F': return exptype::kNumber;
        // I, Y, B and + fields are numbers only where the table stores them in binary; otherwise
        // their raw text carries kFieldText.
        case 'I': case 'Y': case 'B': case '+': return table_->IsBinary(f) ? exptype::kNumber : exptype::kFieldText;
        case 'T': case '@': return table_->IsBinary(f) ? exptype::kDateTime : exptype::kFieldText;
        case 'L': return exptype::kBoolean;
        default: return exptype::kFieldText;
    }
}

bool TdvlDBFFieldVars::StoredText(std::string_view& out) {
    const TdvFieldDesc& f = table_->Fields()[static_cast<size_t>(fieldNumber_ - 1)];
    // The null flags are consulted only when the table has them. A null field or a field that is
    // not C sends the caller to GetValue.
    if (f.type != 'C' || (table_->HasNullFlags() && table_->FieldIsNull(fieldNumber_))) return false;
    out = RawFieldText(*table_, f);
    return true;
}

bool TdvlDBFFieldVars::StoredDateText(std::string_view& out) {
    const TdvFieldDesc& f = table_->Fields()[static_cast<size_t>(fieldNumber_ - 1)];
    // Only an 8-byte D field can qualify, and a null one takes the day-number path.
    if (f.type != 'D' || f.length != 8 || (table_->HasNullFlags() && table_->FieldIsNull(fieldNumber_))) return false;
    const char* text = reinterpret_cast<const char*>(table_->RecordBuffer()) + f.offset;
    // Eight digits: every byte 0x30-0x39, so that adding 6 leaves each in the 0x3? row as well.
    constexpr uint64_t kRow = 0xF0F0F0F0F0F0F0F0u, kDigitRow = 0x3030303030303030u, kSix = 0x0606060606060606u;
    uint64_t word;
    std::memcpy(&word, text, 8);
    // Each byte must lie in 0x30-0x3F and stay there after 6 is added. '9' (0x39) becomes 0x3F and
    // passes, while ':' (0x3A) becomes 0x40 and fails. A byte that passes the first test cannot
    // carry into its neighbour, so each byte is checked on its own. A blank field of spaces (0x20)
    // fails at once.
    if ((word & kRow) != kDigitRow || ((word + kSix) & kRow) != kDigitRow) return false;
    const auto digit = [text](int i) { return text[i] - '0'; };
    const int year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
    const int month = digit(4) * 10 + digit(5), day = digit(6) * 10 + digit(7);
    // Only a real calendar date stands for itself; anything else takes the day-number path, which decides
    // what such a text reads as. Every month has a 28th.
    if (!(year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 28) &&
        !TdvDBFDate::IsValidDate(year, month, day))
        return false;
    // The view points into the record buffer and is valid until the record changes.
    out = std::string_view(text, 8);
    return true;
}

bool TdvlDBFFieldVars::GetValue(TdvExpValue& result, int& type) {
    const TdvFieldDesc& f = table_->Fields()[static_cast<size_t>(fieldNumber_ - 1)];
    if (table_->FieldIsNull(fieldNumber_)) {
        // A null keeps the field's type code, so that operators still check their sides; its bytes are not read.
        type = StaticType();
        result.SetNull();
        return true;
    }
    switch (f.type) {
        case 'C':
            result.SetText(RawFieldText(*table_, f));
            type = exptype::kText;
            break;
        case 'D':
            result.SetNumber(table_->DateGet(fieldNumber_));
            type = exptype::kDate;
            break;
        case 'N':
        case 'F':
            // NumberGet's value is converted to double, the only number form the value holds.
            result.SetNumber(static_cast<double>(table_->NumberGet(fieldNumber_)));
            type = exptype::kNumber;
            break;
        case 'T':
        case '@':
            // A date-time of a 0x30 table: the Julian day with the time of day as its fraction, so that it
            // compares with dates and orders an index by day and time. No date-time (zero bytes) is 0.
            if (!table_->IsBinary(f)) {
                result.SetText(RawFieldText(*table_, f));
                type = exptype::kFieldText;
                break;
            }
            result.SetNumber(DateTimeDay(static_cast<double>(table_->NumberGet(fieldNumber_))));
            type = exptype::kDateTime;
            break;
        case 'I':
        case '+':
        case 'Y':
        case 'B':
            // The binary numbers of 0x30 tables (integer, currency, double) are numbers in expressions too; a B
            // field of another table is a memo and reads as text below.
            if (!table_->IsBinary(f)) {
                result.SetText(RawFieldText(*table_, f));
                type = exptype::kFieldText;
                break;
            }
            result.SetNumber(static_cast<double>(table_->NumberGet(fieldNumber_)));
            type = exptype::kNumber;
            break;
        case 'L':
            result.SetBoolean(table_->LogicGet(fieldNumber_));
            type = exptype::kBoolean;
            break;
        case 'M': {
            // ResetText runs before the size check, so a memo whose size is 0 or less still gives
            // an empty text of type kText.
            std::string& text = result.ResetText();
            const int32_t size = table_->MemoSize(fieldNumber_);
            if (size >= 1) {
                text.assign(static_cast<size_t>(size), '\0');
                const int32_t got = table_->MemoRead(fieldNumber_, text.data(), size);
                // The read count is clamped to 0..size, so a negative answer leaves an empty text
                // and a larger one keeps size bytes. The text is then cut at its first zero byte,
                // so a memo "AB" followed by zeros gives "AB".
                text.resize(static_cast<size_t>(std::clamp(got, 0, size)));
                const size_t nul = text.find('\0');
                if (nul != std::string::npos) text.resize(nul);
            }
            type = exptype::kText;
            break;
        }
        default:
            // Any other type letter reads as raw field text with type kFieldText, the same code
            // StaticType's default gives.
            result.SetText(RawFieldText(*table_, f));
            type = exptype::kFieldText;
            break;
    }
    // Every path answers true, and a null field shows as the null value rather than as false.
    return true;
}

}  // namespace velmora
