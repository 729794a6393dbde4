// Damaged and hostile NTX files, key expressions that do not compile, the index lock under each protocol, the
// change counter seen by another opener, and pages enciphered with the table's keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/index/ntx_file.h"
#include "engine/storage/dbf_create.h"
#include "engine/storage/errors.h"
#include "index_test_table.h"
#include "ntx_verify.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
// Counts the records that one full pass through the tag visits, from kFirst and then kNext until
// Navigate returns 0. Every page is read on the way, so a damaged page throws from here.
int32_t WalkCount(DVobjIndexTag* tag) {
    int32_t n = 0;
    for (int32_t r = tag->Navigate(recreq::kFirst); r != 0; r = tag->Navigate(recreq::kNext)) ++n;
    return n;
}

// Both setters copy the value in host byte order to any byte offset. They are used to overwrite
// header fields and page fields in a saved copy of the file.
void PutLong(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
void PutShort(std::vector<uint8_t>& b, size_t at, int16_t v) { std::memcpy(&b[at], &v, 2); }
int32_t GetLong(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// A table of 200 names with a two-level NTX over it (key length 10: 50 keys per page, slots from 104).
class NtxRobustnessTest : public ::testing::Test {
protected:
    // The 200 keys N1000 to N1199 are more than the 50 that fit on one page, so the build must
    // give a root above its leaves, which the depth check confirms. The tag releases its pages
    // before the bytes are read, and good_ becomes the intact copy that every test damages or
    // compares against.
    void SetUp() override {
        CreateTable(dir_.File("T.DBF"), 0x03, {{"NAME", 'C', 10, 0}});
        table_ = std::make_unique<TestTable>(dir_.File("T.DBF"), true, true);
        for (int i = 0; i < 200; ++i) table_->AppendValues({{"NAME", "N" + std::to_string(1000 + i)}});
        DVobjNTXFile file(table_.get(), true, true, false, false, dir_.File("T.NTX"));
        ASSERT_NE(file.CreateTag("", "NAME", false, true, ""), nullptr);
        file.Tag()->ReleaseNodes();
        good_ = ReadFileBytes(dir_.File("T.NTX"));
        check_ = CheckNtx(dir_.File("T.NTX"));
        ASSERT_EQ(check_.depth, 2);
    }
    // Root is the byte offset of the root page, taken from the checker's reading of the header.
    // FirstLeaf reads the child pointer of the root's first slot, which starts at offset 104 after
    // the count and the offset table.
    size_t Root() const { return static_cast<size_t>(check_.root); }
    size_t FirstLeaf() const { return static_cast<size_t>(GetLong(good_, Root() + 104)); }
    TempDir dir_;
    std::unique_ptr<TestTable> table_;
    std::vector<uint8_t> good_;
    NtxCheck check_;
};
}  // namespace

// The header is left intact, so the file opens cleanly and the damage shows only when a page is
// read. Each case must raise an EOrdaneError that carries its code and names T.NTX. Within a slot,
// +0 is the child pointer, +4 the record number and +8 the key, and each slot is 18 bytes. So
// root+104+18 is the second slot's child pointer.
TEST_F(NtxRobustnessTest, DamagedPagesAreClearErrors) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int32_t code;
    };
    const size_t leaf = FirstLeaf(), root = Root();
    const Case cases[] = {
        {"leaf count above keys per page", [&](auto& b) { PutShort(b, leaf, 51); }, idxerr::kBadPage},
        {"interior count above keys per page", [&](auto& b) { PutShort(b, root, 300); }, idxerr::kBadPage},
        {"item offset past the page", [&](auto& b) { PutShort(b, leaf + 2, 1020); }, idxerr::kBadPage},
        {"item offset inside the offset table", [&](auto& b) { PutShort(b, leaf + 4, 6); }, idxerr::kBadPage},
        {"child beyond the end of the file", [&](auto& b) { PutLong(b, root + 104, 5000 * 1024); },
         idxerr::kBadPointer},
        {"child off a page boundary", [&](auto& b) { PutLong(b, root + 104, 1024 + 12); }, idxerr::kBadPointer},
        {"child looping back to the root", [&](auto& b) { PutLong(b, root + 104, check_.root); },
         idxerr::kBadPointer},
        {"negative child", [&](auto& b) { PutLong(b, root + 104 + 18, -1024); }, idxerr::kBadPointer},
        {"record number 0 in a leaf", [&](auto& b) { PutLong(b, leaf + 104 + 4, 0); }, idxerr::kBadPage},
        {"separator without a record", [&](auto& b) { PutLong(b, root + 104 + 4, -7); }, idxerr::kBadPage},
    };
    // Each case starts again from good_, so one damage never builds on another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good_;
        c.damage(bytes);
        WriteFileBytes(dir_.File("T.NTX"), bytes);
        DVobjNTXFile file(table_.get(), false, false, true, false, dir_.File("T.NTX"));
        ASSERT_FALSE(file.Failed()) << file.FailureText();
        try {
            WalkCount(file.Tag());
            DVobjIndexKeyData key(16);
            key.SetText("N1199");
            file.Tag()->Seek(key);
            // This line is reached only when both the full walk and the seek finish without an
            // error.
            ADD_FAILURE() << "no error";
        } catch (const EOrdaneError& e) {
            EXPECT_EQ(e.Code(), c.code) << e.what();
            EXPECT_NE(std::string(e.what()).find("T.NTX"), std::string::npos) << e.what();
        }
    }
}

