// DVobjSortMDX: the sort of an MDX tag's build, written bottom-up as MDX pages (TdvSortPages over the tag's
// codec). Ascending or descending as the tag is; duplicates dropped for a unique tag; keys up to the tag's key
// length + 1 bytes. Memory stays bounded by the sorter's blocks and one page per tree level, and the same table
// always gives the same bytes: each page's link word is the page the tag allocated before it.
#pragma once

#include "engine/index/sort_pages.h"

namespace velmora {

class DVobjMDXTag;

class DVobjSortMDX : public TdvSortPages {
public:
    // The pages go to the tag's file, which hands them out to the tag (DVobjMDXTag::NoteAllocated).
    explicit DVobjSortMDX(DVobjMDXTag* tag);
};

}  // namespace velmora
