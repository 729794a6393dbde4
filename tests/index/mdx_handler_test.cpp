// MDX files kept by the table handler: the registry opens and builds them with several tags; opening X.MDX for
// X.DBF sets the table's production-index flag; four processes append under each lock protocol and the file
// stays sound for our checker and the engine; a password change re-ciphers the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/cursor/db_handler.h"
#include "engine/cursor/index_formats.h"
#include "engine/index/index_file.h"
#include "engine/index/mdx_file.h"
#include "engine/storage/errors.h"
#include "../cursor/handler_fixture.h"
#include "mdx_verify.h"
#include "process.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
// Adds tags to an MDX file through the format registry, creating the file when it is missing.
void AddTags(DVO_dBHandler& table, const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags) {
    // Find returns an opener for the extension; when it reports the file not opened, the creator
    // for the same extension makes a new file at the path, so a second call reaches the tags added
    // by the first.
    std::unique_ptr<DVobjIndexFile> file = TdvIndexFormats::Find(".MDX")(table.IndexOwner(), false, table.IsShared(), path);
    if (!file->Opened()) file = TdvIndexFormats::FindCreator(".MDX")(table.IndexOwner(), table.IsShared(), path);
    // An ASSERT inside this void helper ends only the helper, so a refused tag fails the test with
    // its name while the calling test goes on.
    for (const auto& [name, key] : tags) ASSERT_NE(file->CreateTag(name, key, false, true, ""), nullptr) << name;
}

// Selects the tag and walks it from the first record until Eof, collecting Last for each record,
// so the result shows the order that tag gives.
std::vector<std::string> Order(DVO_dBHandler& handler, const std::string& tag) {
    handler.SelectOrder(tag, false);
    std::vector<std::string> out;
    for (handler.GetRecord(recreq::kFirst); !handler.Eof(); handler.GetRecord(recreq::kNext)) out.push_back(Last(handler));
    return out;
}
}  // namespace

// Rows are given with LAST first; their second values sort X, Y, Z in rows C, B, A, so the FIRST
// tag must list those rows' LAST values in that order.
TEST(MdxHandlerTest, RegistryOpensAndBuildsMultiTagFiles) {
    // The lookup is given a lower-case extension here and an upper-case one below, and both must
    // be found.
    EXPECT_NE(TdvIndexFormats::Find(".mdx"), nullptr);
    EXPECT_TRUE(TdvIndexFormats::Capabilities(".MDX").multipleTags);
    EXPECT_TRUE(TdvIndexFormats::Capabilities(".MDX").descending);
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    MakePeopleTable(table, {{"B", "Y", "C", 1}, {"A", "Z", "C", 2}, {"C", "X", "C", 3}});
    {
        auto handler = OpenPeople(table);
        AddTags(*handler, dir.File("NAMES.MDX"), {{"LAST", "LAST"}});
        // The second call finds NAMES.MDX already on disk and adds to it, so the reopened file
        // must hold both tags.
        AddTags(*handler, dir.File("NAMES.MDX"), {{"FIRST", "FIRST"}});
    }
    auto handler = OpenPeople(table);
    // Zero is success, as for every OpenIndexFile check in these tests.
    ASSERT_EQ(handler->OpenIndexFile("NAMES.MDX"), 0);
    EXPECT_EQ(Order(*handler, "LAST"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Order(*handler, "FIRST"), (std::vector<std::string>{"C", "B", "A"}));  // X, Y, Z
}

TEST(MdxHandlerTest, OpeningTheProductionIndexSetsTheTablesFlag) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    MakePeopleTable(table, {{"B", "Y", "C", 1}});
    {
        auto handler = OpenPeople(table);
        AddTags(*handler, dir.File("OTHER.MDX"), {{"LAST", "LAST"}});
    }
    // Bit 0 of byte 28 of the table's header is the flag read here; an MDX named after something
    // other than the table must leave it clear.
    EXPECT_EQ(ReadFileBytes(table)[28] & 1, 0);  // another name: no production index
    {
        auto handler = OpenPeople(table);
        AddTags(*handler, dir.File("PEOPLE.MDX"), {{"LAST", "LAST"}});
    }
    // Once X.MDX is built for X.DBF the same bit must be set, and the MDX header must name the
    // table without its extension.
    EXPECT_EQ(ReadFileBytes(table)[28] & 1, 1);
    const MdxCheck check = CheckMdx(dir.File("PEOPLE.MDX"));
    ASSERT_EQ(check.problem, "");
    EXPECT_EQ(check.tableName, "PEOPLE");
}

