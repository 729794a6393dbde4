#include "tools/ordane/decimal_number.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

namespace ordane {
namespace {

// Beyond this an exponent is no number a field holds: refused rather than written out as thousands of zeros.
constexpr int kMaxExponent = 400;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Some writers pad numbers with NUL bytes instead of blanks.
bool IsPad(char c) { return c == ' ' || c == '\0'; }

// A plain decimal literal ([pads][sign]digits[.digits][pads]) as positions in its text, the whole part without
// leading zeros; the literal forms the fast paths take, everything else goes to the full parser.
struct PlainParts {
    bool negative = false;
    size_t wholeStart = 0, wholeEnd = 0, fractionStart = 0, fractionEnd = 0;

    // Whether text is such a literal with at least one digit.
    bool Split(std::string_view text) {
        size_t at = 0, end = text.size();
        while (at < end && IsPad(text[at])) ++at;
        while (end > at && IsPad(text[end - 1])) --end;
        if (at < end && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
        wholeStart = at;
        while (at < end && IsDigit(text[at])) ++at;
        wholeEnd = fractionStart = fractionEnd = at;
        if (at < end && text[at] == '.') {
            fractionStart = ++at;
            while (at < end && IsDigit(text[at])) ++at;
            fractionEnd = at;
        }
        if (at != end || (wholeStart == wholeEnd && fractionStart == fractionEnd)) return false;
        while (wholeStart < wholeEnd && text[wholeStart] == '0') ++wholeStart;
        return true;
    }
};

}  // namespace

std::optional<DecimalNumber> DecimalNumber::Parse(std::string_view text) {
    while (!text.empty() && IsPad(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsPad(text.back())) text.remove_suffix(1);
    DecimalNumber n;
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) n.negative_ = text[i++] == '-';
    std::string digits;
    size_t point = std::string::npos;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) digits += text[i];
        else if (text[i] == '.' && point == std::string::npos) point = digits.size();
        else break;
    }
    if (digits.empty()) return std::nullopt;
    if (point == std::string::npos) point = digits.size();
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
        const size_t start = i;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            exponent = exponent * 10 + (text[i] - '0');
            if (exponent > kMaxExponent) return std::nullopt;
        }
        if (i == start) return std::nullopt;
        if (negativeExponent) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;
    // The exponent moves the point; zeros fill in where it moves past the digits.
    const long at = static_cast<long>(point) + exponent;
    if (at < 0) digits.insert(0, static_cast<size_t>(-at), '0');
    const size_t wholeDigits = static_cast<size_t>(std::max(at, 0L));
    if (wholeDigits > digits.size()) digits.append(wholeDigits - digits.size(), '0');
    n.whole_ = digits.substr(0, wholeDigits);
    n.fraction_ = digits.substr(wholeDigits);
    n.whole_.erase(0, std::min(n.whole_.find_first_not_of('0'), n.whole_.size()));
    return n;
}

DecimalNumber DecimalNumber::Scaled(int64_t value, int scale) {
    DecimalNumber n;
    n.negative_ = value < 0;
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (static_cast<int>(digits.size()) <= scale) digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
    n.whole_ = digits.substr(0, digits.size() - static_cast<size_t>(scale));
    n.fraction_ = digits.substr(digits.size() - static_cast<size_t>(scale));
    n.whole_.erase(0, std::min(n.whole_.find_first_not_of('0'), n.whole_.size()));
    return n;
}

std::optional<DecimalNumber> DecimalNumber::OfDouble(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, d);
    if (ec != std::errc()) return std::nullopt;
    return Parse(std::string_view(text, static_cast<size_t>(end - text)));
}

char* DecimalNumber::WritePlainLiteral(std::string_view text, char* out) {
    PlainParts parts;
    if (!parts.Split(text)) return nullptr;
    auto [negative, wholeStart, wholeEnd, fractionStart, fractionEnd] = parts;
    while (fractionEnd > fractionStart && text[fractionEnd - 1] == '0') --fractionEnd;
    // At most one byte more than the text: a '0' before a leading point.
    if (negative && (wholeStart < wholeEnd || fractionStart < fractionEnd)) *out++ = '-';
    if (wholeStart == wholeEnd) *out++ = '0';
    for (size_t i = wholeStart; i < wholeEnd; ++i) *out++ = text[i];
    if (fractionStart < fractionEnd) {
        *out++ = '.';
        for (size_t i = fractionStart; i < fractionEnd; ++i) *out++ = text[i];
    }
    return out;
}

