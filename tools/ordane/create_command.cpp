// ordane create TABLE --version V --fields "NAME C(55); N N(8,2); D D; L L; M M": a new, empty table.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "engine/storage/dbf_create.h"
#include "engine/storage/os_services.h"
#include "engine/storage/trim_split.h"
#include "tools/ordane/command.h"

using namespace velmora;

namespace ordane {
namespace {

// Reads --fields strictly: definitions "NAME T", "NAME T(LENGTH)" or "NAME T(LENGTH,DECIMALS)", each perhaps
// followed by NULL (a field that may hold no value), separated by ';' (blanks allowed around each part). Anything else is a UsageError quoting the text it could not read, so that a
// typing slip never leaves a field out unseen.
class FieldListParser {
public:
    // Keeps a view of the text, not a copy, so the text must outlive the parser; Run passes
    // fields_, a member that lives as long as the command.
    explicit FieldListParser(std::string_view text) : text_(text) {}

    // Reads definitions one after another, comparing names in upper case so that "name" and "NAME"
    // count as a duplicate. Text that is empty or all blank is a UsageError. A single trailing ';'
    // is accepted, but ";;" is not, because after the first ';' the next Field finds ';' where a
    // name must start.
    std::vector<TdvNewField> Fields() {
        std::vector<TdvNewField> fields;
        std::set<std::string> names;
        SkipBlanks();
        if (at_ == text_.size()) throw UsageError("--fields names no field");
        for (;;) {
            const size_t start = at_;
            TdvNewField f = Field();
            if (!names.insert(os::UpperCase(f.name)).second)
                throw UsageError("--fields names the field " + f.name + " twice");
            fields.push_back(f);
            SkipBlanks();
            if (at_ == text_.size()) return fields;
            // For example, "A C B N": after "A C", TakeWord("NULL") refuses "B", so the reading
            // point rests on 'B' and fails here, quoting "A C B N".
            if (text_[at_] != ';')
                Fail(start, "expected ; before the next field");
            ++at_;
            SkipBlanks();
            if (at_ == text_.size()) return fields;  // a trailing ';'
        }
    }

private:
    // The name must be followed by a space or tab. Length and decimals keep TdvNewField's defaults
    // when no parentheses follow.
    TdvNewField Field() {
        TdvNewField f;
        const size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
            ++at_;
        if (at_ == start) Fail(start, "a field name (letters, digits, _)");
        f.name = std::string(text_.substr(start, at_ - start));
        if (at_ == text_.size() || !std::isblank(static_cast<unsigned char>(text_[at_])))
            Fail(start, "a blank and a type letter after the name");
        SkipBlanks();
        if (at_ == text_.size() || !std::isalpha(static_cast<unsigned char>(text_[at_])))
            Fail(start, "a type letter after the name");
        // Any letter is taken and upper-cased; nothing here checks it against a list of types.
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(text_[at_++])));
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == '(') {
            ++at_;
            // start is passed along so that a bad number quotes the whole definition, not just the
            // digits.
            f.length = Number(start);
            if (Take(',')) f.decimals = Number(start);
            if (!Take(')')) Fail(start, "(length) or (length,decimals)");
        }
        // NULL is accepted after any type. The word-boundary test in TakeWord keeps "NULLX" from
        // being taken, and Fields then fails on it for want of a ';'.
        f.nullable = TakeWord("NULL");
        return f;
    }

    int Number(size_t start) {
        SkipBlanks();
        const size_t first = at_;
        long value = 0;
        // Accumulation stops once the value reaches 100000, so the long cannot overflow. "100000"
        // reaches the cap on its sixth digit and fails below; "0123" reads as 123.
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) && value < 100000)
            value = value * 10 + (text_[at_++] - '0');
        if (at_ == first || value >= 100000) Fail(start, "(length) or (length,decimals)");
        SkipBlanks();
        return static_cast<int>(value);
    }

    bool Take(char c) {
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // A word (in any case) standing alone at the reading point.
    bool TakeWord(std::string_view word) {
        SkipBlanks();
        const size_t end = at_ + word.size();
        // The slice is upper-cased and compared with word, so word must be given in upper case.
        if (end > text_.size() || os::UpperCase(std::string(text_.substr(at_, word.size()))) != word) return false;
        if (end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_'))
            return false;
        at_ = end;
        return true;
    }

    void SkipBlanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }

    // The definition that starts at start, up to the next ';', and what was expected.
    [[noreturn]] void Fail(size_t start, const std::string& expected) const {
        // The search starts at the reading point, so the quote runs from the definition's start to
        // the first ';' after where reading stopped.
        const size_t end = text_.find(';', at_);
        std::string_view shown = text_.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        shown = textutil::Trim(shown);
        // For "A C;;B N", the second definition starts on a ';', so the quoted slice is empty and
        // that single ';' is shown instead.
        if (shown.empty() && start < text_.size()) shown = text_.substr(start, 1);
        throw UsageError("--fields: cannot read \"" + std::string(shown) + "\": " + expected +
                         " (fields read as \"NAME C(55); N N(8,2); D D\")");
    }

    std::string_view text_;
    size_t at_ = 0;
};

class CreateCommand : public Command {
public:
    void Configure(CLI::App& app) override {
        AddSubcommand(app, "create", "Create a new, empty table (and its memo file), encrypted when given a password");
        sub_->add_option("TABLE", table_, "The table file to create")->required();
        sub_->add_option("--version", version_, "Version byte: 0x03, 0x07, 0x83, 0x8B, 0xF5 or 0x30")->required();
        sub_->add_option("--fields", fields_,
                         "Fields, as \"NAME C(55); N N(8,2); D D; L L; M M\" (NULL after a field of a 0x30 table: "
                         "it may hold no value)")
            ->required();
        sub_->add_option("--block-size", blockSize_, "Block size of a dBase IV or FoxPro memo file");
    }

    int Run() override {
        char* end = nullptr;
        // Base 0 reads "0x03" as hex, "3" as decimal and "03" as octal. The *end test refuses
        // trailing text. The empty test is needed because strtol reads "" as 0 without complaint.
        long version = std::strtol(version_.c_str(), &end, 0);
        if (version_.empty() || *end != '\0' || version < 0 || version > 255)
            throw UsageError("--version takes a version byte such as 0x03");
        // The fields and password are read before CreateTable, so a usage error stops the command
        // before any file is created.
        const std::vector<TdvNewField> fields = FieldListParser(fields_).Fields();
        const std::string password = Password();
        CreateTable(table_, static_cast<uint8_t>(version), fields, blockSize_);
        // An empty password leaves the table unencrypted; otherwise the new table is opened again
        // to set it.
        if (!password.empty()) ToolTable(table_, "", true, false).ChangePassword(password);
        return kExitOk;
    }

private:
    std::string table_;
    std::string version_;
    std::string fields_;
    int blockSize_ = 0;
};

}  // namespace

std::unique_ptr<Command> MakeCreateCommand() { return std::make_unique<CreateCommand>(); }

}  // namespace ordane
