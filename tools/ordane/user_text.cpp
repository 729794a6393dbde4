#include "tools/ordane/user_text.h"

#include <cstdio>

#include "engine/storage/os_services.h"

using namespace velmora;

namespace ordane {
namespace {

// Length of the well-formed UTF-8 sequence starting at text[i], 0 when none starts there.
size_t SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    const size_t length = lead < 0x80                ? 1
                          : (lead & 0xE0) == 0xC0    ? 2
                          : (lead & 0xF0) == 0xE0    ? 3
                          : (lead & 0xF8) == 0xF0    ? 4
                                                     : 0;
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

uint32_t CodePoint(std::string_view sequence) {
    if (sequence.size() == 1) return static_cast<uint8_t>(sequence[0]);
    uint32_t cp = static_cast<uint8_t>(sequence[0]) & (0x7F >> sequence.size());
    for (size_t k = 1; k < sequence.size(); ++k) cp = (cp << 6) | (static_cast<uint8_t>(sequence[k]) & 0x3F);
    return cp;
}

// Whether every ASCII character converts to itself both ways in the page, so that ASCII text needs no
// conversion. Checked rather than assumed; the answer for the page asked last is kept.
bool AsciiAsIs(int codePage) {
    thread_local int page = 0;
    thread_local bool known = false, asIs = false;
    if (!known || page != codePage) {
        std::string ascii(0x80, '\0');
        for (size_t i = 0; i < ascii.size(); ++i) ascii[i] = static_cast<char>(i);
        asIs = os::FromUtf8(ascii, codePage) == ascii && os::ToUtf8(ascii, codePage) == ascii;
        page = codePage;
        known = true;
    }
    return asIs;
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<uint8_t>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string Visible(std::string_view bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = SequenceLength(bytes, i);
        const uint8_t byte = static_cast<uint8_t>(bytes[i]);
        // A backslash is escaped only where it would read as the start of an escape.
        const bool escapeLike = byte == '\\' && i + 1 < bytes.size() && bytes[i + 1] == 'x';
        if (length == 0 || byte < 0x20 || byte == 0x7F || escapeLike) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

std::string TableText(std::string_view utf8, int codePage) { return TableText(utf8, codePage, nullptr); }

std::string TableText(std::string_view utf8, int codePage, long* replaced) {
    if (IsAscii(utf8) && AsciiAsIs(codePage)) return std::string(utf8);
    std::string converted = os::FromUtf8(utf8, codePage);
    // The page's conversion is lossless both ways: what comes back unchanged was held exactly.
    if (os::ToUtf8(converted, codePage) == utf8) return converted;
    converted.clear();
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = SequenceLength(utf8, i);
        if (length == 0) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "0x%02X", static_cast<uint8_t>(utf8[i]));
            throw TextError(std::string("not UTF-8: the byte ") + byte + " at position " + std::to_string(i + 1));
        }
        const std::string_view character = utf8.substr(i, length);
        const std::string held = os::FromUtf8(character, codePage);
        if (os::ToUtf8(held, codePage) == character) {
            converted += held;
        } else if (replaced) {
            converted += '?';
            ++*replaced;
        } else {
            char unicode[16];
            std::snprintf(unicode, sizeof unicode, "U+%04X", CodePoint(character));
            throw TextError("the character \"" + std::string(character) + "\" (" + unicode +
                            ") cannot be stored in code page " + std::to_string(codePage));
        }
        i += length;
    }
    return converted;
}

}  // namespace ordane
