// The index formats side by side over one 1,000,000-record table of random 20-character names, kept by the table
// handler: building the tag (the handler's read-ahead feeding the sorter), seeking 100,000 random keys, and walking
// the whole tag, per format. Reports the peak resident memory, which the sorter keeps bounded whatever the table
// size, and each file's size (CDX's compressed leaves beside the others). One format alone:
// --benchmark_filter=CDX (or NDX, NTX, MDX).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_table.h"
#include "engine/cursor/db_handler.h"
#include "engine/cursor/index_formats.h"
#include "engine/expr/table_bindings.h"
#include "engine/index/index_file.h"
#include "engine/storage/dbf_create.h"

using namespace velmora;

namespace {

constexpr int kRecords = 1000000;
constexpr int kSeeks = 100000;
constexpr int kNameLength = 20;

// The table (NAME C(20)), written once per run straight to the file, and removed with its folder at exit.
struct NamesFixture {
    NamesFixture() {
        folder = (std::filesystem::temp_directory_path() / "velmora-indexbench-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        path = folder + "/NAMES.DBF";
        CreateTable(path, 0x03, {{"NAME", 'C', kNameLength}});
        std::string file;
        {
            std::ifstream in(path, std::ios::binary);
            file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        file.pop_back();  // the end-of-file mark goes after the records
        // The record count in the header: records are appended below.
        for (int b = 0; b < 4; ++b) file[4 + b] = static_cast<char>((kRecords >> (8 * b)) & 0xFF);
        std::mt19937 rng(42);
        file.reserve(file.size() + static_cast<size_t>(kRecords) * (kNameLength + 1) + 1);
        for (int i = 0; i < kRecords; ++i) {
            std::string name(kNameLength, ' ');
            for (char& c : name) c = static_cast<char>('A' + rng() % 26);
            names.push_back(name);
            file += ' ';
            file += name;
        }
        file += '\x1A';
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(file.data(), static_cast<std::streamsize>(file.size()));
        StartExpressionEngine();
        table = std::make_unique<DVO_dBHandler>(path, "", true, false);
    }
    ~NamesFixture() {
        index.reset();
        table.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string FileName(const std::string& extension) const { return folder + "/NAME" + extension; }
    // Builds the NAME tag in NAME<extension> through the format registry, as the tool does; returns the open file.
    DVobjIndexFile& Build(const std::string& extension) {
        index.reset();
        table->SetReadAhead(true);
        index = TdvIndexFormats::FindCreator(extension)(table->IndexOwner(), false, FileName(extension));
        const bool named = TdvIndexFormats::Capabilities(extension).multipleTags;
        if (!index->CreateTag(named ? "NAME" : "", "NAME", false, true, "")) std::abort();
        built = extension;
        return *index;
    }
    // The tag of the extension's file, built when the open file is another format's.
    DVobjIndexTag* Tag(const std::string& extension) {
        if (!index || built != extension) Build(extension);
        return index->TagAt(0);
    }
    std::string folder, path, built;
    std::vector<std::string> names;
    std::unique_ptr<DVO_dBHandler> table;
    std::unique_ptr<DVobjIndexFile> index;
};

NamesFixture& Data() {
    static NamesFixture f;
    return f;
}

void Build1MTwentyCharKeys(benchmark::State& state, const char* extension) {
    NamesFixture& f = Data();
    for (auto _ : state) f.Build(extension);
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["peak_rss_MB"] = bench::PeakMegabytes();
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(f.FileName(extension))) / 1e6;
}

void Seek100kRandomKeys(benchmark::State& state, const char* extension) {
    NamesFixture& f = Data();
    DVobjIndexTag* tag = f.Tag(extension);
    std::mt19937 rng(7);
    std::vector<DVobjIndexKeyData> keys(kSeeks);
    for (auto& k : keys) {
        k.SetText(f.names[rng() % f.names.size()]);
        k.Target = -1;
    }
    int64_t misses = 0;
    for (auto _ : state)
        for (const auto& k : keys)
            if (tag->Seek(k) == 0) ++misses;
    state.counters["seeks/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSeeks,
                                                   benchmark::Counter::kIsRate);
    state.counters["misses"] = static_cast<double>(misses);
}

void WalkWholeTag(benchmark::State& state, const char* extension) {
    DVobjIndexTag* tag = Data().Tag(extension);
    int64_t keys = 0;
    for (auto _ : state)
        for (int32_t r = tag->Navigate(recreq::kFirst); r != 0; r = tag->Navigate(recreq::kNext)) ++keys;
    state.counters["keys/s"] = benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = bench::PeakMegabytes();
}

// Build, seeks and walk of each format, in that order (the seeks and the walk use the file the build left).
const int kRegistered = [] {
    for (const char* extension : {".NDX", ".NTX", ".MDX", ".CDX"}) {
        const std::string format = extension + 1;
        benchmark::RegisterBenchmark(("Build1MTwentyCharKeys/" + format).c_str(), Build1MTwentyCharKeys, extension)
            ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
        benchmark::RegisterBenchmark(("Seek100kRandomKeys/" + format).c_str(), Seek100kRandomKeys, extension)
            ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
        benchmark::RegisterBenchmark(("WalkWholeTag/" + format).c_str(), WalkWholeTag, extension)
            ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
