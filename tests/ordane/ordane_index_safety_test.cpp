// Index files under the tool's checks and under SIGKILL: verify judges a compound file's tags and directory
// rightly, and a tag replaced, removed or built into a new file survives a kill at any moment whole.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "ordane_run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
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

// Runs the tool with args over fresh copies of master's files, kills it at random moments over (a little more
// than) the time one whole run takes, and after each kill hands the work folder to judge, which names the
// outcome. Returns how often each outcome was seen.
std::map<std::string, int> KillRuns(const TempDir& master, const std::vector<std::string>& files,
                                    const std::function<std::vector<std::string>(const TempDir&)>& args,
                                    const std::function<std::string(const TempDir&)>& judge, int runs, unsigned seed) {
    auto fresh = [&](const TempDir& work) {
        for (const std::string& f : files) fs::copy_file(master.File(f), work.File(f), fs::copy_options::overwrite_existing);
    };
    const auto started = std::chrono::steady_clock::now();
    {
        TempDir work;
        fresh(work);
        const pid_t pid = StartOrdane(args(work));
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> delay(0, whole.count() * 11 / 10);
    std::map<std::string, int> outcomes;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        TempDir work;
        fresh(work);
        const pid_t pid = StartOrdane(args(work));
        EXPECT_GT(pid, 0);
        usleep(static_cast<useconds_t>(delay(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ++outcomes[judge(work)];
    }
    std::printf("one whole run took %lld us; outcomes:", static_cast<long long>(whole.count()));
    for (const auto& [outcome, count] : outcomes) std::printf(" %s %d", outcome.c_str(), count);
    std::printf("\n");
    return outcomes;
}

// verify's report of each tag by name; every tag must check out sound.
std::map<std::string, Json> SoundTags(const std::string& table, const std::string& index) {
    const Result verified = Ordane("verify " + Quote(table) + " --index " + Quote(index));
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    std::map<std::string, Json> tags;
    for (const Json& tag : Lines(verified.out)) {
        EXPECT_TRUE(tag.contains("tag")) << tag;
        if (tag.contains("tag")) tags[tag["tag"].get<std::string>()] = tag;
    }
    return tags;
}

constexpr int kRecords = 20000;
constexpr int kBelow = 300;  // records with N below this: the replacing tag leaves them out

// A table of kRecords records with a two-tag index file of the given extension, NAME and NUM.
std::string BigTable(const TempDir& dir);
std::string TwoTagTable(const TempDir& dir, const std::string& index) {
    const std::string table = BigTable(dir);
    EXPECT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(dir.File(index)) + " --tag NAME --key NAME").status, 0);
    EXPECT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(dir.File(index)) + " --tag NUM --key N").status, 0);
    return table;
}

// A table of kRecords records, NAME and N.
std::string BigTable(const TempDir& dir) {
    const std::string table = dir.File("T.DBF");
    EXPECT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'NAME C(12); N N(8)'").status, 0);
    std::ofstream csv(dir.File("t.csv"));
    csv << "NAME,N\n";
    for (int i = 1; i <= kRecords; ++i) csv << "name" << (i * 7919) % kRecords << "," << i << "\n";
    csv.close();
    EXPECT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("t.csv"))).status, 0);
    fs::remove(dir.File("t.csv"));
    return table;
}

