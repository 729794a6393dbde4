// The ordane tool says what the files hold and fails when it cannot: exact numbers, one form for a missing value,
// checked writes, strict input, honest walks of indexes and memo files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ordane_run.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using namespace ordane_test;

// Short alias for Quote: every path, field list and key expression goes through it before being
// joined into a command line.
std::string Q(const std::string& s) { return Quote(s); }

// A table made by create, filled by import from text written to a file of the given name.
std::string MadeTable(TempDir& dir, const std::string& version, const std::string& fields, const std::string& input,
                      const std::string& inputName) {
    // The table is always named t.dbf, so a memo file made beside it is t.dbt or t.fpt and an
    // index named t.cdx shares its base name.
    const std::string table = dir.File("t.dbf");
    std::string err;
    // EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions returning
    // void. A failed create is reported here, but the path is still returned and the caller's own
    // checks then fail.
    EXPECT_EQ(Ordane("create " + Q(table) + " --version " + version + " --fields " + Q(fields), &err).status, 0) << err;
    // The temporary stream is flushed and closed at the end of this statement, so the whole input
    // is on disk before import reads it.
    std::ofstream(dir.File(inputName)) << input;
    EXPECT_EQ(Ordane("import " + Q(table) + " --from " + Q(dir.File(inputName)), &err).status, 0) << err;
    return table;
}

// Each value must come back with the digits it was given, never passed through a double. For
// example, 9007199254740993 is 2^53+1, which a double can only hold as ...992, and
// 12345678901234567890 is above the signed 64-bit maximum.
TEST(OrdaneTruth, NumbersComeOutAsTheStoredDigitsInEveryFormat) {
    TempDir dir;
    // The second row gives the values as strings. ".25" and "1e3" must be read as numbers and
    // dumped in plain form: 0.25 and 1000.
    const std::string table =
        MadeTable(dir, "0x03", "BIG N(20); AMT N(20,4); HALF N(5,2); NEG N(6,1)",
                  "{\"BIG\":9007199254740993,\"AMT\":1234567890123.5678,\"HALF\":0.5,\"NEG\":-0.5}\n"
                  "{\"BIG\":\"12345678901234567890\",\"AMT\":\"-0.0001\",\"HALF\":\".25\",\"NEG\":\"1e3\"}\n",
                  "in.jsonl");
    const Result jsonl = Ordane("dump " + Q(table));
    ASSERT_EQ(jsonl.status, 0) << jsonl.err;
    EXPECT_EQ(jsonl.out,
              "{\"recno\":1,\"deleted\":false,\"fields\":{\"BIG\":9007199254740993,\"AMT\":1234567890123.5678,"
              "\"HALF\":0.5,\"NEG\":-0.5}}\n"
              "{\"recno\":2,\"deleted\":false,\"fields\":{\"BIG\":12345678901234567890,\"AMT\":-0.0001,"
              "\"HALF\":0.25,\"NEG\":1000}}\n");
    const Result csv = Ordane("dump --format csv " + Q(table));
    EXPECT_EQ(csv.out, "BIG,AMT,HALF,NEG\r\n9007199254740993,1234567890123.5678,0.5,-0.5\r\n"
                       "12345678901234567890,-0.0001,0.25,1000\r\n");
    const Result sql = Ordane("dump --format sql " + Q(table));
    // The SQL dump is tab-separated. Only the data line is matched, so the statements around it
    // are left free.
    EXPECT_NE(sql.out.find("9007199254740993\t1234567890123.5678\t0.5\t-0.5\n"), std::string::npos) << sql.out;

    // The binary numbers of a 0x30 table: I as an integer, Y with its four decimals, B as the shortest decimal
    // that reads back as the stored double.
    TempDir dir30;
    // -2147483648 is the lowest 32-bit integer, and 922337203685477.5807 is the largest signed
    // 64-bit value with four decimals. Both edges must survive exactly.
    const std::string binary = MadeTable(dir30, "0x30", "I I; Y Y; B B",
                                         "{\"I\":-2147483648,\"Y\":922337203685477.5807,\"B\":0.1}\n", "in.jsonl");
    const Result b = Ordane("dump " + Q(binary));
    EXPECT_NE(b.out.find("\"I\":-2147483648,\"Y\":922337203685477.5807,\"B\":0.1}"), std::string::npos) << b.out;
}

