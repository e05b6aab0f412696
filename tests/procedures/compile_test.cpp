// Compiling procedure files: statements, labels, entry points, block links,
// the limits and the errors with their detail texts, the table of loaded
// procedures and the trace.
#include <string>
#include <vector>

#include "expr/hooks.h"
#include "expr/tables.h"
#include "proc_fixture.h"

namespace {

class CompileTest : public ProcTest {
   protected:
    // Loads the file and describes its statements as "KEYWORD>target|text"
    // (keyword "=" for an expression statement), or "E code: detail".
    std::string Compiled(const std::string& name) {
        ErrorClear();
        uint16_t i = ProcLoad(Ref(name));
        if (i >= kErrUserCanceled) return "E " + std::to_string(i) + ": " + S(ErrorDetail());
        const CompiledProc* p = ProcAt(i);
        std::string out;
        for (uint16_t k = 0; k < p->count; ++k) {
            std::string keyword = S(ProcKeywordName(p->statements[k].command));
            if (!out.empty()) out += " ";
            out += (keyword.empty() ? "=" : keyword) + ">" +
                   std::to_string(p->statements[k].target) + "|" +
                   S(ListItem(p->texts, '\0', static_cast<uint16_t>(k + 1)));
        }
        return out;
    }
    static std::vector<std::string> Lines(const std::string& line, int n) {
        return std::vector<std::string>(static_cast<size_t>(n), line);
    }
    void SourceLines(const std::string& name, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        Write("Pellinor/" + name, text);
    }
};

TEST_F(CompileTest, StatementsLabelsAndTargets) {
    Source("STOCK.PRC", {"; stock update", ":TOP", "IF QTY#>0", "GOSUB ADD", "ENDIF", "END", ":ADD",
                         "TOTAL#=TOTAL#+QTY#", "RETURN"});
    EXPECT_EQ(Compiled("STOCK.PRC"),
              "IF>3|QTY#>0 GOSUB>4|ADD ENDIF>0| END>0| =>0|TOTAL#=TOTAL#+QTY# RETURN>0|");
    EXPECT_EQ(ProcLoadedCount(), 1);
    EXPECT_EQ(DynCount(kListLines), 0) << "the lines are taken off the queue";
}

TEST_F(CompileTest, SourceFormat) {
    // Lines are trimmed of spaces and tabs; remarks start with ; # or /;
    // keywords are matched in any case, the rest of the line trimmed;
    // anything else is an expression statement holding the whole line.
    Source("FORMAT.PRC",
           {"  \tif A>1 \t", "", "# remark", "/ remark", ": LOOPTOP  extra words", "X=1 ", "IFX=2",
            "Else", "endif", "DEF_FN   Entry One  ", "MESSAGE  'a b',  2", "goto LOOPTOP"});
    EXPECT_EQ(Compiled("FORMAT.PRC"),
              "IF>4|A>1 =>0|X=1 =>0|IFX=2 ELSE>5| ENDIF>3| MESSAGE>0|'a b',  2 GOTO>1|LOOPTOP");
    const CompiledProc* p = ProcAt(0);
    ASSERT_EQ(p->entryCount, 1);
    EXPECT_EQ(S(p->entries), "Entry One");
    EXPECT_EQ(p->entryIndex[0], 5);
    // The label names the statement after it and is matched exactly.
    Source("LABEL.PRC", {": TOP  x", "GOTO TOP", "GOTO top"});
    EXPECT_EQ(Compiled("LABEL.PRC"), "E 147: \r\nLabel 'top' in line 2 (+ remmarks) not found");
}

TEST_F(CompileTest, BlocksAreMatchedByNestingOnly) {
    struct Case {
        std::vector<std::string> lines;
        const char* compiled;
    } cases[] = {
        // IF ... ELSE ... ENDIF: IF to after ELSE, ELSE to after ENDIF.
        {{"IF A", "X=1", "ELSE", "X=2", "ENDIF"}, "IF>3|A =>0|X=1 ELSE>5| =>0|X=2 ENDIF>2|"},
        // Nested loops, and an IF closed by LOOP.
        {{"DO_WHILE I<3", "DO", "LOOP_UNTIL J", "LOOP"},
         "DO_WHILE>4|I<3 DO>3| LOOP_UNTIL>1|J LOOP>0|"},
        {{"IF A", "LOOP"}, "IF>2|A LOOP>0|"},
        // A block never closed compiles; its opener has no target.
        {{"IF A", "X=1"}, "IF>0|A =>0|X=1"},
        {{"IF A", "ELSE", "X=1"}, "IF>2|A ELSE>0| =>0|X=1"},
    };
    for (const Case& c : cases) {
        SourceLines("B.PRC", c.lines);
        EXPECT_EQ(Compiled("B.PRC"), c.compiled) << c.lines[0];
    }
}

TEST_F(CompileTest, ErrorsWithTheirDetails) {
    struct Case {
        std::vector<std::string> lines;
        ErrorCode code;
        const char* detail;
    } cases[] = {
        {{"X=1", ":L", "Y=2", "GOTO NOWHERE"},
         147,
         "\r\nLabel 'NOWHERE' in line 3 (+ remmarks) not found"},
        {{"; only a closer", "ENDIF"},
         147,
         "\r\nFinal of Conditional or loop without \r\nBegin (Loop, Endif...) in line 1 "
         "(+ remmarks)"},
        {{"IF A", "ENDIF", "LOOP"},
         147,
         "\r\nFinal of Conditional or loop without \r\nBegin (Loop, Endif...) in line 3 "
         "(+ remmarks)"},
        {Lines("IF A", 17), 145, ""},
        {Lines(":L", 129), 145, ""},
        {Lines("DEF_FN E", 129), 145, ""},
    };
    const uint16_t blocks = BlockCount(0, gMemory.slotCount, 1, nullptr);
    for (const Case& c : cases) {
        SourceLines("BAD.PRC", c.lines);
        EXPECT_EQ(Compiled("BAD.PRC"), "E " + std::to_string(c.code) + ": " + c.detail)
            << c.lines.back();
        EXPECT_EQ(ErrorLast(), (static_cast<uint32_t>(kModExecCompiler) << 16) | c.code);
        // A failed compilation leaves nothing loaded and no lines queued.
        EXPECT_EQ(ProcLoadedCount(), 0);
        EXPECT_EQ(DynCount(kListLines), 0);
        EXPECT_EQ(BlockCount(0, gMemory.slotCount, 1, nullptr), blocks);
    }
    // The limits themselves compile.
    SourceLines("MAX.PRC", Lines("IF A", 16));
    EXPECT_NE(Compiled("MAX.PRC").substr(0, 2), "E ");
    SourceLines("MAX.PRC", Lines(":L", 128));
    EXPECT_EQ(Compiled("MAX.PRC"), "");
}

TEST_F(CompileTest, NulBytesEndTheLine) {
    using namespace std::string_literals;
    // A label "A\0\0B" once split the label list: the empty GOTO matched its
    // middle piece and jumped through an index never set.
    SourceLines("NUL.PRC", {"GOTO ", ":A\0\0B"s, "X=1"});
    EXPECT_EQ(Compiled("NUL.PRC"), "E 147: \r\nLabel '' in line 1 (+ remmarks) not found");
    // An entry name with a NUL put later entries out of step with their
    // statements.
    SourceLines("NUL.PRC", {"DEF_FN ONE\0TWO"s, "X=1\0ignored"s, "DEF_FN THREE", "Y=2"});
    EXPECT_EQ(Compiled("NUL.PRC"), "=>0|X=1 =>0|Y=2");
    uint16_t start = 99;
    EXPECT_EQ(ProcFind(Ref("THREE"), &start), 0);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(ProcFind(Ref("TWO"), &start), kNotFound);
}

TEST_F(CompileTest, MissingFileGivesFileNotFound) {
    EXPECT_EQ(Compiled("NONE.PRC"), "E 164: NONE.PRC");
    EXPECT_EQ(ProcLoadedCount(), 0);
}

TEST_F(CompileTest, FirstCompilationInstallsTheRunner) {
    EXPECT_EQ(HookGet(kHookProcedureRunner), nullptr);
    Source("A.PRC", {"X=1"});
    Compiled("A.PRC");
    EXPECT_EQ(HookAs<ProcedureRunner>(kHookProcedureRunner), &ProcRun);
}

TEST_F(CompileTest, FindUnloadAndTheNewestEntry) {
    Source("ONE.PRC", {"X=1", "DEF_FN SHARED", "X=2", "DEF_FN ONLY1", "X=3"});
    Source("TWO.PRC", {"DEF_FN SHARED", "Y=1"});
    ASSERT_EQ(ProcLoad(Ref("ONE.PRC")), 0);
    ASSERT_EQ(ProcLoad(Ref("TWO.PRC")), 1);
    const uint16_t blocks = BlockCount(0, gMemory.slotCount, 1, nullptr);
    uint16_t start = 99;
    EXPECT_EQ(ProcFind(Ref("SHARED"), &start), 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(ProcFind(Ref("ONLY1"), &start), 0);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(ProcFind(Ref("only1"), &start), kNotFound) << "entry names are matched exactly";

    EXPECT_EQ(ProcUnload(122), 122) << "an index above 121 is a code";
    EXPECT_EQ(ProcUnload(2), kErrInternal);
    EXPECT_EQ(ProcUnload(0), 0);
    EXPECT_EQ(ProcLoadedCount(), 1);
    EXPECT_EQ(ProcFind(Ref("SHARED"), &start), 0) << "later records move down";
    EXPECT_EQ(ProcFind(Ref("ONLY1"), &start), kNotFound);
    EXPECT_EQ(ProcUnload(0), 0);
    EXPECT_EQ(BlockCount(0, gMemory.slotCount, 1, nullptr), blocks - 2) << "both blocks freed";
}

TEST_F(CompileTest, TraceUnderBitEight) {
    Source("T.PRC", {"X=1", "IF X", "MESSAGE 'hi'", "ENDIF"});
    ASSERT_EQ(ProcLoad(Ref("T.PRC")), 0);
    CompiledProc* p = ProcAt(0);
    ProcTrace(p, 0);
    EXPECT_FALSE(Exists("PrcLog.txt")) << "the default _TRACE writes nothing";
    VarSysSet(kSysTrace, 8);
    for (uint16_t k = 0; k < p->count; ++k) {
        p->position = k;
        ProcTrace(p, p->statements[k].command);
    }
    EXPECT_EQ(Read("PrcLog.txt"), "1\t X=1\r\n2\tIF X\r\n3\tMESSAGE 'hi'\r\n4\tENDIF \r\n");
}

}  // namespace
