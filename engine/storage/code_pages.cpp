// The 8-bit text services of os_services.h over the generated tables of code_pages_held.cpp.
#include "engine/storage/code_pages.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/storage/errors.h"

namespace velmora {

namespace os {

namespace {

using namespace code_page_tables;

// CP1252 case tables, built at compile time from the rules of code_pages.h.
constexpr std::array<uint8_t, 256> MakeUpper() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<uint8_t>(c - 0x20);
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) t[c] = static_cast<uint8_t>(c - 0x20);  // à..þ -> À..Þ, except ÷ (0xF7; 0xD7 is ×)
    t[0x9A] = 0x8A;  // š -> Š
    t[0x9C] = 0x8C;  // œ -> Œ
    t[0x9E] = 0x8E;  // ž -> Ž
    t[0xFF] = 0x9F;  // ÿ -> Ÿ
    return t;
}

constexpr std::array<uint8_t, 256> MakeLower() {
    constexpr std::array<uint8_t, 256> upper = MakeUpper();
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
    for (int c = 0; c < 256; ++c)
        if (upper[c] != c) t[upper[c]] = static_cast<uint8_t>(c);
    return t;
}

constexpr std::array<uint8_t, 256> kUpper = MakeUpper();
constexpr std::array<uint8_t, 256> kLower = MakeLower();
static_assert(kUpper[0xDF] == 0xDF && kUpper[0xB5] == 0xB5, "ß and µ have no upper case in CP1252");
static_assert(kLower[0xD7] == 0xD7 && kUpper[0xF7] == 0xF7, "× and ÷ are not letters");
static_assert(kLower[0x9F] == 0xFF && kLower['A'] == 'a', "lower case is the inverse of upper case");

constexpr int kUtf8 = kUtf8CodePage;

// UTF-8 text changes case in its ASCII letters only: every other byte is part of a longer sequence.
constexpr std::array<uint8_t, 256> MakeAsciiCase(bool upper) {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c);
    for (int c = 'a'; c <= 'z'; ++c) t[upper ? c : c - 0x20] = static_cast<uint8_t>(upper ? c - 0x20 : c);
    return t;
}
constexpr std::array<uint8_t, 256> kAsciiUpper = MakeAsciiCase(true);
constexpr std::array<uint8_t, 256> kAsciiLower = MakeAsciiCase(false);

using CollationTableOf = std::array<CollationEntry, 256>;

// The weights of a generated page: its proxy's 1252 weights, with an accent's mark, or weights of their own after
// the highest primary weight of 1252.
CollationTableOf MakeCollation(const HeldPage& page) {
    uint8_t highest = 0;
    for (const CollationEntry& e : kCollation1252) highest = std::max(highest, e.first.primary);
    CollationTableOf t{};
    for (int c = 0; c < 256; ++c) {
        const uint16_t proxy = page.collationProxy[c];
        const uint8_t mark = page.collationMark[c];
        if (proxy < 256) {
            t[c] = kCollation1252[proxy];
            if (mark != kMarkNone) t[c].first.secondary = mark;
        } else {
            const int primary = std::min(255, highest + (proxy - 256));
            const uint8_t tertiary = page.lower[c] != c ? 1 : 0;  // an upper-case letter
            t[c] = {{static_cast<uint8_t>(primary), mark, tertiary}, {0, 0, 0}};
        }
    }
    return t;
}

// OEM 437 and 850 weigh as the ANSI text they convert to, as they always did.
CollationTableOf MakeOemCollation(int oemCodePage) {
    const uint8_t* toAnsi = OemToAnsiTable(oemCodePage);
    CollationTableOf t{};
    for (int c = 0; c < 256; ++c) t[c] = kCollation1252[toAnsi[c]];
    return t;
}

// UTF-8: ASCII as in 1252; the bytes of longer sequences after everything, in byte order.
CollationTableOf MakeUtf8Collation() {
    CollationTableOf t{};
    for (int c = 0; c < 256; ++c)
        t[c] = c < 0x80 ? kCollation1252[c] : CollationEntry{{255, static_cast<uint8_t>(c), 0}, {0, 0, 0}};
    return t;
}

