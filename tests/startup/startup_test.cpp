// RuntimeMain's order, configuration and run, the exit code and the fonts.
#include "startup/startup.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "datafiles/dict.h"
#include "expr/expr.h"
#include "expr/variables.h"
#include "runtime_fixture.h"
#include "startup/fonts.h"
#include "ui/windows.h"

namespace {

// RuntimeMain brings the store up itself.
class Startup : public RuntimeTest {
   protected:
    Startup() { startStore = false; }
    void SetUp() override {
        RuntimeTest::SetUp();
        SampleDictionary();
        seen = Seen{};
        // Runs in the test's process keep its message-box handler: the
        // window layer starts without a front end.
        gRuntimeSteps.windowStart = WindowLayerStart;
        gRuntimeSteps.windowStop = nullptr;
        PlatSetMessageBoxHandler(RecordBox);
    }

    int Run(const std::string& options, const char* menu = "PLMENU", uint16_t flags = 2) {
        std::string line = "\\Pellinor\\pellinor.exe" + (options.empty() ? "" : " " + options);
        return RuntimeMain(nullptr, line.c_str(), "PL0001", "Pellinor", menu, flags, Lifecycle);
    }

    // What the runtime looked like at the lifecycle calls and what it ran.
    struct Seen {
        std::vector<uint16_t> events;
        std::string appId, title, language, appFolder, helpFolder, menu;
        int16_t trace = 0, scrStat = 0;
        std::vector<std::string> boxes;
        int loads = 0;
        ErrorCode firstLoad = 0, laterLoads = 0;
    };
    static Seen seen;

    static std::string Global(uint16_t entry) { return Text(DynGet(kListGlobals, entry)); }
    static ErrorCode Lifecycle(uint16_t event) {
        seen.events.push_back(event);
        if ((event & 15) == 2) {
            seen.appId = Global(kGlobAppId);
            seen.title = Global(kGlobTitle);
            seen.language = Global(kGlobLanguage);
            seen.appFolder = Global(kGlobAppFolder);
            seen.helpFolder = Global(kGlobHelpFolder);
            seen.trace = VarSys(kSysTrace);
        }
        if (event == kLifecycleShutdown) seen.scrStat = VarSys(kSysScrStat);
        return 0;
    }
    static int RecordBox(uint32_t, const char* text, const char* caption, uint32_t) {
        seen.boxes.push_back(std::string(caption) + "|" + text);
        return kIdOk;
    }
    static ErrorCode Load(StrRef, StrRef docFolder) {
        EXPECT_EQ(Text(docFolder), "\\My Documents");
        return seen.loads++ == 0 ? seen.firstLoad : seen.laterLoads;
    }
    static ErrorCode Menu(StrRef name) {
        seen.menu = Text(name);
        return 0;
    }
};
Startup::Seen Startup::seen;

TEST(ExitCode, FirstNonZeroAbove127) {
    const struct {
        ErrorCode run, callback, shutdown;
        int code;
    } cases[] = {
        {0, 0, 0, 0},     {127, 0, 0, 0},   {145, 0, 0, 145}, {4, 0, 0, 0},       {163, 0, 0, 163},
        {0, 150, 0, 150}, {0, 0, 178, 178}, {4, 150, 0, 0},   {128, 150, 0, 128}, {0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RuntimeExitCode(c.run, c.callback, c.shutdown), c.code)
            << c.run << "," << c.callback << "," << c.shutdown;
    }
}

TEST_F(Startup, ConfiguresGlobalsFromTheEntryAndOptions) {
    EXPECT_EQ(Run("/RUN='PrcExec' /TRACE=8"), 0);
    EXPECT_EQ(seen.events, (std::vector<uint16_t>{33, 34, 3}));
    EXPECT_EQ(seen.appId, "PL0001");
    EXPECT_EQ(seen.title, "Pellinor");
    EXPECT_EQ(seen.language, "EN");
    EXPECT_EQ(seen.appFolder, "\\Pellinor");
    EXPECT_EQ(seen.helpFolder, "\\Pellinor\\Help");
    EXPECT_EQ(seen.trace, 9);
    EXPECT_NE(seen.scrStat & 8, 0);  // a RUN request
    EXPECT_TRUE(seen.boxes.empty());
}

TEST_F(Startup, ApNameGivesTheIdentifier) {
    Write("Pellinor/ABDICC.DAT", "01*  *01ONE\r\n01       004 ACODE\r\n");
    EXPECT_EQ(Run("/APNAME=ab,cd /RUN='Copy'"), 0);
    EXPECT_EQ(seen.appId, "AB");
    EXPECT_EQ(seen.trace, 1);
}

TEST_F(Startup, RunNothingShowsTheErrorAndExitsWith163) {
    EXPECT_EQ(Run("/RUN=Nothing"), 163);
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0], "Fatal Error Ocurred|Error BADINPUTDATA: Process not defined");
    EXPECT_EQ(seen.events.back(), kLifecycleShutdown);
}

