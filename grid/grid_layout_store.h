// The data grid's layout store: one section of key/value lines, key the field name, value width, delimiter,
// title, delimiter, read-only flag ("55;;TITLE;;F" with the delimiter ";;"), kept in an INI file or under a key
// of the configuration store. This file holds the store and the conversions between its values and the grid's
// tab-separated Selected entries; when to load and save is the grid's.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class TIniFile;
class TRegIniFile;

class TpkGridLayoutStore {
public:
    // The INI file fileName (a bare name lives in the user's configuration folder), or with registry the key
    // path fileName of the configuration store.
    TpkGridLayoutStore(const std::string& fileName, bool registry);
    ~TpkGridLayoutStore();
    TpkGridLayoutStore(const TpkGridLayoutStore&) = delete;
    TpkGridLayoutStore& operator=(const TpkGridLayoutStore&) = delete;

    // The section's key/value pairs in stored order.
    std::vector<std::pair<std::string, std::string>> Pairs(const std::string& section) const;
    void Erase(const std::string& section);
    void Write(const std::string& section, const std::string& key, const std::string& value);
    // Whether the INI file's folder exists or could be made (always true for the configuration store).
    bool IniFolderReady() const;

    // The stored value of one column.
    static std::string StoredValue(int width, const std::string& title, const std::string& readOnly,
                                   const std::string& delimiter);
    // The Selected entry (tab-separated) of a stored pair, or nothing when the value lacks the delimiter.
    static std::optional<std::string> EntryOf(const std::string& key, const std::string& value,
                                              const std::string& delimiter);

private:
    std::unique_ptr<TIniFile> ini_;
    std::unique_ptr<TRegIniFile> reg_;
};

}  // namespace velmora
