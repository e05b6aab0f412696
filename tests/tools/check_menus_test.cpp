// pellinor-tool check over menu files, run as an author runs it against a
// copy of the sample application.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

class CheckMenusTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        Folder("My Documents");
        SampleApplication();
    }

    static std::string SortedLines(const std::string& text) {
        std::vector<std::string> lines;
        std::stringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const std::string& l : lines) out += l;
        return out;
    }

    std::string Check(int* exitCode) {
        return ToolRun("check --root='" + root + "' 2>'" + root + "/errors.txt'", exitCode);
    }
};

TEST_F(CheckMenusTest, TheSampleMenusAreSound) {
    int code;
    EXPECT_EQ(Check(&code), "");
    EXPECT_EQ(code, 0);
}

TEST_F(CheckMenusTest, FaultsAreReportedWithFileAndLine) {
    std::string big = "Big\r\n";
    for (int i = 0; i < 202; ++i) big += "\tE" + std::to_string(i) + ",Help\r\n";
    Write("Pellinor/BIG.PMT", big);
    Write("Pellinor/ZBAD.PMT",
          "Items,MantMain ITEMS\r\n"
          "Broken,report x\r\n"  // case matters
          "\r\n"
          "Empty\r\n"  // a submenu whose next line is its sibling
          "Deep\r\n"
          "\t\tSkipped,Help\r\n"  // two levels down: never shown
          "Reports\r\n"
          "\tStock,'Report,a b'\r\n"
          "\tLast\r\n");  // a submenu at the end of the file
    // The files come in the folder's order; the lines of one file in order.
    int code;
    EXPECT_EQ(SortedLines(Check(&code)),
              "BIG.PMT:202: more than 200 entries on one level: this one and the rest are left "
              "out\n"
              "ZBAD.PMT:2: \"report x\" is not a process request\n"
              "ZBAD.PMT:4: submenu \"Empty\" has no entries\n"
              "ZBAD.PMT:5: submenu \"Deep\" has no entries\n"
              "ZBAD.PMT:8: \"'Report,a b'\" is not a process request\n"
              "ZBAD.PMT:9: submenu \"Last\" has no entries\n");
    EXPECT_EQ(code, 1);
}

}  // namespace
