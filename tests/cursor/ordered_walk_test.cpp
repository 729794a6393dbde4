// Walks in tag order that read ahead: the run of entries collected ahead of the record shown, the images of
// their records read in file order, and every other move made in the middle of a run.
#include "engine/cursor/ordered_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/db_handler.h"
#include "engine/cursor/index_formats.h"
#include "engine/index/index_file.h"
#include "engine/storage/expression_link.h"
#include "handler_fixture.h"
#include "temp_dir.h"

using namespace velmora;

namespace {

// --- the run on its own, over a file of bytes --------------------------------------------------------------

constexpr int64_t kHeader = 32;
constexpr int32_t kRecord = 10;

// A file of records numbered 1..count whose bytes name their record; it notes every read it serves.
struct FakeFile {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint64_t, int32_t>> reads;

    explicit FakeFile(int32_t count) : bytes(static_cast<size_t>(kHeader + int64_t{count} * kRecord), 0) {
        for (int32_t n = 1; n <= count; ++n) {
            const std::string image = "rec" + std::to_string(n);
            std::memcpy(&bytes[static_cast<size_t>(kHeader + int64_t{n - 1} * kRecord)], image.data(), image.size());
        }
    }
    TdvOrderedRun::Reader Reader() {
        return [this](uint64_t position, void* out, int32_t count) {
            reads.emplace_back(position, count);
            if (position >= bytes.size()) return 0;
            const auto n = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(count), bytes.size() - position));
            std::memcpy(out, &bytes[position], static_cast<size_t>(n));
            return n;
        };
    }
};

uint64_t Position(int32_t record) { return static_cast<uint64_t>(kHeader + int64_t{record - 1} * kRecord); }

DVobjIndexKeyData Entry(int32_t record) {
    DVobjIndexKeyData e;
    e.SetText("K" + std::to_string(record));
    e.Target = record;
    return e;
}

TEST(OrderedRunTest, ImagesComeInEntryOrderWhateverOrderTheyWereReadIn) {
    // Scattered records (further apart than a joined read spans), three neighbours, one past the end of the
    // file and a repeat.
    const std::vector<int32_t> records = {3000, 11, 12, 5000, 10, 900, 1500, 11};
    FakeFile file(4000);
    TdvOrderedRun run;
    for (int32_t r : records) run.Add(Entry(r));
    run.ReadImages(file.Reader(), kHeader, kRecord);

    // Reads go forward through the file, neighbours joined into one.
    for (size_t i = 1; i < file.reads.size(); ++i) EXPECT_LT(file.reads[i - 1].first, file.reads[i].first);
    EXPECT_TRUE(std::any_of(file.reads.begin(), file.reads.end(), [](const auto& r) {
        return r.first == Position(10) && r.second == 3 * kRecord;
    }));

    for (int32_t r : records) {
        ASSERT_FALSE(run.Exhausted());
        const DVobjIndexKeyData& e = run.Take();
        EXPECT_EQ(e.Target, r);
        EXPECT_EQ(e.Bytes(), "K" + std::to_string(r));
        char image[kRecord] = {};
        if (r > 4000) {
            // Not in the file: its read is left to the file, which reports it.
            EXPECT_FALSE(run.TakeCurrentImage(Position(r), image, kRecord));
            continue;
        }
        EXPECT_FALSE(run.TakeCurrentImage(Position(r + 1), image, kRecord)) << "another record's position";
        EXPECT_FALSE(run.TakeCurrentImage(Position(r), image, kRecord - 1)) << "another length";
        ASSERT_TRUE(run.TakeCurrentImage(Position(r), image, kRecord)) << r;
        EXPECT_EQ(std::string(image, strnlen(image, kRecord)), "rec" + std::to_string(r));
        EXPECT_FALSE(run.TakeCurrentImage(Position(r), image, kRecord)) << "an image serves one read";
    }
    EXPECT_TRUE(run.Exhausted());
}

