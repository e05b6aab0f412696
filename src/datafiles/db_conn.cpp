// The database connection: its settings from the options and platform.cfg,
// the connection made with libpq (and made again when it is lost), what it
// reports, the statements run on it, the connection's place in list 0 and
// the password file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/db_internal.h"
#include "platform/platform.h"
#include "services/cmdline.h"

namespace {

constexpr char kMsgConnectionFail[] = "0021";  // "SQL Connection Fail"
// The connection was lost inside a save and made again: nothing saved.
constexpr char kMsgConnectionRenewed[] = "0108";
constexpr char kSettingHost[] = "database.host";
constexpr char kSettingName[] = "database.name";
constexpr char kSettingUser[] = "database.user";
constexpr char kSettingIdle[] = "database.idle_timeout";
constexpr char kSettingKeepalive[] = "database.keepalive";
constexpr char kSettingTerminal[] = "terminal.name";
constexpr char kApplicationName[] = "Pellinor";
constexpr char kConnectTimeout[] = "10";  // seconds
constexpr long kIdleDefault = 10;         // seconds a transaction may stay idle
constexpr long kKeepaliveDefault = 10;    // seconds of silence before the first probe
constexpr long kKeepaliveProbes = 3;
constexpr size_t kPassFileRoom = 65536;
constexpr size_t kApplicationRoom = 64;  // the server keeps 63 bytes of the name

PGconn* gConn;
char gFailure[512];
bool gNeededPassword;
bool gConflict;  // the last statement that failed was refused for a conflict
bool gRenewing;  // a lost connection is being made again
bool gRenewed;   // the last DbRun met a lost connection and made it again

// Copies a text into a settings field, cut to its room.
void Take(char* out, const char* text, size_t len) {
    if (len >= kDbTextRoom) len = kDbTextRoom - 1;
    std::memcpy(out, text, len);
    out[len] = '\0';
}

// The option's value, else the setting's.
void Setting(char* out, uint16_t option, const char* setting) {
    uint16_t mark = AreaMark();
    StrRef v = OptionValue(option);
    if (StrStatus(v) == 0 && v.len > 0) {
        Take(out, v.ptr, v.len);
    } else {
        const char* s = setting != nullptr ? PlatSetting(setting) : nullptr;
        out[0] = '\0';
        if (s != nullptr) Take(out, s, std::strlen(s));
    }
    AreaRelease(mark);
}

// The server's message without its trailing newline.
void KeepFailure(const char* message) {
    size_t n = message != nullptr ? std::strlen(message) : 0;
    while (n > 0 && (message[n - 1] == '\n' || message[n - 1] == ' ')) --n;
    if (n >= sizeof gFailure) n = sizeof gFailure - 1;
    if (n > 0) std::memcpy(gFailure, message, n);
    gFailure[n] = '\0';
    for (size_t i = 0; i < n; ++i) {
        if (gFailure[i] == '\n' || gFailure[i] == '\t') gFailure[i] = ' ';
    }
}

// "Host:Port:Database:User:Password" with ':' and '\' escaped, as libpq's
// password file reads them.
void PassField(std::string* out, const char* s) {
    for (; *s != '\0'; ++s) {
        if (*s == ':' || *s == '\\') out->push_back('\\');
        out->push_back(*s);
    }
}

// Whether a line of the password file is the entry for these fields
// (everything before the password).
bool SameEntry(const char* line, size_t len, const std::string& head) {
    return len > head.size() && std::memcmp(line, head.data(), head.size()) == 0;
}

// A whole number of seconds from platform.cfg, within 1 to 3600; the
// default when the setting is missing or not such a number.
long Seconds(const char* setting, long fallback) {
    const char* v = PlatSetting(setting);
    if (v == nullptr || v[0] == '\0') return fallback;
    char* end = nullptr;
    long n = std::strtol(v, &end, 10);
    return end != nullptr && *end == '\0' && n >= 1 && n <= 3600 ? n : fallback;
}

// The name the connection gives the server, which other terminals see when
// they are refused an exclusive open: "Pellinor", the application's
// identifier and the terminal: platform.cfg's terminal.name, else the
// variable PELLINOR_TERMINAL, else the login name with the address an SSH
// session comes from. Only printable ASCII is kept.
void ApplicationName(char out[kApplicationRoom]) {
    char terminal[kApplicationRoom] = "";
    const char* named = PlatSetting(kSettingTerminal);
    if (named == nullptr || named[0] == '\0') named = PlatEnvironment("PELLINOR_TERMINAL");
    if (named != nullptr && named[0] != '\0') {
        std::snprintf(terminal, sizeof terminal, "%s", named);
    } else {
        const char* login = PlatEnvironment("LOGNAME");
        if (login == nullptr || login[0] == '\0') login = PlatEnvironment("USER");
        const char* ssh = PlatEnvironment("SSH_CLIENT");
        char from[48] = "";
        if (ssh != nullptr) {
            size_t n = std::strcspn(ssh, " ");
            if (n >= sizeof from) n = sizeof from - 1;
            std::memcpy(from, ssh, n);
            from[n] = '\0';
        }
        std::snprintf(terminal, sizeof terminal, "%s%s%s", login != nullptr ? login : "",
                      from[0] != '\0' ? " from " : "", from);
    }
    uint16_t mark = AreaMark();
    StrRef id = DynGet(kListGlobals, kGlobAppId);
    std::snprintf(out, kApplicationRoom, "%s %.*s %s", kApplicationName,
                  id.ptr != nullptr ? static_cast<int>(id.len) : 0, id.ptr != nullptr ? id.ptr : "",
                  terminal);
    AreaRelease(mark);
    for (char* c = out; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) > 0x7e)
            *c = '?';
    }
    size_t n = std::strlen(out);
    while (n > 0 && out[n - 1] == ' ') out[--n] = '\0';
}

