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

// A damaged tag directory is reported, never read as tags of made-up names: its key length is the names' width,
// and each name it holds must be one.
TEST(OrdaneIndexSafety, VerifyRefusesADamagedTagDirectory) {
    TempDir dir;
    const std::string table = NumberTable(dir, "N(15)", {"1", "2"}), cdx = dir.File("T.CDX");
    ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(cdx) + " --tag NUMBER --key N").status, 0);
    const std::vector<uint8_t> sound = ReadFileBytes(cdx);
    struct Case {
        size_t at;
        uint8_t byte;
        const char* says;
    };
    const Case cases[] = {
        {12, 5, "key length 5"},     // the directory's key length, little-endian at 12
        {12, 9, "key length 9"},
        {12, 11, "key length 11"},
        {12, 240, "key length 240"},
        {1536 - 6, 0x01, "names no tag"},  // the first byte of the name, packed at the end of the root leaf
        {1536 - 3, 0x00, "names no tag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<uint8_t> damaged = sound;
        damaged.at(c.at) = c.byte;
        WriteFileBytes(cdx, damaged);
        std::string err;
        const Result verified = Ordane("verify " + Quote(table) + " --index " + Quote(cdx), &err);
        EXPECT_EQ(verified.status, 1) << verified.out;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    WriteFileBytes(cdx, sound);
    EXPECT_EQ(Ordane("verify " + Quote(table) + " --index " + Quote(cdx)).status, 0);
}

}  // namespace
