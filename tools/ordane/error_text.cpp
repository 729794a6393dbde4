#include "tools/ordane/error_text.h"

#include <cstdint>

#include "engine/index/index_file.h"
#include "engine/storage/errors.h"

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
    if (!engine || ErrorText(engine->Code())) return message;
    for (const CodeText& row : kCodeTexts) {
        if (row.code != engine->Code()) continue;
        // The information sits between ".<CR> " and the final ">SUBCODE".
        std::string information;
        const size_t cr = message.find('\r');
        const std::string tail = ">" + std::to_string(engine->SubCode());
        if (cr != std::string::npos && message.size() > cr + 2) {
            information = message.substr(cr + 2);
            if (information.size() >= tail.size() &&
                information.compare(information.size() - tail.size(), tail.size(), tail) == 0)
                information.resize(information.size() - tail.size());
        }
        return std::string(row.text) + " - " + information;
    }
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
