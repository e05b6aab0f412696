// Plans of cached texts: the steps of an expression in the order the
// scanner's evaluation takes them, made once from the scans of a text the
// cache keeps, and their evaluation.
//
// A plan covers statements of terms and operators whose kinds are known
// from the text: number literals, quoted texts that are the bytes between
// their quotes, variables with a place in the store, calls of the plain
// built-ins (BuiltinPlain) with such arguments, field references that
// resolve and brackets around one such expression, joined by operators
// that have a meaning for their operands' kinds; a statement may begin with
// a chain of assignments to variables of its value's kind. Everything else
// (signs, elements, assignments to fields, bad field references, other
// calls, brackets of several statements, operators the kinds do not have)
// leaves the text to the scanner's evaluation.
//
// A field reference is resolved while the plan is made, quietly (a bad one
// gives up the plan and is met by the scanner, which notes its error as
// always), and the plan holds only while the dictionary, the keep-case bit
// of _AUXSTAT and _CURFIL are those it was resolved under; the field's
// text is read at every evaluation.
//
// The steps are those of the evaluation (ExprApply's precedence climbing
// turned into the order in which it takes terms and applies operators),
// and each one does what the evaluation does at that point: the same area
// entries, the same operations (ExprOperate, VarReadSlot, VarAssignSlot,
// BuiltinRun) and, when one fails, the same error details in the same order
// and the same end (ExprStatementFailed). The statuses a plan can meet are
// 0 and those that end an evaluation: a term's failure, an operation's, an
// assignment's, or a plain built-in's.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/text.h"
#include "expr/builtins.h"
#include "expr/expr.h"
#include "expr/expr_internal.h"
#include "expr/variables.h"

