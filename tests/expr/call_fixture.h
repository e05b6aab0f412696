// The call mechanism's tests: the expression fixture with two extension
// functions installed.
#pragma once

#include <string>
#include <vector>

#include "core/dynstrings.h"
#include "expr/builtins.h"
#include "expr_fixture.h"

// Two extension functions appended to the function list: PROBE$ records
// what it was called with and fetches its arguments; STAT answers the
// status it is told to.
inline std::vector<uint16_t> gKinds;
inline std::vector<std::string> gFetched;  // last argument first
inline uint16_t gStackAtCall;
inline ErrorCode gAnswer;

inline ErrorCode Probe(const uint16_t* kinds, uint16_t count) {
    gKinds.assign(kinds, kinds + count);
    gStackAtCall = DynCount(kListArgs);
    gFetched.clear();
    for (uint16_t n = count; n >= 1; --n) {
        uint16_t m = AreaMark();
        ErrorCode kind = ArgFetch(n, kinds, count, T("default"), 1);
        StrRef v = AreaTop();
        gFetched.push_back(kind == 1 || v.len != 4 ? S(v) : std::to_string(AreaInt()));
        AreaRelease(m);
    }
    return StrStatus(StrCopy(T("done")));
}

inline ErrorCode Stat(const uint16_t*, uint16_t) {
    const int32_t one = 100;
    AreaCopy(StrMake(const_cast<char*>(reinterpret_cast<const char*>(&one)), 4));
    return gAnswer;
}

class CallTest : public ExprTest {
   protected:
    void SetUp() override {
        ExprTest::SetUp();
        ASSERT_EQ(BuiltinFind(T("FN$TRIM")), kFnTrim);  // caches the list
        StrRef list = DynGet(kListGlobals, kGlobFunctions);
        std::string extended = S(list) + std::string("\0PROBE$\0STAT\0NOEXT", 18);
        ASSERT_EQ(DynSet(kListGlobals, kGlobFunctions, T(extended)), 0);
        ASSERT_EQ(BuiltinSetExtension(0, Probe), 0);
        ASSERT_EQ(BuiltinSetExtension(1, Stat), 0);
    }
};
