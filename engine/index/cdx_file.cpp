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

namespace velmora {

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
    : DVobjIndexTag(file, TdvDescending::kWalkedBackwards), file_(file), codec_(file), directory_(directory) {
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
    if (KeyType() == 'N' || KeyType() == 'D') {
        double value = 0.0;
        bool null = key.IsEmpty();
        if (!null) {
            try {
                if (KeyType() == 'D' && key.Kind() != vkNumber) {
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
        const int32_t room = nullMarker_ ? KeyLength() - 1 : KeyLength();
        generalOrder_->Translate(key.IsEmpty() ? std::string_view() : key.Bytes(), sortForm_,
                                 static_cast<size_t>(std::max(room, 0)));
        if (nullMarker_ && !sortForm_.empty()) sortForm_.insert(sortForm_.begin(), static_cast<char>(kValueMarker));
        if (sortForm_.empty()) key.SetText(std::string_view());
        else key.SetBinary(sortForm_.data(), static_cast<int32_t>(sortForm_.size()));
        return;
    }
    const int32_t room = nullMarker_ ? KeyLength() - 1 : KeyLength();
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

int DVobjCDXTag::EvaluateProbe(DVobjIndexKeyData& probe) {
    // A null has no width: the probe reads the record with nulls hidden, on every path.
    TdvIndexOwner* table = file_->Owner();
    struct Hidden {
        TdvIndexOwner* table;
        explicit Hidden(TdvIndexOwner* t) : table(t) { if (table) table->HideNulls(true); }
        ~Hidden() { if (table) table->HideNulls(false); }
    } hidden(table);
    return DVobjIndexTag::EvaluateProbe(probe);
}

bool DVobjCDXTag::LayOut(int resultType, int32_t textLength) {
    nullMarker_ = false;
    numberBytes_ = 8;
    switch (resultType) {
    case exptype::kText:
    case exptype::kLogical:
        if (textLength < 1 || textLength > TdvCdxPageCodec::kMaxKeyLength) return false;
        SetKeyType('C');
        UseLayout(textLength);
        return true;
    case exptype::kNumber:
        SetKeyType('N');
        UseLayout(8);
        return true;
    case exptype::kDate:
    case exptype::kDateTime:
        SetKeyType('D');
        UseLayout(8);
        return true;
    default:
        return false;
    }
}

void DVobjCDXTag::UseLayout(int32_t keyLength) {
    SetKeyLayout(KeyType(), keyLength, keyLength + 8, TdvCdxPageCodec::KeysPerPageFor(keyLength));
    codec_.SetLayout(keyLength, KeyType() == 'C');
    codec_.SetGeneral(generalOrder_ != nullptr);
}

void DVobjCDXTag::DefineDirectory() {
    TdvTagHeader value;
    value.keyLength = kDirectoryKeyLength;
    TakeHeader(value);
    UseLayout(kDirectoryKeyLength);
    WriteNewTag();
}

bool DVobjCDXTag::WriteNewTag() {
    TdvIndexOwner* table = directory_ ? nullptr : file_->Owner();
    if (table && table->KeepsNullFlags() && table->KeyMayBeNull(KeyExpression())) {
        // As other programs lay out a key that can be null: one byte longer, for the value marker.
        if (KeyType() == 'C' && KeyLength() + 1 > TdvCdxPageCodec::kMaxKeyLength) return false;
        nullMarker_ = true;
        UseLayout(KeyLength() + 1);
    }
    uint8_t zero[kHeader] = {};
    file_->WriteHeaderBytes(HeaderPosition(), zero);
    Build();
    WriteHeader();
    return true;
}

void DVobjCDXTag::Build() {
    ReleaseNodes();
    TdvIndexOwner* table = file_->Owner();
    if (!directory_ && table && table->RecordCount() > 0) {
        DVobjSortCDX sorter(this);
        BuildTree(sorter);
        return;
    }
    SetRoot(file_->AllocatePage());
    file_->WriteEmptyRoot(*this, Root());
    MarkHeaderDirty();
}

bool DVobjCDXTag::AddKey(const DVobjIndexKeyData& key) {
    DVobjIndexKeyData copy(kKeyCapacity);
    copy.CopyFrom(key);
    if (copy.OrderRecord == 0) copy.OrderRecord = key.Target;
    // Checked here, before any page changes: a key the pages cannot hold must not surface while they are written.
    DVobjIndexKeyData probe(kKeyCapacity);
    probe.CopyFrom(key);
    ConvertKey(probe, true);
    if (probe.Size() > KeyLength()) throw ERangeError();
    return DVobjIndexTag::AddKey(copy);
}

void DVobjCDXTag::ReadDirectory(const std::function<bool(const DVobjIndexKeyData&)>& take) {
    ForgetWalk();
    WalkStored(false, [&](const DVobjIndexKeyData* e) { return !e || take(*e); });
    ReleaseNodes();
}

void DVobjCDXTag::SwitchDirectory(const std::vector<std::pair<std::string, int32_t>>& entries) {
    ReleaseNodes();
    int32_t root = 0;
    if (entries.empty()) {
        root = file_->AllocatePage();
        file_->WriteEmptyRoot(*this, root);
    } else {
        DVobjSortCDX sorter(this);
        for (const auto& [name, offset] : entries) {
            TdvVariant key;
            key.SetText(name);
            sorter.AddKey(key, offset);
        }
        root = sorter.WritePages(nullptr);
    }
    SwitchRoot(root);
}

void DVobjCDXTag::SwitchRoot(int32_t root) {
    ReleaseNodes();
    ForgetWalk();
    SetRoot(root);
    RewriteHeader();
}

int32_t DVobjCDXTag::RootPage() {
    uint8_t header[kPage];
    file_->ReadPage(HeaderPosition(), header, kPage);
    return TakeRoot(TdvCdxPageCodec::DecodeRoot(TdvByteView(header, kPage, file_->HeaderStructure())));
}

void DVobjCDXTag::ReadNode(int32_t page, DVobjIndexKey& node) {
    RequirePageInFile(page, false);
    codec_.ReadNode(page, node);
}

std::string DVobjCDXTag::PageName(int32_t page, bool root) const {
    return root ? "root page " + std::to_string(page) + " of tag " + Name() : DVobjIndexTag::PageName(page, false);
}

void DVobjCDXTag::WriteNode(DVobjIndexKey& node) {
    codec_.SetLargest(LargestRecord());
    codec_.WriteTreeNode(node);
}

void DVobjCDXTag::RelinkSibling(int32_t page, bool left, int32_t value) { codec_.Relink(page, left, value); }

void DVobjCDXTag::ReadHeader() {
    uint8_t h[kHeader];
    file_->ReadHeaderBytes(HeaderPosition(), h);
    TdvCdxHeader header;
    std::string problem = TdvCdxPageCodec::DecodeHeader(TdvByteView(h, kHeader, file_->HeaderStructure()), header);
    header.unique = (header.options & (TdvCdxPageCodec::kUnique | TdvCdxPageCodec::kCandidate)) != 0;
    header.hasFor = (header.options & TdvCdxPageCodec::kFor) != 0;
    TakeHeader(header);
    options_ = static_cast<uint8_t>((header.options & ~TdvCdxPageCodec::kDirectory) | TdvCdxPageCodec::kCompact |
                                    TdvCdxPageCodec::kCompound);
    collationKind_ = header.collation;
    if (directory_) file_->NoteCounter(header.counter);
    if (problem.empty() && !file_->PageInFile(Root())) problem = "root page " + std::to_string(Root());
    if (problem.empty() && !directory_ && KeyExpression().empty()) problem = "key expression";
    if (problem.empty() && KeyLength() < 1) problem = "key length " + std::to_string(KeyLength());
    // The directory's keys are tag names of at most ten characters: read at another length they would come
    // apart into names no tag has.
    if (problem.empty() && directory_ && KeyLength() != kDirectoryKeyLength)
        problem = "key length " + std::to_string(KeyLength());
    if (!problem.empty()) {
        file_->MarkFailed(file_->FileName() + ": header of " + (directory_ ? "the tag directory" : "tag " + Name()) + ": " +
                          problem + " does not fit the file");
        return;
    }
    generalOrder_.reset();
    UseLayout(KeyLength());
    if (directory_ || !file_->Owner()) return;
    int type = exptype::kNone;
    DVobjIndexKeyData probe(kKeyCapacity);
    if (!ProbeStoredKey(probe, type, "expression of tag " + Name(), true)) return;
    const int32_t keyLength = KeyLength();
    // The stored key length tells the form: a nullable field's keys are one byte longer; a number four bytes
    // long is an integer.
    bool fits = true;
    switch (type) {
    case exptype::kText:
    case exptype::kLogical: {
        SetKeyType('C');
        const int32_t width = type == exptype::kLogical ? 1 : probe.Size();
        // A "GENERAL" tag's sort form takes two bytes a character.
        if (collationKind_ == 2 && type == exptype::kText) generalOrder_ = std::make_unique<TdvGeneralCollation>();
        nullMarker_ = keyLength == (generalOrder_ ? 2 * width : width) + 1;
        break;
    }
    case exptype::kNumber:
        SetKeyType('N');
        fits = keyLength == 4 || keyLength == 5 || keyLength == 8 || keyLength == 9;
        numberBytes_ = keyLength <= 5 ? 4 : 8;
        nullMarker_ = keyLength == 5 || keyLength == 9;
        break;
    case exptype::kDate:
    case exptype::kDateTime:
        SetKeyType('D');
        fits = keyLength == 8 || keyLength == 9;
        numberBytes_ = 8;
        nullMarker_ = keyLength == 9;
        break;
    default:
        fits = false;
        break;
    }
    if (!fits) {
        FailAlone(file_->FileName() + ": key length " + std::to_string(keyLength) + " of tag " + Name() +
                  " does not fit key expression " + KeyExpression());
        return;
    }
    UseLayout(keyLength);
    if (generalOrder_) LearnGeneralWeights();
    else if (KeyType() == 'C') LearnCollation();
}

void DVobjCDXTag::LearnGeneralWeights() {
    TdvIndexOwner* table = file_->Owner();
    if (!table || !CanEvaluateKey()) return;
    // The ends of a large tag show most of its characters; a small one is read whole.
    constexpr int kEndKeys = 512;
    constexpr int64_t kWholeCheckPages = 4096;
    const bool whole = file_->Disk()->FileSize() / kPage <= kWholeCheckPages;
    std::vector<std::pair<std::string, int32_t>> entries;
    auto collect = [&](bool fromEnd, int limit) {
        int taken = 0;
        WalkStored(fromEnd, [&](const DVobjIndexKeyData* e) {
            if (e && !e->IsEmpty()) entries.emplace_back(std::string(e->Bytes()), e->Target);
            return limit < 0 || ++taken < limit;
        });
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
        DropNodes();
        return;
    }
    TdvBuildRecordScope keep(table);
    DVobjIndexKeyData text(kKeyCapacity);
    for (const auto& [stored, record] : entries) {
        if (record < 1 || record > table->RecordCount()) continue;
        table->ReadRecordPhysical(record);
        bool evaluated = false;
        EvaluateKey(text, evaluated);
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
    constexpr int64_t kWholeCheckPages = 4096;  // 2 MB: a file this small is checked whole
    LearnStoredOrder(OrderLearning{kPage, kWholeCheckPages, false, true});
}

void DVobjCDXTag::WriteHeader() {
    if (!HeaderDirty()) return;
    uint8_t h[kHeader];
    EncodeHeaderBytes(h);
    file_->WriteHeaderBytes(HeaderPosition(), h);
    HeaderWritten();
}

void DVobjCDXTag::WriteCounter() {
    if (HeaderDirty()) {
        WriteHeader();
        return;
    }
    // The counter lies in the header's first page; the second holds the expressions, which did not change.
    uint8_t h[kHeader];
    EncodeHeaderBytes(h);
    file_->WritePage(HeaderPosition(), h, kPage);
}

void DVobjCDXTag::EncodeHeaderBytes(uint8_t* h) {
    TdvCdxHeader header;
    static_cast<TdvTagHeader&>(header) = HeaderValue();
    header.counter = directory_ ? file_->Counter() : 0;
    if (directory_) {
        header.options = TdvCdxPageCodec::kCompact | TdvCdxPageCodec::kCompound | TdvCdxPageCodec::kDirectory;
    } else {
        header.options = static_cast<uint8_t>(options_ & ~(TdvCdxPageCodec::kUnique | TdvCdxPageCodec::kFor));
        if (Unique() && !(options_ & TdvCdxPageCodec::kCandidate)) header.options |= TdvCdxPageCodec::kUnique;
        if (!Unique()) header.options &= static_cast<uint8_t>(~TdvCdxPageCodec::kCandidate);
        if (HasFor()) header.options |= TdvCdxPageCodec::kFor;
    }
    header.collation = directory_ ? 0 : collationKind_;
    header.signature = header.collation == 2 ? 2 : 1;
    if (!HasFor()) header.forExpression.clear();
    TdvCdxPageCodec::EncodeHeader(header, TdvWriteView(h, kHeader, file_->HeaderStructure()));
}

// --- DVobjCDXFile --------------------------------------------------------------------------------------------

DVobjCDXFile::DVobjCDXFile(TdvIndexOwner* owner, bool overwrite, bool create, bool readOnly, bool shared,
                           const std::string& fileName)
    : DVobjPagedIndexFile(owner, overwrite, create, readOnly, shared, fileName, ".CDX", kPage, kCacheSlots) {
    recordOrdered_ = true;
    if (!opened_) return;
    directory_ = std::make_unique<DVobjCDXTag>(this, true);
    directory_->Place(fileName_.substr(0, fileName_.rfind('.')), 0);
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
    directory_->Place(directory_->Name(), AllocatePage());
    AllocatePage();
    directory_->DefineDirectory();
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
        directory_->ReadDirectory([&](const DVobjIndexKeyData& e) {
            entries.push_back(Entry{os::UpperCase(e.IsEmpty() ? std::string_view() : e.Bytes()), e.Target});
            return entries.size() <= static_cast<size_t>(disk_->FileSize() / kHeader);
        });
    } catch (const EOrdaneError& e) {
        MarkFailed(e.what());
        return;
    }
    for (const Entry& entry : entries) {
        const bool named = !entry.name.empty() && std::all_of(entry.name.begin(), entry.name.end(), [](char c) {
            return static_cast<uint8_t>(c) > ' ' && static_cast<uint8_t>(c) != 0x7F;
        });
        if (!named) {
            MarkFailed(fileName_ + ": the tag directory holds an entry that names no tag");
            return;
        }
        if (entry.offset % kPage != 0 || !PageInFile(entry.offset) || !PageInFile(entry.offset + kPage)) {
            MarkFailed(fileName_ + ": tag " + entry.name + " has its header outside the file");
            return;
        }
        auto* tag = new DVobjCDXTag(this, false);
        tags_.Add(tag);
        tag->Place(entry.name, entry.offset);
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
    directory_->RewriteHeader();
}

DVobjIndexTag* DVobjCDXFile::CreateTag(const std::string& name, const std::string& keyExpression, bool unique,
                                       bool ascending, const std::string& forExpression) {
    if (!opened_ || failed_ || !owner_ || !directory_) return nullptr;
    // The directory holds names of at most 10 characters: a longer one is refused before anything is written.
    if (name.empty() || name.size() > kMaxTagName) return nullptr;
    // Compile and lay out first: a key that cannot be indexed must not cost the file anything.
    if (!DVobjCDXTag(this, false).CanLayOut(keyExpression, forExpression)) return nullptr;
    RequireSoleOpen();
    TdvWholeFileLock lock(this);
    const std::string upper = os::UpperCase(name);
    // The new tag is built whole on fresh pages before the directory names it; a tag it replaces stays listed
    // until the directory switches to the new one in one write, and its pages are then abandoned.
    DVobjCDXTag* old = FindTag(upper);
    auto* tag = new DVobjCDXTag(this, false);
    tags_.Add(tag);
    tag->Place(upper, AllocatePage());
    AllocatePage();
    if (!tag->DefineTag(upper, keyExpression, unique, ascending, forExpression)) {
        tags_.Remove(tag);
        return nullptr;
    }
    if (old) {
        SwitchDirectoryToTags(old);
        tags_.Remove(old);
    } else {
        AddDirectoryKey(upper, tag->HeaderPosition());
    }
    return tag;
}

void DVobjCDXFile::SwitchDirectoryToTags(const DVobjIndexTag* leave) {
    std::vector<std::pair<std::string, int32_t>> entries;
    for (int32_t i = 0; i < TagCount(); ++i)
        if (TagAt(i) != leave) entries.emplace_back(os::UpperCase(TagAt(i)->Name()), TagAt(i)->HeaderPosition());
    ++counter_;
    directory_->SwitchDirectory(entries);
}

bool DVobjCDXFile::DeleteTag(const std::string& name) {
    if (!opened_ || failed_ || !directory_) return false;
    DVobjCDXTag* tag = FindTag(name);
    if (!tag) return false;
    RequireSoleOpen();
    TdvWholeFileLock lock(this);
    SwitchDirectoryToTags(tag);
    tags_.Remove(tag);
    if (TagCount() == 0) {
        // Back to an empty directory's size, each step leaving a whole file: the empty root goes to its first
        // place, the header points there, and only then is the rest cut off.
        WriteEmptyRoot(*directory_, kHeader);
        directory_->SwitchRoot(kHeader);
        disk_->Truncate(kHeader + kPage);
        ForgetPages();
        allocationEnd_ = kHeader + kPage;
    }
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
    tag.PageCodec().EncodeLeaf(none, 0, 0, TdvCdxPageCodec::ParametersFor(tag.KeyLength(), 0), view);
    TdvCdxPageCodec::PutPageHeader(view, true, true, -1, -1);
    WritePage(offset, page, kPage);
}

void DVobjCDXFile::KeysChanging() {
    if (!directory_) return;
    // Other programs watch the counter: it moves, and the header goes out, before any page changes.
    ++counter_;
    directory_->WriteCounter();
}

bool DVobjCDXFile::ChangedOnDisk() {
    if (!disk_->IsShared() || !directory_) return false;
    return TakeChange();
}

bool DVobjCDXFile::CounterMoved() {
    if (!directory_) return true;
    // From the disk itself: a cached copy is what is being checked.
    uint8_t header[kPage];
    ReadBlock(0, header, kPage);
    const uint32_t counter = TdvCdxPageCodec::DecodeCounter(TdvByteView(header, kPage, HeaderStructure()));
    if (counter == counter_) return false;
    counter_ = counter;
    return true;
}

void DVobjCDXFile::Reindex() {
    if (!directory_ || failed_) return;
    RequireKeptTags();
    RequireSoleOpen();
    TdvWholeFileLock lock(this);
    // Every tag is rebuilt whole on fresh pages behind the old ones, then the directory switches to the new
    // headers in one write: a kill at any moment leaves every tag whole, old or new. The old pages are abandoned.
    for (int32_t i = 0; i < TagCount(); ++i) TagAt(i)->ReleaseNodes();
    directory_->ReleaseNodes();
    for (int32_t i = 0; i < TagCount(); ++i) {
        auto* tag = static_cast<DVobjCDXTag*>(TagAt(i));
        tag->Place(tag->Name(), AllocatePage());
        AllocatePage();
        uint8_t zero[kHeader] = {};
        WriteHeaderBytes(tag->HeaderPosition(), zero);
        tag->Build();
        tag->WriteHeader();
    }
    SwitchDirectoryToTags(nullptr);
}

}  // namespace velmora
