// Output devices: kinds, opening, writing with wrapping, paging and
// translation, moving forward, settings sequences, serial ports on a
// pseudo-terminal.
#include "reports/devices.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/variables.h"
#include "platform/platform.h"
#include "platform/pty_port.h"
#include "platform/refused_writes.h"
#include "platform/temp_root.h"
#include "services/cmdline.h"

namespace {

// Takes an output device from opening to closing and compares what arrives at the other end. The
// name decides the kind of device and where its bytes go, while options after the name and the
// settings file give width and page length. Writing then translates characters, cuts lines at the
// width and moves column, line and page, which are also published as system variables. File tests
// close the device before they read the file back, and serial tests read from a pseudo-terminal
// instead.
StrRef S(const std::string &s) {
    return StrMake(const_cast<char *>(s.data()), static_cast<uint16_t>(s.size()));
}

// A null pointer becomes an empty string whatever its length says, because std::string must not
// read from null.
std::string Str(StrRef s) {
    return s.ptr == nullptr ? std::string() : std::string(s.ptr, s.len);
}

// Holds one device and one pseudo-terminal for each test. A test may end with its device still
// open, since TearDown closes it.
class DevicesTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        Folder("Pellinor");
        Folder("My Documents");
        ASSERT_EQ(DynInit(), 0);
        ASSERT_EQ(VarInitSystem(), 0);
        ASSERT_EQ(DynSet(kListGlobals, kGlobAppFolder, STR("\\Pellinor")), 0);
        // Each test starts with a command line without /MODE; those that print to file store
        // another one.
        ASSERT_EQ(CommandLineStore(STR("\\Pellinor\\pellinor.exe")), 0);
    }
    void TearDown() override {
        // DeviceClose leaves the name null, so that marks a device already closed. An open one is
        // closed before the port and the folders it may be writing to.
        if (dev_.name.data != nullptr) DeviceClose(&dev_);
        port_.Close();
        TempRoot::TearDown();
    }
    // A settings file whose record 1 (LPT1) replaces 0x0F by ESC SI, sends
    // "<1>" and "<3>" as fields 1 and 3, and gives width 100 and 60 lines.
    void WriteSettings() {
        // Header and one record, filled with zero bytes; this record, right after the header, is
        // the one read for printer 1.
        std::string file(kDevSettingHeaderSize + kDevSettingRecordSize, '\0');
        // Overwrites bytes in place, so the file keeps its size. A value longer than
        // kDevSettingFieldSize would run into the next field.
        auto field = [&](int f, const std::string &v) {
            file.replace(kDevSettingHeaderSize + f * kDevSettingFieldSize, v.size(), v);
        };
        field(0, "\x1B\x0F");
        field(1, "<1>");
        field(3, "<3>");
        // Width and page length are stored as one byte holding the number, not as digits.
        field(10, std::string(1, 100));
        field(11, std::string(1, 60));
        Write("Pellinor/KVPRNP00.DAT", file);
    }
    // A pseudo-terminal as COM1:, plus further platform.cfg lines.
    void Pty(const std::string &extra = "") {
        // The port is opened first because its path goes into platform.cfg, and the reload makes
        // the platform layer take up the file just written.
        ASSERT_TRUE(port_.Open());
        Write("platform.cfg", "COM1=" + port_.path + "\n" + extra);
        PlatReloadSettings();
    }
    ErrorCode Open(const std::string &text) { return DeviceOpen(&dev_, S(text)); }
    void Close() { DeviceClose(&dev_); }

    DeviceRecord dev_{};
    PtyPort port_;
};

