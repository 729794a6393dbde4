/*
 * Reads an MDX file whole into memory and checks it apart from the engine: CheckMdx validates the
 * header area and the 32-byte tag table entries, reads each tag's header, then hands the tag to a
 * Walker that descends from the root and collects every leaf entry in order into the tag's result.
 * The first problem found is kept as text and ends further checking, so an empty problem means
 * every check passed. MdxNumber decodes 12-byte numeric keys for ordering, and MdxRecords reduces
 * a checked tag to its record numbers for comparison with engine walks.
 */
#include "mdx_verify.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace {
// Little-endian reads that give 0 past the end of the buffer instead of reading outside it; a 0
// then fails the callers' range checks or marks a leaf.
int32_t I32(const std::vector<uint8_t>& b, size_t at) {
    if (at + 4 > b.size()) return 0;
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}
int32_t U16(const std::vector<uint8_t>& b, size_t at) { return at + 2 > b.size() ? 0 : b[at] | b[at + 1] << 8; }
// Reads up to room bytes from at, stopping at a NUL or the end of the buffer.
std::string Z(const std::vector<uint8_t>& b, size_t at, size_t room) {
    std::string s;
    for (size_t i = at; i < at + room && i < b.size() && b[i]; ++i) s += static_cast<char>(b[i]);
    return s;
}

// One walker serves one tag: block is the page size in bytes, headerUnits the first 512-byte unit
// a page may use, seen the units already visited, and problem the first failure, after which every
// call returns at once.
struct Walker {
    const std::vector<uint8_t>& file;
    MdxTagCheck& tag;
    int32_t block, headerUnits;
    std::set<int32_t> seen;
    int32_t leafDepth = -1;
    std::string problem;

    bool Before(const MdxEntry& a, const MdxEntry& b) const {  // a strictly after b in tag order?
        int c = tag.keyType == 'C' ? a.key.compare(b.key) : (a.number < b.number ? -1 : a.number > b.number);
        return tag.descending ? c > 0 : c < 0;
    }

    void Walk(int32_t pos, int32_t depth) {
        if (!problem.empty()) return;
        // The depth cap of 32 and the seen set together stop loops through child pointers.
        if (depth > 32) { problem = "deeper than 32"; return; }
        const int64_t at = int64_t{pos} * 512;
        // pos is in 512-byte units; a page must lie past the header area and wholly inside the
        // file.
        if (pos < headerUnits || at + block > static_cast<int64_t>(file.size())) {
            problem = tag.name + ": page " + std::to_string(pos) + " outside the file";
            return;
        }
        if (!seen.insert(pos).second) { problem = tag.name + ": page " + std::to_string(pos) + " reached twice"; return; }
        ++tag.pages;
        std::vector<uint8_t> page(file.begin() + at, file.begin() + at + block);
        const int32_t n = I32(page, 0);
        // A page holds a 4-byte count at 0, entries from offset 8 and one more 4-byte pointer
        // after them, so n entries need 8 + n × entryLength + 4 bytes; with 16-byte entries in
        // 1024 bytes n can be at most 63.
        if (n < 0 || n > tag.keysPerPage || 8 + int64_t{n} * tag.entryLength + 4 > block) {
            problem = tag.name + ": page " + std::to_string(pos) + " count " + std::to_string(n);
            return;
        }
        // A page is interior when the pointer after its last entry is nonzero; it then has n + 1
        // children, the loop running i up to n inclusive.
        const bool interior = I32(page, 8 + static_cast<size_t>(n) * tag.entryLength) != 0;
        for (int32_t i = 0; i <= n; ++i) {
            const size_t e = 8 + static_cast<size_t>(i) * tag.entryLength;
            const int32_t word = I32(page, e);
            if (interior) {
                Walk(word, depth + 1);
                continue;
            }
            if (i == n) break;
            // Leaves put the record number in the entry's first 4 bytes and the key after it;
            // record numbers start at 1.
            if (word <= 0) { problem = tag.name + ": record number " + std::to_string(word); return; }
            MdxEntry entry;
            entry.key.assign(reinterpret_cast<const char*>(&page[e + 4]), static_cast<size_t>(tag.keyLength));
            entry.record = word;
            if (tag.keyType == 'N') entry.number = MdxNumber(entry.key);
            // Date keys are taken as the 8 raw bytes of a double.
            if (tag.keyType == 'D') std::memcpy(&entry.number, entry.key.data(), 8);
            // Each key is compared with the previous one across all leaves, so order is checked
            // over the whole tag, not page by page.
            if (!tag.entries.empty() && Before(entry, tag.entries.back()))
                problem = tag.name + ": key of record " + std::to_string(word) + " out of order";
            tag.entries.push_back(entry);
        }
        if (!interior) {
            if (leafDepth < 0) leafDepth = depth;
            else if (leafDepth != depth && pos != tag.root) problem = tag.name + ": leaves at different depths";
            tag.depth = leafDepth;
        }
    }
};
}  // namespace