// Input spellings True, N and 0 become true, false and false. Empty CSV cells become null in JSON,
// an empty cell in CSV, and \N in the SQL dump.
TEST(OrdaneTruth, AMissingValueIsNullInEveryFormatAndImportsBack) {
    TempDir dir;
    const std::string table = MadeTable(dir, "0x03", "NAME C(5); OK L; N N(4); D D",
                                        "NAME,OK,N,D\r\na,True,1,2024-01-02\r\nb,,,\r\nc,N,2,\r\nd,0,,\r\n", "in.csv");
    const Result jsonl = Ordane("dump " + Q(table));
    ASSERT_EQ(jsonl.status, 0) << jsonl.err;
    std::vector<Json> records = Lines(jsonl.out);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["fields"]["OK"], true);
    EXPECT_EQ(records[1]["fields"], Json::parse(R"({"NAME":"b","OK":null,"N":null,"D":null})"));
    EXPECT_EQ(records[2]["fields"]["OK"], false);
    EXPECT_EQ(records[3]["fields"]["OK"], false);
    EXPECT_NE(Ordane("dump --format csv " + Q(table)).out.find("\r\nb,,,\r\n"), std::string::npos);
    EXPECT_NE(Ordane("dump --format sql " + Q(table)).out.find("b\t\\N\t\\N\t\\N\n"), std::string::npos);

    // A '?' written by another program is no value either.
    std::vector<uint8_t> bytes = ReadFileBytes(table);
    // In the dBASE header, bytes 8-9 hold the header size and bytes 10-11 the record length, both
    // little-endian. The shift binds tighter than |, so each pair combines correctly.
    const size_t header = bytes[8] | bytes[9] << 8, length = bytes[10] | bytes[11] << 8;
    // This is the first record (index 0). One byte skips its deletion flag and five skip NAME
    // C(5), so the byte written is the OK field's single logical byte.
    bytes[header + length * 0 + 1 + 5] = '?';
    WriteFileBytes(table, bytes);
    EXPECT_EQ(Lines(Ordane("dump " + Q(table)).out)[0]["fields"]["OK"], nullptr);

    // Null and an empty cell import back to the same blank.
    std::string err;
    // The round trip is done once through JSONL and once through CSV. Each copy is a fresh table
    // of the same fields, and its whole dump must equal the original's, including the '?' now read
    // as null.
    for (const char* name : {"again.jsonl", "again.csv"}) {
        TempDir copyDir;
        const std::string from = dir.File(name);
        const bool csv = std::string(name).ends_with(".csv");
        std::ofstream(from) << Ordane(std::string("dump ") + (csv ? "--format csv " : "") + Q(table)).out;
        const std::string copy = copyDir.File("c.dbf");
        ASSERT_EQ(Ordane("create " + Q(copy) + " --version 0x03 --fields 'NAME C(5); OK L; N N(4); D D'").status, 0);
        ASSERT_EQ(Ordane("import " + Q(copy) + " --from " + Q(from), &err).status, 0) << err;
        // Comparing the entire dump checks that null and an empty cell both import back to the
        // same blank stored value.
        EXPECT_EQ(Ordane("dump " + Q(copy)).out, Ordane("dump " + Q(table)).out) << name;
    }
}

// Only a 0x30 table may mark fields nullable, and there an empty string and null stay distinct
// after import. Lower and upper case null are both accepted in the field list.
TEST(OrdaneTruth, CreateMakesNullableFieldsThatKeepANull) {
    TempDir dir;
    const std::string table = MadeTable(dir, "0x30", "NAME C(5) null; NOTE M NULL; N I",
                                        "{\"NAME\":null,\"NOTE\":null,\"N\":1}\n{\"NAME\":\"\",\"NOTE\":\"\",\"N\":2}\n",
                                        "in.jsonl");
    const Json fields = Json::parse(Ordane("info " + Q(table)).out)["fields"];
    // Three declared fields plus one extra field that create adds for the null bits, placed last.
    ASSERT_EQ(fields.size(), 4u) << fields;
    EXPECT_TRUE(fields[0].value("nullable", false));
    EXPECT_TRUE(fields[1].value("nullable", false));
    // A field not declared nullable carries no nullable key at all, rather than a false one.
    EXPECT_FALSE(fields[2].contains("nullable"));
    EXPECT_EQ(fields[3]["name"], "_NullFlags");
    const std::vector<Json> records = Lines(Ordane("dump " + Q(table)).out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["fields"], Json::parse(R"({"NAME":null,"NOTE":null,"N":1})"));
    EXPECT_EQ(records[1]["fields"], Json::parse(R"({"NAME":"","NOTE":"","N":2})"));
    // Only a 0x30 table keeps null bits.
    const Result other = Ordane("create " + Q(dir.File("o.dbf")) + " --version 0x03 --fields 'NAME C(5) NULL'");
    // The refused create must leave no file behind, not even a half-written header.
    EXPECT_NE(other.status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("o.dbf")));
}

// With --deleted the CSV gains a _deleted column, and importing that CSV restores the deletion
// marks. The input shows both JSONL forms: a record wrapped with deleted and fields, and a bare
// fields object.
TEST(OrdaneTruth, CsvOfDeletedRecordsMarksThem) {
    TempDir dir;
    const std::string table = MadeTable(dir, "0x03", "NAME C(5)",
                                        "{\"deleted\":true,\"fields\":{\"NAME\":\"gone\"}}\n{\"NAME\":\"kept\"}\n",
                                        "in.jsonl");
    const Result csv = Ordane("dump --deleted --format csv " + Q(table));
    EXPECT_EQ(csv.out, "NAME,_deleted\r\ngone,true\r\nkept,false\r\n");
    std::ofstream(dir.File("back.csv")) << csv.out;
    TempDir copyDir;
    const std::string copy = copyDir.File("c.dbf");
    ASSERT_EQ(Ordane("create " + Q(copy) + " --version 0x03 --fields 'NAME C(5)'").status, 0);
    std::string err;
    ASSERT_EQ(Ordane("import " + Q(copy) + " --from " + Q(dir.File("back.csv")), &err).status, 0) << err;
    // Equal dumps prove "gone" came back deleted and "kept" came back live.
    EXPECT_EQ(Ordane("dump --deleted --format csv " + Q(copy)).out, csv.out);
}

