/*
 * Registers, with the form-description reader's singleton class registry, the navigator's
 * component classes and the localised-texts class. Each stored property name is paired with the
 * setter that applies its read value. Dotted names such as Navigator.Hints.FirstHint reach nested
 * members through lambdas, and enum and set properties map their stored names to values. Within
 * this file, each base class is registered before the classes that name it as parent.
 */
#include "grid/pk_nav_register.h"

#include "framework/window/form_reader.h"
#include "framework/window/image_list.h"
#include "grid/pk_db_navigator.h"
#include "grid/pk_intl.h"

namespace velmora {

namespace {
// Walks every style from nbsFirst to nbsCustom by integer step, so the enum values must be
// contiguous; each stored name is "nbs" followed by pkNavStyleName's text for that style.
std::vector<std::pair<std::string, TpkNavButtonStyle>> StyleNames() {
    std::vector<std::pair<std::string, TpkNavButtonStyle>> out;
    for (int s = nbsFirst; s <= nbsCustom; ++s)
        out.emplace_back("nbs" + pkNavStyleName(static_cast<TpkNavButtonStyle>(s)), static_cast<TpkNavButtonStyle>(s));
    return out;
}

// TpkIntl is creatable from a description. Connected and CheckBoxInGridStyle go through the
// object's setters, and the other properties are assigned straight into its public members.
void RegisterIntl(TFormClasses& r) {
    r.RegisterCreatable<TpkIntl>("TpkIntl", "TComponent");
    r.RegisterString<TpkIntl>("TpkIntl", "IniFileName", [](TpkIntl& i, const std::string& v) { i.IniFileName = v; });
    r.RegisterBool<TpkIntl>("TpkIntl", "Connected", &TpkIntl::SetConnected);
    r.RegisterBool<TpkIntl>("TpkIntl", "OKCancelBitmapped", [](TpkIntl& i, bool v) { i.OKCancelBitmapped = v; });
    r.RegisterString<TpkIntl>("TpkIntl", "BtnOKCaption", [](TpkIntl& i, const std::string& v) { i.BtnOKCaption = v; });
    r.RegisterString<TpkIntl>("TpkIntl", "BtnCancelCaption",
                              [](TpkIntl& i, const std::string& v) { i.BtnCancelCaption = v; });
    r.RegisterInteger<TpkIntl>("TpkIntl", "FilterMemoSize", [](TpkIntl& i, int v) { i.FilterMemoSize = v; });
    r.RegisterInteger<TpkIntl>("TpkIntl", "DefaultEpochYear", [](TpkIntl& i, int v) { i.DefaultEpochYear = v; });
    r.RegisterBool<TpkIntl>("TpkIntl", "UseLocateMethodForSearch",
                            [](TpkIntl& i, bool v) { i.UseLocateMethodForSearch = v; });
    r.RegisterEnum<TpkIntl, TpkCheckBoxInGridStyle>(
        "TpkIntl", "CheckBoxInGridStyle",
        {{"cbStyleAuto", cbStyleAuto}, {"cbStyleCheckmark", cbStyleCheckmark}, {"cbStyleXmark", cbStyleXmark}},
        &TpkIntl::SetCheckBoxInGridStyle);
    r.RegisterString<TpkIntl>("TpkIntl", "Navigator.ConfirmDeleteMessage",
                              [](TpkIntl& i, const std::string& v) { i.Navigator.ConfirmDeleteMessage = v; });
    using H = TpkDBNavigatorIntlHints;
    // Pairs each stored hint name with a pointer to the matching member of
    // TpkDBNavigatorIntlHints, so one loop registers all eighteen hint properties.
    const std::pair<const char*, std::string H::*> hints[] = {
        {"FirstHint", &H::FirstHint}, {"PriorHint", &H::PriorHint}, {"NextHint", &H::NextHint},
        {"LastHint", &H::LastHint}, {"InsertHint", &H::InsertHint}, {"DeleteHint", &H::DeleteHint},
        {"EditHint", &H::EditHint}, {"PostHint", &H::PostHint}, {"CancelHint", &H::CancelHint},
        {"RefreshHint", &H::RefreshHint}, {"PriorPageHint", &H::PriorPageHint}, {"NextPageHint", &H::NextPageHint},
        {"SaveBookmarkHint", &H::SaveBookmarkHint}, {"RestoreBookmarkHint", &H::RestoreBookmarkHint},
        {"RecordViewDialogHint", &H::RecordViewDialogHint}, {"FilterDialogHint", &H::FilterDialogHint},
        {"LocateDialogHint", &H::LocateDialogHint}, {"SearchDialogHint", &H::SearchDialogHint}};
    for (const auto& [name, member] : hints) {
        // The member pointer is copied because a structured binding can't be captured by a lambda
        // before C++20. The lambda then writes Navigator.Hints.*m on whichever TpkIntl is being
        // read.
        auto m = member;
        r.RegisterString<TpkIntl>("TpkIntl", std::string("Navigator.Hints.") + name,
                                  [m](TpkIntl& i, const std::string& v) { i.Navigator.Hints.*m = v; });
    }
}
}  // namespace

void RegisterNavigatorClasses() {
    TFormClasses& r = TFormClasses::Instance();
    // A second call finds TpkDBNavigator already registered and does nothing, so no name is
    // registered twice.
    if (r.IsRegistered("TpkDBNavigator")) return;
    RegisterIntl(r);

    // Registered before TpkNavButton, which names TpkSpeedButton as its parent.
    r.RegisterCreatable<TpkSpeedButton>("TpkSpeedButton", "TSpeedButton");
    r.RegisterInteger<TpkSpeedButton>("TpkSpeedButton", "ImageIndex",
                                      [](TpkSpeedButton& b, int v) { b.SetImageIndex(v); });
    r.RegisterBool<TpkSpeedButton>("TpkSpeedButton", "ShowText", &TpkSpeedButton::SetShowText);
    r.RegisterColor<TpkSpeedButton>("TpkSpeedButton", "DisabledTextColors.ShadeColor",
                                    [](TpkSpeedButton& b, TColor c) { b.DisabledTextColors().ShadeColor = c; });
    r.RegisterColor<TpkSpeedButton>("TpkSpeedButton", "DisabledTextColors.HighlightColor",
                                    [](TpkSpeedButton& b, TColor c) { b.DisabledTextColors().HighlightColor = c; });

    r.RegisterCreatable<TpkNavButton>("TpkNavButton", "TpkSpeedButton");
    // Style's stored names come from StyleNames(), so every style in the enum range gets a name.
    r.RegisterEnum<TpkNavButton, TpkNavButtonStyle>("TpkNavButton", "Style", StyleNames(), &TpkNavButton::SetStyle);
    r.RegisterInteger<TpkNavButton>("TpkNavButton", "Index", &TpkNavButton::SetIndex);
    r.RegisterBool<TpkNavButton>("TpkNavButton", "LineBreak", &TpkNavButton::SetLineBreak);
    r.RegisterBool<TpkNavButton>("TpkNavButton", "Enabled", [](TpkNavButton& b, bool v) { b.SetEnabled(v); });
    r.RegisterReference<TpkNavButton, TpkCustomDialog>("TpkNavButton", "Dialog", &TpkNavButton::SetDialog);
    // Events are registered as pointers to the button's event members, with their call signatures
    // given as template arguments.
    r.RegisterEvent<TpkNavButton, void(TComponent&)>("TpkNavButton", "OnRowChanged", &TpkNavButton::OnRowChanged);
    r.RegisterEvent<TpkNavButton, void(TpkCustomDialog&)>("TpkNavButton", "OnAfterCreateDialog",
                                                          &TpkNavButton::OnAfterCreateDialog);
    r.RegisterEvent<TpkNavButton, void(TpkDBNavigator&, TpkNavButton&, TpkUpdateCause)>(
        "TpkNavButton", "OnUpdateState", &TpkNavButton::OnUpdateState);

    // Registered with RegisterClass and no factory, unlike the creatable classes here;
    // TpkDBNavigator names it as parent just below.
    r.RegisterClass<TpkCustomTransparentPanel>("TpkCustomTransparentPanel", "TCustomPanel");
    r.RegisterBool<TpkCustomTransparentPanel>("TpkCustomTransparentPanel", "Transparent",
                                              &TpkCustomTransparentPanel::SetTransparent);
    r.RegisterCreatable<TpkDBNavigator>("TpkDBNavigator", "TpkCustomTransparentPanel");
    r.RegisterEnum<TpkDBNavigator, TpkNavAutoSizeStyle>(
        "TpkDBNavigator", "AutosizeStyle",
        {{"asSizeNavigator", asSizeNavigator}, {"asSizeNavButtons", asSizeNavButtons}, {"asNone", asNone}},
        &TpkDBNavigator::SetAutosizeStyle);
    // The reference points at a wrapper component holding a TDataSource. Both the wrapper and the
    // data source it holds are passed on, and a cleared reference passes two nulls.
    r.RegisterReference<TpkDBNavigator, TObjectComponent<TDataSource>>(
        "TpkDBNavigator", "DataSource", [](TpkDBNavigator& n, TObjectComponent<TDataSource>* s) {
            n.SetDataSourceComponent(s, s ? &s->Object() : nullptr);
        });
    r.RegisterBool<TpkDBNavigator>("TpkDBNavigator", "Flat", &TpkDBNavigator::SetFlat);
    r.RegisterReference<TpkDBNavigator, TImageList>("TpkDBNavigator", "ImageList", &TpkDBNavigator::SetImageList);
    r.RegisterEnum<TpkDBNavigator, TpkNavLayout>("TpkDBNavigator", "Layout",
                                                 {{"nlHorizontal", nlHorizontal}, {"nlVertical", nlVertical}},
                                                 &TpkDBNavigator::SetLayout);
    r.RegisterInteger<TpkDBNavigator>("TpkDBNavigator", "MoveBy", &TpkDBNavigator::SetMoveBy);
    // Options is a set property whose only stored member name is noConfirmDelete.
    r.RegisterSet<TpkDBNavigator, TpkNavOption>("TpkDBNavigator", "Options", {{"noConfirmDelete", noConfirmDelete}},
                                                &TpkDBNavigator::SetOptions);
    r.RegisterBool<TpkDBNavigator>("TpkDBNavigator", "ShowHint", &TpkDBNavigator::SetShowHint);
    r.RegisterBool<TpkDBNavigator>("TpkDBNavigator", "Enabled", [](TpkDBNavigator& n, bool v) { n.SetEnabled(v); });
    // RepeatInterval's fields are written through the reference the navigator returns.
    r.RegisterInteger<TpkDBNavigator>("TpkDBNavigator", "RepeatInterval.InitialDelay",
                                      [](TpkDBNavigator& n, int v) { n.RepeatInterval().InitialDelay = v; });
    r.RegisterInteger<TpkDBNavigator>("TpkDBNavigator", "RepeatInterval.Interval",
                                      [](TpkDBNavigator& n, int v) { n.RepeatInterval().Interval = v; });
    r.RegisterBool<TpkDBNavigator>("TpkDBNavigator", "TransparentClearsBackground",
                                   &TpkDBNavigator::SetTransparentClearsBackground);

    // The four dialog classes share the registered type TpkCustomDialog. Each factory captures its
    // own copy of the class name and passes it to CreatePkDialog.
    for (const char* cls : {"TpkFilterDialog", "TpkRecordViewDialog", "TpkLocateDialog", "TpkSearchDialog"}) {
        std::string name = cls;
        r.RegisterClass<TpkCustomDialog>(name, "TComponent",
                                         [name](TComponent* owner) -> TComponent* { return CreatePkDialog(name, owner); });
    }
    // Only TpkFilterDialog gets a DataSource property here; the wrapper's TDataSource is passed
    // on, or nullptr when the reference is empty.
    r.RegisterReference<TpkCustomDialog, TObjectComponent<TDataSource>>(
        "TpkFilterDialog", "DataSource",
        [](TpkCustomDialog& d, TObjectComponent<TDataSource>* s) { d.SetDataSource(s ? &s->Object() : nullptr); });
}

}  // namespace velmora
