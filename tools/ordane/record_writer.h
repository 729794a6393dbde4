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
#include <string>
#include <vector>

#include "tools/ordane/field_text.h"

namespace ordane {

class RecordWriter {
public:
    // Writes records of table to out as JSON lines, or as CSV rows when csv; raw shows stored bytes in hex;
    // withDeleted adds a last CSV column, _deleted, true for a record marked deleted.
    RecordWriter(DVO_dBaseFld& table, int codePage, bool raw, bool csv, std::FILE* out, bool withDeleted = false);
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
        const TdvFieldDesc* field;
        Kind kind;
        std::string jsonName;  // "NAME": as JSON writes it
    };
    void Text(const TdvFieldDesc& f);
    void Number(const TdvFieldDesc& f);
    void Null();
    void Date(const TdvFieldDesc& f);
    void Hex(const TdvFieldDesc& f);
    void Other(const TdvFieldDesc& f);
    // Appends a value as CSV quotes it: quoted when it holds a comma, a quote, CR or LF.
    void CsvField(std::string_view text);
    void Flush();

    DVO_dBaseFld& table_;
    int codePage_;
    bool raw_, csv_, withDeleted_;
    std::FILE* out_;
    std::vector<Column> columns_;
    std::vector<std::string> byteText_;      // each byte of the code page in UTF-8, JSON-escaped unless csv
    std::array<bool, 256> plain_{};          // the byte's text is the byte itself
    std::string buffer_;                     // output not yet written
    std::string scratch_;                    // one field's text
    bool wide_ = false;                      // a double-byte page: text goes to UTF-8 whole first
    std::string wideText_;                   // one field's text in UTF-8 (wide_)
};

}  // namespace ordane