// A bad header leaves the file Opened but Failed, with no tags, and with a failure text that names
// the file. The header fields used here are the counter at 2, the root at 4, the entry length at
// 12, the key length at 14, decimals at 16, keys per page at 18 and half page at 20. The key
// expression starts at 22 and the FOR expression at 282. The key length of 600 comes with an entry
// length of 608, so the key+8 rule still holds and only the page-size check can reject it. The FOR
// cases set byte 0 to 7, the signature that a tag with a FOR condition carries in
// ntx_tag_test.cpp.
TEST_F(NtxRobustnessTest, BadHeadersMarkTheFileFailed) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"key length 0", [](auto& b) { PutShort(b, 14, 0); }},
        {"key length above a page", [](auto& b) { PutShort(b, 14, 600); PutShort(b, 12, 608); }},
        {"entry length not key length + 8", [](auto& b) { PutShort(b, 12, 30); }},
        {"negative keys per page", [](auto& b) { PutShort(b, 18, -1); }},
        {"keys per page too many for the page", [](auto& b) { PutShort(b, 18, 60); }},
        {"negative half page", [](auto& b) { PutShort(b, 20, -2); }},
        {"decimals as wide as the key", [](auto& b) { PutShort(b, 16, 10); }},
        {"root off a page boundary", [](auto& b) { PutLong(b, 4, 1500); }},
        {"root beyond the end of the file", [](auto& b) { PutLong(b, 4, 99 * 1024); }},
        {"root at the header", [](auto& b) { PutLong(b, 4, 0); }},
        {"file cut inside the root", [this](auto& b) { b.resize(Root() + 100); }},
        {"key expression that does not compile", [](auto& b) { std::memcpy(&b[22], "NOSUCH\0", 7); }},
        {"key expression without its terminator", [](auto& b) { std::memset(&b[22], 'A', 256); }},
        {"FOR expression that does not compile", [](auto& b) { b[0] = 7; std::memcpy(&b[282], "NOPE\0", 5); }},
        {"FOR expression without its terminator", [](auto& b) { b[0] = 7; std::memset(&b[282], 'A', 742); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good_;
        c.damage(bytes);
        WriteFileBytes(dir_.File("T.NTX"), bytes);
        DVobjNTXFile file(table_.get(), false, false, true, false, dir_.File("T.NTX"));
        EXPECT_TRUE(file.Opened());
        EXPECT_TRUE(file.Failed());
        EXPECT_EQ(file.TagCount(), 0);
        EXPECT_NE(file.FailureText().find("T.NTX"), std::string::npos) << file.FailureText();
    }
}

// Both a key and a FOR expression that fail to compile throw EOrdaneExpression before anything is
// written. The file stays byte for byte as it was, and the already-open tag still walks all 200
// records.
TEST_F(NtxRobustnessTest, KeyThatDoesNotCompileLeavesTheFileAsItWas) {
    DVobjNTXFile file(table_.get(), false, false, false, false, dir_.File("T.NTX"));
    EXPECT_THROW(file.CreateTag("", "NOSUCH", false, true, ""), EOrdaneExpression);
    EXPECT_THROW(file.CreateTag("", "NAME", false, true, "NOPE"), EOrdaneExpression);
    EXPECT_EQ(ReadFileBytes(dir_.File("T.NTX")), good_);
    EXPECT_EQ(WalkCount(file.Tag()), 200);
}

