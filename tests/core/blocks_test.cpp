// Memory blocks: guards, owners, slot limits, cursors, resize and the leak
// check at shutdown.
#include "core/blocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/area.h"
#include "core/errors.h"

namespace {

// Checks the slot table behind the memory blocks, where a block has an owner number, a slot and a
// four-byte guard after its data. Blocks are reached by slot number or by data pointer, and
// cursors, text buffers and the string area are built on the same slots. The fixture opens a fresh
// table for each of its tests and closes it afterwards, so a test may leave blocks allocated. The
// shutdown tests manage the table themselves, because MemoryShutdown may close it.
class BlocksTest : public ::testing::Test {
   protected:
    void SetUp() override { ASSERT_EQ(BlockTableInit(), 0); }
    void TearDown() override { BlockTableClose(1); }
};

TEST_F(BlocksTest, GuardFollowsTheDataAndIsCheckedOnFree) {
    uint16_t n = BlockAlloc(7, 10, kNoFill);
    ASSERT_NE(n, kNotFound);
    MemSlot* s = nullptr;
    ASSERT_EQ(BlockSlot(n, &s), 0);
    const uint8_t guard[4] = {0x00, 0x21, 0x21, 0x00};
    EXPECT_EQ(std::memcmp(s->data + 10, guard, 4), 0);

    // Index 10 is the first byte past the ten requested, so this changes the guard's leading zero.
    s->data[10] = 'x';  // an overrun
    // Asserted: were the block freed, mending the guard below would write
    // through a freed pointer.
    ASSERT_EQ(BlockFree(7, n), kErrMemoryOverflow);
    ASSERT_NE(s->data, nullptr) << "a damaged block stays allocated";
    s->data[10] = 0;
    EXPECT_EQ(BlockFree(7, n), 0);
    // s points at the slot, not at the block, so it can still be read after the free.
    EXPECT_EQ(s->data, nullptr);
}

TEST_F(BlocksTest, FreeErrors) {
    uint16_t n = BlockAlloc(20, 8, 0);
    ASSERT_NE(n, kNotFound);
    EXPECT_EQ(BlockFree(21, n), kErrInternal) << "wrong owner";
    EXPECT_EQ(BlockFree(20, 9999), kErrBadInputData) << "bad number";
    int notABlock = 0;
    EXPECT_EQ(BlockFreePtr(20, &notABlock), kErrMemoryAlloc);
    MemSlot* s = nullptr;
    EXPECT_EQ(BlockSlot(9999, &s), kErrBadInputData);
    // The right owner and pointer still succeed, which shows that the refused calls above left the
    // block in place.
    EXPECT_EQ(BlockFreePtr(20, gMemory.slots[n].data), 0);
}

TEST_F(BlocksTest, TableCreatedTwiceAndSlotsRunOut) {
    // SetUp has already created the table; the second call is refused and the first table stays in
    // use, as the counts below show.
    EXPECT_EQ(BlockTableInit(), kErrUndefWarning);
    // The area took two of the 64 slots.
    EXPECT_EQ(BlockCount(0, gMemory.slotCount, 2, nullptr), 62);
    for (int i = 0; i < 62; ++i) ASSERT_NE(BlockAlloc(12, 4, 0), kNotFound);
    EXPECT_EQ(BlockAlloc(12, 4, 0), kNotFound);
    EXPECT_EQ(BlockNew(12, 4), nullptr);
    uint16_t owner = 0;
    // Mode 2 above counted free slots; mode 1 counts used ones, here the area's 2 plus the loop's
    // 62, and hands back an owner number.
    EXPECT_EQ(BlockCount(0, gMemory.slotCount, 1, &owner), 64);
    EXPECT_EQ(owner, 12);
}

TEST_F(BlocksTest, WriteStaysInsideTheBlock) {
    char* p = static_cast<char*>(BlockNew(13, 8));
    ASSERT_NE(p, nullptr);
    char text[] = "abcdefgh";
    EXPECT_EQ(BlockWrite(p, 4, StrRef{text, 4}), 0);
    EXPECT_EQ(std::memcmp(p + 4, "abcd", 4), 0);
    // Offset 5 plus 4 bytes ends at 9, one past the block's 8; the write at offset 4 ended exactly
    // at 8 and was accepted.
    EXPECT_EQ(BlockWrite(p, 5, StrRef{text, 4}), kErrDataOutBound);
    EXPECT_EQ(BlockWrite(text, 0, StrRef{text, 1}), kErrDataOutBound) << "not a block";
}

TEST_F(BlocksTest, CursorAlignsGrowsAndStopsAtTheEnd) {
    BlockCursor c = BlockCursorNew(15, 16);
    ASSERT_EQ(c.status, 0);
    ASSERT_NE(BlockCursorPut(15, &c, "abcde", 5, 0), nullptr);
    EXPECT_EQ(c.position, 5);
    void* at = BlockCursorPut(15, &c, "xy", 2, 1);
    EXPECT_EQ(at, c.data + 8) << "aligned from 5 to 8";
    EXPECT_EQ(c.position, 10);
    // Position 10 plus 10 bytes would reach 20 in a block of 16. The refusal is also recorded in
    // the cursor's status.
    EXPECT_EQ(BlockCursorPut(15, &c, nullptr, 10, 0), nullptr) << "past the size";
    EXPECT_EQ(c.status, kErrDataOutBound);

    BlockCursor g = BlockCursorNew(15, 4);
    BlockCursorPut(15, &g, "abcd", 4, 0);
    // The 8 is the new total size, not an amount to add. Data is read through g.data afterwards,
    // since growing may move the block.
    BlockCursorGrow(15, &g, 8);
    ASSERT_EQ(g.status, 0);
    EXPECT_EQ(g.size, 8);
    EXPECT_EQ(std::memcmp(g.data, "abcd\0\0\0\0", 8), 0) << "kept and zero-filled";
    EXPECT_EQ(g.position, 4);
}

TEST_F(BlocksTest, ResizeKeepsContentOrKeepsTheOldBlock) {
    char* p = static_cast<char*>(BlockNew(10, 4));
    std::memcpy(p, "wxyz", 4);
    char* q = static_cast<char*>(BlockResize(10, p, 4, 6));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "wxyz\0\0", 6), 0);
    // A null answer leaves the caller still owning q, so it must be freed below; replacing q with
    // the result would lose the block.
    EXPECT_EQ(BlockResize(10, q, 6, 2), nullptr) << "old content does not fit";
    EXPECT_EQ(std::memcmp(q, "wxyz", 4), 0) << "old block kept";
    EXPECT_EQ(BlockFreePtr(10, q), 0);
}

