/*
 * The store wraps either an INI file or a configuration-store key, whichever the constructor
 * picks, and routes each read, erase and write to that one backend. It also converts between a
 * stored value and the grid's tab-separated Selected entry.
 */
#include "grid/grid_layout_store.h"

#include <filesystem>

#include "framework/data/ini_file.h"
#include "framework/window/reg_ini_file.h"

namespace velmora {

namespace {

std::string DirectoryOf(const std::string& file) { return std::filesystem::path(file).parent_path().string(); }

// The pieces between matches are kept and each match is replaced; EntryOf calls this only with a
// non-empty delimiter.
std::string ReplaceAll(const std::string& text, const std::string& what, const std::string& with) {
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t at = text.find(what, pos);
        if (at == std::string::npos) break;
        out += text.substr(pos, at - pos) + with;
        pos = at + what.size();
    }
    return out + text.substr(pos);
}

}  // namespace

TpkGridLayoutStore::TpkGridLayoutStore(const std::string& fileName, bool registry) {
    if (registry) {
        reg_ = std::make_unique<TRegIniFile>(fileName);
    } else {
        // A name with no folder part goes into the configuration folder; any other path is used as
        // given.
        std::string path = DirectoryOf(fileName).empty() ? TRegIniFile::ConfigFolder() + "/" + fileName : fileName;
        ini_ = std::make_unique<TIniFile>(path);
    }
}

TpkGridLayoutStore::~TpkGridLayoutStore() = default;

std::vector<std::pair<std::string, std::string>> TpkGridLayoutStore::Pairs(const std::string& section) const {
    return reg_ ? reg_->ReadSectionPairs(section) : ini_->ReadSectionPairs(section);
}

void TpkGridLayoutStore::Erase(const std::string& section) {
    if (reg_) reg_->EraseSection(section); else ini_->EraseSection(section);
}

void TpkGridLayoutStore::Write(const std::string& section, const std::string& key, const std::string& value) {
    if (reg_) reg_->WriteString(section, key, value); else ini_->WriteString(section, key, value);
}

bool TpkGridLayoutStore::IniFolderReady() const {
    if (!ini_) return true;
    std::error_code ec;
    // create_directories reports no error for a folder that already exists, so readiness fails
    // only when the folder cannot be made.
    std::filesystem::create_directories(DirectoryOf(ini_->FileName()), ec);
    return !ec;
}

std::string TpkGridLayoutStore::StoredValue(int width, const std::string& title, const std::string& readOnly,
                                            const std::string& delimiter) {
    return std::to_string(width) + delimiter + title + delimiter + readOnly;
}

std::optional<std::string> TpkGridLayoutStore::EntryOf(const std::string& key, const std::string& value,
                                                       const std::string& delimiter) {
    if (delimiter.empty() || value.find(delimiter) == std::string::npos) return std::nullopt;
    // For example, key NAME and value 55;;Name;;F with ;; give NAME, 55, Name and F joined by
    // tabs.
    return key + "\t" + ReplaceAll(value, delimiter, "\t");
}

}  // namespace velmora
