// The values fixture plus a compact view of an evaluation's outcome:
// "N <number text>", "T <text>" or "E <code>", so that cases read as a table.
#pragma once

#include <cstddef>
#include <string>

#include "core/errors.h"
#include "expr/expr.h"
#include "expr/numbers.h"
#include "values_fixture.h"

class ExprTest : public ValuesTest {
   protected:
    static std::string Show(const std::string& expr) {
        uint16_t m = AreaMark();
        ErrorCode st = ExprEval(T(expr));
        std::string out;
        if (st == 0) {
            std::string n = S(NumberToText(AreaInt(), VarPrecis()));
            out = "N " + (n.empty() ? std::string("0") : n);
        } else if (st == 1) {
            out = "T " + S(AreaTop());
        } else {
            out = "E " + std::to_string(st);
        }
        AreaRelease(m);
        return out;
    }
    static std::string Detail() { return S(ErrorDetail()); }

    struct Case {
        const char* expr;
        const char* shown;
    };
    // Each case evaluated in turn, in one runtime; none may leave an entry.
    template <size_t N>
    static void ExpectCases(const Case (&cases)[N]) {
        for (const Case& c : cases) {
            uint16_t m = AreaMark();
            EXPECT_EQ(Show(c.expr), c.shown) << c.expr;
            EXPECT_EQ(AreaMark(), m) << c.expr;
        }
    }
};
