// The window system's tests: a window class "Rec" whose procedure records
// every message but the paints, top-level and child windows of it, and the
// messages a window saw.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/frontend.h"
#include "platform/window.h"

struct Seen {
    PlatHwnd window;
    uint32_t message;
    PlatWParam wParam;
};
inline std::vector<Seen> gSeen;

inline PlatLResult RecordingProc(PlatHwnd w, uint32_t m, PlatWParam wp, PlatLParam lp) {
    if (m != kWmPaint) gSeen.push_back({w, m, wp});
    return PlatDefWindowProc(w, m, wp, lp);
}

class WindowSystem : public ::testing::Test {
   protected:
    void SetUp() override {
        PlatWindowReset();
        gSeen.clear();
        PlatWndClass wc{};
        wc.windowProc = RecordingProc;
        wc.className = u"Rec";
        ASSERT_NE(PlatRegisterClass(&wc), 0u);
    }
    PlatHwnd Top(PlatHwnd owner = 0) {
        return PlatCreateWindowEx(0, u"Rec", u"T", 0x80C80080, 0, 0, 300, 200, owner, 0, 0,
                                  nullptr);
    }
    PlatHwnd Child(PlatHwnd parent, int id, const char16_t* cls = u"Rec",
                   uint32_t extra = kWsTabStop) {
        return PlatCreateWindowEx(0, cls, u"", kWsChild | kWsVisible | extra, 10, 10, 50, 20,
                                  parent, (uint32_t)id, 0, nullptr);
    }
    std::vector<uint32_t> MessagesOf(PlatHwnd w) {
        std::vector<uint32_t> out;
        for (const Seen& s : gSeen)
            if (s.window == w) out.push_back(s.message);
        return out;
    }
};
