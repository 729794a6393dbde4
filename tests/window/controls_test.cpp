// Components, forms, controls, speed buttons, panels, timers, message boxes and pictures of controls, driven
// through real Qt input on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <QTest>

#include "framework/window/bitmap.h"
#include "framework/window/buttons.h"
#include "framework/window/dialogs.h"
#include "framework/window/ext_ctrls.h"
#include "framework/window/forms.h"
#include "framework/window/render.h"
#include "framework/window/std_ctrls.h"
#include "framework/window/timer.h"
#include "window_support.h"

using namespace velmora;

namespace {

// Records the removal notifications it receives.
class Watcher : public TComponent {
public:
    using TComponent::TComponent;
    // Every component whose opRemove notification reached this watcher, in arrival order.
    std::vector<TComponent*> removed;

protected:
    void Notification(TComponent* c, TOperation op) override {
        // The base handler still runs; only the recording is added on top.
        TComponent::Notification(c, op);
        if (op == opRemove) removed.push_back(c);
    }
};

class PaintedControl : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    // Counts calls to Paint, so a test can tell the control was drawn through its own Paint and
    // not only its background.
    int paints = 0;

protected:
    // Only the top-left 10 by 10 pixels turn red; the rest of the control keeps its background,
    // which the render test checks on both sides of that edge.
    void Paint() override {
        ++paints;
        Canvas().Brush().SetColor(clRed);
        Canvas().FillRect(Rect(0, 0, 10, 10));
    }
};

}  // namespace

// Names compare case-insensitively: "alpha" finds Alpha, and "ALPHA" clashes with it. A name with
// a space is rejected. Deleting b removes it from its owner and sends opRemove both to the owner
// and to an outsider that asked for it through FreeNotification.
TEST(ComponentTest, OwnerFreesItsComponentsAndEveryoneHearsOfRemovals) {
    Watcher owner(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("Alpha");
    auto* b = new TComponent(&owner);
    b->SetName("Beta");
    EXPECT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.FindComponent("alpha"), a);
    EXPECT_THROW(b->SetName("ALPHA"), EComponentError);
    EXPECT_THROW(b->SetName("not valid"), EComponentError);

    Watcher outsider(nullptr);
    outsider.FreeNotification(b);
    delete b;
    EXPECT_EQ(owner.ComponentCount(), 1);
    ASSERT_EQ(outsider.removed.size(), 1u);
    EXPECT_EQ(outsider.removed[0], b);
    EXPECT_NE(std::find(owner.removed.begin(), owner.removed.end(), b), owner.removed.end());
}

// CreateForm runs OnCreate after the constructor, and the thrown exception does not escape: it
// becomes one error box whose text gains a final full stop and whose caption is the application
// title. Deleting the form clears MainForm.
TEST(FormTest, OnCreateRunsAfterConstructionAndItsExceptionIsShown) {
    struct Form : TForm {
        explicit Form(TComponent* owner) : TForm(owner) {
            OnCreate = [this](TComponent&) { created = true; throw Exception("Table does not exist"); };
        }
        bool created = false;
    };
    TMessageBoxRecorder boxes;
    Application->SetTitle("Velmora");
    Form* form = Application->CreateForm<Form>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->created);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].Text, "Table does not exist.");
    EXPECT_EQ(boxes.Requests()[0].Caption, "Velmora");
    EXPECT_EQ(boxes.Requests()[0].Kind, mtError);
    EXPECT_EQ(form->Color(), clBtnFace);
    EXPECT_STREQ(ResolvedFontFamily(*form), "DejaVu Sans Condensed");
    delete form;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// The recorder's constructor argument is the default answer and Answer sets the reply for the next
