/*
 * Converts the framework's Variant between its kinds and indexes its arrays. Each conversion
 * switches on the held alternative, and any pair it has no rule for throws the same Exception
 * through BadConversion.
 */
#include "framework/base/variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velmora {

namespace {
[[noreturn]] void BadConversion() { throw Exception("Invalid variant type conversion"); }
}  // namespace

bool Variant::AsBoolean() const {
    switch (GetType()) {
        case Type::Boolean: return std::get<bool>(value_);
        case Type::Number: return std::get<double>(value_) != 0;
        case Type::Text: {
            const std::string& s = std::get<std::string>(value_);
            if (s == "True" || s == "TRUE" || s == "true") return true;
            if (s == "False" || s == "FALSE" || s == "false") return false;
            BadConversion();
        }
        default: BadConversion();
    }
}

double Variant::AsNumber() const {
    switch (GetType()) {
        // A true boolean reads as -1, so True converts to -1.0 and False to 0.0.
        case Type::Boolean: return std::get<bool>(value_) ? -1.0 : 0.0;
        case Type::Number: return std::get<double>(value_);
        case Type::Text: {
            const std::string& s = std::get<std::string>(value_);
            char* end = nullptr;
            double d = std::strtod(s.c_str(), &end);
            // Empty text and trailing characters both fail: for "12x", strtod stops at 'x', so
            // *end is not the terminator and the conversion throws.
            if (s.empty() || *end != '\0') BadConversion();
            return d;
        }
        default: BadConversion();
    }
}

std::string Variant::AsString() const {
    switch (GetType()) {
        case Type::Null: return {};
        case Type::Boolean: return std::get<bool>(value_) ? "True" : "False";
        case Type::Number: {
            double d = std::get<double>(value_);
            char buf[40];
            // Whole numbers below 1e15 in magnitude print without a decimal point, so 3.0 gives
            // "3"; others use up to 15 significant digits, so 0.1 gives "0.1".
            if (std::floor(d) == d && std::fabs(d) < 1e15)
                std::snprintf(buf, sizeof buf, "%.0f", d);
            else
                std::snprintf(buf, sizeof buf, "%.15g", d);
            return buf;
        }
        case Type::Text: return std::get<std::string>(value_);
        default: BadConversion();
    }
}

const Variant::Array& Variant::AsArray() const {
    if (!IsArray()) BadConversion();
    return std::get<Array>(value_);
}

const Variant& Variant::operator[](size_t i) const {
    if (!IsArray()) {
        // A non-array acts as an array of one element, itself, which matches Count returning 1.
        if (i == 0) return *this;
        throw ERangeError();
    }
    const Array& a = std::get<Array>(value_);
    if (i >= a.size()) throw ERangeError();
    return a[i];
}

}  // namespace velmora
