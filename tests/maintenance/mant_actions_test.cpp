// The actions of a maintenance window over the sample application's data
// files: browsing in key order, saving, inserting and deleting, the key 1
// guard and restriction, "VOIDMODE%", the statuses shown and the relational
// updates a save runs.
#include <gtest/gtest.h>

#include "maintenance/mant_fixture.h"
#include "ui/buttons.h"

namespace {

// Checks how a maintenance action is cut down by "VOIDMODE%" and what it then does to the records.
// Apart from the tests of the reduction and of the status messages, they run MantActionRun on a
// MantState, which carries the mode, the restriction, the void mode and the SAVED$ expression from
// one action to the next. An action first deals with a changed or typed record and moves only if
// that went well, so the tests compare the status, the buffer, the message boxes and the stored
// records. The last tests save stock records and follow the change into the item file.
TEST(MantActionReduce, VoidModeKeepsOnlyWholeWriteKinds) {
    struct Case {
        const char* what;
        uint16_t action, voidMode, word;
    } cases[] = {
        {"nothing removed", kMantSve, 0, 0x0F00},
        {"no update removal: an update without relational updates", kMantSve, 0x0100, 0x1F00},
        {"no apply on a move: still an update", kMantNxt, 0x0200, 0x1F12},
        {"no write bit: nothing saved, the move kept", kMantNxt, 0x0400, 0x0012},
        {"no write bit on SVE: nothing at all", kMantSve, 0x0400, 0},
        {"no write bit on DEL: a read again", kMantDel, 0x0400, 0x0042},
        {"no removal on DEL: a delete without relational updates", kMantDel, 0x0200, 0x1642},
        {"no write and no apply: nothing saved", kMantIns, 0x0500, 0},
        {"no emptiness test", kMantIns, 0x0800, 0x0500},
        {"a move bit", kMantNxt, 0x0002, 0x0F10},
        {"RLD", kMantRld, 0xFFFF, 0},
        {"an action without a word", kMantPrn, 0x0400, kMantNoAction},
        {"outside the list", 19, 0, kMantNoAction},
    };
    for (const Case& c : cases) {
        // Taking 0x0100 or 0x0200 from an update does not leave a partial write: the write bits
        // stay whole and 0x1000 is added, so SVE goes from 0x0F00 to 0x1F00. Taking 0x0400 drops
        // all the write bits and keeps the move, so NXT ends as 0x0012. Bits of the move itself
        // are simply removed, 0x0F12 without 0x0002 being 0x0F10.
        EXPECT_EQ(MantActionReduce(MantActionWord(c.action), c.voidMode), c.word) << c.what;
    }
}

// Key 1 orders the items by code and key 2 by description. Going past the last record blanks the
// buffer and gives kReadEnd, while going before the first keeps the record and gives
// kReadNotFound; both leave the browse mode. The later TOP with key 0 still lands on I102, because
// key 2 has stayed current.
TEST_F(MantItems, MovesWalkTheCurrentKeyAndEndOnABlankBuffer) {
    struct Step {
        uint16_t action;
        uint16_t key;  // 0 keeps the current one
        uint16_t result;
        const char* code;
        uint16_t mode;
    } steps[] = {
        {kMantTop, 1, 0, "I101", kMantModeEdit},
        {kMantNxt, 0, 0, "I102", kMantModeEdit},
        {kMantBot, 0, 0, "I103", kMantModeEdit},
        {kMantPrv, 0, 0, "I102", kMantModeEdit},
        {kMantTop, 2, 0, "I102", kMantModeEdit},  // Axe, Bolt, Chain
        {kMantNxt, 0, 0, "I101", kMantModeEdit},
        {kMantNxt, 0, 0, "I103", kMantModeEdit},
        {kMantNxt, 0, kReadEnd, "", kMantModeBrowse},
        {kMantRld, 0, kReadEnd, "", kMantModeBrowse},
        {kMantTop, 0, 0, "I102", kMantModeEdit},
        {kMantPrv, 0, kReadNotFound, "I102", kMantModeBrowse},
    };
    for (const Step& st : steps) {
        // The action's name in the trace is the first three letters of its item in the button
        // list.
        SCOPED_TRACE(std::string(ListItem(STR(kButtonMaster), ',', st.action).ptr, 3) + " to " +
                     st.code);
        if (st.key != 0) FileKeySet(kItems, st.key);
        boxes().clear();
        EXPECT_EQ(MantActionRun(&s, st.action), st.result);
        EXPECT_EQ(Code(), st.code);
        EXPECT_EQ(s.mode, st.mode);
        // For RLD the variable is compared with itself, so only the other actions are held to
        // leaving their result in kSysIer.
        EXPECT_EQ(VarSys(kSysIer), st.action == kMantRld ? VarSys(kSysIer) : st.result);
        std::vector<std::string> shown;
        if (st.result == kReadEnd) shown = {"End of file"};
        if (st.result == kReadNotFound) shown = {"Key not Found"};
        EXPECT_EQ(boxes(), shown);
    }
    EXPECT_EQ(Records(), 3u);
}

TEST_F(MantItems, SaveWritesAChangedRecordAndEvaluatesSavedEachTime) {
    ASSERT_EQ(ExprCheck(STR("SAVES=0")), 0);
    // SAVES counts how often the expression is evaluated: once each for TOP and the two SVE, which
    // makes 3.
    s.saved = STR("SAVES=SAVES+1");
    ASSERT_EQ(MantActionRun(&s, kMantTop), 0);
    Edit(kItems, 2, "Bolt M8");
    EXPECT_EQ(MantActionRun(&s, kMantSve), 0);
    EXPECT_EQ(RecordChanged(kItems), 0);  // the stored image follows
    EXPECT_EQ(s.mode, kMantModeBrowse);
    // Nothing changed: nothing written, but SAVED$ again.
    EXPECT_EQ(MantActionRun(&s, kMantSve), 0);
    EXPECT_EQ(Eval("SAVES"), "3");  // TOP saved (nothing) too
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_EQ(OnDisk("I101", 2), "Bolt M8");
    EXPECT_EQ(Records(), 3u);
}

// The edit of I101 is pending when NEW runs, and NEW stores it before it blanks the buffer.
// kReadBlank is the normal status of a blank record ready for typing, not a failure. The first SVE
// then inserts I104, taking the count from 3 to 4, and the second updates it and leaves the count
// alone.
TEST_F(MantItems, NewSavesTheChangedRecordThenInsertsTheTypedOne) {
    ASSERT_EQ(MantActionRun(&s, kMantTop), 0);
    Edit(kItems, 3, "kg");
    EXPECT_EQ(MantActionRun(&s, kMantNew), kReadBlank);
    EXPECT_EQ(s.mode, kMantModeNew);
    EXPECT_EQ(Code(), "");
    Edit(kItems, 1, "I104");
    Edit(kItems, 2, "Drill");
    EXPECT_EQ(MantActionRun(&s, kMantSve), 0);
    // The inserted record is the current one: editing it again updates it.
    Edit(kItems, 2, "Drill 10");
    EXPECT_EQ(MantActionRun(&s, kMantSve), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_EQ(OnDisk("I101", 3), "kg");
    EXPECT_EQ(OnDisk("I104", 2), "Drill 10");
    EXPECT_EQ(Records(), 4u);
}

TEST_F(MantItems, AnExistingKeyIsRefusedAndTheTypedRecordStays) {
    ASSERT_EQ(MantActionRun(&s, kMantNew), kReadBlank);
    // Each of these actions has to store the typed record first. As I102 exists, that fails with
    // kReadBadKey and the rest of the action is given up: NXT does not move and NEW does not blank
    // the buffer.
    for (uint16_t action : {kMantSve, kMantIns, kMantNxt, kMantNew}) {
        SCOPED_TRACE(action);
        boxes().clear();
        Edit(kItems, 1, "I102");
        Edit(kItems, 2, "Typed");
        EXPECT_EQ(MantActionRun(&s, action), kReadBadKey);
        EXPECT_EQ(boxes(), std::vector<std::string>{"Bad Key"});
        EXPECT_EQ(Field(kItems, 2), "Typed");
        EXPECT_EQ(s.mode, kMantModeNew);
        EXPECT_EQ(Records(), 3u);
    }
    EXPECT_EQ(OnDisk("I102", 2), "Axe");
}

// Key 1 identifies the stored record, so a changed code is not taken as a rename. The first NXT
// only puts I101 back and answers 0 without moving; the other edit stays in the buffer, unsaved.
// With the key restored, the second NXT stores "Kept" under I101 and goes on to I102.
TEST_F(MantItems, AnEditedKeyIsPutBackAndNothingSavedOrMoved) {
    ASSERT_EQ(MantActionRun(&s, kMantTop), 0);
    Edit(kItems, 1, "I999");
    Edit(kItems, 2, "Kept");
    EXPECT_EQ(MantActionRun(&s, kMantNxt), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Key Updated Canceled"});
    EXPECT_EQ(Code(), "I101");
    EXPECT_EQ(Field(kItems, 2), "Kept");
    // The next action saves the other edits and moves, without the message.
    boxes().clear();
    EXPECT_EQ(MantActionRun(&s, kMantNxt), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_EQ(Code(), "I102");
    EXPECT_EQ(OnDisk("I101", 2), "Kept");
    EXPECT_EQ(OnDisk("I999", 2), "(none)");
}

TEST_F(MantItems, DeleteAsksAndYesDeletesAndShowsTheNextRecord) {
    ASSERT_EQ(MantActionRun(&s, kMantTop), 0);
    // The queued answer is used up by the next message box, so each DEL gets its own. No leaves
    // the record both stored and current.
    answers() = {kIdNo};
    EXPECT_EQ(MantActionRun(&s, kMantDel), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Delete Record(s)?"});
    EXPECT_EQ(Records(), 3u);
    EXPECT_EQ(Code(), "I101");
    answers() = {kIdYes};
    EXPECT_EQ(MantActionRun(&s, kMantDel), 0);
    EXPECT_EQ(Code(), "I102");
    EXPECT_EQ(OnDisk("I101", 2), "(none)");
    EXPECT_EQ(StoreRecordCount(kItems) - 0, 3u);  // the data file keeps its place
}

// Without 0x0400, DEL is left with only its read, so there is no question and I101 stays. NEW
// still blanks the buffer, which gives up the unsaved edit, and INS has nothing left to do.
TEST_F(MantItems, VoidModeWriteBitForbidsInsertionAndDeletion) {
    s.voidMode = 0x0400;
    ASSERT_EQ(MantActionRun(&s, kMantTop), 0);
    EXPECT_EQ(MantActionRun(&s, kMantDel), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{});  // DEL no longer asks
    Edit(kItems, 2, "Not saved");
    EXPECT_EQ(MantActionRun(&s, kMantSve), 0);
    EXPECT_EQ(MantActionRun(&s, kMantNew), kReadBlank);
    Edit(kItems, 1, "I104");
    EXPECT_EQ(MantActionRun(&s, kMantIns), kReadBlank);  // the last status
    EXPECT_EQ(OnDisk("I101", 2), "Bolt");
    EXPECT_EQ(OnDisk("I104", 2), "(none)");
}

TEST_F(MantItems, TheRestrictionKeepsMovesWithinTheKeyPrefix) {
    // The records around the prefix matter in key 1 order: TOP must pass over I101 to I103, and
    // BOT must stop at J202 although K301 is the last record of the file.
    Keep(kItems, {{"J201", "Anvil"}, {"J202", "Zinc"}, {"K301", "Blade"}});
    ASSERT_EQ(OpenSetRestoreTo(0), 0);
    ASSERT_EQ(OpenSetApply(STR("items")), 0);
    // The empty second string adds nothing to the prefix, which leaves "J".
    StrRef prefix = MantRestriction(STR("'J',''"));
    EXPECT_EQ(Str(prefix), "J");
    s.restriction = prefix;
    struct Step {
        uint16_t action, key, result;
        const char* code;
    } steps[] = {
        {kMantTop, 1, 0, "J201"},
        {kMantPrv, 0, kReadEnd, ""},
        {kMantBot, 0, 0, "J202"},
        {kMantNxt, 0, kReadEnd, ""},
        // In description order (Anvil, Axe, Blade, Bolt, Chain, Zinc) the
        // walk steps over the other records.
        {kMantTop, 2, 0, "J201"},
        {kMantNxt, 0, 0, "J202"},
        {kMantNxt, 0, kReadEnd, ""},
        {kMantBot, 0, 0, "J202"},
        {kMantPrv, 0, 0, "J201"},
        // Anvil is the first record of all: the move is as it is unrestricted.
        {kMantPrv, 0, kReadNotFound, "J201"},
    };
    // The two PRV from J201 differ. By key 1 the record before it is I103, outside the prefix,
    // which ends the walk with a blank buffer; by key 2 no record comes before Anvil, so the
    // record stays and the status is kReadNotFound.
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(st.action) + " to " + st.code);
        if (st.key != 0) FileKeySet(kItems, st.key);
        EXPECT_EQ(MantActionRun(&s, st.action), st.result);
        EXPECT_EQ(Code(), st.code);
    }
    // A prefix no record has ends at once, in either key order.
    s.restriction = STR("Q");
    for (uint16_t key : {1, 2}) {
        FileKeySet(kItems, key);
        for (uint16_t action : {kMantTop, kMantBot, kMantNxt, kMantPrv}) {
            EXPECT_EQ(MantActionRun(&s, action), kReadEnd) << action << " key " << key;
            EXPECT_EQ(Code(), "");
        }
    }
}

// A read status has a text of its own and an error code is shown by its name. An action canceled
// by the user shows nothing.
TEST_F(MantItems, StatusesShowTheirMessageOrNothing) {
    struct Case {
        uint16_t status;
        std::vector<std::string> boxes;
    } cases[] = {
        {0, {}},
        {kReadEnd, {"End of file"}},
        {kReadBlank, {}},  // an empty item of the message
        {kReadRepeated, {"Repeated Key"}},
        {kErrUserCanceled, {}},
        {kErrOutOfMemory, {"Error OUTOFMEMORY"}},
    };
    for (const Case& c : cases) {
        boxes().clear();
        ErrorClear();
        MantStatusShow(c.status);
        EXPECT_EQ(boxes(), c.boxes) << c.status;
    }
}

// The sample application's relational update of the stock file adds a
// stock record's quantity to its item's stock on hand.
class MantStock : public MantTest {
   protected:
    void SetUp() override {
        MantTest::SetUp();
        // The updates file is replaced before MantFilesOpen, so that the files are opened with the
        // test's updates already in place.
        if (!updates.empty()) Write("Pellinor/PLRELUP.DAT", "updates\r\n" + updates + "\r\n");
        // The item starts with a stock of 10 and its stock record with a quantity of 5. The 10
        // stays as given here, so the tests count their changes from it.
        Keep(kItems, {{"I101", "Bolt", "u", "1", "10"}});
        Keep(kStock, {{"W1", "I101", "5"}});
        s = State(kStock);
        // The item file is opened along with the stock file that is maintained, so that an update
        // can reach it.
        ASSERT_EQ(MantFilesOpen(&s, STR("items;2,stock"), kMantFromMenu), 0);
        ASSERT_EQ(MantActionRun(&s, kMantTop), 0);
    }
    // The files are closed while the runtime is still up, before the base class takes it down.
    void TearDown() override {
        EXPECT_EQ(MantFilesClose(&s), 0);
        MantTest::TearDown();
    }
    // The item's stock.
    std::string ItemStock(const std::string& code) {
        // The read replaces the record in the item file's buffer, so the field that follows is the
        // stored stock and not an earlier copy.
        EXPECT_EQ(RecordRead(kItems, 1, Ref(code), 0), kReadFound) << code;
        return Field(kItems, 5);
    }
    std::string updates;  // replaces the sample's updates when given
    MantState s{};
};

// An update that also inserts the items it does not know.
class MantStockInserting : public MantStock {
   protected:
    // Set in the constructor because SetUp already reads it.
    MantStockInserting() { updates = "0301 FILEREL(3;1;1;5;STOCK{1}=STOCK{1}+_SGN*QTY{3})"; }
};

TEST_F(MantStock, ASaveMovesTheQuantityToTheItem) {
    Edit(kStock, 3, "8");
    EXPECT_EQ(MantActionRun(&s, kMantSve), 0);
    EXPECT_EQ(ItemStock("I101"), "13.00");
    // Deleting the record takes its quantity back off.
    EXPECT_EQ(MantActionRun(&s, kMantTop), 0);
    EXPECT_EQ(MantActionRun(&s, kMantDel), kReadEnd);
    EXPECT_EQ(ItemStock("I101"), "5.00");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Delete Record(s)?", "End of file"}));
}

TEST_F(MantStockInserting, ANewStockRecordOfAnUnknownItemInsertsTheItem) {
    EXPECT_EQ(MantActionRun(&s, kMantNew), kReadBlank);
    Edit(kStock, 1, "W1");
    Edit(kStock, 2, "I900");
    Edit(kStock, 3, "4");
    uint32_t syncs = PlatIoPoints(kPlatPointSync);
    EXPECT_EQ(MantActionRun(&s, kMantSve), 0);
    // The item the update wrote is forced to disk with the stock record, in
    // one sync of the transaction log.
    EXPECT_EQ(PlatIoPoints(kPlatPointSync), syncs + 1);
    EXPECT_EQ(ItemStock("I900"), "4.00");
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    // A failing sync is the save's error, and nothing of it is kept.
    Edit(kStock, 3, "6");
    PlatFaultInject(kPlatFaultSync, 1, kPlatErrDiskFull);
    EXPECT_EQ(MantActionRun(&s, kMantSve), kErrFileIO);
    PlatFaultInject(kPlatFaultSync, 0, 0);
    EXPECT_EQ(ItemStock("I900"), "4.00");
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(MantStock, WithoutTheApplyBitTheRecordIsSavedAndTheItemLeftAlone) {
    s.voidMode = 0x0100;
    Edit(kStock, 3, "8");
    EXPECT_EQ(MantActionRun(&s, kMantNxt), kReadEnd);
    EXPECT_EQ(ItemStock("I101"), "10.00");
    ASSERT_EQ(RecordRead(kStock, 1, STR("W1  I101"), 0), kReadFound);
    EXPECT_EQ(Field(kStock, 3), "8.00");
    EXPECT_EQ(StoreRecordCount(kStock), 1u);
}

// A save whose relational updates failed after its insert takes the insert
// back: saving again inserts the record once and applies the updates once.
TEST_F(MantStock, ASaveThatFailedAfterItsInsertSavesAgainAsAnInsert) {
    EXPECT_EQ(MantActionRun(&s, kMantNew), kReadBlank);
    Edit(kStock, 1, "W2");
    Edit(kStock, 2, "I101");
    Edit(kStock, 3, "4");
    s.selection = STR("1+");  // the updates cannot be chosen
    boxes().clear();
    uint16_t failed = MantActionRun(&s, kMantSve);
    EXPECT_TRUE(ErrorIsNoted(failed)) << failed;
    EXPECT_EQ(s.mode, kMantModeNew) << "the window stays as it was, to save again";
    EXPECT_EQ(StoreRecordCount(kStock), 1u) << "the insert was taken back";
    EXPECT_EQ(ItemStock("I101"), "10.00");
    s.selection = StrEmpty();
    boxes().clear();
    EXPECT_EQ(MantActionRun(&s, kMantSve), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    EXPECT_EQ(StoreRecordCount(kStock), 2u);
    EXPECT_EQ(ItemStock("I101"), "14.00");
}

}  // namespace
