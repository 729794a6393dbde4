// The ordane tool, run as a process: its output and exit codes over peer-made tables and tables it creates.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "ordane_run.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using namespace ordane_test;

// Exit codes the tool is expected to use: 0 for version and help, 2 for usage errors (a missing
// file argument, an unknown command, an unknown format), and 1 when the file is missing or its
// header does not parse.
TEST(OrdaneTool, ExitCodesAndMessages) {
    std::string err;
    EXPECT_EQ(Ordane("--version").status, 0);
    EXPECT_EQ(Ordane("dump --help").status, 0);
    EXPECT_EQ(Ordane("info", &err).status, 2);
    EXPECT_EQ(Ordane("frobnicate x", &err).status, 2);
    EXPECT_EQ(Ordane("dump x.dbf --format xml", &err).status, 2);
    TempDir dir;
    Result missing = Ordane("info " + Quote(dir.File("none.dbf")), &err);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(err.find("File not found - "), std::string::npos) << err;
    // Forty identical bytes give a file long enough to read as a header, which the tool must still
    // reject.
    WriteFileBytes(dir.File("junk.dbf"), std::vector<uint8_t>(40, 0x04));
    EXPECT_EQ(Ordane("dump " + Quote(dir.File("junk.dbf")), &err).status, 1);
    EXPECT_NE(err.find("dBase DBF file header invalid"), std::string::npos) << err;
}

// Dump shows what other programs stored: the decoded values expected.json lists.
TEST(OrdaneTool, DumpShowsThePeerTablesValues) {
    if (!FixturesAvailable()) GTEST_SKIP() << "fixtures folder not found: " << FixturesDir();
    // Each folder holds a table written by another program and an expected.json listing its code
    // page, table name, fields and the decoded value of every field in every record.
    for (const char* folder : {"pydbf/db3_types", "pydbf/db3_cp850", "pydbf/vfp_all", "pydbf/fp_memo", "dbffile/vfp",
                               "xbase64/dbt3_memo", "shapelib/db3_cli"}) {
        SCOPED_TRACE(folder);
        std::ifstream in(FixturePath(std::string("peer/") + folder + "/expected.json"));
        Json expected = Json::parse(in);
        // substr(2) drops the two-letter prefix, so "cp850" becomes the "850" that --codepage
        // takes; a folder with no codepage entry falls back to 437.
        std::string codepage = expected.value("codepage", "cp437").substr(2);
        std::string table = FixturePath(std::string("peer/") + folder + "/" + expected["table"].get<std::string>());
        // --deleted includes deleted records, so the record count and recno sequence line up with
        // the full list in expected.json.
        Result r = Ordane("dump --deleted --codepage " + codepage + " " + Quote(table));
        ASSERT_EQ(r.status, 0);
        std::vector<Json> records = Lines(r.out);
        ASSERT_EQ(records.size(), expected["records"].size());
        int compared = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const Json& want = expected["records"][i];
            EXPECT_EQ(records[i]["recno"], want["recno"]);
            EXPECT_EQ(records[i]["deleted"], want["deleted"]);
            for (const Json& field : expected["fields"]) {
                std::string name = field["name"];
                std::string type = field["type"];
                ASSERT_TRUE(records[i]["fields"].contains(name)) << name << " record " << want["recno"];
                const Json& got = records[i]["fields"][name];
                const Json& value = want["fields"][name]["value"];
                // The comparison depends on the field type; a logical whose expected value is null
                // must dump as JSON null.
                if (type == "L" && value.is_null()) {
                    EXPECT_EQ(got, nullptr) << name;  // blank or '?' logicals have no value
                } else if (type == "Y") {
                    // Currency values are listed as decimal strings, parsed here and compared to
                    // the dumped number within 1e-4.
                    EXPECT_NEAR(got.get<double>(), std::stod(value.get<std::string>()), 1e-4) << name;
                } else if ((type == "N" || type == "F" || type == "B") && value.is_number()) {
                    // The tolerance grows with the value: for an expected 1234.5 the allowed gap
                    // is 1e-9 * 1235.5, about 1.2e-6, and near zero it stays 1e-9.
                    EXPECT_NEAR(got.get<double>(), value.get<double>(), 1e-9 * (1 + std::abs(value.get<double>())))
                        << name;
                } else if (type == "G") {
                    // continue also skips ++compared, so general fields do not count toward the
                    // check that something was compared.
                    continue;  // base64 of the bytes; checked by the memo tests
                } else if (type == "T" && value.is_string()) {
                    // Only the first 19 characters of each datetime string are compared, so
                    // anything either side writes after them is ignored.
                    EXPECT_EQ(got.get<std::string>().substr(0, 19), value.get<std::string>().substr(0, 19)) << name;
                } else if (type == "T") {
                    // A datetime with no string expected must dump as null.
                    EXPECT_TRUE(got.is_null()) << name;
                } else {
                    // All other types, and numeric fields whose expected value is not a number,
                    // must match exactly as JSON.
                    EXPECT_EQ(got, value) << name << " record " << want["recno"];
                }
                ++compared;
            }
        }
        // A table whose expectation lists no records, or only fields shown elsewhere, would pass unread.
        EXPECT_GT(compared, 0);
    }
}

