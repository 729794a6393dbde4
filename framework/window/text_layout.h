// The text layout of DrawText as a pure step: the "&" prefix, paragraphs, word wrap and the end ellipsis by the
// DT_ flags, given only a way to measure a line. Drawing the lines is the canvas's; this decides what they are.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmora {

struct TTextLine {
    std::string text;   // the line as drawn (prefix characters removed, tabs kept when they expand)
    int underline = -1; // index in text of the prefixed (underlined) character, -1 for none
    bool operator==(const TTextLine&) const = default;
};

// The width in pixels of a line as it will be drawn (tabs expanded when DT_EXPANDTABS is among the flags).
using TMeasureText = std::function<int(const std::string& line)>;

// Lays out text for a rectangle width pixels wide. DT_NOPREFIX keeps "&" as it is (else "&&" is one "&" and "&x"
// underlines x); without DT_EXPANDTABS a tab is a blank; DT_SINGLELINE drops line ends and never wraps, else CR,
// LF and CR LF end paragraphs and DT_WORDBREAK wraps them at blanks (a word wider than the line stays whole);
// DT_END_ELLIPSIS ends a line that does not fit with "..." cut to fit. Always at least one line.
std::vector<TTextLine> LayOutText(const std::string& text, int width, unsigned flags, const TMeasureText& measure);

}  // namespace velmora