// The field list of every peer-made and real table, as create takes it from info.
std::string FieldList(const Json& info) {
    // Builds a list such as "NAME C(10,0); OK L; NOTE M NULL". Length and decimals are written
    // only for the C, N and F types, taken from info.
    std::string list;
    for (const Json& f : info["fields"]) {
        const std::string type = f["type"];
        if (type == "0") continue;  // _NullFlags: create adds it for the nullable fields
        list += (list.empty() ? "" : "; ") + f["name"].get<std::string>() + " " + type;
        if (std::string("CNF").find(type) != std::string::npos)
            list += "(" + std::to_string(f["length"].get<int>()) + "," + std::to_string(f["decimals"].get<int>()) + ")";
        if (f.contains("nullable")) list += " NULL";
    }
    return list;
}

// The tables of the fixtures no faithful means remakes, each with its reason.
const std::map<std::string, std::string> kNotRemade = {
    {"/peer/xbasepm/dbt4_memo/table.dbf", "version byte 0x84, which the engine does not read"},
    {"/real/infused-dbf/dbase_02.dbf", "version byte 0x02, which the engine does not read"},
    {"/real/infused-dbf/dbase_8c.dbf", "version byte 0x8C, which the engine does not read"},
    {"/real/altemiq-geometry/test.dbf", "its memo file is missing, so its data cannot be dumped whole"},
    {"/real/infused-dbf/dbase_83_missing_memo.dbf", "its memo file is missing, so its data cannot be dumped whole"},
    {"/real/infused-dbf/dbase_03.dbf", "two fields share a name, which rows keyed by field name cannot tell apart"},
    {"/real/infused-dbf/dbase_03_cyrillic.dbf", "Cyrillic field names; a field name is ASCII letters, digits and _"},
    {"/real/infused-dbf/dbase_32.dbf", "a field of type V, whose varying length only its writer's program keeps"},
    {"/real/infused-dbf/polygon.dbf", "records without fields, and a table has at least one field"},
};

// Every .dbf under the fixture's peer and real folders makes two trips. First it is dumped as
// JSONL, remade by create from its info, imported and dumped again; then the same happens through
// CSV. Both dumps must match byte for byte unless the table is listed in kNotRemade.
TEST(OrdaneTruth, EveryFixtureTableSurvivesDumpCreateImportDump) {
    if (!FixturesAvailable()) GTEST_SKIP() << "fixtures folder not found: " << FixturesDir();
    // Counts tables that completed both trips, so the walk cannot pass by finding nothing.
    int tripped = 0;
    std::set<std::string> notRemade;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FixturesDir())) {
        const std::string path = entry.path().string();
        // The path with the fixtures folder removed, starting with "/", is the form the keys of
        // kNotRemade use.
        const std::string relative = path.substr(FixturesDir().size());
        if (relative.find("/peer/") != 0 && relative.find("/real/") != 0) continue;
        std::string extension = entry.path().extension().string();
        // The extension is lowercased so that .DBF files are walked too.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != ".dbf") continue;
        SCOPED_TRACE(relative);
        // Only a table named above may fail to make the trip.
        auto cannot = [&](const std::string& why) {
            EXPECT_TRUE(kNotRemade.count(relative)) << "not remade: " << why;
            notRemade.insert(relative);
        };
        const Result info = Ordane("info " + Q(path));
        if (info.status != 0) {
            cannot(info.err);
            continue;
        }
        const Json facts = Json::parse(info.out);
        const int version = facts["version"];
        std::set<std::string> names;
        bool plainNames = true;
        for (const Json& f : facts["fields"]) {
            std::string upper = f["name"];
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // insert returns false for a name already seen. Names are uppercased first, so NAME
            // and name count as a duplicate.
            plainNames = plainNames && names.insert(upper).second;
            // Any byte at or above 0x80 marks a name outside ASCII, which create does not make.
            for (char c : upper) plainNames = plainNames && static_cast<unsigned char>(c) < 0x80;
        }
        if (!plainNames || facts["fields"].empty()) {
            cannot("field names create does not make");
            continue;
        }
        // The table's own codepage is passed to dump and import alike, so text bytes are decoded
        // and encoded the same way on both sides.
        const std::string codepage = " --codepage " + std::to_string(facts["codepage"].get<int>());
        // --deleted keeps deleted records and their marks in the rows, so the copy can reproduce
        // them.
        const Result first = Ordane("dump --deleted" + codepage + " " + Q(path));
        if (first.status != 0) {
            cannot(first.err);
            continue;
        }
        TempDir dir;
        const std::string copy = dir.File("copy.dbf");
        std::ofstream(dir.File("rows.jsonl")) << first.out;
        std::string err;
        // The version is passed as a decimal number from info, while other tests pass hex text.
        // Create accepts both forms.
        const Result made = Ordane("create " + Q(copy) + " --version " + std::to_string(version) + " --fields " +
                                   Q(FieldList(facts)));
        if (made.status != 0) {
            cannot(made.err);
            continue;
        }
        // Once create has accepted the table's fields, the import is no longer allowed to fail,
        // even for listed tables.
        ASSERT_EQ(Ordane("import " + Q(copy) + codepage + " --from " + Q(dir.File("rows.jsonl")), &err).status, 0)
            << err;
        EXPECT_EQ(Ordane("dump --deleted" + codepage + " " + Q(copy)).out, first.out);
        // CSV and its _deleted column make the same trip.
        const Result csv = Ordane("dump --deleted --format csv" + codepage + " " + Q(copy));
        std::ofstream(dir.File("rows.csv")) << csv.out;
        const std::string again = dir.File("again.dbf");
        ASSERT_EQ(Ordane("create " + Q(again) + " --version " + std::to_string(version) + " --fields " +
                             Q(FieldList(facts)))
                      .status,
                  0);
        ASSERT_EQ(Ordane("import " + Q(again) + codepage + " --from " + Q(dir.File("rows.csv")), &err).status, 0)
            << err;
        // The CSV trip compares CSV dumps, so _deleted and the CSV spelling of each value must
        // both come back unchanged.
        EXPECT_EQ(Ordane("dump --deleted --format csv" + codepage + " " + Q(again)).out, csv.out);
        ++tripped;
    }
    EXPECT_GT(tripped, 0);
    // Each named table is still one that cannot be remade: a name stays on the list only while it must.
    for (const auto& [table, why] : kNotRemade)
        EXPECT_TRUE(notRemade.count(table) || !std::filesystem::exists(FixturesDir() + table)) << table << ": " << why;
}

