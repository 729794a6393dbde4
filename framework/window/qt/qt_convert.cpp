/*
 * Converts between the window layer's types and Qt's: colours, text in the window's code page,
 * fonts, virtual keys, shift states and cursors. Text takes one of two paths chosen from the page
 * in use. A single-byte page maps each byte through a 256-entry table, and a cached reverse map
 * turns code points back into bytes. A page with UTF-8 conversion functions and no table goes
 * through those functions. TextPageChanged must run whenever the page changes, so that the cached
 * reverse map is dropped.
 */
#include "qt_convert.h"

#include <QFontDatabase>
#include <array>
#include <cmath>
#include <unordered_map>

#include "framework/data/strings.h"
#include "framework/window/ansi_text.h"

namespace velmora {

namespace qtconv {

namespace {

// Windows-1252 0x80..0x9F; 0 marks the five unassigned codes.
constexpr char16_t kHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E,
    0x0178};

}  // namespace

QColor ToQColor(TColor color) {
    TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

namespace {

// The 1252 table the layer starts with: bytes 0x80-0x9F from kHigh, the five unassigned ones and every other byte
// as the code point of its value.
const uint16_t* Table1252() {
    // The table is built once, on first use, by the lambda; C++ makes that initialisation
    // thread-safe.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<uint16_t>(i >= 0x80 && i < 0xA0 && kHigh[i - 0x80] != 0 ? kHigh[i - 0x80] : i);
        return t;
    }();
    return table.data();
}

// The single-byte table of the page in use; nullptr for a page of several bytes per character.
const uint16_t* SingleByteTable() {
    const TWindowTextPage& page = WindowTextPage();
    if (page.unicode) return page.unicode;
    // The page's own table wins. Failing that, a page with both UTF-8 functions gets no table (the
    // multi-byte path), and any other page falls back to the 1252 table.
    return page.toUtf8 && page.fromUtf8 ? nullptr : Table1252();
}

// Code point -> byte of the single-byte table last asked for.
struct ReverseTable {
    // The table the map was built from, compared by address: a different pointer makes ByteOf
    // rebuild the map.
    const uint16_t* table = nullptr;
    std::unordered_map<char32_t, uint8_t> bytes;
};

ReverseTable& Reverse() {
    static ReverseTable reverse;
    return reverse;
}

// The byte of code point c in table; -1 when the page lacks it.
int ByteOf(const uint16_t* table, char32_t c) {
    // Shortcut for ASCII that the table maps to itself, so the common case never touches the map.
    if (c < 0x80 && table[c] == c) return static_cast<int>(c);
    ReverseTable& r = Reverse();
    if (r.table != table) {
        r.bytes.clear();
        // Filling from 255 down lets a lower byte overwrite a higher one with the same code point,
        // so the lowest byte wins.
        for (int i = 255; i >= 0; --i) r.bytes[table[i]] = static_cast<uint8_t>(i);
        r.table = table;
    }
    const auto it = r.bytes.find(c);
    return it == r.bytes.end() ? -1 : it->second;
}

bool HeldByMultiByte(const TWindowTextPage& page, const std::string& utf8) {
    // Text is held when a round trip through the page's bytes gives back exactly the same UTF-8.
    return page.toUtf8(page.fromUtf8(utf8)) == utf8;
}

}  // namespace

// The reset is needed because the map is only rebuilt when the table address differs, and a new
// page could reuse the old address.
void TextPageChanged() { Reverse() = ReverseTable{}; }

QString ToQString(const std::string& ansi) {
    const uint16_t* table = SingleByteTable();
    if (!table) return QString::fromStdString(WindowTextPage().toUtf8(ansi));
    QString out;
    out.reserve(static_cast<qsizetype>(ansi.size()));
    // Casting to unsigned char keeps the index in 0..255; a plain char above 0x7F may be negative.
    for (char ch : ansi) out.append(QChar(table[static_cast<unsigned char>(ch)]));
    return out;
}

std::string FromQString(const QString& text) {
    const uint16_t* table = SingleByteTable();
    if (!table) return WindowTextPage().fromUtf8(text.toStdString());
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (char32_t c : text.toUcs4()) {
        const int byte = ByteOf(table, c);
        // Lossy by design: a code point missing from the table becomes '?' and the conversion does
        // not fail.
        out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return out;
}

char32_t FirstUnheld(const QString& text) {
    const uint16_t* table = SingleByteTable();
    if (table) {
        for (char32_t c : text.toUcs4())
            if (ByteOf(table, c) < 0) return c;
        return 0;
    }
    const TWindowTextPage& page = WindowTextPage();
    // The whole text is checked in one round trip first; the per-character search below runs only
    // when that fails.
    if (HeldByMultiByte(page, text.toStdString())) return 0;
    for (char32_t c : text.toUcs4())
        if (!HeldByMultiByte(page, QString::fromUcs4(&c, 1).toStdString())) return c;
    return 0;
}

std::string FromQStringHeld(const QString& text) {
    // Checking first keeps the '?' substitution of FromQString out of text that is stored.
    if (const char32_t c = FirstUnheld(text)) throw ETextNotInCodePage(c, WindowTextPage().number);
    return FromQString(text);
}

std::string ResolveFamily(const std::string& name) {
    static const char* const kSans[] = {"MS Sans Serif", "Arial", "Tahoma", "Verdana", "MS Shell Dlg",
                                        "MS Shell Dlg 2", "Microsoft Sans Serif", "Segoe UI", "Helvetica", ""};
    for (const char* s : kSans)
        if (SameText(name, s)) return "DejaVu Sans Condensed";  // the classic metrics; DejaVu Sans is wider
    if (SameText(name, "Courier New") || SameText(name, "Courier") || SameText(name, "Fixedsys") ||
        SameText(name, "Terminal"))
        return "DejaVu Sans Mono";
    if (SameText(name, "Times New Roman") || SameText(name, "MS Serif") || SameText(name, "Times"))
        return "DejaVu Serif";
    return name;
}

int PixelSizeOf(const TFont& font) {
    int h = font.Height();
    // A negative height is taken directly as the pixel size, and 0 falls back to 11 pixels.
    if (h < 0) return -h;
    if (h == 0) return 11;
    // A positive height counts the internal leading too; DejaVu's cell is about 1.16 em.
    return std::max(1, static_cast<int>(std::lround(h / 1.164)));
}

QFont ToQFont(const TFont& font) {
    QFont f(ToQString(ResolveFamily(font.Name())));
    f.setPixelSize(PixelSizeOf(font));
    f.setBold(font.Style().Contains(fsBold));
    f.setItalic(font.Style().Contains(fsItalic));
    f.setUnderline(font.Style().Contains(fsUnderline));
    f.setStrikeOut(font.Style().Contains(fsStrikeOut));
    if (font.Pitch() == fpFixed) f.setFixedPitch(true);
    // Turning off antialiasing, subpixel rendering and kerning, with full hinting, keeps glyph
    // pixels the same from one run to the next.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setKerning(false);
    return f;
}

TKey VirtualKey(const QKeyEvent& event) {
    int k = event.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<TKey>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<TKey>('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return static_cast<TKey>(VK_F1 + (k - Qt::Key_F1));
    switch (k) {
        case Qt::Key_Backspace: return VK_BACK;
        case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
        case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_Shift: return VK_SHIFT;
        case Qt::Key_Control: return VK_CONTROL;
        case Qt::Key_Alt: return VK_MENU;
        case Qt::Key_Escape: return VK_ESCAPE;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        default: break;
    }
    QString text = event.text();
    // Fallback for other keys whose text is a single ASCII character: the key code is that
    // character upper-cased, so ';' gives 0x3B. Anything else has no virtual key.
    if (text.size() == 1 && text[0].unicode() < 0x80) return static_cast<TKey>(text[0].toUpper().unicode());
    return 0;
}

TShiftState ShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s;
    if (modifiers & Qt::ShiftModifier) s.Include(ssShift);
    if (modifiers & Qt::AltModifier) s.Include(ssAlt);
    if (modifiers & Qt::ControlModifier) s.Include(ssCtrl);
    // The mouse buttons come in separately because key events pass QApplication::mouseButtons()
    // while mouse events pass their own buttons.
    if (buttons & Qt::LeftButton) s.Include(ssLeft);
    if (buttons & Qt::RightButton) s.Include(ssRight);
    if (buttons & Qt::MiddleButton) s.Include(ssMiddle);
    return s;
}

Qt::CursorShape CursorShape(TCursor cursor) {
    switch (cursor) {
        case crCross: return Qt::CrossCursor;
        case crIBeam: return Qt::IBeamCursor;
        case crSizeNS: return Qt::SizeVerCursor;
        case crSizeWE: return Qt::SizeHorCursor;
        case crUpArrow: return Qt::UpArrowCursor;
        case crHourGlass: return Qt::WaitCursor;
        case crDrag: return Qt::DragMoveCursor;
        case crNoDrop: return Qt::ForbiddenCursor;
        case crHSplit: return Qt::SplitHCursor;
        case crVSplit: return Qt::SplitVCursor;
        case crHandPoint: return Qt::PointingHandCursor;
        // Every cursor not listed above, including the default one, shows as the arrow.
        default: return Qt::ArrowCursor;
    }
}

}  // namespace qtconv

}  // namespace velmora
