/*
 * Exercises the dBase table class on files it creates itself: header layout and code pages, record
 * positioning, replace and append, locks, encryption, renaming, and refusal of damaged headers.
 * Most tests build a two-field table with MakeTable, then read or patch its raw bytes with
 * ReadFileBytes and WriteFileBytes. This lets them compare what the engine wrote, or hand it an
 * altered header. Errors are checked through Raised, which yields the code and subcode thrown.
 * Cross-process cases run in a ChildProcess that the parent steps through with Tell and Await. A
 * last test hands created tables to two Python readers when they are installed.
 */
#include "engine/storage/dbf_table.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/storage/crypt.h"
#include "engine/storage/dbf_create.h"
#include "engine/storage/errors.h"
#include "engine/storage/record_batch.h"
#include "process.h"
#include "raised.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

// Reads a little-endian 32-bit word. The tests use it at byte 4, where the header keeps its record
// count.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Two character fields: NAME C(20), CODE C(5); record length 26, header length 97.
const std::vector<TdvNewField> kFields = {{"NAME", 'C', 20}, {"CODE", 'C', 5}};

// Fills the buffer's NAME (bytes 1-20) and CODE (bytes 21-25), space-padded and truncated to fit.
// Byte 0, the deletion flag, is left as it was, and nothing is read or written to the file here.
void SetRecord(DVO_dBaseDBF& t, const std::string& name, const std::string& code) {
    uint8_t* r = t.RecordBuffer();
    std::memset(r + 1, ' ', 25);
    std::memcpy(r + 1, name.data(), std::min<size_t>(name.size(), 20));
    std::memcpy(r + 21, code.data(), std::min<size_t>(code.size(), 5));
}

