// CDX files written by other programs, read through the table handler with the real expression engine: every
// tag of every file opens, walks in its stored order both ways, finds each record at its own key, and holds one
// entry per qualifying record, except where the file itself is known to be wrong (those are reported, never
// followed into a crash).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/db_handler.h"
#include "engine/index/cdx_file.h"
#include "engine/index/index_file.h"
#include "../cursor/handler_fixture.h"
#include "cdx_check.h"
#include "tag_walk.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
struct Fixture {
    const char* folder;
    const char* table;
    const char* index;
    const char* memo;
    int tags;
    const char* faultyTags;  // tags out of step with their table in the file itself, as ",A,B,"
};

// The primary-key tags of two Northwind tables are stored empty, and two tags of Customers were not kept in step
// when the table was edited; the corrupt file's second tag holds two entries more than its table has records.
// The 10,000-record file orders its names ignoring case and compares them padded with blanks: its tags learn that
// order.
const Fixture kFixtures[] = {
    {"xsharp/vfp-northwind", "categories.dbf", "Categories.CDX", "categories.fpt", 2, ",CATEGORYID,"},
    {"xsharp/vfp-northwind", "customers.dbf", "Customers.CDX", "", 5, ",CUSTOMERID,POSTALCODE,REGION,"},
    {"xsharp/vfp-northwind", "customercustomerdemo.dbf", "customercustomerdemo.cdx", "", 2, ""},
    {"xsharp/vfp-northwind", "customerdemographics.dbf", "customerdemographics.cdx", "customerdemographics.fpt", 1,
     ""},
    {"xsharp/vfp-northwind", "employees.dbf", "employees.cdx", "employees.fpt", 4, ""},
    {"xsharp/vfp-northwind", "employeeterritories.dbf", "employeeterritories.cdx", "", 2, ""},
    {"xsharp/vfp-northwind", "orderdetails.dbf", "orderdetails.cdx", "", 3, ""},
    {"xsharp/vfp-northwind", "orders.dbf", "orders.cdx", "", 6, ""},
    {"xsharp/vfp-northwind", "products.dbf", "products.cdx", "", 4, ""},
    {"xsharp/vfp-northwind", "region.dbf", "region.cdx", "", 1, ""},
    {"xsharp/vfp-northwind", "shippers.dbf", "shippers.cdx", "", 1, ""},
    {"xsharp/vfp-northwind", "suppliers.dbf", "suppliers.cdx", "suppliers.fpt", 3, ""},
    {"xsharp/vfp-northwind", "territories.dbf", "territories.cdx", "", 2, ""},
    {"xsharp/test10k", "TEST10K.DBF", "TEST10K.CDX", "", 7, ""},
    {"infused-dbf/foxprodb", "calls.dbf", "calls.CDX", "calls.FPT", 2, ""},
    {"infused-dbf/foxprodb", "contacts.dbf", "contacts.CDX", "contacts.FPT", 2, ""},
    {"infused-dbf/foxprodb", "setup.dbf", "setup.CDX", "", 1, ""},
    {"infused-dbf/foxprodb", "types.dbf", "types.CDX", "", 1, ""},
    {"infused-dbf/foxprodb", "FOXPRO-DB-TEST.DBC", "FOXPRO-DB-TEST.DCX", "FOXPRO-DB-TEST.DCT", 2, ""},
    {"xsharp/cdx-corrupt", "Corrupt3.DBF", "Corrupt3.CDX", "", 2, ",UID,"},
};

}  // namespace

TEST(CdxFixturesTest, EveryTagWalksBothWaysSeeksEveryKeyAndChecksOut) {
    if (!FixturesAvailable()) GTEST_SKIP() << "no fixtures";
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.index);
        TempDir dir;
        const std::string folder = std::string("real/") + f.folder + "/";
        const std::string table = dir.CopyFixture(folder + f.table);
        const std::string index = dir.CopyFixture(folder + f.index);
        if (*f.memo) dir.CopyFixture(folder + f.memo);
        auto handler = OpenPeople(table);
        {
            DVobjCDXFile file(handler->IndexOwner(), false, false, true, false, index);
            ASSERT_FALSE(file.Failed()) << file.FailureText();
        }
        ASSERT_EQ(handler->OpenIndexFile(index), 0);
        int tags = 0;
        for (int32_t n = 1; DVobjIndexTag* tag = handler->TagByNumber(n); ++n) {
            ++tags;
            SCOPED_TRACE(tag->Name());
            const std::vector<int32_t> forward = WalkTag(tag, false);
            std::vector<int32_t> backward = WalkTag(tag, true);
            std::reverse(backward.begin(), backward.end());
            EXPECT_EQ(forward, backward);
            const CdxTagReport report = CheckTagAgainstTable(*handler, *tag);
            if (std::string(f.faultyTags).find("," + tag->Name() + ",") != std::string::npos) {
                EXPECT_FALSE(report.problems.empty());
                continue;
            }
            EXPECT_EQ(report.problems, std::vector<std::string>{});
            EXPECT_EQ(static_cast<int64_t>(forward.size()), report.qualifying);
        }
        EXPECT_EQ(tags, f.tags);
    }
}

TEST(CdxFixturesTest, RereadFromDiskEveryPageIsSound) {
    if (!FixturesAvailable()) GTEST_SKIP() << "no fixtures";
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.index);
        const CdxFileCheck check = CheckCdxFile(FixturePath(std::string("real/") + f.folder + "/" + f.index), false);
        EXPECT_EQ(check.problem, "");
        EXPECT_EQ(static_cast<int>(check.tags.size()), f.tags);
    }
}
