// The ordane tool over damaged files: every damage is reported (verify exits 3, other commands 1) and never
// passed as a sound answer; what the tool prints from a file stays readable UTF-8 on one line.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "ordane_run.h"
#include "temp_dir.h"

namespace {

using namespace ordane_test;

// Header offsets of a table: record count, header length, record length; first descriptor.
constexpr size_t kCount = 4, kRecordLength = 10, kDescriptors = 32, kDescriptorSize = 32;

// A table of three 16-byte records (NAME C(10), N N(5)) and its NDX on NAME, in dir.
struct Names {
    std::string table, ndx;
};
Names MakeNames(const TempDir& dir) {
    Names n{dir.File("names.dbf"), dir.File("name.ndx")};
    EXPECT_EQ(Ordane("create " + Quote(n.table) + " --version 0x03 --fields 'NAME C(10); N N(5)'").status, 0);
    std::ofstream(dir.File("names.csv")) << "NAME,N\npear,3\napple,1\nfig,1\n";
    EXPECT_EQ(Ordane("import " + Quote(n.table) + " --from " + Quote(dir.File("names.csv"))).status, 0);
    EXPECT_EQ(Ordane("index " + Quote(n.table) + " --create " + Quote(n.ndx) + " --key NAME").status, 0);
    return n;
}

bool HasControlCharacter(const std::string& text) {
    for (char c : text)
        if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)) return true;
    return false;
}

// Each damage to a table's header or size is reported by verify (exit 3), with or without an index, while
// info shows the count the engine uses beside the header's.
TEST(OrdaneHostile, VerifyReportsTablesWhoseHeaderDoesNotFitTheFile) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* problem;    // a part of the one problem expected; nullptr: the table is sound
        int64_t records;        // record_count as info shows it
        int64_t headerRecords;  // header_record_count
    };
    const std::vector<Case> cases = {
        {"sound with its end mark", [](auto&) {}, nullptr, 3, 3},
        {"sound without an end mark", [](auto& b) { b.pop_back(); }, nullptr, 3, 3},
        {"stale header count below the file (other programs leave these)", [](auto& b) { b[kCount] = 2; }, nullptr,
         3, 2},
        {"cut short by a whole record", [](auto& b) { b.resize(b.size() - 17); },
         "the header counts 3 records, the file holds 2", 2, 3},
        {"header appended, record half-written",
         [](auto& b) {
             b.pop_back();
             b[kCount] = 4;
             b.insert(b.end(), 7, ' ');
         },
         "partial record: 7 of 16 bytes after record 3", 3, 4},
        {"record length far above its fields", [](auto& b) { b[kRecordLength] = 0; b[kRecordLength + 1] = 1; },
         "record length 256 is far above the 16 bytes", 0, 3},
        {"field of length 0", [](auto& b) { b[kDescriptors + kDescriptorSize + 16] = 0; }, "field N has length 0", 3,
         3},
        {"decimals not below the length", [](auto& b) { b[kDescriptors + kDescriptorSize + 17] = 5; },
         "field N has 5 decimals for length 5", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Names n = MakeNames(dir);
        std::vector<uint8_t> bytes = ReadFileBytes(n.table);
        c.damage(bytes);
        WriteFileBytes(n.table, bytes);
        std::string err;
        const Result info = Ordane("info " + Quote(n.table), &err);
        ASSERT_EQ(info.status, 0) << err;
        EXPECT_EQ(Json::parse(info.out)["record_count"], c.records);
        EXPECT_EQ(Json::parse(info.out)["header_record_count"], c.headerRecords);
        for (const std::string& with : {std::string(), " --index " + Quote(n.ndx)}) {
            const Result verified = Ordane("verify " + Quote(n.table) + with, &err);
            const std::vector<Json> lines = Lines(verified.out);
            if (!c.problem) {
                EXPECT_TRUE(lines.empty() || lines[0].contains("tag")) << verified.out;
                continue;
            }
            EXPECT_EQ(verified.status, 3) << verified.out << err;
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0]["table"], n.table);
            EXPECT_EQ(lines[0]["ok"], false);
            EXPECT_NE(lines[0]["problems"].dump().find(c.problem), std::string::npos) << verified.out;
        }
    }
}

