// Files other programs wrote (the "real" fixtures): every table opens, walks and verifies with the index files
// beside it, except the few listed with the reason they cannot; and the forms other writers use that the set
// shows or that are made here: binary fields in a dBase III table under a CDX tag, tables in other code pages.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ordane_run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ordane_test::Lines;
using ordane_test::Ordane;
using ordane_test::Quote;
using ordane_test::Result;

std::string RealDir() { return FixturesDir() + "/real"; }

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// What a table of the set does that is not "opens, walks and verifies", and why.
struct Exception {
    std::string indexes;  // the index files that belong to it, when their names do not say so
    int verify;           // exit status of verify
    int dump;             // exit status of dump (the walk through every record and field)
    const char* why;
};

const std::map<std::string, Exception>& Exceptions() {
    static const std::map<std::string, Exception> known = {
        {"infused-dbf/dbase_02.dbf", {"", 3, 1, "a dBase II table (version 0x02): another header layout, refused"}},
        {"infused-dbf/dbase_8c.dbf", {"", 3, 1, "a level 7 table (version 0x8C): another header layout, refused"}},
        {"altemiq-geometry/test.dbf", {"", 3, 1, "its memo file was not kept with it: the memo field cannot be read"}},
        {"infused-dbf/dbase_83_missing_memo.dbf", {"", 3, 1, "its memo file is missing by design"}},
        {"xsharp/cdx-corrupt/Corrupt3.DBF", {"", 3, 0, "its UID tag is damaged (kept as a corrupt sample)"}},
        {"xsharp/vo-explorer/Customer.dbf", {"Custname.ntx Custnum.ntx", 0, 0, ""}},
        {"xsharp/vo-explorer/Orders.dbf",
         {"Ordcust.ntx Ordernum.ntx", 3, 0, "both tags lack the last two records, appended after they were built"}},
        {"xsharp/vfp-northwind/categories.dbf", {"", 3, 0, "its CATEGORYID tag holds no entries on disk"}},
        {"xsharp/vfp-northwind/customers.dbf",
         {"", 3, 0,
          "CUSTOMERID holds no entries on disk; REGION and POSTALCODE key null values as blanks in tags "
          "without a null marker"}},
        {"xsharp/vo-ntx-german/TEST1ANSI.DBF",
         {"", 3, 0, "its writer's German order puts the all-blank key of record 32 elsewhere than ours"}},
        {"xsharp/vo-ntx-german/TEST1OEM.DBF",
         {"", 3, 0, "its writer's German order puts the all-blank key of record 32 elsewhere than ours"}},
    };
    return known;
}

