/*
 * Turns expression text into a tree of nodes and evaluates it, either as a value or as an index
 * key. SetExpression resets the handler, refuses text whose parentheses nest too deeply, then
 * calls Parse, which tokenizes the text and builds the tree. The inner text of each group and each
 * function argument goes through Parse again, with depth_ counting that recursion. Tokenize
 * alternates between operands, read by ReadOperand and, through the user link, ReadFieldName, and
 * operators, read by ReadOperator from the symbol and word tables. BuildTree reduces the tokens by
 * precedence level and, when comparisons joined by AND or OR give an ill-typed tree, tries a
 * second grouping.
 */
#include "engine/expr/exp_handler.h"

#include <cmath>
#include <limits>

#include "engine/expr/exp_functions.h"
#include "engine/expr/exp_user_link.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/errors.h"
#include "engine/storage/number_text.h"
#include "engine/storage/os_services.h"
#include "engine/storage/trim_split.h"
#include "engine/storage/variant_value.h"
#include "framework/base/variant.h"

namespace velmora {

namespace {

// The tokenizer skips blanks and control bytes alike.
constexpr textutil::CharTest IsBlank = textutil::IsBlankOrControl;
// ASCII letters only; bytes above 127 are neither letters nor name characters.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentifierChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// Each byte pair is compared through os::UpperChar; texts of different length never match.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (os::UpperChar(a[i]) != os::UpperChar(b[i])) return false;
    return true;
}

// The character that closes a literal opened by c, or 0 when c opens none.
char LiteralCloser(char c) {
    // Quotes close themselves; a bracket or brace closes with its partner, and a brace opens a
    // date literal in ReadOperand.
    switch (c) {
        case '"': return '"';
        case '\'': return '\'';
        case '[': return ']';
        case '{': return '}';
        default: return 0;
    }
}

// Index of the parenthesis closing the one at open, skipping literals; npos when there is none.
size_t MatchingParenthesis(std::string_view text, size_t open) {
    // depth starts at 0 and the '(' at open raises it to 1, so the match is the ')' that brings it
    // back to 0; in "(A = ')')" the quoted parenthesis is jumped over.
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (const char closer = LiteralCloser(c)) {
            const size_t end = text.find(closer, i + 1);
            // An unclosed literal means there is no match at all.
            if (end == std::string_view::npos) return std::string_view::npos;
            i = end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return i;
        }
    }
    return std::string_view::npos;
}

// The deepest nesting of parentheses outside literals, to refuse an over-deep text before reading it.
int ParenthesisNesting(std::string_view text) {
    int depth = 0, deepest = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (const char closer = LiteralCloser(c)) {
            const size_t end = text.find(closer, i + 1);
            // An unclosed literal ends the scan with the deepest level found so far.
            if (end == std::string_view::npos) break;
            i = end;
        } else if (c == '(') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ')') {
            // deepest keeps the highest level reached, so "((a))" gives 2.
            --depth;
        }
    }
    return deepest;
}