TEST(OrderedRunTest, ALongRunInRandomOrderGetsEveryImage) {
    // Long enough to be put in file order by its radix sort, with record numbers above 65535 and repeats.
    FakeFile file(90000);
    std::vector<int32_t> records;
    for (int32_t r = 1; r <= 90000; r += 3) records.push_back(r);
    for (int32_t r = 70000; r <= 70100; ++r) records.push_back(r);
    std::shuffle(records.begin(), records.end(), std::mt19937(5));
    TdvOrderedRun run;
    for (int32_t r : records) run.Add(Entry(r));
    run.ReadImages(file.Reader(), kHeader, kRecord);
    for (size_t i = 1; i < file.reads.size(); ++i) ASSERT_LT(file.reads[i - 1].first, file.reads[i].first);
    for (int32_t r : records) {
        ASSERT_EQ(run.Take().Target, r);
        char image[kRecord] = {};
        ASSERT_TRUE(run.TakeCurrentImage(Position(r), image, kRecord)) << r;
        ASSERT_EQ(std::string(image, strnlen(image, kRecord)), "rec" + std::to_string(r));
    }
}

TEST(OrderedRunTest, DroppedOrClearedImagesServeNothing) {
    FakeFile file(20);
    TdvOrderedRun run;
    for (int32_t r : {5, 6}) run.Add(Entry(r));
    run.ReadImages(file.Reader(), kHeader, kRecord);
    run.Take();
    run.DropImages();
    char image[kRecord];
    EXPECT_FALSE(run.TakeCurrentImage(Position(5), image, kRecord));
    run.Take();
    EXPECT_FALSE(run.TakeCurrentImage(Position(6), image, kRecord));

    run.Clear();
    EXPECT_TRUE(run.Exhausted());
    EXPECT_EQ(run.Current(), nullptr);
    EXPECT_FALSE(run.TakeCurrentImage(Position(5), image, kRecord));
}

// --- the handler's walk -----------------------------------------------------------------------------------

// More people than one run takes, under distinct random names; CODE is the record number.
constexpr int kPeople = 9000;

std::vector<PersonRow> ManyPeople() {
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> letter('A', 'Y');  // 'Z' stays free for keys sorting after all
    std::set<std::string> used;
    std::vector<PersonRow> rows;
    while (rows.size() < kPeople) {
        std::string name;
        for (int c = 0; c < 8; ++c) name += static_cast<char>(letter(random));
        if (!used.insert(name).second) continue;
        rows.push_back({name, "F", "C", static_cast<int>(rows.size()) + 1});
    }
    return rows;
}

struct Format {
    const char* file;
    const char* tag;   // the tag to select
    int32_t readsAhead;  // the page size of a format whose walks read the pages after a leaf along; 0: none
};
const Format kFormats[] = {
    {"LAST.NDX", "LAST", 512}, {"LAST.NTX", "LAST", 1024}, {"PEOPLE.MDX", "LAST", 0}, {"LAST.CDX", "LAST", 512}};

class OrderedWalkTest : public ::testing::TestWithParam<std::tuple<Format, bool>> {
protected:
    void SetUp() override {
        const auto& [format, shared] = GetParam();
        rows_ = ManyPeople();
        path_ = dir_.File("PEOPLE.DBF");
        MakePeopleTable(path_, rows_);
        table_ = OpenPeople(path_, shared);
        const std::string index = dir_.File(format.file);
        const std::string extension = index.substr(index.rfind('.'));
        {
            std::unique_ptr<DVobjIndexFile> file =
                TdvIndexFormats::FindCreator(extension)(table_->IndexOwner(), shared, index);
            ASSERT_NE(file->CreateTag("LAST", "LAST", false, true, ""), nullptr);
        }
        ASSERT_EQ(table_->OpenIndexList(index, format.tag), 0);
        ASSERT_NE(table_->MasterTag(), nullptr);
        std::map<std::string, int32_t> byName;
        for (size_t i = 0; i < rows_.size(); ++i) byName[rows_[i].last] = static_cast<int32_t>(i) + 1;
        for (const auto& [name, record] : byName) order_.push_back(record);
    }
    // The record shown must be the one its key names, read whole.
    void ExpectShown(int32_t record) {
        ASSERT_FALSE(table_->Eof());
        ASSERT_EQ(table_->CurrentRecord(), record);
        EXPECT_EQ(Last(*table_), rows_[static_cast<size_t>(record) - 1].last);
        EXPECT_EQ(std::stoi(table_->StringGetN("CODE")), record);
    }

