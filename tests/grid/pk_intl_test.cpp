// The localised texts: the defaults as the library ships them, connecting an instance into the global one, the
// picture-mask error routine and the dialog buttons.
#include "grid/pk_intl.h"

#include <gtest/gtest.h>

#include "framework/window/dialogs.h"
#include "framework/window/forms.h"
#include "grid/pk_dialog_button.h"

using namespace velmora;

namespace {

// Restores the global instance's values after a test that connects into it.
class GlobalTexts : public ::testing::Test {
protected:
    // Every test here dereferences pkIntl() directly, so a missing global instance stops the test
    // at setup instead of crashing later.
    void SetUp() override { ASSERT_NE(pkIntl(), nullptr); }
    // Resets the global by connecting a freshly built instance into it, which copies its texts and
    // settings as the tests below show; IniFileName and the check-box style are then also set back
    // directly.
    void TearDown() override {
        TpkIntl defaults(nullptr);
        defaults.Connect();
        pkIntl()->IniFileName.clear();
        pkIntl()->SetCheckBoxInGridStyle(cbStyleAuto);
    }
};

// Pins a sample of the shipped wording: the two MatchAnyLabel texts differ only in where the
// accelerator '&' sits, as do BtnClearMin and BtnClearMax, and some captions ship empty.
TEST_F(GlobalTexts, DefaultsKeepTheirExactWording) {
    TpkIntl& g = *pkIntl();
    EXPECT_EQ(g.Navigator.ConfirmDeleteMessage, "Delete record?");
    EXPECT_EQ(g.Navigator.Hints.PriorHint, "Move to prior record");
    EXPECT_EQ(g.Navigator.Hints.NextPageHint, "Move forward %d records");
    EXPECT_EQ(g.UserMessages.MemoChangesWarning, "Changes have been made!  Are you sure you wish to cancel?");
    EXPECT_EQ(g.UserMessages.RecordViewExitWarning, "Changes have been made!  Do you wish to save your changes?");
    EXPECT_EQ(g.UserMessages.pkDBGridDiscardChanges, "Discard changes to this record?");
    EXPECT_EQ(g.LocateDialog.MatchAnyLabel, "Partial Match &Anywhere");
    EXPECT_EQ(g.FilterDialog.MatchAnyLabel, "Partial Match Any&where");
    EXPECT_EQ(g.FilterDialog.BtnClearMin, "&Clear");
    EXPECT_EQ(g.FilterDialog.BtnClearMax, "Cl&ear");
    EXPECT_EQ(g.FilterDialog.SummaryCaption, "");
    EXPECT_EQ(g.RichEdit.ParagraphDialog.SpacingSingle, "");
    EXPECT_EQ(g.RichEdit.CAPLockCaption, "CAP");
    EXPECT_EQ(g.BtnOKCaption, "&OK");
    EXPECT_TRUE(g.OKCancelBitmapped);
    EXPECT_EQ(g.FilterMemoSize, 65536);
    EXPECT_EQ(g.DefaultEpochYear, 1950);
    EXPECT_EQ(g.CheckBoxInGridStyle(), cbStyleAuto);
    EXPECT_TRUE(g.IniFileName.empty());
}

// Traced cases: "GRIDS" becomes "GRIDS.ini", ".ini" has an empty base and so clears the global
// name, an empty name also clears it, and "my.cfg" is not treated as already carrying an
// extension, so it becomes "my.cfg.ini".
TEST_F(GlobalTexts, ConnectAppendsIniToTheBaseNameAndClearsEmptyOrBareNames) {
    const struct { const char* given; const char* global; } cases[] = {
        {"GRIDS", "GRIDS.ini"}, {".ini", ""}, {"", ""}, {"my.cfg", "my.cfg.ini"}};
    for (const auto& c : cases) {
        // A stale global name is set before each case, so an empty expected result proves that
        // connecting cleared it rather than leaving it alone.
        pkIntl()->IniFileName = "previous.ini";
        TpkIntl local(nullptr);
        local.IniFileName = c.given;
        local.SetConnected(true);
        EXPECT_EQ(pkIntl()->IniFileName, c.global) << "IniFileName '" << c.given << "'";
    }
}

// Values set on a local instance reach the global after Connect, whether they sit in nested groups
// (hints, user messages), in top-level captions or in numeric settings.
TEST_F(GlobalTexts, ConnectCopiesTextsAndSettingsAndTheGlobalIgnoresItself) {
    TpkIntl local(nullptr);
    local.Navigator.Hints.NextHint = "Weiter";
    local.UserMessages.LocateNoMatches = "Nichts gefunden";
    local.BtnCancelCaption = "Abbrechen";
    local.DefaultEpochYear = 1980;
    local.Connect();
    EXPECT_EQ(pkIntl()->Navigator.Hints.NextHint, "Weiter");
    EXPECT_EQ(pkIntl()->UserMessages.LocateNoMatches, "Nichts gefunden");
    EXPECT_EQ(pkIntl()->BtnCancelCaption, "Abbrechen");
    EXPECT_EQ(pkIntl()->DefaultEpochYear, 1980);
    pkIntl()->IniFileName = "kept.ini";
    pkIntl()->Connect();  // to itself: nothing, not even the ".ini" rule
    EXPECT_EQ(pkIntl()->IniFileName, "kept.ini");
}

// A style set on an unconnected instance stays local; connecting pushes the current style to the
// global, and later changes on the connected instance follow at once.
TEST_F(GlobalTexts, CheckBoxStyleReachesTheGlobalOnlyFromAConnectedInstance) {
    TpkIntl local(nullptr);
    local.SetCheckBoxInGridStyle(cbStyleXmark);
    EXPECT_EQ(pkIntl()->CheckBoxInGridStyle(), cbStyleAuto);
    local.SetConnected(true);
    EXPECT_EQ(pkIntl()->CheckBoxInGridStyle(), cbStyleXmark);
    local.SetCheckBoxInGridStyle(cbStyleCheckmark);
    EXPECT_EQ(pkIntl()->CheckBoxInGridStyle(), cbStyleCheckmark);
}

// Three cases: with no handler there is one beep and EInvalidOperation carrying the framework
// text; a handler that rewrites msg changes the raised text; a handler that clears doDefault
// suppresses both the beep and the exception.
TEST(ValidationError, BeepsAndRaisesTheFrameworkTextUnlessTheHandlerDeclines) {
    TpkIntl intl(nullptr);
    TComponent sender(nullptr);
    {
        // A new recorder in each block keeps one case's beeps out of the next case's count.
        TMessageBoxRecorder boxes;
        try {
            intl.ValidationErrorUsingMask(sender, nullptr);
            ADD_FAILURE() << "no error raised";
        } catch (const EInvalidOperation& e) {
            EXPECT_STREQ(e.what(), "Invalid input value.  Use escape key to abandon changes");
        }
        EXPECT_EQ(boxes.Beeps().size(), 1u);
    }
    {
        TMessageBoxRecorder boxes;
        // The handler gets the message by reference, and whatever it leaves there becomes the
        // exception text.
        intl.OnValidationErrorUsingMask = [](TComponent&, TField*, std::string& msg, bool&) { msg = "Digits only"; };
        try {
            intl.ValidationErrorUsingMask(sender, nullptr);
            ADD_FAILURE() << "no error raised";
        } catch (const EInvalidOperation& e) {
            EXPECT_STREQ(e.what(), "Digits only");
        }
    }
    {
        TMessageBoxRecorder boxes;
        intl.OnValidationErrorUsingMask = [](TComponent&, TField*, std::string&, bool& doDefault) { doDefault = false; };
        EXPECT_NO_THROW(intl.ValidationErrorUsingMask(sender, nullptr));
        EXPECT_TRUE(boxes.Beeps().empty());
    }
}

// Each kind yields a hidden TpkDialogButton parented to the form, with the instance's caption and
// the matching modal result; Kind and Margin are checked only on the OK button.
TEST(DialogButtons, OkCancelAndHelpAreMadeHiddenWithTheirCaptionsAndResults) {
    TpkIntl intl(nullptr);
    TForm form(Application);
    auto* ok = dynamic_cast<TpkDialogButton*>(intl.CreateDlgButton(form, dbkOK));
    auto* cancel = dynamic_cast<TpkDialogButton*>(intl.CreateDlgButton(form, dbkCancel));
    auto* help = dynamic_cast<TpkDialogButton*>(intl.CreateDlgButton(form, dbkHelp));
    ASSERT_TRUE(ok && cancel && help);
    EXPECT_FALSE(ok->Visible());
    EXPECT_EQ(ok->Caption(), "&OK");
    EXPECT_EQ(ok->ModalResult(), mrOk);
    EXPECT_EQ(ok->Kind(), bkOK);
    EXPECT_EQ(ok->Margin(), 2);
    EXPECT_EQ(cancel->Caption(), "Cancel");
    EXPECT_EQ(cancel->ModalResult(), mrCancel);
    EXPECT_TRUE(cancel->IsCancel());
    EXPECT_EQ(help->Caption(), "Help");
    EXPECT_EQ(ok->Parent(), &form);
    // Clicking the cancel button passes its modal result on to the form.
    cancel->Click();
    EXPECT_EQ(form.ModalResult(), mrCancel);

    // With OKCancelBitmapped turned off, the OK button is built with the custom kind instead of
    // bkOK.
    intl.OKCancelBitmapped = false;
    auto* plain = dynamic_cast<TpkDialogButton*>(intl.CreateDlgButton(form, dbkOK));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Kind(), bkCustom);
}

}  // namespace
