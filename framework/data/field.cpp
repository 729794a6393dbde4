/*
 * Implements the field-definition list, the data set's field list and the typed field classes. The
 * typed getters and setters convert between the caller's type and the field's native buffer form.
 * They reach the record through GetData and SetData, which forward to the owning data set; blob
 * fields use the data set's blob streams instead. Setters parse text, check ranges and raise
 * EDatabaseError before they call SetData, so a rejected value stores nothing. While Validate
 * runs, GetData answers from the proposed value rather than from the record.
 */
#include "framework/data/field.h"

#include "framework/base/restore.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/data/data_set.h"
#include "framework/data/db_error.h"
#include "framework/data/stream.h"
#include "framework/data/strings.h"

namespace velmora {

namespace {

// Whole text as a decimal integer (blanks around allowed).
bool ParseInteger(const std::string& text, int64_t* value) {
    std::string t = TrimSpace(text);
    if (t.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno only on overflow, so a leftover ERANGE from an earlier call would
    // otherwise reject a good number.
    errno = 0;
    long long v = std::strtoll(t.c_str(), &end, 10);
    // "12x" stops at 'x' and fails; "x" alone leaves end at the start, which is not the
    // terminator, so it fails too.
    if (*end != '\0' || errno == ERANGE) return false;
    *value = v;
    return true;
}

// Whole text as a number, with the settings' decimal separator or '.'.
bool ParseFloat(const std::string& text, double* value) {
    std::string t = TrimSpace(text);
    if (t.empty()) return false;
    char sep = FormatSettings().decimalSeparator;
    // With ',' as the separator, "1,5" becomes "1.5" before strtod reads it.
    for (char& c : t)
        if (c == sep) c = '.';
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Infinite and NaN results are refused, so "inf" and an overflowing "1e400" both fail.
    if (*end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

std::string FloatText(double value, int precision) {
    char buf[64];
    // %g gives at most precision significant digits and drops trailing zeros. For example, 0.1
    // with precision 15 gives "0.1", and large values take exponent form.
    std::snprintf(buf, sizeof buf, "%.*g", precision, value);
    std::string s = buf;
    char sep = FormatSettings().decimalSeparator;
    for (char& c : s)
        if (c == '.') c = sep;
    return s;
}

bool StartsWithText(const std::string& full, const std::string& part) {
    // This is a case-insensitive prefix test: "fa" is a leading part of "False". An empty part
    // matches any text, so callers reject blank input first.
    return part.size() <= full.size() && SameText(full.substr(0, part.size()), part);
}

}  // namespace

const char* FieldTypeName(TFieldType type) {
    switch (type) {
        case ftString: return "String";
        case ftSmallint: return "Smallint";
        case ftInteger: return "Integer";
        case ftBoolean: return "Boolean";
        case ftFloat: return "Float";
        case ftDate: return "Date";
        case ftDateTime: return "DateTime";
        case ftMemo: return "Memo";
        case ftBlob: return "Blob";
        case ftUnknown: break;
    }
    return "Unknown";
}

// --- TFieldDefs -------------------------------------------------------------------------------------------

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
    if (name.empty()) DatabaseError(dbmsg::FieldNameMissing);
    if (IndexOf(name) >= 0) DatabaseErrorFmt(dbmsg::DuplicateFieldName, name);
    TFieldDef def;
    def.name = name;
    def.dataType = type;
    def.size = size;
    def.required = required;
    // The first definition gets 1, the next 2, and so on.
    def.fieldNo = Count() + 1;
    defs_.push_back(def);
    // The reference points into the vector, so a later Add that grows it may move the definition.
    return defs_.back();
}

void TFieldDefs::Clear() {
    defs_.clear();
    // A cleared list also counts as not up to date.
    updated_ = false;
}

const TFieldDef& TFieldDefs::operator[](int index) const {
    if (index < 0 || index >= Count()) DatabaseError(dbmsg::FieldIndexError);
    return defs_[static_cast<size_t>(index)];
}

int TFieldDefs::IndexOf(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(defs_[static_cast<size_t>(i)].name, name)) return i;
    return -1;
}

const TFieldDef* TFieldDefs::FindDef(const std::string& name) const {
    int i = IndexOf(name);
    return i < 0 ? nullptr : &defs_[static_cast<size_t>(i)];
}

const TFieldDef& TFieldDefs::Find(const std::string& name) const {
    const TFieldDef* def = FindDef(name);
    if (!def) DatabaseErrorFmt(dbmsg::FieldNotFound, name);
    return *def;
}

void TFieldDefs::Update() {
    // Without an owning data set, Update does nothing.
    if (owner_) owner_->FieldDefsUpdate();
}

// --- TFields ----------------------------------------------------------------------------------------------

TField& TFields::operator[](int index) const {
    if (index < 0 || index >= Count()) DatabaseError(dbmsg::FieldIndexError);
    return *fields_[static_cast<size_t>(index)];
}

int TFields::IndexOf(const TField* field) const {
    for (int i = 0; i < Count(); ++i)
        if (fields_[static_cast<size_t>(i)] == field) return i;
    return -1;
}

TField* TFields::FindField(const std::string& name) const {
    for (TField* f : fields_)
        if (SameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField& TFields::FieldByName(const std::string& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseErrorFmt(dbmsg::FieldNotFound, name);
    return *f;
}

void TFields::Add(TField* field) { fields_.push_back(field); }

void TFields::Remove(TField* field) {
    int i = IndexOf(field);
    // Removing a field that is not in the list changes nothing.
    if (i >= 0) fields_.erase(fields_.begin() + i);
}

void TFields::Move(TField* field, int index) {
    int from = IndexOf(field);
    if (from < 0) return;
    // The target is clamped to 0..Count-1. With 5 fields, Move(f, 9) puts f last. After the erase,
    // inserting at index leaves f exactly at index.
    if (index < 0) index = 0;
    if (index >= Count()) index = Count() - 1;
    if (from == index) return;
    fields_.erase(fields_.begin() + from);
    fields_.insert(fields_.begin() + index, field);
}

// --- TField -----------------------------------------------------------------------------------------------

TField::TField(TFieldType type, int size) : dataType_(type), size_(size) {}

TField::~TField() {
    // Taking the field out of its data set's list means the list keeps no pointer to a destroyed
    // field.
    if (dataSet_) dataSet_->fields_.Remove(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    // Both the data set being left and the one being joined must be closed.
    if ((dataSet && dataSet->Active()) || (dataSet_ && dataSet_->Active())) DatabaseError(dbmsg::DataSetOpen);
    // The name check runs before anything changes, so a refusal leaves the field attached where it
    // was.
    if (dataSet && !fieldName_.empty() && dataSet->FindField(fieldName_))
        DatabaseErrorFmt(dbmsg::DuplicateFieldName, fieldName_);
    if (dataSet_) {
        dataSet_->fields_.Remove(this);
        // Both data sets are told of the change: the old one after the field leaves, the new one
        // after it joins.
        dataSet_->DataEvent(deFieldListChange);
    }
    dataSet_ = dataSet;
    if (dataSet_) {
        dataSet_->fields_.Add(this);
        dataSet_->DataEvent(deFieldListChange);
    }
}

void TField::SetFieldName(const std::string& name) {
    if (name == fieldName_) return;
    if (dataSet_) {
        if (dataSet_->Active()) DatabaseError(dbmsg::DataSetOpen);
        TField* other = dataSet_->FindField(name);
        // FindField ignores case, so renaming "id" to "ID" finds the field itself, which is
        // allowed.
        if (other && other != this) DatabaseErrorFmt(dbmsg::DuplicateFieldName, name);
    }
    fieldName_ = name;
}

void TField::SetDisplayLabel(const std::string& label) {
    if (label == displayLabel_) return;
    displayLabel_ = label;
    PropertyChanged(true);
}

void TField::SetDisplayWidth(int width) {
    if (width == displayWidth_) return;
    // A negative width is stored as 0, which DisplayWidth reports as the type's default.
    displayWidth_ = width < 0 ? 0 : width;
    PropertyChanged(true);
}

void TField::SetVisible(bool value) {
    if (value == visible_) return;
    visible_ = value;
    PropertyChanged(true);
}

int TField::Index() const { return dataSet_ ? dataSet_->fields_.IndexOf(this) : -1; }

void TField::SetIndex(int index) {
    if (!dataSet_ || index == Index()) return;
    // Move clamps the index, so any number is accepted.
    dataSet_->fields_.Move(this, index);
    PropertyChanged(true);
}

void TField::SetReadOnly(bool value) {
    if (value == readOnly_) return;
    readOnly_ = value;
    PropertyChanged(true);
}

void TField::SetFieldKind(TFieldKind kind) {
    if (kind == fieldKind_) return;
    // Kind and size cannot change while the data set is open.
    if (dataSet_ && dataSet_->Active()) DatabaseError(dbmsg::DataSetOpen);
    fieldKind_ = kind;
}

void TField::SetAlignment(TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    PropertyChanged(false);
}

void TField::SetEditMask(const std::string& mask) {
    if (mask == editMask_) return;
    editMask_ = mask;
    PropertyChanged(false);
}

void TField::SetSize(int size) {
    if (size == size_) return;
    if (dataSet_ && dataSet_->Active()) DatabaseError(dbmsg::DataSetOpen);
    if (size < 0) DatabaseErrorFmt("Invalid field size %d", size);
    size_ = size;
}

bool TField::IsIndexField() const { return dataSet_ && dataSet_->GetIsIndexField(*this); }

bool TField::CanModify() const {
    // Calculated and lookup fields never count as modifiable, whatever their read-only flag.
    return !readOnly_ && (fieldKind_ == fkData || fieldKind_ == fkInternalCalc) && dataSet_ && dataSet_->CanModify();
}

void TField::PropertyChanged(bool layoutAffected) {
    // A closed data set gets no event. Changes that affect layout send deLayoutChange, and the
    // others send deDataSetChange.
    if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange);
}

void TField::CheckDataSet() const {
    if (!dataSet_) DatabaseErrorFmt(dbmsg::DataSetMissing, DisplayName());
}

bool TField::GetData(void* buffer) const {
    CheckDataSet();
    if (validating_) {
        // OnValidate sees the value being stored, not the one in the record.
        if (!validateBuffer_) return false;
        // Blob fields have DataSize 0, so nothing is copied for them; a null buffer only asks
        // whether a value is present.
        if (buffer && DataSize() > 0) std::memcpy(buffer, validateBuffer_, static_cast<size_t>(DataSize()));
        return true;
    }
    return dataSet_->GetFieldData(*this, buffer);
}

void TField::SetData(const void* buffer) {
    CheckDataSet();
    dataSet_->SetFieldData(*this, buffer);
}

void TField::Validate(const void* buffer) {
    if (!OnValidate) return;
    // OnValidate runs with validating_ set and validateBuffer_ pointing at the proposed value, so
    // its getters read that value instead of the record.
    TRestore<bool> validating(validating_, true);
    TRestore<const void*> validateBuffer(validateBuffer_, buffer);
    OnValidate(*this);
}

void TField::Change() {
    if (OnChange) OnChange(*this);
}

void TField::FocusControl() {
    // The field itself travels as the event's information, so controls can tell which field to
    // focus.
    if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(deFocusControl, {this, 0});
}

bool TField::IsNull() const { return !GetData(nullptr); }

void TField::AccessError(const char* typeName) const { DatabaseErrorFmt(dbmsg::FieldAccessError, DisplayName(), typeName); }

// The base accessors raise FieldAccessError with the requested type's name, and subclasses
// override only the conversions they support. For example, AsDateTime on an integer field raises
// "Cannot access field 'X' as type DateTime".
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
Variant TField::AsVariant() const { AccessError("Variant"); }

void TField::SetAsVariant(const Variant& value) {
    switch (value.GetType()) {
        case Variant::Type::Null: Clear(); break;
        case Variant::Type::Boolean: SetAsBoolean(value.AsBoolean()); break;
        // Every number, including a date-time, arrives as a double, so an integer field rounds it
        // and a date field reads it as a TDateTime.
        case Variant::Type::Number: SetAsFloat(value.AsNumber()); break;
        case Variant::Type::Text: SetAsString(value.AsString()); break;
        case Variant::Type::Array: AccessError("Variant");
    }
}

void TField::Clear() { SetData(nullptr); }

std::string TField::GetText(bool) const { return AsString(); }

bool TField::IsValidChar(char) const { return true; }

Variant TField::OldValue() const {
    CheckDataSet();
    // The value is read while the data set is in the temporary dsOldValue state, so GetFieldData
    // serves the record as it was before editing.
    TTempStateScope scope(*dataSet_, dsOldValue);
    return AsVariant();
}

Variant TField::NewValue() const {
    CheckDataSet();
    TTempStateScope scope(*dataSet_, dsNewValue);
    return AsVariant();
}

// --- TStringField -----------------------------------------------------------------------------------------

std::string TStringField::AsString() const {
    // The buffer is one byte larger than DataSize and its last byte is forced to zero. With Size
    // 20 that means 22 bytes, so the text ends even if the data set filled all 21.
    std::vector<char> raw(static_cast<size_t>(DataSize()) + 1, 0);
    if (!GetData(raw.data())) return {};
    raw.back() = '\0';
    if (transliterate_ && DataSet()) {
        std::vector<char> out(raw.size(), 0);
        // Translate is passed false when reading and true when writing.
        DataSet()->Translate(raw.data(), out.data(), false);
        out.back() = '\0';
        return out.data();
    }
    return raw.data();
}

void TStringField::SetAsString(const std::string& value) {
    std::vector<char> raw(static_cast<size_t>(DataSize()), 0);
    // At most Size bytes are copied into DataSize zeroed bytes, so the last byte stays the
    // terminator. For example, "abcdef" with Size 4 stores "abcd".
    size_t n = std::min(value.size(), static_cast<size_t>(Size()));
    std::memcpy(raw.data(), value.data(), n);
    if (transliterate_ && DataSet()) {
        std::vector<char> out(raw.size(), 0);
        DataSet()->Translate(raw.data(), out.data(), true);
        out.back() = '\0';
        SetData(out.data());
        return;
    }
    SetData(raw.data());
}

int32_t TStringField::AsInteger() const {
    std::string s = AsString();
    int64_t v = 0;
    // Parsing in 64 bits lets "3000000000" be caught as out of range. An empty or null string
    // fails the parse and raises too.
    if (!ParseInteger(s, &v) || v < INT32_MIN || v > INT32_MAX)
        DatabaseErrorFmt(dbmsg::InvalidIntegerValue, s, DisplayName());
    return static_cast<int32_t>(v);
}

double TStringField::AsFloat() const {
    std::string s = AsString();
    double v = 0;
    if (!ParseFloat(s, &v)) DatabaseErrorFmt(dbmsg::InvalidFloatValue, s, DisplayName());
    return v;
}

// 2.5 is stored as "2.5", or as "2,5" when ',' is the decimal separator.
void TStringField::SetAsFloat(double value) { SetAsString(FloatText(value, 15)); }

bool TStringField::AsBoolean() const {
    std::string s = AsString();
    // The result is true only when the text starts with T, t, Y or y: "Yes" is true, while "1" and
    // empty text are false.
    return !s.empty() && std::strchr("TtYy", s[0]) != nullptr;
}

TDateTime TStringField::AsDateTime() const {
    std::string s = AsString();
    TDateTime v = 0;
    if (!TryStrToDateTime(s, &v)) DatabaseErrorFmt(dbmsg::InvalidDateTime, s);
    return v;
}

Variant TStringField::AsVariant() const {
    if (IsNull()) return Variant();
    return Variant(AsString());
}

// --- TIntegerField ----------------------------------------------------------------------------------------

bool TIntegerField::ReadValue(int32_t* value) const {
    int32_t v = 0;
    if (!GetData(&v)) return false;
    *value = v;
    return true;
}

void TIntegerField::WriteValue(int32_t value) { SetData(&value); }

bool TSmallintField::ReadValue(int32_t* value) const {
    int16_t v = 0;
    // The int16 in the buffer is widened to int32 for the shared integer code.
    if (!GetData(&v)) return false;
    *value = v;
    return true;
}

void TSmallintField::WriteValue(int32_t value) {
    // The narrowing keeps the low 16 bits. The shown setters call CheckRange first, so the value
    // already fits.
    int16_t v = static_cast<int16_t>(value);
    SetData(&v);
}

void TIntegerField::CheckRange(int64_t value) const {
    int64_t lo = TypeMin(), hi = TypeMax();
    // When both limits are 0, the type's own range applies; otherwise the limits are intersected
    // with it. For example, a smallint with limits 0 and 100000 accepts 0..32767.
    if (minValue_ != 0 || maxValue_ != 0) {
        lo = std::max<int64_t>(lo, minValue_);
        hi = std::min<int64_t>(hi, maxValue_);
    }
    if (value < lo || value > hi)
        DatabaseErrorFmt(dbmsg::FieldRangeError, std::to_string(value), DisplayName(), std::to_string(lo),
                         std::to_string(hi));
}

std::string TIntegerField::AsString() const {
    int32_t v = 0;
    return ReadValue(&v) ? std::to_string(v) : std::string();
}

void TIntegerField::SetAsString(const std::string& value) {
    // Blank text makes the field null, not zero.
    if (TrimSpace(value).empty()) {
        Clear();
        return;
    }
    int64_t v = 0;
    if (!ParseInteger(value, &v)) DatabaseErrorFmt(dbmsg::InvalidIntegerValue, value, DisplayName());
    CheckRange(v);
    WriteValue(static_cast<int32_t>(v));
}

int32_t TIntegerField::AsInteger() const {
    int32_t v = 0;
    // A null integer reads as 0.
    return ReadValue(&v) ? v : 0;
}

void TIntegerField::SetAsInteger(int32_t value) {
    CheckRange(value);
    WriteValue(value);
}

double TIntegerField::AsFloat() const { return AsInteger(); }

void TIntegerField::SetAsFloat(double value) {
    if (!std::isfinite(value)) DatabaseErrorFmt(dbmsg::InvalidFloatValue, FloatText(value, 15), DisplayName());
    // std::round takes halves away from zero: 2.5 becomes 3, and -2.5 becomes -3.
    double r = std::round(value);
    // The half-range bound keeps the later int64_t conversion defined. A value such as 1e30 is
    // refused here, and the message shows the type's range.
    if (r < static_cast<double>(INT64_MIN) / 2 || r > static_cast<double>(INT64_MAX) / 2)
        DatabaseErrorFmt(dbmsg::FieldRangeError, FloatText(value, 15), DisplayName(), std::to_string(TypeMin()),
                         std::to_string(TypeMax()));
    CheckRange(static_cast<int64_t>(r));
    WriteValue(static_cast<int32_t>(r));
}

Variant TIntegerField::AsVariant() const {
    int32_t v = 0;
    if (!ReadValue(&v)) return Variant();
    return Variant(v);
}

// Only single characters are checked; a sign in the middle still passes here, and the parse
// rejects it later.
bool TIntegerField::IsValidChar(char c) const { return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-'; }

// --- TFloatField ------------------------------------------------------------------------------------------

std::string TFloatField::AsString() const {
    double v = 0;
    return GetData(&v) ? FloatText(v, precision_) : std::string();
}

void TFloatField::SetAsString(const std::string& value) {
    if (TrimSpace(value).empty()) {
        Clear();
        return;
    }
    double v = 0;
    // Parsed text goes through SetAsFloat, so it gets the same finiteness and range checks as a
    // number would.
    if (!ParseFloat(value, &v)) DatabaseErrorFmt(dbmsg::InvalidFloatValue, value, DisplayName());
    SetAsFloat(v);
}

int32_t TFloatField::AsInteger() const {
    double v = AsFloat();
    double r = std::round(v);
    // Rounds first, so 2.6 reads as 3. Values beyond int32 raise instead of wrapping, and a null
    // field reads as 0.
    if (r < INT32_MIN || r > INT32_MAX) DatabaseErrorFmt(dbmsg::InvalidIntegerValue, FloatText(v, 15), DisplayName());
    return static_cast<int32_t>(r);
}

double TFloatField::AsFloat() const {
    double v = 0;
    return GetData(&v) ? v : 0.0;
}

void TFloatField::SetAsFloat(double value) {
    if (!std::isfinite(value)) DatabaseErrorFmt(dbmsg::InvalidFloatValue, FloatText(value, 15), DisplayName());
    // The limits apply only when at least one is non-zero, and then they are used exactly as set.
    // For example, with 0 and 100, the value 150 raises.
    if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_))
        DatabaseErrorFmt(dbmsg::FieldRangeError, FloatText(value, precision_), DisplayName(),
                         FloatText(minValue_, precision_), FloatText(maxValue_, precision_));
    SetData(&value);
}

Variant TFloatField::AsVariant() const {
    double v = 0;
    if (!GetData(&v)) return Variant();
    return Variant(v);
}

bool TFloatField::IsValidChar(char c) const {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == 'E' || c == 'e' ||
           c == FormatSettings().decimalSeparator;
}

// --- TBooleanField ----------------------------------------------------------------------------------------

void TBooleanField::SetDisplayValues(const std::string& values) {
    size_t semi = values.find(';');
    // The text is split at the first ';'. "Yes;No" gives "Yes" and "No", "Yes" alone leaves the
    // false text empty, and ";" raises.
    std::string t = semi == std::string::npos ? values : values.substr(0, semi);
    std::string f = semi == std::string::npos ? std::string() : values.substr(semi + 1);
    if (t.empty() && f.empty()) DatabaseErrorFmt("Invalid boolean display values '%s'", values);
    // The stored texts change only after the check, so refused values keep the old ones.
    displayValues_ = values;
    trueText_ = t;
    falseText_ = f;
    PropertyChanged(false);
}

bool TBooleanField::AsBoolean() const {
    int16_t v = 0;
    // A null boolean reads as false.
    return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
    int16_t v = value ? 1 : 0;
    SetData(&v);
}

std::string TBooleanField::AsString() const {
    int16_t v = 0;
    if (!GetData(&v)) return {};
    return v != 0 ? trueText_ : falseText_;
}

void TBooleanField::SetAsString(const std::string& value) {
    std::string t = TrimSpace(value);
    if (t.empty()) {
        Clear();
        return;
    }
    // The false text is tried first, so input that begins both texts counts as false; with
    // "Aye;Absent", "a" gives false. The message quotes the untrimmed input.
    if (StartsWithText(falseText_, t)) SetAsBoolean(false);
    else if (StartsWithText(trueText_, t)) SetAsBoolean(true);
    else DatabaseErrorFmt(dbmsg::InvalidBoolValue, value, DisplayName());
}

Variant TBooleanField::AsVariant() const {
    int16_t v = 0;
    if (!GetData(&v)) return Variant();
    return Variant(v != 0);
}

// --- TDateTimeField, TDateField ---------------------------------------------------------------------------

bool TDateTimeField::ReadValue(TDateTime* value) const {
    double msecs = 0;
    if (!GetData(&msecs) || !std::isfinite(msecs)) return false;
    // The native value is milliseconds since the stamp origin; whole days become the stamp and the
    // remainder becomes the time of day. Non-finite values, and anything under one full day, read
    // as null.
    double days = std::floor(msecs / kMSecsPerDay);
    if (days < 1 || days > INT32_MAX) return false;
    *value = StampToDateTime(static_cast<int32_t>(days), static_cast<int32_t>(msecs - days * kMSecsPerDay));
    return true;
}

void TDateTimeField::WriteValue(TDateTime value) {
    int32_t stamp = 0, ms = 0;
    if (!DateTimeToStamp(value, &stamp, &ms)) DatabaseErrorFmt(dbmsg::InvalidDateTime, FloatText(value, 15));
    // This rebuilds the native form as stamp days of kMSecsPerDay milliseconds plus the
    // time-of-day milliseconds.
    double msecs = static_cast<double>(stamp) * kMSecsPerDay + ms;
    SetData(&msecs);
}

bool TDateField::ReadValue(TDateTime* value) const {
    int32_t stamp = 0;
    // A stamp below 1 counts as no value.
    if (!GetData(&stamp) || stamp < 1) return false;
    *value = StampToDateTime(stamp, 0);
    return true;
}

void TDateField::WriteValue(TDateTime value) {
    int32_t stamp = 0, ms = 0;
    if (!DateTimeToStamp(value, &stamp, &ms)) DatabaseErrorFmt(dbmsg::InvalidDate, FloatText(value, 15));
    // Only the stamp is stored, so the time of day is dropped.
    SetData(&stamp);
}

// These hooks let TDateField reuse the date-time text and variant code with date-only parsing,
// formatting and message.
bool TDateTimeField::Parse(const std::string& text, TDateTime* value) const { return TryStrToDateTime(text, value); }
bool TDateField::Parse(const std::string& text, TDateTime* value) const { return TryStrToDate(text, value); }
const char* TDateTimeField::InvalidMessage() const { return dbmsg::InvalidDateTime; }
const char* TDateField::InvalidMessage() const { return dbmsg::InvalidDate; }

std::string TDateTimeField::AsString() const {
    TDateTime v = 0;
    // Format is virtual, so a date field shows only the date; a null field gives empty text.
    return ReadValue(&v) ? Format(v) : std::string();
}

void TDateTimeField::SetAsString(const std::string& value) {
    if (TrimSpace(value).empty()) {
        Clear();
        return;
    }
    TDateTime v = 0;
    if (!Parse(value, &v)) DatabaseErrorFmt(InvalidMessage(), value);
    WriteValue(v);
}

TDateTime TDateTimeField::AsDateTime() const {
    TDateTime v = 0;
    return ReadValue(&v) ? v : 0.0;
}

void TDateTimeField::SetAsDateTime(TDateTime value) { WriteValue(value); }

Variant TDateTimeField::AsVariant() const {
    TDateTime v = 0;
    if (!ReadValue(&v)) return Variant();
    return Variant(v);
}

// --- TBlobField, TMemoField -------------------------------------------------------------------------------

int64_t TBlobField::BlobSize() const {
    CheckDataSet();
    // CreateBlobStream takes a non-const field, so the const is cast away only to open a read
    // stream. No stream means size 0.
    std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), bmRead);
    return s ? s->Size() : 0;
}

void TBlobField::SaveToStream(TStream& stream) const {
    CheckDataSet();
    std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), bmRead);
    // When there is no stream, or the contents are empty, nothing is written to the target.
    if (s && s->Size() > 0) stream.CopyFrom(*s, 0);
}