// Creates an empty table with five fields, then reads back the single JSON object that info
// prints.
TEST(OrdaneTool, InfoDescribesTheTable) {
    TempDir dir;
    std::string table = dir.File("people.dbf");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x8B --fields 'NAME C(30); PAY N(9,2); BORN D; OK L; NOTE M'")
                  .status,
              0);
    Result r = Ordane("info " + Quote(table));
    ASSERT_EQ(r.status, 0);
    Json info = Json::parse(r.out);
    EXPECT_EQ(info["file"], "people.dbf");
    EXPECT_EQ(info["version"], 0x8B);
    // One byte for the record's deletion flag plus each field's width: C 30, N 9, D 8, L 1 and M
    // 10, so 59.
    EXPECT_EQ(info["record_length"], 1 + 30 + 9 + 8 + 1 + 10);
    EXPECT_EQ(info["record_count"], 0);
    EXPECT_EQ(info["memo"], "dbt4");
    EXPECT_EQ(info["encrypted"], false);
    ASSERT_EQ(info["fields"].size(), 5u);
    // Index 1 is PAY, the second field in the order the spec declares them.
    EXPECT_EQ(info["fields"][1], Json::parse(R"({"name":"PAY","type":"N","length":9,"decimals":2})"));
    std::string err;
    // An unknown type letter in a well-formed spec fails with exit 1, while a spec that does not
    // parse, such as the missing close parenthesis below, is a usage error with exit 2.
    EXPECT_EQ(Ordane("create " + Quote(dir.File("bad.dbf")) + " --version 0x03 --fields 'X Q(3)'", &err).status, 1);
    EXPECT_EQ(Ordane("create " + Quote(dir.File("bad.dbf")) + " --version 0x03 --fields 'X C(3'", &err).status, 2);
}

// A field whose null bit is set dumps as null in every format, whatever its bytes hold; the field that keeps the
// bits is the table's own and not shown, except in the stored bytes --raw shows.
TEST(OrdaneTool, NullFieldsDumpAsNullAndTheirFlagsStayHidden) {
    if (!FixturesAvailable()) GTEST_SKIP() << "no fixtures";
    const std::string table = Quote(FixturePath("real/xsharp/vfp-northwind/orders.dbf"));
    Result r = Ordane("dump " + table);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<Json> rows = Lines(r.out);
    // rows[760] below needs at least 761 rows, hence the strict greater-than on 760.
    ASSERT_GT(rows.size(), 760u);
    const Json& unshipped = rows[760]["fields"];  // order 11008: not shipped, no region
    EXPECT_EQ(unshipped["ORDERID"], 11008);
    EXPECT_TRUE(unshipped["SHIPPEDDAT"].is_null());
    EXPECT_TRUE(unshipped["SHIPREGION"].is_null());
    EXPECT_EQ(unshipped["SHIPCITY"], "Graz");
    // The flag field is absent from the default JSON dump and from CSV, but --raw shows it on the
    // first record.
    EXPECT_FALSE(unshipped.contains("_NullFlags"));
    EXPECT_TRUE(Lines(Ordane("dump " + table + " --raw").out)[0]["fields"].contains("_NullFlags"));
    r = Ordane("dump " + table + " --format csv");
    EXPECT_EQ(r.out.find("_NullFlags"), std::string::npos);
    r = Ordane("dump " + table + " --format sql --dialect sqlite");
    // Matching the whole VALUES tuple checks that the null fields come out as the NULL keyword,
    // along with the column order and the four decimals of 79.4600.
    EXPECT_NE(r.out.find("VALUES(11008,'ERNSH',7,'1998-04-08','1998-05-06',NULL,3,79.4600,'Ernst Handel',"
                         "'Kirchgasse 6','Graz',NULL,'8010','Austria');"),
              std::string::npos);
}