// The arguments of a call: the text split at commas outside literals and parentheses.
std::vector<std::string_view> SplitArguments(std::string_view text) {
    std::vector<std::string_view> parts;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (const char closer = LiteralCloser(c)) {
            const size_t end = text.find(closer, i + 1);
            if (end == std::string_view::npos) break;
            i = end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last part is always added, so text with no comma is one argument and empty text one
    // empty part, which MakeFunction skips.
    parts.push_back(text.substr(start));
    return parts;
}

struct OperatorForm {
    std::string_view form;
    int code;
};

// ReadOperator looks these up by exact spelling; several spellings share a code, such as "#", "<>"
// and "!=".
constexpr OperatorForm kSymbolForms[] = {
    {"=", expop::kEqual},         {"#", expop::kNotEqual},     {"<>", expop::kNotEqual},
    {"!=", expop::kNotEqual},     {">", expop::kGreater},      {"<", expop::kLess},
    {">=", expop::kGreaterEqual}, {"=>", expop::kGreaterEqual}, {"<=", expop::kLessEqual},
    {"=<", expop::kLessEqual},    {"$", expop::kIn},           {"==", expop::kExactlyEqual},
    {"+", expop::kPlus},          {"-", expop::kMinus},        {"*", expop::kTimes},
    {"/", expop::kDivide},        {"**", expop::kPower},       {"^", expop::kPower},
};

// Matched without regard to case, with or without periods around the word.
constexpr OperatorForm kWordForms[] = {
    {"AND", expop::kAnd}, {"OR", expop::kOr},   {"EQ", expop::kEqual},     {"NE", expop::kNotEqual},
    {"GE", expop::kGreaterEqual}, {"LE", expop::kLessEqual}, {"LT", expop::kLess}, {"GT", expop::kGreater},
};

TdvExpToken OperatorToken(std::string_view form, int code) {
    TdvExpToken token;
    token.kind = TdvExpTokenKind::Operator;
    token.text = std::string(form);
    token.code = code;
    // The level set here is expop::Level's; Reduce rewrites it for the grouping being built.
    token.level = expop::Level(code);
    return token;
}

// Length of a NOT prefix at i: ".NOT." or the bare word NOT not followed by a name character; else 0.
size_t NotPrefix(std::string_view text, size_t i) {
    // A lone '!' is also a NOT prefix, of length 1.
    if (text[i] == '!') return 1;
    if (text.size() - i >= 5 && EqualsIgnoringCase(text.substr(i, 5), ".NOT.")) return 5;
    // A digit or an underscore continues a name (NOT_DONE, NOT1), so only those keep the word from being NOT.
    if (text.size() - i >= 3 && EqualsIgnoringCase(text.substr(i, 3), "NOT") &&
        (text.size() - i == 3 || !IsIdentifierChar(text[i + 3])))
        return 3;
    return 0;
}

}  // namespace

TdvExpHandler::TdvExpHandler(TdvExpUserLink* link, bool sqlWildcards, std::string_view text) : link_(link) {
    options_.link = link;
    // The wildcard pair reaches every operator node through options_, which MakeNode hands to
    // each.
    options_.multiWildcard = sqlWildcards ? '%' : '*';
    options_.singleWildcard = sqlWildcards ? '_' : '?';
    if (!text.empty()) SetExpression(text);
}

TdvExpHandler::~TdvExpHandler() = default;

void TdvExpHandler::SetExpression(std::string_view text) {
    // Every state field is reset before parsing, so when Parse raises the handler is left with no
    // tree and Evaluate gives null.
    root_.reset();
    operandCount_ = 0;
    resultType_ = exptype::kNone;
    expression_.assign(text);
    depth_ = 0;
    if (text.empty()) return;
    // This scan runs before Parse so that text nested past kMaxDepth is refused before any
    // recursion.
    if (ParenthesisNesting(text) > kMaxDepth) TooDeep();
    root_ = Parse(text);
}

void TdvExpHandler::TooDeep() {
    throw EOrdaneExpression(FormatResource(resmsg::kCannotEvaluate) + ": nested deeper than " +
                            std::to_string(kMaxDepth) + " levels");
}

void TdvExpHandler::CheckDepth(const TdvExpBaseObject& node) {
    // Depth also grows without parentheses, through chains of signs and operators, so built nodes
    // are checked too.
    if (node.Depth() > kMaxDepth) TooDeep();
}

void TdvExpHandler::SyntaxError() const {
    RaiseExpression(resmsg::kSyntaxError, {expression_});
}

std::unique_ptr<TdvExpBaseObject> TdvExpHandler::Parse(std::string_view text) {
    // DepthGuard counts nested Parse calls in depth_ and lowers the count again when the call
    // returns or raises; each group and each function argument calls Parse.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(depth_);
    if (depth_ > kMaxDepth) TooDeep();
    std::vector<TdvExpToken> tokens = Tokenize(text);
    return BuildTree(tokens);
}

// --- reading tokens ---------------------------------------------------------------------------------------------

