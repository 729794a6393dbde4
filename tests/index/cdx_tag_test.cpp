// CDX tags built and kept by the engine through the table handler: the layout of a new file, leaf packing and
// compression, builds and upkeep re-read from disk by the tests' own checker (splits of full leaves included),
// equal keys in record order across pages, negative numbers, descending, FOR and unique tags, adding and deleting
// tags, over-long tag names and keys refused before anything changes, and the format registry.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/db_handler.h"
#include "engine/cursor/index_formats.h"
#include "engine/index/cdx_file.h"
#include "engine/index/cdx_page.h"
#include "engine/storage/errors.h"
#include "framework/base/exception.h"
#include "../cursor/handler_fixture.h"
#include "cdx_check.h"
#include "raised.h"
#include "tag_walk.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
struct TagSpec {
    const char* name;
    const char* key;
    bool unique = false;
    bool ascending = true;
    const char* forText = "";
};

// Adds the tags to the CDX file at path (created when missing) over the handler's table.
void AddTags(DVO_dBHandler& table, const std::string& path, const std::vector<TagSpec>& tags) {
    DVobjCDXFile file(table.IndexOwner(), false, true, false, table.IsShared(), path);
    ASSERT_FALSE(file.Failed()) << file.FailureText();
    for (const TagSpec& t : tags)
        ASSERT_NE(file.CreateTag(t.name, t.key, t.unique, t.ascending, t.forText), nullptr) << t.name;
}

std::string RandomName(std::mt19937& rng) {
    std::string s;
    for (int i = 0; i < 1 + static_cast<int>(rng() % 9); ++i) s += static_cast<char>('A' + rng() % 26);
    return s;
}

const CdxTagCheck* FindTag(const CdxFileCheck& check, const std::string& name) {
    for (const CdxTagCheck& t : check.tags)
        if (t.name == name) return &t;
    return nullptr;
}

// Every tag of the file sound on disk, and every tag through the handler in step with the table. A unique tag
// keeps one record's entry per key; when that record's key changes the other records of the old key are not
// entered in its place (as in other xBase programs), so after changes such keys may be missing: uniqueChanged.
void ExpectSound(const std::string& tablePath, const std::string& cdx, int tags, bool uniqueChanged = false) {
    const CdxFileCheck check = CheckCdxFile(cdx);
    ASSERT_EQ(check.problem, "");
    ASSERT_EQ(static_cast<int>(check.tags.size()), tags);
    auto handler = OpenPeople(tablePath);
    ASSERT_EQ(handler->OpenIndexFile(cdx), 0);
    for (int32_t n = 1; DVobjIndexTag* tag = handler->TagByNumber(n); ++n) {
        SCOPED_TRACE(tag->Name());
        CdxTagReport report = CheckTagAgainstTable(*handler, *tag);
        if (uniqueChanged && tag->Unique())
            report.problems.erase(std::remove_if(report.problems.begin(), report.problems.end(),
                                                 [](const std::string& p) {
                                                     return p.find(" is missing") != std::string::npos;
                                                 }),
                                  report.problems.end());
        EXPECT_EQ(report.problems, std::vector<std::string>{});
    }
}

}  // namespace

TEST(CdxTagTest, NewFileIsAnEmptyDirectoryOf1536Bytes) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    MakePeopleTable(table, {});
    auto handler = OpenPeople(table);
    TdvIndexCreator create = TdvIndexFormats::FindCreator(".cdx");
    ASSERT_NE(create, nullptr);
    create(handler->IndexOwner(), false, dir.File("EMPTY.CDX")).reset();
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("EMPTY.CDX"));
    ASSERT_EQ(bytes.size(), 1536u);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 1024);             // the directory's root
    EXPECT_EQ(bytes[14], 0xE0);                            // compact, compound, directory
    EXPECT_EQ(bytes[1024] | bytes[1025] << 8, 3);          // a root leaf
    EXPECT_EQ(bytes[1026] | bytes[1027] << 8, 0);          // no keys
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1028, bytes.begin() + 1036), std::vector<uint8_t>(8, 0xFF));
    EXPECT_EQ(bytes[1036] | bytes[1037] << 8, 488);        // free bytes
    EXPECT_TRUE(TdvIndexFormats::Capabilities(".CDX").multipleTags);
}