// A port name needs its number, so LPTX is a plain file, and COM1 counts as a serial port just
// when settings follow it. The .pdf ending is matched in either case.
TEST_F(DevicesTest, KindOfEachName) {
    const struct {
        const char *name;
        uint8_t kind;
    } cases[] = {
        {"LPT2", 0xC5},
        {"lp0", 0xC5},
        {"usb3", 0xC5},
        {"stock.txt", 0x81},
        {"CON", 0x82},
        {"CON x", 0x82},
        {"COM1:9600,8,N,1", 0xC8},
        {"COM1", 0x81},
        {"out.pdf", 0xA0},
        {"out.Pdf", 0xA0},
        {"WINPRN", 0x81},
        {"LPTX", 0x81},
    };
    for (const auto &c : cases) EXPECT_EQ(DeviceKind(StrFromC(c.name)), c.kind) << c.name;

    // WINPRN is an ordinary file name until this compatibility bit is set.
    VarSysSetBits(kSysSysCompat, 0x80);
    EXPECT_EQ(DeviceKind(STR("WINPRN")), kDevPlatformPrinter);
    // Printing to file changes the kind of a serial port from 0xC8 to 0xC1. The option value is
    // accepted in lower case here and in upper case further down.
    ASSERT_EQ(CommandLineStore(STR("\\Pellinor\\pellinor.exe /MODE=prntofile")), 0);
    EXPECT_EQ(DeviceKind(STR("COM1:9600,8,N,1")), 0xC1);
}

// Options after the name override the defaults, and the stored name ends before them. Opening also
// publishes width and page length as system variables.
TEST_F(DevicesTest, OpenTakesOptionsAndDefaults) {
    ASSERT_EQ(Open("LPT2 /WD=40"), 0);
    EXPECT_EQ(dev_.kind, 0xC5);
    EXPECT_EQ(dev_.printer, 2);
    EXPECT_EQ(dev_.width, 40);
    EXPECT_EQ(dev_.linesPerPage, 72);  // record 0: no settings file
    EXPECT_EQ(dev_.step, 1);
    EXPECT_EQ(dev_.view, 0);
    EXPECT_EQ(Str(StrMake(dev_.name.data, dev_.name.used)), "LPT2");
    EXPECT_EQ(VarSys(kSysDevWid), 40);
    EXPECT_EQ(VarSys(kSysDevHig), 72);
    Close();
    EXPECT_EQ(dev_.name.data, nullptr);

    // Leading spaces are not part of the name, and a plain file has printer number 0.
    ASSERT_EQ(Open("  report.txt /LP=66 /WD=132 /ST=2 /VW=yes"), 0);
    EXPECT_EQ(dev_.printer, 0);
    EXPECT_EQ(dev_.linesPerPage, 66);
    EXPECT_EQ(dev_.width, 132);
    EXPECT_EQ(dev_.step, 2);
    EXPECT_EQ(dev_.view, 1);
    // Viewing the output needs a viewer program, which this build has not.
    EXPECT_EQ(DeviceFinish(&dev_), kErrFeatureRemoved);
    EXPECT_EQ(Str(ErrorDetail()), "ProcessChild");
}

// An empty name is treated as the console, as its error detail shows. Closing a device of a
// removed kind reports the error again instead of answering 0.
TEST_F(DevicesTest, RemovedKindsAnswerFeatureRemoved) {
    const struct {
        const char *text;
        const char *detail;
    } cases[] = {{"", "DevConInit"}, {"CON", "DevConInit"}, {"out.pdf /WD=80", "Pdf_DevInit"}};
    for (const auto &c : cases) {
        ErrorClear();
        EXPECT_EQ(Open(c.text), kErrFeatureRemoved) << c.text;
        EXPECT_EQ(Str(ErrorDetail()), c.detail);
        EXPECT_EQ(ErrorLast() & 0xffff, kErrFeatureRemoved);
        EXPECT_EQ(DeviceClose(&dev_), kErrFeatureRemoved);
    }
    // Writing after the failed open must fail too, this time with the detail of the print step.
    Open("CON");
    EXPECT_EQ(DeviceText(&dev_, STR("x")), kErrFeatureRemoved);
    EXPECT_EQ(Str(ErrorDetail()), "DevConPrint");
    VarSysSetBits(kSysSysCompat, 0x80);
    EXPECT_EQ(Open("WINPRN"), kErrFeatureRemoved);
    // The removed printer must not fall back to a plain file of that name.
    EXPECT_FALSE(Exists("WINPRN"));
}

