// The handler's writes: index upkeep under locks shared by several processes, locks released on every path,
// filter errors after a write, read-ahead at the end of the file, rename, and re-encryption round trips.
#include "engine/cursor/db_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "engine/cursor/index_formats.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tag.h"
#include "engine/index/mdx_file.h"
#include "engine/storage/dbf_create.h"
#include "engine/storage/errors.h"
#include "engine/storage/huge_set.h"
#include "engine/storage/record_batch.h"
#include "handler_fixture.h"
#include "../index/ndx_verify.h"
#include "process.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

std::vector<PersonRow> Rows(int n) {
    std::vector<PersonRow> rows;
    // LAST names fall as records rise, so key order is the reverse of record order: for n = 3
    // records 1, 2, 3 hold P999, P998, P997, and record 100 always holds P900. CODE is the record
    // number.
    for (int i = 1; i <= n; ++i) rows.push_back({"P" + std::to_string(1000 - i), "F" + std::to_string(i), "C", i});
    return rows;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from) {
    // The start is clamped to the size, so a file shorter than from gives an empty slice instead
    // of running past the end.
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
                                bytes.end());
}

// Every record holds the key the NDX file on disk gives it, once, in key order.
void ExpectIndexMatchesTable(const std::string& table, const std::string& ndx) {
    const NdxCheck check = CheckNdx(ndx);
    ASSERT_EQ(check.problem, "");
    auto handler = OpenPeople(table, true);
    // One entry per record in the table, so a lost or an extra key fails here.
    ASSERT_EQ(check.entries.size(), static_cast<size_t>(handler->RecordCount()));
    std::set<int32_t> records;
    for (size_t i = 0; i < check.entries.size(); ++i) {
        const NdxEntry& e = check.entries[i];
        EXPECT_TRUE(records.insert(e.record).second) << "record " << e.record << " twice";
        if (i > 0) {
            EXPECT_LE(check.entries[i - 1].key, e.key);
        }
        handler->GetRecord(e.record);
        // LAST is ten characters wide and the key is LAST alone, so the key's first ten bytes must
        // equal the field as stored.
        EXPECT_EQ(e.key.substr(0, 10), handler->FieldGetN("LAST")) << "record " << e.record;
    }
}

class SharedWritersTest : public ::testing::TestWithParam<TdvLokProtocol> {};

// Four child processes share one table and NDX under the chosen protocol, each appending 60 rows
// and rewriting some of its own; afterwards every name must be present once and the index must
// agree with the table.
TEST_P(SharedWritersTest, ProcessesAppendAndReplaceUnderEveryProtocol) {
    TempDir dir;
    const std::string table = dir.File("SHARED.DBF");
    const std::string ndx = dir.File("LAST.NDX");
    MakePeopleTable(table, {});
    {
        auto handler = OpenPeople(table);
        // The index is made while only this unshared handler has the table open, and the block
        // closes it before any writer starts.
        MakeNdx(*handler, ndx, "LAST");
    }
    constexpr int kWriters = 4, kAppends = 60;
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<ChildProcess>([&, w](ChildProcess&) {
            SetLockWait(20000, 2);
            auto handler = OpenPeople(table, true);
            handler->SetLockProtocol(GetParam());
            // Distinct exit codes make a failed index open (2) and a lock that never came (3) show
            // in Wait's result.
            if (handler->OpenIndexFile("LAST.NDX") != 0) return 2;
            std::vector<int32_t> mine;
            for (int i = 0; i < kAppends; ++i) {
                // Names join writer and step, so none repeat across processes: writer 1 at step 5
                // appends A1-105.
                AppendPerson(*handler, {"A" + std::to_string(w) + "-" + std::to_string(100 + i), "X", "Y", i});
                mine.push_back(handler->CurrentRecord());
                // Only every third step (i = 2, 5, 8, ...) goes on to rewrite a record.
                if (i % 3 != 2) continue;
                // Replace an earlier record of ours under its record lock, which refuses at once.
                const int32_t n = mine[static_cast<size_t>(i / 2)];
                handler->GetRecord(n);
                int tries = 0;
                // This loops on the refusal, giving up after 100000 tries instead of hanging the
                // test.
                while (!handler->LockRecord())
                    if (++tries > 100000) return 3;
                // Reads again under the lock so the change starts from the image read while the
                // lock is held.
                handler->GetRecord(n);
                // Record numbers are unique, so the new name R<w>-<n> cannot clash with another
                // writer's.
                handler->FieldPutN("LAST", "R" + std::to_string(w) + "-" + std::to_string(n));
                handler->PutRecord(n);
                handler->Unlock();
            }
            return 0;
        }));
    }
    // A nonzero result is a child that failed.
    for (auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);

    auto handler = OpenPeople(table, true);
    // 4 writers times 60 appends gives 240 records.
    ASSERT_EQ(handler->RecordCount(), kWriters * kAppends);
    std::set<std::string> names;
    for (handler->GetRecord(recreq::kFirst); !handler->Eof(); handler->GetRecord(recreq::kNext))
        names.insert(handler->StringGetN("LAST"));
    // The set collapses repeats, so 240 names means no write was lost or overwritten by another.
    EXPECT_EQ(names.size(), static_cast<size_t>(kWriters * kAppends));
    handler.reset();
    ExpectIndexMatchesTable(table, ndx);
}

