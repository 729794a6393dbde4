/*
 * Checks the structure of a CDX compound index file and compares a live index tag with its table.
 * CheckCdxFile reads the whole file and reads the directory tag at offset 0. Each directory leaf
 * entry gives a tag name and its header offset, and every tag is then checked by the same Checker.
 * Checker walks each tag's B-tree from its root. It checks page bounds, root and leaf bits, that
 * each interior entry matches its child's last key, the packing of compressed leaves, the optional
 * byte order and the sibling links per level. Its seen_ set spans all tags, so a page shared by
 * two tags fails. CheckTagAgainstTable works through the tag's own navigation and seek methods
 * rather than raw bytes.
 */
#include "cdx_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "engine/cursor/db_handler.h"
#include "engine/index/index_tag.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
// Every page and both halves of a tag header are this size.
constexpr size_t kPage = 512;

// Little-endian read of n bytes: bytes 0x34, 0x12 with n = 2 give 0x1234.
uint32_t Le(const std::vector<uint8_t>& f, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | f[at + static_cast<size_t>(i)];
    return v;
}
// Big-endian read of 4 bytes, used for the record and child numbers of interior entries.
uint32_t Be(const std::vector<uint8_t>& f, size_t at) {
    return (uint32_t{f[at]} << 24) | (uint32_t{f[at + 1]} << 16) | (uint32_t{f[at + 2]} << 8) | f[at + 3];
}

// Use one Checker per file: problem_ keeps only the first failure, and seen_ is never cleared
// between Tag calls.
class Checker {
public:
    Checker(const std::vector<uint8_t>& file, bool byteOrder) : f_(file), byteOrder_(byteOrder) {}

    // Reads the tag whose header is at offset; false with problem_ set when it is not sound.
    bool Tag(int32_t offset, bool directory, CdxTagCheck& tag) {
        // A header spans 1024 bytes, the field page followed by the expression page, so both must
        // lie inside the file.
        if (offset < 0 || offset % 512 != 0 || static_cast<size_t>(offset) + 1024 > f_.size())
            return Fail("header " + std::to_string(offset) + " outside the file");
        const size_t h = static_cast<size_t>(offset);
        tag.header = offset;
        tag.root = static_cast<int32_t>(Le(f_, h, 4));
        tag.keyLength = static_cast<int32_t>(Le(f_, h + 12, 2));
        tag.options = f_[h + 14];
        tag.descending = Le(f_, h + 502, 2) != 0;
        const char* text = reinterpret_cast<const char*>(f_.data() + h + 512);
        tag.keyExpression.assign(text, strnlen(text, 512));
        // Option bit 0x08 means a FOR expression follows the key expression's terminating zero;
        // for a key expression of 10 characters it is read from byte 11 for at most 501 bytes.
        if (tag.options & 0x08) {
            const size_t at = tag.keyExpression.size() + 1;
            tag.forExpression.assign(text + at, strnlen(text + at, 512 - at));
        }
        if (directory && (tag.options & 0x80) == 0) return Fail("directory without its flag");
        // Bounding the key length at 240 also keeps at least two interior entries (240 + 8 bytes
        // each) inside 500 bytes.
        if (tag.keyLength < 1 || tag.keyLength > 240) return Fail("key length " + std::to_string(tag.keyLength));
        keyLength_ = static_cast<size_t>(tag.keyLength);
        // levels_ and tag_ are reset for each tag, but seen_ is not.
        levels_.clear();
        tag_ = &tag;
        std::string last;
        int32_t lastRecord = 0;
        return Page(tag.root, 0, true, last, lastRecord) && Chains();
    }

    std::string problem_;

private:
    // Whether an interior key is the leaf key (stored without its trailing bytes) padded with blanks or zeros.
    static bool SameKey(const std::string& interior, const std::string& leaf) {
        // Example: an interior key "AB  " against the leaf key "AB" leaves "  ", which is all
        // blanks, so the two match.
        if (interior.compare(0, leaf.size(), leaf) != 0 || leaf.size() > interior.size()) return false;
        const std::string rest = interior.substr(leaf.size());
        return rest.find_first_not_of(' ') == std::string::npos || rest.find_first_not_of('\0') == std::string::npos;
    }

    bool Fail(const std::string& why) {
        if (problem_.empty()) problem_ = (tag_ ? tag_->name + ": " : std::string()) + why;
        return false;
    }