// Files ending in .log or .out, in either case, are added to; stock.txt is emptied when it is
// opened.
TEST_F(DevicesTest, PlainFilesAreReplacedExceptLogsAndOuts) {
    for (const char *name : {"stock.txt", "trace.log", "run.OUT"}) {
        Write(name, "old\r\n");
        ASSERT_EQ(Open(name), 0) << name;
        DeviceText(&dev_, STR("new"));
        Close();
    }
    EXPECT_EQ(Read("stock.txt"), "new");
    EXPECT_EQ(Read("trace.log"), "old\r\nnew");
    EXPECT_EQ(Read("run.OUT"), "old\r\nnew");
}

TEST_F(DevicesTest, OutputGoesWhereTheNameSends) {
    // Printer names of other systems go to one file.
    ASSERT_EQ(Open("lp0"), 0);
    DeviceText(&dev_, STR("a"));
    Close();
    EXPECT_EQ(Read("unixprn.txt"), "a");

    // The port's text variable sends it to a file of the application's.
    StrRef value = StrCopy(STR("\\My Documents\\lpt1.prn"));
    ASSERT_EQ(VarAssign(STR("LPT1$"), value), 0);
    ASSERT_EQ(Open("LPT1"), 0);
    DeviceText(&dev_, STR("b"));
    Close();
    EXPECT_EQ(Read("My Documents/lpt1.prn"), "b");
    // The variable replaces the port name entirely, so no file called LPT1 may appear.
    EXPECT_FALSE(Exists("LPT1"));

    // The installer's assignment of the port in platform.cfg.
    Write("platform.cfg", "LPT2=" + Linux("spool.prn") + "\n");
    PlatReloadSettings();
    ASSERT_EQ(Open("LPT2"), 0);
    DeviceText(&dev_, STR("c"));
    Close();
    EXPECT_EQ(Read("spool.prn"), "c");

    // Printing to file: every printer control device writes unixprn.txt.
    ASSERT_EQ(CommandLineStore(STR("\\Pellinor\\pellinor.exe /MODE=PRNTOFILE")), 0);
    for (const char *name : {"LPT3", "COM1:9600,8,N,1"}) {
        ASSERT_EQ(Open(name), 0) << name;
        DeviceText(&dev_, STR("d"));
        Close();
    }
    // The "a" comes from lp0 at the start of the test, then LPT3 and COM1 add one "d" each: this
    // file is added to, not replaced.
    EXPECT_EQ(Read("unixprn.txt"), "add");
}

TEST_F(DevicesTest, TextIsCutAtTheWidth) {
    const struct {
        const char *options;
        uint16_t startColumn;
        std::string text;
        std::string written;
        uint16_t lines;  // lines moved
        uint16_t column;
    } cases[] = {
        {"/WD=10", 1, std::string(25, 'x'),
         std::string(10, 'x') + "\r\n" + std::string(10, 'x') + "\r\n" + "xxxxx", 2, 6},
        {"/WD=10", 1, std::string(10, 'x'), std::string(10, 'x') + "\r\n", 1, 1},
        {"/WD=10", 1, "abc", "abc", 0, 4},
        {"/WD=0", 1, std::string(25, 'x'), std::string(25, 'x'), 0, 26},
        // At the last column a longer text still starts a new line.
        {"/WD=10", 10, "abc", "a\r\nbc", 1, 3},
        // Each line of a text with line ends is cut on its own.
        {"/WD=4", 1, "ab\r\nabcdef", "ab\r\nabcd\r\nef", 2, 3},
        // A carriage return alone ends no line; a text that fills the width
        // to its last column stays on the line on a device that does not wrap.
        {"/WD=4", 1, "a\rb\r\ncd", "a\rb\r\ncd", 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Open(std::string("w.txt ") + c.options), 0);
        if (c.startColumn > 1) DeviceText(&dev_, S(std::string(c.startColumn - 1, '-')));
        uint16_t line = dev_.line;
        EXPECT_EQ(DeviceText(&dev_, S(c.text)), 0);
        EXPECT_EQ(dev_.line - line, c.lines);
        EXPECT_EQ(dev_.column, c.column);
        EXPECT_EQ(VarSys(kSysDevPos), c.column);
        Close();
        EXPECT_EQ(Read("w.txt"), std::string(c.startColumn - 1, '-') + c.written);
    }
}

