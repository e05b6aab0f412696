// The expression fixture for the built-in functions: cases evaluated in one
// runtime, each of which must leave the string area and the argument stack
// as it found them.
#pragma once

#include <cstddef>

#include "core/dynstrings.h"
#include "expr_fixture.h"

class BuiltinsTest : public ExprTest {
   protected:
    template <size_t N>
    static void ExpectCalls(const Case (&cases)[N]) {
        for (const Case& c : cases) {
            uint16_t m = AreaMark();
            uint16_t args = DynCount(kListArgs);
            EXPECT_EQ(Show(c.expr), c.shown) << c.expr;
            EXPECT_EQ(AreaMark(), m) << c.expr;
            EXPECT_EQ(DynCount(kListArgs), args) << c.expr;
        }
    }
    static void Let(const char* assignment) {
        uint16_t m = AreaMark();
        ASSERT_LT(ExprEval(T(assignment)), 122) << assignment;
        AreaRelease(m);
    }
};