// Other programs watch the change counter in the directory's header: every record write moves it on the disk,
// and the rest of the header stays as it was.
TEST(CdxTagTest, EveryRecordWriteMovesTheCounterOnTheDisk) {
    TempDir dir;
    const std::string table = dir.File("WATCH.DBF");
    const std::string cdx = dir.File("WATCH.CDX");
    MakePeopleTable(table, {});
    {
        auto handler = OpenPeople(table);
        AddTags(*handler, cdx, {{"LAST", "LAST"}});
    }
    auto counterOnDisk = [&] {
        const std::vector<uint8_t> bytes = ReadFileBytes(cdx);
        return static_cast<uint32_t>(bytes[8] | bytes[9] << 8 | bytes[10] << 16 | bytes[11] << 24);
    };
    const std::vector<uint8_t> before = ReadFileBytes(cdx);
    const uint32_t start = counterOnDisk();
    auto handler = OpenPeople(table, true);
    ASSERT_EQ(handler->OpenIndexFile(cdx), 0);
    for (uint32_t i = 1; i <= 3; ++i) {
        AppendPerson(*handler, {"P" + std::to_string(i), "F", "C", static_cast<int>(i)});
        EXPECT_EQ(counterOnDisk(), start + i) << "after record " << i;
    }
    const std::vector<uint8_t> after = ReadFileBytes(cdx);
    ASSERT_GE(after.size(), size_t{1024});
    EXPECT_TRUE(std::equal(before.begin() + 12, before.begin() + 1024, after.begin() + 12))
        << "the directory header changed beyond its counter";
}

TEST(CdxTagTest, LeafPackingFollowsKeyLengthAndRecordCount) {
    struct Case {
        int32_t keyLength;
        uint32_t largest;
        int bytesPerEntry, recordBits, countBits;
        uint32_t mask;
    };
    const Case cases[] = {
        {10, 65535, 3, 16, 4, 0xFFFF},      {10, 65536, 4, 24, 4, 0xFFFFFF},
        {10, 0x1000000, 5, 31, 4, 0x7FFFFFFF}, {1, 100, 3, 22, 1, 0x3FFFFF},
        {240, 1000, 4, 16, 8, 0xFFFF},      {3, 0, 3, 20, 2, 0xFFFFF},
    };
    for (const Case& c : cases) {
        const TdvCdxLeafParameters p = TdvCdxPageCodec::ParametersFor(c.keyLength, c.largest);
        EXPECT_EQ(p.bytesPerEntry, c.bytesPerEntry) << c.keyLength << "/" << c.largest;
        EXPECT_EQ(p.recordBits, c.recordBits) << c.keyLength << "/" << c.largest;
        EXPECT_EQ(p.duplicateBits, c.countBits);
        EXPECT_EQ(p.recordMask, c.mask);
    }
}

