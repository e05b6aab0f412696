// Preparation: the macros expand and nest, quoted texts stay as they are,
// and the blanks between terms go.
#include <gtest/gtest.h>

#include <string>

#include "expr/expr.h"
#include "expr_fixture.h"

namespace {

TEST_F(ExprTest, MacrosExpandAndNest) {
    const std::string text = "FN$TRIM(FN$PARM(_$(.envvar;.dialog);NAME);'FIT')";
    EXPECT_EQ(S(ExprPrepare(T("X$ = _ACCEPT$(NAME)"))), "X$=" + text);
    EXPECT_EQ(S(ExprPrepare(T("_ACCEPT#(QTY;9)+1"))),
              "FN#VALN(FN$TRIM(FN$PARM(_$(.envvar;.dialog);QTY);'FIT'))+1");
    EXPECT_EQ(S(ExprPrepare(T("_ACCEPT$(_ACCEPT$(NAME))"))),
              "FN$TRIM(FN$PARM(_$(.envvar;.dialog);" + text + ");'FIT')");
    EXPECT_EQ(S(ExprPrepare(T("'_ACCEPT$(X)'"))), "'_ACCEPT$(X)'");
    EXPECT_EQ(S(ExprPrepare(T("'a b' + c"))), "'a b'+c");
}

}  // namespace
