// Runs the programs of the build tree as shell commands, as an author or an
// installer runs them.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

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
