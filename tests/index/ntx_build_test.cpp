// NTX builds: the even fill of the leaves, descending and unique builds, FOR conditions, spilled sorts, the same
// bytes from a creation and a rebuild, emptying, and progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/index/ntx_file.h"
#include "engine/storage/dbf_create.h"
#include "index_test_table.h"
#include "ntx_verify.h"
#include "tag_walk.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
// Counts of the pages of a two-level file: the root's, then the leaves' in file order.
std::vector<int> PageCounts(const std::vector<uint8_t>& bytes) {
    // Page 0 is the header, so counts start at byte 1024, one for each whole 1024-byte page. Each
    // count is the little-endian word at the start of its page, so a 5120-byte file yields four
    // counts.
    std::vector<int> counts;
    for (size_t page = 1024; page + 1024 <= bytes.size(); page += 1024) counts.push_back(bytes[page] | bytes[page + 1] << 8);
    return counts;
}

// Letters A to Z only, so names never contain the blank used as padding.
std::string RandomName(std::mt19937& rng, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>('A' + rng() % 26);
    return s;
}

class NtxBuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        // NAME's 10 characters give a 10-byte key.
        CreateTable(dir_.File("T.DBF"), 0x03, {{"NAME", 'C', 10, 0}, {"OK", 'L', 1, 0}});
        table_ = std::make_unique<TestTable>(dir_.File("T.DBF"), true, false);
    }
    TempDir dir_;
    std::unique_ptr<TestTable> table_;
};
}  // namespace

// Record i holds K(1000+i), so key order matches record order and the 41st key is K1041; the
// leaves hold 40+40+38 keys and the root holds 2, which makes 120.
TEST_F(NtxBuildTest, LeavesAreFilledEvenlyWithSeparatorsBetweenThem) {
    // 120 keys, 50 keys per page: three leaves of 40 keys at most, keys 41 and 82 in the root.
    for (int i = 1; i <= 120; ++i) table_->AppendValues({{"NAME", "K" + std::to_string(1000 + i)}});
    DVobjNTXFile file(table_.get(), true, true, false, false, dir_.File("T.NTX"));
    ASSERT_NE(file.CreateTag("", "NAME", false, true, ""), nullptr);
    file.Tag()->ReleaseNodes();
    const NtxCheck check = CheckNtx(dir_.File("T.NTX"));
    ASSERT_EQ(check.problem, "");
    EXPECT_EQ(check.depth, 2);
    const std::vector<uint8_t> bytes = ReadFileBytes(dir_.File("T.NTX"));
    EXPECT_EQ(PageCounts(bytes), (std::vector<int>{40, 40, 38, 2}));  // leaves first, the root last
    EXPECT_EQ(check.root, 4 * 1024);
    const size_t root = static_cast<size_t>(check.root);
    // The root's first entry starts 104 bytes into its page and the next one starts 18 bytes
    // later, with the key 8 bytes into each entry.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[root + 104 + 8]), 5), "K1041");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[root + 104 + 18 + 8]), 5), "K1082");
    std::vector<int32_t> all(120);
    for (int i = 0; i < 120; ++i) all[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(NtxRecords(check), all);
    EXPECT_EQ(WalkTag(file.Tag()), all);
}

// The names and the table grow cumulatively, so each size adds rows to the previous size; names of
// 1 to 3 letters repeat often, which exercises the unique builds, and about two thirds of the rows
// have OK true.
TEST_F(NtxBuildTest, BuildsOfEverySizeAndKindAreSoundAndInOrder) {
    std::mt19937 rng(5);
    std::vector<std::string> names;
    std::vector<bool> ok;
    struct Case {
        const char* what;
        bool unique, ascending;
        const char* forText;
    };
    // Sizes around the page boundaries, where the even fill and the interior levels change shape.
    for (int count : {0, 1, 2, 49, 50, 51, 52, 101, 102, 2550, 2601, 2652, 7000}) {
        while (static_cast<int>(names.size()) < count) {
            names.push_back(RandomName(rng, 1 + rng() % 3));
            ok.push_back(rng() % 3 != 0);
            table_->AppendValues({{"NAME", names.back()}, {"OK", ok.back() ? "T" : "F"}});
        }
        for (const Case& c : {Case{"plain", false, true, ""}, Case{"descending", false, false, ""},
                              Case{"unique", true, true, ""}, Case{"FOR", false, true, "OK"}}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(count));
            // Every case rebuilds the same B.NTX from the whole table as it stands.
            DVobjNTXFile file(table_.get(), true, true, false, false, dir_.File("B.NTX"));
            ASSERT_NE(file.CreateTag("", "NAME", c.unique, c.ascending, c.forText), nullptr);
            // The tag is walked before its nodes are released, and this walk must match the record
            // order the checker reads from disk.
            const std::vector<int32_t> walked = WalkTag(file.Tag());
            file.Tag()->ReleaseNodes();
            const NtxCheck check = CheckNtx(dir_.File("B.NTX"));
            ASSERT_EQ(check.problem, "");
            std::vector<std::string> want;
            for (int i = 0; i < count; ++i)
                if (*c.forText == 0 || ok[static_cast<size_t>(i)]) want.push_back(names[static_cast<size_t>(i)]);
            std::sort(want.begin(), want.end());
            if (c.unique) want.erase(std::unique(want.begin(), want.end()), want.end());
            if (!c.ascending) std::reverse(want.begin(), want.end());
            std::vector<std::string> got;
            // Stored keys are padded to 10 with blanks, so AB is stored as AB followed by 8 blanks
            // and cut back to AB here.
            for (const NtxEntry& e : check.entries) got.push_back(e.key.substr(0, e.key.find(' ')));
            EXPECT_EQ(got, want);
            EXPECT_EQ(walked, NtxRecords(check));
            // No page is empty in a tag with keys, and no interior page is without a separator (readers that
            // take the count as the number of separators would not find its only child).
            const std::vector<uint8_t> bytes = ReadFileBytes(dir_.File("B.NTX"));
            // The check is skipped when no key is expected, because the only page of an empty tag
            // has a count of 0.
            for (size_t page = 1024; page + 1024 <= bytes.size() && !want.empty(); page += 1024) {
                const int n = bytes[page] | bytes[page + 1] << 8;
                EXPECT_GE(n, 1) << "page " << page;
            }
        }
    }
}

