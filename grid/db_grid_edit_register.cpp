// The published properties of the grid's cell editing in the form reader's registry.
#include "framework/window/form_reader.h"
#include "grid/db_grid.h"

namespace velmora {

// Adds TpkDBGrid's editing-related set properties to the registry. RegisterDataGridClasses calls
// it last, after its IsRegistered guard, so on that path it runs once per registry.
void RegisterGridEditProperties() {
    TFormClasses& r = TFormClasses::Instance();
    const char* g = "TpkDBGrid";
    // The pairs map each identifier a stored form may name to its enum member. The reader passes
    // the assembled set to the lambda, which hands it to SetEditControlOptions.
    r.RegisterSet<TpkDBGrid, TpkEditControlOption>(
        g, "EditControlOptions",
        {{"ecoCheckboxSingleClick", ecoCheckboxSingleClick}, {"ecoSearchOwnerForm", ecoSearchOwnerForm},
         {"ecoDisableCustomControls", ecoDisableCustomControls}, {"ecoDisableDateTimePicker", ecoDisableDateTimePicker}},
        [](TpkDBGrid& x, TpkEditControlOptions v) { x.SetEditControlOptions(v); });
    r.RegisterSet<TpkDBGrid, TpkMemoAttribute>(
        g, "MemoAttributes",
        {{"mSizeable", mSizeable}, {"mWordWrap", mWordWrap}, {"mGridShow", mGridShow}, {"mViewOnly", mViewOnly},
         {"mDisableDialog", mDisableDialog}},
        [](TpkDBGrid& x, TpkMemoAttributes v) { x.SetMemoAttributes(v); });
    // Only the two listed names are mapped for MultiSelectOptions.
    r.RegisterSet<TpkDBGrid, TpkMultiSelectOption>(
        g, "MultiSelectOptions", {{"msoAutoUnselect", msoAutoUnselect}, {"msoShiftSelect", msoShiftSelect}},
        [](TpkDBGrid& x, TpkMultiSelectOptions v) { x.SetMultiSelectOptions(v); });
}

}  // namespace velmora
