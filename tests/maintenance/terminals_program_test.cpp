// Terminals sharing one database, through the real program: each run a
// stock terminal of its own (its own device root, its own terminal name)
// driven step by step through the headless front end, so that one can read
// a record, another change it, and the first save; the records checked
// afterwards with pellinor-tool. A save of a record another terminal
// changed is refused and shows it as it now is with what was typed kept;
// an exclusive use of a file names the terminals in its way; a terminal
// that disappears in the middle of a save holds the others up no longer
// than the server's idle-in-transaction timeout (and not at all once its
// program is gone).
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "maintenance/program_pipe.h"
#include "pg_temp_root.h"
#include "tools/ssh.h"
#include "tools/tmux.h"
#include "tools/tool_run.h"

namespace {

class Terminals : public DatabaseRoot {
   protected:
    void SetUp() override {
        DatabaseRoot::SetUp();
        if (HasFatalFailure()) return;
        for (const char* name : {"hh01", "hh02"}) Terminal(name);
        for (const char* file : {"items", "warehouses", "stock", "movements", "movlines"}) {
            int code = 0;
            std::string out = ToolImportSample(Linux("hh01"), file, &code);
            ASSERT_EQ(code, 0) << out;
        }
    }
    // A terminal's device root: the sample application, the database and
    // the terminal's name in its platform.cfg, and more settings.
    void Terminal(const std::string& name, const std::string& more = "") {
        SampleApplication(name + "/Pellinor");
        Folder(name + "/My Documents");
        Write(name + "/platform.cfg",
              pgtest::ConfigFor(database) + "terminal.name=" + name + "\n" + more);
    }
    std::string Tool(const std::string& args, int* code) {
        return ToolRun(args + " --root='" + Linux("hh01") + "' 2>&1", code);
    }
    // The lines of a file's records that begin with prefix.
    std::string Lines(const std::string& file, const std::string& prefix) {
        int code = 0;
        std::istringstream in(Tool("records " + file, &code));
        std::string line, kept;
        while (std::getline(in, line)) {
            if (line.compare(0, prefix.size(), prefix) == 0) kept += line + "\n";
        }
        return kept;
    }
    // Starts the terminal's program on a request.
    void Start(ProgramPipe* p, const std::string& name, const std::string& request,
               const std::vector<std::string>& env = {}) {
        ASSERT_TRUE(
            p->Start(Linux(name), {"/RUN='" + request + "'"}, Linux(name + "/errors.txt"), env));
        ASSERT_NE(p->Reach("up"), "") << Read(name + "/errors.txt");
    }
    // Runs a whole script on the terminal; its screens and unexpected steps.
    std::string Script(const std::string& name, const std::string& request,
                       const std::string& steps) {
        Write(name + "/script.txt", steps);
        int code = 0;
        std::string out =
            CommandRun(std::string("'") + PELLINOR_BINARY_DIR + "/pellinor' --root='" +
                           Linux(name) + "' --headless --script='" + Linux(name + "/script.txt") +
                           "' \"/RUN='" + request + "'\" </dev/null 2>&1",
                       &code);
        EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
        return out;
    }
    static std::string Movement(const std::string& doc, const std::string& item,
                                const std::string& qty) {
        return "type " + doc + "\npress Tab\ntype 050124\npress Tab\ntype W1\npress Tab\ntype I\n" +
               "press Tab\ntype Delivery\npress Ctrl+End\ntype " + item + "\npress Tab\ntype " +
               qty + "\npress Enter\npress Ctrl+End\nexpect Summary\n";
    }
};

// Whether the process is stopped (its state in /proc is T).
bool Stopped(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    std::getline(in, all);
    size_t close = all.rfind(')');
    return close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'T';
}

// The clerk of hh01 edits an item's price while hh02 saves a movement of
// that item (its stock on hand changes) and then deletes another item the
// clerk is editing: each save is refused with what happened, the window
// shows the record as it now is with the typed price kept, and saving again
// keeps both terminals' work.
TEST_F(Terminals, ASaveOfARecordAnotherTerminalChangedIsRefusedAndShowsItAsItNowIs) {
    ProgramPipe clerk;
    Start(&clerk, "hh01", "MantMain ITEMS");
    clerk.Send(
        "type A100\npress Enter\nexpect Bolts M6\npress Tab 2\npress Backspace 10\n"
        "type 1.75\n");
    ASSERT_NE(clerk.Reach("typed"), "");
    Script("hh02", "MantMovs MOVEMENTS",
           Movement("000100", "A100", "4") + "click 3005\nexpect Header\npress Escape\n");
    EXPECT_EQ(Lines("items", "A100"), "A100\tBolts M6, hex\tBOX\t1.50\t7.00\t10.00\n");
    clerk.Send("click 3008\n");
    std::string refused = clerk.Reach("refused");
    EXPECT_NE(refused.find("Another terminal changed this record"), std::string::npos) << refused;
    clerk.Send("answer ok\n");
    std::string shown = clerk.Reach("shown");
    EXPECT_NE(shown.find("7.00"), std::string::npos) << shown;  // their stock on hand
    EXPECT_NE(shown.find("1.75"), std::string::npos) << shown;  // the typed price
    clerk.Send("click 3008\nexpect Data saved\n");
    ASSERT_NE(clerk.Reach("saved"), "");
    EXPECT_EQ(Lines("items", "A100"), "A100\tBolts M6, hex\tBOX\t1.75\t7.00\t10.00\n");

    // Deleted by the other terminal while edited here: the typed record is
    // kept, and saving again stores it anew.
    clerk.Send(
        "type B300\npress Enter\nexpect Washers M6\npress Tab 2\npress Backspace 10\n"
        "type 0.45\n");
    ASSERT_NE(clerk.Reach("typed2"), "");
    Script("hh02", "MantMain ITEMS",
           "type B300\npress Enter\nexpect Washers M6\npress F8\nanswer yes\npress Escape\n");
    EXPECT_EQ(Lines("items", "B300"), "");
    clerk.Send("click 3008\n");
    refused = clerk.Reach("refused2");
    EXPECT_NE(refused.find("Another terminal deleted this record"), std::string::npos) << refused;
    clerk.Send("answer ok\nclick 3008\nexpect Data saved\n");
    ASSERT_NE(clerk.Reach("saved2"), "");
    clerk.Send("press Escape\n");
    EXPECT_EQ(clerk.Finish(), 0) << Read("hh01/errors.txt");
    EXPECT_EQ(Read("hh01/errors.txt").find("headless: script line"), std::string::npos)
        << Read("hh01/errors.txt");
    EXPECT_EQ(Lines("items", "B300"), "B300\tWashers M6\tBAG\t0.45\t0.00\t5.00\n");
}

// A movement of a document another terminal saved meanwhile under the same
// number is not written over it: the save is refused and the typed
// document kept; saving again replaces it, with the stock right.
TEST_F(Terminals, ADocumentAnotherTerminalSavedMeanwhileIsNotOverwritten) {
    ProgramPipe clerk;
    Start(&clerk, "hh01", "MantMovs MOVEMENTS");
    clerk.Send(Movement("000200", "A100", "5"));
    ASSERT_NE(clerk.Reach("summary"), "");
    Script("hh02", "MantMovs MOVEMENTS",
           Movement("000200", "A200", "2") + "click 3005\nexpect Header\npress Escape\n");
    EXPECT_EQ(Lines("movlines", "000200"), "000200\t1\tA200\t2.00\n");
    clerk.Send("click 3005\n");
    std::string refused = clerk.Reach("refused");
    EXPECT_NE(refused.find("Another terminal saved or deleted this document"), std::string::npos)
        << refused;
    EXPECT_EQ(Lines("movlines", "000200"), "000200\t1\tA200\t2.00\n");
    clerk.Send("answer ok\nexpect Summary\nclick 3005\nexpect Header\n");
    ASSERT_NE(clerk.Reach("saved"), "");
    clerk.Send("press Escape\n");
    EXPECT_EQ(clerk.Finish(), 0);
    EXPECT_EQ(Lines("movlines", "000200"), "000200\t1\tA100\t5.00\n");
    EXPECT_EQ(Lines("stock", "W1\tA"), "W1\tA100\t8.00\nW1\tA200\t30.00\n");
}

// While hh01 has the items open, a reorganisation on hh02 (which needs the
// files to itself) is refused, naming hh01; once hh01 is gone it runs.
TEST_F(Terminals, AnExclusiveUseOfAFileNamesTheTerminalsInItsWay) {
    ProgramPipe clerk;
    Start(&clerk, "hh01", "MantMain ITEMS");
    std::string reorg = "press Tab 2\npress Space\nclick 3100\nsnapshot answer\nanswer ok\n";
    std::string out = Script("hh02", "Reorg", reorg);
    EXPECT_NE(out.find("Permission Denied"), std::string::npos) << out;
    // The box wraps its text: the name and the terminal on lines of their own.
    EXPECT_NE(out.find("pl0001.items: open by Pellinor PL0001"), std::string::npos) << out;
    EXPECT_NE(out.find("hh01; an exclusive open needs every other program to close it"),
              std::string::npos)
        << out;
    clerk.Send("press Escape\n");
    EXPECT_EQ(clerk.Finish(), 0);
    out = Script("hh02", "Reorg", reorg);
    EXPECT_NE(out.find("Process Completed Succesfully"), std::string::npos) << out;
}

// A terminal stopped in the middle of a save (its commit about to go, its
// rows locked) holds another terminal's save of the same items: killed, at
// once; stopped and left so, until the server's idle-in-transaction
// timeout ends its transaction. Its own save is then reported failed, and
// only the other's movement is there, with the stock of it alone.
TEST_F(Terminals, ATerminalThatDisappearsInTheMiddleOfASaveHoldsNothing) {
    for (bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "stopped");
        // Killed, the server frees its rows at once (its timeout is far
        // off); stopped, after its idle-in-transaction timeout.
        Terminal("hh01", killed ? "database.idle_timeout=60\n" : "database.idle_timeout=3\n");
        std::string doc = killed ? "000301" : "000302";
        std::string other = killed ? "000311" : "000312";
        ProgramPipe gone;
        Start(&gone, "hh01", "MantMovs MOVEMENTS", {"PELLINOR_FAULT=stop:1"});
        gone.Send(Movement(doc, "A100", "5"));
        ASSERT_NE(gone.Reach("summary"), "");
        // The other terminal is brought to its save first, so that the
        // stopped one's timeout runs only while the other's save waits,
        // however slowly the programs start on a loaded machine.
        ProgramPipe waiting;
        Start(&waiting, "hh02", "MantMovs MOVEMENTS");
        waiting.Send(Movement(other, "A100", "2"));
        ASSERT_NE(waiting.Reach("summary"), "");
        gone.Send("click 3005\n");
        for (int i = 0; i < 500 && !Stopped(gone.Pid()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(Stopped(gone.Pid()));
        auto stopped = std::chrono::steady_clock::now();
        EXPECT_EQ(pgtest::Exec(
                      database,
                      "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_stat_activity WHERE "
                      "application_name = 'Pellinor PL0001 hh01' AND datname = "
                      "current_database() AND state = 'idle in transaction' AND "
                      "backend_xid IS NOT NULL) THEN RAISE EXCEPTION 'not in a transaction'; END "
                      "IF; END $$"),
                  "");
        waiting.Send("click 3005\nsnapshot saved\n");
        // Held by the stopped terminal's rows (what the server shows of both
        // when it is not).
        EXPECT_EQ(waiting.Await("saved", 300), "")
            << pgtest::Exec(database,
                            "DO $$ DECLARE r record; BEGIN FOR r IN SELECT application_name, "
                            "state, backend_xid, left(query, 80) AS q FROM pg_stat_activity "
                            "WHERE application_name LIKE 'Pellinor%' LOOP RAISE WARNING '%', r; "
                            "END LOOP; RAISE EXCEPTION 'shown'; END $$");
        auto freed = std::chrono::steady_clock::now();
        if (killed) kill(gone.Pid(), SIGKILL);
        std::string saved = waiting.Await("saved", 20000);
        auto now = std::chrono::steady_clock::now();
        EXPECT_NE(saved.find("Header Capture"), std::string::npos) << saved;
        if (killed) {
            EXPECT_LT(std::chrono::duration<double>(now - freed).count(), 5.0);
        } else {
            double since = std::chrono::duration<double>(now - stopped).count();
            EXPECT_GE(since, 2.8);
            EXPECT_LT(since, 15.0);
            // Woken, the stopped terminal finds its transaction ended: its
            // save is reported failed, not saved.
            kill(gone.Pid(), SIGCONT);
            gone.Send("snapshot after\n");
            std::string after = gone.Await("after", 10000);
            EXPECT_NE(after.find("SQLERROR(SQLEXEC): commit:"), std::string::npos) << after;
            // The idle timeout ended its session: the connection is made
            // again, and the save says that nothing was saved.
            EXPECT_NE(after.find("commit: The connection to the database was lost"),
                      std::string::npos)
                << after;
            gone.Send("answer cancel\n");
        }
        waiting.Send("press Escape\n");
        EXPECT_EQ(waiting.Finish(), 0);
        EXPECT_EQ(Lines("movements", doc), "");
        EXPECT_EQ(Lines("movlines", doc), "");
        EXPECT_EQ(Lines("movlines", other), other + "\t1\tA100\t2.00\n");
    }
    EXPECT_EQ(Lines("stock", "W1\tA100"), "W1\tA100\t7.00\n");
}

// The server restarted for maintenance under a clerk browsing the items:
// the next page comes as before, without a restart of the program. A price
// typed and saved while the server is away is refused saying the
// connection failed, with the typed price kept; once the server is back,
// saving again saves it.
TEST_F(Terminals, ATerminalGoesOnWhenTheServerRestarts) {
    ProgramPipe clerk;
    Start(&clerk, "hh01", "MantMain ITEMS");
    clerk.Send("type A100\npress Enter\nexpect Bolts M6\n");
    ASSERT_NE(clerk.Reach("read"), "");
    ASSERT_TRUE(pgtest::Restart());
    clerk.Send("press PgDn\n");
    std::string next = clerk.Reach("next");
    EXPECT_NE(next.find("Nuts M6"), std::string::npos) << next;
    EXPECT_EQ(next.find("SQL"), std::string::npos) << next;
    clerk.Send("press Tab 2\npress Backspace 10\ntype 0.95\n");
    ASSERT_NE(clerk.Reach("typed"), "");
    ASSERT_TRUE(pgtest::Halt());
    clerk.Send("click 3008\n");
    std::string refused = clerk.Reach("refused");
    EXPECT_NE(refused.find("SQL Connection Fail"), std::string::npos) << refused;
    clerk.Send("answer cancel\n");
    std::string kept = clerk.Reach("kept");
    EXPECT_NE(kept.find("0.95"), std::string::npos) << kept;
    ASSERT_TRUE(pgtest::Resume());
    clerk.Send("click 3008\nexpect Data saved\n");
    ASSERT_NE(clerk.Reach("saved"), "") << Read("hh01/errors.txt");
    clerk.Send("press PgDn\nexpect Washers M6\n");
    ASSERT_NE(clerk.Reach("after"), "");
    clerk.Send("press Escape\n");
    EXPECT_EQ(clerk.Finish(), 0) << Read("hh01/errors.txt");
    EXPECT_EQ(Read("hh01/errors.txt").find("headless: script line"), std::string::npos)
        << Read("hh01/errors.txt");
    EXPECT_EQ(Lines("items", "A200"), "A200\tNuts M6\tBOX\t0.95\t50.00\t20.00\n");
}

// The same by keyboard in a terminal, on the handheld's 26 x 10 and on
// 80 x 25: PgDn pages on across the restart; a description typed while the
// server is away is refused on the PgDn that saves it, with the typing
// kept; once the server is back the next PgDn saves it.
TEST_F(Terminals, ATerminalGoesOnWhenTheServerRestartsInATerminal) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    struct Size {
        int columns, rows;
        const char* typed;
    } sizes[] = {{26, 10, "Nuts zinc"}, {80, 25, "Nuts brass"}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.columns);
        Tmux tmux;
        std::string program = std::string(PELLINOR_BINARY_DIR) + "/pellinor";
        if (tmux.Start("'" + program + "' --root='" + Linux("hh01") +
                           "' --terminal \\\"/RUN='MantMain ITEMS'\\\"; echo EXITED \\$?; sleep 20",
                       size.columns, size.rows) != 0) {
            return TmuxUnavailable("tmux cannot start a server here");
        }
        ASSERT_TRUE(tmux.WaitFor("Bolts M6, hex")) << tmux.Screen();
        ASSERT_TRUE(pgtest::Restart());
        tmux.Keys("NPage");
        ASSERT_TRUE(tmux.WaitFor("A200")) << tmux.Screen();
        EXPECT_EQ(tmux.Screen().find("SQL"), std::string::npos) << tmux.Screen();
        tmux.Keys(std::string("-l '") + size.typed + "'");
        ASSERT_TRUE(tmux.WaitFor(size.typed)) << tmux.Screen();
        ASSERT_TRUE(pgtest::Halt());
        tmux.Keys("NPage");
        EXPECT_TRUE(tmux.WaitFor("SQL Connection")) << tmux.Screen();
        tmux.Keys("Enter");
        EXPECT_TRUE(tmux.WaitFor("SQL Connection", false)) << tmux.Screen();
        EXPECT_TRUE(tmux.WaitFor(size.typed)) << tmux.Screen();
        ASSERT_TRUE(pgtest::Resume());
        tmux.Keys("NPage");
        EXPECT_TRUE(tmux.WaitFor("Washers M6")) << tmux.Screen();
        // A lone Escape reaches the program after a pause: one at a time.
        tmux.Keys("Escape");
        EXPECT_TRUE(tmux.WaitFor("Index search")) << tmux.Screen();
        tmux.Keys("Escape");
        EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
        EXPECT_EQ(Lines("items", "A200"),
                  std::string("A200\t") + size.typed + "\tBOX\t0.90\t50.00\t20.00\n");
    }
}

