// Runs the programs of the build tree as shell commands, as an author or an
// installer runs them.
#pragma once

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// Runs cmd through the shell and returns all of its standard output, bytes
// as they came; *exitCode gets its exit code, -1 when it did not exit
// normally or could not be started.
inline std::string CommandRun(const std::string& cmd, int* exitCode) {
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p != nullptr && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = p != nullptr ? pclose(p) : -1;
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Runs pellinor-tool with args (quoted for the shell, and with any
// redirection the caller wants) and returns its standard output; *exitCode
// gets its exit code, -1 when it did not exit normally.
inline std::string ToolRun(const std::string& args, int* exitCode) {
    return CommandRun(std::string("'") + PELLINOR_BINARY_DIR + "/pellinor-tool' " + args, exitCode);
}

// Runs pellinor-tool with args (one argument each, no shell) in a terminal
// of its own (a pseudo-terminal for its standard input, output and error),
// with input typed at it; returns everything the terminal showed
// (the typed input echoed among it) until the tool ended, at most after
// five seconds. *exitCode gets its exit code, -1 when it did not exit
// normally.
inline std::string TerminalRun(const std::vector<std::string>& args, const std::string& input,
                               int* exitCode) {
    *exitCode = -1;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return std::string();
    if (pid == 0) {
        std::string tool = std::string(PELLINOR_BINARY_DIR) + "/pellinor-tool";
        std::vector<char*> argv{tool.data()};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    // The terminal holds what is typed until the tool reads it.
    ssize_t typed = input.empty() ? 0 : write(master, input.data(), input.size());
    (void)typed;
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buffer[256];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // the tool ended: the terminal is gone
        out.append(buffer, static_cast<size_t>(got));
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Imports the sample data of a file (app/data/FILE.csv) into the data
// files of the device root with pellinor-tool import; what the tool
// printed (standard error joined), *exitCode its exit code.
inline std::string ToolImportSample(const std::string& root, const std::string& file,
                                    int* exitCode) {
    return ToolRun("import " + file + " '" + PELLINOR_SOURCE_DIR + "/app/data/" + file +
                       ".csv' --root='" + root + "' 2>&1",
                   exitCode);
}

// Imports the CSV rows into a data file of the device root with
// pellinor-tool import (the rows written to FILE.csv at the root first);
// the tool's exit code.
inline int ToolImport(const std::string& root, const std::string& file, const std::string& csv) {
    std::string path = root + "/" + file + ".csv";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return -1;
    std::fwrite(csv.data(), 1, csv.size(), f);
    std::fclose(f);
    int code = -1;
    ToolRun("import " + file + " '" + path + "' --root='" + root + "' 2>&1", &code);
    return code;
}