std::vector<TdvExpToken> TdvExpHandler::Tokenize(std::string_view text) {
    text = textutil::Trim(text, IsBlank);
    std::vector<TdvExpToken> tokens;
    size_t i = 0;
    // Operands and operators alternate; a NOT prefix adds its own token without changing position,
    // so ".NOT. A = B" reads NOT, A, =, B.
    bool operandPosition = true;
    for (;;) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size()) break;
        if (operandPosition) {
            if (const size_t notLength = NotPrefix(text, i)) {
                tokens.push_back(OperatorToken(text.substr(i, notLength), expop::kNot));
                i += notLength;
                while (i < text.size() && IsBlank(text[i])) ++i;
                // A NOT at the very end leaves its token last, with no operand after it.
                if (i >= text.size()) break;
            }
            ReadOperand(text, i, tokens);
        } else {
            ReadOperator(text, i, tokens);
        }
        operandPosition = !operandPosition;
    }
    return tokens;
}

namespace {
// Whether a sign at i stands before an operand (-SALARY, - 5, -(A)) rather than starting a number literal
// (-5, -.5) or standing alone, which reads as the literal 0 as it always did ("- + 1" is 1).
bool IsSignOfOperand(std::string_view text, size_t i) {
    if (text[i] != '+' && text[i] != '-') return false;
    size_t j = i + 1;
    // A sign with a digit or period right after it is read as part of a number literal instead.
    if (j < text.size() && (IsDigit(text[j]) || text[j] == '.')) return false;
    while (j < text.size() && IsBlank(text[j])) ++j;
    if (j >= text.size()) return false;
    const char c = text[j];
    return IsLetter(c) || c == '_' || c == '(' || IsDigit(c) || LiteralCloser(c) != 0;
}
}  // namespace

void TdvExpHandler::ReadOperand(std::string_view text, size_t& i, std::vector<TdvExpToken>& tokens) {
    // Signs are read in a loop, not by recursion, so that a long run of them cannot exhaust the stack.
    while (IsSignOfOperand(text, i)) {
        TdvExpToken sign;
        sign.kind = TdvExpTokenKind::Sign;
        sign.text = std::string(1, text[i]);
        tokens.push_back(std::move(sign));
        ++i;
        while (i < text.size() && IsBlank(text[i])) ++i;
    }
    // i is inside the text here: Tokenize checked it, and the sign loop only advances when a
    // non-blank follows.
    const char c = text[i];
    TdvExpToken token;
    if (c == '(') {
        // Literals are skipped here as in calls, so that "(NAME = ')')" reads as written.
        const size_t close = MatchingParenthesis(text, i);
        if (close == std::string_view::npos) RaiseExpression(resmsg::kMissingParenthesis);
        token.kind = TdvExpTokenKind::Group;
        token.text = std::string(text.substr(i + 1, close - i - 1));
        i = close + 1;
    } else if (c == '.') {
        const size_t close = text.find('.', i + 1);
        // Only .T. and .F. are logical literals; any other period word, such as .X., is refused.
        if (close == std::string_view::npos) RaiseExpression(resmsg::kMissingPeriod);
        const std::string_view word = text.substr(i, close - i + 1);
        if (!EqualsIgnoringCase(word, ".T.") && !EqualsIgnoringCase(word, ".F."))
            RaiseExpression(resmsg::kExpectingLogical);
        token.kind = TdvExpTokenKind::Logical;
        token.text = std::string(word);
        i = close + 1;
    } else if (IsLetter(c) || c == '_') {
        size_t end = i;
        while (end < text.size() && IsIdentifierChar(text[end])) ++end;
        // Blanks may stand between a function's name and its parenthesis: UPPER (NAME).
        size_t open = end;
        while (open < text.size() && IsBlank(text[open])) ++open;
        // A call's inner text is kept raw here and split and parsed later by MakeFunction.
        if (open < text.size() && text[open] == '(') {
            const size_t close = MatchingParenthesis(text, open);
            if (close == std::string_view::npos) RaiseExpression(resmsg::kMissingParenthesis);
            token.kind = TdvExpTokenKind::Function;
            token.name = std::string(text.substr(i, end - i));
            token.text = std::string(text.substr(open + 1, close - open - 1));
            i = close + 1;
        } else {
            ReadFieldName(text, i, end, tokens);
            return;
        }
    } else if (const char closer = LiteralCloser(c)) {
        const size_t close = text.find(closer, i + 1);
        if (close == std::string_view::npos) RaiseExpression(resmsg::kMissingQuote, {std::string_view(&text[i], 1)});
        // A literal ends at the first closing character, with no escape; a brace makes a date, a
        // quote or bracket a text.
        token.kind = c == '{' ? TdvExpTokenKind::Date : TdvExpTokenKind::Text;
        token.text = std::string(text.substr(i + 1, close - i - 1));
        i = close + 1;
    } else if (c == '+' || c == '-' || IsDigit(c)) {
        size_t end = i + 1;
        while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) ++end;
        token.kind = TdvExpTokenKind::Number;
        token.text = std::string(text.substr(i, end - i));
        i = end;
    } else {
        SyntaxError();
    }
    tokens.push_back(std::move(token));
}

