// Cell: one field value of a record in plain C++, typed as the Python module shows it, and FieldCodec, which
// turns the field of a table's current record into a cell and a cell back into the field.
//
// Cells carry values across the boundary where the module gives up the interpreter lock: records are read and
// decoded into cells without it, and only the cells become Python objects with it.
//
//   FIELD                                   CELL (Python value)
//   C                                       text without trailing blanks, UTF-8 from the code page (str)
//   N with decimals, Y                      decimal text as stored (decimal.Decimal)
//   N without decimals, I                   integer (int); a stored fraction stays a decimal
//   F, B (0x30 double)                      float
//   D                                       Julian day (datetime.date)
//   T (0x30)                                Julian day and milliseconds (datetime.datetime)
//   L                                       T t Y y J j true, F f N n false (bool)
//   M                                       memo text (str); G, and B outside 0x30 tables, memo bytes (bytes)
//   blank number, date, date-time or logical, a memo field without a memo, a null field: null (None)
#pragma once

#include <cstdint>
#include <string>

namespace velmora { class DVO_dBaseFld; struct TdvFieldDesc; }

struct Cell {
    enum Kind : uint8_t { kNull, kText, kInteger, kDecimal, kFloat, kDate, kDateTime, kBool, kBytes };

    Kind kind = kNull;
    int64_t integer = 0;  // kInteger; kBool 0 or 1; kDate and kDateTime the Julian day
    int64_t millis = 0;   // kDateTime: milliseconds since midnight
    double real = 0;      // kFloat
    std::string text;     // kText (UTF-8), kDecimal (digits, sign and point), kBytes
};

class FieldCodec {
public:
    // REQUIRES: codePage is 437, 850 or 1252.
    explicit FieldCodec(int codePage) : codePage_(codePage) {}
    int CodePage() const { return codePage_; }

    // The value of field f of the table's current record (memos are read from the memo file).
    void Decode(velmora::DVO_dBaseFld& table, const velmora::TdvFieldDesc& f, Cell& out) const;
    // Stores the cell into field f of the record buffer. A value the field cannot take (a wrong kind, text longer
    // than the field, a character the code page lacks) raises std::invalid_argument before the field changes.
    void Store(velmora::DVO_dBaseFld& table, const velmora::TdvFieldDesc& f, const Cell& value) const;
    // UTF-8 text in the table's code page; a character the page lacks raises std::invalid_argument.
    std::string TableText(const std::string& utf8) const;

private:
    int codePage_;
};
