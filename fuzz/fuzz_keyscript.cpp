// Key scripts of any bytes, run by the headless front end against a form
// with a field and a button whose press opens a message box, until the
// script ends and the program is asked to quit. Inputs holding a sleep step
// are skipped: a script may ask to sleep for days.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_form.h"
#include "platform/frontend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string script(reinterpret_cast<const char*>(data), size);
    if (strcasestr(script.c_str(), "sleep") != nullptr) return 0;
    static FILE* out = fopen("/dev/null", "w");
    FuzzFormRegister(true);
    PlatHeadlessStartText(script.c_str(), out);
    FuzzFormOpen();
    FuzzFormRun(100000);
    PlatHeadlessStop();
    return 0;
}
