// ordane dump TABLE: the visible records in physical or index order, one JSON object per line or as CSV.
#include <cstdio>

#include "tools/ordane/command.h"
#include "tools/ordane/record_writer.h"
#include "tools/ordane/sql_format.h"

using namespace velmora;

namespace ordane {
namespace {

// The dump subcommand: Configure binds each option to a field below, and Run reads those fields
// once parsing is done.
class DumpCommand : public Command {
public:
    void Configure(CLI::App& app) override {
        AddSubcommand(app, "dump", "Show the records of a table");
        sub_->add_option("TABLE", table_, "The table file")->required();
        sub_->add_option("--index", indexes_, "An index file to open (repeatable)");
        sub_->add_option("--tag", tag_, "The index tag that orders the records (physical order without it)");
        sub_->add_option("--filter", filter_, "Show only the records for which this expression is true");
        sub_->add_flag("--deleted", deleted_, "Show deleted records too");
        sub_->add_flag("--raw", raw_, "Show every value as the hex of its stored bytes");
        sub_->add_option("--format", format_, "Output format")->check(CLI::IsMember({"jsonl", "csv", "sql"}))
            ->capture_default_str();
        sub_->add_option("--dialect", dialect_, "SQL dialect of --format sql")
            ->check(CLI::IsMember({"postgres", "sqlite"}))->capture_default_str();
    }

    // Opens the table and its indexes, sets the order and the filter, then either writes SQL
    // through DumpSql or walks the records through RecordWriter; answers kExitOk, with errors
    // leaving as exceptions.
    int Run() override {
        std::unique_ptr<ToolTable> t = OpenTable(table_, false);
        RequireMemoFile(*t);
        t->useDeleted = deleted_;
        t->OpenIndexes(indexes_);
        // With --tag the error is rethrown, so an asked-for order never quietly falls back to
        // physical order.
        try {
            t->OpenStructuralIndex();
        } catch (const std::exception&) {
            if (!tag_.empty()) throw;  // a damaged structural index still leaves the table's own order to show
        }
        // A file of one tag named with --index orders the walk by that tag, as seek and keys do.
        t->UseTag(tag_, indexes_, false);
        if (!filter_.empty()) {
            t->SetFilter(ToTable(filter_), false, false);
            t->SetFilterActive(true);
        }
        // Read-ahead is on only when no master tag orders the walk.
        t->SetReadAhead(t->MasterTag() == nullptr);
        t->SetWholeWalks(true);
        if (format_ == "sql") {
            // Checked before any output, so a refused --raw writes nothing.
            if (raw_) throw UsageError("--raw is for --format jsonl and csv");
            return DumpSql(*t, table_, dialect_, codePage_, deleted_);
        }
        // WriteHeader goes before the walk and Finish after it, so the records sit between them.
        RecordWriter writer(*t, codePage_, raw_, format_ == "csv", stdout, deleted_);
        writer.WriteHeader();
        t->progress.Start("dump", t->RecordCount());
        int64_t shown = 0;
        // shown counts the records written, so progress steps by output rather than by record
        // number; a filter or hidden deleted records make the two differ.
        for (t->GetRecord(recreq::kFirst); !t->Eof(); t->GetRecord(recreq::kNext)) {
            t->progress.Step(++shown);
            writer.WriteRecord();
        }
        t->progress.Finish();
        writer.Finish();
        return kExitOk;
    }

private:
    std::string table_;
    std::vector<std::string> indexes_;
    std::string tag_;
    std::string filter_;
    bool deleted_ = false;
    bool raw_ = false;
    std::string format_ = "jsonl";
    std::string dialect_ = "postgres";
};

}  // namespace

std::unique_ptr<Command> MakeDumpCommand() { return std::make_unique<DumpCommand>(); }

}  // namespace ordane
