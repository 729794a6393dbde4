// Walking an index tag in the tests: the record numbers of its entries in tag order.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora { class DVobjIndexTag; }

// The records of the tag's entries from the first (backwards: the last) on; stops after two million, so that a
// tree that loops cannot hang a test.
std::vector<int32_t> WalkTag(velmora::DVobjIndexTag* tag, bool backwards = false);
