/*
 * ToolTable adapts the engine's table handler to the tool. The engine's index-build status calls
 * drive the progress bar. Index files named on the command line open only when their extension's
 * format is registered, and any open file without tags is refused. The order is chosen by tag
 * name, or else by the single tag of the files the user typed. OpenIndexes, UseTag and
 * OpenStructuralIndex all scan slots 1 to kIndexSlots and match files to typed names through
 * MatchesName.
 */
#include "tools/ordane/tool_table.h"

#include <stdexcept>

#include "engine/cursor/file_names.h"
#include "engine/cursor/index_formats.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tag.h"
#include "engine/storage/os_services.h"
#include "engine/storage/errors.h"
#include "tools/ordane/command.h"

using namespace velmora;

namespace ordane {

ToolTable::ToolTable(const std::string& fileName, const std::string& password, bool readWrite, bool shared)
    : DVO_dBHandler(fileName, password, readWrite, shared) {}

void ToolTable::StatusUpdate(int32_t stat1, int32_t stat2, int32_t stat3) {
    // A stat1 of -1 starts a phase of stat3 steps, where phase 2 is labelled page writing and any
    // other phase sorting; all zeros finish, and anything else steps to stat2.
    if (stat1 == -1) {
        buildTotal_ = stat3;
        progress.Start(stat2 == 2 ? "writing index pages" : "sorting keys", buildTotal_);
    } else if (stat1 == 0 && stat2 == 0 && stat3 == 0) {
        progress.Finish();
    } else {
        progress.Step(stat2);
    }
}

void ToolTable::OpenIndexes(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        // The registry decides: an extension no format reads is named as such, not as a missing file.
        std::string extension = filename::Extension(file);
        // A name without an extension is judged by the default format's extension.
        if (extension.empty()) extension = TdvIndexFormats::DefaultExtension();
        if (!TdvIndexFormats::Find(extension))
            throw std::runtime_error("index format not supported: " + os::UpperCase(extension));
        OpenIndex(file);
    }
    // A file the format opens without a tag (an empty file, say) would leave a command with nothing to read or
    // keep in step while it reports success.
    for (int32_t slot = 1; slot <= kIndexSlots; ++slot) {
        const DVobjIndexFile* file = IndexFile(slot);
        if (!file || file->TagCount() > 0) continue;
        std::string shown = file->FileName();
        for (const std::string& typed : files)
            if (file->MatchesName(typed)) shown = typed;
        throw std::runtime_error("index file " + shown + " holds no readable index tag");
    }
}

void ToolTable::OpenIndex(const std::string& file) { OpenIndexFile(file); }  // the engine's error says why

DVobjIndexTag* ToolTable::FindTag(const std::string& name) const {
    // Tags are numbered from 1 and the first missing number ends the search; an empty name returns
    // tag 1, and names compare without regard to case.
    for (int32_t n = 1;; ++n) {
        DVobjIndexTag* tag = TagByNumber(n);
        if (!tag) return nullptr;
        if (name.empty() || os::UpperCase(tag->Name()) == os::UpperCase(name)) return tag;
    }
}

DVobjIndexTag* ToolTable::UseTag(const std::string& name, const std::vector<std::string>& typed, bool required) {
    if (!name.empty()) {
        SelectOrder(name, false);  // an unknown name is the engine's "Cannot find index tag"
        return MasterTag();
    }
    // Only files the user typed contribute tags, so an untyped structural index never causes the
    // several-tags error.
    std::vector<DVobjIndexTag*> tags;
    for (int32_t slot = 1; slot <= kIndexSlots; ++slot) {
        const DVobjIndexFile* file = IndexFile(slot);
        if (!file) continue;
        bool named = false;
        for (const std::string& t : typed) named = named || file->MatchesName(t);
        if (!named) continue;
        for (int32_t i = 0; i < file->TagCount(); ++i) tags.push_back(file->TagAt(i));
    }
    if (tags.size() > 1) {
        std::string names;
        for (const DVobjIndexTag* tag : tags) names += (names.empty() ? "" : ", ") + tag->Name();
        throw UsageError("name the tag with --tag: the index files hold " + names);
    }
    if (tags.empty()) {
        if (required) throw UsageError("no index tag: name an index file with --index, or a tag with --tag");
        return nullptr;
    }
    SelectOrder(tags.front()->Name(), false);
    return tags.front();
}

bool ToolTable::OpenStructuralIndex() {
    // Bit 0 of the header flags marks a structural index.
    if ((FlagBits() & 1) == 0) return false;
    const std::string table = OsName();
    const std::string base = table.substr(0, table.size() - filename::Extension(table).size());
    for (const char* extension : {".CDX", ".MDX"}) {
        // Only registered formats that hold several tags are tried, with .CDX ahead of .MDX.
        if (!TdvIndexFormats::Find(extension) || !TdvIndexFormats::Capabilities(extension).multipleTags) continue;
        // Names resolve against the disk ignoring case.
        if (!os::FileExists(base + extension)) continue;
        // A file already open under that name counts as found, so it is not opened twice.
        for (int32_t slot = 1; slot <= kIndexSlots; ++slot)
            if (const DVobjIndexFile* file = IndexFile(slot); file && file->MatchesName(base + extension))
                return true;
        OpenIndex(base + extension);
        return true;
    }
    return false;
}

}  // namespace ordane