void TdvExpHandler::ReadFieldName(std::string_view text, size_t& i, size_t end, std::vector<TdvExpToken>& tokens) {
    std::string written(text.substr(i, end - i));
    // Without a user link no name can resolve, and it is reported as an unknown function.
    if (!link_) RaiseExpression(resmsg::kNoFunction, {written});
    // ALIAS->NAME: the alias must be the table's own or FIELD; the name then reads as a name of its own.
    size_t arrow = end;
    while (arrow < text.size() && IsBlank(text[arrow])) ++arrow;
    if (text.substr(arrow, 2) == "->") {
        size_t start = arrow + 2;
        while (start < text.size() && IsBlank(text[start])) ++start;
        size_t nameEnd = start;
        while (nameEnd < text.size() && IsIdentifierChar(text[nameEnd])) ++nameEnd;
        const std::string alias = written;
        written.assign(text.substr(start, nameEnd - start));
        // The alias is accepted only when the link reports it as its own; the name after the arrow
        // is then looked up alone.
        if (written.empty() || !link_->IsOwnAlias(os::UpperCase(alias)))
            RaiseExpression(resmsg::kNoFunction, {std::string(text.substr(i, nameEnd - i))});
        i = start;
        end = nameEnd;
    }
    TdvUserDefFieldVar* found = nullptr;
    size_t foundEnd = 0;
    std::string foundName;
    for (;;) {
        TdvUserDefFieldVar* var = link_->FindFieldVar(os::UpperCase(written));
        if (var) {
            found = var;
            foundEnd = end;
            foundName = written;
        }
        const bool periodFollows = end < text.size() && text[end] == '.';
        // A name that is not known yet, or a variable that asks for it, reads on past the period (ALIAS.NAME).
        if (!periodFollows || (var && !var->Qualified())) break;
        written += '.';
        ++end;
        while (end < text.size() && IsIdentifierChar(text[end])) written += text[end++];
    }
    if (!found) RaiseExpression(resmsg::kNoFunction, {written});
    TdvExpToken token;
    token.kind = TdvExpTokenKind::Field;
    token.text = foundName;
    token.variable = found;
    // The token ends after the longest name found; anything read past it is scanned again as
    // further tokens.
    i = foundEnd;
    tokens.push_back(std::move(token));
}

