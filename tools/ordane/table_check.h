// What a table's header claims against what its file holds: the checks verify makes of the table itself, beside
// its indexes. The engine counts records from the file size (other programs leave stale header counts), so a file
// cut short opens as a smaller table; these checks make that visible instead of passing it as sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/dbf_table.h"

namespace ordane {

// The record count the header's bytes 4-7 hold.
int64_t HeaderRecordCount(const velmora::DVO_dBaseDBF& table);
// The table's problems in words, field names shown from codePage; empty for a sound table. Reported: a header
// count that differs from the whole records the file holds, a partial record at the end (an end mark 0x1A alone
// is not one), a record
// length far above the deletion flag and the fields, a field of length 0, decimals not below the field length.
// end: the table's end as ReadTableEnd found it.
std::vector<std::string> TableProblems(velmora::DVO_dBaseDBF& table, const velmora::DVO_dBaseDBF::TdvTableEnd& end,
                                       int codePage);

}  // namespace ordane
