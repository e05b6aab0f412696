// Loading a report document into its line table, with the directives
// ":INCLUDE" and ":DYNAMIC_LINE" followed.
#include <cstring>
#include <initializer_list>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "expr/expr.h"
#include "reports/engine.h"
#include "screens/params.h"

namespace {

// Reads a report document line by line into one table of offsets and text, going down into another
// file wherever a directive stands. LoadFile calls itself for such a file and appends to the same
// table, so the lines end up in reading order; a LoadStack carries the names of the open files
// through the recursion. LinesAppend copies the line, which lets LoadFile give back its text area
// after each one. The first error stops all levels, and ReportLoad then empties the table.
constexpr char kDirectiveInclude[] = ":INCLUDE";
constexpr char kDirectiveDynamic[] = ":DYNAMIC_LINE";
constexpr char kDynamicPrefix[] = "    1";  // row 00, column 1: a conditional line
constexpr uint16_t kDirectiveAt = 5;        // the directive's colon
constexpr uint32_t kFirstEntries = 64;
constexpr uint32_t kFirstText = 4096;

// Appends prefix + line to the table, growing its blocks as needed.
ErrorCode LinesAppend(ReportLines* t, StrRef prefix, StrRef line) {
    uint32_t len = static_cast<uint32_t>(prefix.len) + line.len;
    if (len > 0xffff) return kErrStringTooLong;
    if (t->count == t->room) {
        uint32_t room = t->room == 0 ? kFirstEntries : t->room * 2;
        void* grown = BlockResize(kOwnerReportLines, t->entries, t->room * sizeof(ReportLineEntry),
                                  room * sizeof(ReportLineEntry));
        if (grown == nullptr) return kErrOutOfMemory;
        t->entries = static_cast<ReportLineEntry*>(grown);
        t->room = room;
    }
    if (t->used + len > t->textRoom) {
        // Doubles until the line fits: with 4000 of 4096 bytes used, a 200-byte line needs 4200
        // and gets 8192.
        uint32_t room = t->textRoom == 0 ? kFirstText : t->textRoom;
        while (room < t->used + len) room *= 2;
        void* grown = BlockResize(kOwnerReportLines, t->text, t->used, room);
        if (grown == nullptr) return kErrOutOfMemory;
        t->text = static_cast<char*>(grown);
        t->textRoom = room;
    }
    if (prefix.len > 0) std::memcpy(t->text + t->used, prefix.ptr, prefix.len);
    if (line.len > 0) std::memcpy(t->text + t->used + prefix.len, line.ptr, line.len);
    // Offsets rather than pointers are stored, because growing may move the text block. count and
    // used change only from here on, after both blocks have room, so a failed append adds no half
    // line.
    t->entries[t->count] = {t->used, static_cast<uint16_t>(len)};
    t->used += len;
    t->count++;
    return 0;
}

// The directive a line holds (kDirectiveInclude, kDirectiveDynamic) or null;
// *argument gets the text after the directive's word, trimmed.
const char* Directive(StrRef line, StrRef* argument) {
    if (line.len <= kDirectiveAt || line.ptr[kDirectiveAt] != ':') return nullptr;
    StrRef rest = StrSub(line, kDirectiveAt, kNotFound);
    uint16_t end = StrFindAny(rest, 0, STR(" \t"), 1);
    // The whole word must match: "     :INCLUDE NAME$" gives the word ":INCLUDE" (end is 8) and
    // the argument "NAME$", while ":INCLUDES" is ordinary text.
    StrRef word = StrSub(rest, 0, end);
    for (const char* d : {kDirectiveInclude, kDirectiveDynamic}) {
        if (StrCompare(word, StrFromC(d)) == 0) {
            *argument =
                end == kNotFound
                    ? StrEmpty()
                    : StrTrimBlank(StrSub(rest, static_cast<int16_t>(end), kNotFound), kTrimBoth);
            // The constant itself is returned; LoadFile compares this address, not the text.
            return d;
        }
    }
    return nullptr;
}

// The files being read, outermost first, to refuse an include of one of
// them.
struct LoadStack {
    // One place for the document and eight for nested files; LoadFile refuses a further file once
    // depth is 9.
    StrRef names[kReportIncludeDepth + 1];
    uint16_t depth;
};

bool BeingRead(const LoadStack* s, StrRef name) {
    for (uint16_t i = 0; i < s->depth; ++i) {
        uint16_t mark = AreaMark();
        bool same = StrCompare(StrCase(s->names[i], kCaseUpper), StrCase(name, kCaseUpper)) == 0;
        AreaRelease(mark);
        if (same) return true;
    }
    return false;
}

// The line of the outermost document at which the last load failed.
uint32_t gErrorLine;

ErrorCode LoadFile(ReportLines* t, LoadStack* s, StrRef name, int dynamic) {
    if (s->depth > kReportIncludeDepth || BeingRead(s, name))
        return ReportNoted(kErrLoopFailure, name);
    uint16_t h = DefinitionOpen(name);
    if (h == kNotFound) return ReportNoted(kErrFileNotFound, name);
    s->names[s->depth++] = name;
    ErrorCode st = 0;
    for (uint32_t number = 1; st == 0; ++number) {
        if (s->depth == 1) gErrorLine = number;
        uint16_t mark = AreaMark();
        StrRef line = StreamReadLine(h, kStreamCurrent, kStreamOneLine);
        if (line.ptr == nullptr) {
            AreaRelease(mark);
            break;  // the end of the file
        }
        StrRef argument;
        // Lines of a dynamic file are not searched for directives; they are appended as text.
        const char* d = dynamic ? nullptr : Directive(line, &argument);
        if (d == nullptr) {
            st = LinesAppend(t, dynamic ? STR(kDynamicPrefix) : StrEmpty(), line);
            if (st != 0) st = ReportNoted(st, name);
        } else {
            StrRef target = StrTrimBlank(ExprTextIfText(argument), kTrimBoth);
            st = StrStatus(target);
            if (st == 0 && target.len == 0) st = ReportNoted(kErrFileNotFound, line);
            if (st == 0) st = LoadFile(t, s, target, d == kDirectiveDynamic);
        }
        // Released only after the nested load, because the stack keeps target as a name without
        // copying it.
        AreaRelease(mark);
    }
    // Runs on failure too. Taking the name off lets the same file be included again later, just
    // not within itself.
    s->depth--;
    StreamClose(h);
    return st;
}

}  // namespace

// The lines are added to whatever run->lines holds, so the table must be empty on entry.
ErrorCode ReportLoad(ReportContext* run) {
    LoadStack stack{};
    gErrorLine = 0;
    ErrorCode st = LoadFile(&run->lines, &stack, run->document, 0);
    if (st != 0) ReportLinesFree(&run->lines);
    return st;
}

uint32_t ReportLoadErrorLine() {
    return gErrorLine;
}

// The reset to zeros makes a second call harmless and lets LinesAppend start over with fresh
// blocks.
void ReportLinesFree(ReportLines* lines) {
    if (lines->entries != nullptr) BlockFreePtr(kOwnerReportLines, lines->entries);
    if (lines->text != nullptr) BlockFreePtr(kOwnerReportLines, lines->text);
    *lines = ReportLines{};
}

StrRef ReportLine(const ReportLines* lines, uint32_t n) {
    if (n >= lines->count) return StrEmpty();
    const ReportLineEntry& e = lines->entries[n];
    return StrMake(lines->text + e.offset, e.length);
}
