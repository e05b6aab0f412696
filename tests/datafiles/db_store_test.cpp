// What only the database store does: its tables checked against the
// dictionary, names it cannot take, exclusive opens between connections,
// a save's transaction and a document's savepoints, a connection lost and
// made again, backups as CSV and the copies between the stores.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/errors.h"
#include "datafiles/db.h"
#include "datafiles/store_fixture.h"

namespace {

class DbStoreTest : public ControlSaveTest {
   protected:
    void SetUp() override {
        ControlSaveTest::SetUp();
        UseStore(Store::kDatabase);
        database = std::string(DbName());
    }
    std::string Sql(const std::string& sql) { return pgtest::Exec(database, sql); }
    void Fill() {
        ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
        for (const char* r : {"B20   pear", "A10   apple", "C30   fig"}) {
            ASSERT_EQ(Insert(kItems, r), 0) << r << ": " << Detail();
        }
    }
    std::string database;
};

TEST_F(DbStoreTest, ATableThatDiffersFromTheDictionaryIsRefusedNamingTheField) {
    Fill();
    ASSERT_EQ(FileClose(kItems), 0);
    struct Case {
        const char* change;
        const char* detail;
    } cases[] = {
        {"COMMENT ON COLUMN pl0001.items.name IS 'A:12'",
         "pl0001.items: field NAME: the table holds it as A:12, the dictionary as A:10"},
        {"ALTER TABLE pl0001.items RENAME COLUMN qty TO amount",
         "pl0001.items: field QTY: the table has column \"amount\" in its place"},
        {"ALTER TABLE pl0001.items ADD COLUMN extra bytea",
         "pl0001.items: column extra: not in the dictionary"},
        {"COMMENT ON TABLE pl0001.items IS 'keys 1:0+6'",
         "pl0001.items: keys: the table's key segments are not the dictionary's"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Sql("DROP SCHEMA pl0001 CASCADE"), "");
        DbSettings s = pgtest::SettingsFor(database);
        ASSERT_EQ(DbConnect(&s), 0);  // the tables are checked again on a new connection
        ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
        ASSERT_EQ(FileClose(kItems), 0);
        ASSERT_EQ(Sql(c.change), "") << c.change;
        ASSERT_EQ(DbConnect(&s), 0);
        ErrorClear();
        EXPECT_EQ(FileOpen(kItems, 0), kErrDiskIO) << c.change;
        EXPECT_NE(Detail().find(c.detail), std::string::npos) << Detail();
        EXPECT_EQ(DataFileSlot(kItems)->dataHandle, kNotFound);
    }
}

TEST_F(DbStoreTest, NamesThatCannotNameATableOrAColumnAreRefused) {
    App("PLDICC.DAT",
        {FileLine(1, "", 0, "ITEMS"), FieldLine(6, 'A', "CODE"), FieldLine(4, 'A', "QTY-2"),
         FileLine(2, "", 0, "2LINES"), FieldLine(6, 'A', "DOC"), FileLine(3, "", 0, "TOTALS"),
         FieldLine(6, 'A', "Code"), FieldLine(6, 'A', "CODE")});
    ASSERT_EQ(Load(), 0) << Detail();
    ASSERT_EQ(DataFilesPrepare(), 0);
    struct Case {
        uint16_t file;
        const char* detail;
    } cases[] = {
        {1, "field 'QTY-2': a table or column name takes letters"},
        {2, "file '2lines': a table or column name takes letters"},
        {3, "field 'CODE': another field has the same name in lower case"},
    };
    for (const Case& c : cases) {
        ErrorClear();
        uint16_t mark = AreaMark();
        EXPECT_EQ(StrStatus(DbTableStatements(c.file)), kErrBadInputData);
        AreaRelease(mark);
        EXPECT_NE(Detail().find(c.detail), std::string::npos) << Detail();
        EXPECT_EQ(FileOpen(c.file, 0), kErrBadInputData);
    }
}

// Another program's connection, as another terminal's runtime holds one:
// named as the runtime names its own, and closed when it goes.
class Other {
   public:
    Other(const std::string& database, const char* name = "Pellinor PL0001 hh07") {
        const char* keys[] = {"host", "dbname", "user", "application_name", nullptr};
        const char* values[] = {pgtest::TheServer().folder.c_str(), database.c_str(), "postgres",
                                name, nullptr};
        conn_ = PQconnectdbParams(keys, values, 0);
    }
    ~Other() { PQfinish(conn_); }
    bool Ok() const { return PQstatus(conn_) == CONNECTION_OK; }
    // The statement's first value as text ("" when none), or "error: ...".
    std::string Run(const std::string& sql) {
        PGresult* r = PQexec(conn_, sql.c_str());
        std::string out;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) {
            out = PQgetvalue(r, 0, 0);
        } else if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
            out = std::string("error: ") + PQresultErrorMessage(r);
        }
        PQclear(r);
        return out;
    }
    void Close() {
        PQfinish(conn_);
        conn_ = nullptr;
    }

   private:
    PGconn* conn_ = nullptr;
};