// The index files beside a table that carry its name: TABLE.CDX, TABLE.MDX, TABLE.NDX, and TABLE1.NTX ...
std::vector<std::string> IndexesOf(const fs::path& table) {
    const std::string stem = Lower(table.stem().string());
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(table.parent_path())) {
        const std::string name = Lower(entry.path().filename().string());
        const std::string ext = Lower(entry.path().extension().string());
        if (ext != ".cdx" && ext != ".mdx" && ext != ".ndx" && ext != ".ntx") continue;
        std::string rest = Lower(entry.path().stem().string());
        if (!rest.starts_with(stem)) continue;
        rest.erase(0, stem.size());
        if (rest.find_first_not_of("0123456789") != std::string::npos) continue;
        found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(RealFiles, EveryTableOpensWalksAndVerifiesOrSaysWhyNot) {
    if (!fs::is_directory(RealDir())) GTEST_SKIP() << "fixtures folder not found: " << RealDir();
    TempDir dir;
    // Copies, writable: opening an index beside its table may set the table's production flag.
    fs::copy(RealDir(), dir.Path(), fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    int tables = 0;
    std::vector<std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
        if (!entry.is_regular_file() || Lower(entry.path().extension().string()) != ".dbf") continue;
        const std::string relative = fs::relative(entry.path(), dir.Path()).generic_string();
        seen.push_back(relative);
        ++tables;
        const auto known = Exceptions().find(relative);
        std::vector<std::string> indexes;
        if (known != Exceptions().end() && !known->second.indexes.empty()) {
            std::string list = known->second.indexes + " ";
            for (size_t at = 0, space; (space = list.find(' ', at)) != std::string::npos; at = space + 1)
                indexes.push_back((entry.path().parent_path() / list.substr(at, space - at)).string());
        } else {
            indexes = IndexesOf(entry.path());
        }
        std::string options;
        for (const std::string& index : indexes) options += " --index " + Quote(index);
        const int verifyExpected = known != Exceptions().end() ? known->second.verify : 0;
        const int dumpExpected = known != Exceptions().end() ? known->second.dump : 0;
        Result verified = Ordane("verify " + Quote(entry.path().string()) + options);
        EXPECT_EQ(verified.status, verifyExpected) << relative << options << "\n" << verified.out << verified.err;
        if (verified.status == 3) {
            // Each problem verify finds is named: a tag's, or the table's own (its header, its memo file).
            for (const Json& line : Lines(verified.out))
                EXPECT_TRUE(line.contains("tag") || !line.value("problems", Json::array()).empty()) << relative << line;
        }
        Result dumped = Ordane("dump --deleted " + Quote(entry.path().string()));
        EXPECT_EQ(dumped.status, dumpExpected) << relative << "\n" << dumped.err;
        // Each tag walks in both directions to the same entries.
        for (const std::string& index : indexes) {
            if (verifyExpected != 0) break;
            Result tags = Ordane("tags " + Quote(index) + " --table " + Quote(entry.path().string()));
            ASSERT_EQ(tags.status, 0) << index << tags.err;
            for (const Json& tag : Lines(tags.out)) {
                Result keys = Ordane("keys " + Quote(index) + " --table " + Quote(entry.path().string()) +
                                     " --tag " + Quote(tag["tag"].get<std::string>()));
                EXPECT_EQ(keys.status, 0) << index << " " << tag["tag"] << keys.err;
            }
        }
    }
    for (const auto& [name, exception] : Exceptions())
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name << " is listed but not in the set";
    EXPECT_GT(tables, 0);
}

TEST(RealFiles, TablesInOtherCodePagesReadAsTheirText) {
    if (!fs::is_directory(RealDir())) GTEST_SKIP() << "fixtures folder not found: " << RealDir();
    // The mark 0xC9 names 1251; the summary the set keeps names the table's text.
    Result cyrillic = Ordane("dump " + Quote(RealDir() + "/infused-dbf/cp1251.dbf"));
    ASSERT_EQ(cyrillic.status, 0) << cyrillic.err;
    EXPECT_EQ(Lines(cyrillic.out).at(1)["fields"]["NAME"], "больничное");
    EXPECT_EQ(cyrillic.err, "");
    // A mark no writer's list holds (0xF0): the text is UTF-8, which the reader must be told; until then a
    // warning names the mark and the way to say it.
    const std::string odd = RealDir() + "/infused-dbf/dbase_03_cyrillic.dbf";
    Result warned = Ordane("dump " + Quote(odd));
    EXPECT_EQ(warned.status, 0);
    EXPECT_NE(warned.err.find("language driver mark 0xF0"), std::string::npos) << warned.err;
    EXPECT_NE(warned.err.find("--codepage"), std::string::npos) << warned.err;
    Result told = Ordane("dump " + Quote(odd) + " --codepage 65001");
    ASSERT_EQ(told.status, 0) << told.err;
    EXPECT_EQ(Lines(told.out).at(0)["fields"]["ШАР"], "Номер");
    EXPECT_EQ(told.err, "");
}

TEST(RealFiles, ACpgFileNamesTheCodePageOfAMarklessTable) {
    TempDir dir;
    const std::string table = dir.File("shape.dbf");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'NAME C(10)'").status, 0);
    {
        std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(29);
        f.put(0);  // shapefile writers leave the mark at 0
    }
    std::ofstream(dir.File("shape.cpg")) << "CP1251\n";
    std::ofstream(dir.File("in.csv")) << "NAME\nЖук\n";
    Result imported = Ordane("import " + Quote(table) + " --from " + Quote(dir.File("in.csv")));
    ASSERT_EQ(imported.status, 0) << imported.err;
    Result raw = Ordane("dump --raw " + Quote(table));
    EXPECT_EQ(Lines(raw.out).at(0)["fields"]["NAME"], "c6f3ea20202020202020");  // Жук in 1251
    Result upper = Ordane("dump " + Quote(table) + " --filter 'UPPER(NAME) = \"ЖУК\"'");
    EXPECT_EQ(Lines(upper.out).size(), 1u) << upper.err;
}

// A dBase III table with binary fields, as some writers make them, under a CDX tag whose number keys are 8 bytes
// whatever the field's width: the keys order by value, the tag verifies and seeks.
TEST(RealFiles, BinaryFieldsOfADBaseIIITableKeyACdxTag) {
    TempDir dir;
    const std::string table = dir.File("B3.DBF");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x30 --fields 'N I; NAME C(5); W T'").status, 0);
    std::ofstream(dir.File("in.csv")) << "N,NAME,W\n5,e,2020-01-02T10:00:00\n-3,m,2020-01-01T00:00:00\n12,z,\n";
    ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("in.csv"))).status, 0);
    {
        std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
        f.put(0x03);  // now a dBase III table holding the same fields
        f.seekp(28);
        f.put(0);
    }
    const std::string cdx = dir.File("B3.CDX");
    ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(cdx) + " --tag N --key N").status, 0);
    ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(cdx) + " --tag W --key 'TTOS(W)'").status, 0);
    Result verified = Ordane("verify " + Quote(table) + " --index " + Quote(cdx));
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    Result ordered = Ordane("dump " + Quote(table) + " --index " + Quote(cdx) + " --tag N");
    std::vector<int> order;
    for (const Json& r : Lines(ordered.out)) order.push_back(r["fields"]["N"].get<int>());
    EXPECT_EQ(order, (std::vector<int>{-3, 5, 12}));
    Result seek = Ordane("seek " + Quote(table) + " --index " + Quote(cdx) + " --tag N 12");
    EXPECT_EQ(seek.status, 0) << seek.err;
    EXPECT_NE(seek.out.find("\"recno\":3"), std::string::npos) << seek.out;
}

