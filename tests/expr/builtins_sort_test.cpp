// SORT$: sorted texts, and sorted lists held by the application as
// descriptors, including descriptors that are stale, killed or forged.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "builtins_fixture.h"
#include "core/blocks.h"

namespace {

TEST_F(BuiltinsTest, SortedTexts) {
    ExpectCalls({
        {"SORT$('b,a,c')", "T a,b,c"},
        {"SORT$('bb,a';128)", "T a,bb"},
        {"SORT$('bb,a')", "T a ,bb"},
        {"SORT$('a,b';2)", "T b,a"},
        {"SORT$('a,b,a';1)", "T "},
        {"SORT$('a,a,b';1)", "T a,b"},
        {"SORT$('c,a,b,a')", "T a,a,b,c"},
        {"SORT$('x')", "T x"},
        {"SORT$(5)", "E 128"},
        {"SORT$('a';1;2)", "E 147"},
    });
    std::string nul("b\0a", 3);
    ASSERT_EQ(AssignText("L$", "x"), 0);
    uint16_t m = AreaMark();
    ASSERT_EQ(AreaCopy(T(nul)), 0);
    ASSERT_EQ(VarAssign(T("L$"), AreaTop()), 0);
    AreaRelease(m);
    EXPECT_EQ(Show("SORT$(L$;64)"), "T " + std::string("a\0b", 3));
}

class SortListTest : public BuiltinsTest {
   protected:
    // Runs a statement on the list D$ and answers its status.
    static ErrorCode Run(const std::string& statement) {
        uint16_t m = AreaMark();
        ErrorCode st = ExprEval(T(statement));
        AreaRelease(m);
        return st;
    }
    // The elements from the first to the last, as GET gives them, "|"-joined.
    static std::string Elements(const char* list = "D$") {
        std::string out;
        std::string d(list);
        if (Run(d + "=SORT$('MOVE';" + d + ";'TOP')") >= 122) return "<move failed>";
        for (int i = 0; i < 1000; ++i) {
            std::string e = Show("SORT$('GET';" + d + ")");
            if (!out.empty()) out += "|";
            out += e.substr(2);
            Run(d + "=SORT$('MOVE';" + d + ";'NXT')");
            if (ReadNumber("_IER") != 0) break;
        }
        return out;
    }
};

TEST_F(SortListTest, ElementsStayInKeyOrder) {
    ASSERT_EQ(Run("D$=SORT$('NEW';4;2)"), 1);
    EXPECT_EQ(ReadText("D$").size(), 24u);
    EXPECT_EQ(Show("SORT$('GET';D$)"), "T ");  // empty list: no element
    for (const char* e : {"bb1", "aa2", "cc3", "bb4", "a"}) {
        ASSERT_EQ(Run(std::string("D$=SORT$('ADD';D$;'") + e + "')"), 1) << e;
    }
    // Equal keys: the new element goes right after the first equal one.
    EXPECT_EQ(Elements(), "a   |aa2 |bb1 |bb4 |cc3 ");
    EXPECT_EQ(Run("D$=SORT$('ADD';D$;'toolong')"), 163);
    EXPECT_EQ(Run("D$=SORT$('ADD';D$;5)"), 128);
    EXPECT_EQ(Run("SORT$('KILL';D$)"), 1);
    EXPECT_EQ(Show("SORT$('GET';D$)"), "E 147");  // killed
}

TEST_F(SortListTest, UniqueDescendingAndTrimmedLists) {
    ASSERT_EQ(Run("D$=SORT$('NEW';2;3;131)"), 1);  // unique, descending, trimmed
    ASSERT_EQ(Run("D$=SORT$('ADD';D$;'a')"), 1);
    ASSERT_EQ(Run("D$=SORT$('ADD';D$;'c')"), 1);
    // A key already present: status 5, so the assignment is skipped.
    std::string before = ReadText("D$");
    EXPECT_EQ(Run("D$=SORT$('ADD';D$;'c')"), 5);
    EXPECT_EQ(ReadText("D$"), before);
    ASSERT_EQ(Run("D$=SORT$('ADD';D$;'b')"), 1);
    EXPECT_EQ(Elements(), "c|b|a");
    EXPECT_EQ(Run("SORT$('KILL';D$)"), 1);
}

TEST_F(SortListTest, MovesClampToTheListAndSetIer) {
    ASSERT_EQ(Run("D$=SORT$('NEW';1;1)"), 1);
    for (const char* e : {"x", "y", "z"}) Run(std::string("D$=SORT$('ADD';D$;'") + e + "')");
    struct Step {
        const char* action;
        const char* element;
        int16_t ier;
    } steps[] = {
        {"BOT", "z", 0},  {"NXT", "z", 2},      {"PRV", "y", 0},      {"TOP", "x", 0},
        {"NEXT", "y", 0}, {"PREVIOUS", "x", 0}, {"PREVIOUS", "z", 2},  // before the first: brought
                                                                       // back to the last
        {"RLD", "z", 0},  {"BOTTOM", "z", 0},   {"next", "z", 0},  // not an action name: no move
    };
    for (const Step& s : steps) {
        ASSERT_EQ(Run(std::string("D$=SORT$('MOVE';D$;'") + s.action + "')"), 1) << s.action;
        EXPECT_EQ(ReadNumber("_IER"), s.ier * 100) << s.action;
        EXPECT_EQ(Show("SORT$('GET';D$)"), std::string("T ") + s.element) << s.action;
    }
    Run("SORT$('KILL';D$)");
}

TEST_F(SortListTest, GrowingListsAndStaleDescriptors) {
    ASSERT_EQ(Run("D$=SORT$('NEW';3;3)"), 1);
    ASSERT_EQ(Run("C$=D$"), 1);  // a copy taken before the block grows
    for (int i = 299; i >= 0; --i) {
        char e[8];
        std::snprintf(e, sizeof e, "%03d", i);
        ASSERT_EQ(Run(std::string("D$=SORT$('ADD';D$;'") + e + "')"), 1) << e;
    }
    Run("D$=SORT$('MOVE';D$;'BOT')");
    EXPECT_EQ(Show("SORT$('GET';D$)"), "T 299");
    Run("D$=SORT$('MOVE';D$;'TOP')");
    EXPECT_EQ(Show("SORT$('GET';D$)"), "T 000");
    // The copy names the block before it grew, which is gone.
    EXPECT_EQ(Show("SORT$('GET';C$)"), "E 147");
    EXPECT_EQ(Show("SORT$('ADD';C$;'1')"), "E 147");
    EXPECT_EQ(Run("SORT$('KILL';D$)"), 1);
    EXPECT_EQ(Run("SORT$('KILL';D$)"), 147);  // killed twice
}

TEST_F(SortListTest, DescriptorsAreCheckedBeforeUse) {
    uint16_t blocks = BlockCount(0, gMemory.slotCount, 1, nullptr);
    ASSERT_EQ(Run("D$=SORT$('NEW';4)"), 1);
    std::string d = ReadText("D$");
    // A forged count larger than the block can hold.
    std::string forged = d;
    forged[16] = '\xff';
    forged[17] = '\xff';
    ASSERT_EQ(AssignText("F$", "x"), 0);
    uint16_t m = AreaMark();
    ASSERT_EQ(AreaCopy(T(forged)), 0);
    ASSERT_EQ(VarAssign(T("F$"), AreaTop()), 0);
    AreaRelease(m);
    ExpectCalls({
        {"SORT$('GET';F$)", "E 147"},
        {"SORT$('GET';'short')", "E 147"},
        {"SORT$('GET';'123456789012345678901234')", "E 147"},
        {"SORT$('ADD';D$)", "E 147"},
        {"SORT$('GET';D$;1)", "E 147"},
        {"SORT$('NEW')", "E 147"},
        {"SORT$('NEW';'x')", "E 128"},
    });
    EXPECT_EQ(Run("SORT$('KILL';D$)"), 1);
    EXPECT_EQ(BlockCount(0, gMemory.slotCount, 1, nullptr), blocks);  // the block is gone
}

TEST_F(SortListTest, NewListsOfLargeWidthsAreNotCutTo16Bits) {
    // 256 elements of 300 bytes: more than 16 bits can count.
    ASSERT_EQ(Run("D$=SORT$('NEW';300)"), 1);
    std::string big(300, 'q');
    for (int i = 0; i < 257; ++i) {
        ASSERT_EQ(Run("D$=SORT$('ADD';D$;'" + big + "')"), 1) << i;
    }
    Run("D$=SORT$('MOVE';D$;'BOT')");
    EXPECT_EQ(Show("SORT$('GET';D$)"), "T " + big);
    EXPECT_EQ(Run("SORT$('KILL';D$)"), 1);
}

}  // namespace