TEST_F(Startup, TheApplicationHookPassesMaintenanceOnUntilItExists) {
    ProcessSetHook(gAppEntry.hook);
    EXPECT_EQ(Run("/RUN='MantMain ITEMS'"), 163);
    EXPECT_EQ(Run("/RUN='MantMovs DOCS'"), 163);
    EXPECT_EQ(Run("/RUN='FileTrans x'"), 0);
}

TEST_F(Startup, TheMainMenuRunsWithoutRun) {
    gRuntimeSteps.runMenu = Menu;
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(seen.menu, "PLMENU");
    // The entry's menu wins over APSTART.
    seen = Seen{};
    EXPECT_EQ(Run("/APSTART=X"), 0);
    EXPECT_EQ(seen.menu, "PLMENU");
}

TEST_F(Startup, WithoutAnEntryMenuTheDefaultMustExist) {
    gRuntimeSteps.runMenu = Menu;
    EXPECT_EQ(Run("", ""), 163);  // no PLMENU.PMT or .PPN in the application folder
    EXPECT_EQ(seen.menu, "");
    seen = Seen{};
    Write("Pellinor/PLMENU.PMT", "");
    EXPECT_EQ(Run("", ""), 0);
    EXPECT_EQ(seen.menu, "PLMENU");
    seen = Seen{};
    Write("Pellinor/STOCK.PPN", "");
    EXPECT_EQ(Run("/APSTART=stock", ""), 0);
    EXPECT_EQ(seen.menu, "STOCK");
}

TEST_F(Startup, AFailedLoadIsRetriedFromTheBackupFolder) {
    gRuntimeSteps.loadDictionary = Load;
    seen.firstLoad = kErrFileNotFound;
    EXPECT_EQ(Run("/RUN='PrcExec'"), 0);
    EXPECT_EQ(seen.loads, 2);
    EXPECT_EQ(seen.appFolder, "\\Backup\\Korvex\\APPS");
    EXPECT_EQ(seen.helpFolder, "\\Backup\\Korvex\\APPS\\Help");

    seen = Seen{};
    seen.firstLoad = kErrFileNotFound;
    EXPECT_EQ(Run("/RUN='PrcExec' /DPATH=\\Other"), 0);
    EXPECT_EQ(seen.appFolder, "\\OTHER");  // a token, upper-cased
}

TEST_F(Startup, AFailedConfigurationEndsWithItsCode) {
    gRuntimeSteps.loadDictionary = Load;
    seen.firstLoad = seen.laterLoads = kErrFileNotFound;
    EXPECT_EQ(Run("/RUN='PrcExec'"), kErrFileNotFound);
    EXPECT_EQ(seen.loads, 2);
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].rfind("Fatal Error Ocurred|Error File Not Found", 0), 0u);
    // No run, so no shutdown call.
    EXPECT_EQ(seen.events, (std::vector<uint16_t>{33}));
}

TEST_F(Startup, MissingFilesCountAsSuccessWithFlag4) {
    gRuntimeSteps.loadDictionary = Load;
    seen.firstLoad = seen.laterLoads = kErrLoadStr;
    EXPECT_EQ(Run("/RUN='PrcExec'", "PLMENU", kStartLoadConfig | kStartMissingIsOk), 0);
    EXPECT_EQ(seen.events, (std::vector<uint16_t>{16 * 6 + 1, 16 * 6 + 2, 3}));
}

TEST_F(Startup, WithoutLoadFlagsNothingIsLoaded) {
    gRuntimeSteps.loadDictionary = Load;
    EXPECT_EQ(Run("/RUN='PrcExec'", "PLMENU", 0), 0);
    EXPECT_EQ(seen.loads, 0);
    EXPECT_EQ(seen.events, (std::vector<uint16_t>{1, 2, 3}));
}

TEST_F(Startup, TheLifecycleCanStopStartUp) {
    LifecycleCallback refuse = [](uint16_t event) -> ErrorCode {
        seen.events.push_back(event);
        return event == 33 ? kErrPermissionDenied : 0;
    };
    int code = RuntimeMain(nullptr, "\\P\\p.exe /RUN='PrcExec'", "PL0001", "", "PLMENU", 2, refuse);
    EXPECT_EQ(code, kErrPermissionDenied);
    EXPECT_EQ(seen.events, (std::vector<uint16_t>{33}));
}

TEST_F(Startup, TheFontFileAddsARecord) {
    Write("Pellinor/KVFONT.PPN", "20;8;BOLD;  Tahoma \r\n30;9;;Ignored\r\n");
    FontAdd(26, 9, 700, STR("Courier New"));
    EXPECT_EQ(Run("/RUN='PrcExec'"), 0);
    ASSERT_EQ(FontCount(), 2);
    const FontRecord* f = FontCurrent();
    EXPECT_EQ(f->cellHeight, 20);
    EXPECT_EQ(f->cellWidth, 8);
    EXPECT_EQ(f->weight, kFontWeightBold);
    EXPECT_STREQ(f->face, "Tahoma");
}

