/*
 * Stores rows in the order they are added, each as a 4-byte little-endian length followed by its
 * bytes. The rows are kept in a string until adding one would pass the memory limit; then
 * everything moves into a temporary file, where all later rows go too. Next reads the rows back
 * from whichever holds them. Every Add must come before the first Next, because the first Next on
 * a file flushes it and rewinds it to the start.
 */
#include "tools/ordane/row_spool.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace ordane {

RowSpool::RowSpool(size_t memoryLimit) : memoryLimit_(memoryLimit) {}

RowSpool::~RowSpool() {
    // std::tmpfile's file is removed when it is closed.
    if (file_) std::fclose(file_);  // an unnamed file: closing removes it
}

void RowSpool::Write(const void* data, size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) throw std::runtime_error("cannot write the import's temporary file");
}

void RowSpool::Add(std::string_view row) {
    if (row.size() > UINT32_MAX) throw std::runtime_error("a row of the import is too large");
    const uint32_t size = static_cast<uint32_t>(row.size());
    // The length goes first, least significant byte first: 300 is stored as 2C 01 00 00.
    uint8_t length[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size >> 16),
                         static_cast<uint8_t>(size >> 24)};
    // The switch happens only once. The rows already in memory are written first, so the file
    // keeps the order they were added in.
    if (!file_ && memory_.size() + sizeof length + row.size() > memoryLimit_) {
        file_ = std::tmpfile();
        if (!file_) throw std::runtime_error("cannot make a temporary file for the import");
        // Rows are small: a large buffer saves a system call for every few of them.
        std::setvbuf(file_, nullptr, _IOFBF, kFileBuffer);
        Write(memory_.data(), memory_.size());
        // Swapping with an empty string releases the memory's capacity, which clear would keep.
        std::string().swap(memory_);
    }
    ++count_;
    if (file_) {
        Write(length, sizeof length);
        Write(row.data(), row.size());
        return;
    }
    memory_.append(reinterpret_cast<const char*>(length), sizeof length);
    memory_.append(row);
}

bool RowSpool::Next(std::string& row) {
    uint8_t length[4];
    if (file_) {
        // The first read flushes the pending writes and rewinds; reading_ keeps later calls from
        // rewinding again.
        if (!reading_ && (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0))
            throw std::runtime_error("cannot read the import's temporary file");
        reading_ = true;
        // A short read of the length means the last row has been read.
        if (std::fread(length, 1, sizeof length, file_) != sizeof length) return false;
    } else {
        reading_ = true;
        if (readAt_ + sizeof length > memory_.size()) return false;
        std::memcpy(length, memory_.data() + readAt_, sizeof length);
        readAt_ += sizeof length;
    }
    // The length is read back from the four bytes in the same little-endian order Add used.
    const size_t size = length[0] | (length[1] << 8) | (length[2] << 16) | (static_cast<size_t>(length[3]) << 24);
    row.resize(size);
    if (file_) {
        if (std::fread(row.data(), 1, size, file_) != size)
            throw std::runtime_error("cannot read the import's temporary file");
        return true;
    }
    // A length that runs past the stored bytes would read outside memory_, so it raises instead.
    if (size > memory_.size() - readAt_) throw std::runtime_error("the import's rows are damaged");
    std::memcpy(row.data(), memory_.data() + readAt_, size);
    readAt_ += size;
    return true;
}

}  // namespace ordane