// Whether a failed statement's SQLSTATE is a conflict with another
// program's transaction that running the transaction again may clear: a
// row it would not wait for (55P03), a deadlock (40P01), a serialisation
// failure (40001).
bool ConflictState(const PGresult* r) {
    const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (state == nullptr) return false;
    return std::strcmp(state, "55P03") == 0 || std::strcmp(state, "40P01") == 0 ||
           std::strcmp(state, "40001") == 0;
}

// The session's settings, which every connection starts with. The
// statements are prepared once and run with their values as parameters;
// every one reads or writes through an index, so the plan made for any
// values is the plan: kept, not made anew for each run (a limit given as a
// parameter makes the server plan each run again otherwise).
void SessionSettings(PGconn* c) {
    PGresult* r = PQexec(c,
                         "SET client_min_messages = warning; "
                         "SET plan_cache_mode = force_generic_plan");
    PQclear(r);
}

// Notes 162 under SQLCONNECT for a connection that could not be made:
// "SQL Connection Fail: " and the reason kept in gFailure.
ErrorCode ConnectFailed() {
    uint16_t mark = AreaMark();
    StrRef detail = StrJoin(MessageText(STR(kMsgConnectionFail)), STR(": "), StrFromC(gFailure));
    if (StrStatus(detail) == 0) ErrorSetText(kErrSql, detail, 0);
    AreaRelease(mark);
    ErrorNote(1, kModSqlConnect, kErrSql, 0);
    return kErrSql;
}

// Makes a lost connection again with the settings it was made with (libpq
// keeps them, the password among them, which the run wiped after the first
// connection): whether it is up. Either way the store forgets what the old
// connection held (its statements, its batches, its locks, its
// transaction), and takes the open tables' locks again on the new one.
bool Renew() {
    gRenewing = true;
    PQreset(gConn);
    bool up = PQstatus(gConn) == CONNECTION_OK;
    if (up) {
        SessionSettings(gConn);
    } else {
        KeepFailure(PQerrorMessage(gConn));
    }
    DbConnectionRenewed(up);
    gRenewing = false;
    return up;
}

// Whether a statement that failed (or was not sent) met a connection that
// is gone, which is then made again; never while one is being made again.
bool Gone() {
    return gConn != nullptr && !gRenewing && PQstatus(gConn) == CONNECTION_BAD;
}

