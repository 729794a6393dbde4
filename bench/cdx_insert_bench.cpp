// Inserting keys into a CDX tag just built: a table of 200,000 random 10-character names gets its NAME tag built,
// then 2,000 more random names (1%) are appended through the table handler, which inserts each key into the built
// leaves. A build that filled its leaves to the byte would make nearly every such insert split a leaf; the CDX
// sorter leaves the format's slack, so most of them fit. Reports the insert rate and the pages the inserts added
// per 1,000.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/db_handler.h"
#include "engine/cursor/index_formats.h"
#include "engine/expr/table_bindings.h"
#include "engine/index/index_file.h"
#include "engine/storage/dbf_create.h"

using namespace velmora;

namespace {

constexpr int kBuilt = 200000;
constexpr int kInserted = 2000;
constexpr int kNameLength = 10;

std::string RandomName(std::mt19937& rng) {
    std::string name(kNameLength, ' ');
    for (char& c : name) c = static_cast<char>('A' + rng() % 26);
    return name;
}

// The table's bytes (the built records), made once; each run writes them afresh into a folder removed at exit.
struct InsertFixture {
    InsertFixture() {
        folder = (std::filesystem::temp_directory_path() / "velmora-cdxinsert-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        path = folder + "/NAMES.DBF";
        CreateTable(path, 0x03, {{"NAME", 'C', kNameLength}});
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        bytes.pop_back();  // the end-of-file mark goes after the records
        for (int b = 0; b < 4; ++b) bytes[4 + b] = static_cast<char>((kBuilt >> (8 * b)) & 0xFF);
        std::mt19937 rng(42);
        for (int i = 0; i < kBuilt; ++i) bytes += ' ' + RandomName(rng);
        bytes += '\x1A';
        for (int i = 0; i < kInserted; ++i) inserted.push_back(RandomName(rng));
        StartExpressionEngine();
    }
    ~InsertFixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder, path, bytes;
    std::vector<std::string> inserted;
};

InsertFixture& Data() {
    static InsertFixture f;
    return f;
}

void Insert2kAfterBuilding200k(benchmark::State& state) {
    InsertFixture& f = Data();
    const std::string cdx = f.folder + "/NAMES.CDX";
    double pagesAdded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(cdx);
        std::ofstream(f.path, std::ios::binary | std::ios::trunc)
            .write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
        auto table = std::make_unique<DVO_dBHandler>(f.path, "", true, false);
        {
            auto index = TdvIndexFormats::FindCreator(".CDX")(table->IndexOwner(), false, cdx);
            if (!index->CreateTag("NAME", "NAME", false, true, "")) std::abort();
        }
        if (table->OpenIndexFile(cdx) != 0) std::abort();
        const auto built = std::filesystem::file_size(cdx);
        state.ResumeTiming();
        for (const std::string& name : f.inserted) {
            table->BlankRecord();
            table->FieldPutN("NAME", name);
            table->AppendRecord();
        }
        table.reset();
        state.PauseTiming();
        pagesAdded = static_cast<double>(std::filesystem::file_size(cdx) - built) / 512.0;
        state.ResumeTiming();
    }
    state.counters["inserts/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kInserted,
                                                     benchmark::Counter::kIsRate);
    state.counters["pages_per_1k_inserts"] = pagesAdded * 1000.0 / kInserted;
}

BENCHMARK(Insert2kAfterBuilding200k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
