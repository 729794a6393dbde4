// RecordWriter: how dump and seek show records, written straight from the record buffer into a large output
// buffer, without building a JSON value per record. Text, numbers, dates and logicals (and every field with
// --raw) are formatted here, memos and timestamps through FieldValue.
//
// Numbers come out as the digits the table stores (binary ones exactly: I as an integer, Y with its four
// decimals, B as the shortest decimal that reads back as the stored double); no value passes through a binary
// float. A field without a value (blank number, date or logical, '?' logical, number text that is no number) is
// JSON null and an empty CSV cell, as SQL's NULL. Every write is checked: a failed one raises WriteError.
#pragma once

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/ordane/field_text.h"

namespace ordane {

class RecordWriter {
public:
    // Writes records of table to out as JSON lines, or as CSV rows when csv; raw shows stored bytes in hex;
    // withDeleted adds a last CSV column, _deleted, true for a record marked deleted.
    RecordWriter(velmora::DVO_dBaseFld& table, int codePage, bool raw, bool csv, std::FILE* out, bool withDeleted = false);
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // The CSV header row (nothing for JSON lines).
    void WriteHeader();
    // The table's current record; when one of its fields raises, nothing of it is written.
    void WriteRecord();
    // Writes what is buffered and flushes the stream; WriteError when the output cannot take it.
    void Finish();

private:
    // Appends the current record to the buffer.
    void Append();
    enum class Kind { kText, kNumber, kDate, kLogical, kOther };
    struct Column {
        const velmora::TdvFieldDesc* field;
        Kind kind;
        std::string lead;      // what goes before the value: a comma after the first, and "NAME": in JSON
        bool plainDate;        // a date stored as YYYYMMDD text
    };
    void Text(const velmora::TdvFieldDesc& f);
    void Number(const velmora::TdvFieldDesc& f);
    void Null();
    void Date(const velmora::TdvFieldDesc& f, bool plainDate);
    void Hex(const velmora::TdvFieldDesc& f);
    void Other(const velmora::TdvFieldDesc& f);
    // Appends a value as CSV quotes it: quoted when it holds a comma, a quote, CR or LF.
    void CsvField(std::string_view text);
    void Flush();
    // At least n bytes of room at the end of the output; the pointer holds until the next Room or Put.
    char* Room(size_t n) {
        if (buffer_.size() - used_ < n) buffer_.resize(used_ + n + kRecordRoom);
        return buffer_.data() + used_;
    }
    void Put(std::string_view text) {
        std::memcpy(Room(text.size()), text.data(), text.size());
        used_ += text.size();
    }
    void Put(char c) {
        *Room(1) = c;
        ++used_;
    }
    // The field's bytes in the record buffer: the table checked every field against the record at opening.
    const char* Stored(const velmora::TdvFieldDesc& f) const;
    static constexpr size_t kRecordRoom = 1 << 16;  // room kept past a full buffer, for one usual record

    velmora::DVO_dBaseFld& table_;
    int codePage_;
    bool raw_, csv_, withDeleted_;
    std::FILE* out_;
    std::vector<Column> columns_;
    std::vector<std::string> byteText_;      // each byte of the code page in UTF-8, JSON-escaped unless csv
    static constexpr uint8_t kEscaped = 1;     // byteKind_: the byte's text is not the byte itself
    static constexpr uint8_t kCsvSpecial = 2;  // byteKind_: its text holds what makes CSV quote a field
    std::array<uint8_t, 256> byteKind_{};      // kEscaped | kCsvSpecial of each byte
    bool wordScan_ = false;                  // Text may pass over clean eight-byte words whole
    size_t widest_ = 1;                      // the longest of byteText_
    std::string buffer_;                     // output not yet written: its first used_ bytes; the rest is room
    size_t used_ = 0;
    bool wide_ = false;                      // a double-byte page: text goes to UTF-8 whole first
    std::string wideText_;                   // one field's text in UTF-8 (wide_)
};

}  // namespace ordane
