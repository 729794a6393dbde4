/*
 * Steps the tag with Navigate from its first entry, or its last when backwards, collecting record
 * numbers until Navigate returns 0.
 */
#include "tag_walk.h"

#include "engine/index/index_tag.h"

using namespace velmora;

std::vector<int32_t> WalkTag(DVobjIndexTag* tag, bool backwards) {
    std::vector<int32_t> out;
    const int start = backwards ? recreq::kLast : recreq::kFirst;
    const int step = backwards ? recreq::kPrior : recreq::kNext;
    // The cap is checked before each push, so at most 2000001 records are collected.
    for (int32_t r = tag->Navigate(start); r != 0 && out.size() <= 2000000; r = tag->Navigate(step))
        out.push_back(r);
    return out;
}