// /dev/full accepts opening but fails every write, so each command's output is lost. The command
// must then exit with status 1 and say so, not report success.
TEST(OrdaneTruth, OutputThatCannotBeWrittenIsAFailure) {
    TempDir dir;
    const std::string table = MadeTable(dir, "0x03", "NAME C(5)", "NAME\r\nabc\r\n", "in.csv");
    const std::string index = dir.File("name.ndx");
    ASSERT_EQ(Ordane("index " + Q(table) + " --create " + Q(index) + " --key NAME").status, 0);
    // The '.F.' filter matches no record, so delete, recall and replace still run and print their
    // summary without changing data. Zap comes last because it empties the table that the earlier
    // cases read.
    const std::string t = Q(table), i = Q(index);
    const struct {
        std::string args;
    } cases[] = {{"info " + t},
                 {"dump " + t},
                 {"dump --format csv " + t},
                 {"dump --format sql " + t},
                 {"keys " + i + " --table " + t},
                 {"seek " + t + " --index " + i + " abc"},
                 {"tags " + i + " --table " + t},
                 {"verify " + t + " --index " + i},
                 {"delete " + t + " --index " + i + " --filter '.F.'"},
                 {"recall " + t + " --index " + i + " --filter '.F.'"},
                 {"replace " + t + " --index " + i + " --set NAME=NAME --filter '.F.'"},
                 {"pack " + t + " --index " + i},
                 {"zap " + t + " --index " + i}};
    for (const auto& c : cases) {
        const Result r = Ordane(c.args + " >/dev/full");
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find("cannot write the output"), std::string::npos) << c.args << ": " << r.err;
    }
}

// Each malformed list fails with status 2 and quotes the offending text. The cases are a comma as
// separator, a missing separator, an unclosed parenthesis, a field without a type, a length that
// is not a number, and an empty item between semicolons. No table file may be created.
TEST(OrdaneTruth, CreateReadsTheWholeFieldList) {
    const struct {
        const char* fields;
        const char* named;  // the text the message quotes
    } cases[] = {
        {"NAME C(10), AGE N(3)", "NAME C(10), AGE N(3)"},
        {"NAME C(10) AGE N(3)", "NAME C(10) AGE N(3)"},
        {"NAME C(10); AGE N(3", "AGE N(3"},
        {"NAME C(10); AGE", "AGE"},
        {"NAME C(x)", "NAME C(x)"},
        {"NAME C(10); ; AGE N(3)", ";"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const Result r = Ordane("create " + Q(dir.File("t.dbf")) + " --version 0x03 --fields " + Q(c.fields));
        EXPECT_EQ(r.status, 2) << c.fields;
        // The quoted text is the smallest part that fails: just "AGE N(3" or just ";", not the
        // whole list.
        EXPECT_NE(r.err.find(std::string("\"") + c.named + "\""), std::string::npos) << c.fields << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("t.dbf"))) << c.fields;
    }
    TempDir dir;
    // Field names compare without regard to case, so A and a collide, and the message names the
    // second spelling.
    const Result twice = Ordane("create " + Q(dir.File("t.dbf")) + " --version 0x03 --fields 'A C(1); a N(2)'");
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("field a twice"), std::string::npos) << twice.err;
}

