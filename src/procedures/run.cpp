// The procedure executor: finding the entry point, the run loop with its
// control statements, CALL and LOCALVARS, commands handed to the command
// handler, the value handed back to EXEC$, the cleanup after a run from the
// start of a file, and the report of the failing statement.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "expr/builtins.h"
#include "expr/expr.h"
#include "expr/numbers.h"
#include "expr/textexpand.h"
#include "expr/variables.h"
#include "procedures/proc.h"
#include "procedures/proc_internal.h"

namespace {

constexpr char kArgMissingByte = 27;  // an argument written as nothing

// The kind of the value the last finished run handed back.
uint16_t gResultKind = 1;
// Set by CALL for the run it starts: the depth of the argument stack below
// the arguments it pushed. kNotFound when no CALL is starting a run.
uint16_t gCallArgBase = kNotFound;

// One run of a procedure. Its copy of the record holds the position and
// the subroutine stack, so that runs of the same procedure can nest.
struct Run {
    CompiledProc proc;
    StrRef* texts;       // the statement texts, one view each
    StrRef single;       // the view of a lone empty text
    uint16_t flags;      // kRunLocal, kRunResult
    uint16_t argBase;    // argument stack depth below this run's arguments
    uint16_t valueMark;  // area mark below the kept value
    int valueKind;       // kind of the kept value (0 number, 1 text), -1 for none
    uint16_t current;    // the statement being run (0-based)
};

// 1 when the statement's condition holds, 0 when not, or the error.
ErrorCode Condition(StrRef text) {
    uint16_t mark = AreaMark();
    StrRef x = TextExpand(text, kExpandPlain);
    ErrorCode e = StrStatus(x);
    if (e == 0) e = ExprTruth(x);
    AreaRelease(mark);
    return e;
}

// An expression statement: its value replaces the kept one.
ErrorCode RunExpression(Run* r, StrRef text) {
    uint16_t mark = AreaMark();
    StrRef x = TextExpand(text, kExpandPlain);
    ErrorCode e = StrStatus(x);
    if (e == 0) e = ExprEval(x);
    if (ErrorIsFailure(e)) {
        AreaRelease(mark);
        return ErrorIsNoted(e) ? e : 0;
    }
    if (AreaKeep(r->valueMark, AreaTop()).ptr == nullptr) {
        r->valueKind = -1;
        return kErrOutOfMemory;
    }
    r->valueKind = e == 0 ? 0 : 1;
    return 0;
}

// Evaluates an argument list onto the argument stack (list 35), as a
// built-in call does, with their kinds in kinds. 147 when it holds more
// than max arguments; on an error the values pushed so far stay for the
// caller's cut.
ErrorCode PushArguments(StrRef list, uint16_t max, uint16_t* kinds, uint16_t* count) {
    *count = 0;
    if (list.len == 0) return 0;
    uint16_t mark = AreaMark();
    StrRef prepared = ExprPrepare(list);
    ErrorCode e = StrStatus(prepared);
    if (e == 0) {
        ExprToken t{};
        t.text = prepared.ptr;
        t.length = prepared.len;
        StrRef k = ArgsEvaluate(&t, max);
        e = StrStatus(k);
        if (e == 0 && t.next < t.length) e = kErrSyntax;
        if (e == 0) {
            *count = static_cast<uint16_t>(k.len / sizeof(uint16_t));
            std::memcpy(kinds, k.ptr, k.len);
        }
    }
    AreaRelease(mark);
    return e;
}

bool IsMissing(StrRef v) {
    return v.len == 1 && v.ptr[0] == kArgMissingByte;
}

// A command: its arguments evaluated and handed to the command handler.
ErrorCode RunCommand(uint16_t command, StrRef text) {
    ProcCommandHandler handler = ProcCommandHandlerFirst();
    if (handler == nullptr) return kErrFeatureRemoved;
    uint16_t mark = AreaMark();
    const uint16_t depth = DynCount(kListArgs);
    uint16_t kinds[kProcMaxArgs];
    int32_t integers[kProcMaxArgs];
    StrRef texts[kProcMaxArgs];
    uint16_t count = 0;
    StrRef x = TextExpand(text, kExpandPlain);
    ErrorCode e = StrStatus(x);
    if (e == 0) e = PushArguments(x, kProcMaxArgs, kinds, &count);
    // Taken back from the last to the first.
    for (uint16_t i = count; e == 0 && i-- > 0;) {
        StrRef v = DynPopValue(kListArgs);
        e = StrStatus(v);
        if (e != 0) break;
        integers[i] = 0;
        texts[i] = v;
        if (kinds[i] == 1) continue;
        if (v.len != 4) {  // an argument written as nothing
            texts[i] = StrEmpty();
            continue;
        }
        int32_t n;
        std::memcpy(&n, v.ptr, 4);
        integers[i] = IntDivRound(n, VarScale());
        texts[i] = NumberToText(n, VarPrecis());
        e = StrStatus(texts[i]);
    }
    if (e == 0) e = handler(command, count, kinds, integers, texts);
    DynTruncate(kListArgs, depth);
    AreaRelease(mark);
    return e;
}

// A CALL item: the text it evaluates to when it is textual, else the item
// as written.
StrRef CallItem(StrRef item) {
    item = StrTrimBlank(item, kTrimBoth);
    if (item.len == 0) return item;
    StrRef v = ExprTextIfText(item);
    return StrStatus(v) == 0 ? v : item;
}

// CALL ⟨ENTRY,FILE,LOCAL (arguments)⟩.
ErrorCode RunCall(StrRef text) {
    uint16_t mark = AreaMark();
    const uint16_t depth = DynCount(kListArgs);
    StrRef x = TextExpand(text, kExpandPlain);
    ErrorCode e = StrStatus(x);
    if (e != 0) {
        AreaRelease(mark);
        return e;
    }
    StrRef args;
    StrRef items = ProcFirstWord(x, &args);
    uint16_t itemCount = ListCount(items, ',');
    StrRef entry = CallItem(ListItem(items, ',', 1));
    StrRef file = CallItem(ListItem(items, ',', 2));
    bool local = itemCount < 3 || ExprInt(StrTrimBlank(ListItem(items, ',', 3), kTrimBoth)) != 0;
    if (args.len != 0) {
        bool enclosed = args.len >= 2 && args.ptr[0] == '(' && args.ptr[args.len - 1] == ')';
        uint16_t kinds[kBuiltinMaxArgs];
        uint16_t count;
        e = enclosed ? PushArguments(StrSub(args, 1, static_cast<uint16_t>(args.len - 2)),
                                     kBuiltinMaxArgs, kinds, &count)
                     : kErrSyntax;
    }
    if (e == 0) {
        gCallArgBase = depth;
        e = ProcRun(entry, file, local ? kRunLocal : 0);
        gCallArgBase = kNotFound;
        // The callee takes every argument with LOCALVARS.
        if (e == 0 && DynCount(kListArgs) != depth)
            e = ErrorSetText(kErrSyntax, STR("LOCALVARS"), 1);
    }
    DynTruncate(kListArgs, depth);
    AreaRelease(mark);
    return e;
}

// LOCALVARS ⟨A,B$,C#⟩: the arguments of this run, the last one to the last
// name; names left without one get empty values.
ErrorCode RunLocalVars(const Run* r, StrRef text) {
    uint16_t n = text.len == 0 ? 0 : ListCount(text, ',');
    for (uint16_t i = n; i >= 1; --i) {
        uint16_t mark = AreaMark();
        StrRef name = StrTrimBlank(ListItem(text, ',', i), kTrimBoth);
        int16_t kind = VarKindOf(name);
        ErrorCode e = 0;
        if (kind != kKindInteger && kind != kKindNumber && kind != kKindText) {
            e = kErrTypeMismatch;
        } else {
            StrRef v = DynCount(kListArgs) > r->argBase ? DynPopValue(kListArgs) : AreaPush(0);
            if (v.ptr != nullptr && IsMissing(v)) v = AreaPush(0);
            e = StrStatus(v);
            if (e == 0) e = VarAssign(name, v);
        }
        AreaRelease(mark);
        if (e != 0) return e;
    }
    return 0;
}

// The normal end of a run: with kRunResult the kept value goes on list 30
// (a number as its text), or the empty text when no expression ran.
ErrorCode Finish(Run* r) {
    if ((r->flags & kRunResult) == 0) return 0;
    uint16_t mark = AreaMark();
    StrRef v = StrEmpty();
    gResultKind = 1;
    if (r->valueKind >= 0) {
        v = AreaTop();
        if (r->valueKind == 0) {
            int32_t n = 0;
            if (v.len == 4) std::memcpy(&n, v.ptr, 4);
            v = NumberToText(n, VarPrecis());
            gResultKind = 0;
        }
    }
    ErrorCode e = StrStatus(v);
    if (e == 0) e = DynPush(kListResults, v);
    AreaRelease(mark);
    return e;
}

// Where an opener (or ELSE) sends the run past its block: one whose block
// was never closed has no target and sends it to the end of the procedure.
uint16_t PastBlock(const Run* r, ProcStatement s) {
    return s.target != 0 ? s.target : r->proc.count;
}

// A conditional jump: when the statement's condition answers jumpWhen (1
// true, 0 false) the position becomes to.
ErrorCode JumpIf(CompiledProc* p, StrRef condition, ErrorCode jumpWhen, uint16_t to) {
    ErrorCode c = Condition(condition);
    if (ErrorIsFailure(c)) return c;
    if (c == jumpWhen) p->position = to;
    return 0;
}

// One statement at the position; *ended is set when the run ends normally.
ErrorCode Step(Run* r, bool* ended) {
    CompiledProc* p = &r->proc;
    r->current = p->position;
    const ProcStatement s = p->statements[p->position++];
    const StrRef text = r->texts[r->current];
    if (s.command == kPrcExpression) return RunExpression(r, text);
    uint16_t mark = AreaMark();
    ErrorCode e = 0;
    switch (s.command) {
        case kPrcGoto:
        case kPrcLoop:
            p->position = s.target;
            break;
        case kPrcElse:
            p->position = PastBlock(r, s);
            break;
        case kPrcGosub:
            if (p->depth == kProcStackDepth) {
                e = kErrProcStack;
                break;
            }
            p->stack[p->depth++] = p->position;
            p->position = s.target;
            break;
        case kPrcCall:
            e = RunCall(text);
            break;
        case kPrcReturn:
            if (p->depth == 0) {
                *ended = true;
            } else {
                p->position = p->stack[--p->depth];
            }
            break;
        case kPrcEndif:
        case kPrcDo:
            break;
        case kPrcLoopWhile:
            e = JumpIf(p, text, 1, s.target);
            break;
        case kPrcLoopUntil:
            e = JumpIf(p, text, 0, s.target);
            break;
        case kPrcIf:
        case kPrcIfTrue:
        case kPrcDoWhile:
            e = JumpIf(p, text, 0, PastBlock(r, s));
            break;
        case kPrcIfFalse:
        case kPrcDoUntil:
            e = JumpIf(p, text, 1, PastBlock(r, s));
            break;
        case kPrcLocalVars:
            e = RunLocalVars(r, text);
            break;
        default:
            e = RunCommand(s.command, text);
            break;
    }
    AreaRelease(mark);
    return e;
}

ErrorCode RunLoop(Run* r) {
    for (;;) {
        ErrorNote(2, kModNone, 0, 0);
        CompiledProc* p = &r->proc;
        uint16_t command = p->position < p->count ? p->statements[p->position].command
                                                  : static_cast<uint16_t>(kPrcEnd);
        ProcTrace(p, command);
        if (command == kPrcEnd) {
            r->current = p->position;
            return Finish(r);
        }
        ErrorCode e = ProcCancelCheck();
        if (e != 0) return e;
        bool ended = false;
        e = Step(r, &ended);
        if (e != 0) return e;
        if (ended) return Finish(r);
    }
}

// Goes back through the open sets the run left above the depth it started
// with, as FILESEL('RESTORE') does.
void RestoreOpenSets(uint16_t depth) {
    while (DynCount(kListOpenSets) > depth) {
        uint16_t before = DynCount(kListOpenSets);
        if (ErrorIsFailure(OpenSetApply(STR(kOpenSetRestore)))) break;
        if (DynCount(kListOpenSets) >= before) break;
    }
}

// Runs loaded procedure index from statement start.
ErrorCode RunLoaded(uint16_t index, uint16_t start, uint16_t flags, uint16_t argBase,
                    bool cleanup) {
    CompiledProc* loaded = ProcAt(index);
    loaded->position = start;
    uint16_t mark = AreaMark();
    Run r{};
    r.proc = *loaded;
    r.proc.depth = 0;
    r.flags = flags;
    r.argBase = argBase;
    r.valueKind = -1;
    r.current = start;
    ErrorCode e = ProcSplitTexts(&r.proc, &r.single, &r.texts);
    r.valueMark = AreaMark();
    const uint16_t files = FileCount();
    const uint16_t sets = DynCount(kListOpenSets);
    if (e == 0) e = RunLoop(&r);
    if (cleanup && e <= kErrTypeMismatch) {
        RestoreOpenSets(sets);
        // Temporary structures cannot be removed in this build; the files
        // they added stay, and the run's result is not changed.
        if (FileCount() > files) ErrorSetText(kErrFeatureRemoved, STR("TempStruct"), 1);
    }
    if (e != 0) {
        uint16_t at =
            static_cast<uint16_t>(r.current < r.proc.count ? r.current : r.proc.count - 1);
        uint16_t command = r.proc.count != 0 ? r.proc.statements[at].command : 0;
        StrRef keyword = command >= kPrcFirstCommand ? ProcKeywordName(command) : StrEmpty();
        StrRef text = r.proc.count != 0 ? r.texts[at] : StrEmpty();
        StrRef detail =
            StrFormat(0xfff0, STR("Line: %u (+ remmarks):\r\n%s %s"), at + 1u, keyword, text);
        if (StrStatus(detail) == 0) ErrorSetText(e, detail, 1);
        ErrorNote(1, kModExecRunTime, e, 0);
    }
    // The loaded record keeps the run's status, when it is still loaded.
    CompiledProc* again = ProcAt(index);
    if (again != nullptr && again->block == r.proc.block) again->error = e;
    AreaRelease(mark);
    return e;
}

// The index of the loaded procedure whose block is block, or kNotFound.
uint16_t LoadedIndexOf(const void* block) {
    for (uint16_t i = ProcLoadedCount(); i-- > 0;) {
        if (ProcAt(i)->block == block) return i;
    }
    return kNotFound;
}

bool Given(StrRef s) {
    return s.ptr != nullptr && s.len != 0;
}

}  // namespace

