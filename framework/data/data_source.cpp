/*
 * Keeps a data source's list of data links and its copy of the data set's state in step. The data
 * set reports through DataEvent, which either re-reads the state with UpdateState or passes the
 * event to each listed link before raising OnDataChange or OnUpdateData. Links join and leave
 * through AddDataLink and RemoveDataLink, which set the link's back pointer and ask the data set
 * to recount its buffers.
 */
#include "framework/data/data_source.h"

#include <algorithm>
#include <set>

#include "framework/data/data_link.h"

namespace velmora {

TDataSource::~TDataSource() {
    // Loops over a copy so links that leave the list during their UpdateState do not break the
    // loop.
    for (TDataLink* link : std::vector<TDataLink*>(dataLinks_)) {
        link->dataSource_ = nullptr;
        link->UpdateState();
    }
    dataLinks_.clear();
    if (dataSet_) dataSet_->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    // The cycle check runs before anything changes, so a refused data set leaves the old
    // connection in place.
    if (dataSet && IsLinkedTo(dataSet)) DatabaseError(dbmsg::CircularDataLink);
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddDataSource(this);
    UpdateState();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    if (!dataSet) return false;
    // A detail link on this source belonging to dataSet, or dataSet's chain of masters reaching this source,
    // would make dataSet its own master once this source shows it.
    for (TDataLink* link : dataLinks_)
        if (link->GetDetailDataSet() == dataSet) return true;
    std::set<const TDataSet*> seen;
    // The seen set ends the walk when a master chain loops among other data sets without reaching
    // this source.
    for (const TDataSet* d = dataSet; d && seen.insert(d).second;) {
        const TDataSource* master = d->GetDataSource();
        if (!master) return false;
        if (master == this) return true;
        d = master->DataSet();
    }
    return false;
}

void TDataSource::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    UpdateState();
}

void TDataSource::Edit() {
    if (autoEdit_ && state_ == dsBrowse && dataSet_) dataSet_->Edit();
}

void TDataSource::UpdateState() {
    // Without a data set or while disabled, links are shown dsInactive whatever the data set's own
    // state is.
    TDataSetState state = enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
    if (state == state_) return;
    TDataSetState prior = state_;
    state_ = state;
    for (TDataLink* link : std::vector<TDataLink*>(dataLinks_))
        if (std::find(dataLinks_.begin(), dataLinks_.end(), link) != dataLinks_.end()) link->UpdateState();
    if (OnStateChange) OnStateChange(*this);
    // Any change out of dsInactive (connecting, enabling, opening) also raises OnDataChange with
    // no field, so handlers refresh once.
    if (prior == dsInactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, const TDataEventInfo& info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    // An inactive source drops every event except deUpdateState.
    if (state_ == dsInactive) return;
    for (TDataLink* link : std::vector<TDataLink*>(dataLinks_))
        if (std::find(dataLinks_.begin(), dataLinks_.end(), link) != dataLinks_.end()) link->DataEvent(event, info);
    switch (event) {
        case deFieldChange:
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
            if (OnDataChange) OnDataChange(*this, event == deFieldChange ? info.field : nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData) OnUpdateData(*this);
            break;
        default: break;
    }
}

void TDataSource::AddDataLink(TDataLink* link) {
    dataLinks_.push_back(link);
    link->dataSource_ = this;
    // The link is added before the recount so the count includes it.
    if (dataSet_) dataSet_->UpdateBufferCount();
    link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link, bool notify) {
    dataLinks_.erase(std::remove(dataLinks_.begin(), dataLinks_.end(), link), dataLinks_.end());
    link->dataSource_ = nullptr;
    if (notify) link->UpdateState();
    // With notify false the link only loses its back pointer and does not update its own state.
    if (dataSet_) dataSet_->UpdateBufferCount();
}

}  // namespace velmora
