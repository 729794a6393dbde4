/*
 * Implements menu items and the popup menu, building a temporary QMenu with one QAction per item
 * each time Popup runs and mapping the chosen action back to its item by position. The items hold
 * the checked and enabled state; the QActions only mirror it while the menu is open.
 */
#include "framework/window/menus.h"

#include <QAction>
#include <QMenu>

#include "qt/control_widget.h"
#include "qt/qt_convert.h"

namespace velmora {

void TMenuItem::Click() {
    // A disabled item ignores Click entirely: neither its check state nor OnClick changes.
    if (!enabled_) return;
    if (checkable_) checked_ = !checked_;
    if (OnClick) OnClick(*this);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner) {}

TPopupMenu::~TPopupMenu() { MarkDestroying(); }

TMenuItem& TPopupMenu::Add(const std::string& caption, bool checkable) {
    items_.push_back(std::make_unique<TMenuItem>(caption, checkable));
    return *items_.back();
}

void TPopupMenu::Popup(TPoint screen) {
    QMenu menu;
    std::vector<QAction*> actions;
    for (const auto& item : items_) {
        QAction* action = menu.addAction(qtconv::ToQString(item->Caption()));
        action->setCheckable(item->Checkable());
        action->setChecked(item->Checked());
        action->setEnabled(item->Enabled());
        actions.push_back(action);
    }
    // exec blocks until the menu closes and returns null when nothing was chosen, in which case no
    // item runs.
    QAction* chosen = menu.exec(QPoint(screen.X, screen.Y));
    for (size_t i = 0; i < actions.size(); ++i)
        if (actions[i] == chosen) {
            TMenuItem* item = items_[i].get();
            // Click, not the QAction, flips a checkable item's state, and it runs after the menu
            // has closed.
            RunGuarded([item] { item->Click(); });
        }
}

}  // namespace velmora
