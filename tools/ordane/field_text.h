// How the ordane tool shows and takes field values: JSON values for dump and import, CSV text, base64 for
// binary memos. Text is UTF-8 outside and the table's code page inside, converted losslessly.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora { class DVO_dBaseFld; struct TdvFieldDesc; }

namespace ordane {

using Json = nlohmann::ordered_json;

// The value of a memo or binary timestamp field of the table's current record: M the memo text; G, and B outside
// 0x30 tables, the memo bytes in base64; T "YYYY-MM-DDTHH:MM:SS.mmm" or null; other fields as text. A null field
// (its _NullFlags bit set) is null whatever its type. With raw, the hex of the stored bytes. (Numbers, dates and
// logicals are RecordWriter's, which writes numbers digit for digit.)
Json FieldValue(velmora::DVO_dBaseFld& table, const velmora::TdvFieldDesc& field, int codePage, bool raw);
// The block number a memo field of the current record holds (0: no memo); nullopt for one that is no number.
std::optional<int32_t> MemoBlockOf(velmora::DVO_dBaseFld& table, const velmora::TdvFieldDesc& field);
// Why a memo of size bytes of which read could be read is incomplete (it runs past the end of the memo file, or
// a dBase III memo lacks its end mark), naming record and field; nullopt when it is whole.
std::optional<std::string> MemoShortfall(velmora::DVO_dBaseFld& table, const velmora::TdvFieldDesc& field, int32_t size, int32_t read);
// The whole memo of a memo field of the current record; std::runtime_error (MemoShortfall's text) for a memo
// the file holds only part of, never a shortened text.
std::string MemoContents(velmora::DVO_dBaseFld& table, const velmora::TdvFieldDesc& field);
// The number a number field (N F I Y B) of the current record holds, as a literal (DecimalNumber::Literal): text
// numbers as their digits without trailing zeros of the fraction, binary ones exactly (Y with four decimals); nullopt for no value (blanks, text that is no number, a B that
// is no finite number).
std::optional<std::string> NumberLiteral(velmora::DVO_dBaseFld& table, const velmora::TdvFieldDesc& field);
// The logical of an L field of the current record: T t Y y true, F f N n false; nullopt for no value (blank,
// '?', anything else).
std::optional<bool> LogicalValue(velmora::DVO_dBaseFld& table, const velmora::TdvFieldDesc& field);
// A logical as import takes it: true or false, 1 or 0, or text T F Y N true false 1 0 in any case; nullopt for
// anything else.
std::optional<bool> LogicalOf(const Json& value);
// LogicalOf of a JSON string holding text.
std::optional<bool> LogicalOfText(std::string_view text);
// The same value as CSV shows it: text as it stands, null as nothing.
std::string CsvText(const Json& value);
// Stores a value in one of the forms dump gives (numbers also as text, logicals also as T F Y N true false 1 0
// in any case) into the field of the record buffer. Null, or an empty text for a field that is not text, leaves
// the field without a value (blank; a field with a null bit becomes null). Numbers are stored digit for digit
// (a JSON number keeps its digits when import reads it with ExactJson). Raises UsageError for a value the field
// cannot take, TextError for text the code page cannot hold (unless replaced is given: see TableText).
void StoreValue(velmora::DVO_dBaseFld& table, const velmora::TdvFieldDesc& field, const Json& value, int codePage,
                long* replaced = nullptr);
// StoreValue of a JSON string holding text, without building one (a CSV cell).
void StoreText(velmora::DVO_dBaseFld& table, const velmora::TdvFieldDesc& field, std::string_view text, int codePage,
               long* replaced = nullptr);
// StoreValue of null: the field without a value (null where it has a null bit, else blank).
void StoreNull(velmora::DVO_dBaseFld& table, const velmora::TdvFieldDesc& field);
// The bytes a memo field stores for a value (text in the code page, or the base64 of binary contents), checked
// as StoreValue checks them; nullopt for no value.
std::optional<std::string> MemoValue(const velmora::TdvFieldDesc& field, const Json& value, int codePage,
                                     long* replaced = nullptr);
// MemoValue of a JSON string holding text, without building one.
std::string MemoText(const velmora::TdvFieldDesc& field, std::string_view text, int codePage, long* replaced = nullptr);

// A JSON text parsed so that every number keeps its digits: a number with a fraction or an exponent becomes the
// text of its literal, which every field takes as it would the number (integers are exact as they are).
// discarded() for text that is not JSON; repeated gets the first key given twice in one object.
Json ParseExactJson(const std::string& text, std::string* repeated);

std::string Base64Encode(std::string_view bytes);
std::string Base64Decode(std::string_view text);

}  // namespace ordane
