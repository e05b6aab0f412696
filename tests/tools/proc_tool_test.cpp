// pellinor-tool proc and check, run as an author runs them, against a copy
// of the sample application in a device root of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

// One ITEMS record of the sample application: code, description, unit,
// price, stock and minimum in their stored widths (78 bytes).
struct Item {
    const char* code;
    const char* desc;
    const char* stock;
    const char* minimum;
};

std::string Padded(const std::string& s, size_t width, bool right) {
    std::string pad(width - s.size(), ' ');
    return right ? pad + s : s + pad;
}

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

class ProcToolTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        Folder("My Documents");
        SampleApplication();
    }

    // Lays out the items file with its index; the items must be given in
    // the order of both keys (code, and description then code).
    void Items(const std::vector<Item>& items) {
        std::string data, index = Le32(0) + Le32(static_cast<uint32_t>(items.size()));
        for (const Item& i : items) {
            data += Padded(i.code, 10, false) + Padded(i.desc, 30, false) +
                    Padded("BOX", 4, false) + Padded("1.00", 10, true) + Padded(i.stock, 12, true) +
                    Padded(i.minimum, 12, true);
        }
        for (int key = 0; key < 2; ++key) {
            for (uint32_t n = 0; n < items.size(); ++n) index += Le32(n);
        }
        Write("My Documents/items.FD", data);
        Write("My Documents/items.DIR", index);
    }

    void Source(const std::string& name, std::initializer_list<std::string> lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        Write("Pellinor/" + name, text);
    }

    // The tool's standard output; standard error goes to errors.txt.
    std::string Run(const std::string& args, int* exitCode) {
        return ToolRun(args + " 2>'" + root + "/errors.txt'", exitCode);
    }
    std::string Proc(const std::string& args, int* exitCode) {
        return Run("proc --root='" + root + "' " + args, exitCode);
    }
};

TEST_F(ProcToolTest, SampleStockCheckListsItemsBelowTheirMinimum) {
    Items({{"A100", "Bolts M6", "3.00", "10.00"},
           {"A200", "Nuts M6", "50.00", "20.00"},
           {"B300", "Washers", "0.00", "5.00"}});
    int code;
    EXPECT_EQ(Proc("STOCKLOW.PRC", &code), "N 2\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read("My Documents/stocklow.txt"),
              "CODE;DESCRIPTION;STOCK;MINIMUM\r\nA100;Bolts M6;3.00;10.00\r\n"
              "B300;Washers;0.00;5.00\r\n");
    // Run again by its entry point: the list is written afresh.
    Items({{"A100", "Bolts M6", "30.00", "10.00"}});
    EXPECT_EQ(Proc("STOCKLOW.PRC STOCKLOW", &code), "N 0\n");
    EXPECT_EQ(Read("My Documents/stocklow.txt"), "CODE;DESCRIPTION;STOCK;MINIMUM\r\n");
}

// EXEC$ reaches the procedure runner that start-up installs, so the first
// procedure of a run can come from an expression.
TEST_F(ProcToolTest, ExecRunsAProcedureBeforeAnyOtherWasCompiled) {
    Items({{"A100", "Bolts M6", "3.00", "10.00"}});
    int code;
    EXPECT_EQ(Run("eval --root='" + root + "' 'EXEC$(\"STOCKLOW\";\"STOCKLOW.PRC\")'", &code),
              "T 1\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read("My Documents/stocklow.txt"),
              "CODE;DESCRIPTION;STOCK;MINIMUM\r\nA100;Bolts M6;3.00;10.00\r\n");
}

TEST_F(ProcToolTest, PrintsTheValueOrTheError) {
    Source("T.PRC", {"N=4", "N*1.5", "END", "DEF_FN NAME", "'Pe\\llinor'+FN$CHRS(9)", "END",
                     "DEF_FN BAD", "X=1", "MESSAGE 'x'"});
    Source("BAD.PRC", {"X=1", "GOTO NOWHERE"});
    // A run that fails or does not compile exits with 1.
    struct Case {
        const char* args;
        const char* out;
        int code;
    } cases[] = {
        {"T.PRC", "N 6\n", 0},
        {"T.PRC NAME", "T Pe\\\\llinor\\t\n", 0},
        {"T.PRC BAD", "E 148 FEATUREREMOVED: Line: 7 (+ remmarks):\\r\\nMESSAGE 'x'\n", 1},
        {"T.PRC NONE", "E 147 SINTAXERROR: NONE\n", 1},
        {"BAD.PRC", "E 147 SINTAXERROR: \\r\\nLabel 'NOWHERE' in line 2 (+ remmarks) not found\n",
         1},
        {"NO.PRC", "E 164 File Not Found: NO.PRC\n", 1},
        {"-- T.PRC", "N 6\n", 0},
    };
    for (const Case& c : cases) {
        int code;
        EXPECT_EQ(Proc(c.args, &code), c.out) << c.args;
        EXPECT_EQ(code, c.code) << c.args;
    }
}

