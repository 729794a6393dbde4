// The ordane tool over damaged files: every damage is reported (verify exits 3, other commands 1) and never
// passed as a sound answer; what the tool prints from a file stays readable UTF-8 on one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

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

// What a kill in a batch's write leaves at the table's end (a header count behind, part of a record), verify
// names with repair as its mend; repair evens it, keeping every one of the records whole records.
void ExpectKilledEndRepaired(const std::string& table, size_t records) {
    std::string err;
    const Result verified = Ordane("verify " + Quote(table), &err);
    if (verified.status == 0) return;
    ASSERT_EQ(verified.status, 3) << verified.out << err;
    const Json line = Lines(verified.out).at(0);
    for (const Json& problem : line["problems"]) {
        const std::string text = problem.get<std::string>();
        EXPECT_TRUE(text.rfind("the file ends in a partial record", 0) == 0 ||
                    text.find("programs that read the count miss") != std::string::npos)
            << text;
    }
    ASSERT_EQ(line.value("mend", ""), "ordane repair " + table) << verified.out;
    ASSERT_EQ(Ordane(line["mend"].get<std::string>().substr(std::strlen("ordane ")), &err).status, 0) << err;
    const Result mended = Ordane("verify " + Quote(table), &err);
    EXPECT_EQ(mended.status, 0) << mended.out << err;
    EXPECT_EQ(Lines(Ordane("dump " + Quote(table)).out).size(), records);
}

bool HasControlCharacter(const std::string& text) {
    for (char c : text)
        if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)) return true;
    return false;
}

// Each damage to a table's header or size is reported by verify (exit 3), with or without an index, while
// info shows the count the engine uses beside the header's. Repair evens the end a killed writer leaves, which
// verify names as the mend, and refuses, changing nothing, an end it cannot tell for one.
TEST(OrdaneHostile, VerifyReportsTablesWhoseHeaderDoesNotFitTheFile) {
    enum Repair { kNothingToDo, kMends, kRefuses };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* problem;    // a part of the one problem expected; nullptr: the table is sound
        int64_t records;        // record_count as info shows it
        int64_t headerRecords;  // header_record_count
        Repair repair;
    };
    constexpr size_t kRecord3 = kDescriptors + 2 * kDescriptorSize + 1 + 2 * 16;
    const std::vector<Case> cases = {
        {"sound with its end mark", [](auto&) {}, nullptr, 3, 3, kNothingToDo},
        {"sound without an end mark", [](auto& b) { b.pop_back(); }, nullptr, 3, 3, kNothingToDo},
        {"header count behind the records (other programs leave these)", [](auto& b) { b[kCount] = 2; },
         "the header counts 2 records, the file holds 3: programs that read the count miss the last 1", 3, 2, kMends},
        {"a writer killed in a batch's write: header behind, a record cut short",
         [](auto& b) {
             b.pop_back();
             b[kCount] = 1;
             b.insert(b.end(), 7, ' ');
         },
         "partial record: 7 of 16 bytes after record 3", 3, 1, kMends},
        {"bytes past the header's count that are no record", [](auto& b) { b[kCount] = 2; b[kRecord3] = 0; },
         "record 3 does not start with a deletion flag", 3, 2, kRefuses},
        {"cut short by a whole record", [](auto& b) { b.resize(b.size() - 17); },
         "the header counts 3 records, the file holds 2", 2, 3, kRefuses},
        {"header appended, record half-written",
         [](auto& b) {
             b.pop_back();
             b[kCount] = 4;
             b.insert(b.end(), 7, ' ');
         },
         "partial record: 7 of 16 bytes after record 3", 3, 4, kRefuses},
        {"record length far above its fields", [](auto& b) { b[kRecordLength] = 0; b[kRecordLength + 1] = 1; },
         "record length 256 is far above the 16 bytes", 0, 3, kRefuses},
        {"field of length 0", [](auto& b) { b[kDescriptors + kDescriptorSize + 16] = 0; }, "field N has length 0", 3,
         3, kNothingToDo},
        {"decimals not below the length", [](auto& b) { b[kDescriptors + kDescriptorSize + 17] = 5; },
         "field N has 5 decimals for length 5", 3, 3, kNothingToDo},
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
            EXPECT_EQ(lines[0].contains("mend"), c.repair == kMends) << verified.out;
            if (c.repair == kMends) {
                EXPECT_EQ(lines[0]["mend"], "ordane repair " + n.table);
            }
        }
        const Result repaired = Ordane("repair " + Quote(n.table), &err);
        if (c.repair != kMends) {
            EXPECT_EQ(repaired.status, c.repair == kRefuses ? 1 : 0) << repaired.out << err;
            EXPECT_EQ(ReadFileBytes(n.table), bytes);
            continue;
        }
        ASSERT_EQ(repaired.status, 0) << err;
        EXPECT_EQ(Json::parse(repaired.out)["records"], c.records);
        const Result mended = Ordane("verify " + Quote(n.table) + " --index " + Quote(n.ndx), &err);
        EXPECT_EQ(mended.status, 0) << mended.out << err;
        EXPECT_EQ(Json::parse(Ordane("info " + Quote(n.table)).out)["header_record_count"], c.records);
        EXPECT_EQ(Lines(Ordane("dump " + Quote(n.table)).out).size(), 3u);
        EXPECT_EQ(ReadFileBytes(n.table).size(), kRecord3 + 16 + 1) << "three records and the end mark";
    }
}