// Returns NAME from the current buffer with trailing spaces cut. An all-blank name gives an empty
// string, because npos + 1 wraps to 0.
std::string NameOf(const DVO_dBaseDBF& t) {
    std::string s(reinterpret_cast<const char*>(t.RecordBuffer()) + 1, 20);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

class TableTest : public ::testing::Test {
protected:
    // A table with n records named R1..Rn.
    std::string MakeTable(int n, const std::string& file = "t.dbf", uint8_t version = 0x03) {
        // Opens for writing, exclusively, and appends R1..Rn with codes 1..n. The table closes
        // when t leaves scope, before the path is returned.
        std::string name = dir.File(file);
        CreateTable(name, version, kFields);
        DVO_dBaseDBF t(name, "", true, false);
        for (int i = 1; i <= n; ++i) {
            SetRecord(t, "R" + std::to_string(i), std::to_string(i));
            t.AppendRecord();
        }
        return name;
    }
    TempDir dir;
};

TEST_F(TableTest, CreatedTablesOpenWithTheirLayout) {
    // File names carry the version in decimal, so 0x83 becomes v131 and 0x8B v139.
    for (uint8_t version : {0x03, 0x83, 0x8B, 0xF5, 0x30}) {
        std::string name = dir.File("v" + std::to_string(version) + ".dbf");
        CreateTable(name, version, {{"TITLE", 'C', 55}, {"PRICE", 'N', 10, 2}, {"SOLD", 'D'}, {"OK", 'L'}});
        DVO_dBaseDBF t(name, "", false, true);
        EXPECT_EQ(t.Version(), version);
        // 75 = flag + 55 + 10 + 8 + 1, so a D field with no length given takes 8 bytes and an L
        // field 1.
        EXPECT_EQ(t.RecordLength(), 1 + 55 + 10 + 8 + 1);
        // 161 = 32-byte prefix + four 32-byte descriptors + terminator. A 0x30 table adds 263
        // bytes, giving 424.
        EXPECT_EQ(t.HeaderLength(), 32 + 4 * 32 + 1 + (version == 0x30 ? 263 : 0));
        ASSERT_EQ(t.FieldCount(), 4);
        EXPECT_EQ(t.Fields()[1].name, "PRICE");
        // PRICE starts right after the flag byte and TITLE's 55 bytes. Field numbers, checked on
        // the fourth field, count from 1.
        EXPECT_EQ(t.Fields()[1].offset, 56);
        EXPECT_EQ(t.Fields()[1].decimals, 2);
        EXPECT_EQ(t.Fields()[3].number, 4);
        EXPECT_EQ(t.RecordCount(), 0);
        EXPECT_EQ(t.HasMemo(), version != 0x03 && version != 0x30);
        t.GetRecord(recreq::kFirst);
        // On an empty table, kFirst leaves both ends set at once.
        EXPECT_TRUE(t.Eof() && t.Bof());
    }
    // 0x83 and 0x8B get a .dbt even with no memo field declared. 0xF5 gets an .fpt only when a
    // memo field exists, as the last create shows.
    EXPECT_TRUE(os::FileExists(dir.File("v131.dbt")));
    EXPECT_TRUE(os::FileExists(dir.File("v139.dbt")));
    EXPECT_FALSE(os::FileExists(dir.File("v245.fpt"))) << "a FoxPro table without memo fields has no memo file";
    CreateTable(dir.File("withmemo.dbf"), 0xF5, {{"NOTE", 'M'}});
    EXPECT_TRUE(std::filesystem::exists(dir.File("withmemo.fpt"))) << "named in the table's own case";
}

TEST_F(TableTest, CreateRefusesBadDefinitionsAndExistingFiles) {
    std::string name = dir.File("bad.dbf");
    // Refused names include one starting with a digit, one of eleven characters, and a repeat of
    // another name that differs only in case.
    EXPECT_EQ(Raised([&] { CreateTable(name, 0x03, {{"1ABC", 'C', 5}}); }).first, errcode::kBadFieldName);
    EXPECT_EQ(Raised([&] { CreateTable(name, 0x03, {{"ELEVENCHARS", 'C', 5}}); }).first, errcode::kBadFieldName);
    EXPECT_EQ(Raised([&] { CreateTable(name, 0x03, {{"A", 'C', 5}, {"a", 'N', 5}}); }).first, errcode::kBadFieldName);
    EXPECT_EQ(Raised([&] { CreateTable(name, 0x03, {{"A", 'I'}}); }).first, errcode::kBadFieldType)
        << "I needs a 0x30 table";
    EXPECT_EQ(Raised([&] { CreateTable(name, 0x03, {{"A", 'M'}}); }).first, errcode::kBadFieldType)
        << "no memo file in 0x03";
    // An N field of length 30 is refused as a bad type, not as a bad length.
    EXPECT_EQ(Raised([&] { CreateTable(name, 0x03, {{"A", 'N', 30}}); }).first, errcode::kBadFieldType);
    EXPECT_EQ(Raised([&] { CreateTable(name, 0x04, {{"A", 'C', 5}}); }).first, errcode::kBadHeader);
    EXPECT_FALSE(os::FileExists(name)) << "nothing is left behind";
    CreateTable(name, 0x03, {{"A", 'C', 5}});
    // Creating over an existing table raises kExists instead of replacing it.
    EXPECT_EQ(Raised([&] { CreateTable(name, 0x03, {{"A", 'C', 5}}); }).first, errcode::kExists);
}

// The text's code page comes from the writer's mark in the header where it names a page we hold; a table
// without one is in the OEM page, a 0x07 table in the ANSI page.
TEST_F(TableTest, CodePageFollowsTheHeadersMarkOrItsCpgFile) {
    // Marks as the common writers store them; a markless table takes the page its .cpg file names, as shapefile
    // writers leave it. A mark or file naming a page not held is reported, and the OEM page is used meanwhile.
    const struct {
        // version is written over byte 0 and mark over byte 29 after creation. page is the
        // expected CodePage(), and unread is the expected UnreadCodePageMark() text, empty when
        // the mark or file was understood.
        uint8_t version, mark;
        const char* cpg;  // the .cpg file's text, nullptr for none
        int page;
        const char* unread;
    } cases[] = {
        {0x03, 0x01, nullptr, 437, ""},
        {0x03, 0x02, nullptr, 850, ""},
        {0x30, 0x03, nullptr, 1252, ""},
        {0x03, 0x57, nullptr, 1252, ""},
        {0x03, 0x00, nullptr, 437, ""},
        {0x07, 0x00, nullptr, 1252, ""},
        {0x03, 0x64, nullptr, 852, ""},
        {0x03, 0x26, nullptr, 866, ""},
        {0x03, 0x65, nullptr, 866, ""},
        {0x03, 0x6A, nullptr, 737, ""},
        {0x03, 0x6B, nullptr, 857, ""},
        {0x03, 0x08, nullptr, 865, ""},
        {0x03, 0x1C, nullptr, 863, ""},
        {0x03, 0x24, nullptr, 860, ""},
        {0x03, 0x67, nullptr, 861, ""},
        {0x30, 0xC8, nullptr, 1250, ""},
        {0x30, 0xC9, nullptr, 1251, ""},
        {0x30, 0xCA, nullptr, 1254, ""},
        {0x30, 0xCB, nullptr, 1253, ""},
        {0x30, 0xCC, nullptr, 1257, ""},
        {0x30, 0x7D, nullptr, 1255, ""},
        {0x30, 0x7E, nullptr, 1256, ""},
        {0x03, 0xF0, nullptr, 437, "language driver mark 0xF0"},
        {0x30, 0x50, nullptr, 437, "language driver mark 0x50 (code page 874)"},
        {0x03, 0x01, "1251", 437, ""},  // a mark wins over the file
        {0x03, 0x00, "1251", 1251, ""},
        {0x03, 0x00, "CP1252\r\n", 1252, ""},
        {0x03, 0x00, "ISO-8859-2", 28592, ""},
        {0x03, 0x00, "88595", 28595, ""},
        {0x03, 0x00, "UTF-8", 65001, ""},
        {0x03, 0x00, "ANSI 1250", 1250, ""},
        {0x03, 0x00, "KOI8-R", 437, "code page file cp.cpg naming \"KOI8-R\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.mark) + "/" + (c.cpg ? c.cpg : ""));
        const std::string name = dir.File("cp.dbf");
        // Clears the last case's files. Otherwise CreateTable would meet an existing table, and a
        // stale .cpg would reach a markless case.
        std::filesystem::remove(name);
        std::filesystem::remove(dir.File("cp.cpg"));
        // A 0x07 case is created as 0x03 and gets its version byte below, so CreateTable never
        // receives 0x07.
        CreateTable(name, c.version == 0x07 ? 0x03 : c.version, kFields);
        {
            // Patches version and mark in place. Closing the stream at the brace flushes them
            // before the table opens.
            std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
            f.put(static_cast<char>(c.version));
            f.seekp(29);
            f.put(static_cast<char>(c.mark));
        }
        // The .cpg text is written raw, so a case can carry a trailing CRLF.
        if (c.cpg) std::ofstream(dir.File("cp.cpg"), std::ios::binary) << c.cpg;
        DVO_dBaseDBF t(name, "", false, true);
        EXPECT_EQ(t.CodePage(), c.page);
        EXPECT_EQ(t.UnreadCodePageMark(), c.unread);
    }
}

TEST_F(TableTest, RecordCountComesFromTheFileSize) {
    // Twelve records give 97 + 12 * 26 + 1 = 410 bytes, the last byte being the end mark.
    std::string name = MakeTable(12);
    std::vector<uint8_t> bytes = ReadFileBytes(name);
    EXPECT_EQ(bytes.back(), 0x1A) << "an append leaves the end mark";
    EXPECT_EQ(Le32(bytes, 4), 12u);
    // Byte 4 is the low byte of the count, so the header now claims 10.
    bytes[4] = 10;  // the header claims fewer records than the file holds
    WriteFileBytes(name, bytes);
    EXPECT_EQ(DVO_dBaseDBF(name, "", false, true).RecordCount(), 12);
    bytes.pop_back();  // no end mark: the same count
    WriteFileBytes(name, bytes);
    EXPECT_EQ(DVO_dBaseDBF(name, "", false, true).RecordCount(), 12);
    // 409 - 5 = 404 bytes leave 307 after the header: 11 whole records of 26 and 21 bytes over.
    bytes.resize(bytes.size() - 5);  // a partial last record is not counted
    WriteFileBytes(name, bytes);
    EXPECT_EQ(DVO_dBaseDBF(name, "", false, true).RecordCount(), 11);
}

TEST_F(TableTest, PositioningMovesAndStopsAtBothEnds) {
    DVO_dBaseDBF t(MakeTable(3), "", false, true);
    t.GetRecord(recreq::kReread);
    EXPECT_EQ(t.CurrentRecord(), 0) << "re-reading with nothing current reads nothing";
    t.GetRecord(recreq::kLast);
    EXPECT_EQ(NameOf(t), "R3");
    t.GetRecord(recreq::kNext);
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.CurrentRecord(), 3);
    EXPECT_EQ(NameOf(t), "R3") << "the buffer is unchanged";
    t.GetRecord(recreq::kFirst);
    // kPrior from the first record sets Bof and keeps R1 in the buffer.
    t.GetRecord(recreq::kPrior);
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(NameOf(t), "R1");
    t.GetRecord(2);
    EXPECT_EQ(NameOf(t), "R2");
    t.GetRecord(recreq::kReread);
    EXPECT_EQ(NameOf(t), "R2");
    // With three records, 4 is one past the end and reads as Eof. 5 and -6 raise kBeyondEof with
    // subcode kRecordRead.
    t.GetRecord(4);
    EXPECT_TRUE(t.Eof()) << "one past the end is the end, not an error";
    EXPECT_EQ(Raised([&] { t.GetRecord(5); }), std::make_pair(errcode::kBeyondEof, subcode::kRecordRead));
    EXPECT_EQ(Raised([&] { t.GetRecord(-6); }), std::make_pair(errcode::kBeyondEof, subcode::kRecordRead));
}

TEST_F(TableTest, PutRecordReplacesAndOutOfRangeAppends) {
    std::string name = MakeTable(2);
    {
        DVO_dBaseDBF t(name, "", true, false);
        t.GetRecord(2);
        SetRecord(t, "CHANGED", "X");
        t.PutRecord(2);
        SetRecord(t, "APPENDED", "Y");
        // Record number 0 lies outside 1..RecordCount, so the buffer is appended as record 3 and
        // becomes current.
        t.PutRecord(0);
        EXPECT_EQ(t.RecordCount(), 3);
        EXPECT_EQ(t.CurrentRecord(), 3);
    }
    DVO_dBaseDBF t(name, "", false, true);
    t.GetRecord(2);
    EXPECT_EQ(NameOf(t), "CHANGED");
    t.GetRecord(3);
    EXPECT_EQ(NameOf(t), "APPENDED");
    // An append made through PutRecord also leaves the end mark as the last byte.
    EXPECT_EQ(ReadFileBytes(name).back(), 0x1A);
}

TEST_F(TableTest, ReadOnlyTablesWriteNothing) {
    std::string name = MakeTable(2);
    std::vector<uint8_t> before = ReadFileBytes(name);
    {
        // Opened without write access and exclusively. Both writes must raise, and the whole file
        // must stay byte-identical.
        DVO_dBaseDBF t(name, "", false, false);
        t.GetRecord(1);
        SetRecord(t, "NEVER", "");
        EXPECT_EQ(Raised([&] { t.PutRecord(1); }).first, errcode::kAccessDenied);
        EXPECT_EQ(Raised([&] { t.AppendRecord(); }).first, errcode::kAccessDenied);
        EXPECT_EQ(t.RecordCount(), 2);
    }
    EXPECT_EQ(ReadFileBytes(name), before);
}

TEST_F(TableTest, TableLockDefersTheHeaderUntilTheLastUnlock) {
    std::string name = MakeTable(1);
    DVO_dBaseDBF t(name, "", true, true);
    // Two LockTable calls nest, and the header count is written only when the second Unlock
    // releases the last level.
    ASSERT_TRUE(t.LockTable());
    ASSERT_TRUE(t.LockTable());
    SetRecord(t, "A", "");
    t.AppendRecord();
    t.AppendRecord();
    EXPECT_TRUE(t.HeaderDirty());
    // Under the lock, the two appends set HeaderDirty but leave the count on disk at 1. After the
    // final Unlock it reads 1 + 2 = 3.
    EXPECT_EQ(Le32(ReadFileBytes(name), 4), 1u);
    t.Unlock();
    EXPECT_EQ(Le32(ReadFileBytes(name), 4), 1u) << "one level is still held";
    t.Unlock();
    EXPECT_FALSE(t.FileLocked());
    EXPECT_EQ(Le32(ReadFileBytes(name), 4), 3u);
}

TEST_F(TableTest, HeaderIsWrittenAtClosingWhenStillDirty) {
    std::string name = MakeTable(1);
    {
        // Writable exclusive open. The destructor must write the dirty count, 2, although Unlock
        // is never called.
        DVO_dBaseDBF t(name, "", true, false);
        ASSERT_TRUE(t.LockTable());
        t.AppendRecord();
    }  // destroyed with the table lock held
    EXPECT_EQ(Le32(ReadFileBytes(name), 4), 2u);
}

TEST_F(TableTest, SharedReplaceLeavesThePeersRecordCountAlone) {
    std::string name = MakeTable(2);
    DVO_dBaseDBF t(name, "", true, true);
    t.GetRecord(1);
    // A peer has just appended and written its count; this process has not seen it yet.
    std::vector<uint8_t> bytes = ReadFileBytes(name);
    // Sets the on-disk count to 7 behind the open table's back.
    bytes[4] = 7;
    WriteFileBytes(name, bytes);
    ASSERT_TRUE(t.LockRecord());
    // Replacing a record under a record lock rewrites the header, but must not put this process's
    // count of 2 back over 7.
    t.PutRecord(1);
    t.Unlock();
    bytes = ReadFileBytes(name);
    EXPECT_EQ(bytes[4], 7);
    os::LocalTime now = os::Now();
    // Byte 1 holds the year modulo 100 and is refreshed by this header write.
    EXPECT_EQ(bytes[1], now.year % 100) << "the date is still kept current";
}

struct LockCase {
    TdvLokProtocol protocol;
    bool indexLocking;
    uint64_t lockedByte;  // for record 1 of a table with header length 97 and record length 26
};

// Lets a test set what UsesIndexLocking returns, so the index-locking choice of lock byte is
// reached without an index.
class IndexedTable : public DVO_dBaseDBF {
public:
    using DVO_dBaseDBF::DVO_dBaseDBF;
    bool UsesIndexLocking() override { return indexed; }
    bool indexed = false;
};

TEST_F(TableTest, RecordLocksTakeTheProtocolsByte) {
    std::string name = MakeTable(1);
    // Each case pairs a protocol, with or without index locking, with the single byte expected to
    // be locked for record 1.
    for (LockCase c : {LockCase{TdvLokProtocol::Default, false, 0x40000000u + 97},
                       LockCase{TdvLokProtocol::Default, true, 0x7FFFFFFEu - 1},
                       LockCase{TdvLokProtocol::FoxLock, false, 0x40000000u + 97},
                       LockCase{TdvLokProtocol::DB4Lock, false, 0xEFFFFFFFu - 2},
                       LockCase{TdvLokProtocol::ClipLock, false, 1000000001u}}) {
        IndexedTable t(name, "", true, true);
        t.indexed = c.indexLocking;
        t.SetLockProtocol(c.protocol);
        t.GetRecord(1);
        ASSERT_TRUE(t.LockRecord());
        // A second handle on the same file probes the lock. The expected byte must be refused to
        // it and the byte after it granted, so the lock covers one byte there.
        DVO_DiskFile probe(name, true, true);
        probe.Open();
        EXPECT_FALSE(probe.LockRegion(c.lockedByte, 1)) << static_cast<int>(c.protocol);
        EXPECT_TRUE(probe.LockRegion(c.lockedByte + 1, 1));
        probe.UnlockRegion();
        // LockAppend while the record lock is held must fail rather than add a second region.
        EXPECT_FALSE(t.LockAppend()) << "a file holds one region at a time";
        EXPECT_EQ(t.Error(), 33);
        t.Unlock();
    }
    IndexedTable t(name, "", true, true);
    // A protocol value outside the listed cases makes LockRecord fail without counting a lock.
    t.SetLockProtocol(static_cast<TdvLokProtocol>(7));
    t.GetRecord(1);
    EXPECT_FALSE(t.LockRecord());
    EXPECT_EQ(t.LockCount(), 0);
}

// While another process holds the append lock, append (which raises) leaves the file byte for byte as it was.
void ExpectRefusedAppendWritesNothing(const std::string& name, const std::function<void(DVO_dBaseDBF&)>& append) {
    std::vector<uint8_t> before = ReadFileBytes(name);
    DVO_DiskFile peer(name, true, true);
    peer.Open();
    // The peer holds byte 0x7FFFFFFE, the byte the append lock needs here, for the whole of the
    // append.
    ASSERT_TRUE(peer.LockRegion(0x7FFFFFFE, 1));
    {
        DVO_dBaseDBF t(name, "", true, true);
        append(t);
        // After the refused append, no lock is left counted on the table.
        EXPECT_EQ(t.LockCount(), 0);
    }
    EXPECT_EQ(ReadFileBytes(name), before);
}

TEST_F(TableTest, RefusedAppendLockWritesNothing) {
    ExpectRefusedAppendWritesNothing(MakeTable(1), [](DVO_dBaseDBF& t) {
        EXPECT_EQ(Raised([&] { t.AppendRecord(); }).first, errcode::kLockViolation);
        EXPECT_EQ(t.RecordCount(), 1);
    });
}

// The file without the bytes every header write changes: the date (1-3) and the change stamp (16-19).
std::vector<uint8_t> WithoutStamps(std::vector<uint8_t> bytes) {
    // Zeroing these lets two files written at different moments compare equal. at() raises on a
    // file shorter than 20 bytes.
    for (size_t at : {1, 2, 3, 16, 17, 18, 19}) bytes.at(at) = 0;
    return bytes;
}

// Fills the batch with records B1..Bn.
void FillBatch(TdvRecordBatch& batch, int n) {
    for (int i = 1; i <= n; ++i) {
        // Each Add hands back a 26-byte image to fill. The memset sets byte 0 to a space, so every
        // record is live.
        uint8_t* image = batch.Add();
        const std::string name = "B" + std::to_string(i), code = std::to_string(i);
        std::memset(image, ' ', 26);
        std::memcpy(image + 1, name.data(), name.size());
        std::memcpy(image + 21, code.data(), code.size());
    }
}

TEST_F(TableTest, BatchAppendWritesWhatSingleAppendsWriteAndCountsIt) {
    for (const std::string key : {"", "secret"}) {
        SCOPED_TRACE(key.empty() ? "plain" : "enciphered");
        // Distinct file names per key keep the two rounds from meeting an existing table. Both
        // files start with R1 and R2.
        const std::string single = MakeTable(2, "single" + key + ".dbf"), batched = MakeTable(2, "batched" + key + ".dbf");
        if (!key.empty()) {
            // Enciphered as the file's own writer leaves it: the flag and the descriptor area.
            for (const std::string& name : {single, batched}) {
                std::vector<uint8_t> bytes = ReadFileBytes(name);
                // Byte 15 takes the encryption flag. Bytes 32-95, the two descriptors (97 - 33 =
                // 64), are enciphered, leaving the terminator at 96 plain, and each record is
                // enciphered on its own from position 0.
                bytes[15] = 1;
                CryptBuffer(key, &bytes[32], &bytes[32], 97 - 33, 1);
                for (size_t at = 97; at + 26 <= bytes.size(); at += 26) CryptBuffer(key, &bytes[at], &bytes[at], 26, 1);
                WriteFileBytes(name, bytes);
            }
        }
        // Room for 8 images of 26 bytes; five are filled.
        TdvRecordBatch batch(26, 8);
        FillBatch(batch, 5);
        {
            // The reference file gets the same five images through one AppendRecord each.
            DVO_dBaseDBF t(single, key, true, true);
            for (int i = 0; i < batch.Count(); ++i) {
                std::memcpy(t.RecordBuffer(), batch.Image(i), 26);
                t.AppendRecord();
            }
        }
        {
            DVO_dBaseDBF t(batched, key, true, true);
            // Starting at -1 means a call that never sets the count fails the check.
            int32_t appended = -1;
            t.AppendRecords(batch, appended);
            EXPECT_EQ(appended, 5);
            EXPECT_EQ(t.RecordCount(), 7);
            EXPECT_EQ(t.CurrentRecord(), 7);
            EXPECT_EQ(NameOf(t), "B5");
            EXPECT_EQ(t.LockCount(), 0);
        }
        const std::vector<uint8_t> bytes = ReadFileBytes(batched);
        EXPECT_EQ(Le32(bytes, 4), 7u) << "the header counts the batch";
        // Apart from the date and change stamp, the batched file must match the single-append file
        // byte for byte, enciphered records included.
        EXPECT_EQ(WithoutStamps(bytes), WithoutStamps(ReadFileBytes(single)));
        DVO_dBaseDBF t(batched, key, false, true);
        // Record 5 is the third batch image, because R1 and R2 come first.
        t.GetRecord(5);
        EXPECT_EQ(NameOf(t), "B3");
    }
}

TEST_F(TableTest, RefusedBatchAppendLockWritesNothing) {
    ExpectRefusedAppendWritesNothing(MakeTable(1), [](DVO_dBaseDBF& t) {
        TdvRecordBatch batch(26, 4);
        FillBatch(batch, 4);
        int32_t appended = -1;
        EXPECT_EQ(Raised([&] { t.AppendRecords(batch, appended); }).first, errcode::kLockViolation);
        // A refused lock reports 0 appended, overwriting the -1.
        EXPECT_EQ(appended, 0);
    });
}

// A write the file size limit cuts short (as a full disk does) keeps the whole records it wrote: they are told
// as appended, and the header counts them, never the torn one after them.
TEST_F(TableTest, BatchCutShortKeepsAndCountsItsWholeRecords) {
    const std::string name = MakeTable(2);
    ChildProcess child([&](ChildProcess&) {
        // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with an error instead of killing
        // the child.
        std::signal(SIGXFSZ, SIG_IGN);
        DVO_dBaseDBF t(name, "", true, true);
        // The two records end at byte 149, so a 240-byte limit leaves room for records 3 to 5 plus
        // 13 bytes of record 6.
        const rlimit limit{97 + 5 * 26 + 13, 97 + 5 * 26 + 13};  // room for 3 records and half of a fourth
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        TdvRecordBatch batch(26, 10);
        FillBatch(batch, 10);
        int32_t appended = -1;
        try {
            t.AppendRecords(batch, appended);
        } catch (const EOrdaneError&) {
            // Status 0 means exactly three appended. 10 + appended flags a wrong count, 3 a batch
            // that raised nothing, and 2 a refused limit.
            return appended == 3 ? 0 : 10 + appended;
        }
        return 3;
    });
    ASSERT_EQ(child.Wait(), 0);
    const std::vector<uint8_t> bytes = ReadFileBytes(name);
    // The torn 13 bytes stay in the file, yet both the header and (240 - 97) / 26 = 5 count five
    // records.
    EXPECT_EQ(bytes.size(), 97u + 5 * 26 + 13);
    EXPECT_EQ(Le32(bytes, 4), 5u);
    DVO_dBaseDBF t(name, "", false, true);
    EXPECT_EQ(t.RecordCount(), 5);
    t.GetRecord(5);
    EXPECT_EQ(NameOf(t), "B3");
}

TEST_F(TableTest, AnotherProcessesRecordLockIsRefusedAtOnceAndItsAppendIsSeen) {
    std::string name = MakeTable(2);
    // The child locks record 1 and signals. On its next go-ahead it unlocks, appends FROM CHILD as
    // record 3 and signals again, then waits to exit.
    ChildProcess child([&](ChildProcess& self) {
        DVO_dBaseDBF t(name, "", true, true);
        t.GetRecord(1);
        if (!t.LockRecord()) return 1;
        self.Tell();
        self.Await();
        t.Unlock();
        SetRecord(t, "FROM CHILD", "C");
        t.AppendRecord();
        self.Tell();
        self.Await();
        return 0;
    });
    child.Await();
    DVO_dBaseDBF t(name, "", true, true);
    t.GetRecord(1);
    // The child's lock on record 1 is refused at once, not waited for.
    EXPECT_FALSE(t.LockRecord());
    EXPECT_EQ(t.Error(), 33);
    t.GetRecord(2);
    EXPECT_TRUE(t.LockRecord()) << "another record is free";
    t.Unlock();
    child.Tell();
    child.Await();
    // The child's append stays unseen until a read asks for a record past the known count of 2.
    EXPECT_EQ(t.RecordCount(), 2);
    t.GetRecord(3);  // beyond the known end: the header is refreshed first
    EXPECT_FALSE(t.Eof());
    EXPECT_EQ(NameOf(t), "FROM CHILD");
    EXPECT_EQ(t.RecordCount(), 3);
    child.Tell();
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(TableTest, SecondExclusiveOpenIsASharingViolation) {
    std::string name = MakeTable(1);
    ChildProcess child([&](ChildProcess& self) {
        DVO_dBaseDBF t(name, "", true, false);
        self.Tell();
        self.Await();
        return 0;
    });
    child.Await();
    // The child's exclusive open makes a second open raise kSharingViolation with subcode kOpen.
    // After the child exits, a shared open succeeds.
    EXPECT_EQ(Raised([&] { DVO_dBaseDBF t(name, "", false, true); }),
              std::make_pair(errcode::kSharingViolation, subcode::kOpen));
    child.Tell();
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_NO_THROW(DVO_dBaseDBF(name, "", false, true));
}

// Each case damages a good table; every one must be refused cleanly.
struct DamageCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int32_t code;
};

TEST_F(TableTest, MalformedHeadersAreRefused) {
    std::string good = MakeTable(2);
    const std::vector<uint8_t> original = ReadFileBytes(good);
    // Cases: a file shorter than the 32-byte prefix, versions outside the accepted set, record
    // length 0, and header length 32. Also a file cut to 80 bytes, below its 97-byte header, and a
    // first field of length 200 in a 26-byte record.
    const std::vector<DamageCase> cases = {
        {"shorter than 32 bytes", [](auto& b) { b.resize(20); }, 221},
        {"unknown version", [](auto& b) { b[0] = 0x04; }, errcode::kBadHeader},
        {"version 0x02", [](auto& b) { b[0] = 0x02; }, errcode::kBadHeader},
        {"record length 0", [](auto& b) { b[10] = b[11] = 0; }, errcode::kBadHeader},
        {"header length too small", [](auto& b) { b[8] = 32; b[9] = 0; }, errcode::kBadHeader},
        {"file shorter than its header", [](auto& b) { b.resize(80); }, errcode::kBadHeader},
        {"fields longer than the record", [](auto& b) { b[32 + 16] = 200; }, errcode::kBadHeader},
    };
    for (const DamageCase& c : cases) {
        std::vector<uint8_t> bytes = original;
        c.damage(bytes);
        // Each round writes its damaged copy over the good file, and every copy is made from the
        // untouched original.
        WriteFileBytes(good, bytes);
        auto raised = Raised([&] { DVO_dBaseDBF t(good, "", false, true); });
        EXPECT_EQ(raised, std::make_pair(c.code, subcode::kTableOpen)) << c.what;
        // Refusing the table must leave the damaged file exactly as written.
        EXPECT_EQ(ReadFileBytes(good), bytes) << c.what << ": nothing written";
    }
}

// What opening a table raises: "code/subcode" for an engine error, "password: message" for a password error,
// "" when it opens.
std::string OpenFailure(const std::string& name, const std::string& password) {
    try {
        DVO_dBaseDBF t(name, password, false, true);
    } catch (const EOrdaneError& e) {
        return std::to_string(e.Code()) + "/" + std::to_string(e.SubCode()) + " " + e.what();
    } catch (const EOrdaneEncryption& e) {
        return std::string("password: ") + e.what();
    }
    return {};
}

// A header length or descriptor that points past what the file or the record holds is refused by the header's
// view: error 1001 with subcode 1204, naming the table, and nothing is read past it.
TEST_F(TableTest, HostileHeadersAreRefusedByTheHeadersView) {
    std::string good = MakeTable(2);
    const std::vector<uint8_t> original = ReadFileBytes(good);
    // Cases: header length 0xFFFF, and header length 151, one past the 150-byte file. Also NAME's
    // byte 17 set, and CODE's length raised from 5 to 6 so the fields end at byte 27 of a 26-byte
    // record.
    const std::vector<DamageCase> cases = {
        {"header length far past the end of the file", [](auto& b) { b[8] = b[9] = 0xFF; }, 1001},
        {"header length one byte past the end of the file",
         [](auto& b) {
             b[8] = static_cast<uint8_t>((b.size() + 1) & 0xFF);
             b[9] = static_cast<uint8_t>((b.size() + 1) >> 8);
         },
         1001},
        {"character length high byte running past the record", [](auto& b) { b[32 + 17] = 1; }, 1001},
        {"last field one byte past the record", [](auto& b) { b[64 + 16] = 6; }, 1001},
    };
    for (const DamageCase& c : cases) {
        std::vector<uint8_t> bytes = original;
        c.damage(bytes);
        WriteFileBytes(good, bytes);
        const std::string failure = OpenFailure(good, "");
        // The first 10 characters hold code, slash, subcode and the space OpenFailure puts before
        // the message.
        EXPECT_EQ(failure.substr(0, 10), std::to_string(c.code) + "/1204 ") << c.what << ": " << failure;
        EXPECT_NE(failure.find(good), std::string::npos) << c.what << ": " << failure;
        EXPECT_NE(failure.find(" lie outside "), std::string::npos) << c.what << ": the message says where";
        EXPECT_EQ(ReadFileBytes(good), bytes) << c.what << ": nothing written";
    }
}

// The check that every field lies inside the record belongs to the table, so a bare DVO_dBaseDBF makes it too.
// In an encrypted table descriptors that do not add up to the record length are the wrong password.
TEST_F(TableTest, BareTableRefusesFieldsPastTheRecordEncryptedOrNot) {
    const std::string key = "secret";
    struct Case {
        const char* what;
        bool encrypted;
        std::string password;
        std::function<void(std::vector<uint8_t>&)> damage;  // applied to the plain descriptors
        std::string failure;                                 // what OpenFailure starts with
    };
    // Damage goes into the plain descriptors. A CODE length of 9 ends the fields at 30, and record
    // length 20 is shorter than the 26 the fields need.
    const std::vector<Case> cases = {
        {"plain, a field past the record", false, "", [](auto& b) { b[64 + 16] = 9; }, "1001/1204 "},
        {"plain, a record shorter than its fields", false, "", [](auto& b) { b[10] = 20; }, "1001/1204 "},
        {"encrypted, a field past the record", true, key, [](auto& b) { b[64 + 16] = 9; },
         "password: Invalid Password for encrypted file "},
        {"encrypted, a record shorter than its fields", true, key, [](auto& b) { b[10] = 20; },
         "password: Invalid Password for encrypted file "},
        {"encrypted, the wrong password", true, "xyzzy", [](auto&) {},
         "password: Invalid Password for encrypted file "},
        {"encrypted, the right password", true, key, [](auto&) {}, ""},
    };
    for (const Case& c : cases) {
        std::string name = MakeTable(1, "bare.dbf");
        std::vector<uint8_t> bytes = ReadFileBytes(name);
        c.damage(bytes);
        // Enciphering after the damage makes bad descriptors and a wrong key look the same to the
        // engine: both must report the password error.
        if (c.encrypted) {
            bytes[15] = 1;
            CryptBuffer(key, &bytes[32], &bytes[32], 97 - 33, 1);
        }
        WriteFileBytes(name, bytes);
        const std::string failure = OpenFailure(name, c.password);
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << c.what << ": " << failure;
        if (!c.failure.empty()) {
            EXPECT_NE(failure.find(name), std::string::npos) << c.what;
        }
        // Deleted so the next case's MakeTable does not meet an existing file.
        os::DeleteFile(name);
    }
}

TEST_F(TableTest, DescriptorsEndAtTheTerminatorWhateverTheHeaderLength) {
    std::string name = MakeTable(1);
    std::vector<uint8_t> bytes = ReadFileBytes(name);
    // Pad the header with a 263-byte area after the terminator, as some writers do for every version.
    bytes.insert(bytes.begin() + 97, 263, 0);
    // The header length becomes 97 + 263 = 360 = 0x168, giving low byte 0x68 and high byte 1.
    bytes[8] = static_cast<uint8_t>((97 + 263) & 0xFF);
    bytes[9] = static_cast<uint8_t>((97 + 263) >> 8);
    WriteFileBytes(name, bytes);
    DVO_dBaseDBF t(name, "", false, true);
    // Descriptors stop at the terminator, not the header length, so the count stays 2 and record 1
    // is read from byte 360.
    EXPECT_EQ(t.FieldCount(), 2);
    t.GetRecord(1);
    EXPECT_EQ(NameOf(t), "R1");
}

TEST_F(TableTest, EncryptedTablesNeedTheirPasswordAndStayPlainAtTheEdges) {
    // With no records, only the descriptors need enciphering.
    std::string name = MakeTable(0);
    const std::string key = "secret";
    std::vector<uint8_t> bytes = ReadFileBytes(name);
    bytes[15] = 1;
    CryptBuffer(key, &bytes[32], &bytes[32], 97 - 33, 1);
    WriteFileBytes(name, bytes);

    auto messageOf = [&](const std::string& password, const std::string& file) {
        try {
            DVO_dBaseDBF t(file, password, false, true);
        } catch (const EOrdaneEncryption& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    // A missing password for an enciphered file, and a password for a plain one, each raise
    // EOrdaneEncryption with the file name at the end of the message.
    EXPECT_EQ(messageOf("", name), "No Password for encrypted file " + name);
    std::string plain = MakeTable(0, "plain.dbf");
    EXPECT_EQ(messageOf("x", plain), "A Password is included for unencrypted file " + plain);

    {
        DVO_dBaseDBF t(name, key, true, false);
        ASSERT_EQ(t.FieldCount(), 2);
        EXPECT_EQ(t.Fields()[0].name, "NAME");
        SetRecord(t, "SAME", "1");
        t.AppendRecord();
        t.AppendRecord();
    }
    bytes = ReadFileBytes(name);
    // Two records plus the end mark give 97 + 52 + 1 = 150 bytes.
    ASSERT_EQ(bytes.size(), 97u + 2 * 26 + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
    std::vector<uint8_t> first(bytes.begin() + 97, bytes.begin() + 97 + 26);
    std::vector<uint8_t> second(bytes.begin() + 97 + 26, bytes.begin() + 97 + 52);
    EXPECT_EQ(first, second) << "each record is enciphered from position 0";
    // Byte 1 of the stored record is not the plain 'S', so records reach the file enciphered.
    EXPECT_NE(first[1], 'S');
    DVO_dBaseDBF t(name, key, false, true);
    t.GetRecord(2);
    EXPECT_EQ(NameOf(t), "SAME");
}

TEST(CryptBufferTest, TwiceRestoresAndThePositionTermRepeatsEvery256Bytes) {
    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> out(600), back(600);
    // Enciphering returns 1 and deciphering with mode 0 returns -1. Applying both in turn restores
    // the input.
    EXPECT_EQ(CryptBuffer("k3y", data.data(), out.data(), 600, 1), 1);
    EXPECT_EQ(CryptBuffer("k3y", out.data(), back.data(), 600, 0), -1);
    EXPECT_EQ(back, data);
    // Each byte is XORed with the key byte at position mod key length, ORed with the position's
    // low byte. At 5 that gives 'y' | 5; at 256 the position byte is 0, leaving "k3y"[1].
    EXPECT_EQ(out[0], data[0] ^ ('k' | 0));
    EXPECT_EQ(out[256], data[256] ^ ("k3y"[256 % 3] | 0));
    EXPECT_EQ(out[5], data[5] ^ (5 | 'y'));
    // An empty key returns 0 and copies the input unchanged.
    EXPECT_EQ(CryptBuffer("", data.data(), out.data(), 600, 1), 0);
    EXPECT_EQ(out, data);
}

TEST_F(TableTest, RenameMovesTheMemoFileAndUndoesAFailedHalf) {
    std::string name = dir.File("memo.dbf");
    CreateTable(name, 0x83, {{"NOTE", 'M'}});
    {
        DVO_dBaseDBF t(name, "", true, false);
        // Renaming takes the .dbt along with the table, and Name() reports the new path
        // upper-cased.
        EXPECT_TRUE(t.Rename(dir.File("moved.dbf")));
        EXPECT_EQ(t.Name(), os::UpperCase(dir.File("moved.dbf")));
    }
    EXPECT_TRUE(os::FileExists(dir.File("moved.dbf")));
    EXPECT_TRUE(os::FileExists(dir.File("moved.dbt")));
    EXPECT_FALSE(os::FileExists(dir.File("memo.dbt")));

    // A file already at the target memo name makes the memo move fail. The table move is then
    // undone, and kExists with subcode kRename is raised.
    WriteFileBytes(dir.File("taken.dbt"), {0});
    DVO_dBaseDBF t(dir.File("moved.dbf"), "", true, false);
    EXPECT_EQ(Raised([&] { t.Rename(dir.File("taken.dbf")); }), std::make_pair(errcode::kExists, subcode::kRename));
    EXPECT_TRUE(os::FileExists(dir.File("moved.dbf"))) << "the table went back to its old name";
    EXPECT_FALSE(os::FileExists(dir.File("taken.dbf")));
    EXPECT_EQ(t.Name(), os::UpperCase(dir.File("moved.dbf")));
}

TEST_F(TableTest, FlushDoesNotOpenAMissingMemoFile) {
    std::string name = dir.File("m.dbf");
    CreateTable(name, 0x8B, {{"NOTE", 'M'}});
    // With the memo file gone, opening and Flush still succeed, and only OpenMemo raises.
    os::DeleteFile(dir.File("m.dbt"));
    DVO_dBaseDBF t(name, "", true, false);
    EXPECT_NO_THROW(t.Flush());
    EXPECT_EQ(Raised([&] { t.OpenMemo(); }), std::make_pair(errcode::kFileNotFound, subcode::kMemoOpen));
}

}  // namespace

namespace {

// Tables this engine creates and appends to read back the same in two independent readers.
TEST(TableOracle, CreatedAndAppendedTablesReadBackElsewhere) {
    int status = 0;
    // Skips unless the configured Python can import both dbf and dbfread.
    RunCommand(std::string("'") + VELMORA_ORACLE_PYTHON + "' -c 'import dbf, dbfread' 2>/dev/null", &status);
    if (status != 0) GTEST_SKIP() << "python3-dbf and python3-dbfread are not installed";
    TempDir dir;
    for (uint8_t version : {0x03, 0x83, 0x8B, 0xF5, 0x30}) {
        SCOPED_TRACE(static_cast<int>(version));
        std::string name = dir.File("o" + std::to_string(version) + ".dbf");
        CreateTable(name, version, {{"TITLE", 'C', 12}, {"QTY", 'N', 6, 1}, {"BORN", 'D'}, {"OK", 'L'}});
        {
            DVO_dBaseDBF t(name, "", true, true);
            // deletion flag, TITLE C(12), QTY N(6,1), BORN D, OK L
            const std::string rows[] = {std::string(" Hello       ") + "  12.5" + "20240131" + "T",
                                        std::string(" Box \xC9\xCD\xBB     ") + "  -3.0" + "19991231" + "F",
                                        std::string("*Gone        ") + "   0.0" + "        " + "?"};
            for (const std::string& row : rows) {
                ASSERT_EQ(row.size(), 28u);
                std::memcpy(t.RecordBuffer(), row.data(), 28);
                t.AppendRecord();
                if (row[0] == '*') {  // an append always stores a live record; delete it by a replace
                    t.RecordBuffer()[0] = '*';
                    t.PutRecord(t.CurrentRecord());
                }
            }
        }
        // Runs the reader script on the table and collects its output and status.
        std::string out = RunCommand(std::string("'") + VELMORA_ORACLE_PYTHON + "' '" + VELMORA_TESTS_DIR +
                                         "/tools/oracle_read.py' '" + name + "' 2>&1",
                                     &status);
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find("DBFREAD 0 TITLE='Hello'|QTY=12.5|BORN=datetime.date(2024, 1, 31)|OK=True\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("DBFREAD 0 TITLE='Box \u2554\u2550\u2557'|QTY=-3.0|BORN=datetime.date(1999, 12, 31)|OK=False\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("DBFREAD 1 TITLE='Gone'|QTY=0.0|BORN=None|OK=None\n"), std::string::npos) << out;
        // For 0x8B the script's dbf reader is expected to report the table as unsupported. Every
        // other version must list the lower-cased field names.
        EXPECT_NE(out.find(version == 0x8B ? "DBF unsupported" : "DBF 3 title,qty,born,ok"), std::string::npos) << out;
    }
}

}  // namespace