INSTANTIATE_TEST_SUITE_P(Protocols, SharedWritersTest,
                         ::testing::Values(TdvLokProtocol::Default, TdvLokProtocol::DB4Lock,
                                           TdvLokProtocol::ClipLock, TdvLokProtocol::FoxLock));

// Two opens of one shared index take turns appending and replacing. Each keeps the pages it reads while it holds
// the index lock and must drop what the other one changed in between: an open that trusted pages kept from an
// earlier hold would write its keys into stale pages and lose the other's.
class SharedPageCacheTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedPageCacheTest, OpensTakingTurnsSeeEachOthersWrites) {
    TempDir dir;
    const std::string table = dir.File("TURNS.DBF");
    // The index takes its extension from the parameter: LAST.NDX, LAST.NTX or LAST.CDX.
    const std::string index = std::string("LAST") + GetParam();
    MakePeopleTable(table, {});
    {
        auto handler = OpenPeople(table);
        // The creator is looked up by extension; its tag is built while only this handler has the
        // table open, and the file closes at the end of the block.
        std::unique_ptr<DVobjIndexFile> file =
            TdvIndexFormats::FindCreator(GetParam())(handler->IndexOwner(), false, dir.File(index));
        ASSERT_NE(file->CreateTag("LAST", "LAST", false, true, ""), nullptr);
    }
    // Both opens are shared handlers in this one process, each with its own open of the index.
    std::unique_ptr<DVO_dBHandler> opens[2] = {OpenPeople(table, true), OpenPeople(table, true)};
    for (auto& open : opens) ASSERT_EQ(open->OpenIndexFile(index), 0);
    constexpr int kRows = 600;
    for (int i = 0; i < kRows; ++i) {
        // Runs of one to three writes by the same open, so some holds follow its own and some the other's.
        DVO_dBHandler& h = *opens[(i / (1 + i % 3)) % 2];
        // 1009 is prime and does not divide 7919, so the 600 names chosen here are all different.
        AppendPerson(h, {"K" + std::to_string((i * 7919) % 1009), "F", "C", i});
        if (i % 4 != 3) continue;
        // A record between 1 and the count so far: at i = 3 there are four records and 93 % 4 + 1
        // gives record 2.
        const int32_t n = (i * 31) % h.RecordCount() + 1;
        h.GetRecord(n);
        ASSERT_TRUE(h.LockRecord());
        h.GetRecord(n);
        // The walk below reads names in key order, so the rewrite must move the record's key, not
        // add a second one.
        h.FieldPutN("LAST", "R" + std::to_string((i * 131) % 1013));
        h.PutRecord(n);
        h.Unlock();
    }
    // Both opens close before one unshared handler reads the result.
    for (auto& open : opens) open.reset();

