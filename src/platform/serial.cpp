// Serial ports over termios. The port is opened non-blocking so that a
// write can be bounded in time: a printer that is off or out of paper stops
// taking bytes, and the runtime must report that rather than hang.
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr uint16_t kSerialRefused = 0xffff;

// Open ports by slot; -1 is a free slot.
int gSerialFds[kSerialSlots] = {-1, -1, -1, -1};

struct SpeedEntry {
    uint32_t bits;
    speed_t code;
};

// The speeds a port can be given, as the device offers them.
const SpeedEntry kSpeeds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

int SerialSpeedCode(uint32_t bits, speed_t* code) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.bits == bits) {
            *code = e.code;
            return 1;
        }
    }
    return 0;
}

// Copies a port name without a trailing colon into out, upper-cased; 0 when
// it is empty or too long.
int SerialPortKey(const char* port, char* out, size_t outSize) {
    size_t n = std::strlen(port);
    if (n > 0 && port[n - 1] == ':') n--;
    if (n == 0 || n >= outSize) return 0;
    for (size_t i = 0; i < n; i++) {
        char c = port[i];
        out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[n] = '\0';
    return 1;
}

// Applies the line settings to termios values; 0 when one is refused.
int SerialApplySettings(struct termios* t, const SerialSettings* s) {
    speed_t speed;
    if (!SerialSpeedCode(s->speed, &speed)) return 0;
    tcflag_t size;
    switch (s->dataBits) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return 0;
    }
    tcflag_t parity;
    switch (s->parity) {
        case 'N':
            parity = 0;
            break;
        case 'E':
            parity = PARENB;
            break;
        case 'O':
            parity = PARENB | PARODD;
            break;
        case 'M':
            parity = PARENB | PARODD | CMSPAR;
            break;
        case 'S':
            parity = PARENB | CMSPAR;
            break;
        default:
            return 0;
    }
    if (s->stopBits != 1 && s->stopBits != 2) return 0;

    cfmakeraw(t);
    t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t->c_cflag |= size | parity | CREAD | CLOCAL;
    if (s->stopBits == 2) t->c_cflag |= CSTOPB;
    t->c_iflag &= ~(IXON | IXOFF | IXANY);
    if (parity != 0) t->c_iflag |= INPCK;
    t->c_cc[VMIN] = 0;
    t->c_cc[VTIME] = 0;
    cfsetispeed(t, speed);
    cfsetospeed(t, speed);
    return 1;
}

void SerialCloseFd(int fd) {
    ioctl(fd, TIOCNXCL);
    close(fd);
}

}  // namespace

int PlatPortDevice(const char* port, char* out, size_t outSize) {
    char key[16];
    if (port == nullptr || !SerialPortKey(port, key, sizeof key)) return 0;
    const char* setting = PlatSetting(key);
    if (setting != nullptr && setting[0] != '\0') {
        if (std::strlen(setting) >= outSize) return 0;
        std::strcpy(out, setting);
        return 1;
    }
    // COMn defaults to the n-th serial line of the machine.
    if (std::strncmp(key, "COM", 3) == 0 && key[3] >= '1' && key[3] <= '9' && key[4] == '\0') {
        int written = std::snprintf(out, outSize, "/dev/ttyS%d", key[3] - '1');
        return written > 0 && static_cast<size_t>(written) < outSize;
    }
    return 0;
}

int PlatPrinterPortDevice(const char* devicePath, char* out, size_t outSize) {
    if (devicePath == nullptr || std::strncmp(devicePath, "LPT", 3) != 0) return 0;
    char d = devicePath[3];
    if (d < '1' || d > '9') return 0;
    if (devicePath[4] != '\0' && !(devicePath[4] == ':' && devicePath[5] == '\0')) return 0;
    const char key[] = {'L', 'P', 'T', d, '\0'};
    const char* setting = PlatSetting(key);
    if (setting == nullptr || setting[0] == '\0' || std::strlen(setting) >= outSize) return 0;
    std::strcpy(out, setting);
    return 1;
}

uint16_t PlatSerialOpen(const char* port, const SerialSettings* settings) {
    uint16_t slot = 0;
    while (slot < kSerialSlots && gSerialFds[slot] >= 0) slot++;
    if (slot == kSerialSlots) return kSerialRefused;

    char device[256];
    if (!PlatPortDevice(port, device, sizeof device)) return kSerialDeviceTimeout;
    int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kSerialDeviceTimeout;
    // No sharing: a second opener of the line is turned away.
    if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0) {
        close(fd);
        return kSerialDeviceTimeout;
    }

    struct termios t;
    if (tcgetattr(fd, &t) != 0 || !SerialApplySettings(&t, settings)) {
        SerialCloseFd(fd);
        return kSerialRefused;
    }
    tcflush(fd, TCIOFLUSH);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        SerialCloseFd(fd);
        return kSerialRefused;
    }
    // Modem lines: DTR on, RTS off. Lines without them (pseudo-terminals,
    // some adapters) refuse these requests, which changes nothing here.
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &dtr);
    ioctl(fd, TIOCMBIC, &rts);

    gSerialFds[slot] = fd;
    return slot;
}

uint16_t PlatSerialWrite(uint16_t slot, const char* data, uint16_t len, uint32_t limitMs) {
    if (slot >= kSerialSlots || gSerialFds[slot] < 0) return kSerialRefused;
    int fd = gSerialFds[slot];
    uint32_t start = PlatGetTickCount();
    uint16_t done = 0;
    while (done < len) {
        ssize_t n = write(fd, data + done, len - done);
        if (n > 0) {
            done = static_cast<uint16_t>(done + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return kSerialRefused;
        // The line takes no more for now: wait for room, within the limit.
        uint32_t spent = PlatGetTickCount() - start;
        if (spent >= limitMs) return kSerialDeviceTimeout;
        struct pollfd p = {fd, POLLOUT, 0};
        int ready = poll(&p, 1, static_cast<int>(limitMs - spent));
        if (ready < 0 && errno != EINTR) return kSerialRefused;
        if (ready > 0 && (p.revents & (POLLERR | POLLNVAL))) return kSerialRefused;
    }
    return 0;
}

void PlatSerialClose(uint16_t slot) {
    if (slot >= kSerialSlots || gSerialFds[slot] < 0) return;
    SerialCloseFd(gSerialFds[slot]);
    gSerialFds[slot] = -1;
}
