// What the index framework gives every format, run over NDX, NTX, MDX and CDX alike: walking both ways, seeks
// with exact matching off and on, keys kept in step through appends and changes (splits, emptied pages, equal
// keys across pages), unique, descending and FOR tags, key ranges, and damaged files that end in clear engine
// errors. After each change the file is re-read from disk by the tests' own checker of its format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/index/cdx_file.h"
#include "engine/index/mdx_file.h"
#include "engine/index/ndx_file.h"
#include "engine/index/ntx_file.h"
#include "engine/storage/dbf_create.h"
#include "engine/storage/errors.h"
#include "cdx_check.h"
#include "index_test_table.h"
#include "mdx_verify.h"
#include "ndx_verify.h"
#include "ntx_verify.h"
#include "tag_walk.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

// A format as the suite drives it: its file class and the tests' own checker of its files.
struct IndexFormat {
    const char* extension;
    // Opens the file at path over table; create: a new file.
    std::unique_ptr<DVobjIndexFile> (*open)(TestTable& table, const std::string& path, bool create, bool readOnly);
    // The records of the file's first tag in stored order, as the checker reads them from disk; problem: what
    // the checker found wrong (empty when the file is sound).
    std::vector<int32_t> (*stored)(const std::string& path, std::string& problem);
    bool keepsDescending;  // whether a tag can be descending
};

template <class File>
std::unique_ptr<DVobjIndexFile> OpenFile(TestTable& table, const std::string& path, bool create, bool readOnly) {
    return std::make_unique<File>(&table, create, create, readOnly, false, path);
}

template <class Entries>
std::vector<int32_t> Records(const Entries& entries) {
    std::vector<int32_t> out;
    for (const auto& e : entries) out.push_back(e.record);
    return out;
}

std::vector<int32_t> StoredNdx(const std::string& path, std::string& problem) {
    const NdxCheck check = CheckNdx(path);
    problem = check.problem;
    return Records(check.entries);
}

std::vector<int32_t> StoredNtx(const std::string& path, std::string& problem) {
    const NtxCheck check = CheckNtx(path);
    problem = check.problem;
    return Records(check.entries);
}

std::vector<int32_t> StoredMdx(const std::string& path, std::string& problem) {
    const MdxCheck check = CheckMdx(path);
    problem = check.problem;
    if (problem.empty() && check.tags.empty()) problem = "no tag";
    return problem.empty() ? Records(check.tags[0].entries) : std::vector<int32_t>{};
}

std::vector<int32_t> StoredCdx(const std::string& path, std::string& problem) {
    const CdxFileCheck check = CheckCdxFile(path);
    problem = check.problem;
    if (problem.empty() && check.tags.empty()) problem = "no tag";
    return problem.empty() ? Records(check.tags[0].entries) : std::vector<int32_t>{};
}

// Names the format in test output.
void PrintTo(const IndexFormat& format, std::ostream* out) { *out << format.extension; }

const IndexFormat kFormats[] = {
    {".NDX", OpenFile<DVobjNDXFile>, StoredNdx, false},
    {".NTX", OpenFile<DVobjNTXFile>, StoredNtx, true},
    {".MDX", OpenFile<DVobjMDXFile>, StoredMdx, true},
    {".CDX", OpenFile<DVobjCDXFile>, StoredCdx, true},
};

DVobjIndexKeyData Key(const std::string& text, int32_t target = -1) {
    DVobjIndexKeyData k(kKeyCapacity);
    k.SetText(text);
    k.Target = target;
    return k;
}