// Three ways to an empty index: a CDX tag whose FOR condition no record meets (AMT is 1 and the
// condition is AMT > 5), and an NDX and an NTX emptied by zap. Keys and an index-ordered dump must
// both print nothing and succeed.
TEST(OrdaneTruth, AnEmptyTagHasNoEntries) {
    TempDir dir;
    const std::string table = MadeTable(dir, "0x03", "NAME C(5); AMT N(5)", "NAME,AMT\r\nabc,1\r\n", "in.csv");
    const std::string t = Q(table);
    ASSERT_EQ(Ordane("index " + t + " --create " + Q(dir.File("x.cdx")) + " --tag NONE --key NAME --for 'AMT > 5'")
                  .status,
              0);
    ASSERT_EQ(Ordane("index " + t + " --create " + Q(dir.File("name.ndx")) + " --key NAME").status, 0);
    ASSERT_EQ(Ordane("index " + t + " --create " + Q(dir.File("name.ntx")) + " --key NAME").status, 0);
    // Both indexes are passed to zap so that they are emptied along with the table. The CDX needs
    // nothing, since its tag already had no entries.
    ASSERT_EQ(Ordane("zap " + t + " --index " + Q(dir.File("name.ndx")) + " --index " + Q(dir.File("name.ntx"))).status, 0);
    for (const char* file : {"x.cdx", "name.ndx", "name.ntx"}) {
        const Result keys = Ordane("keys " + Q(dir.File(file)) + " --table " + t);
        EXPECT_EQ(keys.status, 0) << file << keys.err;
        EXPECT_EQ(keys.out, "") << file;
        const Result dump = Ordane("dump " + t + " --index " + Q(dir.File(file)));
        EXPECT_EQ(dump.out, "") << file;
    }
}

// The same two tags are tried in a CDX and then an MDX file. Keys print a number tag's keys as
// JSON numbers and a date tag's keys as ISO dates, in ascending key order.
TEST(OrdaneTruth, KeysShowValuesAndSeekTakesOnlyTheTagsType) {
    TempDir dir;
    const std::string table =
        MadeTable(dir, "0x03", "AMT N(6,1); BORN D", "AMT,BORN\r\n12.5,2024-01-31\r\n-3,1999-12-31\r\n", "in.csv");
    const std::string t = Q(table);
    for (const char* file : {"x.cdx", "x.mdx"}) {
        SCOPED_TRACE(file);
        const std::string i = Q(dir.File(file));
        ASSERT_EQ(Ordane("index " + t + " --create " + i + " --tag AMT --key AMT").status, 0);
        ASSERT_EQ(Ordane("index " + t + " --create " + i + " --tag BORN --key BORN").status, 0);
        EXPECT_EQ(Ordane("keys " + i + " --table " + t + " --tag AMT").out,
                  "{\"recno\":2,\"key\":-3}\n{\"recno\":1,\"key\":12.5}\n");
        EXPECT_EQ(Ordane("keys " + i + " --table " + t + " --tag BORN").out,
                  "{\"recno\":2,\"key\":\"1999-12-31\"}\n{\"recno\":1,\"key\":\"2024-01-31\"}\n");
        const Result raw = Ordane("keys " + i + " --table " + t + " --tag AMT --raw");
        EXPECT_EQ(raw.status, 0);
        // With --raw the key is printed as the stored bytes in lowercase hex, so no other
        // character may appear.
        EXPECT_EQ(Lines(raw.out)[0]["key"].get<std::string>().find_first_not_of("0123456789abcdef"), std::string::npos);

        const struct {
            const char* tag;
            const char* key;
            int status;
            const char* says;
        } seeks[] = {{"AMT", "hello", 2, "tag AMT holds number keys"},
                     {"BORN", "hello", 2, "tag BORN holds date keys"},
                     {"BORN", "2024-02-30", 2, "tag BORN holds date keys"},
                     {"AMT", "7", 4, "no entry of tag AMT"},
                     {"AMT", "12.5", 0, ""},
                     {"BORN", "1999-12-31", 0, ""}};
        for (const auto& s : seeks) {
            const Result r = Ordane("seek " + t + " --index " + i + " --tag " + s.tag + " --exact " + s.key);
            EXPECT_EQ(r.status, s.status) << s.tag << " " << s.key << ": " << r.err;
            EXPECT_NE(r.err.find(s.says), std::string::npos) << r.err;
            // A failed seek must print nothing on stdout.
            if (s.status != 0) {
                EXPECT_EQ(r.out, "");
            }
        }
    }
}

// An NTX number key prints as a number. A blank date prints as null and sorts before the real
// date.
TEST(OrdaneTruth, NtxKeysShowValuesToo) {
    TempDir dir;
    const std::string table =
        MadeTable(dir, "0x03", "AMT N(6,1); BORN D", "AMT,BORN\r\n12.5,2024-01-31\r\n-3,\r\n", "in.csv");
    const struct {
        const char* file;
        const char* key;
        const char* keys;
    } cases[] = {{"amt.ntx", "AMT", "{\"recno\":2,\"key\":-3}\n{\"recno\":1,\"key\":12.5}\n"},
                 {"born.ntx", "BORN", "{\"recno\":2,\"key\":null}\n{\"recno\":1,\"key\":\"2024-01-31\"}\n"}};
    for (const auto& c : cases) {
        const std::string file = dir.File(c.file);
        ASSERT_EQ(Ordane("index " + Q(table) + " --create " + Q(file) + " --key " + c.key).status, 0);
        EXPECT_EQ(Ordane("keys " + Q(file) + " --table " + Q(table)).out, c.keys) << c.file;
    }
}

