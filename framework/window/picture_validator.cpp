/*
 * Checks text against a picture: '#' takes a digit, '?' a letter, '&' a letter turned upper case,
 * '!' any character turned upper case, '@' any character, ';' quotes the next character, '*n'
 * repeats the next item n times (without n, any number of times), '{}' groups, '[]' marks optional
 * parts and ',' separates alternatives; other characters are literals compared without case. Check
 * first tests bracket balance, then runs a Matcher, which rewrites the input in place as it
 * matches and returns a TPicResult. With autoFill, an incomplete text gets the following literals
 * appended and is matched again; IsValid checks a copy and accepts complete or empty text.
 */
#include "framework/window/picture_validator.h"

#include <cctype>

namespace velmora {

namespace {

// The characters that have meaning in a picture; autofill stops at the first of them.
bool IsSpecial(char c) {
    switch (c) {
        case '#': case '?': case '&': case '!': case '@': case '*': case '{': case '}': case '[': case ']':
        case ',': return true;
        default: return false;
    }
}

bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool Letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
// Ambiguous counts as complete: the text may end here or go on.
bool IsComplete(TPicResult r) { return r == prComplete || r == prAmbiguous; }
bool IsIncomplete(TPicResult r) { return r == prIncomplete || r == prIncompNoFill; }

// One run of the matcher: a read position in the picture and one in the input. The picture is walked by
// recursive descent over groups, alternatives and repetitions; a failed alternative puts both positions back.
class Matcher {
public:
    // The matcher writes into input, so the caller's string changes as it is matched.
    Matcher(const std::string& pic, std::string& input) : pic_(pic), in_(input) {}

    TPicResult Run() {
        index_ = 0;
        j_ = 0;
        return Process(static_cast<int>(pic_.size()));
    }
    int InputPos() const { return j_; }
    int PicPos() const { return index_; }

private:
    // Positions outside the picture read as '\0', which matches no special case, so lookahead past
    // the end needs no extra check.
    char P(int i) const { return i >= 0 && i < static_cast<int>(pic_.size()) ? pic_[static_cast<size_t>(i)] : '\0'; }

    void Consume(char ch) {
        in_[static_cast<size_t>(j_)] = ch;
        ++index_;
        ++j_;
    }

    // Moves i past the group (or single item) that starts there, without passing term.
    void ToGroupEnd(int& i, int term) const {
        int brk = 0, brc = 0;
        // The loop runs until brackets balance, so from '[' or '{' it stops just past the matching
        // close and from a plain character after one step; e.g. in "[##]x" from 0 it ends at 4.
        do {
            if (i >= term) return;
            switch (P(i)) {
                case '[': ++brk; break;
                case ']': --brk; break;
                case '{': ++brc; break;
                case '}': --brc; break;
                // ';' steps over the quoted character as well.
                case ';': ++i; break;
                case '*':
                    ++i;
                    while (Digit(P(i))) ++i;
                    // A repetition covers its count and the item after it.
                    ToGroupEnd(i, term);
                    continue;
                default: break;
            }
            ++i;
        } while (brk != 0 || brc != 0);
    }

    // Skips to the next alternative; false when there is none before term.
    bool SkipToComma(int term) {
        do {
            ToGroupEnd(index_, term);
        } while (index_ < term && P(index_) != ',');
        if (index_ < term && P(index_) == ',') ++index_;
        return index_ < term;
    }

    int CalcTerm(int term) const {
        int k = index_;
        ToGroupEnd(k, term);
        return k;
    }

    TPicResult Iteration(int term) {
        int count = 0;
        ++index_;  // past '*'
        while (Digit(P(index_))) count = count * 10 + (P(index_++) - '0');
        const int k = index_;
        const int end = CalcTerm(term);
        TPicResult r = prError;
        // A fixed count must match every time; an empty match part way means more input is needed.
        if (count != 0) {
            for (int m = 0; m < count; ++m) {
                index_ = k;
                r = Process(end);
                if (!IsComplete(r)) {
                    if (r == prEmpty) r = prIncomplete;
                    return r;
                }
            }
        } else {
            // Without a count the item repeats while it matches completely; stopping on an error
            // or on empty input is ambiguous, since no further repeat is required.
            do {
                index_ = k;
                r = Process(end);
            } while (r == prComplete);
            if (r == prEmpty || r == prError) r = prAmbiguous;
        }
        // Whatever the result, matching resumes after the repeated item.
        index_ = end;
        return r;
    }

    TPicResult Group(int term) {
        int end = index_;
        ToGroupEnd(end, term);
        ++index_;
        // index_ has moved past the opening bracket and end - 1 is the closing one, so only the
        // inside is matched.
        TPicResult r = Process(end - 1);
        // On an incomplete result index_ stays where matching stopped, so autofill continues from
        // there.
        if (!IsIncomplete(r)) index_ = end;
        return r;
    }

    // An incomplete text counts as complete when only optional parts remain.
    TPicResult CheckComplete(TPicResult r, int term) const {
        int j = index_;
        if (IsIncomplete(r)) {
            for (;;) {
                if (P(j) == '[') {
                    ToGroupEnd(j, term);
                } else if (P(j) == '*' && !Digit(P(j + 1))) {
                    ++j;
                    ToGroupEnd(j, term);
                } else {
                    break;
                }
            }
            // E.g. picture "##[#]" with input "12" stops at '[', skips the optional group and
            // reaches term, so the text counts as ambiguous.
            if (j >= term) r = prAmbiguous;
        }
        return r;
    }

