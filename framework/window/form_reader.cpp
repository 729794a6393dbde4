/*
 * Reads a textual form description into an existing root component. A Lexer turns the text into
 * tokens, a Parser builds a tree of ObjectNode and PropertyNode holding TFormValue values, and the
 * TFormClasses registry maps class names to factories, type checks, parent names and per-property
 * setters, which convert values with the As helpers. ReadComponent parses everything first, then
 * checks the root's class, applies the root's properties, builds each nested object with the root
 * as owner, and runs the fixups the reader collected. Only after that does it call Loaded on each
 * created component and then on the root. If anything fails, the created components are deleted
 * last-first and the root's loading flag is cleared before the error is rethrown.
 */
#include "framework/window/form_reader.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>

#include "framework/window/buttons.h"
#include "framework/window/ext_ctrls.h"
#include "framework/window/forms.h"
#include "framework/window/grids.h"
#include "framework/window/image_list.h"
#include "framework/window/timer.h"

namespace velmora {

namespace {

// The cast to unsigned char keeps tolower defined for bytes above 127. Property keys are stored in
// this lowered form so lookups ignore case.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// --- the parser ---

struct Token {
    // tkEnd is the default kind, so a default-constructed Token marks the end of input.
    enum Kind { tkEnd, tkIdent, tkString, tkInteger, tkFloat, tkSymbol };
    Kind kind = tkEnd;
    std::string text;
    // Filled only for tkInteger; a tkFloat keeps just its text.
    int64_t integer = 0;
    int line = 0;
};

// s_ is a reference, so the text must outlive the Lexer. ReadComponent uses the Parser within a
// single expression, which meets this.
class Lexer {
public:
    explicit Lexer(const std::string& text) : s_(text) {}

    Token Next() {
        SkipBlanks();
        Token t;
        t.line = line_;
        // At the end of input the token stays tkEnd but still carries the current line for error
        // messages.
        if (pos_ >= s_.size()) return t;
        char c = s_[pos_];
        // After the first character, identifiers may contain dots, so "Font.Style" comes back as a
        // single token that matches the dotted property names registered below.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t b = pos_;
            while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_' ||
                                        s_[pos_] == '.'))
                ++pos_;
            t.kind = Token::tkIdent;
            t.text = s_.substr(b, pos_ - b);
            return t;
        }
        // A string may begin with a quote or with a #nn character code.
        if (c == '\'' || c == '#') return ReadString(t);
        // A '-' or '$' always starts a number; a lone '-' then fails in ReadNumber with "a number
        // was expected".
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '$') return ReadNumber(t);
        if (std::string("=:[](),+").find(c) != std::string::npos) {
            ++pos_;
            t.kind = Token::tkSymbol;
            t.text = std::string(1, c);
            return t;
        }
        // Any other character aborts the read, reporting the line the token started on.
        throw EFormDescriptionError(line_, std::string("unexpected character '") + c + "'");
    }