// After a statement (what names it) met a lost connection: the connection
// made again, and whether the statement may simply run again on the new one
// (it ran outside a transaction; nothing noted). Otherwise 162 is noted:
// with the server's reason when the connection cannot be made (the next
// statement tries again), or, when the statement was part of a
// transaction, with the message that the connection was made again and
// nothing was saved: the transaction went with the old connection, and
// none of it runs on the new one.
bool Lost(bool inside, const char* what) {
    if (!Renew()) {
        ConnectFailed();
        return false;
    }
    if (!inside) return true;
    uint16_t mark = AreaMark();
    StrRef detail = StrJoin(StrFromC(what), STR(": "), MessageText(STR(kMsgConnectionRenewed)));
    if (StrStatus(detail) == 0) ErrorSetText(kErrSql, detail, 0);
    AreaRelease(mark);
    ErrorNote(1, kModSqlExec, kErrSql, 0);
    return false;
}

// Whether a statement about to be sent runs inside a transaction: the
// store's, or the connection's own (a commit runs once the store's depth is
// back at 0).
bool Inside() {
    return DbTransactionDepth() > 0 || PQtransactionStatus(gConn) != PQTRANS_IDLE;
}

}  // namespace

void DbSettingsOfRun(DbSettings* out) {
    Setting(out->host, kOptHost, kSettingHost);
    Setting(out->database, kOptDatabase, kSettingName);
    Setting(out->user, kOptUser, kSettingUser);
    Setting(out->password, kOptPassw, nullptr);
    OptionForget(kOptPassw);
}

bool DbNamed(const DbSettings* s) {
    return s->database[0] != '\0';
}

void DbSettingsWipe(DbSettings* s) {
    volatile char* p = s->password;
    for (size_t i = 0; i < sizeof s->password; ++i) p[i] = '\0';
}

ErrorCode DbConnect(const DbSettings* s) {
    DbDisconnect();
    DbStatementsForget();
    gFailure[0] = '\0';
    gNeededPassword = false;
    const char* keys[16];
    const char* values[16];
    int n = 0;
    auto add = [&](const char* key, const char* value) {
        if (value[0] == '\0') return;
        keys[n] = key;
        values[n] = value;
        ++n;
    };
    add("host", s->host);
    add("dbname", s->database);
    add("user", s->user);
    add("password", s->password);
    char application[kApplicationRoom];
    ApplicationName(application);
    add("application_name", application);
    add("connect_timeout", kConnectTimeout);
    // A terminal that disappears holds nothing for long: the server ends a
    // transaction it leaves idle, a wait for a row gives up after three
    // times that, and both ends probe a silent connection (keepalives over
    // TCP; nothing to probe on a Unix socket, where the server sees a
    // program end at once).
    long idle = Seconds(kSettingIdle, kIdleDefault);
    long keep = Seconds(kSettingKeepalive, kKeepaliveDefault);
    char options[256];
    std::snprintf(options, sizeof options,
                  "-c idle_in_transaction_session_timeout=%lds -c lock_timeout=%lds "
                  "-c tcp_keepalives_idle=%ld -c tcp_keepalives_interval=%ld "
                  "-c tcp_keepalives_count=%ld",
                  idle, 3 * idle, keep, keep, kKeepaliveProbes);
    char keepText[24];
    char probes[24];
    std::snprintf(keepText, sizeof keepText, "%ld", keep);
    std::snprintf(probes, sizeof probes, "%ld", kKeepaliveProbes);
    add("options", options);
    add("keepalives", "1");
    add("keepalives_idle", keepText);
    add("keepalives_interval", keepText);
    add("keepalives_count", probes);
    // Messages come in the runtime's code page; the data travel as bytes.
    add("client_encoding", "WIN1252");
    keys[n] = nullptr;
    values[n] = nullptr;
    PGconn* c = nullptr;
    if (DbLibraryReady()) c = PQconnectdbParams(keys, values, 0);
    if (c != nullptr && PQstatus(c) == CONNECTION_OK) {
        SessionSettings(c);
        gConn = c;
        return 0;
    }
    KeepFailure(!DbLibraryReady() ? DbLibraryFailure()
                : c != nullptr    ? PQerrorMessage(c)
                                  : "out of memory");
    gNeededPassword = c != nullptr && PQconnectionNeedsPassword(c) != 0;
    if (c != nullptr) PQfinish(c);
    return ConnectFailed();
}

