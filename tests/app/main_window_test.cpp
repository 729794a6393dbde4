// The main window made from its stored description: its layout, the table opened on creation, the launcher's
// target following the current record, the launcher starting a demo screensaver, and a missing table shown in
// the exception box with the window still up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "app/main_form.h"
#include "app/modules.h"
#include "app/program_launch.h"
#include "grid/db_grid.h"
#include "app_support.h"
#include "framework/window/dialogs.h"
#include "temp_dir.h"
#include "../window/window_support.h"

using namespace velmora;

namespace {

// Makes file0feed.dbf and TITLE.NDX in folder with the ordane tool, from CSV rows "TITLE,EXENAME".
void MakeTable(const std::string& folder, const std::string& rows) {
    WriteFileBytes(folder + "/rows.csv", std::vector<uint8_t>(rows.begin(), rows.end()));
    std::string ordane = ORDANE_PATH;
    std::string commands = "cd '" + folder + "' && '" + ordane +
                           "' create file0feed.dbf --version 0x03 --fields 'TITLE C(55); EXENAME C(55)' && '" +
                           ordane + "' import file0feed.dbf --from rows.csv && '" + ordane +
                           "' index file0feed.dbf --create TITLE.NDX --tag TITLE --key TITLE 2>&1";
    int status = -1;
    std::string output = RunCommand(commands, &status);
    // The commands chain create, import and index with &&, so a failing step stops the rest and
    // its status reaches this assert. The trailing 2>&1 folds the tool's errors into the output
    // that the assert prints.
    ASSERT_EQ(status, 0) << output;
}

// Lines in a text file (0 when it does not exist).
int LineCount(const std::string& path) {
    std::string text = ReadText(path);
    // Counts newline characters only, so a last line without a trailing newline is not counted; in
    // the slow-saver test each echo adds exactly one.
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The main window over a table folder, made as the application makes it, freed at the end of the test.
class MainWindowTest : public testing::Test {
protected:
    // Points VELMORA_PROGRAM_DIR at the given folder, or at the test's temp folder when none is
    // given, before the form is created, so the form looks for its table there. The ScopedEnv is
    // kept in a member so the variable stays set while the form lives.
    std::unique_ptr<TForm1> Open(const std::string& folder = {}) {
        folderEnv = std::make_unique<ScopedEnv>("VELMORA_PROGRAM_DIR", folder.empty() ? dir.Path() : folder);
        return std::unique_ptr<TForm1>(Application->CreateForm<TForm1>());
    }
    // Launcher tests start real processes; collecting the finished ones here keeps an ended child
    // from outliving its test.
    void TearDown() override { ReapFinishedChildren(); }

    // Shows the form with the grid focused and counts the launcher's clicks.
    void ShowWithGridFocused(TForm1& form) {
        // The form is shown before focus can go to the grid, and ProcessMessages lets the focus
        // change settle before any key is sent.
        form.ShowForm();
        form.pkDBGrid1->SetFocus();
        Application->ProcessMessages();
        // Set after showing, this handler only counts presses; the launch still happens, as the
        // status-line check in the accelerator test shows.
        form.QmRunButton1->OnClick = [this](TComponent&) { ++clicks; };
    }

    // Members are built in this order and destroyed in reverse, so the module scope outlives the
    // temp folder and the environment variable.
    TModuleScope modules;
    TempDir dir;
    std::unique_ptr<ScopedEnv> folderEnv;
    int clicks = 0;
};

TEST_F(MainWindowTest, OpensOnTheTableAndExeFileFollowsTheCurrentRecord) {
    // Three rows in physical order; the third has an empty EXENAME to check that the launcher then
    // gets nothing.
    MakeTable(dir.Path(), "TITLE,EXENAME\nZebra Stripes,ZEBRA.SCR\nAquarium,AQUA.SCR\nNothing to run,\n");
    auto form = Open();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Caption(), "Velmora");
    // Bounds takes left, top, width and height, as the resizing test shows by adding the size
    // change to the last two.
    EXPECT_EQ(form->BoundsRect(), Bounds(321, 156, 408, 450));
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_EQ(form->Font().Name(), "MS Sans Serif");
    EXPECT_EQ(form->Font().Height(), -11);
    ASSERT_TRUE(form->QmRunButton1 && form->Table1 && form->DataSource1 && form->Table1TITLE && form->Table1EXENAME);
    TQmRunButton& button = *form->QmRunButton1;
    EXPECT_EQ(button.Caption(), "&Install Screensaver");
    EXPECT_EQ(button.BoundsRect(), Bounds(88, 392, 145, 25));
    EXPECT_EQ(button.Parent(), form.get());
    // By default the launcher does not wait for the program it starts and passes no parameters.
    EXPECT_FALSE(button.WaitUntilDone());
    EXPECT_EQ(button.ExeParams(), "");

    TOrdaneDataSet& table = *form->Table1;
    ASSERT_TRUE(table.Active());
    EXPECT_TRUE(table.ReadOnly());
    // The width 55 comes from the C(55) in the create command.
    EXPECT_EQ(form->Table1TITLE->Size(), 55);
    // Physical order: the index is kept but selects no order.
    EXPECT_EQ(form->Table1TITLE->AsString(), "Zebra Stripes");
    // ExeFile is the current record's EXENAME, so each move of the table moves the launcher's
    // target with it.
    EXPECT_EQ(button.ExeFile(), "ZEBRA.SCR");
    table.Next();
    EXPECT_EQ(button.ExeFile(), "AQUA.SCR");
    table.Next();
    EXPECT_EQ(button.ExeFile(), "");  // a blank EXENAME launches nothing
    // With an empty ExeFile a click starts nothing and RunResult stays 0.
    button.Click();
    EXPECT_EQ(button.RunResult(), 0);
    // Going back to the first record restores the target, so it follows the cursor in both
    // directions.
    table.First();
    EXPECT_EQ(button.ExeFile(), "ZEBRA.SCR");
}

TEST_F(MainWindowTest, GridListsTheTitlesAndTheNavigatorStepsThroughThem) {
    MakeTable(dir.Path(), "TITLE,EXENAME\nZebra Stripes,ZEBRA.SCR\nAquarium,AQUA.SCR\n");
    auto form = Open();
    ASSERT_TRUE(form && form->pkDBGrid1 && form->pkDBNavigator1 && form->pkDBNavigator1Prior &&
                form->pkDBNavigator1Next && form->QmRunButton1);
    form->ShowForm();
    TpkDBGrid& grid = *form->pkDBGrid1;
    EXPECT_EQ(grid.BoundsRect(), Bounds(16, 16, 369, 369));
    EXPECT_EQ(grid.DataSource(), form->DataSource1);
    // The grid shows TITLE only; EXENAME is read by the launcher but not shown.
    ASSERT_EQ(grid.ColumnCount(), 1);
    ASSERT_TRUE(grid.ColumnField(0));
    EXPECT_EQ(grid.ColumnField(0)->FieldName(), "TITLE");
    EXPECT_TRUE(grid.DataLink().Active());
    // The table opens after the grid is linked: the grid still gets a row per record, not just the current one.
    EXPECT_EQ(grid.DataLink().RecordCount(), 2);
    // RowCount is one title row plus one row per record: 1 + 2 = 3.
    EXPECT_EQ(grid.RowCount(), 3);
    // The navigator sits at y=392, on the same line as the launcher.
    EXPECT_EQ(form->pkDBNavigator1->BoundsRect(), Bounds(16, 392, 50, 25));

    TpkNavButton& prior = *form->pkDBNavigator1Prior;
    TpkNavButton& next = *form->pkDBNavigator1Next;
    EXPECT_FALSE(prior.Enabled());  // at the first record
    EXPECT_TRUE(next.Enabled());
    ::Click(next, 12, 12);
    EXPECT_EQ(form->QmRunButton1->ExeFile(), "AQUA.SCR");
    EXPECT_TRUE(prior.Enabled());
    ::Click(next, 12, 12);  // off the end: the last record stays current
    // Next turns off at the last record, while Prior stays on.
    EXPECT_FALSE(next.Enabled());
    EXPECT_EQ(form->QmRunButton1->ExeFile(), "AQUA.SCR");
    ::Click(prior, 12, 12);
    EXPECT_EQ(form->QmRunButton1->ExeFile(), "ZEBRA.SCR");
}

TEST_F(MainWindowTest, PressingTheLauncherStartsTheDemoSaver) {
    MakeTable(dir.Path(), "TITLE,EXENAME\nStarfield,STARS.SCR\n");
    std::string marker = dir.File("marker.txt");
    // The demo saver writes its name and its show hint to the file this variable names, which is
    // how the test sees that it ran.
    ScopedEnv markerEnv("VELMORA_SAVER_MARKER", marker);
    ScopedEnv noDisplay("DISPLAY", std::nullopt);
    ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    // The demo savers lie beside the program; the test program lives elsewhere, so it looks from that folder.
    ScopedCurrentFolder cwd(VELMORA_APP_DIR);
    ASSERT_TRUE(cwd.Ok());
    auto form = Open();
    ASSERT_TRUE(form && form->QmRunButton1);
    form->ShowForm();
    TQmRunButton& button = *form->QmRunButton1;
    ASSERT_EQ(button.ExeFile(), "STARS.SCR");
    ::Click(button, 20, 12);
    // kLaunchStarted only says the child was started; the launcher does not wait, so the marker is
    // polled below.
    EXPECT_EQ(button.RunResult(), kLaunchStarted);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(marker); })) << "the demo saver did not run";
    // The file may exist before its line is complete, so this second wait runs until the newline
    // is written; the exact-content check below catches a short file.
    WaitUntil([&] { return ReadText(marker).find('\n') != std::string::npos; });
    // show=1 is the hint for a normal window state, the same mapping the run-button test checks
    // for wsNormal.
    EXPECT_EQ(ReadText(marker), "STARS.SCR\tshow=1\n");
}

