// Expressions of any bytes, evaluated, checked and prepared, with the
// built-in functions and the sample dictionary's data files reachable.
#include "expr/expr.h"
#include "fuzz_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (FuzzNamesSums(data, size)) return 0;
    FuzzMark mark = FuzzBegin();
    StrRef text = FuzzText(data, size);
    ExprEval(text);
    AreaRelease(mark.area);
    ExprCheck(text);
    ExprPrepare(text);
    FuzzEnd(mark);
    return 0;
}