// Procedures that touch no data file need no dictionary, for proc as for
// check.
TEST_F(ProcToolTest, RunAndCheckWithoutADictionary) {
    Write("Bare/HELLO.PRC", "'Hello'\r\n");
    int code;
    EXPECT_EQ(Proc("--app='\\Bare' HELLO.PRC", &code), "T Hello\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Run("check --app='\\Bare' --root='" + root + "'", &code), "");
    EXPECT_EQ(code, 0);
}

// A file too large for the line queue is there but cannot be read: the
// error says so rather than only that it was not found.
TEST_F(ProcToolTest, TooLargeAFileIsNamedAsSuch) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "X=1\r\n";
    Write("Pellinor/BIG.PRC", text);
    int code;
    // The line where it stops depends on what the line queue already holds.
    EXPECT_EQ(
        Proc("BIG.PRC", &code)
            .rfind("E 164 File Not Found: BIG.PRC\\r\\n(too large to read: it stops at line ", 0),
        0u);
    EXPECT_EQ(code, 1);
}

TEST_F(ProcToolTest, TraceGoesToStandardError) {
    Source("T.PRC", {"I=0", "DO_WHILE I<1", "I=I+1", "LOOP"});
    int code;
    EXPECT_EQ(Proc("T.PRC --trace", &code), "N 1\n");
    EXPECT_EQ(Read("errors.txt"),
              "1\t I=0\r\n2\tDO_WHILE I<1\r\n3\t I=I+1\r\n4\tLOOP \r\n2\tDO_WHILE I<1\r\n");
    EXPECT_FALSE(Exists("PrcLog.txt"));
}

TEST_F(ProcToolTest, UsageErrors) {
    for (const char* args : {"", "--bogus T.PRC", "A.PRC E EXTRA", "--app"}) {
        int code;
        Proc(args, &code);
        EXPECT_EQ(code, 2) << args;
    }
    int code;
    Run("check --root='" + root + "' EXTRA", &code);
    EXPECT_EQ(code, 2);
}

TEST_F(ProcToolTest, CheckCompilesEveryProcedureFile) {
    int code;
    EXPECT_EQ(Run("check --root='" + root + "'", &code), "");
    EXPECT_EQ(code, 0) << "the sample application compiles";
    Source("BAD.PRC", {"X=1", "IF A", "ENDIF", "LOOP"});
    Source("GOOD.PRC", {"X=1"});
    // The detail's lines each on a line of their own, indented.
    EXPECT_EQ(Run("check --root='" + root + "'", &code),
              "BAD.PRC:4: E 147 SINTAXERROR:\n"
              "  Final of Conditional or loop without \n"
              "  Begin (Loop, Endif...) in line 4 (+ remmarks)\n");
    EXPECT_EQ(code, 1);
}

// A line nested far beyond what the evaluator takes: the check names it and
// running it is an error, not a crash; a procedure calling itself without
// end stops with an error too.
TEST_F(ProcToolTest, DeepLinesAndEndlessCallsEndInAnError) {
    Source("DEEP.PRC", {"X=1", "X=0" + std::string(50000, '-') + "1"});
    Source("LOOP.PRC", {"DEF_FN LOOP", "CALL LOOP", "END"});
    int code;
    EXPECT_EQ(Run("check --root='" + root + "'", &code), "DEEP.PRC:2: E 129 Loop Failure:\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Proc("DEEP.PRC", &code).substr(0, 6), "E 129 ");
    EXPECT_EQ(Proc("LOOP.PRC LOOP", &code).substr(0, 2), "E ");
}

}  // namespace
