// The launcher button and the launch beneath it: results of the classic command launcher, word splitting with
// no shell in between, no inherited descriptors, waiting with exit codes, and no child left a zombie.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_launch.h"
#include "app/run_button.h"
#include "app_support.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

// The probe's report once it has written it (empty after the time-out).
std::string AwaitReport(const std::string& path) {
    // Waits only for the file to exist; the report is read as it stands at that moment.
    WaitUntil([&] { return std::filesystem::exists(path); });
    return ReadText(path);
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    // Keeps the rest of each line that starts with prefix, so "arg:x" with prefix "arg:" gives
    // "x"; rfind(prefix, 0) == 0 is a starts-with test.
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

// True when the process has no child at all, ended or running (peeks without collecting).
bool NoChildrenLeft() {
    siginfo_t info{};
    // WNOWAIT leaves an ended child uncollected, so this check does none of the reaping it looks
    // for; ECHILD means there is no child of any kind.
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
}

void MakeFile(const std::string& path, const std::string& contents, mode_t mode) {
    WriteFileBytes(path, std::vector<uint8_t>(contents.begin(), contents.end()));
    // The mode is set after writing, so 0644 leaves a file without the execute bit for the
    // access-denied cases.
    chmod(path.c_str(), mode);
}

TEST(CommandLineSplit, FollowsShellQuotingWithoutExpansion) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"prog ", {"prog"}},
        {"  prog   a\tb ", {"prog", "a", "b"}},
        {"prog 'two words' \"and three more\"", {"prog", "two words", "and three more"}},
        {"prog 'it''s' \"say \\\"hi\\\"\" back\\ slash", {"prog", "its", "say \"hi\"", "back slash"}},
        {"prog \"a\\b\" '\\n' \"\\$x\"", {"prog", "a\\b", "\\n", "$x"}},
        {"prog '' \"\"", {"prog", "", ""}},
        {"prog $HOME `id` $(id) *.txt ~ a;b|c>d", {"prog", "$HOME", "`id`", "$(id)", "*.txt", "~", "a;b|c>d"}},
        {"", {}},
    };
    // Words split as a shell would split them, with quotes but no expansion: 'it''s' is two quoted
    // pieces joined into its. Inside double quotes a backslash goes away before a quote or $ but
    // stays in "a\b". Empty quotes give empty words, and an empty line gives no words.
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << "line: " << c.line;
    // An unclosed quote or a trailing backslash throws instead of giving words.
    for (const char* bad : {"prog 'open", "prog \"open", "prog tail\\"})
        EXPECT_THROW(SplitCommandLine(bad), ECommandLineError) << "line: " << bad;
}

TEST(FindProgram, LooksInTheProgramFolderThenTheCurrentFolderThenPath) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("own"));
    std::filesystem::create_directories(dir.File("cwd"));
    std::filesystem::create_directories(dir.File("path"));
    // BOTH.SCR lies in both own and cwd, HERE.SCR only in cwd, and far.scr, in lower case, only on
    // PATH.
    MakeFile(dir.File("own/BOTH.SCR"), "x", 0755);
    MakeFile(dir.File("cwd/BOTH.SCR"), "x", 0755);
    MakeFile(dir.File("cwd/HERE.SCR"), "x", 0755);
    MakeFile(dir.File("path/far.scr"), "x", 0755);
    ScopedCurrentFolder cwd(dir.File("cwd"));
    ASSERT_TRUE(cwd.Ok());
    ScopedEnv path("PATH", dir.File("path"));
    // The program folder wins over the current folder.
    EXPECT_EQ(FindProgram("BOTH.SCR", dir.File("own")), dir.File("own") + "/BOTH.SCR");
    // A program found in the current folder comes back as a relative ./ path.
    EXPECT_EQ(FindProgram("HERE.SCR", dir.File("own")), "./HERE.SCR");
    EXPECT_EQ(FindProgram("FAR.SCR", dir.File("own")), dir.File("path") + "/far.scr");  // case as a blind file system
    // A name found nowhere gives an empty string.
    EXPECT_EQ(FindProgram("NONE.SCR", dir.File("own")), "");
}

class RunButtonTest : public testing::Test {
protected:
    // Every test starts with the probe as the program.
    void SetUp() override { button.SetExeFile(PROBE_PATH); }
    // Launches without waiting and returns the probe's report.
    std::string LaunchAndReport() {
        button.Click();
        EXPECT_EQ(button.RunResult(), kLaunchStarted);
        return AwaitReport(report);
    }

