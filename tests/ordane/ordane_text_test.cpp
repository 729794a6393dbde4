// What the user types is UTF-8: filters, key and FOR expressions, seek keys and imported values reach the table
// in its code page, and a character the page lacks is an error that names it.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/cursor/index_formats.h"
#include "ordane_run.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

using namespace ordane_test;

struct PageCase {
    int codePage;
    std::vector<std::string> names;  // non-ASCII names the page holds
    std::string foreign;             // a character it lacks
};

// The names of the case, imported from UTF-8 CSV into a table of the case's code page.
std::string MakeTable(const TempDir& dir, const PageCase& c) {
    const std::string table = dir.File("t.dbf");
    EXPECT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'NAME C(12); N N(3)'").status, 0);
    std::ofstream csv(dir.File("in.csv"));
    csv << "NAME,N\nplain,0\n";
    for (size_t i = 0; i < c.names.size(); ++i) csv << c.names[i] << "," << i + 1 << "\n";
    csv.close();
    std::string err;
    EXPECT_EQ(Ordane("import " + Quote(table) + " --codepage " + std::to_string(c.codePage) + " --from " +
                         Quote(dir.File("in.csv")),
                     &err)
                  .status,
              0)
        << err;
    return table;
}

const PageCase kPages[] = {
    {437, {"Müller", "Straße", "Café", "╔═╗ box"}, "Ø"},
    {850, {"Müller", "Straße", "Café", "Øre"}, "€"},
    {1252, {"Müller", "Straße", "Café", "Øre"}, "╔"},
};

// Filters, key expressions, FOR conditions (for the formats that keep one) and seek all find each record by its
// name as typed; the names themselves came in through import.
TEST(OrdaneText, TypedTextFindsTheStoredRecords) {
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.codePage);
        TempDir dir;
        const std::string table = MakeTable(dir, c), cp = " --codepage " + std::to_string(c.codePage) + " ";
        for (size_t i = 0; i < c.names.size(); ++i) {
            const std::string& name = c.names[i];
            SCOPED_TRACE(name);
            const int64_t recno = static_cast<int64_t>(i) + 2;
            std::string err;
            Result filtered = Ordane("dump " + Quote(table) + cp + "--filter " + Quote("TRIM(NAME) = \"" + name + "\""), &err);
            ASSERT_EQ(filtered.status, 0) << err;
            std::vector<Json> rows = Lines(filtered.out);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0]["recno"], recno);
            EXPECT_EQ(rows[0]["fields"]["NAME"], name);

            // A key expression holding the name puts its record first; a FOR condition admits only it.
            const std::string ndx = dir.File("k.ndx");
            ASSERT_EQ(Ordane("index " + Quote(table) + cp + "--create " + Quote(ndx) + " --key " +
                                 Quote("IIF(TRIM(NAME) = \"" + name + "\", \"0\", \"1\") + NAME"),
                             &err).status,
                      0) << err;
            EXPECT_EQ(Lines(Ordane("keys " + Quote(ndx) + cp + "--table " + Quote(table)).out).at(0)["recno"], recno);
            Result seek = Ordane("seek " + Quote(table) + cp + "--index " + Quote(ndx) + " --exact " + Quote("0" + name), &err);
            ASSERT_EQ(seek.status, 0) << err;
            EXPECT_EQ(Lines(seek.out).at(0)["recno"], recno);
            Result contained = Ordane("dump " + Quote(table) + cp + "--filter " + Quote("(\"" + name + "\" $ NAME)"), &err);
            ASSERT_EQ(contained.status, 0) << err;
            EXPECT_EQ(Lines(contained.out).size(), 1u);
            // Every format that keeps a FOR condition admits just that record.
            for (const std::string& extension : TdvIndexFormats::BuildableExtensions()) {
                if (!TdvIndexFormats::Capabilities(extension).forCondition) continue;
                const std::string file = dir.File("f" + extension);
                ASSERT_EQ(Ordane("index " + Quote(table) + cp + "--create " + Quote(file) + " --tag F --key NAME --for " +
                                     Quote("TRIM(NAME) = \"" + name + "\""),
                                 &err).status,
                          0) << err;
                std::vector<Json> admitted = Lines(Ordane("keys " + Quote(file) + cp + "--table " + Quote(table)).out);
                ASSERT_EQ(admitted.size(), 1u) << extension;
                EXPECT_EQ(admitted[0]["recno"], recno) << extension;
            }
        }
    }
}

// The name in upper case through UPPER matches the upper case typed.
void CheckUpperMatches(const PageCase& c) {
    SCOPED_TRACE(c.codePage);
    TempDir dir;
    const std::string table = MakeTable(dir, c);
    Result r = Ordane("dump " + Quote(table) + " --codepage " + std::to_string(c.codePage) +
                      " --filter 'UPPER(NAME) = \"MÜLLER\"'");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(Lines(r.out).size(), 1u);
    EXPECT_EQ(Lines(r.out)[0]["fields"]["NAME"], "Müller");
}

TEST(OrdaneText, UpperOfTheStoredNameMatchesTheTypedOne) { CheckUpperMatches(kPages[2]); }

// UPPER changes case by the table's code page: ü is 0x81 in 437 and 850 and becomes Ü, 0x9A, as in 1252 0xFC
// becomes 0xDC.
TEST(OrdaneText, UpperOfTheStoredNameMatchesTheTypedOneInOemPages) {
    CheckUpperMatches(kPages[0]);
    CheckUpperMatches(kPages[1]);
}

// A character the code page lacks stops the command with its name, whatever took it.
TEST(OrdaneText, ACharacterThePageLacksIsNamed) {
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.codePage);
        TempDir dir;
        const std::string table = MakeTable(dir, c), cp = " --codepage " + std::to_string(c.codePage) + " ";
        ASSERT_EQ(Ordane("index " + Quote(table) + cp + "--create " + Quote(dir.File("n.ndx")) + " --key NAME").status, 0);
        std::ofstream(dir.File("bad.csv")) << "NAME,N\nx" << c.foreign << "y,9\n";
        const std::string commands[] = {
            "dump " + Quote(table) + cp + "--filter " + Quote("NAME = \"" + c.foreign + "\""),
            "index " + Quote(table) + cp + "--create " + Quote(dir.File("x.ndx")) + " --key " + Quote("NAME + \"" + c.foreign + "\""),
            "seek " + Quote(table) + cp + "--index " + Quote(dir.File("n.ndx")) + " " + Quote(c.foreign),
            "import " + Quote(table) + cp + "--from " + Quote(dir.File("bad.csv")),
        };
        for (const std::string& command : commands) {
            SCOPED_TRACE(command);
            std::string err;
            EXPECT_EQ(Ordane(command, &err).status, 1);
            EXPECT_NE(err.find("the character \"" + c.foreign + "\""), std::string::npos) << err;
            EXPECT_NE(err.find("code page " + std::to_string(c.codePage)), std::string::npos) << err;
        }
        EXPECT_EQ(Lines(Ordane("dump " + Quote(table) + cp).out).size(), c.names.size() + 1);  // nothing imported
    }
}

}  // namespace
