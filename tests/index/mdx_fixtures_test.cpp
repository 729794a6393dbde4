// The MDX file dBase itself wrote (two tags over TEST.DBF: TEST1 character, TEST2 numeric): it opens, each tag
// walks both ways in the stored order, finds every record at its key, and after appends and changes through the
// table it is still a sound tree that our checker and the engine read alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/index/mdx_file.h"
#include "index_test_table.h"
#include "mdx_verify.h"
#include "tag_walk.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
// Folder prefix of the dBase-written TEST.DBF and TEST.MDX fixtures.
const char kFolder[] = "real/jdbfdriver/";

// Every tag walks as the checker reads it, both ways, and finds every record at its key.
void ExpectTagsAgree(TestTable& table, DVobjMDXFile& file, const MdxCheck& check) {
    // ASSERTs here leave only this helper on failure. Tag i of the file is paired with
    // check.tags[i], so both must list tags in the same order.
    ASSERT_EQ(check.problem, "");
    ASSERT_EQ(static_cast<size_t>(file.TagCount()), check.tags.size());
    for (int32_t i = 0; i < file.TagCount(); ++i) {
        DVobjIndexTag* tag = file.TagAt(i);
        SCOPED_TRACE(tag->Name());
        const std::vector<int32_t> stored = MdxRecords(check.tags[static_cast<size_t>(i)]);
        EXPECT_EQ(WalkTag(tag), stored);
        // Walking backwards and reversing must give exactly the forward stored order.
        std::vector<int32_t> back = WalkTag(tag, true);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, stored);
        for (int32_t r : stored) {
            // Seeking with Target set to r must land on that very record even among equal keys.
            // With Target -1 the seek gives the first record holding the key, which may differ
            // from r when keys repeat, so the keys are compared instead of the record numbers.
            DVobjIndexKeyData key = StoredKeyOf(table, tag, r);
            key.Target = r;
            EXPECT_EQ(tag->Seek(key), r) << "record " << r;
            key.Target = -1;
            const int32_t first = tag->Seek(key);
            ASSERT_NE(first, 0) << "record " << r;
            EXPECT_EQ(StoredKeyOf(table, tag, first).Compare(&key, nullptr, nullptr, -1), 0) << "record " << r;
        }
    }
}
}  // namespace

