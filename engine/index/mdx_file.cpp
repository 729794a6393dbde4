#include "engine/index/mdx_file.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/index/index_scopes.h"
#include "engine/index/sort_mdx.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"
#include "framework/base/exception.h"

namespace velmora {

namespace {
constexpr int32_t kUnit = TdvMdxPageCodec::kUnit;
constexpr int32_t kMaxKeyLength = 100;       // the longest character key other readers of the format take
constexpr size_t kCacheSlots = 8192;         // per half
constexpr int64_t kMaxUnits = std::numeric_limits<int32_t>::max() / 2;


// The path without its extension, upper case.
std::string Stem(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.rfind('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = extension ? path.substr(0, dot) : path;
    return os::UpperCase(stem);
}

std::string BaseStem(const std::string& path) {
    const std::string stem = Stem(path);
    const size_t slash = stem.find_last_of("\\/");
    return slash == std::string::npos ? stem : stem.substr(slash + 1);
}
}  // namespace

// --- DVobjMDXTag ---------------------------------------------------------------------------------------------

DVobjMDXTag::DVobjMDXTag(DVobjMDXFile* file)
    : DVobjIndexTag(file, TdvDescending::kStored), file_(file), codec_(file) {}

DVobjMDXTag::~DVobjMDXTag() { ReleaseNodesOnClose(); }

void DVobjMDXTag::ConvertKey(DVobjIndexKeyData& key, bool trimBlanks) {
    switch (KeyType()) {
    case 'N':
        if (key.Kind() != vkNumber) {
            double value = 0.0;
            try {
                value = key.IsEmpty() ? 0.0 : key.AsNumber();
            } catch (const EConvertError&) {
                value = 0.0;
            }
            key.SetNumber(value);
        }
        key.SetNumber(TdvMdxPageCodec::StoredNumber(key.AsNumber()));
        break;
    case 'D':
        if (key.Kind() != vkNumber) {
            int32_t day = 0;
            try {
                day = key.IsEmpty() ? 0 : key.AsDate();
            } catch (const EConvertError&) {
                day = 0;
            }
            key.SetNumber(day < 1 ? TdvMdxPageCodec::kBlankDate : static_cast<double>(day));
        }
        break;
    default:
        if (key.Kind() != vkText && key.Kind() != vkBinary && !key.IsEmpty()) key.SetText(key.AsText());
        if (KeyLength() > 0 && key.Size() > KeyLength()) key.SetSize(KeyLength());
        if (trimBlanks) key.TrimRight();
        break;
    }
}

bool DVobjMDXTag::LayOut(int resultType, int32_t textLength) {
    if (!LayOutKey(resultType, textLength, kMaxKeyLength, TdvMdxPageCodec::kNumericKeyLength,
                   TdvMdxPageCodec::kDateKeyLength))
        return false;
    const int32_t entryLength = TdvMdxPageCodec::EntryLengthFor(KeyLength());
    const int32_t keysPerPage = TdvMdxPageCodec::KeysPerPageFor(entryLength, file_->BlockBytes());
    SetKeyLayout(KeyType(), KeyLength(), entryLength, keysPerPage);
    UseLayout();
    return KeysPerPage() >= 2;
}

void DVobjMDXTag::UseLayout() {
    codec_.SetLayout(file_->BlockBytes(), KeyType(), KeyLength(), EntryLength(), KeysPerPage(), StoredDescending());
}

bool DVobjMDXTag::WriteNewTag() {
    // An empty table gets an empty root leaf the same way: the build of no keys writes one.
    BuildAt(HeaderPosition());
    return true;
}

void DVobjMDXTag::BuildAt(int32_t headerPosition) {
    Place(Name(), headerPosition);
    ownHeader_ = true;
    std::vector<uint8_t> zero(static_cast<size_t>(file_->BlockBytes()), 0);
    file_->WritePage(headerPosition, zero.data(), file_->BlockBytes());
    Build();
}

void DVobjMDXTag::Build() {
    ReleaseNodes();
    firstPage_ = lastPage_ = 0;
    codec_.SetLink(0);
    {
        DVobjMDXFile::GrowingScope growing(*file_, this);
        DVobjSortMDX sorter(this);
        BuildTree(sorter);
        rootKnown_ = true;
    }
    WriteHeader();
}

void DVobjMDXTag::NoteAllocated(int32_t page) {
    if (firstPage_ == 0) firstPage_ = page;
    lastPage_ = page;
    codec_.SetLink(page);
    MarkHeaderDirty();
}

int32_t DVobjMDXTag::RootPage() {
    // A file nobody else may change keeps the root it read or built; a shared one is asked every time.
    if (file_->KeepsPages() && rootKnown_) return Root();
    // Read at every descent from the root (another process may have changed it), so the buffer is kept.
    headerBuffer_.resize(static_cast<size_t>(file_->BlockBytes()));
    file_->ExpectEntries(0);
    file_->ReadPage(HeaderPosition(), headerBuffer_.data(), file_->BlockBytes());
    const int32_t root =
        TdvMdxPageCodec::DecodeRoot(TdvByteView(headerBuffer_.data(), headerBuffer_.size(), file_->HeaderStructure()));
    TakeRoot(root);
    rootKnown_ = true;
    return root;
}

void DVobjMDXTag::ReadNode(int32_t page, DVobjIndexKey& node) {
    RequirePageInFile(page, false);
    file_->ExpectEntries(EntryLength());
    codec_.ReadNode(page, node);
}

std::string DVobjMDXTag::PageName(int32_t position, bool root) const {
    return "tag " + Name() + (root ? ": root " : ": page ") + std::to_string(position);
}

void DVobjMDXTag::WriteNode(DVobjIndexKey& node) {
    DVobjMDXFile::GrowingScope growing(*file_, this);
    if (node.kind_ == nodekind::kNewRoot || node.kind_ == nodekind::kTransient) node.kind_ = nodekind::kInterior;
    if (node.Count() == 0) node.kind_ = nodekind::kLeaf;  // an emptied interior page becomes an empty leaf
    const bool interior = !node.IsLeaf();
    const int32_t total = node.Count32();
    // An interior page keeps its pointer-only entry beside keys-per-page keys; a leaf keys-per-page keys.
    const int32_t capacity = interior ? KeysPerPage() + 1 : KeysPerPage();
    const int32_t block = file_->BlockBytes();
    const int32_t loadedFrom = node.page_;
    int32_t index = 0;
    int32_t chunk = total > capacity ? std::min(total - total / 2, capacity) : total;
    for (;;) {
        const int32_t remaining = total - index - chunk;
        if (remaining <= 0) {
            // Readers of a shared file take no lock: one descending between this write and the parent's would
            // meet the page without the keys the parent still sends there. The rest of a split page goes to a
            // fresh page instead, and the parent's write switches to the new pages at once.
            if (index > 0 && node.page_ == loadedFrom && node.Parent() && file_->Disk()->IsShared()) {
                node.leftLink_ = lastPage_;
                node.MoveToPage(file_->AllocatePage());
            }
            // Written last: root growth in LinkNewLeft may have moved the node to another page. A page keeps its
            // link word; a node never read from disk links to the tag's last page.
            codec_.SetLink(node.leftLink_ >= 0 ? node.leftLink_ : lastPage_);
            TdvByteView bytes = codec_.Encode(node, index, chunk, interior);
            file_->WritePage(node.page_, bytes.Data(), block);
            break;
        }
        // The first part goes to a new page linked to the tag's last page; the rest stays on the node's page.
        codec_.SetLink(lastPage_);
        DVobjIndexKeyData separator;
        separator.CopyFrom(*node.Entry(index + chunk - 1));
        std::vector<uint8_t> page;
        {
            TdvByteView bytes = codec_.Encode(node, index, chunk, interior);
            page.assign(bytes.Data(), bytes.Data() + bytes.Size());
        }
        separator.Target = file_->AllocatePage();
        node.LinkNewLeft(separator);
        file_->WritePage(separator.Target, page.data(), block);
        index += chunk;
        chunk = std::min(remaining, capacity);
    }
    node.dirty_ = false;
    codec_.SetLink(lastPage_);
}

void DVobjMDXTag::ReadHeader() {
    const int32_t block = file_->BlockBytes();
    std::vector<uint8_t> h(static_cast<size_t>(block));
    file_->ReadPage(HeaderPosition(), h.data(), block);
    TdvMdxTagHeader header;
    const TdvByteView view(h.data(), h.size(), file_->HeaderStructure());
    std::string problem = TdvMdxPageCodec::DecodeTagHeader(view, header);
    TakeHeader(header);
    firstPage_ = header.firstPage;
    lastPage_ = header.lastPage;
    ownHeader_ = false;
    if (problem.empty() && !file_->PageInFile(Root())) problem = "root " + std::to_string(Root());
    if (!problem.empty()) {
        file_->MarkFailed(file_->FileName() + ": tag " + Name() + ": header " + problem + " does not fit the file");
        return;
    }
    rootKnown_ = true;
    UseLayout();
    codec_.SetLink(lastPage_);
    if (!file_->Owner()) return;
    int type = exptype::kNone;
    DVobjIndexKeyData probe(kKeyCapacity);
    if (!ProbeStoredKey(probe, type, "tag " + Name() + ": expression", true)) return;
    // The key type is the header's; the expression must give keys of that type that fit the key length, or
    // seeks would answer the wrong record.
    const char keyType = KeyType();
    const bool fits = (keyType == 'N' && type == exptype::kNumber) || (keyType == 'D' && type == exptype::kDate) ||
                      (keyType == 'C' && (type == exptype::kText || type == exptype::kLogical) &&
                       (type == exptype::kLogical ? 1 : probe.Size()) <= KeyLength());
    if (!fits)
        FailAlone(file_->FileName() + ": tag " + Name() + ": key type " + std::string(1, keyType) + " and length " +
                  std::to_string(KeyLength()) + " do not fit key expression " + KeyExpression());
}

void DVobjMDXTag::WriteHeader() {
    if (!HeaderDirty()) return;
    const int32_t block = file_->BlockBytes();
    std::vector<uint8_t> h(static_cast<size_t>(block), 0);
    TdvWriteView view(h.data(), h.size(), file_->HeaderStructure());
    TdvMdxTagHeader header;
    static_cast<TdvTagHeader&>(header) = HeaderValue();
    header.firstPage = firstPage_;
    header.lastPage = lastPage_;
    if (ownHeader_) {
        TdvMdxPageCodec::EncodeTagHeader(header, view);
    } else {
        // Another writer's header: only the positions are ours to change, every other byte stays as it was.
        file_->ReadPage(HeaderPosition(), h.data(), block);
        TdvMdxPageCodec::EncodeTagPositions(header, view);
    }
    file_->WritePage(HeaderPosition(), h.data(), block);
    HeaderWritten();
}

// --- DVobjMDXFile --------------------------------------------------------------------------------------------

DVobjMDXFile::DVobjMDXFile(TdvIndexOwner* owner, bool overwrite, bool create, bool readOnly, bool shared,
                           const std::string& fileName)
    : DVobjIndexFile(owner, overwrite, create, readOnly, shared, fileName, ".MDX") {
    if (!opened_) return;
    if (!disk_->IsShared()) cache_ = std::make_unique<TdvPageCache>(TdvMdxPageCodec::kBlockBytes, kCacheSlots);
    if (disk_->FileSize() == 0 && readOnly) {
        // Nothing to read, and a file opened for reading is not made into a new one.
        MarkFailed(fileName_ + ": the file is empty");
        return;
    }
    if (disk_->FileSize() == 0) WriteNewHeader();
    else ReadExisting();
    if (!failed_) ApplyProductionRule();
}

DVobjMDXFile::~DVobjMDXFile() {
    try {
        const int32_t tags = TagCount();
        CloseTags();
        if (opened_ && headerDirty_ && !failed_) {
            TdvWholeFileLock lock(this);
            WriteHeaderUpkeep(tags);
        }
    } catch (...) {
        // See the base: destruction never throws.
    }
}

void DVobjMDXFile::WriteHeaderUpkeep(int32_t tags) {
    // The key upkeep forgets the allocation end before every record: the file's size tells it again.
    if (allocationEnd_ < 0) FindAllocationEnd();
    std::vector<uint8_t> first(kUnit);
    ReadBlock(0, first.data(), kUnit);
    TdvWriteView view(first.data(), first.size(), HeaderStructure());
    const int32_t stored = view.I32LE(32);
    TdvMdxPageCodec::EncodeHeaderUpkeep(tags, std::max(stored, allocationEnd_), view);
    WriteBlock(0, first.data(), kUnit);
    headerDirty_ = false;
}

void DVobjMDXFile::KeysChanged() {
    if (headerDirty_) WriteHeaderUpkeep(TagCount());
}

void DVobjMDXFile::WriteNewHeader() {
    TdvMdxFileHeader header;
    const std::string table = owner_ ? BaseStem(owner_->TableFileName()) : BaseStem(fileName_);
    header.tableName = table;
    header.nextFree = TdvMdxPageCodec::kHeaderArea / kUnit;
    std::vector<uint8_t> area(TdvMdxPageCodec::kHeaderArea, 0);
    TdvMdxPageCodec::EncodeNewFile(header, TdvWriteView(area.data(), area.size(), HeaderStructure()));
    WriteBlock(0, area.data(), static_cast<int32_t>(area.size()));
    allocationEnd_ = header.nextFree;
}

void DVobjMDXFile::ReadExisting() {
    std::vector<uint8_t> first(kUnit);
    ReadBlock(0, first.data(), kUnit);
    TdvMdxFileHeader header;
    const std::string problem =
        TdvMdxPageCodec::DecodeFileHeader(TdvByteView(first.data(), first.size(), HeaderStructure()), header);
    if (!problem.empty()) {
        MarkFailed(fileName_ + ": header " + problem + " does not describe an MDX file");
        return;
    }
    blockUnits_ = header.blockUnits;
    blockBytes_ = header.blockBytes;
    tableEntries_ = header.tableEntries;
    // The header area is the file header and the tag table: 2048 bytes with 48 entries. (The Part's blocks per
    // page x block size is the same for the usual block of 2 units; another block size does not move the table.)
    const int32_t table = TdvMdxPageCodec::kTableAt + tableEntries_ * TdvMdxPageCodec::kTableEntryLength;
    tableBytes_ = (table + kUnit - 1) / kUnit * kUnit;
    headerArea_ = tableBytes_;
    if (cache_ && blockBytes_ != TdvMdxPageCodec::kBlockBytes)
        cache_ = std::make_unique<TdvPageCache>(blockBytes_, kCacheSlots);
    allocationEnd_ = -1;
    std::vector<uint8_t> area(static_cast<size_t>(tableBytes_));
    ReadBlock(0, area.data(), tableBytes_);
    const TdvByteView view(area.data(), area.size(), HeaderStructure());
    // DecodeFileHeader saw to it that the table holds every tag the header counts.
    const int32_t count = header.tagCount;
    for (int32_t i = 1; i <= count && !failed_; ++i) {
        const TdvMdxTableEntry entry = TdvMdxPageCodec::DecodeTableEntry(view, i);
        if (entry.name.empty() || !PageInFile(entry.headerPosition)) {
            MarkFailed(fileName_ + ": tag table entry " + std::to_string(i) + " names no tag header in the file");
            break;
        }
        for (const DVobjIndexTag* t : tags_)
            if (t->HeaderPosition() == entry.headerPosition)
                MarkFailed(fileName_ + ": tags " + t->Name() + " and " + entry.name + " share a header");
        auto* tag = new DVobjMDXTag(this);
        tags_.Add(tag);
        tag->Place(entry.name, entry.headerPosition);
        tag->ReadHeader();
    }
    if (failed_) CloseTags();
}

void DVobjMDXFile::ApplyProductionRule() {
    if (!owner_) return;
    if (Stem(owner_->TableFileName()) != Stem(os::AbsolutePath(disk_->OsName()))) return;
    owner_->SetProductionIndex();
    // A production index names its table: a file built under another name (a pack writes the new set under
    // temporary names, then renames it) gets the table's name back the first time it is opened for writing.
    if (!disk_->IsReadWrite()) return;
    std::vector<uint8_t> first(kUnit);
    ReadBlock(0, first.data(), kUnit);
    TdvWriteView view(first.data(), first.size(), HeaderStructure());
    const std::string stem = BaseStem(owner_->TableFileName()).substr(0, 8);
    const std::string_view stored = view.Text(4, 16);
    if (stored.substr(0, stored.find('\0')) == stem) return;
    view.Fill(4, 16, 0);
    view.Put(4, stem.data(), stem.size());
    WriteBlock(0, first.data(), kUnit);
}

void DVobjMDXFile::WriteTagTable() {
    std::vector<uint8_t> area(static_cast<size_t>(tableBytes_));
    ReadBlock(0, area.data(), tableBytes_);
    std::vector<TdvMdxTableEntry> entries;
    for (const DVobjIndexTag* t : tags_) {
        entries.push_back(TdvMdxTableEntry{t->HeaderPosition(), t->Name(), t->KeyType()});
    }
    TdvWriteView view(area.data(), area.size(), HeaderStructure());
    TdvMdxPageCodec::EncodeTable(entries.data(), TagCount(), tableEntries_, view);
    if (allocationEnd_ < 0) FindAllocationEnd();
    TdvMdxPageCodec::EncodeHeaderUpkeep(TagCount(), allocationEnd_, view);
    WriteBlock(0, area.data(), tableBytes_);
    headerDirty_ = false;
}

DVobjIndexTag* DVobjMDXFile::CreateTag(const std::string& name, const std::string& keyExpression, bool unique,
                                       bool ascending, const std::string& forExpression) {
    if (!opened_ || !owner_ || failed_) return nullptr;
    const std::string tagName = os::UpperCase(name);
    bool good = !tagName.empty() && tagName.size() <= static_cast<size_t>(TdvMdxPageCodec::kMaxNameLength) &&
                !(tagName[0] >= '0' && tagName[0] <= '9');
    for (char c : tagName) good = good && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!good)
        ReportError(idxerr::kBadHeader, idxsub::kWriteNode,
                    fileName_ + ": tag name \"" + name +
                        "\": a tag name is 1 to 10 letters, digits or _, not starting with a digit");
    // Compile and lay out first: a key that cannot be indexed must not cost the file a tag.
    if (!DVobjMDXTag(this).CanLayOut(keyExpression, forExpression)) return nullptr;
    RequireSoleOpen();
    TdvWholeFileLock lock(this);
    // A tag of the same name is replaced (the last match; its pages are abandoned).
    for (int32_t i = TagCount() - 1; i >= 0; --i) {
        if (os::UpperCase(TagAt(i)->Name()) != tagName) continue;
        TagAt(i)->ReleaseNodes();
        tags_.Delete(static_cast<size_t>(i));
        break;
    }
    // The header area holds entry 0 and 47 tag entries: a 48th would overwrite the first block after it.
    if (TagCount() >= tableEntries_ - 1) {
        WriteTagTable();
        ReportError(idxerr::kBadHeader, idxsub::kWriteNode,
                    fileName_ + ": holds " + std::to_string(TagCount()) +
                        " tags, the most its tag table takes; tag " + tagName + " not added");
    }
    allocationEnd_ = -1;
    auto* tag = new DVobjMDXTag(this);
    size_t at = 0;
    while (at < tags_.Count() && os::UpperCase(tags_.Items(at)->Name()) < tagName) ++at;
    tags_.Insert(at, tag);
    tag->Place(tagName, AllocatePage());
    bool defined = false;
    try {
        defined = tag->DefineTag(tagName, keyExpression, unique, ascending, forExpression);
    } catch (...) {
        tags_.Remove(tag);
        WriteTagTable();
        throw;
    }
    if (!defined) tags_.Remove(tag);
    WriteTagTable();
    return defined ? tag : nullptr;
}

bool DVobjMDXFile::DeleteTag(const std::string& name) {
    if (!opened_ || failed_) return false;
    const std::string wanted = os::UpperCase(name);
    RequireSoleOpen();
    TdvWholeFileLock lock(this);
    for (int32_t i = TagCount() - 1; i >= 0; --i) {
        if (os::UpperCase(TagAt(i)->Name()) != wanted) continue;
        TagAt(i)->ReleaseNodes();
        tags_.Delete(static_cast<size_t>(i));
        WriteTagTable();
        if (TagCount() == 0) Reindex();
        return true;
    }
    return false;
}

int32_t DVobjMDXFile::FindAllocationEnd() {
    const int64_t units = std::max<int64_t>((disk_->FileSize() + kUnit - 1) / kUnit, headerArea_ / kUnit);
    allocationEnd_ = static_cast<int32_t>(std::min(units, kMaxUnits));
    return allocationEnd_;
}

int32_t DVobjMDXFile::AllocatePage() {
    if (allocationEnd_ < 0) FindAllocationEnd();
    if (allocationEnd_ > kMaxUnits - blockUnits_)
        ReportError(idxerr::kBadPointer, idxsub::kWriteNode, fileName_ + ": full");
    const int32_t at = allocationEnd_;
    allocationEnd_ += blockUnits_;
    headerDirty_ = true;
    if (growing_) growing_->NoteAllocated(at);
    return at;
}

bool DVobjMDXFile::PageInFile(int32_t position) {
    if (position < headerArea_ / kUnit) return false;
    const int64_t end = int64_t{position} + blockUnits_;
    if (end <= knownUnits_) return true;
    knownUnits_ = (disk_->FileSize() + kUnit - 1) / kUnit;
    // Blocks handed out but not yet written count as the file's too.
    if (allocationEnd_ > knownUnits_) knownUnits_ = allocationEnd_;
    return end <= knownUnits_;
}

bool DVobjMDXFile::ReadPage(int32_t position, uint8_t* buffer, int32_t count) {
    if (count != blockBytes_ || position < 0) throw ERangeError();
    if (cache_ && cache_->Get(position, buffer)) return true;
    const bool whole = ReadBlock(int64_t{position} * kUnit, buffer, count);
    if (whole) Remember(position, buffer);
    return whole;
}

void DVobjMDXFile::WritePage(int32_t position, const uint8_t* buffer, int32_t count) {
    if (count != blockBytes_ || position < 0) throw ERangeError();
    WriteBlock(int64_t{position} * kUnit, buffer, count);
    if (position + int64_t{blockUnits_} > knownUnits_ && knownUnits_ > 0) knownUnits_ = position + int64_t{blockUnits_};
    Remember(position, buffer);
}

void DVobjMDXFile::Remember(int32_t position, const uint8_t* block) {
    if (!cache_) return;
    bool upper = readingEntryLength_ <= 0;
    if (!upper)
        upper = TdvMdxPageCodec::IsInterior(
            TdvByteView(block, static_cast<size_t>(blockBytes_), HeaderStructure()), readingEntryLength_);
    cache_->Put(position, block, upper);
}

void DVobjMDXFile::PagesAbandoned() {
    if (cache_) cache_->Clear();
    knownUnits_ = 0;
}

void DVobjMDXFile::Reencrypt() {
    if (cache_) cache_->Clear();
    DVobjIndexFile::Reencrypt();
}

bool DVobjMDXFile::RenameFile(const std::string& newName) {
    if (!DVobjIndexFile::RenameFile(newName)) return false;
    std::vector<uint8_t> first(kUnit);
    ReadBlock(0, first.data(), kUnit);
    TdvWriteView view(first.data(), first.size(), HeaderStructure());
    view.Fill(4, 9, 0);
    const std::string stem = BaseStem(fileName_).substr(0, 8);
    view.Put(4, stem.data(), stem.size());
    WriteBlock(0, first.data(), kUnit);
    return true;
}

void DVobjMDXFile::Reindex() {
    if (!opened_ || failed_) return;
    RequireKeptTags();
    RequireSoleOpen();
    TdvWholeFileLock lock(this);
    for (DVobjIndexTag* t : tags_) t->ReleaseNodes();
    if (tags_.Count() == 0) {
        // The tag table says no tag is left before the blocks behind it are cut off.
        allocationEnd_ = headerArea_ / kUnit;
        WriteTagTable();
        disk_->Truncate(static_cast<uint64_t>(headerArea_));
        if (cache_) cache_->Clear();
        knownUnits_ = 0;
        return;
    }
    // Every tag is rebuilt whole in fresh blocks behind the old ones, and the tag table switches to the new
    // headers in one write: a kill at any moment leaves every tag whole, old or new. The old blocks are abandoned.
    for (DVobjIndexTag* t : tags_) static_cast<DVobjMDXTag*>(t)->BuildAt(AllocatePage());
    WriteTagTable();
}

}  // namespace velmora