    auto handler = OpenPeople(table);
    ASSERT_EQ(handler->OpenIndexFile(index), 0);
    ASSERT_GE(handler->SelectOrder("LAST", false), 0);
    std::set<int32_t> records;
    std::string previous;
    for (handler->GetRecord(recreq::kFirst); !handler->Eof(); handler->GetRecord(recreq::kNext)) {
        EXPECT_TRUE(records.insert(handler->CurrentRecord()).second) << "record " << handler->CurrentRecord();
        EXPECT_LE(previous, Last(*handler));
        previous = Last(*handler);
    }
    // Every one of the 600 rows is reached through the tag, once.
    EXPECT_EQ(records.size(), static_cast<size_t>(kRows));
}

INSTANTIATE_TEST_SUITE_P(Formats, SharedPageCacheTest, ::testing::Values(".NDX", ".NTX", ".CDX"),
                         [](const auto& info) { return std::string(info.param + 1); });

TEST(HandlerSharingTest, AnotherProcessesAppendIsReadPastTheOldEnd) {
    TempDir dir;
    const std::string table = dir.File("GROW.DBF");
    MakePeopleTable(table, Rows(700));  // more than one read-ahead block
    // The child appends one row only after the parent's first Tell, then tells the parent it is
    // done.
    ChildProcess child([&](ChildProcess& self) {
        self.Await();
        auto handler = OpenPeople(table, true);
        AppendPerson(*handler, {"NEW", "ONE", "Z", 701});
        self.Tell();
        return 0;
    });
    auto handler = OpenPeople(table, true);
    // No tag is selected, so the walk goes in record order and 701 follows 700.
    handler->SelectOrder("", false);
    ASSERT_TRUE(handler->ReadAheadOn());
    int32_t walked = 0;
    // The walk ends on the 700 records that existed before the child appended anything.
    for (handler->GetRecord(recreq::kFirst); !handler->Eof(); handler->GetRecord(recreq::kNext)) ++walked;
    EXPECT_EQ(walked, 700);
    // Puts the handler back on the last record, since the walk left it past the end.
    handler->GetRecord(700);
    child.Tell();
    // Tell releases the child; Await returns once its append is done.
    child.Await();
    // The step must look past the old end instead of stopping where the earlier walk ended.
    handler->GetRecord(recreq::kNext);
    EXPECT_FALSE(handler->Eof());
    EXPECT_EQ(handler->CurrentRecord(), 701);
    EXPECT_EQ(handler->StringGetN("LAST"), "NEW");
    EXPECT_EQ(child.Wait(), 0);
}