TEST_F(NtxBuildTest, LargeSpillingBuildIsDeterministicAndRebuildsToTheSameBytes) {
    std::mt19937 rng(3);
    std::vector<std::string> names;
    // 40000 ten-letter names give a three-level tree.
    for (int i = 0; i < 40000; ++i) {
        names.push_back(RandomName(rng, 10));
        table_->AppendValues({{"NAME", names.back()}});
    }
    std::vector<uint8_t> first;
    // Two creations from the same table must yield identical bytes.
    for (int round = 0; round < 2; ++round) {
        DVobjNTXFile file(table_.get(), true, true, false, false, dir_.File("L.NTX"));
        ASSERT_NE(file.CreateTag("", "NAME", false, true, ""), nullptr);
        file.Tag()->ReleaseNodes();
        const std::vector<uint8_t> bytes = ReadFileBytes(dir_.File("L.NTX"));
        if (round == 0) first = bytes;
        else EXPECT_TRUE(bytes == first) << "the same table gave different index bytes";
    }
    const NtxCheck check = CheckNtx(dir_.File("L.NTX"));
    ASSERT_EQ(check.problem, "");
    EXPECT_EQ(check.entries.size(), 40000u);
    EXPECT_EQ(check.depth, 3);
    // Opened without the creation flags, the existing file is reindexed in place, and the result
    // must match the first build.
    DVobjNTXFile file(table_.get(), false, false, false, false, dir_.File("L.NTX"));
    file.Reindex();
    file.Tag()->ReleaseNodes();
    EXPECT_TRUE(ReadFileBytes(dir_.File("L.NTX")) == first);
}

TEST_F(NtxBuildTest, EmptyFileLeavesAnEmptyRootAndReindexReportsProgress) {
    for (const char* n : {"C", "A", "B"}) table_->AppendValues({{"NAME", n}});
    DVobjNTXFile file(table_.get(), true, true, false, false, dir_.File("P.NTX"));
    ASSERT_NE(file.CreateTag("", "NAME", false, true, ""), nullptr);
    file.EmptyFile();
    // After emptying, the file is the header plus one empty root page, and a first-record request
    // on the tag returns 0.
    EXPECT_EQ(ReadFileBytes(dir_.File("P.NTX")).size(), 2048u);
    EXPECT_EQ(CheckNtx(dir_.File("P.NTX")).problem, "");
    EXPECT_EQ(file.Tag()->Navigate(recreq::kFirst), 0);
    table_->recordProgress = true;
    file.Reindex();
    // Each of the two passes begins with an entry whose first value is -1 and whose last is the
    // count of 3, then has one entry for each record from 1 to 3, and ends with all zeros.
    const std::vector<std::vector<int32_t>> want = {{-1, 1, 3}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {0, 0, 0},
                                                    {-1, 2, 3}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {0, 0, 0}};
    EXPECT_EQ(table_->progress, want);
    // C=1, A=2, B=3, so the rebuilt walk is 2, 3, 1.
    EXPECT_EQ(WalkTag(file.Tag()), (std::vector<int32_t>{2, 3, 1}));
}
