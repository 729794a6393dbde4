#include "tools/ordane/table_verifier.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "engine/cursor/db_handler.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tag.h"
#include "engine/index/sorter.h"
#include "engine/storage/errors.h"
#include "engine/storage/memo_file.h"
#include "engine/storage/os_services.h"
#include "tools/ordane/error_text.h"
#include "tools/ordane/field_text.h"
#include "tools/ordane/progress.h"
#include "tools/ordane/table_check.h"
#include "tools/ordane/user_text.h"

using namespace velmora;

namespace ordane {

void TableVerifier::TagReport::Add(const std::string& problem) {
    if (count++ < kMaxProblems) problems.push_back(problem);
}

std::string TableVerifier::Describe(const std::exception& e) const { return Visible(OneLine(ErrorMessage(e))); }

std::vector<std::string> TableVerifier::TableProblems() {
    const DVO_dBaseDBF::TdvTableEnd end = table_.ReadTableEnd();
    endRepairable_ = end.Repairable();
    std::vector<std::string> problems = ordane::TableProblems(table_, end, codePage_);
    for (std::string& problem : MemoProblems()) problems.push_back(std::move(problem));
    return problems;
}

TableVerifier::TagReport TableVerifier::CheckTag(DVobjIndexTag& tag) {
    TagReport report;
    try {
        WalkTag(tag, report);
    } catch (const std::exception& e) {
        report.Add("the tag cannot be read: " + Describe(e));
    }
    return report;
}

// Every memo reference of every record: a block inside the memo file, a memo whose length lies within it,
// and no block shared by the memos of two records (or two fields).
std::vector<std::string> TableVerifier::MemoProblems() {
    DVO_dBHandler& t = table_;
    std::vector<std::string> problems;
    std::vector<const TdvFieldDesc*> memoFields;
    for (const TdvFieldDesc& f : t.Fields())
        if (t.IsMemoField(f)) memoFields.push_back(&f);
    if (memoFields.empty()) return problems;
    DVobjMemo* memo = nullptr;
    try {
        memo = t.MemoFile(memoFields.front()->number);
    } catch (const std::exception& e) {
        problems.push_back("the memo file cannot be read: " + Describe(e));
        return problems;
    }
    if (!memo) return problems;
    struct Span {
        int64_t first, end;  // blocks [first, end)
        int32_t record;
        const TdvFieldDesc* field;
    };
    std::vector<Span> spans;
    const int64_t fileSize = memo->FileSize();
    const int64_t blockSize = memo->BlockSize();
    const int64_t headerLength = t.Version() == 0x83 ? 0 : 8;
    const int64_t endMark = t.Version() == 0x83 ? 2 : 0;
    std::string bytes;
    t.SetReadAhead(true);
    for (int32_t r = 1; r <= t.RecordCount(); ++r) {
        t.DVO_dBaseFld::GetRecord(r);
        for (const TdvFieldDesc* f : memoFields) {
            const std::string where = "record " + std::to_string(r) + ", field " + Visible(f->name);
            const std::optional<int32_t> block = MemoBlockOf(t, *f);
            if (!block || *block < 0) {
                problems.push_back(where + ": the memo reference is no block number");
                continue;
            }
            if (*block == 0) continue;
            if (*block * blockSize >= fileSize) {
                problems.push_back(where + ": memo block " + std::to_string(*block) +
                                   " lies past the end of the memo file");
                continue;
            }
            try {
                bytes = MemoContents(t, *f);
            } catch (const std::exception& e) {
                problems.push_back(Describe(e));
                continue;
            }
            const int64_t length = headerLength + static_cast<int64_t>(bytes.size()) + endMark;
            spans.push_back(Span{*block, *block + std::max<int64_t>(1, (length + blockSize - 1) / blockSize), r, f});
        }
    }
    t.SetReadAhead(false);
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    size_t reach = 0;  // the span reaching furthest so far
    for (size_t i = 1; i < spans.size(); ++i) {
        const Span& before = spans[reach];
        const Span& span = spans[i];
        if (span.end > before.end) reach = i;
        if (span.first < before.end)
            problems.push_back("record " + std::to_string(span.record) + ", field " + Visible(span.field->name) +
                               ": memo block " + std::to_string(span.first) + " is also used by record " +
                               std::to_string(before.record) + ", field " + Visible(before.field->name));
    }
    return problems;
}


// The expected (key, record) pairs in the tag's order. The sorter orders plain bytes; a tag that compares
// through weights learned from another writer's file gets its pairs re-sorted in memory by its own comparison
// (only such foreign files pay for that).
class TableVerifier::ExpectedOrder {
public:
    // A binary key goes into the sorter padded with zero bytes to the tag's key length and followed by its
    // own length: a format that drops a key's trailing zero bytes stores keys of several lengths, and the
    // sorter orders a key and its record number as one run of bytes, so unpadded the record number would
    // decide the order of such keys.
    explicit ExpectedOrder(const DVobjIndexTag& tag)
        : sort_(std::make_unique<TdvSort>(std::min(tag.KeyLength() + 2, TdvSort::kMaxKeyLength), nullptr,
                                          tag.Ascending(), false)),
          tag_(tag),
          padTo_(tag.KeyLength() + 1 < TdvSort::kMaxKeyLength && tag.KeyLength() < 256 ? tag.KeyLength() : -1) {}

