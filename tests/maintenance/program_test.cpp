// Help and the Reorg process in the real program, under the headless front
// end with key scripts: the boxes they show are checked on the screen and
// the data files afterwards with pellinor-tool.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/temp_root.h"
#include "tools/tmux.h"
#include "tools/tool_run.h"

namespace {

class Program : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleDictionary();
        Folder("My Documents");
        for (const char* name : {"PLHELP.HLP", "MOVES.HLP"}) {
            std::filesystem::copy_file(std::string(PELLINOR_SOURCE_DIR) + "/app/" + name,
                                       Linux(std::string("Pellinor/") + name));
        }
    }
    // Runs the program on a script with one request; its output (standard
    // output and error together) and *code its exit code.
    std::string Run(const std::string& request, const std::string& script, int* code) {
        Write("script.txt", script);
        std::string cmd = std::string(PELLINOR_BINARY_DIR) + "/pellinor --root=" + root +
                          " --headless --script=" + Linux("script.txt") + " \"/RUN='" + request +
                          "'\" </dev/null 2>&1";
        return CommandRun(cmd, code);
    }
    // Runs a script whose every step must pass, the program ending with 0.
    void Passes(const std::string& request, const std::string& script) {
        int code;
        std::string out = Run(request, script, &code);
        EXPECT_EQ(code, 0) << request << "\n" << script << "\n" << out;
        EXPECT_EQ(out.find("headless: script line"), std::string::npos) << request << "\n"
                                                                        << script << "\n"
                                                                        << out;
    }
    std::string Tool(const std::string& args, int* code) {
        return ToolRun(args + " --root='" + root + "' 2>&1", code);
    }
    // Imports items from CSV rows; the items then listed.
    std::string Items(const std::string& csv) {
        int code;
        Write("items.csv", csv);
        std::string out = Tool("import items '" + Linux("items.csv") + "'", &code);
        EXPECT_EQ(code, 0) << out;
        return Tool("records items", &code);
    }
    // Today as the program shows short dates (MM-DD-YY in English).
    static std::string DateShown() {
        std::time_t now = std::time(nullptr);
        char text[16];
        std::strftime(text, sizeof text, "%m-%d-%y", std::localtime(&now));
        return text;
    }
    // Imports the sample data of a file (app/data).
    void ImportSample(const std::string& name) {
        int code;
        std::string out = ToolImportSample(root, name, &code);
        EXPECT_EQ(code, 0) << out;
    }
};

TEST_F(Program, HelpShowsTheTextOfTheRequestOrSaysItIsNotDefined) {
    struct Case {
        const char* request;
        const char* script;
    } cases[] = {
        {"Help PLHELP.HLP,1",
         "expect Item code\nexpect The code that identifies the item\nanswer ok\n"},
        {"Help MOVES,103", "expect Description\nexpect taken from the items file\nanswer ok\n"},
        {"Help PLHELP,0302", "expect Item\nexpect description is shown\nanswer ok\n"},
        {"Help PLHELP.HLP,9",
         "expect Help Pages\nexpect Help Page not defined\n"
         "expect PLHELP.HLP,9\nanswer ok\n"},
        {"Help About",
         "expect About Box\nexpect Pellinor\nexpect PL0001\n"
         "expect Runtime version 0.1.0\nanswer ok\n"},
    };
    for (const Case& c : cases) Passes(c.request, c.script);
}

TEST_F(Program, ReorgWithReorgChosenRebuildsADamagedIndexOfTheSampleData) {
    const char* files[] = {"items", "warehouses", "stock", "movements", "movlines"};
    std::string listed[5];
    int code;
    for (int i = 0; i < 5; ++i) {
        ImportSample(files[i]);
        listed[i] = Tool(std::string("records ") + files[i], &code);
    }
    // Two indexes damaged: the records are no longer listed by key.
    Write("My Documents/items.DIR", std::string(16, '\x7f'));
    Write("My Documents/stock.DIR", std::string(16, '\x7f'));
    EXPECT_NE(Tool("records items", &code), listed[0]);
    EXPECT_NE(Tool("records stock", &code), listed[2]);
    // The proposal (unlock, reorganise, back up) is changed to Reorg. alone.
    Passes("Reorg",
           "expect Reorg. Options\nexpect UnLock: >X<\nexpect Backup: [X]\n"
           "expect Restore: [ ]\npress Space\npress Tab 2\npress Space\n"
           "expect Backup: > <\nclick 3100\n"
           "expect Process Completed Succesfully\nanswer ok\n");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Tool(std::string("records ") + files[i], &code), listed[i]) << files[i];
        EXPECT_EQ(code, 0) << files[i];
    }
    EXPECT_FALSE(Exists("Backup/Korvex/Backups/items.FD"));
}

