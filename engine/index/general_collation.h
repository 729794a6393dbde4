// TdvGeneralCollation: the case-blind, accent-aware order some writers give a CDX tag they mark "GENERAL".
//
// Such a tag does not store the text of a key but its sort form: one weight per character, then one mark per
// character (0xF0 + mark), with trailing 0xF0 marks dropped. Upper and lower case share weight and mark; an
// accented letter shares its base letter's weight and differs in its mark; four characters (sharp s, AE, OE and
// thorn) sort as two letters each. Byte comparison of sort forms is the collation's order.
//
// The tables here are this engine's own Windows-1252 order: weights lie in 0x10..0xEF and are never a blank, so
// a sort form's last weight cannot be mistaken for padding or for a stored mark. A tag written by another program
// may weigh characters differently; Learn takes its weights and marks from pairs of text and stored sort form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

class TdvGeneralCollation {
public:
    static constexpr uint8_t kMarkBase = 0xF0;

    TdvGeneralCollation();  // this engine's tables

    // The sort form of text (trailing blanks dropped first), at most limit bytes.
    void Translate(std::string_view text, std::string& out, size_t limit) const;
    // Takes from one pair (a key's text and the sort form another writer stored for it) the weight and mark of
    // each character, where the pair shows them unambiguously (no character that sorts as two letters). False
    // when the pair contradicts what was taken before or cannot be a sort form of the text.
    bool Learn(std::string_view text, std::string_view stored);
    // Whether weight and mark of every character agree with this engine's tables.
    bool IsDefault() const;

private:
    std::array<uint8_t, 256> weight_{};      // sort weight per character
    std::array<uint8_t, 256> mark_{};        // diacritic mark per character (0: none)
    std::array<uint8_t, 256> expansion_{};   // 1-4: the character sorts as two letters, entry expansion_ - 1
    std::array<std::array<uint8_t, 4>, 4> expansions_{};  // two weights and two marks per such character
    std::array<bool, 256> learned_{};        // taken from a pair
};

}  // namespace velmora