// An open once a connection that went is gone from the server too, which
// ends it a moment after the program closed it.
uint16_t OpenOnceGone(uint16_t file, uint8_t flags) {
    uint16_t st = kErrPermissionDenied;
    for (int i = 0; i < 200 && st == kErrPermissionDenied; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        st = FileOpen(file, flags);
    }
    return st;
}

constexpr char kTryExclusive[] =
    "SELECT pg_try_advisory_lock(hashtext('pl0001'), hashtext('items'))";
constexpr char kTryShared[] =
    "SELECT pg_try_advisory_lock_shared(hashtext('pl0001'), hashtext('items'))";

// Every open holds the table shared, so that an exclusive open elsewhere
// waits for none of them: it is refused while another program has the
// table open, and an exclusive open refuses every other open; each refusal
// names the programs in the way (their application and terminal, as their
// connections give them). The locks end with their connections, so none is
// ever left behind by a program that went.
TEST_F(DbStoreTest, OpensShareATableAndAnExclusiveOpenExcludesTheOthersNamingThem) {
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);
    {
        Other other(database);
        ASSERT_TRUE(other.Ok());
        EXPECT_EQ(other.Run(kTryExclusive), "f");  // our open keeps it out
        EXPECT_EQ(other.Run(kTryShared), "t");     // another open is welcome
        ErrorClear();
        EXPECT_EQ(FileOpen(kItems, kOpenExclusive), kErrPermissionDenied);
        EXPECT_EQ(Detail(),
                  "pl0001.items: open by Pellinor PL0001 hh07; an exclusive open needs every "
                  "other program to close it");
        EXPECT_EQ(DataFileSlot(kItems)->openFlags, 0);  // still open as it was
        EXPECT_EQ(RecordMove(kItems, kMoveFirst), kReadEnd);
    }
    // The other program went: the exclusive open is ours, and it refuses others.
    ASSERT_EQ(OpenOnceGone(kItems, kOpenExclusive), kReadEnd);
    {
        Other other(database);
        EXPECT_EQ(other.Run(kTryShared), "f");
    }
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);  // back to shared: the exclusive lock goes
    {
        Other other(database);
        EXPECT_EQ(other.Run(kTryShared), "t");
        EXPECT_EQ(other.Run(kTryExclusive), "f");
    }
    // Held exclusively elsewhere, every open is refused, naming the holder,
    // until its connection ends.
    ASSERT_EQ(FileClose(kItems), 0);
    Other holder(database, "Pellinor PL0001 hh12 from 10.1.2.3");
    ASSERT_EQ(holder.Run(kTryExclusive), "t");
    for (uint8_t flags : {uint8_t{0}, kOpenReadOnly, kOpenExclusive}) {
        ErrorClear();
        EXPECT_EQ(FileOpen(kItems, flags), kErrPermissionDenied) << int(flags);
        EXPECT_EQ(Detail(), "pl0001.items: open exclusively by Pellinor PL0001 hh12 from 10.1.2.3");
        EXPECT_EQ(DataFileSlot(kItems)->dataHandle, kNotFound);
    }
    holder.Close();
    EXPECT_EQ(OpenOnceGone(kItems, kOpenExclusive), kReadEnd);
}