TEST_F(Program, BackupThenRestoreBringsBackTheDataChangedInBetween) {
    int code;
    std::string before = Items("BOLT,Bolt M6,pc,1.50,10\n");
    // Restore alone with no backup made yet: nothing restored, and said.
    Passes("Reorg",
           "press Tab 2\npress Space\nexpect Backup: > <\npress Tab\npress Space\n"
           "expect Restore: >X<\nclick 3100\nexpect File Not Found\n"
           "expect \\Backup\\Korvex\\Backups\nanswer ok\n");
    EXPECT_EQ(Tool("records items", &code), before);
    std::string out = Run("Reorg", "expect Backup: [X]\nclick 3100\nanswer ok\n", &code);
    ASSERT_EQ(code, 0) << out;
    ASSERT_TRUE(Exists("Backup/Korvex/Backups/items.FD"));
    std::string changed = Items("NUT,Nut M6,pc,0.20,5\n");
    EXPECT_NE(changed, before);
    // A backup of today exists: the proposal leaves it out; Restore alone.
    // It asks first, naming what it replaces and the backup's date, with No
    // the default: Enter, or No, restores nothing.
    const std::string restore =
        "expect Backup: [ ]\npress Space\npress Tab\npress Space\npress Tab 2\n"
        "press Space\nexpect Restore: >X<\nclick 3100\n"
        "expect Replace \\My Documents with the backup of " +
        DateShown() + "\nexpect >No<\n";
    out = Run("Reorg", restore + "press Enter\nexpect User Canceled\nanswer ok\n", &code);
    EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
    EXPECT_EQ(Tool("records items", &code), changed);
    Passes("Reorg", restore + "answer yes\nexpect Process Completed Succesfully\nanswer ok\n");
    EXPECT_EQ(Tool("records items", &code), before);
}

TEST_F(Program, BackupAndRestoreTogetherAreRefused) {
    int code;
    Items("BOLT,Bolt M6,pc,1.50,10\n");
    std::string out = Run("Reorg",
                          "press Tab 3\npress Space\nexpect Restore: >X<\nclick 3100\n"
                          "expect Backup and Restore cannot be chosen together\nanswer ok\n"
                          // The run's cancelled result, as start-up shows a RUN's.
                          "expect User Canceled\nanswer ok\n",
                          &code);
    EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
    EXPECT_FALSE(Exists("Backup/Korvex/Backups/items.FD"));
}

}  // namespace

namespace {

TEST_F(Program, TheToolsCheckReportsHelpLinesItCannotRead) {
    int code;
    EXPECT_EQ(Tool("check", &code), "");
    EXPECT_EQ(code, 0) << "the sample help files read";
    Write("Pellinor/BAD.HLP", "01 Title\n\n0103 Four digits\nno number here\n1x neither\n");
    EXPECT_EQ(Tool("check", &code),
              "BAD.HLP:4: not a numbered help line: no number here\n"
              "BAD.HLP:5: not a numbered help line: 1x neither\n");
    EXPECT_EQ(code, 1);
}

}  // namespace

namespace {

// F1 in a form's field: the help key asks for that field's help text, with
// the base number of HELP$ when it has one.
TEST_F(Program, F1InAFieldShowsThatFieldsHelpTextOrSaysItIsNotDefined) {
    Write("Pellinor/HQ.PPN",
          "01 WINNAME$=\"Plain\"\n01 ACBOUND$=\"'Code:':'A10','Other:':'A10'\"\n"
          "01 HELP$=\"PLHELP\"\n"
          "02 WINNAME$=\"Based\"\n02 ACBOUND$=\"'Code:':'A10','Other:':'A10'\"\n"
          "02 HELP$=\"MOVES,1\"\n"
          "03 WINNAME$=\"None\"\n03 ACBOUND$=\"'Code:':'A10'\"\n03 HELP$=\"PLHELP,7\"\n");
    struct Case {
        const char* request;
        const char* script;
    } cases[] = {
        {"AcceptRun HQ,1",
         "press F1\nexpect Item code\nanswer ok\npress Tab\npress F1\n"
         "expect Description\nexpect browsed by description\nanswer ok\n"
         "press Escape\n"},
        {"AcceptRun HQ,2",
         "press Tab\npress F1\nexpect Item\nexpect The item moved\nanswer ok\n"
         "press Escape\n"},
        {"AcceptRun HQ,3",
         "press F1\nexpect Help Page not defined\nexpect PLHELP,701\n"
         "answer ok\npress Escape\n"},
    };
    for (const Case& c : cases) {
        int code;
        std::string out = Run(c.request, c.script, &code);
        EXPECT_EQ(out.find("headless: script line"), std::string::npos) << c.request << "\n" << out;
    }
}

}  // namespace

