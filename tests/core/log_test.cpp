// The application log and the assertion.
#include "core/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/streams.h"
#include "core/text.h"
#include "platform/platform.h"
#include "platform/temp_root.h"

namespace {

class Log : public TempRoot {
   protected:
    // The root must exist before DynInit runs, and the lists must exist before a test sets the
    // application id or the log file name in them.
    void SetUp() override {
        TempRoot::SetUp();
        ASSERT_EQ(DynInit(), 0);
    }
};

// One record: the star line, the dated header, the text, the closing stars.
const std::regex kRecord(
    "\\*{29}\r\n Date:[0-9]{2}-[0-9]{2}-[0-9]{4} - Time:[0-9]{2}:[0-9]{2} - User:0\r\n"
    "([^\r]*)\r\n\\*{22}\r\n\r\n");

TEST_F(Log, RecordsAreAppendedWithTheirHeader) {
    // With no log file name set, the name is built from the application id: "PL0001" gives
    // PLlog.txt.
    ASSERT_EQ(DynSet(kListGlobals, kGlobAppId, STR("PL0001")), 0);
    ASSERT_EQ(LogAppend(STR("first"), StrEmpty()), 0);
    ASSERT_EQ(LogAppend(STR("second"), StrEmpty()), 0);
    std::string log = Read("PLlog.txt");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, kRecord)) << log;
    EXPECT_EQ(m.position(0), 0);
    EXPECT_EQ(m[1].str(), "first");
    // Copied before m is used again. The first match starts at position 0 and the second must
    // cover the whole rest, so the file holds exactly two records with nothing around them.
    std::string rest = m.suffix();
    ASSERT_TRUE(std::regex_match(rest, m, kRecord)) << rest;
    EXPECT_EQ(m[1].str(), "second");
}

TEST_F(Log, TheLogFileNameCanBeSet) {
    ASSERT_EQ(DynSet(kListSettings, kSetLogFile, STR("\\Logs\\app.log")), 0);
    // The folder has to be there before the append; a missing folder makes LogAppend fail, as the
    // next test shows.
    Folder("Logs");
    ASSERT_EQ(LogAppend(STR("x"), StrEmpty()), 0);
    EXPECT_NE(Read("Logs/app.log").find("x\r\n****"), std::string::npos);
    // A name passed in the call wins over the one in the settings.
    ASSERT_EQ(LogAppend(STR("y"), STR("other.txt")), 0);
    EXPECT_NE(Read("other.txt").find("User:0\r\ny\r\n"), std::string::npos);
}

TEST_F(Log, AnUnwritableLogIsFileNotFoundWithItsName) {
    EXPECT_EQ(LogAppend(STR("x"), STR("\\NoFolder\\a.log")), kErrFileNotFound);
    StrRef detail = ErrorDetail();
    EXPECT_EQ(std::string(detail.ptr, detail.len), "\\NoFolder\\a.log");
}

struct Box {
    std::string text, caption;
    uint32_t style = 0;
    int shown = 0;
} gBox;

int RecordBox(uint32_t, const char* text, const char* caption, uint32_t style) {
    gBox.text = text;
    gBox.caption = caption;
    gBox.style = style;
    ++gBox.shown;
    return kIdOk;
}

TEST_F(Log, AssertShowsTheBoxThenLogs) {
    gBox = {};
    PlatSetMessageBoxHandler(RecordBox);
    // A non-zero condition is handed back unchanged, with no box and no file.
    EXPECT_EQ(Assert(7, STR("fine")), 7);
    EXPECT_EQ(gBox.shown, 0);
    EXPECT_FALSE(Exists("assertions.log"));

    EXPECT_EQ(Assert(0, STR("MantWindow")), 0);
    EXPECT_EQ(gBox.shown, 1);
    EXPECT_EQ(gBox.text, "MantWindow");
    EXPECT_EQ(gBox.caption, "Assertion Fail");
    EXPECT_EQ(gBox.style, kMbIconStop);
    std::string log = Read("assertions.log");
    std::smatch m;
    // A full match, so one failed assertion writes exactly one record, carrying the same text as
    // the box.
    ASSERT_TRUE(std::regex_match(log, m, kRecord)) << log;
    EXPECT_EQ(m[1].str(), "MantWindow");
}

}  // namespace
