// pellinor-tool import on a CSV of any bytes into a file of the sample
// dictionary (picked by the first byte), as a dry run: every value checked
// as the maintenance window checks what is typed, NUL bytes and blank keys
// refused, and nothing written, so that runs stay independent. The rows
// refused are reported on standard error: -close_fd_mask=2 quiets them.
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz_device_root.h"
#include "tool.h"

int ToolImport(int argc, char** argv);

const ToolCommand* ToolCommandNamed(const char*) {
    return nullptr;
}
void ToolPrintHelp(std::FILE*, const ToolCommand&) {}
// The import runs on the files store: no database is named.
int ToolDatabaseConnect(const char*) {
    return kToolOk;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        FuzzStart(kToolDictAsProgram, true);
        RuntimeStopForTool();
        std::freopen("/dev/null", "w", stdout);
    }
    if (size == 0) return 0;
    static const char* const kFiles[] = {"items", "warehouses", "stock", "movements", "movlines"};
    std::string csv = gFuzzRoot + "/input.csv";
    std::ofstream(csv, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    std::string root = gFuzzRoot;
    const char* file = kFiles[data[0] % 5];
    const char* header = (data[0] & 0x80) ? "--header" : "--dry-run";
    std::vector<const char*> argv = {"import",     file,        csv.c_str(), "--root",
                                     root.c_str(), "--dry-run", header};
    ToolImport(static_cast<int>(argv.size()), const_cast<char**>(argv.data()));
    return 0;
}
