// Walks in tag order while other processes write: every record committed before a walk began comes out exactly
// once, whatever pages the writers split under the walk (readers take no index lock).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ordane_run.h"
#include "temp_dir.h"

namespace {

using namespace ordane_test;

constexpr int kCommitted = 3000;  // records in the table before any walk
constexpr int kPerImport = 1000;  // records each import appends while walks run
constexpr int kWriters = 2;       // imports at once
constexpr int kRounds = 6;

// Rows with random names, so that the writers' keys fall between the committed ones all over the tree and split
// pages everywhere; N counts from first.
void WriteRows(const std::string& file, int first, int count, std::mt19937& random) {
    std::ofstream csv(file);
    csv << "NAME,N\n";
    std::uniform_int_distribution<int> letter('A', 'Z');
    for (int i = 0; i < count; ++i) {
        std::string name;
        for (int c = 0; c < 8; ++c) name += static_cast<char>(letter(random));
        csv << name << "," << first + i << "\n";
    }
}

TEST(OrdaneConcurrentWalk, TagWalksHoldEveryEarlierRecordOnceWhileOthersImport) {
    struct Case {
        const char* index;
        const char* tag;  // empty: a file of one tag
    };
    const Case cases[] = {{"T.NTX", ""}, {"T.NDX", ""}, {"T.CDX", "NAME"}, {"T.MDX", "NAME"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        TempDir dir;
        std::mt19937 random(20261216);
        const std::string table = dir.File("T.DBF"), index = dir.File(c.index);
        ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'NAME C(8); N N(8)'").status, 0);
        WriteRows(dir.File("base.csv"), 1, kCommitted, random);
        ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("base.csv"))).status, 0);
        std::string create = "index " + Quote(table) + " --create " + Quote(index) + " --key NAME";
        if (*c.tag) create += std::string(" --tag ") + c.tag;
        ASSERT_EQ(Ordane(create).status, 0);

        std::string walk = "keys " + Quote(index) + " --table " + Quote(table);
        if (*c.tag) walk += std::string(" --tag ") + c.tag;
        int walks = 0, faulty = 0;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<pid_t> writers;
            for (int w = 0; w < kWriters; ++w) {
                const std::string rows = dir.File("w" + std::to_string(w) + ".csv");
                WriteRows(rows, 100000 * (round + 1) + 10000 * w, kPerImport, random);
                writers.push_back(StartOrdane({"import", table, "--index", index, "--from", rows}));
            }
            // Two walks beside the imports: each must hold every record committed before it began.
            for (int k = 0; k < 2; ++k) {
                const Result keys = Ordane(walk);
                ASSERT_EQ(keys.status, 0) << keys.err;
                ++walks;
                std::map<int, int> seen;
                for (const Json& entry : Lines(keys.out)) ++seen[entry["recno"].get<int>()];
                int missing = 0, twice = 0;
                for (int r = 1; r <= kCommitted; ++r) missing += seen.count(r) == 0;
                for (const auto& [record, times] : seen) twice += times > 1;
                EXPECT_EQ(missing, 0) << "walk " << walks;
                EXPECT_EQ(twice, 0) << "walk " << walks;
                faulty += missing + twice > 0;
            }
            for (pid_t pid : writers) {
                int status = 0;
                waitpid(pid, &status, 0);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
        }
        std::printf("%s: %d walks beside %d imports each, %d of them missing or repeating records\n", c.index, walks, kWriters,
                    faulty);
        const Result verified = Ordane("verify " + Quote(table) + " --index " + Quote(index));
        EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    }
}