TEST_F(DevicesTest, LinesTurnThePage) {
    ASSERT_EQ(Open("p.txt"), 0);  // 72 lines per page
    for (int i = 1; i < 72; i++) DeviceText(&dev_, STR("\r\n"));
    EXPECT_EQ(dev_.line, 72);
    EXPECT_EQ(dev_.page, 1);
    DeviceText(&dev_, STR("\r\n"));
    EXPECT_EQ(dev_.page, 2);
    EXPECT_EQ(dev_.line, 1);
    EXPECT_EQ(VarSys(kSysDevPag), 2);
    EXPECT_EQ(VarSys(kSysDevLin), 1);
}

TEST_F(DevicesTest, GotoMovesForward) {
    const struct {
        const char *options;
        uint16_t fromLine, fromColumn, toLine, toColumn;
        int lineEnds, spaces;  // written after reaching the start
        uint16_t page, line, column;
    } cases[] = {
        {"/LP=72 /WD=80", 3, 20, 5, 10, 2, 9, 1, 5, 10},
        {"/LP=0 /WD=80", 3, 20, 5, 10, 2, 9, 1, 5, 10},
        // Without paging a line already passed gets no line ends.
        {"/LP=0 /WD=80", 5, 1, 3, 4, 0, 3, 1, 5, 4},
        // With paging, a column behind the current one is on the next page.
        {"/LP=4 /WD=80", 2, 5, 2, 1, 4, 0, 2, 2, 1},
        // A line past the page length is on a following page.
        {"/LP=4 /WD=80", 2, 1, 6, 1, 4, 0, 2, 2, 1},
        {"/LP=4 /WD=80", 1, 1, 10, 1, 9, 0, 3, 2, 1},
        // A column past the width is on the next line.
        {"/LP=72 /WD=10", 1, 1, 1, 13, 1, 2, 1, 2, 3},
        // Line 0 with paging stays on the line instead of looping.
        {"/LP=72 /WD=80", 2, 1, 0, 3, 0, 2, 1, 2, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.options << " to " << c.toLine << "," << c.toColumn);
        ASSERT_EQ(Open(std::string("g.txt ") + c.options), 0);
        // The start position is reached by ordinary output, so these same bytes must stand at the
        // front of the file.
        std::string start;
        for (int i = 1; i < c.fromLine; i++) start += "\r\n";
        start += std::string(c.fromColumn - 1, '-');
        DeviceText(&dev_, S(start));
        ASSERT_EQ(dev_.line, c.fromLine);
        // A line end puts the column back to 1, so the first row needs two line ends and then 9
        // spaces to reach column 10.
        EXPECT_EQ(DeviceGoto(&dev_, c.toLine, c.toColumn), 0);
        EXPECT_EQ(dev_.page, c.page);
        EXPECT_EQ(dev_.line, c.line);
        EXPECT_EQ(dev_.column, c.column);
        Close();
        std::string moved;
        for (int i = 0; i < c.lineEnds; i++) moved += "\r\n";
        EXPECT_EQ(Read("g.txt"), start + moved + std::string(c.spaces, ' '));
    }
}