namespace {

// The calculator opened from F1 in a form: the form's field loses the
// focus to the new window, and the form stays under the calculator. Enter
// adds each amount typed and stays for the next; Enter with nothing new
// confirms, and the total is written into the field. The next opening
// starts from zero; F1 inside it opens no second calculator, so one
// Escape cancels it and leaves the field as it is.
TEST_F(Program, TheCalculatorOverAFormAddsUntilEnterWithNothingNew) {
    Write("Pellinor/CALC.PPN",
          "01 WINNAME$=\"Weighing\"\n01 ACBOUND$=\"'Quantity:':'26','Note:':'A10'\"\n"
          "01 WINDOWS$=\"Calculator\"\n");
    Passes("AcceptRun CALC,1",
           "press F1\nexpect Calculator\nexpect Kgs\ntype 5\npress Enter\n"
           "expect Tot:         5.00\ntype 7\npress Enter\nexpect Tot:        12.00\n"
           "expect Calculator\npress Enter\nexpect-not Calculator\n"
           "expect Quantity:> 12.00\npress F1\nexpect Tot:         0.00\ntype 3\npress F1\nsleep 100\n"
           "press Escape\nsleep 100\nexpect-not Calculator\nexpect Weighing\n"
           "expect Quantity:> 12.00\npress Escape\n");
}

// The types the sample's screens do not use, typed into a form: a date
// that may stay empty (F), yes or no (L) and a date of ten columns (D).
// What does not read as the type is refused with the form expected; six
// digits are day, month and year.
TEST_F(Program, DatesAndYesOrNoAreReadAsTypedOrRefused) {
    Write("Pellinor/TYPED.PPN",
          "01 WINNAME$=\"Typed\"\n"
          "01 ACBOUND$=\"'Due:':'F8','Paid:':'L1','Day:':'D10'\"\n");
    Passes("AcceptRun TYPED,1",
           "expect Typed\ntype 2/30/26\npress Tab\nexpect Bad user data: 2/30/26 (MM-DD-YY)\n"
           "answer ok\npress Backspace 8\npress Tab\n"
           "type x\npress Tab\nexpect Bad user data: x (NO/YES)\nanswer ok\n"
           "press Backspace\ntype y\npress Tab\nexpect Paid: Y\n"
           "type 31-12-2026\npress Tab\nexpect Bad user data: 31-12-2026 (MM-DD-YYYY)\n"
           "answer ok\npress Backspace 10\ntype 010226\npress Shift+Tab\n"
           "expect Day: 02-01-2026\npress Escape\n");
}

}  // namespace

namespace {

// F1 in a field of the items' maintenance window: that field's help text
// from the screen's help file; a field whose text the file lacks says so
// with the request.
TEST_F(Program, F1InAMaintenanceFieldShowsItsHelpTextOrSaysItIsNotDefined) {
    SampleApplication();
    Items("A100,Bolts M6,BOX,1.50,3,10\n");
    struct Case {
        const char* help;  // the help file, when not the sample's
        const char* script;
    } cases[] = {
        {nullptr,
         "expect Items\nexpect A100\npress F1\nexpect Item code\n"
         "expect The code that identifies the item\nanswer ok\npress Tab\nexpect Editing\n"
         "press F1\nexpect Description\nexpect browsed by description\nanswer ok\n"
         "press Escape\npress Escape\n"},
        {"01 Item code\n01 Only the code has a text.\n",
         "press Tab\npress F1\nexpect Help Pages\nexpect Help Page not defined\n"
         "expect PLHELP,2\nanswer ok\npress Escape\npress Escape\n"},
    };
    for (const Case& c : cases) {
        if (c.help != nullptr) Write("Pellinor/PLHELP.HLP", c.help);
        Passes("MantMain ITEMS", c.script);
    }
}

}  // namespace