TEST_F(BlocksTest, TextBufferOverANewBlock) {
    TextBuffer b = TextBufferNew(19, 32);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.capacity, 32);
    EXPECT_EQ(b.used, 0);
    // The buffer's data is an ordinary block of owner 19 and is freed like one.
    EXPECT_EQ(BlockFreePtr(19, b.data), 0);
}

// The string lists' block is allocated last at start-up; a block left above
// it is reported and nothing is freed, one left below it is reported after
// everything is freed.
TEST(MemoryShutdownTest, LeakAboveTheStringListsIsReportedFirst) {
    ASSERT_EQ(BlockTableInit(), 0);
    ASSERT_NE(BlockNew(kOwnerDynStrings, 64), nullptr);
    ASSERT_NE(BlockNew(20, 8), nullptr);
    // The answer is the owner number of the leaked block, not an error code.
    EXPECT_EQ(MemoryShutdown(), 20);
    EXPECT_NE(gMemory.slotCount, 0) << "nothing freed";
    // The early report left the table open, so it has to be closed here or the next BlockTableInit
    // would be refused.
    BlockTableClose(1);
}

TEST(MemoryShutdownTest, LeakBelowTheStringListsIsReportedAfterFreeing) {
    ASSERT_EQ(BlockTableInit(), 0);
    ASSERT_NE(BlockNew(20, 8), nullptr);
    ASSERT_NE(BlockNew(kOwnerDynStrings, 64), nullptr);
    EXPECT_EQ(MemoryShutdown(), 20);
    // Here the table is already closed despite the reported leak, so no BlockTableClose follows.
    EXPECT_EQ(gMemory.slotCount, 0);
}

TEST(MemoryShutdownTest, CleanShutdownGivesZero) {
    ASSERT_EQ(BlockTableInit(), 0);
    ASSERT_NE(BlockNew(kOwnerDynStrings, 64), nullptr);
    // The string lists' block and the area's own blocks do not count as leaks; shutdown frees them
    // itself.
    EXPECT_EQ(MemoryShutdown(), 0);
    EXPECT_EQ(gMemory.slotCount, 0);
}

}  // namespace