private:
    // Counts newlines to keep line_ current. A // comment is skipped up to, but not past, its
    // newline, so that newline is still counted on the next pass.
    void SkipBlanks() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    // Quoted parts and #nn character codes that follow each other make one string.
    Token ReadString(Token t) {
        t.kind = Token::tkString;
        // Parts must touch, because the loop looks at pos_ without skipping blanks. For example,
        // 'ab'#39'c' yields ab'c, while 'ab' #39 ends the string after ab.
        while (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '#')) {
            if (s_[pos_] == '#') {
                ++pos_;
                size_t b = pos_;
                while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
                // A code needs one to three digits, so a bare # or #1234 is rejected.
                if (b == pos_ || pos_ - b > 3) throw EFormDescriptionError(line_, "bad character code in a string");
                int code = std::stoi(s_.substr(b, pos_ - b));
                // Three digits can still exceed a byte, for example #300, hence the second check.
                if (code > 255) throw EFormDescriptionError(line_, "character code above 255 in a string");
                t.text.push_back(static_cast<char>(code));
                continue;
            }
            ++pos_;
            for (;;) {
                // A quoted part may not run past the end of its line.
                if (pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '\r')
                    throw EFormDescriptionError(line_, "unterminated string");
                if (s_[pos_] == '\'') {
                    // A doubled quote inside a string is a literal quote: 'it''s' gives it's.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                        t.text.push_back('\'');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                t.text.push_back(s_[pos_++]);
            }
        }
        return t;
    }

    Token ReadNumber(Token t) {
        size_t b = pos_;
        bool negative = false;
        if (s_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        if (pos_ < s_.size() && s_[pos_] == '$') {
            ++pos_;
            size_t h = pos_;
            while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            // At most eight hex digits, so the value fits in 32 bits. For example, $FF gives 255
            // and -$10 gives -16, while text keeps "-$10".
            if (h == pos_ || pos_ - h > 8) throw EFormDescriptionError(line_, "bad hexadecimal number");
            t.kind = Token::tkInteger;
            t.integer = static_cast<int64_t>(std::stoull(s_.substr(h, pos_ - h), nullptr, 16));
            if (negative) t.integer = -t.integer;
            t.text = s_.substr(b, pos_ - b);
            return t;
        }
        size_t d = pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        if (d == pos_) throw EFormDescriptionError(line_, "a number was expected");
        t.kind = Token::tkInteger;
        // A dot counts only when a digit follows it. "12.5" becomes tkFloat, but in "12." the
        // integer 12 is read and the lone dot then fails as an unexpected character.
        if (pos_ < s_.size() && s_[pos_] == '.' && pos_ + 1 < s_.size() &&
            std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            t.kind = Token::tkFloat;
        }
        t.text = s_.substr(b, pos_ - b);
        if (t.kind == Token::tkInteger) {
            // Limiting the number to 18 digits keeps it below the int64 maximum, so stoll cannot
            // overflow. The text passed to stoll includes any leading '-'.
            if (pos_ - d > 18) throw EFormDescriptionError(line_, "number too large: " + t.text);
            t.integer = std::stoll(t.text);
        }
        return t;
    }

    const std::string& s_;
    size_t pos_ = 0;
    int line_ = 1;
};

struct PropertyNode {
    std::string name;
    TFormValue value;
    int line = 0;
};

struct ObjectNode {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<PropertyNode> properties;
    // Each node owns its children, which are kept in description order.
    std::vector<std::unique_ptr<ObjectNode>> children;
};

class Parser {
public:
    // Reads the first token here, so tok_ always holds the current token, not yet consumed.
    explicit Parser(const std::string& text) : lex_(text) { Advance(); }

    std::unique_ptr<ObjectNode> ParseRoot() {
        // A text holding only blanks and comments is rejected here.
        if (tok_.kind == Token::tkEnd) throw EFormDescriptionError(tok_.line, "the description is empty");
        auto root = ParseObject();
        // Exactly one root object is allowed; anything after its 'end' is an error.
        if (tok_.kind != Token::tkEnd)
            throw EFormDescriptionError(tok_.line, "text after the end of the root object");
        return root;
    }

private:
    void Advance() { tok_ = lex_.Next(); }
    bool IsWord(const char* w) const { return tok_.kind == Token::tkIdent && SameText(tok_.text, w); }
    bool IsSymbol(char c) const { return tok_.kind == Token::tkSymbol && tok_.text[0] == c; }

    std::unique_ptr<ObjectNode> ParseObject() {
        // 'object', 'inherited' and 'inline' are all accepted and handled the same way.
        if (!IsWord("object") && !IsWord("inherited") && !IsWord("inline"))
            throw EFormDescriptionError(tok_.line, "'object' expected");
        auto node = std::make_unique<ObjectNode>();
        node->line = tok_.line;
        Advance();
        if (tok_.kind != Token::tkIdent) throw EFormDescriptionError(tok_.line, "component name expected");
        node->name = tok_.text;
        Advance();
        if (!IsSymbol(':')) throw EFormDescriptionError(tok_.line, "':' expected after " + node->name);
        Advance();
        if (tok_.kind != Token::tkIdent) throw EFormDescriptionError(tok_.line, "class name expected");
        node->className = tok_.text;
        Advance();
        // Each pass reads 'end', a nested object or a property, so children and properties may be
        // interleaved.
        for (;;) {
            // A missing 'end' is reported at the object's opening line, not at the end of the
            // text.
            if (tok_.kind == Token::tkEnd)
                throw EFormDescriptionError(node->line, "object " + node->name + ": " + node->className +
                                                            " is not closed with 'end'");
            if (IsWord("end")) {
                Advance();
                return node;
            }
            if (IsWord("object") || IsWord("inherited") || IsWord("inline")) {
                node->children.push_back(ParseObject());
                continue;
            }
            if (tok_.kind != Token::tkIdent) throw EFormDescriptionError(tok_.line, "property name expected");
            PropertyNode p;
            p.name = tok_.text;
            p.line = tok_.line;
            Advance();
            if (!IsSymbol('=')) throw EFormDescriptionError(tok_.line, "'=' expected after " + p.name);
            Advance();
            p.value = ParseValue();
            // A repeated property is kept twice, and both setters later run in order.
            node->properties.push_back(std::move(p));
        }
    }