void TdvExpHandler::ReadOperator(std::string_view text, size_t& i, std::vector<TdvExpToken>& tokens) {
    const char c = text[i];
    if (std::string_view("!#$*+-/<=>^").find(c) != std::string_view::npos) {
        size_t end = i + 1;
        while (end < text.size() && std::string_view("*<=>").find(text[end]) != std::string_view::npos) ++end;
        const std::string_view form = text.substr(i, end - i);
        for (const OperatorForm& f : kSymbolForms) {
            if (f.form == form) {
                tokens.push_back(OperatorToken(form, f.code));
                i = end;
                return;
            }
        }
        // A run with no known spelling, such as "<<", is refused.
        SyntaxError();
    }
    if (c == '.' || IsLetter(c)) {
        // A leading period stays in the token text but not in the compared word; the closing
        // period is optional, so "AND", ".AND." and ".AND" all match.
        size_t end = i + (c == '.' ? 1 : 0);
        const size_t wordStart = end;
        while (end < text.size() && IsLetter(text[end])) ++end;
        const std::string_view word = text.substr(wordStart, end - wordStart);
        if (end < text.size() && text[end] == '.') ++end;
        for (const OperatorForm& f : kWordForms) {
            if (EqualsIgnoringCase(f.form, word)) {
                tokens.push_back(OperatorToken(text.substr(i, end - i), f.code));
                i = end;
                return;
            }
        }
    }
    SyntaxError();
}

// --- building the tree ------------------------------------------------------------------------------------------

TdvUserDefFunction* TdvExpHandler::ResolveFunction(const std::string& upperName) {
    // The library is searched first, so the link's functions cannot take over a library name;
    // UnknownFunction is asked only after both lookups fail.
    if (TdvUserDefFunction* f = LibraryFunctions().Find(upperName)) return f;
    if (link_) {
        if (TdvUserDefFunction* f = link_->FindFunction(upperName)) return f;
        if (TdvUserDefFunction* f = link_->UnknownFunction(upperName)) return f;
    }
    RaiseExpression(resmsg::kNoFunction, {upperName});
}

std::unique_ptr<TdvExpBaseObject> TdvExpHandler::MakeFunction(const TdvExpToken& token) {
    const std::string name = os::UpperCase(token.name);
    TdvUserDefFunction* function = ResolveFunction(name);
    // The call counts as an operand before its arguments add their own.
    ++operandCount_;
    std::vector<std::unique_ptr<TdvExpBaseObject>> arguments;
    for (std::string_view part : SplitArguments(token.text)) {
        // "F(A,,B)" thus gets two arguments, and a call with blank parentheses gets none.
        if (textutil::Trim(part, IsBlank).empty()) continue;  // empty arguments are skipped
        if (auto argument = Parse(part)) arguments.push_back(std::move(argument));
    }
    auto node = std::make_unique<TdvExpFunction>(function, name, std::move(arguments), this);
    CheckDepth(*node);
    return node;
}

std::unique_ptr<TdvExpBaseObject> TdvExpHandler::MakeNode(TdvExpToken& token) {
    switch (token.kind) {
        case TdvExpTokenKind::Sign:
            return nullptr;  // MakeOperand applies signs
        case TdvExpTokenKind::Operator:
            // Each operator node gets options_, carrying the link and the wildcard characters.
            return std::make_unique<TdvExpOperator>(token.code, options_, token.level);
        case TdvExpTokenKind::Group: {
            auto node = std::make_unique<TdvExpContainer>(Parse(token.text));
            CheckDepth(*node);
            return node;
        }
        case TdvExpTokenKind::Function:
            return MakeFunction(token);
        case TdvExpTokenKind::Field:
            ++operandCount_;
            return std::make_unique<TdvExpFieldvar>(token.variable, this);
        case TdvExpTokenKind::Text:
            ++operandCount_;
            return std::make_unique<TdvExpTextLit>(token.text);
        case TdvExpTokenKind::Number: {
            ++operandCount_;
            // A malformed literal such as 1.2.3 reads as 0.
            double value = 0;
            if (!numtext::Parse(token.text, '.', &value)) value = 0;
            const size_t point = token.text.find('.');
            // Width is the whole token's length, sign included, and decimals the digits after the
            // first period: "-12.50" gives width 6 and 2 decimals.
            const int decimals = point == std::string::npos ? 0 : static_cast<int>(token.text.size() - point - 1);
            return std::make_unique<TdvExpNumLit>(value, static_cast<int>(token.text.size()), decimals);
        }
        case TdvExpTokenKind::Date:
            ++operandCount_;
            // The braces' contents are read as storage-form date text.
            return std::make_unique<TdvExpDateLit>(DBFDate().StorageToJulian(token.text));
        case TdvExpTokenKind::Logical:
            ++operandCount_;
            return std::make_unique<TdvExpBlnLit>(EqualsIgnoringCase(token.text, ".T."));
    }
    return nullptr;
}

