// The database of the run, at start-up: when one is named, the connection
// is made and the data files go to the database store; when it fails, the
// server's reason is shown under "SQL Connection Fail" and the "Database
// access" form asks for the host, database, user and password (and whether
// to remember the password in libpq's password file); the third failure
// ends the run with the connection's error.
#include "startup/startup.h"

#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/db.h"
#include "datafiles/store_ops.h"
#include "screens/accept.h"

namespace {

constexpr char kMsgConnectionFail[] = "0021";
constexpr char kMsgAccessTitle[] = "0090";
constexpr char kMsgAccessFields[] = "0091";
constexpr char kDefaultUser[] = "postgres";
constexpr int kTries = 3;

// A default of the form: the text quoted as an expression, or empty when
// it cannot be (it holds both quotes).
StrRef Default(const char* text) {
    StrRef q = StrQuote(StrFromC(text), '\'');
    return StrStatus(q) == 0 ? q : STR("''");
}

// The form's field list: message 0091 with its four defaults filled in
// order; the password is never offered.
StrRef AccessFields(const DbSettings* s) {
    StrRef format = MessageText(STR(kMsgAccessFields));
    StrRef values[4] = {Default(s->host), Default(s->database),
                        Default(s->user[0] != '\0' ? s->user : kDefaultUser), STR("''")};
    StrRef out = StrEmpty();
    uint16_t at = 0;
    for (int i = 0; i < 4; ++i) {
        uint16_t hit = StrFind(StrMake(format.ptr + at, format.len - at), STR("%s"), 1);
        if (hit == kNotFound) break;
        out = StrConcat(StrConcat(out, StrMake(format.ptr + at, hit)), values[i]);
        at = static_cast<uint16_t>(at + hit + 2);
    }
    return StrConcat(out, StrMake(format.ptr + at, format.len - at));
}

void TakeItem(StrRef values, uint16_t n, char* out) {
    StrRef v = StrUnquote(ListItem(values, ',', n));
    uint16_t len = StrStatus(v) == 0 ? v.len : 0;
    if (len >= kDbTextRoom) len = kDbTextRoom - 1;
    if (len > 0) std::memcpy(out, v.ptr, len);
    out[len] = '\0';
}

// Runs the form over the settings; 0 with them changed (the password
// typed) and *remember set, or 122 when cancelled.
ErrorCode AskAccess(DbSettings* s, bool* remember) {
    uint16_t mark = AreaMark();
    AcceptResult r = AcceptCollect(MessageText(STR(kMsgAccessTitle)), AccessFields(s));
    if (r.status == 0) {
        TakeItem(r.values, 1, s->host);
        TakeItem(r.values, 2, s->database);
        TakeItem(r.values, 3, s->user);
        TakeItem(r.values, 4, s->password);
        // A logical field holds 1 for yes.
        StrRef answer = StrUnquote(ListItem(r.values, ',', 5));
        *remember = StrToLong(answer) != 0 || StrIsTrue(answer) != 0;
        // The typed password leaves the area's text at once.
        if (r.values.ptr != nullptr) std::memset(r.values.ptr, ' ', r.values.len);
    }
    AreaRelease(mark);
    return r.status;
}

void ShowFailure() {
    uint16_t mark = AreaMark();
    MessageShow(StrFromC(DbFailure()), MessageText(STR(kMsgConnectionFail)), kMsgInformation);
    AreaRelease(mark);
}

}  // namespace

ErrorCode DatabaseStart(bool interactive) {
    DbSettings s;
    DbSettingsOfRun(&s);
    if (!DbNamed(&s)) {
        DbSettingsWipe(&s);
        return 0;
    }
    bool remember = false;
    ErrorCode st = 0;
    for (int failures = 0;;) {
        st = DbConnect(&s);
        if (st == 0 || ++failures >= kTries || !interactive) break;
        ShowFailure();
        ErrorCode asked = AskAccess(&s, &remember);
        if (asked != 0) break;
        ErrorClear();
    }
    if (st == 0 && remember) st = DbRememberPassword(&s);
    if (st == 0) st = DbPublishConnection();
    if (st == 0) {
        StoreChoose(&kDbStore);
    } else {
        DbDisconnect();
    }
    DbSettingsWipe(&s);
    return st;
}
