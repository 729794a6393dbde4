// NTX tags kept in step with their table: layouts, the text forms of numbers and dates, splits and separators
// moving on deletion, checked against the file's own B-tree. (What every format shares, descending, unique and FOR
// tags through random upkeep included, is in tag_behaviour_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
// The four fields give the layout test one key of each type: character, numeric with 2 decimals,
// date and logical.
const std::vector<TdvNewField> kFields = {
    {"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}};

// Pads with spaces up to n and leaves longer strings as they are, to match the space-filled keys
// stored on a page.
std::string Pad(const std::string& s, size_t n) { return s + std::string(n > s.size() ? n - s.size() : 0, ' '); }

class NtxTagTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateTable(dir_.File("T.DBF"), 0x03, kFields);
        table_ = std::make_unique<TestTable>(dir_.File("T.DBF"), true, false);
    }
    // The new tag is attached to the table, so later appends and changes keep it up to date. A
    // test that builds a second file over T.NTX must DetachAll and drop the first file beforehand.
    std::unique_ptr<DVobjNTXFile> Create(const std::string& key, bool unique = false, bool ascending = true,
                                         const std::string& forText = "") {
        auto file = std::make_unique<DVobjNTXFile>(table_.get(), true, true, false, false, dir_.File("T.NTX"));
        EXPECT_NE(file->CreateTag("", key, unique, ascending, forText), nullptr);
        table_->Attach(file.get());
        return file;
    }
    TempDir dir_;
    std::unique_ptr<TestTable> table_;
};
}  // namespace

// An empty table gives two pages: the header and an empty root leaf at 1024. The counter is 1, and
// the signature is 6 because there is no FOR condition. Key width decides keys per page, and half
// page is half of that, for example 50 and 25 for a width of 10.
TEST_F(NtxTagTest, EmptyTableGivesTheLayoutOfItsKey) {
    struct Case {
        const char* expression;
        int keyLength, decimals, keysPerPage, halfPage;
    };
    for (const Case& c : {Case{"NAME", 10, 0, 50, 25}, Case{"AMOUNT", 10, 2, 50, 25}, Case{"BORN", 8, 0, 54, 27},
                          Case{"OK", 1, 0, 90, 45}}) {
        SCOPED_TRACE(c.expression);
        auto file = Create(c.expression);
        file->Tag()->ReleaseNodes();
        const NtxCheck check = CheckNtx(dir_.File("T.NTX"));
        ASSERT_EQ(check.problem, "");
        EXPECT_EQ(check.pages, 2);
        EXPECT_EQ(check.root, 1024);
        EXPECT_EQ(check.signature, 6);
        EXPECT_EQ(check.counter, 1);
        EXPECT_EQ(check.keyLength, c.keyLength);
        EXPECT_EQ(check.entryLength, c.keyLength + 8);
        EXPECT_EQ(check.decimals, c.decimals);
        EXPECT_EQ(check.keysPerPage, c.keysPerPage);
        EXPECT_EQ(check.halfPage, c.halfPage);
        EXPECT_EQ(check.keyExpression, c.expression);
        const std::vector<uint8_t> bytes = ReadFileBytes(dir_.File("T.NTX"));
        // The offset table names the slots in order: slot 0 right after it.
        EXPECT_EQ(bytes[1024 + 2] | (bytes[1024 + 3] << 8), 4 + 2 * c.keysPerPage);
        // WalkTag on an empty tree must return no records rather than throw.
        EXPECT_EQ(WalkTag(file->Tag()), std::vector<int32_t>{});
    }
}

// The 18-wide, 4-decimal text of 12.5 keeps its decimals and is filled with zeros on the left. The
// loop checks that plain string order of the texts follows numeric order across signs, fractions
// and magnitudes.
TEST(NtxNumberTextTest, NumbersAreFixedWidthTextThatSortsInNumericOrder) {
    EXPECT_EQ(DVobjNTXTag::NumberText(12.5, 18, 4), "0000000000012.5000");
    EXPECT_EQ(DVobjNTXTag::NumberText(-12.5, 18, 4), R"(,,,,,,,,,,,+*.',,,)");
    EXPECT_EQ(DVobjNTXTag::NumberText(0, 5, 0), "00000");
    EXPECT_EQ(DVobjNTXTag::NumberText(-0.0001, 6, 2), "000.00");  // rounds to zero: no sign
    EXPECT_EQ(DVobjNTXTag::NumberText(123456, 4, 0), "9999");      // too wide: the largest the width holds
    const std::vector<double> values = {-1e6, -999.99, -10, -9.5, -1, -0.01, 0, 0.01, 1, 9.5, 10, 999.99, 1e6};
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_LT(DVobjNTXTag::NumberText(values[i - 1], 10, 2), DVobjNTXTag::NumberText(values[i], 10, 2))
            << values[i - 1] << " " << values[i];
}

