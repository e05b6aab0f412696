// Serial ports on pseudo-terminals: the runtime opens the terminal side the
// way it opens a printer line, and the test reads what reached the "printer"
// from the other side and inspects the line settings through termios.
#include "platform/serial.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/pty_port.h"
#include "platform/temp_root.h"

namespace {

class SerialTest : public TempRoot {
   protected:
    void TearDown() override {
        for (uint16_t s = 0; s < kSerialSlots; s++) PlatSerialClose(s);
        for (PtyPort& p : ptys_) p.Close();
        TempRoot::TearDown();
    }
    // Makes n pseudo-terminals and writes platform.cfg naming them as
    // COM1: to COMn:, plus any extra lines.
    void Configure(int n, const std::string& extra = "") {
        std::string cfg;
        for (int i = 0; i < n; i++) {
            PtyPort p;
            ASSERT_TRUE(p.Open());
            cfg += "COM" + std::to_string(i + 1) + "=" + p.path + "\n";
            ptys_.push_back(p);
        }
        Write("platform.cfg", cfg + extra);
        PlatReloadSettings();
    }
    std::vector<PtyPort> ptys_;
};

struct LineCase {
    SerialSettings settings;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;  // PARENB, PARODD, CMSPAR bits expected
    int twoStops;
};

TEST_F(SerialTest, OpenSetsTheLineAndWritesRawBytes) {
    const LineCase cases[] = {
        {{9600, 8, 'N', 1}, B9600, CS8, 0, 0},
        {{4800, 7, 'E', 2}, B4800, CS7, PARENB, 1},
        {{19200, 8, 'O', 1}, B19200, CS8, PARENB | PARODD, 0},
        {{115200, 7, 'M', 1}, B115200, CS7, PARENB | PARODD | CMSPAR, 0},
        {{1200, 5, 'S', 2}, B1200, CS5, PARENB | CMSPAR, 1},
    };
    Configure(1);
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.settings.speed);
        uint16_t slot = PlatSerialOpen("COM1:", &c.settings);
        ASSERT_LT(slot, kSerialSlots);
        struct termios t;
        ASSERT_EQ(tcgetattr(ptys_[0].slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        // A pseudo-terminal always keeps eight data bits and no parity
        // generation; what it keeps of the rest is the line as asked for.
        if (c.size == CS8 && c.parity == 0) {
            EXPECT_EQ(t.c_cflag & CSIZE, c.size);
            EXPECT_EQ(t.c_cflag & PARENB, 0u);
        }
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parity & (PARODD | CMSPAR));
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != 0);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops != 0);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);  // line ends go out as written
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

        const char text[] = "Stock\xF1\r\n";
        ASSERT_EQ(PlatSerialWrite(slot, text, 8, kSerialWriteLimitMs), 0);
        EXPECT_EQ(ptys_[0].Read(8), std::string(text, 8));
        PlatSerialClose(slot);
    }
}

TEST_F(SerialTest, RefusedSettingsGiveNotFoundAndFreeTheSlot) {
    const SerialSettings refused[] = {
        {9600, 8, 'X', 1},   // parity letter outside EMNOS
        {12345, 8, 'N', 1},  // a speed the line does not have
        {9600, 9, 'N', 1},   // data bits
        {9600, 8, 'N', 3},   // stop bits
    };
    Configure(1);
    for (const SerialSettings& s : refused) {
        EXPECT_EQ(PlatSerialOpen("COM1:", &s), 0xffff);
    }
    SerialSettings good = {9600, 8, 'N', 1};
    EXPECT_EQ(PlatSerialOpen("COM1:", &good), 0);
}

TEST_F(SerialTest, PortThatCannotBeOpenedGivesDeviceTimeout) {
    Configure(1, "COM2=" + Linux("no-such-line") + "\nCOM3=" + Linux("platform.cfg") + "\n");
    SerialSettings s = {9600, 8, 'N', 1};
    EXPECT_EQ(PlatSerialOpen("COM2:", &s), kSerialDeviceTimeout);  // missing device
    EXPECT_EQ(PlatSerialOpen("COM3:", &s), kSerialDeviceTimeout);  // not a terminal
    EXPECT_EQ(PlatSerialOpen("COMX:", &s), kSerialDeviceTimeout);  // no device assigned
    // The port is held exclusively while open.
    uint16_t slot = PlatSerialOpen("COM1:", &s);
    ASSERT_EQ(slot, 0);
    if (geteuid() != 0) {
        EXPECT_EQ(PlatSerialOpen("COM1:", &s), kSerialDeviceTimeout);
    }
}

TEST_F(SerialTest, AtMostFourPortsAreOpen) {
    Configure(5);
    SerialSettings s = {9600, 8, 'N', 1};
    for (uint16_t i = 0; i < 4; i++) {
        std::string port = "COM" + std::to_string(i + 1) + ":";
        EXPECT_EQ(PlatSerialOpen(port.c_str(), &s), i);
    }
    EXPECT_EQ(PlatSerialOpen("COM5:", &s), 0xffff);
    PlatSerialClose(2);
    EXPECT_EQ(PlatSerialOpen("COM5:", &s), 2);
}

TEST_F(SerialTest, BlockedWriteTimesOutInsteadOfHanging) {
    Configure(1);
    SerialSettings s = {9600, 8, 'N', 1};
    uint16_t slot = PlatSerialOpen("COM1:", &s);
    ASSERT_EQ(slot, 0);
    // The "printer" stops taking bytes.
    ASSERT_EQ(tcflow(ptys_[0].slave, TCOOFF), 0);
    uint32_t start = PlatGetTickCount();
    EXPECT_EQ(PlatSerialWrite(slot, "hello", 5, kSerialWriteLimitMs), kSerialDeviceTimeout);
    uint32_t spent = PlatGetTickCount() - start;
    EXPECT_GE(spent, 900u);
    EXPECT_LT(spent, 2000u);
    EXPECT_EQ(PlatSerialWrite(3, "x", 1, kSerialWriteLimitMs), 0xffff);  // slot not open
}

TEST_F(SerialTest, PortDevicesComeFromTheSettings) {
    Configure(0, "LPT1=/dev/usb/lp0\nCOM2=/dev/ttyUSB0\n");
    char out[64];
    ASSERT_EQ(PlatPortDevice("COM2:", out, sizeof out), 1);
    EXPECT_STREQ(out, "/dev/ttyUSB0");
    ASSERT_EQ(PlatPortDevice("COM3:", out, sizeof out), 1);
    EXPECT_STREQ(out, "/dev/ttyS2");
    EXPECT_EQ(PlatPortDevice("LPT2", out, sizeof out), 0);

    ASSERT_EQ(PlatPrinterPortDevice("LPT1", out, sizeof out), 1);
    EXPECT_STREQ(out, "/dev/usb/lp0");
    ASSERT_EQ(PlatPrinterPortDevice("LPT1:", out, sizeof out), 1);
    // Only the bare port name reaches the device; files stay under the root.
    for (const char* name : {"LPT2", "lpt1", "\\LPT1", "LPT1.txt", "LPT10"}) {
        EXPECT_EQ(PlatPrinterPortDevice(name, out, sizeof out), 0) << name;
    }
}

}  // namespace