// A record another program changed or deleted between this program's read
// and its save is not overwritten: the save answers 7 and writes nothing
// (its relational updates do not run), and the buffer shows the record as
// it now is with the fields typed here kept; saving again then writes
// them. A record gone keeps what was typed at "End of file", so that it
// can be saved anew; a delete is refused the same way.
TEST_F(DbStoreTest, ARecordAnotherProgramChangedIsNotOverwrittenAndShowsAsItNowIs) {
    App("PLRELUP.DAT", {"0100 N#=N#+_SGN"});
    Fill();
    ASSERT_EQ(RelUpdateLoad(kItems, Ref("")), 0);
    Other other(database);
    auto change = [&](const char* code, const char* qty) {
        return other.Run(std::string("UPDATE pl0001.items SET qty = '") + qty +
                         "'::bytea, \"$version\" = \"$version\" + 1 WHERE code = '" + code +
                         "   '::bytea");
    };
    // Changed: our typed name kept, their quantity shown; saving again writes both.
    ASSERT_EQ(RecordRead(kItems, 1, Value("B20"), 0), 0);
    Put(kItems, Item("B20", "pearl"));
    ASSERT_EQ(change("B20", "7   "), "");
    EXPECT_EQ(FileSave(kSaveUpdate, kItems, Ref("0"), StrEmpty()), kReadChanged);
    EXPECT_EQ(Int("N#"), 0);
    EXPECT_EQ(Current(kItems), Item("B20", "pearl", "7"));
    EXPECT_EQ(Stored(kItems), Item("B20", "pear", "7"));
    EXPECT_EQ(FileSave(kSaveUpdate, kItems, Ref("0"), StrEmpty()), 0);
    EXPECT_EQ(Int("N#"), 0);  // removed, then applied
    ASSERT_EQ(RecordRead(kItems, 1, Value("B20"), 0), 0);
    EXPECT_EQ(Current(kItems), Item("B20", "pearl", "7"));
    // Deleted: what was typed stays, at "End of file"; saved anew as an insert.
    Put(kItems, Item("B20", "pearls", "7"));
    ASSERT_EQ(other.Run("DELETE FROM pl0001.items WHERE code = 'B20   '::bytea"), "");
    EXPECT_EQ(FileSave(kSaveUpdate, kItems, Ref("0"), StrEmpty()), kReadChanged);
    EXPECT_EQ(Current(kItems), Item("B20", "pearls", "7"));
    EXPECT_EQ(DataFileSlot(kItems)->lastStatus, kReadEnd);
    EXPECT_EQ(FileSave(kSaveInsert, kItems, Ref("0"), StrEmpty()), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "B20", "C30"}));
    EXPECT_EQ(Int("N#"), 1);
    // A delete of a record changed meanwhile: refused, shown as it now is;
    // deleting again deletes it.
    ASSERT_EQ(RecordRead(kItems, 1, Value("C30"), 0), 0);
    ASSERT_EQ(change("C30", "3   "), "");
    EXPECT_EQ(FileSave(kSaveDelete, kItems, Ref("0"), StrEmpty()), kReadChanged);
    EXPECT_EQ(Current(kItems), Item("C30", "fig", "3"));
    EXPECT_EQ(Int("N#"), 1);
    EXPECT_EQ(FileSave(kSaveDelete, kItems, Ref("0"), StrEmpty()), 0);
    EXPECT_EQ(Int("N#"), 0);
    // A delete of a record deleted meanwhile: refused, at "End of file".
    ASSERT_EQ(RecordRead(kItems, 1, Value("A10"), 0), 0);
    ASSERT_EQ(other.Run("DELETE FROM pl0001.items WHERE code = 'A10   '::bytea"), "");
    EXPECT_EQ(FileSave(kSaveDelete, kItems, Ref("0"), StrEmpty()), kReadChanged);
    EXPECT_EQ(DataFileSlot(kItems)->lastStatus, kReadEnd);
    EXPECT_EQ(Int("N#"), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"B20"}));
}

