// Expressions of any bytes, evaluated, checked and prepared, with the
// built-in functions and the sample dictionary's data files reachable. A
// text that neither assigns nor calls must also evaluate alike with the
// cache of prepared expressions off and on, when it is first kept and when
// it is found.
#include <cstdlib>
#include <cstring>
#include <string>

#include "expr/expr.h"
#include "fuzz_runtime.h"

namespace {

// An evaluation's code, value and error detail as one string.
std::string Outcome(StrRef text) {
    uint16_t mark = AreaMark();
    ErrorClear();
    ErrorCode st = ExprEval(text);
    std::string out = std::to_string(st) + "|";
    if (AreaMark() == mark + 1) {
        StrRef v = AreaTop();
        out.append(v.ptr, v.len);
    }
    AreaRelease(mark);
    StrRef detail = ErrorDetail();
    out += "|" + std::string(detail.ptr, detail.len);
    return out;
}

bool AssignsOrCalls(const uint8_t* data, size_t size) {
    return std::memchr(data, '=', size) != nullptr || std::memchr(data, '(', size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (FuzzNamesSums(data, size)) return 0;
    FuzzMark mark = FuzzBegin();
    StrRef text = FuzzText(data, size);
    ExprEval(text);
    AreaRelease(mark.area);
    ExprCheck(text);
    ExprPrepare(text);
    if (!AssignsOrCalls(data, size)) {
        AreaRelease(mark.area);
        ExprCacheEnable(0);
        std::string fresh = Outcome(text);
        ExprCacheEnable(1);
        for (int k = 0; k < 3; ++k) {
            if (Outcome(text) != fresh) abort();
        }
    }
    FuzzEnd(mark);
    return 0;
}
