/*
 * Implements top-level forms. Every close request from the window goes through Close, and
 * SetVisible places the window on its first showing and fires OnShow or OnHide only on a real
 * change. Close either ends a modal run with a result, or hides or minimises the form, or ends the
 * application. ShowModal marks the form modal and shows it, lets the modal hook or the missing
 * display settle the result, then runs Qt's event loop until modalResult_ is set or the
 * application terminates. The created_ flag ties AfterConstruction to the destructor, so OnDestroy
 * runs only for a form that finished creation.
 */
#include "framework/window/forms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>
#include <cstdio>

#include "qt/control_widget.h"
#include "qt/qt_convert.h"

namespace velmora {

namespace {

// A function-local static, empty until SetModalFormHook installs a hook.
TModalFormHook& ModalHook() {
    static TModalFormHook hook;
    return hook;
}

}  // namespace

TModalFormHook SetModalFormHook(TModalFormHook hook) {
    // The current hook is moved out before the new one goes in, so a caller can restore the old
    // one later.
    TModalFormHook old = std::move(ModalHook());
    ModalHook() = std::move(hook);
    return old;
}

bool DialogsAnswerable() {
    const QString platform = QGuiApplication::platformName();
    // On these two platforms no window reaches a person, so a modal loop left to itself would
    // never end.
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void UnansweredDialog(const std::string& what) {
    // Falls back to "window" when there is no application object or its title is empty.
    const std::string program = Application && !Application->Title().empty() ? Application->Title() : "window";
    std::fprintf(stderr, "%s: nobody can answer %s here (no display); it is cancelled\n", program.c_str(),
                 what.c_str());
}

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    SetVisible(false);
    SetColor(clBtnFace);
    SetParentFont(false);
    SetBounds(0, 0, 320, 240);
    ControlWidget* w = TControlBridge::Widget(*this);
    w->setAttribute(Qt::WA_DontShowOnScreen, false);
    // Each close request from the window system is routed through Close, so CloseQuery and OnClose
    // decide the outcome.
    w->onCloseRequest = [this] {
        RunGuarded([this] { Close(); });
        return false;
    };
}

TForm::~TForm() {
    MarkDestroying();
    // The close callback captures this, so it is cleared before the form goes away.
    TControlBridge::Widget(*this)->onCloseRequest = nullptr;
    // Only a form whose AfterConstruction ran gets OnDestroy. A handler's exception goes to the
    // application, because a destructor must not throw.
    if (created_) {
        try {
            DoDestroy();
        } catch (const std::exception& e) {
            if (Application) Application->HandleException(e);
        }
    }
}

void TForm::AfterConstruction() {
    // With OldCreateOrder, OnCreate is not run here, yet the form still counts as created, so
    // OnDestroy runs later.
    if (oldCreateOrder_) {
        created_ = true;
        return;
    }
    // Set before DoCreate, so OnDestroy still runs for a form whose OnCreate threw.
    created_ = true;
    try {
        DoCreate();
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(e);
    }
}

void TForm::DoCreate() {
    if (OnCreate) OnCreate(*this);
}

void TForm::DoDestroy() {
    if (OnDestroy) OnDestroy(*this);
}

TWinControl* TForm::ActiveControl() const {
    TWinControl* focused = FindFocusedControl();
    // The control that really has focus wins when it lies inside this form; otherwise the
    // remembered control is returned, which may be nullptr.
    if (focused && ContainsControl(focused) && focused != this) return focused;
    return activeControl_;
}

void TForm::SetActiveControl(TWinControl* control) {
    activeControl_ = control;
    // The control is remembered even when it cannot take focus now; SetVisible focuses it on the
    // next showing.
    if (control && Showing() && control->CanFocus()) control->SetFocus();
}

void TForm::SetVisible(bool value) {
    // The old visibility lets OnShow and OnHide fire only on an actual change, not on repeated
    // calls.
    bool was = Visible();
    TControl::SetVisible(value);
    ControlWidget* w = TControlBridge::Widget(*this);
    if (value) {
        // Placement happens once, so later showings keep wherever the window was moved. All four
        // centre positions use the primary screen's available area: a 320x240 form on a 1920x1040
        // area at 0,0 goes to 800,400.
        if (!placed_) {
            placed_ = true;
            if (position_ == poScreenCenter || position_ == poDesktopCenter || position_ == poMainFormCenter ||
                position_ == poOwnerFormCenter) {
                if (QScreen* screen = QGuiApplication::primaryScreen()) {
                    QRect g = screen->availableGeometry();
                    SetBounds(g.x() + (g.width() - Width()) / 2, g.y() + (g.height() - Height()) / 2, Width(),
                              Height());
                }
            }
        }
        w->show();
        w->raise();
        if (activeControl_ && activeControl_->CanFocus()) activeControl_->SetFocus();
        if (!was && OnShow) OnShow(*this);
    } else {
        w->hide();
        if (was && OnHide) OnHide(*this);
    }
}

void TForm::ShowForm() { SetVisible(true); }

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(*this, canClose);
    return canClose;
}

void TForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(*this, action);
}

void TForm::Close() {
    if (modal_) {
        // A modal close only sets the result, and the loop in ShowModal then hides the window.
        // caNone keeps the form running, and a result set earlier is kept.
        if (!CloseQuery()) return;
        TCloseAction action = caHide;
        DoClose(action);
        if (action != caNone && modalResult_ == mrNone) modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    // Closing the main form ends the application whatever the action is. Other forms are minimised
    // for caMinimize and hidden for any other action.
    if (Application && Application->MainForm() == this) {
        SetVisible(false);
        Application->Terminate();
        return;
    }
    if (action == caMinimize) {
        TControlBridge::Widget(*this)->showMinimized();
    } else {
        SetVisible(false);
    }
}

TModalResult TForm::ShowModal() {
    // Throws for a form that is already visible or already inside ShowModal.
    if (Visible() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
    ControlWidget* w = TControlBridge::Widget(*this);
    modal_ = true;
    modalResult_ = mrNone;
    w->setWindowModality(Qt::ApplicationModal);
    SetVisible(true);
    // Showing ran OnShow, which may have given the result itself; else a stand-in answers if one must.
    if (modalResult_ == mrNone && ModalHook()) {
        // The hook's answer counts only if no result was set before or during its run. An answer
        // of mrNone leaves the loop below to wait for one.
        const TModalResult answer = ModalHook()(*this);
        if (answer != mrNone && modalResult_ == mrNone) modalResult_ = answer;
    } else if (modalResult_ == mrNone && !DialogsAnswerable()) {
        UnansweredDialog("the window \"" + Caption() + "\"");
        // With no hook and no display, the form ends at once as mrCancel, with a note on standard
        // error.
        modalResult_ = mrCancel;
    }
    // The nested message loop: runs until the form has a result or the application ends.
    while (modalResult_ == mrNone && !(Application && Application->Terminated())) {
        // WaitForMoreEvents blocks until an event arrives, so the loop does not spin. Any handled
        // event may set the result or terminate the application.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    TModalResult result = modalResult_;
    // Cleared before hiding, so OnHide sees a form that is no longer modal and a later ShowModal
    // is allowed.
    modal_ = false;
    SetVisible(false);
    w->setWindowModality(Qt::NonModal);
    return result;
}

void TForm::CMTextChanged() {
    TControlBridge::Widget(*this)->setWindowTitle(qtconv::ToQString(Caption()));
    TWinControl::CMTextChanged();
}

void TForm::SetMinimumSize(int width, int height) {
    // Negative sizes are clamped to 0, which means no limit.
    minimumSize_ = TSize{std::max(0, width), std::max(0, height)};
    TControlBridge::Widget(*this)->setMinimumSize(minimumSize_.cx, minimumSize_.cy);
}

bool TForm::SetIconSvg(const std::string& svg) {
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    if (!renderer.isValid()) return false;
    QIcon icon;
    // The picture is rendered once per size on a transparent square, so the icon carries its own
    // image for each size.
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    TControlBridge::Widget(*this)->setWindowIcon(icon);
    return true;
}

bool TForm::HasIcon() const { return !TControlBridge::Widget(*this)->windowIcon().isNull(); }

}  // namespace velmora
