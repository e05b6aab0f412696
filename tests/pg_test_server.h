// The private PostgreSQL server of a test process: started on first use by
// tests/pg_server.sh in a temporary folder of its own (a Unix socket there,
// no port), stopped and removed when the process ends (and by a watcher,
// should the process die). Each test then takes a fresh database of it.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "datafiles/db.h"

// The two record stores, the parameter of the tests that run on both.
enum class Store { kFiles, kDatabase };
inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
    return info.param == Store::kFiles ? "Files" : "Database";
}
inline void PrintTo(Store store, std::ostream* out) {
    *out << (store == Store::kFiles ? "the files store" : "the database store");
}

namespace pgtest {

struct Server {
    std::string folder;    // the socket's folder; empty when the server did not start
    std::string why;       // why not
    std::string password;  // the superuser's, when the server asks for one
    int databases = 0;
    bool tried = false;
};

// The password of the server that asks for one.
constexpr char kPassword[] = "pellinor-test-pw";

inline void StopServers();

inline Server& ServerOf(bool withPassword) {
    static Server servers[2];
    Server& s = servers[withPassword ? 1 : 0];
    if (s.tried) return s;
    s.tried = true;
    char pattern[] = "/tmp/pellinor-pg-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        s.why = "no temporary folder";
        return s;
    }
    std::string folder = pattern;
    std::string log = folder + ".log";
    std::string env = withPassword ? std::string("PELLINOR_PG_PASSWORD=") + kPassword + " " : "";
    std::string command = env + std::string(PELLINOR_SOURCE_DIR) + "/tests/pg_server.sh start " +
                          folder + " " + std::to_string(getpid()) + " >" + log + " 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::FILE* f = std::fopen(log.c_str(), "r");
        char text[2048] = {};
        if (f != nullptr) {
            size_t n = std::fread(text, 1, sizeof text - 1, f);
            text[n] = '\0';
            std::fclose(f);
        }
        s.why = std::string("the test server did not start: ") + text;
        std::remove(log.c_str());
        std::filesystem::remove_all(folder);
        return s;
    }
    std::remove(log.c_str());
    s.folder = folder;
    if (withPassword) s.password = kPassword;
    static bool registered = false;
    if (!registered) std::atexit(StopServers);
    registered = true;
    return s;
}

inline Server& TheServer() {
    return ServerOf(false);
}
// A server that asks every connection for the superuser's password.
inline Server& PasswordServer() {
    return ServerOf(true);
}

inline void StopServers() {
    for (bool withPassword : {false, true}) {
        Server& s = ServerOf(withPassword);
        if (s.folder.empty()) continue;
        std::string command = std::string(PELLINOR_SOURCE_DIR) + "/tests/pg_server.sh stop " +
                              s.folder + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "the test server did not stop\n");
        s.folder.clear();
    }
}

// Stops the server as for maintenance (its sessions ended, its data kept)
// or starts it again on the same socket: whether it did.
inline bool Halt(Server& s = TheServer()) {
    std::string command = std::string(PELLINOR_SOURCE_DIR) + "/tests/pg_server.sh halt " +
                          s.folder + " >/dev/null 2>&1";
    return !s.folder.empty() && std::system(command.c_str()) == 0;
}
inline bool Resume(Server& s = TheServer()) {
    std::string command = std::string(PELLINOR_SOURCE_DIR) + "/tests/pg_server.sh resume " +
                          s.folder + " >/dev/null 2>&1";
    return !s.folder.empty() && std::system(command.c_str()) == 0;
}
inline bool Restart(Server& s = TheServer()) {
    return Halt(s) && Resume(s);
}

// Runs a statement as the server's superuser in a database; "" or the error.
inline std::string Exec(const std::string& database, const std::string& sql,
                        Server& s = TheServer()) {
    if (s.folder.empty()) return s.why;
    const char* keys[] = {"host", "dbname", "user", "password", nullptr};
    const char* values[] = {s.folder.c_str(), database.c_str(), "postgres", s.password.c_str(),
                            nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    std::string error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = PQerrorMessage(c);
    } else {
        PQclear(PQexec(c, "SET client_min_messages = warning"));
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
            error = PQresultErrorMessage(r);
        }
        PQclear(r);
    }
    PQfinish(c);
    return error;
}

// A new, empty database of the server: its name, or "" with *why set.
inline std::string NewDatabase(std::string* why, Server& s = TheServer()) {
    if (s.folder.empty()) {
        *why = s.why;
        return "";
    }
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++s.databases);
    std::string error = Exec("postgres", "CREATE DATABASE " + name + " TEMPLATE template0", s);
    if (!error.empty()) {
        *why = error;
        return "";
    }
    return name;
}

// Settings for the runtime's connection to a database of the server.
inline DbSettings SettingsFor(const std::string& database) {
    DbSettings d{};
    std::snprintf(d.host, sizeof d.host, "%s", TheServer().folder.c_str());
    std::snprintf(d.database, sizeof d.database, "%s", database.c_str());
    std::snprintf(d.user, sizeof d.user, "postgres");
    return d;
}

// The lines of platform.cfg that put a program's data files in a database
// of the server.
inline std::string ConfigFor(const std::string& database) {
    return "database.host=" + TheServer().folder + "\ndatabase.name=" + database +
           "\ndatabase.user=postgres\n";
}

}  // namespace pgtest