// The holder process keeps B's index locked, so this handler's lock on A comes first and B's is
// refused; every lock taken on the way must be let go.
TEST(HandlerLockTest, LocksTakenBeforeARefusedIndexLockAreReleased) {
    TempDir dir;
    const std::string table = dir.File("LOCKS.DBF");
    MakePeopleTable(table, Rows(3));
    {
        auto handler = OpenPeople(table);
        MakeNdx(*handler, dir.File("A.NDX"), "LAST");
        MakeNdx(*handler, dir.File("B.NDX"), "FIRST");
    }
    ChildProcess holder([&](ChildProcess& self) {
        auto handler = OpenPeople(table, true);
        // Returns 2 if B cannot be opened or locked; otherwise it holds the lock until the
        // parent's later Tell.
        if (handler->OpenIndexFile("B") != 0 || !handler->LockIndexes()) return 2;
        self.Tell();
        self.Await();
        return 0;
    });
    // Waits until the holder has B locked.
    holder.Await();
    // Changes the lock wait before the refused lock below; the end of the test sets it again.
    SetLockWait(60, 10);
    auto handler = OpenPeople(table, true);
    ASSERT_EQ(handler->OpenIndexList("A B", ""), 0);
    // A is first in the list, so this is the file whose lock is taken before B's is refused.
    DVO_DiskFile* first = handler->IndexFile(1)->Disk();
    EXPECT_THROW(handler->LockIndexes(), EOrdaneError);
    EXPECT_EQ(first->LockCount(), 0);

    handler->GetRecord(1);
    handler->FieldPutN("LAST", "CHANGED");
    // Writing the record and appending both need the index locks, so both throw and write nothing:
    // the count stays 3 and record 1 keeps its old name.
    EXPECT_THROW(handler->PutRecord(1), EOrdaneError);
    EXPECT_THROW(AppendPerson(*handler, {"X", "Y", "Z", 9}), EOrdaneError);
    EXPECT_EQ(first->LockCount(), 0);
    EXPECT_EQ(handler->LockCount(), 0);
    EXPECT_EQ(handler->RecordCount(), 3);
    // Reads record 1 again so the check sees the stored value, not the changed buffer.
    handler->GetRecord(1);
    EXPECT_NE(handler->StringGetN("LAST"), "CHANGED");

    // Under this protocol seeks lock too: a refused lock is a miss, and nothing stays locked.
    handler->SetLockProtocol(TdvLokProtocol::ClipLock);
    holder.Tell();
    EXPECT_EQ(holder.Wait(), 0);
    handler->SelectOrder("A", false);
    // The current record's LAST must be found through A, with A's lock released afterwards.
    EXPECT_TRUE(handler->FindKey(handler->FieldGetN("LAST")));
    EXPECT_EQ(first->LockCount(), 0);
    // F2 is the FIRST value of record 2, so the seek through B returns that record.
    EXPECT_GT(handler->FindTagKey("B", "F2"), 0);
    EXPECT_EQ(first->LockCount(), 0);
    SetLockWait(5000, 50);
}

TEST(HandlerWriteTest, FilterErrorAfterAWriteStillUpdatesTheIndexes) {
    TempDir dir;
    const std::string table = dir.File("FAULT.DBF");
    MakePeopleTable(table, Rows(5));
    auto handler = OpenPeople(table, true);
    MakeNdx(*handler, dir.File("CODE.NDX"), "CODE");
    ASSERT_EQ(handler->OpenIndexList("CODE", ""), 0);
    handler->SetFilterActive(true);
    // With CODE from 1 to 5 every record passes this filter.
    handler->SetFilter("MOD(7, CODE) >= 0", false, false);
    ASSERT_TRUE(handler->FilterSet()->Test(3));
    handler->GetRecord(3);
    handler->NumberPutN("CODE", 0);  // the filter now divides by zero
    // The throw comes from evaluating the filter for the written record; the checks below show the
    // write and its index update still took place.
    EXPECT_THROW(handler->PutRecord(3), EOrdaneExpression);
    // After the failed evaluation record 3 is no longer in the filter set.
    EXPECT_FALSE(handler->FilterSet()->Test(3));
    // The index lock taken for the write is released despite the throw.
    EXPECT_EQ(handler->IndexFile(1)->Disk()->LockCount(), 0);
    handler->exactMatch = true;
    // Exact search finds record 3 under its new key 0 and nothing under its old key 3.
    EXPECT_EQ(handler->FindTagKey("CODE", "0"), 3);
    EXPECT_EQ(handler->FindTagKey("CODE", "3"), 0);
    handler.reset();
    const NdxCheck check = CheckNdx(dir.File("CODE.NDX"));
    EXPECT_EQ(check.problem, "");
    // Five entries: the old key was replaced, not left beside the new one.
    EXPECT_EQ(check.entries.size(), 5u);
}