// In an encrypted table the deletion flags are enciphered too: the end a kill leaves is still mended.
TEST(OrdaneHostile, RepairEvensTheEndOfAnEncryptedTable) {
    TempDir dir;
    const std::string table = dir.File("secret.dbf"), key = " --password pw";
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'NAME C(10); N N(5)'" + key).status, 0);
    std::ofstream(dir.File("rows.csv")) << "NAME,N\npear,3\napple,1\nfig,1\n";
    ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("rows.csv")) + key).status, 0);
    std::vector<uint8_t> bytes = ReadFileBytes(table);
    bytes.pop_back();
    bytes[kCount] = 1;
    const std::vector<uint8_t> start(bytes.end() - 16, bytes.end() - 9);  // record 3's first 7 bytes, as stored
    bytes.insert(bytes.end(), start.begin(), start.end());
    WriteFileBytes(table, bytes);
    std::string err;
    const Result verified = Ordane("verify " + Quote(table) + key, &err);
    EXPECT_EQ(verified.status, 3) << err;
    EXPECT_EQ(Lines(verified.out).at(0).value("mend", ""), "ordane repair " + table) << verified.out;
    const Result repaired = Ordane("repair " + Quote(table) + key, &err);
    ASSERT_EQ(repaired.status, 0) << err;
    EXPECT_EQ(Json::parse(repaired.out), Json::parse(R"({"records": 3, "header_count_was": 1, "cut_bytes": 7})"));
    EXPECT_EQ(Ordane("verify " + Quote(table) + key).status, 0);
    EXPECT_EQ(Lines(Ordane("dump " + Quote(table) + key).out).size(), 3u);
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

// An index file too short to hold its header is reported with what is wrong with it, in every format; an empty
// multi-tag file opened for reading is not taken for one it may not write.
TEST(OrdaneHostile, ShortAndEmptyIndexFilesSayWhatIsWrong) {
    TempDir dir;
    const Names n = MakeNames(dir);
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"short.ndx", "not an index", "the file ends within its header (12 of 512 bytes)"},
        {"short.ntx", "not an index", "the file ends within its header (12 of 1024 bytes)"},
        {"empty.mdx", "", "the file is empty"},
        {"empty.cdx", "", "the file holds no tag directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File(c.name), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
        std::string err;
        EXPECT_EQ(Ordane("verify " + Quote(n.table) + " --index " + Quote(dir.File(c.name)), &err).status, 1);
        EXPECT_EQ(err, "ordane: Index file header invalid - " + dir.File(c.name) + ": " + c.reason + "\n");
    }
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