TEST(CdxTagTest, EqualBeginningsAreStoredOnce) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    MakePeopleTable(table, {{"ABC", "", "", 1}, {"ABD", "", "", 2}, {"ABD", "", "", 3}});
    auto handler = OpenPeople(table);
    AddTags(*handler, dir.File("P.CDX"), {{"ABC", "LEFT(LAST, 3)"}});
    const std::vector<uint8_t> f = ReadFileBytes(dir.File("P.CDX"));
    const CdxFileCheck check = CheckCdxFile(dir.File("P.CDX"));
    ASSERT_EQ(check.problem, "");
    const size_t leaf = static_cast<size_t>(check.tags.at(0).root);
    ASSERT_EQ(f[leaf] & 2, 2);
    const int bpe = f[leaf + 23], recordBits = f[leaf + 20], dupBits = f[leaf + 21];
    std::vector<int> duplicates, trailing;
    for (int i = 0; i < 3; ++i) {
        uint32_t v = 0;
        for (int b = bpe - 1; b >= 0; --b) v = (v << 8) | f[leaf + 24 + static_cast<size_t>(i * bpe + b)];
        duplicates.push_back(static_cast<int>((v >> recordBits) & ((1u << dupBits) - 1)));
        trailing.push_back(static_cast<int>(v >> (recordBits + dupBits)));
    }
    EXPECT_EQ(duplicates, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(trailing, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(f[leaf + 12] | f[leaf + 13] << 8, 488 - 3 * bpe - 4);  // "ABC", then "D", then nothing
}

TEST(CdxTagTest, BuildsAndUpkeepStaySoundThroughSplits) {
    // Seven tags of every kind over a table that grows from 3000 to 5000 records and has 1500 records changed:
    // leaves split at their fit limit, equal keys run across pages, numbers go negative.
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    std::mt19937 rng(5);
    std::vector<PersonRow> rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({RandomName(rng), i % 3 == 0 ? "SAME" : RandomName(rng), "C", static_cast<int>(rng() % 2001) - 1000});
    MakePeopleTable(table, rows);
    const std::string cdx = dir.File("PEOPLE.CDX");
    {
        auto handler = OpenPeople(table);
        AddTags(*handler, cdx,
                {{"LAST", "LAST"},
                 {"FIRST", "FIRST"},
                 {"CODE", "CODE"},
                 {"CODEDOWN", "CODE", false, false},
                 {"UNIQLAST", "LEFT(LAST, 2)", true},
                 {"POSITIVE", "LAST", false, true, "CODE > 0"},
                 // 100-byte keys that differ only near their end: a page's first key stores all of them, the
                 // others a few bytes, so a split page's right part can outgrow the page the whole was in.
                 {"LONGPREFIX", "SPACE(90) + LAST"}});
    }
    ExpectSound(table, cdx, 7);
    {
        auto handler = OpenPeople(table);
        ASSERT_EQ(handler->OpenIndexFile(cdx), 0);
        for (int i = 0; i < 2000; ++i) AppendPerson(*handler, {RandomName(rng), "SAME", "D", static_cast<int>(rng() % 2001) - 1000});
        for (int i = 0; i < 1500; ++i) {
            const int32_t r = static_cast<int32_t>(rng() % 5000) + 1;
            handler->GetRecord(r);
            handler->FieldPutN("LAST", i % 10 == 0 ? std::string("ZZZZZZZZZZ") : RandomName(rng));
            handler->NumberPutN("CODE", static_cast<int>(rng() % 2001) - 1000);
            handler->PutRecord(r);
        }
    }
    ExpectSound(table, cdx, 7, true);

    // Numbers in numeric order, negative ones first; the descending tag is the same order backwards; equal keys
    // in record order.
    auto handler = OpenPeople(table);
    ASSERT_EQ(handler->OpenIndexFile(cdx), 0);
    std::vector<std::pair<int, int32_t>> expected;
    for (int32_t r = 1; r <= handler->RecordCount(); ++r) {
        handler->GetRecord(r);
        expected.push_back({static_cast<int>(handler->NumberGetN("CODE")), r});
    }
    std::sort(expected.begin(), expected.end());
    std::vector<int32_t> byCode;
    for (const auto& e : expected) byCode.push_back(e.second);
    DVobjIndexFile* file = handler->IndexFile(1);
    EXPECT_EQ(WalkTag(file->TagByName("CODE")), byCode);
    EXPECT_EQ(WalkTag(file->TagByName("CODEDOWN")), std::vector<int32_t>(byCode.rbegin(), byCode.rend()));
    const CdxFileCheck check = CheckCdxFile(cdx);
    const CdxTagCheck* first = FindTag(check, "FIRST");
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->depth, 1);
    int same = 0;
    for (const CdxEntry& e : first->entries) same += e.key == "SAME";
    EXPECT_GT(same, 1500);  // spread over several leaves, in record order (the checker requires it)
}

