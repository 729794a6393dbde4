/*
 * Implements TestTable by forwarding most owner calls to the dBase table base, to the library's
 * error reporter and to NumericKeyField. Record writes pass through TableEvent, which after each
 * write tells every attached index file to update its keys for the current record before the base
 * handler runs. CompileExpression turns key text into a FieldExpression of field parts, and
 * Evaluate reads those fields from whatever record the table currently holds. StoredKeyOf reads
 * one record and gives a tag's key for it in stored form.
 */
#include "index_test_table.h"

#include <algorithm>
#include <cctype>

#include "engine/index/key_field.h"
#include "engine/storage/errors.h"
#include "engine/storage/variant_value.h"

using namespace velmora;

namespace {
// Each byte goes through unsigned char before toupper, so bytes above 127 stay in the range
// toupper accepts.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
// Trims spaces only, not tabs; an empty or all-blank string gives "". For "  AB  ", b is 2 and the
// last non-blank is 3, so substr(2, 2) gives "AB".
std::string Strip(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

class FieldExpression : public TdvKeyExpression {
public:
    struct Part {
        int32_t field;
        char type;
        bool dtos;
        bool upper;
    };
    FieldExpression(TestTable* table, std::string text, std::vector<Part> parts)
        : table_(table), text_(std::move(text)), parts_(std::move(parts)) {}

    // Only a single part with neither wrapper yields a typed N/F, D or L value. Every other case,
    // including a lone DTOS part, joins the parts' field text, applying UPPER where marked.
    int Evaluate(TdvVariant& value) override {
        if (parts_.size() == 1 && !parts_[0].dtos && !parts_[0].upper) {
            const Part& p = parts_[0];
            switch (p.type) {
            case 'N':
            case 'F':
                value.SetNumber(static_cast<double>(table_->NumberGet(p.field)));
                return exptype::kNumber;
            case 'D':
                value.SetDate(table_->DateGet(p.field));
                return exptype::kDate;
            case 'L':
                value.SetBoolean(table_->LogicGet(p.field));
                return exptype::kLogical;
            default:
                break;
            }
        }
        std::string text;
        for (const Part& p : parts_) {
            std::string piece = table_->FieldGet(p.field);
            if (p.upper) piece = Upper(piece);
            text += piece;
        }
        value.SetText(text);
        return exptype::kText;
    }
    std::string Text() const override { return text_; }

private:
    TestTable* table_;
    std::string text_;
    std::vector<Part> parts_;
};
}  // namespace

TestTable::TestTable(const std::string& fileName, bool readWrite, bool shared, const std::string& password)
    : DVO_dBaseFld(fileName, password, readWrite, shared) {}

TestTable::~TestTable() = default;

bool TestTable::AnyFieldChanged() {
    return std::any_of(fieldChanged_.begin(), fieldChanged_.end(), [](uint8_t c) { return c != 0; });
}

// UpdateKeys receives whether value is 0. The attached files are updated before the base handler
// sees the event.
bool TestTable::TableEvent(int event, int32_t value) {
    if (event == tblevent::kAfterWrite)
        for (DVobjIndexFile* f : attached_) f->UpdateKeys(CurrentRecord(), value == 0);
    return DVO_dBaseFld::TableEvent(event, value);
}

// BlankRecord comes first so that fields not named in values are stored blank rather than left
// from the previous record.
void TestTable::AppendValues(const std::vector<std::pair<std::string, std::string>>& values) {
    BlankRecord();
    for (const auto& [name, text] : values) FieldPutN(name, text);
    AppendRecord();
}

// Reading record n first keeps the fields not named in values at their stored contents.
void TestTable::ChangeValues(int32_t n, const std::vector<std::pair<std::string, std::string>>& values) {
    DVO_dBaseFld::GetRecord(n);
    for (const auto& [name, text] : values) FieldPutN(name, text);
    PutRecord(n);
}

std::unique_ptr<TdvKeyExpression> TestTable::CompileExpression(const std::string& text) {
    std::vector<FieldExpression::Part> parts;
    std::string rest = text;
    size_t at = 0;
    // For "last + code", the first item is "LAST" up to the '+' at 5. Then at becomes 6, the item
    // is "CODE", plus is npos and the loop breaks.
    while (at <= rest.size()) {
        size_t plus = rest.find('+', at);
        std::string item = Strip(rest.substr(at, plus == std::string::npos ? std::string::npos : plus - at));
        std::string upper = Upper(item);
        FieldExpression::Part part{0, 'C', false, false};
        // The checks run DTOS then UPPER, so DTOS(UPPER(X)) unwraps to X. UPPER(DTOS(X)) leaves
        // "DTOS(X)" as the name looked up.
        for (const char* fn : {"DTOS(", "UPPER("}) {
            const std::string f = fn;
            if (upper.rfind(f, 0) == 0 && !upper.empty() && upper.back() == ')') {
                (f == "DTOS(" ? part.dtos : part.upper) = true;
                upper = Strip(upper.substr(f.size(), upper.size() - f.size() - 1));
            }
        }
        part.field = FieldNumber(upper);
        // A field number of 0 rejects the whole expression text, not just the failing item.
        if (part.field == 0) throw EOrdaneExpression("Syntax Error in expression \"" + text + "\"");
        part.type = FieldType(part.field);
        parts.push_back(part);
        if (plus == std::string::npos) break;
        at = plus + 1;
    }
    return std::make_unique<FieldExpression>(this, text, std::move(parts));
}

void TestTable::ReportError(int32_t code, int32_t subCode, const std::string& info) {
    velmora::ReportError(code, subCode, info);
}

void TestTable::StatusUpdate(int32_t stat1, int32_t stat2, int32_t stat3) {
    // Reports are kept only while recordProgress is set; otherwise they are dropped.
    if (recordProgress) progress.push_back({stat1, stat2, stat3});
}

bool TestTable::NumericField(const std::string& expression, int32_t& width, int32_t& decimals) {
    return NumericKeyField(*this, expression, width, decimals);
}

// ReadRecordPhysical moves the table to record r, so callers lose their current record. The ok
// flag from EvaluateKey is not checked.
DVobjIndexKeyData StoredKeyOf(TestTable& table, DVobjIndexTag* tag, int32_t r) {
    table.ReadRecordPhysical(r);
    DVobjIndexKeyData key(256);
    bool ok = false;
    tag->EvaluateKey(key, ok);
    tag->ConvertKey(key, true);
    return key;
}
