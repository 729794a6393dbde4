// The ordane tool over files of several tags (MDX): index adds a tag to an existing file or creates the file,
// keys and dump take --tag, verify checks every tag, reindex rebuilds them all, and dBase's own file checks out.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "ordane_run.h"
#include "temp_dir.h"

namespace {

using namespace ordane_test;

TEST(OrdaneMdx, IndexAddsTagsToOneFileAndVerifyChecksEveryTag) {
    TempDir dir;
    const std::string table = dir.File("t.dbf"), mdx = dir.File("t.mdx");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'NAME C(10); N N(5); D D'").status, 0);
    std::ofstream(dir.File("a.csv")) << "NAME,N,D\npear,3,2020-01-03\napple,1,2020-01-01\nfig,2,\n";
    ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("a.csv"))).status, 0);
    std::string err;
    EXPECT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(mdx) + " --key NAME", &err).status, 2);
    EXPECT_NE(err.find("--tag is required"), std::string::npos) << err;
    ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(mdx) + " --tag NAME --key 'UPPER(NAME)'", &err).status, 0) << err;
    ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(mdx) + " --tag NDESC --key N --descending", &err).status, 0) << err;
    ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(mdx) + " --tag BIG --key D --for 'N > 1'", &err).status, 0) << err;
    // Opening t.mdx for t.dbf made it the table's production index.
    EXPECT_EQ(ReadFileBytes(table)[28] & 1, 1);

    auto names = [&](const std::string& tag) {
        std::string joined;
        for (const Json& r : Lines(Ordane("dump " + Quote(table) + " --index " + Quote(mdx) + " --tag " + tag).out))
            joined += r["fields"]["NAME"].get<std::string>() + " ";
        return joined;
    };
    EXPECT_EQ(names("name"), "apple fig pear ");
    EXPECT_EQ(names("NDESC"), "pear fig apple ");
    EXPECT_EQ(names("BIG"), "pear fig ");  // the blank date sorts last
    std::vector<Json> keys = Lines(Ordane("keys " + Quote(mdx) + " --table " + Quote(table) + " --tag NDESC").out);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], Json::parse(R"({"recno":1,"key":3.0})"));
    EXPECT_EQ(Lines(Ordane("seek " + Quote(table) + " --index " + Quote(mdx) + " --tag NAME FI").out)[0]["recno"], 3);

    // New records reach every tag; verify reports each tag, and a record added behind the file's back.
    std::ofstream(dir.File("b.csv")) << "NAME,N,D\nbanana,4,2021-05-05\n";
    ASSERT_EQ(Ordane("import " + Quote(table) + " --index " + Quote(mdx) + " --from " + Quote(dir.File("b.csv"))).status, 0);
    Result verified = Ordane("verify " + Quote(table) + " --index " + Quote(mdx));
    EXPECT_EQ(verified.status, 0) << verified.out;
    std::vector<Json> tags = Lines(verified.out);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0]["tag"], "BIG");
    EXPECT_EQ(tags[0]["keys"], 3);
    EXPECT_EQ(tags[2]["tag"], "NDESC");
    // The table's production index is kept in step unless the import is told to leave it.
    ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("b.csv"))).status, 0);
    EXPECT_EQ(Ordane("verify " + Quote(table) + " --index " + Quote(mdx)).status, 0);
    ASSERT_EQ(Ordane("import " + Quote(table) + " --no-structural --from " + Quote(dir.File("b.csv"))).status, 0);
    Result stale = Ordane("verify " + Quote(table) + " --index " + Quote(mdx));
    EXPECT_EQ(stale.status, 3);
    EXPECT_EQ(Ordane("reindex " + Quote(table) + " --index " + Quote(mdx)).status, 0);
    verified = Ordane("verify " + Quote(table) + " --index " + Quote(mdx));
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_EQ(Lines(verified.out)[1]["keys"], 6);
}

TEST(OrdaneMdx, DBasesOwnFileChecksOutAndTakesATag) {
    if (!FixturesAvailable()) GTEST_SKIP() << "fixtures folder not found: " << FixturesDir();
    TempDir dir;
    const std::string table = dir.CopyFixture("real/jdbfdriver/TEST.DBF");
    const std::string mdx = dir.CopyFixture("real/jdbfdriver/TEST.MDX");
    Result r = Ordane("verify " + Quote(table) + " --index " + Quote(mdx));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Lines(r.out).size(), 2u);
    std::vector<Json> keys = Lines(Ordane("keys " + Quote(mdx) + " --table " + Quote(table) + " --tag TEST2").out);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1], Json::parse(R"({"recno":3,"key":15.0})"));
    std::string err;
    // Appends and changes through the handler keep both of dBase's tags sound.
    std::ofstream(dir.File("r.csv")) << "TEST1,TEST2\nzeta,5\nalpha,99\nmid,15\n";
    ASSERT_EQ(Ordane("import " + Quote(table) + " --index " + Quote(mdx) + " --from " + Quote(dir.File("r.csv")), &err).status, 0) << err;
    ASSERT_EQ(Ordane("replace " + Quote(table) + " --index " + Quote(mdx) + " --set 'TEST2=TEST2*2' --filter 'TEST2 < 16'", &err).status, 0) << err;
    r = Ordane("verify " + Quote(table) + " --index " + Quote(mdx));
    EXPECT_EQ(r.status, 0) << r.out;
    keys = Lines(Ordane("keys " + Quote(mdx) + " --table " + Quote(table) + " --tag TEST2").out);
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0], Json::parse(R"({"recno":4,"key":10.0})"));
    EXPECT_EQ(keys[5], Json::parse(R"({"recno":5,"key":99.0})"));
    ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(mdx) + " --tag UP --key 'UPPER(TEST1)' --unique", &err).status, 0) << err;
    r = Ordane("verify " + Quote(table) + " --index " + Quote(mdx));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Lines(r.out).size(), 3u);
}

}  // namespace
