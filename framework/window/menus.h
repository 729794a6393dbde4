// TPopupMenu: a menu of items that opens at a point of the screen, as a control's context menu does. An item has a
// caption ("&" marks its accelerator), may be checkable (a tick shows its state), and runs OnClick when chosen;
// a checkable item's state flips before OnClick runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/window/component.h"
#include "framework/window/types.h"

namespace velmora {

class TMenuItem {
public:
    TMenuItem(std::string caption, bool checkable) : caption_(std::move(caption)), checkable_(checkable) {}
    const std::string& Caption() const { return caption_; }
    bool Checkable() const { return checkable_; }
    bool Checked() const { return checked_; }
    void SetChecked(bool value) { checked_ = value; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    // Chooses the item as the menu does: flips a checkable item, then runs OnClick.
    void Click();

    std::function<void(TMenuItem&)> OnClick;

private:
    std::string caption_;
    bool checkable_ = false;
    bool checked_ = false;
    bool enabled_ = true;
};

class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;

    // A new item at the end; the menu keeps it.
    TMenuItem& Add(const std::string& caption, bool checkable = false);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
    // Opens the menu at the screen point and waits until an item is chosen (it runs) or the menu is closed.
    void Popup(TPoint screen);

private:
    std::vector<std::unique_ptr<TMenuItem>> items_;
};

}  // namespace velmora