// A table of names with a long key, so pages hold few keys and trees grow deep quickly, and a flag for FOR.
class TagBehaviourTest : public ::testing::TestWithParam<IndexFormat> {
protected:
    void SetUp() override { MakeTable(); }
    void MakeTable() {
        table_.reset();
        std::remove(dir_.File("T.DBF").c_str());
        CreateTable(dir_.File("T.DBF"), 0x03, {{"NAME", 'C', 60, 0}, {"INC", 'L', 1, 0}});
        table_ = std::make_unique<TestTable>(dir_.File("T.DBF"), true, false);
    }
    std::string Path() const { return dir_.File(std::string("T") + GetParam().extension); }
    // Appends the names and builds a new file with one tag over NAME, kept in step with the table from then on.
    DVobjIndexTag* Open(const std::vector<std::string>& names, bool unique = false, bool ascending = true,
                        const char* forExpr = "") {
        for (const std::string& n : names) table_->AppendValues({{"NAME", n}, {"INC", "T"}});
        table_->DetachAll();
        file_ = GetParam().open(*table_, Path(), true, false);
        EXPECT_FALSE(file_->Failed()) << file_->FailureText();
        DVobjIndexTag* tag = file_->CreateTag("NAME", "NAME", unique, ascending, forExpr);
        EXPECT_NE(tag, nullptr);
        table_->Attach(file_.get());
        return tag;
    }
    std::string NameOf(int32_t r) {
        table_->GetRecord(r);
        std::string n = table_->FieldGet(1);
        n.erase(n.find_last_not_of(' ') + 1);
        return n;
    }
    bool Included(int32_t r) {
        table_->GetRecord(r);
        return table_->FieldGet(2) == "T";
    }
    // Whether walked holds the qualifying records in key order (equal keys keep no order of their own across
    // formats, so names are compared); a unique tag holds each key once, of a record that gives it.
    void ExpectTableOrder(const std::vector<int32_t>& walked, bool unique, bool ascending, bool withFor) {
        std::vector<std::string> got, want;
        for (int32_t r : walked) {
            ASSERT_TRUE(r >= 1 && r <= table_->RecordCount()) << r;
            if (withFor) {
                EXPECT_TRUE(Included(r)) << "record " << r << " does not qualify";
            }
            got.push_back(NameOf(r));
        }
        for (int32_t r = 1; r <= table_->RecordCount(); ++r)
            if (!withFor || Included(r)) want.push_back(NameOf(r));
        std::sort(want.begin(), want.end());
        if (!ascending) std::reverse(want.begin(), want.end());
        if (!unique) {
            EXPECT_EQ(got, want);
            std::vector<int32_t> records = walked;
            std::sort(records.begin(), records.end());
            EXPECT_EQ(std::adjacent_find(records.begin(), records.end()), records.end()) << "a record twice";
            return;
        }
        // A refused duplicate does not come back when the key it repeated goes: each key once, in order.
        want.erase(std::unique(want.begin(), want.end()), want.end());
        EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "a key twice in a unique tag";
        auto before = [&](const std::string& a, const std::string& b) { return ascending ? a < b : b < a; };
        EXPECT_TRUE(std::includes(want.begin(), want.end(), got.begin(), got.end(), before));
    }
    // The file on disk is sound and holds what the tag walks, and the walk backwards is the same reversed.
    void ExpectSound(DVobjIndexTag* tag, bool unique = false, bool ascending = true, bool withFor = false) {
        tag->ReleaseNodes();
        std::string problem;
        std::vector<int32_t> stored = GetParam().stored(Path(), problem);
        ASSERT_EQ(problem, "");
        const std::vector<int32_t> walked = WalkTag(tag);
        std::vector<int32_t> back = WalkTag(tag, true);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, walked);
        std::vector<int32_t> a = walked;
        std::sort(a.begin(), a.end());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(a, stored);
        ExpectTableOrder(walked, unique, ascending, withFor);
    }

    TempDir dir_;
    std::unique_ptr<TestTable> table_;
    std::unique_ptr<DVobjIndexFile> file_;
};

std::string FormatName(const ::testing::TestParamInfo<IndexFormat>& info) { return info.param.extension + 1; }

TEST_P(TagBehaviourTest, PrefixSeekWithExactOffAndOn) {
    DVobjIndexTag* tag = Open({"BAKER", "ABLE", "CHARLIE", "BA", "BAKERY"});
    table_->exactMatch = false;
    EXPECT_EQ(tag->Seek(Key("BAK")), 1);  // first key beginning with BAK
    EXPECT_EQ(tag->Seek(Key("BA")), 4);
    EXPECT_EQ(tag->Seek(Key("CHARLIEX")), 0);
    EXPECT_TRUE(tag->Eof());
    table_->exactMatch = true;
    EXPECT_EQ(tag->Seek(Key("BAK")), 0);  // positioned on the next greater key instead
    EXPECT_FALSE(tag->Eof());
    EXPECT_EQ(tag->CurrentKey().Target, 1);
    EXPECT_EQ(tag->Navigate(recreq::kNext), 5);
    EXPECT_EQ(tag->Seek(Key("BAKER")), 1);
    EXPECT_EQ(tag->Seek(Key("BAKER", 5)), 0);  // the key of another record
    // SeekNoMove leaves the position where it was.
    EXPECT_EQ(tag->Seek(Key("ABLE")), 2);
    EXPECT_EQ(tag->SeekNoMove(Key("CHARLIE")), 3);
    EXPECT_EQ(tag->Navigate(recreq::kNext), 4);
}

