// Dates and times typed or stored as any bytes. The first byte picks the
// format and part codes; the rest is the text.
#include "expr/dates.h"
#include "fuzz_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int code = data[0];
    FuzzMark mark = FuzzBegin();
    StrRef text = FuzzText(data + 1, size - 1);
    DateParse(text);
    DateFormat(text, code);
    DateValue(text, code % 8);
    DatePart(text, code * 37, code % 8);
    DatePart(text, 20240229, code % 8);
    TimeFormat(TimeParse(text), code);
    FuzzEnd(mark);
    return 0;
}