    void Add(const DVobjIndexKeyData& key, int32_t record) {
        if (key.Kind() != vkBinary || padTo_ < 0 || key.Size() > padTo_) {
            sort_->Add(key, record);
            return;
        }
        padded_.assign(static_cast<size_t>(padTo_) + 1, 0);
        std::copy_n(key.Data(), key.Size(), padded_.begin());
        padded_.back() = static_cast<uint8_t>(key.Size());
        TdvVariant full;
        full.SetBinary(padded_.data(), static_cast<int32_t>(padded_.size()));
        sort_->Add(full, record);
    }

    // Called once every key is added.
    void Close() {
        if (!tag_.Collation()) return;
        DVobjIndexKeyData key;
        int32_t record = 0;
        while (SortedNext(key, record)) {
            held_.push_back(std::make_unique<DVobjIndexKeyData>());
            held_.back()->CopyFrom(key);
            held_.back()->Target = record;
        }
        sort_.reset();
        const DVobjIndexTag& tag = tag_;
        std::stable_sort(held_.begin(), held_.end(), [&tag](const auto& a, const auto& b) {
            return tag.CompareInWalkOrder(*a, *b, -1) < 0;
        });
    }
    bool Next(DVobjIndexKeyData& key, int32_t& record) {
        if (sort_) return SortedNext(key, record);
        if (next_ == held_.size()) return false;
        key.CopyFrom(*held_[next_]);
        record = held_[next_++]->Target;
        return true;
    }

private:
    bool SortedNext(DVobjIndexKeyData& key, int32_t& record) {
        if (!sort_->Next(key, record)) return false;
        if (key.Kind() == vkBinary && padTo_ >= 0 && key.Size() == padTo_ + 1)
            key.SetSize(key.Data()[padTo_]);  // back to the key as the tag stores it
        return true;
    }

    std::unique_ptr<TdvSort> sort_;                          // plain byte order: read straight through
    const DVobjIndexTag& tag_;
    const int32_t padTo_;                                    // binary keys padded to this length; -1: not
    std::vector<uint8_t> padded_;
    std::vector<std::unique_ptr<DVobjIndexKeyData>> held_;   // learned order: every pair, re-sorted
    size_t next_ = 0;
};


// Every qualifying record's key, sorted by the engine's sorter into (key, record) order.
void TableVerifier::ExpectedKeys(DVobjIndexTag& tag, TagReport& check, int64_t& qualifying, ExpectedOrder& sort) {
    DVO_dBHandler& t = table_;
    const int32_t records = t.RecordCount();
    DVobjIndexKeyData key(kKeyCapacity);
    t.SetReadAhead(true);
    for (int32_t r = 1; r <= records; ++r) {
        progress_.Step(r);
        t.DVO_dBaseFld::GetRecord(r);
        if (!tag.ForExpression().empty() && !tag.EvaluateFor()) continue;
        ++qualifying;
        bool ok = true;
        if (!tag.EvaluateKey(key, ok) || !ok) {
            check.Add("the key of record " + std::to_string(r) + " cannot be evaluated");
            continue;
        }
        tag.ConvertKey(key, true);
        sort.Add(key, r);
    }
    t.SetReadAhead(false);
    sort.Close();
}


// Matches the tag's entries against the sorted expected pairs, one run of equal keys at a time: every
// qualifying record has its own key in the tag (unique tags: an entry of an equal key), and the tag has no
// entry the table does not give.
class TableVerifier::RunMatcher {
public:
    RunMatcher(const DVobjIndexTag& tag, ExpectedOrder& expected, TagReport& check)
        : tag_(tag), expected_(expected), check_(check) {
        expectedLeft_ = expected_.Next(nextExpected_, nextExpectedRecord_);
    }

    // The next entry of the walk, in key order.
    void Take(const DVobjIndexKeyData& key, int32_t record, bool newKey) {
        if (newKey) {
            if (!walkRun_.empty()) MatchRun();
            walkRun_.clear();
            walkKey_.CopyFrom(key);
        }
        walkRun_.push_back(record);
    }

    // The walk ended: its last run is matched, and every expected pair left over is missing.
    void Finish() {
        if (!walkRun_.empty()) MatchRun();
        Missing(expectedRun_);
        while (expectedLeft_) {
            TakeExpectedRun();
            Missing(expectedRun_);
        }
    }

private:
    // Takes the expected run of keys equal to nextExpected_.
    void TakeExpectedRun() {
        expectedRun_.clear();
        expectedKey_.CopyFrom(nextExpected_);
        while (expectedLeft_ && tag_.CompareInWalkOrder(expectedKey_, nextExpected_, -1) == 0) {
            expectedRun_.push_back(nextExpectedRecord_);
            expectedLeft_ = expected_.Next(nextExpected_, nextExpectedRecord_);
        }
        // A descending sort gives equal keys in falling record order; the matching needs them rising.
        std::sort(expectedRun_.begin(), expectedRun_.end());
    }