void Map(const uint8_t* table, const char* source, char* destination, size_t count) {
    // Byte by byte from the front, so destination == source is fine.
    for (size_t i = 0; i < count; ++i)
        destination[i] = static_cast<char>(table[static_cast<uint8_t>(source[i])]);
}

std::string Map(const uint8_t* table, std::string_view text) {
    std::string out(text.size(), '\0');
    Map(table, text.data(), out.data(), text.size());
    return out;
}

// --- collation ---

// Walks the collation elements of a text, one or two per byte, by the weights of its page.
class ElementCursor {
public:
    ElementCursor(std::string_view text, const CollationEntry* weights)
        : next_(reinterpret_cast<const uint8_t*>(text.data())), end_(next_ + text.size()), weights_(weights) {}

    // The next element, or nullptr at the end.
    const CollationElement* Next() {
        if (pending_ != nullptr) return std::exchange(pending_, nullptr);
        if (next_ == end_) return nullptr;
        const uint8_t c = *next_++;
        const CollationEntry& entry = weights_[c];
        if (entry.second.primary != 0) pending_ = &entry.second;
        return &entry.first;
    }

private:
    const uint8_t* next_;                        // next byte to expand
    const uint8_t* end_;                         // one past the last byte
    const CollationElement* pending_ = nullptr;  // second element of the last expansion, not yet returned
    const CollationEntry* weights_;              // the page's 256 entries
};

int Sign(int d) { return (d > 0) - (d < 0); }

// Compares the element sequences of a and b at one level; a sequence that ends first sorts first.
int CompareLevel(std::string_view a, std::string_view b, uint8_t CollationElement::*level,
                 const CollationEntry* weights) {
    ElementCursor ca(a, weights), cb(b, weights);
    for (;;) {
        const CollationElement* ea = ca.Next();
        const CollationElement* eb = cb.Next();
        if (ea == nullptr || eb == nullptr) return (ea != nullptr) - (eb != nullptr);
        if (ea->*level != eb->*level) return Sign(int(ea->*level) - int(eb->*level));
    }
}

// --- UTF-8 ---

// The Unicode table of a page; a page that is not held is a caller's error, reported as the platform reports a
// conversion asked of a code page it does not have.
const uint16_t* RequireUnicodeTable(int codePage) {
    const uint16_t* table = UnicodeTable(codePage);
    if (table == nullptr)
        ReportError(errcode::kInvalidParameter, subcode::kNone, "code page " + std::to_string(codePage));
    return table;
}

struct Reverse {
    uint16_t codePoint;
    uint8_t byte;
};
using ReverseTable = std::array<Reverse, 128>;  // the upper half of a page, sorted by code point

ReverseTable MakeReverse(const uint16_t* table) {
    ReverseTable r{};
    for (int i = 0; i < 128; ++i) r[i] = {table[128 + i], static_cast<uint8_t>(128 + i)};
    std::sort(r.begin(), r.end(), [](const Reverse& x, const Reverse& y) { return x.codePoint < y.codePoint; });
    return r;
}

// REQUIRES: a held single-byte page.
const ReverseTable& ReverseOf(int codePage) {
    static const std::vector<ReverseTable> reverse = [] {
        std::vector<ReverseTable> all;
        for (size_t i = 0; i < kHeldPageCount; ++i) all.push_back(MakeReverse(kHeldPages[i].unicode));
        return all;
    }();
    return reverse[static_cast<size_t>(FindHeldPage(codePage) - kHeldPages)];
}

char EncodeCodePoint(const ReverseTable& reverse, uint32_t cp) {
    if (cp < 0x80) return static_cast<char>(cp);  // the lower half is ASCII in every held page
    auto it = std::lower_bound(reverse.begin(), reverse.end(), cp,
                               [](const Reverse& r, uint32_t v) { return r.codePoint < v; });
    return it != reverse.end() && it->codePoint == cp ? static_cast<char>(it->byte) : '?';
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {  // every table entry is in the Basic Multilingual Plane
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one well-formed UTF-8 sequence at text[i]; returns its length, or 0 when the byte at i does not
// start one (overlong forms, surrogates, values above U+10FFFF and truncated sequences included).
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t* cp) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
        *cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        *cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        *cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        *cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        const uint8_t c = byte(i + k);
        if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return 0;
        *cp = (*cp << 6) | (c & 0x3F);
    }
    return length;
}