// Round trips through the tool: CSV import and dump, re-import of dump's own JSON lines into a
// second table, CSV dump, the raw bytes of an empty number, byte-order marks, and rejected input.
TEST(OrdaneTool, ImportedRecordsDumpBackTheSame) {
    TempDir dir;
    std::string table = dir.File("t.dbf");
    ASSERT_EQ(Ordane("create " + Quote(table) +
                     " --version 0x83 --fields 'TITLE C(20); QTY N(6,1); BORN D; OK L; NOTE M'")
                  .status,
              0);
    // The rows mix hard cases: a quoted value holding a comma, doubled quotes, box-drawing
    // characters and a newline; a row whose other cells are all empty; and a non-ASCII name with a
    // spelled-out false.
    std::ofstream(dir.File("in.csv")) << "TITLE,QTY,BORN,OK,NOTE\r\n"
                                      << "\"Box \u2554\u2550\u2557, quoted \"\"x\"\"\",12.5,2024-01-31,T,\"two\nlines\"\r\n"
                                      << "Plain,,,,\r\n"
                                      << "M\u00fcller,-3,1999-12-31,false,\r\n";
    std::string err;
    ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("in.csv")), &err).status, 0) << err;
    Result r = Ordane("dump " + Quote(table));
    ASSERT_EQ(r.status, 0);
    std::vector<Json> records = Lines(r.out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["fields"], Json::parse(R"({"TITLE":"Box ╔═╗, quoted \"x\"","QTY":12.5,"BORN":"2024-01-31",
                                                    "OK":true,"NOTE":"two\nlines"})"));
    // Empty CSV cells become null for the numeric, date and logical fields but an empty string for
    // the memo.
    EXPECT_EQ(records[1]["fields"], Json::parse(R"({"TITLE":"Plain","QTY":null,"BORN":null,"OK":null,"NOTE":""})"));
    EXPECT_EQ(records[2]["fields"]["TITLE"], "Müller");

    // Dump's own lines import again, deleted flags included; CSV shows the same values.
    std::string copy = dir.File("copy.dbf");
    ASSERT_EQ(Ordane("create " + Quote(copy) + " --version 0x83 --fields 'TITLE C(20); QTY N(6,1); BORN D; OK L; NOTE M'")
                  .status,
              0);
    // Dump's JSON lines are written out as the copy's import input; identical dump output below
    // shows nothing changed on the way.
    std::ofstream(dir.File("in.jsonl")) << r.out;
    ASSERT_EQ(Ordane("import " + Quote(copy) + " --from " + Quote(dir.File("in.jsonl")), &err).status, 0) << err;
    EXPECT_EQ(Ordane("dump " + Quote(copy)).out, r.out);
    Result csv = Ordane("dump --format csv " + Quote(copy));
    // The substr runs through the first newline, so this checks the header line and its CRLF
    // ending.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n') + 1), "TITLE,QTY,BORN,OK,NOTE\r\n");
    // In CSV the logical reads true rather than the imported T, quotes are doubled again, and the
    // newline stays inside the quoted value.
    EXPECT_NE(csv.out.find("\"Box ╔═╗, quoted \"\"x\"\"\",12.5,2024-01-31,true,\"two\nlines\"\r\n"), std::string::npos)
        << csv.out;

    Result raw = Ordane("dump --raw " + Quote(copy));
    // The second record's QTY was empty, so its six stored bytes are spaces, which --raw shows in
    // hex as six 20 pairs.
    EXPECT_EQ(Lines(raw.out)[1]["fields"]["QTY"], "202020202020");

    // A byte-order mark before the header, as spreadsheet programs write it, is not part of the first name.
    for (const char* name : {"bom.csv", "bom.jsonl"}) {
        // Each file holds the mark, then either a one-column CSV header and row or a JSON object
        // with the same title.
        const bool csvInput = std::string(name).find(".csv") != std::string::npos;
        std::ofstream(dir.File(name)) << "\xEF\xBB\xBF" << (csvInput ? "TITLE\r\nMarked\r\n" : "{\"TITLE\":\"Marked\"}\n");
        ASSERT_EQ(Ordane("import " + Quote(copy) + " --from " + Quote(dir.File(name)), &err).status, 0) << err;
    }
    // Both files append a record titled Marked; if the mark had stuck to the first name, that
    // column would be unknown and the import above would have failed.
    EXPECT_EQ(Lines(Ordane("dump " + Quote(copy)).out).back()["fields"]["TITLE"], "Marked");

    std::ofstream(dir.File("bad.csv")) << "TITLE,NOPE\r\nx,y\r\n";
    // A column the table lacks makes the import fail with exit 1.
    EXPECT_EQ(Ordane("import " + Quote(copy) + " --from " + Quote(dir.File("bad.csv")), &err).status, 1);
    std::ofstream(dir.File("bad2.csv")) << "BORN\r\n2024-02-30\r\n";
    // An impossible date, February 30, also fails with exit 1.
    EXPECT_EQ(Ordane("import " + Quote(copy) + " --from " + Quote(dir.File("bad2.csv")), &err).status, 1);
}

