/*
 * TStrings builds every higher operation (appending, copying, moving, name=value lookup, text
 * splitting) from its virtual primitives, so a subclass only supplies storage. Notifications run
 * through Changing and Changed, which the primitives call. BeginUpdate and EndUpdate nest a
 * counter that holds back OnChange and sends a single one at the outermost EndUpdate when anything
 * changed. The batch operations call EndUpdate on the exception path too, so a failed Add cannot
 * leave the count raised. TStringList keeps the lines in a vector and checks the index in Get,
 * Put, Insert and Delete.
 */
#include "framework/data/strings.h"

#include <cctype>

#include "framework/data/db_error.h"

namespace velmora {

// Never returns, so callers can follow the check with plain vector access.
void TStrings::IndexError(int index) { throw EStringListError(FormatMessage(dbmsg::ListIndexError, index)); }

std::string TrimSpace(const std::string& s) {
    // Two cursors close in from both ends; an empty or all-space string leaves b == e and yields
    // an empty result. The cast to unsigned char keeps bytes above 127 from reaching isspace as
    // negative values.
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool SameText(const std::string& a, const std::string& b) {
    // Unequal lengths fail at once; otherwise each byte pair is folded with toupper and compared.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool TStrings::SameText(const std::string& a, const std::string& b) const {
    // The member form honours the list's CaseSensitive flag; the qualified call reaches the free
    // function that this member hides.
    return caseSensitive_ ? a == b : velmora::SameText(a, b);
}

void TStrings::Changing() {
    // OnChanging is dropped inside an update rather than deferred: no before-change event is sent
    // at the end of a batch.
    if (updateCount_ == 0 && OnChanging) OnChanging(*this);
}

void TStrings::Changed() {
    // Inside an update only a flag is set; the outermost EndUpdate turns it into one OnChange.
    if (updateCount_ > 0) {
        changedInUpdate_ = true;
        return;
    }
    if (OnChange) OnChange(*this);
}

void TStrings::BeginUpdate() {
    // Only the outermost BeginUpdate resets the flag, so changes made at an inner level still
    // count for the outer EndUpdate.
    if (updateCount_ == 0) changedInUpdate_ = false;
    ++updateCount_;
}

void TStrings::EndUpdate() {
    // An unmatched EndUpdate is ignored rather than driving the counter negative.
    if (updateCount_ == 0) return;
    if (--updateCount_ == 0 && changedInUpdate_) {
        // Cleared before the handler runs, so the flag is not left set if OnChange throws.
        changedInUpdate_ = false;
        if (OnChange) OnChange(*this);
    }
}

int TStrings::Add(const std::string& text) {
    // Appending goes through Insert at Count, so a subclass's Insert and its notifications apply.
    int index = Count();
    Insert(index, text);
    return index;
}

void TStrings::AddStrings(const TStrings& other) {
    BeginUpdate();
    try {
        // Each Add only marks the update flag; one OnChange follows at EndUpdate.
        for (int i = 0; i < other.Count(); ++i) Add(other.Get(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Assign(const TStrings& other) {
    // Without this early return Clear would erase the source before it is copied.
    if (&other == this) return;
    BeginUpdate();
    try {
        Clear();
        for (int i = 0; i < other.Count(); ++i) Add(other.Get(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Move(int from, int to) {
    if (from == to) return;
    // Get validates from, raising for a bad index; to is then checked against the current Count,
    // before the line is removed.
    std::string line = Get(from);
    if (to < 0 || to >= Count()) IndexError(to);
    BeginUpdate();
    try {
        // Delete then Insert places the line at final index to: moving 0 to 2 in a, b, c gives b,
        // c, a.
        Delete(from);
        Insert(to, line);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

int TStrings::IndexOf(const std::string& text) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Get(i), text)) return i;
    return -1;
}

std::string TStrings::Names(int index) const {
    std::string line = Get(index);
    // Only the first '=' splits, so "a=b=c" has name "a" and value "b=c".
    size_t eq = line.find('=');
    return eq == std::string::npos ? line : line.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int index) const {
    std::string line = Get(index);
    size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int TStrings::IndexOfName(const std::string& name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string line = Get(i);
        size_t eq = line.find('=');
        // A line without '=' never matches here, even though Names returns the whole line for it.
        if (eq != std::string::npos && SameText(line.substr(0, eq), name)) return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    // An empty value removes the entry, or does nothing when it is absent; a replaced line is
    // rebuilt from the given name, so its case follows the caller.
    if (value.empty()) {
        if (i >= 0) Delete(i);
    } else if (i >= 0) {
        Put(i, name + "=" + value);
    } else {
        Add(name + "=" + value);
    }
}

std::string TStrings::Text() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        // The last line gets a line feed too, so an empty list yields "" and a list of one empty
        // line yields "\n".
        out += Get(i);
        out += '\n';
    }
    return out;
}

void TStrings::SetText(const std::string& text) {
    BeginUpdate();
    try {
        Clear();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of("\r\n", start);
            if (end == std::string::npos) {
                Add(text.substr(start));
                break;
            }
            Add(text.substr(start, end - start));
            // CR LF counts as one break, a lone CR or LF as one; a final break adds no empty last
            // line. "a\r\nb\n" gives a, b, while "a\n\nb" gives a, "", b.
            start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TStringList::TStringList(std::initializer_list<std::string> lines) : lines_(lines) {}

// Lines and case sensitivity are copied; the OnChanging and OnChange handlers start empty.
TStringList::TStringList(const TStringList& other) : TStrings(), lines_(other.lines_) {
    SetCaseSensitive(other.CaseSensitive());
}

TStringList& TStringList::operator=(const TStringList& other) {
    // Goes through Assign, so this list keeps its own handlers and CaseSensitive setting, and they
    // are notified of the change.
    Assign(other);
    return *this;
}

std::string TStringList::Get(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
    return lines_[static_cast<size_t>(index)];
}

void TStringList::Put(int index, const std::string& text) {
    if (index < 0 || index >= Count()) IndexError(index);
    Changing();
    lines_[static_cast<size_t>(index)] = text;
    Changed();
}

void TStringList::Insert(int index, const std::string& text) {
    if (index < 0 || index > Count()) IndexError(index);
    Changing();
    lines_.insert(lines_.begin() + index, text);
    Changed();
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= Count()) IndexError(index);
    Changing();
    lines_.erase(lines_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list sends no notification.
    if (lines_.empty()) return;
    Changing();
    lines_.clear();
    Changed();
}

}  // namespace velmora