// The text of a double-byte page, decoded from its generated tables on first use.
class DoubleByteText {
public:
    explicit DoubleByteText(const DoubleBytePage& page) {
        slot_.fill(-1);
        std::string_view singles(page.singles), pairs(page.pairs);
        size_t at = 0, pairAt = 0;
        int slots = 0;
        for (int b = 0x80; b < 0x100; ++b) {
            const char mark = page.leads[b - 0x80];
            lead_[b] = mark != '.';
            if (mark == 'L') slot_[b] = static_cast<int16_t>(slots++);
            single_[b - 0x80] = Take(singles, at);
        }
        pairs_.resize(static_cast<size_t>(slots) * kTrails);
        for (int b = 0x80; b < 0x100; ++b) {
            if (slot_[b] < 0) continue;
            for (int t = 0; t < kTrails; ++t) {
                const uint32_t cp = Take(pairs, pairAt);
                pairs_[static_cast<size_t>(slot_[b]) * kTrails + static_cast<size_t>(t)] = cp;
                if (cp != 0) reverse_.emplace(cp, static_cast<uint16_t>(b << 8 | (kFirstTrail + t)));
            }
        }
        for (int b = 0x80; b < 0x100; ++b)
            if (single_[b - 0x80] != 0) reverse_[single_[b - 0x80]] = static_cast<uint16_t>(b);
        for (const uint16_t* p = page.preferred; *p != 0; ++p) reverse_[Decode(*p >> 8, *p & 0xFF)] = *p;
    }

    // UTF-8 of the whole characters; a lead byte cut off at the end is left out, and a pair or byte that means
    // nothing shows as U+FFFD.
    std::string ToUtf8(std::string_view text) const {
        std::string out;
        out.reserve(text.size() * 3 / 2);
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t b = static_cast<uint8_t>(text[i]);
            if (b < 0x80) {
                out += static_cast<char>(b);
            } else if (!lead_[b]) {
                AppendUtf8(out, single_[b - 0x80] != 0 ? single_[b - 0x80] : 0xFFFD);
            } else if (i + 1 < text.size()) {
                const uint32_t cp = Decode(b, static_cast<uint8_t>(text[++i]));
                AppendUtf8(out, cp != 0 ? cp : 0xFFFD);
            }
        }
        return out;
    }

    // Appends the bytes of a character, '?' when the page lacks it.
    void Append(uint32_t cp, std::string& out) const {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            return;
        }
        const auto it = reverse_.find(cp);
        if (it == reverse_.end()) out += '?';
        else if (it->second < 0x100) out += static_cast<char>(it->second);
        else out += {static_cast<char>(it->second >> 8), static_cast<char>(it->second & 0xFF)};
    }

    // Maps the bytes that stand alone through table; a pair is left as it is.
    void MapSingles(const uint8_t* table, char* text, size_t count) const {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t b = static_cast<uint8_t>(text[i]);
            if (lead_[b]) ++i;
            else text[i] = static_cast<char>(table[b]);
        }
    }

private:
    static constexpr int kFirstTrail = 0x40;
    static constexpr int kTrails = 0xFF - kFirstTrail;

    uint32_t Decode(uint8_t lead, uint8_t trail) const {
        if (slot_[lead] < 0 || trail < kFirstTrail || trail == 0xFF) return 0;
        return pairs_[static_cast<size_t>(slot_[lead]) * kTrails + (trail - kFirstTrail)];
    }

    // The next character of a generated text; 0 for its '~' (nothing).
    static uint32_t Take(std::string_view text, size_t& at) {
        uint32_t cp = 0;
        const size_t length = at < text.size() ? DecodeUtf8(text, at, &cp) : 0;
        at += std::max<size_t>(length, 1);
        return cp == '~' ? 0 : cp;
    }

    std::array<bool, 256> lead_{};
    std::array<int16_t, 256> slot_{};       // a listed lead byte's row in pairs_, else -1
    std::array<uint32_t, 128> single_{};    // bytes 0x80-0xFF standing alone; 0: nothing
    std::vector<uint32_t> pairs_;           // per listed lead byte, its trail bytes 0x40-0xFE; 0: nothing
    std::unordered_map<uint32_t, uint16_t> reverse_;  // character -> its byte, or its pair as lead << 8 | trail
};