// An import is all or nothing for the faults of its input: each bad input is reported with its line and field
// (exit 1) and appends nothing, memo contents included; an input without rows says so.
TEST(OrdaneHostile, ImportAppendsEveryRowOrNone) {
    struct Case {
        const char* name;
        const char* file;
        std::string content;
        int status;
        const char* message;  // a part of standard error
    };
    const std::vector<Case> cases = {
        {"bad number on the last row", "in.csv", "ID,NAME,NOTE\n1,a,first memo\n2,b,\nx,c,z\n", 1,
         "CSV line 4, field ID: field ID cannot take the value \"x\""},
        {"a quoted value spans lines", "in.csv", "ID,NAME,NOTE\n1,a,\"two\nlines\"\n2,b,x\n3,c\n", 1,
         "CSV line 5 has 2 values for 3 fields"},
        {"character the code page lacks", "in.csv", "ID,NAME\n1,ok\n2,caf\u20ac\n", 1,
         "CSV line 3, field NAME: the character \"\u20ac\" (U+20AC) cannot be stored in code page 437 "
         "(--replace-unmappable stores it as ?)"},
        {"bytes that are not UTF-8", "in.csv", "ID,NAME\n1,\xff\n", 1, "CSV line 2, field NAME: not UTF-8"},
        {"duplicate header field", "in.csv", "ID,ID\n1,2\n", 1, "CSV line 1: field ID is given twice"},
        {"unknown header field", "in.csv", "ID,NOPE\n1,2\n", 1, "CSV line 1: the table has no field NOPE"},
        {"unterminated quote", "in.csv", "ID,NAME\n1,\"open\n", 1, "unterminated quoted field in CSV line 2"},
        {"same field twice in a JSON line", "in.jsonl", "{\"NOTE\":\"m\"}\n{\"ID\":1,\"id\":2}\n", 1,
         "line 2: field id is given twice"},
        {"a key twice in a JSON line", "in.jsonl", "{\"fields\":{\"ID\":1,\"ID\":2}}\n", 1,
         "line 1: the key ID is given twice"},
        {"a JSON line that is no object", "in.jsonl", "{\"ID\":1}\n[1]\n", 1, "line 2 is not a JSON object"},
        {"bad date in a JSON line", "in.jsonl", "{\"ID\":1,\"NOTE\":\"m\"}\n{\"BORN\":\"2024-02-30\"}\n", 1,
         "line 2, field BORN: field BORN cannot take the value \"2024-02-30\""},
        {"empty input", "in.csv", "", 0, "0 records imported"},
        {"header only", "in.csv", "ID,NAME\r\n", 0, "0 records imported"},
        {"empty JSON lines", "in.jsonl", "\n \n", 0, "0 records imported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string table = dir.File("t.dbf");
        ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x83 --fields 'ID N(4); NAME C(10); BORN D; NOTE M'")
                      .status,
                  0);
        const std::vector<uint8_t> tableBefore = ReadFileBytes(table), memoBefore = ReadFileBytes(dir.File("t.dbt"));
        std::ofstream(dir.File(c.file), std::ios::binary) << c.content;
        std::string err;
        EXPECT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File(c.file)), &err).status, c.status);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(ReadFileBytes(table), tableBefore);
        EXPECT_EQ(ReadFileBytes(dir.File("t.dbt")), memoBefore);
    }
}

// With --replace-unmappable a character the code page lacks is stored as '?', and the count is told.
TEST(OrdaneHostile, ImportReplacesUnmappableCharactersOnlyWhenAsked) {
    TempDir dir;
    const std::string table = dir.File("t.dbf");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x83 --fields 'NAME C(10); NOTE M'").status, 0);
    std::ofstream(dir.File("in.csv")) << "NAME,NOTE\ncaf\u20ac,\u2192 \u00fc\n";
    std::string err;
    ASSERT_EQ(Ordane("import " + Quote(table) + " --replace-unmappable --from " + Quote(dir.File("in.csv")), &err)
                  .status,
              0);
    EXPECT_EQ(err, "2 characters the code page lacks stored as ?\n1 records imported\n");
    EXPECT_EQ(Lines(Ordane("dump " + Quote(table)).out).at(0)["fields"],
              Json::parse(R"({"NAME":"caf?","NOTE":"? \u00fc"})"));
}

