/*
 * Sets up an NDX tag's page-writing sort, always ascending, with the tag's uniqueness and capped
 * key length.
 */
#include "engine/index/sort_ndx.h"

#include <algorithm>

#include "engine/index/ndx_file.h"

namespace velmora {

DVobjSortNdx::DVobjSortNdx(DVobjNDXTag* tag)
    : TdvSortPages(std::min(tag->KeyLength() + 1, TdvSort::kMaxKeyLength), true, tag->Unique(), tag,
                   tag->PageCodec()) {}

}  // namespace velmora