std::unique_ptr<TdvExpBaseObject> TdvExpHandler::MakeOperand(std::vector<TdvExpToken>& tokens, size_t& k) {
    const size_t first = k;
    while (k + 1 < tokens.size() && tokens[k].kind == TdvExpTokenKind::Sign) ++k;
    if (tokens[k].kind == TdvExpTokenKind::Sign) SyntaxError();  // a sign with nothing after it
    std::unique_ptr<TdvExpBaseObject> node = MakeNode(tokens[k]);
    // The sign nearest the operand wraps it first: "- + A" becomes a minus around a plus around A.
    for (size_t s = k; s > first; --s) {
        node = std::make_unique<TdvExpSign>(tokens[s - 1].text == "-", std::move(node));
        CheckDepth(*node);
    }
    return node;
}

std::unique_ptr<TdvExpBaseObject> TdvExpHandler::Reduce(std::vector<TdvExpToken>& tokens, int (*level)(int)) {
    std::vector<std::unique_ptr<TdvExpBaseObject>> list;
    list.reserve(tokens.size());
    for (size_t k = 0; k < tokens.size(); ++k) {
        // The level is written before MakeNode so the operator node is built with this grouping's
        // level.
        if (tokens[k].kind == TdvExpTokenKind::Operator) tokens[k].level = level(tokens[k].code);
        // MakeOperand advances k past the signs it consumes.
        list.push_back(tokens[k].kind == TdvExpTokenKind::Sign ? MakeOperand(tokens, k) : MakeNode(tokens[k]));
    }

    // One pass per level: an operator of the level takes the element before it (not .NOT.) and the one after
    // it, which is what taking the first unreduced operator of the level again and again comes to.
    std::vector<std::unique_ptr<TdvExpBaseObject>> reduced;
    // Passes run from level 2 to 8 in order, so lower levels bind first; an operator whose level
    // lies outside that range is never reduced and leaves extra elements.
    for (int pass = 2; pass <= 8; ++pass) {
        reduced.clear();
        reduced.reserve(list.size());
        for (size_t k = 0; k < list.size(); ++k) {
            auto* op = list[k]->Kind() == nkOperator ? static_cast<TdvExpOperator*>(list[k].get()) : nullptr;
            // An operator reduced in an earlier pass already has its operands and counts as a
            // plain element.
            if (op == nullptr || op->Reduced() || op->Level() != pass) {
                reduced.push_back(std::move(list[k]));
                continue;
            }
            std::unique_ptr<TdvExpBaseObject> node = std::move(list[k]);
            // NOT has no left operand, so it takes only the element after it.
            if (op->Code() != expop::kNot && !reduced.empty()) {
                // Taking the already reduced element before makes equal levels group from the
                // left: "A - B - C" is (A - B) - C.
                node->SetLeft(std::move(reduced.back()));
                reduced.pop_back();
            }
            if (k + 1 < list.size()) node->SetRight(std::move(list[++k]));
            op->MarkReduced();
            CheckDepth(*node);
            reduced.push_back(std::move(node));
        }
        list.swap(reduced);
    }
    // Anything but a single element, such as an operator left unreduced, cannot be evaluated.
    if (list.size() != 1) RaiseExpression(resmsg::kCannotEvaluate);
    return std::move(list.front());
}

