// The runtime brought up once, as the authoring tool brings it up, on a
// device root in a fresh temporary folder (removed at exit), with helpers to
// write one input as a file below it and to split an input into parts.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/platform.h"
#include "startup/startup.h"

inline std::string gFuzzRoot;

// Creates the root with "Pellinor" (holding the sample dictionary when
// withSample) and "My Documents", and starts the runtime on it. Aborts when
// the runtime cannot start: nothing else could be fuzzed.
inline void FuzzStart(ToolDictionary dict, bool withSample) {
    std::string pattern = (std::filesystem::temp_directory_path() / "plfuzzXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    gFuzzRoot = pattern;
    std::atexit([] { std::filesystem::remove_all(gFuzzRoot); });
    std::filesystem::create_directories(gFuzzRoot + "/Pellinor");
    std::filesystem::create_directories(gFuzzRoot + "/My Documents");
    if (withSample) {
        for (const char* name : {"PLDICC.DAT", "PLREL.DAT", "PLRELUP.DAT"}) {
            std::filesystem::copy_file(std::string(PELLINOR_SOURCE_DIR) + "/app/" + name,
                                       gFuzzRoot + "/Pellinor/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    if (RuntimeStartForTool(gFuzzRoot.c_str(), "\\Pellinor", "EN", dict) != 0) abort();
}

// FuzzStart at the first call of a fuzz program; later calls find the
// runtime started.
inline void FuzzStartOnce(ToolDictionary dict, bool withSample) {
    static bool started = false;
    if (started) return;
    FuzzStart(dict, withSample);
    started = true;
}

// Writes bytes as the file at a device path ("\Pellinor\X.DAT").
inline void FuzzWrite(const char* devicePath, const uint8_t* data, size_t size) {
    FILE* f = PlatFileOpen(devicePath, "wb");
    if (f == nullptr) abort();
    if (size > 0) fwrite(data, 1, size, f);
    fclose(f);
}
inline void FuzzWrite(const char* devicePath, const std::string& bytes) {
    FuzzWrite(devicePath, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The input cut at each NUL byte into at most parts pieces (the last one
// keeps any further NULs).
inline std::vector<std::string> FuzzParts(const uint8_t* data, size_t size, size_t parts) {
    std::vector<std::string> out;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    while (out.size() + 1 < parts) {
        const char* nul = static_cast<const char*>(std::memchr(p, '\0', end - p));
        if (nul == nullptr) break;
        out.emplace_back(p, nul);
        p = nul + 1;
    }
    out.emplace_back(p, end);
    out.resize(parts);
    return out;
}
