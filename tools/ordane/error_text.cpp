#include "tools/ordane/error_text.h"

#include <cstdint>

#include "engine/index/index_file.h"
#include "engine/storage/errors.h"

using namespace velmora;

namespace ordane {
namespace {

struct CodeText {
    int32_t code;
    const char* text;
};

constexpr CodeText kCodeTexts[] = {
    {errcode::kShortRead, "File ends before the data its header describes"},
    {idxerr::kBadHeader, "Index file header invalid"},
    {idxerr::kBadPage, "Index page has format error"},
    {idxerr::kBadPointer, "Index page pointer invalid"},
    {idxerr::kTooDeep, "Index tree deeper than its format allows"},
    {idxerr::kNoTable, "Index build needs its table"},
};

}  // namespace

std::string ErrorMessage(const std::exception& e) {
    std::string message = e.what();
    const auto* engine = dynamic_cast<const EOrdaneError*>(&e);
    // The platform gives one text for a file another program holds and for one the user may not open: say which.
    static const std::string kDenied = "File access denied";
    if (engine && message.rfind(kDenied, 0) == 0) {
        const int32_t sub = engine->SubCode();
        if (engine->Code() == errcode::kSharingViolation)
            return kDenied + ": in use by another process" + message.substr(kDenied.size());
        if (engine->Code() == errcode::kAccessDenied &&
            (sub == subcode::kOpen || sub == subcode::kTableOpen || sub == subcode::kCreate || sub == subcode::kMemoOpen))
            return kDenied + ": no permission" + message.substr(kDenied.size());
    }
    // Only the engine's own fallback form is reworded; a message a caller has already worded stands.
    if (!engine || ErrorText(engine->Code()) || message.rfind("Ordane Error ", 0) != 0) return message;
    for (const CodeText& row : kCodeTexts)
        if (row.code == engine->Code()) return std::string(row.text) + " - " + engine->Information();
    return message;
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    std::string out;
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace ordane
