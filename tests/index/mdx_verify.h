// An MDX checker of the tests' own, independent of the engine's page code: it re-reads the file from disk, checks
// the file header and tag table (at most 47 tags, names in order, header positions inside the file), and for every
// tag its B-tree (counts within the page, children inside the file past the header area and visited once, every
// leaf at the same depth, keys in the tag's order) and lists every key in tree order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MdxEntry {
    std::string key;  // the stored key bytes (key length)
    double number = 0;  // 'N' and 'D' keys: the value
    int32_t record = 0;
};

struct MdxTagCheck {
    std::string name, keyExpression, forExpression;
    char keyType = 'C';
    int32_t headerPosition = 0, root = 0, keyLength = 0, keysPerPage = 0, entryLength = 0, depth = 0, pages = 0;
    bool unique = false, descending = false;
    std::vector<MdxEntry> entries;  // every key in tree order
};

struct MdxCheck {
    std::string problem;  // empty when every tag is sound
    int32_t blockBytes = 0, tagCount = 0, nextFree = 0;
    std::string tableName;
    std::vector<MdxTagCheck> tags;
};

MdxCheck CheckMdx(const std::string& path);
// The number a 12-byte numeric key holds, decoded independently of the engine.
double MdxNumber(const std::string& key);
std::vector<int32_t> MdxRecords(const MdxTagCheck& tag);