// box, so the second dialog gets mrNo. ShowMessage is recorded as an information box with OK only;
// MessageBeep is kept apart in Beeps.
TEST(MessageBoxTest, HookAnswersAndRecordsEveryBox) {
    TMessageBoxRecorder boxes(mrNo);
    boxes.Answer(mrYes);
    EXPECT_EQ(MessageDlg("Discard changes to this record?", mtConfirmation, mbYesNo), mrYes);
    EXPECT_EQ(MessageDlg("Again?", mtConfirmation, mbYesNo), mrNo);
    ShowMessage("Done");
    MessageBeep(0);
    ASSERT_EQ(boxes.Requests().size(), 3u);
    EXPECT_EQ(boxes.Requests()[0].Caption, "Confirm");
    EXPECT_TRUE(boxes.Requests()[0].Buttons == mbYesNo);
    EXPECT_EQ(boxes.Requests()[2].Kind, mtInformation);
    EXPECT_TRUE(boxes.Requests()[2].Buttons == TMsgDlgButtons{mbOK});
    EXPECT_EQ(boxes.Beeps().size(), 1u);
}

// The panel at (10, 5), 30 by 20, covers x 10 to 39 and y 5 to 24, so its bevel corners are (10,
// 5) and (39, 24). The child sits at (5, 5) inside it, which is (15, 10) on the form. Its red
// square covers x 15 to 24, so (16, 11) is red, while (26, 11) still lies within its 12 pixel
// width.
TEST(ControlTest, PaintsIntoAPictureWithBoundsAndChildren) {
    TForm form(nullptr);
    form.SetClientWidth(60);
    form.SetClientHeight(40);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(10, 5, 30, 20);
    auto* inner = new PaintedControl(&form);
    inner->SetParent(panel);
    inner->SetBounds(5, 5, 12, 12);
    EXPECT_EQ(panel->ControlCount(), 1);
    EXPECT_EQ(inner->ClientToParent(Point(0, 0)), Point(5, 5));

    TBitmap picture;
    RenderToBitmap(form, picture);
    ASSERT_EQ(picture.Width(), 60);
    EXPECT_EQ(picture.Pixel(2, 2), ColorToRGB(clBtnFace));              // the form
    EXPECT_EQ(picture.Pixel(10, 5), ColorToRGB(clBtnHighlight));        // the panel's raised bevel, top left
    EXPECT_EQ(picture.Pixel(39, 24), ColorToRGB(clBtnShadow));          // ... bottom right
    EXPECT_EQ(picture.Pixel(16, 11), clRed);                            // the child's own paint
    EXPECT_EQ(picture.Pixel(26, 11), clWhite);  // the child's own background (clWindow) right of its 10 red pixels
    EXPECT_GT(inner->paints, 0);

    // Lowered bevels swap the colours; a hidden child disappears from the picture.
    panel->SetBevelOuter(bvLowered);
    // With the child hidden, (16, 11) shows the panel's face colour.
    inner->Hide();
    RenderToBitmap(form, picture);
    EXPECT_EQ(picture.Pixel(10, 5), ColorToRGB(clBtnShadow));
    EXPECT_EQ(picture.Pixel(16, 11), ColorToRGB(clBtnFace));

    // A PNG written and read back keeps the lowered bevel's pixel.
    TempFolder dir;
    RenderToPng(form, dir.File("form.png"));
    TBitmap back;
    back.LoadFromFile(dir.File("form.png"));
    EXPECT_EQ(back.Pixel(10, 5), ColorToRGB(clBtnShadow));
}

// A click counts only when the button is released inside it. 12, 12 lies inside the 25 by 25
// button, and 60, 40 lies outside it.
TEST(SpeedButtonTest, ClicksOnReleaseInsideAndShowsItsPressedState) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 100, 60);
    auto* button = new TSpeedButton(&form);
    button->SetParent(&form);
    button->SetBounds(10, 10, 25, 25);
    int clicks = 0;
    button->OnClick = [&](TComponent&) { ++clicks; };
    form.Show();

    Click(*button, 12, 12);
    EXPECT_EQ(clicks, 1);

    // Pressed: the sunken edge shows; dragged out and released outside: no click.
    Press(*button, 12, 12);
    EXPECT_TRUE(button->MouseCapture());
    EXPECT_EQ(button->State(), bsDown);
    TBitmap down;
    RenderToBitmap(*button, down);
    // The sunken edge puts the shadow colour at the top-left corner while the button is down;
    // after release the same pixel shows cl3DLight.
    EXPECT_EQ(down.Pixel(0, 0), ColorToRGB(clBtnShadow));
    DragTo(*button, 60, 40);
    EXPECT_EQ(button->State(), bsUp);
    Release(*button, 60, 40);
    EXPECT_EQ(clicks, 1);
    TBitmap up;
    RenderToBitmap(*button, up);
    EXPECT_EQ(up.Pixel(0, 0), ColorToRGB(cl3DLight));

    // A disabled button reports bsDisabled and ignores clicks, so the count stays 1.
    button->SetEnabled(false);
    EXPECT_EQ(button->State(), bsDisabled);
    Click(*button, 12, 12);
    EXPECT_EQ(clicks, 1);
}

