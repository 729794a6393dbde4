// The window layer's text is 8-bit, in one code page for the whole process: Windows-1252 unless a program names
// another for a while (TWindowTextPageScope: a window showing a table whose text is in another page). The
// operating system's names and arguments are UTF-8. These convert at those borders.
//
// A page comes from the program, which holds the tables: a single-byte page as the code point of each of its 256
// bytes (one byte, one character, both ways, so text shown and typed back is the same bytes), a page of several
// bytes per character as two conversions through UTF-8. A character the page cannot hold is never typed or
// taken from an editor as a stand-in: the key is refused, and text holding one raises ETextNotInCodePage.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/base/exception.h"

namespace velmora {

struct TWindowTextPage {
    int number = 1252;                  // the page's number, for messages
    const uint16_t* unicode = nullptr;  // a single-byte page: byte -> code point (256 entries, a bijection)
    // A page of several bytes per character: its text to UTF-8 and back (a character it lacks may come back as
    // a stand-in; the round trip tells).
    std::function<std::string(std::string_view)> toUtf8;
    std::function<std::string(std::string_view)> fromUtf8;
};

// The page in use (1252 when none was named).
const TWindowTextPage& WindowTextPage();

// For its lifetime the window text is in page; the page before comes back when it goes.
class TWindowTextPageScope {
public:
    explicit TWindowTextPageScope(TWindowTextPage page);
    ~TWindowTextPageScope();
    TWindowTextPageScope(const TWindowTextPageScope&) = delete;
    TWindowTextPageScope& operator=(const TWindowTextPageScope&) = delete;

private:
    TWindowTextPage previous_;
};

// A character of text typed or pasted that the window's code page cannot hold.
class ETextNotInCodePage : public EConvertError {
public:
    ETextNotInCodePage(char32_t character, int codePage);
    char32_t Character() const { return character_; }

private:
    char32_t character_;
};

// The window text of ansi (in the page in use) as UTF-8, and back; a character the page lacks raises
// ETextNotInCodePage.
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);

}  // namespace velmora