std::unique_ptr<TdvExpBaseObject> TdvExpHandler::BuildTree(std::vector<TdvExpToken>& tokens) {
    if (tokens.empty()) return nullptr;
    // Reduce builds every node again and so counts operands again; the count is saved to undo that
    // for the second grouping.
    const int operandsBefore = operandCount_;
    std::unique_ptr<TdvExpBaseObject> tree = Reduce(tokens, &expop::Level);
    // Only comparisons joined by .AND. or .OR. group differently in the two readings.
    bool connective = false, comparison = false;
    for (const TdvExpToken& t : tokens) {
        if (t.kind != TdvExpTokenKind::Operator) continue;
        connective = connective || t.code == expop::kAnd || t.code == expop::kOr;
        comparison = comparison || expop::Level(t.code) == 5;
    }
    // The second grouping, by expop::ConnectiveLevel, is tried only when the text has both a
    // connective and a comparison and the first tree is ill-typed.
    if (!connective || !comparison || tree->StaticType() != kIllTyped) return tree;
    const int operandsToday = operandCount_;
    operandCount_ = operandsBefore;
    std::unique_ptr<TdvExpBaseObject> other = Reduce(tokens, &expop::ConnectiveLevel);
    if (other->StaticType() != kIllTyped) return other;
    // Neither reading can evaluate: keep today's tree, whose evaluation reports the mismatch as it always did.
    operandCount_ = operandsToday;
    return tree;
}

// --- evaluation -------------------------------------------------------------------------------------------------

void TdvExpHandler::Evaluate(TdvExpValue& result) {
    // With no expression the result is null, of type none.
    if (!root_) {
        result.SetNull();
        resultType_ = exptype::kNone;
        return;
    }
    root_->Evaluate(result, resultType_);
}

void TdvExpHandler::Evaluate(Variant& result) {
    // The value goes through the member keyValue_, then is converted to the Variant.
    Evaluate(keyValue_);
    result = keyValue_.ToVariant();
}

namespace {
// A date value as a 32-bit day: anything that is no such day (the empty-date marker, NaN, huge values) is the
// empty date 0, never a wrapped or undefined number.
int32_t KeyDay(double value) {
    // The negated range test also sends NaN to 0; inside the range the cast truncates, so
    // 2451545.7 gives day 2451545.
    if (!(value > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0 &&
          value < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0))
        return 0;
    return static_cast<int32_t>(value);
}
}  // namespace

void TdvExpHandler::EvaluateToKey(TdvVariant& key) {
    if (!root_) {
        // No expression gives an empty text key.
        key.SetText("");
        resultType_ = exptype::kNone;
        return;
    }
    root_->Evaluate(keyValue_, resultType_);
    if (keyValue_.IsNull()) {
        // A null of a key type (a null field, or a value computed from one) is the empty key of kind empty,
        // which the index formats tell from an empty text; other nulls leave the key as they always did.
        const int t = resultType_;
        if (t == exptype::kText || t == exptype::kNumber || t == exptype::kDate || t == exptype::kDateTime ||
            t == exptype::kBoolean)
            key.SetEmpty();
        return;
    }
    switch (resultType_) {
        case exptype::kText: key.SetText(keyValue_.Text()); break;
        case exptype::kNumber: {
            const double value = keyValue_.AsNumber();
            // NaN and infinities are refused rather than stored in a key.
            if (!std::isfinite(value)) RaiseExpression(resmsg::kInvalidValue, {"finite"});
            key.SetNumber(value);
            break;
        }
        case exptype::kDate: key.SetDate(KeyDay(keyValue_.AsNumber())); break;
        case exptype::kDateTime: {
            // The time of day stays in the key as the fraction of the day.
            const double value = keyValue_.AsNumber();
            if (!std::isfinite(value)) RaiseExpression(resmsg::kInvalidValue, {"finite"});
            key.SetNumber(value);
            break;
        }
        case exptype::kBoolean: key.SetBoolean(keyValue_.AsBoolean()); break;
        // Any other result type leaves key unchanged and reports type none.
        default: resultType_ = exptype::kNone; break;
    }
}

std::string TdvExpHandler::AsText() const { return root_ ? root_->AsText() : std::string(); }

std::string TdvExpHandler::CollectNames(TdvLinkKind kind) const {
    std::string names;
    // The tree appends the names of the given kind; with no tree the text is empty.
    if (root_) root_->CollectNames(kind, names);
    return names;
}

}  // namespace velmora
