// Terminal input of any bytes with key bindings of the input's: the part
// before the first NUL byte becomes platform.cfg (terminal.key.F1=Esc q ...),
// the rest is what the terminal sends. The terminal front end runs on a
// pseudo-terminal as its standard input and output, started afresh for each
// input, and the keys it decodes (escape sequences, bindings, UTF-8, mouse
// reports) go to a form with a field and a button.
// Run it with -detect_leaks=0: ncurses keeps each screen a start made.
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "fuzz_device_root.h"
#include "fuzz_form.h"
#include "platform/frontend.h"

namespace {

int gMaster = -1;

// Takes what the terminal draws, all the time, so that its writes never
// wait on a full pseudo-terminal.
void Drain() {
    char buffer[4096];
    for (;;) {
        if (read(gMaster, buffer, sizeof buffer) <= 0) usleep(200);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        started = true;
        FuzzStart(kToolDictNone, false);
        int slave = -1;
        if (openpty(&gMaster, &slave, nullptr, nullptr, nullptr) != 0) abort();
        fcntl(gMaster, F_SETFL, O_NONBLOCK);
        std::thread(Drain).detach();
        dup2(slave, 0);
        dup2(slave, 1);
        close(slave);
        setenv("TERM", "xterm", 1);
    }
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* nul = static_cast<const char*>(std::memchr(bytes, '\0', size));
    size_t cfg = nul != nullptr ? static_cast<size_t>(nul - bytes) : 0;
    std::string input(bytes + (nul != nullptr ? cfg + 1 : 0), bytes + size);
    if (input.size() > 1024) return 0;
    std::ofstream(gFuzzRoot + "/platform.cfg", std::ios::binary | std::ios::trunc)
        .write(bytes, static_cast<std::streamsize>(cfg));
    PlatReloadSettings();
    FuzzFormRegister(false);
    if (PlatTerminalStart() != 0) return 0;
    FuzzFormOpen();
    if (!input.empty() && write(gMaster, input.data(), input.size()) < 0) input.clear();
    FuzzFormRun(400);
    PlatTerminalStop();
    PlatWindowReset();
    return 0;
}
