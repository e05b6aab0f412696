// pellinor-tool grid: button grid layouts and caption pictures without
// windows.
#include <gtest/gtest.h>

#include <string>

#include "tool_run.h"

namespace {

// Feeds the grid command sizes, button counts and captions, and compares the layout or picture
// line it prints, with no device root involved. Each table row is one run of the tool. Bad
// arguments must end with 2 and the usage text, while --help ends with 0.
TEST(GridTool, PrintsTheLayout) {
    struct Case {
        const char* args;
        const char* out;
    };
    // In the first case the space left over is shared out: 240-90=150 across, and (300-5*52)/5=8
    // down. Each margin is half its gap, rounded down, so a gap of 1 gives 0.
    const Case cases[] = {
        {"grid 240 300 5 --columns 1 --rows 5 --cell 90x52 --flags 3",
         "columns=1 rows=5 cell=90x52 gap=150,8 margin=75,4\n"},
        {"grid 720 650 4", "columns=2 rows=10 cell=200x50 gap=6,6 margin=3,3\n"},
        // A tiny area with many buttons ends (the cell stops shrinking).
        {"grid 60 62 200", "columns=10 rows=10 cell=5x5 gap=6,6 margin=3,3\n"},
        {"grid --columns=20 --rows=1 10 100 3 --flags 255",
         "columns=20 rows=1 cell=0x50 gap=1,50 margin=0,25\n"},
        {"grid -- 10 10 0", "columns=1 rows=0 cell=200x50 gap=6,6 margin=3,3\n"},
    };
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(ToolRun(c.args, &code), c.out) << c.args;
        EXPECT_EQ(code, 0) << c.args;
    }
}

TEST(GridTool, PrintsPictures) {
    struct Case {
        const char* text;
        const char* out;
    };
    // A picture needs "/#" and a number; "/Exit" stays a caption. With nothing before the slash,
    // the caption is what follows the first comma.
    const Case cases[] = {{"Stock/#3", "picture=3 caption=Stock\n"},
                          {"Stock", "picture=none caption=Stock\n"},
                          {"/Exit", "picture=none caption=/Exit\n"},
                          {"/#7,A,B", "picture=7 caption=A,B\n"}};
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(ToolRun(std::string("grid --picture '") + c.text + "'", &code), c.out);
        EXPECT_EQ(code, 0) << c.text;
    }
}

TEST(GridTool, UsageErrorsExitWith2) {
    for (const char* args : {"grid", "grid 1 2", "grid 1 2 3 4", "grid 1 2 x", "grid 1 2 3 --bogus",
                             "grid 1 2 3 --cell 9", "grid 1 2 3 --rows", "grid --picture"}) {
        int code = -1;
        std::string out = ToolRun(std::string(args) + " 2>&1", &code);
        EXPECT_EQ(code, 2) << args;
        EXPECT_NE(out.find("usage: pellinor-tool grid"), std::string::npos) << args;
    }
    int code = -1;
    // Standard error is not joined here, so the help must come on standard output.
    EXPECT_NE(ToolRun("grid --help", &code).find("usage:"), std::string::npos);
    EXPECT_EQ(code, 0);
    EXPECT_NE(ToolRun("grid 1 2 3 --bogus 2>&1", &code)
                  .find("pellinor-tool grid: unknown option --bogus\n"),
              std::string::npos);
}

}  // namespace
