/*
 * Holds the shared plumbing for the ordane subcommands: checked writes to the output, a password
 * taken from an option, a file or an environment variable, the options each command declares, and
 * opening a table with the chosen lock convention and code page. A Command must call AddSubcommand
 * first, because it sets sub_ and binds codePage_, lock_, password_ and exclusive_. OpenTable,
 * DeclareStructuralOption and the code page conversion then read those members. When opening fails
 * on a bad header, OpenTable turns the error into a message that names the version byte.
 * ShowTypedNames maps the engine's path forms in a message back to the names as they were typed.
 */
#include "tools/ordane/command.h"
#include "tools/ordane/edit_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "engine/cursor/file_names.h"
#include "engine/cursor/index_formats.h"
#include "engine/storage/dbf_fields.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"
#include "tools/ordane/error_text.h"
#include "tools/ordane/user_text.h"

using namespace velmora;

namespace ordane {

// An empty view returns without writing. A short write or a stream error throws WriteError with
// the text for errno.
void WriteOut(std::FILE* out, std::string_view bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::ferror(out))
        throw WriteError(std::string("cannot write the output: ") + std::strerror(errno));
}

// Buffered bytes can fail only when flushed, so the flush result and the stream error flag are
// both checked.
void FlushOut(std::FILE* out) {
    if (std::fflush(out) != 0 || std::ferror(out))
        throw WriteError(std::string("cannot write the output: ") + std::strerror(errno));
}

PasswordOption::PasswordOption(std::string name, std::string variable, std::string what)
    : name_(std::move(name)), variable_(std::move(variable)), what_(std::move(what)) {}

// Keeps a pointer to text, which Value reads later, so text must outlive this option. Registers
// both --name and --name-file.
void PasswordOption::Declare(CLI::App& sub, std::string& text) {
    text_ = &text;
    option_ = sub.add_option("--" + name_, text,
                             "Password " + what_ + " (visible to other users in the process list: prefer --" +
                                 name_ + "-file or " + variable_ + ")");
    sub.add_option("--" + name_ + "-file", file_, "A file whose first line is the password " + what_);
}