// Rows beyond what the import keeps in memory wait in a temporary file: a bad last row still appends nothing,
// and a sound input arrives whole.
TEST(OrdaneHostile, ImportBeyondMemoryIsStillAllOrNothing) {
    TempDir dir;
    const std::string table = dir.File("t.dbf");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x83 --fields 'ID N(4); NOTE M'").status, 0);
    const std::string memo(3u << 20, 'm');  // four of them pass the import's memory
    auto write = [&](const std::string& last) {
        std::ofstream csv(dir.File("in.csv"));
        csv << "ID,NOTE\n";
        for (int i = 1; i <= 4; ++i) csv << i << "," << memo << i << "\n";
        csv << last << ",end\n";
    };
    write("x");
    std::string err;
    EXPECT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("in.csv")), &err).status, 1);
    EXPECT_NE(err.find("CSV line 6, field ID"), std::string::npos) << err;
    EXPECT_EQ(Json::parse(Ordane("info " + Quote(table)).out)["record_count"], 0);
    write("5");
    ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("in.csv")), &err).status, 0) << err;
    const std::vector<Json> records = Lines(Ordane("dump " + Quote(table)).out);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[3]["fields"]["NOTE"], memo + "4");
    EXPECT_EQ(records[4]["fields"]["NOTE"], "end");
}

// Imports killed with SIGKILL at random moments: each table opens again, its header count is at most one record
// behind the file (the record goes out before the header), every record reads back whole with its memo, and
// verify finds the index at worst stale, says so with the mend, and is sound after it.
TEST(OrdaneHostile, ImportsKilledAtRandomMomentsLeaveReadableTables) {
    TempDir dir;
    const std::string table = dir.File("k.dbf"), ndx = dir.File("kn.ndx"), csv = dir.File("rows.csv");
    const int kRows = 6000, kRounds = 20;
    {
        std::ofstream out(csv);
        out << "WHO,N,NOTE\n";
        for (int i = 1; i <= kRows; ++i) out << "W" << i << "," << i << ",note " << i << std::string(i % 200, 'x') << "\n";
    }
    auto fresh = [&] {
        std::remove(table.c_str());
        std::remove(dir.File("k.dbt").c_str());
        std::remove(ndx.c_str());
        // PAD and PAD2 make the records wide enough that the rows take more than one of the import's batches.
        ASSERT_EQ(Ordane("create " + Quote(table) +
                         " --version 0x83 --fields 'WHO C(8); N N(6); NOTE M; PAD C(250); PAD2 C(250)'").status, 0);
        ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(ndx) + " --key 'STR(N,6)'").status, 0);
    };
    auto start = [&] { return StartOrdane({"import", table, "--index", ndx, "--from", csv}); };
    // How long a whole import takes here, to spread the kills over it.
    fresh();
    const auto began = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start(), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);

    std::mt19937 random(23);
    std::uniform_int_distribution<long> moment(0, whole.count());
    int killedMidway = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fresh();
        const pid_t pid = start();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);

        std::string err;
        const Result info = Ordane("info " + Quote(table), &err);
        ASSERT_EQ(info.status, 0) << err;
        const int64_t records = Json::parse(info.out)["record_count"];
        const int64_t counted = Json::parse(info.out)["header_record_count"];
        // The header's count follows a batch's write: a kill between them leaves it behind.
        EXPECT_LE(counted, records);
        if (records > 0 && records < kRows) ++killedMidway;

        const Result dumped = Ordane("dump " + Quote(table), &err);
        ASSERT_EQ(dumped.status, 0) << err;
        const std::vector<Json> lines = Lines(dumped.out);
        ASSERT_EQ(static_cast<int64_t>(lines.size()), records);
        for (size_t i = 0; i < lines.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            const Json want = {{"WHO", "W" + std::to_string(n)},
                               {"N", n},
                               {"NOTE", "note " + std::to_string(n) + std::string(n % 200, 'x')},
                               {"PAD", ""},
                               {"PAD2", ""}};
            ASSERT_EQ(lines[i]["fields"], want) << "record " << n;
        }

        ExpectKilledEndRepaired(table, lines.size());

        // The tag's line of verify, the table being sound now.
        const auto tagLine = [&](const Result& verified) {
            const std::vector<Json> out = Lines(verified.out);
            EXPECT_TRUE(out.empty() || !out[0].contains("table")) << verified.out;
            return out.empty() ? Json() : out[0];
        };
        const Result verified = Ordane("verify " + Quote(table) + " --index " + Quote(ndx), &err);
        ASSERT_NE(verified.status, 1) << err;
        const Json tag = tagLine(verified);
        ASSERT_TRUE(tag.contains("tag")) << verified.out;
        if (!tag["ok"].get<bool>()) {
            // A kill between the pages of a split loses the keys of the page not yet linked (records appended
            // just before it); verify names each of them, and nothing else may be wrong with the index.
            for (const Json& problem : tag["problems"]) {
                const std::string text = problem.get<std::string>();
                int64_t missing = 0, held = 0, qualifying = 0;
                if (std::sscanf(text.c_str(), "record %" SCNd64 " is not found at its key", &missing) == 1)
                    EXPECT_TRUE(missing >= 1 && missing <= records) << text;
                else if (std::sscanf(text.c_str(), "the tag holds %" SCNd64 " entries for %" SCNd64, &held,
                                     &qualifying) == 2)
                    EXPECT_TRUE(held < qualifying && qualifying == records) << text;
                else
                    ADD_FAILURE() << text;
            }
            ASSERT_EQ(Ordane(tag["mend"].get<std::string>().substr(std::strlen("ordane "))).status, 0);
            const Json mended = tagLine(Ordane("verify " + Quote(table) + " --index " + Quote(ndx)));
            EXPECT_TRUE(mended.contains("ok") && mended["ok"].get<bool>()) << mended;
        }
    }
    EXPECT_GT(killedMidway, 0);
}

