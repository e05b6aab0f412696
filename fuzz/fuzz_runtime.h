// For the fuzz programs that evaluate application texts: the runtime
// started on its own temporary device root with the sample dictionary (so
// inputs that reach the file functions write nowhere else), message boxes
// answered silently, and each input run between a mark and its release so
// runs stay independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "datafiles/control.h"
#include "expr/variables.h"
#include "fuzz_device_root.h"

namespace {

int FuzzQuietBox(uint32_t, const char*, const char*, uint32_t style) {
    return PlatFirstButton(style);
}

// What one input may leave behind, taken before it runs.
struct FuzzMark {
    uint16_t area;
    uint16_t args;
    VarMarkRecord vars;
};

inline FuzzMark FuzzBegin() {
    static bool started = false;
    if (!started) {
        started = true;
        PlatSetMessageBoxHandler(FuzzQuietBox);
        FuzzStart(kToolDictAsProgram, true);
    }
    ErrorClear();
    return FuzzMark{AreaMark(), DynCount(kListArgs), VarMark()};
}

// Releases the input's entries, arguments, variables and open files.
inline void FuzzEnd(const FuzzMark& mark) {
    AreaRelease(mark.area);
    while (DynCount(kListArgs) > mark.args) DynDelete(kListArgs, DynCount(kListArgs));
    VarRelease(&mark.vars);
    FileCloseAll();
    ErrorClear();
}

// A view of bytes as a text of at most 0xffff bytes.
inline StrRef FuzzText(const std::string& bytes) {
    return StrRef{const_cast<char*>(bytes.data()),
                  static_cast<uint16_t>(bytes.size() > 0xffff ? 0xffff : bytes.size())};
}
inline StrRef FuzzText(const uint8_t* data, size_t size) {
    return StrRef{reinterpret_cast<char*>(const_cast<uint8_t*>(data)),
                  static_cast<uint16_t>(size > 0xffff ? 0xffff : size)};
}

// Whether the text names the sums function, whose conditional loop with a
// condition that stays true (a constant, or the empty text) runs for ever as
// written; such inputs are skipped so that time-outs show real hangs.
inline bool FuzzNamesSums(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 4 <= size; i++) {
        if ((data[i] | 0x20) == 'a' && (data[i + 1] | 0x20) == 'c' && (data[i + 2] | 0x20) == 'u' &&
            (data[i + 3] | 0x20) == 'm') {
            return true;
        }
    }
    return false;
}

}  // namespace