TEST_P(TagBehaviourTest, UniqueTagKeepsTheFirstRecordOfAKey) {
    DVobjIndexTag* tag = Open({"SMITH", "JONES"}, true);
    table_->AppendValues({{"NAME", "SMITH"}, {"INC", "T"}});
    table_->AppendValues({{"NAME", "ADAMS"}, {"INC", "T"}});
    EXPECT_EQ(WalkTag(tag), (std::vector<int32_t>{4, 2, 1}));
    table_->exactMatch = true;
    EXPECT_EQ(tag->Seek(Key("SMITH")), 1);
}

TEST_P(TagBehaviourTest, EmptiedPagesLeaveTheTreeAndTheWalkGoesOn) {
    // Three pages' worth of keys in order, then the middle third moved to the end: the pages it filled empty
    // one key at a time, separators follow the keys that move, and interior pages merge as they thin out.
    DVobjIndexTag* tag = Open({"A"});
    const int32_t perPage = std::max(tag->KeysPerPage(), 4);
    for (int32_t i = 2; i <= 3 * perPage; ++i)
        table_->AppendValues({{"NAME", "K" + std::to_string(1000 + i)}, {"INC", "T"}});
    ExpectSound(tag);
    for (int32_t r = perPage + 1; r <= 2 * perPage; ++r) {
        table_->ChangeValues(r, {{"NAME", "Z" + std::to_string(r)}});
        if (r == perPage + 1 || r == 2 * perPage) ExpectSound(tag);
    }
    // And back, so every key of a page leaves it and comes into another one.
    for (int32_t r = 2 * perPage; r > perPage; --r) table_->ChangeValues(r, {{"NAME", "B" + std::to_string(r)}});
    ExpectSound(tag);
}

TEST_P(TagBehaviourTest, RandomUpkeepKeepsASoundTreeInEveryKindOfTag) {
    struct Case {
        const char* what;
        bool unique, ascending;
        const char* forExpr;
    };
    for (const Case& c : {Case{"ascending", false, true, ""}, Case{"descending", false, false, ""},
                          Case{"unique", true, true, ""}, Case{"unique descending", true, false, ""},
                          Case{"FOR", false, true, "INC"}}) {
        if (!c.ascending && !GetParam().keepsDescending) continue;
        SCOPED_TRACE(c.what);
        table_->DetachAll();
        file_.reset();
        MakeTable();
        std::mt19937 rng(5);
        DVobjIndexTag* tag = Open({}, c.unique, c.ascending, c.forExpr);
        ASSERT_NE(tag, nullptr);
        for (int step = 0; step < 600; ++step) {
            // Few distinct keys: equal keys span many pages, where a record's own entry must still be found.
            const std::string name = rng() % 4 == 0 ? "N" + std::to_string(rng() % 300)
                                                    : std::string(1 + rng() % 2, static_cast<char>('A' + rng() % 6));
            const char* inc = rng() % 4 == 0 ? "F" : "T";
            if (rng() % 3 != 0 || table_->RecordCount() < 10) {
                table_->AppendValues({{"NAME", name}, {"INC", inc}});
            } else {
                const auto r = static_cast<int32_t>(1 + rng() % static_cast<uint32_t>(table_->RecordCount()));
                table_->ChangeValues(r, {{"NAME", name}, {"INC", inc}});
            }
            if (step % 200 == 199) ExpectSound(tag, c.unique, c.ascending, *c.forExpr != 0);
        }
        // Every record the tag holds is found at its own key.
        table_->exactMatch = true;
        for (int32_t r : WalkTag(tag)) {
            DVobjIndexKeyData key = StoredKeyOf(*table_, tag, r);
            key.Target = r;
            EXPECT_EQ(tag->Seek(key), r) << "record " << r;
            EXPECT_EQ(tag->SyncToRecord(r), r);
        }
    }
}

