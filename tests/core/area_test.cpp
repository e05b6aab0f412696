// The temporary string area: pushes, marks, keep, limits and high-water
// marks.
#include "core/area.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/blocks.h"
#include "core/errors.h"

namespace {

// Exercises the area as a stack: a push adds an entry and advances the write position, a mark
// records the top entry's number, and release or keep drops back to a mark. Entry 0 is an empty
// base, so the first push becomes entry 1. A failed push answers a null pointer with the error
// code in the length. The fixture sets the sizes before it creates the block table, which builds
// the area from them.
class AreaTest : public ::testing::Test {
   protected:
    void SetUp() override {
        MemorySetup(4, 0xffff);  // 4 entries, 4 KiB of text: limits are easy to reach
        ASSERT_EQ(BlockTableInit(), 0);
    }
    void TearDown() override { BlockTableClose(1); }
    static StrRef Text(const char* s) {
        return StrRef{const_cast<char*>(s), static_cast<uint16_t>(std::strlen(s))};
    }
};

TEST_F(AreaTest, RegionsAreRoundedToFourBytes) {
    char* start = gMemory.area.next;
    StrRef e0 = AreaPush(0);
    ASSERT_NE(e0.ptr, nullptr);
    EXPECT_EQ(e0.len, 0);
    EXPECT_EQ(gMemory.area.next, start) << "an empty entry occupies nothing";
    AreaPush(1);
    EXPECT_EQ(gMemory.area.next, start + 4);
    EXPECT_EQ(AreaMark(), 2);
}

TEST_F(AreaTest, KeepSlidesTheResultDownOntoTheMark) {
    uint16_t m = AreaMark();
    StrRef a = AreaPush(3);
    // A takes bytes 0 to 3 after rounding, so B starts at offset 4. Moving B's five bytes to
    // offset 0 makes source and destination share byte 4, so the move must tolerate overlap.
    std::memcpy(a.ptr, "AAA", 3);
    StrRef b = AreaPush(5);
    std::memcpy(b.ptr, "BBBBB", 5);
    StrRef kept = AreaKeep(m, b);
    EXPECT_EQ(AreaMark(), m + 1);
    EXPECT_EQ(kept.ptr, a.ptr) << "now at A's old place";
    EXPECT_EQ(std::string(kept.ptr, kept.len), "BBBBB");
}

TEST_F(AreaTest, ReleaseToMarkPlusOneKeepsTheFirstResult) {
    uint16_t m = AreaMark();
    StrRef r = AreaPush(2);
    std::memcpy(r.ptr, "RR", 2);
    AreaPush(8);  // scratch
    EXPECT_EQ(AreaRelease(m + 1), m + 1);
    EXPECT_EQ(AreaTop().ptr, r.ptr);
    EXPECT_EQ(gMemory.area.next, r.ptr + 4);
}

TEST_F(AreaTest, ReleaseOfNoneChangesNothing) {
    AreaPush(4);
    uint16_t top = AreaMark();
    char* next = gMemory.area.next;
    EXPECT_EQ(AreaRelease(0xffff), top);
    EXPECT_EQ(gMemory.area.next, next);
    // Entry 3 is within the table's four entries but above the current top of 1, so the release
    // leaves the top alone.
    EXPECT_EQ(AreaRelease(3), top) << "an entry never written is not re-adopted";
}

TEST_F(AreaTest, FullEntryTableRefusesWithoutMoving) {
    // The base entry counts towards the capacity of 4, which leaves room for three pushes.
    AreaPush(1);
    AreaPush(1);
    AreaPush(1);  // top is capacity - 1
    char* next = gMemory.area.next;
    StrRef r = AreaPush(1);
    EXPECT_EQ(r.ptr, nullptr);
    EXPECT_EQ(r.len, kErrOutOfMemory);
    EXPECT_EQ(gMemory.area.next, next);
    EXPECT_EQ(AreaMark(), 3);
    EXPECT_EQ(AreaRoom(2), kErrOutOfMemory);
    EXPECT_EQ(AreaCopy(Text("x")), kErrOutOfMemory);
}

TEST_F(AreaTest, FullTextBufferRefusesWithoutMoving) {
    EXPECT_EQ(AreaPush(4096).ptr, nullptr) << "next must stay strictly inside the buffer";
    EXPECT_EQ(AreaMark(), 0);
    // The largest push that fits: 4096 less the four bytes held back. The refused push above left
    // no trace in the high-water marks.
    EXPECT_NE(AreaPush(4092).ptr, nullptr);
    EXPECT_EQ(gMemory.area.bytesHighWater, 4092u);
    EXPECT_EQ(gMemory.area.entriesHighWater, 1);
    EXPECT_EQ(AreaFreeBytes(), 0);
}

TEST_F(AreaTest, CopyConcatAndErrorsPassThrough) {
    ASSERT_EQ(AreaConcat(Text("ab"), Text("cd")), 0);
    EXPECT_EQ(std::string(AreaTop().ptr, AreaTop().len), "abcd");
    uint16_t top = AreaMark();
    EXPECT_EQ(AreaCopy(StrRef{nullptr, kErrSyntax}), kErrSyntax);
    // With a null pointer the length is read as an error code; a length of 0 carries none, so the
    // answer is kNotFound.
    EXPECT_EQ(AreaCopy(StrRef{nullptr, 0}), kNotFound);
    EXPECT_EQ(AreaConcat(Text("a"), StrRef{nullptr, kErrDiskIO}), kErrDiskIO);
    EXPECT_EQ(AreaMark(), top) << "nothing pushed on error";
    StrRef kept = AreaKeep(0, StrRef{nullptr, kErrSyntax});
    EXPECT_EQ(kept.ptr, nullptr);
    EXPECT_EQ(kept.len, kErrSyntax);
}

TEST_F(AreaTest, IntReadsTheTopEntry) {
    EXPECT_EQ(AreaInt(), 0) << "base entry is empty";
    int32_t v = 123456789;
    AreaCopy(StrRef{reinterpret_cast<char*>(&v), 4});
    EXPECT_EQ(AreaInt(), 123456789);
    AreaCopy(Text("abc"));
    // Three bytes are neither empty (0) nor a four-byte integer, hence -1.
    EXPECT_EQ(AreaInt(), -1);
}

TEST_F(AreaTest, RestIsTheWritableFreeText) {
    StrRef rest = AreaRest();
    EXPECT_EQ(rest.ptr, gMemory.area.next);
    EXPECT_EQ(rest.len, 4096 - 4);
}

// Runs without the fixture, so no block table is open here.
TEST(AreaUninitialised, OperationsFailCleanly) {
    EXPECT_EQ(AreaPush(1).len, kErrOutOfMemory);
    EXPECT_EQ(AreaTop().ptr, nullptr);
    EXPECT_EQ(AreaTop().len, 0);
    EXPECT_EQ(AreaFreeBytes(), kNotFound);
}

TEST(AreaDefaults, ApplicationSizeGivesFiveHundredTwelveEntries) {
    MemorySetup(512, 0xffff);
    ASSERT_EQ(BlockTableInit(), 0);
    EXPECT_EQ(gMemory.area.capacity, 512);
    // 1024 bytes of text per entry: 512 * 1024 = 524288, just as the fixture's 4 entries give
    // 4096.
    EXPECT_EQ(gMemory.area.textSize, 524288u);
    BlockTableClose(1);
}

}  // namespace
