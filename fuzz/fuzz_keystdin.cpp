// Key scripts of any bytes as standard input brings them, through a pipe
// read in pieces (long lines, lines cut across reads, no final newline), run
// by the headless front end against a form with a field and a button whose
// press opens a message box. Inputs holding a sleep step are skipped, and so
// is what a pipe cannot hold at once.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_form.h"
#include "platform/frontend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 60000) return 0;
    std::string script(reinterpret_cast<const char*>(data), size);
    if (strcasestr(script.c_str(), "sleep") != nullptr) return 0;
    static FILE* out = fopen("/dev/null", "w");
    int p[2];
    if (pipe(p) != 0) return 0;
    if (write(p[1], data, size) != static_cast<ssize_t>(size)) {
        close(p[0]);
        close(p[1]);
        return 0;
    }
    close(p[1]);
    FuzzFormRegister(true);
    PlatHeadlessStart(p[0], out);
    FuzzFormOpen();
    FuzzFormRun(100000);
    PlatHeadlessStop();
    return 0;
}
