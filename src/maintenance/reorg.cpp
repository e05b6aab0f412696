// The Reorg process: unlocking, reorganising, backing up and restoring.
#include "maintenance/reorg.h"

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "datafiles/store_ops.h"
#include "expr/dates.h"
#include "expr/variables.h"
#include "platform/platform.h"
#include "screens/accept.h"
#include "services/paths.h"
#include "ui/controls.h"
#include "ui/windows.h"

namespace {

constexpr char kAllFiles[] = "*.*";
constexpr char kMsgBothRefused[] =
    "Backup and Restore cannot be chosen together: choose one of them.";

// The progress window: a plain window naming the file being worked on.
constexpr uint16_t kProgressColumns = 40;
constexpr uint16_t kProgressRows = 3;
constexpr uint16_t kProgressRow = 1;
constexpr uint16_t kProgressColumn = 2;

ReorgOptionsFn gOptions = nullptr;

// Today as year x 10000 + month x 100 + day, as FileLocalDate gives dates.
int32_t TodayDate() {
    PlatSystemTime t;
    PlatGetLocalTime(&t);
    return t.year * 10000 + t.month * 100 + t.day;
}

// Whether an entry of a folder is a plain file: not a folder, not a system
// file, not "." or "..".
bool IsPlainFile(StrRef folder, StrRef name, StrRef* path) {
    if (name.len == 0 || (name.len <= 2 && StrTrim(name, 3, STR(".")).len == 0)) return false;
    *path = PathJoin(folder, name);
    uint32_t attributes = FileAttributes(*path);
    return attributes != kErrFileNotFound && (attributes & (kAttrDirectory | kAttrSystem)) == 0;
}

// The progress window, or 0 when it cannot be made (the run goes on
// without it).
PlatHwnd ProgressOpen() {
    uint16_t mark = AreaMark();
    PlatHwnd w = WindowCreate(kKindProgress, 0, StrCopy(MessageText(STR(kMsgInProgress))), 0,
                              kProgressColumns, kProgressRows, nullptr);
    AreaRelease(mark);
    if (w != 0) {
        WindowPlace(0, 0, 0xffff, 0xffff);
        WindowShow(0xffff);
    }
    return w;
}

void ProgressShow(PlatHwnd w, StrRef text) {
    if (w == 0) return;
    // Painted at once; the queue is not pumped, so input typed meanwhile
    // waits for the window that comes after the run.
    CaptionCreate(w, kProgressRow, kProgressColumn, text);
    WindowShow(0xffff);
}

void ProgressClose(PlatHwnd w) {
    if (w != 0) WindowDestroy(w);
}

// The plain files of a folder: how many, and the last change of the newest
// (*date a date number, *millis since midnight).
uint16_t FolderNewest(StrRef folder, int32_t* date, int32_t* millis) {
    *date = 0;
    *millis = 0;
    uint16_t mark = AreaMark();
    StrRef names;
    uint16_t files = 0;
    if (FindFiles(PathJoin(folder, STR(kAllFiles)), &names) == 0) {
        uint16_t n = ListCount(names, '\0');
        for (uint16_t k = 1; k <= n; ++k) {
            StrRef path;
            if (!IsPlainFile(folder, ListItem(names, '\0', k), &path)) continue;
            ++files;
            int32_t d = FileTime(path, kFileTimeWrite, kFileTimeDate);
            int32_t t = FileTime(path, kFileTimeWrite, kFileTimeMillis);
            if (d > *date || (d == *date && t > *millis)) {
                *date = d;
                *millis = t;
            }
        }
    }
    AreaRelease(mark);
    return files;
}

// Before a restore: a backup folder without files is said (164 with its
// name); otherwise the question names the data folder and the backup's
// date, No being the default. 0 to go on, 122 declined.
ErrorCode RestoreAsked() {
    uint16_t mark = AreaMark();
    StrRef backup = StoreBackupFolder();
    int32_t date = 0;
    int32_t millis = 0;
    uint16_t files = FolderNewest(backup, &date, &millis);
    ErrorCode st = 0;
    if (files == 0) {
        st = ErrorSetText(kErrFileNotFound, backup, 0);
        ErrorNote(1, kModStreams, st, 0);
    } else {
        StrRef when = DateFormat(StrFormat(16, STR("%d"), static_cast<int>(date)), kDateShort);
        StrRef text = StrFormat(kProgressColumns * 8, STR(kMsgRestoreAsk), StoreDataPlace(), when,
                                TimeFormat(millis, kTimeHH_MM));
        StrRef caption = ListItem(STR(kReorgCaptions), ',', 4);
        st = StrStatus(text);
        if (st == 0 && !MessageAsk(text, caption, kMsgYesNoDefaultNo)) st = kErrUserCanceled;
    }
    AreaRelease(mark);
    return st;
}

// Unlocks and reorganises the files of the dictionary as flags say.
ErrorCode ReorgFiles(uint16_t flags, PlatHwnd progress) {
    ErrorCode st = 0;
    for (uint16_t f = 1; f <= FileCount() && st == 0; ++f) {
        uint16_t mark = AreaMark();
        ProgressShow(progress, FileName(f));
        if (flags & kReorgUnlock) PlatDeleteFile(StrToC(FileLockName(f)));
        if ((flags & kReorgReorganize) && StoreHasData(f)) st = Reorganize(f, nullptr);
        AreaRelease(mark);
    }
    return st;
}

}  // namespace

