/*
 * Builds shared stream behaviour on the virtual Read, Write and Seek. Size seeks to the end and
 * back, the Buffer calls turn short transfers into EStreamError, and CopyFrom moves data in 8 KiB
 * chunks. TMemoryStream keeps its bytes in a vector with a position that may lie past the end; a
 * write there zero-fills the gap.
 */
#include "framework/data/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velmora {

int64_t TStream::Size() {
    // The end offset is the size, and the final seek restores the original position.
    int64_t here = Seek(0, TSeekOrigin::soFromCurrent);
    int64_t end = Seek(0, TSeekOrigin::soFromEnd);
    Seek(here, TSeekOrigin::soFromBeginning);
    return end;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count < 0 || Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count < 0 || Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count < 0) throw EStreamError("Stream read error");
    // A count of 0 means the whole source. The source is rewound first, so bytes before its
    // current position are copied too.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    char chunk[8192];
    int64_t left = count;
    while (left > 0) {
        int64_t n = std::min<int64_t>(left, sizeof chunk);
        source.ReadBuffer(chunk, n);
        WriteBuffer(chunk, n);
        left -= n;
    }
    return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    // A position past the end, which Seek allows, reads 0 bytes rather than failing.
    if (count <= 0 || position_ >= Size()) return 0;
    int64_t n = std::min(count, Size() - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // The check comes before the addition so that position_ + count cannot overflow.
    if (position_ > std::numeric_limits<int64_t>::max() - count) throw EStreamError("Stream write error");
    int64_t end = position_ + count;
    // Growing fills with zeros. For example, size 4, position 10 and 2 bytes give size 12, with
    // bytes 4 to 9 zero.
    if (end > Size()) data_.resize(static_cast<size_t>(end), 0);
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soFromBeginning ? 0 : origin == TSeekOrigin::soFromCurrent ? position_ : Size();
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        throw EStreamError("Invalid stream position");
    position_ = base + offset;
    return position_;
}

void TMemoryStream::SetSize(int64_t size) {
    if (size < 0) throw EStreamError("Invalid stream size");
    data_.resize(static_cast<size_t>(size), 0);
    if (position_ > size) position_ = size;
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    Clear();
    CopyFrom(source, 0);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& destination) {
    if (!data_.empty()) destination.WriteBuffer(data_.data(), Size());
}

}  // namespace velmora