// A tag whose stored expression no longer reads (an unknown function, as another program's library may have)
// fails alone: the other tags of its file order, seek and verify, the bad one says why wherever it is used, and
// no record is written while it cannot be kept in step.
TEST(RealFiles, ATagWhoseExpressionCannotBeReadFailsAlone) {
    for (const char* extension : {"CDX", "MDX"}) {
        SCOPED_TRACE(extension);
        TempDir dir;
        const std::string table = dir.File("T.DBF");
        const std::string index = dir.File(std::string("T.") + extension);
        ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'NAME C(8); N N(4,0)'").status, 0);
        std::ofstream(dir.File("in.csv")) << "NAME,N\nbeta,2\nalpha,3\ngamma,1\n";
        ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("in.csv"))).status, 0);
        ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(index) + " --tag UP --key 'UPPER(NAME)'").status, 0);
        ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(index) + " --tag NUM --key N").status, 0);
        {
            // UPPER( becomes a function of the same length that no library holds.
            std::fstream f(index, std::ios::in | std::ios::out | std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            const size_t at = bytes.find("UPPER(NAME)");
            ASSERT_NE(at, std::string::npos);
            f.seekp(static_cast<std::streamoff>(at));
            f.write("UPPZZ", 5);
        }
        Result verified = Ordane("verify " + Quote(table) + " --index " + Quote(index));
        EXPECT_EQ(verified.status, 3) << verified.out << verified.err;
        std::map<std::string, Json> byTag;
        for (const Json& line : Lines(verified.out)) byTag[line.value("tag", "")] = line;
        EXPECT_EQ(byTag["NUM"]["ok"], true) << verified.out;
        ASSERT_EQ(byTag["UP"]["ok"], false) << verified.out;
        EXPECT_NE(byTag["UP"]["problems"].dump().find("UPPZZ"), std::string::npos) << verified.out;

        Result ordered = Ordane("dump " + Quote(table) + " --index " + Quote(index) + " --tag NUM");
        ASSERT_EQ(ordered.status, 0) << ordered.err;
        std::vector<std::string> names;
        for (const Json& r : Lines(ordered.out)) names.push_back(r["fields"]["NAME"].get<std::string>());
        EXPECT_EQ(names, (std::vector<std::string>{"gamma", "beta", "alpha"}));

        Result bad = Ordane("dump " + Quote(table) + " --index " + Quote(index) + " --tag UP");
        EXPECT_NE(bad.status, 0);
        EXPECT_NE(bad.err.find("UP"), std::string::npos) << bad.err;
        EXPECT_NE(bad.err.find("UPPZZ"), std::string::npos) << bad.err;

        const auto before = fs::file_size(table);
        std::ofstream(dir.File("more.csv")) << "NAME,N\ndelta,4\n";
        Result added = Ordane("import " + Quote(table) + " --index " + Quote(index) + " --from " +
                              Quote(dir.File("more.csv")));
        EXPECT_NE(added.status, 0);
        EXPECT_NE(added.err.find("UPPZZ"), std::string::npos) << added.err;
        EXPECT_EQ(fs::file_size(table), before);
    }
}