TEST(MdxHandlerTest, FourProcessesAppendUnderEveryLockProtocol) {
    // Each protocol gets a fresh directory and a fresh empty table with both tags, so one
    // protocol's run leaves nothing for the next.
    for (TdvLokProtocol protocol : {TdvLokProtocol::Default, TdvLokProtocol::DB4Lock, TdvLokProtocol::ClipLock,
                                    TdvLokProtocol::FoxLock}) {
        SCOPED_TRACE(static_cast<int>(protocol));
        TempDir dir;
        const std::string table = dir.File("SHARED.DBF");
        const std::string mdx = dir.File("SHARED.MDX");
        MakePeopleTable(table, {});
        {
            auto handler = OpenPeople(table);
            AddTags(*handler, mdx, {{"LAST", "LAST"}, {"CODE", "CODE"}});
        }
        constexpr int kWriters = 4, kAppends = 50;
        std::vector<std::unique_ptr<ChildProcess>> writers;
        for (int w = 0; w < kWriters; ++w) {
            // The lambda runs in a child process; table, protocol and the counts are captured by
            // reference, w by value so each writer keeps its own number. Its return value is the
            // child's result: 2 when the index will not open, 0 after every append.
            writers.push_back(std::make_unique<ChildProcess>([&, w](ChildProcess&) {
                SetLockWait(20000, 2);
                auto handler = OpenPeople(table, true);
                handler->SetLockProtocol(protocol);
                if (handler->OpenIndexFile("SHARED.MDX") != 0) return 2;
                for (int i = 0; i < kAppends; ++i)
                    AppendPerson(*handler, {"A" + std::to_string(w) + "-" + std::to_string(100 + i), "X", "Y", w * 1000 + i});
                return 0;
            }));
        }
        // Every writer must end with 0 before the file is read, so the checks below see all
        // appends.
        for (auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);
        const MdxCheck check = CheckMdx(mdx);
        ASSERT_EQ(check.problem, "");
        ASSERT_EQ(check.tags.size(), 2u);
        // Four writers times 50 appends is 200 entries in each tag, so no append may be lost or
        // doubled.
        EXPECT_EQ(check.tags[0].entries.size(), static_cast<size_t>(kWriters * kAppends));
        EXPECT_EQ(check.tags[1].entries.size(), static_cast<size_t>(kWriters * kAppends));
        auto handler = OpenPeople(table, true);
        handler->SetLockProtocol(protocol);
        ASSERT_EQ(handler->OpenIndexFile("SHARED.MDX"), 0);
        std::vector<std::string> lasts = Order(*handler, "LAST");
        EXPECT_EQ(lasts.size(), static_cast<size_t>(kWriters * kAppends));
        EXPECT_TRUE(std::is_sorted(lasts.begin(), lasts.end()));
        DVobjIndexTag* tag = handler->IndexFile(1)->TagByName("LAST");
        for (int32_t r = 1; r <= handler->RecordCount(); ++r) {
            handler->GetRecord(r);
            // Setting Target to the record asks the seek for this record's own entry; SeekNoMove
            // must return that record number.
            DVobjIndexKeyData key(32);
            key.SetText(Last(*handler));
            key.Target = r;
            EXPECT_EQ(tag->SeekNoMove(key), r) << "record " << r;
        }
    }
}

TEST(MdxHandlerTest, PasswordChangeReciphersTheFile) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    std::vector<PersonRow> rows;
    // Last names run from P1000 for i = 0 down to P601 for i = 399.
    for (int i = 0; i < 400; ++i) rows.push_back({"P" + std::to_string(1000 - i), "F", "C", i});
    MakePeopleTable(table, rows);
    {
        auto handler = OpenPeople(table);
        AddTags(*handler, dir.File("PEOPLE.MDX"), {{"LAST", "LAST"}, {"CODE", "CODE"}});
    }
    const std::vector<uint8_t> plain = ReadFileBytes(dir.File("PEOPLE.MDX"));
    {
        auto handler = OpenPeople(table);
        ASSERT_EQ(handler->OpenIndexFile("PEOPLE.MDX"), 0);
        // Changing the password with the index file open must re-cipher the MDX as well, which the
        // checker below detects.
        handler->ChangePassword("secret");
    }
    EXPECT_NE(CheckMdx(dir.File("PEOPLE.MDX")).problem, "");  // enciphered: no MDX to a plain reader
    {
        // Reopening with the new password must read the whole tag in order again.
        auto handler = OpenPeople(table, false, "secret");
        ASSERT_EQ(handler->OpenIndexFile("PEOPLE.MDX"), 0);
        const std::vector<std::string> lasts = Order(*handler, "LAST");
        EXPECT_EQ(lasts.size(), 400u);
        EXPECT_TRUE(std::is_sorted(lasts.begin(), lasts.end()));
        // P0000 sorts before every existing name, since its second character 0 is below the 1 of
        // P1000 and the 6 to 9 of P601 to P999, so it must come first once the tag is updated.
        AppendPerson(*handler, {"P0000", "F", "C", 1});
        EXPECT_EQ(Order(*handler, "LAST").front(), "P0000");
        // An empty password turns the cipher off; the checker must then read the file plainly,
        // with the 400 rows plus the appended one.
        handler->ChangePassword("");
    }
    const MdxCheck check = CheckMdx(dir.File("PEOPLE.MDX"));
    ASSERT_EQ(check.problem, "");
    EXPECT_EQ(check.tags[0].entries.size(), 401u);
}
