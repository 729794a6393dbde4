/*
 * Breaks a string into display lines under DrawText-style flags. Tabs become blanks unless
 * DT_EXPANDTABS is set, and "&" prefixes are stripped unless DT_NOPREFIX is set, with the first
 * prefixed character recorded as the underline position. The text is then split into paragraphs,
 * or joined into one line, and each paragraph may be word-wrapped using the measure callback.
 * Lines still too wide get an ellipsis when DT_END_ELLIPSIS is set.
 */
#include "framework/window/text_layout.h"

#include "framework/window/graphics.h"

namespace velmora {

namespace {

// The text without its "&" prefixes, and where the first prefixed character went (-1: none).
std::string StripPrefixes(const std::string& source, int* underline) {
    std::string plain;
    *underline = -1;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '&') {
            // "&&" yields one literal "&", and "&x" drops the "&" and marks x: "&File" gives
            // "File" with underline 0, and "A&&B" gives "A&B". A trailing "&" is simply dropped.
            if (i + 1 < source.size() && source[i + 1] == '&') {
                plain.push_back('&');
                ++i;
            } else if (i + 1 < source.size()) {
                if (*underline < 0) *underline = static_cast<int>(plain.size());
            }
            continue;
        }
        plain.push_back(source[i]);
    }
    return plain;
}

// The underline index relative to a piece [start, end) of the text, or -1 when it lies outside.
int UnderlineIn(int underline, size_t start, size_t end) {
    if (underline < 0) return -1;
    const size_t u = static_cast<size_t>(underline);
    return u >= start && u < end ? static_cast<int>(u - start) : -1;
}

// Appends a paragraph, wrapped into width at blanks when wrap is on.
void AddParagraph(std::vector<TTextLine>& lines, const std::string& para, int underlineAt, int width, bool wrap,
                  const TMeasureText& measure) {
    if (!wrap || measure(para) <= width) {
        lines.push_back({para, underlineAt});
        return;
    }
    size_t start = 0;
    while (start < para.size()) {
        size_t end = start;
        long lastBreak = -1;
        while (end < para.size()) {
            if (para[end] == ' ') {
                // Fit is tested only at blanks: the text before each blank is measured, and the
                // last blank whose prefix fits becomes the break.
                if (measure(para.substr(start, end - start)) > width) break;
                lastBreak = static_cast<long>(end);
            }
            ++end;
        }
        size_t cut;
        if (end >= para.size() && measure(para.substr(start)) <= width) {
            cut = para.size();
        } else if (lastBreak > static_cast<long>(start)) {
            cut = static_cast<size_t>(lastBreak);
        } else {
            // A word wider than the line stays whole.
            cut = para.find(' ', start + 1);
            if (cut == std::string::npos) cut = para.size();
        }
        // A piece gets the underline only if that position lies inside it, shifted to the piece's
        // own offset.
        lines.push_back({para.substr(start, cut - start), UnderlineIn(underlineAt, start, cut)});
        start = cut;
        while (start < para.size() && para[start] == ' ') ++start;
    }
    if (lines.empty()) lines.push_back({std::string(), -1});
}

void AddEllipses(std::vector<TTextLine>& lines, int width, const TMeasureText& measure) {
    for (TTextLine& line : lines) {
        if (measure(line.text) <= width) continue;
        std::string cut = line.text;
        while (!cut.empty() && measure(cut + "...") > width) cut.pop_back();
        line.text = cut + "...";
        // An underline on a removed character is cleared.
        if (line.underline >= static_cast<int>(cut.size())) line.underline = -1;
    }
}

}  // namespace

std::vector<TTextLine> LayOutText(const std::string& text, int width, unsigned flags, const TMeasureText& measure) {
    std::string source = text;
    if (!(flags & DT_EXPANDTABS))
        for (char& c : source)
            if (c == '\t') c = ' ';
    int underline = -1;
    const std::string plain = (flags & DT_NOPREFIX) ? source : StripPrefixes(source, &underline);

    std::vector<TTextLine> lines;
    const bool single = flags & DT_SINGLELINE;
    // DT_SINGLELINE overrides DT_WORDBREAK.
    const bool wrap = (flags & DT_WORDBREAK) && !single;
    if (single) {
        std::string one;
        // CR and LF are removed rather than turned into blanks, so "a\nb" lays out as "ab".
        for (char c : plain)
            if (c != '\r' && c != '\n') one.push_back(c);
        AddParagraph(lines, one, underline, width, wrap, measure);
    } else {
        size_t start = 0;
        // The loop runs up to and including size, so the last paragraph is added even without a
        // trailing break; "a\n" gives "a" followed by an empty line.
        for (size_t i = 0; i <= plain.size(); ++i) {
            const bool endOfText = i == plain.size();
            if (!endOfText && plain[i] != '\n' && plain[i] != '\r') continue;
            AddParagraph(lines, plain.substr(start, i - start), UnderlineIn(underline, start, i), width, wrap,
                         measure);
            // CR LF counts as one break, while a lone CR or LF each ends a paragraph: "a\r\n\nb"
            // gives "a", "" and "b".
            if (!endOfText && plain[i] == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (flags & DT_END_ELLIPSIS) AddEllipses(lines, width, measure);
    return lines;
}

}  // namespace velmora
