// RuntimeMain's order, configuration and run and the exit code.
#include "startup/startup.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "datafiles/dict.h"
#include "expr/expr.h"
#include "expr/variables.h"
#include "services/fonts.h"
#include "startup_fixture.h"
#include "ui/windows.h"

namespace {

// The first non-zero code of run, callback and shutdown, in that order, decides, and it becomes
// the exit code only when above 127. So {4, 150, 0} gives 0: the 4 is picked first and is too low,
// and the 150 is not looked at. 127 and 128 mark the boundary.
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
    // The first two events carry the start flags above the low four bits: with flags 2 they are
    // 2*16+1 = 33 and 2*16+2 = 34. Shutdown comes as a plain 3. The globals checked below were
    // captured at 34.
    EXPECT_EQ(seen.events, (std::vector<uint16_t>{33, 34, 3}));
    EXPECT_EQ(seen.appId, "PL0001");
    EXPECT_EQ(seen.title, "Pellinor");
    EXPECT_EQ(seen.language, "EN");
    EXPECT_EQ(seen.appFolder, "\\Pellinor");
    EXPECT_EQ(seen.helpFolder, "\\Pellinor\\Help");
    // Bit 1 is set even without /TRACE, as the next test's value of 1 shows, so 8 becomes 9.
    EXPECT_EQ(seen.trace, 9);
    EXPECT_NE(seen.scrStat & 8, 0);  // a RUN request
    EXPECT_TRUE(seen.boxes.empty());
}

TEST_F(Startup, ApNameGivesTheIdentifier) {
    // The dictionary's file name starts with the identifier's two letters, so a run as AB needs an
    // ABDICC.DAT beside the sample's PLDICC.DAT.
    Write("Pellinor/ABDICC.DAT", "01*  *01ONE\r\n01       004 ACODE\r\n");
    EXPECT_EQ(Run("/APNAME=ab,cd /RUN='Copy'"), 0);
    EXPECT_EQ(seen.appId, "AB");
    EXPECT_EQ(seen.trace, 1);
}

TEST_F(Startup, RunNothingShowsTheErrorAndExitsWith163) {
    EXPECT_EQ(Run("/RUN=Nothing"), 163);
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0],
              "Fatal Error Ocurred|Error BADINPUTDATA: Process not defined: NOTHING");
    // A run that fails is still followed by the shutdown call, unlike a configuration that fails.
    EXPECT_EQ(seen.events.back(), kLifecycleShutdown);
}

TEST_F(Startup, TheMainMenuRunsWithoutRun) {
    // The replacement only records the name it is given, so no menu waits for input.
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
    // PLMENU.PMT from the run before is still there, so this also shows /APSTART going before the
    // default name. The option is upper-cased, and a .PPN file satisfies the check as well as a
    // .PMT.
    Write("Pellinor/STOCK.PPN", "");
    EXPECT_EQ(Run("/APSTART=stock", ""), 0);
    EXPECT_EQ(seen.menu, "STOCK");
}

TEST_F(Startup, AFailedLoadIsRetriedFromTheBackupFolder) {
    gRuntimeSteps.loadDictionary = Load;
    // Only the first load fails; laterLoads stays 0, so the second attempt succeeds.
    seen.firstLoad = kErrFileNotFound;
    EXPECT_EQ(Run("/RUN='PrcExec'"), 0);
    EXPECT_EQ(seen.loads, 2);
    EXPECT_EQ(seen.appFolder, "\\Backup\\Korvex\\APPS");
    EXPECT_EQ(seen.helpFolder, "\\Backup\\Korvex\\APPS\\Help");

    seen = Seen{};
    seen.firstLoad = kErrFileNotFound;
    // After a failed load, /DPATH takes the place of the built-in backup folder.
    EXPECT_EQ(Run("/RUN='PrcExec' /DPATH=\\Other"), 0);
    EXPECT_EQ(seen.appFolder, "\\OTHER");  // a token, upper-cased
}

TEST_F(Startup, AFailedConfigurationEndsWithItsCode) {
    gRuntimeSteps.loadDictionary = Load;
    seen.firstLoad = seen.laterLoads = kErrFileNotFound;
    EXPECT_EQ(Run("/RUN='PrcExec'"), kErrFileNotFound);
    EXPECT_EQ(seen.loads, 2);
    // Two loads failed, but the operator sees a single box.
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].rfind("Fatal Error Ocurred|Error File Not Found", 0), 0u);
    // No run, so no shutdown call.
    EXPECT_EQ(seen.events, (std::vector<uint16_t>{33}));
}

TEST_F(Startup, MissingFilesCountAsSuccessWithFlag4) {
    gRuntimeSteps.loadDictionary = Load;
    seen.firstLoad = seen.laterLoads = kErrLoadStr;
    EXPECT_EQ(Run("/RUN='PrcExec'", "PLMENU", kStartLoadConfig | kStartMissingIsOk), 0);
    // Flags 2 and 4 together make 6, so the events are 97 and 98; start-up goes on to the run and
    // shutdown although both loads failed.
    EXPECT_EQ(seen.events, (std::vector<uint16_t>{16 * 6 + 1, 16 * 6 + 2, 3}));
}

TEST_F(Startup, WithoutLoadFlagsNothingIsLoaded) {
    gRuntimeSteps.loadDictionary = Load;
    EXPECT_EQ(Run("/RUN='PrcExec'", "PLMENU", 0), 0);
    EXPECT_EQ(seen.loads, 0);
    EXPECT_EQ(seen.events, (std::vector<uint16_t>{1, 2, 3}));
}

TEST_F(Startup, TheLifecycleCanStopStartUp) {
    // The lambda captures nothing, which lets it convert to the plain callback pointer; it can
    // still record because seen is static. RuntimeMain is called directly because Run always
    // passes Lifecycle.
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
    // One font is present beforehand, so the count of 2 below means that the file's first line was
    // added and its second was not.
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
    // The tool entry points split start from stop, so the loaded dictionary can be examined in
    // between.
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

    // Events and boxes are appended, so without this reset the second run would be checked against
    // the first run's 33, 34 and 3 as well.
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
    // The lookup returns the text alone, without its number or the line end.
    EXPECT_EQ(S(MessageText(STR("0031"))), "Proceso no definido");
    EXPECT_EQ(RuntimeStopForTool(), 0);
}

}  // namespace