// The rows a save's relational updates read are locked until it ends, and
// it never waits for another's row while holding its own: a row another
// program holds makes it roll back, wait for that row first and run again,
// unseen, and what both wrote is there. A key value the save finds no
// record of is locked too (two saves that would insert it do so in turn).
TEST_F(DbStoreTest, ASaveLocksWhatItReadsAndRunsAgainAfterWaitingForAnothersRow) {
    App("PLREL.DAT", {"61:3R1K1=CODE{1}"});
    App("PLRELUP.DAT", {"0100 FILEREL(1;3;1;5;SUM{3}=FN$TRIM(SUM{3})+'+')"});
    ASSERT_EQ(Load(), 0) << Detail();
    ASSERT_EQ(DataFilesPrepare(), 0);
    Fill();
    ASSERT_EQ(FileOpen(kTotals, 0), kReadEnd);
    ASSERT_EQ(RelUpdateLoad(kItems, Ref("")), 0);
    // The first save makes the total, holding its key value until it ends.
    ASSERT_EQ(StoreBegin(kTxSave), 0);
    ASSERT_EQ(RecordRead(kTotals, 1, Value("B20"), 0), kReadEnd);
    Other watcher(database);
    std::string held = watcher.Run(
        "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objsubid = 1 AND granted");
    EXPECT_EQ(held, "1");
    ASSERT_EQ(StoreEnd(kTxSave, 0), 0);
    EXPECT_EQ(watcher.Run("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                          "objsubid = 1"),
              "0");
    ASSERT_EQ(RecordRead(kItems, 1, Value("B20"), 0), 0);
    EXPECT_EQ(FileSave(kSaveApply, kItems, Ref("0"), StrEmpty()), 0);
    ASSERT_EQ(RecordRead(kTotals, 1, Value("B20"), 0), 0);
    EXPECT_EQ(Current(kTotals), "B20   +       ");
    // Another program holds the total's row for a while and adds to it.
    std::thread blocker([&] {
        Other other(database);
        other.Run("BEGIN");
        other.Run(
            "UPDATE pl0001.totals SET sum = '+++     '::bytea, \"$version\" = "
            "\"$version\" + 1 WHERE code = 'B20   '::bytea");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        other.Run("COMMIT");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = std::chrono::steady_clock::now();
    ErrorClear();
    ASSERT_EQ(RecordRead(kItems, 1, Value("B20"), 0), 0);
    EXPECT_EQ(FileSave(kSaveApply, kItems, Ref("0"), StrEmpty()), 0) << Detail();
    auto waited = std::chrono::steady_clock::now() - start;
    blocker.join();
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_EQ(ErrorLast() & 0xffff, 0u) << Detail();  // nothing noted: the run again is unseen
    ASSERT_EQ(RecordRead(kTotals, 1, Value("B20"), 0), 0);
    EXPECT_EQ(Current(kTotals), "B20   ++++    ");  // theirs, then ours on top
}

// A failing relational update rolls the save back; inside a document, a
// failing save goes back to its savepoint and the document goes on.
TEST_F(DbStoreTest, ASaveIsATransactionAndADocumentHoldsItsSavesAsSavepoints) {
    App("PLRELUP.DAT", {"0100 N#=N#+_SGN", "0101 FN$MIDS(1)"});
    Fill();
    ASSERT_EQ(RelUpdateLoad(kItems, Ref("")), 0);
    ASSERT_EQ(RecordRead(kItems, 1, Value("B20"), 0), 0);
    Put(kItems, Item("D40", "date"));
    EXPECT_NE(FileSave(kSaveInsert, kItems, Ref("1"), StrEmpty()), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "B20", "C30"}));
    EXPECT_EQ(Int("N#"), 1);  // the update ran before the failure; the records came back
    // The position is where it was before the save.
    ASSERT_EQ(RecordRead(kItems, 1, Value("B20"), 0), 0);
    ASSERT_EQ(StoreBegin(kTxSave), 0);
    Put(kItems, Item("E50", "elder"));
    ASSERT_EQ(RecordInsert(kItems), 0);
    ASSERT_EQ(StoreEnd(kTxSave, kErrInternal), kErrInternal);
    EXPECT_EQ(RecordMove(kItems, kMoveNext), 0);
    EXPECT_EQ(Current(kItems).substr(0, 3), "C30");
    // A document: the first save kept, the failing one undone, the third kept.
    ASSERT_EQ(StoreBegin(kTxDocument), 0);
    Put(kItems, Item("F60", "fig"));
    EXPECT_EQ(FileSave(kSaveInsert, kItems, Ref("0"), StrEmpty()), 0);
    Put(kItems, Item("G70", "grape"));
    EXPECT_NE(FileSave(kSaveInsert, kItems, Ref("1"), StrEmpty()), 0);
    Put(kItems, Item("H80", "hazel"));
    EXPECT_EQ(FileSave(kSaveInsert, kItems, Ref("0"), StrEmpty()), 0);
    ASSERT_EQ(StoreEnd(kTxDocument, 0), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "B20", "C30", "F60", "H80"}));
}