    TempDir dir_;
    std::string path_;
    std::vector<PersonRow> rows_;
    std::vector<int32_t> order_;  // record numbers in key order
    std::unique_ptr<DVO_dBHandler> table_;
};

// A browse's runs start short and a dump's (whole walks) at full length: both show the same. A file built in
// order is read many leaves at a time.
TEST_P(OrderedWalkTest, ForwardWalkShowsEveryRecordOnceInKeyOrder) {
    const int32_t pageSize = std::get<0>(GetParam()).readsAhead;
    DVobjIndexFile* file = table_->MasterTag()->Owner();
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole walk" : "browse");
        table_->SetWholeWalks(whole);
        const int64_t readsBefore = file->BlockReads();
        std::vector<int32_t> seen;
        for (table_->GetRecord(recreq::kFirst); !table_->Eof(); table_->GetRecord(recreq::kNext)) {
            ExpectShown(order_[seen.size()]);
            seen.push_back(table_->CurrentRecord());
            ASSERT_LE(seen.size(), order_.size());
        }
        EXPECT_EQ(seen, order_);
        if (pageSize > 0) {
            const int64_t pages = file->Disk()->FileSize() / pageSize;
            EXPECT_LT(file->BlockReads() - readsBefore, pages / 3) << "of " << pages << " pages";
        }
    }
    // Off the end the walk stays there, and a step back finds the last record.
    table_->GetRecord(recreq::kNext);
    EXPECT_TRUE(table_->Eof());
    table_->GetRecord(recreq::kPrior);
    ExpectShown(order_.back());
}

TEST_P(OrderedWalkTest, OtherMovesInTheMiddleOfARunGoOnFromTheRecordShown) {
    table_->GetRecord(recreq::kFirst);
    size_t at = 0;
    auto next = [&] {
        table_->GetRecord(recreq::kNext);
        ++at;
        ExpectShown(order_[at]);
    };
    for (int i = 0; i < 700; ++i) next();
    table_->GetRecord(recreq::kPrior);
    --at;
    ExpectShown(order_[at]);
    next();
    table_->GetRecord(recreq::kReread);
    ExpectShown(order_[at]);
    table_->SkipRecords(3);
    at += 3;
    ExpectShown(order_[at]);
    next();
    // A seek elsewhere, and the walk goes on from what it found.
    at = 5000;
    ASSERT_TRUE(table_->FindKey(rows_[static_cast<size_t>(order_[at]) - 1].last));
    ExpectShown(order_[at]);
    for (int i = 0; i < 10; ++i) next();
    // A record ahead of the walk deleted and hidden: the walk passes it.
    table_->useDeleted = false;
    const int32_t shownNow = order_[at];
    table_->GetRecord(order_[at + 2]);
    table_->DeleteRecord();
    table_->GetRecord(shownNow);
    next();
    table_->GetRecord(recreq::kNext);
    at += 2;
    ExpectShown(order_[at]);
    // The record shown takes a key after every other one: the walk goes on from its new place, the end.
    table_->FieldPutN("LAST", "ZZZZZZZZ");
    table_->PutRecord(table_->CurrentRecord());
    table_->GetRecord(recreq::kNext);
    EXPECT_TRUE(table_->Eof());
}

INSTANTIATE_TEST_SUITE_P(Formats, OrderedWalkTest, ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Bool()),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param).file;
                             name = name.substr(name.rfind('.') + 1);
                             return name + (std::get<1>(info.param) ? "Shared" : "Exclusive");
                         });

}  // namespace
