// pellinor-tool reorg: reorganises data files as the application's Reorg
// process does (the records closed up without the deleted ones, the index
// rebuilt, a stale lock file removed), one line per file; on a terminal a
// progress line shows the records taken so far.
#include <cstdio>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "datafiles/store_ops.h"
#include "platform/platform.h"
#include "tool.h"
#include "tool_data.h"

namespace {

// The progress of the file being reorganised, shown on a terminal only.
struct ReorgProgress {
    const char* name;
    uint32_t taken;
    bool shown;
};
ReorgProgress gProgress;
constexpr uint32_t kProgressStep = 256;  // records between two progress lines

void ShowProgress(uint32_t total, StrRef) {
    ++gProgress.taken;
    if (!gProgress.shown || (gProgress.taken % kProgressStep != 0 && gProgress.taken != total))
        return;
    std::fprintf(stderr, "\r%s: %u of %u records", gProgress.name, gProgress.taken, total);
    std::fflush(stderr);
}

// Reorganises one file; kToolOk, or kToolFailed after printing the error.
int ReorgFile(uint16_t f) {
    StrRef n = DictFile(f)->name;
    std::string name(n.ptr, n.len);
    // A file never written has nothing to reorganise (unless a stopped
    // reorganisation left its records in the TMP copy).
    if (!StoreHasData(f)) {
        std::printf("%s: no data file yet, nothing to do\n", name.c_str());
        return kToolOk;
    }
    gProgress = ReorgProgress{name.c_str(), 0, PlatIsTerminal(stderr) != 0};
    ErrorClear();
    ErrorCode st = Reorganize(f, ShowProgress);
    if (gProgress.shown && gProgress.taken != 0) std::fputc('\n', stderr);
    if (st != 0) {
        std::fprintf(stderr, "pellinor-tool reorg: %s was not reorganised:\n", name.c_str());
        ToolDataError(st);
        return kToolFailed;
    }
    // After a reorganisation every record of the data file is live.
    uint16_t opened = FileOpen(f, kOpenReadOnly);
    uint32_t records = opened <= kReadEnd ? StoreRecordCount(f) : 0;
    if (opened <= kReadEnd) FileClose(f);
    std::printf("%s: reorganised, %u records\n", name.c_str(), records);
    return kToolOk;
}

}  // namespace

int ToolReorg(int argc, char** argv) {
    ToolDataArgs a;
    bool all = false;
    const ToolOption options[] = {
        {"--root", &a.place.root, nullptr, nullptr}, {"--app", &a.place.app, nullptr, nullptr},
        {"--prefix", &a.prefix, nullptr, nullptr},   {"--all", nullptr, nullptr, &all},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed != kToolRun) return parsed;
    if (all == !words.empty()) return ToolUsageError(argv[0], "give the files or --all");
    int started = ToolDataStart(argv[0], a);
    if (started != 0) return started;
    std::vector<uint16_t> files;
    int result = ToolDataFiles(argv[0], words, &files);
    // The first error stops the run, as the Reorg process stops.
    for (size_t i = 0; result == kToolOk && i < files.size(); ++i) result = ReorgFile(files[i]);
    if (ToolStop() != 0) result = kToolFailed;
    return result;
}
