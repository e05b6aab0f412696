// The runtime at a fresh device root with the sample application's
// dictionary, with helpers to edit the current record and to answer and
// record the message boxes an action shows.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/sample_runtime.h"
#include "datafiles/store.h"
#include "expr/expr.h"
#include "expr/records.h"
#include "expr/variables.h"
#include "maintenance/mant.h"
#include "platform/platform.h"

constexpr uint16_t kItems = 1;
constexpr uint16_t kStock = 3;

class MantTest : public SampleRuntime {
   protected:
    void SetUp() override {
        SampleRuntime::SetUp();
        boxes().clear();
        answers().clear();
        PlatSetMessageBoxHandler(Box);
    }

    // Every box shown, as its text; the answers the next boxes give (Yes
    // when none is left).
    static std::vector<std::string>& boxes() {
        static std::vector<std::string> b;
        return b;
    }
    static std::deque<int>& answers() {
        static std::deque<int> a;
        return a;
    }
    static int Box(uint32_t, const char* text, const char*, uint32_t) {
        boxes().push_back(text);
        if (answers().empty()) return kIdYes;
        int a = answers().front();
        answers().pop_front();
        return a;
    }

    // Inserts records as Fill does, then takes its open set back.
    void Keep(uint16_t file, std::initializer_list<std::vector<std::string>> records) {
        uint16_t depth = OpenSetDepth();
        Fill(file, records);
        ASSERT_EQ(OpenSetRestoreTo(depth), 0);
    }

    // A field of the current image, trimmed.
    std::string Field(uint16_t file, uint16_t field) {
        uint16_t m = AreaMark();
        std::string s = Str(StrTrimBlank(FieldGet(file, field, kHalfCurrent), kTrimBoth));
        AreaRelease(m);
        return s;
    }
    void Edit(uint16_t file, uint16_t field, const std::string& value) {
        ASSERT_EQ(FieldSet(file, field, Ref(value)), 0) << value;
    }
    // The value of an expression as text.
    std::string Eval(const std::string& expression) {
        uint16_t m = AreaMark();
        std::string s = Str(StrTrimBlank(ExprText(Ref(expression)), kTrimBoth));
        AreaRelease(m);
        return s;
    }

    // A maintenance state on the file, with no window steps.
    static MantState State(uint16_t file) {
        MantState s{};
        s.file = file;
        s.mode = kMantModeBrowse;
        return s;
    }
};

// Three items on file, the items file open as the current one, and a
// window state on it.
class MantItems : public MantTest {
   protected:
    void SetUp() override {
        MantTest::SetUp();
        Keep(kItems, {{"I101", "Bolt", "u", "1", "10"},
                      {"I102", "Axe", "u", "2", "20"},
                      {"I103", "Chain", "u", "3", "30"}});
        ASSERT_EQ(OpenSetApply(STR("items")), 0);
        s = State(kItems);
    }
    std::string Code() { return Field(kItems, 1); }
    uint32_t Records() { return StoreRecordCount(kItems); }
    // The item as stored on disk: the file opened afresh and read by key 1.
    std::string OnDisk(const std::string& code, uint16_t field) {
        EXPECT_EQ(OpenSetRestoreTo(0), 0);
        EXPECT_EQ(OpenSetApply(STR("items")), 0);
        std::string value = RecordRead(kItems, 1, Ref(code), 0) == kReadFound
                                ? Field(kItems, field)
                                : std::string("(none)");
        return value;
    }
    MantState s{};
};
