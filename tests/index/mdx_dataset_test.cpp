// The MDX file dBase wrote, named in a data set's IndexFiles: each of its two tags orders the records as stored,
// and switching IndexName between them re-orders the walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../cursor/data_set_fixture.h"
#include "temp_dir.h"

TEST(MdxDataSetTest, EachTagOfDBasesFileOrdersTheWalk) {
    if (!FixturesAvailable()) GTEST_SKIP() << "fixtures folder not found: " << FixturesDir();
    TempDir dir;
    dir.CopyFixture("real/jdbfdriver/TEST.DBF");
    dir.CopyFixture("real/jdbfdriver/TEST.MDX");
    auto ds = DataSetOn(dir.Path(), "TEST");
    ds->IndexFiles().Add("TEST.MDX");
    ds->SetIndexName("TEST2");
    ds->Open();
    EXPECT_EQ(Column(*ds, "TEST1"), (std::vector<std::string>{"test1", "0test3", "test2"}));
    ds->SetIndexName("TEST1");
    EXPECT_EQ(Column(*ds, "TEST1"), (std::vector<std::string>{"0test3", "test1", "test2"}));
    ds->SetIndexName("");
    EXPECT_EQ(Column(*ds, "TEST1"), (std::vector<std::string>{"test1", "test2", "0test3"}));
}
