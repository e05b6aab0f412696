// The procedure compiler: reading a procedure file into the line queue,
// turning its lines into a statement table (pass 1), resolving jumps and
// matching blocks (pass 2), the table of loaded procedures and the trace.
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/hooks.h"
#include "expr/tables.h"
#include "expr/variables.h"
#include "procedures/proc.h"
#include "procedures/proc_internal.h"
#include "services/paths.h"

const char kProcKeywords[] =
    "GOTO\0GOSUB\0CALL\0RETURN\0ENDIF\0LOOP\0LOOP_WHILE\0LOOP_UNTIL\0ELSE\0IF\0IF_TRUE\0"
    "DO_WHILE\0IF_FALSE\0DO_UNTIL\0DO\0DEF_FN\0LOCALVARS\0END\0ACCEPT\0BOUNDS\0COLOR\0"
    "CONNECT\0DEVICE\0DLOCATE\0DPRINT\0ENDDEVICE\0EXPORT\0FILESELECT\0IMPORT\0KILL\0"
    "LOADSTRUCT\0LOCATE\0MESSAGE\0PRINT\0SHELL\0READ\0REMOTE\0REPORT\0DOCPRINT\0WAIT\0"
    "WINMENU\0WINOPEN\0WINCLOSE\0WINSELECT\0WINPROG\0RC_DELETE\0RC_INSERT\0RC_UPDATE\0"
    "RC_WRITE\0FILESTRUCT\0FILESCAN\0STATSTEPS\0SYSTEM";
const uint16_t kProcKeywordsLength = sizeof(kProcKeywords) - 1;

StrRef ProcFirstWord(StrRef text, StrRef* rest) {
    uint16_t sp = StrFindChar(text, 0, ' ', 1);
    if (sp == kNotFound) {
        *rest = StrMake(text.ptr + text.len, 0);
        return text;
    }
    *rest = StrTrimBlank(StrSub(text, static_cast<int16_t>(sp + 1), kNotFound), kTrimBoth);
    return StrSub(text, 0, sp);
}

