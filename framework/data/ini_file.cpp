/*
 * Implements the INI file by reading the whole file into a vector of lines, editing that vector
 * and writing all of it back. Load accepts LF or CRLF endings, and Save always writes CRLF.
 * FindSection gives each section's body as a half-open line range, and every read, write and erase
 * works within that range. SectionOf and PairOf sort single lines into headers, key=value pairs or
 * other lines. The readers that fill TStrings call BeginUpdate first and call EndUpdate on the
 * error path as well as the normal one.
 */
#include "framework/data/ini_file.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/data/db_error.h"
#include "framework/data/strings.h"

namespace velmora {

namespace {

// The section name of a "[name]" line, or false for any other line.
bool SectionOf(const std::string& line, std::string* name) {
    // The line is trimmed first, so "  [Main]  " still counts as a header, and the name inside is
    // trimmed too: "[ Main ]" gives "Main".
    std::string t = TrimSpace(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    *name = TrimSpace(t.substr(1, t.size() - 2));
    return true;
}

// The key and value of a "key=value" line, or false for comments and other lines.
bool PairOf(const std::string& line, std::string* key, std::string* value) {
    std::string t = TrimSpace(line);
    // Lines starting with ';' or '#' never yield a pair, even when they contain '='.
    if (t.empty() || t[0] == ';' || t[0] == '#') return false;
    // Only the first '=' splits the line, so "path=a=b" gives key "path" and value "a=b"; a line
    // such as "=x" has an empty key and is not a pair.
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    *key = TrimSpace(t.substr(0, eq));
    *value = TrimSpace(t.substr(eq + 1));
    return !key->empty();
}

// Line range [first, end) of the body of a section (after its header); first = -1 when absent.
struct Range {
    // header is the index of the header line itself; the body runs from header+1 up to end.
    int header = -1;
    int end = -1;
};

// The first header matching section opens the range, and the next header of any name closes it.
// For example, lines "[A]","x=1","[B]" with section "A" give header 0 and end 2. A later section
// of the same name is never found.
Range FindSection(const std::vector<std::string>& lines, const std::string& section) {
    Range r;
    std::string name;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        if (!SectionOf(lines[static_cast<size_t>(i)], &name)) continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (SameText(name, section)) r.header = i;
    }
    if (r.header >= 0) r.end = static_cast<int>(lines.size());
    return r;
}

}  // namespace

// A file that can't be opened yields no lines, and every caller treats that as an empty file.
std::vector<std::string> TIniFile::Load() const {
    std::vector<std::string> lines;
    std::ifstream in(fileName_, std::ios::binary);
    if (!in) return lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void TIniFile::Save(const std::vector<std::string>& lines) const {
    // Written beside the target and renamed over it, so a failed write never leaves half a file.
    std::string temp = fileName_ + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw EIniFileException(FormatMessage("Unable to write to %s", fileName_));
        for (const std::string& line : lines) out << line << "\r\n";
        out.flush();
        // The stream is flushed before the check so that buffered write errors show up in its
        // state.
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            throw EIniFileException(FormatMessage("Unable to write to %s", fileName_));
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, fileName_, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        throw EIniFileException(FormatMessage("Unable to write to %s", fileName_));
    }
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionPairs(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::vector<std::string> lines = Load();
    Range r = FindSection(lines, section);
    if (r.header < 0) return pairs;
    std::string key, value;
    for (int i = r.header + 1; i < r.end; ++i)
        if (PairOf(lines[static_cast<size_t>(i)], &key, &value)) pairs.emplace_back(key, value);
    return pairs;
}

// Each call reloads the file. When a key appears twice, the first pair wins.
std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    for (const auto& [k, v] : ReadSectionPairs(section))
        if (SameText(k, key)) return v;
    return defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int defaultValue) const {
    std::string text = ReadString(section, key, "");
    if (text.empty()) return defaultValue;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // Trailing text such as "12abc", a value strtol reports as out of range, or a value outside
    // 32-bit int range such as "3000000000" all give defaultValue.
    if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return defaultValue;
    return static_cast<int>(v);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
    std::string text = ReadString(section, key, "");
    if (text == "1") return true;
    if (text == "0") return false;
    return defaultValue;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    std::vector<std::string> lines = Load();
    Range r = FindSection(lines, section);
    // Only the key is trimmed here, but reads trim the value, so blanks around value are lost on
    // the next read.
    std::string line = TrimSpace(key) + "=" + value;
    if (r.header < 0) {
        // A new section goes at the end of the file, after one blank separator line unless the
        // file is empty or already ends in a blank line.
        if (!lines.empty() && !TrimSpace(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + section + "]");
        lines.push_back(line);
        Save(lines);
        return;
    }
    std::string k, v;
    int insertAt = r.end;
    for (int i = r.header + 1; i < r.end; ++i) {
        if (PairOf(lines[static_cast<size_t>(i)], &k, &v)) {
            if (SameText(k, key)) {
                lines[static_cast<size_t>(i)] = line;
                Save(lines);
                return;
            }
            // insertAt follows the line after the last pair, so a new key lands after the existing
            // keys and ahead of any trailing comments.
            insertAt = i + 1;
        }
    }
    // Reached only when the section has no pairs. The key then goes after the last nonblank body
    // line, or directly after the header.
    if (insertAt == r.end) {
        // Keep blank lines that separate this section from the next one after the new pair.
        insertAt = r.header + 1;
        for (int i = r.header + 1; i < r.end; ++i)
            if (!TrimSpace(lines[static_cast<size_t>(i)]).empty()) insertAt = i + 1;
    }
    lines.insert(lines.begin() + insertAt, line);
    Save(lines);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

// EndUpdate runs on both paths, so BeginUpdate stays paired even when loading or Add throws.
void TIniFile::ReadSection(const std::string& section, TStrings& keys) const {
    keys.BeginUpdate();
    try {
        keys.Clear();
        for (const auto& pair : ReadSectionPairs(section)) keys.Add(pair.first);
    } catch (...) {
        keys.EndUpdate();
        throw;
    }
    keys.EndUpdate();
}

void TIniFile::ReadSectionValues(const std::string& section, TStrings& values) const {
    values.BeginUpdate();
    try {
        values.Clear();
        for (const auto& [k, v] : ReadSectionPairs(section)) values.Add(k + "=" + v);
    } catch (...) {
        values.EndUpdate();
        throw;
    }
    values.EndUpdate();
}

// Every header is listed, duplicates included, although lookups only ever reach the first section
// of a name.
void TIniFile::ReadSections(TStrings& sections) const {
    sections.BeginUpdate();
    try {
        sections.Clear();
        std::string name;
        for (const std::string& line : Load())
            if (SectionOf(line, &name)) sections.Add(name);
    } catch (...) {
        sections.EndUpdate();
        throw;
    }
    sections.EndUpdate();
}

bool TIniFile::SectionExists(const std::string& section) const { return FindSection(Load(), section).header >= 0; }

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    for (const auto& pair : ReadSectionPairs(section))
        if (SameText(pair.first, key)) return true;
    return false;
}

void TIniFile::EraseSection(const std::string& section) {
    std::vector<std::string> lines = Load();
    Range r = FindSection(lines, section);
    if (r.header < 0) return;
    // The range runs from the header up to the next header, so comments and blank lines in the
    // body are removed too.
    lines.erase(lines.begin() + r.header, lines.begin() + r.end);
    Save(lines);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    std::vector<std::string> lines = Load();
    Range r = FindSection(lines, section);
    if (r.header < 0) return;
    std::string k, v;
    for (int i = r.header + 1; i < r.end; ++i) {
        // Only the first matching key is removed. Nothing is written when the section or the key
        // is absent.
        if (PairOf(lines[static_cast<size_t>(i)], &k, &v) && SameText(k, key)) {
            lines.erase(lines.begin() + i);
            Save(lines);
            return;
        }
    }
}

}  // namespace velmora
