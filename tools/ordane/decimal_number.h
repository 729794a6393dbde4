// A decimal number kept as its digits, never as a binary float: what dump writes for the numbers a table stores
// and what import stores for the numbers it reads, digit for digit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ordane {

class DecimalNumber {
public:
    // Text as a number: blanks around it, an optional sign, digits with an optional '.', an optional exponent
    // (e or E, sign, digits). nullopt for anything else, and for text without a digit.
    static std::optional<DecimalNumber> Parse(std::string_view text);
    // value / 10^scale, exactly (I: scale 0; Y: scale 4).
    static DecimalNumber Scaled(int64_t value, int scale);
    // The shortest decimal that reads back as d; nullopt for an infinity or NaN.
    static std::optional<DecimalNumber> OfDouble(double d);
    // Writes Parse(text)->Literal(true) at out without building the number, for the plain form a field stores
    // (blanks, an optional sign, digits with an optional '.'), and answers its end; nullptr, nothing written, for
    // any other text, which then goes through Parse. REQUIRES: room for text.size() + 1 bytes at out.
    static char* WritePlainLiteral(std::string_view text, char* out);
    // What FitPlain did.
    enum class PlainFit { kFitted, kTooWide, kNotPlain };
    // Writes Parse(text)->FieldText(length, decimals) at out without building the number, for the plain form
    // (blanks, an optional sign, digits with an optional '.'): kFitted, or kTooWide where FieldText answers
    // nullopt. kNotPlain, nothing written, for any other text (or more digits than it works with), which then
    // goes through Parse. REQUIRES: room for length bytes at out.
    static PlainFit FitPlain(std::string_view text, int length, int decimals, char* out);

    // The number as a JSON, CSV or SQL literal: a leading '-' (never for zero), no blanks, no exponent, at least
    // one digit before the point ("0.5"); the fraction digits as they were given, or without trailing zeros
    // (and without the point when none are left) when trimmed, so that "12.50" and "12.5" read alike.
    std::string Literal(bool trimmed = false) const;
    // The number right-aligned in a field of length characters with decimals digits after the point, rounded
    // half away from zero; nullopt when the whole part does not fit.
    std::optional<std::string> FieldText(int length, int decimals) const;
    // The number times 10^scale, rounded half away from zero; nullopt beyond int64.
    std::optional<int64_t> ScaledInteger(int scale) const;
    // Whether it has a fraction digit other than 0.
    bool HasFraction() const { return fraction_.find_first_not_of('0') != std::string::npos; }

private:
    DecimalNumber() = default;
    // Rounds to decimals fraction digits, half away from zero, carrying into the whole part.
    DecimalNumber Rounded(int decimals) const;
    bool IsZero() const;

    bool negative_ = false;
    std::string whole_;     // digits before the point, no leading zeros ("" for 0)
    std::string fraction_;  // digits after the point, as given
};

}  // namespace ordane
