/*
 * Re-reads an NDX file from disk into memory, checks its 512-byte header block, then walks the
 * page tree recursively from the root block. Each page holds a count at offset 0 and entries from
 * offset 4, each entry being a child block, a record number and the key bytes. The walk carries
 * lower and upper key bounds down to each child, marks every block it visits, and records the
 * depth of the first leaf it reaches. Leaf entries are appended to the result in tree order, and
 * the first fault found stops the walk and leaves its text in problem.
 */
#include "ndx_verify.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace {
// Reads 4 bytes little-endian: 01 02 00 00 gives 513.
int32_t Long(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                                (uint32_t{p[3]} << 24));
}
// Reads 2 bytes little-endian, so the result lies in 0 to 65535 and is never negative.
int32_t Short(const uint8_t* p) { return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8)); }
}  // namespace

// A key shorter than 8 bytes reads as 0.
double NdxNumber(const std::string& key) {
    double d = 0;
    if (key.size() >= 8) std::memcpy(&d, key.data(), 8);
    return d;
}

NdxCheck CheckNdx(const std::string& path, bool strict) {
    NdxCheck c;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // At least the header and one page are needed, in whole blocks: 1536 bytes is 3 blocks, while
    // 1500 is rejected.
    if (file.size() < 1024 || file.size() % 512 != 0) {
        c.problem = "file size " + std::to_string(file.size()) + " is not whole blocks";
        return c;
    }
    c.blocks = static_cast<int32_t>(file.size() / 512);
    const uint8_t* h = file.data();
    c.root = Long(h);
    c.keyLength = Short(h + 12);
    c.keysPerPage = Short(h + 14);
    c.numeric = Short(h + 16) == 1;
    c.entryLength = Short(h + 18);
    // An entry must fit its two 4-byte numbers plus the key, the count word plus all entries must
    // fit one block, and the root may not be block 0, which is the header. For example, a 100-byte
    // key with 108-byte entries allows 4 keys (4 + 4*108 = 436), but 5 would need 544.
    if (c.keyLength < 1 || c.entryLength < c.keyLength + 8 || c.keysPerPage < 1 ||
        4 + c.keysPerPage * c.entryLength > 512 || c.root < 1 || c.root >= c.blocks) {
        c.problem = "bad header";
        return c;
    }
    // Text keys compare with std::string, which orders by unsigned byte value.
    auto less = [&](const std::string& a, const std::string& b) {
        if (c.numeric) return NdxNumber(a) < NdxNumber(b);
        return a < b;
    };
    // seen catches both cycles and children shared by two parents; leafDepth is -1 until the first
    // leaf is reached.
    std::set<int32_t> seen;
    int leafDepth = -1;
    // Returns the subtree's greatest key; checks every key against the bounds (lo, hi].
    std::function<bool(int32_t, int, const std::string*, const std::string*, std::string&)> walk =
        [&](int32_t block, int depth, const std::string* lo, const std::string* hi, std::string& maxKey) {
            // Depth is capped at 32 so a malformed file cannot recurse without end.
            if (block < 1 || block >= c.blocks || !seen.insert(block).second || depth > 32) {
                c.problem = "bad or repeated child " + std::to_string(block);
                return false;
            }
            const uint8_t* p = file.data() + static_cast<size_t>(block) * 512;
            const int32_t n = Short(p);
            // A page counts as interior when its first entry names a child block.
            const bool interior = Long(p + 4) != 0;
            // An interior page with n keys has n+1 child pointers, and the last pointer sits in
            // the slot after the n-th entry, so that slot's 4 bytes must fit inside the block as
            // well.
            if (n > c.keysPerPage || (interior && 4 + n * c.entryLength + 4 > 512)) {
                c.problem = "count " + std::to_string(n) + " in block " + std::to_string(block);
                return false;
            }
            if (interior && n == 0) {  // only a pointer: other readers take such a page for an empty leaf
                c.problem = "interior block " + std::to_string(block) + " holds no key";
                return false;
            }
            std::string prev;
            bool havePrev = false;
            for (int32_t i = 0; i < (interior ? n + 1 : n); ++i) {
                const uint8_t* e = p + 4 + i * c.entryLength;
                std::string key(reinterpret_cast<const char*>(e + 8), static_cast<size_t>(c.keyLength));
                if (interior) {
                    const bool last = i == n;
                    // Child i lies between the previous separator (or the parent's lower bound)
                    // and its own separator (or the parent's upper bound for the last child):
                    // separators B and D give the ranges up to B, B to D, and D up to hi.
                    const std::string* childLo = havePrev ? &prev : lo;
                    const std::string* childHi = last ? hi : &key;
                    std::string childMax;
                    if (!walk(Long(e), depth + 1, childLo, childHi, childMax)) return false;
                    if (strict && !last && childMax != key) {
                        c.problem = "separator of block " + std::to_string(block) + " is not its child's last key";
                        return false;
                    }
                    if (!last) {
                        prev = key;
                        havePrev = true;
                    }
                    // After the loop, this is the greatest key of the last child.
                    maxKey = childMax;
                } else {
                    // Equal neighbours pass, so duplicate keys are accepted.
                    if ((lo && less(key, *lo)) || (hi && less(*hi, key)) || (havePrev && less(key, prev))) {
                        c.problem = "key out of order in block " + std::to_string(block);
                        return false;
                    }
                    // The record number is the entry's second 4-byte word.
                    c.entries.push_back({key, Long(e + 4)});
                    prev = key;
                    havePrev = true;
                    maxKey = key;
                }
            }
            if (!interior) {
                if (leafDepth >= 0 && leafDepth != depth) {
                    c.problem = "leaves at different depths";
                    return false;
                }
                leafDepth = depth;
            }
            return true;
        };
    std::string maxKey;
    // A failure is reported through c.problem; depth counts the root as 1 and stays -1 if the walk
    // failed before reaching a leaf.
    walk(c.root, 1, nullptr, nullptr, maxKey);
    c.depth = leafDepth;
    return c;
}