// The header is copied from good_ and its root is pointed at page 1. Every page has a count of 0
// and a full offset table, so its only pointer is slot 0's child. For p=40, (p % pages + 1) is 1,
// so the last page points back to the first. A depth cap or a pointer check may stop the walk
// first, so both codes are accepted.
TEST_F(NtxRobustnessTest, DeepPageChainIsCapped) {
    // Every page an interior page pointing to the next one: a chain far deeper than any real tree.
    const int pages = 40;
    std::vector<uint8_t> bytes(1024 * (pages + 1), 0);
    std::memcpy(bytes.data(), good_.data(), 1024);
    PutLong(bytes, 4, 1024);
    for (int p = 1; p <= pages; ++p) {
        const size_t at = static_cast<size_t>(p) * 1024;
        for (int j = 0; j <= 50; ++j) PutShort(bytes, at + 2 + 2 * j, static_cast<int16_t>(104 + 18 * j));
        PutLong(bytes, at + 104, (p % pages + 1) * 1024);
    }
    WriteFileBytes(dir_.File("T.NTX"), bytes);
    DVobjNTXFile file(table_.get(), false, false, true, false, dir_.File("T.NTX"));
    ASSERT_FALSE(file.Failed());
    try {
        WalkCount(file.Tag());
        ADD_FAILURE() << "no error";
    } catch (const EOrdaneError& e) {
        EXPECT_TRUE(e.Code() == idxerr::kTooDeep || e.Code() == idxerr::kBadPointer) << e.what();
    }
}

// Each of pages 1 to 20 has a count of 1, so it has a separator slot and a trailing slot, and both
// point at the next page. Page 21 keeps zero pointers and serves as the single leaf. Each slot
// holds record 1 with key AAAAAAAAAA. The walk must end with an error rather than making the 2^20
// visits.
TEST_F(NtxRobustnessTest, PagesLinkedMoreThanOnceEndTheWalk) {
    // Twenty interior levels whose separator and pointer both lead to the next level: no loop on any path, but a
    // walk would visit the one leaf 2^20 times.
    const int levels = 20;
    std::vector<uint8_t> bytes(1024 * (levels + 2), 0);
    std::memcpy(bytes.data(), good_.data(), 1024);
    PutLong(bytes, 4, 1024);
    for (int p = 1; p <= levels + 1; ++p) {
        const size_t at = static_cast<size_t>(p) * 1024;
        for (int j = 0; j <= 50; ++j) PutShort(bytes, at + 2 + 2 * j, static_cast<int16_t>(104 + 18 * j));
        PutShort(bytes, at, 1);
        for (int e = 0; e < 2; ++e) {
            const size_t item = at + 104 + 18 * static_cast<size_t>(e);
            if (p <= levels) PutLong(bytes, item, (p + 1) * 1024);
            PutLong(bytes, item + 4, 1);
            std::memset(&bytes[item + 8], 'A', 10);
        }
    }
    WriteFileBytes(dir_.File("T.NTX"), bytes);
    DVobjNTXFile file(table_.get(), false, false, true, false, dir_.File("T.NTX"));
    ASSERT_FALSE(file.Failed()) << file.FailureText();
    EXPECT_THROW(WalkCount(file.Tag()), EOrdaneError);
}

// One open file takes and drops its index lock under each protocol in turn. The disk layer must
// report exactly the offset and length in the table, and after Unlock it must hold no locks.
TEST_F(NtxRobustnessTest, LockOffsetsFollowTheProtocol) {
    struct Case {
        TdvLokProtocol protocol;
        uint64_t offset, length;
    };
    DVobjNTXFile file(table_.get(), false, false, false, true, dir_.File("T.NTX"));
    const Case cases[] = {{TdvLokProtocol::Default, 0x7FFFFFFD, 1}, {TdvLokProtocol::FoxLock, 0x7FFFFFFD, 1},
                          {TdvLokProtocol::DB4Lock, 0xEFFFFFFE, 2}, {TdvLokProtocol::ClipLock, 1000000000, 1}};
    for (const Case& c : cases) {
        file.SetLockProtocol(c.protocol);
        ASSERT_TRUE(file.Lock());
        EXPECT_EQ(file.Disk()->LockedOffset(), c.offset);
        EXPECT_EQ(file.Disk()->LockedLength(), c.length);
        file.Unlock();
        EXPECT_EQ(file.Disk()->LockCount(), 0);
    }
}