// A handheld's own login over SSH: a key whose forced command runs the stock
// terminal at the handheld's device root (its platform.cfg naming the
// database), whatever the client asks to run. Over `ssh -tt` the clerk gets
// the main menu and opens the items; the connection names the terminal by
// the login and the address it comes from, and a reorganisation on another
// terminal is refused naming it.
TEST_F(Terminals, AHandheldsLoginOverSshRunsTheStockTerminalOnTheDatabase) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Write("hh07/platform.cfg", pgtest::ConfigFor(database));  // no terminal name of its own
    SampleApplication("hh07/Pellinor");
    Folder("hh07/My Documents");
    LoopbackSsh ssh;
    std::string why = ssh.Start(Linux("ssh"));
    if (!why.empty()) return TmuxUnavailable(why);
    std::string key = Read("ssh/client_key.pub");
    Write("ssh/authorized_keys",
          "command=\"exec '" + std::string(PELLINOR_BINARY_DIR) + "/pellinor' --root='" +
              Linux("hh07") + "' --terminal\",no-port-forwarding,no-agent-forwarding " + key);
    Tmux tmux;
    if (tmux.Start("TERM=xterm " + ssh.Command("anything-else") + "; echo EXITED \\$?; sleep 20",
                   26, 10) != 0)
        return TmuxUnavailable("tmux cannot start a server here");
    ASSERT_TRUE(tmux.WaitFor(">Items<")) << tmux.Screen() << ssh.Log();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Code")) << tmux.Screen();
    const passwd* pw = getpwuid(geteuid());
    std::string name =
        std::string("Pellinor PL0001 ") + (pw != nullptr ? pw->pw_name : "") + " from 127.0.0.1";
    EXPECT_EQ(pgtest::Exec(database,
                           "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_stat_activity "
                           "WHERE application_name = '" +
                               name +
                               "') THEN RAISE EXCEPTION 'no such terminal'; END IF; "
                               "END $$"),
              "");
    std::string out = Script("hh02", "Reorg",
                             "press Tab 2\npress Space\nclick 3100\nsnapshot answer\nanswer ok\n");
    EXPECT_NE(out.find("127.0.0.1;"), std::string::npos) << out;
    EXPECT_NE(out.find(pw != nullptr ? pw->pw_name : "?"), std::string::npos) << out;
    // Escape closes the window, then leaves the menu and the connection.
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor(">Items<")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
}

}  // namespace
