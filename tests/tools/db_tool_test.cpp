// pellinor-tool on a database, as an author runs it on the sample
// application and the test server: the data commands with --host,
// --database and --user, dict --sql, db check and db copy between the data
// files and the tables, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "pg_temp_root.h"
#include "tool_run.h"

namespace {

class DbToolTest : public DatabaseRoot {
   protected:
    void SetUp() override {
        DatabaseRoot::SetUp();
        if (HasFatalFailure()) return;
        SampleDictionary();
        Folder("My Documents");
        on = " --host='" + pgtest::TheServer().folder + "' --database=" + database +
             " --user=postgres";
    }
    // Output and exit code of the tool; standard error joins the output.
    std::string Run(const std::string& args, int* exitCode) {
        return ToolRun(args + " --root='" + root + "' 2>&1", exitCode);
    }
    std::string Csv(const std::string& file) {
        return std::string(PELLINOR_SOURCE_DIR) + "/app/data/" + file + ".csv";
    }
    std::string on;
};

TEST_F(DbToolTest, DictSqlPrintsEachTableWithoutAConnection) {
    int code = 0;
    std::string out = Run("dict --sql --host=/nonexistent", &code);
    EXPECT_EQ(code, 0) << out;
    for (const char* want : {
             "CREATE TABLE \"pl0001\".\"items\" (\n  \"$recno\" bigint PRIMARY KEY,\n"
             "  \"code\" bytea NOT NULL,\n",
             "CREATE INDEX IF NOT EXISTS \"items$key2\" ON \"pl0001\".\"items\" ((\"desc\" || "
             "\"code\"), \"$order2\");\n",
             "COMMENT ON COLUMN \"pl0001\".\"movlines\".\"n_line\" IS 'N:4';\n",
         }) {
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    }
}

TEST_F(DbToolTest, DataCommandsWorkOnTheTablesAndCopiesKeepTheBytes) {
    int code = 0;
    for (const char* file : {"items", "warehouses", "stock"}) {
        std::string out = Run(std::string("import ") + file + " '" + Csv(file) + "'" + on, &code);
        EXPECT_EQ(code, 0) << out;
    }
    std::string inDb = Run("records --csv items" + on, &code);
    EXPECT_EQ(code, 0) << inDb;
    EXPECT_EQ(inDb.substr(0, 35), "CODE,DESC,UNIT,PRICE,STOCK,MINSTOCK");
    std::string out = Run("db check" + on, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("items: the table matches the dictionary\n"), std::string::npos) << out;
    EXPECT_NE(out.find("movements: no table yet\n"), std::string::npos) << out;
    out = Run("reorg items" + on, &code);
    EXPECT_EQ(out, "items: reorganised, 4 records\n");
    // To the data files: the same records, line for line.
    out = Run("db copy --to-files --all" + on, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("items: 4 records copied to the data files\n"), std::string::npos) << out;
    EXPECT_EQ(Run("records --csv items", &code), inDb);
    EXPECT_EQ(Read("My Documents/items.FD").size(), 4u * 78);
    // A table changed by hand no longer matches: named, exit code 1.
    ASSERT_EQ(pgtest::Exec(database, "ALTER TABLE pl0001.stock DROP COLUMN qty"), "");
    out = Run("db check" + on, &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("stock: differs from the dictionary\nE 130 Disk I/O: pl0001.stock: field "
                       "QTY: the table has column \"$order1\" in its place"),
              std::string::npos)
        << out;
    // Back into the database from the data files, the tables emptied first.
    ASSERT_EQ(pgtest::Exec(database, "DROP TABLE pl0001.stock"), "");
    ASSERT_EQ(pgtest::Exec(database, "DELETE FROM pl0001.items"), "");
    out = Run("db copy --from-files items stock" + on, &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(Run("records --csv items" + on, &code), inDb);
    EXPECT_EQ(Run("records --csv stock" + on, &code), Run("records --csv stock", &code));
}

TEST_F(DbToolTest, ADatabaseThatCannotBeReachedOrIsNotNamedIsSaid) {
    int code = 0;
    std::string out = Run("records items --host='" + pgtest::TheServer().folder +
                              "' --database=nosuch --user=postgres",
                          &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("pellinor-tool records: no connection to the database\n"
                       "E 162 SQLERROR: SQL Connection Fail: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("database \"nosuch\" does not exist"), std::string::npos) << out;
    out = Run("db check", &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("no database named"), std::string::npos) << out;
    out = Run("db copy items" + on, &code);
    EXPECT_EQ(code, 2) << out;
    out = ToolRun("records items --root='" + root + "' --host 2>&1", &code);
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find("--host needs a value"), std::string::npos) << out;
}

}  // namespace