namespace {

constexpr int16_t kTraceBit = 8;  // _TRACE: trace procedure statements
constexpr char kTraceFile[] = "PrcLog.txt";

ProcTraceWriter gTraceWriter = nullptr;
uint16_t gErrorStatement = 0;  // where the last failed compilation stopped

// What one source line is.
enum LineKind { kLineRemark, kLineLabel, kLineEntry, kLineStatement };

struct SourceLine {
    LineKind kind;
    uint16_t command;  // for statements
    StrRef text;       // label or entry name, or statement text (views into the line)
};

// The keyword number of word: exactly, then upper-cased; 0 when it is none.
uint16_t KeywordOf(StrRef keywords, StrRef word) {
    if (word.len == 0) return 0;
    uint16_t k = ListIndex(keywords, word, '\0');
    if (k != 0) return k;
    uint16_t mark = AreaMark();
    k = ListIndex(keywords, StrCase(word, kCaseUpper), '\0');
    AreaRelease(mark);
    return k;
}

// A line ends at its first NUL byte: the statement texts, labels and entry
// names are kept as NUL-separated lists, so a NUL inside one would split it
// and put the lists out of step with their index tables.
SourceLine ClassifyLine(StrRef keywords, StrRef raw) {
    if (raw.ptr != nullptr) {
        const void* nul = std::memchr(raw.ptr, '\0', raw.len);
        if (nul != nullptr)
            raw.len = static_cast<uint16_t>(static_cast<const char*>(nul) - raw.ptr);
    }
    StrRef line = StrTrimBlank(raw, kTrimBoth);
    if (line.len == 0 || line.ptr[0] == ';' || line.ptr[0] == '#' || line.ptr[0] == '/') {
        return SourceLine{kLineRemark, 0, line};
    }
    StrRef rest;
    if (line.ptr[0] == ':') {
        StrRef after = StrTrimBlank(StrSub(line, 1, kNotFound), kTrimLeading);
        return SourceLine{kLineLabel, 0, ProcFirstWord(after, &rest)};
    }
    StrRef word = ProcFirstWord(line, &rest);
    uint16_t k = KeywordOf(keywords, word);
    if (k == kPrcDefFn) return SourceLine{kLineEntry, 0, rest};
    if (k == 0) return SourceLine{kLineStatement, kPrcExpression, line};
    return SourceLine{kLineStatement, k, rest};
}

bool IsCloser(uint16_t c) {
    return c >= kPrcEndif && c <= kPrcElse;
}
bool IsOpener(uint16_t c) {
    return c >= kPrcElse && c <= kPrcDo;
}

// Notes the code for the compiler and returns it.
ErrorCode CompileError(ErrorCode code) {
    ErrorNote(1, kModExecCompiler, code, 0);
    return code;
}

// CompileError after appending detail to the error detail as it stands (the
// texts carry their own line breaks).
ErrorCode CompileErrorDetail(ErrorCode code, StrRef detail) {
    uint16_t mark = AreaMark();
    if (StrStatus(detail) == 0) ErrorSetText(code, StrConcat(ErrorDetail(), detail), 0);
    AreaRelease(mark);
    return CompileError(code);
}

// What pass 1 measures before the block is allocated.
struct SourceSize {
    uint16_t statements;
    uint32_t textBytes;  // statement texts with their separators
    uint16_t entries;
    uint32_t entryBytes;
    uint16_t labels;
    uint32_t labelBytes;
};

ErrorCode MeasureLines(StrRef keywords, uint16_t at, uint16_t n, SourceSize* size) {
    *size = SourceSize{};
    for (uint16_t i = 0; i < n; ++i) {
        gErrorStatement = static_cast<uint16_t>(size->statements + 1);
        SourceLine l = ClassifyLine(keywords, DynGet(kListLines, static_cast<uint16_t>(at + i)));
        switch (l.kind) {
            case kLineRemark:
                break;
            case kLineLabel:
                if (size->labels == kProcMaxLabels) return CompileError(kErrOutOfMemory);
                size->labels++;
                size->labelBytes += l.text.len + 1u;
                break;
            case kLineEntry:
                if (size->entries == kProcMaxEntries) return CompileError(kErrOutOfMemory);
                size->entries++;
                size->entryBytes += l.text.len + 1u;
                break;
            case kLineStatement:
                if (size->statements == 0xfffe) return CompileError(kErrOutOfMemory);
                size->statements++;
                size->textBytes += l.text.len + 1u;
                // Refused here rather than when it runs: a line nested
                // beyond what the evaluator accepts.
                if (ExprNestingCheck(l.text) != 0) return CompileError(kErrLoopFailure);
                break;
        }
    }
    // Texts are addressed with 16-bit lengths.
    if (size->textBytes > 0x10000 || size->entryBytes > 0x10000 || size->labelBytes > 0x10000) {
        return CompileError(kErrOutOfMemory);
    }
    return 0;
}

// A NUL-separated text being filled in a block.
struct TextFill {
    char* data;
    uint16_t used;
    uint16_t items;
};

void TextFillAdd(TextFill* f, StrRef s) {
    if (f->items != 0) f->data[f->used++] = '\0';
    std::memcpy(f->data + f->used, s.ptr, s.len);
    f->used = static_cast<uint16_t>(f->used + s.len);
    f->items++;
}

StrRef TextFillView(const TextFill* f) {
    return StrMake(f->data, f->used);
}

void DropLines(uint16_t at, uint16_t n) {
    for (uint16_t i = 0; i < n && DynCount(kListLines) > at; ++i) DynDelete(kListLines, at);
}

}  // namespace

ErrorCode ProcSplitTexts(const CompiledProc* p, StrRef* single, StrRef** texts) {
    *texts = nullptr;
    if (p->count == 0) return 0;
    if (p->count == 1 && p->texts.len == 0) {
        *single = p->texts;
        *texts = single;
        return 0;
    }
    return ListSplit(p->texts, '\0', texts) == p->count ? 0 : kErrOutOfMemory;
}

namespace {

// Pass 2: jumps to labels, blocks matched by nesting only.
ErrorCode LinkStatements(CompiledProc* p, StrRef labels, const uint16_t* labelIndex) {
    uint16_t open[kProcMaxOpenBlocks];
    uint16_t depth = 0;
    StrRef single;
    StrRef* texts;
    uint16_t mark = AreaMark();
    if (ProcSplitTexts(p, &single, &texts) != 0) {
        AreaRelease(mark);
        return CompileError(kErrOutOfMemory);
    }
    ErrorCode e = 0;
    for (uint16_t i = 0; i < p->count && e == 0; ++i) {
        ProcStatement& s = p->statements[i];
        const unsigned number = i + 1u;
        gErrorStatement = static_cast<uint16_t>(number);
        if (s.command == kPrcGoto || s.command == kPrcGosub) {
            uint16_t k = ListIndex(labels, texts[i], '\0');
            if (k == 0) {
                e = CompileErrorDetail(
                    kErrSyntax,
                    StrFormat(512, STR("\r\nLabel '%s' in line %u (+ remmarks) not found"),
                              texts[i], number));
            } else {
                s.target = labelIndex[k - 1];
            }
            continue;
        }
        if (IsCloser(s.command)) {
            if (depth == 0) {
                e = CompileErrorDetail(
                    kErrSyntax, StrFormat(256,
                                          STR("\r\nFinal of Conditional or loop without \r\nBegin "
                                              "(Loop, Endif...) in line %u (+ remmarks)"),
                                          number));
                continue;
            }
            uint16_t opener = open[--depth];
            p->statements[opener].target = static_cast<uint16_t>(i + 1);
            s.target = opener;
        }
        if (IsOpener(s.command)) {
            if (depth == kProcMaxOpenBlocks) {
                e = CompileError(kErrOutOfMemory);
                continue;
            }
            // An ELSE linked to its IF as a closer gets its own target only
            // when its block is closed.
            if (s.command == kPrcElse) s.target = 0;
            open[depth++] = i;
        }
    }
    AreaRelease(mark);
    return e;
}

}  // namespace

