/*
 * Implements the nodes of a compiled expression tree. Each node evaluates itself into a
 * TdvExpValue and a type code, renders itself back to text, and reports a static type that the
 * handler uses to choose a grouping. Binary structure lives in the base's left_ and right_
 * children, while a function keeps its own argument list, and each child's depth is noted as it is
 * attached. Operators evaluate their right side first and let its type pick the boolean, numeric
 * or text path. Text comparisons go through CompareTexts, which trims, matches wildcards and
 * collates; CompareStoredTexts is a shortcut that reads field and literal text in place.
 */
#include "engine/expr/exp_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/expr/exp_user_link.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/errors.h"
#include "engine/storage/number_text.h"
#include "engine/storage/os_services.h"
#include "engine/storage/trim_split.h"

namespace velmora {

// Formats the resource message with its arguments and always throws, so a switch case that calls
// it (directly or through Invalid) needs no break.
void RaiseExpression(int id, std::initializer_list<std::string_view> args) {
    throw EOrdaneExpression(FormatResource(id, args));
}

namespace expop {
// AsText uses this through Token, and error messages use it too; kIn and kExactlyEqual give words
// rather than a written symbol, and an unknown code gives the empty text.
const char* DisplayText(int code) {
    switch (code) {
        case kEqual: return "=";
        case kNotEqual: return "#";
        case kGreater: return ">";
        case kLess: return "<";
        case kGreaterEqual: return ">=";
        case kLessEqual: return "<=";
        case kIn: return "in string";
        case kExactlyEqual: return "exactly equal";
        case kPlus: return "+";
        case kMinus: return "-";
        case kTimes: return "*";
        case kDivide: return "/";
        case kPower: return "^";
        case kAnd: return ".AND.";
        case kOr: return ".OR.";
        case kNot: return ".NOT.";
        default: return "";
    }
}

// The grouping stored index expressions rely on; a lower level is reduced first, so A + B * C
// takes B * C at 3 before the sum at 4. Unknown codes give 0.
int Level(int code) {
    switch (code) {
        case kPower: return 2;
        case kTimes: case kDivide: case kAnd: return 3;
        case kPlus: case kMinus: case kOr: return 4;
        case kEqual: case kNotEqual: case kGreater: case kLess: case kGreaterEqual: case kLessEqual: case kIn:
        case kExactlyEqual: return 5;
        case kNot: return 6;
        default: return 0;
    }
}
// The other grouping: .AND. and .OR. move above the comparisons to 7 and 8, so AGE > 40 .AND.
// STATE = "CA" reduces both comparisons at 5 before joining them at 7; every other code keeps its
// Level.
int ConnectiveLevel(int code) {
    switch (code) {
        case kAnd: return 7;
        case kOr: return 8;
        default: return Level(code);
    }
}
}  // namespace expop

// --- base -------------------------------------------------------------------------------------------------------

void TdvExpBaseObject::SetLeft(std::unique_ptr<TdvExpBaseObject> node) {
    // The child's depth is read before ownership moves into left_, since node is empty afterwards.
    if (node) NoteChildDepth(node->Depth());
    left_ = std::move(node);
}

void TdvExpBaseObject::SetRight(std::unique_ptr<TdvExpBaseObject> node) {
    if (node) NoteChildDepth(node->Depth());
    right_ = std::move(node);
}

bool TdvExpBaseObject::StoredText(std::string_view&) { return false; }

// Renders in order: left text, own token, then right text. A binary operator reads A+B, and .NOT.
// with only a right child reads as a prefix.
std::string TdvExpBaseObject::AsText() const {
    std::string text = left_ ? left_->AsText() : std::string();
    text += Token();
    if (right_) text += right_->AsText();
    return text;
}

// Visits in the same order as AsText, so names come out as they appear in the text; a name used
// twice is appended twice.
void TdvExpBaseObject::CollectNames(TdvLinkKind kind, std::string& names) const {
    if (left_) left_->CollectNames(kind, names);
    if (LinkKind() == kind) {
        names += Token();
        names += ';';
    }
    if (right_) right_->CollectNames(kind, names);
}

// --- group, function, field variable ----------------------------------------------------------------------------

TdvExpContainer::TdvExpContainer(std::unique_ptr<TdvExpBaseObject> inner) : TdvExpBaseObject(nkContainer) {
    // The inner node becomes the left child, so the base's traversal in CollectNames reaches it.
    SetLeft(std::move(inner));
}

std::string TdvExpContainer::Token() const {
    std::string text(1, '(');
    if (left_) text += left_->AsText();
    text += ')';
    return text;
}

// Overridden because Token already contains the inner text; the base AsText would print left_ a
// second time.
std::string TdvExpContainer::AsText() const { return Token(); }

// An empty group evaluates to null of type kAbsent; otherwise the inner value and type pass
// through unchanged.
void TdvExpContainer::Evaluate(TdvExpValue& result, int& type) {
    if (left_) {
        left_->Evaluate(result, type);
    } else {
        result.SetNull();
        type = exptype::kAbsent;
    }
    valueType_ = type;
}

bool TdvExpContainer::StoredText(std::string_view& text) { return left_ && left_->StoredText(text); }

// An empty group's type is unknown (kAny), so it never makes an enclosing operator ill-typed.
int TdvExpContainer::StaticType() const { return left_ ? left_->StaticType() : exptype::kAny; }

TdvExpFunction::TdvExpFunction(TdvUserDefFunction* function, std::string name,
                               std::vector<std::unique_ptr<TdvExpBaseObject>> arguments, TdvExpHandler* handler)
    : TdvExpBaseObject(nkFunction),
      function_(function),
      name_(std::move(name)),
      arguments_(std::move(arguments)),
      scratch_(std::max<size_t>(4, arguments_.size())),
      handler_(handler) {
    // Arguments live outside left_ and right_, so SetLeft and SetRight never see them; their
    // depths are noted here instead.
    for (const auto& argument : arguments_) NoteChildDepth(argument->Depth());
}

std::string TdvExpFunction::Token() const { return name_; }

// Arguments are joined by commas without blanks, as in SUBSTR(NAME,1,3), whatever spacing the
// source text had between them.
std::string TdvExpFunction::AsText() const {
    std::string text = name_ + "(";
    for (size_t i = 0; i < arguments_.size(); ++i) {
        if (i > 0) text += ',';
        text += arguments_[i]->AsText();
    }
    return text + ")";
}

// The base visit covers the function's own name and any left_ or right_ children, then each
// argument follows in order.
void TdvExpFunction::CollectNames(TdvLinkKind kind, std::string& names) const {
    TdvExpBaseObject::CollectNames(kind, names);
    for (const auto& argument : arguments_) argument->CollectNames(kind, names);
}

// An index out of range, including a negative one, gives nullptr instead of failing.
TdvExpBaseObject* TdvExpFunction::Argument(int i) const {
    return i >= 0 && i < ArgumentCount() ? arguments_[static_cast<size_t>(i)].get() : nullptr;
}

// The type starts as kAbsent, so a function that sets no type, or returns false, yields no value.
// nullArgument_ is cleared on every evaluation and checked after Execute.
void TdvExpFunction::Evaluate(TdvExpValue& result, int& type) {
    type = exptype::kAbsent;
    nullArgument_ = false;
    if (!function_->Execute(*this, result, type)) type = exptype::kAbsent;
    // The function ran over the null as over an empty value (null converts to "", 0, false); its value is null.
    if (nullArgument_ && type != exptype::kAbsent) result.SetNull();
    valueType_ = type;
}

bool TdvExpFunction::StoredText(std::string_view& text) { return function_->StoredText(*this, text); }

// An ill-typed argument makes the call ill-typed; otherwise the function's declared result type
// stands, whatever the types of the arguments.
int TdvExpFunction::StaticType() const {
    for (const auto& argument : arguments_)
        if (argument->StaticType() == kIllTyped) return kIllTyped;
    return function_->ResultType();
}

TdvExpFieldvar::TdvExpFieldvar(TdvUserDefFieldVar* variable, TdvExpHandler* /*handler: a variable needs none*/)
    : TdvExpBaseObject(nkFieldvar), variable_(variable) {}

std::string TdvExpFieldvar::Token() const { return variable_->Name(); }

TdvLinkKind TdvExpFieldvar::LinkKind() const { return variable_->LinkKind(); }

// A variable that gives no value, or whose GetValue returns false, yields type kAbsent.
void TdvExpFieldvar::Evaluate(TdvExpValue& result, int& type) {
    type = exptype::kAbsent;
    if (!variable_->GetValue(result, type)) type = exptype::kAbsent;
    valueType_ = type;
}

bool TdvExpFieldvar::StoredText(std::string_view& text) { return variable_->StoredText(text); }

int TdvExpFieldvar::StaticType() const { return variable_->StaticType(); }

// --- sign -------------------------------------------------------------------------------------------------------

TdvExpSign::TdvExpSign(bool negative, std::unique_ptr<TdvExpBaseObject> operand)
    : TdvExpBaseObject(nkSign), negative_(negative) {
    // The operand is the right child, so the base AsText prints the sign's token before it.
    SetRight(std::move(operand));
}

void TdvExpSign::Evaluate(TdvExpValue& result, int& type) {
    right_->Evaluate(result, type);
    // An absent operand passes through without the numeric check.
    if (type == exptype::kAbsent) {
        valueType_ = type;
        return;
    }
    // Both signs demand a numeric type, but only minus turns another numeric type into kNumber; a
    // plus keeps the operand's own type.
    if (!exptype::IsNumeric(type)) RaiseExpression(resmsg::kInvalidValue, {"number"});
    if (negative_) {
        type = exptype::kNumber;
        // A null operand stays null, yet still takes the number type under minus.
        if (!result.IsNull()) result.SetNumber(-result.AsNumber());
    }
    valueType_ = type;
}

int TdvExpSign::StaticType() const {
    const int t = right_->StaticType();
    // Unknown and ill-typed operands pass through, matching what Evaluate would yield.
    if (t == kIllTyped || t == exptype::kAny) return t;
    if (!exptype::IsNumeric(t)) return kIllTyped;
    return negative_ ? exptype::kNumber : t;
}

// --- literals ---------------------------------------------------------------------------------------------------

void TdvExpTextLit::Evaluate(TdvExpValue& result, int& type) {
    result.SetText(text_);
    type = valueType_ = exptype::kText;
}

// A literal always has its text in place, which is what lets CompareStoredTexts avoid copying it.
bool TdvExpTextLit::StoredText(std::string_view& text) {
    text = text_;
    return true;
}

// decimals_ is clamped to 0 through 255, so only a count in that range reaches FormatFixed.
std::string TdvExpNumLit::Token() const { return numtext::FormatFixed(value_, std::clamp(decimals_, 0, 255)); }

void TdvExpNumLit::Evaluate(TdvExpValue& result, int& type) {
    result.SetNumber(value_);
    type = valueType_ = exptype::kNumber;
}

std::string TdvExpDateLit::Token() const {
    std::string text(1, '{');
    text += DBFDate().JulianToDisplay(static_cast<int32_t>(day_));
    text += '}';
    return text;
}

void TdvExpDateLit::Evaluate(TdvExpValue& result, int& type) {
    // A date evaluates to its Julian day as a number, tagged kDate, so the operators take it down
    // the numeric path while keeping the date type.
    result.SetNumber(day_);
    type = valueType_ = exptype::kDate;
}

void TdvExpBlnLit::Evaluate(TdvExpValue& result, int& type) {
    result.SetBoolean(value_);
    type = valueType_ = exptype::kBoolean;
}

// --- operators --------------------------------------------------------------------------------------------------

TdvExpOperator::TdvExpOperator(int code, const TdvExpCompareOptions& options, int level)
    : TdvExpBaseObject(nkOperator), code_(code), level_(level != 0 ? level : expop::Level(code)), options_(options) {}

// Predicts Evaluate's type without a record: kIllTyped when an operand is missing or the sides
// cannot match, and kAny when a type is unknown.
int TdvExpOperator::StaticType() const {
    const bool unary = code_ == expop::kNot;
    if ((!unary && !left_) || !right_) return kIllTyped;
    const int r = right_->StaticType();
    const int l = unary ? r : left_->StaticType();
    if (r == kIllTyped || l == kIllTyped) return kIllTyped;
    const bool known = r != exptype::kAny && l != exptype::kAny;
    // In the stored grouping, AGE > 40 .AND. STATE = "CA" holds 40 .AND. STATE, a number against
    // text, so the whole tree becomes ill-typed; that is how the other grouping gets tried.
    if (known && l != r && !(exptype::IsNumeric(l) && exptype::IsNumeric(r))) return kIllTyped;
    const bool comparison = expop::Level(code_) == 5;
    const bool logical = code_ == expop::kAnd || code_ == expop::kOr || code_ == expop::kNot;
    // The right side's type decides, as in Evaluate; an unknown side takes the other's.
    const int t = r != exptype::kAny ? r : l;
    // With both sides unknown, comparisons and logical operators still give boolean, while
    // arithmetic stays unknown.
    if (t == exptype::kAny) return comparison || logical ? exptype::kBoolean : exptype::kAny;
    if (t == exptype::kBoolean) {
        // Booleans allow only .AND., .OR., .NOT., = and #, which are the cases EvaluateBoolean
        // accepts without raising.
        const bool allowed = logical || code_ == expop::kEqual || code_ == expop::kNotEqual;
        return allowed ? exptype::kBoolean : kIllTyped;
    }
    if (exptype::IsNumeric(t)) {
        // Numbers refuse the logical operators, kIn and kExactlyEqual, all of which
        // EvaluateNumeric raises on.
        if (logical || code_ == expop::kIn || code_ == expop::kExactlyEqual) return kIllTyped;
        return comparison ? exptype::kBoolean : t;
    }
    if (t == exptype::kText) {
        // Text takes every comparison including kIn, but not kExactlyEqual, which EvaluateText
        // raises on; only + and - concatenate.
        if (code_ == expop::kExactlyEqual || logical) return kIllTyped;
        if (comparison) return exptype::kBoolean;
        return code_ == expop::kPlus || code_ == expop::kMinus ? exptype::kText : kIllTyped;
    }
    // Other types evaluate to no value rather than fail.
    return exptype::kAny;
}

std::string TdvExpOperator::Token() const { return expop::DisplayText(code_); }

void TdvExpOperator::Invalid(const char* what) const { RaiseExpression(resmsg::kInvalidValue, {what}); }

void TdvExpOperator::Evaluate(TdvExpValue& result, int& type) {
    const bool unary = code_ == expop::kNot;
    // A binary operator needs both children and .NOT. its right one; a missing child raises
    // kMissingOperand naming the operator.
    if ((!unary && !left_) || !right_) RaiseExpression(resmsg::kMissingOperand, {expop::DisplayText(code_)});
    // The comparisons from kEqual through kLessEqual first try the in-place text path, which
    // declines unless both sides can give stored text.
    if (code_ >= expop::kEqual && code_ <= expop::kLessEqual && CompareStoredTexts(result)) {
        type = valueType_;
        return;
    }
    // The right side goes first and its type decides: stored keys depend on "1 + DATE()" being a date.
    int rightType = exptype::kNone;
    // The right side goes into the operator's own rightValue_ and the left into result, so the
    // left value already sits where the result is built.
    right_->Evaluate(rightValue_, rightType);
    // For .NOT., leftType copies rightType, so the mismatch check below always passes.
    int leftType = rightType;
    if (!unary) left_->Evaluate(result, leftType);
    // A number and a date pass because both are numeric; any other pair of differing types raises,
    // including an absent side against a present one.
    if (leftType != rightType && !(exptype::IsNumeric(leftType) && exptype::IsNumeric(rightType)))
        RaiseExpression(resmsg::kSidesMismatch);
    valueType_ = rightType;
    const bool logical = code_ == expop::kAnd || code_ == expop::kOr || code_ == expop::kNot;
    // A null SALARY makes SALARY > 100 false, while SALARY * 2 becomes null with the right side's
    // type.
    if (!logical && (rightValue_.IsNull() || (!unary && result.IsNull()))) {
        // A null side: a comparison is false, arithmetic and concatenation are null. The logical operators read
        // a null as false, as they always did.
        if (level_ == 5) {
            result.SetBoolean(false);
            valueType_ = exptype::kBoolean;
        } else {
            result.SetNull();
        }
        type = valueType_;
        return;
    }
    // Types other than boolean, numeric and text give null with the right side's type.
    if (rightType == exptype::kBoolean)
        EvaluateBoolean(result);
    else if (exptype::IsNumeric(rightType))
        EvaluateNumeric(result);
    else if (rightType == exptype::kText)
        EvaluateText(result);
    else
        result.SetNull();
    type = valueType_;
}

// Codes other than the first five are read as <=, so only the six comparisons may reach this.
bool TdvExpOperator::Holds(int c) const {
    switch (code_) {
        case expop::kEqual: return c == 0;
        case expop::kNotEqual: return c != 0;
        case expop::kGreater: return c > 0;
        case expop::kLess: return c < 0;
        case expop::kGreaterEqual: return c >= 0;
        default: return c <= 0;
    }
}

void TdvExpOperator::EvaluateBoolean(TdvExpValue& result) {
    const bool r = rightValue_.AsBoolean();
    // For .NOT. the left value is never read, since no left side was evaluated into result.
    const bool l = code_ == expop::kNot ? false : result.AsBoolean();
    bool value = false;
    switch (code_) {
        case expop::kEqual: value = l == r; break;
        case expop::kNotEqual: value = l != r; break;
        case expop::kAnd: value = l && r; break;
        case expop::kOr: value = l || r; break;
        case expop::kNot: value = !r; break;
        // Invalid always raises, so these cases never fall through into the default.
        case expop::kPlus: case expop::kMinus: case expop::kTimes: case expop::kDivide: case expop::kPower:
            Invalid("number");
        default: Invalid("assigned");
    }
    result.SetBoolean(value);
    valueType_ = exptype::kBoolean;
}

namespace {

// x to the power n by repeated squaring: 1 for n = 0, 1 / x^|n| for n < 0.
double IntegerPower(double x, double exponent) {
    // Beyond 2^62 every double is an even integer, so clamping keeps the parity and the result's limit.
    const double limit = 4611686018427387904.0;  // 2^62
    // For x = 2 and exponent 5, n is binary 101: result takes 2, then base squares to 4 and 16,
    // and the result becomes 32. An exponent of -2.7 truncates to -2 and gives 1/4.
    const double e = std::clamp(std::trunc(exponent), -limit, limit);
    const bool negative = e < 0;
    uint64_t n = static_cast<uint64_t>(negative ? -e : e);
    double result = 1, base = x;
    while (n != 0) {
        if (n & 1) result *= base;
        n >>= 1;
        // The last squaring is skipped, since no remaining bit would use it.
        if (n != 0) base *= base;
    }
    if (negative) {
        // A zero result, whether from a zero base or an underflow, would be divided by, so it
        // raises instead.
        if (result == 0) RaiseExpression(resmsg::kInvalidValue, {"non-zero"});
        result = 1 / result;
    }
    return result;
}

}  // namespace

void TdvExpOperator::EvaluateNumeric(TdvExpValue& result) {
    const double r = rightValue_.AsNumber();
    const double l = result.AsNumber();
    // d serves both the comparisons and the subtraction, so equality means a difference of exactly
    // zero, with no tolerance.
    const double d = l - r;
    bool comparison = true;
    bool truth = false;
    switch (code_) {
        case expop::kEqual: truth = d == 0; break;
        case expop::kNotEqual: truth = d != 0; break;
        case expop::kGreater: truth = d > 0; break;
        case expop::kLess: truth = d < 0; break;
        case expop::kGreaterEqual: truth = d >= 0; break;
        case expop::kLessEqual: truth = d <= 0; break;
        default: comparison = false; break;
    }
    if (comparison) {
        result.SetBoolean(truth);
        valueType_ = exptype::kBoolean;
        return;
    }
    double value = 0;
    switch (code_) {
        case expop::kPlus: value = l + r; break;
        case expop::kMinus: value = d; break;
        case expop::kTimes: value = l * r; break;
        case expop::kDivide:
            // Infinity or NaN would end up in index keys, where they break the order.
            if (r == 0) Invalid("non-zero");
            value = l / r;
            break;
        // Only the integer part of the exponent counts, so 2 ^ 0.5 is 2^0 = 1.
        case expop::kPower: value = IntegerPower(l, r); break;
        default: Invalid("assigned");
    }
    // An overflow such as 1E300 * 1E300 raises here instead of storing infinity.
    if (!std::isfinite(value)) Invalid("finite");
    result.SetNumber(value);
}

void TdvExpOperator::EvaluateText(TdvExpValue& result) {
    const std::string_view r = rightValue_.Text();
    switch (code_) {
        case expop::kEqual: case expop::kNotEqual: case expop::kGreater: case expop::kLess:
        case expop::kGreaterEqual: case expop::kLessEqual: {
            result.SetBoolean(Holds(CompareTexts(result, rightValue_)));
            valueType_ = exptype::kBoolean;
            return;
        }
        case expop::kIn: {
            const std::string_view l = result.Text();
            // An empty left text is never found, so "" $ NAME is false; blanks are not trimmed, so
            // "A " must occur with its blank.
            const bool value = !l.empty() && r.find(l) != std::string_view::npos;
            result.SetBoolean(value);
            valueType_ = exptype::kBoolean;
            return;
        }
        case expop::kPlus:
            // Plain concatenation keeps every blank: "AB  " + "CD" is "AB  CD".
            result.ConvertToText().append(r);
            return;
        case expop::kMinus: {
            // Trailing blanks of the left side move to the end: "AB  " - "CD" is "ABCD  ".
            std::string& text = result.ConvertToText();
            const size_t total = text.size() + r.size();
            const size_t kept = text.find_last_not_of(' ');
            text.resize(kept == std::string::npos ? 0 : kept + 1);
            text.append(r);
            // The result always has the length of both sides together; an all-blank left side
            // gives the right text padded with blanks to that length.
            text.resize(total, ' ');
            return;
        }
        default: Invalid("assigned");
    }
}

namespace {
// Texts of digits and capital letters alone (codes, states, stored dates) collate in the order of their bytes at
// every level, with or without case, in every code page: the byte comparison answers without the weight tables.
bool DigitsAndCapitals(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Unsigned wraparound turns each subtraction into a range test, since a byte below '0' or
        // 'A' becomes huge. An empty text counts as digits and capitals.
        if (b - unsigned{'0'} > 9u && b - unsigned{'A'} > 25u) return false;
    }
    return true;
}

// -1, 0 or 1 as the unsigned bytes order the texts, a shorter text first when it is a prefix of the other.
int CompareBytes(std::string_view l, std::string_view r) {
    const size_t n = std::min(l.size(), r.size());
    for (size_t i = 0; i < n; ++i)
        if (l[i] != r[i]) return static_cast<unsigned char>(l[i]) < static_cast<unsigned char>(r[i]) ? -1 : 1;
    return l.size() < r.size() ? -1 : (l.size() > r.size() ? 1 : 0);
}

std::string_view TrimBlanks(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}
}  // namespace

