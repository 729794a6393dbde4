// The table as the ordane tool opens it: the engine's table handler, with the tool's progress bar listening to
// the engine's progress reports, and the index files and order the command line names.
#pragma once

#include <string>
#include <vector>

#include "engine/cursor/db_handler.h"
#include "tools/ordane/progress.h"

namespace ordane {

class ToolTable : public velmora::DVO_dBHandler {
public:
    ToolTable(const std::string& fileName, const std::string& password, bool readWrite, bool shared);

    // Index builds report (-1, phase, total) at the start, (phase, n, 0) per step and (0, 0, 0) at the end.
    void StatusUpdate(int32_t stat1, int32_t stat2, int32_t stat3) override;

    // Opens every named index file; an error is the engine's, "index format not supported: .EXT" for an
    // extension no registered format reads, or "index file NAME holds no readable index tag".
    void OpenIndexes(const std::vector<std::string>& files);
    // Opens one index file; a file its format finds unusable is an error that also says why.
    void OpenIndex(const std::string& file);
    // The named tag, or the first tag of the open index files when name is empty; nullptr without any.
    velmora::DVobjIndexTag* FindTag(const std::string& name) const;
    // Makes the named tag the order. Without a name, the one tag of the index files named on the command line
    // (typed) when they hold one; a UsageError naming the tags when they hold several, or when required and
    // there is none; else physical order (nullptr).
    velmora::DVobjIndexTag* UseTag(const std::string& name, const std::vector<std::string>& typed, bool required);
    // Opens the structural index a table's header flags (its own name with .CDX or .MDX) when it exists and
    // is not open yet, as the programs that write such tables do; false when there is none.
    bool OpenStructuralIndex();

    Progress progress;  // the bar of the command's own long walks

private:
    int64_t buildTotal_ = 0;  // steps of the index build phase being reported
};

}  // namespace ordane