    TFormValue ParseValue() {
        TFormValue v;
        v.line = tok_.line;
        switch (tok_.kind) {
            case Token::tkString: {
                v.kind = TFormValue::vkString;
                v.text = tok_.text;
                Advance();
                // Strings joined by '+' are concatenated: 'a' + 'b' gives "ab".
                while (IsSymbol('+')) {
                    Advance();
                    if (tok_.kind != Token::tkString) throw EFormDescriptionError(tok_.line, "string expected after '+'");
                    v.text += tok_.text;
                    Advance();
                }
                return v;
            }
            case Token::tkInteger:
                v.kind = TFormValue::vkInteger;
                v.integer = tok_.integer;
                // The source text is kept so that range errors can quote the number as written.
                v.text = tok_.text;
                Advance();
                return v;
            // Floats stay as text; no numeric value is produced here.
            case Token::tkFloat:
                v.kind = TFormValue::vkFloat;
                v.text = tok_.text;
                Advance();
                return v;
            case Token::tkIdent:
                // Rejecting 'end' and 'object' reports a missing value at this point instead of
                // consuming the next keyword. Other words such as True or alClient become vkIdent.
                if (IsWord("end") || IsWord("object"))
                    throw EFormDescriptionError(tok_.line, "a value was expected");
                v.kind = TFormValue::vkIdent;
                v.text = tok_.text;
                Advance();
                return v;
            case Token::tkSymbol:
                // A set holds only identifiers separated by commas; "[]" gives an empty set.
                if (IsSymbol('[')) {
                    v.kind = TFormValue::vkSet;
                    Advance();
                    while (!IsSymbol(']')) {
                        if (tok_.kind != Token::tkIdent)
                            throw EFormDescriptionError(tok_.line, "set element expected");
                        TFormValue item;
                        item.kind = TFormValue::vkIdent;
                        item.text = tok_.text;
                        item.line = tok_.line;
                        v.items.push_back(item);
                        Advance();
                        if (IsSymbol(',')) {
                            Advance();
                        } else if (!IsSymbol(']')) {
                            throw EFormDescriptionError(tok_.line, "',' or ']' expected in a set");
                        }
                    }
                    Advance();
                    return v;
                }
                // List items have no separators, as in ('a' 'b'). A symbol that starts an item,
                // including '[' or '(', is rejected, so lists cannot hold sets or lists.
                if (IsSymbol('(')) {
                    v.kind = TFormValue::vkList;
                    int open = tok_.line;
                    Advance();
                    while (!IsSymbol(')')) {
                        // An unclosed list is reported at the line of its '('.
                        if (tok_.kind == Token::tkEnd)
                            throw EFormDescriptionError(open, "list is not closed with ')'");
                        if (tok_.kind == Token::tkSymbol)
                            throw EFormDescriptionError(tok_.line, "list item expected");
                        v.items.push_back(ParseValue());
                    }
                    Advance();
                    return v;
                }
                break;
            default: break;
        }
        throw EFormDescriptionError(tok_.line, "a value was expected");
    }

    Lexer lex_;
    Token tok_;
};

}  // namespace

// --- values ---

