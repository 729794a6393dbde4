// The tool's lock conventions: --lock (or ORDANE_LOCK) makes it lock the bytes another program of that
// convention locks, so a record that program holds is left alone, and processes of one convention edit a shared
// table at once without losing a change.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/dbf_fields.h"
#include "ordane_run.h"
#include "process.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

using Json = nlohmann::json;
using ordane_test::Lines;
using ordane_test::Ordane;
using ordane_test::Quote;
using ordane_test::Result;

std::string MakeTable(const TempDir& dir, const std::string& name, int records) {
    const std::string table = dir.File(name);
    EXPECT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'WHO C(8); N N(6)'").status, 0);
    std::string csv = "WHO,N\n";
    for (int i = 1; i <= records; ++i) csv += "NONE," + std::to_string(i) + "\n";
    std::ofstream(dir.File(name + ".csv")) << csv;
    EXPECT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File(name + ".csv"))).status, 0);
    return table;
}

struct Convention {
    const char* name;
    TdvLokProtocol protocol;
};
const Convention kConventions[] = {{"default", TdvLokProtocol::Default},
                                   {"db4", TdvLokProtocol::DB4Lock},
                                   {"clip", TdvLokProtocol::ClipLock},
                                   {"fox", TdvLokProtocol::FoxLock}};

// Another program holds record 3 locked under its convention: the tool under the same convention (by option or
// by variable) leaves that record alone; under a convention whose record locks lie elsewhere it would not see
// the lock, which is what the option is for.
TEST(OrdaneLock, TheToolSeesARecordLockOfItsOwnConventionOnly) {
    struct Row {
        TdvLokProtocol holder;
        std::string how;  // the tool's option, or the variable before the command
        bool seen;
    };
    const Row rows[] = {
        {TdvLokProtocol::Default, "", true},
        {TdvLokProtocol::DB4Lock, "--lock db4", true},
        {TdvLokProtocol::FoxLock, "--lock fox", true},
        {TdvLokProtocol::ClipLock, "ORDANE_LOCK=clip", true},
        {TdvLokProtocol::ClipLock, "--lock db4", false},
        {TdvLokProtocol::DB4Lock, "", false},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const std::string table = MakeTable(dir, "L.DBF", 4);
        ChildProcess holder([&](ChildProcess& self) {
            DVO_dBaseFld t(table, "", true, true);
            t.SetLockProtocol(row.holder);
            t.GetRecord(3);
            if (!t.LockRecord()) return 1;
            self.Tell();
            self.Await();
            t.Unlock();
            return 0;
        });
        holder.Await();
        const bool variable = row.how.starts_with("ORDANE_LOCK");
        Result r = Ordane("replace " + Quote(table) + " --set 'WHO=\"X\"' " + (variable ? "" : row.how), nullptr,
                          variable ? row.how + " " : "");
        holder.Tell();
        EXPECT_EQ(holder.Wait(), 0);
        const Json expected = row.seen ? Json::parse(R"({"replaced":3,"locked":[3]})") : Json::parse(R"({"replaced":4})");
        EXPECT_EQ(Json::parse(r.out), expected) << row.how << " " << r.err;
    }
}

// Two processes of one convention replace different records of a shared table at once, for each convention:
// both finish and every record holds its own process's value.
TEST(OrdaneLock, ProcessesOfOneConventionEditATableTogether) {
    for (const Convention& c : kConventions) {
        TempDir dir;
        const std::string table = MakeTable(dir, "TWO.DBF", 400);
        const char* filters[] = {"MOD(N, 2) = 0", "MOD(N, 2) = 1"};
        const char* names[] = {"EVEN", "ODD"};
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (int p = 0; p < 2; ++p) {
            children.push_back(std::make_unique<ChildProcess>([&, p](ChildProcess&) {
                Result r = Ordane("replace " + Quote(table) + " --lock " + c.name + " --set 'WHO=\"" + names[p] +
                                  "\"' --filter '" + filters[p] + "'");
                return r.status == 0 && r.out == "{\"replaced\":200}\n" ? 0 : 1;
            }));
        }
        for (auto& child : children) EXPECT_EQ(child->Wait(), 0) << c.name;
        Result dumped = Ordane("dump " + Quote(table) + " --lock " + c.name);
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        for (const Json& r : Lines(dumped.out))
            EXPECT_EQ(r["fields"]["WHO"], r["fields"]["N"].get<int>() % 2 ? "ODD" : "EVEN") << c.name << r["recno"];
    }
}

TEST(OrdaneLock, AnUnknownConventionIsAUsageError) {
    TempDir dir;
    const std::string table = MakeTable(dir, "U.DBF", 1);
    EXPECT_EQ(Ordane("dump " + Quote(table) + " --lock nfs").status, 2);
    Result r = Ordane("dump " + Quote(table), nullptr, "ORDANE_LOCK=nfs ");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ORDANE_LOCK"), std::string::npos) << r.err;
}

}  // namespace
