// Private to the window layer: Qt text editors kept to the characters the window's code page holds. A key that
// types one the page lacks is refused (RefuseUnheldKey), and so is a paste or a drop that brings one in (a line
// editor's HeldTextValidator, HeldPlainTextEdit); each refusal goes to the application's exception display as an
// ETextNotInCodePage, so the user learns why nothing was typed.
#pragma once

#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QValidator>

#include "control_widget.h"
#include "framework/window/ansi_text.h"
#include "qt_convert.h"

namespace velmora {

namespace heldtext {

// Says through the application's exception display that c cannot be stored.
inline void Refuse(char32_t c) {
    RunGuarded([c] { throw ETextNotInCodePage(c, WindowTextPage().number); });
}

// Whether the key types a character the page lacks (then refused).
inline bool RefuseUnheldKey(const QKeyEvent* ke) {
    const char32_t c = qtconv::FirstUnheld(ke->text());
    if (c == 0) return false;
    Refuse(c);
    return true;
}

// A line editor's validator refusing a change whose text holds a character the page lacks.
class HeldTextValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        const char32_t c = qtconv::FirstUnheld(input);
        if (c == 0) return Acceptable;
        Refuse(c);
        return Invalid;
    }
};

// A multi-line editor refusing a paste or a drop whose text holds a character the page lacks.
class HeldPlainTextEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData* source) override {
        if (source && source->hasText()) {
            if (const char32_t c = qtconv::FirstUnheld(source->text())) {
                Refuse(c);
                return;
            }
        }
        QPlainTextEdit::insertFromMimeData(source);
    }
};

}  // namespace heldtext

}  // namespace velmora
