/*
 * Supplies the shared dialog behaviour and a factory. A dialog reads its data set from its data
 * source when one is set. Execute returns false without a data set and otherwise runs OnExecute.
 */
#include "grid/pk_dialogs.h"

#include "framework/data/data_link.h"
#include "framework/data/data_set.h"
#include "framework/data/data_source.h"
#include "framework/data/db_error.h"
#include "framework/data/field.h"

namespace velmora {

TDataSet* TpkCustomDialog::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

bool TpkCustomDialog::Execute() {
    // DataSet is virtual, so a search dialog is checked against its SearchTable instead of a data
    // source.
    if (!DataSet()) return false;
    if (OnExecute) OnExecute(*this);
    return true;
}

TpkCustomDialog* CreatePkDialog(const std::string& className, TComponent* owner) {
    if (className == "TpkFilterDialog") return new TpkFilterDialog(owner);
    if (className == "TpkRecordViewDialog") return new TpkRecordViewDialog(owner);
    if (className == "TpkLocateDialog") return new TpkLocateDialog(owner);
    if (className == "TpkSearchDialog") return new TpkSearchDialog(owner);
    // Any other name yields nullptr, which callers must check.
    return nullptr;
}

}  // namespace velmora
