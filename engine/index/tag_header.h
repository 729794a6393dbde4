// TdvTagHeader: what a tag header says of its tag in every format. Each format's header structure extends it with
// what only that format stores; the tag takes the common part as it is read (DVobjIndexTag::TakeHeader) and gives
// it for writing (DVobjIndexTag::HeaderValue).
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

struct TdvTagHeader {
    int32_t root = 0;          // root page, by the format's page address
    char keyType = 'C';        // 'C', 'N' or 'D'
    int32_t keyLength = 0;
    int32_t entryLength = 0;   // bytes an entry takes (0 where entries are packed)
    int32_t keysPerPage = 0;
    int32_t halfPage = 0;      // keys a page keeps at the least (0 where the format keeps none)
    bool unique = false;
    bool descending = false;
    bool hasFor = false;
    std::string keyExpression;
    std::string forExpression;
};

}  // namespace velmora
