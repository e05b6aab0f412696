// The string lists store: growing lists, stacks and queues, moving texts,
// the entry and text limits, and the error notes of a refused change.
#include "core/dynstrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/area.h"
#include "core/errors.h"
#include "device_root_fixture.h"

namespace {

using DynTest = DeviceRootTest;

// Returns owned copies, so a test can compare them after later changes have moved the store's own
// texts.
std::vector<std::string> Entries(uint16_t list) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < DynCount(list); ++i) out.push_back(S(DynGet(list, i)));
    return out;
}

// A register value holds the error code in the low 16 bits and the module in the high 16. A bad
// list number or index is noted under kModDynStrings with the returned code. A full store or an
// error text as value is noted as kErrLoadStr under kModStringAssign, so there the register
// differs from the returned code.
constexpr uint32_t kRegisterDynStrings = kErrStrOutBound | (uint32_t{kModDynStrings} << 16);
constexpr uint32_t kRegisterLoadStr = kErrLoadStr | (uint32_t{kModStringAssign} << 16);

TEST_F(DynTest, SetBeyondTheEndAddsEmptyEntriesBeforeIt) {
    ASSERT_EQ(DynSet(3, 2, T("x")), 0);
    // Setting index 2 of an empty list makes three entries but uses one text byte: the two filler
    // entries cost entries, not text.
    EXPECT_EQ(Entries(3), (std::vector<std::string>{"", "", "x"}));
    EXPECT_EQ(DynUsedEntries(), 3);
    EXPECT_EQ(DynUsedText(), 1u);
    EXPECT_EQ(S(DynGet(3, 3)), "") << "past the end is an empty view, not an error";
    EXPECT_NE(DynGet(3, 3).ptr, nullptr);
}

TEST_F(DynTest, StacksTakeTheLastEntryAndQueuesTheFirst) {
    struct Case {
        uint16_t list;
        const char* topAfterPushes;
        const char* topAfterOnePop;
    };
    // Lists 30 and 5 act as stacks, 37 and 38 as queues. After pushing "a" then "b", a stack shows
    // "b" and a queue "a". Each round pops both its entries, so the totals after the loop must be
    // zero.
    for (Case c : {Case{30, "b", "a"}, Case{5, "b", "a"}, Case{37, "a", "b"}, Case{38, "a", "b"}}) {
        SCOPED_TRACE(c.list);
        ASSERT_EQ(DynPush(c.list, T("a")), 0);
        ASSERT_EQ(DynPush(c.list, T("b")), 0);
        EXPECT_EQ(S(DynTop(c.list)), c.topAfterPushes);
        ASSERT_EQ(DynPop(c.list), 0);
        EXPECT_EQ(S(DynTop(c.list)), c.topAfterOnePop);
        ASSERT_EQ(DynPop(c.list), 0);
        EXPECT_EQ(DynCount(c.list), 0);
        EXPECT_EQ(S(DynTop(c.list)), "");
    }
    EXPECT_EQ(DynUsedEntries(), 0);
    EXPECT_EQ(DynUsedText(), 0u);
}

TEST_F(DynTest, GrowingAnEarlierEntryMovesTheLaterListsTexts) {
    ASSERT_EQ(DynSet(0, 0, T("ab")), 0);
    ASSERT_EQ(DynPush(5, T("menu")), 0);
    ASSERT_EQ(DynPush(37, T("line")), 0);
    // Copied out now, because the next set grows list 0 from 2 to 26 bytes and a view taken before
    // it could point at the wrong bytes.
    std::string copy = S(DynGet(5, 0));
    ASSERT_EQ(DynSet(0, 0, T("a much longer globals text")), 0);
    EXPECT_EQ(S(DynGet(0, 0)), "a much longer globals text");
    EXPECT_EQ(S(DynGet(5, 0)), copy);
    EXPECT_EQ(S(DynGet(37, 0)), "line");
    ASSERT_EQ(DynSet(0, 0, T("")), 0);
    EXPECT_EQ(S(DynGet(5, 0)), "menu");
    // "menu" and "line" make 8 bytes. The emptied entry of list 0 still exists but holds no text.
    EXPECT_EQ(DynUsedText(), 8u);
}

