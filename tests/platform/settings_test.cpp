// platform.cfg: name=value lines, comments, blanks, the last line winning,
// a missing file and re-reading.
#include "temp_root.h"

namespace {

using SettingsTest = TempRoot;

// Checks how settings are looked up from platform.cfg under the device root. Each test writes the
// file below the temporary root that its fixture has already given to the platform, then asks for
// values by name. The cases tell an absent name, which gives null, from a name with an empty
// value. They also show when a changed file is noticed: after an explicit reload or a switch of
// root.
TEST_F(SettingsTest, ReadsNameValueLines) {
    Write("platform.cfg",
          "# serial ports\n"
          "COM1=/dev/ttyUSB0\r\n"
          "  colours =  mono  \n"
          "\n"
          "key.F1 = Esc 1 # not a comment\n"
          "no equals sign here\n"
          "=no name\n"
          "empty=\n"
          "com1=/dev/ttyS4\n"
          "last=unterminated");
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"COM1", "/dev/ttyS4"},  // the last line for a name wins, in any case
        {"colours", "mono"},      {"key.F1", "Esc 1 # not a comment"}, {"empty", ""},
        {"last", "unterminated"}, {"no equals sign here", nullptr},    {"", nullptr},
        {"COM2", nullptr},
    };
    for (const Case& c : cases) {
        const char* v = PlatSetting(c.name);
        if (c.value == nullptr) {
            EXPECT_EQ(v, nullptr) << c.name;
        } else {
            ASSERT_NE(v, nullptr) << c.name;
            EXPECT_STREQ(v, c.value) << c.name;
        }
    }
}

TEST_F(SettingsTest, MissingFileChangesAndNewRoots) {
    // This lookup, made while no file exists, has to come before the first write: it shows that
    // even a missing file counts as read.
    EXPECT_EQ(PlatSetting("COM1"), nullptr);
    Write("platform.cfg", "COM1=/dev/a\n");
    EXPECT_EQ(PlatSetting("COM1"), nullptr) << "read once, until reloaded";
    PlatReloadSettings();
    EXPECT_STREQ(PlatSetting("COM1"), "/dev/a");

    Write("other/platform.cfg", "COM1=/dev/b\n");
    PlatSetRoot(Linux("other").c_str());
    // No reload is called here, so changing the root must itself drop the values read from the old
    // one.
    EXPECT_STREQ(PlatSetting("COM1"), "/dev/b");
}

TEST_F(SettingsTest, AnOversizedFileKeepsOnlyWholeLines) {
    std::string text;
    while (text.size() < 16370) text += "filler=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
    // The filler stops at the first whole line that reaches 16370 characters, so this line starts
    // at or beyond that point.
    text += "cut=abcdefghijklmnopqrstuvwxyz\n";
    Write("platform.cfg", text);
    EXPECT_STREQ(PlatSetting("filler"), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
    EXPECT_EQ(PlatSetting("cut"), nullptr) << "a line cut short gives no value";
}

}  // namespace