// A conversion table of 256 bytes from its generated upper half: control bytes and ASCII map to themselves.
std::array<uint8_t, 256> WholeTable(const uint8_t* upperHalf) {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 128; ++c) t[c] = static_cast<uint8_t>(c);
    std::copy(upperHalf, upperHalf + 128, t.begin() + 128);
    return t;
}

// The page's text, nullptr for a page that is not double-byte. Each is made on first use and kept.
const DoubleByteText* DoubleByte(int codePage) {
    static std::array<std::unique_ptr<DoubleByteText>, 8> made;
    static std::array<std::once_flag, 8> once;
    for (size_t i = 0; i < kDoubleBytePageCount && i < made.size(); ++i) {
        if (kDoubleBytePages[i].codePage != codePage) continue;
        std::call_once(once[i], [i] { made[i] = std::make_unique<DoubleByteText>(kDoubleBytePages[i]); });
        return made[i].get();
    }
    return nullptr;
}

}  // namespace

// --- internals of code_pages.h ---

const uint8_t* OemToAnsiTable(int oemCodePage) {
    static const std::array<uint8_t, 256> from437 = WholeTable(kOem437ToAnsi), from850 = WholeTable(kOem850ToAnsi);
    return oemCodePage == 850 ? from850.data() : from437.data();
}
const uint8_t* AnsiToOemTable(int oemCodePage) {
    static const std::array<uint8_t, 256> to437 = WholeTable(kAnsiToOem437), to850 = WholeTable(kAnsiToOem850);
    return oemCodePage == 850 ? to850.data() : to437.data();
}

const HeldPage* code_page_tables::FindHeldPage(int codePage) {
    for (size_t i = 0; i < kHeldPageCount; ++i)
        if (kHeldPages[i].codePage == codePage) return &kHeldPages[i];
    return nullptr;
}

const uint16_t* UnicodeTable(int codePage) {
    const HeldPage* page = FindHeldPage(codePage);
    return page ? page->unicode : nullptr;
}

uint8_t UpperAnsi(uint8_t c) { return kUpper[c]; }
uint8_t LowerAnsi(uint8_t c) { return kLower[c]; }

const uint8_t* UpperTable(int codePage) {
    if (codePage == kUtf8 || DoubleByte(codePage)) return kAsciiUpper.data();
    const HeldPage* page = codePage == 1252 ? nullptr : FindHeldPage(codePage);
    return page ? page->upper : kUpper.data();
}
const uint8_t* LowerTable(int codePage) {
    if (codePage == kUtf8 || DoubleByte(codePage)) return kAsciiLower.data();
    const HeldPage* page = codePage == 1252 ? nullptr : FindHeldPage(codePage);
    return page ? page->lower : kLower.data();
}

const CollationEntry* CollationTable(int codePage) {
    // Each table is made on first use and kept; 1252 and the OEM pages never allocate.
    switch (codePage) {
        case 437: {
            static const CollationTableOf oem437 = MakeOemCollation(437);
            return oem437.data();
        }
        case 850: {
            static const CollationTableOf oem850 = MakeOemCollation(850);
            return oem850.data();
        }
        case 1252: return kCollation1252;
        case kUtf8: {
            static const CollationTableOf utf8 = MakeUtf8Collation();
            return utf8.data();
        }
        default: break;
    }
    const HeldPage* page = FindHeldPage(codePage);
    if (!page && DoubleByte(codePage)) return CollationTable(kUtf8);
    if (!page) return kCollation1252;
    static const std::vector<CollationTableOf> generated = [] {
        std::vector<CollationTableOf> all;
        for (size_t i = 0; i < kHeldPageCount; ++i) all.push_back(MakeCollation(kHeldPages[i]));
        return all;
    }();
    return generated[static_cast<size_t>(page - kHeldPages)].data();
}

bool CodePageHeld(int codePage) {
    return codePage == kUtf8 || FindHeldPage(codePage) != nullptr || DoubleByte(codePage) != nullptr;
}

