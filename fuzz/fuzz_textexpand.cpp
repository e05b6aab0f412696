// Application texts of any bytes expanded as they are before they reach the
// user. The first two bytes are the flags; the rest is the template, and
// after a NUL byte the parameter values looked up by name.
#include "expr/textexpand.h"
#include "fuzz_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (FuzzNamesSums(data, size)) return 0;
    if (size < 2) return 0;
    uint16_t flags = static_cast<uint16_t>((data[0] | data[1] << 8) & 0x1ff);
    FuzzMark mark = FuzzBegin();
    std::vector<std::string> parts = FuzzParts(data + 2, size - 2, 2);
    StrRef templ = FuzzText(parts[0]), values = FuzzText(parts[1]);
    TextExpand(templ, flags, values);
    AreaRelease(mark.area);
    DollarSubstitute(templ, values);
    FuzzEnd(mark);
    return 0;
}