void DbDisconnect() {
    if (gConn != nullptr) PQfinish(gConn);
    gConn = nullptr;
}

bool DbConnected() {
    return gConn != nullptr;
}

const char* DbFailure() {
    return gFailure;
}

bool DbNeededPassword() {
    return gNeededPassword;
}

const char* DbHost() {
    const char* h = gConn != nullptr ? PQhost(gConn) : nullptr;
    return h != nullptr ? h : "";
}

const char* DbName() {
    const char* d = gConn != nullptr ? PQdb(gConn) : nullptr;
    return d != nullptr ? d : "";
}

const char* DbUser() {
    const char* u = gConn != nullptr ? PQuser(gConn) : nullptr;
    return u != nullptr ? u : "";
}

PGconn* DbConnection() {
    return gConn;
}

ErrorCode DbPublishConnection() {
    uint16_t mark = AreaMark();
    StrRef host = StrQuote(StrFromC(DbHost()), '\'');
    StrRef name = StrQuote(StrFromC(DbName()), '\'');
    StrRef user = StrQuote(StrFromC(DbUser()), '\'');
    // An item that cannot be quoted (it holds both quotes) is left empty.
    if (StrStatus(host) != 0) host = STR("''");
    if (StrStatus(name) != 0) name = STR("''");
    if (StrStatus(user) != 0) user = STR("''");
    StrRef entry = StrConcat(StrConcat(StrConcat(host, STR(",")), StrConcat(name, STR(","))), user);
    ErrorCode st = StrStatus(entry);
    if (st == 0) st = DynSet(kListGlobals, kGlobDatabase, entry);
    AreaRelease(mark);
    return st;
}

ErrorCode DbFailed(PGresult* result, const char* what) {
    const char* message = result != nullptr ? PQresultErrorMessage(result) : nullptr;
    if ((message == nullptr || message[0] == '\0') && gConn != nullptr) {
        message = PQerrorMessage(gConn);
    }
    if (message == nullptr || message[0] == '\0') message = "not connected to the database";
    char text[600];
    std::snprintf(text, sizeof text, "%s: %s", what, message);
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = '\0';
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '\n' || text[i] == '\t') text[i] = ' ';
    }
    if (result != nullptr) PQclear(result);
    uint16_t mark = AreaMark();
    ErrorSetText(kErrSql, StrFromC(text), 0);
    AreaRelease(mark);
    ErrorNote(1, kModSqlExec, kErrSql, 0);
    return kErrSql;
}

ErrorCode DbExec(const char* sql, const char* what) {
    if (gConn == nullptr) return DbFailed(nullptr, what);
    // A connection lost before (and not made again then) is made again
    // first; one lost by this statement is made again after it, and the
    // statement run again once when it was no part of a transaction.
    if (Gone() && !Lost(DbTransactionDepth() > 0, what)) return kErrSql;
    for (int run = 0;; ++run) {
        bool inside = Inside();
        PGresult* r = PQexec(gConn, sql);
        ExecStatusType t = r != nullptr ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (t == PGRES_COMMAND_OK || t == PGRES_TUPLES_OK) {
            PQclear(r);
            return 0;
        }
        if (run > 0 || !Gone()) return DbFailed(r, what);
        PQclear(r);
        if (!Lost(inside, what)) return kErrSql;
    }
}

