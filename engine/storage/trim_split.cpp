/*
 * Splits a separated list into trimmed, non-empty entries, going from one separator to the next.
 */
#include "engine/storage/trim_split.h"

namespace velmora {

namespace textutil {

std::vector<std::string> SplitNames(std::string_view names, char separator) {
    std::vector<std::string> out;
    // The <= also visits the text after the last separator: "a;" gives a, then an empty entry that
    // is dropped.
    for (size_t at = 0; at <= names.size();) {
        size_t end = names.find(separator, at);
        if (end == std::string_view::npos) end = names.size();
        const std::string_view name = Trim(names.substr(at, end - at));
        if (!name.empty()) out.emplace_back(name);
        at = end + 1;
    }
    return out;
}

}  // namespace textutil

}  // namespace velmora