// A record appended behind the index's back: verify names the missing key and says how to mend it.
TEST(OrdaneHostile, VerifySaysHowToMendAStaleIndex) {
    TempDir dir;
    const Names n = MakeNames(dir);
    std::ofstream(dir.File("more.csv")) << "NAME,N\nkiwi,2\n";
    ASSERT_EQ(Ordane("import " + Quote(n.table) + " --from " + Quote(dir.File("more.csv"))).status, 0);
    const Result stale = Ordane("verify " + Quote(n.table) + " --index " + Quote(n.ndx));
    EXPECT_EQ(stale.status, 3);
    const Json line = Lines(stale.out).at(0);
    EXPECT_EQ(line["problems"].at(0), "record 4 is not found at its key");
    EXPECT_EQ(line["mend"], "ordane reindex " + n.table + " --index " + n.ndx);
    ASSERT_EQ(Ordane(line["mend"].get<std::string>().substr(std::strlen("ordane "))).status, 0);
    const Result mended = Ordane("verify " + Quote(n.table) + " --index " + Quote(n.ndx));
    EXPECT_EQ(mended.status, 0) << mended.out;
    EXPECT_FALSE(Lines(mended.out).at(0).contains("mend"));
}

// An index file that holds no readable tag is an error of every command that names it, never an empty answer.
TEST(OrdaneHostile, AnIndexFileWithoutATagIsAnError) {
    TempDir dir;
    const Names n = MakeNames(dir);
    const std::string empty = dir.File("empty.ndx");
    WriteFileBytes(empty, {});
    std::ofstream(dir.File("one.csv")) << "NAME,N\nplum,5\n";
    for (const std::string& command :
         {"keys " + Quote(empty) + " --table " + Quote(n.table), "seek " + Quote(n.table) + " --index " + Quote(empty) + " pear",
          "dump " + Quote(n.table) + " --index " + Quote(empty), "verify " + Quote(n.table) + " --index " + Quote(empty),
          "reindex " + Quote(n.table) + " --index " + Quote(empty),
          "import " + Quote(n.table) + " --index " + Quote(empty) + " --from " + Quote(dir.File("one.csv"))}) {
        SCOPED_TRACE(command);
        std::string err;
        const Result r = Ordane(command, &err);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(err, "ordane: index file " + empty + " holds no readable index tag\n");
    }
    EXPECT_EQ(Lines(Ordane("dump " + Quote(n.table)).out).size(), 3u);  // the refused import added nothing
}

// Bytes of a file that are not UTF-8 reach the output decoded by the code page or as a visible escape.
TEST(OrdaneHostile, InfoShowsEveryHeaderByteReadably) {
    TempDir dir;
    const Names n = MakeNames(dir);
    std::vector<uint8_t> bytes = ReadFileBytes(n.table);
    bytes[kDescriptors + 11] = 0xFF;                    // NAME's type letter
    bytes[kDescriptors + kDescriptorSize + 1] = 0x81;   // N becomes "Nü" in code page 437
    WriteFileBytes(n.table, bytes);
    std::string err;
    const Result info = Ordane("info " + Quote(n.table), &err);
    ASSERT_EQ(info.status, 0) << err;
    const Json fields = Json::parse(info.out)["fields"];
    EXPECT_EQ(fields[0]["type"], "\\xFF");
    EXPECT_EQ(fields[1]["name"], "N\u00fc");
    EXPECT_EQ(Ordane("info --codepage 1252 " + Quote(n.table)).status, 0);
}

// Errors of damaged index files and tables are worded by their code and printed on one line without control
// characters, never as a bare error number.
TEST(OrdaneHostile, DamagedFilesGiveWordedOneLineErrors) {
    TempDir dir;
    const Names n = MakeNames(dir);
    const std::vector<uint8_t> ndx = ReadFileBytes(n.ndx);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> cut(ndx.begin(), ndx.begin() + 100), wide = ndx;
    wide[0] = 0xFF;  // a root page far beyond the file
    wide[1] = 0xFF;
    for (const Case& c : {Case{"header cut short", cut, "Index file header invalid - "},
                          Case{"root outside the file", wide, "Index "}}) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File("bad.ndx"), c.bytes);
        for (const std::string& command : {"keys " + Quote(dir.File("bad.ndx")) + " --table " + Quote(n.table),
                                          "dump " + Quote(n.table) + " --index " + Quote(dir.File("bad.ndx"))}) {
            std::string err;
            EXPECT_EQ(Ordane(command, &err).status, 1);
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
            EXPECT_EQ(err.find("Ordane Error"), std::string::npos) << err;
            EXPECT_FALSE(HasControlCharacter(err)) << err;
        }
        const Result verified = Ordane("verify " + Quote(n.table) + " --index " + Quote(dir.File("bad.ndx")));
        EXPECT_NE(verified.status, 0);
        EXPECT_FALSE(HasControlCharacter(verified.out));
        EXPECT_EQ(verified.out.find("Ordane Error"), std::string::npos) << verified.out;
    }
}

}  // namespace