namespace {

enum PlanState : uint8_t { kPlanUnknown = 0, kPlanNone, kPlanReady };

enum StepCode : uint8_t {
    kStepNumber,     // pushes the literal's held value
    kStepQuoted,     // pushes the bytes of the prepared text at start, length
    kStepVariable,   // pushes the variable's value
    kStepField,      // pushes the value of the field (file, field, its type in op)
    kStepCall,       // calls function on the op values on top
    kStepOperate,    // op on the two values on top
    kStepAssign,     // stores the value on top in the variable
    kStepStatement,  // ends the statement that began at start
};

// The operands an operator takes before the plan gives up, and the values
// an expression keeps pending.
constexpr uint16_t kPendingMax = 16;
constexpr uint16_t kTargetsMax = 8;

bool IsText(uint16_t flags) {
    return (flags & kTermText) != 0;
}

bool IsComparison(uint16_t op) {
    return op >= kOpGreater && op <= kOpNotEqual && op != kOpAssign;
}

// Whether the operator has a meaning for operands of these kinds, and the
// kind of its result.
bool OperatorFits(uint16_t op, bool lText, bool rText, bool* text) {
    if (lText != rText) return false;
    if (lText) {
        *text = op == kOpAdd;
        return op == kOpAdd || IsComparison(op);
    }
    *text = false;
    return op >= kOpMul && op <= kOpCount && op != kOpAssign;
}

// A plain variable term: no element, call, field or bracket.
bool PlainVariable(const ExprToken* t) {
    return (t->flags & kTermVariable) != 0 &&
           (t->flags & (kTermArray | kTermCall | kTermField | kTermSubExpr)) == 0;
}

StrRef TermName(const ExprToken* t) {
    return StrMake(const_cast<char*>(t->text) + t->termStart, t->termLength);
}

// The term's length as written, with its argument list (TermWritten's).
uint16_t WrittenLength(const ExprToken* t) {
    uint16_t n = t->termLength;
    if (t->termStart + n < t->length && t->text[t->termStart + n] == '(') {
        n = static_cast<uint16_t>(n + t->argLength + 2);
        if (t->termStart + n > t->length) n = static_cast<uint16_t>(t->length - t->termStart);
    }
    return n;
}

struct Builder {
    ExprPlan* plan;
    uint16_t calls;      // calls open while their arguments are made
    uint16_t callDepth;  // the most calls open at once
    uint16_t chain;      // the most levels a statement's assignments enter
    bool ok;
};

ExprPlanStep* Add(Builder* b, uint8_t code) {
    if (b->plan->count == kPlanSteps) {
        b->ok = false;
        return nullptr;
    }
    ExprPlanStep* s = &b->plan->steps[b->plan->count++];
    *s = ExprPlanStep{};
    s->code = code;
    return s;
}

bool Expression(Builder* b, ExprToken* t, bool* text);

// The steps of the scanned term; *text the kind of its value.
bool Term(Builder* b, ExprToken* t, bool* text) {
    const uint16_t flags = t->flags;
    *text = IsText(flags);
    if (flags == kClassLiteral) {
        ExprPlanStep* s = Add(b, kStepNumber);
        return s != nullptr && ExprLiteralNumber(TermName(t), &s->number) == 0;
    }
    if (flags == kClassQuoted) {
        uint16_t mark = AreaMark();
        StrRef term = TermName(t);
        StrRef v = StrToken(term);
        bool inner = v.ptr != nullptr && v.len + 2 == term.len &&
                     std::memcmp(v.ptr, term.ptr + 1, v.len) == 0;
        AreaRelease(mark);
        ExprPlanStep* s = inner ? Add(b, kStepQuoted) : nullptr;
        if (s == nullptr) return false;
        s->start = static_cast<uint16_t>(t->termStart + 1);
        s->length = static_cast<uint16_t>(term.len - 2);
        return true;
    }
    if (PlainVariable(t)) {
        VarSlot slot;
        if (!VarResolve(TermName(t), &slot)) return false;
        ExprPlanStep* s = Add(b, kStepVariable);
        if (s == nullptr) return false;
        s->slot = slot;
        s->text = *text ? 1 : 0;
        s->start = t->termStart;
        s->length = WrittenLength(t);
        b->plan->impure = 1;
        return true;
    }
    if (flags == kClassNumField || flags == kClassTextField) {
        ExprPlanStep* s = Add(b, kStepField);
        if (s == nullptr) return false;
        s->function = t->fieldFile;
        s->from = t->fieldNumber;
        s->op = static_cast<uint8_t>(t->fieldType);
        s->text = *text ? 1 : 0;
        s->start = t->termStart;
        s->length = WrittenLength(t);
        b->plan->impure = 1;
        if (b->plan->fields == 0) {
            // What the scan just resolved the reference under.
            b->plan->fields = 1;
            b->plan->currentFile = VarSys(kSysCurFil);
            b->plan->dict = ExprFieldChanges();
        }
        return true;
    }
    if (flags == (kTermArray | kTermSubExpr)) {
        // The expression inside, one level deeper; its value is the
        // bracket's, and the bracket is noted for a failure inside it.
        const uint16_t first = b->plan->count;
        ++b->calls;
        if (b->calls > b->callDepth) b->callDepth = b->calls;
        ExprToken inner = ExprArgsToken(t);
        if (inner.next >= inner.length || !Expression(b, &inner, text) ||
            inner.next < inner.length || b->plan->count == first ||
            b->plan->brackets == kPlanBrackets) {
            return false;
        }
        --b->calls;
        b->plan->bracket[b->plan->brackets++] =
            ExprPlanBracket{static_cast<uint8_t>(first), static_cast<uint8_t>(b->plan->count - 1),
                            t->termStart, WrittenLength(t), t->argLength};
        return true;
    }
    if ((flags & kTermCall) == 0 || (flags & kTermArray) != 0 || !BuiltinPlain(t->function)) {
        return false;
    }
    // The call's arguments, each an expression, then the call; a call and
    // its arguments are one level deeper.
    const uint16_t from = b->plan->count;
    uint16_t count = 0;
    ++b->calls;
    if (b->calls > b->callDepth) b->callDepth = b->calls;
    ExprToken args = ExprArgsToken(t);
    while (b->ok && args.next < args.length) {
        bool argText;
        if (count == kBuiltinMaxArgs || !Expression(b, &args, &argText)) return false;
        ++count;
    }
    --b->calls;
    ExprPlanStep* s = Add(b, kStepCall);
    if (s == nullptr) return false;
    s->op = count;
    s->function = t->function;
    s->from = from;
    s->start = t->termStart;
    s->length = WrittenLength(t);
    s->text = *text ? 1 : 0;
    b->plan->impure = 1;
    return true;
}

// The steps of an expression from t->next to the end of its statement or
// argument (t is left after it): its terms in order, each operator applied
// once the operands to its right with a higher precedence have been; *text
// the kind of its value.
bool Expression(Builder* b, ExprToken* t, bool* text) {
    struct Pending {
        uint16_t op;
        uint16_t precedence;
    } ops[kPendingMax];
    bool kinds[kPendingMax + 1];
    uint16_t nops = 0, nvalues = 0;
    for (;;) {
        ExprScanTerm(t);
        bool empty =
            t->termLength == 0 && (t->termStart >= t->length || t->text[t->termStart] != '(');
        if (t->status != 0 || empty || t->op == kOpAssign) return false;
        bool k;
        if (!Term(b, t, &k) || nvalues > kPendingMax) return false;
        kinds[nvalues++] = k;
        const bool last = t->op == kOpNone;
        while (nops > 0 && (last || ops[nops - 1].precedence >= t->precedence)) {
            bool result;
            if (!OperatorFits(ops[nops - 1].op, kinds[nvalues - 2], kinds[nvalues - 1], &result))
                return false;
            ExprPlanStep* s = Add(b, kStepOperate);
            if (s == nullptr) return false;
            s->op = ops[--nops].op;
            s->text = result ? 1 : 0;
            kinds[nvalues - 2] = result;
            --nvalues;
        }
        if (last) break;
        if (nops == kPendingMax) return false;
        ops[nops++] = Pending{t->op, t->precedence};
    }
    *text = kinds[0];
    return b->ok;
}

// The steps of one statement: the targets of its leading assignments,
// stored from the last to the first, after its value.
bool Statement(Builder* b, ExprToken* t) {
    const uint16_t start = t->next;
    VarSlot targets[kTargetsMax];
    bool targetText[kTargetsMax];
    uint16_t n = 0;
    for (;;) {
        ExprToken look = *t;
        ExprScanTerm(&look);
        if (look.status != 0 || look.op != kOpAssign || !PlainVariable(&look)) break;
        if (n == kTargetsMax || !VarResolve(TermName(&look), &targets[n])) return false;
        targetText[n++] = IsText(look.flags);
        *t = look;
    }
    bool text;
    if (!Expression(b, t, &text)) return false;
    for (uint16_t i = n; i-- > 0;) {
        if (targetText[i] != text) return false;
        ExprPlanStep* s = Add(b, kStepAssign);
        if (s == nullptr) return false;
        s->slot = targets[i];
        s->text = text ? 1 : 0;
        b->plan->impure = 1;
    }
    // Each assignment after the first nests one level deeper.
    if (n > 1 && n - 1 > b->chain) b->chain = static_cast<uint16_t>(n - 1);
    ExprPlanStep* s = Add(b, kStepStatement);
    if (s == nullptr) return false;
    s->start = start;
    return true;
}

// Makes the plan of the prepared text; kPlanNone when it has something a
// plan does not cover.
void Make(ExprPlan* plan, StrRef prepared) {
    plan->count = 0;
    plan->brackets = 0;
    plan->impure = 0;
    plan->fields = 0;
    plan->precis = static_cast<int16_t>(VarPrecis());
    plan->stamp = DynChanges(kListGlobals);
    plan->names = DynChanges(kListVarNames);
    Builder b{plan, 0, 0, 0, true};
    ExprToken t{};
    t.text = prepared.ptr;
    t.length = prepared.len;
    // Field references are resolved quietly: a bad one notes nothing here.
    const int quiet = ExprFieldQuiet(1);
    bool ok = prepared.len > 0;
    while (ok && t.next < t.length) {
        uint16_t mark = AreaMark();
        ok = Statement(&b, &t) && b.ok;
        AreaRelease(mark);
    }
    ExprFieldQuiet(quiet);
    plan->depth = static_cast<uint16_t>(b.callDepth + b.chain);
    plan->state = ok ? kPlanReady : kPlanNone;
}

// Whether what the plan was made under still holds.
bool Current(const ExprPlan* plan) {
    if (plan->precis != VarPrecis() || plan->stamp != DynChanges(kListGlobals) ||
        plan->names != DynChanges(kListVarNames)) {
        return false;
    }
    // What its field references were resolved under.
    if (plan->fields == 0) return true;
    const ExprFieldStamp now = ExprFieldChanges();
    return plan->currentFile == VarSys(kSysCurFil) && plan->dict.access == now.access &&
           plan->dict.changes == now.changes;
}

// The end of an evaluation stopped at step i with st: the details the
// evaluation adds (the failing term's text, when the step is a term, then
// for each call and bracket that holds the step, the innermost first, the
// call's text, or the end of the bracket's expression as a statement of
// its own and the bracket's text) and the statement's end.
ErrorCode Failed(const ExprPlan* plan, uint16_t i, bool term, ErrorCode st, StrRef prepared,
                 uint16_t statement, uint16_t mark) {
    const bool noted = ErrorIsNoted(st);
    auto text = [&](uint16_t start, uint16_t length) {
        return StrMake(const_cast<char*>(prepared.ptr) + start, length);
    };
    const ExprPlanStep& s = plan->steps[i];
    if (noted && term) ErrorSetText(st, text(s.start, s.length), 1);
    for (uint16_t j = i; j < plan->count; ++j) {
        const ExprPlanStep& c = plan->steps[j];
        if (c.code == kStepStatement) break;
        if (j > i && c.code == kStepCall && c.from <= i && noted) {
            ErrorSetText(st, text(c.start, c.length), 1);
        }
        // The brackets whose expressions end with this step, the inner first.
        for (uint16_t k = 0; k < plan->brackets; ++k) {
            const ExprPlanBracket& r = plan->bracket[k];
            if (r.last != j || r.first > i) continue;
            ErrorNote(1, kModExpExec, st, 0);
            if (noted) {
                ErrorSetText(st, text(static_cast<uint16_t>(r.start + 1), r.inner), 1);
                ErrorSetText(st, text(r.start, r.length), 1);
            }
        }
    }
    return ExprStatementFailed(st, prepared, statement, mark);
}

// A plain built-in on the count values on top, which the area keeps while
// it runs and hands it as its arguments; then one value takes their place
// (the function's last, or the number 0 when it leaves none). When list 35
// would not have had room for them, they go there instead, and what a full
// list does is what the call does.
ErrorCode Call(const ExprPlanStep& s, const uint8_t* kinds, StrRef prepared) {
    uint16_t count = s.op;
    uint16_t top = AreaMark();
    uint16_t below = static_cast<uint16_t>(top - count);
    uint16_t k[kBuiltinMaxArgs];
    StrRef values[kBuiltinMaxArgs];
    uint32_t total = 0;
    for (uint16_t a = 0; a < count; ++a) {
        k[a] = kinds[a];
        values[a] = AreaEntry(static_cast<uint16_t>(below + 1 + a));
        total += values[a].len;
    }
    bool onArea = DynUsedEntries() + count < kDynMaxEntries && DynUsedText() + total < kDynTextSize;
    uint16_t stackSize = onArea ? 0 : DynCount(kListArgs);
    ErrorCode st = 0;
    if (!onArea) {
        for (uint16_t a = 0; a < count && st == 0; ++a) st = DynPush(kListArgs, values[a]);
        AreaRelease(below);
    }
    uint16_t base = AreaMark();
    if (st == 0) st = ExprNestEnter();
    if (st == 0) {
        // The call as its function sees it: its name (for a message) and
        // its argument list, all of it taken.
        ExprToken call{};
        call.text = prepared.ptr;
        call.length = prepared.len;
        call.termStart = s.start;
        call.termLength = s.length;
        call.function = s.function;
        ExprToken args = call;
        args.length = args.next = static_cast<uint16_t>(s.start + s.length);
        st = onArea ? BuiltinRunWithArgs(s.function, &call, &args, k, values, count)
                    : BuiltinRun(s.function, &call, &args, k, count);
        ExprNestLeave();
    }
    if (AreaMark() <= base) {
        AreaRelease(below);
        ExprPushNumber(0);
    } else if (AreaMark() > below + 1 && AreaKeep(below, AreaTop()).ptr == nullptr && st == 0) {
        st = kErrOutOfMemory;
    }
    if (!onArea) DynTruncate(kListArgs, stackSize);
    PL_ASSERT(st == 0 || st == kErrUserCanceled || ErrorIsNoted(st));
    return st;
}

}  // namespace

