// The database client library, loaded when the database store first needs
// it rather than linked into the programs: a run on the files store loads
// nothing of it (libpq brings some twenty libraries of its own with it,
// which would be loaded and bound at every start). The functions of libpq
// the store calls are defined here under their own names and reach the
// library through a table filled at the first call, so the callers are
// written against libpq's header as they would be against the library.
#include <libpq-fe.h>

#include "datafiles/db_internal.h"
#include "platform/platform.h"

namespace {

// The library's names on Debian and elsewhere, most specific first.
const char* const kLibraryNames[] = {"libpq.so.5", "libpq.so"};

struct PqTable {
    PGconn* (*connectdbParams)(const char* const*, const char* const*, int);
    void (*finish)(PGconn*);
    char* (*db)(const PGconn*);
    char* (*user)(const PGconn*);
    char* (*host)(const PGconn*);
    ConnStatusType (*status)(const PGconn*);
    char* (*errorMessage)(const PGconn*);
    int (*connectionNeedsPassword)(const PGconn*);
    PGresult* (*exec)(PGconn*, const char*);
    PGresult* (*prepare)(PGconn*, const char*, const char*, int, const Oid*);
    PGresult* (*execPrepared)(PGconn*, const char*, int, const char* const*, const int*, const int*,
                              int);
    ExecStatusType (*resultStatus)(const PGresult*);
    char* (*resultErrorMessage)(const PGresult*);
    char* (*resultErrorField)(const PGresult*, int);
    int (*ntuples)(const PGresult*);
    char* (*getvalue)(const PGresult*, int, int);
    int (*getlength)(const PGresult*, int, int);
    int (*getisnull)(const PGresult*, int, int);
    void (*clear)(PGresult*);
    void (*reset)(PGconn*);
    PGTransactionStatusType (*transactionStatus)(const PGconn*);
};

// Each entry's name in libpq, in the order of the table.
const char* const kSymbols[] = {"PQconnectdbParams",
                                "PQfinish",
                                "PQdb",
                                "PQuser",
                                "PQhost",
                                "PQstatus",
                                "PQerrorMessage",
                                "PQconnectionNeedsPassword",
                                "PQexec",
                                "PQprepare",
                                "PQexecPrepared",
                                "PQresultStatus",
                                "PQresultErrorMessage",
                                "PQresultErrorField",
                                "PQntuples",
                                "PQgetvalue",
                                "PQgetlength",
                                "PQgetisnull",
                                "PQclear",
                                "PQreset",
                                "PQtransactionStatus"};
static_assert(sizeof(PqTable) == sizeof kSymbols / sizeof kSymbols[0] * sizeof(void*),
              "one name for each entry of the table");

PqTable gPq;
bool gTried;
bool gLoaded;

// The table, loaded at the first call; null when the library or one of its
// functions cannot be had (DbLibraryFailure says why).
const PqTable* Pq() {
    if (!gTried) {
        gTried = true;
        void* library = nullptr;
        for (const char* name : kLibraryNames) {
            library = PlatLibraryOpen(name);
            if (library != nullptr) break;
        }
        void* entries[sizeof kSymbols / sizeof kSymbols[0]];
        bool all = library != nullptr;
        for (size_t i = 0; all && i < sizeof kSymbols / sizeof kSymbols[0]; ++i) {
            entries[i] = PlatLibrarySymbol(library, kSymbols[i]);
            all = entries[i] != nullptr;
        }
        if (all) {
            // The table is a row of function pointers in the order of
            // kSymbols; each is set from the loader's address as it is.
            auto* slots = reinterpret_cast<void**>(&gPq);
            for (size_t i = 0; i < sizeof kSymbols / sizeof kSymbols[0]; ++i) slots[i] = entries[i];
            gLoaded = true;
        }
    }
    return gLoaded ? &gPq : nullptr;
}

}  // namespace

bool DbLibraryReady() {
    return Pq() != nullptr;
}

const char* DbLibraryFailure() {
    return PlatLibraryFailure();
}

// Without the library no connection is ever made, so every other function
// is reached only with a connection or a result it gave; each still answers
// as libpq does for a null one.
PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values,
                          int expandDbname) {
    const PqTable* t = Pq();
    return t != nullptr ? t->connectdbParams(keywords, values, expandDbname) : nullptr;
}
void PQfinish(PGconn* conn) {
    if (const PqTable* t = Pq()) t->finish(conn);
}
char* PQdb(const PGconn* conn) {
    const PqTable* t = Pq();
    return t != nullptr ? t->db(conn) : nullptr;
}
char* PQuser(const PGconn* conn) {
    const PqTable* t = Pq();
    return t != nullptr ? t->user(conn) : nullptr;
}
char* PQhost(const PGconn* conn) {
    const PqTable* t = Pq();
    return t != nullptr ? t->host(conn) : nullptr;
}
ConnStatusType PQstatus(const PGconn* conn) {
    const PqTable* t = Pq();
    return t != nullptr ? t->status(conn) : CONNECTION_BAD;
}
char* PQerrorMessage(const PGconn* conn) {
    const PqTable* t = Pq();
    return t != nullptr ? t->errorMessage(conn) : const_cast<char*>(DbLibraryFailure());
}
int PQconnectionNeedsPassword(const PGconn* conn) {
    const PqTable* t = Pq();
    return t != nullptr ? t->connectionNeedsPassword(conn) : 0;
}
PGresult* PQexec(PGconn* conn, const char* query) {
    const PqTable* t = Pq();
    return t != nullptr ? t->exec(conn, query) : nullptr;
}
PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams,
                    const Oid* paramTypes) {
    const PqTable* t = Pq();
    return t != nullptr ? t->prepare(conn, stmtName, query, nParams, paramTypes) : nullptr;
}
PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams,
                         const char* const* paramValues, const int* paramLengths,
                         const int* paramFormats, int resultFormat) {
    const PqTable* t = Pq();
    return t != nullptr ? t->execPrepared(conn, stmtName, nParams, paramValues, paramLengths,
                                          paramFormats, resultFormat)
                        : nullptr;
}
ExecStatusType PQresultStatus(const PGresult* res) {
    const PqTable* t = Pq();
    return t != nullptr ? t->resultStatus(res) : PGRES_FATAL_ERROR;
}
char* PQresultErrorMessage(const PGresult* res) {
    const PqTable* t = Pq();
    return t != nullptr ? t->resultErrorMessage(res) : const_cast<char*>("");
}
char* PQresultErrorField(const PGresult* res, int fieldcode) {
    const PqTable* t = Pq();
    return t != nullptr ? t->resultErrorField(res, fieldcode) : nullptr;
}
int PQntuples(const PGresult* res) {
    const PqTable* t = Pq();
    return t != nullptr ? t->ntuples(res) : 0;
}
char* PQgetvalue(const PGresult* res, int row, int column) {
    const PqTable* t = Pq();
    return t != nullptr ? t->getvalue(res, row, column) : nullptr;
}
int PQgetlength(const PGresult* res, int row, int column) {
    const PqTable* t = Pq();
    return t != nullptr ? t->getlength(res, row, column) : 0;
}
int PQgetisnull(const PGresult* res, int row, int column) {
    const PqTable* t = Pq();
    return t != nullptr ? t->getisnull(res, row, column) : 1;
}
void PQclear(PGresult* res) {
    if (const PqTable* t = Pq()) t->clear(res);
}
void PQreset(PGconn* conn) {
    if (const PqTable* t = Pq()) t->reset(conn);
}
PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
    const PqTable* t = Pq();
    return t != nullptr ? t->transactionStatus(conn) : PQTRANS_UNKNOWN;
}
