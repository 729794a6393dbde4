// ordane index and ordane reindex: building index files through the sorter.

#include <algorithm>
#include <stdexcept>

#include "engine/cursor/file_names.h"
#include "engine/cursor/index_formats.h"
#include "engine/expr/exp_value.h"
#include "engine/index/index_file.h"
#include "engine/index/index_key.h"
#include "engine/index/index_owner.h"
#include "engine/storage/build_leftovers.h"
#include "engine/storage/os_services.h"
#include "tools/ordane/command.h"

using namespace velmora;

namespace ordane {
namespace {

// A format as users name it: its extension without the dot, upper case.
std::string FormatName(const std::string& extension) { return os::UpperCase(extension.substr(1)); }

// "an " before a format name said with a vowel sound (NDX, NTX, MDX: "en-"), else "a " (CDX).
std::string Article(const std::string& format) {
    return !format.empty() && std::string("AEFHILMNORSX").find(format[0]) != std::string::npos ? "an " : "a ";
}

// The formats that can be built, as "NDX" or "NDX, NTX".
std::string FormatList() {
    std::string list;
    for (const std::string& extension : TdvIndexFormats::BuildableExtensions())
        list += (list.empty() ? "" : ", ") + FormatName(extension);
    return list;
}

// The file's name without folder and extension.
std::string BaseName(const std::string& file) {
    const std::string name = file.substr(filename::NameStart(file));
    return name.substr(0, name.size() - filename::Extension(name).size());
}

// One index file built whole under its building name beside the name it is to take, then renamed into place
// (over the file there, for a replacement), so that a kill or a failure at any moment leaves under that name
// either what was there or the whole new file. A failed build's file goes; what killed builds left goes first.
class WholeFileBuild {
public:
    explicit WholeFileBuild(const std::string& path) : path_(path), building_(TdvBuildFiles::BuildingName(path)) {
        const size_t start = filename::NameStart(path);
        const std::string name = path.substr(start);
        TdvBuildFiles(path.substr(0, start), name.substr(0, name.size() - filename::Extension(name).size())).RemoveStale();
        // The file replaced must be nobody else's: an open of it would go on with the old file, its changes lost.
        if (os::FileExists(path) && guard_.Open(path, os::Access::ReadWrite, os::Share::Exclusive) != 0)
            throw std::runtime_error("cannot replace " + path + ": another program has it open");
    }
    ~WholeFileBuild() {
        if (!placed_) os::DeleteFile(building_);
    }
    WholeFileBuild(const WholeFileBuild&) = delete;
    WholeFileBuild& operator=(const WholeFileBuild&) = delete;

    const std::string& BuildingPath() const { return building_; }
    // Puts the built file (closed by now) in place.
    void Place() {
        const int rc = os::ReplaceFile(building_, path_);
        if (rc != 0) throw std::runtime_error("cannot name the new index file " + path_ + " (error " + std::to_string(rc) + ")");
        placed_ = true;
        os::SyncFolder(path_.substr(0, filename::NameStart(path_)));
    }

private:
    std::string path_;
    std::string building_;
    os::File guard_;  // the file replaced, held without sharing until the new one has its name
    bool placed_ = false;
};

class IndexCommand : public Command {
public:
    void Configure(CLI::App& app) override {
        AddSubcommand(app, "index", "Create an index file and build its tag from the table");
        sub_->add_option("TABLE", table_, "The table file")->required();
        sub_->add_option("--create", file_, "The index file to create (replaced when it exists; a file of several tags, such as MDX, gets the tag added)")->required();
        sub_->add_option("--tag", tag_,
                         "The tag's name; a file of one tag (NDX) names it after itself, and --tag may be left out");
        sub_->add_option("--key", key_, "The key expression")->required();
        sub_->add_option("--for", for_, "Only records for which this expression is true get a key");
        sub_->add_flag("--unique", unique_, "Keep one entry per key");
        sub_->add_flag("--descending", descending_, "Order the keys from high to low");
    }

