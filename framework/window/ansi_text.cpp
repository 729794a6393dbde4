/*
 * Keeps the process-wide window code page in a function-local static and leaves the conversions to
 * the Qt conversion layer, which is told each time the page changes.
 */
#include "framework/window/ansi_text.h"

#include <cstdio>
#include <utility>

#include "qt/qt_convert.h"

namespace velmora {

namespace {

TWindowTextPage& PageInUse() {
    static TWindowTextPage page;
    return page;
}

std::string CodePointName(char32_t c) {
    char name[16];
    // Writes at least four upper-case hex digits: 0x41 gives "U+0041", 0x1F600 gives "U+1F600".
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

}  // namespace

const TWindowTextPage& WindowTextPage() { return PageInUse(); }

// The current page is moved out before the new one is installed; scopes must end in reverse order
// for each to restore the page it displaced.
TWindowTextPageScope::TWindowTextPageScope(TWindowTextPage page) : previous_(std::move(PageInUse())) {
    PageInUse() = std::move(page);
    qtconv::TextPageChanged();
}

TWindowTextPageScope::~TWindowTextPageScope() {
    PageInUse() = std::move(previous_);
    qtconv::TextPageChanged();
}

ETextNotInCodePage::ETextNotInCodePage(char32_t character, int codePage)
    : EConvertError("The character " + CodePointName(character) + " cannot be stored in code page " +
                    std::to_string(codePage)),
      character_(character) {}

std::string AnsiToUtf8(const std::string& ansi) { return qtconv::ToQString(ansi).toStdString(); }

std::string Utf8ToAnsi(const std::string& utf8) { return qtconv::FromQStringHeld(QString::fromStdString(utf8)); }

}  // namespace velmora