std::string TFormValue::Describe() const {
    // Used only to phrase the conversion errors below.
    switch (kind) {
        case vkString: return "the string '" + text + "'";
        case vkInteger: case vkFloat: return "the number " + text;
        case vkIdent: return "the identifier " + text;
        case vkSet: return "a set";
        case vkList: return "a list";
    }
    return "a value";
}

std::string TFormClasses::AsString(const TFormValue& v) {
    if (v.kind != TFormValue::vkString) throw EPropertyValueError("expects a string, got " + v.Describe());
    return v.text;
}

int TFormClasses::AsInteger(const TFormValue& v) {
    if (v.kind != TFormValue::vkInteger) throw EPropertyValueError("expects an integer, got " + v.Describe());
    // Values outside the 32-bit signed range are rejected rather than truncated.
    if (v.integer < INT32_MIN || v.integer > INT32_MAX) throw EPropertyValueError("integer out of range: " + v.text);
    return static_cast<int>(v.integer);
}

bool TFormClasses::AsBool(const TFormValue& v) {
    if (v.kind == TFormValue::vkIdent) {
        if (SameText(v.text, "True")) return true;
        if (SameText(v.text, "False")) return false;
    }
    throw EPropertyValueError("expects True or False, got " + v.Describe());
}

// Accepts the range from INT32_MIN to UINT32_MAX, so both signed and unsigned forms keep their
// 32-bit pattern; -1 becomes 0xFFFFFFFF.
TColor TFormClasses::AsColor(const TFormValue& v) {
    if (v.kind == TFormValue::vkInteger) {
        if (v.integer < INT32_MIN || v.integer > UINT32_MAX) throw EPropertyValueError("colour out of range: " + v.text);
        return static_cast<TColor>(static_cast<uint32_t>(v.integer));
    }
    TColor c;
    // Otherwise the value must be an identifier that IdentToColor recognises.
    if (v.kind == TFormValue::vkIdent && IdentToColor(v.text, &c)) return c;
    throw EPropertyValueError("expects a colour, got " + v.Describe());
}

std::string TFormClasses::AsIdent(const TFormValue& v) {
    if (v.kind != TFormValue::vkIdent) throw EPropertyValueError("expects an identifier, got " + v.Describe());
    return v.text;
}

// Builds a temporary list first, so the target is left unchanged if any item is not a string.
void TFormClasses::AssignStrings(TStrings& list, const TFormValue& v) {
    if (v.kind != TFormValue::vkList) throw EPropertyValueError("expects a list of strings, got " + v.Describe());
    TStringList lines;
    for (const TFormValue& item : v.items) {
        if (item.kind != TFormValue::vkString)
            throw EPropertyValueError("a string list holds strings, got " + item.Describe());
        lines.Add(item.text);
    }
    list.Assign(lines);
}

// --- the registry ---

TFormClasses& TFormClasses::Instance() {
    // Built on the first call; its constructor registers the window-layer classes.
    static TFormClasses registry;
    return registry;
}

// operator[] creates a class entry if none exists, and registering the same property again
// replaces the earlier setter.
void TFormClasses::RegisterProperty(const std::string& className, const std::string& property, TPropertySetter setter) {
    classes_[className].properties[Lower(property)] = std::move(setter);
}

// Scans by name and ignores entries without isInstance, so a class that has only had properties
// registered is not found.
const TFormClasses::Entry* TFormClasses::Find(const std::string& name) const {
    for (const auto& [key, entry] : classes_)
        if (SameText(key, name) && entry.isInstance) return &entry;
    return nullptr;
}

// Walks the parent chain. For example, "Color" on TPanel checks TPanel, then TCustomPanel, then
// TWinControl, and finds it on TControl. The depth limit of 64 ends the walk if the chain loops.
const TPropertySetter* TFormClasses::FindProperty(const std::string& className, const std::string& property) const {
    std::string cls = className;
    for (int depth = 0; depth < 64 && !cls.empty(); ++depth) {
        const Entry* e = nullptr;
        for (const auto& [key, entry] : classes_)
            if (SameText(key, cls)) e = &entry;
        if (!e) return nullptr;
        auto it = e->properties.find(Lower(property));
        if (it != e->properties.end()) return &it->second;
        // TComponent's parent is "", which ends the loop.
        cls = e->parent;
    }
    return nullptr;
}

