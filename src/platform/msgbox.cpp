// Message boxes: shown by the front end's handler when one is installed;
// otherwise answered from the queue of scripted answers; otherwise answered
// with the box's default button, the text going to standard error so that
// an unattended run never waits for a person.
#include <cstdio>

#include "platform/frontend.h"
#include "platform/plat_internal.h"
#include "platform/platform.h"

namespace {

constexpr int kMaxQueuedAnswers = 64;

PlatMessageBoxFn gHandler;
int gQueue[kMaxQueuedAnswers];  // a ring of answers, oldest first
int gQueueHead;
int gQueueCount;

// Writes a Windows-1252 text to standard error as UTF-8.
void PutText(const char* text) {
    char buf[1024];
    size_t len = 0;
    while (text[len] != '\0') len++;
    // Long texts go in pieces; a piece never splits a byte's encoding.
    for (size_t done = 0; done < len;) {
        size_t n = len - done > 300 ? 300 : len - done;
        if (PlatToUtf8(text + done, n, buf, sizeof buf) >= 0) std::fputs(buf, stderr);
        done += n;
    }
}

}  // namespace

int PlatFirstButton(uint32_t style) {
    switch (style & 0xF) {
        case kMbAbortRetryIgnore:
            return kIdAbort;
        case kMbYesNoCancel:
        case kMbYesNo:
            return kIdYes;
        case kMbRetryCancel:
            return kIdRetry;
        default:  // kMbOk, kMbOkCancel
            return kIdOk;
    }
}

int PlatDefaultAnswer(uint32_t style) {
    int answers[3];
    int n = PlatBoxButtons(style, answers);
    int index = PlatBoxDefaultButton(style);
    return n > 0 && index < n ? answers[index] : PlatFirstButton(style);
}

void PlatSetMessageBoxHandler(PlatMessageBoxFn handler) {
    gHandler = handler;
}

void PlatDropMessageBoxAnswers() {
    gQueueHead = 0;
    gQueueCount = 0;
}

void PlatQueueMessageBoxAnswer(int answer) {
    if (gQueueCount == kMaxQueuedAnswers) {
        std::fprintf(stderr, "message box: more than %d answers queued; answer %d dropped\n",
                     kMaxQueuedAnswers, answer);
        return;
    }
    gQueue[(gQueueHead + gQueueCount) % kMaxQueuedAnswers] = answer;
    gQueueCount++;
}

int PlatMessageBox(uint32_t owner, const char* text, const char* caption, uint32_t style) {
    if (text == nullptr) text = "";
    if (caption == nullptr) caption = "Error";  // the device's caption when none is given
    if (gHandler != nullptr) return gHandler(owner, text, caption, style);
    if (gQueueCount > 0) {
        int answer = gQueue[gQueueHead];
        gQueueHead = (gQueueHead + 1) % kMaxQueuedAnswers;
        gQueueCount--;
        return answer;
    }
    PutText(caption);
    std::fputs(": ", stderr);
    PutText(text);
    std::fputc('\n', stderr);
    return PlatDefaultAnswer(style);
}
