/*
 * Checks a table's header against what its file holds and its field descriptors against the record
 * length, and returns each finding as a sentence. HeaderRecordCount reads the count stored in the
 * header, and TableProblems compares it with the whole records, partial bytes and unflagged record
 * that the end found by the caller reports. Nothing is changed in the table.
 */
#include "tools/ordane/table_check.h"

#include <algorithm>

#include "engine/storage/byte_view.h"
#include "engine/storage/dbf_layout.h"
#include "engine/storage/dbf_table.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"

using namespace velmora;

namespace ordane {

// Reads the count through a byte view over the header image, which reports a header too short to
// hold it as a bad-header error naming the table.
int64_t HeaderRecordCount(const DVO_dBaseDBF& table) {
    const auto& header = table.HeaderImage();
    return TdvByteView(header.data(), header.size(), TdvStructure{errcode::kBadHeader, subcode::kTableOpen, table.Name()})
        .U32LE(dbfheader::kRecordCount);
}

std::vector<std::string> TableProblems(DVO_dBaseDBF& table, const DVO_dBaseDBF::TdvTableEnd& end, int codePage) {
    std::vector<std::string> problems;
    const std::string counts = "the header counts " + std::to_string(end.headerCount) + " records, the file holds " +
                               std::to_string(end.records);
    // Only one of the count messages can apply; equal counts give no message.
    if (end.headerCount > end.records) problems.push_back(counts + ": the file is cut short");
    else if (end.headerCount < end.records)
        problems.push_back(counts + ": programs that read the count miss the last " +
                           std::to_string(end.records - end.headerCount));
    if (end.partialBytes > 0)
        problems.push_back("the file ends in a partial record: " + std::to_string(end.partialBytes) + " of " +
                           std::to_string(table.RecordLength()) + " bytes after record " + std::to_string(end.records));
    // end.unflagged holds the number of the first such record, so zero means every record had its
    // flag.
    if (end.unflagged > 0)
        problems.push_back("record " + std::to_string(end.unflagged) +
                           " does not start with a deletion flag: the bytes past the header's count may be no records");
    const int64_t length = table.RecordLength();
    // Starts at 1 so that the sum is the bytes a record needs; e.g. fields of 10 and 5 give 16, so
    // a record length of 33 is reported and 32 is not.
    int64_t used = 1;  // the deletion flag
    for (const TdvFieldDesc& f : table.Fields()) {
        used += f.length;
        const std::string name = os::ToUtf8(f.name, codePage);
        // A zero-length field is reported and its decimals are not checked.
        if (f.length == 0) problems.push_back("field " + name + " has length 0");
        else if (f.decimals >= f.length)
            problems.push_back("field " + name + " has " + std::to_string(f.decimals) + " decimals for length " +
                               std::to_string(f.length));
    }
    // Some writers pad a record by a few bytes; more than its fields take again is a damaged length.
    if (length > 2 * used)
        problems.push_back("the record length " + std::to_string(length) + " is far above the " +
                           std::to_string(used) + " bytes of the deletion flag and the fields");
    return problems;
}

}  // namespace ordane