// Replacing a tag of a file of several tags, and rebuilding the whole file, killed at any moment: the file opens,
// both tags check out whole, and the replaced tag is either the old one or the new one.
TEST(OrdaneIndexSafety, TagReplaceAndReindexSurviveSigkill) {
    for (const std::string index : {"T.CDX", "T.MDX"}) {
        SCOPED_TRACE(index);
        TempDir master;
        const std::string table = TwoTagTable(master, index);
        const std::vector<std::string> files{"T.DBF", index};
        auto judgeReplace = [&](const TempDir& work) {
            std::map<std::string, Json> tags = SoundTags(work.File("T.DBF"), work.File(index));
            EXPECT_EQ(tags.size(), 2u);
            EXPECT_EQ(tags["NUM"]["keys"], kRecords);
            if (tags["NAME"]["keys"] == kRecords) return std::string("old");
            EXPECT_EQ(tags["NAME"]["keys"], kRecords - kBelow + 1);
            return std::string("new");
        };
        const std::map<std::string, int> replaced = KillRuns(
            master, files,
            [&](const TempDir& work) {
                return std::vector<std::string>{"index", work.File("T.DBF"), "--create", work.File(index), "--tag",
                                                "NAME", "--key", "UPPER(NAME)", "--for",
                                                "N >= " + std::to_string(kBelow)};
            },
            judgeReplace, 30, 20261213);
        EXPECT_EQ(replaced.count("old") + replaced.count("new"), replaced.size());

        const std::vector<uint8_t> before = ReadFileBytes(master.File(index));
        auto judgeReindex = [&](const TempDir& work) {
            std::map<std::string, Json> tags = SoundTags(work.File("T.DBF"), work.File(index));
            EXPECT_EQ(tags.size(), 2u);
            for (const char* name : {"NAME", "NUM"}) EXPECT_EQ(tags[name]["keys"], kRecords) << name;
            // The directory's header (or the tag table) names the tags' headers: it changes only at the switch.
            const std::vector<uint8_t> after = ReadFileBytes(work.File(index));
            EXPECT_GE(after.size(), 512u);
            return std::string(std::equal(before.begin(), before.begin() + 512, after.begin()) ? "old" : "new");
        };
        KillRuns(
            master, files,
            [&](const TempDir& work) {
                return std::vector<std::string>{"reindex", work.File("T.DBF"), "--index", work.File(index)};
            },
            judgeReindex, 30, 20261214);
    }
}

// Creating a new index file, killed at any moment: the file is either not there or whole, never a tagless or empty
// file under its name; what the killed build left is removed by the next build of that name.
TEST(OrdaneIndexSafety, NewIndexFileSurvivesSigkill) {
    for (const std::string index : {"N.CDX", "N.MDX", "N.NDX"}) {
        SCOPED_TRACE(index);
        TempDir master;
        const std::string table = BigTable(master);
        auto args = [&](const TempDir& work) {
            std::vector<std::string> a{"index", work.File("T.DBF"), "--create", work.File(index), "--key", "UPPER(NAME)"};
            if (index != "N.NDX") a.insert(a.end(), {"--tag", "N"});
            return a;
        };
        auto judge = [&](const TempDir& work) {
            std::string outcome = "absent";
            if (fs::exists(work.File(index))) {
                std::map<std::string, Json> tags = SoundTags(work.File("T.DBF"), work.File(index));
                EXPECT_EQ(tags.size(), 1u);
                EXPECT_EQ(tags["N"]["keys"], kRecords);
                outcome = "whole";
            }
            if (outcome == "absent") {
                std::vector<std::string> built = args(work);
                built.erase(built.begin());
                std::string line = "index";
                for (const std::string& a : built) line += " " + Quote(a);
                EXPECT_EQ(Ordane(line).status, 0);
                EXPECT_EQ(SoundTags(work.File("T.DBF"), work.File(index)).size(), 1u);
                std::vector<std::string> left;
                for (const auto& entry : fs::directory_iterator(work.Path())) left.push_back(entry.path().filename());
                std::sort(left.begin(), left.end());
                EXPECT_EQ(left, (std::vector<std::string>{index, "T.DBF"}));
            }
            return outcome;
        };
        const std::map<std::string, int> outcomes = KillRuns(master, {"T.DBF"}, args, judge, 30, 20261215);
        EXPECT_EQ(outcomes.count("absent") + outcomes.count("whole"), outcomes.size());
    }
}

}  // namespace

