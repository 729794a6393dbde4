// Damaged CDX files: leaf parameters, counts, pointers and headers that cannot describe a tree are reported as
// clear engine errors (the file failed, or the page refused when reached), never followed into a crash; and
// processes sharing one table keep the file sound under the FoxPro lock protocol; a password change re-ciphers it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/cursor/db_handler.h"
#include "engine/index/cdx_file.h"
#include "engine/storage/errors.h"
#include "framework/base/exception.h"
#include "../cursor/handler_fixture.h"
#include "cdx_check.h"
#include "process.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
// Writes the n lowest bytes of v at offset at, lowest byte first; v = 200 with n = 2 gives the
// bytes C8 00.
void PutLe(std::vector<uint8_t>& f, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Opens the file and walks and seeks every tag; what happened: "failed" (the file was refused on opening),
// "error" (an engine error while reading), or "read".
std::string Outcome(const std::string& table, const std::string& cdx) {
    auto handler = OpenPeople(table);
    DVobjCDXFile file(handler->IndexOwner(), false, false, true, false, cdx);
    // A file refused while opening is reported before any tag is touched.
    if (file.Failed()) return "failed";
    try {
        for (int32_t i = 0; i < file.TagCount(); ++i) {
            DVobjIndexTag* tag = file.TagAt(i);
            // The empty loop bodies are intended: walking both ways makes the engine reach every
            // leaf, so damage on any page turns into an EOrdaneError and the result "error"; any
            // other exception type is not caught here and leaves Outcome.
            for (int32_t r = tag->Navigate(recreq::kFirst); r != 0; r = tag->Navigate(recreq::kNext)) {
            }
            for (int32_t r = tag->Navigate(recreq::kLast); r != 0; r = tag->Navigate(recreq::kPrior)) {
            }
            // The seek descends from the root by comparing keys, a path that the two walks do not
            // take.
            DVobjIndexKeyData key(32);
            key.SetText("M");
            tag->Seek(key);
        }
    } catch (const EOrdaneError&) {
        return "error";
    }
    return "read";
}
}  // namespace