TEST_F(DevicesTest, CharactersAreTranslatedForPrinters) {
    // The same bytes at the start and after eleven plain ones; the port
    // keeps what it was sent before.
    std::string port;
    for (const std::string lead : {"", "0123456789A"}) {
        SCOPED_TRACE(lead);
        const std::string text = lead + "\xBA\xD1\xF1\xE1\xE9\xED\xF3\xFA|\x0E\x0F\x12|\x14\x1F|A";
        ASSERT_EQ(Open("LPT1"), 0);
        DeviceText(&dev_, S(text));
        Close();
        // No settings file: the letters as code page 437, no control sequences.
        port += lead + "\xA7\xA5\xA4\xA0\x82\xA1\xA2\xA3|||A";
        EXPECT_EQ(Read("LPT1"), port);

        ASSERT_EQ(Open("plain.txt"), 0);
        DeviceText(&dev_, S(text));
        Close();
        EXPECT_EQ(Read("plain.txt"), lead + "\xBA\xD1\xF1\xE1\xE9\xED\xF3\xFA|   ||A");
    }
}

TEST_F(DevicesTest, SettingsFileGivesPrinterSequences) {
    WriteSettings();
    EXPECT_EQ(Str(DeviceSetting(0, 1)), "\x1B\x0F");
    EXPECT_EQ(Str(DeviceSetting(3, 1)), "<3>");
    EXPECT_EQ(Str(DeviceSetting(0, 2)), "");  // no record of its own: record 0
    // The byte 0x50 is 80, the same width the plain file gets below.
    EXPECT_EQ(Str(DeviceSetting(10, 2)), "\x50");
    EXPECT_EQ(Str(DeviceSetting(12, 1)), "");

    ASSERT_EQ(Open("LPT1"), 0);
    EXPECT_EQ(dev_.width, 100);
    EXPECT_EQ(dev_.linesPerPage, 60);
    // The literal is split because a "b" right after \x0F would be read as another hex digit.
    DeviceText(&dev_, STR("a\x0F"
                          "b"));
    // The control character counts as one column although two bytes are sent for it: a, the
    // sequence and b lead from column 1 to 4.
    EXPECT_EQ(dev_.column, 4);
    DeviceFinish(&dev_);
    Close();
    EXPECT_EQ(Read("LPT1"),
              "<1><3>a\x1B\x0F"
              "b<1><1><3>");

    // A plain file takes nothing from the record for LPT1: it has the default width, no sequences,
    // and a space for the control character.
    ASSERT_EQ(Open("plain.txt"), 0);
    EXPECT_EQ(dev_.width, 80);
    DeviceText(&dev_, STR("a\x0F"
                          "b"));
    Close();
    EXPECT_EQ(Read("plain.txt"), "a b");
}

// DeviceVariables copies in the direction its second argument gives: 1 takes the variables into
// the device, 0 writes the device's values back. That is why the 50 set last is replaced by 5.
TEST_F(DevicesTest, VariablesCanBeReadBack) {
    ASSERT_EQ(Open("v.txt /LP=20 /WD=30"), 0);
    DeviceText(&dev_, STR("\r\nabc"));
    EXPECT_EQ(VarSys(kSysDevHig), 20);
    EXPECT_EQ(VarSys(kSysDevWid), 30);
    EXPECT_EQ(VarSys(kSysDevLin), 2);
    EXPECT_EQ(VarSys(kSysDevPos), 4);
    EXPECT_EQ(VarSys(kSysDevPag), 1);
    VarSysSet(kSysDevWid, 5);
    VarSysSet(kSysDevHig, 0);
    DeviceVariables(&dev_, 1);
    EXPECT_EQ(dev_.width, 5);
    EXPECT_EQ(dev_.linesPerPage, 0);
    VarSysSet(kSysDevWid, 50);
    DeviceVariables(&dev_, 0);
    EXPECT_EQ(VarSys(kSysDevWid), 5);
}