// A fresh build leaves the counter at 1, and the writer's single append raises it to 2.
// ChangedOnDisk reports a change only once: the second call is false. After the cursor is reset to
// the root, the watcher's walk finds the appended record, giving 201.
TEST_F(NtxRobustnessTest, AnotherOpenerSeesTheChangeCounterMove) {
    DVobjNTXFile watcher(table_.get(), false, false, true, true, dir_.File("T.NTX"));
    EXPECT_FALSE(watcher.ChangedOnDisk());
    {
        DVobjNTXFile writer(table_.get(), false, false, false, true, dir_.File("T.NTX"));
        table_->Attach(&writer);
        table_->AppendValues({{"NAME", "N0500"}});
        table_->DetachAll();
        EXPECT_EQ(writer.Counter(), 2);
    }
    EXPECT_EQ(CheckNtx(dir_.File("T.NTX")).counter, 2);
    EXPECT_TRUE(watcher.ChangedOnDisk());
    EXPECT_FALSE(watcher.ChangedOnDisk());
    watcher.Tag()->ResetCursor(TdvCursorReset::kRootOnly);
    EXPECT_EQ(WalkCount(watcher.Tag()), 201);
}

// Starting from 0x7FFF, one append wraps the counter to 1, not to 0 or a negative value.
TEST_F(NtxRobustnessTest, ChangeCounterWrapsAfter0x7FFF) {
    std::vector<uint8_t> bytes = good_;
    PutShort(bytes, 2, 0x7FFF);
    WriteFileBytes(dir_.File("T.NTX"), bytes);
    DVobjNTXFile file(table_.get(), false, false, false, false, dir_.File("T.NTX"));
    table_->Attach(&file);
    table_->AppendValues({{"NAME", "N0500"}});
    table_->DetachAll();
    EXPECT_EQ(file.Counter(), 1);
}

namespace {
// A table that pretends to be enciphered for its index files only: their pages go through the cipher.
class CipherTable : public TestTable {
public:
    using TestTable::TestTable;
    // Only these three members are overridden. An index file opened on this table takes its read
    // and write keys from the two public fields, which the test can change between opens.
    bool Encrypted() override { return true; }
    std::string ReadKey() override { return readKey; }
    std::string WriteKey() override { return writeKey; }
    std::string readKey, writeKey;
};
}  // namespace

// The fixture's table is released first, and CipherTable then opens the same T.DBF. A build
// enciphered with the key has the same size as good_ but different bytes, and the key expression
// at header offset 22 cannot be read as text. After the reopen, the write key is set to empty and
// the file is re-enciphered, which must give back exactly the plain bytes of the fixture's build.
TEST_F(NtxRobustnessTest, PagesAreEncipheredWithTheTableKeysAndReencrypted) {
    table_.reset();
    CipherTable table(dir_.File("T.DBF"), true, false);
    table.readKey = table.writeKey = "secret";
    {
        DVobjNTXFile file(&table, true, true, false, false, dir_.File("C.NTX"));
        ASSERT_NE(file.CreateTag("", "NAME", false, true, ""), nullptr);
        EXPECT_EQ(WalkCount(file.Tag()), 200);
    }
    std::vector<uint8_t> enciphered = ReadFileBytes(dir_.File("C.NTX"));
    ASSERT_EQ(enciphered.size(), good_.size());
    EXPECT_NE(enciphered, good_);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&enciphered[22]), 4).find("NAME"), std::string::npos);
    {
        DVobjNTXFile file(&table, false, false, false, false, dir_.File("C.NTX"));
        ASSERT_FALSE(file.Failed()) << file.FailureText();
        EXPECT_EQ(WalkCount(file.Tag()), 200);
        file.Tag()->ReleaseNodes();
        table.writeKey = "";
        file.Reencrypt();
    }
    EXPECT_EQ(ReadFileBytes(dir_.File("C.NTX")), good_);
}
