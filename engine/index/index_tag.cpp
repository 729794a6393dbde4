#include "engine/index/index_tag.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/index/index_file.h"
#include "engine/index/index_scopes.h"
#include "engine/index/learned_order.h"
#include "engine/index/sorter.h"
#include "engine/storage/errors.h"
#include "engine/storage/record_buffer_scope.h"
#include "engine/storage/restore.h"

namespace velmora {

namespace {
constexpr int32_t kAnyRecord = -1;
constexpr int32_t kPastEquals = std::numeric_limits<int32_t>::max();

// Two bounds are the same when both are empty, or both hold equal values of the same kind.
bool SameBound(const DVobjIndexKeyData& a, const DVobjIndexKeyData& b) {
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() == b.IsEmpty();
    if (a.Kind() != b.Kind() || a.Size() != b.Size()) return false;
    return a.Compare(&b, nullptr, nullptr, -1) == 0;
}
}  // namespace

DVobjIndexTag::DVobjIndexTag(DVobjIndexFile* owner, TdvDescending descending)
    : owner_(owner), descendingKept_(descending) {}

DVobjIndexTag::~DVobjIndexTag() {
    try {
        ReleaseNodes();
    } catch (...) {
        // A destructor must not throw; a failed final write leaves the file as a rebuild would find it.
    }
}

void DVobjIndexTag::ConvertKey(DVobjIndexKeyData&, bool) {}

bool DVobjIndexTag::DefineTag(const std::string& name, const std::string& keyExpression, bool unique,
                              bool ascending, const std::string& forExpression) {
    if (!owner_->Owner()) return false;
    name_ = name;
    header_.keyExpression = keyExpression;
    header_.unique = unique;
    SetDescending(!ascending);
    header_.forExpression = forExpression;
    header_.hasFor = !header_.forExpression.empty();
    PrepareKeyExpression();
    PrepareForExpression();
    if (!keyHandler_) return false;
    DVobjIndexKeyData probe(kKeyCapacity);
    const int type = EvaluateProbe(probe);
    if (!LayOut(type, type == exptype::kLogical ? 1 : probe.Size())) return false;
    return WriteNewTag();
}

bool DVobjIndexTag::CanLayOut(const std::string& keyExpression, const std::string& forExpression) {
    TdvIndexOwner* table = owner_->Owner();
    std::unique_ptr<TdvKeyExpression> key = table->CompileExpression(keyExpression);
    if (!forExpression.empty()) table->CompileExpression(forExpression);
    header_.keyExpression = keyExpression;
    DVobjIndexKeyData value(kKeyCapacity);
    const int type = key->Evaluate(value);
    return LayOut(type, type == exptype::kLogical ? 1 : value.Size());
}

bool DVobjIndexTag::LayOut(int, int32_t) { return false; }
bool DVobjIndexTag::WriteNewTag() { return false; }
int DVobjIndexTag::EvaluateProbe(DVobjIndexKeyData& probe) { return keyHandler_->Evaluate(probe); }

void DVobjIndexTag::SetDescending(bool descending) {
    header_.descending = descending;
    storedDescending_ = descending && descendingKept_ == TdvDescending::kStored;
    reversed_ = descending && descendingKept_ == TdvDescending::kWalkedBackwards;
}

void DVobjIndexTag::Place(const std::string& name, int32_t headerPosition) {
    name_ = name;
    headerPosition_ = headerPosition;
}

void DVobjIndexTag::RewriteHeader() {
    headerDirty_ = true;
    WriteHeader();
}

void DVobjIndexTag::RestartAt(int32_t page) {
    header_.root = page;
    RewriteHeader();
}

void DVobjIndexTag::TakeHeader(const TdvTagHeader& header) {
    header_ = header;
    SetDescending(header.descending);
    headerDirty_ = false;
}

TdvTagHeader DVobjIndexTag::HeaderValue() const { return header_; }

bool DVobjIndexTag::ProbeStoredKey(DVobjIndexKeyData& probe, int& type, const std::string& where, bool alone) {
    type = exptype::kNone;
    try {
        PrepareKeyExpression();
        PrepareForExpression();
        if (keyHandler_) type = EvaluateProbe(probe);
        return true;
    } catch (const std::exception& e) {
        const std::string why = owner_->FileName() + ": " + where + ": " + e.what();
        if (alone) FailAlone(why);
        else owner_->MarkFailed(why);
        return false;
    }
}

void DVobjIndexTag::FailAlone(const std::string& why) {
    brokenReason_ = why;
    // Without a key expression nothing can evaluate keys for the tag by mistake.
    keyHandler_.reset();
    forHandler_.reset();
}

void DVobjIndexTag::RaiseBroken() {
    owner_->ReportError(idxerr::kBadHeader, idxsub::kReadHeader, brokenReason_);
    ReporterReturned();
}

void DVobjIndexTag::SetKeyLayout(char keyType, int32_t keyLength, int32_t entryLength, int32_t keysPerPage,
                                 int32_t halfPage) {
    header_.keyType = keyType;
    header_.keyLength = keyLength;
    header_.entryLength = entryLength;
    header_.keysPerPage = keysPerPage;
    header_.halfPage = halfPage;
}

void DVobjIndexTag::DeleteCurrentKey() {
    rootNode_->DeleteCurrent();
    FlushNodes();
}

void DVobjIndexTag::DropNodes() { Recycle(std::move(rootNode_)); }

int32_t DVobjIndexTag::RootPage() { return header_.root; }

bool DVobjIndexTag::LayOutKey(int resultType, int32_t textLength, int32_t maxText, int32_t numberLength,
                              int32_t dateLength) {
    switch (resultType) {
    case exptype::kText:
    case exptype::kLogical:
        if (textLength < 1 || textLength > maxText) return false;
        header_.keyType = 'C';
        header_.keyLength = textLength;
        return true;
    case exptype::kNumber:
        header_.keyType = 'N';
        header_.keyLength = numberLength;
        return true;
    case exptype::kDate:
        header_.keyType = 'D';
        header_.keyLength = dateLength;
        return true;
    default:
        return false;
    }
}

std::string DVobjIndexTag::PageName(int32_t page, bool root) const {
    return (root ? "root page " : "page ") + std::to_string(page);
}

void DVobjIndexTag::RequirePageInFile(int32_t page, bool root) {
    if (owner_->PageInFile(page)) return;
    owner_->ReportError(idxerr::kBadPointer, root ? idxsub::kReadHeader : idxsub::kReadNode,
                        owner_->FileName() + ": " + PageName(page, root) + " lies outside the file");
}

int32_t DVobjIndexTag::TakeRoot(int32_t root) {
    RequirePageInFile(root, true);
    header_.root = root;
    return root;
}
void DVobjIndexTag::ReadNode(int32_t, DVobjIndexKey&) {}
void DVobjIndexTag::WriteNode(DVobjIndexKey& node) { node.dirty_ = false; }

void DVobjIndexTag::RelinkSibling(int32_t, bool, int32_t) {}
void DVobjIndexTag::ReadHeader() { headerDirty_ = false; }
void DVobjIndexTag::WriteHeader() { headerDirty_ = false; }

void DVobjIndexTag::PrepareKeyExpression() {
    keyHandler_.reset();
    if (owner_->Owner() && !header_.keyExpression.empty())
        keyHandler_ = owner_->Owner()->CompileExpression(header_.keyExpression);
}

void DVobjIndexTag::PrepareForExpression() {
    forHandler_.reset();
    if (owner_->Owner() && !header_.forExpression.empty())
        forHandler_ = owner_->Owner()->CompileExpression(header_.forExpression);
}

bool DVobjIndexTag::EvaluateKey(DVobjIndexKeyData& key, bool& ok) {
    ok = false;
    if (!keyHandler_) return false;
    keyHandler_->Evaluate(key);
    ok = true;
    return true;
}

bool DVobjIndexTag::LastKeyHeldBelow(const DVobjIndexKeyData&) const { return true; }

bool DVobjIndexTag::EvaluateFor() {
    if (!forHandler_) return false;
    TdvVariant v(16);
    if (forHandler_->Evaluate(v) != exptype::kLogical) return false;
    return v.AsBoolean();
}

void DVobjIndexTag::BuildTree(TdvTagSort& sorter) {
    TdvIndexOwner* table = owner_->Owner();
    if (!table || !keyHandler_) owner_->ReportError(idxerr::kNoTable, idxsub::kBuild, owner_->FileName());
    {
        TdvBuildRecordScope keep(table);
        const int32_t count = table->RecordCount();
        table->StatusUpdate(-1, 1, count);
        DVobjIndexKeyData key(kKeyCapacity);
        for (int32_t n = 1; n <= count; ++n) {
            table->ReadRecordPhysical(n);
            table->StatusUpdate(1, n, 0);
            if (header_.hasFor && !EvaluateFor()) continue;
            keyHandler_->Evaluate(key);
            ConvertKey(key, true);
            sorter.AddKey(key, n);
        }
        table->StatusUpdate(0, 0, 0);
    }
    header_.root = sorter.WritePages(table);
    headerDirty_ = true;
}

std::string DVobjIndexTag::KeyExpressionText() const { return keyHandler_ ? keyHandler_->Text() : std::string(); }

int DVobjIndexTag::CompareKeys(const DVobjIndexKeyData& key, const DVobjIndexKeyData& entry, int partial) const {
    const int r = key.Compare(&entry, nullptr, collation_, partial);
    return storedDescending_ ? -r : r;
}

void DVobjIndexTag::ReleaseNodesOnClose() noexcept {
    try {
        ReleaseNodes();
    } catch (...) {
        // Nothing sensible can be done with a failed final write here.
    }
}

bool DVobjIndexTag::LoadRoot() {
    // Every seek, move and walk starts here: a tag that failed alone says why instead.
    if (Broken()) RaiseBroken();
    if (rootNode_) Recycle(std::move(rootNode_));
    const int32_t page = RootPage();
    std::unique_ptr<DVobjIndexKey> node = NewNode(nullptr);
    try {
        ReadNode(page, *node);
    } catch (...) {
        Recycle(std::move(node));
        throw;
    }
    rootNode_ = std::move(node);
    return true;
}

void DVobjIndexTag::WalkStored(bool fromEnd, const std::function<bool(const DVobjIndexKeyData*)>& take) {
    LoadRoot();
    for (bool ok = fromEnd ? rootNode_->Last() : rootNode_->First(); ok;
         ok = fromEnd ? rootNode_->Prior() : rootNode_->Next()) {
        loads_ = 0;  // one move at a time, as Navigate counts them
        if (!take(rootNode_->CurrentEntry())) break;
    }
}

bool DVobjIndexTag::LearnStoredOrder(const OrderLearning& how) {
    collation_ = nullptr;
    constexpr size_t kEndKeys = 256;
    const bool whole = owner_->Disk()->FileSize() / how.pageSize <= how.wholeCheckPages;
    // Up to limit keys from one end, in stored order.
    auto collect = [&](bool fromEnd, size_t limit) {
        std::vector<std::string> out;
        WalkStored(fromEnd, [&](const DVobjIndexKeyData* e) {
            if (e) {
                if (!e->IsEmpty()) out.emplace_back(e->Bytes());
                else out.emplace_back(how.blankAsSpace ? " " : "");
            }
            return out.size() < limit;
        });
        if (fromEnd) std::reverse(out.begin(), out.end());
        return out;
    };
    constexpr size_t kAll = std::numeric_limits<size_t>::max();
    std::vector<std::string> keys;
    try {
        ForgetWalk();
        keys = collect(false, whole ? kAll : kEndKeys);
        if (!whole) {
            const std::vector<std::string> tail = collect(true, kEndKeys);
            keys.insert(keys.end(), tail.begin(), tail.end());
        }
        ReleaseNodes();
        if (KeysInOrder(keys, nullptr, storedDescending_)) return false;
        if (!whole) {
            ForgetWalk();
            keys = collect(false, kAll);
            ReleaseNodes();
        }
    } catch (const EOrdaneError&) {
        DropNodes();
        return false;
    }
    if (!LearnKeyOrder(keys, storedDescending_, learnedWeights_) &&
        !(how.caseBlindToo && LearnCaseBlindOrder(keys, storedDescending_, learnedWeights_)))
        return false;
    collation_ = learnedWeights_.data();
    return true;
}

std::unique_ptr<DVobjIndexKey> DVobjIndexTag::NewNode(DVobjIndexKey* parent) {
    std::unique_ptr<DVobjIndexKey> n;
    if (spare_.empty()) {
        n = std::make_unique<DVobjIndexKey>(this, parent);
    } else {
        n = std::move(spare_.back());
        spare_.pop_back();
        n->parent_ = parent;
    }
    n->page_ = 0;
    n->leftLink_ = n->rightLink_ = -1;
    n->kind_ = nodekind::kLeaf;
    n->position_ = -1;
    n->dirty_ = n->split_ = false;
    n->atFirst_ = n->atLast_ = false;
    return n;
}

void DVobjIndexTag::Recycle(std::unique_ptr<DVobjIndexKey> node) {
    constexpr size_t kMaxSpare = 64;
    while (node) {
        std::unique_ptr<DVobjIndexKey> child = std::move(node->child_);
        if (spare_.size() < kMaxSpare) spare_.push_back(std::move(node));
        node = std::move(child);
    }
}

void DVobjIndexTag::CountLoad() {
    // A tree visits each page once per operation, a few more for equal keys spread over neighbours; the file
    // size is asked only when an operation has loaded more pages than any sound path needs.
    constexpr int64_t kFree = 64;
    if (++loads_ <= kFree) return;
    const int64_t limit = 2 * (owner_->Disk()->FileSize() / 512 + 1) + kFree;
    if (loads_ > limit)
        owner_->ReportError(idxerr::kBadPointer, idxsub::kDescend, owner_->FileName() + ": pages are linked in a loop");
}

void DVobjIndexTag::NoteLeaf(int32_t, int direction) {
    if (direction != walkDirection_) {
        walkLeaves_ = 0;
        walkDirection_ = direction;
    }
    if (++walkLeaves_ <= walkLimit_) return;
    walkLimit_ = owner_->Disk()->FileSize() / 512 + 1;
    if (walkLeaves_ > walkLimit_)
        owner_->ReportError(idxerr::kBadPointer, idxsub::kDescend,
                            owner_->FileName() + ": leaf pages are linked more than once");
}

void DVobjIndexTag::ForgetWalk() {
    loads_ = 0;
    walkLeaves_ = 0;
    walkDirection_ = 0;
}

void DVobjIndexTag::AdoptNewRoot(std::unique_ptr<DVobjIndexKey> newRoot) {
    newRoot->child_ = std::move(rootNode_);
    rootNode_ = std::move(newRoot);
    headerDirty_ = true;
}

void DVobjIndexTag::FlushNodes() {
    // New pages go out first, the pages the file held only once nothing more can fail for want of room: a
    // file that cannot grow loses none of its keys. A flush that fails leaves nothing loaded.
    struct GrowthFirst {
        DVobjIndexTag& tag;
        bool done = false;
        explicit GrowthFirst(DVobjIndexTag& t) : tag(t) { tag.owner_->BeginGrowthFirst(); }
        ~GrowthFirst() {
            if (done) return;
            tag.owner_->EndGrowthFirst(false);
            tag.DropNodes();
        }
    } growth(*this);
    FlushPath();
    growth.done = true;
    owner_->EndGrowthFirst(true);
}

void DVobjIndexTag::FlushPath() {
    if (rootNode_) {
        // Deepest first: a child's split inserts into its parent, which is then written after it. An interior
        // node that key removal left with only its pointer-only entry is merged into a sibling (at the root:
        // replaced by its only child) once everything under it is written, so no page holds just a pointer.
        DVobjIndexKey* n = rootNode_->Deepest();
        while (n) {
            if (n->dirty_ && n->OnlyPointer()) {
                DVobjIndexKey* parent = n->parent_;
                if (!parent) {
                    n->TakeOverOnlyChild();
                } else if (n->MergeIntoSibling()) {
                    n = parent;  // n is gone; its parent changed
                    continue;
                }
            }
            if (n->dirty_) {
                if (n->page_ == 0) n->page_ = owner_->AllocatePage();
                WriteNode(*n);
                n->dirty_ = false;
            }
            n = n->parent_;
        }
    }
    if (headerDirty_) WriteHeader();
}

void DVobjIndexTag::ReleaseNodes() {
    FlushNodes();
    Recycle(std::move(rootNode_));
    currentKey_.Target = 0;
}

void DVobjIndexTag::ResetCursor(TdvCursorReset mode) {
    ReleaseNodes();
    ForgetWalk();
    LoadRoot();
    if (mode != TdvCursorReset::kToRecord) return;
    TdvIndexOwner* table = owner_->Owner();
    if (keyHandler_ && table && rootNode_->Count() > 0) {
        const int32_t rec = table->CurrentRecord();
        if (rec >= 1 && rec <= table->RecordCount()) {
            DVobjIndexKeyData key(kKeyCapacity);
            bool ok = false;
            if (EvaluateKey(key, ok) && ok) {
                ConvertKey(key, true);
                if (rootNode_->Seek(rec, key, -1) == 0) {
                    rootNode_->ReadCurrent(currentKey_);
                    if (Navigate(recreq::kReread) != 0) return;
                }
            }
        }
    }
    Navigate(recreq::kFirst);
}

int DVobjIndexTag::RangeCheck() const {
    if (!HasRange()) return 0;
    if (eof_) return 1;
    if (bof_) return -1;
    int r = 0;
    if (!high_.IsEmpty()) {
        r = high_.Compare(&currentKey_, nullptr, collation_, highCompareMode_);
        if (storedDescending_) r = -r;
        if (highFlag_ && r == 0) r = 1;
        if (r <= 0) return r;
    }
    int c = 0;
    if (!low_.IsEmpty()) {
        c = low_.Compare(&currentKey_, nullptr, collation_, 0);
        if (storedDescending_) c = -c;
    }
    if (lowInclusive_ && c == 0) c = -1;
    if (low_.IsEmpty()) c = -1;
    return c + 1;
}

void DVobjIndexTag::MoveRangeCheck() {
    if (!HasRange() || bof_ || eof_) return;
    if (!high_.IsEmpty()) {
        int r = high_.Compare(&currentKey_, nullptr, collation_, highCompareMode_);
        if (storedDescending_) r = -r;
        if (r < 0) {
            eof_ = true;
            return;
        }
    }
    if (!low_.IsEmpty()) {
        int c = low_.Compare(&currentKey_, nullptr, collation_, 0);
        if (storedDescending_) c = -c;
        if (c > 0) bof_ = true;
    }
}

void DVobjIndexTag::SetCurrentFromPath() {
    if (!rootNode_->ReadCurrent(currentKey_)) currentKey_.Target = 0;
}

int32_t DVobjIndexTag::Seek(const DVobjIndexKeyData& key) {
    TdvIndexOwner* table = owner_->Owner();
    if (table) owner_->SetExact(table->ExactMatch());
    currentKey_.Target = 0;
    ResetCursor(TdvCursorReset::kForSeek);
    if (!rootNode_) return 0;
    DVobjIndexKeyData& k = seekKey_;
    k.CopyFrom(key);
    ConvertKey(k, true);
    bof_ = eof_ = false;
    // A seek for one record's entry matches whole keys: in a tree ordered by key and record, a shorter key
    // taken as equal to longer ones would steer the descent by their record numbers.
    const bool ofRecord = key.Target > 0 && owner_->RecordOrdered();
    const int partial = (owner_->Exact() || updating_ || ofRecord) ? -1 : 0;
    const int r = rootNode_->Seek(key.Target, k, partial);
    if (r == 1) {
        eof_ = true;
        return 0;
    }
    SetCurrentFromPath();
    const int range = RangeCheck();
    if (r == -1) {
        if (range < 0) eof_ = true;
        return 0;
    }
    if (range == 0) return currentKey_.Target;
    eof_ = true;
    return 0;
}

int32_t DVobjIndexTag::SeekNoMove(const DVobjIndexKeyData& key) {
    // The saved path stays out of the tag while the fresh seek runs, so it is neither written nor recycled.
    std::unique_ptr<DVobjIndexKey> savedRoot = std::move(rootNode_);
    DVobjIndexKeyData savedKey;
    savedKey.CopyFrom(currentKey_);
    const bool savedBof = bof_, savedEof = eof_;
    int32_t result = 0;
    try {
        result = Seek(key);
    } catch (...) {
        rootNode_ = std::move(savedRoot);
        currentKey_.CopyFrom(savedKey);
        bof_ = savedBof;
        eof_ = savedEof;
        throw;
    }
    ReleaseNodes();
    rootNode_ = std::move(savedRoot);
    currentKey_.CopyFrom(savedKey);
    bof_ = savedBof;
    eof_ = savedEof;
    return result;
}

int32_t DVobjIndexTag::Navigate(int code) {
    if (!rootNode_ && currentKey_.Target > 0 &&
        (code == recreq::kNext || code == recreq::kPrior || code == recreq::kReread)) {
        // Standing on an entry without a path (StandOn): the move goes on from that entry.
        DVobjIndexKeyData last;
        last.CopyFrom(currentKey_);
        return DescendFrom(last, code);
    }
    loads_ = 0;
    currentKey_.Target = 0;
    if (!rootNode_) LoadRoot();
    if (reversed_) {
        if (code == recreq::kLast) code = recreq::kFirst;
        else if (code == recreq::kFirst) code = recreq::kLast;
        else if (code == recreq::kPrior) code = recreq::kNext;
        else if (code == recreq::kNext) code = recreq::kPrior;
    }
    bof_ = eof_ = false;
    bool found = false;
    switch (code) {
    case recreq::kReread:
        found = rootNode_->CurrentEntry() != nullptr;
        bof_ = eof_ = !found;
        if (found) SetCurrentFromPath();
        MoveRangeCheck();
        break;
    case recreq::kLast:
        ResetCursor(TdvCursorReset::kRootOnly);
        if (high_.IsEmpty() || updating_) {
            found = rootNode_->Last();
            eof_ = !found;
            bof_ = !found;  // an empty tag has no entry to stand on at either end
            if (found) SetCurrentFromPath();
        } else {
            const int r = rootNode_->Seek(kPastEquals, high_, highCompareMode_);
            if (r == 1) found = rootNode_->Last();
            else if (r == -1) found = rootNode_->Prior();
            else found = rootNode_->CurrentEntry() != nullptr;
            if (found) SetCurrentFromPath();
            else bof_ = true;
            MoveRangeCheck();
            if (bof_) eof_ = true;
            bof_ = eof_;
        }
        break;
    case recreq::kFirst:
        ResetCursor(TdvCursorReset::kRootOnly);
        if (low_.IsEmpty() || updating_) {
            found = rootNode_->First();
            bof_ = !found;
            eof_ = !found;  // an empty tag has no entry to stand on at either end
            if (found) SetCurrentFromPath();
        } else {
            const int r = rootNode_->Seek(kAnyRecord, low_, 0);
            eof_ = r == 1;
            if (!eof_) SetCurrentFromPath();
            MoveRangeCheck();
            if (eof_) bof_ = true;
            eof_ = bof_;
        }
        break;
    case recreq::kPrior:
        found = rootNode_->Prior();
        bof_ = !found;
        if (found) SetCurrentFromPath();
        MoveRangeCheck();
        break;
    case recreq::kNext:
        found = rootNode_->Next();
        eof_ = !found;
        if (found) SetCurrentFromPath();
        MoveRangeCheck();
        break;
    default:
        return 0;
    }
    if (bof_ || eof_) {
        currentKey_.Target = 0;
        if (reversed_) std::swap(bof_, eof_);
    }
    return currentKey_.Target;
}

bool DVobjIndexTag::MoveStaysInLeaf(int code) const {
    if (!rootNode_ || (code != recreq::kNext && code != recreq::kPrior)) return false;
    const DVobjIndexKey* leaf = rootNode_.get();
    while (leaf->Child()) leaf = leaf->Child();
    if (!leaf->IsLeaf() || leaf->position_ < 0 || leaf->position_ >= leaf->Count32()) return false;
    const bool forward = (code == recreq::kNext) != reversed_;
    return forward ? leaf->position_ + 1 < leaf->Count32() : leaf->position_ > 0;
}

int32_t DVobjIndexTag::NavigateFrom(const DVobjIndexKeyData& last, int code) {
    // A writer splitting a page writes it and its parent one after the other: a descent between the two may land
    // past keys it should pass. Two descents in a row that agree read no such moment.
    // The leaves a walk entered count once however often the step is repeated (the guard against page loops).
    const int64_t leaves = walkLeaves_;
    const int direction = walkDirection_;
    DVobjIndexKeyData before;
    int32_t found = DescendFrom(last, code);
    for (int attempt = 0; attempt < 8; ++attempt) {
        before.CopyFrom(currentKey_);
        const bool beforeEnd = bof_ || eof_;
        walkLeaves_ = leaves;
        walkDirection_ = direction;
        const int32_t again = DescendFrom(last, code);
        if (again == found && (bof_ || eof_) == beforeEnd && before.Compare(&currentKey_, nullptr, nullptr, -1) == 0)
            break;
        found = again;
    }
    return found;
}

int32_t DVobjIndexTag::DescendFrom(const DVobjIndexKeyData& last, int code) {
    loads_ = 0;
    ReleaseNodes();
    LoadRoot();
    // Whole keys and the record: among equal keys the walk stands on exactly the entry it returned.
    const int r = rootNode_->Seek(last.Target > 0 ? last.Target : kAnyRecord, last, -1);
    const bool forward = (code == recreq::kNext) != reversed_;
    // A seek that missed stands on the first entry above last: going forward, that entry is the next one.
    if (r == -1 && forward) return Navigate(recreq::kReread);
    return Navigate(code);
}

void DVobjIndexTag::StandOn(const DVobjIndexKeyData& entry) {
    // entry may be the current key itself, whose record ReleaseNodes clears.
    const int32_t target = entry.Target, orderRecord = entry.OrderRecord;
    ReleaseNodes();
    currentKey_.CopyFrom(entry);
    currentKey_.Target = target;
    currentKey_.OrderRecord = orderRecord;
    bof_ = eof_ = false;
}

int32_t DVobjIndexTag::SyncToRecord(int32_t recordNumber) {
    if (currentKey_.Target != recordNumber) ResetCursor(TdvCursorReset::kToRecord);
    return currentKey_.Target;
}

bool DVobjIndexTag::AddKey(const DVobjIndexKeyData& key) {
    // A record update has just loaded the root (or walked the loaded path to the old key): reloading it would
    // read and decode the same pages again.
    if (!updating_ || !rootNode_) ResetCursor(TdvCursorReset::kForSeek);
    if (!rootNode_) return false;
    DVobjIndexKeyData& k = seekKey_;
    k.CopyFrom(key);
    ConvertKey(k, true);
    bof_ = eof_ = false;
    const std::optional<int32_t> insertion = InsertionRecord(*rootNode_, k);
    if (!insertion) return false;
    const int32_t insertRecord = *insertion;
    const int r = rootNode_->Seek(insertRecord, k, -1);
    // On 1 the seek stopped past the last entry of the rightmost leaf: insert there, at the physical end.
    rootNode_->Insert(k, false);
    const DVobjIndexKey* root = rootNode_.get();
    const DVobjIndexKey* leaf = rootNode_->Deepest();
    FlushNodes();
    // Written without a split, the loaded path is the tree on disk and stands on the new entry. A split (or a
    // merge) moved entries between pages: position afresh on the new entry.
    if (!PathStillLoaded(root, leaf)) {
        ResetCursor(TdvCursorReset::kForSeek);
        const int again = rootNode_->Seek(insertRecord, k, -1);
        if (insertRecord == kPastEquals || again == 1) rootNode_->Prior();
    }
    SetCurrentFromPath();
    if (r == 1) {
        if (reversed_) bof_ = true;
        else eof_ = true;
    } else {
        rootNode_->ComputeEnds();
        bof_ = rootNode_->atFirst_;
        eof_ = rootNode_->atLast_;
        if (reversed_) std::swap(bof_, eof_);
    }
    return true;
}

bool DVobjIndexTag::PathStillLoaded(const DVobjIndexKey* root, const DVobjIndexKey* leaf) const {
    if (rootNode_.get() != root) return false;  // the root grew
    for (const DVobjIndexKey* n = root; n; n = n->Child()) {
        if (n->split_) return false;
        if (n == leaf) return !n->Child();
    }
    return false;  // a merge unloaded the leaf
}

bool DVobjIndexTag::UpdateRecordKey(int32_t recordNumber, bool append) {
    TdvRestore<bool> updating(updating_, true);
    changed_ = false;
    TdvIndexOwner* table = owner_->Owner();
    if (!table || !keyHandler_) return false;
    const uint8_t* saved = table->SavedRecord();
    if (!saved) return false;
    if (!header_.hasFor && !append && !table->AnyFieldChanged()) return false;
    bool include = header_.hasFor ? EvaluateFor() : true;
    DVobjIndexKeyData newKey(kKeyCapacity);
    bool ok = false;
    EvaluateKey(newKey, ok);
    newKey.Target = newKey.OrderRecord = recordNumber;
    const bool wasLoaded = rootNode_ != nullptr;
    if (append) {
        if (include) {
            ResetCursor(TdvCursorReset::kRootOnly);
            AddKey(newKey);
            changed_ = true;
        }
    } else {
        DVobjIndexKeyData oldKey(kKeyCapacity);
        {
            // The pre-edit copy is only read; the buffer pointer is restored on every path.
            TdvRecordBufferScope scope(*table, const_cast<uint8_t*>(saved));
            EvaluateKey(oldKey, ok);
        }
        oldKey.Target = oldKey.OrderRecord = recordNumber;
        const bool found = Seek(oldKey) != 0;
        if (include && oldKey.Compare(&newKey, nullptr, nullptr, -1) == 0 && oldKey.Size() == newKey.Size()) {
            include = !found;
        } else if (found) {
            DeleteCurrentKey();
        }
        if (include) AddKey(newKey);
        changed_ = true;
    }
    if (!wasLoaded) ReleaseNodes();
    else if (!rootNode_) LoadRoot();
    return changed_;
}

void DVobjIndexTag::CollectBatchKey(int32_t slot) {
    if (!keyHandler_ || !owner_->Owner()) return;
    if (header_.hasFor && !EvaluateFor()) return;
    if (batchUsed_ == batchKeys_.size()) batchKeys_.push_back(std::make_unique<DVobjIndexKeyData>());
    DVobjIndexKeyData& key = *batchKeys_[batchUsed_];
    bool ok = false;
    EvaluateKey(key, ok);
    ConvertKey(key, true);
    key.Target = key.OrderRecord = slot;
    ++batchUsed_;
}

void DVobjIndexTag::AddBatchKeys(int32_t firstRecord, int32_t count) {
    // The kept keys are this batch's only, whatever happens to it.
    struct Forget {
        size_t& used;
        ~Forget() { used = 0; }
    } forget{batchUsed_};
    changed_ = false;
    batchOrder_.clear();
    for (size_t i = 0; i < batchUsed_; ++i) {
        DVobjIndexKeyData& key = *batchKeys_[i];
        if (key.Target >= count) continue;
        key.Target = key.OrderRecord = firstRecord + key.Target;
        // Byte keys compared as bytes order as their first eight bytes do wherever those differ (a shorter key
        // padded with zeros, the lowest byte): most comparisons of the sort end there.
        uint64_t prefix = 0;
        if (!collation_ && (key.Kind() == vkText || key.Kind() == vkBinary)) {
            const int32_t n = std::min<int32_t>(key.Size(), 8);
            for (int32_t b = 0; b < 8; ++b) prefix = prefix << 8 | (b < n ? key.Data()[b] : 0);
        }
        batchOrder_.push_back(BatchEntry{prefix, &key});
    }
    if (batchOrder_.empty()) return;
    // Equal keys go in record order, as one by one they would have been added.
    std::sort(batchOrder_.begin(), batchOrder_.end(), [this](const BatchEntry& a, const BatchEntry& b) {
        if (a.prefix != b.prefix) return (a.prefix < b.prefix) != storedDescending_;
        const int r = CompareKeys(*a.key, *b.key, -1);
        return r != 0 ? r < 0 : a.key->Target < b.key->Target;
    });
    const bool wasLoaded = rootNode_ != nullptr;
    TdvRestore<bool> inserting(insertingBatch_, true);
    ResetCursor(TdvCursorReset::kForSeek);
    for (const BatchEntry& entry : batchOrder_) InsertBatchKey(*entry.key);
    changed_ = true;
    // The cursor stands nowhere in particular now: a loaded tag starts again from a fresh root.
    ReleaseNodes();
    if (wasLoaded) LoadRoot();
}

bool DVobjIndexTag::BatchKeyStaysInLeaf(const DVobjIndexKeyData& key) const {
    const DVobjIndexKey* leaf = rootNode_->Deepest();
    if (!leaf->dirty_ || !leaf->IsLeaf() || leaf->Count32() == 0) return false;
    int r = CompareKeys(key, *leaf->Entry(leaf->Count32() - 1), -1);
    if (r == 0 && owner_->RecordOrdered()) r = key.Target < leaf->Entry(leaf->Count32() - 1)->Target ? -1 : 1;
    if (r < 0) return true;
    // Past the last entry: still this leaf's when it is the last leaf of the tree.
    for (const DVobjIndexKey* n = rootNode_.get(); n != leaf; n = n->Child())
        if (n->position_ != n->Count32() - 1) return false;
    return true;
}

std::optional<int32_t> DVobjIndexTag::InsertionRecord(DVobjIndexKey& from, const DVobjIndexKeyData& key) {
    if (!header_.unique) return owner_->RecordOrdered() ? key.Target : storedDescending_ ? 0 : kPastEquals;
    if (from.Seek(kAnyRecord, key, -1) == 0) return std::nullopt;
    return key.Target;
}

void DVobjIndexTag::InsertBatchKey(const DVobjIndexKeyData& key) {
    if (!rootNode_) return;
    ForgetWalk();  // each key is an operation of its own for the guard against page loops
    // The keys come in order: while they fall into the leaf the key before changed, they go in there and the
    // leaf is written once, when the batch leaves it.
    DVobjIndexKey* from = rootNode_.get();
    if (BatchKeyStaysInLeaf(key)) {
        from = rootNode_->Deepest();
    } else {
        const DVobjIndexKey* root = rootNode_.get();
        const DVobjIndexKey* leaf = rootNode_->Deepest();
        FlushNodes();
        // A split moved entries between pages: start again from a fresh root.
        if (!PathStillLoaded(root, leaf)) ResetCursor(TdvCursorReset::kForSeek);
        if (!rootNode_) return;
        from = rootNode_.get();
    }
    const std::optional<int32_t> insertRecord = InsertionRecord(*from, key);
    if (!insertRecord) return;
    // A seek from the root descends through the nodes still loaded for the key before; only pages it has not
    // got yet are read.
    from->Seek(*insertRecord, key, -1);
    from->Insert(key, false);
}

bool DVobjIndexTag::RemoveRecordKey(int32_t recordNumber) {
    TdvRestore<bool> updating(updating_, true);
    if (!owner_->Owner() || !keyHandler_) return false;
    DVobjIndexKeyData key(kKeyCapacity);
    bool ok = false;
    EvaluateKey(key, ok);
    key.Target = key.OrderRecord = recordNumber;
    const bool wasLoaded = rootNode_ != nullptr;
    const bool found = Seek(key) == recordNumber;
    if (found) DeleteCurrentKey();
    if (!wasLoaded) ReleaseNodes();
    return found;
}

bool DVobjIndexTag::SetKeyRange(const DVobjIndexKeyData* low, const DVobjIndexKeyData* high, bool partialHigh,
                                bool lowInclusive, bool highFlag) {
    DVobjIndexKeyData lo(kKeyCapacity), hi(kKeyCapacity);
    auto prepare = [this](const DVobjIndexKeyData* in, DVobjIndexKeyData& out) {
        if (!in || in->IsEmpty()) return;
        out.CopyFrom(*in);
        bool blank = out.Kind() == vkText;
        if (blank)
            for (char c : out.Bytes())
                if (c != ' ') blank = false;
        ConvertKey(out, !blank);
    };
    prepare(low, lo);
    prepare(high, hi);
    if (SameBound(lo, low_) && SameBound(hi, high_)) return false;
    low_.Clear();
    high_.Clear();
    highCompareMode_ = partialHigh ? 0 : -1;
    lowInclusive_ = lowInclusive;
    highFlag_ = highFlag;
    if (!lo.IsEmpty()) low_.CopyFrom(lo);
    if (!hi.IsEmpty()) high_.CopyFrom(hi);
    Navigate(recreq::kFirst);
    return true;
}

}  // namespace velmora
