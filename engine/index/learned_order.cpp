/*
 * Learns one weight per byte so that a list of keys, in the order another writer stored them,
 * compares as sorted. LearnKeyOrder turns each pair of neighbouring keys into a rule that one byte
 * must come before another, ranks the bytes in an order that keeps every rule, then checks the
 * result with KeysInOrder. LearnCaseBlindOrder folds the keys to upper case, learns or reuses byte
 * order on them, and gives each byte the weight of its folded form.
 */
#include "engine/index/learned_order.h"

#include <algorithm>
#include <functional>

#include "engine/index/index_key.h"

namespace velmora {

bool KeysInOrder(const std::vector<std::string>& keys, const uint8_t* weights, bool descending) {
    DVobjIndexKeyData a, b;
    for (size_t i = 1; i < keys.size(); ++i) {
        a.SetText(keys[i - 1]);
        b.SetText(keys[i]);
        const int r = a.Compare(&b, nullptr, weights, -1);
        if (descending ? r < 0 : r > 0) return false;
    }
    return true;
}

bool LearnKeyOrder(const std::vector<std::string>& keys, bool descending, std::array<uint8_t, 256>& weights) {
    std::vector<std::vector<uint8_t>> after(256);
    std::array<int, 256> incoming{};
    for (size_t i = 1; i < keys.size(); ++i) {
        // Swapping the pair when descending leaves a as the key that must weigh less, so one edge
        // direction serves both orders.
        const std::string& a = descending ? keys[i] : keys[i - 1];
        const std::string& b = descending ? keys[i - 1] : keys[i];
        // Keys compare as if padded with blanks: past the shorter key, the longer one's bytes meet blanks.
        const size_t n = std::max(a.size(), b.size());
        auto byteAt = [](const std::string& k, size_t pos) { return pos < k.size() ? k[pos] : ' '; };
        size_t at = 0;
        while (at < n && byteAt(a, at) == byteAt(b, at)) ++at;
        // Keys equal under blank padding, such as "AB" and "AB ", give no rule.
        if (at == n) continue;
        const auto x = static_cast<uint8_t>(byteAt(a, at)), y = static_cast<uint8_t>(byteAt(b, at));
        // A repeated edge is skipped so incoming counts each distinct predecessor once and can
        // reach zero.
        if (std::find(after[x].begin(), after[x].end(), y) != after[x].end()) continue;
        after[x].push_back(y);
        ++incoming[y];
    }
    std::vector<int> free;
    for (int c = 255; c >= 0; --c)
        if (incoming[static_cast<size_t>(c)] == 0) free.push_back(c);
    int rank = 0;
    while (!free.empty()) {
        // Sorting high to low puts the smallest free byte at the back, so ties fall back to byte
        // order.
        std::sort(free.begin(), free.end(), std::greater<int>());
        const int c = free.back();
        free.pop_back();
        weights[static_cast<size_t>(c)] = static_cast<uint8_t>(rank++);
        for (uint8_t y : after[static_cast<size_t>(c)])
            if (--incoming[y] == 0) free.push_back(y);
    }
    // A rank below 256 means a cycle left some bytes unranked.
    return rank == 256 && KeysInOrder(keys, weights.data(), descending);
}

namespace {
uint8_t FoldCase(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<uint8_t>(c - 32);
    return c;
}
}  // namespace

bool LearnCaseBlindOrder(const std::vector<std::string>& keys, bool descending, std::array<uint8_t, 256>& weights) {
    std::vector<std::string> folded(keys);
    for (std::string& key : folded)
        for (char& c : key) c = static_cast<char>(FoldCase(static_cast<uint8_t>(c)));
    std::array<uint8_t, 256> upper{};
    // Folded keys already in byte order need no learning: the identity table below is used
    // instead.
    if (!KeysInOrder(folded, nullptr, descending) && !LearnKeyOrder(folded, descending, upper)) return false;
    if (KeysInOrder(folded, nullptr, descending))
        for (size_t c = 0; c < 256; ++c) upper[c] = static_cast<uint8_t>(c);
    // For example, 'a' (0x61) folds to 'A' (0x41), so weights['a'] takes upper['A'].
    for (size_t c = 0; c < 256; ++c) weights[c] = upper[FoldCase(static_cast<uint8_t>(c))];
    return KeysInOrder(keys, weights.data(), descending);
}

}  // namespace velmora