    TPicResult Scan(int term) {
        TPicResult r = prEmpty;
        while (index_ < term && P(index_) != ',') {
            // The input ran out first: the result so far stands, or becomes ambiguous when only
            // optional parts remain.
            if (j_ >= static_cast<int>(in_.size())) return CheckComplete(r, term);
            char ch = in_[static_cast<size_t>(j_)];
            switch (P(index_)) {
                case '#': if (!Digit(ch)) return prError; Consume(ch); break;
                case '?': if (!Letter(ch)) return prError; Consume(ch); break;
                case '&': if (!Letter(ch)) return prError; Consume(Upper(ch)); break;
                case '!': Consume(Upper(ch)); break;
                case '@': Consume(ch); break;
                case '*':
                    r = Iteration(term);
                    if (!IsComplete(r)) return r;
                    if (r == prError) r = prAmbiguous;
                    break;
                case '{':
                    r = Group(term);
                    // A required group must match completely.
                    if (!IsComplete(r)) return r;
                    break;
                case '[':
                    r = Group(term);
                    // An optional group that fails is passed over as ambiguous, but an incomplete
                    // one stops the scan.
                    if (IsIncomplete(r)) return r;
                    if (r == prError) r = prAmbiguous;
                    break;
                default: {
                    if (P(index_) == ';') ++index_;
                    const char lit = P(index_);
                    if (Upper(lit) != Upper(ch)) {
                        // A space in the input stands for the literal and is replaced by it, e.g.
                        // picture "##-##" turns "12 34" into "12-34".
                        if (ch != ' ') return prError;
                    }
                    Consume(lit);
                }
            }
            // After each item the result is incomplete until the picture is used up; a step that
            // was ambiguous makes it IncompNoFill instead.
            r = r == prAmbiguous ? prIncompNoFill : prIncomplete;
        }
        // Using up the picture gives complete, or ambiguous when the last step was optional or an
        // open repeat.
        return r == prIncompNoFill ? prAmbiguous : prComplete;
    }

public:
    TPicResult Process(int term) {
        bool incomp = false;
        int oldI = index_, oldJ = j_, incompI = 0, incompJ = 0;
        TPicResult r;
        do {
            r = Scan(term);
            // A complete match that read less input than an earlier incomplete alternative yields
            // to that one, so the alternative that read further wins.
            if (r == prComplete && incomp && j_ < incompJ) {
                r = prIncomplete;
                j_ = incompJ;
            }
            if (r == prError || r == prIncomplete) {
                // Only the first incomplete alternative's positions are remembered.
                if (!incomp && r == prIncomplete) {
                    incomp = true;
                    incompI = index_;
                    incompJ = j_;
                }
                // Each failed alternative puts both positions back before the next is tried.
                index_ = oldI;
                j_ = oldJ;
                if (!SkipToComma(term)) {
                    // With no alternative left, an earlier incomplete one is reported instead of
                    // the last error.
                    if (incomp) {
                        r = prIncomplete;
                        index_ = incompI;
                        j_ = incompJ;
                    }
                    return r;
                }
                oldI = index_;
            }
        } while (r == prError || r == prIncomplete);
        // Complete after an incomplete alternative means the text may also continue, so it is
        // ambiguous.
        if (r == prComplete && incomp) r = prAmbiguous;
        return r;
    }

private:
    const std::string& pic_;
    std::string& in_;
    int index_ = 0;
    int j_ = 0;
};

}  // namespace

bool TPictureValidator::SyntaxOK() const {
    int brk = 0, brc = 0;
    for (size_t i = 0; i < pic_.size(); ++i) {
        switch (pic_[i]) {
            case '[': ++brk; break;
            case ']': if (--brk < 0) return false; break;
            case '{': ++brc; break;
            case '}': if (--brc < 0) return false; break;
            // ';' must be followed by the character it quotes.
            case ';': if (++i >= pic_.size()) return false; break;
            case '*': {
                size_t k = i + 1;
                while (k < pic_.size() && Digit(pic_[k])) ++k;
                // '*' must be followed by an item after its digits.
                if (k >= pic_.size()) return false;
                break;
            }
            default: break;
        }
    }
    return brk == 0 && brc == 0;
}

TPicResult TPictureValidator::Check(std::string& input, bool autoFill) const {
    if (!SyntaxOK()) return prSyntax;
    if (input.empty()) return prEmpty;
    Matcher m(pic_, input);
    TPicResult r = m.Run();
    // Input left over after the picture ends is an error, e.g. "123" against "##".
    if (r != prError && m.InputPos() < static_cast<int>(input.size())) r = prError;
    if (r == prIncomplete && autoFill) {
        // Append the literals that follow, then check again.
        bool again = false;
        int i = m.PicPos();
        // Appends the picture's literals, unquoting ';', up to a special character or the end;
        // e.g. picture "##-##" turns "12" into "12-".
        while (i < static_cast<int>(pic_.size()) && !IsSpecial(pic_[static_cast<size_t>(i)])) {
            if (pic_[static_cast<size_t>(i)] == ';') ++i;
            if (i >= static_cast<int>(pic_.size())) break;
            input += pic_[static_cast<size_t>(i++)];
            again = true;
        }
        if (again) {
            Matcher again2(pic_, input);
            r = again2.Run();
            if (r != prError && again2.InputPos() < static_cast<int>(input.size())) r = prError;
        }
    }
    // The inner states are folded: ambiguous becomes complete and IncompNoFill incomplete.
    if (r == prAmbiguous) return prComplete;
    if (r == prIncompNoFill) return prIncomplete;
    return r;
}

bool TPictureValidator::IsValid(const std::string& input) const {
    std::string copy = input;
    TPicResult r = Check(copy, false);
    // Empty text counts as valid, but a picture with bad syntax makes every text invalid, empty
    // included.
    return r == prComplete || r == prEmpty;
}

}  // namespace velmora