// Another writer allocates from the MDX header's next free position (in 512-byte units, offset 32): after
// every append through the handler it covers the whole file, so no block in use is ever handed out again.
TEST(HandlerWriteTest, TheMdxNextFreePositionFollowsEveryAppend) {
    TempDir dir;
    const std::string table = dir.File("GROW.DBF");
    MakePeopleTable(table, Rows(3));
    auto handler = OpenPeople(table);
    {
        // Creates the MDX with two tags; the file closes at the end of the block, before the
        // handler opens it.
        DVobjMDXFile file(handler->IndexOwner(), true, true, false, false, dir.File("GROW.MDX"));
        ASSERT_NE(file.CreateTag("LAST", "LAST", false, true, ""), nullptr);
        ASSERT_NE(file.CreateTag("CODE", "CODE", false, true, ""), nullptr);
    }
    ASSERT_EQ(handler->OpenIndexList("GROW.MDX", "LAST"), 0);
    auto nextFree = [&] {
        std::ifstream f(dir.File("GROW.MDX"), std::ios::binary);
        f.seekg(32);
        uint8_t b[4] = {};
        f.read(reinterpret_cast<char*>(b), 4);
        // The position is a little-endian 32-bit value: bytes 0x10, 0, 0, 0 give 16.
        return int64_t{b[0]} | int64_t{b[1]} << 8 | int64_t{b[2]} << 16 | int64_t{b[3]} << 24;
    };
    // File size in 512-byte units, rounded up: 6000 bytes gives (6000 + 511) / 512 = 12.
    const auto units = [&] { return static_cast<int64_t>((std::filesystem::file_size(dir.File("GROW.MDX")) + 511) / 512); };
    int64_t grown = 0;
    for (int i = 0; i < 600; ++i) {
        AppendPerson(*handler, {"L" + std::to_string((i * 7919) % 1000), "F", "C", i});
        ASSERT_GE(nextFree(), units()) << "after append " << i + 1;
        grown = units();
    }
    handler.reset();
    // Once closed, the position equals the file's size in units exactly.
    EXPECT_EQ(nextFree(), units());
    EXPECT_GT(grown, 12);  // the appends took many blocks beyond the first ones
}

// A batch appended through the handler: with an index open, every record gets its key (one at a time); without,
// the records go in alike. Deleted images stay deleted either way.
TEST(HandlerWriteTest, BatchAppendKeepsAnOpenIndexInStep) {
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "with an index" : "without an index");
        TempDir dir;
        const std::string table = dir.File("BATCH.DBF"), ndx = dir.File("LAST.NDX");
        MakePeopleTable(table, Rows(3));
        auto handler = OpenPeople(table, true);
        if (indexed) {
            MakeNdx(*handler, ndx, "LAST");
            ASSERT_EQ(handler->OpenIndexFile("LAST.NDX"), 0);
        }
        // Holds 50 images of this table's record length.
        TdvRecordBatch batch(handler->RecordLength(), 50);
        for (int i = 0; i < 50; ++i) {
            handler->BlankRecord();
            // 37 and 50 share no factor, so the names B0..B49 each appear once, out of order.
            handler->FieldPutN("LAST", "B" + std::to_string((i * 37) % 50));
            handler->NumberPutN("CODE", i);
            // The first byte of a record image is its deleted mark; i = 0, 7, ..., 49 make eight
            // deleted images.
            if (i % 7 == 0) handler->RecordBuffer()[0] = '*';
            // Copied out because the buffer is blanked again for the next image.
            std::memcpy(batch.Add(), handler->RecordBuffer(), static_cast<size_t>(handler->RecordLength()));
        }
        int32_t appended = 0;
        handler->AppendRecords(batch, appended);
        EXPECT_EQ(appended, 50);
        ASSERT_EQ(handler->RecordCount(), 53);
        handler->CloseIndexFiles();
        for (int32_t n = 4; n <= 53; ++n) {
            handler->GetRecord(n);
            // Record n holds image i = n - 4: record 5 is i = 1, named B37.
            EXPECT_EQ(Last(*handler), "B" + std::to_string(((n - 4) * 37) % 50)) << "record " << n;
            EXPECT_EQ(handler->IsDeleted(), (n - 4) % 7 == 0) << "record " << n;
        }
        handler.reset();
        // Deleted images are keyed too, so the index must still hold every record.
        if (indexed) ExpectIndexMatchesTable(table, ndx);
    }
}