int ExprPlanRun(const ExprPreparedText* p, uint16_t* isText, ErrorCode* result) {
    ExprPlan* plan = ExprCachePlan(p);
    if (plan == nullptr) return 0;
    if (plan->state == kPlanUnknown || !Current(plan)) Make(plan, p->text);
    if (plan->state != kPlanReady || ExprNestDepth() + plan->depth >= kExprMaxNesting) return 0;
    const StrRef prepared = p->text;
    const uint16_t mark = AreaMark();
    ExprCacheCountPlanned();
    if (plan->impure) ExprCacheImpure();
    uint8_t kinds[kPlanSteps + 1];  // of the values above mark
    uint16_t n = 0;
    for (uint16_t i = 0; i < plan->count; ++i) {
        const ExprPlanStep& s = plan->steps[i];
        ErrorCode st = 0;
        bool term = true;
        switch (s.code) {
            case kStepNumber:
                st = ExprPushNumber(s.number);
                kinds[n++] = 0;
                break;
            case kStepQuoted:
                st = AreaCopy(StrMake(const_cast<char*>(prepared.ptr) + s.start, s.length));
                kinds[n++] = 1;
                break;
            case kStepVariable:
                st = VarReadSlot(&s.slot);
                kinds[n++] = s.text;
                break;
            case kStepField:
                st = ExprFieldValue(s.function, s.from, static_cast<char>(s.op), s.text != 0);
                kinds[n++] = s.text;
                PL_ASSERT(st == 0 || ErrorIsNoted(st));
                break;
            case kStepCall:
                n = static_cast<uint16_t>(n - s.op);
                st = Call(s, kinds + n, prepared);
                kinds[n++] = s.text;
                break;
            case kStepOperate: {
                term = false;
                uint16_t top = AreaMark();
                uint16_t lmark = static_cast<uint16_t>(top - 2);
                StrRef l = AreaEntry(static_cast<uint16_t>(top - 1));
                if (kinds[n - 2] == 0 && kinds[n - 1] == 0 && l.len == 4) {
                    // Two numbers: the result takes the left one's place, as
                    // a release of both and a push of the result would.
                    int32_t result;
                    st = ExprNumberOperation(s.op, ExprNumberOf(l), ExprNumberOf(AreaTop()),
                                             &result);
                    if (st == 0) {
                        AreaRelease(static_cast<uint16_t>(top - 1));
                        std::memcpy(l.ptr, &result, 4);
                    }
                    --n;
                    break;
                }
                uint16_t flags = 0;
                st = ExprOperate(s.op, lmark, l, kinds[n - 2], kinds[n - 1], &flags);
                kinds[--n - 1] = IsText(flags) ? 1 : 0;
                break;
            }
            case kStepAssign:
                term = false;
                st = VarAssignSlot(&s.slot, AreaTop());
                break;
            default:  // kStepStatement: the next one starts from the mark
                if (i + 1 < plan->count) {
                    AreaRelease(mark);
                    n = 0;
                }
                break;
        }
        if (st != 0) {
            // The statement the step belongs to: the start its end gives.
            uint16_t statement = 0;
            for (uint16_t j = i; j < plan->count; ++j) {
                if (plan->steps[j].code == kStepStatement) {
                    statement = plan->steps[j].start;
                    break;
                }
            }
            *result = Failed(plan, i, term, st, prepared, statement, mark);
            *isText = 0;
            return 1;
        }
    }
    *isText = n > 0 ? kinds[n - 1] : 0;
    *result = 0;
    return 1;
}