namespace {

// The stock screen offers its help and the calculator: F1 on the quantity
// chooses the calculator from the list, 5 and 7 are added, and the total
// goes into the quantity, which Save stores in the record.
TEST_F(Program, TheCalculatorAdds5And7IntoTheStocksQuantityAs12) {
    SampleApplication();
    for (const char* f : {"items", "warehouses", "stock"}) ImportSample(f);
    int code;
    ASSERT_NE(Tool("records stock", &code).find("W1\tA100\t3.00\n"), std::string::npos);
    Passes("MantMain STOCK",
           "expect Stock\nexpect A100\npress Tab 2\nexpect Qty  >        3.00\n"
           "press F1\nexpect >Help<\nexpect [Calculator]\npress Down\npress Enter\n"
           "sleep 100\nexpect Kgs\ntype 5\npress Enter\ntype 7\npress Enter\n"
           "expect Tot:        12.00\npress Enter\nexpect-not Calculator\n"
           "expect Qty  >       12.00\nclick 3008\nexpect Data saved\npress Escape\n");
    std::string records = Tool("records stock", &code);
    EXPECT_NE(records.find("W1\tA100\t12.00\n"), std::string::npos) << records;
    EXPECT_NE(records.find("W1\tA200\t30.00\n"), std::string::npos) << records;
}

}  // namespace

