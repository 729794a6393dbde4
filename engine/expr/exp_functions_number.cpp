// The number and date functions of the library.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/expr/exp_function_support.h"
#include "engine/expr/exp_functions.h"
#include "engine/expr/exp_handler.h"
#include "engine/expr/exp_nodes.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/number_text.h"
#include "engine/storage/os_services.h"

namespace velmora {

// --- numbers ----------------------------------------------------------------------------------------------------

bool TdvUDFCeiling::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    // ceil(-0.4) yields -0.0, and adding 0.0 gives +0.0, so the result is a plain 0 wherever it is
    // shown or compared.
    result.SetNumber(std::ceil(NumberArgument(call, 0)) + 0.0);  // + 0.0 turns -0 into 0
    type = exptype::kNumber;
    return true;
}

bool TdvUDFFloor::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    result.SetNumber(std::floor(NumberArgument(call, 0)) + 0.0);
    type = exptype::kNumber;
    return true;
}

bool TdvUDFInt::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    // Truncates toward zero, unlike FLOOR: -2.7 gives -2, and -0.3 truncates to -0.0, which the
    // added 0.0 turns into 0.
    result.SetNumber(std::trunc(NumberArgument(call, 0)) + 0.0);
    type = exptype::kNumber;
    return true;
}

bool TdvUDFMod::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    // Both operands are truncated first, so MOD(7.9, 2.5) works on 7 and 2 and returns 1, and
    // MOD(-7, 2) returns -1.
    const double dividend = std::trunc(NumberArgument(call, 0));
    const double divisor = std::trunc(NumberArgument(call, 1));
    // The zero test runs on the truncated divisor, so a divisor of 0.5 is refused just as 0 is.
    if (divisor == 0) RaiseExpression(resmsg::kInvalidValue, {"non-zero"});
    // fmod of the truncated values is exact and keeps the dividend's sign, for any size of number.
    result.SetNumber(std::fmod(dividend, divisor) + 0.0);
    type = exptype::kNumber;
    return true;
}

bool TdvUDFStr::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    const double value = NumberArgument(call, 0);
    // The width comes from three places in rising priority: 10, then the user link's default when
    // the handler has a link, then an explicit second argument.
    int64_t width = 10;
    if (const TdvExpUserLink* link = call.Handler() ? call.Handler()->UserLink() : nullptr)
        width = link->DefaultNumberWidth();
    int64_t decimals = 0;
    if (call.Argument(1) != nullptr) {
        width = expfn::Width(NumberArgument(call, 1));
        // The decimals are read only when a width is given as well, and are held to 0..255 before
        // the int cast below.
        if (call.Argument(2) != nullptr) decimals = std::clamp<int64_t>(expfn::Count(NumberArgument(call, 2)), 0, 255);
    }
    if (width < 0) width = 0;
    std::string& text = result.ResetText();
    text = numtext::FormatFixed(value, static_cast<int>(decimals));
    const size_t w = static_cast<size_t>(width);
    // A text wider than the field becomes all asterisks of the field's width, so five characters
    // in width 4 give "****"; a shorter text is right-aligned, so three characters in width 6 get
    // three leading blanks.
    if (text.size() > w)
        text.assign(w, '*');
    else
        text.insert(0, w - text.size(), ' ');
    Finish(text);
    type = exptype::kText;
    return true;
}

// Each leading blank becomes '0' up to the first other character, so "  -12" becomes "00-12" with
// the sign after the zeros; an all-asterisk text is unchanged.
void TdvUDFStrZero::Finish(std::string& text) const {
    for (char& c : text) {
        if (c != ' ') break;
        c = '0';
    }
}

bool TdvUDFVal::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    const std::string& text = TextArgument(call, 0, call.Scratch(0));
    double value = 0;
    // A text that does not parse gives 0, whatever Parse may have stored in value; the decimal
    // separator is the locale's, not always '.'.
    if (!numtext::Parse(text, os::Locale().decimalSeparator, &value)) value = 0;
    result.SetNumber(value);
    type = exptype::kNumber;
    return true;
}

// --- dates ------------------------------------------------------------------------------------------------------

namespace {
// A date value as a day, 0 for the empty date.
int32_t DateArgumentDay(double value) {
    // Whatever DayOf refuses comes back as day 0, so callers test day > 0 for a real date.
    int32_t day = 0;
    return expfn::DayOf(value, &day) ? day : 0;
}
}  // namespace

bool TdvUDFCToD::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    const std::string& text = TextArgument(call, 0, call.Scratch(0));
    result.SetNumber(text.empty() ? kEmptyDateMarker : DBFDate().StorageToJulian(text));
    type = exptype::kDate;
    return true;
}

bool TdvUDFDate::Execute(TdvExpFunction&, TdvExpValue& result, int& type) {
    result.SetNumber(TdvDBFDate::Today());
    type = exptype::kDate;
    return true;
}

bool TdvUDFDoW::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    // The argument is read into scratch slot 0 as a date; the empty date reaches DayOfWeek as day
    // 0.
    RequiredArgument(call, 0, exptype::kDate, call.Scratch(0));
    result.SetNumber(TdvDBFDate::DayOfWeek(DateArgumentDay(call.Scratch(0).AsNumber())));
    type = exptype::kNumber;
    return true;
}