// Fifty keys still fit in the root leaf at depth 1. The 51st splits it: the root stays at 1024,
// the two 25-key leaves go to new pages, and the 26th key, K126, is the root's only separator.
TEST_F(NtxTagTest, FiftyFirstKeySplitsTheRootLeafAndItsMiddleKeyMovesUp) {
    auto file = Create("NAME");
    for (int i = 1; i <= 50; ++i) table_->AppendValues({{"NAME", "K" + std::to_string(100 + i)}});
    NtxCheck before = CheckNtx(dir_.File("T.NTX"));
    ASSERT_EQ(before.problem, "");
    EXPECT_EQ(before.depth, 1);
    table_->AppendValues({{"NAME", "K151"}});
    const NtxCheck after = CheckNtx(dir_.File("T.NTX"));
    ASSERT_EQ(after.problem, "");
    EXPECT_EQ(after.root, 1024);
    EXPECT_EQ(after.depth, 2);
    const std::vector<uint8_t> bytes = ReadFileBytes(dir_.File("T.NTX"));
    EXPECT_EQ(bytes[1024], 1);  // the root: the 26th key alone
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1024 + 104 + 8]), 10), Pad("K126", 10));
    std::vector<int> counts;
    // Leaves start at 2048 because pages 0 and 1024 are the header and the root. The first byte of
    // each page is its key count.
    for (size_t page = 2048; page < bytes.size(); page += 1024) counts.push_back(bytes[page]);
    EXPECT_EQ(counts, (std::vector<int>{25, 25}));
    std::vector<int32_t> all(51);
    for (int i = 0; i < 51; ++i) all[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(NtxRecords(after), all);
    EXPECT_EQ(WalkTag(file->Tag()), all);
}

// Record 26, key K126, is the root's separator. Its new key Z moves to the end of the tree, and
// the root takes K125 in its place, the last key of the left leaf.
TEST_F(NtxTagTest, DeletingTheSeparatorMovesTheLeafsLastKeyUp) {
    auto file = Create("NAME");
    for (int i = 1; i <= 51; ++i) table_->AppendValues({{"NAME", "K" + std::to_string(100 + i)}});
    // Record 26 is the root's separator: change its key so that it leaves the tree's middle.
    table_->ChangeValues(26, {{"NAME", "Z"}});
    const NtxCheck check = CheckNtx(dir_.File("T.NTX"));
    ASSERT_EQ(check.problem, "");
    const std::vector<uint8_t> bytes = ReadFileBytes(dir_.File("T.NTX"));
    EXPECT_EQ(bytes[1024], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1024 + 104 + 8]), 10), Pad("K125", 10));
    ASSERT_EQ(check.entries.size(), 51u);
    EXPECT_EQ(check.entries.back().record, 26);
    // Emptying the right leaf leaves the separator where nothing above can hold it.
    for (int r = 27; r <= 51; ++r) table_->ChangeValues(r, {{"NAME", "A" + std::to_string(r)}});
    table_->ChangeValues(26, {{"NAME", "B"}});
    const NtxCheck emptied = CheckNtx(dir_.File("T.NTX"));
    ASSERT_EQ(emptied.problem, "");
    EXPECT_EQ(emptied.entries.size(), 51u);
    EXPECT_EQ(WalkTag(file->Tag()).size(), 51u);
}

TEST_F(NtxTagTest, NumbersAndDatesSortAsTheirTextForms) {
    auto amounts = Create("AMOUNT");
    const std::vector<std::string> values = {"5", "-3.5", "", "-100", "0", "12.25", "-0.5", "99"};
    for (const std::string& v : values) table_->AppendValues({{"AMOUNT", v}, {"BORN", v.empty() ? "" : "20240101"}});
    // Blank numbers count as zero: after the negatives, beside record 5.
    EXPECT_EQ(WalkTag(amounts->Tag()), (std::vector<int32_t>{4, 2, 7, 3, 5, 1, 6, 8}));
    DVobjIndexKeyData key(32);
    key.SetNumber(-3.5);
    EXPECT_EQ(amounts->Tag()->Seek(key), 2);
    key.SetText("-3.5");  // a number typed as text, as the handler's FindKey passes it
    EXPECT_EQ(amounts->Tag()->Seek(key), 2);
    key.SetText("12.25");
    EXPECT_EQ(amounts->Tag()->Seek(key), 6);
    // The numeric file is detached and closed before a date tag is built over the same T.NTX.
    table_->DetachAll();
    amounts.reset();
    auto dates = Create("BORN");
    // A blank date is "00000000": first in ascending order.
    EXPECT_EQ(WalkTag(dates->Tag()).front(), 3);
    key.SetDate(0);
    EXPECT_EQ(dates->Tag()->Seek(key), 3);
}

// The 300 rows have amounts from -6 to 6 and set OK on two rows in three, so the FOR condition
// keeps 200 records. The tag is descending, so a seek for 6, the largest amount, must land on the
// first walked record. The tag is reopened from the file alone, so its type, order and FOR
// expression must all come from the header.
TEST_F(NtxTagTest, ReopenedTagLearnsItsKeyTypeAndFlagsFromTheHeader) {
    for (int i = 0; i < 300; ++i)
        table_->AppendValues({{"NAME", "N" + std::to_string(i % 97)}, {"AMOUNT", std::to_string(i % 13 - 6)},
                              {"OK", i % 3 ? "T" : "F"}});
    {
        auto file = Create("AMOUNT", false, false, "OK");
        table_->DetachAll();
    }
    DVobjNTXFile file(table_.get(), false, false, true, false, dir_.File("T.NTX"));
    ASSERT_FALSE(file.Failed()) << file.FailureText();
    DVobjNTXTag* tag = file.Tag();
    EXPECT_EQ(tag->KeyType(), 'N');
    EXPECT_FALSE(tag->Ascending());
    EXPECT_EQ(tag->ForExpression(), "OK");
    EXPECT_EQ(CheckNtx(dir_.File("T.NTX")).signature, 7);
    const std::vector<int32_t> walked = WalkTag(tag);
    EXPECT_EQ(walked.size(), 200u);
    DVobjIndexKeyData key(32);
    key.SetNumber(6);
    EXPECT_EQ(tag->Seek(key), walked.front());
}
