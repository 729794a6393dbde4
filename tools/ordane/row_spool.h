// RowSpool: rows prepared in full before the first is written, kept in order. They stay in memory up to a limit
// and go on into an unnamed temporary file beyond it, so an input of any size is checked before a table changes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace ordane {

class RowSpool {
public:
    // Keeps up to memoryLimit bytes of rows in memory.
    explicit RowSpool(size_t memoryLimit = kDefaultMemoryLimit);
    ~RowSpool();
    RowSpool(const RowSpool&) = delete;
    RowSpool& operator=(const RowSpool&) = delete;

    // Adds one row. Raises std::runtime_error when the temporary file cannot be made or written.
    void Add(std::string_view row);
    // Reads the rows back in the order added; false after the last. REQUIRES: every Add done.
    bool Next(std::string& row);
    long Count() const { return count_; }

    static constexpr size_t kDefaultMemoryLimit = 8u << 20;
    static constexpr size_t kFileBuffer = 1u << 20;  // stdio buffer of the temporary file

private:
    void Write(const void* data, size_t size);

    size_t memoryLimit_;
    std::string memory_;          // the rows while they fit, each as a 4-byte length and its bytes
    std::FILE* file_ = nullptr;   // every row, once memory_ would pass the limit
    size_t readAt_ = 0;           // next row in memory_
    bool reading_ = false;        // Next has begun
    long count_ = 0;              // rows added
};

}  // namespace ordane
