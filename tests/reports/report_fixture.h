// The runtime brought up as the program does, at a fresh device root with
// the sample application's dictionary, with helpers to write report
// documents, fill data files and read what a report printed.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/sample_runtime.h"
#include "datafiles/store.h"
#include "expr/expr.h"
#include "expr/variables.h"
#include "reports/engine.h"
#include "reports/report.h"
#include "startup/startup.h"

// The sample dictionary's files.
constexpr uint16_t kItemsFile = 1;
constexpr uint16_t kStockFile = 3;
constexpr uint16_t kLinesFile = 5;

class ReportTest : public SampleRuntime {
   protected:
    // A document in the application folder; lines end in CR LF.
    void Doc(const std::string& name, std::initializer_list<std::string> lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        Write("Pellinor/" + name, text);
    }

    void Items(int count) {
        for (int i = 1; i <= count; ++i) {
            std::string code = "I" + std::to_string(100 + i);
            Fill(kItemsFile, {{code, "Item " + std::to_string(i), "u", "1", std::to_string(i)}});
            OpenSetRestoreTo(0);
        }
        ASSERT_EQ(OpenSetApply(STR("items")), 0);
    }

    // Runs a document on a file of the data folder and returns what it
    // printed; *status gets the run's result.
    std::string Run(const std::string& document, ErrorCode* status,
                    const std::string& options = "/LP=0", const std::string& settings = "",
                    const std::string& condition = "", const std::string& prefix = "",
                    uint16_t copies = 0) {
        ErrorClear();
        // A run starts on the record its selection found: here the first.
        int16_t f = VarSys(kSysCurFil);
        if (f > 0 && DataFileSlot(static_cast<uint16_t>(f))->openFlags != 0) {
            RecordMove(static_cast<uint16_t>(f), kMoveFirst);
        }
        std::string device = "\\My Documents\\out.txt " + options;
        *status = ReportDocumentRun(Ref(device), nullptr, Ref(document), Ref(settings),
                                    Ref(condition), Ref(prefix), copies);
        return Read("My Documents/out.txt");
    }
    std::string RunOk(const std::string& document, const std::string& options = "/LP=0",
                      const std::string& settings = "") {
        ErrorCode st = 0;
        std::string out = Run(document, &st, options, settings);
        EXPECT_EQ(st, 0) << Str(ErrorDetail());
        return out;
    }
};

// Joins lines with CR LF between them, as a report prints them.
inline std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines)
        out += (out.empty() && &l == lines.begin() ? "" : "\r\n") + l;
    return out;
}
