#include "engine/index/index_key.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "engine/index/index_file.h"
#include "engine/index/index_tag.h"

namespace velmora {

namespace {
constexpr int32_t kAnyRecord = -1;
constexpr int32_t kPastEquals = std::numeric_limits<int32_t>::max();
constexpr int kMaxDepth = 32;
}  // namespace

void DVobjIndexKeyData::CopyFrom(const DVobjIndexKeyData& other) {
    Target = other.Target;
    OrderRecord = other.OrderRecord;
    if (&other == this) return;
    if (other.IsEmpty()) {
        if (other.Kind() == vkText) SetText(std::string_view());
        else Clear();
        return;
    }
    switch (other.Kind()) {
    case vkText:
        SetText(other.Bytes());
        break;
    case vkNumber:
        SetNumber(other.AsNumber());
        break;
    case vkDate:
        SetDate(other.AsDate());
        break;
    case vkBoolean:
        SetBoolean(other.AsBoolean());
        break;
    default:
        SetBinary(other.Data(), other.Size());
        break;
    }
}

DVobjIndexKey::DVobjIndexKey(DVobjIndexTag* tag, DVobjIndexKey* parent) : tag_(tag), parent_(parent) {}

void DVobjIndexKey::Resize(int32_t n) {
    // Entries beyond n wait in spareEntries_ with their buffers, so a node reused for pages of differing
    // counts stops allocating once it has held its largest page.
    while (Count32() > n) spareEntries_.emplace_back(Extract(Count() - 1));
    while (Count32() < n) Add(TakeEntry());
}

DVobjIndexKeyData* DVobjIndexKey::TakeEntry() {
    if (spareEntries_.empty()) return new DVobjIndexKeyData();
    DVobjIndexKeyData* e = spareEntries_.back().release();
    spareEntries_.pop_back();
    return e;
}

DVobjIndexKey::~DVobjIndexKey() { child_.reset(); }

DVobjIndexKeyData* DVobjIndexKey::AddEntry() {
    auto* e = new DVobjIndexKeyData();
    Add(e);
    return e;
}

int DVobjIndexKey::Depth() const {
    int d = 0;
    for (const DVobjIndexKey* p = parent_; p; p = p->parent_) ++d;
    return d;
}

DVobjIndexKey* DVobjIndexKey::Deepest() {
    DVobjIndexKey* n = this;
    while (n->child_) n = n->child_.get();
    return n;
}

DVobjIndexKey* DVobjIndexKey::OpenChild(int32_t page) {
    tag_->CountLoad();
    if (child_ && child_->page_ == page && !child_->split_) return child_.get();
    DVobjIndexFile* file = tag_->Owner();
    // A hostile file must not make us descend forever: cap the depth and refuse a page already on the path.
    if (Depth() + 1 >= kMaxDepth)
        file->ReportError(idxerr::kTooDeep, idxsub::kDescend, file->FileName());
    for (const DVobjIndexKey* p = this; p; p = p->parent_)
        if (p->page_ == page) file->ReportError(idxerr::kBadPointer, idxsub::kDescend, file->FileName());
    if (child_) tag_->Recycle(std::move(child_));
    std::unique_ptr<DVobjIndexKey> fresh = tag_->NewNode(this);
    try {
        tag_->ReadNode(page, *fresh);
    } catch (...) {
        tag_->Recycle(std::move(fresh));
        throw;
    }
    child_ = std::move(fresh);
    return child_.get();
}

int DVobjIndexKey::Seek(int32_t record, const DVobjIndexKeyData& key, int partial) {
    if (record == 0) record = kAnyRecord;  // no record has number 0: a key without one matches any
    const bool ordered = tag_->Owner()->RecordOrdered();
    const int32_t n = Count32();
    // How key stands to entry i as the scan below judges it first.
    const auto order = [&](int32_t i) {
        const DVobjIndexKeyData* e = Entry(i);
        int r = tag_->CompareKeys(key, *e, partial);
        if (r == 0 && record == kPastEquals) r = 1;
        if (r == 0 && record != kAnyRecord && ordered) {
            if (e->OrderRecord < record) r = 1;
            else if (e->OrderRecord > record) r = -1;
        }
        return r;
    };
    // The scan skips every entry the key lies above. While the tag inserts a batch, it starts where a binary
    // search finds the first it does not; elsewhere it reads every entry, as a page of another writer's order
    // (or a damaged one) may hold an entry out of ours.
    int32_t from = 0;
    for (int32_t hi = tag_->InsertingBatch() ? n - 1 : 0; from < hi;) {
        const int32_t mid = from + (hi - from) / 2;
        if (order(mid) > 0) from = mid + 1;
        else hi = mid;
    }
    for (int32_t i = from; i < n; ++i) {
        position_ = i;
        const DVobjIndexKeyData* e = Entry(i);
        int r = order(i);
        if (r <= 0 || i == n - 1) {
            if (!IsLeaf()) {
                DVobjIndexKey* c = OpenChild(e->Target);
                c->position_ = -1;
                const int rr = c->Seek(record, key, partial);
                // Equal keys may span several children: a child that answers "past my end" sends the scan on
                // to the next entry, or a record among them would never be found.
                if (rr == 1 && i < n - 1) continue;
                return rr;
            }
            if (r == 0 && record != kAnyRecord) {
                if (ordered) {
                    if (e->Target < record) r = 1;
                    else if (e->Target > record) r = -1;
                } else if (e->Target != record) {
                    r = 1;
                }
            }
            if (r <= 0) return r;
        }
    }
    position_ = IsLeaf() ? n : n - 1;
    if (n == 0) position_ = 0;
    return 1;
}

bool DVobjIndexKey::First() {
    position_ = -1;
    return Next();
}

bool DVobjIndexKey::Last() {
    position_ = Count32();
    return Prior();
}

bool DVobjIndexKey::Next() {
    const int32_t n = Count32();
    if (IsLeaf()) {
        if (position_ + 1 < n) {
            ++position_;
            return true;
        }
        position_ = n;
        return false;
    }
    bool fresh = false;
    if (position_ < 0) {
        position_ = 0;
        fresh = true;
    }
    while (position_ < n) {
        DVobjIndexKey* c = OpenChild(Entry(position_)->Target);
        if (fresh) {
            c->position_ = -1;
            if (c->IsLeaf()) tag_->NoteLeaf(c->page_, 1);
        }
        if (c->Next()) return true;
        ++position_;
        fresh = true;
    }
    position_ = n - 1;
    return false;
}

bool DVobjIndexKey::Prior() {
    const int32_t n = Count32();
    if (IsLeaf()) {
        if (position_ > n) position_ = n;
        if (position_ > 0) {
            --position_;
            return true;
        }
        position_ = -1;
        return false;
    }
    bool fresh = false;
    if (position_ >= n) {
        position_ = n - 1;
        fresh = true;
    }
    while (position_ >= 0) {
        DVobjIndexKey* c = OpenChild(Entry(position_)->Target);
        if (fresh) {
            c->position_ = c->Count32();
            if (c->IsLeaf()) tag_->NoteLeaf(c->page_, -1);
        }
        if (c->Prior()) return true;
        --position_;
        fresh = true;
    }
    position_ = 0;
    return false;
}

DVobjIndexKeyData* DVobjIndexKey::CurrentEntry() {
    DVobjIndexKey* n = this;
    while (!n->IsLeaf()) {
        if (n->position_ < 0 || n->position_ >= n->Count32()) return nullptr;
        DVobjIndexKey* c = n->OpenChild(n->Entry(n->position_)->Target);
        if (c->position_ < 0) c->position_ = 0;
        n = c;
    }
    if (n->position_ < 0 || n->position_ >= n->Count32()) return nullptr;
    return n->Entry(n->position_);
}

bool DVobjIndexKey::ReadCurrent(DVobjIndexKeyData& key) {
    DVobjIndexKeyData* e = CurrentEntry();
    if (!e) return false;
    key.CopyFrom(*e);
    return true;
}

void DVobjIndexKey::ComputeEnds() {
    // First and last of the whole tag: every node on the path stands on its first (last) entry.
    bool first = true, last = true;
    for (DVobjIndexKey* n = this; n; n = n->child_.get()) {
        if (n->position_ != 0) first = false;
        if (n->position_ != n->Count32() - 1) last = false;
        if (n->IsLeaf()) break;
    }
    atFirst_ = first;
    atLast_ = last;
}

int32_t DVobjIndexKey::IndexOfTarget(int32_t target) const {
    for (int32_t i = 0; i < Count32(); ++i)
        if (Entry(i)->Target == target) return i;
    return -1;
}

void DVobjIndexKey::Insert(const DVobjIndexKeyData& key, bool after) {
    DVobjIndexKey* n = Deepest();
    int32_t at = n->position_ + (after ? 1 : 0);
    if (at < 0) at = 0;
    if (at > n->Count32()) at = n->Count32();
    n->InsertHere(at, key);
    n->position_ = at;
}

void DVobjIndexKey::InsertHere(int32_t index, const DVobjIndexKeyData& key) {
    if (parent_ && index == Count32()) {
        DVobjIndexKeyData sep;
        sep.CopyFrom(key);
        sep.Target = page_;
        ReplaceSeparator(sep);
    }
    DVobjIndexKeyData* e = TakeEntry();
    e->CopyFrom(key);
    TdvCollection::Insert(static_cast<size_t>(index), e);
    dirty_ = true;
}

void DVobjIndexKey::ReplaceSeparator(const DVobjIndexKeyData& key) {
    DVobjIndexKey* p = parent_;
    const int32_t saved = p->position_;
    const int32_t i = p->IndexOfTarget(page_);
    if (i < 0) {
        p->InsertHere(p->Count32(), key);
    } else {
        p->Delete(static_cast<size_t>(i));
        p->dirty_ = true;
        p->InsertHere(i, key);
    }
    p->position_ = saved;
}

void DVobjIndexKey::DeleteCurrent() {
    DVobjIndexKey* n = Deepest();
    if (n->position_ < 0 || n->position_ >= n->Count32()) return;
    n->DeleteHere(n->position_);
}

void DVobjIndexKey::DeleteHere(int32_t index) {
    const bool wasLast = index == Count32() - 1;
    Delete(static_cast<size_t>(index));
    dirty_ = true;
    const int32_t n = Count32();
    if (position_ >= n) position_ = n - 1;
    if (position_ < 0) position_ = 0;
    if (!wasLast || !parent_) return;
    if (n == 0) {
        UnlinkFromParent();
    } else {
        DVobjIndexKeyData sep;
        sep.CopyFrom(*Entry(n - 1));
        sep.Target = page_;
        ReplaceSeparator(sep);
    }
}

void DVobjIndexKey::UnlinkFromParent() {
    DVobjIndexKey* p = parent_;
    const int32_t i = p->IndexOfTarget(page_);
    if (i < 0) return;
    const int32_t saved = p->position_;
    p->DeleteHere(i);
    if (p->Count32() > 0) p->position_ = saved < p->Count32() ? (saved < 0 ? 0 : saved) : p->Count32() - 1;
}

bool DVobjIndexKey::MergeIntoSibling() {
    DVobjIndexKey* p = parent_;
    const int32_t i = p->IndexOfTarget(page_);
    if (i < 0 || p->Count32() < 2) return false;  // no sibling: a tree damaged elsewhere stays as it is
    const int32_t s = i > 0 ? i - 1 : i + 1;        // the left sibling, or the right one of a first child
    const int32_t siblingPage = p->Entry(s)->Target;
    for (const DVobjIndexKey* n = this; n; n = n->parent_)
        if (n->page_ == siblingPage) return false;  // a page linked twice is no sibling to write into
    DVobjIndexTag* tag = tag_;
    std::unique_ptr<DVobjIndexKey> sibling = tag->NewNode(p);
    try {
        tag->ReadNode(siblingPage, *sibling);
    } catch (...) {
        tag->Recycle(std::move(sibling));
        throw;
    }
    if (sibling->IsLeaf() || sibling->Count() == 0) {
        tag->Recycle(std::move(sibling));
        return false;
    }
    // An entry that stops being a page's last one takes the key the parent holds for that page: the greatest
    // key under it, where the page itself may keep only the pointer.
    auto moved = std::make_unique<DVobjIndexKeyData>();
    moved->CopyFrom(*p->Entry(i));
    moved->Target = Entry(0)->Target;
    if (s < i) {
        DVobjIndexKeyData* last = sibling->Entry(sibling->Count32() - 1);
        const int32_t child = last->Target;
        last->CopyFrom(*p->Entry(s));
        last->Target = child;
        sibling->Add(moved.get());
        p->Entry(i)->Target = siblingPage;  // the parent's entry for this page now covers both
    } else {
        sibling->TdvCollection::Insert(0, moved.get());
    }
    moved.release();
    const int32_t merged = std::min(s, i);
    p->Delete(static_cast<size_t>(merged));
    p->dirty_ = true;
    p->position_ = merged;
    sibling->dirty_ = true;
    dirty_ = false;
    // This page leaves its level: the sibling takes over its link to the page beyond it, and that page links
    // back to the sibling, so a walk along the level never meets the page that is gone.
    if (s < i) {
        sibling->rightLink_ = rightLink_;
        if (rightLink_ > 0) tag->RelinkSibling(rightLink_, true, siblingPage);
    } else {
        sibling->leftLink_ = leftLink_;
        if (leftLink_ > 0) tag->RelinkSibling(leftLink_, false, siblingPage);
    }
    // A full sibling splits as it is written, linking its first part in front of it: the two then share the
    // entries, so neither is left with only a pointer.
    tag->WriteNode(*sibling);
    tag->Recycle(std::move(sibling));
    // This node and the path under it are written; the parent loads its child afresh when next asked.
    std::unique_ptr<DVobjIndexKey> self = std::move(p->child_);
    tag->Recycle(std::move(self));
    return true;
}

void DVobjIndexKey::TakeOverOnlyChild() {
    if (child_) tag_->Recycle(std::move(child_));
    // A lone key the format keeps in this page alone stays: the format writes it as it would any last key.
    for (int level = 0; OnlyPointer() && tag_->LastKeyHeldBelow(*Entry(0)) && level < kMaxDepth; ++level) {
        const int32_t page = Entry(0)->Target;
        if (page == page_) break;  // a root that points at itself is left for the reader to report
        std::unique_ptr<DVobjIndexKey> only = tag_->NewNode(this);
        try {
            tag_->ReadNode(page, *only);
        } catch (...) {
            tag_->Recycle(std::move(only));
            throw;
        }
        Resize(only->Count32());
        for (int32_t k = 0; k < Count32(); ++k) Entry(k)->CopyFrom(*only->Entry(k));
        kind_ = only->kind_;
        leftLink_ = only->leftLink_;
        rightLink_ = only->rightLink_;
        formatWord_ = only->formatWord_;
        formatLong_ = only->formatLong_;
        std::copy(std::begin(only->formatBytes_), std::end(only->formatBytes_), formatBytes_);
        tag_->Recycle(std::move(only));
        dirty_ = true;
    }
    position_ = -1;
}

void DVobjIndexKey::MoveToPage(int32_t page) {
    DVobjIndexKey* p = parent_;
    const int32_t i = p ? p->IndexOfTarget(page_) : -1;
    if (i < 0) {
        DVobjIndexFile* file = tag_->Owner();
        file->ReportError(idxerr::kBadPointer, idxsub::kDescend, file->FileName() + ": moved page not in its parent");
    }
    p->Entry(i)->Target = page;
    p->dirty_ = true;
    page_ = page;
}

void DVobjIndexKey::LinkNewLeft(const DVobjIndexKeyData& separator) {
    if (!parent_) {
        // Root growth: a new root takes over this page number, so the tag's root page never changes.
        auto root = std::make_unique<DVobjIndexKey>(tag_, nullptr);
        root->page_ = page_;
        root->kind_ = nodekind::kNewRoot;
        // The old root keeps its kind (leaf or interior) so the format can still write it as what it is.
        page_ = tag_->Owner()->AllocatePage();
        auto* e = root->AddEntry();
        if (Count() > 0) e->CopyFrom(*Entry(Count32() - 1));
        e->Target = page_;
        root->position_ = 0;
        root->dirty_ = true;
        parent_ = root.get();
        tag_->AdoptNewRoot(std::move(root));
    }
    DVobjIndexKey* p = parent_;
    const int32_t i = p->IndexOfTarget(page_);
    if (i < 0) {
        DVobjIndexFile* file = tag_->Owner();
        file->ReportError(idxerr::kBadPointer, idxsub::kDescend, file->FileName() + ": split page not in its parent");
    }
    DVobjIndexKeyData* e = p->TakeEntry();
    e->CopyFrom(separator);
    p->TdvCollection::Insert(static_cast<size_t>(i), e);
    p->dirty_ = true;
    if (p->position_ >= i) ++p->position_;
    split_ = true;
}

}  // namespace velmora
