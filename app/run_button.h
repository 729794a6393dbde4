// TQmRunButton: a speed button that starts the program named by ExeFile (with ExeParams after one blank) when it
// is clicked, either returning at once or waiting for the program to end. RunResult holds the outcome of the last
// launch: the launcher's result (above 31 when the program started) without waiting, the exit code (128 + the
// signal number for a program ended by a signal, 666 when it could not start) when waiting.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "framework/window/buttons.h"
#include "framework/window/forms.h"

namespace velmora { class TTimer; class TFormClasses; }

class TQmRunButton : public velmora::TSpeedButton {
public:
    explicit TQmRunButton(velmora::TComponent* owner);
    ~TQmRunButton() override;

    const std::string& ExeFile() const { return exeFile_; }
    void SetExeFile(const std::string& value) { exeFile_ = value; }
    velmora::TWindowState ExeState() const { return exeState_; }
    void SetExeState(velmora::TWindowState value) { exeState_ = value; }
    const std::string& ExeParams() const { return exeParams_; }
    void SetExeParams(const std::string& value) { exeParams_ = value; }
    bool WaitUntilDone() const { return waitUntilDone_; }
    void SetWaitUntilDone(bool value) { waitUntilDone_ = value; }
    int RunResult() const { return runResult_; }

    // Runs after a launch with WaitUntilDone has finished (also when the program could not start).
    velmora::TNotifyEvent OnClose;
    // Runs after every launch the button tried: failure is why the program did not start, empty when it
    // started. When assigned, a command line the launcher refuses is reported here instead of raised.
    std::function<void(TQmRunButton& sender, const std::string& failure)> OnLaunchEnd;

    // Milliseconds after a launch without waiting during which a click for the same command line is ignored
    // while the program it started still runs (it is still starting; a second copy is not what the user
    // wanted). 0, the default, launches on every click.
    int StartingTime() const { return startingTime_; }
    void SetStartingTime(int ms) { startingTime_ = ms; }
    // Whether the last click was ignored because the program of the click before was still starting.
    bool IgnoredClick() const { return ignoredClick_; }

    // The inherited click, then the launch. A command line over 255 characters starts nothing: RunResult becomes
    // 0 (666 when waiting, OnClose still called) and ECommandLineError is raised for the exception display.
    void Click() override;
    // "ExeFile ExeParams": the blank is always there.
    std::string CommandLine() const { return exeFile_ + " " + exeParams_; }
    // The show-window value of ExeState: 1 normal, 2 minimised, 3 maximised.
    int ShowWindowValue() const;

    // Why a launch failed, for a person: the launcher result (or the refusal) of a command line in words.
    static std::string FailureText(const std::string& exeFile, int result);

private:
    void WatchChildren();
    // Whether a click for the command line falls in the starting time of the program started just before.
    bool StillStarting(const std::string& commandLine);
    void Report(const std::string& failure);

    std::string exeFile_;
    velmora::TWindowState exeState_ = velmora::wsNormal;
    std::string exeParams_;
    bool waitUntilDone_ = false;
    int runResult_ = 0;             // outcome of the last launch; not stored
    std::unique_ptr<velmora::TTimer> reaper_;  // collects ended children while some are running
    int startingTime_ = 0;          // see StartingTime
    bool ignoredClick_ = false;     // the last click fell in a starting time
    long lastChild_ = 0;            // the child of the last launch without waiting (0: none)
    std::string lastCommandLine_;   // its command line
    std::chrono::steady_clock::time_point lastStart_;  // when it started
};

// Registers TQmRunButton and its stored properties with the form reader.
void RegisterRunButton(velmora::TFormClasses& classes);