PGresult* DbRun(const char* name, const char* sql, bool* prepared, int count,
                const char* const* values, const int* lengths, const int* formats,
                const char* what) {
    gConflict = false;
    gRenewed = false;
    if (gConn == nullptr) {
        DbFailed(nullptr, what);
        return nullptr;
    }
    // A connection lost and not made again then is made again before the
    // statement goes; one the statement finds lost is made again after it.
    // The new connection has none of the statements prepared. A statement
    // that was no part of a transaction runs again: here, once, when it is
    // the unnamed one, prepared with its text at each run; else by the
    // caller, which makes its text again (gRenewed): a named statement's
    // text may be in a buffer that the renewal's own statements reuse.
    bool withText = name[0] == '\0';
    for (int run = 0;; ++run) {
        bool inside = DbTransactionDepth() > 0;
        bool lost = Gone();
        if (!lost) inside = Inside();
        if (!lost && !*prepared) {
            PGresult* p = PQprepare(gConn, name, sql, count, nullptr);
            if (p != nullptr && PQresultStatus(p) == PGRES_COMMAND_OK) {
                *prepared = true;
            } else if (!Gone()) {
                DbFailed(p, what);
                return nullptr;
            } else {
                lost = true;
            }
            PQclear(p);
        }
        if (!lost) {
            PGresult* r = PQexecPrepared(gConn, name, count, values, lengths, formats, 1);
            ExecStatusType t = r != nullptr ? PQresultStatus(r) : PGRES_FATAL_ERROR;
            if (t == PGRES_COMMAND_OK || t == PGRES_TUPLES_OK) return r;
            if (!Gone()) {
                // Inside a transaction a conflict is the transaction's to
                // run again, not an error to note.
                if (DbTransactionDepth() > 0 && ConflictState(r)) {
                    gConflict = true;
                    PQclear(r);
                    return nullptr;
                }
                DbFailed(r, what);
                return nullptr;
            }
            PQclear(r);
        }
        // Lost again at once: the next statement tries again.
        if (run > 0) {
            DbFailed(nullptr, what);
            return nullptr;
        }
        if (!Lost(inside, what)) return nullptr;
        if (!withText) {
            gRenewed = true;
            return nullptr;
        }
        *prepared = false;
    }
}

bool DbLastConflict() {
    return gConflict;
}

bool DbLastRenewed() {
    return gRenewed;
}

ErrorCode DbConnectionUp() {
    if (gConn == nullptr) return DbFailed(nullptr, "connect");
    if (Gone() && !Lost(DbTransactionDepth() > 0, "connect")) return kErrSql;
    return 0;
}

int64_t DbInt8(const PGresult* r, int row, int column) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, column));
    if (PQgetlength(r, row, column) != 8) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return static_cast<int64_t>(v);
}

bool DbNull(const PGresult* r, int row, int column) {
    return PQgetisnull(r, row, column) != 0;
}

ErrorCode DbRememberPassword(const DbSettings* s) {
    const char* path = PlatEnvironment("PGPASSFILE");
    char made[4096];
    if (path == nullptr || path[0] == '\0') {
        const char* home = PlatHomeFolder();
        if (home == nullptr) home = "";
        std::snprintf(made, sizeof made, "%s/.pgpass", home);
        path = made;
    }
    // The entry names what the connection used, so that the next run with
    // the same settings finds it.
    std::string head;
    PassField(&head, s->host[0] != '\0' ? s->host : DbHost());
    head += ":*:";
    PassField(&head, s->database[0] != '\0' ? s->database : DbName());
    head += ':';
    PassField(&head, s->user[0] != '\0' ? s->user : DbUser());
    head += ':';
    std::string file;
    static char text[kPassFileRoom];
    long got = PlatUserFileRead(path, text, sizeof text);
    if (got < 0 && PlatGetLastError() != kPlatErrFileNotFound &&
        PlatGetLastError() != kPlatErrPathNotFound) {
        got = -2;
    }
    ErrorCode st = 0;
    if (got == -2) {
        st = kErrFileIO;
    } else {
        for (long at = 0; at < got;) {
            const char* line = text + at;
            const char* end = static_cast<const char*>(std::memchr(line, '\n', got - at));
            size_t len = end != nullptr ? static_cast<size_t>(end - line) : got - at;
            if (!SameEntry(line, len, head)) {
                file.append(line, len);
                file.push_back('\n');
            }
            at += static_cast<long>(len) + 1;
        }
        file += head;
        PassField(&file, s->password);
        file.push_back('\n');
        if (!PlatUserFileWrite(path, file.data(), file.size())) st = kErrFileIO;
        volatile char* w = text;
        for (size_t i = 0; i < sizeof text; ++i) w[i] = '\0';
        for (char& c : file) c = '\0';
    }
    if (st != 0) {
        uint16_t mark = AreaMark();
        StrRef detail =
            StrJoin(StrFromC(path), STR(": "), StrFromC(PlatErrorText(PlatGetLastError())));
        if (StrStatus(detail) == 0) ErrorSetText(st, detail, 0);
        AreaRelease(mark);
        ErrorNote(1, kModStreams, st, 0);
    }
    return st;
}