namespace {

constexpr int kMemoRecords = 6000;

// A table of kMemoRecords records (NAME, N, memo M saying "memo N") with an NTX on NAME.
void MemoTable(const TempDir& dir) {
    const std::string table = dir.File("T.DBF");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x83 --fields 'NAME C(12); N N(8); M M'").status, 0);
    std::ofstream csv(dir.File("t.csv"));
    csv << "NAME,N,M\n";
    for (int i = 1; i <= kMemoRecords; ++i) csv << "name" << (i * 7919) % kMemoRecords << "," << i << ",memo " << i << "\n";
    csv.close();
    ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("t.csv"))).status, 0);
    fs::remove(dir.File("t.csv"));
    ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(dir.File("T.NTX")) + " --key NAME").status, 0);
}

// The N of every record the table holds, deleted ones too (opening it puts right what a kill left), each checked
// against its memo; sorted.
std::vector<int> Numbers(const TempDir& dir) {
    std::string err;
    const Result dumped = Ordane("dump " + Quote(dir.File("T.DBF")) + " --deleted", &err);
    EXPECT_EQ(dumped.status, 0) << err;
    std::vector<int> numbers;
    for (const Json& row : Lines(dumped.out)) {
        const int n = row["fields"]["N"].get<int>();
        EXPECT_EQ(row["fields"]["M"], "memo " + std::to_string(n));
        numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The index checks out against the table, or a reindex mends it ("stale", which verify must have said); and the
// folder holds nothing but the set's files.
std::string IndexState(const TempDir& dir) {
    std::string state;
    const std::string verify = "verify " + Quote(dir.File("T.DBF")) + " --index " + Quote(dir.File("T.NTX"));
    if (Ordane(verify).status != 0) {
        state = " stale";
        EXPECT_EQ(Ordane("reindex " + Quote(dir.File("T.DBF")) + " --index " + Quote(dir.File("T.NTX"))).status, 0);
        const Result again = Ordane(verify);
        EXPECT_EQ(again.status, 0) << again.out << again.err;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.Path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"T.DBF", "T.DBT", "T.NTX"}));
    return state;
}

std::vector<int> Range(int from, int to, const std::function<bool(int)>& keep = [](int) { return true; }) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        if (keep(i)) out.push_back(i);
    return out;
}

// A pack killed at any moment: the table shows every record as before or exactly the kept ones, each with its
// memo, and leaves no work files behind once opened.
TEST(OrdaneIndexSafety, PackSurvivesSigkill) {
    TempDir master;
    MemoTable(master);
    ASSERT_EQ(Ordane("delete " + Quote(master.File("T.DBF")) + " --index " + Quote(master.File("T.NTX")) +
                     " --filter 'MOD(N, 3) = 0'").status, 0);
    const std::vector<int> before = Range(1, kMemoRecords), after = Range(1, kMemoRecords, [](int n) { return n % 3 != 0; });
    auto judge = [&](const TempDir& work) {
        const std::vector<int> numbers = Numbers(work);
        std::string outcome = numbers == before ? "unpacked" : numbers == after ? "packed" : "torn";
        EXPECT_NE(outcome, "torn") << numbers.size() << " records";
        return outcome + IndexState(work);
    };
    const std::map<std::string, int> outcomes = KillRuns(
        master, {"T.DBF", "T.DBT", "T.NTX"},
        [](const TempDir& work) {
            return std::vector<std::string>{"pack", work.File("T.DBF"), "--index", work.File("T.NTX")};
        },
        judge, 30, 20261217);
    EXPECT_EQ(outcomes.count("torn"), 0u);
}

