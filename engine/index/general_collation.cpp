#include "engine/index/general_collation.h"

#include <cstring>

#include "engine/storage/os_services.h"

namespace velmora {

namespace {
constexpr uint8_t kControlWeight = 0x10;

// Symbols in the order they sort, each with a weight of its own; the code page's other symbols follow in byte order.
constexpr const char kSymbols[] = "_-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";

// A letter with its accented forms: pairs of (character, mark), upper and lower case alike.
struct Letter {
    char base;
    const char* variants;
};
// Marks: 1 acute, 2 grave, 3 circumflex, 4 diaeresis, 5 tilde, 6 ring, 7 cedilla, 8 stroke, 9 caron, 10 eth,
// 11 ordinal or superscript, 12 hook.
const Letter kLetters[] = {
    {'A', "\xC1\x01\xE1\x01\xC0\x02\xE0\x02\xC2\x03\xE2\x03\xC4\x04\xE4\x04\xC3\x05\xE3\x05\xC5\x06\xE5\x06\xAA\x0B"},
    {'B', ""},
    {'C', "\xC7\x07\xE7\x07"},
    {'D', "\xD0\x0A\xF0\x0A"},
    {'E', "\xC9\x01\xE9\x01\xC8\x02\xE8\x02\xCA\x03\xEA\x03\xCB\x04\xEB\x04"},
    {'F', "\x83\x0C"},
    {'G', ""}, {'H', ""},
    {'I', "\xCD\x01\xED\x01\xCC\x02\xEC\x02\xCE\x03\xEE\x03\xCF\x04\xEF\x04"},
    {'J', ""}, {'K', ""}, {'L', ""}, {'M', ""},
    {'N', "\xD1\x05\xF1\x05"},
    {'O', "\xD3\x01\xF3\x01\xD2\x02\xF2\x02\xD4\x03\xF4\x03\xD6\x04\xF6\x04\xD5\x05\xF5\x05\xD8\x08\xF8\x08\xBA\x0B"},
    {'P', ""}, {'Q', ""}, {'R', ""},
    {'S', "\x8A\x09\x9A\x09"},
    {'T', ""},
    {'U', "\xDA\x01\xFA\x01\xD9\x02\xF9\x02\xDB\x03\xFB\x03\xDC\x04\xFC\x04"},
    {'V', ""}, {'W', ""}, {'X', ""},
    {'Y', "\xDD\x01\xFD\x01\x9F\x04\xFF\x04"},
    {'Z', "\x8E\x09\x9E\x09"},
};

// Characters that sort as two letters, with the mark that tells them from the two letters written out.
struct Expansion {
    uint8_t upper, lower;
    char first, second;
};
constexpr Expansion kExpansions[] = {
    {0xDF, 0xDF, 'S', 'S'}, {0xC6, 0xE6, 'A', 'E'}, {0x8C, 0x9C, 'O', 'E'}, {0xDE, 0xFE, 'T', 'H'}};
constexpr uint8_t kExpansionMark = 13;

// The other case of a letter (the character itself when it has none), by the ANSI case tables.
uint8_t CasePartner(uint8_t c) {
    char ch = static_cast<char>(c);
    const char upper = os::UpperChar(ch);
    if (upper != ch) return static_cast<uint8_t>(upper);
    os::LowerCase(&ch, 1);
    return static_cast<uint8_t>(ch);
}

// Bytes the code page leaves undefined; they weigh as control characters.
bool Undefined(int c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }
}  // namespace

TdvGeneralCollation::TdvGeneralCollation() {
    std::array<bool, 256> done{};
    uint8_t next = kControlWeight + 1;
    auto take = [&next]() {
        // Neither a blank (the padding of a stored key) nor 0x80 (the value marker of a nullable key).
        while (next == 0x20 || next == 0x80) ++next;
        return next++;
    };
    for (int c = 0; c < 256; ++c)
        if (c < 0x20 || c == 0x7F || Undefined(c)) {
            weight_[static_cast<size_t>(c)] = kControlWeight;
            done[static_cast<size_t>(c)] = true;
        }
    const uint8_t blank = take();
    weight_[0x20] = weight_[0xA0] = blank;
    mark_[0xA0] = 1;
    done[0x20] = done[0xA0] = true;
    // Letters, digits and the characters that sort as two letters are placed below; everything else is a symbol.
    std::array<bool, 256> placedLater{};
    for (int c = '0'; c <= '9'; ++c) placedLater[static_cast<size_t>(c)] = true;
    placedLater[0xB9] = placedLater[0xB2] = placedLater[0xB3] = true;
    for (const Letter& l : kLetters) {
        placedLater[static_cast<uint8_t>(l.base)] = placedLater[static_cast<uint8_t>(l.base + 32)] = true;
        for (const char* v = l.variants; *v; v += 2) placedLater[static_cast<uint8_t>(*v)] = true;
    }
    for (const Expansion& e : kExpansions) placedLater[e.upper] = placedLater[e.lower] = true;
    for (const char* s = kSymbols; *s; ++s) {
        const auto c = static_cast<uint8_t>(*s);
        weight_[c] = take();
        done[c] = true;
    }
    for (int c = 0x21; c < 256; ++c)
        if (!done[static_cast<size_t>(c)] && !placedLater[static_cast<size_t>(c)]) {
            weight_[static_cast<size_t>(c)] = take();
            done[static_cast<size_t>(c)] = true;
        }
    for (int d = 0; d <= 9; ++d) weight_[static_cast<size_t>('0' + d)] = take();
    weight_[0xB9] = weight_['1'];
    weight_[0xB2] = weight_['2'];
    weight_[0xB3] = weight_['3'];
    mark_[0xB9] = mark_[0xB2] = mark_[0xB3] = 11;
    for (const Letter& l : kLetters) {
        const uint8_t w = take();
        weight_[static_cast<uint8_t>(l.base)] = weight_[static_cast<uint8_t>(l.base + 32)] = w;
        for (const char* v = l.variants; *v; v += 2) {
            weight_[static_cast<uint8_t>(v[0])] = w;
            mark_[static_cast<uint8_t>(v[0])] = static_cast<uint8_t>(v[1]);
        }
    }
    for (size_t i = 0; i < std::size(kExpansions); ++i) {
        const Expansion& e = kExpansions[i];
        expansion_[e.upper] = expansion_[e.lower] = static_cast<uint8_t>(i + 1);
        expansions_[i] = {weight_[static_cast<uint8_t>(e.first)], weight_[static_cast<uint8_t>(e.second)],
                          kExpansionMark, kExpansionMark};
    }
}

void TdvGeneralCollation::Translate(std::string_view text, std::string& out, size_t limit) const {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    out.clear();
    std::string marks;
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (expansion_[c]) {
            const std::array<uint8_t, 4>& e = expansions_[expansion_[c] - 1u];
            out.push_back(static_cast<char>(e[0]));
            out.push_back(static_cast<char>(e[1]));
            marks.push_back(static_cast<char>(kMarkBase + e[2]));
            marks.push_back(static_cast<char>(kMarkBase + e[3]));
        } else {
            out.push_back(static_cast<char>(weight_[c]));
            marks.push_back(static_cast<char>(kMarkBase + mark_[c]));
        }
    }
    while (!marks.empty() && static_cast<uint8_t>(marks.back()) == kMarkBase) marks.pop_back();
    out += marks;
    if (out.size() > limit) out.resize(limit);
}

