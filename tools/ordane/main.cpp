// ordane: a command-line tool over the engine for the people who keep xBase files.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include <exception>
#include <memory>

#include "engine/expr/exp_functions.h"
#include "engine/expr/table_bindings.h"
#include "engine/storage/errors.h"
#include "tools/ordane/command.h"
#include "tools/ordane/error_text.h"
#include "tools/ordane/user_text.h"

#ifndef VELMORA_VERSION
// The version the --version flag reports when the build defines no VELMORA_VERSION of its own.
#define VELMORA_VERSION "0.1.0"
#endif

using namespace velmora;

namespace {

constexpr const char* kFooter = R"help(
Exit codes: 0 success; 1 an error of the files or the engine, or output that cannot be written (message on
standard error); 2 a usage error; 3 verify found a problem; 4 seek found no entry of the key.

Text on the command line and in imported files is UTF-8; --codepage names the table's code page (the page its
header or .cpg file names unless given, else 437). --lock (or the variable ORDANE_LOCK) names the lock convention
of the other programs sharing the files. A password can come from --password, --password-file FILE or the
variable ORDANE_PASSWORD.

Examples:
  ordane create people.dbf --version 0x03 --fields "NAME C(30); BORN D"
  ordane import people.dbf --from people.csv
  ordane index people.dbf --create name.ndx --key "UPPER(NAME)"
  ordane dump people.dbf --index name.ndx --tag name --filter 'NAME = "Müller"' --format csv
  ordane seek people.dbf --index name.ndx MÜLLER
  ordane verify people.dbf --index name.ndx
  ORDANE_NEW_PASSWORD=secret ordane rekey people.dbf --index name.ndx
  ordane help dump
)help";

// The functions expressions (--key, --for, --filter, --set) may call, as the engine registers them.
std::string FunctionList() {
    // column counts the characters on the current output line, starting with the heading's own
    // length.
    std::string list = "\nExpression functions:";
    size_t column = list.size();
    const TdvFunctionReg& functions = LibraryFunctions();
    for (int i = 0; i < functions.Count(); ++i) {
        const std::string name = functions.Name(i);
        // A name that would push the line past 110 characters starts a new line indented by one
        // blank, so column restarts at 1 for that blank.
        if (column + name.size() + 1 > 110) {
            list += "\n ";
            column = 1;
        }
        list += " " + name;
        column += name.size() + 1;
    }
    return list + "\nRECNO() and DELETED() give the record's number and deletion mark. Comparisons joined by\n"
                  ".AND. or .OR. are safest in parentheses: (AGE > 50) .AND. (AGE < 60).\n";
}

// The edit distance of two names, for suggesting the command a typing slip meant.
size_t Distance(const std::string& a, const std::string& b) {
    // Levenshtein distance kept in a single row: row[j] holds the previous row's value until it is
    // overwritten, and diagonal keeps the previous row's value at j-1. For example, "dmp" against
    // "dump" gives 1, one inserted letter.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

int main(int argc, char** argv) {
    // The engine is started before anything else, because FunctionList below reads the functions
    // the engine has registered.
    StartExpressionEngine();
    CLI::App app{"ordane: read, check and write xBase tables, memo files and indexes"};
    app.set_version_flag("--version", std::string("ordane ") + VELMORA_VERSION);
    // Exactly one command must be given; parse raises a ParseError otherwise.
    app.require_subcommand(1);
    app.footer(std::string(kFooter) + FunctionList());
    // Each command adds its own subcommand and options to app, so help, parsing and the known
    // check below all see the same set.
    std::vector<std::unique_ptr<ordane::Command>> commands = ordane::AllCommands();
    for (auto& command : commands) command->Configure(app);
    // The arguments without the program name, so that args[0] is the command word.
    std::vector<std::string> args(argv + 1, argv + argc);
    auto known = [&](const std::string& name) {
        for (auto& command : commands)
            if (command->Subcommand()->get_name() == name) return true;
        return false;
    };
    // "ordane help" and "ordane help CMD" as CMD --help.
    if (!args.empty() && args[0] == "help") {
        args.erase(args.begin());
        // More than one name, or a name no command has, is a usage error. A bare "help" becomes
        // "--help", which shows the whole tool's help.
        if (args.size() > 1 || (!args.empty() && !known(args[0]))) {
            std::fprintf(stderr, "ordane: help takes one command name\n");
            return ordane::kExitUsage;
        }
        args.push_back("--help");
    }
    // An unknown command: name the nearest one.
    if (!args.empty() && !args[0].empty() && args[0][0] != '-' && !known(args[0])) {
        std::string nearest;
        // Only names fewer than three edits away are suggested. A name that starts with what was
        // typed (two or more letters) is also taken when nothing has been chosen yet: "ver" is
        // three edits from "verify", yet "verify" is suggested.
        size_t best = 3;  // more edits than this is no slip
        for (auto& command : commands) {
            const std::string& name = command->Subcommand()->get_name();
            const size_t d = Distance(args[0], name);
            if (d < best || (args[0].size() >= 2 && name.rfind(args[0], 0) == 0 && nearest.empty())) {
                best = std::min(d, best);
                nearest = name;
            }
        }
        std::fprintf(stderr, "ordane: unknown command %s%s (ordane --help lists them)\n",
                     ordane::Visible(args[0]).c_str(), nearest.empty() ? "" : ("; did you mean " + nearest + "?").c_str());
        return ordane::kExitUsage;
    }
    try {
        // CLI11's vector form of parse expects the arguments in reverse order, last one first.
        std::reverse(args.begin(), args.end());
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the error, and returns 0 for --help and
        // --version.
        int rc = app.exit(e);
        return rc == 0 ? ordane::kExitOk : ordane::kExitUsage;
    }
    for (auto& command : commands) {
        if (!command->Subcommand()->parsed()) continue;
        try {
            // The flush stays inside this try, so output that cannot be written is reported
            // through the handlers below, as a command's own failure would be.
            const int rc = command->Run();
            // What a command printed is only written once the stream takes it: a full disk is a failure.
            ordane::FlushOut(stdout);
            return rc;
        } catch (const ordane::UsageError& e) {
            std::fprintf(stderr, "ordane: %s\n", ordane::Visible(ordane::OneLine(e.what())).c_str());
            return ordane::kExitUsage;
        } catch (const std::exception& e) {
            // The engine's error is turned into a message, and the command's ShowTypedNames
            // rewrites it before it is printed on one line.
            const std::string message = command->ShowTypedNames(ordane::ErrorMessage(e));
            std::fprintf(stderr, "ordane: %s\n", ordane::Visible(ordane::OneLine(message)).c_str());
            return ordane::kExitEngine;
        }
    }
    // Reached only if no command reports that it was parsed.
    return ordane::kExitUsage;
}
