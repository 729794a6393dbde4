// CDX checks of the tests' own. CheckCdxFile re-reads a file from disk independently of the engine's page code:
// every page on a 512-byte boundary inside the file and visited once, leaf packing that describes its entries,
// keys in order (equal keys in record order), each interior entry equal to the last entry of its child, and the
// pages of every level chained left to right through their sibling links. CheckTagAgainstTable checks a tag
// through the engine against its table: each qualifying record is found at its own key, and there are as many
// entries as qualifying records (a unique tag: one entry per key of the table, each naming a record that gives
// it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora { class DVO_dBHandler; class DVobjIndexTag; }

struct CdxEntry {
    std::string key;  // the key bytes without their trailing (padding) bytes
    int32_t record;
};

struct CdxTagCheck {
    std::string name;
    int32_t header = 0, root = 0, keyLength = 0, depth = 0, pages = 0;
    uint8_t options = 0;
    bool descending = false;
    std::string keyExpression, forExpression;
    std::vector<CdxEntry> entries;  // in stored order
};

struct CdxFileCheck {
    std::string problem;  // empty when every tag is sound
    std::vector<CdxTagCheck> tags;
};

// byteOrder: keys must be in byte order (a file of ours); else only the structure is checked.
CdxFileCheck CheckCdxFile(const std::string& path, bool byteOrder = true);

struct CdxTagReport {
    std::vector<std::string> problems;
    int64_t qualifying = 0;
};

CdxTagReport CheckTagAgainstTable(velmora::DVO_dBHandler& table, velmora::DVobjIndexTag& tag);