void ProcInstallRunner() {
    if (HookGet(kHookProcedureRunner) == nullptr) HookInstall(kHookProcedureRunner, ProcRun);
}

StrRef ProcKeywordList() {
    return StrMake(kProcKeywords, kProcKeywordsLength);
}

StrRef ProcKeywordName(uint16_t command) {
    if (command == 0 || command > kPrcLastCommand) return StrEmpty();
    return ListItem(ProcKeywordList(), '\0', command);
}

ErrorCode ProcCompile(StrRef keywords, uint16_t lineCount, CompiledProc* proc) {
    *proc = CompiledProc{};
    gErrorStatement = 0;
    ProcInstallRunner();
    uint16_t queued = DynCount(kListLines);
    if (lineCount > queued) lineCount = queued;
    const uint16_t at = static_cast<uint16_t>(queued - lineCount);

    SourceSize size;
    ErrorCode e = MeasureLines(keywords, at, lineCount, &size);
    if (e != 0) {
        DropLines(at, lineCount);
        return e;
    }
    // One block: statement table, entry indexes, entry names, texts; the
    // label names go to a block of their own, freed after linking.
    const uint32_t tableBytes = 4u * size.statements + 2u * size.entries;
    uint8_t* block = static_cast<uint8_t*>(
        BlockNew(kOwnerExecCompiler, tableBytes + size.entryBytes + size.textBytes + 1));
    char* labelNames = static_cast<char*>(BlockNew(kOwnerExecCompiler, size.labelBytes + 1));
    if (block == nullptr || labelNames == nullptr) {
        if (block != nullptr) BlockFreePtr(kOwnerExecCompiler, block);
        if (labelNames != nullptr) BlockFreePtr(kOwnerExecCompiler, labelNames);
        DropLines(at, lineCount);
        return CompileError(kErrOutOfMemory);
    }
    proc->block = block;
    proc->statements = reinterpret_cast<ProcStatement*>(block);
    proc->entryIndex = reinterpret_cast<uint16_t*>(block + 4u * size.statements);
    TextFill entries{reinterpret_cast<char*>(block + tableBytes), 0, 0};
    TextFill texts{entries.data + size.entryBytes, 0, 0};
    TextFill labels{labelNames, 0, 0};
    uint16_t labelIndex[kProcMaxLabels];

    // Pass 1: each line taken from the queue and removed.
    for (uint16_t i = 0; i < lineCount; ++i) {
        SourceLine l = ClassifyLine(keywords, DynGet(kListLines, at));
        switch (l.kind) {
            case kLineRemark:
                break;
            case kLineLabel:
                labelIndex[labels.items] = proc->count;
                TextFillAdd(&labels, l.text);
                break;
            case kLineEntry:
                proc->entryIndex[entries.items] = proc->count;
                TextFillAdd(&entries, l.text);
                break;
            case kLineStatement:
                proc->statements[proc->count++] = ProcStatement{l.command, 0};
                TextFillAdd(&texts, l.text);
                break;
        }
        DynDelete(kListLines, at);
    }
    proc->entryCount = entries.items;
    proc->entries = TextFillView(&entries);
    proc->texts = TextFillView(&texts);

    e = LinkStatements(proc, TextFillView(&labels), labelIndex);
    BlockFreePtr(kOwnerExecCompiler, labelNames);
    if (e != 0) {
        BlockFreePtr(kOwnerExecCompiler, block);
        *proc = CompiledProc{};
        proc->error = e;
        return e;
    }
    gErrorStatement = 0;
    return 0;
}

// ---- The table of loaded procedures ---------------------------------------------

