// The Reorg process: the proposal, unlocking, reorganising (a damaged index
// rebuilt, a file without data skipped), backing up and restoring the data
// folder, the refusal of both together, copy failures, and the open set put
// back afterwards.
#include "maintenance/reorg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "core/dynstrings.h"
#include "core/errors.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "expr/variables.h"
#include "maintenance_fixture.h"
#include "services/paths.h"

namespace {

constexpr uint16_t kItems = 1;
constexpr char kBackup[] = "Backup/Korvex/Backups";

class Reorg : public MaintenanceTest {
   protected:
    // Items by code, inserted through the record store.
    void Items(std::initializer_list<const char*> codes) {
        ASSERT_LE(FileOpen(kItems, kOpenExclusive), 2u);
        for (const char* code : codes) {
            char* image = RecordImage(kItems, kHalfCurrent);
            std::memset(image, ' ', FileRecordLength(kItems));
            std::memcpy(image, code, std::strlen(code));
            ASSERT_EQ(RecordInsert(kItems), 0u) << code;
        }
        ASSERT_EQ(FileClose(kItems), 0);
    }
    // The codes of the items in key order, as the index gives them.
    std::string Codes() {
        std::string codes;
        uint16_t status = FileOpen(kItems, 0);
        if (status > 2) return "<open " + std::to_string(status) + ">";
        for (uint16_t st = RecordMove(kItems, kMoveFirst); st == 0;
             st = RecordMove(kItems, kMoveNext)) {
            codes += std::string(RecordImage(kItems, kHalfCurrent), 4) + ";";
        }
        FileClose(kItems);
        return codes;
    }
    static inline std::vector<int16_t> seenFlags;
    static inline int16_t choose = 0;
    // An options window that records what it was shown and takes choose.
    static ErrorCode Options(StrRef title, StrRef captions, uint16_t variable) {
        EXPECT_EQ(S(title), "Reorg. Options");
        EXPECT_EQ(S(captions), "UnLock,Reorg.,Backup,Restore");
        EXPECT_TRUE(VarSysTest(kSysAuxStat, kAuxStatReorg));
        seenFlags.push_back(VarSys(static_cast<SysVar>(variable)));
        if (choose == 0) return kErrUserCanceled;
        VarSysSet(static_cast<SysVar>(variable), choose);
        return 0;
    }
};

TEST_F(Reorg, TheProposalBacksUpUnlessABackupOfTodayExists) {
    EXPECT_FALSE(Exists(kBackup));
    EXPECT_EQ(ReorgProposal(), kReorgProposeBackup);
    EXPECT_TRUE(std::filesystem::is_directory(Linux(kBackup)));
    EXPECT_EQ(ReorgProposal(), kReorgProposeBackup);  // empty
    Folder(std::string(kBackup) + "/old");            // a folder is no backup
    EXPECT_EQ(ReorgProposal(), kReorgProposeBackup);
    Write(std::string(kBackup) + "/items.FD", "x");
    std::filesystem::last_write_time(
        Linux(std::string(kBackup) + "/items.FD"),
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(72));
    EXPECT_EQ(ReorgProposal(), kReorgProposeBackup);
    Write(std::string(kBackup) + "/stock.FD", "x");
    EXPECT_EQ(ReorgProposal(), kReorgProposeDaily);
}

TEST_F(Reorg, ReorganisingRebuildsADamagedIndexAndSkipsFilesWithoutData) {
    Items({"BOLT", "NUT ", "AXLE"});
    Write("My Documents/items.DIR", std::string(12, '\xff'));
    EXPECT_EQ(Codes(), "<open 130>");
    // Another program's lock of a file with no data yet goes with option 1.
    Write("warehouses.lock", " ");
    EXPECT_EQ(ReorgRun(kReorgUnlock | kReorgReorganize), 0) << S(ErrorDetail());
    EXPECT_EQ(Codes(), "AXLE;BOLT;NUT ;");
    EXPECT_FALSE(Exists("warehouses.lock"));
    EXPECT_FALSE(Exists("My Documents/warehouses.FD"));  // skipped, not created
}

TEST_F(Reorg, BackupThenRestoreBringsBackTheDataChangedInBetween) {
    Items({"BOLT"});
    // No backup yet (a folder is none): a restore restores nothing and says
    // so, before anything else of the run is done.
    Folder(std::string(kBackup) + "/old");
    Write("items.lock", " ");
    EXPECT_EQ(ReorgRun(kReorgUnlock | kReorgRestore), kErrFileNotFound);
    EXPECT_EQ(S(ErrorDetail()), "\\Backup\\Korvex\\Backups");
    EXPECT_EQ(Codes(), "BOLT;");
    EXPECT_TRUE(Exists("items.lock"));
    EXPECT_TRUE(boxes.empty());
    ErrorClear();
    Folder("My Documents/sub");
    ASSERT_EQ(ReorgRun(kReorgBackup), 0) << S(ErrorDetail());
    EXPECT_TRUE(Exists(std::string(kBackup) + "/items.FD"));
    EXPECT_FALSE(Exists(std::string(kBackup) + "/sub"));
    Items({"NUT "});
    EXPECT_EQ(Codes(), "BOLT;NUT ;");
    // The restore asks first, naming what it replaces and the backup's date,
    // with No the default; No leaves the live data as they are.
    Write("items.lock", " ");
    answers = {kIdNo};
    EXPECT_EQ(ReorgRun(kReorgUnlock | kReorgRestore), kErrUserCanceled);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Restore|Replace \\My Documents with the backup of ", 0), 0u)
        << boxes[0];
    EXPECT_EQ(Codes(), "BOLT;NUT ;");
    EXPECT_TRUE(Exists("items.lock"));
    answers = {kIdYes};
    ASSERT_EQ(ReorgRun(kReorgRestore), 0) << S(ErrorDetail());
    EXPECT_EQ(Codes(), "BOLT;");
}

TEST_F(Reorg, BackupAndRestoreTogetherAreRefusedBeforeAnythingIsDone) {
    Items({"BOLT"});
    Write("items.lock", " ");
    EXPECT_EQ(ReorgRun(kReorgFlagsAll), kErrUserCanceled);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Reorg. Options|Backup and Restore cannot"), std::string::npos);
    EXPECT_FALSE(Exists(std::string(kBackup) + "/items.FD"));
    EXPECT_TRUE(Exists("items.lock"));
}

TEST_F(Reorg, CopyFailuresNameTheSource) {
    Write("My Documents/a.txt", "a");
    Folder("My Documents/sub");  // a folder in the way of the target
    struct Case {
        const char* source;
        const char* target;
        ErrorCode status;
    } cases[] = {
        {"\\My Documents\\none.txt", "\\My Documents\\b.txt", kErrFileNotFound},
        {"\\My Documents\\a.txt", "\\No such folder\\b.txt", kErrFileIO},
        {"\\My Documents\\a.txt", "\\My Documents\\sub", kErrPermissionDenied},
        {"\\My Documents\\a.txt", "\\My Documents\\b.txt", 0},
    };
    for (const Case& c : cases) {
        ErrorClear();
        EXPECT_EQ(ReorgCopyFile(StrFromC(c.source), StrFromC(c.target)), c.status) << c.source;
        EXPECT_EQ(S(ErrorDetail()), c.status != 0 ? c.source : "") << c.source;
    }
    EXPECT_EQ(Read("My Documents/b.txt"), "a");
}

// A file open while its data are restored: closing it afterwards must not
// write its old index over the restored one.
TEST_F(Reorg, TheOpenSetIsOpenAgainAfterTheRunAndKeepsWhatWasRestored) {
    Items({"BOLT"});
    ASSERT_EQ(ReorgRun(kReorgBackup), 0) << S(ErrorDetail());
    Items({"NUT "});
    ASSERT_EQ(OpenSetApply(STR("ITEMS")), 0);
    ASSERT_NE(gDataFileCtrl[kItems - 1].dataHandle, kNotFound);
    // A change the open file holds in memory.
    char* image = RecordImage(kItems, kHalfCurrent);
    std::memset(image, ' ', FileRecordLength(kItems));
    std::memcpy(image, "WASH", 4);
    ASSERT_EQ(RecordInsert(kItems), 0u);
    ASSERT_EQ(ReorgRun(kReorgRestore), 0) << S(ErrorDetail());
    EXPECT_NE(gDataFileCtrl[kItems - 1].dataHandle, kNotFound);
    EXPECT_EQ(OpenSetApply(STR("RESTORE")), 0);
    EXPECT_EQ(gDataFileCtrl[kItems - 1].dataHandle, kNotFound);
    EXPECT_EQ(Codes(), "BOLT;");
}

TEST_F(Reorg, TheProcessRunsTheChosenOptionsAndShowsTheOutcome) {
    ReorgSetOptions(Options);
    Items({"BOLT"});
    seenFlags.clear();
    choose = 0;
    EXPECT_EQ(ReorgProcess(0, StrEmpty()), kErrUserCanceled);
    EXPECT_EQ(seenFlags, std::vector<int16_t>{kReorgProposeBackup});
    EXPECT_FALSE(VarSysTest(kSysAuxStat, kAuxStatReorg));
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(Exists(std::string(kBackup) + "/items.FD"));

    choose = kReorgBackup;
    EXPECT_EQ(ReorgProcess(0, StrEmpty()), 0);
    EXPECT_TRUE(Exists(std::string(kBackup) + "/items.FD"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Information Message|Process Completed Succesfully");
    // A backup of today now exists.
    EXPECT_EQ(seenFlags.back(), kReorgProposeBackup);
    ReorgProcess(0, StrEmpty());
    EXPECT_EQ(seenFlags.back(), kReorgProposeDaily);
}

TEST_F(Reorg, AFailedReorganisationStopsTheRunAndIsShown) {
    Items({"BOLT"});
    // Both the data file and a stopped run's copy: neither may be touched.
    Write("My Documents/items.TMP", "x");
    ReorgSetOptions(Options);
    choose = kReorgReorganize | kReorgBackup;
    EXPECT_EQ(ReorgProcess(0, StrEmpty()), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Fatal Error Ocurred|Error File Exist(DataFile)"), std::string::npos)
        << boxes[0];
    EXPECT_FALSE(Exists(std::string(kBackup) + "/items.FD"));
}

}  // namespace
