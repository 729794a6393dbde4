// The import's CSV reader: fields, quotes, line ends and line numbers come out the same whatever size the blocks
// it reads the input in, so a quote, a doubled quote or a CR LF split between two blocks reads as one.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/ordane/csv.h"

namespace {

using ordane::CsvReader;
using Records = std::vector<std::vector<std::string>>;

// Every record of text with the line it began on, read in blocks of blockSize bytes.
std::pair<Records, std::vector<int>> ReadAll(const std::string& text, size_t blockSize) {
    std::istringstream in(text);
    CsvReader reader(in, blockSize);
    Records records;
    std::vector<int> lines;
    std::vector<std::string> fields;
    while (reader.Next(fields)) {
        records.push_back(fields);
        lines.push_back(reader.Line());
    }
    EXPECT_TRUE(fields.empty());
    return {records, lines};
}

TEST(CsvReader, ReadsTheSameRecordsInBlocksOfAnySize) {
    struct Case {
        const char* name;
        std::string text;
        Records records;
        std::vector<int> lines;
    };
    const std::vector<Case> cases = {
        {"plain rows, no final line end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"CR LF ends a record, a CR alone is text", "a\r\nb\rc\r\n", {{"a"}, {"b\rc"}}, {1, 2}},
        {"quoted comma, quote and line end", "\"x,y\",\"say \"\"hi\"\"\",\"two\nlines\"\nnext\n",
         {{"x,y", "say \"hi\"", "two\nlines"}, {"next"}}, {1, 3}},
        {"text after a closing quote, quotes inside plain text", "\"ab\"cd,e\"f\"\n", {{"abcd", "e\"f\""}}, {1}},
        {"an empty quoted field, then a quote", "\"\"\"\",\"\"x\"\n", {{"\"", "x\""}}, {1}},
        {"empty fields and a blank line", ",,\n\n\"\"\n", {{"", "", ""}, {""}, {""}}, {1, 2, 3}},
        {"more and fewer fields from record to record", "a,b,c\nd\ne,f\n", {{"a", "b", "c"}, {"d"}, {"e", "f"}},
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, CsvReader::kDefaultBlock}) {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
            const auto [records, lines] = ReadAll(c.text, block);
            EXPECT_EQ(records, c.records);
            EXPECT_EQ(lines, c.lines);
        }
    }
}

TEST(CsvReader, AnUnterminatedQuoteNamesItsLine) {
    for (size_t block : {size_t{1}, size_t{4}, CsvReader::kDefaultBlock}) {
        std::istringstream in("a\nb,\"open\n\nstill open");
        CsvReader reader(in, block);
        std::vector<std::string> fields;
        ASSERT_TRUE(reader.Next(fields));
        try {
            reader.Next(fields);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "unterminated quoted field in CSV line 2");
        }
    }
}

}  // namespace
