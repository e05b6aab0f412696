// Running procedures: control statements, loops of each kind, subroutines,
// CALL with arguments and local variables, LOCALVARS, the value handed back
// for EXEC$, the report of a failing statement, and what a run loads and
// unloads.
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "expr/hooks.h"
#include "proc_fixture.h"

namespace {

using RunTest = ProcTest;

TEST_F(RunTest, ControlStatementsAndLoops) {
    struct Case {
        const char* setup;  // evaluated before the run
        std::vector<std::string> lines;
        const char* outcome;
    } cases[] = {
        // Loops of each kind, I from 0.
        {"I=0", {"DO_WHILE I<3", "I=I+1", "LOOP", "I"}, "N 3"},
        {"I=0", {"DO_UNTIL I==4", "I=I+1", "LOOP", "I"}, "N 4"},
        {"I=0", {"DO", "I=I+1", "LOOP_WHILE I<5", "I"}, "N 5"},
        {"I=0", {"DO", "I=I+1", "LOOP_UNTIL I==2", "I"}, "N 2"},
        {"I=9", {"DO_WHILE I<3", "I=I+1", "LOOP", "I"}, "N 9"},
        // IF ... ELSE ... ENDIF both ways, IF_TRUE and IF_FALSE.
        {"A=1", {"IF A>1", "X=1", "ELSE", "X=2", "ENDIF", "X"}, "N 2"},
        {"A=5", {"IF A>1", "X=1", "ELSE", "X=2", "ENDIF", "X"}, "N 1"},
        {"A=5", {"X=0", "IF_TRUE A", "X=1", "ENDIF", "X"}, "N 1"},
        {"A=5", {"X=0", "IF_FALSE A", "X=1", "ENDIF", "X"}, "N 0"},
        // Nested blocks: the count of pairs I<J for I, J in 0..2.
        {"N=0",
         {"I=0", "DO_WHILE I<3", "J=0", "DO_WHILE J<3", "IF I<J", "N=N+1", "ENDIF", "J=J+1", "LOOP",
          "I=I+1", "LOOP", "N"},
         "N 3"},
        // GOTO forward and back.
        {"I=0",
         {":AGAIN", "I=I+1", "IF I<4", "GOTO AGAIN", "ENDIF", "GOTO DONE", "I=100", ":DONE", "I"},
         "N 4"},
        // Subroutines, nested; END stops before the subroutine text.
        {"T=0",
         {"GOSUB ADD", "GOSUB ADD", "T", "END", ":ADD", "GOSUB ONE", "RETURN", ":ONE", "T=T+1",
          "RETURN"},
         "N 2"},
        // RETURN outside a subroutine ends normally; so does the last line.
        {"", {"X$='a'", "RETURN", "X$='b'"}, "T a"},
        {"", {"X$='a'", "X$+'z'"}, "T az"},
        // The value is the last expression statement run; none gives "".
        {"", {"X=7", "IF X", "ENDIF"}, "N 7"},
        {"", {"GOTO E", ":E"}, "T "},
        {"", {"; nothing but remarks"}, "T "},
        // Brackets in a statement are expanded before it is evaluated.
        {"N=3", {"X$='[N*2]'", "X$"}, "T 6"},
        // A block that is never closed: the run goes on to the end.
        {"A=0", {"X=1", "IF A", "X=2"}, "N 1"},
        {"A=1", {"X=1", "IF A", "X=2", "ELSE", "X=3"}, "N 2"},
    };
    for (const Case& c : cases) {
        if (c.setup[0] != '\0') Set(c.setup);
        Source("C.PRC", c.lines);
        EXPECT_EQ(RunFile("C.PRC"), c.outcome) << c.lines[0] << " / " << c.lines[1];
        EXPECT_EQ(ProcLoadedCount(), 0) << "the file is unloaded after the run";
        EXPECT_EQ(DynCount(kListResults), 0);
    }
}

// A run holds exactly 64 pending returns: a subroutine entered 64 times
// over comes back out; the 65th GOSUB fails with 133 (lines count from 0).
TEST_F(RunTest, SixtyFourPendingReturnsAndNoMore) {
    const std::vector<std::string> nest = {"N=0",   "GOSUB DEEP", "N",          "END",   ":DEEP",
                                           "N=N+1", "IF N<L",     "GOSUB DEEP", "ENDIF", "RETURN"};
    Set("L=64");
    Source("C.PRC", nest);
    EXPECT_EQ(RunFile("C.PRC"), "N 64");
    Set("L=65");
    EXPECT_EQ(RunFile("C.PRC"), "E 133: Line: 7 (+ remmarks):\r\n DEEP");
    EXPECT_EQ(ReadNumber("N"), 6400) << "64 entries ran before the GOSUB that failed";
}

TEST_F(RunTest, FailingStatementsAreReported) {
    struct Case {
        std::vector<std::string> lines;
        const char* outcome;
    } cases[] = {
        // A command with no handler installed.
        {{"X=1", "; remark", "MESSAGE 'low', X"},
         "E 148: Line: 2 (+ remmarks):\r\nMESSAGE 'low', X"},
        // A failing condition: the keyword of a control statement is empty.
        {{"IF (1", "ENDIF"}, ""},
        // More than 64 pending returns.
        {{":DEEP", "GOSUB DEEP"}, "E 133: Line: 1 (+ remmarks):\r\n DEEP"},
        // A callee that takes one of two arguments.
        {{"CALL TAKE1,C.PRC (1,2)", "END", "DEF_FN TAKE1", "LOCALVARS B"},
         "E 147: LOCALVARS\r\nLine: 1 (+ remmarks):\r\n TAKE1,C.PRC (1,2)"},
        {{"LOCALVARS A,B(", "END"}, "E 128: Line: 1 (+ remmarks):\r\n A,B("},
        {{"CALL NOWHERE", "END"}, "E 147: NOWHERE\r\nLine: 1 (+ remmarks):\r\n NOWHERE"},
        {{"CALL X,C.PRC 1,2"}, "E 147: Line: 1 (+ remmarks):\r\n X,C.PRC 1,2"},
    };
    for (const Case& c : cases) {
        Source("C.PRC", c.lines);
        std::string out = RunFile("C.PRC");
        if (c.outcome[0] == '\0') {
            // Only the shape: the engine's own detail comes first.
            EXPECT_EQ(out.substr(0, 2), "E ") << c.lines[0];
            EXPECT_NE(out.find("\r\nLine: 1 (+ remmarks):\r\n (1"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, c.outcome) << c.lines[0];
            EXPECT_EQ(ErrorLast() >> 16, kModExecRunTime) << c.lines[0];
        }
        EXPECT_EQ(ProcLoadedCount(), 0) << "unloaded whether the run failed or not";
    }
}

TEST_F(RunTest, CallWithArgumentsAndLocalVariables) {
    Source("LIB.PRC", {"DEF_FN ADD", "LOCALVARS A#,B#,C$", "SUM#=A#+B#", "TAG$=C$", "LAST$=C$",
                       "END", "DEF_FN TWICE", "LOCALVARS W#", "CALL ADD,,0 (W#,W#,'t')"});
    ASSERT_EQ(ProcLoad(Ref("LIB.PRC")), 0);
    // Local: the callee's new variables go with it; existing ones keep
    // what it assigned.
    Set("TAG$='old'");
    Source("MAIN.PRC", {"N#=2", "CALL ADD (N#*2,1.5,'x')", "TAG$"});
    EXPECT_EQ(RunFile("MAIN.PRC"), "T x");
    EXPECT_FALSE(VarExists("SUM#"));
    EXPECT_FALSE(VarExists("A#"));
    // With LOCAL 0 the variables stay; entry and file may be text values.
    Source("MAIN.PRC", {"E$='ADD'", "CALL E$,,0 (1,2,'y')", "SUM#"});
    EXPECT_EQ(RunFile("MAIN.PRC"), "N 3");
    EXPECT_EQ(ReadText("LAST$"), "y");
    // Fewer arguments than names: the first names are empty.
    Source("MAIN.PRC", {"CALL ADD,,0 ('z')", "SUM#"});
    EXPECT_EQ(RunFile("MAIN.PRC"), "N 0");
    EXPECT_EQ(ReadText("LAST$"), "z");
    // Runs nest: the callee calls in turn; the library stays loaded.
    Source("MAIN.PRC", {"CALL TWICE (4)", "SUM#"});
    EXPECT_EQ(RunFile("MAIN.PRC"), "N 8");
    EXPECT_EQ(ReadText("LAST$"), "t");
    EXPECT_FALSE(VarExists("W#"));
    EXPECT_EQ(ProcLoadedCount(), 1);
    EXPECT_EQ(DynCount(kListArgs), 0);
}

TEST_F(RunTest, EntriesFilesAndUnloading) {
    Source("OLD.PRC", {"DEF_FN E", "R$='old'", "R$"});
    Source("NEW.PRC", {"DEF_FN E", "R$='new'", "R$", "END", "DEF_FN F", "'f'"});
    Source("OTHER.PRC", {"'other'"});
    ASSERT_EQ(ProcLoad(Ref("OLD.PRC")), 0);
    // The newest procedure wins; the file loaded for the run goes with it.
    EXPECT_EQ(RunFile("NEW.PRC", "E"), "T new");
    EXPECT_EQ(ProcLoadedCount(), 1);
    EXPECT_EQ(RunFile("", "E"), "T old");
    // A file that does not hold the entry: the older procedure runs and
    // stays loaded; the file is unloaded all the same.
    EXPECT_EQ(RunFile("OTHER.PRC", "E"), "T old");
    EXPECT_EQ(ProcLoadedCount(), 1);
    EXPECT_EQ(RunFile("OTHER.PRC", "NONE"), "E 147: NONE");
    EXPECT_EQ(ProcLoadedCount(), 1);
    EXPECT_EQ(RunFile("NEW.PRC", "F"), "T f");
    EXPECT_EQ(RunFile("", ""), "E 147: ");
    EXPECT_EQ(RunFile("MISSING.PRC"), "E 164: MISSING.PRC");
    EXPECT_EQ(ProcLoadedCount(), 1);
}

TEST_F(RunTest, ExecReachesTheRunner) {
    Source("P.PRC", {"DEF_FN TOTAL", "Q#=Q#+1.25", "Q#*2", "END", "DEF_FN NAME", "'Stock'"});
    // The runner is there once a procedure has been compiled.
    ErrorClear();
    EXPECT_EQ(ExprCheck(T("R$=EXEC$('TOTAL';'P.PRC')")), kErrFeatureRemoved);
    EXPECT_EQ(S(ErrorDetail()).substr(0, 9), "EXEC$()\r\n");
    ASSERT_EQ(ProcUnload(ProcLoad(T("P.PRC"))), 0);
    EXPECT_EQ(ExprCheck(T("R$=EXEC$('TOTAL';'P.PRC')")), 0);
    EXPECT_EQ(ReadText("R$"), "2.5");
    EXPECT_EQ(ExprCheck(T("R$=EXEC$('NAME';'P.PRC')+'!'")), 0);
    EXPECT_EQ(ReadText("R$"), "Stock!");
    EXPECT_EQ(ReadNumber("Q#"), 125) << "EXEC$ runs without local variables";
    EXPECT_EQ(DynCount(kListResults), 0);
}

TEST_F(RunTest, RunFromTheStartGoesBackToItsOpenSets) {
    for (const char* f : {"PLDICC.DAT", "PLREL.DAT", "PLRELUP.DAT"}) {
        std::filesystem::copy(std::string(PELLINOR_SOURCE_DIR "/app/") + f, Linux("Pellinor/") + f);
    }
    Folder("My Documents");
    ASSERT_EQ(DictRead(T("\\Pellinor"), T("PL"), T("\\My Documents")), 0);
    ASSERT_EQ(DataFilesPrepare(), 0);
    Source("SETS.PRC",
           {"X=FILESEL('items')", "X=FILESEL('stock')", "END", "DEF_FN OPEN", "X=FILESEL('items')",
            "END", "DEF_FN FAIL", "X=FILESEL('items')", "MESSAGE 'x'"});
    EXPECT_EQ(RunFile("SETS.PRC"), "N 0");
    EXPECT_EQ(DynCount(kListOpenSets), 0);
    // A run by entry, or one that fails, leaves them to its caller.
    EXPECT_EQ(RunFile("SETS.PRC", "OPEN"), "N 0");
    EXPECT_EQ(DynCount(kListOpenSets), 1);
    EXPECT_EQ(RunFile("SETS.PRC", "FAIL").substr(0, 6), "E 148:");
    EXPECT_EQ(DynCount(kListOpenSets), 2);
    FileCloseAll();
    DictFree();
}

TEST_F(RunTest, TraceOfEveryStatementRun) {
    VarSysSet(kSysTrace, 8);
    Source("T.PRC", {"I=0", "DO_WHILE I<2", "I=I+1", "LOOP", "END", "NOT=1"});
    EXPECT_EQ(RunFile("T.PRC"), "N 2");
    EXPECT_EQ(Read("PrcLog.txt"),
              "1\t I=0\r\n2\tDO_WHILE I<2\r\n3\t I=I+1\r\n4\tLOOP \r\n2\tDO_WHILE I<2\r\n"
              "3\t I=I+1\r\n4\tLOOP \r\n2\tDO_WHILE I<2\r\n5\tEND \r\n");
}

}  // namespace
