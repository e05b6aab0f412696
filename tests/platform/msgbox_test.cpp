// Message boxes: the installed handler, queued answers in order, and the
// unattended answer with the text on standard error.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// Three of the styles carry an icon flag as well, so the answer must depend on the button bits
// alone: kMbYesNo with kMbIconExclamation still gives kIdYes.
TEST(MessageBoxTest, FirstButtonOfEachStyle) {
    struct Case {
        uint32_t style;
        int answer;
    } cases[] = {
        {kMbOk, kIdOk},
        {kMbOkCancel | kMbIconQuestion, kIdOk},
        {kMbAbortRetryIgnore | kMbIconStop, kIdAbort},
        {kMbYesNoCancel, kIdYes},
        {kMbYesNo | kMbIconExclamation, kIdYes},
        {kMbRetryCancel, kIdRetry},
    };
    for (const Case& c : cases) EXPECT_EQ(PlatFirstButton(c.style), c.answer) << c.style;
}

TEST(MessageBoxTest, UnattendedBoxesAnswerTheDefaultButtonAndReportTheText) {
    testing::internal::CaptureStderr();
    // The text goes in as Windows-1252 and is reported as UTF-8: byte AB comes out as C2 AB, and
    // BB as C2 BB.
    EXPECT_EQ(PlatMessageBox(0,
                             "Record \xAB"
                             "ITEMS\xBB saved",
                             "Pellinor", kMbYesNo),
              kIdYes);
    // A null caption is reported as "Error".
    EXPECT_EQ(PlatMessageBox(0, "No caption", nullptr, kMbOk), kIdOk);
    // A question whose default is No is never confirmed unattended.
    EXPECT_EQ(PlatMessageBox(0, "Replace the data?", "Restore", kMbYesNo | kMbDefButton2), kIdNo);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Pellinor: Record \xC2\xAB"
              "ITEMS\xC2\xBB saved\nError: No caption\nRestore: Replace the data?\n");
}

TEST(MessageBoxTest, QueuedAnswersComeInOrderAndTheHandlerComesFirst) {
    PlatQueueMessageBoxAnswer(kIdNo);
    PlatQueueMessageBoxAnswer(kIdCancel);
    EXPECT_EQ(PlatMessageBox(0, "a", "c", kMbYesNoCancel), kIdNo);

    // Static because a lambda passed as a plain function pointer cannot capture a local; set to 0
    // separately so that a repeated run starts afresh.
    static int calls;
    calls = 0;
    PlatSetMessageBoxHandler([](uint32_t, const char*, const char*, uint32_t) {
        calls++;
        return kIdRetry;
    });
    EXPECT_EQ(PlatMessageBox(0, "b", "c", kMbRetryCancel), kIdRetry);
    EXPECT_EQ(calls, 1);
    PlatSetMessageBoxHandler(nullptr);
    // kIdCancel, queued before the handler was set, was not used up by the box the handler
    // answered. Taking it here also empties the queue for the count below.
    EXPECT_EQ(PlatMessageBox(0, "c", "c", kMbYesNoCancel), kIdCancel) << "still queued";

    testing::internal::CaptureStderr();
    // The queue holds 64 answers: 0 to 63 are kept, and 64 is the first one dropped.
    for (int i = 0; i < 70; i++) PlatQueueMessageBoxAnswer(i);
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("answer 64 dropped"), std::string::npos) << warning;
    for (int i = 0; i < 64; i++) ASSERT_EQ(PlatMessageBox(0, "", "", kMbOk), i);
    // Captured only to keep the unattended box's text out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(PlatMessageBox(0, "t", "c", kMbOk), kIdOk) << "queue empty again";
    testing::internal::GetCapturedStderr();
}

}  // namespace