// Byte 0 less 52 is the exponent and bits 2 to 6 of byte 1 the digit count, capped at 20, the ten
// bytes from byte 2; the digits, high nibble first, form 0.d1d2... times ten to the exponent, and
// bit 0x80 of byte 1 is the sign. For 36 11 12 50 this gives 0.1250e2 = 12.5.
double MdxNumber(const std::string& key) {
    if (key.size() < 12) return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(key.data());
    const int exponent = b[0] - 52;
    const int digits = (b[1] >> 2) & 31;
    std::string text = "0.";
    for (int i = 0; i < digits && i < 20; ++i) text += static_cast<char>('0' + ((i % 2 == 0) ? b[2 + i / 2] >> 4 : b[2 + i / 2] & 15));
    double v = std::strtod((text + "e" + std::to_string(exponent)).c_str(), nullptr);
    return (b[1] & 0x80) ? -v : v;
}

std::vector<int32_t> MdxRecords(const MdxTagCheck& tag) {
    std::vector<int32_t> out;
    for (const MdxEntry& e : tag.entries) out.push_back(e.record);
    return out;
}

MdxCheck CheckMdx(const std::string& path) {
    MdxCheck check;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Anything under 2048 bytes cannot hold the header area and the tag table.
    if (file.size() < 2048) { check.problem = "shorter than a header area"; return check; }
    // A wrong version is recorded without returning; the tag loop below then does not run, since
    // it requires an empty problem.
    if (file[0] != 2) check.problem = "version " + std::to_string(file[0]);
    const int32_t units = U16(file, 20);
    check.blockBytes = U16(file, 22);
    check.tagCount = U16(file, 28);
    check.nextFree = I32(file, 32);
    check.tableName = Z(file, 4, 16);
    if (check.blockBytes != units * 512 || units < 1) { check.problem = "block size"; return check; }
    if (file[25] != 48 || U16(file, 26) != 32) { check.problem = "tag table shape"; return check; }
    if (check.tagCount > 47) { check.problem = "more than 47 tags"; return check; }
    // Header area size in 512-byte units: 2 units of 1024 bytes give 4, the value a new file
    // stores as its next free unit.
    const int32_t headerUnits = units * check.blockBytes / 512;
    std::set<int32_t> headers;
    for (int32_t i = 1; i <= check.tagCount && check.problem.empty(); ++i) {
        // Tag table entries are 32 bytes each from offset 512, with entry 0 skipped: tag i sits at
        // 512 + 32 × i.
        const size_t e = 512 + 32 * static_cast<size_t>(i);
        MdxTagCheck tag;
        tag.headerPosition = I32(file, e);
        tag.name = Z(file, e + 4, 11);
        if (!check.tags.empty() && !(check.tags.back().name < tag.name)) check.problem = "tag names out of order";
        // Byte 17 links each entry to the next, i + 1, and the last entry holds 0.
        if (file[e + 17] != (i < check.tagCount ? i + 1 : 0)) check.problem = "tag table link of entry " + std::to_string(i);
        const int64_t at = int64_t{tag.headerPosition} * 512;
        // A header must lie past the header area, inside the file, and not be shared with another
        // tag.
        if (tag.headerPosition < headerUnits || at + check.blockBytes > static_cast<int64_t>(file.size()) ||
            !headers.insert(tag.headerPosition).second) {
            check.problem = tag.name + ": header position " + std::to_string(tag.headerPosition);
            break;
        }
        const std::vector<uint8_t> h(file.begin() + at, file.begin() + at + check.blockBytes);
        tag.root = I32(h, 0);
        // Flags read from the tag header: bit 0x08 of byte 8 for descending, byte 23 for unique,
        // byte 9 for the key type, which must match byte 20 of the table entry.
        tag.descending = (h[8] & 0x08) != 0;
        tag.unique = h[23] != 0;
        tag.keyType = static_cast<char>(h[9]);
        if (static_cast<char>(file[e + 20]) != tag.keyType) check.problem = tag.name + ": key type differs from the table";
        tag.keyLength = U16(h, 12);
        tag.keysPerPage = U16(h, 14);
        tag.entryLength = U16(h, 18);
        tag.keyExpression = Z(h, 24, 221);
        // The FOR expression is read from 762 to the end of the block only when byte 245 is set.
        if (h[245]) tag.forExpression = Z(h, 762, static_cast<size_t>(check.blockBytes) - 762);
        // The layout must leave room for the 4-byte record number before each key.
        if (tag.keyLength < 1 || tag.entryLength < tag.keyLength + 4 || tag.keysPerPage < 1) {
            check.problem = tag.name + ": layout";
            break;
        }
        Walker w{file, tag, check.blockBytes, headerUnits, {}, -1, {}};
        w.Walk(tag.root, 0);
        if (!w.problem.empty()) check.problem = w.problem;
        // Entries arrive in tag order, so equal keys in a unique tag would be adjacent and
        // neighbours alone are compared.
        if (tag.unique)
            for (size_t k = 1; k < tag.entries.size() && check.problem.empty(); ++k)
                if (tag.entries[k].key == tag.entries[k - 1].key) check.problem = tag.name + ": unique tag holds a key twice";
        check.tags.push_back(std::move(tag));
    }
    return check;
}