    // Reads the subtree at page; last receives its greatest key and record.
    bool Page(int32_t page, int depth, bool root, std::string& last, int32_t& lastRecord) {
        // Offsets below 512 belong to the file's header, so 0 can never be a page.
        if (page < 512 || page % 512 != 0 || static_cast<size_t>(page) + kPage > f_.size())
            return Fail("page " + std::to_string(page) + " outside the file");
        if (!seen_.insert(page).second) return Fail("page " + std::to_string(page) + " reached twice");
        if (depth > 32) return Fail("too deep");
        ++tag_->pages;
        const size_t p = static_cast<size_t>(page);
        // The page header holds attributes at 0, the count at 2, the left sibling at 4 and the
        // right sibling at 8; attribute bit 1 marks the root and bit 2 marks a leaf.
        const uint32_t attributes = Le(f_, p, 2), n = Le(f_, p + 2, 2);
        if (((attributes & 1) != 0) != root) return Fail("page " + std::to_string(page) + " root bit");
        // A depth-first walk taken left to right appends each level's pages in left-to-right
        // order, which Chains relies on.
        if (levels_.size() <= static_cast<size_t>(depth)) levels_.resize(static_cast<size_t>(depth) + 1);
        levels_[static_cast<size_t>(depth)].push_back(
            {page, static_cast<int32_t>(Le(f_, p + 4, 4)), static_cast<int32_t>(Le(f_, p + 8, 4))});
        if (attributes & 2) return Leaf(p, n, depth, last, lastRecord);
        // Interior entries start at byte 12, each a key followed by a record and a child; with a
        // key length of 10, at most 500 / 18 = 27 fit.
        if (n == 0 || n > 500 / (keyLength_ + 8)) return Fail("interior page " + std::to_string(page) + " count");
        for (uint32_t i = 0; i < n; ++i) {
            const size_t e = p + 12 + i * (keyLength_ + 8);
            const std::string key(reinterpret_cast<const char*>(f_.data() + e), keyLength_);
            const int32_t record = static_cast<int32_t>(Be(f_, e + keyLength_));
            const int32_t child = static_cast<int32_t>(Be(f_, e + keyLength_ + 4));
            std::string childLast;
            int32_t childRecord = 0;
            if (!Page(child, depth + 1, false, childLast, childRecord)) return false;
            if (!SameKey(key, childLast) || childRecord != record)
                return Fail("interior page " + std::to_string(page) + " entry " + std::to_string(i) +
                            " is not its child's last key");
            last = key;
            lastRecord = record;
        }
        // Only interior pages raise the depth, to their own depth plus one, so a root that is
        // itself a leaf leaves it unchanged.
        if (tag_->depth < depth + 1) tag_->depth = depth + 1;
        return true;
    }

    bool Leaf(size_t p, uint32_t n, int depth, std::string& last, int32_t& lastRecord) {
        // Leaf entries are packed forward from byte 24 and key bytes backward from the page end,
        // so the two share 488 bytes.
        const uint32_t free = Le(f_, p + 12, 2), recordMask = Le(f_, p + 14, 4);
        const uint32_t dupMask = f_[p + 18], trailMask = f_[p + 19];
        const uint32_t recordBits = f_[p + 20], dupBits = f_[p + 21], bytes = f_[p + 23];
        if (bytes < 1 || bytes > 8 || n * bytes > 488) return Fail("leaf packing");
        size_t end = p + kPage;
        uint32_t used = 0;
        std::string key, padded;
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t v = 0;
            // Example with recordBits 16 and dupBits 4: v = 0x230007 gives record 7, dup 3 and
            // trail 2, so a 10-byte key stores 5 new bytes.
            for (int b = static_cast<int>(bytes) - 1; b >= 0; --b) v = (v << 8) | f_[p + 24 + i * bytes + static_cast<size_t>(b)];
            const int32_t record = static_cast<int32_t>(v & recordMask);
            const size_t dup = (v >> recordBits) & dupMask, trail = (v >> (recordBits + dupBits)) & trailMask;
            // The first entry has no predecessor whose bytes it could share.
            if (dup + trail > keyLength_ || (i == 0 && dup != 0)) return Fail("leaf counts");
            const size_t stored = keyLength_ - dup - trail;
            if (end - stored < p + 24 + n * bytes) return Fail("leaf bytes overlap");
            end -= stored;
            used += bytes + static_cast<uint32_t>(stored);
            // Entries are kept without their trailing bytes, so that blank and zero padding compare alike.
            key = padded.substr(0, dup) + std::string(reinterpret_cast<const char*>(f_.data() + end), stored);
            // Restoring the dropped blanks lets the next entry's shared prefix reach into them.
            padded = key + std::string(trail, ' ');
            // Entries collect across every leaf of the tag, so the order check spans page
            // boundaries; equal keys need rising record numbers.
            if (byteOrder_ && !tag_->entries.empty()) {
                const CdxEntry& prev = tag_->entries.back();
                if (prev.key > key || (prev.key == key && prev.record >= record))
                    return Fail("entry " + std::to_string(tag_->entries.size()) + " out of order");
            }
            tag_->entries.push_back({key, record});
            last = key;
            lastRecord = record;
        }
        // The free count must equal the 488 bytes minus the entries and the stored key bytes.
        if (free != 488 - used) return Fail("leaf free bytes " + std::to_string(free));
        if (leafDepth_ < 0) leafDepth_ = depth;
        return true;
    }

    // The pages of each level, met left to right, name each other as siblings.
    bool Chains() {
        for (const auto& level : levels_) {
            for (size_t i = 0; i < level.size(); ++i) {
                // The first page of each level must have a left link of -1, and the last page a
                // right link of -1.
                const int32_t left = i == 0 ? -1 : level[i - 1].page;
                const int32_t right = i + 1 == level.size() ? -1 : level[i + 1].page;
                if (level[i].left != left || level[i].right != right)
                    return Fail("page " + std::to_string(level[i].page) + " sibling links");
            }
        }
        return true;
    }

    struct Met {
        int32_t page, left, right;
    };
    const std::vector<uint8_t>& f_;
    std::set<int32_t> seen_;
    std::vector<std::vector<Met>> levels_;
    CdxTagCheck* tag_ = nullptr;
    size_t keyLength_ = 0;
    int leafDepth_ = -1;
    bool byteOrder_;
};
}  // namespace