    void Missing(const std::vector<int32_t>& run) {
        for (int32_t r : run) check_.Add("record " + std::to_string(r) + " is not found at its key");
    }

    void Foreign(const std::vector<int32_t>& run) {
        for (int32_t r : run)
            check_.Add("the entry of record " + std::to_string(r) + " holds a key the record does not give");
    }

    // Passes the expected runs of keys before walkKey_ (each missing); whether a run of walkKey_ is next.
    bool ReachWalkKey() {
        int order = -1;
        while (!expectedRun_.empty() || expectedLeft_) {
            if (expectedRun_.empty()) TakeExpectedRun();
            order = tag_.CompareInWalkOrder(expectedKey_, walkKey_, -1);
            if (order >= 0) break;
            Missing(expectedRun_);
            expectedRun_.clear();
        }
        return order == 0;
    }

    // Matches the walk's run of keys equal to walkKey_ against the expected runs.
    void MatchRun() {
        std::sort(walkRun_.begin(), walkRun_.end());
        if (!ReachWalkKey()) {
            Foreign(walkRun_);
            return;
        }
        if (tag_.Unique()) {
            if (walkRun_.size() != 1 ||
                !std::binary_search(expectedRun_.begin(), expectedRun_.end(), walkRun_.front()))
                Foreign(walkRun_);
        } else {
            std::vector<int32_t> only;
            std::set_difference(expectedRun_.begin(), expectedRun_.end(), walkRun_.begin(), walkRun_.end(),
                                std::back_inserter(only));
            Missing(only);
            only.clear();
            std::set_difference(walkRun_.begin(), walkRun_.end(), expectedRun_.begin(), expectedRun_.end(),
                                std::back_inserter(only));
            Foreign(only);
        }
        expectedRun_.clear();
    }

    const DVobjIndexTag& tag_;
    ExpectedOrder& expected_;
    TagReport& check_;
    DVobjIndexKeyData walkKey_, expectedKey_, nextExpected_;
    int32_t nextExpectedRecord_ = 0;
    bool expectedLeft_ = false;
    std::vector<int32_t> walkRun_, expectedRun_;
};


// One pass over the tag in key order beside the sorted expected keys: the walk is in key order (unique tags:
// free of equal keys), names records that exist, each once, and matches what the table gives.
void TableVerifier::WalkTag(DVobjIndexTag& tag, TagReport& check) {
    const int32_t records = table_.RecordCount();
    table_.SelectOrder("", false);
    progress_.Start("verify " + tag.Name(), 2 * static_cast<int64_t>(records));
    int64_t qualifying = 0;
    ExpectedOrder expected(tag);
    ExpectedKeys(tag, check, qualifying, expected);
    RunMatcher matcher(tag, expected, check);
    WalkEntries(tag, check, matcher);
    matcher.Finish();
    progress_.Finish();
    if (tag.Unique() ? check.keys > qualifying : check.keys != qualifying)
        check.Add("the tag holds " + std::to_string(check.keys) + " entries for " + std::to_string(qualifying) +
                  " qualifying records");
}

// Walks the tag's entries, checking each against the one before, and hands them to the matcher.
void TableVerifier::WalkEntries(DVobjIndexTag& tag, TagReport& check, RunMatcher& matcher) {
    const int32_t records = table_.RecordCount();
    std::vector<uint8_t> seen(static_cast<size_t>(records) + 1, 0);
    DVobjIndexKeyData previous;
    tag.ResetCursor(TdvCursorReset::kRootOnly);
    for (int32_t r = tag.Navigate(recreq::kFirst); r != 0 && !tag.Eof(); r = tag.Navigate(recreq::kNext)) {
        progress_.Step(records + ++check.keys);
        const DVobjIndexKeyData& key = tag.CurrentKey();
        if (r < 1 || r > records) {
            check.Add("entry " + std::to_string(check.keys) + " names record " + std::to_string(r) +
                      ", which does not exist");
        } else if (seen[static_cast<size_t>(r)]++) {
            check.Add("record " + std::to_string(r) + " has more than one entry");
        }
        const int order = check.keys > 1 ? tag.CompareInWalkOrder(previous, key, -1) : 1;
        if (check.keys > 1 && order > 0)
            check.Add("entry " + std::to_string(check.keys) + " (record " + std::to_string(r) +
                      ") is out of key order");
        if (check.keys > 1 && order == 0 && tag.Unique())
            check.Add("unique tag holds the key of record " + std::to_string(r) + " twice");
        matcher.Take(key, r, order != 0);
        if (order != 0) previous.CopyFrom(key);
        if (check.keys > static_cast<int64_t>(records) + 1) {
            check.Add("the walk does not end: more entries than records");
            break;
        }
    }
}

}  // namespace ordane