// A server restarted under the program (its sessions ended): the next
// statement makes the connection again, and a read, a walk or a move runs
// again on it, unseen. While the server is away each statement answers
// "SQL Connection Fail" with the server's reason and the next tries again,
// so that the program goes on once the server is back.
TEST_F(DbStoreTest, ReadsAndWalksGoOnAcrossARestartOfTheServer) {
    Fill();
    ASSERT_EQ(RecordRead(kItems, 1, Value("A10"), 0), 0);
    ASSERT_TRUE(pgtest::Restart());
    ErrorClear();
    EXPECT_EQ(RecordMove(kItems, kMoveNext), 0) << Detail();
    EXPECT_EQ(Current(kItems), Item("B20", "pear"));
    EXPECT_EQ(ErrorLast() & 0xffff, 0u) << Detail();
    ASSERT_TRUE(pgtest::Restart());
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "B20", "C30"}));
    ASSERT_TRUE(pgtest::Restart());
    EXPECT_EQ(RecordRead(kItems, 1, Value("C30"), 0), 0) << Detail();
    ASSERT_TRUE(pgtest::Halt());
    for (int i = 0; i < 2; ++i) {
        ErrorClear();
        EXPECT_EQ(RecordMove(kItems, kMoveFirst), kErrSql);
        EXPECT_NE(Detail().find("SQL Connection Fail: connection to server on socket"),
                  std::string::npos)
            << Detail();
    }
    ASSERT_TRUE(pgtest::Resume());
    EXPECT_EQ(RecordMove(kItems, kMoveFirst), 0) << Detail();
    EXPECT_EQ(Current(kItems), Item("A10", "apple"));
    Put(kItems, Item("D40", "date"));
    EXPECT_EQ(FileSave(kSaveInsert, kItems, Ref("0"), StrEmpty()), 0) << Detail();
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "B20", "C30", "D40"}));
    // The table's check at an open and a backup's reads, statements made
    // from their text at each run, run again too.
    ASSERT_EQ(FileClose(kItems), 0);
    DbSettings s = pgtest::SettingsFor(database);
    ASSERT_EQ(DbConnect(&s), 0);  // the table is checked again at its open
    ASSERT_TRUE(pgtest::Restart());
    ErrorClear();
    EXPECT_EQ(FileOpen(kItems, 0), 0) << Detail();
    EXPECT_EQ(ErrorLast() & 0xffff, 0u) << Detail();
    Folder("Backup");
    ASSERT_TRUE(pgtest::Restart());
    uint16_t copied = 0;
    EXPECT_EQ(StoreBackup(Ref("\\Backup"), &copied), 0) << Detail();
    EXPECT_EQ(copied, 1u);
    EXPECT_NE(Read("Backup/items.csv").find("D40"), std::string::npos);
}