// A printer port's output is held until the end of the document, then
// reaches the port whole; a file that refuses it fails the document.
TEST_F(DevicesTest, OutputReachesThePortAtTheEndOfTheDocument) {
    ASSERT_TRUE(port_.Open());
    Write("platform.cfg", "LPT2=" + port_.path + "\n");
    PlatReloadSettings();
    ASSERT_EQ(Open("LPT2 /LP=0"), 0);
    EXPECT_EQ(DeviceText(&dev_, STR("line 1 ")), 0);
    EXPECT_EQ(DeviceText(&dev_, STR("and 2")), 0);
    struct pollfd waiting = {port_.master, POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 50), 0) << "held while the document goes on";
    EXPECT_EQ(DeviceEndDocument(&dev_), 0);
    EXPECT_EQ(port_.Read(12), "line 1 and 2");
    Close();

    ASSERT_EQ(Open("full.log"), 0);
    RefusedWrites full;
    ASSERT_TRUE(full.Armed());
    EXPECT_EQ(DeviceText(&dev_, STR("lost")), 0);
    EXPECT_EQ(DeviceEndDocument(&dev_), 0xffff);
    EXPECT_EQ(DeviceText(&dev_, STR("more")), 0xffff) << "the status stays";
    EXPECT_EQ(DeviceClose(&dev_), 0xffff);
}

TEST_F(DevicesTest, SerialPortGetsTranslatedBytes) {
    Pty();
    ASSERT_EQ(Open("COM1:9600,8,N,1"), 0);
    EXPECT_EQ(dev_.kind, 0xC8);
    struct termios t;
    // The line settings belong to the terminal itself, so they can be read from the test's own
    // end: 8 data bits, no parity and one stop bit.
    ASSERT_EQ(tcgetattr(port_.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);

    EXPECT_EQ(DeviceText(&dev_, STR("Espa\xF1"
                                    "a\x0F\x14\r\n")),
              0);
    // Ten bytes go in and eight come out: the letter is translated as for a printer, and the two
    // control characters are dropped.
    EXPECT_EQ(port_.Read(8),
              "Espa\xA4"
              "a\r\n");
    EXPECT_EQ(dev_.line, 2);
    Close();
}

// A port that cannot be opened counts as a timeout and names just the port, while bad settings
// answer 0xffff. Parity letters are accepted in lower case too.
TEST_F(DevicesTest, SerialFailures) {
    Pty("COM2=" + Linux("missing") + "\n");
    ErrorClear();
    EXPECT_EQ(Open("COM2:9600,8,N,1"), kErrDeviceTimeout);
    EXPECT_EQ(Str(ErrorDetail()), "COM2:");
    EXPECT_EQ(ErrorLast() & 0xffff, kErrDeviceTimeout);
    EXPECT_EQ(Open("COM1:9600,8,X,1"), 0xffff);  // parity letter outside EMNOS

    // A printer that stops taking bytes: the write gives up after a second.
    ASSERT_EQ(Open("COM1:9600,8,n,1"), 0);
    // Suspends output on the terminal, so that the device's write cannot finish.
    ASSERT_EQ(tcflow(port_.slave, TCOOFF), 0);
    ErrorClear();
    uint32_t start = PlatGetTickCount();
    EXPECT_EQ(DeviceText(&dev_, STR("hello")), kErrDeviceTimeout);
    EXPECT_LT(PlatGetTickCount() - start, 2000u);
    EXPECT_EQ(Str(ErrorDetail()), "COM1:9600,8,n,1");
    EXPECT_EQ(dev_.column, 1);  // nothing counted as printed
    // A later write on the stalled port must report the error again, not pass as printed.
    EXPECT_EQ(DeviceText(&dev_, STR("more")), kErrDeviceTimeout);
}

}  // namespace
