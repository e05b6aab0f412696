// Number texts, masks and field formats on any bytes. The first byte picks
// the field type letter and the mode, the second the width; the rest is the
// mask, and after a NUL byte the value.
#include "expr/masks.h"
#include "expr/numbers.h"
#include "fuzz_runtime.h"

namespace {
const char kTypes[] = "123456789ABCDFLNTVX";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    char type = kTypes[data[0] % (sizeof kTypes - 1)];
    int mode = (data[0] >> 5) % 3 == 2 ? kMaskAuto : (data[0] >> 5) % 3;
    uint16_t width = data[1] == 0xff ? kNoWidth : data[1];
    FuzzMark mark = FuzzBegin();
    std::vector<std::string> parts = FuzzParts(data + 2, size - 2, 2);
    StrRef mask = FuzzText(parts[0]), value = FuzzText(parts[1]);
    ErrorCode status = 0;
    NumberFromText(value, data[1] % 10, &status);
    NumberInputClean(value);
    MaskFromShorthand(mask);
    MaskApply(mask, value, mode);
    MaskNumber(mask, value, data[1] & 1);
    MaskText(mask, value, mask.len > 0 ? mask.ptr[0] : ' ');
    MaskDefault(type, width);
    FieldFormat(type, value, width);
    FieldInput(type, value, width);
    FieldDisplay(type, value, width);
    FieldNumberText(type, value, width);
    FieldTyped(type, value, width);
    FieldTypedForm(type, width);
    NumberLayout(value, data[1] % 24, ',');
    FuzzEnd(mark);
    return 0;
}