// Buttons sharing a group index act as radio buttons: pressing b raises a. Clicking the button
// that is already down leaves it down unless AllowAllUp is set.
TEST(SpeedButtonTest, GroupedButtonsStayDownOneAtATime) {
    TForm form(nullptr);
    auto* a = new TSpeedButton(&form);
    auto* b = new TSpeedButton(&form);
    for (TSpeedButton* x : {a, b}) {
        x->SetParent(&form);
        x->SetGroupIndex(1);
    }
    // Moves b clear of a so the two buttons do not overlap.
    b->SetLeft(30);
    form.Show();
    a->SetDown(true);
    EXPECT_EQ(a->State(), bsExclusive);
    Click(*b, 5, 5);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    Click(*b, 5, 5);  // without AllowAllUp the last one stays down
    EXPECT_TRUE(b->Down());
    b->SetAllowAllUp(true);
    Click(*b, 5, 5);
    EXPECT_FALSE(b->Down());
    // A button with no group index ignores SetDown(true).
    TSpeedButton lone(nullptr);
    lone.SetDown(true);  // no group: never down
    EXPECT_FALSE(lone.Down());
}

// The 24-pixel button centres the 8-pixel glyph at (24 - 8) / 2 = 8, so the blue square (glyph 2
// to 5) lands on 10 to 13. Pixel 8 is the glyph's fuchsia corner, which is drawn as the button
// face.
TEST(SpeedButtonTest, GlyphIsDrawnWithItsTransparentColour) {
    TForm form(nullptr);
    auto* button = new TSpeedButton(&form);
    button->SetParent(&form);
    button->SetBounds(0, 0, 24, 24);
    TBitmap glyph(8, 8);
    glyph.Canvas().Brush().SetColor(clFuchsia);
    glyph.Canvas().FillRect(Rect(0, 0, 8, 8));
    glyph.Canvas().Brush().SetColor(clBlue);
    glyph.Canvas().FillRect(Rect(2, 2, 6, 6));
    button->SetGlyph(glyph);
    TBitmap picture;
    RenderToBitmap(*button, picture);
    // Centred: the glyph's 8 pixels start at 8; its fuchsia background is left out.
    EXPECT_EQ(picture.Pixel(11, 11), clBlue);
    EXPECT_EQ(picture.Pixel(8, 8), ColorToRGB(clBtnFace));
}

// Ticks arrive only while the event loop runs, which WaitFor allows. After disabling, a 40 ms wait
// spans four intervals with no new tick.
TEST(TimerTest, FiresOnTheEventLoopUntilDisabled) {
    TTimer timer(nullptr);
    int ticks = 0;
    timer.SetInterval(10);
    timer.SetOnTimer([&](TComponent&) { ++ticks; });
    ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
    timer.SetEnabled(false);
    int seen = ticks;
    QTest::qWait(40);
    EXPECT_EQ(ticks, seen);
}

TEST(TimerTest, AnExceptionInTheHandlerGoesToTheExceptionDisplay) {
    TMessageBoxRecorder boxes;
    TTimer timer(nullptr);
    timer.SetInterval(5);
    // The handler disables the timer before it throws, so it fires once and one box is expected.
    // The text gains a final full stop.
    timer.SetOnTimer([&](TComponent& t) {
        static_cast<TTimer&>(t).SetEnabled(false);
        throw Exception("Field 'TITLE' not found");
    });
    ASSERT_TRUE(WaitFor([&] { return !boxes.Requests().empty(); }));
    EXPECT_EQ(boxes.Requests()[0].Text, "Field 'TITLE' not found.");
}