bool TdvExpOperator::CompareStoredTexts(TdvExpValue& result) {
    // Two texts, neither null: what the general path below would find, without copying a field or a literal
    // into a value record after record (a filter over a whole table is mostly such comparisons).
    std::string_view r, l;
    // Whether the right side is a plain literal is decided once, on the first evaluation, and
    // cached in plainLiteral_ along with the literal's trimmed text in literal_.
    if (plainLiteral_ == PlainLiteral::kUnknown) {
        plainLiteral_ = PlainLiteral::kNo;
        if (right_->Kind() == nkTextLit && right_->StoredText(r)) {
            literal_ = TrimBlanks(r);
            // Digits and capitals hold no wildcard, so such a literal is compared as bytes (see CompareTexts).
            if (!literal_.empty() && DigitsAndCapitals(literal_) && !options_.caseInsensitive)
                plainLiteral_ = PlainLiteral::kYes;
        }
    }
    if (plainLiteral_ == PlainLiteral::kYes) {
        // A left side without stored text declines, and Evaluate falls back to evaluating both
        // sides.
        if (!left_->StoredText(l)) return false;
        // CompareTexts' own steps, those of the literal taken once: an empty text sorts first, trailing blanks
        // do not count, and texts of digits and capitals alone compare as bytes.
        const std::string_view trimmed = TrimBlanks(l);
        int c = -1;
        // An empty left text compares below the literal (c = -1), as CompareTexts' first step
        // finds, since the literal here is never empty.
        if (!l.empty()) {
            if (DigitsAndCapitals(trimmed)) {
                c = CompareBytes(trimmed, literal_);
            } else {
                // The literal's untrimmed text is fetched again, because CompareTexts trims both
                // sides itself.
                right_->StoredText(r);
                c = CompareTexts(l, r);
            }
        }
        result.SetBoolean(Holds(c));
        valueType_ = exptype::kBoolean;
        return true;
    }
    // Without a plain literal, both sides must still offer stored text, for example a field
    // against a function that keeps its text in place.
    if (!right_->StoredText(r) || !left_->StoredText(l)) return false;
    result.SetBoolean(Holds(CompareTexts(l, r)));
    valueType_ = exptype::kBoolean;
    return true;
}

