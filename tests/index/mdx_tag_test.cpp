// MDX files we write: the new file's header, tag layouts, the 12-byte numeric keys, tags kept in name order,
// tags added and deleted in an existing file, the 48th tag refused, keys kept in step through splits, descending,
// unique and FOR tags, builds with deterministic bytes, and damaged files that end in clear engine errors. Each
// file is re-read from disk by the tests' own checker and reopened by the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/index/mdx_file.h"
#include "engine/storage/dbf_create.h"
#include "engine/storage/errors.h"
#include "index_test_table.h"
#include "mdx_verify.h"
#include "tag_walk.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
// AMOUNT is the second field, the one the descending test reads with NumberGet(2).
const std::vector<TdvNewField> kFields = {
    {"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8, 0}, {"CITY", 'C', 20, 0}, {"ZIP", 'C', 5, 0},
    {"OK", 'L', 1, 0}};

// Returns the 12 bytes the engine's codec writes for v, the form compared byte for byte and
// decoded by the checker's MdxNumber.
std::vector<uint8_t> Form(double v) {
    std::vector<uint8_t> out(12);
    TdvMdxPageCodec::EncodeNumber(v, out.data());
    return out;
}

// Each test gets a fresh temporary directory holding T.DBF with the fields above; T.MDX is made or
// reopened beside it through Open.
class MdxTagTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateTable(dir_.File("T.DBF"), 0x03, kFields);
        table_ = std::make_unique<TestTable>(dir_.File("T.DBF"), true, false);
    }
    std::unique_ptr<DVobjMDXFile> Open(bool create = false) {
        // The create flag is passed twice, so Open(true) builds a new file and Open() opens the
        // existing one; the fourth argument, true in the damage tests, opens read-only.
        auto file = std::make_unique<DVobjMDXFile>(table_.get(), create, create, false, false, dir_.File("T.MDX"));
        // EXPECT rather than ASSERT, since an ASSERT cannot sit in a function that returns a
        // value; a failed open is reported and the file is still returned.
        EXPECT_TRUE(file->Opened());
        EXPECT_FALSE(file->Failed()) << file->FailureText();
        return file;
    }
    void Fill(int n) {
        // Values are deterministic: record 1 gets NAME N1919, AMOUNT -63.25, BORN 19010202, CITY
        // C1, ZIP 10001 and OK F. Names fall in N1000 to N1999, CITY takes 13 values and ZIP 50,
        // and OK is true on every third record.
        for (int i = 1; i <= n; ++i)
            table_->AppendValues({{"NAME", "N" + std::to_string((i * 7919) % 1000 + 1000)},
                                  {"AMOUNT", std::to_string((i * 37) % 200 - 100) + ".25"},
                                  {"BORN", std::to_string(19000101 + (i % 28) + 100 * (i % 12) + 10000 * (i % 90))},
                                  {"CITY", "C" + std::to_string(i % 13)},
                                  {"ZIP", std::to_string(10000 + i % 50)},
                                  {"OK", i % 3 == 0 ? "T" : "F"}});
    }
    // Reopens the file from disk and checks every tag with the tests' checker and the engine: each walk in the
    // checker's order, both ways, and every record found at its own key.
    void Recheck(size_t tags) {
        // The checker's result is the reference: the engine must agree with its tag count and, for
        // each tag, with its leaf order.
        const MdxCheck check = CheckMdx(dir_.File("T.MDX"));
        ASSERT_EQ(check.problem, "");
        ASSERT_EQ(check.tags.size(), tags);
        auto file = Open();
        ASSERT_EQ(static_cast<size_t>(file->TagCount()), tags);
        for (size_t i = 0; i < tags; ++i) {
            DVobjIndexTag* tag = file->TagAt(static_cast<int32_t>(i));
            SCOPED_TRACE(tag->Name());
            const std::vector<int32_t> order = MdxRecords(check.tags[i]);
            EXPECT_EQ(WalkTag(tag), order);
            // Walking backward and reversing must give the same list, so the links both ways
            // agree.
            std::vector<int32_t> back = WalkTag(tag, true);
            std::reverse(back.begin(), back.end());
            EXPECT_EQ(back, order);
            for (int32_t r : order) {
                // Each record's key is built as the engine builds it, from the current record
                // through the tag's expression and ConvertKey, and Target = r asks for that
                // record's own entry among equal keys; the seek must return r.
                table_->ReadRecordPhysical(r);
                DVobjIndexKeyData key(256);
                bool ok = false;
                tag->EvaluateKey(key, ok);
                tag->ConvertKey(key, true);
                key.Target = r;
                EXPECT_EQ(tag->Seek(key), r) << "record " << r;
            }
        }
    }
    TempDir dir_;
    std::unique_ptr<TestTable> table_;
};
}  // namespace

