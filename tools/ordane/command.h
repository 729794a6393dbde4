// The commands of the ordane tool. Each command declares its options on its own subcommand and runs over the
// engine's public classes. Exit codes: 0 success, 1 engine error (the engine's message on standard error),
// 2 usage error, 3 a problem found by verify, 4 seek found no entry of the key.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "tools/ordane/tool_table.h"


namespace ordane {

constexpr int kExitOk = 0, kExitEngine = 1, kExitUsage = 2, kExitProblem = 3, kExitNotFound = 4;

// Raised for a usage error found after parsing (exit 2).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised for a table whose header names a version the engine does not read (exit 1; verify: a problem found).
class TableVersionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when standard output cannot be written (exit 1): a full disk, a closed pipe.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes bytes to out; WriteError naming the reason when it cannot take them all.
void WriteOut(std::FILE* out, std::string_view bytes);
// Flushes out; WriteError when what was written cannot reach it.
void FlushOut(std::FILE* out);

// A password the user gives as --NAME TEXT, as --NAME-file FILE (the file's first line), or in an environment
// variable; the last two keep it out of the process list.
class PasswordOption {
public:
    // name: "password"; variable: "ORDANE_PASSWORD"; what: "of an encrypted table".
    PasswordOption(std::string name, std::string variable, std::string what);
    // Declares --NAME (bound to text) and --NAME-file on sub.
    void Declare(CLI::App& sub, std::string& text);
    // The text of --NAME, else the file's first line, else the variable, else empty. UsageError for --NAME and
    // --NAME-file together, or a file that cannot be read.
    std::string Value() const;

private:
    std::string name_, variable_, what_;
    const CLI::Option* option_ = nullptr;  // --NAME, to tell an empty text from none
    const std::string* text_ = nullptr;    // its value
    std::string file_;                     // --NAME-file
};

class Command {
public:
    virtual ~Command() = default;
    // Declares the subcommand and its options on app.
    virtual void Configure(CLI::App& app) = 0;
    // Runs the command once the options are parsed; answers the exit code.
    virtual int Run() = 0;
    CLI::App* Subcommand() const { return sub_; }
    // An engine message with each file name the engine made absolute and upper case shown as the user typed it.
    std::string ShowTypedNames(std::string message) const;

protected:
    // Adds the subcommand with the options every command shares (--codepage, --lock, --password,
    // --password-file, --exclusive).
    CLI::App* AddSubcommand(CLI::App& app, const std::string& name, const std::string& description);
    // Opens a table as the shared options say: shared unless --exclusive, with Password(), locking by --lock
    // (else ORDANE_LOCK, else the default convention); the table's text is in --codepage when given, else
    // codePage_ becomes the page the table names, with a warning on standard error when the table names a page
    // that is not held.
    std::unique_ptr<ToolTable> OpenTable(const std::string& name, bool readWrite) const;
    // Declares --no-structural on the subcommand (commands that write records).
    void DeclareStructuralOption();
    // Opens the table's structural index (the file of the table's own name with the extension of a format whose
    // files hold several tags, CDX or MDX) when the table's production-index flag is set and the file exists,
    // so that the command's writes keep it in step as the programs that wrote it would; not with
    // --no-structural.
    void OpenStructuralIndex(ToolTable& t) const;
    // Opens the table's memo file when it has memo fields, so that a missing or unreadable one is named before
    // any output is written.
    static void RequireMemoFile(ToolTable& t);
    // The table's password as the user gave it (see PasswordOption).
    std::string Password() const { return passwordOption_.Value(); }
    // What the user typed (UTF-8) in the table's code page; TextError for a character the page lacks.
    std::string ToTable(const std::string& utf8) const;

    CLI::App* sub_ = nullptr;
    // Code page of the table's text: --codepage, else (from OpenTable on) the page the table's header names.
    mutable int codePage_ = 437;
    std::string password_;    // --password as typed; Password() also reads the file and the environment
    bool exclusive_ = false;  // open without sharing
    std::string lock_;        // --lock as typed: default, db4, clip or fox
    bool noStructural_ = false;  // leave the table's structural index alone

private:
    PasswordOption passwordOption_{"password", "ORDANE_PASSWORD", "of an encrypted table"};
};

// The lock convention --lock names (typed), else the one ORDANE_LOCK names, else the default; UsageError for an
// unknown name in the variable.
velmora::TdvLokProtocol LockConvention(const std::string& typed);

std::unique_ptr<Command> MakeInfoCommand();
std::unique_ptr<Command> MakeDumpCommand();
std::unique_ptr<Command> MakeCreateCommand();
std::unique_ptr<Command> MakeImportCommand();
std::unique_ptr<Command> MakeKeysCommand();
std::unique_ptr<Command> MakeSeekCommand();
std::unique_ptr<Command> MakeTagsCommand();
std::unique_ptr<Command> MakeVerifyCommand();
std::unique_ptr<Command> MakeIndexCommand();
std::unique_ptr<Command> MakeReindexCommand();
std::unique_ptr<Command> MakeRekeyCommand();
// Every command of the tool, in the order --help lists them.
std::vector<std::unique_ptr<Command>> AllCommands();

}  // namespace ordane