TEST_F(MainWindowTest, MissingTableIsShownInTheExceptionBoxAndTheWindowStays) {
    // The recorder is created before the form, so the box raised while the table is opened is
    // caught.
    TMessageBoxRecorder boxes;
    auto form = Open();  // the folder holds no table
    ASSERT_TRUE(form);
    // Exactly one box, and it is an error that names the table file.
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].Kind, mtError);
    EXPECT_NE(boxes.Requests()[0].Text.find("file0feed.dbf"), std::string::npos) << boxes.Requests()[0].Text;
    ASSERT_TRUE(form->Table1 && form->QmRunButton1);
    // The form stays up with the table closed: the launcher has no target, the grid's link is
    // inactive and both navigator buttons are off.
    EXPECT_FALSE(form->Table1->Active());
    EXPECT_EQ(form->QmRunButton1->ExeFile(), "");
    ASSERT_TRUE(form->pkDBGrid1 && form->pkDBNavigator1Prior && form->pkDBNavigator1Next);
    EXPECT_FALSE(form->pkDBGrid1->DataLink().Active());
    EXPECT_FALSE(form->pkDBNavigator1Prior->Enabled());
    EXPECT_FALSE(form->pkDBNavigator1Next->Enabled());
    form->ShowForm();
    EXPECT_TRUE(form->Showing());
    // With the table closed a press starts nothing and RunResult stays 0.
    form->QmRunButton1->Click();
    EXPECT_EQ(form->QmRunButton1->RunResult(), 0);
}

