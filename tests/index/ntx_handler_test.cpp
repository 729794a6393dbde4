// NTX files kept by the table handler: the independent Perl reader XBase::Index walks what we build and what the
// handler's appends, replaces and deletions leave; four processes append under the Clipper lock protocol; a
// password change re-ciphers the file once; the registry opens and builds .NTX files.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/db_handler.h"
#include "engine/cursor/index_formats.h"
#include "engine/index/index_file.h"
#include "engine/index/ntx_file.h"
#include "engine/storage/errors.h"
#include "../cursor/handler_fixture.h"
#include "ntx_verify.h"
#include "process.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
// Creates an NTX file through the format registry, as the tool and the handler do.
void MakeNtx(DVO_dBHandler& table, const std::string& path, const std::string& expression, bool unique = false,
             bool ascending = true, const std::string& forText = "") {
    TdvIndexCreator create = TdvIndexFormats::FindCreator(".NTX");
    ASSERT_NE(create, nullptr);
    std::unique_ptr<DVobjIndexFile> file = create(table.IndexOwner(), table.IsShared(), path);
    ASSERT_NE(file->CreateTag("", expression, unique, ascending, forText), nullptr);
}

struct OracleEntry {
    int32_t record;
    std::string key;
    bool operator==(const OracleEntry& o) const { return record == o.record && key == o.key; }
};

// The file's entries as XBase::Index reads them: "record<TAB>key" lines.
std::vector<OracleEntry> PerlWalk(const std::string& path, bool numeric) {
    int status = 0;
    const std::string out = RunCommand(std::string("'") + VELMORA_ORACLE_PERL + "' '" + VELMORA_TESTS_DIR +
                                           "/index/ntx_oracle.pl' '" + path + "' " + (numeric ? "num" : "char"),
                                       &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<OracleEntry> entries;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        entries.push_back({std::stoi(line.substr(0, tab)), line.substr(tab + 1)});
    }
    return entries;
}

std::vector<OracleEntry> CheckerWalk(const NtxCheck& check) {
    std::vector<OracleEntry> entries;
    for (const NtxEntry& e : check.entries) {
        std::string key = e.key;
        while (!key.empty() && key.back() == ' ') key.pop_back();
        entries.push_back({e.record, key});
    }
    return entries;
}

// Every record of the table once, at its current LAST, in key order, by both readers.
void ExpectBothReadersAgree(const std::string& table, const std::string& ntx, int32_t records) {
    const NtxCheck check = CheckNtx(ntx);
    ASSERT_EQ(check.problem, "");
    const std::vector<OracleEntry> ours = CheckerWalk(check);
    EXPECT_EQ(PerlWalk(ntx, false), ours);
    ASSERT_EQ(static_cast<int32_t>(ours.size()), records);
    auto handler = OpenPeople(table, true);
    std::set<int32_t> seen;
    for (const OracleEntry& e : ours) {
        EXPECT_TRUE(seen.insert(e.record).second) << "record " << e.record << " twice";
        handler->GetRecord(e.record);
        EXPECT_EQ(e.key, Last(*handler)) << "record " << e.record;
    }
}
}  // namespace

