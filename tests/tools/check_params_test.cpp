// pellinor-tool check warning about parameter names nothing reads, run on a
// copy of the sample application with definition files of its own: likely
// typos named with the closest known name, every name the runtime gives a
// meaning to passed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/temp_root.h"
#include "screens/params.h"
#include "tool_run.h"

namespace {

class CheckParamsTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        Folder("My Documents");
        SampleApplication();
    }
    // The check's lines in order: the files come in the folder's order.
    std::string Check(int* code) {
        std::stringstream in(ToolRun("check --root='" + root + "' 2>&1", code));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const std::string& l : lines) out += l;
        return out;
    }
};

TEST_F(CheckParamsTest, UnknownNamesAreWarnedAboutWithTheClosestKnownOne) {
    // A screen whose parameters hold typos beside names that are sound: a
    // field's own perform parameter, a prefixed name, the numbered header
    // conditions, names in the colon form, separators inside quotes.
    Write("Pellinor/TYPO.PAN",
          " 0100101<?>Typo|\n 0100101Code|\n 0110107010110A|\n 0100201Desc|\n 0110207010230A|\n");
    Write("Pellinor/TYPO.PPN",
          "01 FD$=\"_TCODE$,_TDESC$\":NOEDT$=\"_TDESC$\"\n"
          "01 OPEN$=\"items\" HELP$:\"PLHELP\"&SAVED$=\"A:B C&D/E=1\"\n"
          "01 _TCODE$$=\"_TDESC$\":_TCDE$$=\"_TDESC$\":PAY.ALARM$=\"x\":PAY.ALRM$=\"x\"\n"
          "01 WRITECAB7$=\"1\":fd$=\"x\":IK$(2)=\"x\":FROBNICATE%=3:SCREENSIZE$=\"26,8\"\n");
    // An accept's own parameters after " /", and a document line's section
    // parameters with a name its text asks for in brackets.
    Write("Pellinor/ASK.PPN",
          "01 WINNAME$=\"Ask\":ACBOUND$=\"'Item:':'A10' /OPEN$=items:ALARMS$='x';1\"\n"
          "01 ACCEPT_PRC%=24:WINAME$=\"Ask\"\n");
    Write("Pellinor/SECT.DOC",
          "0101 Title\n"
          "0301 [WHO] \\  \\\x19WHS{3} /TOTALBASE%=1:WHO=\"all\":BRKEN$=\"x\"\n"
          "0401 Total\x18 /MAXLINES%=3\n");
    int code = -1;
    EXPECT_EQ(Check(&code),
              "ASK.PPN:1: warning: unknown parameter name 'ALARMS$' in ACBOUND$ (did you mean "
              "'ALARM$'?)\n"
              "ASK.PPN:1: warning: unknown parameter name 'WINAME$' (did you mean 'WINNAME$'?)\n"
              "SECT.DOC:2: warning: unknown section parameter 'BRKEN$' (did you mean 'BRKEND$'?)\n"
              "SECT.DOC:3: warning: unknown section parameter 'MAXLINES%' (did you mean "
              "'MAXLINE%'?)\n"
              "TYPO.PPN:1: warning: unknown parameter name 'FROBNICATE%'\n"
              "TYPO.PPN:1: warning: unknown parameter name 'NOEDT$' (did you mean 'NOEDIT$'?)\n"
              "TYPO.PPN:1: warning: unknown parameter name 'PAY.ALRM$' (did you mean "
              "'ALARM$'?)\n"
              "TYPO.PPN:1: warning: unknown parameter name '_TCDE$$' (did you mean "
              "'_TCODE$$'?)\n"
              "TYPO.PPN:1: warning: unknown parameter name 'fd$' (did you mean 'FD$'?)\n");
    EXPECT_EQ(code, 0) << "warnings alone fail nothing";

    // With an error beside them the check fails as before.
    Write("Pellinor/BROKEN.PRC", "GOTO NOWHERE\n");
    std::string out = Check(&code);
    EXPECT_NE(out.find("BROKEN.PRC:1: E 147 SINTAXERROR:"), std::string::npos) << out;
    EXPECT_EQ(code, 1);
}

TEST_F(CheckParamsTest, TheSampleApplicationUsesOnlyKnownNames) {
    int code = -1;
    EXPECT_EQ(Check(&code), "");
    EXPECT_EQ(code, 0);
}

// The reference page names every parameter the runtime numbers, so that
// no name check knows is missing from it.
TEST(ParamReference, EveryNumberedNameIsOnTheReferencePage) {
    std::ifstream in(std::string(PELLINOR_SOURCE_DIR) + "/docs/reference.md");
    std::stringstream page;
    page << in.rdbuf();
    int names = 0;
    for (uint16_t n = 1; n <= 130; ++n) {
        StrRef name = ParamBareName(n);
        if (name.len == 0) continue;
        ++names;
        std::string quoted = "`" + std::string(name.ptr, name.len) + "`";
        EXPECT_NE(page.str().find(quoted), std::string::npos) << quoted;
    }
    EXPECT_GT(names, 90);
}

}  // namespace
