// ordane info TABLE: the table's header facts and fields as one JSON object.
#include <cstdio>

#include "engine/storage/dbf_fields.h"
#include "engine/storage/os_services.h"
#include "tools/ordane/command.h"
#include "tools/ordane/field_text.h"
#include "tools/ordane/table_check.h"
#include "tools/ordane/user_text.h"

using namespace velmora;

namespace ordane {
namespace {

// Runs "info": opens the table read-only as OpenTable's false argument asks, gathers its header
// facts and field descriptions into one JSON object and prints it as a single line.
class InfoCommand : public Command {
public:
    void Configure(CLI::App& app) override {
        AddSubcommand(app, "info", "Show a table's header and fields as JSON");
        sub_->add_option("TABLE", table_, "The table file")->required();
    }

    int Run() override {
        std::unique_ptr<ToolTable> t = OpenTable(table_, false);
        std::string resolved;
        os::ResolvePath(t->OsName(), &resolved);
        Json info;
        // The name after the last '/' of the resolved path; with no '/', find_last_of gives npos,
        // and npos + 1 wraps to 0, so the whole string is kept.
        info["file"] = Visible(resolved.substr(resolved.find_last_of('/') + 1));
        info["version"] = t->Version();
        info["header_length"] = t->HeaderLength();
        info["record_length"] = t->RecordLength();
        info["record_count"] = t->RecordCount();
        info["header_record_count"] = HeaderRecordCount(*t);
        info["encrypted"] = t->IsEncrypted();
        info["codepage"] = codePage_;  // the page its text is read in: --codepage, else the one its header names
        if (!t->HasMemo()) {
            info["memo"] = nullptr;
        } else {
            // The memo kind follows the version byte: 0x83 gives "dbt3", 0x8B "dbt4", and any
            // other version with a memo "fpt".
            info["memo"] = t->Version() == 0x83 ? "dbt3" : t->Version() == 0x8B ? "dbt4" : "fpt";
        }
        Json fields = Json::array();
        for (const TdvFieldDesc& f : t->Fields()) {
            Json field;
            field["name"] = os::ToUtf8(f.name, codePage_);
            field["type"] = Visible(std::string(1, f.type));  // a damaged type byte as \xHH
            field["length"] = f.length;
            field["decimals"] = f.decimals;
            // Only nullable fields carry this member; the others leave it out rather than writing
            // false.
            if (f.nullBit >= 0) field["nullable"] = true;
            fields.push_back(field);
        }
        info["fields"] = fields;
        // An indent of -1 keeps the object on one line, and the replace handler substitutes bytes
        // that are not UTF-8 instead of throwing.
        std::printf("%s\n", info.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
        return kExitOk;
    }

private:
    std::string table_;
};

}  // namespace

std::unique_ptr<Command> MakeInfoCommand() { return std::make_unique<InfoCommand>(); }

}  // namespace ordane