// The tool takes a field for a memo only when the field layer does: a P field keeps no memo here and shows its text.
TEST(OrdaneTool, DumpTakesMemoFieldsAsTheFieldLayerDoes) {
    TempDir dir;
    std::string table = dir.File("pic.dbf");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0xF5 --fields 'PIC C(10); NOTE M'").status, 0);
    std::ofstream(dir.File("in.csv")) << "PIC,NOTE\r\n12,memo text\r\n";
    std::string err;
    ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("in.csv")), &err).status, 0) << err;
    std::vector<uint8_t> bytes = ReadFileBytes(table);
    // The 32-byte header is followed by the first descriptor's 11-byte name, which puts its type
    // letter at offset 43.
    bytes[32 + 11] = 'P';  // the first descriptor's type letter
    WriteFileBytes(table, bytes);
    Result r = Ordane("dump " + Quote(table), &err);
    ASSERT_EQ(r.status, 0) << err;
    // After the patch, PIC's stored text "12" dumps as plain text instead of being followed as a
    // memo reference, and NOTE still resolves to its memo.
    EXPECT_EQ(Lines(r.out).at(0)["fields"], Json::parse(R"({"PIC":"12","NOTE":"memo text"})"));
}

// Several processes import into one shared table at once, with an index (record by record) and without (in
// batches); every record and index entry arrives exactly once.
TEST(OrdaneTool, ConcurrentImportsLoseNothing) {
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "with an index" : "without an index");
        TempDir dir;
        std::string table = dir.File("shared.dbf");
        std::string ndx = dir.File("who_n.ndx");
        ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'WHO C(2); N N(5)'").status, 0);
        if (indexed) {
            ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(ndx) + " --key 'WHO+STR(N,5)'").status, 0);
        }
        // Each process imports kRecords rows tagged P0, P1 or P2 with N from 0 to kRecords - 1, so
        // every (WHO, N) pair is unique across the shared table.
        const int kProcesses = 3, kRecords = indexed ? 400 : 40000;
        for (int p = 0; p < kProcesses; ++p) {
            std::ofstream csv(dir.File("p" + std::to_string(p) + ".csv"));
            csv << "WHO,N\n";
            for (int i = 0; i < kRecords; ++i) csv << "P" << p << "," << i << "\n";
        }
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (int p = 0; p < kProcesses; ++p) {
            // p is captured by value so each child reads its own CSV; the lambda returns the
            // shell's exit status for Wait to report.
            children.push_back(std::make_unique<ChildProcess>([&, p](ChildProcess&) {
                int status = 0;
                RunCommand(Quote(ORDANE_PATH) + " import " + Quote(table) +
                               (indexed ? " --index " + Quote(ndx) : "") + " --from " +
                               Quote(dir.File("p" + std::to_string(p) + ".csv")) + " 2>/dev/null",
                           &status);
                return status;
            }));
        }
        for (auto& child : children) EXPECT_EQ(child->Wait(), 0);
        std::vector<Json> records = Lines(Ordane("dump " + Quote(table)).out);
        // The table must hold every row from every process, for example 3 * 400 = 1200 with the
        // index.
        ASSERT_EQ(records.size(), static_cast<size_t>(kProcesses * kRecords));
        std::vector<std::vector<int>> seen(kProcesses, std::vector<int>(kRecords, 0));
        for (const Json& r : records) {
            // The digit after P in WHO picks the process and N picks the row, so WHO "P2" with N
            // 17 counts into seen[2][17].
            int p = r["fields"]["WHO"].get<std::string>()[1] - '0';
            seen[static_cast<size_t>(p)][r["fields"]["N"].get<size_t>()]++;
        }
        // Each count must be exactly 1: 0 means a record was lost, 2 that it arrived twice.
        for (const auto& row : seen)
            for (int count : row) EXPECT_EQ(count, 1);
        // verify then checks the table, and in the indexed run the index as well, with all imports
        // finished.
        Result verified = Ordane("verify " + Quote(table) + (indexed ? " --index " + Quote(ndx) : ""));
        EXPECT_EQ(verified.status, 0) << verified.out;
    }
}