CdxFileCheck CheckCdxFile(const std::string& path, bool byteOrder) {
    CdxFileCheck out;
    const std::vector<uint8_t> file = ReadFileBytes(path);
    // 1536 bytes is the smallest file that fits the directory's two-page header plus one page.
    if (file.size() < 1536 || file.size() % 512 != 0) {
        out.problem = "size " + std::to_string(file.size());
        return out;
    }
    Checker checker(file, byteOrder);
    CdxTagCheck directory;
    directory.name = "(directory)";
    if (!checker.Tag(0, true, directory)) {
        out.problem = checker.problem_;
        return out;
    }
    for (const CdxEntry& e : directory.entries) {
        CdxTagCheck tag;
        // The directory key is the tag name padded with blanks, and its record field holds the
        // tag's header offset.
        tag.name = e.key.substr(0, e.key.find_last_not_of(' ') + 1);
        if (!checker.Tag(e.record, false, tag)) {
            out.problem = checker.problem_;
            return out;
        }
        out.tags.push_back(std::move(tag));
    }
    return out;
}

CdxTagReport CheckTagAgainstTable(DVO_dBHandler& table, DVobjIndexTag& tag) {
    CdxTagReport report;
    // Only the first 10 problems are kept.
    auto add = [&](const std::string& p) {
        if (report.problems.size() < 10) report.problems.push_back(p);
    };
    auto bytesOf = [](const DVobjIndexKeyData& k) { return std::string(k.IsEmpty() ? std::string_view() : k.Bytes()); };
    try {
        std::vector<std::pair<int32_t, std::string>> walked;
        DVobjIndexKeyData prev(256);
        // Navigate returns record numbers in index order and returns 0 once the entries run out.
        for (int32_t r = tag.Navigate(recreq::kFirst); r != 0; r = tag.Navigate(recreq::kNext)) {
            const int order = !walked.empty() ? tag.CompareKeys(prev, tag.CurrentKey(), -1) : 0;
            if (tag.Ascending() ? order > 0 : order < 0) add("entry " + std::to_string(walked.size()) + " out of order");
            if (!walked.empty() && order == 0 && tag.Unique()) add("unique tag holds a key twice");
            prev.CopyFrom(tag.CurrentKey());
            walked.push_back({r, bytesOf(prev)});
            // The walk stops at 2,000,000 entries; later entries are neither checked nor counted.
            if (walked.size() > 2000000) break;
        }
        const int32_t records = table.RecordCount();
        DVobjIndexKeyData key(256);
        auto keyOf = [&](int32_t r) {
            table.GetRecord(r);
            bool ok = false;
            tag.EvaluateKey(key, ok);
            tag.ConvertKey(key, true);
        };
        std::set<std::string> distinct;
        for (int32_t r = 1; r <= records; ++r) {
            keyOf(r);
            // Records that fail the FOR expression are skipped and not counted.
            if (!tag.ForExpression().empty() && !tag.EvaluateFor()) continue;
            // For a unique tag, only the first record with each key is sought, with Target 0,
            // because the stored entry may name any record that gives that key.
            if (tag.Unique()) {
                if (distinct.insert(bytesOf(key)).second) {
                    key.Target = 0;
                    if (tag.Seek(key) == 0) add("the key of record " + std::to_string(r) + " is missing");
                }
                continue;
            }
            ++report.qualifying;
            // For a non-unique tag, a seek aimed at record r must land exactly on r.
            key.Target = r;
            if (tag.Seek(key) != r) add("record " + std::to_string(r) + " is not found at its key");
        }
        if (tag.Unique()) {
            // One entry per key, each naming a record that gives it (which one depends on the tag's history).
            report.qualifying = static_cast<int64_t>(distinct.size());
            // For a unique tag, each walked entry must name an existing record whose key is the
            // stored one.
            for (const auto& [r, stored] : walked) {
                if (r < 1 || r > records) {
                    add("an entry names record " + std::to_string(r) + ", which does not exist");
                    continue;
                }
                keyOf(r);
                if (bytesOf(key) != stored) add("the entry of record " + std::to_string(r) + " holds another key");
            }
            if (static_cast<int64_t>(walked.size()) > report.qualifying) add("more entries than keys");
        } else if (static_cast<int64_t>(walked.size()) != report.qualifying) {
            add("the tag holds " + std::to_string(walked.size()) + " entries for " +
                std::to_string(report.qualifying) + " qualifying records");
        }
    } catch (const std::exception& e) {
        // A read failure becomes one more problem, subject to the same limit of 10.
        add(std::string("the tag cannot be read: ") + e.what());
    }
    return report;
}