// The text may be a view into the store itself, which moves during the set.
TEST_F(DynTest, SetFromAViewOfTheStoreItself) {
    ASSERT_EQ(DynPush(5, T("later text")), 0);
    ASSERT_EQ(DynSet(0, 0, DynGet(5, 0)), 0);
    // The new value is built from the entry it replaces and from a later one: 10 + 1 + 10 = 21
    // bytes.
    ASSERT_EQ(DynSet(0, 0, StrJoin(DynGet(0, 0), T("+"), DynGet(5, 0))), 0);
    EXPECT_EQ(S(DynGet(0, 0)), "later text+later text");
    // The other direction: the source now lies in an earlier list than the entry that grows.
    ASSERT_EQ(DynSet(5, 0, DynGet(0, 0)), 0);
    EXPECT_EQ(S(DynGet(5, 0)), "later text+later text");
}

TEST_F(DynTest, DeleteRemovesOneEntryAndKeepsTheOthersInOrder) {
    for (const char* s : {"a", "b", "c"}) ASSERT_EQ(DynPush(12, T(s)), 0);
    ASSERT_EQ(DynPush(13, T("v")), 0);
    ASSERT_EQ(DynDelete(12, 1), 0);
    EXPECT_EQ(Entries(12), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Entries(13), (std::vector<std::string>{"v"}));
    ASSERT_EQ(DynDelete(12, 5), 0) << "a position past the end names nothing";
    EXPECT_EQ(Entries(12), (std::vector<std::string>{"a", "c"}));
    uint16_t used = DynUsedEntries();
    // Popping an empty list counts as success: it returns 0, removes nothing elsewhere and notes
    // no error.
    EXPECT_EQ(DynPop(4), 0) << "an empty list";
    EXPECT_EQ(DynUsedEntries(), used);
    EXPECT_EQ(ErrorLast(), 0u);
}

TEST_F(DynTest, PopValueCopiesTheTopAndTruncateRemovesTops) {
    for (const char* s : {"1", "2", "3", "4"}) {
        ASSERT_EQ(DynPush(31, T(s)), 0);
        ASSERT_EQ(DynPush(37, T(s)), 0);
    }
    StrRef v = DynPopValue(31);
    EXPECT_EQ(S(v), "4");
    // The popped text must live in the string area, since its entry in the store is gone by the
    // time the caller reads it.
    EXPECT_EQ(v.ptr, AreaTop().ptr) << "a new entry of the string area";
    EXPECT_EQ(S(DynPopValue(37)), "1");
    // The second argument is the number of entries to keep, not to remove. List 31 holds 1, 2, 3
    // after the pop and keeps "1"; list 37 holds 2, 3, 4 and keeps "4".
    ASSERT_EQ(DynTruncate(31, 1), 0);
    EXPECT_EQ(Entries(31), (std::vector<std::string>{"1"}));
    ASSERT_EQ(DynTruncate(37, 1), 0);
    EXPECT_EQ(Entries(37), (std::vector<std::string>{"4"})) << "a queue loses its front";
    EXPECT_EQ(DynTruncate(39, 0), 0);
}

TEST_F(DynTest, CountOfThirtyNineTotalsListsThirtyToThirtyEight) {
    // List 29 sits just below the totalled range and 30 and 38 are its ends, so the total is 2 + 1
    // = 3.
    ASSERT_EQ(DynPush(29, T("not counted")), 0);
    ASSERT_EQ(DynPush(30, T("a")), 0);
    ASSERT_EQ(DynPush(30, T("b")), 0);
    ASSERT_EQ(DynPush(38, T("c")), 0);
    EXPECT_EQ(DynCount(39), 3);
    EXPECT_EQ(DynCount(40), 0);
}