// A key whose length varies with the record is refused with status 2, and the message points to
// PADR. No index file is left behind. Padding the trimmed name back to the field's 20 characters
// gives every key one length, and that form is accepted.
TEST(OrdaneTruth, AKeyWhoseLengthDependsOnTheRecordIsRefused) {
    TempDir dir;
    const std::string table = MadeTable(dir, "0x03", "NAME C(20)", "NAME\r\nAnn\r\nBartholomew\r\n", "in.csv");
    for (const char* key : {"TRIM(NAME)+\"X\"", "TRIM(NAME)", "ALLTRIM(NAME)"}) {
        const std::string file = dir.File("k.ndx");
        const Result r = Ordane("index " + Q(table) + " --create " + Q(file) + " --key " + Q(key));
        EXPECT_EQ(r.status, 2) << key;
        EXPECT_NE(r.err.find("PADR("), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(file)) << key;
    }
    const std::string file = dir.File("k.ndx");
    ASSERT_EQ(Ordane("index " + Q(table) + " --create " + Q(file) + " --key 'PADR(TRIM(NAME), 20)'").status, 0);
    // Index 1 is the second key in order, since Ann sorts first. The key prints without its
    // padding blanks.
    EXPECT_EQ(Lines(Ordane("keys " + Q(file) + " --table " + Q(table)).out)[1]["key"], "Bartholomew");
}

TEST(OrdaneTruth, MemoFilesCutShortOrSharedAreReported) {
    // 0x83 and 0x8B tables keep memos in t.dbt and 0xF5 tables in t.fpt. Record 2's 700-character
    // memo spans several memo blocks, so a cut can fall inside it.
    for (const char* version : {"0x83", "0x8B", "0xF5"}) {
        SCOPED_TRACE(version);
        TempDir dir;
        const std::string table = MadeTable(dir, version, "ID N(3); NOTE M",
                                            "ID,NOTE\r\n1,first memo\r\n2," + std::string(700, 'x') + "\r\n", "in.csv");
        const std::string memo = dir.File(std::string(version) == "0xF5" ? "t.fpt" : "t.dbt");
        ASSERT_TRUE(std::filesystem::exists(memo));
        EXPECT_EQ(Ordane("verify " + Q(table)).status, 0);
        // Cut inside the long memo of record 2.
        const std::vector<uint8_t> memoBytes = ReadFileBytes(memo);
        const std::string text(memoBytes.begin(), memoBytes.end());
        // rfind gives the position of the memo's last 'x'. Truncating 100 bytes before it leaves
        // record 2's memo incomplete while record 1's short memo stays whole.
        std::filesystem::resize_file(memo, text.rfind('x') - 100);
        const Result verify = Ordane("verify " + Q(table));
        // Status 3 means verify found problems and named them on stdout, here with the record and
        // field.
        EXPECT_EQ(verify.status, 3) << verify.out << verify.err;
        EXPECT_NE(verify.out.find("record 2, field NOTE"), std::string::npos) << verify.out;
        const Result dump = Ordane("dump " + Q(table));
        EXPECT_EQ(dump.status, 1);
        // The dump fails with status 1 and must not print the truncated memo; no run of 100 x's
        // may reach stdout.
        EXPECT_EQ(dump.out.find(std::string(100, 'x')), std::string::npos);
        EXPECT_NE(dump.err.find("record 2, field NOTE"), std::string::npos) << dump.err;
    }
    // Two records naming one memo block.
    TempDir dir;
    const std::string table =
        MadeTable(dir, "0x83", "ID N(1); NOTE M", "ID,NOTE\r\n1,\r\n2,two\r\n3,three\r\n", "in.csv");
    std::vector<uint8_t> bytes = ReadFileBytes(table);
    const size_t header = bytes[8] | bytes[9] << 8, length = bytes[10] | bytes[11] << 8;
    // Each record is a deletion flag, one byte of ID, then a 10-byte memo reference at offset 2.
    // This copies record 2's reference (at header + length) over record 3's (at header +
    // 2*length), so both name the same block.
    std::copy_n(bytes.begin() + static_cast<long>(header + length + 2), 10,
                bytes.begin() + static_cast<long>(header + 2 * length + 2));
    WriteFileBytes(table, bytes);
    const Result shared = Ordane("verify " + Q(table));
    EXPECT_EQ(shared.status, 3);
    EXPECT_NE(shared.out.find("is also used by record 2"), std::string::npos) << shared.out;
    // A missing memo file is named before anything is written.
    std::filesystem::remove(dir.File("t.dbt"));
    const Result missing = Ordane("dump " + Q(table));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("t.dbt"), std::string::npos) << missing.err;
}

TEST(OrdaneTruth, VerifyOfATableWhoseHeaderCannotBeReadIsAProblemFound) {
    TempDir dir;
    // Forty bytes of 0x04 make a file that cannot be read as a table header. Verify still reports
    // this as a finding (status 3, first line ok:false), not as an error of its own.
    WriteFileBytes(dir.File("junk.dbf"), std::vector<uint8_t>(40, 0x04));
    const Result r = Ordane("verify " + Q(dir.File("junk.dbf")));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(Lines(r.out).at(0)["ok"], false);
}

