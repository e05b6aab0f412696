// What only the database store does: its tables checked against the
// dictionary, names it cannot take, exclusive opens between connections,
// a save's transaction and a document's savepoints, backups as CSV and the
// copies between the stores.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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
    App("PLDICC.DAT", {FileLine(1, "", 0, "ITEMS"), FieldLine(6, 'A', "CODE"),
                       FieldLine(4, 'A', "QTY-2"), FileLine(2, "", 0, "2LINES"),
                       FieldLine(6, 'A', "DOC"), FileLine(3, "", 0, "TOTALS"),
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

TEST_F(DbStoreTest, AnExclusiveOpenIsRefusedWhileAnotherConnectionHoldsTheTable) {
    ASSERT_EQ(FileOpen(kItems, kOpenExclusive), kReadEnd);
    // Another program: a connection of its own asking for the same lock.
    std::string other = Sql(
        "DO $$ BEGIN IF pg_try_advisory_lock(hashtext('pl0001'), hashtext('items')) THEN "
        "RAISE EXCEPTION 'taken'; END IF; END $$");
    EXPECT_EQ(other, "");
    ASSERT_EQ(FileOpen(kItems, 0), kReadEnd);  // the lock goes with the exclusive open
    EXPECT_NE(Sql("DO $$ BEGIN IF pg_try_advisory_lock(hashtext('pl0001'), hashtext('items')) "
                  "THEN RAISE EXCEPTION 'taken'; END IF; END $$"),
              "");
    // Held elsewhere (a session that keeps it while it sleeps), the open is refused.
    ASSERT_EQ(FileClose(kItems), 0);
    PGconn* holder = nullptr;
    {
        const char* keys[] = {"host", "dbname", "user", nullptr};
        const char* values[] = {pgtest::TheServer().folder.c_str(), database.c_str(), "postgres",
                                nullptr};
        holder = PQconnectdbParams(keys, values, 0);
        ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
        PQclear(PQexec(holder, "SELECT pg_advisory_lock(hashtext('pl0001'), hashtext('items'))"));
    }
    ErrorClear();
    EXPECT_EQ(FileOpen(kItems, kOpenExclusive), kErrPermissionDenied);
    EXPECT_NE(Detail().find("pl0001.items: another program has the table open exclusively"),
              std::string::npos)
        << Detail();
    // Once the other program gives it back, the open is ours.
    PQclear(PQexec(holder, "SELECT pg_advisory_unlock(hashtext('pl0001'), hashtext('items'))"));
    PQfinish(holder);
    EXPECT_EQ(FileOpen(kItems, kOpenExclusive), kReadEnd);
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
    EXPECT_EQ(S(StoreBackupFolder()), "\\Pellinor\\Backup\\Korvex\\Backups" + host + "\\" + database);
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
