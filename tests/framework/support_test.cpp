// The framework's lists, memory stream, INI file and message formatting.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/data/db_error.h"
#include "framework/data/index_defs.h"
#include "framework/data/ini_file.h"
#include "framework/data/stream.h"
#include "framework/data/strings.h"

using namespace velmora;

namespace {

// Names match ignoring case: SetValue("sales") finds the line that SetValue("SALES") added and
// rewrites it with the new spelling, "sales=/other/", so the count stays 2.
TEST(StringList, NameValueAccessAndChangeNotifications) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TStrings&) { ++changes; };
    list.Add("Default Directory=/prog/");
    list.SetValue("SALES", "/data/");
    EXPECT_EQ(list.Values("sales"), "/data/");
    list.SetValue("sales", "/other/");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list[1], "sales=/other/");
    EXPECT_EQ(list.Names(0), "Default Directory");
    EXPECT_EQ(list.ValueFromIndex(0), "/prog/");
    EXPECT_EQ(list.IndexOfName("DEFAULT DIRECTORY"), 0);
    list.SetValue("sales", "");  // an empty value removes the line
    EXPECT_EQ(list.Count(), 1);
    // The Add, the two writes and the removal each raise OnChange once, which gives 4.
    EXPECT_EQ(changes, 4);

    // Between BeginUpdate and EndUpdate nothing is notified. Move(2, 1) takes "b" from index 2 to
    // index 1, ahead of "a".
    list.BeginUpdate();
    list.Add("a");
    list.Add("b");
    list.Move(2, 1);
    list.EndUpdate();
    EXPECT_EQ(changes, 5);  // one notification for the whole update
    EXPECT_EQ(list.Text(), "Default Directory=/prog/\nb\na\n");
    // "\r\n", a lone "\r" and "\n" each end a line, and the final break adds no empty line, so
    // there are three lines. IndexOf ignores case, so "Z" finds "z" at 2.
    list.SetText("x\r\ny\rz\n");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf("Z"), 2);
    // With three lines, index 3 is out of range and the message carries that index. ADD_FAILURE
    // fails the test when nothing is thrown.
    try {
        list.Get(3);
        ADD_FAILURE();
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    EXPECT_THROW(list.Delete(-1), EStringListError);
    // Insert at 5 is past Count (3) and throws, as Delete does for a negative index.
    EXPECT_THROW(list.Insert(5, "q"), EStringListError);
}

TEST(MemoryStream, ReadWriteSeekAndGaps) {
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Size(), 6);
    s.SetPosition(0);
    // Writing at position 0 overwrites in place, so Size stays 6.
    s.WriteBuffer("XY", 2);  // overwrites in place
    char buf[16] = {};
    s.SetPosition(0);
    // Asked for 100 bytes, Read returns only the 6 that are left. At the end it returns 0 rather
    // than throwing.
    EXPECT_EQ(s.Read(buf, 100), 6);
    EXPECT_EQ(std::string(buf, 6), "XYcdef");
    EXPECT_EQ(s.Read(buf, 1), 0);
    // soFromEnd counts forward from the end: Seek(2) puts the position at 6 + 2 = 8. The one-byte
    // write there makes Size 9, and bytes 6 and 7 read as zero.
    s.Seek(2, TSeekOrigin::soFromEnd);
    s.WriteBuffer("!", 1);  // beyond the end: the gap is zero-filled
    EXPECT_EQ(s.Size(), 9);
    EXPECT_EQ(s.Bytes()[6], '\0');
    // ReadBuffer, unlike Read, throws when fewer bytes remain than were asked for; the position is
    // 9, at the end.
    EXPECT_THROW(s.Seek(-1, TSeekOrigin::soFromBeginning), EStreamError);
    EXPECT_THROW(s.ReadBuffer(buf, 1), EStreamError);
    // Shrinking to 3 pulls the position back from 9.
    s.SetSize(3);
    EXPECT_EQ(s.Position(), 3);
    TMemoryStream copy;
    // The copy holds the source's three bytes even though the source's position was at its end.
    copy.LoadFromStream(s);
    EXPECT_EQ(std::string(copy.Memory(), 3), "XYc");
}