// The order is the typed option, then the file, then the environment variable, then an empty
// string; the option and the file together are a usage error.
std::string PasswordOption::Value() const {
    const bool typed = option_ && option_->count() > 0;
    if (typed && !file_.empty()) throw UsageError("give --" + name_ + " or --" + name_ + "-file, not both");
    if (typed) return *text_;
    if (!file_.empty()) {
        std::ifstream in(file_, std::ios::binary);
        if (!in) throw UsageError("cannot read the password file " + file_);
        std::string line;
        std::getline(in, line);
        // Drops a trailing carriage return, so a CRLF file gives the bare password. An empty file
        // yields an empty password.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    const char* fromEnvironment = std::getenv(variable_.c_str());
    return fromEnvironment ? fromEnvironment : "";
}

CLI::App* Command::AddSubcommand(CLI::App& app, const std::string& name, const std::string& description) {
    sub_ = app.add_subcommand(name, description);
    sub_->add_option("--codepage", codePage_,
                     "Code page of the table's text (default: the page the table's header or its .cpg file names, "
                     "else 437): 437 737 775 850 852 857 860 861 863 865 866, 1250-1257, 28591 28592 28595 28597 "
                     "28599 28605 (ISO 8859-1 -2 -5 -7 -9 -15), 65001 (UTF-8)")
        ->check(CLI::Validator(
            [](std::string& typed) {
                // The validator returns an empty string to accept, as CLI11 expects. The text must
                // parse as an int that os::CodePageHeld accepts.
                int page = 0;
                return CLI::detail::lexical_cast(typed, page) && os::CodePageHeld(page) ? std::string()
                                                                                         : typed + " is no code page held here";
            },
            "PAGE", "held code page"));
    sub_->add_option("--lock", lock_,
                     "Lock convention shared with the other programs using the files (default: ORDANE_LOCK, else "
                     "default): default or fox for the FoxPro-style and most Windows programs, db4 for dBase IV-style "
                     "programs, clip for Clipper-style DOS programs")
        ->check(CLI::IsMember({"default", "db4", "clip", "fox"}));
    passwordOption_.Declare(*sub_, password_);
    sub_->add_flag("--exclusive", exclusive_, "Open the files without sharing");
    return sub_;
}

// Typed values are already limited to the four names by IsMember. When none was typed, ORDANE_LOCK
// is read, and an unset or empty variable gives Default; for example, "" with ORDANE_LOCK=clip
// gives ClipLock. An unknown environment value throws UsageError.
TdvLokProtocol LockConvention(const std::string& typed) {
    std::string name = typed;
    if (name.empty()) {
        const char* fromEnvironment = std::getenv("ORDANE_LOCK");
        name = fromEnvironment ? fromEnvironment : "";
        if (name.empty()) return TdvLokProtocol::Default;
    }
    if (name == "default") return TdvLokProtocol::Default;
    if (name == "db4") return TdvLokProtocol::DB4Lock;
    if (name == "clip") return TdvLokProtocol::ClipLock;
    if (name == "fox") return TdvLokProtocol::FoxLock;
    throw UsageError("ORDANE_LOCK must be default, db4, clip or fox, not " + name);
}

std::unique_ptr<ToolTable> Command::OpenTable(const std::string& name, bool readWrite) const {
    // The engine adds .DBF to a name without extension: a file of the very name typed is then no table it reads.
    if (filename::Extension(name).empty() && !os::FileExists(name + ".DBF")) {
        if (os::FileExists(name))
            throw std::runtime_error(name + " is not a table: a name without extension is read as " + name +
                                     ".dbf, which does not exist");
        throw std::runtime_error("File not found - " + name + ".dbf (.dbf is added to a name without extension)");
    }
    std::unique_ptr<ToolTable> table;
    try {
        table = std::make_unique<ToolTable>(name, Password(), readWrite, !exclusive_);
    } catch (const EOrdaneError& e) {
        // Only bad-header errors are examined; any other error is rethrown unchanged.
        if (e.Code() != errcode::kBadHeader) throw;
        // A version byte the engine does not read is the likeliest cause: name it.
        std::string resolved;
        // Rebuilds the path the engine opened, with .DBF added when there is no extension, so that
        // its first byte can be read.
        os::ResolvePath(os::AbsolutePath(filename::Extension(name).empty() ? name + ".DBF" : name), &resolved);
        std::ifstream in(resolved, std::ios::binary);
        const int version = in.get();
        static const int kRead[] = {0x03, 0x07, 0x30, 0x31, 0x32, 0x83, 0x8B, 0xF5};
        // An empty or unreadable file (EOF), or a version in the read list, means the fault lies
        // elsewhere, so the original error is rethrown.
        if (version == EOF || std::find(std::begin(kRead), std::end(kRead), version) != std::end(kRead)) throw;
        char byte[8];
        // Eight bytes hold "0x" and two upper-case hex digits plus the terminator.
        std::snprintf(byte, sizeof byte, "0x%02X", version);
        throw TableVersionError(ErrorMessage(e) + ": version byte " + byte +
                                 " is none of the versions read (0x03, 0x07, 0x30, 0x31, 0x32, 0x83, 0x8B, 0xF5)");
    }
    table->SetLockProtocol(LockConvention(lock_));
    // Before any expression: UPPER and LOWER follow the table's page.
    if (sub_->count("--codepage") > 0) {
        table->SetCodePage(codePage_);
    } else {
        codePage_ = table->CodePage();
        if (!table->UnreadCodePageMark().empty())
            std::cerr << "ordane: warning: the table's " << table->UnreadCodePageMark()
                      << " names no code page held here; its text is read as " << codePage_
                      << ": give --codepage N to read it in another page\n";
    }
    return table;
}

// Uses codePage_, which OpenTable may set, so the result depends on being called after the table
// is opened.
std::string Command::ToTable(const std::string& utf8) const { return TableText(utf8, codePage_); }

// Dereferences sub_, so it is valid only after AddSubcommand.
void Command::DeclareStructuralOption() {
    sub_->add_flag("--no-structural", noStructural_,
                   "Leave the table's structural index (its own name with .CDX or .MDX) out of step: without this, "
                   "a table marked as having one keeps it up to date");
}

void Command::OpenStructuralIndex(ToolTable& t) const {
    if (!noStructural_) t.OpenStructuralIndex();
}

// Calls MemoFile for the first memo field's number and stops; a table without memo fields is left
// alone.
void Command::RequireMemoFile(ToolTable& t) {
    for (const TdvFieldDesc& f : t.Fields())
        if (t.IsMemoField(f)) {
            t.MemoFile(f.number);
            return;
        }
}

std::string Command::ShowTypedNames(std::string message) const {
    // Commands that have not declared a subcommand return the message unchanged.
    if (!sub_) return message;
    std::vector<std::string> typed;
    for (const CLI::Option* option : sub_->get_options())
        for (const std::string& value : option->results())
            if (!value.empty()) typed.push_back(value);
    // The engine's forms of each name: absolute (in the case given, or upper case where it names a file by
    // identity); beside a typed table when it has no folder; with the extension the engine adds to a name
    // without one.
    std::vector<std::pair<std::string, std::string>> forms;  // engine form, as typed
    // Pairs the engine form and its upper-case form with the shown name. A shown name without an
    // extension also gets .DBF and .NDX variants, since the engine adds them.
    auto add = [&](const std::string& engineName, const std::string& shown) {
        for (const std::string& form : {engineName, os::UpperCase(engineName)}) {
            forms.emplace_back(form, shown);
            if (filename::Extension(shown).empty())
                for (const char* extension : {".DBF", ".NDX"}) forms.emplace_back(form + extension, shown + extension);
        }
    };
    for (const std::string& name : typed) {
        add(os::AbsolutePath(name), name);
        // The table's memo file sits beside it under the same name.
        const std::string extension = filename::Extension(name);
        if (!extension.empty()) {
            const std::string stem = name.substr(0, name.size() - extension.size());
            // An extension that is not all upper case, such as ".dbf", shows the memo names in
            // lower case too.
            const bool lower = os::UpperCase(extension) != extension;
            for (const std::string memo : {".DBT", ".FPT"})
                add(os::AbsolutePath(stem + memo), stem + (lower ? os::LowerCase(memo) : memo));
        }
        // A name with no folder is also matched as if it sat in the folder of each typed value.
        if (filename::NameStart(name) == 0)
            for (const std::string& other : typed) {
                const std::string folder = os::AbsolutePath(other);
                add(folder.substr(0, filename::NameStart(folder)) + name, name);
            }
    }
    // Sorts longest first so that a form wins over its own prefix, for example "/d/T.DBF" before
    // "/d/T". The stable sort keeps the order of insertion among forms of equal length.
    std::stable_sort(forms.begin(), forms.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::string out;
    for (size_t i = 0; i < message.size();) {
        bool replaced = false;
        for (const auto& [engineName, shown] : forms) {
            // Forms of one character or less are skipped, so single characters in the message are
            // never rewritten.
            if (engineName.size() > 1 && message.compare(i, engineName.size(), engineName) == 0) {
                out += shown;
                i += engineName.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += message[i++];
    }
    return out;
}

// Builds one instance of each subcommand, in this order.
std::vector<std::unique_ptr<Command>> AllCommands() {
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(MakeInfoCommand());
    commands.push_back(MakeDumpCommand());
    commands.push_back(MakeCreateCommand());
    commands.push_back(MakeImportCommand());
    commands.push_back(MakeKeysCommand());
    commands.push_back(MakeSeekCommand());
    commands.push_back(MakeTagsCommand());
    commands.push_back(MakeVerifyCommand());
    commands.push_back(MakeIndexCommand());
    commands.push_back(MakeReindexCommand());
    commands.push_back(MakeRekeyCommand());
    commands.push_back(MakeDeleteCommand());
    commands.push_back(MakeRecallCommand());
    commands.push_back(MakeReplaceCommand());
    commands.push_back(MakePackCommand());
    commands.push_back(MakeZapCommand());
    commands.push_back(MakeRepairCommand());
    return commands;
}

}  // namespace ordane