namespace {

// The Utilities submenu of the sample's main menu reaches the about box.
TEST_F(Program, TheMainMenusUtilitiesShowTheAboutBox) {
    std::filesystem::copy_file(std::string(PELLINOR_SOURCE_DIR) + "/app/PLMENU.PMT",
                               Linux("Pellinor/PLMENU.PMT"));
    Write("script.txt",
          "press Up\npress Enter\nexpect Back up and restore\npress Up\npress Enter\n"
          "expect About Box\nexpect Runtime version 0.1.0\nanswer ok\n");
    int code;
    std::string out =
        CommandRun(std::string(PELLINOR_BINARY_DIR) + "/pellinor --root=" + root +
                       " --headless --script=" + Linux("script.txt") + " </dev/null 2>&1",
                   &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
}

}  // namespace

namespace {

// F1 on the main menu and the Help entry of Utilities show the
// application's help (text 0 of its help file): what each entry does and
// the keys, one line each, moved through with the arrows; Escape goes back
// to the menu. At the device's 26 by 10 every line is on the screen.
TEST_F(Program, F1OnTheMainMenuAndItsHelpEntryShowTheApplicationsHelp) {
    SampleApplication();
    const char* script =
        "press F1\nexpect Pellinor help\nexpect Movements: in, out\nexpect Esc back, F1 help\n"
        "expect-not Help Page not defined\npress Down 3\nexpect >Movements: in, out<\n"
        "press Escape\nexpect >Items<\npress Up\npress Enter\npress Down 2\npress Enter\n"
        "expect Pellinor help\nexpect Reports: to files\npress Enter\n"
        "expect >Help<\npress Escape\npress Escape\n";
    int code;
    Write("script.txt", script);
    std::string run = std::string(PELLINOR_BINARY_DIR) + "/pellinor --root=" + root +
                      " --headless --script=" + Linux("script.txt") + " </dev/null 2>&1";
    for (const char* size : {"", "headless.size=26x10\n"}) {
        Write("platform.cfg", size);
        std::string out = CommandRun(run, &code);
        EXPECT_EQ(code, 0) << size << out;
        EXPECT_EQ(out.find("headless: script line"), std::string::npos) << size << out;
    }
}

// Every screen of the sample has help for its fields: F1 on a field of
// each one (the field reached by the keys given) shows that field's text.
TEST_F(Program, EveryScreenOfTheSampleHasHelpForItsFields) {
    SampleApplication();
    for (const char* f : {"items", "warehouses", "stock", "movements", "movlines"}) {
        ImportSample(f);
    }
    struct Case {
        const char* request;
        const char* keys;  // to the field, before F1
        const char* text;  // of its help
    } cases[] = {
        {"MantMain ITEMS", "press Tab 4\n", "It cannot be negative"},
        {"MantMain WAREHOUSES", "press Tab\n", "shown in lists and reports"},
        // The stock screen offers its help and the calculator: Help is first.
        {"MantMain STOCK", "press Tab 2\npress F1\nexpect Calculator\npress Enter\nsleep 100\n",
         "quantity of the item in this"},
        {"MantMovs MOVEMENTS", "press Tab 2\n", "goods come into or go out of"},
        {"MantMovs MOVEMENTS", "type 000001\npress PageDown\npress Tab\n", "always positive"},
        {"MantMovs MOVEMENTS",
         "type 000001\npress PageDown\npress PageDown 3\nexpect Summary\npress Tab\n",
         "saves the movement"},
        {"AcceptRun STOCKQ,1", "", "The code of the item to look up"},
        {"AcceptRun STOCKQ,1", "type A100\npress Tab\n", "Left blank, none is shown"},
        {"Report PLREP,2", "answer yes\npress Tab\n", "last warehouse whose stock"},
    };
    for (const Case& c : cases) {
        int code;
        std::string keys = c.keys;
        if (keys.find("F1") == std::string::npos) keys += "press F1\n";
        std::string out = Run(c.request, keys + "expect " + c.text + "\nanswer ok\n", &code);
        EXPECT_EQ(out.find("headless: script line"), std::string::npos)
            << c.request << " " << c.keys << "\n"
            << out;
    }
}

}  // namespace

namespace {

// Several entries (the form's help and two windows): a window of buttons
// like a menu level; Down and Enter choose, Escape chooses nothing. The
// chosen window opens once the chooser has gone, hence the pauses.
TEST_F(Program, SeveralEntriesAreChosenFromAListLikeAMenu) {
    Write("Pellinor/CH.PPN",
          "01 WINNAME$=\"Choice\"\n01 ACBOUND$=\"'Code:':'A10'\"\n01 HELP$=\"PLHELP\"\n"
          "01 WINDOWS$=\"Calculator;a,b,c,d,e,f,g,h,'Stock'\"\n");
    struct Case {
        const char* script;
    } cases[] = {
        {"press F1\nexpect >Help<\nexpect [Calculator]\nexpect [Stock]\npress Down\n"
         "expect >Calculator<\npress Enter\nsleep 100\nexpect Kgs\npress Escape\nsleep 100\n"
         "expect Choice\npress Escape\n"},
        {"press F1\npress Enter\nsleep 100\nexpect Item code\nanswer ok\npress Escape\n"},
        {"press F1\nexpect >Help<\npress Escape\nsleep 100\nexpect-not Calculator\n"
         "expect Choice\npress Escape\n"},
    };
    for (const Case& c : cases) {
        int code;
        std::string out = Run("AcceptRun CH,1", c.script, &code);
        EXPECT_EQ(out.find("headless: script line"), std::string::npos) << c.script << "\n" << out;
    }
}

}  // namespace

namespace {

// The same calculator by keyboard in the device's 26 by 10 terminal: F1
// brings the list over the stock window, the calculator replaces it, and
// the total reaches the record through the move that leaves it.
TEST_F(Program, TheCalculatorByKeyboardInATwentySixByTenTerminal) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    SampleApplication();
    for (const char* f : {"items", "warehouses", "stock"}) ImportSample(f);
    Tmux tmux;
    std::string program = std::string(PELLINOR_BINARY_DIR) + "/pellinor";
    if (tmux.Start("'" + program + "' --root='" + root +
                       "' --terminal \\\"/RUN='MantMain STOCK'\\\"; echo EXITED \\$?; sleep 20",
                   26, 10) != 0) {
        return TmuxUnavailable("tmux cannot start a server here");
    }
    ASSERT_TRUE(tmux.WaitFor("Bolts M6")) << tmux.Screen();
    tmux.Keys("Tab Tab");
    ASSERT_TRUE(tmux.WaitFor("3.00")) << tmux.Screen();
    tmux.Keys("F1");
    ASSERT_TRUE(tmux.WaitFor("[Calculator]")) << tmux.Screen();
    tmux.Keys("Down Enter");
    ASSERT_TRUE(tmux.WaitFor("Tot")) << tmux.Screen();
    tmux.Keys("5 Enter 7 Enter");
    EXPECT_TRUE(tmux.WaitFor("Tot:        12.00")) << tmux.Screen();
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("Qty  >       12.00")) << tmux.Screen();
    tmux.Keys("NPage");
    EXPECT_TRUE(tmux.WaitFor("Nuts M6")) << tmux.Screen();
    // Escape leaves editing for browsing, then closes the window.
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("> >>(? [x])X")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
    int code;
    std::string records = Tool("records stock", &code);
    EXPECT_NE(records.find("W1\tA100\t12.00\n"), std::string::npos) << records;
}

}  // namespace
