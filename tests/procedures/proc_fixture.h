// A device root with the string lists store, the system variables and the
// English locale up, an application folder "\Pellinor" to write procedure
// files into, and compact views of a run's outcome.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/numbers.h"
#include "expr/values_fixture.h"
#include "expr/variables.h"
#include "procedures/proc.h"
#include "core/runtime_fixture.h"

class ProcTest : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ValuesUp();
        ASSERT_EQ(DynSet(kListGlobals, kGlobAppFolder, StrFromC("\\Pellinor")), 0);
        Folder("Pellinor");
        mark = AreaMark();
    }
    void TearDown() override {
        AreaRelease(mark);
        RuntimeTest::TearDown();
    }

    // Writes a procedure file into the application folder, lines ending in
    // CR LF.
    void Source(const std::string& name, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        Write("Pellinor/" + name, text);
    }

    // A finished run as "N number", "T text" (the value it handed back on
    // list 30, which is popped) or "E code: detail".
    static std::string Outcome(ErrorCode e) {
        if (e != 0) return "E " + std::to_string(e) + ": " + S(ErrorDetail());
        if (DynCount(kListResults) == 0) return "<no result>";
        std::string v = S(DynTop(kListResults));
        DynPop(kListResults);
        if (ProcResultKind() == 1) return "T " + v;
        return "N " + (v.empty() ? std::string("0") : v);
    }
    // Runs file from its first statement (or from entry) returning a value.
    std::string RunFile(const std::string& file, const std::string& entry = "") {
        ErrorClear();
        return Outcome(ProcRun(Ref(entry), Ref(file), kRunResult));
    }

    static bool VarExists(const char* name) { return VarFind(T(name)).index != kNotFound; }
    // Evaluates assignments for the set-up of a case.
    static void Set(const char* expr) { ASSERT_LT(ExprCheck(T(expr)), kErrTypeMismatch) << expr; }

    uint16_t mark = 0;
};
