// libFuzzer target over the tool's import: the input (its first byte picks CSV or JSON Lines) is the file of
// records appended to a small table of every common field type, memo included. A refusal (exit 1 or 2) is the
// expected answer to bad input; a crash, a hang or a sanitizer report is a fault.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/table_bindings.h"
#include "tools/ordane/command.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;

// Runs one tool command in this process, as the tool's main does; its exit code.
int RunTool(std::vector<std::string> args) {
    CLI::App app{"fuzz"};
    app.require_subcommand(1);
    std::vector<std::unique_ptr<ordane::Command>> commands = ordane::AllCommands();
    for (auto& command : commands) command->Configure(app);
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::ParseError&) {
        return ordane::kExitUsage;
    }
    for (auto& command : commands) {
        if (!command->Subcommand()->parsed()) continue;
        try {
            return command->Run();
        } catch (const std::exception&) {
            return ordane::kExitEngine;
        }
    }
    return ordane::kExitUsage;
}

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path p = fs::temp_directory_path() / ("velmora-fuzz-import-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartExpressionEngine();
    const std::string model = (Folder() / "MODEL.DBF").string();
    RunTool({"create", model, "--version", "0x83", "--fields", "NAME C(10); QTY N(8,2); DAY D; OK L; NOTE M"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const fs::path& folder = Folder();
    fs::copy_file(folder / "MODEL.DBF", folder / "T.DBF", fs::copy_options::overwrite_existing);
    fs::copy_file(folder / "MODEL.DBT", folder / "T.DBT", fs::copy_options::overwrite_existing);
    const fs::path from = folder / (data[0] % 2 == 0 ? "in.csv" : "in.jsonl");
    {
        std::ofstream out(from, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const int rc = RunTool({"import", (folder / "T.DBF").string(), "--from", from.string()});
    // What an import took must read back: every record and field of the table.
    if (rc == ordane::kExitOk) RunTool({"verify", (folder / "T.DBF").string()});
    return 0;
}