// Index commands over a table the tool builds: build, order, seek, keys, upkeep on import, verify, reindex.
TEST(OrdaneTool, IndexCommandsBuildSeekWalkAndVerify) {
    TempDir dir;
    std::string table = dir.File("t.dbf"), ndx = dir.File("by_name.ndx"), num = dir.File("num.ndx");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'NAME C(10); N N(5); D D'").status, 0);
    std::ofstream(dir.File("a.csv")) << "NAME,N,D\npear,3,2020-01-03\napple,1,2020-01-01\nfig,2,\n";
    ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("a.csv"))).status, 0);
    std::string err;
    ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(ndx) + " --key 'UPPER(NAME)'", &err).status,
              0) << err;
    ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(num) + " --tag NUM --key N").status, 0);
    // Asking for an .idx file this way is a usage error with exit 2, while a key naming no field
    // of the table fails with exit 1.
    EXPECT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(dir.File("x.idx")) + " --tag X --key N", &err).status, 2);
    EXPECT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(dir.File("y.ndx")) + " --tag Y --key 'NOPE+1'", &err).status, 1);

    // New records reach the index files named on import.
    std::ofstream(dir.File("b.csv")) << "NAME,N\nbanana,4\n";
    // Record 4, banana, is added to both index files because both are named on the import.
    ASSERT_EQ(Ordane("import " + Quote(table) + " --index " + Quote(ndx) + " --index " + Quote(num) + " --from " +
                     Quote(dir.File("b.csv")))
                  .status,
              0);
    // Joins the NAME of each dumped record in dump order, each followed by a space.
    auto names = [&](const std::string& args) {
        std::string joined;
        for (const Json& r : Lines(Ordane("dump " + Quote(table) + " " + args).out))
            joined += r["fields"]["NAME"].get<std::string>() + " ";
        return joined;
    };
    // Without an index the dump follows record order: pear 1, apple 2, fig 3, banana 4.
    EXPECT_EQ(names(""), "pear apple fig banana ");
    EXPECT_EQ(names("--index " + Quote(ndx) + " --tag by_name"), "apple banana fig pear ");
    // The N index orders apple 1, fig 2, pear 3, banana 4, and the filter N > 1 then drops apple.
    EXPECT_EQ(names("--index " + Quote(num) + " --tag NUM --filter 'N > 1'"), "fig pear banana ");
    EXPECT_EQ(Ordane("dump " + Quote(table) + " --index " + Quote(ndx) + " --tag NOSUCH", &err).status, 1);
    EXPECT_NE(err.find("Cannot find index tag NOSUCH"), std::string::npos) << err;
    // A filter expression cut off after its operator fails with exit 1.
    EXPECT_EQ(Ordane("dump " + Quote(table) + " --filter 'N +'", &err).status, 1);

    std::vector<Json> keys = Lines(Ordane("keys " + Quote(ndx) + " --table " + Quote(table)).out);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], Json::parse(R"({"recno":2,"key":"APPLE"})"));
    // The N index's fourth key is banana's 4, record 4, shown as the number 4.0.
    EXPECT_EQ(Lines(Ordane("keys " + Quote(num) + " --table " + Quote(table)).out)[3], Json::parse(R"({"recno":4,"key":4.0})"));

    // Without --exact, BAN matches as a key prefix and finds BANANA, record 4; with --exact the
    // same key finds no entry, and the command exits 4 with a message naming the tag.
    Result found = Ordane("seek " + Quote(table) + " --index " + Quote(ndx) + " BAN");
    ASSERT_EQ(found.status, 0);
    EXPECT_EQ(Lines(found.out)[0]["recno"], 4);
    EXPECT_EQ(Ordane("seek " + Quote(table) + " --index " + Quote(ndx) + " --exact BAN", &err).status, 4);
    EXPECT_EQ(err, "ordane: no entry of tag BY_NAME has the key BAN\n");
    // Seeking 2 in the N index finds fig, record 3.
    EXPECT_EQ(Lines(Ordane("seek " + Quote(table) + " --index " + Quote(num) + " 2").out)[0]["recno"], 3);

    Result verified = Ordane("verify " + Quote(table) + " --index " + Quote(ndx) + " --index " + Quote(num));
    EXPECT_EQ(verified.status, 0) << verified.out;
    // The first line reports the name index: four keys and no problems.
    EXPECT_EQ(Lines(verified.out)[0], Json::parse(R"({"tag":"BY_NAME","keys":4,"ok":true,"problems":[]})"));

    // A record appended behind the index's back is reported, and a rebuild mends it.
    ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("b.csv"))).status, 0);
    // The import above named no index, so the name index is one record short and verify exits 3
    // until reindex rebuilds it.
    Result stale = Ordane("verify " + Quote(table) + " --index " + Quote(ndx));
    EXPECT_EQ(stale.status, 3);
    EXPECT_EQ(Lines(stale.out)[0]["ok"], false);
    EXPECT_EQ(Ordane("reindex " + Quote(table) + " --index " + Quote(ndx)).status, 0);
    EXPECT_EQ(Ordane("verify " + Quote(table) + " --index " + Quote(ndx)).status, 0);
}

// The peer-made NDX files check sound and walk in the order other programs wrote.
TEST(OrdaneTool, VerifyAcceptsPeerIndexes) {
    // The table and its four index files are copied into a scratch folder, and verify runs over
    // them there.
    if (!FixturesAvailable()) GTEST_SKIP() << "fixtures folder not found: " << FixturesDir();
    TempDir dir;
    for (const char* file : {"PEOPLE.DBF", "LNAME.NDX", "AMOUNT.NDX", "BORN.NDX", "ULNAME.NDX"})
        dir.CopyFixture(std::string("peer/xbase64/ndx_people/") + file);
    Result r = Ordane("verify " + Quote(dir.File("PEOPLE.DBF")) + " --index " + Quote(dir.File("LNAME.NDX")) +
                      " --index " + Quote(dir.File("AMOUNT.NDX")) + " --index " + Quote(dir.File("BORN.NDX")) +
                      " --index " + Quote(dir.File("ULNAME.NDX")));
    EXPECT_EQ(r.status, 0) << r.out;
    // verify prints one JSON line for each index given, four here.
    EXPECT_EQ(Lines(r.out).size(), 4u);
}

}  // namespace
