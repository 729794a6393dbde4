/*
 * Builds the shared table once per process. CreateTable writes an empty table, its header is read
 * back, and the file is rewritten with the records appended directly before a final end mark.
 * PrefixTable copies the header plus the first records into smaller tables beside it. The folder
 * goes when the static instance is destroyed at exit.
 */
#include "bench_table.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/storage/dbf_create.h"

using namespace velmora;

namespace bench {

const BenchTable& BenchTable::Instance() {
    static BenchTable table;
    return table;
}

BenchTable::BenchTable() {
    // mkdtemp replaces the XXXXXX in place; the run cannot continue without the folder.
    folder_ = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (!mkdtemp(folder_.data())) std::abort();
    path_ = folder_ + "/BIG.DBF";
    CreateTable(path_, 0x03, {{"ID", 'N', 9}, {"TEXT", 'C', 90}});
    std::vector<char> header;
    {
        std::ifstream in(path_, std::ios::binary);
        header.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    header.pop_back();  // the end mark goes after the records
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::string record(kRecordLength, ' ');
    for (int i = 1; i <= kRecords; ++i) {
        // For i = 42 this writes "       42T000000042" at offsets 1 to 19, and the NUL at offset
        // 20 becomes a blank. Offset 0 stays the blank deletion flag.
        std::snprintf(record.data() + 1, 20, "%9dT%09d", i, i);
        record[20] = ' ';
        out.write(record.data(), kRecordLength);
    }
    out.put(0x1A);
}

BenchTable::~BenchTable() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

double PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::string PrefixTable(int records) {
    const std::string& big = BenchTable::Instance().Path();
    std::string path = BenchTable::Instance().Folder() + "/P" + std::to_string(records) + ".DBF";
    if (std::filesystem::exists(path)) return path;
    std::ifstream in(big, std::ios::binary);
    std::vector<char> bytes(static_cast<size_t>(kHeaderLength) + static_cast<size_t>(records) * kRecordLength);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The count is stored little-endian in bytes 4 to 7; 30000 (0x7530) gives 0x30, 0x75, 0, 0.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);  // record count
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.put(0x1A);
    return path;
}

}  // namespace bench
