// "GENERAL" CDX tags: keys held as sort forms (case ignored, accents beside their letter, marks after the
// weights), kept in step by the engine, rebuilt, re-read from disk, and sought with text of any case; and the
// collation's own rules, including weights taken from another writer's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/db_handler.h"
#include "engine/index/cdx_file.h"
#include "engine/index/general_collation.h"
#include "engine/index/index_key.h"
#include "../cursor/handler_fixture.h"
#include "cdx_check.h"
#include "temp_dir.h"

using namespace velmora;

namespace {
constexpr size_t kTagHeader = 1536;  // the first tag's header in a new file

// A file with one LAST tag over an empty table, turned into a "GENERAL" tag the way another writer marks one.
void MakeGeneralTag(const std::string& table, const std::string& cdx) {
    MakePeopleTable(table, {});
    {
        auto handler = OpenPeople(table);
        DVobjCDXFile file(handler->IndexOwner(), false, true, false, false, cdx);
        ASSERT_NE(file.CreateTag("LAST", "LAST", false, true, ""), nullptr);
    }
    std::vector<uint8_t> bytes = ReadFileBytes(cdx);
    ASSERT_EQ(bytes[kTagHeader + 12], 10);
    bytes[kTagHeader + 12] = 20;  // two bytes a character
    bytes[kTagHeader + 15] = 2;
    std::copy_n("GENERAL", 7, bytes.begin() + kTagHeader + 494);
    WriteFileBytes(cdx, bytes);
}

std::vector<std::string> WalkLast(DVO_dBHandler& handler, DVobjIndexTag* tag) {
    std::vector<std::string> out;
    for (int32_t r = tag->Navigate(recreq::kFirst); r != 0; r = tag->Navigate(recreq::kNext)) {
        handler.GetRecord(r);
        out.push_back(Last(handler));
    }
    return out;
}

DVobjCDXTag* Tag(DVO_dBHandler& handler) { return dynamic_cast<DVobjCDXTag*>(handler.TagByNumber(1)); }

int32_t SeekText(DVobjIndexTag* tag, const std::string& text) {
    DVobjIndexKeyData key(64);
    key.SetText(text);
    key.Target = -1;
    return tag->Seek(key);
}
}  // namespace

TEST(CdxGeneralTest, KeysIgnoreCaseKeepAccentsBesideTheirLetterAndStaySoundThroughUpkeepAndRebuild) {
    TempDir dir;
    const std::string table = dir.File("people.dbf"), cdx = dir.File("people.cdx");
    MakeGeneralTag(table, cdx);
    const std::vector<std::string> names = {"bravo", "Alpha", "\xE1" "baco", "ALPHA", "Zulu", "\xE9" "clair", "echo",
                                            "Stra\xDF" "e", "Strasse", "\xC6" "gir"};
    // Byte order would put capitals first and accented letters last; this order ignores case, puts an accented
    // letter beside its own, and sorts sharp s as "ss" and AE as "AE".
    const std::vector<std::string> expected = {"\xE1" "baco", "\xC6" "gir", "Alpha", "ALPHA", "bravo", "echo",
                                               "\xE9" "clair", "Strasse", "Stra\xDF" "e", "Zulu"};
    std::mt19937 rng(7);
    const char* letters = "aAbBeE\xE9\xC9o\xF6\xD6sS\xDF" "zZ";
    {
        auto handler = OpenPeople(table);
        ASSERT_EQ(handler->OpenIndexFile(cdx), 0);
        ASSERT_TRUE(Tag(*handler)->GeneralCollation());
        for (const std::string& n : names) AppendPerson(*handler, {n, "x", "y", 1});
        EXPECT_EQ(WalkLast(*handler, Tag(*handler)), expected);
        // Enough keys with marks to split leaves and interior pages.
        for (int i = 0; i < 600; ++i) {
            std::string n;
            for (int k = 0; k < 1 + static_cast<int>(rng() % 9); ++k) n += letters[rng() % std::strlen(letters)];
            AppendPerson(*handler, {n, "x", "y", i});
        }
        EXPECT_EQ(CheckTagAgainstTable(*handler, *Tag(*handler)).problems, std::vector<std::string>{});
    }
    CdxFileCheck check = CheckCdxFile(cdx, false);
    ASSERT_EQ(check.problem, "");
    const std::vector<uint8_t> afterUpkeep = ReadFileBytes(cdx);
    EXPECT_EQ(afterUpkeep[kTagHeader + 15], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&afterUpkeep[kTagHeader + 494]), 7), "GENERAL");

    auto handler = OpenPeople(table);
    ASSERT_EQ(handler->OpenIndexFile(cdx), 0);
    DVobjCDXTag* tag = Tag(*handler);
    EXPECT_FALSE(tag->GeneralWeightsLearned());  // our own keys show our own weights
    handler->IndexFile(1)->Reindex();
    tag = Tag(*handler);
    EXPECT_EQ(CheckTagAgainstTable(*handler, *tag).problems, std::vector<std::string>{});
    EXPECT_EQ(CheckCdxFile(cdx, false).problem, "");
    const std::vector<std::string> walked = WalkLast(*handler, tag);
    EXPECT_EQ(walked.size(), 610u);
    // Text of any case finds the first record of its key; an accent makes another key.
    handler->GetRecord(SeekText(tag, "alpha"));
    EXPECT_EQ(Last(*handler), "Alpha");
    handler->GetRecord(SeekText(tag, "\xC9" "CLAIR"));
    EXPECT_EQ(Last(*handler), "\xE9" "clair");
}

TEST(CdxGeneralTest, SortFormsAndWeightsTakenFromAnotherWritersKeys) {
    TdvGeneralCollation ours;
    std::string a, b;
    ours.Translate("Caf\xE9  ", a, 100);
    ours.Translate("CAF\xC9", b, 100);
    EXPECT_EQ(a, b);  // case and trailing blanks do not count
    ASSERT_EQ(a.size(), 8u);  // four weights, then marks up to the last one that is not 0xF0
    EXPECT_EQ(static_cast<uint8_t>(a[4]), 0xF0);
    EXPECT_EQ(static_cast<uint8_t>(a[7]), 0xF1);
    ours.Translate("cafe", b, 100);
    EXPECT_EQ(b, a.substr(0, 4));  // without an accent there are no marks
    ours.Translate("Caf\xE9", b, 5);
    EXPECT_EQ(b, a.substr(0, 5));  // cut to the key
    for (unsigned c = 0; c < 256; ++c) {
        ours.Translate(std::string(1, static_cast<char>(c)), b, 100);
        ASSERT_FALSE(b.empty() && c != ' ') << c;
        if (b.empty()) continue;
        const auto w = static_cast<uint8_t>(b[0]);
        EXPECT_TRUE(w > 0x0F && w < 0xF0 && w != ' ' && w != 0x80) << c;  // never padding, a mark or a marker
    }

    // Another writer weighs letters otherwise: its pairs teach the weights, and a contradicting pair is refused
    // without changing what was learned.
    TdvGeneralCollation theirs;
    EXPECT_TRUE(theirs.IsDefault());
    EXPECT_TRUE(theirs.Learn("AB ", "\x61\x62"));
    EXPECT_TRUE(theirs.Learn("\xC1", "\x61\xF3"));
    EXPECT_FALSE(theirs.Learn("A", "\x70"));
    EXPECT_FALSE(theirs.Learn("A", "\x61\x21"));  // no mark can be below 0xF0
    theirs.Translate("ab\xC1", b, 100);
    EXPECT_EQ(b, "\x61\x62\x61\xF0\xF0\xF3");
    EXPECT_FALSE(theirs.IsDefault());
}