void TBlobField::LoadFromStream(TStream& stream) {
    CheckDataSet();
    std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(*this, bmWrite);
    // A data set that gives no write stream makes the field behave as read-only.
    if (!s) DatabaseErrorFmt(dbmsg::FieldReadOnly, DisplayName());
    // The source is rewound so copying starts at its first byte.
    stream.SetPosition(0);
    if (stream.Size() > 0) s->CopyFrom(stream, 0);
}

std::string TBlobField::AsString() const {
    CheckDataSet();
    std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), bmRead);
    if (!s) return {};
    int64_t n = s->Size();
    if (n <= 0) return {};
    // Exactly Size bytes are read from the start of the stream; no stream or empty contents give
    // empty text.
    std::string out(static_cast<size_t>(n), '\0');
    s->SetPosition(0);
    s->ReadBuffer(out.data(), n);
    return out;
}

void TBlobField::SetAsString(const std::string& value) {
    CheckDataSet();
    std::unique_ptr<TStream> s = DataSet()->CreateBlobStream(*this, bmWrite);
    if (!s) DatabaseErrorFmt(dbmsg::FieldReadOnly, DisplayName());
    // The write stream is opened even for empty text, and Clear relies on this to empty the
    // contents.
    if (!value.empty()) s->WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
}

Variant TBlobField::AsVariant() const {
    if (IsNull()) return Variant();
    return Variant(AsString());
}

std::string TBlobField::GetText(bool displayText) const {
    if (!displayText) return AsString();
    // Display text is only a marker, lower case when the field is null and upper case when it has
    // contents. Edit text is the contents themselves.
    return IsNull() ? "(blob)" : "(BLOB)";
}

std::string TMemoField::GetText(bool displayText) const {
    if (!displayText) return AsString();
    return IsNull() ? "(memo)" : "(MEMO)";
}

std::unique_ptr<TField> CreateFieldOfType(TFieldType type, int size) {
    switch (type) {
        // Only string fields use size; the other classes have fixed native sizes.
        case ftString: return std::make_unique<TStringField>(size);
        case ftSmallint: return std::make_unique<TSmallintField>();
        case ftInteger: return std::make_unique<TIntegerField>();
        case ftBoolean: return std::make_unique<TBooleanField>();
        case ftFloat: return std::make_unique<TFloatField>();
        case ftDate: return std::make_unique<TDateField>();
        case ftDateTime: return std::make_unique<TDateTimeField>();
        case ftMemo: return std::make_unique<TMemoField>();
        case ftBlob: return std::make_unique<TBlobField>();
        case ftUnknown: break;
    }
    return nullptr;
}

}  // namespace velmora
