// What only an NDX tag shows: blank keys, keys cut to the key length, a bad key expression, file names. (What every
// format shares is in tag_behaviour_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/index/ndx_file.h"
#include "engine/storage/dbf_create.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"
#include "index_test_table.h"
#include "ndx_verify.h"
#include "tag_walk.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
// Wraps text and a record target in a key; AddKey stores the target as the key's record, which is
// why a seek for the long key below returns 7, a record the table never holds.
DVobjIndexKeyData Key(const std::string& text, int32_t target = -1) {
    DVobjIndexKeyData k(256);
    k.SetText(text);
    k.Target = target;
    return k;
}

bool FileExistsAt(const std::string& path) { return os::FileExists(path); }

// A table of names with a long key, so pages hold few keys and trees grow deep quickly.
class NdxTagTest : public ::testing::Test {
protected:
    void SetUp() override {
        // NAME is 100 characters, so its key is 100 bytes long; INC is the logical field that the
        // bad-expression test indexes instead.
        CreateTable(dir_.File("T.DBF"), 0x03, {{"NAME", 'C', 100, 0}, {"INC", 'L', 1, 0}});
        table_ = std::make_unique<TestTable>(dir_.File("T.DBF"), true, false);
    }
    // Names are appended before the file exists, so record numbers follow the list from 1 and
    // CreateTag builds from them; attaching afterwards lets later table changes reach the index.
    DVobjIndexTag* Open(const std::vector<std::string>& names, bool unique = false, const char* forExpr = "") {
        for (const std::string& n : names) table_->AppendValues({{"NAME", n}, {"INC", "T"}});
        file_ = std::make_unique<DVobjNDXFile>(table_.get(), true, true, false, false, dir_.File("T.NDX"));
        DVobjIndexTag* tag = file_->CreateTag("", "NAME", unique, true, forExpr);
        table_->Attach(file_.get());
        return tag;
    }
    TempDir dir_;
    std::unique_ptr<TestTable> table_;
    std::unique_ptr<DVobjNDXFile> file_;
};
}  // namespace

// Records are M=1, blank=2, A=3, so a blank key sorting before A gives the walk 2, 3, 1.
TEST_F(NdxTagTest, BlankKeysSortFirstAndSurviveReopening) {
    Open({"M", "", "A"});
    // The writing file is destroyed and detached first, so the second object takes the key type,
    // expression and blank key from what is on disk.
    file_.reset();
    table_->DetachAll();
    DVobjNDXFile file(table_.get(), false, false, false, false, dir_.File("T.NDX"));
    ASSERT_FALSE(file.Failed()) << file.FailureText();
    EXPECT_EQ(file.Tag()->KeyType(), 'C');
    EXPECT_EQ(WalkTag(file.Tag()), (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(file.Tag()->KeyExpressionText(), "NAME");
}

// A 104-character key goes into a tag whose key length is 100.
TEST_F(NdxTagTest, LongKeysAreCutToTheKeyLength) {
    DVobjIndexTag* tag = Open({"B", "D"});
    const std::string longKey = std::string(100, 'C') + "TAIL";
    DVobjIndexKeyData k = Key(longKey, 7);
    EXPECT_TRUE(tag->AddKey(k));
    table_->exactMatch = true;
    // Both the full 104 characters and their 100-character prefix reach record 7, and the current
    // key holds only 100 bytes.
    EXPECT_EQ(tag->Seek(Key(longKey)), 7);          // the search key is cut the same way
    EXPECT_EQ(tag->Seek(Key(std::string(100, 'C'))), 7);
    EXPECT_EQ(tag->CurrentKey().Size(), 100);
    // Nodes are released before the independent checker reads the file from disk.
    file_->Tag()->ReleaseNodes();
    EXPECT_EQ(CheckNdx(dir_.File("T.NDX")).problem, "");
}

// A failed CreateTag must throw and leave every byte of T.NDX as it was, and the same file must
// still accept a new tag afterwards.
TEST_F(NdxTagTest, BadKeyExpressionLeavesTheFileAlone) {
    Open({"A", "B"});
    const std::vector<uint8_t> before = ReadFileBytes(dir_.File("T.NDX"));
    EXPECT_THROW(file_->CreateTag("", "NOSUCH", false, true, ""), EOrdaneExpression);
    EXPECT_EQ(ReadFileBytes(dir_.File("T.NDX")), before);
    DVobjIndexTag* logical = file_->CreateTag("", "INC", false, true, "");  // a logical key: 1-byte text
    EXPECT_EQ(logical, file_->Tag());
    EXPECT_EQ(logical->KeyLength(), 1);
}

// The tag takes the file's base name, MatchesName ignores case and folder, and RenameFile keeps
// the .NDX extension.
TEST_F(NdxTagTest, NamesMatchAndRenameKeepsTheExtension) {
    Open({"A"});
    EXPECT_EQ(file_->FileName(), "T.NDX");
    EXPECT_EQ(file_->Tag()->Name(), "T");
    EXPECT_TRUE(file_->MatchesName("C:\\DATA\\t.ndx"));
    EXPECT_FALSE(file_->MatchesName("T.NTX"));
    EXPECT_TRUE(file_->RenameFile("other.idx"));
    EXPECT_EQ(file_->FileName(), "OTHER.NDX");
    // Either case of the base name is accepted on disk.
    EXPECT_TRUE(FileExistsAt(dir_.File("OTHER.NDX")) || FileExistsAt(dir_.File("other.NDX")));
    EXPECT_EQ(WalkTag(file_->Tag()), (std::vector<int32_t>{1}));
}
