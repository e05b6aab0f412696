// Shared libraries loaded at run time, through the system's dynamic loader.
#include <dlfcn.h>

#include "platform/platform.h"

namespace {

// Set by a failure and not cleared by a success, so it has meaning only after a null result. The
// loader's text is kept by pointer, not copied.
const char* gFailure = "";

}  // namespace

void* PlatLibraryOpen(const char* name) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        gFailure = why != nullptr ? why : "the library cannot be loaded";
    }
    return library;
}

void* PlatLibrarySymbol(void* library, const char* name) {
    // Leaves the text from a failed PlatLibraryOpen in place.
    if (library == nullptr) return nullptr;
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        const char* why = dlerror();
        gFailure = why != nullptr ? why : "the library lacks a function";
    }
    return symbol;
}

const char* PlatLibraryFailure() {
    return gFailure;
}