// A connection lost in the middle of a save takes its transaction with it:
// the save fails saying so (nothing of it on the new connection, nothing
// reported saved), the buffer keeps what was typed, and saving again
// saves. The same for a document, whose saves went with it.
TEST_F(DbStoreTest, ASaveThatMeetsALostConnectionFailsKeepingTheTypingAndSavesWhenRunAgain) {
    App("PLRELUP.DAT", {"0100 N#=N#+_SGN"});
    Fill();
    ASSERT_EQ(RelUpdateLoad(kItems, Ref("")), 0);
    const char* lost = "The connection to the database was lost and has been made again";
    // The commit meets it.
    ASSERT_EQ(RecordRead(kItems, 1, Value("B20"), 0), 0);
    Put(kItems, Item("B20", "pearl", "4"));
    ASSERT_EQ(StoreBegin(kTxSave), 0);
    ASSERT_EQ(RecordUpdate(kItems), 0);
    ASSERT_TRUE(pgtest::Restart());
    ErrorClear();
    EXPECT_EQ(StoreEnd(kTxSave, 0), kErrSql);
    EXPECT_NE(Detail().find(std::string("commit: ") + lost), std::string::npos) << Detail();
    EXPECT_EQ(Sql("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pl0001.items WHERE name LIKE "
                  "'pearl%') THEN RAISE EXCEPTION 'saved'; END IF; END $$"),
              "");
    EXPECT_EQ(Current(kItems), Item("B20", "pearl", "4"));
    EXPECT_EQ(FileSave(kSaveUpdate, kItems, Ref("0"), StrEmpty()), 0) << Detail();
    ASSERT_EQ(RecordRead(kItems, 1, Value("B20"), 0), 0);
    EXPECT_EQ(Current(kItems), Item("B20", "pearl", "4"));
    // A document: its first save made, the second meets the lost connection.
    ASSERT_EQ(StoreBegin(kTxDocument), 0);
    Put(kItems, Item("E50", "elder"));
    ASSERT_EQ(FileSave(kSaveInsert, kItems, Ref("0"), StrEmpty()), 0);
    ASSERT_TRUE(pgtest::Restart());
    Put(kItems, Item("F60", "fig"));
    ErrorClear();
    EXPECT_EQ(FileSave(kSaveInsert, kItems, Ref("0"), StrEmpty()), kErrSql);
    EXPECT_NE(Detail().find(lost), std::string::npos) << Detail();
    EXPECT_EQ(Current(kItems), Item("F60", "fig"));
    EXPECT_EQ(StoreEnd(kTxDocument, 0), kErrSql);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "B20", "C30"}));
    EXPECT_EQ(Int("N#"), 1);  // the file's one save that was committed
    ASSERT_EQ(StoreBegin(kTxDocument), 0);
    Put(kItems, Item("E50", "elder"));
    ASSERT_EQ(FileSave(kSaveInsert, kItems, Ref("0"), StrEmpty()), 0) << Detail();
    Put(kItems, Item("F60", "fig"));
    ASSERT_EQ(FileSave(kSaveInsert, kItems, Ref("0"), StrEmpty()), 0) << Detail();
    ASSERT_EQ(StoreEnd(kTxDocument, 0), 0) << Detail();
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "B20", "C30", "E50", "F60"}));
}

// The locks of the opens are taken again on the new connection: a shared
// open still keeps an exclusive open elsewhere out, an exclusive one every
// other open. A table another program opened exclusively while the
// connection was away answers 175 naming it, until it lets go.
TEST_F(DbStoreTest, TheOpensLocksAreTakenAgainWithTheConnection) {
    Fill();
    for (uint8_t flags : {uint8_t{0}, kOpenExclusive}) {
        ASSERT_EQ(OpenOnceGone(kItems, flags), 0) << Detail();
        ASSERT_TRUE(pgtest::Restart());
        EXPECT_EQ(RecordMove(kItems, kMoveLast), 0) << Detail();
        Other other(database);
        EXPECT_EQ(other.Run(kTryExclusive), "f") << int(flags);
        EXPECT_EQ(other.Run(kTryShared), flags == 0 ? "t" : "f");
    }
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    ASSERT_TRUE(pgtest::Restart());
    Other holder(database, "Pellinor PL0001 hh12");
    ASSERT_EQ(holder.Run(kTryExclusive), "t");
    for (int i = 0; i < 2; ++i) {
        ErrorClear();
        EXPECT_EQ(RecordMove(kItems, kMoveFirst), kErrPermissionDenied) << i;
        EXPECT_EQ(Detail(), "pl0001.items: open exclusively by Pellinor PL0001 hh12");
    }
    holder.Close();
    uint16_t st = kErrPermissionDenied;
    for (int i = 0; i < 200 && st == kErrPermissionDenied; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        st = RecordMove(kItems, kMoveFirst);
    }
    EXPECT_EQ(st, 0) << Detail();
    Other other(database);
    EXPECT_EQ(other.Run(kTryExclusive), "f");
}