// Traced through MdxNumber: byte 0 is 0x36 = 54, so the exponent is 54 - 52 = 2; (0x11 >> 2) & 31
// = 4 digits; the nibbles 1, 2, 5, 0 make 0.1250e2 = 12.5. The negative form differs only in the
// 0x80 bit of byte 1, and zero has exponent 0 and no digits.
TEST(MdxNumberTest, TwelvePointFiveIsStoredAsThePartShows) {
    EXPECT_EQ(Form(12.5), (std::vector<uint8_t>{0x36, 0x11, 0x12, 0x50, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Form(-12.5), (std::vector<uint8_t>{0x36, 0x91, 0x12, 0x50, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Form(0), (std::vector<uint8_t>{0x34, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MdxNumberTest, FifteenNinesKeepAllTheirDigitsInAnEvenCount) {
    // Fifteen digits are stored as 16 nibbles, so the digit count field reads 16, and the exponent
    // byte is 52 + 15; decoding must still give back all fifteen nines.
    const std::vector<uint8_t> f = Form(999999999999999.0);
    EXPECT_EQ(f[0], 0x34 + 15);
    EXPECT_EQ((f[1] >> 2) & 31, 16);
    EXPECT_EQ(TdvMdxPageCodec::DecodeNumber(f.data()), 999999999999999.0);
    // StoredNumber is the value the stored form decodes to; a full 15 digits and a small fraction
    // must both come back unchanged.
    EXPECT_EQ(TdvMdxPageCodec::StoredNumber(-123456789012345.0), -123456789012345.0);
    EXPECT_EQ(TdvMdxPageCodec::StoredNumber(0.001), 0.001);
}

TEST(MdxNumberTest, ExponentsOutsideTheFormAreClamped) {
    // Above: exponent 15 and fifteen 9s, sign kept.
    EXPECT_EQ(TdvMdxPageCodec::StoredNumber(1e20), 999999999999999.0);
    EXPECT_EQ(TdvMdxPageCodec::StoredNumber(-1e300), -999999999999999.0);
    // Below the smallest exponent (-52): zero, never a wrapped exponent byte.
    EXPECT_EQ(Form(1e-60), Form(0));
    EXPECT_EQ(TdvMdxPageCodec::StoredNumber(1e-50), 1e-50);
}

TEST(MdxNumberTest, ReadingTakesNoMoreDigitBytesThanTheKeyHolds) {
    std::vector<uint8_t> f = {0x36, 0xF9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99};
    // (0xF9 >> 3) & 15 = 15 digit bytes claimed; only 10 exist.
    EXPECT_TRUE(std::isfinite(TdvMdxPageCodec::DecodeNumber(f.data())));
}

TEST(MdxNumberTest, StoredFormsKeepNumericOrder) {
    const std::vector<double> values = {-1e20, -12345.678, -12.5, -1, -0.001, 0, 1e-40, 0.001, 1, 12.5, 99, 100, 1e14, 1e20};
    // Each value's stored number must not exceed the next one's, so the ascending list keeps its
    // order after rounding to the stored form.
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_LE(TdvMdxPageCodec::StoredNumber(values[i - 1]), TdvMdxPageCodec::StoredNumber(values[i])) << values[i];
    // The checker's own decoder must agree with the codec on every value, so the checker's numeric
    // order matches the engine's.
    for (double v : values) EXPECT_EQ(MdxNumber(std::string(reinterpret_cast<const char*>(Form(v).data()), 12)),
                                      TdvMdxPageCodec::StoredNumber(v)) << v;
}

TEST_F(MdxTagTest, ANewFileIsAnEmptyHeaderArea) {
    { auto file = Open(true); }
    // A file made and closed with no tag is exactly its header area, read at the offsets CheckMdx
    // uses: version at 0, table name at 4, block units at 20, block bytes at 22, the tag table
    // shape at 25 and 26, the tag count at 28 and the next free unit at 32.
    const std::vector<uint8_t> bytes = ReadFileBytes(dir_.File("T.MDX"));
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[4])), "T");
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 2);
    EXPECT_EQ(bytes[22] | bytes[23] << 8, 1024);
    EXPECT_EQ(bytes[24], 1);
    EXPECT_EQ(bytes[25], 48);
    EXPECT_EQ(bytes[26], 32);
    EXPECT_EQ(bytes[28] | bytes[29] << 8, 0);
    // Next free unit 4: with 2 units of 1024 bytes, the header area is 2 × 1024 / 512 = 4 units of
    // 512, the first place a tag page can go.
    EXPECT_EQ(bytes[32], 4);
}

TEST_F(MdxTagTest, KeyLayoutsFollowTheKeyType) {
    struct Case {
        const char* tag;
        const char* key;
        char type;
        int keyLength, entryLength, keysPerPage;
    };
    auto file = Open(true);
    // Entry length leaves room for the key and the 4-byte record number the checker reads before
    // it, and keys per page fit the 1024-byte block under the checker's bound 8 + n × entry + 4: 8
    // + 62 × 16 + 4 = 1004 and 8 + 83 × 12 + 4 = 1008.
    for (const Case& c : {Case{"NAME", "NAME", 'C', 10, 16, 62}, Case{"AMOUNT", "AMOUNT", 'N', 12, 16, 62},
                          Case{"BORN", "BORN", 'D', 8, 12, 83}}) {
        SCOPED_TRACE(c.tag);
        DVobjIndexTag* tag = file->CreateTag(c.tag, c.key, false, true, "");
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->KeyType(), c.type);
        EXPECT_EQ(tag->KeyLength(), c.keyLength);
        EXPECT_EQ(tag->EntryLength(), c.entryLength);
        EXPECT_EQ(tag->KeysPerPage(), c.keysPerPage);
    }
    file.reset();
    const MdxCheck check = CheckMdx(dir_.File("T.MDX"));
    ASSERT_EQ(check.problem, "");
    ASSERT_EQ(check.tags.size(), 3u);
    // The checker lists tags in the file's table order, which is by name, so AMOUNT comes first
    // and NAME third although NAME was made first.
    EXPECT_EQ(check.tags[0].name, "AMOUNT");
    EXPECT_EQ(check.tags[0].keysPerPage, 62);
    EXPECT_EQ(check.tags[2].name, "NAME");
    EXPECT_EQ(check.tags[2].keyExpression, "NAME");
}

TEST_F(MdxTagTest, TagsAreListedInNameOrder) {
    Fill(30);
    {
        auto file = Open(true);
        // Created out of name order; TagAt must already give them sorted while the file is still
        // open.
        for (const char* name : {"ZIP", "CITY", "NAME"}) ASSERT_NE(file->CreateTag(name, name, false, true, ""), nullptr);
        std::vector<std::string> names;
        for (int32_t i = 0; i < file->TagCount(); ++i) names.push_back(file->TagAt(i)->Name());
        EXPECT_EQ(names, (std::vector<std::string>{"CITY", "NAME", "ZIP"}));
    }
    const MdxCheck check = CheckMdx(dir_.File("T.MDX"));
    ASSERT_EQ(check.problem, "");
    EXPECT_EQ(check.tagCount, 3);
    Recheck(3);
}

TEST_F(MdxTagTest, TagsAreAddedReplacedAndDeletedInAnExistingFile) {
    Fill(500);
    {
        auto file = Open(true);
        ASSERT_NE(file->CreateTag("NAME", "NAME", false, true, ""), nullptr);
    }
    {
        auto file = Open();
        // The fourth argument false makes a descending tag, as the split test's BORN check shows;
        // the third, true for CITYU there, makes a unique one.
        ASSERT_NE(file->CreateTag("AMOUNT", "AMOUNT", false, false, ""), nullptr);
        // Created as born; it is deleted later as BORN.
        ASSERT_NE(file->CreateTag("born", "BORN", false, true, ""), nullptr);
    }
    Recheck(3);
    {
        auto file = Open();
        // Deleting by a lower-case name finds AMOUNT, while an unknown name returns false and
        // removes nothing.
        EXPECT_TRUE(file->DeleteTag("amount"));
        EXPECT_FALSE(file->DeleteTag("NOSUCH"));
        // Replacing a tag keeps one of that name.
        ASSERT_NE(file->CreateTag("NAME", "CITY+NAME", false, true, ""), nullptr);
        // NAME and BORN remain: the delete removed one tag and the replacement added none.
        EXPECT_EQ(file->TagCount(), 2);
    }
    Recheck(2);
    const MdxCheck check = CheckMdx(dir_.File("T.MDX"));
    // In name order BORN is entry 0 and NAME entry 1, which now carries the new expression.
    EXPECT_EQ(check.tags[1].keyExpression, "CITY+NAME");
    {
        auto file = Open();
        EXPECT_TRUE(file->DeleteTag("BORN"));
        EXPECT_TRUE(file->DeleteTag("NAME"));
    }
    // No tag left: the file is its header area again.
    EXPECT_EQ(ReadFileBytes(dir_.File("T.MDX")).size(), 2048u);
    Recheck(0);
}

TEST_F(MdxTagTest, AFortyEighthTagIsRefusedAndTheFileStaysSound) {
    Fill(5);
    auto file = Open(true);
    // T100 to T146 make 47 tags, all keyed on NAME.
    for (int i = 0; i < 47; ++i) ASSERT_NE(file->CreateTag("T" + std::to_string(100 + i), "NAME", false, true, ""), nullptr);
    try {
        file->CreateTag("T999", "NAME", false, true, "");
        FAIL() << "a 48th tag was accepted";
    } catch (const EOrdaneError& e) {
        // The refusal is thrown as EOrdaneError and its text must name the limit 47.
        EXPECT_NE(std::string(e.what()).find("47"), std::string::npos) << e.what();
    }
    // Replacing one of the 47 is still possible.
    EXPECT_NE(file->CreateTag("T100", "CITY", false, true, ""), nullptr);
    file.reset();
    // The refused attempt must leave all 47 tags readable and in step with the table.
    Recheck(47);
}

TEST_F(MdxTagTest, BadTagNamesAreRefused) {
    auto file = Open(true);
    // Refused names: empty, eleven characters, an embedded space and a leading digit; none may
    // leave a tag behind.
    for (const char* name : {"", "ELEVENCHARS", "A B", "1ST"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(file->CreateTag(name, "NAME", false, true, ""), EOrdaneError);
    }
    EXPECT_EQ(file->TagCount(), 0);
}

TEST_F(MdxTagTest, KeysFollowAppendsAndChangesThroughManySplits) {
    auto file = Open(true);
    ASSERT_NE(file->CreateTag("NAME", "NAME", false, true, ""), nullptr);
    ASSERT_NE(file->CreateTag("AMOUNT", "AMOUNT", false, true, ""), nullptr);
    ASSERT_NE(file->CreateTag("BORN", "BORN", false, false, ""), nullptr);
    // CITYU is unique, and ZIPFOR holds only the records whose OK is true.
    ASSERT_NE(file->CreateTag("CITYU", "CITY", true, true, ""), nullptr);
    ASSERT_NE(file->CreateTag("ZIPFOR", "ZIP", false, true, "OK"), nullptr);
    // Attached before any record exists, so every tag is kept up by the appends and changes rather
    // than built once.
    table_->Attach(file.get());
    Fill(3000);
    // The fixed seed 7 makes the 500 changes the same on each run; they rewrite NAME, AMOUNT and
    // CITY of random records but never ZIP or OK.
    std::mt19937 random(7);
    for (int i = 0; i < 500; ++i) {
        const int32_t r = static_cast<int32_t>(random() % 3000) + 1;
        table_->ChangeValues(r, {{"NAME", "M" + std::to_string(random() % 5000)},
                                 {"AMOUNT", std::to_string(static_cast<int>(random() % 100000) - 50000)},
                                 {"CITY", "D" + std::to_string(random() % 40)}});
    }
    table_->DetachAll();
    file.reset();
    const MdxCheck check = CheckMdx(dir_.File("T.MDX"));
    ASSERT_EQ(check.problem, "");
    EXPECT_EQ(check.tags[0].entries.size(), 3000u);              // AMOUNT
    // A depth above 0 means the 3000 keys did split the root.
    EXPECT_GT(check.tags[0].depth, 0);
    EXPECT_TRUE(check.tags[1].descending);                         // BORN
    // CITY takes C0 to C12 from Fill and D0 to D39 from the changes, 13 + 40 = 53 values.
    EXPECT_LE(check.tags[2].entries.size(), 53u);                  // CITYU: one entry per city at most
    // OK is true when i % 3 == 0, for 1000 of 3000 records, and the changes leave OK alone.
    EXPECT_EQ(check.tags[4].entries.size(), 1000u);                // ZIPFOR: the records with OK true
    EXPECT_EQ(check.tags[4].forExpression, "OK");
    Recheck(5);
}

TEST_F(MdxTagTest, ADescendingTagGivesItsLargestKeyFirst) {
    Fill(200);
    auto file = Open(true);
    DVobjIndexTag* tag = file->CreateTag("AMOUNT", "AMOUNT", false, false, "");
    ASSERT_NE(tag, nullptr);
    // With AMOUNT descending, the first record in tag order must carry the largest AMOUNT found by
    // scanning all 200 records.
    const int32_t first = tag->Navigate(recreq::kFirst);
    double largest = -1e300;
    for (int32_t r = 1; r <= 200; ++r) {
        table_->ReadRecordPhysical(r);
        largest = std::max(largest, static_cast<double>(table_->NumberGet(2)));
    }
    table_->ReadRecordPhysical(first);
    EXPECT_EQ(static_cast<double>(table_->NumberGet(2)), largest);
    file.reset();
    const MdxCheck check = CheckMdx(dir_.File("T.MDX"));
    ASSERT_EQ(check.problem, "");
    // The checker must see the same on disk: its first entry is not below its last.
    EXPECT_GE(check.tags[0].entries.front().number, check.tags[0].entries.back().number);
}

TEST_F(MdxTagTest, TheSameTableAlwaysBuildsTheSameBytes) {
    // 5000 records need many pages, so splits and page placement are part of what must repeat.
    Fill(5000);
    std::vector<uint8_t> first;
    for (int round = 0; round < 2; ++round) {
        {
            auto file = Open(true);
            ASSERT_NE(file->CreateTag("NAME", "NAME", false, true, ""), nullptr);
            // A unique, descending FOR tag, so those paths are part of the same deterministic
            // build.
            ASSERT_NE(file->CreateTag("AMOUNT", "AMOUNT", true, false, "OK"), nullptr);
            file->Reindex();
        }
        std::vector<uint8_t> bytes = ReadFileBytes(dir_.File("T.MDX"));
        // The dates of the header are today's: the rest must agree.
        for (size_t at : {1, 2, 3, 44, 45, 46}) bytes[at] = 0;
        // Round 0 keeps its bytes; round 1 recreates the file from the same table and must match
        // byte for byte.
        if (round == 0) first = bytes;
        else EXPECT_TRUE(bytes == first);
    }
    Recheck(2);
}

// --- damaged files ----------------------------------------------------------------------------------------------

class MdxDamageTest : public MdxTagTest {
protected:
    void Build() {
        // 400 records and two tags, AMOUNT and NAME, which the checker lists in that order.
        Fill(400);
        auto file = Open(true);
        ASSERT_NE(file->CreateTag("NAME", "NAME", false, true, ""), nullptr);
        ASSERT_NE(file->CreateTag("AMOUNT", "AMOUNT", false, true, ""), nullptr);
    }
    void Patch(size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> bytes = ReadFileBytes(dir_.File("T.MDX"));
        // A patch may overwrite bytes but never extend the file.
        ASSERT_LE(at + with.size(), bytes.size());
        std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        WriteFileBytes(dir_.File("T.MDX"), bytes);
    }
    // Opens and uses every tag; whether a clear engine error stopped it (false when all went through).
    bool Fails() {
        try {
            // Opened read-only, so probing the damage writes nothing back to the file.
            DVobjMDXFile file(table_.get(), false, false, true, false, dir_.File("T.MDX"));
            if (file.Failed()) return true;
            for (int32_t i = 0; i < file.TagCount(); ++i) {
                DVobjIndexTag* tag = file.TagAt(i);
                WalkTag(tag);
                WalkTag(tag, true);
                DVobjIndexKeyData key(256);
                // A key converted and sought in each tag, so the search path through the pages is
                // exercised as well as both walks.
                key.SetText("N1500");
                tag->ConvertKey(key, true);
                key.Target = -1;
                tag->Seek(key);
            }
            return false;
        } catch (const EOrdaneError&) {
            return true;
        }
    }
    // Little-endian bytes of v, the order the checker's I32 reads.
    static std::vector<uint8_t> Le(int32_t v) {
        return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 24)};
    }
};

TEST_F(MdxDamageTest, HostileHeadersAndPagesEndInEngineErrors) {
    Build();
    const MdxCheck check = CheckMdx(dir_.File("T.MDX"));
    ASSERT_EQ(check.problem, "");
    // Tag header and root positions are stored in 512-byte units, so they are multiplied to get
    // byte offsets.
    const size_t amountHeader = static_cast<size_t>(check.tags[0].headerPosition) * 512;
    const size_t root = static_cast<size_t>(check.tags[0].root) * 512;
    const std::vector<uint8_t> good = ReadFileBytes(dir_.File("T.MDX"));
    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    // Offsets follow the checker's reading: 512 + 32 is the first tag table entry and its header
    // position; a tag header holds key length at 12, keys per page at 14, entry length at 18 and
    // the expression at 24; a page holds its count at 0 and its first child pointer at 8.
    const std::vector<Case> cases = {
        {"block size not units x 512", 22, {0x00, 0x10}},
        {"block units zero", 20, {0, 0}},
        {"more tags than the table", 28, {60, 0}},
        {"table entries of 200", 25, {200}},
        {"tag header outside the file", 512 + 32, Le(100000)},
        {"tag header in the header area", 512 + 32, Le(1)},
        {"root outside the file", amountHeader, Le(999999)},
        {"root in the header area", amountHeader, Le(2)},
        {"negative key length", amountHeader + 12, {0xFF, 0xFF}},
        {"keys per page past the block", amountHeader + 14, {0xFF, 0x00}},
        {"entry length shorter than the key", amountHeader + 18, {4, 0}},
        {"numeric key of 30 bytes", amountHeader + 12, {30, 0}},
        {"unterminated expression", amountHeader + 24, std::vector<uint8_t>(221, 'A')},
        {"page count past the page", root, Le(5000)},
        {"negative page count", root, Le(-1)},
        {"child pointing to itself", root + 8, Le(check.tags[0].root)},
        {"child outside the file", root + 8, Le(77777)},
        {"child zero", root + 8, Le(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sound copy is written back before each patch, so each case carries one damage only.
        WriteFileBytes(dir_.File("T.MDX"), good);
        Patch(c.at, c.bytes);
        EXPECT_TRUE(Fails());
    }
    // The sound file goes through, so each failure above is its damage's.
    WriteFileBytes(dir_.File("T.MDX"), good);
    EXPECT_FALSE(Fails());
}

TEST_F(MdxTagTest, AProductionIndexBuiltUnderAnotherNameGetsItsTablesNameBack) {
    // As a pack writes the new set: table and index under temporary names, renamed over the old ones after.
    CreateTable(dir_.File("P~X1.DBF"), 0x03, kFields);
    {
        TestTable table(dir_.File("P~X1.DBF"), true, false);
        table.AppendValues({{"NAME", "A"}});
        // The MDX is created for P~X1.DBF, so its header holds P~X1.
        DVobjMDXFile file(&table, true, true, false, false, dir_.File("P~X1.MDX"));
        ASSERT_NE(file.CreateTag("NAME", "NAME", false, true, ""), nullptr);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ReadFileBytes(dir_.File("P~X1.MDX"))[4])), "P~X1");
    // The renames mirror the pack; nothing in the MDX reflects them yet.
    ASSERT_EQ(std::rename(dir_.File("P~X1.DBF").c_str(), dir_.File("P.DBF").c_str()), 0);
    ASSERT_EQ(std::rename(dir_.File("P~X1.MDX").c_str(), dir_.File("P.MDX").c_str()), 0);
    {
        TestTable table(dir_.File("P.DBF"), false, false);
        DVobjMDXFile file(&table, false, false, true, false, dir_.File("P.MDX"));  // read-only: nothing written
    }
    // The read-only open must leave the old name in place.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ReadFileBytes(dir_.File("P.MDX"))[4])), "P~X1");
    {
        TestTable table(dir_.File("P.DBF"), true, false);
        // A writable open of P.MDX for P.DBF must put the table's own name into the header.
        DVobjMDXFile file(&table, false, false, false, false, dir_.File("P.MDX"));
        ASSERT_FALSE(file.Failed());
    }
    const MdxCheck check = CheckMdx(dir_.File("P.MDX"));
    ASSERT_EQ(check.problem, "");
    EXPECT_EQ(check.tableName, "P");
}

TEST_F(MdxDamageTest, AChildPointerLoopThroughTwoPagesIsBounded) {
    Fill(5000);
    {
        auto file = Open(true);
        ASSERT_NE(file->CreateTag("AMOUNT", "AMOUNT", false, true, ""), nullptr);
    }
    const MdxCheck check = CheckMdx(dir_.File("T.MDX"));
    ASSERT_EQ(check.problem, "");
    // A depth of at least 2 makes the root's first child an interior page, so it has a child
    // pointer at offset 8 to redirect.
    ASSERT_GE(check.tags[0].depth, 2);
    const std::vector<uint8_t> bytes = ReadFileBytes(dir_.File("T.MDX"));
    const size_t root = static_cast<size_t>(check.tags[0].root) * 512;
    // Little-endian read of the root's first child pointer, in 512-byte units.
    const int32_t child = bytes[root + 8] | bytes[root + 9] << 8 | bytes[root + 10] << 16 | bytes[root + 11] << 24;
    // The root's first child sends its first pointer back to the root: root -> child -> root -> ...
    Patch(static_cast<size_t>(child) * 512 + 8, Le(check.tags[0].root));
    // Following root and child in turn would never end, so the engine must stop with an error
    // instead.
    EXPECT_TRUE(Fails());
}

TEST_F(MdxTagTest, RenamingTheFileRenamesTheTableInItsHeader) {
    Fill(10);
    auto file = Open(true);
    ASSERT_NE(file->CreateTag("NAME", "NAME", false, true, ""), nullptr);
    // RenameFile is given a name without extension and the file takes .MDX, as FileName shows.
    ASSERT_TRUE(file->RenameFile(dir_.File("OTHERNAMEX")));
    EXPECT_EQ(file->FileName(), "OTHERNAMEX.MDX");
    file.reset();
    const MdxCheck check = CheckMdx(dir_.File("OTHERNAMEX.MDX"));
    ASSERT_EQ(check.problem, "");
    EXPECT_EQ(check.tableName, "OTHERNAM");  // at most 8 characters
    EXPECT_EQ(check.tags.size(), 1u);
}