TEST(CdxTagTest, RemovingRunsOfKeysKeepsEveryLevelChained) {
    // 100-byte keys put four entries in an interior page, so taking out runs of keys leaves interior pages with
    // only their pointer entry, which merge into a sibling: every level must still chain only its own pages.
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    std::vector<PersonRow> rows;
    char name[16];
    for (int i = 0; i < 4000; ++i) {
        std::snprintf(name, sizeof name, "N%05d", i * 7 % 4000);
        rows.push_back({name, "", "", 1});
    }
    MakePeopleTable(table, rows);
    const std::string cdx = dir.File("PEOPLE.CDX");
    {
        auto handler = OpenPeople(table);
        AddTags(*handler, cdx, {{"LONGPREFIX", "SPACE(90) + LAST", false, true, "CODE > 0"}});
    }
    ASSERT_GT(FindTag(CheckCdxFile(cdx), "LONGPREFIX")->depth, 2);
    for (const auto& [from, to] : {std::pair{300, 1900}, std::pair{2300, 3950}}) {
        SCOPED_TRACE(from);
        {
            auto handler = OpenPeople(table);
            ASSERT_EQ(handler->OpenIndexFile(cdx), 0);
            for (int32_t r = 1; r <= handler->RecordCount(); ++r) {
                handler->GetRecord(r);
                const int key = std::stoi(Last(*handler).substr(1));
                if (key < from || key >= to) continue;
                handler->NumberPutN("CODE", -1);
                handler->PutRecord(r);
            }
        }
        ExpectSound(table, cdx, 1);
    }
}

TEST(CdxTagTest, DescendingTagsWalkFromTheGreatestKey) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    MakePeopleTable(table, {{"B", "", "", 1}, {"A", "", "", 2}, {"C", "", "", 3}, {"B", "", "", 4}});
    auto handler = OpenPeople(table);
    AddTags(*handler, dir.File("D.CDX"), {{"DOWN", "LAST", false, false}});
    ASSERT_EQ(handler->OpenIndexFile(dir.File("D.CDX")), 0);
    handler->SelectOrder("DOWN", false);
    std::vector<std::string> order;
    for (handler->GetRecord(recreq::kFirst); !handler->Eof(); handler->GetRecord(recreq::kNext))
        order.push_back(Last(*handler));
    EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "B", "A"}));
    const CdxFileCheck check = CheckCdxFile(dir.File("D.CDX"));
    ASSERT_EQ(check.tags.size(), 1u);
    EXPECT_TRUE(check.tags[0].descending);
}

TEST(CdxTagTest, TagsAreAddedReplacedAndDeleted) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    std::vector<PersonRow> rows;
    for (int i = 0; i < 500; ++i) rows.push_back({"L" + std::to_string(i * 7 % 500), "F" + std::to_string(i), "C", i});
    MakePeopleTable(table, rows);
    const std::string cdx = dir.File("PEOPLE.CDX");
    {
        auto handler = OpenPeople(table);
        AddTags(*handler, cdx, {{"LAST", "LAST"}, {"CODE", "CODE"}});
        AddTags(*handler, cdx, {{"first", "FIRST"}, {"Last", "UPPER(FIRST)", false, true, "CODE > 100"}});
    }
    ExpectSound(table, cdx, 3);
    const CdxFileCheck check = CheckCdxFile(cdx);
    std::vector<std::string> names;
    for (const CdxTagCheck& t : check.tags) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"CODE", "FIRST", "LAST"}));  // the directory keeps name order
    EXPECT_EQ(FindTag(check, "LAST")->forExpression, "CODE > 100");
    EXPECT_EQ(FindTag(check, "LAST")->entries.size(), 399u);
    auto deleteTags = [&](const std::vector<std::string>& tags, bool found) {
        auto handler = OpenPeople(table);
        DVobjCDXFile file(handler->IndexOwner(), false, false, false, false, cdx);
        for (const std::string& t : tags) EXPECT_EQ(file.DeleteTag(t), found) << t;
    };
    deleteTags({"code"}, true);
    deleteTags({"CODE"}, false);
    ExpectSound(table, cdx, 2);
    deleteTags({"FIRST", "LAST"}, true);
    EXPECT_EQ(ReadFileBytes(cdx).size(), 1536u);  // back to an empty directory
    ExpectSound(table, cdx, 0);
}