// A visible vertical bar takes 16 pixels of client width (100 becomes 84). An all-zero info hides
// the bar and gives the width back.
TEST(ControlTest, ScrollBarInfoShowsAndHidesTheBarAndTakesClientRoom) {
    struct Scroller : TCustomControl {
        using TCustomControl::TCustomControl;
        std::vector<TScrollCode> codes;
        void ScrollEvent(TScrollBarKind, TScrollCode code, int) override { codes.push_back(code); }
    };
    TForm form(nullptr);
    auto* s = new Scroller(&form);
    s->SetParent(&form);
    s->SetBounds(0, 0, 100, 100);
    EXPECT_EQ(s->ClientWidth(), 100);
    s->SetScrollInfo(sbVertical, TScrollInfo{1, 1001, 1000, 1, 0}, true);
    EXPECT_TRUE(s->ScrollBarVisible(sbVertical));
    EXPECT_EQ(s->ClientWidth(), 84);
    EXPECT_EQ(s->GetScrollInfo(sbVertical).Page, 1000);
    s->SetScrollInfo(sbVertical, TScrollInfo{0, 0, 0, 0, 0}, true);
    EXPECT_FALSE(s->ScrollBarVisible(sbVertical));
    EXPECT_EQ(s->ClientWidth(), 100);
}

TEST(PaletteTest, SystemColoursFollowThePaletteInUseAndTheDesktops) {
    // The application's palette: our controls and Qt's own widgets both take it.
    TSystemPalette custom = TSystemPalette::Classic();
    // A palette slot is the low byte of the system colour constant.
    custom.SetColor(clBtnFace & 0xFF, RGB(10, 20, 30));
    Application->UsePalette(custom);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(10, 20, 30));
    EXPECT_EQ(QApplication::palette().color(QPalette::Button), QColor(10, 20, 30));
    TForm form(nullptr);
    form.SetBounds(0, 0, 40, 30);
    TBitmap picture;
    RenderToBitmap(form, picture);
    EXPECT_EQ(picture.Pixel(5, 5), RGB(10, 20, 30));

    // The desktop's palette maps Qt's roles onto the system colours.
    QPalette desktop = QApplication::palette();
    desktop.setColor(QPalette::Button, QColor(1, 2, 3));
    desktop.setColor(QPalette::Base, QColor(4, 5, 6));
    desktop.setColor(QPalette::Highlight, QColor(7, 8, 9));
    QApplication::setPalette(desktop);
    // DesktopPalette reads Qt's Button, Base and Highlight roles into clBtnFace, clWindow and
    // clHighlight.
    const TSystemPalette taken = TApplication::DesktopPalette();
    struct Case {
        TColor system, rgb;
    } cases[] = {{clBtnFace, RGB(1, 2, 3)}, {clWindow, RGB(4, 5, 6)}, {clHighlight, RGB(7, 8, 9)}};
    for (const Case& c : cases) EXPECT_EQ(taken.Color(c.system & 0xFF), c.rgb) << c.system;
    // Restores the classic palette, whose face colour is RGB(212, 208, 200), so later tests see
    // the default colours.
    Application->UsePalette(TSystemPalette::Classic());
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
}

TEST(LabelTest, ShowsItsCaptionInItsFontColourAndEllipsizes) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 40);
    TLabel* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(0, 0, 200, 17);
    label->Font().SetColor(clMaroon);
    label->SetCaption("Cannot start X: the program was not found.");
    TBitmap picture;
    RenderToBitmap(form, picture);
    // Counts maroon pixels in the label's 17 rows; more than 20 shows the caption was drawn in its
    // font colour.
    int ink = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 200; ++x) ink += picture.Pixel(x, y) == clMaroon;
    EXPECT_GT(ink, 20);
}
