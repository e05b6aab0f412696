// The headless front end in memory: script steps run when the program is
// idle, checks count failures, message boxes are answered from the script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

std::string gAnswers;

PlatLResult FormProc(PlatHwnd w, uint32_t m, PlatWParam wp, PlatLParam lp) {
    if (m == kWmCommand && PlatLoWord(wp) == 3100) {
        int answer = PlatMessageBox(w, "Sure?", "Form", kMbYesNoCancel);
        gAnswers += std::to_string(answer) + " ";
    }
    if (m == kWmCommand && PlatLoWord(wp) == 3101) {
        int answer = PlatMessageBox(w, "Replace the data?", "Restore", kMbYesNo | kMbDefButton2);
        gAnswers += std::to_string(answer) + " ";
    }
    if (m == kWmSetFocus) PlatSetFocus(PlatGetDlgItem(w, 2001));
    return PlatDefWindowProc(w, m, wp, lp);
}

class Headless : public ::testing::Test {
   protected:
    FILE* out = nullptr;
    void SetUp() override {
        PlatWindowReset();
        gAnswers.clear();
        out = tmpfile();
        formClass.windowProc = FormProc;
        formClass.className = u"Form";
        PlatRegisterClass(&formClass);
    }
    PlatWndClass formClass{};
    void TearDown() override {
        PlatHeadlessStop();
        fclose(out);
    }
    // Opens a form with a field and an OK button, and runs the script in a
    // message loop until the quit message; returns what the script printed.
    std::string Run(const char* script, bool fromPipe = false) {
        if (fromPipe) {
            // As standard input brings it: through a pipe, in pieces.
            int p[2];
            EXPECT_EQ(pipe(p), 0);
            size_t n = std::strlen(script);
            EXPECT_EQ(write(p[1], script, n), static_cast<ssize_t>(n));
            close(p[1]);
            PlatHeadlessStart(p[0], out);
        } else {
            PlatHeadlessStartText(script, out);
        }
        PlatHwnd w =
            PlatCreateWindowEx(0, u"Form", u"Form", 0x80C80080, 0, 0, 300, 150, 0, 0, 0, nullptr);
        PlatCreateWindowEx(0, u"EDIT", u"", kWsChild | kWsVisible | kWsTabStop, 1, 1, 90, 26, w,
                           2001, 0, nullptr);
        PlatCreateWindowEx(0, u"BUTTON", u"OK", kWsChild | kWsVisible | kWsTabStop, 1, 53, 54, 26,
                           w, 3100, 0, nullptr);
        PlatCreateWindowEx(0, u"BUTTON", u"Restore", kWsChild | kWsVisible | kWsTabStop, 60, 53,
                           90, 26, w, 3101, 0, nullptr);
        PlatShowWindow(w, kSwShow);
        PlatMsg m;
        for (int turns = 0; turns < 10000; turns++) {
            if (!PlatPeekMessage(&m, 0, 0, 0, kPmRemove)) continue;
            if (m.message == kWmQuit) break;
            PlatTranslateMessage(&m);
            PlatDispatchMessage(&m);
        }
        fflush(out);
        rewind(out);
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
        return text;
    }
};

TEST_F(Headless, StepsRunInOrderOnceTheProgramIsIdle) {
    std::string printed =
        Run("# a comment\n"
            "type 12\n"
            "press Left\n"
            "type x\n"
            "expect 1x2\n"
            "inspect 2001\n"
            "click 3100\n"
            "answer no\n");
    EXPECT_NE(printed.find("control 2001 EDIT text=\"1x2\" enabled=1 visible=1 focus=1 caret=2"),
              std::string::npos)
        << printed;
    // The answer came after the box opened: the box waited for it.
    EXPECT_EQ(gAnswers, "7 ");
    EXPECT_EQ(PlatHeadlessFailures(), 0);
}

TEST_F(Headless, QueuedAnswersAreTakenAndAnUnexpectedBoxGetsItsFirstButton) {
    std::string printed =
        Run("answer cancel\n"
            "click 3100\n"
            "click 3100\n"
            "snapshot with the box\n"
            "press Right\n"
            "snapshot moved\n"
            "press Enter\n"
            "click 3100\n"
            "quit\n");
    EXPECT_NE(printed.find("|  >Yes<  [No]  [Cancel]  |"), std::string::npos) << printed;
    EXPECT_NE(printed.find("|  [Yes]  >No<  [Cancel]  |"), std::string::npos) << printed;
    // Queued, then pressed, then unexpected (quit cannot answer a box).
    EXPECT_EQ(gAnswers, "2 7 6 ");
    EXPECT_EQ(PlatHeadlessFailures(), 0);
}

// A question whose default is No, left unanswered by a step that cannot
// answer it or by the end of the script, is answered No: a script never
// confirms what it did not answer.
TEST_F(Headless, AnUnansweredQuestionGetsItsDefaultButton) {
    testing::internal::CaptureStderr();
    Run("click 3101\nquit\n");
    Run("click 3101\n");
    std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("\"Restore\": Replace the data?; answered No"), std::string::npos)
        << reported;
    EXPECT_EQ(gAnswers, "7 7 ");
}

TEST_F(Headless, FailedChecksAndBadStepsAreCountedAndTheEndOfTheScriptQuits) {
    std::string printed =
        Run("expect nothing like this\n"
            "expect-not Form\n"
            "press Hyper+Q\n"
            "answer maybe\n"
            "click 999\n"
            "dance\n"
            "expect Form\n");
    EXPECT_EQ(PlatHeadlessFailures(), 6);
}

// Counts and times that are not whole numbers in range are failed steps,
// never a silent default.
TEST_F(Headless, BadCountsAndTimesAreFailedSteps) {
    Run("press Tab x\n"
        "press Tab 0\n"
        "press Tab -1\n"
        "press Tab 2x\n"
        "sleep abc\n"
        "sleep -5\n"
        "sleep\n"
        "press Tab 2\n"
        "sleep 1\n");
    EXPECT_EQ(PlatHeadlessFailures(), 7);
}

// A line too long for a step is a failed step, and no part of it runs:
// not its head, nor the tail of one longer than what is read at a time.
TEST_F(Headless, ALineTooLongIsAFailedStepAndNothingOfItRuns) {
    for (size_t length : {2000u, 8192u - 5u, 20000u}) {
        for (bool fromPipe : {false, true}) {
            std::string script = "type " + std::string(length, 'a') + "type Z\nexpect-not Z\n";
            std::string printed = Run(script.c_str(), fromPipe);
            EXPECT_EQ(PlatHeadlessFailures(), 1) << length << " " << fromPipe;
            PlatHeadlessStop();
            PlatWindowReset();
            PlatRegisterClass(&formClass);
        }
    }
}

TEST_F(Headless, AKeyRepeatedPastTheQueueIsReportedOnceAndTheStepEnds) {
    Run("press Tab 2000000000\n");
    EXPECT_EQ(PlatHeadlessFailures(), 1);
}

}  // namespace