TEST(HandlerReadAheadTest, ShortRecordAtTheEndIsReportedNotFilledWithOldBytes) {
    TempDir dir;
    const std::string table = dir.File("SHORT.DBF");
    MakePeopleTable(table, Rows(3));
    auto handler = OpenPeople(table);
    handler->SetReadAhead(true);
    const int32_t length = handler->RecordLength();
    std::vector<uint8_t> record(static_cast<size_t>(length));
    // Offset of record 3, the last: the header plus two records.
    const uint64_t last = static_cast<uint64_t>(handler->HeaderLength()) + 2u * static_cast<uint64_t>(length);
    ASSERT_EQ(handler->ReadAt(last, record.data(), length), length);
    // Only the end mark lies past the last record.
    EXPECT_EQ(handler->ReadAt(last + static_cast<uint64_t>(length), record.data(), length), 1);
    // The short read also sets the handler's error code.
    EXPECT_EQ(handler->Error(), 221);
    EXPECT_EQ(handler->ReadAt(last + 5u * static_cast<uint64_t>(length), record.data(), length), 0);

    // Writes go through to the buffer: a re-read sees them without a refill.
    handler->GetRecord(1);
    handler->GetRecord(2);
    handler->FieldPutN("LAST", "WRITTEN");
    handler->PutRecord(2);
    handler->GetRecord(1);
    handler->GetRecord(2);
    EXPECT_EQ(handler->StringGetN("LAST"), "WRITTEN");
}

TEST(HandlerWriteTest, RenameTakesTheTablesIndexFilesAlong) {
    TempDir dir;
    const std::string table = dir.File("OLD.DBF");
    MakePeopleTable(table, Rows(3));
    auto handler = OpenPeople(table);
    MakeNdx(*handler, dir.File("OLD.NDX"), "LAST");
    MakeNdx(*handler, dir.File("OTHER.NDX"), "FIRST");
    ASSERT_EQ(handler->OpenIndexList("OLD OTHER", ""), 0);
    // Renaming to NEW.DBF renames the index file sharing the table's base name, so OLD.NDX becomes
    // NEW.NDX while OTHER.NDX keeps its name.
    EXPECT_TRUE(handler->Rename(dir.File("NEW.DBF")));
    EXPECT_EQ(handler->IndexFile(1)->FileName(), "NEW.NDX");
    EXPECT_EQ(handler->IndexFile(2)->FileName(), "OTHER.NDX");
    // An append after the rename must reach both files under their current names.
    AppendPerson(*handler, {"AFTER", "RENAME", "X", 4});
    handler.reset();
    EXPECT_EQ(CheckNdx(dir.File("NEW.NDX")).entries.size(), 4u);
    EXPECT_EQ(CheckNdx(dir.File("OTHER.NDX")).entries.size(), 4u);
}