TEST_F(DbStoreTest, ABackupRestoresEveryRecordAndACopyKeepsTheBytes) {
    Fill();
    Put(kItems, "Q,\"x\"  a\r\nb, c   9");  // quotes, commas and a line end in one record
    ASSERT_EQ(RecordInsert(kItems), 0);
    std::string before = Current(kItems);
    Folder("Backup");
    uint16_t copied = 0;
    ASSERT_EQ(StoreBackup(Ref("\\Backup"), &copied), 0) << Detail();
    EXPECT_EQ(copied, 1u);  // the only table there
    EXPECT_EQ(Read("Backup/items.csv").substr(0, 14), "CODE,NAME,QTY\n");
    ASSERT_EQ(Sql("DELETE FROM pl0001.items"), "");
    ASSERT_EQ(StoreRestore(Ref("\\Backup"), &copied), 0) << Detail();
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "B20", "C30", "Q,\"x\""}));
    ASSERT_EQ(RecordRead(kItems, 1, Value("Q,"), 0), 0);
    EXPECT_EQ(Current(kItems), before);
    // The program's backups go below the application folder, by host and database.
    ASSERT_EQ(DbPublishConnection(), 0);
    uint16_t mark = AreaMark();
    std::string host = pgtest::TheServer().folder;
    for (char& c : host) c = c == '/' ? '\\' : c;
    EXPECT_EQ(S(StoreBackupFolder()),
              "\\Pellinor\\Backup\\Korvex\\Backups" + host + "\\" + database);
    AreaRelease(mark);
    // A backup that does not fit the file is refused and the table kept.
    Write("Backup/items.csv", "CODE,NAME\nZ1,zed\n");
    ASSERT_EQ(FileClose(kItems), 0);
    EXPECT_EQ(StoreRestore(Ref("\\Backup"), &copied), kErrBadInputData);
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    EXPECT_EQ(Walk(kItems, 1).size(), 4u);
    // Into the data files and back, byte for byte, numbers kept.
    ASSERT_EQ(FileClose(kItems), 0);
    uint32_t records = 0;
    ASSERT_EQ(DbCopyToFiles(kItems, &records), 0) << Detail();
    EXPECT_EQ(records, 4u);
    std::string files = Read("My Documents/items.FD");
    EXPECT_EQ(files.size(), 80u);
    EXPECT_NE(files.find(before), std::string::npos);
    ASSERT_EQ(Sql("DELETE FROM pl0001.items"), "");
    ASSERT_EQ(DbCopyFromFiles(kItems, &records), 0) << Detail();
    EXPECT_EQ(records, 4u);
    ASSERT_EQ(FileOpen(kItems, 0), 0);
    for (uint32_t n = 0; n < 4; ++n) {
        ASSERT_EQ(RecordReadNumber(kItems, n, kPartCurrent), 0);
        EXPECT_EQ(Current(kItems), files.substr(20 * n, 20));
    }
    EXPECT_EQ(StoreRecordCount(kItems), 4u);
}

// A copy into the data files beside a transaction log that a program left
// (it wrote the file in the files store, flushed and ended without
// closing): nothing of the log reaches the copy.
TEST_F(DbStoreTest, ACopyToTheFilesTakesNothingFromALogAProgramLeft) {
    Fill();
    ASSERT_EQ(FileClose(kItems), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StoreChoose(&kFilesStore);
        if (FileOpen(kItems, 0) > kReadEnd) _exit(2);
        Put(kItems, "Z99   zed");
        if (RecordInsert(kItems) != 0) _exit(3);
        _exit(FileFlush(kItems, 0) == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    uint32_t records = 0;
    ASSERT_EQ(DbCopyToFiles(kItems, &records), 0) << Detail();
    EXPECT_EQ(records, 3u);
    StoreChoose(&kFilesStore);
    ASSERT_EQ(FileOpen(kItems, kOpenReadOnly), 0) << Detail();
    EXPECT_EQ(Walk(kItems, 1), Codes({"A10", "B20", "C30"}));
    EXPECT_EQ(StoreRecordCount(kItems), 3u);
}

}  // namespace