namespace {

// A control's font as stored: name, height or size, colour, style, character set and pitch.
void RegisterControlFont(TFormClasses& r) {
    r.RegisterString<TControl>("TControl", "Font.Name", [](TControl& c, const std::string& v) { c.Font().SetName(v); });
    r.RegisterInteger<TControl>("TControl", "Font.Height", [](TControl& c, int v) { c.Font().SetHeight(v); });
    r.RegisterInteger<TControl>("TControl", "Font.Size", [](TControl& c, int v) { c.Font().SetSize(v); });
    r.RegisterColor<TControl>("TControl", "Font.Color", [](TControl& c, TColor v) { c.Font().SetColor(v); });
    r.RegisterSet<TControl, TFontStyle>(
        "TControl", "Font.Style",
        {{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}},
        [](TControl& c, TFontStyles v) { c.Font().SetStyle(v); });
    // Only these two charset names are accepted.
    r.RegisterEnum<TControl, int>("TControl", "Font.Charset",
                                  {{"DEFAULT_CHARSET", DEFAULT_CHARSET}, {"ANSI_CHARSET", ANSI_CHARSET}},
                                  [](TControl& c, int v) { c.Font().SetCharset(v); });
    r.RegisterEnum<TControl, TFontPitch>("TControl", "Font.Pitch",
                                         {{"fpDefault", fpDefault}, {"fpVariable", fpVariable}, {"fpFixed", fpFixed}},
                                         [](TControl& c, TFontPitch v) { c.Font().SetPitch(v); });
}

// TComponent, TControl and TWinControl: place, caption, hint, visibility, colour, alignment, tab order and the
// mouse and focus events.
void RegisterControlClasses(TFormClasses& r) {
    // The root of every chain, with an empty parent.
    r.RegisterClass<TComponent>("TComponent", "");
    r.RegisterInteger<TComponent>("TComponent", "Tag", &TComponent::SetTag);

    r.RegisterClass<TControl>("TControl", "TComponent");
    r.RegisterInteger<TControl>("TControl", "Left", &TControl::SetLeft);
    r.RegisterInteger<TControl>("TControl", "Top", &TControl::SetTop);
    r.RegisterInteger<TControl>("TControl", "Width", &TControl::SetWidth);
    r.RegisterInteger<TControl>("TControl", "Height", &TControl::SetHeight);
    r.RegisterInteger<TControl>("TControl", "ClientWidth", &TControl::SetClientWidth);
    r.RegisterInteger<TControl>("TControl", "ClientHeight", &TControl::SetClientHeight);
    r.RegisterString<TControl>("TControl", "Caption", &TControl::SetCaption);
    r.RegisterString<TControl>("TControl", "Hint", &TControl::SetHint);
    r.RegisterBool<TControl>("TControl", "ShowHint", &TControl::SetShowHint);
    r.RegisterBool<TControl>("TControl", "ParentShowHint", &TControl::SetParentShowHint);
    r.RegisterBool<TControl>("TControl", "Visible", &TControl::SetVisible);
    r.RegisterBool<TControl>("TControl", "Enabled", &TControl::SetEnabled);
    r.RegisterColor<TControl>("TControl", "Color", &TControl::SetColor);
    r.RegisterBool<TControl>("TControl", "ParentColor", &TControl::SetParentColor);
    r.RegisterBool<TControl>("TControl", "ParentFont", &TControl::SetParentFont);
    RegisterControlFont(r);
    r.RegisterEnum<TControl, TAlign>("TControl", "Align",
                                     {{"alNone", alNone}, {"alTop", alTop}, {"alBottom", alBottom}, {"alLeft", alLeft},
                                      {"alRight", alRight}, {"alClient", alClient}},
                                     &TControl::SetAlign);
    r.RegisterEvent<TControl, void(TComponent&)>("TControl", "OnClick", &TControl::OnClick);
    r.RegisterEvent<TControl, void(TComponent&)>("TControl", "OnDblClick", &TControl::OnDblClick);
    r.RegisterEvent<TControl, void(TComponent&)>("TControl", "OnResize", &TControl::OnResize);

    r.RegisterClass<TWinControl>("TWinControl", "TControl");
    r.RegisterInteger<TWinControl>("TWinControl", "TabOrder", &TWinControl::SetTabOrder);
    r.RegisterBool<TWinControl>("TWinControl", "TabStop", &TWinControl::SetTabStop);
    r.RegisterEvent<TWinControl, void(TComponent&)>("TWinControl", "OnEnter", &TWinControl::OnEnter);
    r.RegisterEvent<TWinControl, void(TComponent&)>("TWinControl", "OnExit", &TWinControl::OnExit);
}

// TForm: creation order, scaling, position, window state and the form events.
void RegisterFormClass(TFormClasses& r) {
    // Registered with RegisterClass, like TControl and TCustomPanel; the classes that appear as
    // nested objects in this file use RegisterCreatable.
    r.RegisterClass<TForm>("TForm", "TWinControl");
    r.RegisterBool<TForm>("TForm", "OldCreateOrder", &TForm::SetOldCreateOrder);
    r.RegisterInteger<TForm>("TForm", "PixelsPerInch", &TForm::SetPixelsPerInch);
    r.RegisterInteger<TForm>("TForm", "TextHeight", &TForm::SetTextHeight);
    r.RegisterEnum<TForm, TPosition>("TForm", "Position",
                                     {{"poDesigned", poDesigned}, {"poDefault", poDefault},
                                      {"poDefaultPosOnly", poDefaultPosOnly}, {"poDefaultSizeOnly", poDefaultSizeOnly},
                                      {"poScreenCenter", poScreenCenter}, {"poDesktopCenter", poDesktopCenter},
                                      {"poMainFormCenter", poMainFormCenter}, {"poOwnerFormCenter", poOwnerFormCenter}},
                                     &TForm::SetPosition);
    r.RegisterEnum<TForm, TWindowState>("TForm", "WindowState",
                                        {{"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}},
                                        &TForm::SetWindowState);
    r.RegisterEvent<TForm, void(TComponent&)>("TForm", "OnCreate", &TForm::OnCreate);
    r.RegisterEvent<TForm, void(TComponent&)>("TForm", "OnDestroy", &TForm::OnDestroy);
    r.RegisterEvent<TForm, void(TComponent&)>("TForm", "OnShow", &TForm::OnShow);
}

// TSpeedButton, TCustomPanel and TPanel.
void RegisterButtonAndPanelClasses(TFormClasses& r) {
    // Its parent is TControl, not TWinControl, so TabOrder and TabStop are unknown for it.
    r.RegisterCreatable<TSpeedButton>("TSpeedButton", "TControl");
    r.RegisterBool<TSpeedButton>("TSpeedButton", "Flat", &TSpeedButton::SetFlat);
    r.RegisterBool<TSpeedButton>("TSpeedButton", "Down", &TSpeedButton::SetDown);
    r.RegisterInteger<TSpeedButton>("TSpeedButton", "GroupIndex", &TSpeedButton::SetGroupIndex);
    r.RegisterBool<TSpeedButton>("TSpeedButton", "AllowAllUp", &TSpeedButton::SetAllowAllUp);
    r.RegisterInteger<TSpeedButton>("TSpeedButton", "NumGlyphs", &TSpeedButton::SetNumGlyphs);
    r.RegisterInteger<TSpeedButton>("TSpeedButton", "Margin", &TSpeedButton::SetMargin);
    r.RegisterInteger<TSpeedButton>("TSpeedButton", "Spacing", &TSpeedButton::SetSpacing);
    r.RegisterBool<TSpeedButton>("TSpeedButton", "Transparent", &TSpeedButton::SetTransparent);
    r.RegisterEnum<TSpeedButton, TButtonLayout>("TSpeedButton", "Layout",
                                                {{"blGlyphLeft", blGlyphLeft}, {"blGlyphRight", blGlyphRight},
                                                 {"blGlyphTop", blGlyphTop}, {"blGlyphBottom", blGlyphBottom}},
                                                &TSpeedButton::SetLayout);

    // The same name table serves both bevel properties.
    const std::vector<std::pair<std::string, TBevelCut>> bevels{
        {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};
    r.RegisterClass<TCustomPanel>("TCustomPanel", "TWinControl");
    r.RegisterEnum<TCustomPanel, TBevelCut>("TCustomPanel", "BevelInner", bevels, &TCustomPanel::SetBevelInner);
    r.RegisterEnum<TCustomPanel, TBevelCut>("TCustomPanel", "BevelOuter", bevels, &TCustomPanel::SetBevelOuter);
    r.RegisterInteger<TCustomPanel>("TCustomPanel", "BevelWidth", &TCustomPanel::SetBevelWidth);
    r.RegisterInteger<TCustomPanel>("TCustomPanel", "BorderWidth", &TCustomPanel::SetBorderWidth);
    r.RegisterBool<TCustomPanel>("TCustomPanel", "ParentBackground", &TCustomPanel::SetParentBackground);
    r.RegisterEnum<TCustomPanel, TAlignment>(
        "TCustomPanel", "Alignment",
        {{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}},
        &TCustomPanel::SetAlignment);
    // TPanel adds no properties of its own; all of them are found through TCustomPanel.
    r.RegisterCreatable<TPanel>("TPanel", "TCustomPanel");
}

// The non-visual components: TTimer and TImageList.
void RegisterNonVisualClasses(TFormClasses& r) {
    // TTimer sits under TComponent, so it has Tag but no Left or Top. Its Enabled is its own
    // setter, not TControl's.
    r.RegisterCreatable<TTimer>("TTimer", "TComponent");
    r.RegisterInteger<TTimer>("TTimer", "Interval", &TTimer::SetInterval);
    r.RegisterBool<TTimer>("TTimer", "Enabled", &TTimer::SetEnabled);
    r.RegisterEvent<TTimer, void(TComponent&)>("TTimer", "OnTimer", &TTimer::OnTimer);

    r.RegisterCreatable<TImageList>("TImageList", "TComponent");
    r.RegisterInteger<TImageList>("TImageList", "Width", &TImageList::SetWidth);
    r.RegisterInteger<TImageList>("TImageList", "Height", &TImageList::SetHeight);
}

// TCustomGrid: its cell counts, sizes and fixed colour.
void RegisterGridClass(TFormClasses& r) {
    r.RegisterClass<TCustomGrid>("TCustomGrid", "TWinControl");
    r.RegisterInteger<TCustomGrid>("TCustomGrid", "ColCount", &TCustomGrid::SetColCount);
    r.RegisterInteger<TCustomGrid>("TCustomGrid", "RowCount", &TCustomGrid::SetRowCount);
    r.RegisterInteger<TCustomGrid>("TCustomGrid", "FixedCols", &TCustomGrid::SetFixedCols);
    r.RegisterInteger<TCustomGrid>("TCustomGrid", "FixedRows", &TCustomGrid::SetFixedRows);
    r.RegisterInteger<TCustomGrid>("TCustomGrid", "DefaultColWidth", &TCustomGrid::SetDefaultColWidth);
    r.RegisterInteger<TCustomGrid>("TCustomGrid", "DefaultRowHeight", &TCustomGrid::SetDefaultRowHeight);
    r.RegisterColor<TCustomGrid>("TCustomGrid", "FixedColor", &TCustomGrid::SetFixedColor);
}

// The window layer's own classes and their stored properties.
void RegisterWindowClasses(TFormClasses& r) {
    // The order does not matter, because parents are resolved by name only when a property is
    // looked up.
    RegisterControlClasses(r);
    RegisterFormClass(r);
    RegisterButtonAndPanelClasses(r);
    RegisterNonVisualClasses(r);
    RegisterGridClass(r);
}

}  // namespace

TFormClasses::TFormClasses() { RegisterWindowClasses(*this); }

// --- the reader ---

TComponent* TFormReader::FindComponent(const std::string& name) const {
    // The root matches its own name first; otherwise the search goes to the components it owns.
    if (SameText(root_.Name(), name)) return &root_;
    return root_.FindComponent(name);
}

void TFormReader::ReadComponentFromFile(TComponent& root, const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    // No source line exists yet, so 0 is reported.
    if (!in) throw EFormDescriptionError(0, "cannot read form description " + fileName);
    std::stringstream ss;
    // Reads the whole file into memory before parsing.
    ss << in.rdbuf();
    ReadComponent(root, ss.str());
}

void TFormReader::ReadComponent(TComponent& root, const std::string& text) {
    // Parses the whole text first, so a syntax error throws before any component is created or the
    // root is touched.
    std::unique_ptr<ObjectNode> tree = Parser(text).ParseRoot();
    TFormClasses& registry = TFormClasses::Instance();
    TFormReader reader(root);
    // Owned here only until Loaded; on success, ownership rests with the root passed to each
    // factory.
    std::vector<TComponent*> created;  // in creation order; freed (last first) when anything fails

    // Setters are looked up by the class named in the description, not by the object's runtime
    // type.
    auto setProperties = [&](TComponent& target, const ObjectNode& node) {
        for (const PropertyNode& p : node.properties) {
            const TPropertySetter* setter = registry.FindProperty(node.className, p.name);
            if (!setter)
                throw EFormDescriptionError(p.line, "unknown property " + p.name + " of " + node.className);
            try {
                (*setter)(target, p.value, reader);
            } catch (const EFormDescriptionError&) {
                throw;
            } catch (const std::exception& e) {
                throw EFormDescriptionError(p.line, node.name + "." + p.name + ": " + e.what());
            }
        }
    };
    // Held in a std::function so the lambda can call itself for nested objects.
    std::function<void(const ObjectNode&, TComponent*)> build = [&](const ObjectNode& node, TComponent* enclosing) {
        const TFormClasses::Entry* entry = registry.Find(node.className);
        if (!entry) throw EFormDescriptionError(node.line, "unknown class " + node.className);
        if (!entry->factory)
            throw EFormDescriptionError(node.line, "class " + node.className + " cannot be created by a description");
        TComponent* c = nullptr;
        try {
            // Every component is owned by the root, however deeply it is nested; the enclosing
            // object only becomes its parent component.
            c = entry->factory(&root);
        } catch (const std::exception& e) {
            throw EFormDescriptionError(node.line, "cannot create " + node.name + ": " + e.what());
        }
        // Recorded before naming, so a rejected name still leads to the component being deleted.
        created.push_back(c);
        // The loading flag stays set while properties are applied; Loaded runs only after the
        // whole tree is read.
        c->SetLoading(true);
        try {
            c->SetName(node.name);
            c->SetParentComponent(enclosing);
        } catch (const std::exception& e) {
            throw EFormDescriptionError(node.line, e.what());
        }
        setProperties(*c, node);
        // Depth-first: an object's own properties are set before its children are built.
        for (const auto& child : node.children) build(*child, c);
    };

    try {
        const TFormClasses::Entry* rootEntry = registry.Find(tree->className);
        if (!rootEntry) throw EFormDescriptionError(tree->line, "unknown class " + tree->className);
        // Checks the root's actual type against the class named in the description.
        if (!rootEntry->isInstance(&root))
            throw EFormDescriptionError(tree->line, "the description is of " + tree->className +
                                                        ", which the component being read is not");
        root.SetLoading(true);
        // A root that already has a name keeps it; only an unnamed root takes the name from the
        // description.
        if (root.Name().empty()) {
            try {
                root.SetName(tree->name);
            } catch (const std::exception& e) {
                throw EFormDescriptionError(tree->line, e.what());
            }
        }
        setProperties(root, *tree);
        for (const auto& child : tree->children) build(*child, &root);
        // Fixups run once every component exists, so a reference to an object declared later can
        // still be resolved. Any failure is reported at the line stored with that fixup.
        for (auto& [line, fixup] : reader.fixups_) {
            try {
                fixup();
            } catch (const std::exception& e) {
                throw EFormDescriptionError(line, e.what());
            }
        }
    } catch (...) {
        // Created components are deleted newest first. The root is not deleted, and properties
        // already set on it stay set.
        for (auto it = created.rbegin(); it != created.rend(); ++it) delete *it;
        root.SetLoading(false);
        throw;
    }
    // Loaded runs in creation order with the root last, and only when the whole read succeeded.
    for (TComponent* c : created) c->Loaded();
    root.Loaded();
}

}  // namespace velmora
