/*
 * Sets up an MDX tag's page-writing sort with the tag's direction, uniqueness and capped key
 * length.
 */
#include "engine/index/sort_mdx.h"

#include <algorithm>

#include "engine/index/mdx_file.h"

namespace velmora {

DVobjSortMDX::DVobjSortMDX(DVobjMDXTag* tag)
    : TdvSortPages(std::min(tag->KeyLength() + 1, TdvSort::kMaxKeyLength), tag->Ascending(), tag->Unique(), tag,
                   tag->PageCodec()) {}

}  // namespace velmora