// Imports into a table without an index go in batches: killed at random moments, each table holds the first rows
// whole with their memos, and its header never counts a record the file does not hold whole.
TEST(OrdaneHostile, BatchedImportsKilledAtRandomMomentsKeepTheirFirstRowsWhole) {
    TempDir dir;
    const std::string table = dir.File("b.dbf"), csv = dir.File("rows.csv");
    const int kRows = 20000, kRounds = 15;
    {
        std::ofstream out(csv);
        out << "WHO,N,NOTE\n";
        for (int i = 1; i <= kRows; ++i) out << "W" << i << "," << i << ",note " << i << "\n";
    }
    auto fresh = [&] {
        std::remove(table.c_str());
        std::remove(dir.File("b.dbt").c_str());
        ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x83 --fields 'WHO C(8); N N(6); NOTE M'").status, 0);
    };
    auto run = [&](bool killed, std::chrono::microseconds after) {
        const pid_t pid = StartOrdane({"import", table, "--from", csv});
        if (killed) {
            std::this_thread::sleep_for(after);
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    };
    fresh();
    const auto began = std::chrono::steady_clock::now();
    const int status = run(false, {});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);

    std::mt19937 random(29);
    std::uniform_int_distribution<long> moment(0, whole.count());
    int killedMidway = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fresh();
        run(true, std::chrono::microseconds(moment(random)));
        std::string err;
        const Result info = Ordane("info " + Quote(table), &err);
        ASSERT_EQ(info.status, 0) << err;
        const int64_t records = Json::parse(info.out)["record_count"];
        const int64_t counted = Json::parse(info.out)["header_record_count"];
        EXPECT_LE(counted, records);
        if (records > 0 && records < kRows) ++killedMidway;
        const Result dumped = Ordane("dump " + Quote(table), &err);
        ASSERT_EQ(dumped.status, 0) << err;
        const std::vector<Json> lines = Lines(dumped.out);
        ASSERT_EQ(static_cast<int64_t>(lines.size()), records);
        for (size_t i = 0; i < lines.size(); ++i) {
            const int n = static_cast<int>(i) + 1;
            const Json want = {{"WHO", "W" + std::to_string(n)}, {"N", n}, {"NOTE", "note " + std::to_string(n)}};
            ASSERT_EQ(lines[i]["fields"], want) << "record " << n;
        }
        ExpectKilledEndRepaired(table, lines.size());
    }
    EXPECT_GT(killedMidway, 0);
}

}  // namespace