struct IniFileTest : ::testing::Test {
    std::filesystem::path path;
    void SetUp() override {
        // Joining the run's random seed and the test's name gives each test a file name of its
        // own. Any leftover file is removed, so each test starts with no file.
        path = std::filesystem::temp_directory_path() /
               ("velmora_ini_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
        std::filesystem::remove(path);
    }
    void TearDown() override { std::filesystem::remove(path); }
    // Binary mode keeps the "\r\n" line ends that TIniFile writes, so they are compared byte for
    // byte.
    std::string Contents() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(IniFileTest, WritesReadsAndErasesSections) {
    TIniFile ini(path.string());
    // A missing file reads as empty, so the default comes back.
    EXPECT_EQ(ini.ReadString("Grid", "TITLE", "none"), "none");  // no file yet
    ini.WriteString("Form1pkDBGrid1", "TITLE", "55;;TITLE;;F");
    ini.WriteString("Form1pkDBGrid1", "EXENAME", "20;;Program;;T");
    ini.WriteInteger("Other", "Count", 3);
    ini.WriteString("form1pkdbgrid1", "title", "60;;TITLE;;F");  // same key, any case: replaced in place

    // The section lookup also ignores case, and the replaced key keeps its first place.
    auto pairs = ini.ReadSectionPairs("FORM1PKDBGRID1");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"title", "60;;TITLE;;F"}));
    EXPECT_EQ(pairs[1].first, "EXENAME");
    EXPECT_EQ(ini.ReadInteger("Other", "Count", 0), 3);
    EXPECT_EQ(ini.ReadInteger("Other", "Missing", -1), -1);

    ini.EraseSection("Form1pkDBGrid1");
    EXPECT_FALSE(ini.SectionExists("Form1pkDBGrid1"));
    EXPECT_TRUE(ini.ValueExists("Other", "count"));
    // Erasing drops the section's header and its keys, leaving only the other section, written
    // with "\r\n" line ends.
    EXPECT_EQ(Contents(), "[Other]\r\nCount=3\r\n");
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.Count(), 1);
}

TEST_F(IniFileTest, KeepsForeignLinesAndReportsUnwritableFiles) {
    {
        std::ofstream out(path, std::ios::binary);
        out << "; comment\n[Alias]\nSales = c:\\data\n\n[Next]\nK=V\n";
    }
    TIniFile ini(path.string());
    // The new key goes after the last key of [Alias], before its blank line. The comment line and
    // the blanks in "Sales = c:\data" are kept as they were.
    ini.WriteString("Alias", "Stock", "d:\\stock");
    EXPECT_EQ(Contents(), "; comment\r\n[Alias]\r\nSales = c:\\data\r\nStock=d:\\stock\r\n\r\n[Next]\r\nK=V\r\n");
    // When read, the blanks around "=" are part of neither the name nor the value.
    EXPECT_EQ(ini.ReadString("alias", "SALES", ""), "c:\\data");
    TStringList values;
    ini.ReadSectionValues("Alias", values);
    EXPECT_EQ(values.Text(), "Sales=c:\\data\nStock=d:\\stock\n");
    ini.DeleteKey("Alias", "Sales");
    EXPECT_FALSE(ini.ValueExists("Alias", "Sales"));

    // Constructing over a missing directory does not throw; the first write does.
    TIniFile nowhere((path.parent_path() / "no_such_dir_velmora" / "x.ini").string());
    EXPECT_THROW(nowhere.WriteString("S", "K", "V"), EIniFileException);
}

TEST(Messages, FormatFillsPlaceholdersInOrder) {
    EXPECT_EQ(FormatMessage(dbmsg::FieldSizeMismatch, "TITLE", 55, 40),
              "Size mismatch for field 'TITLE', expecting: 55 actual: 40");
    // "%%" gives one "%", and a placeholder with no argument left is filled with nothing.
    EXPECT_EQ(FormatMessage("100%% of %s", "x"), "100% of x");
    EXPECT_EQ(FormatMessage("%s and %s", "one"), "one and ");
    try {
        // DatabaseErrorFmt throws an EDatabaseError whose message is the formatted text.
        DatabaseErrorFmt(dbmsg::FieldReadOnly, "EXENAME");
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'EXENAME' cannot be modified");
    }
}

TEST(IndexDefs, FindByName) {
    TIndexDefs defs;
    defs.Add("TITLE", "TITLE", 0);
    defs.Add("BYEXPR", "UPPER(TITLE)", ixExpression);
    // Names match ignoring case. Find with an unknown name and [2] with only two entries both
    // throw EDatabaseError.
    EXPECT_EQ(defs.IndexOf("byexpr"), 1);
    EXPECT_EQ(defs.Find("ByExpr").Expression(), "UPPER(TITLE)");
    EXPECT_THROW(defs.Find("none"), EDatabaseError);
    EXPECT_THROW(defs[2], EDatabaseError);
}

}  // namespace
