// The program on a database, as an operator starts it: a connection that
// fails shows the server's reason under "SQL Connection Fail" and then the
// "Database access" form, whose values connect; three failures end the run;
// a password is asked for, shown as stars, kept out of the logs and the
// stored command line, and remembered in libpq's password file on request.
// The program runs headless on key scripts against the test server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/dynstrings.h"
#include "core/runtime_fixture.h"
#include "core/text.h"
#include "datafiles/db.h"
#include "maintenance/program_pipe.h"
#include "pg_test_server.h"
#include "platform/temp_root.h"
#include "services/cmdline.h"
#include "services/paths.h"
#include "tools/tmux.h"
#include "tools/tool_run.h"

namespace {

class DatabaseProgram : public TempRoot {
   public:
    void SetUp() override {
        TempRoot::SetUp();
        SampleApplication();
        Folder("My Documents");
        Folder("home");
    }
    // A database of the server with the sample items in it.
    std::string StockDatabase(pgtest::Server& server) {
        std::string why;
        std::string db = pgtest::NewDatabase(&why, server);
        EXPECT_FALSE(db.empty()) << why;
        int code = 0;
        std::string out = CommandRun(
            "PGPASSWORD='" + server.password + "' '" + PELLINOR_BINARY_DIR +
                "/pellinor-tool' import items '" + PELLINOR_SOURCE_DIR +
                "/app/data/items.csv' --root='" + root + "' --host='" + server.folder +
                "' --database=" + db + " --user=postgres 2>&1",
            &code);
        EXPECT_EQ(code, 0) << out;
        return db;
    }
    // Runs the items' maintenance window on a script, the user's home in the
    // device root; the output (snapshots and failed steps) and exit code.
    std::string Run(const std::string& script, const std::string& options = "") {
        Write("script.txt", script);
        return CommandRun("HOME='" + Linux("home") + "' PGPASSFILE= '" + PELLINOR_BINARY_DIR +
                              "/pellinor' --root='" + root + "' --headless --script='" +
                              Linux("script.txt") + "' \"/RUN='MantMain ITEMS'\" " + options +
                              " </dev/null 2>&1",
                          &code);
    }
    void Config(const pgtest::Server& server, const std::string& database) {
        Write("platform.cfg", "database.host=" + server.folder + "\ndatabase.name=" + database +
                                  "\ndatabase.user=postgres\n");
    }
    int code = -1;
};

// The form's fields, from the host: Tab moves on; Enter past the last
// confirms.
constexpr char kToDatabase[] = "press Tab\n";
constexpr char kConfirmFromDatabase[] = "press Enter\npress Enter\npress Enter\npress Enter\n";

TEST_F(DatabaseProgram, AFailedConnectionShowsWhyAndTheFormConnectsWithWhatIsTyped) {
    std::string db = StockDatabase(pgtest::TheServer());
    Config(pgtest::TheServer(), "nosuch");
    std::string out = Run(std::string("expect SQL Connection Fail\n"
                                      "expect does not exist\n"
                                      "answer ok\n"
                                      "expect Database access\n"
                                      "expect nosuch\n") +
                          kToDatabase + "type " + db + "\n" + kConfirmFromDatabase +
                          "expect A100\n"
                          "expect Bolts M6, hex\n"
                          "press Escape\n");
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
}

TEST_F(DatabaseProgram, TheThirdFailureOrACancelledFormEndsTheRun) {
    Config(pgtest::TheServer(), "nosuch");
    // Two more failures after the first: the run ends with the connection's error.
    std::string out = Run(std::string("answer ok\nexpect Database access\n") + kToDatabase +
                          kConfirmFromDatabase +
                          "answer ok\nexpect Database access\n" + kToDatabase +
                          kConfirmFromDatabase + "expect SQLERROR(SQLCONNECT): SQL Connection Fail\n"
                          "answer ok\n");
    EXPECT_EQ(code, 162) << out;
    EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
    // Escape in the form gives up at once.
    out = Run("answer ok\nexpect Database access\npress Escape\n"
              "expect SQLERROR(SQLCONNECT)\nanswer ok\n");
    EXPECT_EQ(code, 162) << out;
    EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
}

TEST_F(DatabaseProgram, APasswordIsAskedShownAsStarsAndRememberedOnlyInThePasswordFile) {
    pgtest::Server& server = pgtest::PasswordServer();
    ASSERT_FALSE(server.folder.empty()) << server.why;
    std::string db = StockDatabase(server);
    Config(server, db);
    std::string out = Run(std::string("expect SQL Connection Fail\n"
                                      "expect password\n"
                                      "answer ok\n"
                                      "expect Database access\n"
                                      "press Tab\npress Tab\npress Tab\n"
                                      "type ") +
                          pgtest::kPassword +
                          "\n"
                          "snapshot\n"
                          "press Tab\ntype Y\npress Enter\n"
                          "expect A100\n"
                          "press Escape\n");
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
    EXPECT_EQ(out.find(pgtest::kPassword), std::string::npos) << "the password was shown";
    EXPECT_NE(out.find("****"), std::string::npos) << out;
    // The password file holds the entry, readable by its owner alone.
    std::string entry = server.folder + ":*:" + db + ":postgres:" + pgtest::kPassword + "\n";
    EXPECT_EQ(Read("home/.pgpass"), entry);
    struct stat st{};
    ASSERT_EQ(stat(Linux("home/.pgpass").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The next run connects with it and asks nothing.
    out = Run("expect A100\npress Escape\n");
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("Database access"), std::string::npos) << out;
    // Given as an option, the password connects too; it is in no log.
    Write("home/.pgpass", "");
    out = Run("expect A100\npress Escape\n", std::string("\"/PASSW='") + pgtest::kPassword + "'\"");
    EXPECT_EQ(code, 0) << out;
    for (const char* log : {"PLlog.txt", "assertions.log", "PrcLog.txt"}) {
        EXPECT_EQ(Read(log).find(pgtest::kPassword), std::string::npos) << log;
    }
}

// A password given once is given again when the connection is made again
// after the server restarts (the run wiped its own copy; the connection
// keeps it): the clerk pages on as before.
TEST_F(DatabaseProgram, AConnectionMadeAgainAfterARestartGivesThePasswordAgain) {
    pgtest::Server& server = pgtest::PasswordServer();
    ASSERT_FALSE(server.folder.empty()) << server.why;
    std::string db = StockDatabase(server);
    Config(server, db);
    ProgramPipe p;
    ASSERT_TRUE(
        p.Start(root, {"/RUN='MantMain ITEMS'", std::string("/PASSW='") + pgtest::kPassword + "'"},
                Linux("errors.txt"), {"HOME=" + Linux("home"), "PGPASSFILE="}));
    p.Send("expect A100\n");
    ASSERT_NE(p.Reach("read"), "") << Read("errors.txt");
    ASSERT_TRUE(pgtest::Restart(server));
    p.Send("press PgDn\n");
    std::string next = p.Reach("next");
    EXPECT_NE(next.find("A200"), std::string::npos) << next;
    EXPECT_EQ(next.find("SQL"), std::string::npos) << next;
    p.Send("press Escape\n");
    EXPECT_EQ(p.Finish(), 0) << Read("errors.txt");
    EXPECT_EQ(Read("errors.txt").find("headless: script line"), std::string::npos)
        << Read("errors.txt");
}

// The connection form by keyboard in a terminal of either size: the
// reason's box, the form filled with what was named, the database typed
// over the wrong one, and the window that opens on the database's records.
void ConnectInATerminal(DatabaseProgram& t, int columns, int rows) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    std::string db = t.StockDatabase(pgtest::TheServer());
    t.Config(pgtest::TheServer(), "nosuch");
    Tmux tmux;
    std::string program = std::string(PELLINOR_BINARY_DIR) + "/pellinor";
    if (tmux.Start("'" + program + "' --root='" + t.root +
                       "' --terminal \\\"/RUN='MantMain ITEMS'\\\"; echo EXITED \\$?; sleep 20",
                   columns, rows) != 0) {
        return TmuxUnavailable("tmux cannot start a server here");
    }
    ASSERT_TRUE(tmux.WaitFor("SQL Connection Fail")) << tmux.Screen();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Database access")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("nosuch")) << tmux.Screen();
    tmux.Keys("Tab");
    tmux.Keys("-l '" + db + "'");
    tmux.Keys("Enter Enter Enter Enter");
    ASSERT_TRUE(tmux.WaitFor("A100")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
}

TEST_F(DatabaseProgram, TheFormByKeyboardInATwentySixByTenTerminal) {
    ConnectInATerminal(*this, 26, 10);
}

TEST_F(DatabaseProgram, TheFormByKeyboardInAnEightyByTwentyFiveTerminal) {
    ConnectInATerminal(*this, 80, 25);
}

// The password read from the options leaves the stored command line, and
// neither the connection's list 0 entry nor its expansion holds it.
using DatabaseSettings = RuntimeTest;

TEST_F(DatabaseSettings, ThePasswordIsKeptOnlyForTheConnection) {
    ASSERT_EQ(CommandLineStore(StrFromC("\\Pellinor\\pellinor.exe /DATABASE='stock' /HOST=h "
                                        "/PASSW='s3cret' /USER='clerk'")),
              0);
    DbSettings s;
    DbSettingsOfRun(&s);
    EXPECT_STREQ(s.database, "stock");
    EXPECT_STREQ(s.host, "H");  // an unquoted value is a token: upper case
    EXPECT_STREQ(s.user, "clerk");
    EXPECT_STREQ(s.password, "s3cret");
    StrRef line = DynGet(kListGlobals, kGlobCommandLine);
    EXPECT_EQ(std::string(line.ptr, line.len).find("s3cret"), std::string::npos);
    EXPECT_EQ(OptionValue(kOptPassw).len, 0);
    DbSettingsWipe(&s);
    EXPECT_STREQ(s.password, "");
    ASSERT_EQ(DynSet(kListGlobals, kGlobDatabase, StrFromC("'h','stock','clerk'")), 0);
    StrRef expanded = PathExpand(StrFromC("[%DATABASE_DBNAME%][%DATABASE_PASSW%]"));
    EXPECT_EQ(std::string(expanded.ptr, expanded.len), "[stock][]");
}

}  // namespace