TEST(CdxRobustnessTest, DamagedPagesAndHeadersAreReportedNeverFollowed) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    std::vector<PersonRow> rows;
    for (int i = 0; i < 40; ++i) rows.push_back({"N" + std::to_string(100 + i), "F", "C", i});
    MakePeopleTable(table, rows);
    const std::string cdx = dir.File("P.CDX");
    {
        auto handler = OpenPeople(table);
        DVobjCDXFile file(handler->IndexOwner(), false, true, false, false, cdx);
        ASSERT_NE(file.CreateTag("LAST", "LAST", false, true, ""), nullptr);
    }
    const std::vector<uint8_t> good = ReadFileBytes(cdx);
    // The header and root offsets come from the checker's reading of the intact file instead of
    // being fixed numbers, and every case damages a copy of these bytes.
    const CdxFileCheck check = CheckCdxFile(cdx);
    ASSERT_EQ(check.problem, "");
    const size_t header = static_cast<size_t>(check.tags.at(0).header);
    const size_t leaf = static_cast<size_t>(check.tags.at(0).root);  // one root leaf of 40 keys
    ASSERT_EQ(good[leaf] & 2, 2);
    // The leaf's own packing (bytes per entry at offset 23, record bits at 20, duplicate bits at
    // 21) is read back so that forged entries use the same layout as real ones.
    const uint8_t bpe = good[leaf + 23], recordBits = good[leaf + 20], dupBits = good[leaf + 21];
    // Packs the record number into the low recordBits, the duplicate count above it and the
    // trailing count above that, then writes bpe bytes at entry i; with 16 record bits and 4
    // duplicate bits, record 4, dup 8, trail 8 gives 4 | 8<<16 | 8<<20 = 0x880004.
    auto entry = [&](std::vector<uint8_t>& f, int i, uint32_t record, uint32_t dup, uint32_t trail) {
        PutLe(f, leaf + 24 + static_cast<size_t>(i) * bpe,
              record | dup << recordBits | trail << (recordBits + dupBits), bpe);
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* outcome;
    };
    // Damage inside the leaf is expected to surface as "error" once the page is read, and damage
    // to the headers or the directory as "failed" on opening.
    const Case cases[] = {
        {"bytes per entry 0", [&](auto& f) { f[leaf + 23] = 0; }, "error"},
        {"bytes per entry 9", [&](auto& f) { f[leaf + 23] = 9; }, "error"},
        {"record bits beyond the entry", [&](auto& f) { f[leaf + 20] = 30; }, "error"},
        {"more entries than the area holds", [&](auto& f) { PutLe(f, leaf + 2, 200, 2); }, "error"},
        {"first entry shares bytes", [&](auto& f) { entry(f, 0, 1, 1, 0); }, "error"},
        {"counts beyond the key length", [&](auto& f) { entry(f, 3, 4, 8, 8); }, "error"},
        {"record number 0", [&](auto& f) { entry(f, 2, 0, 0, 6); }, "error"},
        {"key bytes over the entries", [&](auto& f) {
             // Duplicate and trailing counts of 0 make every entry claim all of its key bytes,
             // more than the area after the entries can hold.
             for (int i = 0; i < 40; ++i) entry(f, i, static_cast<uint32_t>(i + 1), 0, 0);
         }, "error"},
        {"root outside the file", [&](auto& f) { PutLe(f, header, 0x100000, 4); }, "failed"},
        {"root off a page boundary", [&](auto& f) { PutLe(f, header, 1100, 4); }, "failed"},
        {"key length 300", [&](auto& f) { PutLe(f, header + 12, 300, 2); }, "failed"},
        {"unterminated expressions", [&](auto& f) { std::fill(f.begin() + header + 512, f.begin() + header + 1024, 'A'); }, "failed"},
        {"directory names a header outside the file", [&](auto& f) {
             // The new-file layout puts the directory's root leaf at 1024; its first entry's
             // record field holds the offset of the tag's header, which is set far past the end of
             // the file.
             const size_t root = 1024;  // the directory's root leaf, one entry
             PutLe(f, root + 24, 0x7FFE00, 3);
         }, "failed"},
        {"interior page as root with a wild child", [&](auto& f) {
             // A first word of 1 marks a root interior page, and the second word sets one entry.
             PutLe(f, leaf, 1, 2);  // root, interior
             PutLe(f, leaf + 2, 1, 2);
             // An interior entry holds the 10 key bytes, then a 4-byte record, then a 4-byte
             // child; setting the child's highest and lowest bytes to 0x7F gives an offset outside
             // the file and off any 512-byte boundary.
             f[leaf + 12 + 10 + 7] = 0x7F;  // child big-endian, low byte
             f[leaf + 12 + 10 + 4] = 0x7F;
         }, "error"},
        {"page that is its own child", [&](auto& f) {
             PutLe(f, leaf, 1, 2);
             PutLe(f, leaf + 2, 1, 2);
             // The child is written big-endian as the page's own offset, so a descent without a
             // cycle check would loop forever; the case requires an error.
             for (int b = 0; b < 4; ++b) f[leaf + 12 + 10 + 4 + static_cast<size_t>(b)] = static_cast<uint8_t>(leaf >> (24 - 8 * b));
         }, "error"},
    };
    for (const Case& c : cases) {
        // Each case starts again from the intact bytes so that damages never add up.
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        WriteFileBytes(cdx, bad);
        EXPECT_EQ(Outcome(table, cdx), c.outcome) << c.what;
    }
    // The restored file must read cleanly, which shows the earlier outcomes came from the damage
    // and not from the table or the helper.
    WriteFileBytes(cdx, good);
    EXPECT_EQ(Outcome(table, cdx), "read");
}

