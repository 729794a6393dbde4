/*
 * Wraps Qt's application object. Start creates a QApplication when none exists, routes Qt's
 * diagnostics through a handler, sets the Fusion style, the default font and a palette, finds the
 * executable's path and registers the object in the global Application. Colours travel both ways
 * between the framework's system palette and Qt's palette roles. Run, Terminate, ProcessMessages
 * and HandleMessage drive Qt's event loop, and HandleException and ShowException report errors in
 * a message box. The destructor deletes owned components before impl_ releases the QApplication.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QPalette>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "framework/window/dialogs.h"
#include "framework/window/forms.h"
#include "qt/qt_convert.h"

namespace velmora {

// Set at the end of Start and cleared by the destructor; Start refuses a second object while it is
// set.
TApplication* Application = nullptr;

struct TApplicationImpl {
    std::unique_ptr<QApplication> app;  // only when this object started the window system
};

namespace {

// Arguments for the parameterless constructor; static because QApplication keeps references to
// argc and argv for its whole life.
int gArgc = 1;
char gArg0[] = "velmora";
char* gArgv[] = {gArg0, nullptr};

std::string& StartFailureText() {
    static std::string text;
    return text;
}
// True only while the QApplication constructor runs, so QtMessages can tell a start-up failure
// from a later fatal message.
bool gStarting = false;  // the window system is being started

// Qt's own diagnostics ("XDG_RUNTIME_DIR not set", "This plugin does not support raise()") are not the user's
// business: they show only with VELMORA_QT_MESSAGES set. A fatal one while the window system starts (no display
// to connect to) ends the program with the program's own words and exit code 1 instead of an abort.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // _Exit leaves at once with code 1, running no destructors or atexit handlers, so nothing
    // touches the half-built window system.
    if (type == QtFatalMsg && gStarting) {
        const std::string& text = StartFailureText();
        if (text.empty()) {
            std::fprintf(stderr, "The window system could not start: %s\n", message.toLocal8Bit().constData());
        } else {
            std::fputs(text.c_str(), stderr);
        }
        std::fflush(stderr);
        std::_Exit(1);
    }
    // Non-fatal messages print only when VELMORA_QT_MESSAGES is set to a non-empty value; fatal
    // ones always print.
    const char* shown = std::getenv("VELMORA_QT_MESSAGES");
    if (type == QtFatalMsg || (shown && *shown))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

QColor ToQColor(TColor c) {
    // System colour constants are resolved to plain RGB through the current system palette before
    // conversion.
    TColor rgb = ColorToRGB(c);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// Qt's palette roles for the system colours, and ours for Qt's widgets.
QPalette ToQPalette() {
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, TColor c) { p.setColor(QPalette::All, role, ToQColor(c)); };
    set(QPalette::Window, clBtnFace);
    set(QPalette::WindowText, clWindowText);
    set(QPalette::Base, clWindow);
    set(QPalette::AlternateBase, clBtnFace);
    set(QPalette::Text, clWindowText);
    set(QPalette::Button, clBtnFace);
    set(QPalette::ButtonText, clBtnText);
    set(QPalette::Light, clBtnHighlight);
    set(QPalette::Midlight, cl3DLight);
    set(QPalette::Mid, clBtnShadow);
    set(QPalette::Dark, clBtnShadow);
    set(QPalette::Shadow, cl3DDkShadow);
    set(QPalette::Highlight, clHighlight);
    set(QPalette::HighlightedText, clHighlightText);
    set(QPalette::ToolTipBase, clInfoBk);
    set(QPalette::ToolTipText, clInfoText);
    // Disabled text in these three roles takes the grey-text colour; every other group keeps the
    // All setting.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, ToQColor(clGrayText));
    return p;
}

}  // namespace

TSystemPalette TApplication::DesktopPalette() {
    TSystemPalette result = TSystemPalette::Classic();
    // Without a running Qt application the classic colours are returned unchanged.
    if (!QApplication::instance()) return result;
    const QPalette p = QApplication::palette();
    auto take = [&](TColor system, QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active) {
        // The low byte of the system colour constant is the palette slot written; the colour is
        // read from the active group unless another is given.
        result.SetColor(static_cast<int>(static_cast<uint32_t>(system) & 0xFF), FromQColor(p.color(group, role)));
    };
    take(clScrollBar, QPalette::Button);
    take(clActiveCaption, QPalette::Highlight);
    take(clInactiveCaption, QPalette::Mid);
    take(clMenu, QPalette::Window);
    take(clWindow, QPalette::Base);
    take(clWindowFrame, QPalette::Shadow);
    take(clMenuText, QPalette::WindowText);
    take(clWindowText, QPalette::Text);
    take(clCaptionText, QPalette::HighlightedText);
    take(clActiveBorder, QPalette::Window);
    take(clInactiveBorder, QPalette::Window);
    take(clAppWorkSpace, QPalette::Mid);
    take(clHighlight, QPalette::Highlight);
    take(clHighlightText, QPalette::HighlightedText);
    take(clBtnFace, QPalette::Button);
    take(clBtnShadow, QPalette::Dark);
    // Grey text is read from the disabled group, where Qt keeps dimmed text.
    take(clGrayText, QPalette::Text, QPalette::Disabled);
    take(clBtnText, QPalette::ButtonText);
    take(clInactiveCaptionText, QPalette::Window);
    take(clBtnHighlight, QPalette::Light);
    take(cl3DDkShadow, QPalette::Shadow);
    take(cl3DLight, QPalette::Midlight);
    take(clInfoText, QPalette::ToolTipText);
    take(clInfoBk, QPalette::ToolTipBase);
    return result;
}

void TApplication::SetStartFailureText(const std::string& text) { StartFailureText() = text; }

void TApplication::UsePalette(const TSystemPalette& palette) {
    SetSystemPalette(palette);
    // The framework palette changes even with no Qt application; Qt's palette and the forms follow
    // only when one runs.
    if (!QApplication::instance()) return;
    QApplication::setPalette(ToQPalette());
    // Only forms owned directly by the application are repainted.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* form = dynamic_cast<TForm*>(Components(i))) form->Invalidate();
}

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) { Start(&argc, argv); }

TApplication::TApplication() : TComponent(nullptr) { Start(&gArgc, gArgv); }

void TApplication::Start(int* argc, char** argv) {
    // A second application object raises EInvalidOperation before anything is created.
    if (Application) throw EInvalidOperation("There is an application object already");
    impl_ = std::make_unique<TApplicationImpl>();
    if (!QApplication::instance()) {
        // Installed before the QApplication exists, so a fatal message from its constructor
        // reaches the handler.
        qInstallMessageHandler(QtMessages);
        gStarting = true;
        impl_->app = std::make_unique<QApplication>(*argc, argv);
        gStarting = false;
        // One style everywhere; its colours are the desktop's unless VELMORA_PALETTE=classic pins the classic
        // greys.
        QApplication::setStyle("Fusion");
        TFont defaultFont;
        QApplication::setFont(qtconv::ToQFont(defaultFont));
        const char* pinned = std::getenv("VELMORA_PALETTE");
        if (pinned && std::string(pinned) == "classic") {
            SetSystemPalette(TSystemPalette::Classic());
            QApplication::setPalette(ToQPalette());
        } else {
            // The framework palette is read from Qt, so Qt's palette stays as the platform set it.
            SetSystemPalette(DesktopPalette());
        }
    }
    if (argv && argv[0]) {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::absolute(argv[0], ec);
        // If absolute fails, argv[0] is kept as given.
        exeName_ = ec ? std::string(argv[0]) : p.lexically_normal().string();
    }
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The /proc/self/exe target replaces the argv path when that is empty or names no existing
    // file; if the link cannot be read, the argv path stays.
    if (!ec && (exeName_.empty() || !std::filesystem::exists(exeName_))) exeName_ = self.string();
    Application = this;
}

TApplication::~TApplication() {
    MarkDestroying();
    // The forms go while the window system still runs.
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
    mainForm_ = nullptr;
    if (Application == this) Application = nullptr;
    impl_.reset();
}

void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Drops the main form pointer when that form goes, so Run never shows a deleted form.
    if (operation == opRemove && component == mainForm_) mainForm_ = nullptr;
}

void TApplication::Run() {
    // A Terminate made before Run, or during the main form's Show, keeps Run out of the event
    // loop.
    if (terminated_) return;
    if (mainForm_) mainForm_->Show();
    if (!terminated_) QApplication::exec();
}

void TApplication::Terminate() {
    // The flag covers the time before exec runs, when quit alone has no effect.
    terminated_ = true;
    QCoreApplication::quit();
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::HandleMessage(int msec) {
    // A wake-up after msec, so that waiting for the next event never blocks longer.
    QTimer wake;
    wake.setSingleShot(true);
    // Negative waits become 0; the timer lives only for this call.
    wake.start(std::max(0, msec));
    // WaitForMoreEvents blocks until an event arrives; the timer's own event bounds the wait to
    // about msec.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::HandleException(const std::exception& e) {
    // Anything thrown by the handler or the message box is swallowed, so this method never throws.
    try {
        if (OnException) {
            OnException(*this, e);
        } else {
            ShowException(e);
        }
    } catch (...) {
        // The exception display itself failed: nothing more can be shown.
    }
}

void TApplication::ShowException(const std::exception& e) {
    std::string msg = e.what();
    // A full stop is added when the last byte is above '.': "Disk full" becomes "Disk full.",
    // while text ending in '.', '!' or ')' is left alone. Bytes above 127 also count as above.
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
    TMessageBoxRequest request{msg, title_, mtError, TMsgDlgButtons{mbOK}};
    MessageBox(request);
}

void TApplication::SetTitle(const std::string& title) { title_ = title; }

std::string TApplication::ExeName() const { return exeName_; }

}  // namespace velmora
