#include "engine/index/sort_cdx.h"

#include <algorithm>

#include "engine/index/cdx_file.h"
#include "engine/index/index_key.h"
#include "engine/index/index_owner.h"

namespace velmora {

namespace {
constexpr size_t kMaxLevels = 32;
}  // namespace

DVobjSortCDX::DVobjSortCDX(DVobjCDXTag* tag)
    : TdvTagSort(std::min(tag->KeyLength() + 1, TdvSort::kMaxKeyLength), nullptr, true, tag->Unique()), tag_(tag) {
    leaf_ = TdvCdxPageCodec::ParametersFor(tag->KeyLength(), tag->LargestRecord());
}

DVobjSortCDX::~DVobjSortCDX() = default;

void DVobjSortCDX::AddKey(const TdvVariant& key, int32_t record) {
    if (tag_->PageCodec().TextKeys() || key.Kind() != vkBinary) {
        Add(key, record);
        return;
    }
    // Zero bytes dropped from the end of a key must not let the record number behind it decide its place.
    const size_t length = static_cast<size_t>(std::max(tag_->KeyLength(), 0));
    padded_.assign(length, 0);
    std::copy_n(key.Data(), std::min(static_cast<size_t>(key.Size()), length), padded_.begin());
    TdvVariant full;
    full.SetBinary(padded_.data(), static_cast<int32_t>(length));
    Add(full, record);
}

DVobjSortCDX::Level& DVobjSortCDX::At(size_t level) {
    DVobjIndexFile* file = tag_->Owner();
    if (level >= kMaxLevels) file->ReportError(idxerr::kTooDeep, idxsub::kBuild, file->FileName());
    while (levels_.size() <= level) {
        Level fresh;
        fresh.entries = std::make_unique<DVobjIndexKey>(tag_, nullptr);
        fresh.page = file->AllocatePage();
        levels_.push_back(std::move(fresh));
    }
    return levels_[level];
}

void DVobjSortCDX::Write(size_t level, int32_t right, bool root) {
    DVobjIndexFile* file = tag_->Owner();
    TdvCdxPageCodec& codec = tag_->PageCodec();
    Level& l = levels_[level];
    page_.assign(TdvCdxPageCodec::kPageSize, 0);
    TdvWriteView bytes(page_.data(), page_.size(), TdvStructure{idxerr::kBadPage, idxsub::kBuild, file->FileName()});
    if (level == 0) codec.EncodeLeaf(*l.entries, 0, l.count, leaf_, bytes);
    else codec.EncodePage(*l.entries, 0, l.count, true, bytes);
    TdvCdxPageCodec::PutPageHeader(bytes, level == 0, root, l.left, right);
    file->WritePage(l.page, page_.data(), TdvCdxPageCodec::kPageSize);
    ++l.written;
}

void DVobjSortCDX::PassUp(size_t level, const DVobjIndexKeyData& last, int32_t child) {
    At(level);
    const int32_t perPage = tag_->PageCodec().PageCapacity();
    if (levels_[level].count >= perPage) {
        // A full interior page goes out now that another entry follows; the next one is already allocated.
        const int32_t next = tag_->Owner()->AllocatePage();
        Level& l = levels_[level];
        const int32_t page = l.page;
        Write(level, next, false);
        l.left = page;
        l.page = next;
        l.count = 0;
        PassUp(level + 1, *l.entries->Entry(perPage - 1), page);
    }
    Level& l = levels_[level];
    if (l.entries->Count32() <= l.count) l.entries->Resize(l.count + 1);
    DVobjIndexKeyData* e = l.entries->Entry(l.count++);
    e->CopyFrom(last);
    e->OrderRecord = last.OrderRecord;
    e->Target = child;
}

int32_t DVobjSortCDX::WritePages(TdvIndexOwner* progress) {
    DVobjIndexFile* file = tag_->Owner();
    const int32_t total = KeyCount();
    const bool text = tag_->PageCodec().TextKeys();
    const size_t keyLength = static_cast<size_t>(tag_->KeyLength());
    At(0);
    if (progress) progress->StatusUpdate(-1, 2, total);
    int32_t record = 0, written = 0;
    DVobjIndexKeyData key(kKeyCapacity);
    std::string prev;
    for (;;) {
        if (!Next(key, record)) break;
        if (progress) progress->StatusUpdate(2, ++written, 0);
        if (!text && key.Kind() == vkBinary) {
            int32_t n = key.Size();
            while (n > 0 && key.Data()[n - 1] == 0) --n;
            key.SetSize(n);
        }
        std::string_view bytes = key.IsEmpty() ? std::string_view() : key.Bytes();
        if (text) {
            while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
        }
        bytes = bytes.substr(0, std::min(bytes.size(), keyLength));
        Level* l = &levels_[0];
        size_t duplicate = 0;
        if (l->count > 0) {
            const size_t m = std::min(prev.size(), bytes.size());
            while (duplicate < m && prev[duplicate] == bytes[duplicate]) ++duplicate;
        }
        int32_t need = leaf_.bytesPerEntry + static_cast<int32_t>(bytes.size() - duplicate);
        // A leaf goes out once less room is left than two entries of a whole key would take, as other writers of
        // the format flush it: inserts after the build then fill that room before a leaf splits. Very long keys
        // would leave a leaf all but empty: the slack is at most half the leaf.
        const int32_t slack = std::min(2 * (leaf_.bytesPerEntry + static_cast<int32_t>(keyLength) + 8),
                                       TdvCdxPageCodec::kLeafArea / 2);
        if (l->count > 0 &&
            (l->bytes + need > TdvCdxPageCodec::kLeafArea || TdvCdxPageCodec::kLeafArea - l->bytes < slack)) {
            // Out it goes, with the page after it already known.
            const int32_t next = file->AllocatePage();
            const int32_t page = l->page;
            Write(0, next, false);
            l->left = page;
            l->page = next;
            const int32_t last = l->count - 1;
            l->count = 0;
            l->bytes = 0;
            PassUp(1, *levels_[0].entries->Entry(last), page);
            l = &levels_[0];
            need = leaf_.bytesPerEntry + static_cast<int32_t>(bytes.size());
        }
        if (l->entries->Count32() <= l->count) l->entries->Resize(l->count + 1);
        DVobjIndexKeyData* e = l->entries->Entry(l->count++);
        e->CopyFrom(key);
        e->Target = e->OrderRecord = record;
        l->bytes += need;
        prev.assign(bytes);
    }
    // Close from the bottom: the highest level with a page is the root.
    int32_t root = 0;
    for (size_t level = 0; level < levels_.size(); ++level) {
        Level& l = levels_[level];
        const bool top = level + 1 == levels_.size() && l.written == 0;
        const int32_t page = l.page;
        Write(level, -1, top);
        if (top) {
            root = page;
            break;
        }
        if (l.count > 0) PassUp(level + 1, *l.entries->Entry(l.count - 1), page);
    }
    if (progress) progress->StatusUpdate(0, 0, 0);
    return root;
}

}  // namespace velmora