void ReorgSetOptions(ReorgOptionsFn options) {
    gOptions = options;
}

uint16_t ReorgProposal() {
    uint16_t mark = AreaMark();
    StrRef folder = StoreBackupFolder();
    uint16_t proposal = kReorgProposeBackup;
    if (!PlatIsFolder(StrToC(folder))) {
        MakeFolderPath(folder);
        AreaRelease(mark);
        return proposal;
    }
    StrRef names;
    if (FindFiles(PathJoin(folder, STR(kAllFiles)), &names) == 0) {
        int32_t today = TodayDate();
        uint16_t n = ListCount(names, '\0');
        for (uint16_t k = 1; k <= n && proposal == kReorgProposeBackup; ++k) {
            StrRef path;
            if (IsPlainFile(folder, ListItem(names, '\0', k), &path) &&
                FileLocalDate(path) == today) {
                proposal = kReorgProposeDaily;
            }
        }
    }
    AreaRelease(mark);
    return proposal;
}

ErrorCode ReorgCopyFile(StrRef source, StrRef target) {
    uint16_t mark = AreaMark();
    ErrorCode st = 0;
    if (!PlatCopyFile(StrToC(source), StrToC(target), 0)) {
        uint32_t why = PlatGetLastError();
        st = !PlatFileExists(StrToC(source)) ? kErrFileNotFound
             : why == kPlatErrAccessDenied   ? kErrPermissionDenied
                                             : kErrFileIO;
        ErrorSetText(st, source, 0);
        ErrorNote(1, kModStreams, st, 0);
    }
    AreaRelease(mark);
    return st;
}

ErrorCode ReorgCopyFolder(StrRef from, StrRef to, uint16_t* copied) {
    *copied = 0;
    uint16_t mark = AreaMark();
    StrRef names;
    ErrorCode st = 0;
    if (FindFiles(PathJoin(from, STR(kAllFiles)), &names) == 0) {
        uint16_t n = ListCount(names, '\0');
        for (uint16_t k = 1; k <= n && st == 0; ++k) {
            uint16_t step = AreaMark();
            StrRef name = ListItem(names, '\0', k);
            StrRef path;
            if (IsPlainFile(from, name, &path)) {
                st = ReorgCopyFile(path, PathJoin(to, name));
                if (st == 0) ++*copied;
            }
            AreaRelease(step);
        }
    }
    AreaRelease(mark);
    return st;
}

ErrorCode ReorgRun(uint16_t flags) {
    if ((flags & kReorgBackup) && (flags & kReorgRestore)) {
        MessageShow(STR(kMsgBothRefused), STR(kReorgTitle), kMsgInformation);
        return kErrUserCanceled;
    }
    ErrorCode st = flags & kReorgRestore ? RestoreAsked() : 0;
    if (st != 0) return st;
    // Closed files write their indexes back now and cannot write an old
    // index over a restored one later.
    st = FileCloseAll();
    if (st != 0) return st;
    PlatHwnd progress = ProgressOpen();
    st = ReorgFiles(flags, progress);
    uint16_t mark = AreaMark();
    StrRef data = STR(kDataFolder);
    StrRef backup = StoreBackupFolder();
    if (st == 0 && (flags & (kReorgBackup | kReorgRestore))) {
        ProgressShow(progress, backup);
        MakeFolderPath(backup);
        uint16_t copied = 0;
        // A store that writes its own backups (the database's tables as
        // CSV), else the data folder's files copied.
        st = flags & kReorgBackup ? StoreBackup(backup, &copied) : StoreRestore(backup, &copied);
        if (st == kNotFound) {
            st = flags & kReorgBackup ? ReorgCopyFolder(data, backup, &copied)
                                      : ReorgCopyFolder(backup, data, &copied);
        }
        // A backup emptied since the question has restored nothing: no
        // success.
        if (st == 0 && copied == 0 && (flags & kReorgRestore)) {
            st = ErrorSetText(kErrFileNotFound, backup, 0);
            ErrorNote(1, kModStreams, st, 0);
        }
    }
    AreaRelease(mark);
    ProgressClose(progress);
    ErrorCode reopened = OpenSetReapply();
    return st != 0 ? st : reopened;
}

ErrorCode ReorgProcess(uint32_t, StrRef) {
    VarSysSet(kSysUser01, static_cast<int16_t>(ReorgProposal()));
    VarSysSetBits(kSysAuxStat, kAuxStatReorg);
    ReorgOptionsFn options = gOptions != nullptr ? gOptions : AcceptFlags;
    ErrorCode st = options(STR(kReorgTitle), STR(kReorgCaptions), kSysUser01);
    VarSysClearBits(kSysAuxStat, kAuxStatReorg);
    if (st != 0) return kErrUserCanceled;
    st = ReorgRun(static_cast<uint16_t>(VarSys(kSysUser01) & kReorgFlagsAll));
    if (st == kErrUserCanceled) return st;
    ErrorShow(st);
    return 0;
}