namespace {

// Reads the file's lines onto the back of the line queue; their number, or
// kNotFound (nothing left on the queue) when it cannot be read whole, with
// *stoppedAt the line that did not fit (0 when the file did not open).
uint16_t ReadProcLines(StrRef path, uint16_t* stoppedAt) {
    *stoppedAt = 0;
    uint16_t h = StreamOpen(path, kOpenUpdate | kOpenNoUpdate | kOpenQuiet);
    if (h < kStreamFirstFile || h >= kStreamSlots) return kNotFound;
    const uint16_t at = DynCount(kListLines);
    uint16_t n = 0;
    for (;;) {
        uint16_t mark = AreaMark();
        StrRef line = StreamReadLine(h, kStreamCurrent, kStreamOneLine);
        ErrorCode e = StrStatus(line);
        if (e == 0) e = n == 0xfffe ? kErrOutOfMemory : DynPush(kListLines, line);
        AreaRelease(mark);
        if (e == kErrDiskIO) break;  // the end of the file
        if (e != 0) {
            DropLines(at, n);
            *stoppedAt = static_cast<uint16_t>(n + 1);
            n = kNotFound;
            break;
        }
        ++n;
    }
    StreamClose(h);
    return n;
}

}  // namespace

uint16_t ProcLoadedCount() {
    return TableCount(kTableProcedures);
}

CompiledProc* ProcAt(uint16_t index) {
    return static_cast<CompiledProc*>(TableRecord(kTableProcedures, index));
}

uint16_t ProcErrorStatement() {
    return gErrorStatement;
}

uint16_t ProcLoad(StrRef name) {
    gErrorStatement = 0;
    ErrorCode e = StrStatus(name);
    if (e != 0) return e;
    if (TableSetup(kTableProcedures, sizeof(CompiledProc)) != 0) {
        return CompileError(kErrInternal);
    }
    uint16_t mark = AreaMark();
    StrRef path = FindInFolders(FolderOf(APPPATH_DEFAULT), name);
    uint16_t stoppedAt = 0;
    uint16_t n =
        StrStatus(path) == 0 && path.len != 0 ? ReadProcLines(path, &stoppedAt) : kNotFound;
    if (n == kNotFound) {
        AreaRelease(mark);
        ErrorSetText(kErrFileNotFound, name, 0);
        // A file that is there but whose lines do not all fit in the line
        // queue is unreadable too; the detail says which it is.
        if (stoppedAt != 0) {
            uint16_t m = AreaMark();
            ErrorSetText(kErrFileNotFound,
                         StrFormat(64, STR("(too large to read: it stops at line %i)"),
                                   static_cast<int>(stoppedAt)),
                         1);
            AreaRelease(m);
        }
        return CompileError(kErrFileNotFound);
    }
    CompiledProc proc;
    e = ProcCompile(ProcKeywordList(), n, &proc);
    AreaRelease(mark);
    if (e != 0) return e;
    uint16_t index = ProcLoadedCount();
    if (index >= kProcMaxLoaded || TableStore(kTableProcedures, index, &proc) != 0) {
        BlockFreePtr(kOwnerExecCompiler, proc.block);
        return CompileError(kErrInternal);
    }
    return index;
}

ErrorCode ProcUnload(uint16_t index) {
    if (ErrorIsFailure(index)) return index;
    CompiledProc* p = ProcAt(index);
    if (p == nullptr) return kErrInternal;
    ErrorCode e = p->block != nullptr ? BlockFreePtr(kOwnerExecCompiler, p->block) : 0;
    ErrorCode d = TableDelete(kTableProcedures, index);
    return e != 0 ? e : d;
}

uint16_t ProcFind(StrRef name, uint16_t* start) {
    for (uint16_t i = ProcLoadedCount(); i-- > 0;) {
        const CompiledProc* p = ProcAt(i);
        uint16_t k = p->entryCount == 0 ? 0 : ListIndex(p->entries, name, '\0');
        if (k != 0 && k <= p->entryCount) {
            *start = p->entryIndex[k - 1];
            return i;
        }
    }
    return kNotFound;
}

// ---- Trace ------------------------------------------------------------------------------

void ProcSetTraceWriter(ProcTraceWriter fn) {
    gTraceWriter = fn;
}

void ProcTrace(const CompiledProc* proc, uint16_t command) {
    if (!VarSysTest(kSysTrace, kTraceBit) || proc->position >= proc->count) return;
    uint16_t mark = AreaMark();
    StrRef text = ListItem(proc->texts, '\0', static_cast<uint16_t>(proc->position + 1));
    StrRef line = StrFormat(0xfff0, STR("%u\t%s %s\r\n"), proc->position + 1u,
                            ProcKeywordName(command), text);
    if (StrStatus(line) == 0) {
        if (gTraceWriter != nullptr) {
            gTraceWriter(line);
        } else {
            FileWrite(STR(kTraceFile), kStreamAtEnd, line);
        }
    }
    AreaRelease(mark);
}
