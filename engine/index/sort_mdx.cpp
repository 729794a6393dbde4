#include "engine/index/sort_mdx.h"

#include <algorithm>

#include "engine/index/mdx_file.h"

DVobjSortMDX::DVobjSortMDX(DVobjMDXTag* tag)
    : TdvSortPages(std::min(tag->KeyLength() + 1, TdvSort::kMaxKeyLength), tag->Ascending(), tag->Unique(), tag,
                   tag->PageCodec()) {}