TEST(HandlerPasswordTest, EncryptChangeAndDecryptRoundTrip) {
    TempDir dir;
    const std::string table = dir.File("SECRET.DBF");
    const std::string ndx = dir.File("LAST.NDX");
    auto rows = Rows(400);
    // rows[1] and rows[399] are records 2 and 400, the second and the last.
    rows[1].deleted = rows[399].deleted = true;
    MakePeopleTable(table, rows);
    {
        auto handler = OpenPeople(table);
        MakeNdx(*handler, ndx, "LAST");
    }
    // Snapshots taken before any encryption, compared with the state at the end.
    const std::vector<uint8_t> startTable = ReadFileBytes(table);
    const std::vector<uint8_t> startIndex = ReadFileBytes(ndx);
    size_t headerLength = 0;
    {
        auto handler = OpenPeople(table, true);
        headerLength = static_cast<size_t>(handler->HeaderLength());
        // ChangePassword on a shared open must throw access denied with the shared-password
        // subcode.
        try {
            handler->ChangePassword("x");
            ADD_FAILURE() << "re-encrypted a shared table";
        } catch (const EOrdaneError& e) {
            EXPECT_EQ(e.Code(), errcode::kAccessDenied);
            EXPECT_EQ(e.SubCode(), subcode::kSharedPassword);
        }
    }
    std::string current;
    // Each pass reopens with the password now in force and changes it to next; the last pass
    // leaves the table unencrypted, as the IsEncrypted check requires.
    for (const std::string next : {"first key", "k2", ""}) {
        {
            auto handler = OpenPeople(table, false, current);
            ASSERT_EQ(handler->OpenIndexList("LAST", "LAST"), 0);
            handler->GetRecord(7);
            handler->ChangePassword(next);
            // The change keeps the handler on record 7 and back in its normal state.
            EXPECT_EQ(handler->CurrentRecord(), 7);
            EXPECT_EQ(handler->tableState, tsNormal);
            EXPECT_EQ(handler->IsEncrypted(), !next.empty());
        }
        current = next;
        auto handler = OpenPeople(table, false, current);
        ASSERT_EQ(handler->OpenIndexList("LAST", "LAST"), 0);
        handler->exactMatch = true;
        // Record 100 holds P900, so this exact seek shows the index still leads to the right
        // record under the new password.
        ASSERT_TRUE(handler->FindKey("P900")) << "key " << next;
        EXPECT_EQ(handler->CurrentRecord(), 100);
        handler->GetRecord(2);
        // Record 2 keeps its deleted mark and its FIRST value F2 through the change.
        EXPECT_TRUE(handler->IsDeleted());
        EXPECT_EQ(handler->StringGetN("FIRST"), "F2");
        if (!next.empty()) {
            // While encrypted, the records after the header differ from the plain start.
            EXPECT_NE(Slice(ReadFileBytes(table), headerLength), Slice(startTable, headerLength));
        }
    }
    // After the last change the file from byte 32 on matches the original.
    EXPECT_EQ(Slice(ReadFileBytes(table), 32), Slice(startTable, 32));
    // The NDX file is left unaltered by every change, though it was open through each.
    EXPECT_EQ(ReadFileBytes(ndx), startIndex);
}

TEST(HandlerPasswordTest, MemosFollowThePassword) {
    TempDir dir;
    const std::string table = dir.File("NOTES.DBF");
    CreateTable(table, 0x83, {{"NAME", 'C', 8}, {"NOTE", 'M', 10}});
    // A short memo, a 700-byte one and an empty note, for records 1 to 3.
    const std::vector<std::string> notes = {"first memo", std::string(700, 'm'), ""};
    {
        auto handler = OpenPeople(table);
        for (const std::string& note : notes) {
            handler->BlankRecord();
            handler->FieldPutN("NAME", "N");
            // An empty note is not written, so record 3's memo size reads back as 0.
            if (!note.empty()) handler->MemoWrite(2, note.data(), static_cast<int32_t>(note.size()));
            handler->AppendRecord();
        }
    }
    std::string current;
    for (const std::string next : {"memo key", ""}) {
        // The temporary handler closes at the end of this statement, before the reopen with the
        // new password.
        OpenPeople(table, false, current)->ChangePassword(next);
        current = next;
        auto handler = OpenPeople(table, false, current);
        for (int32_t n = 1; n <= 3; ++n) {
            handler->GetRecord(n);
            // The memo is read back at the size the handler reports, so each text must match in
            // length and bytes.
            std::string text(static_cast<size_t>(handler->MemoSize(2)), '\0');
            if (!text.empty()) handler->MemoRead(2, text.data(), static_cast<int32_t>(text.size()));
            EXPECT_EQ(text, notes[static_cast<size_t>(n - 1)]) << "record " << n << " key '" << next << "'";
        }
    }
}

}  // namespace
