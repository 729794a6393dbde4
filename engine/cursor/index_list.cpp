/*
 * Splits a stored list of index file names into the separate names. Blanks, commas and semicolons
 * separate names outside double quotes.
 */
#include "engine/cursor/index_list.h"

namespace velmora {

namespace {
constexpr size_t kMaxListLength = 259;
bool IsSeparator(char c) { return c == ' ' || c == ',' || c == ';'; }
}  // namespace

std::vector<std::string> SplitIndexList(std::string_view list) {
    if (list.size() > kMaxListLength) list = list.substr(0, kMaxListLength);
    while (!list.empty() && IsSeparator(list.back())) list.remove_suffix(1);
    std::vector<std::string> names;
    std::string name;
    bool quoted = false;
    // Empty names are never added, so runs of separators or an empty pair of quotes add nothing.
    auto finish = [&] {
        if (!name.empty()) names.push_back(name);
        name.clear();
    };
    for (char c : list) {
        // For a,"C D" the comma finishes a. The quotes enclose C D, which keeps its blank, and the
        // closing quote finishes it.
        if (c == '"') {
            finish();
            quoted = !quoted;
        } else if (!quoted && IsSeparator(c)) {
            finish();
        } else {
            name += c;
        }
    }
    finish();
    return names;
}

}  // namespace velmora
