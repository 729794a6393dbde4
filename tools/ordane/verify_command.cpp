// ordane verify TABLE --index FILE...: checks the table's header against its file, and every tag against the
// table, reading its pages from disk (the checks: table_verifier.h), one line of JSON for the table when it has
// problems and one for each tag.
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/index/index_file.h"
#include "engine/index/index_tag.h"
#include "engine/storage/errors.h"
#include "tools/ordane/command.h"
#include "tools/ordane/error_text.h"
#include "tools/ordane/field_text.h"
#include "tools/ordane/table_verifier.h"
#include "tools/ordane/user_text.h"

using namespace velmora;

namespace ordane {
namespace {

class VerifyCommand : public Command {
public:
    void Configure(CLI::App& app) override {
        AddSubcommand(app, "verify", "Check a table's header against its file, and index files against the table");
        sub_->add_option("TABLE", table_, "The table file")->required();
        sub_->add_option("--index", indexes_, "An index file to check (repeatable)");
    }

    int Run() override {
        std::unique_ptr<ToolTable> t;
        try {
            t = OpenTable(table_, false);
        } catch (const std::exception& e) {
            // A header that cannot be read is a problem verify found, not a failure to look.
            const auto* engine = dynamic_cast<const EOrdaneError*>(&e);
            const bool header = engine ? engine->Code() == errcode::kBadHeader || engine->Code() == errcode::kShortRead
                                       : dynamic_cast<const TableVersionError*>(&e) != nullptr;
            if (!header) throw;
            Json result;
            result["table"] = table_;
            result["ok"] = false;
            result["problems"] = Json::array({Visible(OneLine(ShowTypedNames(ErrorMessage(e))))});
            std::printf("%s\n", result.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
            return kExitProblem;
        }
        t->OpenIndexes(indexes_);
        t->useDeleted = true;
        Verifier verifier(*t, *this);
        bool anyProblem = false;
        const std::vector<std::string> tableProblems = verifier.TableProblems();
        if (!tableProblems.empty()) {
            Json result;
            result["table"] = table_;
            result["ok"] = false;
            result["problems"] = tableProblems;
            if (verifier.EndRepairable()) result["mend"] = "ordane repair " + ShellWord(table_);
            std::printf("%s\n", result.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
            anyProblem = true;
        }
        for (int32_t n = 1; DVobjIndexTag* tag = t->TagByNumber(n); ++n) {
            const TableVerifier::TagReport check = verifier.CheckTag(*tag);
            Json result;
            result["tag"] = Visible(tag->Name());
            result["keys"] = check.keys;
            result["ok"] = check.count == 0;
            result["problems"] = check.problems;
            if (check.count > check.problems.size()) result["more_problems"] = check.count - check.problems.size();
            if (check.count > 0)
                result["mend"] = "ordane reindex " + ShellWord(table_) + " --index " + ShellWord(TypedName(*tag));
            std::printf("%s\n", result.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
            anyProblem = anyProblem || check.count > 0;
        }
        return anyProblem ? kExitProblem : kExitOk;
    }

private:
    // The checks, with engine messages naming files as the user typed them.
    class Verifier : public TableVerifier {
    public:
        Verifier(ToolTable& table, const VerifyCommand& command)
            : TableVerifier(table, table.progress, command.codePage_), command_(command) {}

    protected:
        std::string Describe(const std::exception& e) const override {
            return Visible(OneLine(command_.ShowTypedNames(ErrorMessage(e))));
        }

    private:
        const VerifyCommand& command_;
    };

    // name as a shell reads it back: quoted unless it is plain.
    static std::string ShellWord(const std::string& name) {
        if (!name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                                    "._/-+:@%") == std::string::npos)
            return name;
        std::string quoted = "'";
        for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }

    // The index file of the tag as the user named it.
    std::string TypedName(const DVobjIndexTag& tag) const {
        for (const std::string& typed : indexes_)
            if (tag.Owner()->MatchesName(typed)) return typed;
        return tag.Owner()->FileName();
    }

    std::string table_;
    std::vector<std::string> indexes_;
};

}  // namespace

std::unique_ptr<Command> MakeVerifyCommand() { return std::make_unique<VerifyCommand>(); }

}  // namespace ordane