TEST(NtxHandlerTest, PerlReaderWalksOurBuildsAndTheHandlersUpkeep) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    std::mt19937 rng(9);
    std::vector<PersonRow> rows;
    auto name = [&] {
        std::string s;
        for (int i = 0; i < 1 + static_cast<int>(rng() % 8); ++i) s += static_cast<char>('A' + rng() % 26);
        return s;
    };
    for (int i = 0; i < 3000; ++i) rows.push_back({name(), "F", "C", static_cast<int>(rng() % 1000)});
    MakePeopleTable(table, rows);
    auto handler = OpenPeople(table);
    MakeNtx(*handler, dir.File("LAST.NTX"), "LAST");
    MakeNtx(*handler, dir.File("CODE.NTX"), "CODE");
    handler.reset();
    ExpectBothReadersAgree(table, dir.File("LAST.NTX"), 3000);
    const NtxCheck codes = CheckNtx(dir.File("CODE.NTX"));
    ASSERT_EQ(codes.problem, "");
    EXPECT_EQ(codes.keyLength, 6);  // the width of the CODE field
    std::vector<OracleEntry> perlCodes = PerlWalk(dir.File("CODE.NTX"), true);
    ASSERT_EQ(perlCodes.size(), 3000u);
    for (size_t i = 0; i < perlCodes.size(); ++i)
        EXPECT_EQ(std::stoi(perlCodes[i].key), std::stoi(codes.entries[i].key)) << i;

    // Appends, replaces and deletions through the handler, with the file open.
    handler = OpenPeople(table);
    ASSERT_EQ(handler->OpenIndexFile("LAST.NTX"), 0);
    for (int i = 0; i < 800; ++i) {
        AppendPerson(*handler, {name(), "G", "D", i});
        if (i % 7 == 0) handler->DeleteRecord();  // a deleted record keeps its key
    }
    for (int i = 0; i < 1500; ++i) {
        const int32_t r = static_cast<int32_t>(rng() % 3800) + 1;
        handler->GetRecord(r);
        handler->FieldPutN("LAST", i % 10 == 0 ? std::string("ZZZZZZZZZZ") : name());
        handler->PutRecord(r);
    }
    handler.reset();
    ExpectBothReadersAgree(table, dir.File("LAST.NTX"), 3800);
}

// Random key changes through the handler, with and without a FOR condition (under which keys mostly leave
// first, then come back), over long keys (six to a page) whose trees merge pages and lose levels: every qualifying record
// is found once, at its current key, by our checker and (for files without a condition, the only ones it reads)
// by the Perl reader.
TEST(NtxHandlerTest, RandomKeyChangesKeepTheTreeSound) {
    for (const std::string condition : {"", "CODE < 50"}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", FOR " + condition);
            TempDir dir;
            const std::string table = dir.File("PEOPLE.DBF");
            std::mt19937 rng(seed);
            auto name = [&] {
                std::string s;
                for (int i = 0; i < 1 + static_cast<int>(rng() % 8); ++i) s += static_cast<char>('A' + rng() % 26);
                return s;
            };
            const int32_t count = 20 + static_cast<int32_t>(rng() % 300);
            std::vector<PersonRow> rows;
            for (int32_t i = 0; i < count; ++i) rows.push_back({name(), "F", "C", static_cast<int>(rng() % 100)});
            MakePeopleTable(table, rows);
            auto handler = OpenPeople(table);
            MakeNtx(*handler, dir.File("LAST.NTX"), "PADR(LAST, 120)", false, true, condition);
            ASSERT_EQ(handler->OpenIndexFile("LAST.NTX"), 0);
            for (int step = 0; step < 800; ++step) {
                const int32_t r = 1 + static_cast<int32_t>(rng() % static_cast<unsigned>(count));
                handler->GetRecord(r);
                const unsigned code = step < 400 ? 50 + rng() % 50 : rng() % 100;  // out first, then either way
                if (rng() % 2 == 0) handler->FieldPutN("LAST", name());
                else handler->NumberPutN("CODE", code);
                handler->PutRecord(r);
            }
            handler.reset();
            const NtxCheck check = CheckNtx(dir.File("LAST.NTX"));
            ASSERT_EQ(check.problem, "");
            const std::vector<OracleEntry> ours = CheckerWalk(check);
            if (condition.empty()) {
                EXPECT_EQ(PerlWalk(dir.File("LAST.NTX"), false), ours);
            }
            std::multiset<std::pair<std::string, int32_t>> expected, found;
            handler = OpenPeople(table, true);
            for (int32_t r = 1; r <= count; ++r) {
                handler->GetRecord(r);
                if (condition.empty() || handler->NumberGetN("CODE") < 50) expected.insert({Last(*handler), r});
            }
            for (const OracleEntry& e : ours) found.insert({e.key, e.record});
            EXPECT_EQ(found, expected);
        }
    }
}

