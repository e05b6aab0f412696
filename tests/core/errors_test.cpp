// Error names, the error register, the detail text, the report text and
// the error box.
#include "core/errors.h"

#include <gtest/gtest.h>

#include <string>

#include "core/dynstrings.h"
#include "device_root_fixture.h"
#include "platform/platform.h"

namespace {

using ErrorsTest = DeviceRootTest;

// The cast comes before the shift because a uint16_t would be promoted to signed int, where a
// module number of 0x8000 or more would overflow.
uint32_t Reg(ErrorCode code, uint16_t module) {
    return code | (static_cast<uint32_t>(module) << 16);
}

TEST_F(ErrorsTest, NamesAndModuleNames) {
    struct Case {
        ErrorCode code;
        const char* name;
    };
    // Besides the named codes, this tries the neighbours of the named range (121 and 186) and a
    // gap inside it (182). An unknown code reads "Undefined", whereas an unknown module number
    // gives an empty name.
    for (Case c : {Case{122, "User Canceled"}, Case{127, "Out of Data"}, Case{145, "OUTOFMEMORY"},
                   Case{163, "BADINPUTDATA"}, Case{179, "Windows Control Error"},
                   Case{185, "Graphic Support Low"}, Case{0, "Undefined"}, Case{50, "Undefined"},
                   Case{121, "Undefined"}, Case{182, "Undefined"}, Case{186, "Undefined"},
                   Case{0xffff, "Undefined"}}) {
        EXPECT_EQ(S(ErrorName(c.code)), c.name) << c.code;
    }
    struct Module {
        uint16_t number;
        const char* name;
    };
    for (Module m :
         {Module{1, "STRINGINIT"}, Module{8, "Malloc-MemAcums"}, Module{14, "DynStrings"},
          Module{17, "Streams"}, Module{22, "HtmlScan"}, Module{0, ""}, Module{23, ""}}) {
        EXPECT_EQ(S(ErrorModuleName(m.number)), m.name) << m.number;
    }
}

TEST_F(ErrorsTest, RegisterKeepsTheFirstSeriousCodeUntilForced) {
    // A non-zero condition returns the last argument, 7 here, even when the code is too low to be
    // noted. Condition 0 returns 0, so a caller can return the result directly.
    EXPECT_EQ(ErrorNote(1, kModSort, 100, 7), 7);
    EXPECT_EQ(ErrorLast(), 0u) << "a warning is not noted";
    EXPECT_EQ(ErrorNote(0, kModSort, 145, 7), 0);
    EXPECT_EQ(ErrorLast(), 0u) << "condition 0 notes nothing";
    EXPECT_EQ(ErrorNote(1, kModSort, 145, 9), 9);
    // The earlier 145 stays in the register: a later error does not hide the first one.
    EXPECT_EQ(ErrorNote(1, kModDevices, 163, 0), 0);
    EXPECT_EQ(ErrorLast(), Reg(145, kModSort));
    // Condition 2 forces the note, so even 50, which condition 1 would not note, replaces 145.
    ErrorNote(2, kModDevices, 50, 0);
    EXPECT_EQ(ErrorLast(), Reg(50, kModDevices)) << "a forced note replaces, whatever the code";

    // The text form works the other way round: condition 0 passes the text through, and a raised
    // condition replaces it with the error text of the code.
    EXPECT_EQ(S(ErrorNoteStr(0, kModSort, 130, T("kept"))), "kept");
    EXPECT_EQ(S(ErrorNoteStr(1, kModSort, 130, T("kept"))), Err(130));
}

TEST_F(ErrorsTest, DetailTextSetAppendAndClear) {
    // The last argument chooses between appending (1) and replacing (0). Appending puts CR LF
    // between the old and new text, but not in front of the first one.
    EXPECT_EQ(ErrorSetText(164, T("first"), 1), 164) << "appending to nothing sets";
    EXPECT_EQ(S(ErrorDetail()), "first");
    ErrorSetText(0, T("second"), 1);
    EXPECT_EQ(S(ErrorDetail()), "first\r\nsecond");
    ErrorSetText(0, T("fresh"), 0);
    EXPECT_EQ(S(ErrorDetail()), "fresh");
    // Notes a code first, so that the clear has both a register and a detail to empty.
    ErrorNote(1, kModStreams, 164, 0);
    ErrorClear();
    EXPECT_EQ(ErrorLast(), 0u);
    EXPECT_EQ(S(ErrorDetail()), "");
}

// A long detail is cut back before its last line breaks until it is at most
// 1024 bytes, then the new text is added.
TEST_F(ErrorsTest, AppendingCutsALongDetailFromTheEnd) {
    // The detail is 600 + 2 + 600 = 1202 bytes, over the bound. Cutting before the line break
    // leaves 600 bytes, and the new line follows.
    std::string a(600, 'a');
    std::string b(600, 'b');
    ErrorSetText(0, T(a + "\r\n" + b), 0);
    ErrorSetText(0, T("new"), 1);
    EXPECT_EQ(S(ErrorDetail()), a + "\r\nnew");

    // The bound applies to the old detail alone, so 1024 bytes stay whole and the result grows to
    // 1027.
    std::string exact = std::string(1020, 'k') + "\r\nzz";  // 1024 bytes: kept whole
    ErrorSetText(0, T(exact), 0);
    ErrorSetText(0, T("n"), 1);
    EXPECT_EQ(S(ErrorDetail()), exact + "\r\nn");

    // With no line break left the detail is cut to the bound, so that the
    // cutting ends.
    std::string plain(3000, 'p');
    ErrorSetText(0, T(plain), 0);
    ErrorSetText(0, T("x"), 1);
    EXPECT_EQ(S(ErrorDetail()), std::string(1024, 'p') + "\r\nx");
}

TEST_F(ErrorsTest, ReportTexts) {
    struct Case {
        ErrorCode code;
        ErrorCode registerCode;
        uint16_t registerModule;
        const char* detail;
        const char* text;
    };
    // Low codes such as 50 and 120 give the bare warning text and drop the detail. 126 shows the
    // detail alone, or its own name when there is none. Code 0xffff takes code and module from the
    // register, so 164 from Streams gives "File Not Found(Streams)". Module 0 leaves out the
    // brackets.
    const Case cases[] = {
        {0, 0, 0, "", "Process Completed Succesfully"},
        {50, 0, 0, "", "Warning "},
        {120, 0, 0, "ignored", "Warning "},
        {122, 0, 0, "ignored", "User Canceled"},
        {126, 0, 0, "Field A is wrong", "Field A is wrong"},
        {126, 0, 0, "", "Bad user data"},
        {121, 0, 0, "", "Undefined"},
        {163, 163, 0, "Process not defined", "Error BADINPUTDATA: Process not defined"},
        {145, 145, kModStringInit, "", "Error OUTOFMEMORY(STRINGINIT)"},
        {0xffff, 164, kModStreams, "\\x.txt", "Error File Not Found(Streams): \\x.txt"},
        {0xffff, 0, 0, "", "Error Undefined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ErrorClear();
        // Forced, so that the code is noted whatever its value. When the case has no register
        // code, the register stays as ErrorClear left it.
        if (c.registerCode != 0) ErrorNote(2, c.registerModule, c.registerCode, 0);
        ErrorSetText(0, T(c.detail), 0);
        // Marked after the detail is set, so that the count covers the report alone. Releasing the
        // mark drops the entry before the next case.
        uint16_t mark = AreaMark();
        StrRef r = ErrorReportText(c.code);
        EXPECT_EQ(S(r), c.text);
        EXPECT_EQ(AreaMark(), mark + 1) << "exactly one new entry";
        AreaRelease(mark);
    }
}

struct ShownBox {
    std::string text;
    std::string caption;
    uint32_t style;
    int calls;
};
ShownBox gShown;

int CaptureBox(uint32_t, const char* text, const char* caption, uint32_t style) {
    // The strings are copied because the handler's pointers need not outlive the call. The new
    // object is built before the assignment, so it still reads the old call count.
    gShown = ShownBox{text, caption, style, gShown.calls + 1};
    return kIdOk;
}

// The box shows the report once; the detail is emptied in place, so the
// list's later entries (the log file name) stay where they are.
TEST_F(ErrorsTest, ShowUsesCaptionAndStyleByCodeAndEmptiesTheDetail) {
    PlatSetMessageBoxHandler(CaptureBox);
    ASSERT_EQ(DynSet(kListSettings, kSetLogFile, T("mylog.txt")), 0);
    ErrorNote(1, kModDataFile, 131, 0);
    ErrorSetText(131, T("\\data.fd"), 0);
    // The box names the module DataFile, which comes from the register note made above and not
    // from the argument.
    EXPECT_EQ(ErrorShow(131), 0);
    EXPECT_EQ(gShown.text, "Error File I/O(DataFile): \\data.fd");
    EXPECT_EQ(gShown.caption, "Fatal Error Ocurred");
    EXPECT_EQ(gShown.style, kMbOk | kMbIconStop);
    EXPECT_EQ(S(ErrorDetail()), "");
    EXPECT_EQ(S(DynGet(kListSettings, kSetLogFile)), "mylog.txt");

    // A warning code takes the information caption and the exclamation icon, and no module or
    // detail appears in the text.
    EXPECT_EQ(ErrorShow(4), 0);
    EXPECT_EQ(gShown.text, "Warning ");
    EXPECT_EQ(gShown.caption, "Information Message");
    EXPECT_EQ(gShown.style, kMbOk | kMbIconExclamation);
    // The handler is global, so it is taken off again for the tests that follow.
    PlatSetMessageBoxHandler(nullptr);
}

}  // namespace
