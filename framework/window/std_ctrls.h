// Text controls: TCustomEdit, a one-line text box, TMemo, a multi-line one, and TLabel, a line of text that
// takes no input. Keys reach the control's KeyDown,
// KeyPress and KeyUp steps before the text changes; a step that clears the key keeps it from the text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/window/controls.h"

namespace velmora {

class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* owner);
    ~TCustomEdit() override;

    std::string Text() const;
    // Sets the text without raising OnChange.
    void SetText(const std::string& text);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    // 0: no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    // The sunken border (on by default).
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool value);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    void SelectAll();
    int SelStart() const;
    // Inserts a character at the caret as typing it would (Backspace deletes before the caret).
    void TypeChar(char ch);
    void SetFocus() override;
    bool WantsChars() const override { return true; }

    TNotifyEvent OnChange;

protected:
    // The user changed the text.
    virtual void Change();
    void Resize() override;
    void CMFontChanged() override;
    void CMColorChanged() override;

private:
    struct EditImpl;
    void Layout();
    std::unique_ptr<EditImpl> edit_;
    bool readOnly_ = false;
    int maxLength_ = 0;
    bool ctl3D_ = true;
    TBorderStyle borderStyle_ = bsSingle;
};

class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;
    bool WantsChars() const override { return true; }

    // Lines joined by CR LF.
    std::string Text() const;
    void SetText(const std::string& text);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }
    void SetFocus() override;

protected:
    void Resize() override;
    void CMFontChanged() override;

private:
    struct MemoImpl;
    std::unique_ptr<MemoImpl> memo_;
    bool readOnly_ = false;
    bool wordWrap_ = true;
    bool modified_ = false;
};

// A drop-down list to choose one of its items from (the user cannot type a text of their own). OnChange runs when
// the user chooses another item, not when the program sets one.
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);
    ~TComboBox() override;

    // Replaces the items; the first one (if any) becomes the chosen one.
    void SetItems(const std::vector<std::string>& items);
    int ItemCount() const;
    std::string Item(int index) const;
    // The chosen item's index, -1 for none.
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::string Text() const;
    void SetFocus() override;

    TNotifyEvent OnChange;

protected:
    void Resize() override;
    void CMFontChanged() override;

private:
    struct ComboImpl;
    std::unique_ptr<ComboImpl> combo_;
};

// A light control that shows its caption on one line, vertically centred, in its font's colour on its parent's
// background; a caption too long for the width ends with an ellipsis. "&" is shown as it is.
class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);

protected:
    void Paint() override;

private:
    TAlignment alignment_ = taLeftJustify;
};

}  // namespace velmora