ErrorCode ProcCancelCheck() {
    return 0;
}

uint16_t ProcResultKind() {
    return gResultKind;
}

ErrorCode ProcRun(StrRef entry, StrRef file, uint16_t flags) {
    VarMarkRecord vars = VarMark();
    const uint16_t argBase = gCallArgBase != kNotFound ? gCallArgBase : DynCount(kListArgs);
    gCallArgBase = kNotFound;
    ErrorCode result = 0;
    const void* loadedBlock = nullptr;
    if (!Given(entry) && !Given(file)) {
        result = kErrSyntax;
        ErrorNote(1, kModExecRunTime, result, 0);
    } else if (Given(file)) {
        uint16_t i = ProcLoad(file);
        if (ErrorIsFailure(i)) {
            result = i;
        } else {
            loadedBlock = ProcAt(i)->block;
        }
    }
    if (result == 0) {
        uint16_t start = 0;
        uint16_t index = Given(entry) ? ProcFind(entry, &start) : LoadedIndexOf(loadedBlock);
        if (index == kNotFound) {
            result = ErrorSetText(kErrSyntax, entry, 0);
            ErrorNote(1, kModExecRunTime, result, 0);
        } else if ((result = ExprNestEnter()) != 0) {
            // Runs nest through CALL and EXEC$ like brackets do.
            ErrorSetText(result, Given(entry) ? entry : file, 1);
            ErrorNote(1, kModExecRunTime, result, 0);
        } else {
            result = RunLoaded(index, start, flags, argBase, !Given(entry));
            ExprNestLeave();
        }
    }
    // The file loaded for this run goes with it, whatever the run did.
    if (loadedBlock != nullptr) {
        ErrorCode e = ProcUnload(LoadedIndexOf(loadedBlock));
        if (result == 0) result = e;
    }
    if (flags & kRunLocal) {
        ErrorCode e = VarRelease(&vars);
        if (result == 0) result = e;
    }
    return result;
}