bool DoubleByteCodePage(int codePage) { return DoubleByte(codePage) != nullptr; }

const CollationEntry& CollationOf(uint8_t c) { return kCollation1252[c]; }

// --- os_services.h ---

int OemCodePage() { return Locale().oemCodePage == 850 ? 850 : 437; }

void OemToAnsi(const char* source, char* destination, size_t count) {
    Map(OemToAnsiTable(OemCodePage()), source, destination, count);
}
void AnsiToOem(const char* source, char* destination, size_t count) {
    Map(AnsiToOemTable(OemCodePage()), source, destination, count);
}
std::string OemToAnsi(std::string_view text) { return Map(OemToAnsiTable(OemCodePage()), text); }
std::string AnsiToOem(std::string_view text) { return Map(AnsiToOemTable(OemCodePage()), text); }

void UpperCase(char* text, size_t count) { Map(kUpper.data(), text, text, count); }
void LowerCase(char* text, size_t count) { Map(kLower.data(), text, text, count); }
std::string UpperCase(std::string_view text) { return Map(kUpper.data(), text); }
std::string LowerCase(std::string_view text) { return Map(kLower.data(), text); }
char UpperChar(char c) { return static_cast<char>(kUpper[static_cast<uint8_t>(c)]); }
void UpperCase(char* text, size_t count, int codePage) {
    if (const DoubleByteText* wide = DoubleByte(codePage)) wide->MapSingles(kAsciiUpper.data(), text, count);
    else Map(UpperTable(codePage), text, text, count);
}
void LowerCase(char* text, size_t count, int codePage) {
    if (const DoubleByteText* wide = DoubleByte(codePage)) wide->MapSingles(kAsciiLower.data(), text, count);
    else Map(LowerTable(codePage), text, text, count);
}
char UpperChar(char c, int codePage) { return static_cast<char>(UpperTable(codePage)[static_cast<uint8_t>(c)]); }

int CompareText(std::string_view a, std::string_view b, bool ignoreCase) { return CompareText(a, b, ignoreCase, 1252); }

int CompareText(std::string_view a, std::string_view b, bool ignoreCase, int codePage) {
    // On the fly, level by level: no allocation whatever the length.
    const CollationEntry* weights = CollationTable(codePage);
    if (int r = CompareLevel(a, b, &CollationElement::primary, weights); r != 0) return r;
    if (int r = CompareLevel(a, b, &CollationElement::secondary, weights); r != 0) return r;
    if (ignoreCase) return 0;
    if (int r = CompareLevel(a, b, &CollationElement::tertiary, weights); r != 0) return r;
    // Identical level: the weights are unique per byte in 1252, so this separates strings whose bytes weigh
    // alike in another page.
    return Sign(a.compare(b));
}

std::string ToUtf8(std::string_view text, int codePage) {
    std::string out;
    out.reserve(text.size());
    if (codePage == kUtf8) {
        // Stored UTF-8 passes through; a byte that starts no well-formed sequence shows as U+FFFD.
        for (size_t i = 0; i < text.size();) {
            uint32_t cp = 0;
            const size_t length = DecodeUtf8(text, i, &cp);
            if (length == 0) {
                AppendUtf8(out, 0xFFFD);
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
        }
        return out;
    }
    if (const DoubleByteText* wide = DoubleByte(codePage)) return wide->ToUtf8(text);
    const uint16_t* table = RequireUnicodeTable(codePage);
    for (char c : text) AppendUtf8(out, table[static_cast<uint8_t>(c)]);
    return out;
}

std::string FromUtf8(std::string_view text, int codePage) {
    std::string out;
    out.reserve(text.size());
    const DoubleByteText* wide = DoubleByte(codePage);
    if (codePage != kUtf8 && !wide) RequireUnicodeTable(codePage);
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t length = DecodeUtf8(text, i, &cp);
        if (length == 0) {  // one '?' per byte that starts no well-formed sequence
            out += '?';
            ++i;
            continue;
        }
        if (codePage == kUtf8) out.append(text.substr(i, length));
        else if (wide) wide->Append(cp, out);
        else out += EncodeCodePoint(ReverseOf(codePage), cp);
        i += length;
    }
    return out;
}

}  // namespace os

}  // namespace velmora