    int Run() override {
        std::string extension = filename::Extension(file_);
        if (extension.empty()) extension = TdvIndexFormats::DefaultExtension();
        const TdvIndexCreator create = TdvIndexFormats::FindCreator(extension);
        if (!create) throw UsageError("only " + FormatList() + " index files can be built yet");
        const std::string tag = TagName(extension);
        const TdvIndexCapabilities can = TdvIndexFormats::Capabilities(extension);
        const std::string format = FormatName(extension);
        if (descending_ && !can.descending) throw UsageError(Article(format) + format + " index cannot keep --descending order");
        if (!for_.empty() && !can.forCondition) throw UsageError(Article(format) + format + " index cannot keep a --for condition");
        if (unique_ && !can.unique) throw UsageError(Article(format) + format + " index cannot keep --unique keys");
        const std::string key = ToTable(key_), condition = ToTable(for_);
        // A file of several tags that exists gets the tag added (or replaced); any other file is created anew.
        // Such a file may be the table's production index, whose flag opening it sets in the table's header.
        const bool addTag = can.multipleTags && os::FileExists(os::AbsolutePath(IndexPath(extension)));
        std::unique_ptr<ToolTable> t = OpenTable(table_, can.multipleTags);
        RequireFixedKeyLength(*t, key);
        t->SetReadAhead(true);  // the build reads every record in physical order
        std::unique_ptr<DVobjIndexFile> file;
        if (addTag) {
            file = TdvIndexFormats::Find(extension)(t->IndexOwner(), false, !exclusive_, file_);
            if (!file->Opened() || file->Failed())
                throw std::runtime_error(file->Failed() ? file->FailureText() : "cannot open " + file_);
        } else {
            // A file of one tag is built whole under a name of its own beside it and only then takes its name
            // (over the file there), so a kill or a failure never leaves a half-built file under that name.
            BuildNewFile(*t, create, extension, tag, key, condition, format);
            return kExitOk;
        }
        if (!file->CreateTag(tag, key, unique_, !descending_, condition))
            throw UsageError("the key \"" + key_ + "\" cannot be held by " + Article(format) + format + " index");
        return kExitOk;
    }

private:
    // An index holds keys of one length, taken from the key of a blank record: a key whose length depends on
    // the record (TRIM of a field) would be cut to that length in every entry. Refused before any file is
    // written, by comparing the key of a blank record with that of a record whose text fields are full.
    void RequireFixedKeyLength(ToolTable& t, const std::string& key) const {
        std::unique_ptr<TdvKeyExpression> expression = t.IndexOwner()->CompileExpression(key);
        DVobjIndexKeyData value(kKeyCapacity);
        t.BlankRecord();  // the record buffer only; nothing is written
        const int type = expression->Evaluate(value);
        if (type != exptype::kText) return;
        const int32_t blank = value.Size();
        for (const TdvFieldDesc& f : t.Fields())
            if (f.type == 'C') t.FieldPut(f.number, std::string(static_cast<size_t>(f.length), 'X'));
        expression->Evaluate(value);
        const int32_t full = value.Size();
        t.BlankRecord();
        if (full == blank) return;
        throw UsageError("the key \"" + key_ + "\" is " + std::to_string(blank) + " characters long for one record and " +
                         std::to_string(full) + " for another, but an index holds keys of one length; give it a "
                         "fixed length, such as PADR(" + key_ + ", " + std::to_string(std::max(blank, full)) + ")");
    }

    // Builds the index file whole under its building name and renames it into place; opening it under its own
    // name then applies what that name means (a table's structural index).
    void BuildNewFile(ToolTable& t, const TdvIndexCreator& create, const std::string& extension, const std::string& tag,
                      const std::string& key, const std::string& condition, const std::string& format) {
        const std::string path = os::AbsolutePath(IndexPath(extension));
        WholeFileBuild build(path);
        {
            std::unique_ptr<DVobjIndexFile> file = create(t.IndexOwner(), false, build.BuildingPath());
            if (!file->CreateTag(tag, key, unique_, !descending_, condition))
                throw UsageError("the key \"" + key_ + "\" cannot be held by " + Article(format) + format + " index");
        }
        build.Place();
        std::unique_ptr<DVobjIndexFile> named = TdvIndexFormats::Find(extension)(t.IndexOwner(), false, !exclusive_, path);
        if (!named->Opened() || named->Failed())
            throw std::runtime_error(named->Failed() ? named->FailureText() : "cannot open " + file_);
    }