// A table whose driver byte names the double-byte page 936: its text and field names read and write as whole
// characters, upper case leaves the characters alone, and a field cut within a character never shows half of it.
TEST(RealFiles, ADoubleBytePageNamedInTheDriverByteReadsWholeCharacters) {
    TempDir dir;
    const std::string table = dir.File("GBK.DBF");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'NAME C(5); XX C(2)'").status, 0);
    {
        std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(29);
        f.put(0x7A);  // the driver byte of 936
        f.seekp(64);
        f.write("\xD6\xD0", 2);  // the second field's name: 中
    }
    std::ofstream(dir.File("in.csv")) << "NAME,中\n中文a,x\nab,y\n";
    Result imported = Ordane("import " + Quote(table) + " --from " + Quote(dir.File("in.csv")));
    ASSERT_EQ(imported.status, 0) << imported.err;
    Result raw = Ordane("dump --raw " + Quote(table));
    EXPECT_EQ(Lines(raw.out).at(0)["fields"]["NAME"], "d6d0cec461") << raw.out;
    Result upper = Ordane("dump " + Quote(table) + " --filter 'UPPER(NAME) = \"中文A\"'");
    ASSERT_EQ(Lines(upper.out).size(), 1u) << upper.out << upper.err;
    EXPECT_EQ(Lines(upper.out).at(0)["fields"]["中"], "x");
    {
        // Another writer cut the first record's name within its third character.
        std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(8);
        const int header = f.get() | f.get() << 8;
        f.seekp(header + 1);
        f.write("\xD6\xD0\xCE\xC4\xD6", 5);
    }
    for (const char* format : {"", " --format csv", " --format sql"}) {
        Result dumped = Ordane("dump " + Quote(table) + format);
        ASSERT_EQ(dumped.status, 0) << format << dumped.err;
        EXPECT_NE(dumped.out.find("中文"), std::string::npos) << format << dumped.out;
        EXPECT_EQ(dumped.out.find("\xEF\xBF\xBD"), std::string::npos) << format << dumped.out;  // no U+FFFD
    }
}

}  // namespace
