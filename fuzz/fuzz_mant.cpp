// The texts a maintenance window reads from outside: a MantMain request's
// arguments (from a menu file, an accept link or a help window), and the
// values of a filled search form, turned into the search condition over
// each sample file and evaluated against its blank record. An input is a
// file byte, then the arguments up to the first NUL, then the values.
#include "fuzz_runtime.h"
#include "expr/expr.h"
#include "maintenance/mant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMark mark = FuzzBegin();
    if (size == 0) return 0;
    uint16_t file = static_cast<uint16_t>(1 + data[0] % 5);
    std::vector<std::string> parts = FuzzParts(data + 1, size - 1, 2);
    MantArgs args;
    MantArgsParse(FuzzText(parts[0]), kMantFromMenu, &args);
    if (parts.size() > 1) {
        StrRef condition = MantSearchCondition(file, FuzzText(parts[1]));
        if (condition.ptr != nullptr && condition.len != 0) ExprTruth(condition);
    }
    FuzzEnd(mark);
    return 0;
}