// Records leaving a FOR condition in random order drain the tree page by page, merging pages and lowering the
// root, and it grows again as they come back; the tree stays sound all along.
TEST(NtxHandlerTest, DrainingTheTreeUnderItsConditionLowersItAndItGrowsBack) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    constexpr int32_t kCount = 300;
    std::vector<PersonRow> rows;
    for (int32_t i = 0; i < kCount; ++i) rows.push_back({"N" + std::to_string(10000 + i), "F", "C", 0});
    MakePeopleTable(table, rows);
    auto handler = OpenPeople(table);
    MakeNtx(*handler, dir.File("LAST.NTX"), "PADR(LAST, 120)", false, true, "CODE < 50");
    ASSERT_EQ(handler->OpenIndexFile("LAST.NTX"), 0);
    std::vector<int32_t> order(kCount);
    for (int32_t i = 0; i < kCount; ++i) order[static_cast<size_t>(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    auto setCode = [&](int32_t r, int code) {
        handler->GetRecord(r);
        handler->NumberPutN("CODE", code);
        handler->PutRecord(r);
    };
    const int32_t startDepth = CheckNtx(dir.File("LAST.NTX")).depth;
    ASSERT_GE(startDepth, 3);
    for (int32_t i = 0; i < kCount - 2; ++i) {
        setCode(order[static_cast<size_t>(i)], 99);
        if (i % 25 == 0) {
            ASSERT_EQ(CheckNtx(dir.File("LAST.NTX")).problem, "") << "after " << i + 1 << " left";
        }
    }
    NtxCheck drained = CheckNtx(dir.File("LAST.NTX"));
    ASSERT_EQ(drained.problem, "");
    EXPECT_LE(drained.depth, 2) << "from " << startDepth;
    EXPECT_EQ(NtxRecords(drained), (std::vector<int32_t>{std::min(order[kCount - 2], order[kCount - 1]),
                                                        std::max(order[kCount - 2], order[kCount - 1])}));
    for (int32_t i = 0; i < kCount - 2; ++i) setCode(order[static_cast<size_t>(i)], 0);
    handler.reset();
    const NtxCheck refilled = CheckNtx(dir.File("LAST.NTX"));
    ASSERT_EQ(refilled.problem, "");
    std::vector<int32_t> records = NtxRecords(refilled);
    std::vector<int32_t> all(kCount);
    for (int32_t i = 0; i < kCount; ++i) all[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(records, all);
}

TEST(NtxHandlerTest, FourProcessesAppendUnderTheClipperLockProtocol) {
    TempDir dir;
    const std::string table = dir.File("SHARED.DBF");
    const std::string ntx = dir.File("LAST.NTX");
    MakePeopleTable(table, {});
    {
        auto handler = OpenPeople(table);
        MakeNtx(*handler, ntx, "LAST");
    }
    constexpr int kWriters = 4, kAppends = 60;
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<ChildProcess>([&, w](ChildProcess&) {
            SetLockWait(20000, 2);
            auto handler = OpenPeople(table, true);
            handler->SetLockProtocol(TdvLokProtocol::ClipLock);
            if (handler->OpenIndexFile("LAST.NTX") != 0) return 2;
            std::vector<int32_t> mine;
            for (int i = 0; i < kAppends; ++i) {
                AppendPerson(*handler, {"A" + std::to_string(w) + "-" + std::to_string(100 + i), "X", "Y", i});
                mine.push_back(handler->CurrentRecord());
                if (i % 3 != 2) continue;
                // Replace an earlier record of ours under its record lock.
                const int32_t n = mine[static_cast<size_t>(i / 2)];
                int tries = 0;
                handler->GetRecord(n);
                while (!handler->LockRecord())
                    if (++tries > 100000) return 3;
                handler->GetRecord(n);
                handler->FieldPutN("LAST", "R" + std::to_string(w) + "-" + std::to_string(n));
                handler->PutRecord(n);
                handler->Unlock();
            }
            return 0;
        }));
    }
    for (auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);
    ExpectBothReadersAgree(table, ntx, kWriters * kAppends);
    // And the tag, seen through the handler, finds every record at its key.
    auto handler = OpenPeople(table, true);
    handler->SetLockProtocol(TdvLokProtocol::ClipLock);
    ASSERT_EQ(handler->OpenIndexFile("LAST.NTX"), 0);
    DVobjIndexTag* tag = handler->IndexFile(1)->TagAt(0);
    for (int32_t r = 1; r <= handler->RecordCount(); ++r) {
        handler->GetRecord(r);
        DVobjIndexKeyData key(32);
        key.SetText(Last(*handler));
        key.Target = r;
        EXPECT_EQ(tag->SeekNoMove(key), r) << "record " << r;
    }
}

