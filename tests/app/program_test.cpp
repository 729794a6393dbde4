// The built program run as a process: the screenshot option on the sample table and on a folder without one,
// and the informational options.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

const std::string kProgram = VELMORA_PATH;
// Neither display variable, so the program has to choose the offscreen platform itself.
const std::string kHeadless = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";

bool IsPng(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() > 8 && std::equal(std::begin(signature), std::end(signature), bytes.begin());
}

TEST(Program, ScreenshotOfTheSampleTableIsWrittenWithoutADisplay) {
    TempDir dir;
    std::string png = dir.File("velmora.png");
    int status = -1;
    std::string output = RunCommand(kHeadless + "'" + kProgram + "' --screenshot '" + png + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("velmora:"), std::string::npos) << "a box was shown: " << output;
    EXPECT_TRUE(IsPng(png));
}

TEST(Program, ScreenshotOfAFolderWithoutTableReportsTheBoxAndStillWritesThePicture) {
    TempDir dir;
    std::string png = dir.File("empty.png");
    int status = -1;
    std::string output =
        RunCommand(kHeadless + "'" + kProgram + "' --screenshot '" + png + "' '" + dir.Path() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("file0feed.dbf"), std::string::npos) << output;
    EXPECT_TRUE(IsPng(png));
}

// --browse with --screenshot: a picture of a real table exits 0; a table that cannot be opened is reported on
// standard error, drawn in the window, and exits 1.
TEST(Program, BrowseScreenshotOfATableAndOfOneThatCannotBeOpened) {
    const std::string fixture = FixturePath("peer/pydbf/fp_memo/FOX.DBF");
    if (!std::filesystem::exists(fixture)) GTEST_SKIP() << "no peer fixtures";
    TempDir dir;
    struct Case {
        std::string table;
        int status;
        std::string error;
    } cases[] = {{fixture, 0, ""}, {dir.File("MISSING.DBF"), 1, "Cannot open " + dir.File("MISSING.DBF")}};
    for (const Case& c : cases) {
        const std::string png = dir.File("browse.png");
        std::filesystem::remove(png);
        int status = -1;
        std::string output = RunCommand(kHeadless + "'" + kProgram + "' --browse '" + c.table + "' --read-only --screenshot '" +
                                            png + "' 2>&1",
                                        &status);
        EXPECT_EQ(status, c.status) << output;
        if (c.error.empty()) EXPECT_EQ(output, "");
        else EXPECT_NE(output.find(c.error), std::string::npos) << output;
        EXPECT_TRUE(IsPng(png)) << c.table;
    }
}

// On a platform where nobody can answer a dialog, --browse without a table does not wait for a file to be chosen:
// it says why and exits 1.
TEST(Program, BrowseWithoutATableNeverWaitsForAnUnanswerableFileDialog) {
    int status = -1;
    const std::string output = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 60 '" +
                                              kProgram + "' --browse 2>&1",
                                          &status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("nobody can answer the file dialog \"Browse a table\""), std::string::npos) << output;
}

TEST(Program, WithoutADisplayTheWindowSaysSoAndKeepsQtQuiet) {
    struct Case {
        std::string env;
    } cases[] = {
        {kHeadless},
        {"env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:7351 "},  // set, but no server answers
    };
    for (const Case& c : cases) {
        int status = -1;
        std::string output = RunCommand(c.env + "'" + kProgram + "' 2>&1", &status);
        EXPECT_EQ(status, 1) << c.env << output;
        EXPECT_NE(output.find("display"), std::string::npos) << output;
        EXPECT_NE(output.find("velmora --screenshot FILE.png"), std::string::npos) << output;
        for (const char* noise : {"XDG_RUNTIME_DIR", "Reinstalling", "qt.qpa", "Aborted"})
            EXPECT_EQ(output.find(noise), std::string::npos) << noise << " in: " << output;
    }
}

TEST(Program, HelpVersionAndBadArguments) {
    struct Case {
        std::string args;
        int status;
        std::string shows;
    } cases[] = {
        {"--help", 0, "Usage: velmora [FOLDER]"},
        {"--version", 0, "velmora " VELMORA_VERSION},
        {"--screenshot", 2, "--screenshot needs"},
        {"--bogus", 2, "unknown option --bogus"},
        {"one two", 2, "only one FOLDER"},
        {"--tag NAME", 2, "need --browse TABLE"},
        {"--browse T.DBF --codepage 9999", 2, "9999 is no code page held here"},
        {"--browse T.DBF --lock other", 2, "--lock must be default, db4, clip or fox"},
        {"--browse T.DBF --password-file /nonexistent/pw", 2, "cannot read the password file"},
        {"--browse", 1, "no display found"},
        {"--browse --screenshot x.png", 2, "--browse with --screenshot needs a TABLE"},
    };
    for (const Case& c : cases) {
        int status = -1;
        std::string output = RunCommand(kHeadless + "'" + kProgram + "' " + c.args + " 2>&1", &status);
        EXPECT_EQ(status, c.status) << c.args << ": " << output;
        EXPECT_NE(output.find(c.shows), std::string::npos) << c.args << ": " << output;
    }
}

}  // namespace