// An import killed at any moment: the records it appended before the kill are the first of its rows, each whole
// with its memo (none lost, torn or twice); an index the kill left behind the table is named by verify and
// mended by reindex.
TEST(OrdaneIndexSafety, ImportSurvivesSigkill) {
    TempDir master;
    MemoTable(master);
    constexpr int kAdded = 3000;
    {
        std::ofstream csv(master.File("more.csv"));
        csv << "NAME,N,M\n";
        for (int i = kMemoRecords + 1; i <= kMemoRecords + kAdded; ++i) csv << "more" << i << "," << i << ",memo " << i << "\n";
    }
    const std::string rows = master.File("more.csv");
    auto judge = [&](const TempDir& work) {
        const std::vector<int> numbers = Numbers(work);
        const int kept = static_cast<int>(numbers.size()) - kMemoRecords;
        const bool prefix = kept >= 0 && kept <= kAdded && numbers == Range(1, kMemoRecords + kept);
        EXPECT_TRUE(prefix) << numbers.size() << " records";
        std::string outcome = !prefix ? "torn" : kept == 0 ? "none" : kept == kAdded ? "all" : "first rows";
        return outcome + IndexState(work);
    };
    const std::map<std::string, int> outcomes = KillRuns(
        master, {"T.DBF", "T.DBT", "T.NTX"},
        [&](const TempDir& work) {
            return std::vector<std::string>{"import", work.File("T.DBF"), "--index", work.File("T.NTX"), "--from", rows};
        },
        judge, 30, 20261218);
    for (const auto& [outcome, count] : outcomes) EXPECT_EQ(outcome.rfind("torn", 0), std::string::npos);
}

}  // namespace

namespace {

// Replacing a file of one tag (index --create over it) and rebuilding it (reindex), killed at any moment: the file
// under its name is the old one or the new one, whole, never a half-built or emptied one.
TEST(OrdaneIndexSafety, OneTagFileReplaceAndReindexSurviveSigkill) {
    for (const std::string index : {"N.NDX", "N.NTX"}) {
        SCOPED_TRACE(index);
        TempDir master;
        const std::string table = BigTable(master);
        ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(master.File(index)) + " --key NAME").status, 0);
        const std::vector<std::string> files{"T.DBF", index};
        auto judge = [&](const TempDir& work) {
            std::map<std::string, Json> tags = SoundTags(work.File("T.DBF"), work.File(index));
            EXPECT_EQ(tags.size(), 1u);
            EXPECT_EQ(tags["N"]["keys"], kRecords);
            const Result described = Ordane("tags " + Quote(work.File(index)) + " --table " + Quote(work.File("T.DBF")));
            EXPECT_EQ(described.status, 0) << described.err;
            const std::vector<Json> lines = Lines(described.out);
            return lines.size() == 1 && lines[0]["key"] == "UPPER(NAME)" ? std::string("new") : std::string("old");
        };
        const std::map<std::string, int> replaced = KillRuns(
            master, files,
            [&](const TempDir& work) {
                return std::vector<std::string>{"index", work.File("T.DBF"), "--create", work.File(index), "--key",
                                                "UPPER(NAME)"};
            },
            judge, 30, 20261219);
        EXPECT_EQ(replaced.count("old") + replaced.count("new"), replaced.size());
        const std::map<std::string, int> rebuilt = KillRuns(
            master, files,
            [&](const TempDir& work) {
                return std::vector<std::string>{"reindex", work.File("T.DBF"), "--index", work.File(index)};
            },
            [&](const TempDir& work) {
                EXPECT_EQ(judge(work), "old");
                std::vector<std::string> left;
                for (const auto& entry : fs::directory_iterator(work.Path())) left.push_back(entry.path().filename());
                std::sort(left.begin(), left.end());
                EXPECT_EQ(left, (std::vector<std::string>{index, "T.DBF"}));  // opening the table swept the rest
                return std::string("whole");
            },
            30, 20261220);
        EXPECT_EQ(rebuilt.size(), 1u);
    }
}

// A building file a killed build left goes when the table is next opened; one whose process still runs, or that
// an open holds, stays.
TEST(OrdaneIndexSafety, TableOpenRemovesOnlyDeadBuildsLeftovers) {
    TempDir dir;
    const std::string table = NumberTable(dir, "N(4)", {"1"});
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string dead = "X~building~" + std::to_string(gone) + ".NTX";
    const std::string live = "Y~building~" + std::to_string(getpid()) + ".CDX";
    const std::string other = "Z~building~" + std::to_string(gone) + "x.NDX";  // no building name
    for (const std::string& name : {dead, live, other}) WriteFileBytes(dir.File(name), {1, 2, 3});
    fs::remove(dir.File("t.csv"));
    ASSERT_EQ(Ordane("dump " + Quote(table)).status, 0);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.Path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"T.DBF", live, other}));
}

}  // namespace
