#include "engine/index/cdx_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/index/index_scopes.h"
#include "engine/index/learned_order.h"
#include "engine/index/sort_cdx.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"
#include "framework/base/exception.h"

namespace {
constexpr int32_t kPage = DVobjCDXFile::kPageSize;
constexpr int32_t kHeader = TdvCdxPageCodec::kHeaderSize;
constexpr int32_t kDirectoryKeyLength = 10;
constexpr size_t kMaxTagName = 10;
constexpr uint8_t kValueMarker = 0x80;  // leads the key of a nullable field's value


// The order-preserving big-endian bytes of a number: non-negative with the sign bit set, negative inverted.
void EncodeNumber(double value, int32_t width, uint8_t* out) {
    if (width == 4) {
        const double r = std::nearbyint(value);
        const int32_t i = r >= 2147483647.0 ? std::numeric_limits<int32_t>::max()
                          : r <= -2147483648.0 ? std::numeric_limits<int32_t>::min()
                                               : static_cast<int32_t>(r);
        const uint32_t u = static_cast<uint32_t>(i) ^ 0x80000000u;
        for (int b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(u >> (24 - 8 * b));
        return;
    }
    if (value == 0.0) value = 0.0;  // -0 is 0
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
    for (int b = 0; b < 8; ++b) out[b] = static_cast<uint8_t>(bits >> (56 - 8 * b));
}
}  // namespace

// --- DVobjCDXTag ---------------------------------------------------------------------------------------------

DVobjCDXTag::DVobjCDXTag(DVobjCDXFile* file, bool directory)
    : DVobjIndexTag(file), file_(file), codec_(file), directory_(directory) {
}

DVobjCDXTag::~DVobjCDXTag() { ReleaseNodesOnClose(); }

uint32_t DVobjCDXTag::LargestRecord() const {
    if (directory_) {
        const int64_t end = std::max<int64_t>(file_->AllocationEnd(), file_->Disk()->FileSize());
        return static_cast<uint32_t>(std::min<int64_t>(end, 0x7FFFFFFF));
    }
    TdvIndexOwner* table = file_->Owner();
    return table ? static_cast<uint32_t>(std::max(table->RecordCount(), 0)) : 0;
}

void DVobjCDXTag::ConvertKey(DVobjIndexKeyData& key, bool trimBlanks) {
    if (key.Kind() == vkBinary) return;  // a stored form already
    // A table with null flags tells a null (a key of kind empty, see TdvExpHandler::EvaluateToKey) from a blank
    // value; without them a blank value of a nullable field is taken for the null, as other programs do.
    TdvIndexOwner* table = directory_ ? nullptr : file_->Owner();
    const bool nullFlags = nullMarker_ && table && table->KeepsNullFlags();
    if (keyType_ == 'N' || keyType_ == 'D') {
        double value = 0.0;
        bool null = key.IsEmpty();
        if (!null) {
            try {
                if (keyType_ == 'D' && key.Kind() != vkNumber) {
                    const int32_t day = key.AsDate();
                    null = day <= 0 && nullMarker_ && !nullFlags;
                    value = day;
                } else {
                    value = key.AsNumber();
                }
            } catch (const EConvertError&) {
                // Text that is no number or date is sought as the text it is.
                return;
            }
        }
        uint8_t bytes[9] = {};
        int32_t n = 0;
        if (!(null && nullMarker_)) {
            if (nullMarker_) bytes[n++] = kValueMarker;
            EncodeNumber(value, numberBytes_, bytes + n);
            n += numberBytes_;
        }
        while (n > 0 && bytes[n - 1] == 0) --n;
        key.SetBinary(bytes, n);
        return;
    }
    const bool nullValue = key.Kind() == vkEmpty && key.IsEmpty();
    if (nullFlags && nullValue) return;  // the null key; kind empty, so converting it again keeps it null
    if (key.Kind() != vkText && !key.IsEmpty()) key.SetText(key.AsText());
    if (generalOrder_) {
        // The sort form is binary, so converting it again leaves it as it is; compared with the text entries of
        // a page it still matches them as a prefix.
        const int32_t room = nullMarker_ ? keyLength_ - 1 : keyLength_;
        generalOrder_->Translate(key.IsEmpty() ? std::string_view() : key.Bytes(), sortForm_,
                                 static_cast<size_t>(std::max(room, 0)));
        if (nullMarker_ && !sortForm_.empty()) sortForm_.insert(sortForm_.begin(), static_cast<char>(kValueMarker));
        if (sortForm_.empty()) key.SetText(std::string_view());
        else key.SetBinary(sortForm_.data(), static_cast<int32_t>(sortForm_.size()));
        return;
    }
    const int32_t room = nullMarker_ ? keyLength_ - 1 : keyLength_;
    if (room >= 0 && key.Size() > room) key.SetSize(room);
    if (trimBlanks || nullMarker_) key.TrimRight();
    if (nullMarker_ && (key.Size() > 0 || nullFlags)) {
        // Without null flags a blank value is read as the null, the empty key; with them it is a value: the
        // marker alone. The marked key is binary, so converting it again leaves it as it is (a value that itself
        // begins with the marker's byte is still marked); compared with the text entries of a page it still
        // matches them as a prefix.
        std::string marked(1, static_cast<char>(kValueMarker));
        marked.append(key.Bytes());
        key.SetBinary(marked.data(), static_cast<int32_t>(marked.size()));
    }
    if (nullMarker_ && key.Size() == 0) key.SetText(std::string_view());
}

int DVobjCDXTag::ProbeKey(DVobjIndexKeyData& probe) {
    // A null has no width: the probe reads the record with nulls hidden, on every path.
    TdvIndexOwner* table = file_->Owner();
    struct Hidden {
        TdvIndexOwner* table;
        explicit Hidden(TdvIndexOwner* t) : table(t) { if (table) table->HideNulls(true); }
        ~Hidden() { if (table) table->HideNulls(false); }
    } hidden(table);
    return keyHandler_->Evaluate(probe);
}

bool DVobjCDXTag::LayOut(int resultType, int32_t textLength) {
    nullMarker_ = false;
    numberBytes_ = 8;
    switch (resultType) {
    case exptype::kText:
    case exptype::kLogical:
        if (textLength < 1 || textLength > TdvCdxPageCodec::kMaxKeyLength) return false;
        keyType_ = 'C';
        keyLength_ = textLength;
        break;
    case exptype::kNumber:
        keyType_ = 'N';
        keyLength_ = 8;
        break;
    case exptype::kDate:
    case exptype::kDateTime:
        keyType_ = 'D';
        keyLength_ = 8;
        break;
    default:
        return false;
    }
    UseLayout();
    return true;
}

void DVobjCDXTag::UseLayout() {
    entryLength_ = keyLength_ + 8;
    keysPerPage_ = TdvCdxPageCodec::KeysPerPageFor(keyLength_);
    codec_.SetLayout(keyLength_, keyType_ == 'C');
    codec_.SetGeneral(generalOrder_ != nullptr);
}

bool DVobjCDXTag::DefineTag(const std::string& name, const std::string& keyExpression, bool unique,
                            bool ascending, const std::string& forExpression) {
    if (directory_) {
        DVobjIndexTag::DefineTag(name, std::string(), false, true, std::string());
        keyType_ = 'C';
        keyLength_ = kDirectoryKeyLength;
        UseLayout();
    } else {
        TdvIndexOwner* table = file_->Owner();
        if (!table) return false;
        DVobjIndexTag::DefineTag(name, keyExpression, unique, ascending, forExpression);
        reversed_ = !ascending;
        storedDescending_ = false;
        if (!keyHandler_) return false;
        DVobjIndexKeyData probe(256);
        const int type = ProbeKey(probe);
        if (!LayOut(type, type == exptype::kLogical ? 1 : probe.Size())) return false;
        if (table->KeepsNullFlags() && table->KeyMayBeNull(keyExpression)) {
            // As other programs lay out a key that can be null: one byte longer, for the value marker.
            if (keyType_ == 'C' && keyLength_ + 1 > TdvCdxPageCodec::kMaxKeyLength) return false;
            ++keyLength_;
            nullMarker_ = true;
            UseLayout();
        }
    }
    uint8_t zero[kHeader] = {};
    file_->WriteHeaderBytes(headerPosition_, zero);
    Build();
    WriteHeader();
    return true;
}

void DVobjCDXTag::Build() {
    ReleaseNodes();
    TdvIndexOwner* table = file_->Owner();
    if (directory_ || !table || table->RecordCount() == 0) {
        root_ = file_->AllocatePage();
        file_->WriteEmptyRoot(*this, root_);
    } else {
        if (!keyHandler_) file_->ReportError(idxerr::kNoTable, idxsub::kBuild, file_->FileName());
        DVobjSortCDX sorter(this);
        {
            TdvBuildRecordScope keep(table);
            const int32_t count = table->RecordCount();
            table->StatusUpdate(-1, 1, count);
            DVobjIndexKeyData key(256);
            for (int32_t n = 1; n <= count; ++n) {
                table->ReadRecordPhysical(n);
                table->StatusUpdate(1, n, 0);
                if (hasFor_ && !EvaluateFor()) continue;
                keyHandler_->Evaluate(key);
                ConvertKey(key, true);
                sorter.AddKey(key, n);
            }
            table->StatusUpdate(0, 0, 0);
        }
        root_ = sorter.WritePages(table);
    }
    headerDirty_ = true;
}

bool DVobjCDXTag::AddKey(const DVobjIndexKeyData& key) {
    DVobjIndexKeyData copy(256);
    copy.CopyFrom(key);
    if (copy.OrderRecord == 0) copy.OrderRecord = key.Target;
    // Checked here, before any page changes: a key the pages cannot hold must not surface while they are written.
    DVobjIndexKeyData probe(256);
    probe.CopyFrom(key);
    ConvertKey(probe, true);
    if (probe.Size() > keyLength_) throw ERangeError();
    return DVobjIndexTag::AddKey(copy);
}

bool DVobjCDXTag::RemoveDirectoryKey(const std::string& name, int32_t offset) {
    DVobjIndexKeyData key(32);
    key.SetText(name);
    key.Target = offset;
    if (Seek(key) != offset) {
        ReleaseNodes();
        return false;
    }
    rootNode_->DeleteCurrent();
    FlushNodes();
    ReleaseNodes();
    return true;
}

int32_t DVobjCDXTag::RootPage() {
    uint8_t header[kPage];
    file_->ReadPage(headerPosition_, header, kPage);
    return TakeRoot(TdvCdxPageCodec::DecodeRoot(TdvByteView(header, kPage, file_->HeaderStructure())));
}

void DVobjCDXTag::ReadNode(int32_t page, DVobjIndexKey& node) {
    RequirePageInFile(page, false);
    codec_.ReadNode(page, node);
}

std::string DVobjCDXTag::PageName(int32_t page, bool root) const {
    return root ? "root page " + std::to_string(page) + " of tag " + name_ : DVobjIndexTag::PageName(page, false);
}

void DVobjCDXTag::WriteNode(DVobjIndexKey& node) {
    codec_.SetLargest(LargestRecord());
    codec_.WriteTreeNode(node);
}

void DVobjCDXTag::ReadHeader() {
    uint8_t h[kHeader];
    file_->ReadHeaderBytes(headerPosition_, h);
    TdvCdxHeader header;
    std::string problem = TdvCdxPageCodec::DecodeHeader(TdvByteView(h, kHeader, file_->HeaderStructure()), header);
    root_ = header.root;
    keyLength_ = header.keyLength;
    options_ = static_cast<uint8_t>((header.options & ~TdvCdxPageCodec::kDirectory) | TdvCdxPageCodec::kCompact |
                                    TdvCdxPageCodec::kCompound);
    collationKind_ = header.collation;
    unique_ = (header.options & (TdvCdxPageCodec::kUnique | TdvCdxPageCodec::kCandidate)) != 0;
    hasFor_ = (header.options & TdvCdxPageCodec::kFor) != 0;
    ascending_ = !header.descending;
    reversed_ = header.descending;
    storedDescending_ = false;
    keyExpression_ = header.keyExpression;
    forExpression_ = header.forExpression;
    headerDirty_ = false;
    if (directory_) file_->counter_ = header.counter;
    if (problem.empty() && !file_->PageInFile(root_)) problem = "root page " + std::to_string(root_);
    if (problem.empty() && !directory_ && keyExpression_.empty()) problem = "key expression";
    if (problem.empty() && keyLength_ < 1) problem = "key length " + std::to_string(keyLength_);
    if (!problem.empty()) {
        file_->MarkFailed(file_->FileName() + ": header of tag " + name_ + ": " + problem + " does not fit the file");
        return;
    }
    keyType_ = 'C';
    generalOrder_.reset();
    UseLayout();
    if (directory_) return;
    TdvIndexOwner* table = file_->Owner();
    if (!table) return;
    int type = exptype::kNone;
    DVobjIndexKeyData probe(256);
    try {
        PrepareKeyExpression();
        PrepareForExpression();
        if (keyHandler_) type = ProbeKey(probe);
    } catch (const std::exception& e) {
        file_->MarkFailed(file_->FileName() + ": expression of tag " + name_ + ": " + e.what());
        return;
    }
    // The stored key length tells the form: a nullable field's keys are one byte longer; a number four bytes
    // long is an integer.
    bool fits = true;
    switch (type) {
    case exptype::kText:
    case exptype::kLogical: {
        keyType_ = 'C';
        const int32_t width = type == exptype::kLogical ? 1 : probe.Size();
        // A "GENERAL" tag's sort form takes two bytes a character.
        if (collationKind_ == 2 && type == exptype::kText) generalOrder_ = std::make_unique<TdvGeneralCollation>();
        nullMarker_ = keyLength_ == (generalOrder_ ? 2 * width : width) + 1;
        break;
    }
    case exptype::kNumber:
        keyType_ = 'N';
        fits = keyLength_ == 4 || keyLength_ == 5 || keyLength_ == 8 || keyLength_ == 9;
        numberBytes_ = keyLength_ <= 5 ? 4 : 8;
        nullMarker_ = keyLength_ == 5 || keyLength_ == 9;
        break;
    case exptype::kDate:
    case exptype::kDateTime:
        keyType_ = 'D';
        fits = keyLength_ == 8 || keyLength_ == 9;
        numberBytes_ = 8;
        nullMarker_ = keyLength_ == 9;
        break;
    default:
        fits = false;
        break;
    }
    if (!fits) {
        file_->MarkFailed(file_->FileName() + ": key length " + std::to_string(keyLength_) + " of tag " + name_ +
                          " does not fit key expression " + keyExpression_);
        return;
    }
    UseLayout();
    if (generalOrder_) LearnGeneralWeights();
    else if (keyType_ == 'C') LearnCollation();
}

void DVobjCDXTag::LearnGeneralWeights() {
    TdvIndexOwner* table = file_->Owner();
    if (!table || !keyHandler_) return;
    // The ends of a large tag show most of its characters; a small one is read whole.
    constexpr int kEndKeys = 512;
    constexpr int64_t kWholeCheckPages = 4096;
    const bool whole = file_->Disk()->FileSize() / kPage <= kWholeCheckPages;
    std::vector<std::pair<std::string, int32_t>> entries;
    auto collect = [&](bool fromEnd, int limit) {
        LoadRoot();
        int taken = 0;
        for (bool ok = fromEnd ? rootNode_->Last() : rootNode_->First(); ok && (limit < 0 || taken < limit);
             ok = fromEnd ? rootNode_->Prior() : rootNode_->Next(), ++taken) {
            loads_ = 0;
            if (const DVobjIndexKeyData* e = rootNode_->CurrentEntry())
                if (!e->IsEmpty()) entries.emplace_back(std::string(e->Bytes()), e->Target);
        }
    };
    try {
        ForgetWalk();
        collect(false, whole ? -1 : kEndKeys);
        if (!whole) {
            ForgetWalk();
            collect(true, kEndKeys);
        }
        ReleaseNodes();
    } catch (const EOrdaneError&) {
        // A damaged page keeps this engine's weights; the page is reported when a seek or a walk reaches it.
        Recycle(std::move(rootNode_));
        return;
    }
    TdvBuildRecordScope keep(table);
    DVobjIndexKeyData text(256);
    for (const auto& [stored, record] : entries) {
        if (record < 1 || record > table->RecordCount()) continue;
        table->ReadRecordPhysical(record);
        keyHandler_->Evaluate(text);
        std::string_view form = stored;
        if (nullMarker_) {
            if (form.empty() || static_cast<uint8_t>(form[0]) != kValueMarker) continue;
            form.remove_prefix(1);
        }
        // A pair that contradicts the others (a stale entry) teaches nothing; verify reports it.
        generalOrder_->Learn(text.IsEmpty() ? std::string_view() : text.Bytes(), form);
    }
}

void DVobjCDXTag::LearnCollation() {
    collation_ = nullptr;
    learned_ = false;
    constexpr int kEndKeys = 256;
    constexpr int64_t kWholeCheckPages = 4096;  // 2 MB: a file this small is checked whole
    const bool whole = file_->Disk()->FileSize() / kPage <= kWholeCheckPages;
    auto collect = [&](bool fromEnd, int limit) {
        std::vector<std::string> out;
        LoadRoot();
        for (bool ok = fromEnd ? rootNode_->Last() : rootNode_->First();
             ok && (limit < 0 || static_cast<int>(out.size()) < limit);
             ok = fromEnd ? rootNode_->Prior() : rootNode_->Next()) {
            loads_ = 0;  // one move at a time, as Navigate counts them
            if (const DVobjIndexKeyData* e = rootNode_->CurrentEntry())
                out.emplace_back(e->IsEmpty() ? std::string_view() : e->Bytes());
        }
        if (fromEnd) std::reverse(out.begin(), out.end());
        return out;
    };
    std::vector<std::string> keys;
    try {
        ForgetWalk();
        keys = collect(false, whole ? -1 : kEndKeys);
        if (!whole) {
            const std::vector<std::string> tail = collect(true, kEndKeys);
            keys.insert(keys.end(), tail.begin(), tail.end());
        }
        ReleaseNodes();
        if (KeysInOrder(keys, nullptr, false)) return;
        if (!whole) {
            ForgetWalk();
            keys = collect(false, -1);
            ReleaseNodes();
        }
    } catch (const EOrdaneError&) {
        // A damaged page: the order stays byte order, and the page is reported when a seek or a walk reaches it.
        Recycle(std::move(rootNode_));
        return;
    }
    if (!LearnKeyOrder(keys, false, weights_) && !LearnCaseBlindOrder(keys, false, weights_)) return;
    collation_ = weights_.data();
    learned_ = true;
}

void DVobjCDXTag::WriteHeader() {
    if (!headerDirty_) return;
    TdvCdxHeader header;
    header.root = root_;
    header.counter = directory_ ? file_->counter_ : 0;
    header.keyLength = keyLength_;
    if (directory_) {
        header.options = TdvCdxPageCodec::kCompact | TdvCdxPageCodec::kCompound | TdvCdxPageCodec::kDirectory;
    } else {
        header.options = static_cast<uint8_t>(options_ & ~(TdvCdxPageCodec::kUnique | TdvCdxPageCodec::kFor));
        if (unique_ && !(options_ & TdvCdxPageCodec::kCandidate)) header.options |= TdvCdxPageCodec::kUnique;
        if (!unique_) header.options &= static_cast<uint8_t>(~TdvCdxPageCodec::kCandidate);
        if (hasFor_) header.options |= TdvCdxPageCodec::kFor;
    }
    header.collation = directory_ ? 0 : collationKind_;
    header.signature = header.collation == 2 ? 2 : 1;
    header.descending = !ascending_;
    header.keyExpression = keyExpression_;
    header.forExpression = hasFor_ ? forExpression_ : std::string();
    uint8_t h[kHeader];
    TdvCdxPageCodec::EncodeHeader(header, TdvWriteView(h, kHeader, file_->HeaderStructure()));
    file_->WriteHeaderBytes(headerPosition_, h);
    headerDirty_ = false;
}

// --- DVobjCDXFile --------------------------------------------------------------------------------------------

DVobjCDXFile::DVobjCDXFile(TdvIndexOwner* owner, bool overwrite, bool create, bool readOnly, bool shared,
                           const std::string& fileName)
    : DVobjPagedIndexFile(owner, overwrite, create, readOnly, shared, fileName, ".CDX", kPage, kCacheSlots) {
    recordOrdered_ = true;
    if (!opened_) return;
    directory_ = std::make_unique<DVobjCDXTag>(this, true);
    directory_->headerPosition_ = 0;
    directory_->name_ = fileName_.substr(0, fileName_.rfind('.'));
    if (disk_->FileSize() > kPage) {
        allocationEnd_ = -1;
        directory_->ReadHeader();
        if (failed_) return;
        FindAllocationEnd();
        LoadTags();
        if (!failed_) MarkStructural();
        return;
    }
    if (readOnly) {
        MarkFailed(fileName_ + ": the file holds no tag directory");
        return;
    }
    TdvWholeFileLock lock(this);
    disk_->Truncate(0);
    allocationEnd_ = 0;
    directory_->headerPosition_ = AllocatePage();
    AllocatePage();
    directory_->DefineTag(directory_->name_, std::string(), false, true, std::string());
    MarkStructural();
}

void DVobjCDXFile::MarkStructural() {
    // The table's structural index is the file of its own name: opening it marks the table as having one.
    if (!owner_) return;
    const std::string table = os::UpperCase(owner_->TableFileName());
    const size_t slash = table.find_last_of("/\\:");
    std::string base = slash == std::string::npos ? table : table.substr(slash + 1);
    base = base.substr(0, base.rfind('.'));
    if (base == fileName_.substr(0, fileName_.rfind('.'))) owner_->SetProductionIndex();
}

DVobjCDXFile::~DVobjCDXFile() {
    // See the base: destruction never throws. The directory goes even when a tag's last write failed.
    try {
        CloseTags();
    } catch (...) {
    }
    try {
        if (directory_) directory_->ReleaseNodes();
    } catch (...) {
    }
    directory_.reset();
}

void DVobjCDXFile::LoadTags() {
    struct Entry {
        std::string name;
        int32_t offset;
    };
    std::vector<Entry> entries;
    try {
        DVobjCDXTag& d = *directory_;
        d.ForgetWalk();
        d.LoadRoot();
        for (bool ok = d.rootNode_->First(); ok; ok = d.rootNode_->Next()) {
            d.loads_ = 0;
            if (const DVobjIndexKeyData* e = d.rootNode_->CurrentEntry())
                entries.push_back(Entry{os::UpperCase(e->IsEmpty() ? std::string_view() : e->Bytes()), e->Target});
            if (entries.size() > static_cast<size_t>(disk_->FileSize() / kHeader)) break;
        }
        d.ReleaseNodes();
    } catch (const EOrdaneError& e) {
        MarkFailed(e.what());
        return;
    }
    for (const Entry& entry : entries) {
        if (entry.offset % kPage != 0 || !PageInFile(entry.offset) || !PageInFile(entry.offset + kPage)) {
            MarkFailed(fileName_ + ": tag " + entry.name + " has its header outside the file");
            return;
        }
        auto* tag = new DVobjCDXTag(this, false);
        tags_.Add(tag);
        tag->name_ = entry.name;
        tag->headerPosition_ = entry.offset;
        tag->ReadHeader();
        if (failed_) return;
    }
}

DVobjCDXTag* DVobjCDXFile::FindTag(const std::string& name) const {
    const std::string wanted = os::UpperCase(name);
    for (int32_t i = TagCount() - 1; i >= 0; --i)
        if (os::UpperCase(TagAt(i)->Name()) == wanted) return static_cast<DVobjCDXTag*>(TagAt(i));
    return nullptr;
}

void DVobjCDXFile::AddDirectoryKey(const std::string& name, int32_t offset) {
    DVobjIndexKeyData key(32);
    key.SetText(os::UpperCase(name));
    key.Target = key.OrderRecord = offset;
    directory_->AddKey(key);
    directory_->ReleaseNodes();
    directory_->headerDirty_ = true;
    directory_->WriteHeader();
}

DVobjIndexTag* DVobjCDXFile::CreateTag(const std::string& name, const std::string& keyExpression, bool unique,
                                       bool ascending, const std::string& forExpression) {
    if (!opened_ || failed_ || !owner_ || !directory_) return nullptr;
    // The directory holds names of at most 10 characters: a longer one is refused before anything is written.
    if (name.empty() || name.size() > kMaxTagName) return nullptr;
    {
        // Compile and lay out first: a key that cannot be indexed must not cost the file anything.
        DVobjCDXTag probe(this, false);
        int32_t width = 0;
        const int type = ProbeNewKey(keyExpression, forExpression, width);
        if (!probe.LayOut(type, width)) return nullptr;
    }
    RequireSoleOpen();
    TdvWholeFileLock lock(this);
    const std::string upper = os::UpperCase(name);
    if (DVobjCDXTag* old = FindTag(upper)) {
        // The old tag's pages are abandoned.
        directory_->RemoveDirectoryKey(old->Name(), old->headerPosition_);
        tags_.Remove(old);
    }
    auto* tag = new DVobjCDXTag(this, false);
    tags_.Add(tag);
    tag->name_ = upper;
    tag->headerPosition_ = AllocatePage();
    AllocatePage();
    tag->collationKind_ = 1;
    if (!tag->DefineTag(upper, keyExpression, unique, ascending, forExpression)) {
        tags_.Remove(tag);
        return nullptr;
    }
    AddDirectoryKey(upper, tag->headerPosition_);
    return tag;
}

bool DVobjCDXFile::DeleteTag(const std::string& name) {
    if (!opened_ || failed_ || !directory_) return false;
    DVobjCDXTag* tag = FindTag(name);
    if (!tag) return false;
    RequireSoleOpen();
    TdvWholeFileLock lock(this);
    directory_->RemoveDirectoryKey(tag->Name(), tag->headerPosition_);
    tags_.Remove(tag);
    if (TagCount() == 0) Reindex();
    return true;
}

void DVobjCDXFile::ReadHeaderBytes(int32_t offset, uint8_t* header) {
    ReadPage(offset, header, kPage);
    ReadPage(offset + kPage, header + kPage, kPage);
}

void DVobjCDXFile::WriteHeaderBytes(int32_t offset, const uint8_t* header) {
    WritePage(offset, header, kPage);
    WritePage(offset + kPage, header + kPage, kPage);
}

bool DVobjCDXFile::UpperPage(int32_t, const uint8_t* page) {
    return !TdvCdxPageCodec::IsLeaf(TdvByteView(page, kPage, HeaderStructure()));
}

void DVobjCDXFile::WriteEmptyRoot(DVobjCDXTag& tag, int32_t offset) {
    uint8_t page[kPage] = {};
    TdvWriteView view(page, kPage, TdvStructure{idxerr::kBadPage, idxsub::kWriteNode, fileName_});
    DVobjIndexKey none(&tag, nullptr);
    tag.codec_.EncodeLeaf(none, 0, 0, TdvCdxPageCodec::ParametersFor(tag.KeyLength(), 0), view);
    TdvCdxPageCodec::PutPageHeader(view, true, true, -1, -1);
    WritePage(offset, page, kPage);
}

void DVobjCDXFile::UpdateKeys(int32_t recordNumber, bool append) {
    if (directory_) {
        // Other programs watch the counter: it moves, and the header goes out, before any page changes.
        ++counter_;
        directory_->headerDirty_ = true;
        directory_->WriteHeader();
    }
    DVobjPagedIndexFile::UpdateKeys(recordNumber, append);
}

bool DVobjCDXFile::ChangedOnDisk() {
    if (!disk_->IsShared() || !directory_) return false;
    uint8_t header[kPage];
    ReadPage(0, header, kPage);
    const uint32_t counter = TdvCdxPageCodec::DecodeCounter(TdvByteView(header, kPage, HeaderStructure()));
    ForgetSize();  // another program may have added pages
    allocationEnd_ = -1;
    if (counter == counter_) return false;
    counter_ = counter;
    return true;
}

void DVobjCDXFile::Reindex() {
    if (!directory_ || failed_) return;
    RequireSoleOpen();
    TdvWholeFileLock lock(this);
    for (int32_t i = 0; i < TagCount(); ++i) TagAt(i)->ReleaseNodes();
    directory_->ReleaseNodes();
    disk_->Truncate(0);
    ForgetPages();
    allocationEnd_ = 0;
    counter_ = 0;
    directory_->headerPosition_ = AllocatePage();
    AllocatePage();
    directory_->DefineTag(directory_->name_, std::string(), false, true, std::string());
    for (int32_t i = 0; i < TagCount(); ++i) {
        auto* tag = static_cast<DVobjCDXTag*>(TagAt(i));
        tag->headerPosition_ = AllocatePage();
        AllocatePage();
        uint8_t zero[kHeader] = {};
        WriteHeaderBytes(tag->headerPosition_, zero);
        tag->Build();
        tag->WriteHeader();
        AddDirectoryKey(tag->Name(), tag->headerPosition_);
    }
}