TEST_F(DynTest, BadListNumberIsRefusedAndNotedForDynStrings) {
    // Number 39 can be counted but not written. Reading it gives an empty view, while DynPopValue
    // gives an error text, so the two failures look different to a caller.
    EXPECT_EQ(DynSet(39, 0, T("x")), kErrStrOutBound);
    EXPECT_EQ(ErrorLast(), kRegisterDynStrings);
    EXPECT_EQ(DynPush(200, T("x")), kErrStrOutBound);
    EXPECT_EQ(DynUsedEntries(), 0);
    EXPECT_EQ(S(DynGet(39, 0)), "");
    EXPECT_EQ(S(DynPopValue(39)), Err(kErrStrOutBound));
}

TEST_F(DynTest, ErrorTextIsPassedOnAndNoted) {
    // An error text is never stored as a value: its own code comes back and the list stays empty.
    EXPECT_EQ(DynSet(1, 0, StrError(kErrOutOfMemory)), kErrOutOfMemory);
    EXPECT_EQ(ErrorLast(), kRegisterLoadStr);
    EXPECT_EQ(DynCount(1), 0);
}

// The store refuses the change that would reach 2048 entries or 61361 text
// bytes, and is left exactly as it was.
TEST_F(DynTest, EntryLimit) {
    for (uint16_t i = 0; i < kDynMaxEntries - 1; ++i) ASSERT_EQ(DynPush(1, T("e")), 0) << i;
    EXPECT_EQ(DynUsedEntries(), kDynMaxEntries - 1);
    // The store holds 2047 entries here, and one more would reach 2048. The limit is shared by all
    // lists, so list 2 is refused although it is empty.
    EXPECT_EQ(DynPush(2, T("one too many")), kErrStrOutBound);
    EXPECT_EQ(ErrorLast(), kRegisterLoadStr);
    EXPECT_EQ(DynCount(2), 0);
    EXPECT_EQ(DynUsedEntries(), kDynMaxEntries - 1);
    EXPECT_EQ(DynSet(1, 3, T("replacing")), 0) << "replacing needs no new entry";
    // Back to 2046 entries, so one push fits again.
    ASSERT_EQ(DynPop(1), 0);
    EXPECT_EQ(DynPush(2, T("fits again")), 0);
}

TEST_F(DynTest, GlobalIndexLimitNotesDynStrings) {
    // This index is refused as out of range before any filling, hence the DynStrings note and not
    // the one of a full store.
    EXPECT_EQ(DynSet(0, kDynMaxEntries, T("x")), kErrStrOutBound);
    EXPECT_EQ(ErrorLast(), kRegisterDynStrings);
    EXPECT_EQ(DynCount(0), 0);
}

TEST_F(DynTest, TextLimit) {
    std::string big(kDynTextSize - 2, 'x');
    ASSERT_EQ(DynSet(7, 0, T(big)), 0);
    // 61359 bytes are in use, so two more would reach 61361 and one more gives 61360.
    EXPECT_EQ(DynPush(8, T("ab")), kErrStrOutBound) << "would reach 61361 bytes";
    EXPECT_EQ(DynCount(8), 0);
    EXPECT_EQ(DynUsedText(), kDynTextSize - 2);
    ASSERT_EQ(DynPush(8, T("a")), 0) << "61360 bytes is the most the store holds";
    std::string same(kDynTextSize - 2, 'y');
    // The store is full at this point. Counting the new text before releasing the old one would
    // refuse this set.
    EXPECT_EQ(DynSet(7, 0, T(same)), 0) << "the old text's bytes are given back first";
    EXPECT_EQ(S(DynGet(8, 0)), "a");
    EXPECT_EQ(DynGet(7, 0).ptr[0], 'y');
}

TEST_F(DynTest, FreedStoreIsNeverTouched) {
    ASSERT_EQ(DynPush(3, T("x")), 0);
    // The blocks are gone before TearDown runs, and TearDown still calls BlockTableClose. Reads
    // must give empty results and a set must return an error instead of using the old memory.
    ASSERT_EQ(MemoryShutdown(), 0);
    EXPECT_EQ(DynCount(3), 0);
    EXPECT_EQ(S(DynGet(3, 0)), "");
    EXPECT_NE(DynSet(3, 0, T("y")), 0);
}

}  // namespace