TEST_F(MainWindowTest, EmptyTableLeavesTheLauncherWithNothingToRun) {
    // A header with no records gives a table with no rows.
    MakeTable(dir.Path(), "TITLE,EXENAME\n");
    TMessageBoxRecorder boxes;
    auto form = Open();
    ASSERT_TRUE(form && form->Table1 && form->QmRunButton1);
    // An empty table is no error: no box appears and the table is open.
    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_TRUE(form->Table1->Active());
    // With no current record, the launcher's ExeFile is empty.
    EXPECT_EQ(form->QmRunButton1->ExeFile(), "");
}

TEST_F(MainWindowTest, AcceleratorsPressTheLauncherAndTheNavigatorAndFailuresShowInTheStatusLine) {
    // The first row names a program that does not exist, so a press yields the failure message;
    // the second row gives Next somewhere to go.
    MakeTable(dir.Path(), "TITLE,EXENAME\nFirst,VELMORA-NO-SUCH-SAVER.SCR\nSecond,OTHER.SCR\n");
    TMessageBoxRecorder boxes;
    auto form = Open();
    ASSERT_TRUE(form && form->pkDBGrid1 && form->QmRunButton1 && form->StatusLine && form->pkDBNavigator1Next);
    ShowWithGridFocused(*form);
    // Keys are sent to the grid's widget, so the accelerators have to reach the launcher while the
    // grid holds focus.
    QWidget* grid = WidgetOf(*form->pkDBGrid1);
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int clicks;
    } cases[] = {{Qt::AltModifier, 1}, {Qt::NoModifier, 2}};  // the read-only grid takes no letters
    for (const Case& c : cases) {
        QTest::keyClick(grid, Qt::Key_I, c.modifiers);
        EXPECT_EQ(clicks, c.clicks) << "modifiers " << c.modifiers;
    }
    EXPECT_TRUE(boxes.Requests().empty()) << "a failed launch is no box in the way";
    // The failed launch is reported in the status line instead.
    EXPECT_EQ(form->StatusLine->Caption(), "Cannot start VELMORA-NO-SUCH-SAVER.SCR: the program was not found.");
    // Top + Height - 1 is the launcher's last pixel row, so the status line starts below the
    // launcher.
    EXPECT_GT(form->StatusLine->Top(), form->QmRunButton1->Top() + form->QmRunButton1->Height() - 1);
    // The navigator answers the accelerators of its buttons' captions.
    form->pkDBNavigator1Next->SetCaption("&Next");
    // Alt+N now presses Next, moving the cursor from First to Second.
    QTest::keyClick(grid, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(form->QmRunButton1->ExeFile(), "OTHER.SCR");
}