TEST(OrdaneTruth, IndexesCanBeSeen) {
    TempDir dir;
    const std::string table =
        MadeTable(dir, "0x03", "NAME C(5); AMT N(5)", "NAME,AMT\r\nabc,1\r\nxyz,9\r\nmno,7\r\n", "in.csv");
    const std::string t = Q(table), cdx = Q(dir.File("t.cdx"));
    ASSERT_EQ(Ordane("index " + t + " --create " + cdx + " --tag NAME --key NAME").status, 0);
    ASSERT_EQ(Ordane("index " + t + " --create " + cdx + " --tag BIG --key AMT --for 'AMT > 5' --descending").status, 0);
    const Result tags = Ordane("tags " + cdx + " --table " + t);
    ASSERT_EQ(tags.status, 0) << tags.err;
    std::vector<Json> described = Lines(tags.out);
    ASSERT_EQ(described.size(), 2u);
    EXPECT_EQ(described[0]["tag"] == "BIG" ? described[0] : described[1],
              Json::parse(R"({"tag":"BIG","key":"AMT","for":"AMT > 5","unique":false,"descending":true,
                              "key_type":"N","key_length":8,"entries":2,"records":2})"));
    // The structural index opens by itself for reading.
    const Result ordered = Ordane("dump " + t + " --tag NAME --format csv");
    EXPECT_EQ(ordered.status, 0) << ordered.err;
    EXPECT_EQ(ordered.out, "NAME,AMT\r\nabc,1\r\nmno,7\r\nxyz,9\r\n");
    EXPECT_EQ(Ordane("seek " + t + " --tag BIG 9").status, 0);
    // A file of one tag orders dump without --tag; a file of several needs it.
    const std::string ndx = Q(dir.File("amt.ndx"));
    ASSERT_EQ(Ordane("index " + t + " --create " + ndx + " --key AMT").status, 0);
    EXPECT_EQ(Ordane("dump " + t + " --index " + ndx + " --format csv").out, "NAME,AMT\r\nabc,1\r\nmno,7\r\nxyz,9\r\n");
    const Result several = Ordane("dump " + t + " --index " + cdx);
    EXPECT_EQ(several.status, 2);
    EXPECT_NE(several.err.find("BIG"), std::string::npos) << several.err;
    EXPECT_NE(several.err.find("NAME"), std::string::npos) << several.err;
}

TEST(OrdaneTruth, MessagesSayWhatToDo) {
    EXPECT_NE(Ordane("help seek").out.find("Usage: seek"), std::string::npos);
    const Result slip = Ordane("dupm x.dbf");
    EXPECT_EQ(slip.status, 2);
    EXPECT_NE(slip.err.find("did you mean dump?"), std::string::npos) << slip.err;
    const Result help = Ordane("--help");
    for (const char* says : {"4 seek found no entry", "PADR", "SUBSTR", "(AGE > 50) .AND. (AGE < 60)"})
        EXPECT_NE(help.out.find(says), std::string::npos) << says;
    TempDir dir;
    const std::string table = MadeTable(dir, "0x03", "NAME C(5)", "NAME\r\nabc\r\n", "in.csv");
    const Result cdx = Ordane("index " + Q(table) + " --create " + Q(dir.File("t.cdx")) + " --key NAME");
    EXPECT_NE(cdx.err.find("a CDX file"), std::string::npos) << cdx.err;

    // A file that is no table, and a version byte the engine does not read, are said as such.
    std::ofstream(dir.File("notes")) << "plain text\n";
    const Result notes = Ordane("info " + Q(dir.File("notes")));
    EXPECT_EQ(notes.status, 1);
    EXPECT_NE(notes.err.find(dir.File("notes") + " is not a table"), std::string::npos) << notes.err;
    std::vector<uint8_t> bytes = ReadFileBytes(table);
    bytes[0] = 0x05;
    WriteFileBytes(dir.File("v.dbf"), bytes);
    const Result version = Ordane("info " + Q(dir.File("v.dbf")));
    EXPECT_EQ(version.status, 1);
    EXPECT_NE(version.err.find("version byte 0x05"), std::string::npos) << version.err;
}

}  // namespace

