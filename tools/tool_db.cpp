// pellinor-tool's database: the options --host, --database and --user that
// every data command takes (with platform.cfg's database.* settings and
// libpq's PG* environment for what they leave out), the connection made
// before the command reads its data files, and the db command: check (the
// tables against the dictionary) and copy (an application's data between
// the files store and the database, byte for byte).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/db.h"
#include "datafiles/dict.h"
#include "datafiles/store_ops.h"
#include "tool.h"
#include "tool_data.h"

// Takes the database options out of the command line, opens the connection that they and the run's
// settings name, and carries out the db command. ToolDatabaseArgs has to run first: it fills
// gToolDatabase, which ToolDatabaseConnect reads when ToolDictStart calls it after the dictionary
// is read. A connection switches the store to the database; with no database named the start still
// succeeds, and ToolDb itself then refuses to go on.
ToolDatabase gToolDatabase;

namespace {

struct DbOption {
    const char* name;
    const char** value;
};

}  // namespace

// Compacts argv in place: out never passes i, so no unread argument is overwritten. The values
// kept point into argv's own strings. On kToolUsage argc is unchanged and argv may be half
// shifted, so the caller must not parse it further.
int ToolDatabaseArgs(int* argc, char** argv) {
    const DbOption options[] = {{"--host", &gToolDatabase.host},
                                {"--database", &gToolDatabase.database},
                                {"--user", &gToolDatabase.user}};
    int out = 1;
    bool ended = false;
    for (int i = 1; i < *argc; ++i) {
        const char* a = argv[i];
        // The -- itself is not taken, so it stays in argv, and everything after it passes through
        // even if it reads --host.
        if (!ended && std::strcmp(a, "--") == 0) ended = true;
        bool taken = false;
        for (const DbOption& o : options) {
            if (ended) break;
            // With the length, --host=x matches but --hostname=x does not, because the byte after
            // the name must be an equals sign.
            size_t n = std::strlen(o.name);
            if (std::strcmp(a, o.name) == 0) {
                if (i + 1 >= *argc) {
                    std::fprintf(stderr, "pellinor-tool: %s needs a value\n", o.name);
                    return kToolUsage;
                }
                *o.value = argv[++i];
                taken = true;
            } else if (std::strncmp(a, o.name, n) == 0 && a[n] == '=') {
                *o.value = a + n + 1;
                taken = true;
            }
        }
        if (!taken) argv[out++] = argv[i];
    }
    argv[out] = nullptr;
    *argc = out;
    return kToolRun;
}

int ToolDatabaseConnect(const char* command) {
    if (gToolDatabase.files) return kToolOk;
    DbSettings s;
    DbSettingsOfRun(&s);
    auto take = [](char* out, const char* value) {
        if (value != nullptr) std::snprintf(out, kDbTextRoom, "%s", value);
    };
    // These are laid over the run's settings: an option that was given wins, and one left out
    // keeps the setting.
    take(s.host, gToolDatabase.host);
    take(s.database, gToolDatabase.database);
    take(s.user, gToolDatabase.user);
    if (!DbNamed(&s)) {
        DbSettingsWipe(&s);
        return kToolOk;
    }
    ErrorCode st = DbConnect(&s);
    // The settings are not needed after the attempt, so they are wiped before success and failure
    // part ways.
    DbSettingsWipe(&s);
    if (st == 0) st = DbPublishConnection();
    if (st != 0) {
        std::fprintf(stderr, "pellinor-tool %s: no connection to the database\n", command);
        ToolPrintError(stderr, st);
        DbDisconnect();
        return kToolFailed;
    }
    // Reached only once the connection is published, so a failed attempt does not change the store
    // here.
    StoreChoose(&kDbStore);
    return kToolOk;
}

namespace {

// db check: every table against the dictionary; one line a file.
int DbCheck(const std::vector<uint16_t>& files) {
    int result = kToolOk;
    for (uint16_t f : files) {
        StrRef n = DictFile(f)->name;
        bool exists = false;
        ErrorClear();
        ErrorCode st = DbTableCheck(f, &exists);
        if (st != 0) {
            std::printf("%.*s: differs from the dictionary\n", n.len, n.ptr);
            ToolPrintError(stdout, st);
            // The loop goes on, so one run reports every differing table. A table that does not
            // exist yet is no failure.
            result = kToolFailed;
        } else {
            std::printf("%.*s: %s\n", n.len, n.ptr,
                        exists ? "the table matches the dictionary" : "no table yet");
        }
    }
    return result;
}

// Stops at the first file that fails; the files copied before it are not undone here.
int DbCopy(const std::vector<uint16_t>& files, bool toFiles) {
    for (uint16_t f : files) {
        StrRef n = DictFile(f)->name;
        uint32_t copied = 0;
        ErrorClear();
        ErrorCode st = toFiles ? DbCopyToFiles(f, &copied) : DbCopyFromFiles(f, &copied);
        if (st != 0) {
            std::fprintf(stderr, "pellinor-tool db copy: %.*s was not copied:\n", n.len, n.ptr);
            ToolDataError(st);
            return kToolFailed;
        }
        std::printf("%.*s: %u records copied %s\n", n.len, n.ptr, copied,
                    toFiles ? "to the data files" : "to the database");
    }
    return kToolOk;
}

}  // namespace

int ToolDb(int argc, char** argv) {
    ToolDataArgs a;
    bool all = false, toFiles = false, fromFiles = false;
    const ToolOption options[] = {
        {"--root", &a.place.root, nullptr, nullptr},
        {"--app", &a.place.app, nullptr, nullptr},
        {"--prefix", &a.prefix, nullptr, nullptr},
        {"--all", nullptr, nullptr, &all},
        {"--to-files", nullptr, nullptr, &toFiles},
        {"--from-files", nullptr, nullptr, &fromFiles},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed != kToolRun) return parsed;
    if (words.empty()) return ToolUsageError(argv[0], "give check or copy");
    bool check = std::strcmp(words[0], "check") == 0;
    bool copy = std::strcmp(words[0], "copy") == 0;
    if (!check && !copy) return ToolUsageError(argv[0], "unknown action '%s'", words[0]);
    if (copy && toFiles == fromFiles) return ToolUsageError(argv[0], "give --to-files or --from-files");
    if (check && (toFiles || fromFiles))
        return ToolUsageError(argv[0], "--to-files and --from-files go with copy");
    words.erase(words.begin());
    // Refuses both and neither: --all with a name gives true == true, and no --all with no name
    // gives false == false. For check, no names means every file.
    if (copy && all == !words.empty()) return ToolUsageError(argv[0], "give the files or --all");
    int started = ToolDataStart(argv[0], a);
    // ToolDataStart has already stopped a runtime that it started, so ToolStop is not called here.
    if (started != 0) return started;
    if (!DbConnected()) {
        std::fprintf(stderr,
                     "pellinor-tool db: no database named (--database, or database.name in "
                     "platform.cfg)\n");
        ToolStop();
        return kToolFailed;
    }
    std::vector<uint16_t> files;
    int result = ToolDataFiles(argv[0], words, &files);
    // An unknown name leaves a 0 among the file numbers, so nothing is checked or copied unless
    // every name was found.
    if (result == kToolOk) result = check ? DbCheck(files) : DbCopy(files, toFiles);
    if (ToolStop() != 0) result = kToolFailed;
    return result;
}