TEST_F(MainWindowTest, EnterAndDoubleClickOnARowLaunch) {
    MakeTable(dir.Path(), "TITLE,EXENAME\nFirst,VELMORA-NO-SUCH-SAVER.SCR\nSecond,OTHER.SCR\n");
    auto form = Open();
    ASSERT_TRUE(form && form->pkDBGrid1 && form->QmRunButton1);
    ShowWithGridFocused(*form);
    TpkDBGrid& grid = *form->pkDBGrid1;
    // Return on the focused grid presses the launcher and opens no in-place editor.
    QTest::keyClick(WidgetOf(grid), Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(grid.InplaceEditor() && grid.InplaceEditor()->Visible());
    // The second argument is the row: row 0 is the title row and row 2 is the second record. The
    // point clicked lies 5 and 3 pixels inside the cell's top-left corner.
    TRect second = grid.CellRect(1, 2);
    QTest::mouseDClick(WidgetOf(grid), Qt::LeftButton, {}, At(grid, second.Left + 5, second.Top + 3));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(form->QmRunButton1->ExeFile(), "OTHER.SCR") << "the row double-clicked is the one launched";
    TRect title = grid.CellRect(1, 0);
    QTest::mouseDClick(WidgetOf(grid), Qt::LeftButton, {}, At(grid, title.Left + 5, title.Top + 3));
    EXPECT_EQ(clicks, 2) << "the title row launches nothing";
}

TEST_F(MainWindowTest, QuickClicksStartTheSaverOnceWhileItStarts) {
    std::string count = dir.File("count.txt");
    std::string saver = dir.File("slow.sh");
    WriteFileBytes(saver, std::vector<uint8_t>{});
    {
        // Each start of the script appends one line to count.txt and then sleeps 3 seconds, so the
        // first copy is still starting while the later clicks arrive.
        std::string text = "#!/bin/sh\necho started >> '" + count + "'\nsleep 3\n";
        WriteFileBytes(saver, std::vector<uint8_t>(text.begin(), text.end()));
    }
    ASSERT_EQ(chmod(saver.c_str(), 0755), 0);
    // The full path is stored in EXENAME, so a longer temp path could not be stored whole; the
    // test stops instead of launching a cut name.
    ASSERT_LE(saver.size(), 55u) << "EXENAME holds 55 characters";
    MakeTable(dir.Path(), "TITLE,EXENAME\nSlow,\"" + saver + "\"\n");
    auto form = Open();
    ASSERT_TRUE(form && form->QmRunButton1);
    form->ShowForm();
    TQmRunButton& button = *form->QmRunButton1;
    // Five clicks come in quick succession; IgnoredClick being true afterwards shows that at least
    // one of them was dropped.
    for (int i = 0; i < 5; ++i) ::Click(button, 20, 12);
    EXPECT_TRUE(button.IgnoredClick());
    ASSERT_TRUE(WaitUntil([&] { return LineCount(count) >= 1; }));
    EXPECT_EQ(LineCount(count), 1) << "one copy per intent";
    // The status line reports the successful start with the full path.
    EXPECT_EQ(form->StatusLine->Caption(), "Started " + saver + ".");
}

TEST_F(MainWindowTest, ThumbDraggedToTheEndDisablesNext) {
    std::string rows = "TITLE,EXENAME\n";
    // The loop adds 60 rows, Saver 1 to Saver 60 with S1.SCR to S60.SCR, more than the grid shows
    // at once, so it gets a vertical scroll bar.
    for (int i = 1; i <= 60; ++i) rows += "Saver " + std::to_string(i) + ",S" + std::to_string(i) + ".SCR\n";
    MakeTable(dir.Path(), rows);
    auto form = Open();
    ASSERT_TRUE(form && form->pkDBGrid1 && form->pkDBNavigator1Next);
    form->ShowForm();
    // Processing messages after showing lets the grid lay out its rows and scroll bar before the
    // bar is looked up.
    Application->ProcessMessages();
    QScrollBar* bar = ScrollBarOf(*form->pkDBGrid1, Qt::Vertical);
    ASSERT_NE(bar, nullptr);
    // Dragging the thumb to the end makes the last record current: the target becomes S60.SCR,
    // Next turns off and Prior turns on.
    DragThumbToEnd(*bar);
    Application->ProcessMessages();
    EXPECT_EQ(form->QmRunButton1->ExeFile(), "S60.SCR");
    EXPECT_FALSE(form->pkDBNavigator1Next->Enabled());
    EXPECT_TRUE(form->pkDBNavigator1Prior->Enabled());
}

TEST_F(MainWindowTest, ResizingGrowsTheGridAndKeepsTheButtonsUnderIt) {
    MakeTable(dir.Path(), "TITLE,EXENAME\nFirst,FIRST.SCR\n");
    auto form = Open();
    ASSERT_TRUE(form && form->pkDBGrid1 && form->QmRunButton1 && form->pkDBNavigator1 && form->StatusLine);
    EXPECT_EQ(form->BoundsRect(), Bounds(321, 156, 408, 450)) << "the design's size is the default";
    EXPECT_TRUE(form->HasIcon());
    const TSize minimum = form->MinimumSize();
    struct Case {
        int width, height;
    } cases[] = {{600, 700}, {minimum.cx, minimum.cy}, {408, 450}};
    for (const Case& c : cases) {
        form->SetBounds(form->Left(), form->Top(), c.width, c.height);
        const int dw = c.width - 408, dh = c.height - 450;
        // The grid takes the whole change in width and height, and its corner stays at 16, 16.
        EXPECT_EQ(form->pkDBGrid1->BoundsRect(), Bounds(16, 16, 369 + dw, 369 + dh)) << c.width << "x" << c.height;
        // The navigator and the launcher keep their size and left edge and move down by dh, so
        // they stay under the grid.
        EXPECT_EQ(form->pkDBNavigator1->BoundsRect(), Bounds(16, 392 + dh, 50, 25));
        EXPECT_EQ(form->QmRunButton1->BoundsRect(), Bounds(88, 392 + dh, 145, 25));
        // Every control whole inside the window.
        for (TControl* control : {static_cast<TControl*>(form->pkDBGrid1), static_cast<TControl*>(form->QmRunButton1),
                                  static_cast<TControl*>(form->StatusLine)}) {
            // Each control's right and bottom edges stay within the window's width and height.
            EXPECT_LE(control->Left() + control->Width(), c.width);
            EXPECT_LE(control->Top() + control->Height(), c.height);
        }
    }
}

TEST_F(MainWindowTest, ScannedFolderOfSaversListsReadableTitlesThatLaunch) {
    const std::string programs = dir.File("hacks"), config = dir.File("config"), out = dir.File("table");
    std::filesystem::create_directories(programs);
    std::filesystem::create_directories(config);
    auto write = [](const std::string& path, const std::string& text, mode_t mode) {
        WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    };
    // Two executable scripts and a README without the execute bit; the expected rows below hold
    // only the two scripts.
    write(programs + "/fuzzy-clock", "#!/bin/sh\n", 0755);
    write(programs + "/glmatrix", "#!/bin/sh\n", 0755);
    write(programs + "/README", "not a program\n", 0644);
    // Only glmatrix has a config entry, and its _label supplies the title.
    write(config + "/glmatrix.xml",
          "<?xml version=\"1.0\"?>\n<screensaver name=\"glmatrix\" _label=\"GL Matrix\">\n"
          "<_description>Falling code.</_description>\n</screensaver>\n", 0644);
    int status = -1;
    // SCAN_SCRIPT and ORDANE_PATH are string literals, so the preprocessor joins them with the
    // quotes around them.
    std::string output = RunCommand("python3 '" SCAN_SCRIPT "' '" + programs + "' '" + out + "' --config '" + config +
                                        "' --ordane '" ORDANE_PATH "' 2>&1",
                                    &status);
    ASSERT_EQ(status, 0) << output;
    auto form = Open(out);
    ASSERT_TRUE(form && form->Table1 && form->Table1->Active() && form->QmRunButton1);
    std::vector<std::pair<std::string, std::string>> rows;
    // Walks every row from First until Eof and pairs each title with the launcher's target for
    // that row.
    for (form->Table1->First(); !form->Table1->Eof(); form->Table1->Next())
        rows.emplace_back(form->Table1TITLE->AsString(), form->QmRunButton1->ExeFile());
    // fuzzy-clock has no config, and its title "Fuzzy Clock" is built from the file name; glmatrix
    // takes "GL Matrix" from its label. Each target is the full path, and the rows come in this
    // order.
    std::vector<std::pair<std::string, std::string>> expected{{"Fuzzy Clock", programs + "/fuzzy-clock"},
                                                              {"GL Matrix", programs + "/glmatrix"}};
    EXPECT_EQ(rows, expected);
}

}  // namespace
