// The window layer on the in-memory window system: a fresh runtime store
// with the system variables, the layer started, the program's font (a
// character cell of 9 by 26 pixels), and a small screen of fields standing
// in for the screens above the layer, with every action the layer hands up
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/values_fixture.h"
#include "expr/variables.h"
#include "platform/window.h"
#include "services/fonts.h"
#include "ui/actions.h"
#include "ui/geometry.h"
#include "ui/windows.h"

struct UiActionSeen {
    PlatHwnd window;
    uint16_t control;
    uint16_t action;
};

// The stand-in screen: its fields, its attribute map and what was asked of
// it. One per test process.
struct UiFakeScreen {
    bool exists = true;
    UiScreen screen{};
    std::vector<UiField> fields;
    uint16_t attributes1[4] = {};
    uint16_t attributes2[4] = {};
    uint16_t currentField = 0;
    uint16_t record = 7;
    std::vector<UiActionSeen> actions;
    std::vector<std::string> stored;  // "n=text" of each FieldSetValue
    ErrorCode result = 0;             // what controlAction answers
};
inline UiFakeScreen gFake;

inline int FakeScreen(UiScreen* out) {
    if (!gFake.exists) return 0;
    *out = gFake.screen;
    out->fieldCount = static_cast<uint16_t>(gFake.fields.size());
    out->attributeCount = 4;
    out->attributes1 = gFake.attributes1;
    out->attributes2 = gFake.attributes2;
    return 1;
}
inline int FakeScreenOfRecord(uint16_t record, UiScreen* out) {
    return record == gFake.record ? FakeScreen(out) : 0;
}
inline ErrorCode FakeField(uint16_t n, UiField* out) {
    if (n == 0 || n > gFake.fields.size()) return 168;
    *out = gFake.fields[n - 1];
    return 0;
}
inline uint16_t FakeWindowSelect(uint16_t) {
    return gFake.record;
}
inline uint16_t FakeCurrentField() {
    return gFake.currentField;
}
inline ErrorCode FakeFieldGoto(uint16_t n) {
    gFake.currentField = n;
    return 0;
}
inline ErrorCode FakeFieldSetValue(uint16_t, uint16_t n, StrRef text) {
    gFake.stored.push_back(std::to_string(n) + "=" + std::string(text.ptr, text.len));
    return 0;
}
inline ErrorCode FakeControlAction(PlatHwnd window, uint16_t control, uint16_t action) {
    gFake.actions.push_back({window, control, action});
    return gFake.result;
}

// A field of the stand-in screen: type and width at a cell, editable.
inline UiField Field(char type, uint16_t width, uint16_t row, uint16_t column,
                     uint16_t editOrder = 1) {
    return UiField{row, column, width, width, width, editOrder, 0, type};
}

class UiTest : public ::testing::Test {
   protected:
    void SetUp() override {
        PlatWindowReset();
        ASSERT_EQ(DynInit(), 0);
        ASSERT_EQ(VarInitSystem(), 0);
        SetLocale(kEnglishNumbers, kEnglishDates);
        ASSERT_EQ(WindowLayerStart(nullptr), 0);
        GeometryReset();
        FontAdd(26, 9, kFontWeightBold, STR("Courier New"));
        ASSERT_EQ(DynSet(kListGlobals, kGlobAppId, STR("PL0001")), 0);
        gFake = UiFakeScreen{};
        gUiScreenHooks = {FakeScreen,        FakeScreenOfRecord, FakeField,        nullptr,
                          nullptr,           FakeWindowSelect,   FakeCurrentField, FakeFieldGoto,
                          FakeFieldSetValue, FakeControlAction,  nullptr,          nullptr};
        mark_ = AreaMark();
    }
    void TearDown() override { AreaRelease(mark_); }

    // Runs the queue until nothing is pending, as the layer's loop does.
    static void Pump() {
        for (int i = 0; i < 1000 && PlatQueueLength() > 0; i++) WindowPump();
        WindowPump();
    }
    static PlatRect Rect(PlatHwnd w) {
        PlatRect r{0, 0, 0, 0};
        PlatGetWindowRect(w, &r);
        return r;
    }
    static std::string Text(PlatHwnd w) {
        StrRef s = UiWindowText(w);
        return s.ptr == nullptr ? "" : std::string(s.ptr, s.len);
    }
    static uint32_t Style(PlatHwnd w) {
        return static_cast<uint32_t>(PlatGetWindowLong(w, kGwlStyle));
    }
    // The actions handed up so far, low byte and argument, as "25:100".
    static std::vector<std::string> Actions() {
        std::vector<std::string> out;
        for (const UiActionSeen& a : gFake.actions) {
            out.push_back(std::to_string(ActionNumber(a.action)) + ":" +
                          std::to_string(ActionArgument(a.action)));
        }
        return out;
    }
    uint16_t mark_ = 0;
};