bool TdvUDFDToC::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    RequiredArgument(call, 0, exptype::kDate, call.Scratch(0));
    const int32_t day = DateArgumentDay(call.Scratch(0).AsNumber());
    // Only a second argument equal to 1 selects the storage form; no second argument, or any other
    // number, gives the display form.
    const bool storageForm = call.Argument(1) != nullptr && NumberArgument(call, 1) == 1;
    result.SetText(storageForm ? DBFDate().JulianToStorage(day) : DBFDate().JulianToDisplay(day));
    type = exptype::kText;
    return true;
}

bool TdvUDFDToS::StoredText(TdvExpFunction& call, std::string_view& text) {
    // A stored date is already in the storage form: no round trip through its day number.
    TdvExpBaseObject* argument = call.Argument(0);
    // Only a field variable is of the table-field kind.
    return argument && argument->LinkKind() == lkTableField &&
           static_cast<TdvExpFieldvar*>(argument)->Variable()->StoredDateText(text);
}

bool TdvUDFDToS::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    // A table field that holds its date text is copied straight through; any other argument is
    // evaluated and converted from its day number.
    if (std::string_view stored; StoredText(call, stored)) {
        result.SetText(stored);
        type = exptype::kText;
        return true;
    }
    RequiredArgument(call, 0, exptype::kDate, call.Scratch(0));
    const int32_t day = DateArgumentDay(call.Scratch(0).AsNumber());
    std::string& text = result.ResetText();
    // The text is sized first because this overload of JulianToStorage writes into the buffer
    // instead of returning a string.
    text.resize(8);
    DBFDate().JulianToStorage(day, text.data());
    type = exptype::kText;
    return true;
}

// --- dates and times of other programs' keys -------------------------------------------------------------------

bool TdvUDFDatePart::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    RequiredArgument(call, 0, exptype::kDate, call.Scratch(0));
    // floor drops any time of day before the day is taken, so a date-time argument counts as its
    // date.
    const int32_t day = DateArgumentDay(std::floor(call.Scratch(0).AsNumber()));
    int year = 0, month = 0, dayOfMonth = 0;
    // Only positive days are decoded; for the empty date Part is never called and the result is 0.
    if (day > 0) TdvDBFDate::DecodeJulian(day, &year, &month, &dayOfMonth);
    result.SetNumber(day > 0 ? Part(year, month, dayOfMonth) : 0);
    type = exptype::kNumber;
    return true;
}

bool TdvUDFTToS::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    RequiredArgument(call, 0, exptype::kDateTime, call.Scratch(0));
    const double value = call.Scratch(0).AsNumber();
    int32_t day = DateArgumentDay(std::floor(value));
    std::string& text = result.ResetText();
    type = exptype::kText;
    if (day <= 0) {
        // An empty date-time gives fourteen blanks, the width of the eight date characters and six
        // time digits built below.
        text.assign(14, ' ');
        return true;
    }
    // The fraction holds the milliseconds only to the double's precision: round to whole seconds.
    int64_t seconds = std::llround((value - std::floor(value)) * 86400.0);
    // Rounding can reach a full day: a fraction of 0.999999 times 86400 rounds to 86400, which
    // becomes second 0 of the next day.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    text.resize(8);
    DBFDate().JulianToStorage(day, text.data());
    char time[16];
    // Hours, minutes and seconds, two digits each: a fraction of .75 gives 64800 seconds and the
    // text "180000".
    std::snprintf(time, sizeof time, "%02d%02d%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    text += time;
    return true;
}

bool TdvUDFTToD::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    RequiredArgument(call, 0, exptype::kDateTime, call.Scratch(0));
    result.SetNumber(DateArgumentDay(std::floor(call.Scratch(0).AsNumber())));
    type = exptype::kDate;
    return true;
}

bool TdvUDFBinToC::Execute(TdvExpFunction& call, TdvExpValue& result, int& type) {
    const double value = std::trunc(NumberArgument(call, 0));
    const int64_t size = call.Argument(1) != nullptr ? expfn::Count(NumberArgument(call, 1)) : 4;
    if (size != 1 && size != 2 && size != 4 && size != 8) RaiseExpression(resmsg::kInvalidValue, {"size"});
    // The size defaults to 4 and must be 1, 2, 4 or 8; limit is 2 to the power size*8-1, so size 1
    // accepts -128 through 127, and the negated test also refuses NaN.
    const double limit = std::ldexp(1.0, static_cast<int>(size * 8 - 1));
    if (!(value >= -limit && value < limit)) RaiseExpression(resmsg::kInvalidValue, {"integer"});
    // Two's complement with the sign bit inverted orders as the signed numbers do.
    const uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(value)) ^ (uint64_t{1} << (size * 8 - 1));
    std::string& text = result.ResetText();
    // Only the low size bytes are emitted, most significant first, so comparing the texts byte by
    // byte orders them as the numbers.
    for (int64_t i = size - 1; i >= 0; --i) text.push_back(static_cast<char>((bits >> (i * 8)) & 0xFF));
    type = exptype::kText;
    return true;
}

}  // namespace velmora