DecimalNumber::PlainFit DecimalNumber::FitPlain(std::string_view text, int length, int decimals, char* out) {
    PlainParts parts;
    if (!parts.Split(text)) return PlainFit::kNotPlain;
    const auto [negative, wholeStart, wholeEnd, fractionStart, fractionEnd] = parts;

    // The digits rounded to keep decimals (as Rounded does): the whole part, then exactly keep fraction digits.
    constexpr size_t kRoom = 160;
    const size_t keep = static_cast<size_t>(std::max(decimals, 0));
    size_t whole = wholeEnd - wholeStart;
    const size_t given = fractionEnd - fractionStart;
    if (whole + keep + 1 > kRoom || length < 0) return PlainFit::kNotPlain;
    char digits[kRoom];
    char* d = digits + 1;  // one place in front for a carry out of the whole part
    std::memcpy(d, text.data() + wholeStart, whole);
    const size_t taken = std::min(given, keep);
    std::memcpy(d + whole, text.data() + fractionStart, taken);
    std::memset(d + whole + taken, '0', keep - taken);
    if (given > keep && text[fractionStart + keep] >= '5') {
        size_t i = whole + keep;
        while (i > 0 && d[i - 1] == '9') d[--i] = '0';
        if (i > 0) {
            ++d[i - 1];
        } else {
            *--d = '1';
            ++whole;
        }
    }
    bool zero = whole == 0;
    for (size_t i = whole; zero && i < whole + keep; ++i) zero = d[i] == '0';

    // "-" (never for zero), the whole part ("0" for none), the point and the decimals.
    const bool sign = negative && !zero;
    const bool point = decimals > 0;
    size_t size = (sign ? 1 : 0) + (whole == 0 ? 1 : whole) + (point ? 1 + keep : 0);
    bool leadingZero = whole == 0;
    if (size > static_cast<size_t>(length)) {
        // "0.5" fits a field of two characters as ".5", as xBase programs store it.
        if (whole != 0 || !point || size != static_cast<size_t>(length) + 1) return PlainFit::kTooWide;
        leadingZero = false;
        --size;
    }
    char* o = out;
    for (size_t i = size; i < static_cast<size_t>(length); ++i) *o++ = ' ';
    if (sign) *o++ = '-';
    if (leadingZero) *o++ = '0';
    std::memcpy(o, d, whole);
    o += whole;
    if (point) {
        *o++ = '.';
        std::memcpy(o, d + whole, keep);
    }
    return PlainFit::kFitted;
}

bool DecimalNumber::IsZero() const { return whole_.empty() && !HasFraction(); }

std::string DecimalNumber::Literal(bool trimmed) const {
    std::string out = negative_ && !IsZero() ? "-" : "";
    out += whole_.empty() ? "0" : whole_;
    const size_t digits = trimmed ? fraction_.find_last_not_of('0') + 1 : fraction_.size();
    if (digits > 0) out += "." + fraction_.substr(0, digits);
    return out;
}

DecimalNumber DecimalNumber::Rounded(int decimals) const {
    DecimalNumber n = *this;
    const size_t keep = static_cast<size_t>(std::max(decimals, 0));
    if (n.fraction_.size() <= keep) {
        n.fraction_.append(keep - n.fraction_.size(), '0');
        return n;
    }
    const bool up = n.fraction_[keep] >= '5';
    n.fraction_.resize(keep);
    if (!up) return n;
    // Adds one in the last kept place, carrying leftwards through the fraction into the whole part.
    std::string digits = n.whole_ + n.fraction_;
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) digits.insert(0, 1, '1');
    else ++digits[i - 1];
    n.whole_ = digits.substr(0, digits.size() - keep);
    n.fraction_ = digits.substr(digits.size() - keep);
    return n;
}

std::optional<std::string> DecimalNumber::FieldText(int length, int decimals) const {
    const DecimalNumber n = Rounded(decimals);
    std::string text = n.negative_ && !n.IsZero() ? "-" : "";
    text += n.whole_.empty() ? "0" : n.whole_;
    if (decimals > 0) text += "." + n.fraction_;
    if (static_cast<int>(text.size()) > length) {
        // "0.5" fits a field of two characters as ".5", as xBase programs store it.
        if (n.whole_.empty() && decimals > 0 && static_cast<int>(text.size()) == length + 1)
            text.erase(text.find('0'), 1);
        else return std::nullopt;
    }
    return std::string(static_cast<size_t>(length) - text.size(), ' ') + text;
}

std::optional<int64_t> DecimalNumber::ScaledInteger(int scale) const {
    const DecimalNumber n = Rounded(scale);
    const std::string digits = n.whole_ + n.fraction_;
    uint64_t magnitude = 0;
    for (char c : digits) {
        if (magnitude > (std::numeric_limits<uint64_t>::max() - 9) / 10) return std::nullopt;
        magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    }
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (n.negative_ ? 1 : 0);
    if (magnitude > limit) return std::nullopt;
    return n.negative_ ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace ordane
