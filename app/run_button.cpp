/*
 * Builds the click's command line from ExeFile and ExeParams, converts it to UTF-8 and launches it
 * one of two ways. Without waiting, a guard ignores repeat clicks while the same program is still
 * starting, and a timer reaps ended children. With waiting, OnClose runs once the program ends.
 * Every outcome lands in RunResult and, when assigned, in OnLaunchEnd as a failure text. A refused
 * command line is raised only when OnLaunchEnd is unassigned.
 */
#include "app/run_button.h"

#include <exception>

#include "app/program_launch.h"
#include "framework/window/ansi_text.h"
#include "framework/window/form_reader.h"
#include "framework/window/timer.h"

using namespace velmora;

TQmRunButton::TQmRunButton(TComponent* owner) : TSpeedButton(owner) {}

TQmRunButton::~TQmRunButton() = default;

int TQmRunButton::ShowWindowValue() const {
    switch (exeState_) {
        case wsMinimized: return 2;
        case wsMaximized: return 3;
        default: return 1;
    }
}

void TQmRunButton::Click() {
    TSpeedButton::Click();
    // Cleared on every click so that IgnoredClick describes only the latest one.
    ignoredClick_ = false;
    if (exeFile_.empty()) return;
    // The table's text is ANSI; file names and arguments go to the system in UTF-8.
    TLaunchRequest request{AnsiToUtf8(CommandLine()), ShowWindowValue(), {}};
    if (!waitUntilDone_) {
        if (StillStarting(request.commandLine)) {
            ignoredClick_ = true;
            return;
        }
        long child = 0;
        try {
            runResult_ = LaunchProgram(request, &child);
        } catch (const ECommandLineError& e) {
            // A refused line without waiting reads as out of resources (0), as the header
            // promises.
            runResult_ = kLaunchOutOfResources;
            // The bare throw passes on the original ECommandLineError for the exception display.
            if (!OnLaunchEnd) throw;
            Report(e.what());
            return;
        }
        // Nothing started leaves the previous child in place, so the starting guard keeps tracking
        // the last program that really started.
        if (child != 0) {
            lastChild_ = child;
            lastCommandLine_ = request.commandLine;
            lastStart_ = std::chrono::steady_clock::now();
        }
        WatchChildren();
        Report(runResult_ == kLaunchStarted ? std::string() : FailureText(exeFile_, runResult_));
        return;
    }
    // The refusal is held back so that OnClose runs before it propagates.
    std::exception_ptr refusal;
    std::string refusalText;
    try {
        runResult_ = LaunchProgramAndWait(request);
    } catch (const ECommandLineError& e) {
        runResult_ = kLaunchNotStarted;
        refusal = std::current_exception();
        refusalText = e.what();
    }
    if (OnClose) OnClose(*this);
    if (refusal && !OnLaunchEnd) std::rethrow_exception(refusal);
    // A program that started and ended reports an empty failure, whatever its exit code.
    Report(refusal ? refusalText : runResult_ == kLaunchNotStarted ? FailureText(exeFile_, runResult_) : std::string());
}

bool TQmRunButton::StillStarting(const std::string& commandLine) {
    // With StartingTime 2000, a same-line click 800 ms after launch is ignored while the child
    // runs. At 2000 ms, or once the child has ended, the click launches again.
    if (startingTime_ <= 0 || lastChild_ == 0 || commandLine != lastCommandLine_) return false;
    auto elapsed = std::chrono::steady_clock::now() - lastStart_;
    if (elapsed >= std::chrono::milliseconds(startingTime_)) return false;
    return ChildRunning(lastChild_);
}

void TQmRunButton::Report(const std::string& failure) {
    if (OnLaunchEnd) OnLaunchEnd(*this, failure);
}

std::string TQmRunButton::FailureText(const std::string& exeFile, int result) {
    std::string why;
    switch (result) {
        case kLaunchFileNotFound: why = "the program was not found"; break;
        case kLaunchPathNotFound: why = "its folder was not found"; break;
        case kLaunchAccessDenied: why = "it may not be run (no permission, or not a file)"; break;
        case kLaunchBadFormat: why = "it is not a program this system can run"; break;
        case kLaunchNotStarted: why = "it could not be started"; break;
        // Covers kLaunchOutOfResources (0) and any code not listed.
        default: why = "the system refused to start it"; break;
    }
    // The name as the table gives it: the launcher matches it to the file whatever its case.
    return "Cannot start " + exeFile + ": " + why + ".";
}

// Ended children are collected at the next launch anyway; the timer collects them while the user launches
// nothing more, and stops once none is left.
void TQmRunButton::WatchChildren() {
    if (ReapFinishedChildren() == 0) {
        if (reaper_) reaper_->SetEnabled(false);
        return;
    }
    if (!reaper_) {
        // The timer lives in reaper_, so it is destroyed with the button its callback captures.
        reaper_ = std::make_unique<TTimer>(nullptr);
        reaper_->SetInterval(500);
        reaper_->SetOnTimer([this](TComponent&) {
            if (ReapFinishedChildren() == 0) reaper_->SetEnabled(false);
        });
    }
    reaper_->SetEnabled(true);
}

// Each stored property is tied to its setter under the name the form files use.
void RegisterRunButton(TFormClasses& r) {
    r.RegisterCreatable<TQmRunButton>("TQmRunButton", "TSpeedButton");
    r.RegisterString<TQmRunButton>("TQmRunButton", "ExeFile", &TQmRunButton::SetExeFile);
    r.RegisterEnum<TQmRunButton, TWindowState>(
        "TQmRunButton", "ExeState", {{"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}},
        &TQmRunButton::SetExeState);
    r.RegisterString<TQmRunButton>("TQmRunButton", "ExeParams", &TQmRunButton::SetExeParams);
    r.RegisterBool<TQmRunButton>("TQmRunButton", "WaitUntilDone", &TQmRunButton::SetWaitUntilDone);
    r.RegisterEvent<TQmRunButton, void(TComponent&)>("TQmRunButton", "OnClose", &TQmRunButton::OnClose);
}
