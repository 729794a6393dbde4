#include "engine/index/ndx_file.h"

#include <cmath>
#include <cstring>

#include "engine/index/index_scopes.h"
#include "engine/index/sort_ndx.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/errors.h"

namespace velmora {

namespace {
constexpr int32_t kBlock = DVobjNDXFile::kBlockSize;
constexpr double kBlankDate = 1e100;
constexpr int32_t kMaxKeyLength = 239;  // the sorter takes key length + 1 <= 240 bytes

// The header block as a structure of the file, for the view's errors.

// Whether a cached node page is interior.
bool InteriorPage(const DVobjIndexFile* file, const uint8_t* page) {
    return TdvNdxPageCodec::IsInterior(
        TdvByteView(page, kBlock, TdvStructure{idxerr::kBadPage, idxsub::kReadNode, file->FileName()}));
}

}  // namespace

// --- DVobjNDXTag ---------------------------------------------------------------------------------------------

DVobjNDXTag::DVobjNDXTag(DVobjNDXFile* file) : DVobjIndexTag(file), file_(file), codec_(file) {}

DVobjNDXTag::~DVobjNDXTag() { ReleaseNodesOnClose(); }

void DVobjNDXTag::ConvertKey(DVobjIndexKeyData& key, bool trimBlanks) {
    if (KeyType() == 'D' && datesAsText_) {
        if (key.Kind() == vkDate || key.Kind() == vkNumber) {
            const int32_t day = key.Kind() == vkDate ? key.AsDate() : static_cast<int32_t>(key.AsNumber());
            key.SetText(day > 0 ? DBFDate().JulianToStorage(day) : std::string());
        }
        if (trimBlanks) key.TrimRight();
        return;
    }
    switch (KeyType()) {
    case 'N':
        if (key.Kind() != vkNumber) key.SetNumber(key.IsEmpty() ? 0.0 : key.AsNumber());
        break;
    case 'D':
        if (key.Kind() != vkNumber) {
            const int32_t day = key.IsEmpty() ? 0 : key.AsDate();
            if (dateBase_ != 0) key.SetNumber(day < 0.1 ? 0.0 : static_cast<double>(day - dateBase_));
            else key.SetNumber(day < 0.1 ? kBlankDate : static_cast<double>(day));
        }
        break;
    default:
        if (key.Kind() != vkText && !key.IsEmpty()) key.SetText(key.AsText());
        if (KeyLength() > 0 && key.Size() > KeyLength()) key.SetSize(KeyLength());
        if (trimBlanks) key.TrimRight();
        break;
    }
}

bool DVobjNDXTag::LayOut(int resultType, int32_t textLength) {
    datesAsText_ = false;
    if (!LayOutKey(resultType, textLength, kMaxKeyLength, 12, 8)) return false;
    const int32_t entryLength = TdvNdxPageCodec::EntryLengthFor(KeyLength());
    SetKeyLayout(KeyType(), KeyLength(), entryLength, TdvNdxPageCodec::KeysPerPageFor(entryLength));
    UseLayout();
    return true;
}

void DVobjNDXTag::UseLayout() {
    codec_.SetLayout(KeyLength(), EntryLength(), KeysPerPage(), KeyType() == 'C' || datesAsText_);
}

bool DVobjNDXTag::WriteNewTag() {
    // The header is block 0, where the file's creation put it.
    uint8_t zero[kBlock] = {};
    file_->WritePage(0, zero, kBlock);
    if (file_->Owner()->RecordCount() == 0) {
        SetRoot(file_->AllocatePage());
        file_->WritePage(Root(), zero, kBlock);
    } else {
        Build();
    }
    RewriteHeader();
    return true;
}

void DVobjNDXTag::Build() {
    ReleaseNodes();
    DVobjSortNdx sorter(this);
    BuildTree(sorter);
    WriteHeader();
}

int32_t DVobjNDXTag::RootPage() {
    uint8_t header[kBlock];
    file_->ReadPage(0, header, kBlock);
    return TakeRoot(TdvNdxPageCodec::DecodeRoot(TdvByteView(header, kBlock, file_->HeaderStructure())));
}

void DVobjNDXTag::ReadNode(int32_t page, DVobjIndexKey& node) {
    RequirePageInFile(page, false);
    codec_.ReadNode(page, node);
}

std::string DVobjNDXTag::PageName(int32_t block, bool root) const {
    return (root ? "root block " : "block ") + std::to_string(block);
}

void DVobjNDXTag::WriteNode(DVobjIndexKey& node) { codec_.WriteNode(node); }

void DVobjNDXTag::ReadHeader() {
    uint8_t h[kBlock];
    if (!file_->ReadPage(0, h, kBlock) && file_->Disk()->FileSize() < kBlock) {
        file_->MarkFailed(file_->FileName() + ": the file ends within its header (" +
                          std::to_string(file_->Disk()->FileSize()) + " of " + std::to_string(kBlock) + " bytes)");
        return;
    }
    TdvNdxHeader header;
    std::string problem = TdvNdxPageCodec::DecodeHeader(TdvByteView(h, kBlock, file_->HeaderStructure()), header);
    TakeHeader(header);
    storedKeyType_ = header.keyTypeWord;
    if (problem.empty() && !file_->PageInFile(Root())) problem = "root block " + std::to_string(Root());
    if (!problem.empty()) {
        file_->MarkFailed(file_->FileName() + ": header " + problem + " does not fit the file");
        return;
    }
    SetKeyType(storedKeyType_ == TdvNdxPageCodec::kNumericKeyType ? 'N' : 'C');
    UseLayout();
    if (!file_->Owner()) return;
    int type = exptype::kNone;
    DVobjIndexKeyData probe(kKeyCapacity);
    if (!ProbeStoredKey(probe, type, "key expression " + KeyExpression())) return;
    // The stored layout must fit what the expression gives: a key cut shorter than the expression's width, or
    // numbers kept as text, would make seeks answer the wrong record.
    const bool storedNumeric = storedKeyType_ == TdvNdxPageCodec::kNumericKeyType;
    std::string misfit;
    if (type == exptype::kNumber && (!storedNumeric || KeyLength() != TdvNdxPageCodec::kNumericKeyLength))
        misfit = "numeric";
    if (type == exptype::kDate && KeyLength() != TdvNdxPageCodec::kNumericKeyLength) misfit = "date";
    if ((type == exptype::kText || type == exptype::kLogical) &&
        (storedNumeric || probe.Size() > KeyLength()))
        misfit = "character, " + std::to_string(probe.Size()) + " wide";
    if (!misfit.empty()) {
        file_->MarkFailed(file_->FileName() + ": key length " + std::to_string(KeyLength()) + " and type " +
                          (storedNumeric ? "numeric" : "character") + " do not fit key expression " +
                          KeyExpression() + " (" + misfit + ")");
        return;
    }
    switch (type) {
    case exptype::kNumber:
        SetKeyType('N');
        break;
    case exptype::kDate:
        SetKeyType('D');
        // One writer keeps date keys as "yyyymmdd" text (key type word 0, key length 8): seek them as such.
        datesAsText_ = storedKeyType_ == TdvNdxPageCodec::kTextKeyType &&
                       KeyLength() == TdvNdxPageCodec::kNumericKeyLength;
        UseLayout();
        if (!datesAsText_) DetectDateBase();
        break;
    case exptype::kText:
    case exptype::kLogical:
        SetKeyType('C');
        break;
    default:
        file_->MarkFailed(file_->FileName() + ": key expression " + KeyExpression() + " gives no key");
        return;
    }
    UseLayout();
}

void DVobjNDXTag::DetectDateBase() {
    constexpr double kFirstJulian = 1721426.0;  // 0001-01-01: every Julian day key lies above it
    constexpr int32_t kDaysBefore1900 = 2415021;
    constexpr int kProbe = 64;
    try {
        bool small = false;
        for (int side = 0; side < 2 && !small; ++side) {
            int probed = 0;
            // The first dated key from each end tells.
            WalkStored(side == 1, [&](const DVobjIndexKeyData* e) {
                const double d = e ? e->AsNumber() : 0.0;
                if (d != 0.0 && d != kBlankDate) {
                    small = d > 0.0 && d < kFirstJulian;
                    return false;
                }
                return ++probed < kProbe;
            });
        }
        DropNodes();
        if (small) dateBase_ = kDaysBefore1900;
    } catch (const EOrdaneError& e) {
        DropNodes();
        file_->MarkFailed(e.what());
    }
}

void DVobjNDXTag::WriteHeader() {
    if (!HeaderDirty()) return;
    const bool numeric = (KeyType() == 'N' || KeyType() == 'D' || KeyType() == 'F') && !datesAsText_;
    TdvNdxHeader header;
    static_cast<TdvTagHeader&>(header) = HeaderValue();
    header.allocationEnd = file_->AllocationEnd() >= 0 ? file_->AllocationEnd() : file_->FindAllocationEnd();
    if (numeric) header.keyLength = TdvNdxPageCodec::kNumericKeyLength;
    header.keyTypeWord = numeric ? TdvNdxPageCodec::kNumericKeyType : TdvNdxPageCodec::kTextKeyType;
    uint8_t h[kBlock];
    TdvNdxPageCodec::EncodeHeader(header, TdvWriteView(h, kBlock, file_->HeaderStructure()));
    file_->WritePage(0, h, kBlock);
    HeaderWritten();
}

// --- DVobjNDXFile --------------------------------------------------------------------------------------------

DVobjNDXFile::DVobjNDXFile(TdvIndexOwner* owner, bool overwrite, bool create, bool readOnly, bool shared,
                           const std::string& fileName)
    : DVobjIndexFile(owner, overwrite, create, readOnly, shared, fileName, ".NDX") {
    if (!opened_ || disk_->FileSize() == 0) return;
    OpenOnlyTag(new DVobjNDXTag(this));
}

DVobjNDXFile::~DVobjNDXFile() {
    try {
        CloseTags();
    } catch (...) {
        // See the base: destruction never throws.
    }
}

DVobjIndexTag* DVobjNDXFile::CreateTag(const std::string&, const std::string& keyExpression, bool unique,
                                       bool ascending, const std::string& forExpression) {
    if (!opened_ || !owner_) return nullptr;
    // Compile and lay out first: a key that cannot be indexed must not cost the file its old contents.
    if (!DVobjNDXTag(this).CanLayOut(keyExpression, forExpression)) return nullptr;
    TdvWholeFileLock lock(this);
    CloseTags();
    failed_ = false;
    // A rebuilt file holds nothing of the old one, so the same table always gives the same bytes.
    disk_->Truncate(0);
    ForgetPages();
    allocationEnd_ = 0;
    auto* tag = new DVobjNDXTag(this);
    tags_.Add(tag);
    tag->Place(fileName_.substr(0, fileName_.rfind('.')), AllocatePage());
    if (!tag->DefineTag(tag->Name(), keyExpression, unique, ascending, forExpression)) {
        tags_.Remove(tag);
        return nullptr;
    }
    return tag;
}

int32_t DVobjNDXFile::FindAllocationEnd() {
    const int64_t size = disk_->FileSize();
    allocationEnd_ = static_cast<int32_t>((size + kBlock - 1) / kBlock);
    return allocationEnd_;
}

int32_t DVobjNDXFile::AllocatePage() {
    if (allocationEnd_ < 0) FindAllocationEnd();
    // Other programs trust the header's block count: a block handed out makes the header due for writing.
    if (DVobjNDXTag* tag = Tag()) tag->MarkHeaderDirty();
    return allocationEnd_++;
}

int32_t DVobjNDXFile::BlocksOnDisk() {
    const int64_t size = disk_->FileSize();
    int64_t blocks = (size + kBlock - 1) / kBlock;
    // Blocks handed out but not yet written count as the file's too.
    if (allocationEnd_ > blocks) blocks = allocationEnd_;
    return static_cast<int32_t>(blocks);
}

bool DVobjNDXFile::PageInFile(int32_t block) {
    if (block >= 1 && block < knownBlocks_) return true;
    knownBlocks_ = BlocksOnDisk();
    return block >= 1 && block < knownBlocks_;
}

void DVobjNDXFile::ForgetPages() {
    cache_.Clear();
    knownBlocks_ = 0;
}

bool DVobjNDXFile::ReadPage(int32_t block, uint8_t* buffer, int32_t count) {
    if (count != kBlock) throw ERangeError();
    ++pageReads_;
    const bool trusted = PagesTrusted();
    if (trusted && cache_.Get(block, buffer)) return true;
    // Blocks read along are kept for as long as the pages may be.
    return ReadPageAhead(int64_t{block} * kBlock, kBlock, trusted ? int64_t{knownBlocks_} * kBlock : 0, buffer,
                         [this](int64_t at, const uint8_t* page) { Remember(static_cast<int32_t>(at / kBlock), page); });
}

void DVobjNDXFile::WritePage(int32_t block, const uint8_t* buffer, int32_t count) {
    if (count != kBlock) throw ERangeError();
    WriteBlock(static_cast<int64_t>(block) * kBlock, buffer, kBlock);
    if (block >= knownBlocks_ && knownBlocks_ > 0) knownBlocks_ = block + 1;
    Remember(block, buffer);
}

void DVobjNDXFile::Remember(int32_t block, const uint8_t* page) {
    // Pages of a shared file are kept only under a checked lock; a write outside one must not leave an older
    // copy behind.
    if (!PagesTrusted()) {
        cache_.Drop(block);
        return;
    }
    cache_.Put(block, page, block == 0 || InteriorPage(this, page));
}

void DVobjNDXFile::CheckPagesAtLock() {
    // The format has no change counter other programs move: whatever was kept may be stale.
    cache_.Forget();
    knownBlocks_ = 0;
}

void DVobjNDXFile::Reencrypt() {
    ForgetPages();
    DVobjIndexFile::Reencrypt();
}

void DVobjNDXFile::EmptyFile() {
    DVobjNDXTag* tag = Tag();
    if (!tag) return;
    TdvWholeFileLock lock(this);
    tag->ReleaseNodes();
    disk_->Truncate(2 * kBlock);
    ForgetPages();
    allocationEnd_ = 2;
    tag->RestartAt(1);
    uint8_t zero[kBlock] = {};
    WritePage(1, zero, kBlock);
}

void DVobjNDXFile::Reindex() {
    DVobjNDXTag* tag = Tag();
    if (!tag) return;
    TdvWholeFileLock lock(this);
    EmptyFile();
    allocationEnd_ = 1;
    // The build overwrites the empty root from block 1 on; cut what a smaller tree leaves behind.
    disk_->Truncate(kBlock);
    ForgetPages();
    tag->Build();
}

}  // namespace velmora
