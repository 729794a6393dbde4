/*
 * Gives host-defined functions and field variables their default behaviour, helpers for reading
 * call arguments, and the registries that own them. The argument helpers evaluate a call's
 * argument trees into a value the caller supplies or into the call's scratch values. They mark a
 * null argument on the call, and they raise kArgumentNeeded for a missing required argument or a
 * refused type. The registries keep their items in the order they were added and look them up by
 * exact name. The link finds a field variable by its full name, then without an alias, then by its
 * first 10 characters. The default hooks return false, which means they supplied nothing.
 */
#include "engine/expr/exp_user_link.h"

#include <string>

#include "engine/expr/exp_nodes.h"
#include "engine/storage/os_services.h"

namespace velmora {

// --- functions --------------------------------------------------------------------------------------------------

int CaseCodePage(const TdvExpUserLink* link) { return link ? link->CodePage() : 1252; }

// Returning false makes the calling node's Evaluate give type 1.
bool TdvUserDefFunction::Execute(TdvExpFunction&, TdvExpValue&, int&) { return false; }

// Returns the argument's type code, or exptype::kAbsent without touching into when the call has no
// argument i.
int TdvUserDefFunction::Argument(TdvExpFunction& call, int i, int required, TdvExpValue& into) const {
    TdvExpBaseObject* argument = call.Argument(i);
    if (argument == nullptr) return exptype::kAbsent;
    int type = exptype::kNone;
    argument->Evaluate(into, type);
    // A null with a real type marks the whole call, so the call's value becomes null; an absent or
    // untyped value does not.
    if (into.IsNull() && type != exptype::kAbsent && type != exptype::kNone) call.NoteNullArgument();
    // Raises only when a specific non-numeric type was asked for and the argument came out
    // numeric: asking kText for 12 raises, with position i + 1 (so 2 for i = 1).
    if (required != exptype::kAny && type != required && !exptype::IsNumeric(required) && exptype::IsNumeric(type))
        RaiseExpression(resmsg::kArgumentNeeded, {exptype::TypeName(required), std::to_string(i + 1), Name()});
    return type;
}

int TdvUserDefFunction::RequiredArgument(TdvExpFunction& call, int i, int required, TdvExpValue& into) const {
    // A missing argument would otherwise leave whatever the value held before: refuse it instead.
    if (call.Argument(i) == nullptr)
        RaiseExpression(resmsg::kArgumentNeeded, {exptype::TypeName(required), std::to_string(i + 1), Name()});
    return Argument(call, i, required, into);
}

// An absent argument returns fallback and leaves Scratch(i) unchanged.
double TdvUserDefFunction::NumberArgument(TdvExpFunction& call, int i, double fallback) const {
    if (call.Argument(i) == nullptr) return fallback;
    Argument(call, i, exptype::kNumber, call.Scratch(i));
    return call.Scratch(i).AsNumber();
}

double TdvUserDefFunction::NumberArgument(TdvExpFunction& call, int i) const {
    RequiredArgument(call, i, exptype::kNumber, call.Scratch(i));
    return call.Scratch(i).AsNumber();
}

// The returned reference lives inside into and stays valid only while into is not reassigned.
std::string& TdvUserDefFunction::TextArgument(TdvExpFunction& call, int i, TdvExpValue& into) const {
    RequiredArgument(call, i, exptype::kText, into);
    return into.ConvertToText();
}

// --- field variables --------------------------------------------------------------------------------------------

TdvUserDefFieldVar::TdvUserDefFieldVar(std::string_view name, int32_t length, bool qualified)
    : name_(os::UpperCase(name)), length_(length), qualified_(qualified) {}

// False means the variable gave nothing, and its node then reports type 1.
bool TdvUserDefFieldVar::GetValue(TdvExpValue&, int&) { return false; }

bool TdvUserDefFunction::StoredText(TdvExpFunction&, std::string_view&) { return false; }

bool TdvUserDefFieldVar::StoredDateText(std::string_view&) { return false; }

// False sends the node back to Evaluate for its text.
bool TdvUserDefFieldVar::StoredText(std::string_view&) { return false; }

// --- lists ------------------------------------------------------------------------------------------------------

bool TdvFunctionReg::Add(std::unique_ptr<TdvUserDefFunction> function) {
    // A null pointer is refused and nothing is stored.
    if (!function) return false;
    items_.push_back(std::move(function));
    return true;
}

TdvUserDefFunction* TdvFunctionReg::Item(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

std::string TdvFunctionReg::Name(int index) const {
    const TdvUserDefFunction* f = Item(index);
    return f ? f->Name() : std::string();
}

// The comparison is exact and case-sensitive, and the first match in order of addition wins;
// variable names are stored upper-cased, so lookups must pass upper case.
TdvUserDefFunction* TdvFunctionReg::Find(std::string_view name) const {
    for (const auto& f : items_)
        if (f->Name() == name) return f.get();
    return nullptr;
}

bool TdvFieldVarReg::Add(std::unique_ptr<TdvUserDefFieldVar> variable) {
    if (!variable) return false;
    items_.push_back(std::move(variable));
    return true;
}

TdvUserDefFieldVar* TdvFieldVarReg::Item(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

std::string TdvFieldVarReg::Name(int index) const {
    const TdvUserDefFieldVar* v = Item(index);
    return v ? v->Name() : std::string();
}

TdvUserDefFieldVar* TdvFieldVarReg::Find(std::string_view name) const {
    for (const auto& v : items_)
        if (v->Name() == name) return v.get();
    return nullptr;
}

// --- the link ---------------------------------------------------------------------------------------------------

TdvUserDefFunction* TdvExpUserLink::FindFunction(std::string_view name) { return functions_.Find(name); }

TdvUserDefFieldVar* TdvExpUserLink::FindFieldVar(std::string_view name) {
    if (TdvUserDefFieldVar* v = fieldVars_.Find(name)) return v;
    // ALIAS.NAME finds NAME; only the first qualifier is dropped, so "X.AND.B" does not quietly become B.
    const size_t period = name.find('.');
    // "CUST.NAME" looks up "NAME", while "A.B.C" looks up "B.C". A dotted name never reaches the
    // 10-character fallback below.
    if (period != std::string_view::npos) return fieldVars_.Find(name.substr(period + 1));
    // A table's field names hold at most 10 characters: a longer name (the long names a database container
    // gives its fields, which index expressions use) finds the field by its first 10.
    constexpr size_t kFieldNameLength = 10;
    // "DESCRIPTION_LONG" (16 characters) looks up "DESCRIPTIO"; a name of 10 characters or fewer
    // that did not match returns nullptr.
    return name.size() > kFieldNameLength ? fieldVars_.Find(name.substr(0, kFieldNameLength)) : nullptr;
}

// RaiseExpression does not return, so this never yields a function.
TdvUserDefFunction* TdvExpUserLink::UnknownFunction(std::string_view name) {
    RaiseExpression(resmsg::kNoFunction, {name});
}

}  // namespace velmora