// A tag removal killed at any moment leaves the directory listing the tag or not, every listed tag whole.
TEST(CdxTagTest, TagRemovalSurvivesSigkill) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    std::vector<PersonRow> rows;
    for (int i = 0; i < 300; ++i) rows.push_back({"L" + std::to_string(i * 7 % 300), "F" + std::to_string(i), "C", i});
    MakePeopleTable(table, rows);
    const std::string cdx = dir.File("P.CDX");
    {
        auto handler = OpenPeople(table);
        AddTags(*handler, cdx, {{"LAST", "LAST"}, {"CODE", "CODE"}, {"FIRST", "FIRST"}});
    }
    const std::vector<uint8_t> sound = ReadFileBytes(cdx);
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> delay(0, 4000);
    std::map<size_t, int> tagsLeft;
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        WriteFileBytes(cdx, sound);
        const pid_t pid = fork();
        if (pid == 0) {
            auto handler = OpenPeople(table);
            DVobjCDXFile file(handler->IndexOwner(), false, false, false, false, cdx);
            _exit(file.DeleteTag("CODE") ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        usleep(static_cast<useconds_t>(delay(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const size_t left = CheckCdxFile(cdx).tags.size();
        ASSERT_TRUE(left == 2 || left == 3) << left;
        ExpectSound(table, cdx, static_cast<int>(left));
        ++tagsLeft[left];
    }
    std::printf("killed removals left the tag %d times and removed it %d times\n", tagsLeft[3], tagsLeft[2]);
}

// Another open of the file keeps its own list of tags: while one exists, tags are neither added, removed nor
// rebuilt, in CDX and MDX files alike, and the file is left as it was.
TEST(CdxTagTest, TagsChangeOnlyWhileNoOtherOpenHasTheFile) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    MakePeopleTable(table, {{"A", "", "", 1}, {"B", "", "", -2}});
    for (const char* name : {"P.CDX", "P.MDX"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        const bool cdx = std::string(name).find(".CDX") != std::string::npos;
        auto open = [&](DVO_dBHandler& h) {
            return TdvIndexFormats::Find(cdx ? ".CDX" : ".MDX")(h.IndexOwner(), false, true, path);
        };
        {
            auto creator = OpenPeople(table, true);
            ASSERT_NE(TdvIndexFormats::FindCreator(cdx ? ".CDX" : ".MDX")(creator->IndexOwner(), true, path)
                          ->CreateTag("LAST", "LAST", false, true, ""),
                      nullptr);
        }
        const std::vector<uint8_t> before = ReadFileBytes(path);
        auto other = OpenPeople(table, true);
        ASSERT_EQ(other->OpenIndexFile(path), 0);
        auto mine = OpenPeople(table, true);
        std::unique_ptr<DVobjIndexFile> file = open(*mine);
        EXPECT_EQ(Raised([&] { file->CreateTag("CODE", "CODE", false, true, ""); }).first, errcode::kSharingViolation);
        EXPECT_EQ(Raised([&] { file->DeleteTag("LAST"); }).first, errcode::kSharingViolation);
        EXPECT_EQ(Raised([&] { file->Reindex(); }).first, errcode::kSharingViolation);
        EXPECT_EQ(ReadFileBytes(path), before);
        other.reset();  // now this open is the only one
        EXPECT_NE(file->CreateTag("CODE", "CODE", false, true, ""), nullptr);
        EXPECT_EQ(file->TagCount(), 2);
    }
}

TEST(CdxTagTest, RefusalsChangeNothing) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    MakePeopleTable(table, {{"A", "", "", 1}, {"B", "", "", -2}});
    const std::string cdx = dir.File("P.CDX");
    auto handler = OpenPeople(table);
    AddTags(*handler, cdx, {{"LAST", "LAST"}, {"CODE", "CODE"}});
    const std::vector<uint8_t> before = ReadFileBytes(cdx);
    {
        DVobjCDXFile file(handler->IndexOwner(), false, false, false, false, cdx);
        EXPECT_EQ(file.CreateTag("ELEVENCHARS", "LAST", false, true, ""), nullptr);
        EXPECT_EQ(file.CreateTag("", "LAST", false, true, ""), nullptr);
        // A key longer than the key length is refused before any page changes, and closing writes nothing.
        DVobjIndexKeyData key(32);
        const uint8_t bytes[12] = {0xC0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        key.SetBinary(bytes, 12);
        key.Target = 1;
        EXPECT_THROW(file.TagByName("CODE")->AddKey(key), ERangeError);
    }
    EXPECT_EQ(ReadFileBytes(cdx), before);
}

TEST(CdxTagTest, OpeningTheStructuralIndexMarksTheTable) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    MakePeopleTable(table, {{"A", "", "", 1}});
    auto flags = [&] { return ReadFileBytes(table).at(28) & 1; };
    ASSERT_EQ(flags(), 0);
    {
        auto handler = OpenPeople(table);
        AddTags(*handler, dir.File("OTHER.CDX"), {{"LAST", "LAST"}});
    }
    EXPECT_EQ(flags(), 0);  // another file of the table is no structural index
    {
        auto handler = OpenPeople(table);
        AddTags(*handler, dir.File("PEOPLE.CDX"), {{"LAST", "LAST"}});
    }
    EXPECT_EQ(flags(), 1);
    std::vector<uint8_t> bytes = ReadFileBytes(table);
    bytes[28] = 0;
    WriteFileBytes(table, bytes);
    {
        auto handler = OpenPeople(table);
        ASSERT_EQ(handler->OpenIndexFile(dir.File("PEOPLE.CDX")), 0);
    }
    EXPECT_EQ(flags(), 1);
}

TEST(CdxTagTest, BuildsAreDeterministicWithSlackLeftInLeaves) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    std::mt19937 rng(11);
    std::vector<PersonRow> rows;
    for (int i = 0; i < 2000; ++i) rows.push_back({RandomName(rng), RandomName(rng), "C", static_cast<int>(rng() % 100)});
    MakePeopleTable(table, rows);
    auto handler = OpenPeople(table);
    for (const char* name : {"A.CDX", "B.CDX"}) AddTags(*handler, dir.File(name), {{"LAST", "LAST"}, {"CODE", "CODE"}});
    EXPECT_EQ(ReadFileBytes(dir.File("A.CDX")), ReadFileBytes(dir.File("B.CDX")));
    // Every leaf but the last of a level closes once less room is left than two whole entries take (bytes per
    // entry + key length + 8, twice): the room left is below that, and above what the last entry in took.
    // Keys are 8 (CODE) or 10 (LAST) bytes long.
    const std::vector<uint8_t> f = ReadFileBytes(dir.File("A.CDX"));
    const CdxFileCheck check = CheckCdxFile(dir.File("A.CDX"));
    ASSERT_EQ(check.problem, "");
    int leaves = 0;
    for (size_t at = 1536; at + 512 <= f.size(); at += 512) {
        const bool leaf = (f[at] & 2) != 0 && f[at + 23] >= 3 && f[at + 23] <= 6;
        const int32_t right = static_cast<int32_t>(f[at + 8] | f[at + 9] << 8 | f[at + 10] << 16 | f[at + 11] << 24);
        if (!leaf || right == -1) continue;
        ++leaves;
        const int free = f[at + 12] | f[at + 13] << 8, perEntry = f[at + 23];
        EXPECT_LT(free, 2 * (perEntry + 10 + 8)) << "leaf at " << at;
        EXPECT_GE(free, perEntry + 8 + 16) << "leaf at " << at;
    }
    EXPECT_GT(leaves, 20);
}

TEST(CdxTagTest, CharacterKeysLongerThanTheKeyAreCutToIt) {
    TempDir dir;
    const std::string table = dir.File("PEOPLE.DBF");
    MakePeopleTable(table, {{"ABCDEFGHIJ", "", "", 1}, {"ABCDEFGHIK", "", "", 2}});
    auto handler = OpenPeople(table);
    AddTags(*handler, dir.File("P.CDX"), {{"LAST", "LAST"}});
    ASSERT_EQ(handler->OpenIndexFile(dir.File("P.CDX")), 0);
    DVobjIndexTag* tag = handler->TagByNumber(1);
    DVobjIndexKeyData key(32);
    key.SetText("ABCDEFGHIKLMNOP");
    key.Target = -1;
    EXPECT_EQ(tag->Seek(key), 2);
    DVobjIndexKeyData converted(32);
    converted.SetText("ABCDEFGHIJXYZ");
    tag->ConvertKey(converted, true);
    EXPECT_EQ(std::string(converted.Bytes()), "ABCDEFGHIJ");
}

// In a table with null flags a blank value of a nullable field is a value (the marker 0x80 alone) and a null the
// empty key; a tag the engine builds over such a field carries the marker, and both are found by a seek.
TEST(CdxTagTest, ABlankAndANullOfANullableFieldGetDifferentKeysAndBothAreSought) {
    if (!FixturesAvailable()) GTEST_SKIP() << "no fixtures";
    TempDir dir;
    const std::string table = dir.CopyFixture("real/xsharp/vfp-northwind/orders.dbf", "ORDERS.DBF");
    auto handler = OpenPeople(table);
    const int32_t region = handler->FieldNumber("SHIPREGION");
    // The file has no blank SHIPREGION that is not null: record 2 gets one, record 1 becomes null.
    handler->GetRecord(1);
    ASSERT_TRUE(handler->SetFieldNull(region, true));
    handler->PutRecord(1);
    handler->GetRecord(2);
    handler->StringPut(region, "");
    handler->PutRecord(2);
    // A value whose first byte is the marker's own (the euro sign) is a value like any other.
    handler->GetRecord(3);
    handler->StringPut(region, "\x80" "100");
    handler->PutRecord(3);
    AddTags(*handler, dir.File("ORDERS.CDX"), {{"REGION", "SHIPREGION"}, {"UREGION", "UPPER(SHIPREGION)"}});
    ASSERT_EQ(handler->OpenIndexFile(dir.File("ORDERS.CDX")), 0);
    for (int32_t t = 1; t <= 2; ++t) {
        auto* tag = dynamic_cast<DVobjCDXTag*>(handler->TagByNumber(t));
        ASSERT_NE(tag, nullptr);
        SCOPED_TRACE(tag->Name());
        EXPECT_TRUE(tag->NullMarker());
        EXPECT_EQ(CheckTagAgainstTable(*handler, *tag).problems, std::vector<std::string>{});
        DVobjIndexKeyData blank(32), null(32), euro(32);
        blank.SetText("");
        blank.Target = -1;
        null.SetEmpty();
        null.Target = -1;
        euro.SetText("\x80" "100");
        euro.Target = -1;
        tag->ConvertKey(blank, true);
        tag->ConvertKey(null, true);
        tag->ConvertKey(euro, true);
        EXPECT_EQ(std::string(blank.Bytes()), "\x80");
        EXPECT_EQ(null.Size(), 0);
        EXPECT_EQ(std::string(euro.Bytes()), "\x80\x80" "100");
        tag->ConvertKey(euro, true);  // converting again leaves it
        EXPECT_EQ(std::string(euro.Bytes()), "\x80\x80" "100");
        EXPECT_EQ(tag->Seek(blank), 2);
        EXPECT_EQ(tag->Seek(null), 1);
        EXPECT_EQ(tag->Seek(euro), 3);
    }
}