    // Where the index file lies: a name without a folder lies beside the table, as the engine places it.
    std::string IndexPath(const std::string& extension) const {
        std::string path = filename::Extension(file_).empty() ? file_ + extension : file_;
        if (filename::NameStart(path) == 0) path = table_.substr(0, filename::NameStart(table_)) + path;
        return path;
    }

    // The tag's name: --tag, or for a file of one tag its base name (and --tag, when given, must be that).
    std::string TagName(const std::string& extension) const {
        if (TdvIndexFormats::Capabilities(extension).multipleTags) {
            if (tag_.empty()) throw UsageError("--tag is required: " + Article(FormatName(extension)) + FormatName(extension) + " file holds several tags");
            return tag_;
        }
        const std::string base = BaseName(file_);
        if (!tag_.empty() && os::UpperCase(tag_) != os::UpperCase(base))
            throw UsageError(Article(FormatName(extension)) + FormatName(extension) + " file holds one tag, named after the file: " + base +
                             ", not " + tag_ + " (leave out --tag, or name the file " + tag_ + extension + ")");
        return base;
    }

    std::string table_;
    std::string file_;
    std::string tag_;
    std::string key_;
    std::string for_;
    bool unique_ = false;
    bool descending_ = false;
};

class ReindexCommand : public Command {
public:
    void Configure(CLI::App& app) override {
        AddSubcommand(app, "reindex", "Rebuild index files from the table");
        sub_->add_option("TABLE", table_, "The table file")->required();
        sub_->add_option("--index", indexes_, "An index file to rebuild (repeatable)")->required();
    }

    int Run() override {
        std::unique_ptr<ToolTable> t = OpenTable(table_, true);
        t->OpenIndexes(indexes_);
        t->SetReadAhead(true);  // each rebuild reads every record in physical order
        // A file of several tags switches to its rebuilt tags in one write of its own; a file of one tag is
        // built anew beside itself and renamed over the old one, closed first.
        struct OneTag {
            std::string path, extension, name, key, condition;
            bool unique, ascending;
        };
        std::vector<OneTag> single;
        for (int32_t slot = 1; slot <= DVO_dBHandler::kIndexSlots; ++slot) {
            DVobjIndexFile* file = t->IndexFile(slot);
            if (!file) continue;
            const std::string path = file->Disk() ? file->Disk()->OsName() : "";
            const std::string extension = filename::Extension(path);
            if (file->TagCount() != 1 || TdvIndexFormats::Capabilities(extension).multipleTags ||
                !TdvIndexFormats::FindCreator(extension)) {
                file->Reindex();
                continue;
            }
            const DVobjIndexTag* tag = file->TagAt(0);
            single.push_back({path, extension, tag->Name(), tag->KeyExpression(), tag->ForExpression(), tag->Unique(),
                              tag->Ascending()});
        }
        if (single.empty()) return kExitOk;
        t->CloseIndexFiles();
        for (const OneTag& one : single) {
            WholeFileBuild build(one.path);
            {
                std::unique_ptr<DVobjIndexFile> file =
                    TdvIndexFormats::FindCreator(one.extension)(t->IndexOwner(), false, build.BuildingPath());
                if (!file->CreateTag(one.name, one.key, one.unique, one.ascending, one.condition))
                    throw std::runtime_error("cannot rebuild " + one.path + ": its key cannot be laid out");
            }
            build.Place();
        }
        return kExitOk;
    }

private:
    std::string table_;
    std::vector<std::string> indexes_;
};

}  // namespace

std::unique_ptr<Command> MakeIndexCommand() { return std::make_unique<IndexCommand>(); }
std::unique_ptr<Command> MakeReindexCommand() { return std::make_unique<ReindexCommand>(); }

}  // namespace ordane
