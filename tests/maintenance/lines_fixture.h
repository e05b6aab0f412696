// The sample's movement screens with their data, for the tests of the
// lines list and the document on disk: two items with stock in W1, and
// movement 000001 of two lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/blocks.h"
#include "core/dynstrings.h"
#include "maintenance/lines.h"
#include "maintenance/mant_fixture.h"
#include "screens/accept.h"
#include "screens/screens.h"
#include "ui/windows.h"

constexpr uint16_t kHeader = 4;
constexpr uint16_t kLines = 5;

// The sample's movement screens with their data: two items with stock in
// W1, and movement 000001 of two lines.
class LinesTest : public MantTest {
   protected:
    void SetUp() override {
        MantTest::SetUp();
        ASSERT_EQ(WindowLayerStart(nullptr), 0);
        for (const char* name : {"MOVEMENTS.PAN", "MOVEMENTS.PPN"}) {
            std::filesystem::copy_file(std::string(PELLINOR_SOURCE_DIR) + "/app/" + name,
                                       Linux(std::string("Pellinor/") + name));
        }
        params = Read("Pellinor/MOVEMENTS.PPN");
        Keep(1, {{"A100", "Bolts", "BOX", "1", "3"}, {"A200", "Nuts", "BOX", "1", "30"}});
        Keep(2, {{"W1", "North"}, {"W2", "South"}});
        Keep(3, {{"W1", "A100", "3"}, {"W1", "A200", "30"}});
        Keep(kHeader, {{"000001", "20240105", "W1", "I", "First"}});
        Keep(kLines, {{"000001", "1", "A100", "3"}, {"000001", "2", "A200", "30"}});
    }
    void TearDown() override {
        if (begun) LinesDocEnd(&doc);
        ScreensFree();
        MantTest::TearDown();
    }

    // Starts the capture's state with extra parameter lines, and opens a
    // window on the lines screen with the document's list.
    // An extra line replaces the sample's line of the same key and name.
    void Begin(const std::string& extra = "") {
        std::string kept;
        size_t at = 0;
        while (at < params.size()) {
            size_t end = params.find('\n', at);
            std::string line = params.substr(at, end - at + 1);
            size_t eq = line.find('=');
            if (eq == std::string::npos || extra.find(line.substr(0, eq + 1)) == std::string::npos)
                kept += line;
            at = end + 1;
        }
        Write("Pellinor/MOVEMENTS.PPN", kept + extra);
        ASSERT_EQ(LinesDocBegin(&doc, Ref("MOVEMENTS"), 1), 0) << Str(ErrorDetail());
        begun = true;
        EXPECT_EQ(doc.header, kHeader);
        EXPECT_EQ(doc.lines, kLines);
        // With no window to draw on, the captions are only queued.
        VarSysSetBits(kSysScrStat, kScrStatQueueCaptions);
        ASSERT_EQ(ScreenLoad(Ref("MOVEMENTS"), Ref("MOVEMENTS"), 2, 0, StrEmpty()), 0);
        ScreenDef def = ScreenCurrent();
        ASSERT_EQ(LinesDocListReady(&doc, &def), 0);
    }
    // A header in the current image.
    void Header(const std::string& number, const std::string& whs, const std::string& type) {
        ASSERT_EQ(RecordMove(kHeader, kMoveBlank), kReadBlank);
        Edit(kHeader, 1, number);
        Edit(kHeader, 2, "20240301");
        Edit(kHeader, 3, whs);
        Edit(kHeader, 4, type);
    }
    // A line typed into the list: item and quantity.
    void Typed(uint16_t line, const std::string& item, const std::string& qty) {
        LinesList* list = &doc.list;
        if (line > list->count) list->count = line;
        ASSERT_EQ(LinesCellSet(list, line, 1, Ref(item)), 0);
        ASSERT_EQ(LinesCellSet(list, line, 3, Ref(qty)), 0);
    }
    // Records of a file as "field|field;" texts as stored, trimmed, in key
    // order; the file's buffer and state are put back.
    std::string All(uint16_t file) {
        std::string out;
        uint16_t m = AreaMark();
        FileStateSave state;
        EXPECT_EQ(FileStateGet(file, &state), 0);
        FileKeySet(file, 1);
        for (uint16_t st = RecordMove(file, kMoveFirst); st == kReadFound;
             st = RecordMove(file, kMoveNext)) {
            for (uint16_t f = 1; f <= FileFieldCount(file); ++f) {
                out += (f > 1 ? "|" : "") + Field(file, f);
            }
            out += ";";
        }
        EXPECT_EQ(FileStatePut(&state), 0);
        AreaRelease(m);
        return out;
    }
    std::string Key() {
        uint16_t m = AreaMark();
        std::string k = Str(LinesDocKey(&doc));
        AreaRelease(m);
        return k;
    }

    LinesDoc doc{};
    bool begun = false;
    std::string params;
};
