// TdvBuildFiles: files built whole under a name of their own beside the one they are to take
// ("NAME~building~PID.EXT", PID the building process) and renamed into place only when whole, and the removal of
// those a killed build left.
#pragma once

#include <string>

namespace velmora {

class TdvBuildFiles {
public:
    // For the folder (and name stem, empty: every name) whose leftovers are to go.
    explicit TdvBuildFiles(std::string folder, std::string stem = "");

    // The building name of path ("F/NAME.EXT" gives "F/NAME~building~PID.EXT") for this process.
    static std::string BuildingName(const std::string& path);
    // Whether name (without a folder) is a building name; its process id in pid.
    static bool IsBuildingName(const std::string& name, long* pid);

    // Removes every building file in the folder (of the stem) whose process is gone and that no open holds: a
    // live build, of this machine or another sharing the folder, is never touched. Errors are not raised: what
    // cannot go stays for the next open. Answers how many went.
    int RemoveStale() const;

private:
    std::string folder_;
    std::string stem_;
};

}  // namespace velmora
