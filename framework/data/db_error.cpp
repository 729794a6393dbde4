/*
 * Substitutes message arguments into format strings in one left-to-right pass, and raises
 * EDatabaseError with the finished text.
 */
#include "framework/data/db_error.h"

namespace velmora {

std::string FormatMessageArgs(std::string_view format, std::initializer_list<std::string> args) {
    std::string out;
    out.reserve(format.size() + 16);
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A '%' that ends the format, or that is followed by anything but s, d or '%', is copied
        // as it stands.
        if (c == '%' && i + 1 < format.size()) {
            char k = format[i + 1];
            if (k == 's' || k == 'd') {
                if (next != args.end()) out += *next++;
                ++i;
                continue;
            }
            if (k == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

}  // namespace velmora
