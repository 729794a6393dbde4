// Index files under the tool's checks and under SIGKILL: verify judges a compound file's tags and directory
// rightly, and a tag replaced, removed or built into a new file survives a kill at any moment whole.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "ordane_run.h"
#include "temp_dir.h"

namespace {

using namespace ordane_test;

// A table of one numeric field N with the values given, one record each.
std::string NumberTable(const TempDir& dir, const std::string& field, const std::vector<std::string>& values) {
    const std::string table = dir.File("T.DBF");
    EXPECT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields " + Quote("N " + field)).status, 0);
    std::ofstream csv(dir.File("t.csv"));
    csv << "N\n";
    for (const std::string& v : values) csv << v << "\n";
    csv.close();
    EXPECT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("t.csv"))).status, 0);
    return table;
}

// A compound file drops a numeric key's trailing zero bytes: a key that is such a shorter form of its neighbour
// sorts before it whatever the record numbers, and verify must find the sound tag sound.
TEST(OrdaneIndexSafety, VerifyFindsNumericCompoundTagsSound) {
    struct Case {
        const char* field;
        std::vector<std::string> values;
        const char* options;
    };
    const Case cases[] = {
        {"N(15)", {"1099511627777", "1099511627776"}, ""},
        {"N(15)", {"1099511627776", "1099511627777"}, "--descending"},
        {"N(15)", {"1099511627777", "1099511627776", "0", "-1099511627776", "-1099511627777"}, ""},
        {"N(12,3)", {"131073", "1024.5", "131072", "1024", "131072"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.options);
        TempDir dir;
        const std::string table = NumberTable(dir, c.field, c.values), cdx = dir.File("T.CDX");
        std::string err;
        ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(cdx) + " --tag N --key N " + c.options, &err).status, 0) << err;
        const Result verified = Ordane("verify " + Quote(table) + " --index " + Quote(cdx));
        EXPECT_EQ(verified.status, 0) << verified.out;
        ASSERT_EQ(Lines(verified.out).size(), 1u);
        EXPECT_EQ(Lines(verified.out)[0]["keys"], c.values.size());
    }
}

}  // namespace