int TdvExpOperator::CompareTexts(const TdvExpValue& left, const TdvExpValue& right) {
    return CompareTexts(left.Text(), right.Text());
}

int TdvExpOperator::CompareTexts(std::string_view l, std::string_view r) {
    // Emptiness is judged before trimming: "  " against "A" goes on, trims to "" and then compares
    // as bytes below "A".
    if (l.empty() || r.empty()) return l.empty() ? (r.empty() ? 0 : -1) : 1;
    l = TrimBlanks(l);
    r = TrimBlanks(r);
    const char wildcard = options_.multiWildcard;
    // Wildcards count only at the ends of the right text and only with partial matching; with '*',
    // "SMI*" matches any left text starting with SMI.
    const bool leading = !r.empty() && r.front() == wildcard;
    const bool trailing = !r.empty() && r.back() == wildcard;
    const bool wildcards = options_.partialMatch && (leading || trailing);
    if (wildcards && r.size() == 1) return 0;  // the wildcard alone matches anything
    if (!wildcards && !options_.caseInsensitive && DigitsAndCapitals(l) && DigitsAndCapitals(r))
        return CompareBytes(l, r);
    // Case is ignored by upper-casing both texts in the table's code page, where a letter whose partner the page
    // lacks keeps its case; so an OEM text is upper-cased also without wildcards. Its characters then collate as
    // the ANSI characters they stand for.
    const int codePage = CaseCodePage(options_.link);
    if (options_.caseInsensitive) {
        if (wildcards || codePage != 1252) {
            leftUpper_.assign(l);
            os::UpperCase(leftUpper_.data(), leftUpper_.size(), codePage);
            rightUpper_.assign(r);
            os::UpperCase(rightUpper_.data(), rightUpper_.size(), codePage);
            // The views now point into the member buffers leftUpper_ and rightUpper_, which are
            // reused from call to call.
            l = leftUpper_;
            r = rightUpper_;
        }
    }
    if (!wildcards) {
        if (DigitsAndCapitals(l) && DigitsAndCapitals(r)) return CompareBytes(l, r);
        return os::CompareText(l, r, options_.caseInsensitive, codePage);
    }

    // With '*', "*ON*" becomes ON and matches any left text containing it, while "*ON" matches
    // texts ending in ON.
    if (leading) r.remove_prefix(1);
    if (trailing && !r.empty()) r.remove_suffix(1);
    // The wildcard tests below are byte searches on the texts, upper-cased when case is ignored.
    const int c = os::CompareText(l, r, false, codePage);
    if (c == 0) return 0;
    bool match;
    if (leading && trailing)
        match = l.find(r) != std::string_view::npos;
    else if (trailing)
        match = l.starts_with(r);
    else
        match = l.ends_with(r);  // any occurrence ending at the end, not only the first one found
    // Without a match the collation order decides, so > and < still order the text against the
    // pattern without its wildcards.
    return match ? 0 : c;
}

}  // namespace velmora
