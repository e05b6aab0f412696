// Browsing a maintenance window's file: its open set and relational
// updates, the quick find on the key entry, the next key, FND's form and
// search, and Escape.
#include <gtest/gtest.h>

#include "maintenance/mant_fixture.h"

namespace {

TEST_F(MantTest, AWindowRestoresExactlyTheOpenSetsItPushed) {
    Keep(kItems, {{"I101", "Bolt"}});
    // The start mode follows the file: no record, a record, a record with
    // the start in editing.
    struct Case {
        const char* set;
        uint16_t file, flags, mode;
    } cases[] = {
        {"stock", kStock, kMantFromMenu, kMantModeNew},
        {"items", kItems, kMantFromMenu, kMantModeBrowse},
        {"items", kItems, kMantFromMenu | kMantFlagStartEdit, kMantModeEdit},
    };
    for (const Case& c : cases) {
        MantState s = State(c.file);
        ASSERT_EQ(MantFilesOpen(&s, Ref(c.set), c.flags), 0) << c.set;
        EXPECT_EQ(s.mode, c.mode) << c.set;
        EXPECT_EQ(MantFilesClose(&s), 0);
        EXPECT_EQ(OpenSetDepth(), 0);
        EXPECT_EQ(DataFileSlot(c.file)->openFlags, 0) << c.set;
    }
    // A second window on a screen already loaded pushes no set: closing it
    // leaves the first window's files open. At menu level nothing is
    // restored either.
    MantState first = State(kItems);
    ASSERT_EQ(MantFilesOpen(&first, STR("items"), kMantFromMenu), 0);
    MantState second = State(kItems);
    ASSERT_EQ(MantFilesOpen(&second, StrEmpty(), kMantFromMenu), 0);
    EXPECT_EQ(MantFilesClose(&second), 0);
    EXPECT_NE(DataFileSlot(kItems)->openFlags, 0);
    EXPECT_EQ(MantFilesClose(&first), 0);
    EXPECT_EQ(DataFileSlot(kItems)->openFlags, 0);
    MantState none = State(kItems);
    none.depth = 0;
    EXPECT_EQ(MantFilesClose(&none), 0);
}

TEST_F(MantItems, QuickFindReadsByTheCurrentKeyAndBlankTakesTheNextKey) {
    struct Case {
        const char* text;
        uint16_t key;  // the key current before
        uint16_t result, keyAfter;
        const char* code;
        std::vector<std::string> boxes;
    } cases[] = {
        {"I102", 1, 0, 1, "I102", {}},
        {"I1025", 1, kReadNotFound, 1, "I103", {"Key not Found"}},
        {"Chain", 2, 0, 2, "I103", {}},
        {"B", 2, 0, 2, "I101", {}},
        {"Z", 2, kReadEnd, 2, "I101", {"End of file"}},  // the record shown stays
        {"  ", 2, 0, 1, nullptr, {}},
        {"", 1, 0, 2, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        boxes().clear();
        FileKeySet(kItems, c.key);
        EXPECT_EQ(MantQuickFind(&s, Ref(c.text)), c.result);
        EXPECT_EQ(FileKeyCurrent(kItems), c.keyAfter);
        if (c.code != nullptr) {
            EXPECT_EQ(Code(), c.code);
        }
        EXPECT_EQ(boxes(), c.boxes);
    }
    EXPECT_EQ(Str(MantKeyCaption(FileKeyCurrent(kItems))), "[ 2 ]");
}

TEST_F(MantTest, TheSearchFormHasOneEntryPerField) {
    ASSERT_EQ(OpenSetApply(STR("warehouses")), 0);
    EXPECT_EQ(Str(MantSearchForm(2)), "'CODE:':'A4':CODE{}==,'NAME:':'A30':NAME{}==");
}

TEST_F(MantItems, SearchWalksTheMatchesThenShowsTheFirstRecord) {
    Keep(kItems, {{"I104", "Drill", "kg"}, {"I105", "File", "u"}, {"I106", "Grip", "kg"}});
    ASSERT_EQ(OpenSetRestoreTo(0), 0);
    ASSERT_EQ(OpenSetApply(STR("items")), 0);
    StrRef kg = STR("UNIT{}=='kg  '");
    EXPECT_EQ(MantSearch(&s, kg), 0);  // from the first record shown
    EXPECT_EQ(Code(), "I104");
    EXPECT_EQ(MantSearch(&s, kg), 0);
    EXPECT_EQ(Code(), "I106");
    EXPECT_EQ(MantSearch(&s, kg), kReadEnd);
    EXPECT_EQ(boxes(), std::vector<std::string>{"End of file"});
    EXPECT_EQ(Code(), "I101");
    // With no record shown the search starts at the first one.
    RecordMove(kItems, kMoveBlank);
    EXPECT_EQ(MantSearch(&s, STR("UNIT{}=='u   '")), 0);
    EXPECT_EQ(Code(), "I101");
    // A cancelled form: nothing moves.
    EXPECT_EQ(MantSearch(&s, StrEmpty()), 0);
    EXPECT_EQ(Code(), "I101");
}

TEST_F(MantItems, EscapeAsksBeforeLosingEditsThenStepsBack) {
    ASSERT_EQ(MantActionRun(&s, kMantTop), 0);
    ASSERT_EQ(s.mode, kMantModeEdit);
    Edit(kItems, 2, "Edited");
    answers() = {kIdNo};
    EXPECT_EQ(MantEscape(&s, 0), kMantEscapeStay);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Posible loss of data. Please Confirm"});
    EXPECT_EQ(Field(kItems, 2), "Edited");
    EXPECT_EQ(s.mode, kMantModeEdit);
    EXPECT_EQ(MantEscape(&s, 0), kMantEscapeStepped);
    EXPECT_EQ(Code(), "");
    EXPECT_EQ(s.mode, kMantModeBrowse);
    EXPECT_EQ(MantEscape(&s, 0), kMantEscapeStepped);
    EXPECT_EQ(s.mode, kMantModeClosed);
    EXPECT_EQ(MantEscape(&s, 0), kMantEscapeClose);
    EXPECT_EQ(boxes().size(), 2u);
    EXPECT_EQ(OnDisk("I101", 2), "Bolt");
    // Unchanged, editing asks only when the request says so.
    boxes().clear();
    ASSERT_EQ(MantActionRun(&s, kMantTop), 0);
    EXPECT_EQ(MantEscape(&s, 0), kMantEscapeStepped);
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    s.mode = kMantModeEdit;
    answers() = {kIdNo};
    EXPECT_EQ(MantEscape(&s, kMantEscapeAsk), kMantEscapeStay);
    EXPECT_EQ(boxes().size(), 1u);
}

// The search form's values become a condition that finds the record
// whatever the text typed holds: a value in its stored form (padded to the
// field), quoted safely, "*" for "begins with"; numbers other than zero.
TEST_F(MantTest, TheSearchFormsValuesFindTheRecordWhateverTheyHold) {
    constexpr uint16_t kWarehouses = 2;
    Keep(kWarehouses, {{"W1", "North"}, {"W2", "O'Brien's"}, {"W3", "The \"big\" one"}});
    Keep(kItems, {{"I101", "Bolt", "u", "1.50"}, {"I102", "Axe", "u", "0"}});
    struct Case {
        uint16_t file;
        std::vector<std::string> typed;  // per field, as the form holds them
        const char* condition;           // empty: nothing typed
        const char* found;               // the code found, from the first record
    } cases[] = {
        {kWarehouses, {"W2", ""}, "CODE{}=='W2  '", "W2"},
        {kWarehouses, {"", "O'Brien's"}, nullptr, "W2"},
        {kWarehouses, {"", "The \"big\" one"}, nullptr, "W3"},
        {kWarehouses, {"", "Nor*"}, nullptr, "W1"},
        {kWarehouses, {"  ", ""}, "", nullptr},
        {kItems, {"", "", "", "1.50", "0.00", "0.00"}, "PRICE{}==1.50", "I101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed[0] + "|" + c.typed[1]);
        uint16_t m = AreaMark();
        StrRef values = StrCopy(StrEmpty());
        for (size_t i = 0; i < c.typed.size(); ++i) {
            StrRef quoted = StrQuote(Ref(c.typed[i]), '\'');
            values = i == 0 ? quoted : StrJoin(values, STR(","), quoted);
        }
        StrRef condition = MantSearchCondition(c.file, values);
        ASSERT_NE(condition.ptr, nullptr);
        if (c.condition != nullptr) {
            EXPECT_EQ(Str(condition), c.condition);
        }
        if (c.found != nullptr) {
            MantState s = State(c.file);
            ASSERT_EQ(OpenSetApply(Ref(FileNameOf(c.file))), 0);
            RecordMove(c.file, kMoveBlank);
            EXPECT_EQ(MantSearch(&s, condition), 0) << Str(condition);
            EXPECT_EQ(Field(c.file, 1), c.found);
            ASSERT_EQ(OpenSetRestoreTo(0), 0);
        }
        AreaRelease(m);
    }
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