TEST(MdxFixturesTest, DBasesOwnFileOpensWalksAndSeeksEveryTag) {
    if (!FixturesAvailable()) GTEST_SKIP() << "fixtures folder not found: " << FixturesDir();
    TempDir dir;
    const std::string tablePath = dir.CopyFixture(std::string(kFolder) + "TEST.DBF");
    const std::string indexPath = dir.CopyFixture(std::string(kFolder) + "TEST.MDX");
    TestTable table(tablePath, false, false);
    DVobjMDXFile file(&table, false, false, true, false, indexPath);
    ASSERT_TRUE(file.Opened());
    ASSERT_FALSE(file.Failed()) << file.FailureText();
    ASSERT_EQ(file.TagCount(), 2);
    EXPECT_EQ(file.BlockBytes(), 1024);
    DVobjIndexTag* text = file.TagAt(0);
    DVobjIndexTag* number = file.TagAt(1);
    EXPECT_EQ(text->Name(), "TEST1");
    EXPECT_EQ(text->KeyType(), 'C');
    EXPECT_EQ(text->KeyLength(), 50);
    EXPECT_EQ(text->KeysPerPage(), 18);  // dBase's own count: one more than the files we write
    EXPECT_EQ(number->Name(), "TEST2");
    EXPECT_EQ(number->KeyType(), 'N');
    EXPECT_EQ(number->KeyExpression(), "test2");
    // Records: 1 "test1" 10, 2 "test2" 20, 3 "0test3" 15.
    EXPECT_EQ(WalkTag(text), (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(WalkTag(number), (std::vector<int32_t>{1, 3, 2}));
    // One 16-byte key buffer is reused for both seeks; Target is reset to -1 each time to ask for
    // the first match.
    DVobjIndexKeyData key(16);
    key.SetNumber(15);
    key.Target = -1;
    EXPECT_EQ(number->Seek(key), 3);
    key.SetText("test2");
    key.Target = -1;
    EXPECT_EQ(text->Seek(key), 2);
    const MdxCheck check = CheckMdx(indexPath);
    ASSERT_EQ(check.problem, "");
    // The second entry of the numeric tag is the middle key, 15.
    EXPECT_DOUBLE_EQ(check.tags[1].entries[1].number, 15.0);
    ExpectTagsAgree(table, file, check);
}

TEST(MdxFixturesTest, AppendsAndChangesKeepDBasesFileSound) {
    if (!FixturesAvailable()) GTEST_SKIP() << "fixtures folder not found: " << FixturesDir();
    TempDir dir;
    const std::string tablePath = dir.CopyFixture(std::string(kFolder) + "TEST.DBF");
    const std::string indexPath = dir.CopyFixture(std::string(kFolder) + "TEST.MDX");
    {
        // The inner scope closes the table and the index file before CheckMdx reads the file from
        // disk.
        TestTable table(tablePath, true, false);
        DVobjMDXFile file(&table, false, false, false, false, indexPath);
        ASSERT_FALSE(file.Failed()) << file.FailureText();
        table.Attach(&file);
        // The 300 appends bring the three stored records to 303. Because 7 and 13 are coprime with
        // 300 and 1000, each appended TEST1 text and TEST2 value is distinct.
        for (int i = 0; i < 300; ++i)
            table.AppendValues({{"TEST1", "row " + std::to_string((i * 7) % 300)}, {"TEST2", std::to_string((i * 13) % 1000 - 500)}});
        // For i = 1..60, (i*5)%303+1 runs 6, 11, …, 301: distinct records, none of the original
        // three.
        for (int i = 1; i <= 60; ++i)
            table.ChangeValues((i * 5) % 303 + 1, {{"TEST1", "changed " + std::to_string(i)}, {"TEST2", std::to_string(i * 1000)}});
        // The file is declared after the table and destroyed first, so detaching stops later
        // writes from reaching a destroyed index.
        table.DetachAll();
    }
    const MdxCheck check = CheckMdx(indexPath);
    ASSERT_EQ(check.problem, "");
    EXPECT_EQ(check.tags[0].entries.size(), 303u);
    EXPECT_EQ(check.tags[1].entries.size(), 303u);
    EXPECT_GT(check.tags[0].depth, 0);
    // dBase's tag headers keep their own bytes: only the positions changed.
    const std::vector<uint8_t> original = ReadFileBytes(FixturePath(std::string(kFolder) + "TEST.MDX"));
    const std::vector<uint8_t> now = ReadFileBytes(indexPath);
    // Bytes from offset 2056 up to 2295 must match the untouched fixture, read from FixturePath
    // rather than the copy.
    for (size_t at = 4 * 512 + 8; at < 4 * 512 + 248; ++at) EXPECT_EQ(now[at], original[at]) << at;
    TestTable table(tablePath, false, false);
    DVobjMDXFile file(&table, false, false, true, false, indexPath);
    ASSERT_FALSE(file.Failed()) << file.FailureText();
    ExpectTagsAgree(table, file, check);
}

TEST(MdxFixturesTest, DBasesFileTakesANewTagAndRebuildsSoundly) {
    if (!FixturesAvailable()) GTEST_SKIP() << "fixtures folder not found: " << FixturesDir();
    TempDir dir;
    const std::string tablePath = dir.CopyFixture(std::string(kFolder) + "TEST.DBF");
    const std::string indexPath = dir.CopyFixture(std::string(kFolder) + "TEST.MDX");
    {
        TestTable table(tablePath, true, false);
        DVobjMDXFile file(&table, false, false, false, false, indexPath);
        ASSERT_FALSE(file.Failed()) << file.FailureText();
        ASSERT_NE(file.CreateTag("BOTH", "TEST1", true, false, ""), nullptr);
        EXPECT_EQ(file.TagAt(0)->Name(), "BOTH");
    }
    {
        TestTable table(tablePath, false, false);
        DVobjMDXFile file(&table, false, false, true, false, indexPath);
        ASSERT_FALSE(file.Failed()) << file.FailureText();
        ExpectTagsAgree(table, file, CheckMdx(indexPath));
        // The new tag now sits at index 0, shifting TEST1 and TEST2 along. Its 2, 1, 3 order is
        // the reverse of TEST1's 3, 1, 2 over the same field.
        EXPECT_EQ(WalkTag(file.TagAt(0)), (std::vector<int32_t>{2, 1, 3}));
    }
    {
        TestTable table(tablePath, true, false);
        DVobjMDXFile file(&table, false, false, false, false, indexPath);
        // Reindex runs in its own scope so the rebuilt file is closed before the final reopen
        // checks it.
        file.Reindex();
    }
    TestTable table(tablePath, false, false);
    DVobjMDXFile file(&table, false, false, true, false, indexPath);
    ASSERT_FALSE(file.Failed()) << file.FailureText();
    ExpectTagsAgree(table, file, CheckMdx(indexPath));
}