TEST(CdxRobustnessTest, FourProcessesAppendUnderTheFoxProLockProtocol) {
    TempDir dir;
    const std::string table = dir.File("SHARED.DBF");
    const std::string cdx = dir.File("SHARED.CDX");
    MakePeopleTable(table, {});
    {
        auto handler = OpenPeople(table);
        DVobjCDXFile file(handler->IndexOwner(), false, true, false, false, cdx);
        ASSERT_NE(file.CreateTag("LAST", "LAST", false, true, ""), nullptr);
        ASSERT_NE(file.CreateTag("CODE", "CODE", false, false, ""), nullptr);
    }
    constexpr int kWriters = 4, kAppends = 60;
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<ChildProcess>([&, w](ChildProcess&) {
            SetLockWait(20000, 2);
            auto handler = OpenPeople(table, true);
            handler->SetLockProtocol(TdvLokProtocol::FoxLock);
            if (handler->OpenIndexFile(cdx) != 0) return 2;
            std::vector<int32_t> mine;
            for (int i = 0; i < kAppends; ++i) {
                // The names stay apart across writers, and CODE is w*1000 - i, so every writer's
                // codes are distinct.
                AppendPerson(*handler, {"A" + std::to_string(w) + "-" + std::to_string(100 + i), "X", "Y", w * 1000 - i});
                mine.push_back(handler->CurrentRecord());
                if (i % 3 != 2) continue;
                // Replace an earlier record of ours under its record lock.
                const int32_t n = mine[static_cast<size_t>(i / 2)];
                int tries = 0;
                handler->GetRecord(n);
                while (!handler->LockRecord())
                    if (++tries > 100000) return 3;
                // The record is read again once locked, so the replacement starts from the record
                // as it stands after any other writer.
                handler->GetRecord(n);
                handler->FieldPutN("LAST", "R" + std::to_string(w) + "-" + std::to_string(n));
                handler->PutRecord(n);
                handler->Unlock();
            }
            return 0;
        }));
    }
    // Children exit with 0 when all went well, 2 when the index would not open, and 3 when the
    // lock was never taken.
    for (auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);
    const CdxFileCheck check = CheckCdxFile(cdx);
    ASSERT_EQ(check.problem, "");
    ASSERT_EQ(check.tags.size(), 2u);
    // Replacements change keys but not counts, so both tags must hold 4 × 60 = 240 entries.
    for (const CdxTagCheck& t : check.tags) EXPECT_EQ(t.entries.size(), static_cast<size_t>(kWriters * kAppends)) << t.name;
    auto handler = OpenPeople(table, true);
    handler->SetLockProtocol(TdvLokProtocol::FoxLock);
    ASSERT_EQ(handler->OpenIndexFile(cdx), 0);
    for (int32_t n = 1; DVobjIndexTag* tag = handler->TagByNumber(n); ++n) {
        const CdxTagReport report = CheckTagAgainstTable(*handler, *tag);
        EXPECT_EQ(report.problems, std::vector<std::string>{}) << tag->Name();
    }
}

TEST(CdxRobustnessTest, PasswordChangeReciphersTheFileAndBack) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    std::vector<PersonRow> rows;
    // The names run from P1000 down to P601, so the table is stored in reverse key order.
    for (int i = 0; i < 400; ++i) rows.push_back({"P" + std::to_string(1000 - i), "F", "C", i});
    MakePeopleTable(table, rows);
    const std::string cdx = dir.File("PEOPLE.CDX");
    {
        auto handler = OpenPeople(table);
        DVobjCDXFile file(handler->IndexOwner(), false, true, false, false, cdx);
        ASSERT_NE(file.CreateTag("LAST", "LAST", false, true, ""), nullptr);
    }
    const std::vector<uint8_t> plain = ReadFileBytes(cdx);
    {
        auto handler = OpenPeople(table);
        ASSERT_EQ(handler->OpenIndexFile(cdx), 0);
        handler->ChangePassword("secret");
    }
    // The re-ciphered bytes must differ from the plain file read before the change.
    EXPECT_NE(ReadFileBytes(cdx), plain);
    {
        auto handler = OpenPeople(table, false, "secret");
        ASSERT_EQ(handler->OpenIndexFile(cdx), 0);
        handler->SelectOrder("LAST", false);
        // The name P0000 sorts before all 400 others and is added while the file is ciphered, so
        // tag upkeep is exercised under the cipher.
        AppendPerson(*handler, {"P0000", "F", "C", 1});
        int32_t walked = 0;
        std::string previous;
        for (handler->GetRecord(recreq::kFirst); !handler->Eof(); handler->GetRecord(recreq::kNext)) {
            // previous starts empty, and an empty string is never greater than a name.
            EXPECT_LE(previous, Last(*handler));
            previous = Last(*handler);
            ++walked;
        }
        // The walk must see all 400 rows plus the one appended.
        EXPECT_EQ(walked, 401);
        // The empty password turns the file back into plain bytes, which the checker below reads
        // straight from disk.
        handler->ChangePassword("");
    }
    const CdxFileCheck check = CheckCdxFile(cdx);
    ASSERT_EQ(check.problem, "");
    EXPECT_EQ(check.tags.at(0).entries.size(), 401u);
}
