/*
 * Routes message boxes, beeps and the open-file dialog either to a replaceable hook or to the real
 * Qt dialogs. Each hook sits in a function-local static; an empty hook means the real dialog runs.
 * The real box and file dialog first check DialogsAnswerable, and where nobody can answer they
 * report the dialog and return the cancel answer at once. TMessageBoxRecorder installs box and
 * beep hooks for its lifetime and puts back the ones it replaced.
 */
#include "framework/window/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "qt/qt_convert.h"

namespace velmora {

namespace {

TMessageBoxHook& BoxHook() {
    static TMessageBoxHook hook;
    return hook;
}

std::function<void(unsigned)>& BeepHook() {
    static std::function<void(unsigned)> hook;
    return hook;
}

const char* CaptionOf(TMsgDlgType kind) {
    switch (kind) {
        case mtWarning: return "Warning";
        case mtError: return "Error";
        case mtInformation: return "Information";
        case mtConfirmation: return "Confirm";
        // mtCustom and any other kind take the application's title, or an empty caption when there
        // is no Application.
        default: return Application ? Application->Title().c_str() : "";
    }
}

struct ButtonInfo {
    TMsgDlgBtn button;
    const char* caption;
    TModalResult result;
    QMessageBox::ButtonRole role;
};

// The table's order is both the order buttons are added to the box and the order EscapeResult
// searches for a fallback.
constexpr ButtonInfo kButtons[] = {
    {mbYes, "&Yes", mrYes, QMessageBox::YesRole},
    {mbNo, "&No", mrNo, QMessageBox::NoRole},
    {mbOK, "OK", mrOk, QMessageBox::AcceptRole},
    {mbCancel, "Cancel", mrCancel, QMessageBox::RejectRole},
    {mbAbort, "&Abort", mrAbort, QMessageBox::RejectRole},
    {mbRetry, "&Retry", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "&Ignore", mrIgnore, QMessageBox::AcceptRole},
    {mbAll, "&All", mrAll, QMessageBox::AcceptRole},
    {mbNoToAll, "N&o to All", mrNoToAll, QMessageBox::NoRole},
    {mbYesToAll, "Yes to &All", mrYesToAll, QMessageBox::YesRole},
    {mbHelp, "&Help", mrNone, QMessageBox::HelpRole},
};

// What closing the box without a button gives: Cancel when offered, else the first button's result.
TModalResult EscapeResult(const TMsgDlgButtons& buttons) {
    if (buttons.Contains(mbCancel)) return mrCancel;
    for (const ButtonInfo& b : kButtons)
        if (buttons.Contains(b.button)) return b.result;
    // Reached only for an empty set, matching the lone OK button RealBox adds then; e.g. {mbNo,
    // mbYes} finds mbYes first in the table and gives mrYes.
    return mrOk;
}

TOpenFileHook& FileHook() {
    static TOpenFileHook hook;
    return hook;
}

TModalResult RealBox(const TMessageBoxRequest& request) {
    if (!DialogsAnswerable()) {
        UnansweredDialog("the box \"" + request.Text + "\"");
        return EscapeResult(request.Buttons);
    }
    QMessageBox box;
    box.setWindowTitle(qtconv::ToQString(request.Caption));
    box.setText(qtconv::ToQString(request.Text));
    switch (request.Kind) {
        case mtWarning: box.setIcon(QMessageBox::Warning); break;
        case mtError: box.setIcon(QMessageBox::Critical); break;
        case mtInformation: box.setIcon(QMessageBox::Information); break;
        case mtConfirmation: box.setIcon(QMessageBox::Question); break;
        default: break;
    }
    // Pairs each added Qt button with its modal result so the clicked button can be mapped back.
    std::vector<std::pair<QAbstractButton*, TModalResult>> made;
    TModalResult escape = mrNone;
    for (const ButtonInfo& b : kButtons) {
        if (!request.Buttons.Contains(b.button)) continue;
        QString caption = qtconv::ToQString(b.caption);
        QPushButton* qb = box.addButton(caption, b.role);
        made.emplace_back(qb, b.result);
        if (b.button == mbCancel) {
            box.setEscapeButton(qb);
            escape = mrCancel;
        }
    }
    // An empty button set still gets an OK button, so the box can always be closed.
    if (made.empty()) made.emplace_back(box.addButton(QMessageBox::Ok), mrOk);
    if (escape == mrNone) escape = made.front().second;
    box.exec();  // a nested message loop
    // A clicked button that is none of those added gives the escape answer instead.
    for (auto& [button, result] : made)
        if (box.clickedButton() == button) return result;
    return escape;
}

}  // namespace

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook) {
    // The old hook is moved out before the new one goes in, so it can be handed back.
    TMessageBoxHook old = std::move(BoxHook());
    BoxHook() = std::move(hook);
    return old;
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons, int) {
    TMessageBoxRequest request{text, CaptionOf(kind), kind, buttons};
    // With a hook installed, RealBox never runs, so the DialogsAnswerable check is skipped too.
    if (BoxHook()) return BoxHook()(request);
    return RealBox(request);
}

TModalResult MessageBox(const TMessageBoxRequest& request) {
    if (BoxHook()) return BoxHook()(request);
    return RealBox(request);
}

void ShowMessage(const std::string& text) { MessageDlg(text, mtInformation, TMsgDlgButtons{mbOK}); }

std::function<void(unsigned)> SetMessageBeepHook(std::function<void(unsigned)> hook) {
    auto old = std::move(BeepHook());
    BeepHook() = std::move(hook);
    return old;
}

void MessageBeep(unsigned type) {
    if (BeepHook()) {
        BeepHook()(type);
        return;
    }
    QApplication::beep();
}

TMessageBoxRecorder::TMessageBoxRecorder(TModalResult defaultAnswer) : defaultAnswer_(defaultAnswer) {
    // The lambda captures this, so the recorder must stay alive while its hook is installed.
    // Queued answers are given first in, first out; once the queue is empty every box gets
    // defaultAnswer_.
    previousBox_ = SetMessageBoxHook([this](const TMessageBoxRequest& request) {
        requests_.push_back(request);
        if (answers_.empty()) return defaultAnswer_;
        TModalResult r = answers_.front();
        answers_.pop_front();
        return r;
    });
    previousBeep_ = SetMessageBeepHook([this](unsigned type) { beeps_.push_back(type); });
}

// Each recorder restores the hooks current when it was made, so nested recorders must end in
// reverse order of creation.
TMessageBoxRecorder::~TMessageBoxRecorder() {
    SetMessageBoxHook(std::move(previousBox_));
    SetMessageBeepHook(std::move(previousBeep_));
}

TOpenFileHook SetOpenFileHook(TOpenFileHook hook) {
    TOpenFileHook old = std::move(FileHook());
    FileHook() = std::move(hook);
    return old;
}

bool OpenFileDialog(const std::string& caption, const std::string& filter, std::string* file) {
    if (FileHook()) return FileHook()(caption, filter, file);
    if (!DialogsAnswerable()) {
        UnansweredDialog("the file dialog \"" + caption + "\"");
        return false;
    }
    const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), qtconv::ToQString(caption), QString(),
                                                        QString::fromUtf8(filter.c_str()));
    // An empty name means the user cancelled; *file is left unchanged whenever false is returned.
    if (chosen.isEmpty()) return false;
    *file = chosen.toStdString();
    return true;
}

}  // namespace velmora
