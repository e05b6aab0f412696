// A pseudo-terminal pair standing in for a serial printer: the runtime opens
// the terminal side by its path, the test reads what arrived on the other.
#pragma once

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

struct PtyPort {
    int master = -1;
    int slave = -1;
    std::string path;

    bool Open() {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
        path = name;
        return true;
    }
    void Close() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
        master = slave = -1;
    }
    // Up to want bytes from the printer's side, waiting at most a second for
    // each piece.
    std::string Read(size_t want) const {
        std::string got;
        char buf[256];
        while (got.size() < want) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) break;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
};
