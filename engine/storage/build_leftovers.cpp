/*
 * Gives a file that is being built a name of its own, carrying this process's id, and later
 * deletes such files that a dead build left behind. BuildingName places the mark and the id before
 * the extension, IsBuildingName reads that form back, and RemoveStale scans the folder, keeping a
 * file while its process lives or another open holds it.
 */
#include "engine/storage/build_leftovers.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "engine/storage/os_services.h"

namespace velmora {

namespace {
constexpr const char* kMark = "~building~";
}  // namespace

TdvBuildFiles::TdvBuildFiles(std::string folder, std::string stem) : folder_(std::move(folder)), stem_(std::move(stem)) {}

std::string TdvBuildFiles::BuildingName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // The mark goes before the last dot only if that dot lies in the file name, so "F/NAME.EXT"
    // gives "F/NAME~building~1234.EXT" while "D.X/NAME" gives "D.X/NAME~building~1234".
    const size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    return path.substr(0, at) + kMark + std::to_string(static_cast<long>(getpid())) + path.substr(at);
}

bool TdvBuildFiles::IsBuildingName(const std::string& name, long* pid) {
    const size_t mark = name.find(kMark);
    // A mark at position 0 leaves no name before it, so the name is refused.
    if (mark == std::string::npos || mark == 0) return false;
    size_t i = mark + std::char_traits<char>::length(kMark);
    long value = 0;
    const size_t digits = i;
    // At most 9 digits are read, so the value always fits a long; a tenth digit then fails the
    // check below.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits < 9; ++i) value = value * 10 + (name[i] - '0');
    // The digits must be followed by the end or by '.', so "T~building~12.DBF" gives 12 and
    // "T~building~12x" is refused.
    if (i == digits || (i < name.size() && name[i] != '.') || name.find_first_of("/\\", i) != std::string::npos)
        return false;
    *pid = value;
    return true;
}

int TdvBuildFiles::RemoveStale() const {
    namespace fs = std::filesystem;
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(folder_.empty() ? fs::path(".") : fs::path(folder_), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        long pid = 0;
        if (!IsBuildingName(name, &pid)) continue;
        // Only the name before the mark is compared with the stem, ignoring case.
        if (!stem_.empty() && os::UpperCase(name.substr(0, name.find(kMark))) != os::UpperCase(stem_)) continue;
        // A process of that number still running may be the build itself: its file stays.
        if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
        // The process number may be another machine's: a build holds its file without sharing while it works.
        os::File probe;
        if (probe.Open(it->path().string(), os::Access::ReadWrite, os::Share::Exclusive) != 0) continue;
        probe.Close();
        if (os::DeleteFile(it->path().string()) == 0) ++removed;
    }
    return removed;
}

}  // namespace velmora