// The application's dictionary is read at start-up, its files get their
// number variables, and shutdown frees it before the leak check.
TEST_F(Startup, StartUpLoadsTheDictionaryAndShutdownFreesIt) {
    ASSERT_EQ(RuntimeStartForTool(nullptr, "\\Pellinor", nullptr), 0);
    EXPECT_EQ(FileCount(), 5);
    EXPECT_EQ(ExprInt(STR("items")), 1);
    EXPECT_EQ(ExprInt(STR("movlines")), 5);
    EXPECT_EQ(RuntimeStopForTool(), 0);  // no block of the dictionary left
}

// Without a dictionary in the application folder the backup folder is
// tried; without one there either, start-up fails with 164.
TEST_F(Startup, TheDictionaryIsRequiredAndRetriedFromTheBackupFolder) {
    SampleDictionary("Backup/Korvex/APPS");
    for (const char* name : {"PLDICC.DAT", "PLREL.DAT", "PLRELUP.DAT"}) {
        std::filesystem::remove(Linux(std::string("Pellinor/") + name));
    }
    EXPECT_EQ(Run("/RUN='PrcExec'"), 0);
    EXPECT_EQ(seen.appFolder, "\\Backup\\Korvex\\APPS");
    EXPECT_TRUE(seen.boxes.empty());

    seen = Seen{};
    std::filesystem::remove(Linux("Backup/Korvex/APPS/PLDICC.DAT"));
    EXPECT_EQ(Run("/RUN='PrcExec'"), kErrFileNotFound);
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].rfind("Fatal Error Ocurred|Error File Not Found", 0), 0u)
        << seen.boxes[0];
    EXPECT_EQ(seen.events, (std::vector<uint16_t>{33}));
}

TEST_F(Startup, ToolStartUsesTheGivenFolderAndLanguage) {
    SampleDictionary("App");
    Write("App/KV_LANG_ES.MSJ", "0031 Proceso no definido\r\n");
    ASSERT_EQ(RuntimeStartForTool(nullptr, "\\App", "ES"), 0);
    EXPECT_EQ(Global(kGlobAppFolder), "\\App");
    EXPECT_EQ(Global(kGlobLanguage), "ES");
    EXPECT_EQ(Global(kGlobAppId), "PL0001");
    EXPECT_EQ(Text(MessageText(STR("0031"))), "Proceso no definido");
    EXPECT_EQ(RuntimeStopForTool(), 0);
}

TEST(Fonts, TheTableKeepsSevenRecords) {
    const struct {
        uint16_t weightGiven, weight;
    } weights[] = {{0, 400}, {1, 700}, {400, 400}, {700, 700}, {550, 550}};
    for (const auto& w : weights) FontAdd(20, 8, w.weightGiven, STR("A"));
    FontAdd(21, 7, 0, STR("a face name that is far too long!"));
    EXPECT_EQ(FontCurrent()->face[0], '\0');
    FontAdd(22, 6, 0, STR("Seventh"));
    FontAdd(23, 5, 0, STR("Eighth"));
    EXPECT_EQ(FontCount(), 7);
    EXPECT_STREQ(FontCurrent()->face, "Seventh");
    uint16_t w = 0, h = 0;
    FontCell(&w, &h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 22);
}

TEST(Fonts, CellAndPlatformFont) {
    uint16_t w = 0, h = 0;
    FontCell(&w, &h);  // nothing to measure, no record
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 25);
    FontAdd(kFontMeasure, kFontMeasure, 0, STR("S"));  // cannot be measured: 0
    EXPECT_EQ(FontCurrent()->cellHeight, 0);
    gFontWindowHooks.systemMetrics = [](FontMetrics* m) {
        m->height = 21;
        m->aveCharWidth = 6;
        return 1;
    };
    gFontWindowHooks.currentMetrics = gFontWindowHooks.systemMetrics;
    FontCell(&w, &h);  // a record of height 0: measured with the margins
    EXPECT_EQ(w, 9);
    EXPECT_EQ(h, 26);
    FontAdd(kFontMeasure, kFontMeasure, 1, STR("Courier New"));
    EXPECT_EQ(FontCurrent()->cellHeight, 26);
    EXPECT_EQ(FontCurrent()->cellWidth, 9);
    FontSpec font;
    ASSERT_TRUE(FontSpecOfCurrent(&font));
    EXPECT_EQ(font.height, 21);
    EXPECT_EQ(font.width, 6);  // 9 - max(round(9 / 48), 3)
    EXPECT_EQ(font.weight, 700);
    EXPECT_EQ(font.charSet, 1);
    EXPECT_STREQ(font.face, "Courier New");
    FontAdd(26, 200, 0, STR("Wide"));
    ASSERT_TRUE(FontSpecOfCurrent(&font));
    EXPECT_EQ(font.width, 196);  // 200 - round(200 / 48)
    EXPECT_EQ(FontApply(1, 1), kErrBadInputData);
}

}  // namespace