    TempDir dir;
    std::string report = dir.File("report.txt");
    // The probe writes its report to PROBE_OUT. PROBE_SIGNAL and PROBE_EXIT are cleared so that it
    // exits normally unless a test sets them.
    ScopedEnv out{"PROBE_OUT", report};
    ScopedEnv noSignal{"PROBE_SIGNAL", std::nullopt};
    ScopedEnv noExit{"PROBE_EXIT", std::nullopt};
    TQmRunButton button{nullptr};
};

TEST_F(RunButtonTest, ResultsFollowTheClassicLauncher) {
    MakeFile(dir.File("garbage"), "this is no program\n", 0755);
    MakeFile(dir.File("plain"), "#!/bin/sh\n", 0644);
    std::filesystem::create_directories(dir.File("folder"));
    struct Case {
        std::string exeFile;
        int result;
    } cases[] = {
        {"velmora-no-such-program", kLaunchFileNotFound},
        {dir.File("missing"), kLaunchFileNotFound},
        {dir.File("no-such-folder/prog"), kLaunchPathNotFound},
        {dir.File("garbage/prog"), kLaunchPathNotFound},
        {dir.File("garbage"), kLaunchBadFormat},  // not run through a shell either
        {dir.File("plain"), kLaunchAccessDenied},
        {dir.File("folder"), kLaunchAccessDenied},
        {"'" + dir.File("open quote"), kLaunchBadFormat},
        {PROBE_PATH, kLaunchStarted},
    };
    // Only the last case can start the probe, so the report awaited after the loop comes from it.
    // garbage/prog fails as a path because garbage is a file, not a folder, and the open quote
    // fails the word split.
    for (const Case& c : cases) {
        button.SetExeFile(c.exeFile);
        button.Click();
        EXPECT_EQ(button.RunResult(), c.result) << "ExeFile: " << c.exeFile;
    }
    EXPECT_FALSE(AwaitReport(report).empty());
}

TEST_F(RunButtonTest, ArgumentsReachTheChildAsWordsWithNothingInterpreted) {
    button.SetExeParams("'two words' \"a \\\"quoted\\\" one\" $HOME;id `id` > " + dir.File("redirected") + " | *");
    std::string text = LaunchAndReport();
    std::vector<std::string> expected{"two words", "a \"quoted\" one", "$HOME;id", "`id`", ">",
                                      dir.File("redirected"), "|", "*"};
    EXPECT_EQ(Lines(text, "arg:"), expected);
    // No shell ran, so the > was just an argument and created no file.
    EXPECT_FALSE(std::filesystem::exists(dir.File("redirected")));
}

TEST_F(RunButtonTest, AnsiTextFromTheTableReachesTheSystemAsUtf8) {
    // A program whose name holds "é" in the table's ANSI bytes is found under its UTF-8 name.
    const std::string utf8Name = dir.File("caf\xC3\xA9");
    std::filesystem::copy_file(PROBE_PATH, utf8Name);
    std::filesystem::permissions(utf8Name, std::filesystem::perms::owner_all);
    button.SetExeFile(dir.File("caf\xE9"));
    button.SetExeParams("na\xEFve \x80");
    EXPECT_EQ(Lines(LaunchAndReport(), "arg:"), (std::vector<std::string>{"na\xC3\xAFve", "\xE2\x82\xAC"}));
}

TEST_F(RunButtonTest, EmptyParamsGiveTheFileNameAndOneBlank) {
    // With no parameters the command line is the file name plus one blank, and the probe receives
    // no arguments.
    EXPECT_EQ(button.CommandLine(), std::string(PROBE_PATH) + " ");
    EXPECT_TRUE(Lines(LaunchAndReport(), "arg:").empty());
}