TEST(NtxHandlerTest, PasswordChangeReciphersTheFileOnce) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    std::vector<PersonRow> rows;
    for (int i = 0; i < 400; ++i) rows.push_back({"P" + std::to_string(1000 - i), "F", "C", i});
    MakePeopleTable(table, rows);
    {
        auto handler = OpenPeople(table);
        MakeNtx(*handler, dir.File("LAST.NTX"), "LAST");
    }
    const std::vector<uint8_t> plain = ReadFileBytes(dir.File("LAST.NTX"));
    {
        auto handler = OpenPeople(table);
        ASSERT_EQ(handler->OpenIndexFile("LAST.NTX"), 0);
        handler->SelectOrder("LAST", false);
        handler->GetRecord(recreq::kFirst);
        handler->ChangePassword("secret");
    }
    const std::vector<uint8_t> enciphered = ReadFileBytes(dir.File("LAST.NTX"));
    EXPECT_NE(enciphered, plain);
    {
        // Under the new password the file reads as it did, and changing it back gives the very bytes again.
        auto handler = OpenPeople(table, false, "secret");
        ASSERT_EQ(handler->OpenIndexFile("LAST.NTX"), 0);
        handler->SelectOrder("LAST", false);
        int32_t walked = 0;
        std::string previous;
        for (handler->GetRecord(recreq::kFirst); !handler->Eof(); handler->GetRecord(recreq::kNext)) {
            EXPECT_LE(previous, Last(*handler));
            previous = Last(*handler);
            ++walked;
        }
        EXPECT_EQ(walked, 400);
        handler->ChangePassword("");
    }
    EXPECT_EQ(ReadFileBytes(dir.File("LAST.NTX")), plain);
}

TEST(NtxHandlerTest, RegistryOpensAndBuildsNtxFiles) {
    EXPECT_NE(TdvIndexFormats::Find(".ntx"), nullptr);
    const std::vector<std::string> buildable = TdvIndexFormats::BuildableExtensions();
    EXPECT_NE(std::find(buildable.begin(), buildable.end(), ".NTX"), buildable.end());
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    MakePeopleTable(table, {{"B", "F", "C", 1}, {"A", "F", "C", 2}, {"C", "F", "C", 3}});
    {
        auto handler = OpenPeople(table);
        MakeNtx(*handler, dir.File("DESC.NTX"), "LAST", false, false);
    }
    auto handler = OpenPeople(table);
    ASSERT_EQ(handler->OpenIndexFile("DESC.NTX"), 0);
    handler->SelectOrder("DESC", false);
    std::vector<std::string> order;
    for (handler->GetRecord(recreq::kFirst); !handler->Eof(); handler->GetRecord(recreq::kNext))
        order.push_back(Last(*handler));
    EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"}));
}

// Two opens of one shared file in turn: each seeks through upper pages it decoded before, while the other one
// splits them; every key either wrote is found at once by the other.
TEST(NtxHandlerTest, SeeksUnderTheLockSeeTheOtherOpensSplits) {
    TempDir dir;
    const std::string table = dir.File("SHARED.DBF");
    MakePeopleTable(table, {});
    {
        auto handler = OpenPeople(table);
        MakeNtx(*handler, dir.File("LAST.NTX"), "LAST");
    }
    std::unique_ptr<DVO_dBHandler> opens[2];
    for (auto& open : opens) {
        open = OpenPeople(table, true);
        open->SetLockProtocol(TdvLokProtocol::ClipLock);  // seeks take the index lock, so pages may be kept
        ASSERT_EQ(open->OpenIndexFile("LAST.NTX"), 0);
    }
    std::mt19937 rng(77);
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i) {
        std::string name;
        for (int c = 0; c < 8; ++c) name += static_cast<char>('A' + rng() % 26);
        names.push_back(name);
        DVO_dBHandler& writer = *opens[i % 2];
        DVO_dBHandler& reader = *opens[(i + 1) % 2];
        AppendPerson(writer, {name, "F", "C", i});
        ASSERT_EQ(reader.FindTagKey("LAST", name), i + 1) << name;
        const size_t earlier = rng() % names.size();
        ASSERT_EQ(reader.FindTagKey("LAST", names[earlier]), static_cast<int32_t>(earlier) + 1) << names[earlier];
    }
}