namespace {

// The import must stop with status 1 and report "N of 30000 records imported". The table must then
// hold exactly N records, both indexes must verify against it, and no reindex advice may appear.
TEST(OrdaneTruth, ImportLeavesTableAndIndexesAgreeingWhenAnIndexCannotGrow) {
    TempDir dir;
    const std::string table = dir.File("t.dbf"), wide = dir.File("wide.ndx"), narrow = dir.File("narrow.ndx");
    // Records wide enough that the rows take several of the import's batches.
    ASSERT_EQ(Ordane("create " + Q(table) + " --version 0x03 --fields 'NAME C(5); FILL C(100)'").status, 0);
    ASSERT_EQ(Ordane("index " + Q(table) + " --create " + Q(narrow) + " --key NAME").status, 0);
    // PADR(NAME, 100) makes each key 100 bytes against NAME's 5, so this index's file grows far
    // faster than the others.
    ASSERT_EQ(Ordane("index " + Q(table) + " --create " + Q(wide) + " --key 'PADR(NAME, 100)'").status, 0);
    std::ofstream rows(dir.File("in.csv"));
    rows << "NAME\r\n";
    // 30000 rows with names n0 to n9999, each name used three times.
    for (int i = 0; i < 30000; ++i) rows << "n" << i % 10000 << "\r\n";
    rows.close();
    // Files may not grow past 4000 KiB: the wide index reaches that long before the table or the narrow index,
    // which takes the failing records' keys before the wide one refuses them, part way through the import.
    const std::string indexes = " --index " + Q(narrow) + " --index " + Q(wide);
    const Result r = Ordane("import " + Q(table) + indexes + " --from " + Q(dir.File("in.csv")), nullptr,
                            "ulimit -f 8000; trap '' XFSZ; ");
    ASSERT_EQ(r.status, 1) << r.err;
    long imported = -1, of = -1;
    // The message must begin with the counts. sscanf returning 2 proves both numbers were parsed.
    ASSERT_EQ(std::sscanf(r.err.c_str(), "%ld of %ld records imported", &imported, &of), 2) << r.err;
    EXPECT_EQ(of, 30000);
    EXPECT_GT(imported, 0);
    EXPECT_LT(imported, 30000);
    const Json info = Json::parse(Ordane("info " + Q(table)).out);
    // The record count must equal the reported number. Records whose keys the wide index refused
    // must not remain in the table.
    EXPECT_EQ(info["record_count"], imported) << r.err;
    const Result verified = Ordane("verify " + Q(table) + indexes);
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_EQ(r.err.find("reindex"), std::string::npos) << r.err;
}

// Keys an import adds a batch at a time walk exactly as a fresh build of the same tag over the same records:
// equal keys in record order, a unique tag's first record only, FOR conditions and descending order kept, in
// every index format. Rows enough for several batches, leaf splits and more than one level.
TEST(OrdaneTruth, ImportedKeysWalkAsAFreshBuildOfTheTag) {
    TempDir dir;
    std::ofstream rows(dir.File("in.csv"));
    rows << "NAME,N\r\n";
    // 7919 shares no factor with 700, so i*7919 mod 700 visits every value from 0 to 699 in each
    // run of 700 rows. That gives 700 names, each on 12 or 13 records, arriving out of order.
    for (int i = 0; i < 9000; ++i) rows << "k" << (i * 7919) % 700 << "," << i << "\r\n";
    rows.close();
    struct Tag {
        std::string file, tag, options;
    };
    const std::vector<Tag> tags = {
        {"a.ndx", "", "--key NAME"},
        {"a.ntx", "", "--key NAME --descending"},
        {"a.cdx", "NAME", "--key NAME"},
        {"a.cdx", "UNIQ", "--key NAME --unique"},
        {"a.cdx", "DOWN", "--key NAME --descending"},
        {"a.cdx", "SOME", "--key NAME --for 'MOD(N, 3) = 0'"},
        {"b.mdx", "NAME", "--key NAME"},
        {"b.mdx", "DOWN", "--key NAME --descending"},
        {"b.mdx", "UNIQ", "--key N --unique"},
    };
    // Creates every tag of the list in one folder. A tag name is passed only for the CDX and MDX
    // files, which hold several tags.
    const auto createTags = [&](const std::string& folder) {
        for (const Tag& t : tags) {
            const std::string tag = t.tag.empty() ? "" : " --tag " + t.tag;
            ASSERT_EQ(Ordane("index " + Q(dir.File(folder + "/t.dbf")) + " --create " + Q(dir.File(folder + "/" + t.file)) +
                             tag + " " + t.options).status, 0) << folder << " " << t.file << tag;
        }
    };
    for (const std::string folder : {"imported", "built"}) {
        std::filesystem::create_directory(dir.File(folder));
        // Both tables share one layout. FILL C(200) widens each record so that 9000 rows span
        // several import batches.
        ASSERT_EQ(Ordane("create " + Q(dir.File(folder + "/t.dbf")) + " --version 0x03 --fields 'NAME C(10); N N(6); FILL C(200)'")
                      .status, 0);
    }
    // Into empty tags, the import adding every key; and a plain import with the tags built after it.
    createTags("imported");
    std::string indexes;
    // All four index files are passed to the import and later to verify, so every tag is kept up
    // to date by the import.
    for (const char* f : {"a.ndx", "a.ntx", "a.cdx", "b.mdx"}) indexes += " --index " + Q(dir.File(std::string("imported/") + f));
    const std::string from = " --from " + Q(dir.File("in.csv"));
    ASSERT_EQ(Ordane("import " + Q(dir.File("imported/t.dbf")) + indexes + from).status, 0);
    ASSERT_EQ(Ordane("import " + Q(dir.File("built/t.dbf")) + from).status, 0);
    createTags("built");
    for (const Tag& t : tags) {
        const std::string tag = t.tag.empty() ? "" : " --tag " + t.tag;
        const Result imported = Ordane("keys " + Q(dir.File("imported/" + t.file)) + " --table " +
                                       Q(dir.File("imported/t.dbf")) + tag);
        const Result built = Ordane("keys " + Q(dir.File("built/" + t.file)) + " --table " + Q(dir.File("built/t.dbf")) + tag);
        ASSERT_EQ(imported.status, 0) << imported.err;
        // Every tag must walk over 600 keys. The smallest, the unique NAME tag, has one entry per
        // name, 700, which needs leaf splits.
        EXPECT_GT(std::count(built.out.begin(), built.out.end(), '\n'), 600) << t.file << tag;
        // The outputs are compared with == inside EXPECT_TRUE, so a mismatch prints only the short
        // note rather than both long outputs.
        EXPECT_TRUE(imported.out == built.out) << t.file << tag << " walks otherwise than a fresh build";
    }
    // Beyond matching walks, verify must find every index consistent with the imported table.
    const Result verified = Ordane("verify " + Q(dir.File("imported/t.dbf")) + indexes);
    EXPECT_EQ(verified.status, 0) << verified.out;
}

}  // namespace