TEST_F(RunButtonTest, ChildInheritsNoDescriptorButTheStandardThree) {
    int leaky = open(dir.File("leaky").c_str(), O_CREAT | O_WRONLY, 0644);  // no close-on-exec on purpose
    ASSERT_GE(leaky, 3);
    std::string text = LaunchAndReport();
    close(leaky);
    // Only 0, 1 and 2 reach the child, even though leaky is still open when the launch happens.
    EXPECT_EQ(Lines(text, "fd:"), (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(RunButtonTest, ExeStateBecomesTheShowWindowHint) {
    struct Case {
        TWindowState state;
        std::string hint;
    } cases[] = {{wsNormal, "1"}, {wsMinimized, "2"}, {wsMaximized, "3"}};
    // With waiting on, each report is complete when Click returns, so it is read directly without
    // AwaitReport.
    button.SetWaitUntilDone(true);
    for (const Case& c : cases) {
        button.SetExeState(c.state);
        button.Click();
        EXPECT_EQ(Lines(ReadText(report), "show:"), std::vector<std::string>{c.hint});
    }
}

TEST_F(RunButtonTest, WaitingGivesTheExitCodeOrTheSignalAndCallsOnClose) {
    button.SetWaitUntilDone(true);
    int closes = 0;
    button.OnClose = [&](TComponent& sender) {
        EXPECT_EQ(&sender, &button);
        ++closes;
    };
    {
        ScopedEnv exit("PROBE_EXIT", "3");
        button.Click();
        // While waiting, RunResult is the child's exit code.
        EXPECT_EQ(button.RunResult(), 3);
        EXPECT_EQ(closes, 1);
    }
    {
        ScopedEnv signal("PROBE_SIGNAL", "15");
        button.Click();
        // A child killed by a signal gives 128 plus the signal number, 143 for signal 15.
        EXPECT_EQ(button.RunResult(), 128 + 15);
        EXPECT_EQ(closes, 2);
    }
    button.SetExeFile(dir.File("missing"));
    button.Click();
    // A program that cannot be started gives kLaunchNotStarted while waiting, and OnClose still
    // runs.
    EXPECT_EQ(button.RunResult(), kLaunchNotStarted);
    EXPECT_EQ(closes, 3);
}

TEST_F(RunButtonTest, EmptyExeFileLaunchesNothing) {
    button.SetExeFile("");
    button.SetWaitUntilDone(true);
    int closes = 0;
    button.OnClose = [&](TComponent&) { ++closes; };
    button.Click();
    // An empty ExeFile runs nothing, leaves RunResult at 0 and does not call OnClose.
    EXPECT_EQ(button.RunResult(), 0);
    EXPECT_EQ(closes, 0);
}

TEST_F(RunButtonTest, OverLongCommandLineIsRefusedNotCut) {
    // The base line is the probe path plus one blank; the parameters fill the remainder up to
    // kMaxCommandLine.
    std::string line = std::string(PROBE_PATH) + " ";
    ASSERT_LT(line.size(), kMaxCommandLine);
    // Exactly the limit still starts.
    button.SetExeParams(std::string(kMaxCommandLine - line.size(), 'a'));
    ASSERT_EQ(button.CommandLine().size(), kMaxCommandLine);
    // A line of exactly kMaxCommandLine characters starts, and the probe gets the run of a's as
    // one argument.
    EXPECT_EQ(Lines(LaunchAndReport(), "arg:").size(), 1u);
    // The report is removed so the last check can tell whether a refused launch started the probe.
    std::filesystem::remove(report);

    button.SetExeParams(std::string(kMaxCommandLine - line.size() + 1, 'a'));
    // One character more throws ECommandLineError, and without waiting RunResult becomes
    // kLaunchOutOfResources.
    EXPECT_THROW(button.Click(), ECommandLineError);
    EXPECT_EQ(button.RunResult(), kLaunchOutOfResources);
    int closes = 0;
    button.OnClose = [&](TComponent&) { ++closes; };
    // With waiting on, the same refusal gives kLaunchNotStarted and still calls OnClose once.
    button.SetWaitUntilDone(true);
    try {
        button.Click();
        ADD_FAILURE() << "an over-long command line was accepted";
    } catch (const ECommandLineError& e) {
        EXPECT_NE(std::string(e.what()).find("at most 255"), std::string::npos) << e.what();
    }
    EXPECT_EQ(button.RunResult(), kLaunchNotStarted);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(std::filesystem::exists(report));
}

TEST_F(RunButtonTest, ChildrenNotWaitedForAreReaped) {
    for (int i = 0; i < 3; ++i) {
        // The report is removed before each launch so the await sees the new child's report.
        std::filesystem::remove(report);
        LaunchAndReport();
    }
    // The button's timer collects them while the event loop runs; nothing else waits for them here.
    EXPECT_TRUE(WaitUntil(NoChildrenLeft)) << "a child was left a zombie";
    // The timer has collected every child already, so the helper finds none to reap.
    EXPECT_EQ(ReapFinishedChildren(), 0);
}

}  // namespace