// Physical dumps beside an import that appends in batches (no index): each shows a first part of the rows, every
// record whole, never a record torn by a batch still being written.
TEST(OrdaneConcurrentWalk, PhysicalDumpsShowWholeRecordsWhileAnImportAppendsInBatches) {
    TempDir dir;
    const std::string table = dir.File("T.DBF"), rows = dir.File("rows.csv");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'NAME C(12); N N(8)'").status, 0);
    constexpr int kRows = 300000;
    {
        std::ofstream csv(rows);
        csv << "NAME,N\n";
        for (int i = 1; i <= kRows; ++i) csv << "row" << i << "," << i << "\n";
    }
    const pid_t importer = StartOrdane({"import", table, "--from", rows});
    int dumps = 0, partial = 0;
    for (bool running = true; running;) {
        running = waitpid(importer, nullptr, WNOHANG) == 0;
        const Result dumped = Ordane("dump --format csv " + Quote(table));
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        ++dumps;
        std::istringstream lines(dumped.out);
        std::string line;
        std::getline(lines, line);  // the header
        int n = 0;
        while (std::getline(lines, line)) {
            ++n;
            ASSERT_EQ(line, "row" + std::to_string(n) + "," + std::to_string(n) + "\r") << "dump " << dumps;
        }
        partial += n > 0 && n < kRows;
        if (!running) {
            EXPECT_EQ(n, kRows);
        }
    }
    std::printf("%d dumps beside the import, %d of them of a part of it\n", dumps, partial);
}

// A split of a shared MDX page goes out one page write after another while readers take no lock. Beside the pages
// the split adds, any one of the pages it rewrote in place, alone, is a moment a reader may meet: every earlier key
// must be found there exactly once.
TEST(OrdaneConcurrentWalk, EveryMomentOfAnMdxSplitHoldsEveryEarlierKeyOnce) {
    TempDir dir;
    std::mt19937 random(20261214);
    const std::string table = dir.File("T.DBF"), index = dir.File("T.MDX");
    ASSERT_EQ(Ordane("create " + Quote(table) + " --version 0x03 --fields 'NAME C(8); N N(8)'").status, 0);
    int records = 400;
    WriteRows(dir.File("base.csv"), 1, records, random);
    ASSERT_EQ(Ordane("import " + Quote(table) + " --from " + Quote(dir.File("base.csv"))).status, 0);
    ASSERT_EQ(Ordane("index " + Quote(table) + " --create " + Quote(index) + " --tag NAME --key NAME").status, 0);
    const std::string walk = "keys " + Quote(index) + " --table " + Quote(table) + " --tag NAME";
    const std::string import = "import " + Quote(table) + " --index " + Quote(index) + " --from " + Quote(dir.File("one.csv"));
    int splits = 0, moments = 0;
    for (int row = 0; row < 100 && splits < 3; ++row) {
        const std::vector<uint8_t> before = ReadFileBytes(index);
        WriteRows(dir.File("one.csv"), records + 1, 1, random);
        ASSERT_EQ(Ordane(import).status, 0);
        const int earlier = records++;
        const std::vector<uint8_t> after = ReadFileBytes(index);
        if (after.size() <= before.size()) continue;  // no page added: no split
        ++splits;
        const size_t block = before[22] | before[23] << 8;  // the header's block size in bytes
        ASSERT_GT(block, 0u);
        for (size_t at = 0; at + block <= before.size(); at += block) {
            if (std::equal(before.begin() + at, before.begin() + at + block, after.begin() + at)) continue;
            std::vector<uint8_t> moment = before;
            moment.insert(moment.end(), after.begin() + before.size(), after.end());
            std::copy(after.begin() + at, after.begin() + at + block, moment.begin() + at);
            WriteFileBytes(index, moment);
            const Result keys = Ordane(walk);
            ASSERT_EQ(keys.status, 0) << keys.err;
            ++moments;
            std::map<int, int> seen;
            for (const Json& entry : Lines(keys.out)) ++seen[entry["recno"].get<int>()];
            int missing = 0, twice = 0;
            for (int r = 1; r <= earlier; ++r) missing += seen.count(r) == 0;
            for (const auto& [record, times] : seen) twice += times > 1;
            EXPECT_EQ(missing, 0) << "split " << splits << ", page at byte " << at << " written";
            EXPECT_EQ(twice, 0) << "split " << splits << ", page at byte " << at << " written";
        }
        WriteFileBytes(index, after);
    }
    EXPECT_EQ(splits, 3);
    EXPECT_GT(moments, 0);
    const Result verified = Ordane("verify " + Quote(table) + " --index " + Quote(index));
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
}

}  // namespace
