// The runtime brought up as the program brings it up, on the sample
// dictionary at a fresh device root, with the window layer started and
// every message box recorded (caption, "|", text) and answered.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/temp_root.h"
#include "startup/startup.h"
#include "ui/windows.h"

class MaintenanceTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleDictionary();
        Folder("My Documents");
        ASSERT_EQ(RuntimeStartForTool(root.c_str(), "\\Pellinor", nullptr), 0);
        ASSERT_EQ(WindowLayerStart(nullptr), 0);
        boxes.clear();
        answers.clear();
        PlatSetMessageBoxHandler(RecordBox);
        mark = AreaMark();
    }
    void TearDown() override {
        EXPECT_EQ(AreaMark(), mark) << "entries left on the string area";
        RuntimeStopForTool();
        TempRoot::TearDown();
    }

    // The next boxes' answers, in order (the first button once none is left).
    static int RecordBox(uint32_t, const char* text, const char* caption, uint32_t style) {
        boxes.push_back(std::string(caption) + "|" + text);
        if (answers.empty()) return PlatFirstButton(style);
        int a = answers.front();
        answers.pop_front();
        return a;
    }

    static StrRef Ref(const std::string& s) {
        return StrMake(s.data(), static_cast<uint16_t>(s.size()));
    }
    static std::string S(StrRef s) {
        return s.ptr == nullptr ? "<error " + std::to_string(s.len) + ">"
                                : std::string(s.ptr, s.len);
    }

    static inline std::vector<std::string> boxes;
    static inline std::deque<int> answers;
    uint16_t mark = 0;
};