bool TdvGeneralCollation::Learn(std::string_view text, std::string_view stored) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const size_t n = text.size();
    for (char ch : text)
        if (expansion_[static_cast<uint8_t>(ch)]) return true;  // the pair does not show which byte is whose
    if (stored.size() < n) return true;  // a form cut short shows no marks
    for (size_t i = n; i < stored.size(); ++i)
        if (static_cast<uint8_t>(stored[i]) < kMarkBase) return false;
    std::array<uint8_t, 256> weight = weight_, mark = mark_;
    std::array<bool, 256> learned = learned_;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        const auto w = static_cast<uint8_t>(stored[i]);
        const uint8_t m = n + i < stored.size() ? static_cast<uint8_t>(stored[n + i] - kMarkBase) : 0;
        if (w <= 0x0F || w >= kMarkBase) return false;
        if (learned[c] && (weight[c] != w || mark[c] != m)) return false;
        weight[c] = w;
        mark[c] = m;
        learned[c] = true;
    }
    // Case never counts: a letter seen in one case weighs the same in the other, unless that one was seen too.
    for (size_t i = 0; i < n; ++i) {
        const uint8_t partner = CasePartner(static_cast<uint8_t>(text[i]));
        if (learned[partner]) continue;
        weight[partner] = weight[static_cast<uint8_t>(text[i])];
        mark[partner] = mark[static_cast<uint8_t>(text[i])];
    }
    weight_ = weight;
    mark_ = mark;
    learned_ = learned;
    return true;
}

bool TdvGeneralCollation::IsDefault() const {
    const TdvGeneralCollation ours;
    return weight_ == ours.weight_ && mark_ == ours.mark_;
}

}  // namespace velmora
