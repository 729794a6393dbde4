/*
 * Keeps a single-tag NTX index. The tag turns each key into the stored text of the page codec
 * (TdvNtxPageCodec). Numbers become fixed-width digits, with negatives complemented. Dates become
 * their storage text, and character keys are cut to the key length. The tag also reads and writes
 * the header at offset 0. The file creates, empties and rebuilds the tag under the whole-file
 * lock. It keeps a 16-bit change counter in the header. KeysChanging bumps it and rewrites the
 * header before pages change, and CounterMoved compares it with the disk, so a shared file can
 * tell when another writer has changed it.
 */
#include "engine/index/ntx_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

#include "engine/index/index_scopes.h"
#include "engine/index/learned_order.h"
#include "framework/base/exception.h"
#include "engine/index/sort_ntx.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/errors.h"

namespace velmora {

namespace {
constexpr int32_t kPage = DVobjNTXFile::kPageSize;
// Used by LayOut when the key expression is not a numeric field of the table with a usable width
// and decimals.
constexpr int32_t kNumberWidth = 18, kNumberDecimals = 4;  // a numeric key that names no field
constexpr int32_t kDateLength = 8;
// The stored date of an empty key or a day number of 0 or below.
constexpr char kBlankDate[] = "00000000";
// Pages a file may hold before the order check at opening looks at only its first and last leaves.
constexpr int64_t kWholeCheckPages = 256;
}  // namespace

// --- DVobjNTXTag ---------------------------------------------------------------------------------------------

DVobjNTXTag::DVobjNTXTag(DVobjNTXFile* file)
    : DVobjIndexTag(file, TdvDescending::kStored), file_(file), codec_(file) {}

DVobjNTXTag::~DVobjNTXTag() { ReleaseNodesOnClose(); }

// Worked case: -12.5 with width 6 and decimals 2 prints " 12.50", which becomes "012.50". Each
// digit c then becomes 92 - c, which maps '0'..'9' onto codes 44..35, all below '0'. So negatives
// sort before positives, and larger magnitudes sort first among them.
std::string DVobjNTXTag::NumberText(double value, int32_t width, int32_t decimals) {
    if (width < 1) return std::string();
    // A decimals value that leaves no room for a digit before the point falls back to none.
    if (decimals < 0 || decimals >= width) decimals = 0;
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Only the magnitude is printed; the sign is carried by the digit complement below.
    // Infinities, NaN and widths of 40 or more skip formatting.
    int n = std::isfinite(magnitude) && width < 40
                ? std::snprintf(buffer, sizeof buffer, "%*.*f", static_cast<int>(width), static_cast<int>(decimals),
                                magnitude)
                : -1;
    std::string text;
    // More characters than the width means the whole part overflowed. For example, width 6 and
    // decimals 2 then give "999.99", with the point at index 6 - 2 - 1 = 3.
    if (n < 0 || n > width) {
        // Too wide for the key: the largest magnitude the width holds keeps the order sound.
        text.assign(static_cast<size_t>(width), '9');
        if (decimals > 0) text[static_cast<size_t>(width - decimals - 1)] = '.';
    } else {
        text.assign(buffer, static_cast<size_t>(n));
    }
    // A negative that rounds to all zeros stays uncomplemented, so it is stored exactly as zero
    // is.
    bool zero = true;
    for (char& c : text) {
        if (c == ' ') c = '0';
        if (c >= '1' && c <= '9') zero = false;
    }
    if (value < 0 && !zero)
        for (char& c : text)
            if (c >= '0' && c <= '9') c = static_cast<char>(92 - c);
    return text;
}

// Leaves keys of other kinds untouched for 'N' and 'D'. A text key on a date tag is thus taken as
// a stored date already.
void DVobjNTXTag::ConvertKey(DVobjIndexKeyData& key, bool trimBlanks) {
    switch (KeyType()) {
    case 'N':
        // An empty key is stored as the number 0.
        if (key.Kind() == vkNumber || key.IsEmpty()) {
            key.SetText(NumberText(key.IsEmpty() ? 0.0 : key.AsNumber(), KeyLength(), decimals_));
        } else if (key.Kind() == vkText) {
            // A number typed as text ("7", "-12.5") is sought as that number; text that is no number is taken
            // as a stored form already.
            try {
                key.SetText(NumberText(key.AsNumber(), KeyLength(), decimals_));
            } catch (const EConvertError&) {
            }
        }
        break;
    case 'D':
        if (key.Kind() == vkDate || key.Kind() == vkNumber || key.IsEmpty()) {
            const int32_t day = key.IsEmpty()              ? 0
                                : key.Kind() == vkDate ? key.AsDate()
                                                       : static_cast<int32_t>(key.AsNumber());
            // Days of 0 or below, and empty keys, give the blank date, so they sort before every
            // real date.
            key.SetText(day > 0 ? DBFDate().JulianToStorage(day) : std::string(kBlankDate));
        }
        break;
    default:
        // Character tags: a non-text key is converted to its text, then cut to the key length
        // before optional trimming.
        if (key.Kind() != vkText && key.Kind() != vkBinary && !key.IsEmpty()) key.SetText(key.AsText());
        if (KeyLength() > 0 && key.Size() > KeyLength()) key.SetSize(KeyLength());
        if (trimBlanks) key.TrimRight();
        // With a learned order an empty key becomes one blank.
        if (LearnedCollation() && key.IsEmpty()) key.SetText(" ");  // as the learned order holds a key of blanks
        break;
    }
}

// Text and logical results take the expression's text length, which must be 1 up to the codec's
// maximum. Numbers take the field's width and decimals when the table names a numeric field with
// sound values, else 18 and 4. Dates take 8.
bool DVobjNTXTag::LayOut(int resultType, int32_t textLength) {
    // A new layout compares in byte order until a file's stored order says otherwise.
    UseCollation(nullptr);
    codec_.SetBlankKeys(false);
    TdvIndexOwner* table = file_->Owner();
    char keyType = 'C';
    int32_t keyLength = 0;
    switch (resultType) {
    case exptype::kText:
    case exptype::kLogical:
        if (textLength < 1 || textLength > TdvNtxPageCodec::kMaxKeyLength) return false;
        keyLength = textLength;
        decimals_ = 0;
        break;
    case exptype::kNumber: {
        keyType = 'N';
        int32_t width = 0, decimals = 0;
        if (table && table->NumericField(KeyExpression(), width, decimals) && width >= 1 &&
            width <= TdvNtxPageCodec::kMaxKeyLength && decimals >= 0 && decimals < width) {
            keyLength = width;
            decimals_ = decimals;
        } else {
            keyLength = kNumberWidth;
            decimals_ = kNumberDecimals;
        }
        break;
    }
    case exptype::kDate:
        keyType = 'D';
        keyLength = kDateLength;
        decimals_ = 0;
        break;
    default:
        return false;
    }
    // The codec must hear of every layout change, so UseLayout follows.
    SetKeyLayout(keyType, keyLength, TdvNtxPageCodec::EntryLengthFor(keyLength),
                 TdvNtxPageCodec::KeysPerPageFor(keyLength), TdvNtxPageCodec::HalfPageFor(keyLength));
    UseLayout();
    return true;
}

// Only 'C' keys are handed to the codec as text keys. ReadHeader calls this again after the probed
// key type replaces the one from the header.
void DVobjNTXTag::UseLayout() { codec_.SetLayout(KeyLength(), KeysPerPage(), KeyType() == 'C'); }

bool DVobjNTXTag::WriteNewTag() {
    // The header block is zeroed before any page is allocated or written.
    uint8_t zero[kPage] = {};
    file_->WritePage(HeaderPosition(), zero, kPage);
    // An empty table still needs a root: one empty leaf.
    if (file_->Owner()->RecordCount() == 0) {
        SetRoot(file_->AllocatePage());
        file_->WriteEmptyLeaf(Root());
    } else {
        Build();
    }
    RewriteHeader();
    return true;
}

void DVobjNTXTag::Build() {
    // Releases the cached nodes first, so the sorter-driven build starts from nothing kept in
    // memory.
    ReleaseNodes();
    DVobjSortNTX sorter(this);
    BuildTree(sorter);
    WriteHeader();
}

bool DVobjNTXTag::AddKey(const DVobjIndexKeyData& key) {
    // Keys that already carry an OrderRecord, or have no positive Target, go to the base as they
    // are. Otherwise a copy gets OrderRecord = Target, and the caller's key is left unchanged.
    if (key.OrderRecord != 0 || key.Target <= 0) return DVobjIndexTag::AddKey(key);
    DVobjIndexKeyData copy(kKeyCapacity);
    copy.CopyFrom(key);
    copy.OrderRecord = key.Target;
    return DVobjIndexTag::AddKey(copy);
}

int32_t DVobjNTXTag::RootPage() {
    // Reads block 0 on every call, so a root moved by another writer is seen; TakeRoot applies it.
    uint8_t header[kPage];
    file_->ReadPage(0, header, kPage);
    return TakeRoot(TdvNtxPageCodec::DecodeRoot(TdvByteView(header, kPage, file_->HeaderStructure())));
}

void DVobjNTXTag::ReadNode(int32_t page, DVobjIndexKey& node) {
    // The page is checked to lie in the file before anything is decoded. A decoded node may be
    // reused while the file's pages stamp is unchanged.
    RequirePageInFile(page, false);
    codec_.ReadNodeKept(page, file_->PagesStamp(), node);
}

void DVobjNTXTag::WriteNode(DVobjIndexKey& node) { codec_.WriteTreeNode(node); }

bool DVobjNTXTag::LastKeyHeldBelow(const DVobjIndexKeyData& entry) const { return TdvNtxPageCodec::IsTopKey(entry); }

void DVobjNTXTag::ReadHeader() {
    uint8_t h[kPage];
    // A failed read is only fatal when the file is shorter than one header block.
    if (!file_->ReadPage(0, h, kPage) && file_->Disk()->FileSize() < kPage) {
        file_->MarkFailed(file_->FileName() + ": the file ends within its header (" +
                          std::to_string(file_->Disk()->FileSize()) + " of " + std::to_string(kPage) + " bytes)");
        return;
    }
    TdvNtxHeader header;
    std::string problem = TdvNtxPageCodec::DecodeHeader(TdvByteView(h, kPage, file_->HeaderStructure()), header);
    header.hasFor = !header.forExpression.empty();
    TakeHeader(header);
    file_->NoteCounter(header.counter);
    decimals_ = header.decimals;
    // The root is checked against the file only once the rest of the header decoded cleanly.
    if (problem.empty() && !file_->PageInFile(Root())) problem = "root page " + std::to_string(Root());
    if (!problem.empty()) {
        file_->MarkFailed(file_->FileName() + ": header " + problem + " does not fit the file");
        return;
    }
    UseLayout();
    // Without an owning table, the layout comes from the header alone.
    if (!file_->Owner()) return;
    int type = exptype::kNone;
    DVobjIndexKeyData probe(kKeyCapacity);
    // The key type is taken from the compiled expression, not from the header. An expression that
    // yields no key type marks the file failed.
    if (!ProbeStoredKey(probe, type, "expression of the tag")) return;
    switch (type) {
    case exptype::kNumber:
        SetKeyType('N');
        break;
    case exptype::kDate:
        SetKeyType('D');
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
    if (KeyType() == 'C') LearnCollation();
}

void DVobjNTXTag::WriteHeader() {
    // Writes only when the header has changed, taking the file's current counter and the tag's
    // decimals.
    if (!HeaderDirty()) return;
    TdvNtxHeader header;
    static_cast<TdvTagHeader&>(header) = HeaderValue();
    header.counter = file_->Counter();
    header.decimals = static_cast<int16_t>(decimals_);
    uint8_t h[kPage];
    TdvNtxPageCodec::EncodeHeader(header, TdvWriteView(h, kPage, file_->HeaderStructure()));
    file_->WritePage(0, h, kPage);
    HeaderWritten();
}

void DVobjNTXTag::LearnCollation() {
    // A key of blanks is compared as one blank, so that it keeps its place among the others instead of sorting
    // first as the empty key does.
    const bool learned = LearnStoredOrder(OrderLearning{kPage, kWholeCheckPages, true, false});
    codec_.SetBlankKeys(learned);
}

// --- DVobjNTXFile --------------------------------------------------------------------------------------------

DVobjNTXFile::DVobjNTXFile(TdvIndexOwner* owner, bool overwrite, bool create, bool readOnly, bool shared,
                           const std::string& fileName)
    : DVobjPagedIndexFile(owner, overwrite, create, readOnly, shared, fileName, ".NTX", kPage, kCacheSlots) {
    // A new, empty file has no tag until CreateTag defines one.
    if (!opened_ || disk_->FileSize() == 0) return;
    OpenOnlyTag(new DVobjNTXTag(this));
}

DVobjNTXFile::~DVobjNTXFile() {
    try {
        CloseTags();
    } catch (...) {
        // See the base: destruction never throws.
    }
}

DVobjIndexTag* DVobjNTXFile::CreateTag(const std::string& name, const std::string& keyExpression, bool unique,
                                       bool ascending, const std::string& forExpression) {
    if (!opened_ || !owner_) return nullptr;
    // Compile and lay out first: a key that cannot be indexed must not cost the file its old contents.
    if (!DVobjNTXTag(this).CanLayOut(keyExpression, forExpression)) return nullptr;
    TdvWholeFileLock lock(this);
    CloseTags();
    failed_ = false;
    // A rebuilt file holds nothing of the old one, so the same table always gives the same bytes.
    disk_->Truncate(0);
    ForgetPages();
    allocationEnd_ = 0;
    auto* tag = new DVobjNTXTag(this);
    tags_.Add(tag);
    // The default name is the file name without its extension. With the allocation end at 0, the
    // first page allocated goes to the header.
    tag->Place(name.empty() ? fileName_.substr(0, fileName_.rfind('.')) : name, AllocatePage());
    if (!tag->DefineTag(tag->Name(), keyExpression, unique, ascending, forExpression)) {
        // On a failed definition the file stays truncated and tagless.
        tags_.Remove(tag);
        return nullptr;
    }
    return tag;
}

bool DVobjNTXFile::UpperPage(int32_t offset, const uint8_t* page) {
    // True for the header at offset 0 and for interior pages.
    return offset == 0 || TdvNtxPageCodec::IsInterior(TdvByteView(page, kPage, HeaderStructure()));
}

void DVobjNTXFile::KeysChanging() {
    DVobjNTXTag* tag = Tag();
    if (!tag) return;
    // Other programs watch the counter: it moves, and the header goes out, before any page changes.
    counter_ = counter_ >= 0x7FFF ? 0 : counter_;
    ++counter_;
    tag->RewriteHeader();
}

bool DVobjNTXFile::ChangedOnDisk() {
    // Only a shared file with a tag can be changed by others.
    if (!disk_->IsShared() || !Tag()) return false;
    return TakeChange();
}

bool DVobjNTXFile::CounterMoved() {
    if (!Tag()) return true;
    // From the disk itself: a cached copy is what is being checked.
    uint8_t header[kPage];
    // ReadBlock is used, not ReadPage, so the disk's header is compared rather than a kept copy.
    ReadBlock(0, header, kPage);
    const uint16_t counter = TdvNtxPageCodec::DecodeCounter(TdvByteView(header, kPage, HeaderStructure()));
    if (counter == counter_) return false;
    counter_ = counter;
    return true;
}

void DVobjNTXFile::EmptyFile() {
    DVobjNTXTag* tag = Tag();
    if (!tag) return;
    TdvWholeFileLock lock(this);
    tag->ReleaseNodes();
    // Two blocks remain: the header at 0 and the empty root leaf at kPage. The counter restarts at
    // 1.
    disk_->Truncate(2 * kPage);
    ForgetPages();
    allocationEnd_ = 2 * kPage;
    counter_ = 1;
    tag->RestartAt(kPage);
    WriteEmptyLeaf(kPage);
}

void DVobjNTXFile::WriteEmptyLeaf(int32_t offset) {
    DVobjNTXTag* tag = Tag();
    uint8_t page[kPage] = {};
    DVobjIndexKey none(tag, nullptr);
    tag->PageCodec().EncodeItems(none, 0, 0, 0, false, TdvWriteView(page, kPage, HeaderStructure()));
    WritePage(offset, page, kPage);
}

void DVobjNTXFile::Reindex() {
    DVobjNTXTag* tag = Tag();
    if (!tag) return;
    TdvWholeFileLock lock(this);
    EmptyFile();
    // The definition writes from the header on; cut what the empty tree leaves, so a rebuild gives the bytes
    // of a creation.
    disk_->Truncate(0);
    ForgetPages();
    allocationEnd_ = kPage;
    // Copied before DefineTag, which sets the tag's own name and expressions again from these
    // values.
    const std::string name = tag->Name(), key = tag->KeyExpression(), forText = tag->ForExpression();
    tag->DefineTag(name, key, tag->Unique(), tag->Ascending(), forText);
}

}  // namespace velmora
