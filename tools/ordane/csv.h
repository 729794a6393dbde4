// RFC 4180 comma-separated values: quoting of one field for output, and a reader of records.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ordane {

// The field as CSV writes it: quoted (with doubled quotes) when it holds a comma, a quote, CR or LF.
std::string CsvQuote(std::string_view field);

// Reads records through a buffer of its own: the stream is read in large blocks, and the strings of the fields
// vector are reused from record to record.
class CsvReader {
public:
    // Reads in blocks of blockSize bytes (> 0).
    explicit CsvReader(std::istream& in, size_t blockSize = kDefaultBlock);
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // Reads the next record into fields; false at the end of the input. Raises std::runtime_error for an
    // unterminated quoted field.
    bool Next(std::vector<std::string>& fields);
    int Line() const { return line_; }  // line where the last record began

    static constexpr size_t kDefaultBlock = 256u << 10;

private:
    // Whether a character is left, reading the next block when the buffer is used up.
    bool More();
    // Whether the next character is c (without taking it).
    bool NextIs(char c);
    // Appends the rest of a quoted field to field, up to and without its closing quote.
    void ReadQuoted(std::string& field);

    std::istream& in_;
    size_t blockSize_;                // bytes read at a time
    std::unique_ptr<char[]> buffer_;  // the block being read
    const char* at_ = nullptr;        // next character of the block
    const char* end_ = nullptr;       // end of what the block holds
    int line_ = 0;
    int nextLine_ = 1;
};

}  // namespace ordane
