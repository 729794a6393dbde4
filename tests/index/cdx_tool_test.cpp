// The ordane tool over CDX files, run as a process: a tag built and verified over every tag, the real files of
// other programs verified (the damaged one reported, not crashed on), and a table marked as having a structural
// CDX keeping it in step on import unless --no-structural.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../ordane/ordane_run.h"
#include "temp_dir.h"

namespace {
using ordane_test::Json;
using ordane_test::Lines;
using ordane_test::Ordane;
using ordane_test::Quote;
using ordane_test::Result;

std::string MakeTable(const TempDir& dir, const std::string& name, const std::string& csv) {
    const std::string table = dir.File(name);
    EXPECT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields " + Quote("LAST C(10); CODE N(6)")).status, 0);
    std::ofstream(dir.File(name + ".csv")) << csv;
    Result r = Ordane("import " + Quote(table) + " --from " + Quote(dir.File(name + ".csv")));
    EXPECT_EQ(r.status, 0) << r.err;
    return table;
}

void Import(const TempDir& dir, const std::string& table, const std::string& csv, const std::string& extra = "") {
    std::ofstream(dir.File("more.csv")) << csv;
    Result r = Ordane("import " + Quote(table) + " --from " + Quote(dir.File("more.csv")) + extra);
    EXPECT_EQ(r.status, 0) << r.err;
}
}  // namespace

TEST(CdxToolTest, StructuralIndexIsKeptInStepUnlessAskedNot) {
    TempDir dir;
    const std::string table = MakeTable(dir, "PEOPLE.DBF", "LAST,CODE\nSMITH,3\nJONES,-7\nBROWN,12\n");
    const std::string cdx = dir.File("PEOPLE.CDX");
    Result built = Ordane("index " + Quote(table) + " --create " + Quote(cdx) + " --tag CODE --key CODE --descending");
    ASSERT_EQ(built.status, 0) << built.err;
    Result verified = Ordane("verify " + Quote(table) + " --index " + Quote(cdx));
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;

    // Building the table's own-name CDX marks the table as having a structural index, as the programs that
    // write such files do.
    {
        std::ifstream in(table, std::ios::binary);
        std::vector<char> bytes(29);
        in.read(bytes.data(), 29);
        EXPECT_EQ(bytes.at(28), 1);  // the production-index flag
    }

    Import(dir, table, "LAST,CODE\nBAKER,-20\nCLARK,0\n");
    verified = Ordane("verify " + Quote(table) + " --index " + Quote(cdx));
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    const std::vector<Json> lines = Lines(verified.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["keys"], 5);

    Import(dir, table, "LAST,CODE\nDAVIS,1\n", " --no-structural");
    EXPECT_EQ(Ordane("verify " + Quote(table) + " --index " + Quote(cdx)).status, 3);
}

TEST(CdxToolTest, RealFilesVerifyAndTheDamagedOneIsReported) {
    if (!FixturesAvailable()) GTEST_SKIP() << "no fixtures";
    TempDir dir;
    const std::string table = dir.CopyFixture("real/xsharp/vfp-northwind/orders.dbf");
    const std::string cdx = dir.CopyFixture("real/xsharp/vfp-northwind/orders.cdx");
    Result r = Ordane("verify " + Quote(table) + " --index " + Quote(cdx));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Lines(r.out).size(), 6u);

    // Tags stored in another writer's case-blind order, with keys compared padded with blanks ("Jean-Piere"
    // before "Jean"), verify in that order.
    const std::string names = dir.CopyFixture("real/xsharp/test10k/TEST10K.DBF");
    const std::string namesCdx = dir.CopyFixture("real/xsharp/test10k/TEST10K.CDX");
    r = Ordane("verify " + Quote(names) + " --index " + Quote(namesCdx));
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Json& tag : Lines(r.out)) EXPECT_EQ(tag["ok"], true) << tag.dump();

    const std::string bad = dir.CopyFixture("real/xsharp/cdx-corrupt/Corrupt3.DBF");
    const std::string badCdx = dir.CopyFixture("real/xsharp/cdx-corrupt/Corrupt3.CDX");
    r = Ordane("verify " + Quote(bad) + " --index " + Quote(badCdx));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
}

TEST(CdxToolTest, DateTimeKeysOrderByDayAndTimeOfDay) {
    TempDir dir;
    const std::string table = dir.File("T.DBF"), cdx = dir.File("T.CDX");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x30 --fields " + Quote("ID N(3); AT T; D D")).status, 0);
    Import(dir, table,
           "ID,AT,D\n1,2020-01-02 10:00:00,2020-01-02\n2,2020-01-02 09:59:59,2020-01-01\n3,,\n"
           "4,2019-12-31 23:00:00,2020-01-03\n5,2020-01-02,2020-01-02\n");
    Result r = Ordane("index " + Quote(table) + " --create " + Quote(cdx) + " --tag AT --key AT");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Ordane("dump " + Quote(table) + " --index " + Quote(cdx) + " --tag AT --format csv");
    EXPECT_EQ(r.out, "ID,AT,D\r\n3,,\r\n4,2019-12-31T23:00:00.000,2020-01-03\r\n"
                     "5,2020-01-02T00:00:00.000,2020-01-02\r\n"
                     "2,2020-01-02T09:59:59.000,2020-01-01\r\n1,2020-01-02T10:00:00.000,2020-01-02\r\n");
    Import(dir, table, "ID,AT,D\n6,2020-01-02 09:59:58,\n");
    r = Ordane("verify " + Quote(table) + " --index " + Quote(cdx));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A date-time compares with a date as the day it falls on plus its time (no date is 0).
    r = Ordane("dump " + Quote(table) + " --format csv --filter " + Quote("AT > D"));
    EXPECT_EQ(r.out, "ID,AT,D\r\n1,2020-01-02T10:00:00.000,2020-01-02\r\n2,2020-01-02T09:59:59.000,2020-01-01\r\n"
                     "6,2020-01-02T09:59:58.000,\r\n");
}
