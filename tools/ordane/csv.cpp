#include "tools/ordane/csv.h"

#include <algorithm>
#include <stdexcept>

namespace ordane {
namespace {

// The characters that end a run of plain field text.
bool IsSpecial(char c) { return c == ',' || c == '"' || c == '\n' || c == '\r'; }

// The string for field number n of a record: the one the vector holds from an earlier record, emptied, or a new one.
std::string& Slot(std::vector<std::string>& fields, size_t n) {
    if (n == fields.size()) return fields.emplace_back();
    fields[n].clear();
    return fields[n];
}

}  // namespace

std::string CsvQuote(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

CsvReader::CsvReader(std::istream& in, size_t blockSize)
    : in_(in), blockSize_(std::max<size_t>(blockSize, 1)), buffer_(new char[blockSize_]) {}

bool CsvReader::More() {
    if (at_ < end_) return true;
    in_.read(buffer_.get(), static_cast<std::streamsize>(blockSize_));
    at_ = buffer_.get();
    end_ = at_ + in_.gcount();
    return at_ < end_;
}

bool CsvReader::NextIs(char c) { return More() && *at_ == c; }

void CsvReader::ReadQuoted(std::string& field) {
    for (;;) {
        if (!More()) throw std::runtime_error("unterminated quoted field in CSV line " + std::to_string(line_));
        const char* p = at_;
        while (p < end_ && *p != '"') {
            if (*p == '\n') ++nextLine_;
            ++p;
        }
        field.append(at_, p);
        at_ = p;
        if (at_ == end_) continue;
        ++at_;  // the quote
        if (!NextIs('"')) return;
        ++at_;  // a doubled quote stands for one
        field += '"';
    }
}

bool CsvReader::Next(std::vector<std::string>& fields) {
    if (!More()) {
        fields.clear();
        return false;
    }
    line_ = nextLine_;
    size_t n = 0;
    std::string* field = &Slot(fields, n);
    bool wasQuoted = false;
    for (;;) {
        const char* p = at_;
        while (p < end_ && !IsSpecial(*p)) ++p;
        field->append(at_, p);
        at_ = p;
        if (at_ == end_) {
            if (!More()) break;
            continue;  // the run may go on in the next block
        }
        const char c = *at_++;
        if (c == ',') {
            field = &Slot(fields, ++n);
            wasQuoted = false;
        } else if (c == '\n') {
            break;
        } else if (c == '\r') {
            if (!NextIs('\n')) *field += '\r';  // CR LF ends the record at the LF; a CR alone is text
        } else if (field->empty() && !wasQuoted) {
            wasQuoted = true;
            ReadQuoted(*field);
        } else {
            *field += '"';
        }
    }
    ++nextLine_;
    fields.resize(n + 1);
    return true;
}

}  // namespace ordane
