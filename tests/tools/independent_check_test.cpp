// The runtime's arithmetic, masks, dates and imported numbers against
// Python's decimal and datetime modules over many random cases: the script
// tests/tools/independent_check.py computes each case on its own and
// through pellinor-tool, and names every case that differs.
#include <gtest/gtest.h>

#include <string>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

class IndependentCheck : public TempRoot {};

TEST_F(IndependentCheck, NumbersMasksDatesAndImportsAgreeWithPython) {
    SampleDictionary();
    Folder("My Documents");
    int code = -1;
    CommandRun("command -v python3 >/dev/null", &code);
    ASSERT_EQ(code, 0) << "python3 is needed (scripts/install-deps.sh installs it)";
    std::string out = CommandRun(std::string("python3 '") + PELLINOR_SOURCE_DIR +
                                     "/tests/tools/independent_check.py' '" + PELLINOR_BINARY_DIR +
                                     "/pellinor-tool' '" + root + "' 25000 2>&1",
                                 &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("arithmetic: 31250 cases, 0 differ"), std::string::npos) << out;
    EXPECT_NE(out.find("import: 25000 rows, 0 differ"), std::string::npos) << out;
}

}  // namespace
