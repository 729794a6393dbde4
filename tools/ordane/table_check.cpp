#include "tools/ordane/table_check.h"

#include <algorithm>

#include "engine/storage/byte_view.h"
#include "engine/storage/dbf_layout.h"
#include "engine/storage/dbf_table.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"

using namespace velmora;

namespace ordane {

int64_t HeaderRecordCount(const DVO_dBaseDBF& table) {
    const auto& header = table.HeaderImage();
    return TdvByteView(header.data(), header.size(), TdvStructure{errcode::kBadHeader, subcode::kTableOpen, table.Name()})
        .U32LE(dbfheader::kRecordCount);
}

std::vector<std::string> TableProblems(DVO_dBaseDBF& table, int codePage) {
    std::vector<std::string> problems;
    const int64_t length = table.RecordLength();
    const int64_t body = std::max<int64_t>(0, table.FileSize() - table.HeaderLength());
    const int64_t held = body / length;
    const int64_t rest = body % length;
    const int64_t claimed = HeaderRecordCount(table);
    if (claimed > held)
        problems.push_back("the header counts " + std::to_string(claimed) + " records, the file holds " +
                           std::to_string(held) + ": the file is cut short");
    if (rest > 0) {
        // One byte past the last record is the end mark when it is 0x1A.
        uint8_t last = 0;
        const bool endMark = rest == 1 && table.ReadAt(static_cast<uint64_t>(table.FileSize() - 1), &last, 1) == 1 &&
                             last == 0x1A;
        if (!endMark)
            problems.push_back("the file ends in a partial record: " + std::to_string(rest) + " of " +
                               std::to_string(length) + " bytes after record " + std::to_string(held));
    }
    int64_t used = 1;  // the deletion flag
    for (const TdvFieldDesc& f : table.Fields()) {
        used += f.length;
        const std::string name = os::ToUtf8(f.name, codePage);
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
