// Runs the pellinor-tool of the build tree as a shell command, as an author
// or an installer runs it.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// Runs pellinor-tool with args (quoted for the shell, and with any
// redirection the caller wants) and returns its standard output; *exitCode
// gets its exit code, -1 when it did not exit normally.
inline std::string ToolRun(const std::string& args, int* exitCode) {
    std::string cmd = std::string("'") + PELLINOR_BINARY_DIR + "/pellinor-tool' " + args;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    int status = p != nullptr ? pclose(p) : -1;
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}