TEST_P(TagBehaviourTest, RangeWithPartialHigh) {
    DVobjIndexTag* tag = Open({"ALPHA", "BETA", "BRAVO", "CHARLIE", "DELTA", "DX", "ECHO", "D"});
    DVobjIndexKeyData lo = Key("B"), hi = Key("D");
    struct Case {
        bool partialHigh;
        std::vector<int32_t> order;
    };
    for (const Case& c : {Case{true, {2, 3, 4, 8, 5, 6}}, Case{false, {2, 3, 4, 8}}}) {
        tag->SetKeyRange(nullptr, nullptr, false, false, false);
        EXPECT_TRUE(tag->SetKeyRange(&lo, &hi, c.partialHigh, true, false));
        EXPECT_EQ(WalkTag(tag), c.order) << c.partialHigh;
        std::vector<int32_t> back(c.order.rbegin(), c.order.rend());
        EXPECT_EQ(WalkTag(tag, true), back) << c.partialHigh;
    }
    EXPECT_FALSE(tag->SetKeyRange(&lo, &hi, false, true, false));  // unchanged
    table_->exactMatch = false;
    EXPECT_EQ(tag->Seek(Key("ECHO")), 0);  // outside the range
    EXPECT_TRUE(tag->Eof());
    EXPECT_TRUE(tag->SetKeyRange(nullptr, nullptr, false, false, false));
    EXPECT_FALSE(tag->HasRange());
    EXPECT_EQ(tag->Seek(Key("ECHO")), 7);
}

TEST_P(TagBehaviourTest, ForConditionDecidesMembershipOnEdit) {
    DVobjIndexTag* tag = Open({"A", "B", "C"}, false, true, "INC");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(WalkTag(tag), (std::vector<int32_t>{1, 2, 3}));
    table_->ChangeValues(2, {{"INC", "F"}});  // condition turns false: leaves the tag
    EXPECT_EQ(WalkTag(tag), (std::vector<int32_t>{1, 3}));
    table_->ChangeValues(1, {{"NAME", "A"}});  // key unchanged: left alone
    EXPECT_EQ(WalkTag(tag), (std::vector<int32_t>{1, 3}));
    table_->ChangeValues(2, {{"INC", "T"}, {"NAME", "D"}});
    EXPECT_EQ(WalkTag(tag), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(tag->SyncToRecord(2), 2);
}

// Opens the file read-only and walks and seeks every tag; whether a clear engine error stopped it (false when
// all went through). Anything else thrown escapes to the test.
bool FailsToRead(TestTable& table, const IndexFormat& format, const std::string& path) {
    try {
        std::unique_ptr<DVobjIndexFile> file = format.open(table, path, false, true);
        if (file->Failed() || file->TagCount() == 0) return true;
        for (int32_t i = 0; i < file->TagCount(); ++i) {
            DVobjIndexTag* tag = file->TagAt(i);
            WalkTag(tag);
            WalkTag(tag, true);
            DVobjIndexKeyData key = Key("N150");
            tag->ConvertKey(key, true);
            tag->Seek(key);
        }
        return false;
    } catch (const EOrdaneError&) {
        return true;
    }
}

TEST_P(TagBehaviourTest, EveryTruncationAndByteFlipEndsInAnEngineErrorOrASoundRead) {
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) names.push_back("N" + std::to_string((i * 7919) % 1000));
    Open(names);
    table_->DetachAll();
    file_.reset();
    const std::vector<uint8_t> good = ReadFileBytes(Path());
    ASSERT_FALSE(FailsToRead(*table_, GetParam(), Path()));
    for (size_t size = 0; size < good.size(); size += 509) {
        SCOPED_TRACE(size);
        const auto cut = good.begin() + static_cast<std::ptrdiff_t>(size);
        WriteFileBytes(Path(), std::vector<uint8_t>(good.begin(), cut));
        bool failed = false;
        EXPECT_NO_THROW(failed = FailsToRead(*table_, GetParam(), Path()));
        // A cut that drops whole pages of stored bytes never reads as sound. (A page the cut runs through still
        // counts as the file's, its lost bytes read as zeros, as another writer may leave its last page short.)
        constexpr size_t kWholePages = 2 * 1024;
        if (size + kWholePages <= good.size() && std::any_of(cut, good.end(), [](uint8_t b) { return b != 0; })) {
            EXPECT_TRUE(failed);
        }
    }
    std::mt19937 random(11);
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        WriteFileBytes(Path(), bytes);
        EXPECT_NO_THROW(FailsToRead(*table_, GetParam(), Path())) << "flip round " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TagBehaviourTest, ::testing::ValuesIn(kFormats), FormatName);

}  // namespace
