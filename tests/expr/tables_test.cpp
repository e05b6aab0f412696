// The record tables: growth with zero-filled records, deletion moving the
// later records down, and the refusals.
#include "expr/tables.h"

#include <gtest/gtest.h>

#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"

namespace {

// Records 0 to 2 start out holding their own numbers. Storing at 40 after record 2 was deleted
// grows the table to 41 and must clear 2 to 39. Deleting record 0 then moves all down by one, so
// the 77 stored at 40 is found at 39.
TEST(RecordTables, StoreGrowsZeroFilledAndDeleteMovesDown) {
    ASSERT_EQ(DynInit(), 0);
    ASSERT_EQ(TablesInit(), 0);
    // A second start is refused while the tables are up.
    EXPECT_EQ(TablesInit(), kErrInternal);
    ASSERT_EQ(TableSetup(5, 4), 0);
    for (int32_t i = 0; i < 3; i++) ASSERT_EQ(TableStore(5, static_cast<uint16_t>(i), &i), 0);
    ASSERT_EQ(TableDelete(5, 2), 0);
    int32_t v = 77;
    ASSERT_EQ(TableStore(5, 40, &v), 0);
    EXPECT_EQ(TableCount(5), 41);
    EXPECT_EQ(*static_cast<int32_t*>(TableRecord(5, 2)), 0) << "the deleted record's bytes";
    EXPECT_EQ(*static_cast<int32_t*>(TableRecord(5, 39)), 0);
    ASSERT_EQ(TableDelete(5, 0), 0);
    EXPECT_EQ(*static_cast<int32_t*>(TableRecord(5, 0)), 1);
    EXPECT_EQ(*static_cast<int32_t*>(TableRecord(5, 39)), 77);
    EXPECT_EQ(TableRecord(5, 40), nullptr);
    EXPECT_EQ(TableDelete(5, 40), kErrBadInputData);
    EXPECT_EQ(TableSetup(5, 8), kErrInternal) << "a table with records keeps its size";
    EXPECT_EQ(TableStore(24, 0, &v), kErrBadInputData);
    // The tables go first, because the shutdown's 0 stands for no block left behind.
    TablesFree();
    EXPECT_EQ(TableCount(5), 0);
    EXPECT_EQ(MemoryShutdown(), 0);
}

}  // namespace
