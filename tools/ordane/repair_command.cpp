// ordane repair TABLE: evens the end of a table a writer killed in a batch's write left uneven (a partial record,
// a header count behind its records), beside other processes; indexes are reindex's work.
#include <cstdio>

#include "engine/storage/dbf_table.h"
#include "tools/ordane/edit_commands.h"
#include "tools/ordane/field_text.h"

using namespace velmora;

namespace ordane {
namespace {

class RepairCommand : public Command {
public:
    void Configure(CLI::App& app) override {
        AddSubcommand(app, "repair",
                      "Cut a partial record from a table's end and set its header count to the records it holds");
        sub_->add_option("TABLE", table_, "The table file")->required();
    }

    int Run() override {
        std::unique_ptr<ToolTable> t = OpenTable(table_, true);
        const DVO_dBaseDBF::TdvTableEnd end = t->RepairEnd();
        Json result;
        result["records"] = end.records;
        result["header_count_was"] = end.headerCount;
        result["cut_bytes"] = end.partialBytes;
        std::printf("%s\n", result.dump().c_str());
        return kExitOk;
    }

private:
    std::string table_;
};

}  // namespace

std::unique_ptr<Command> MakeRepairCommand() { return std::make_unique<RepairCommand>(); }

}  // namespace ordane
