// Serial ports COM1: to COM9: over Linux serial lines (termios), and the
// Linux devices the installer assigned to the device's ports.
//
// A port's Linux device comes from platform.cfg, under the port's name
// without its colon ("COM1=/dev/ttyUSB0", "LPT1=/dev/usb/lp0"); a serial
// port with no setting is /dev/ttyS<n-1> for COMn:. Application texts name
// ports only; the Linux paths are the installer's choice.
//
// At most kSerialSlots ports are open at a time. A slot number is what the
// runtime keeps as the port's handle.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kSerialSlots = 4;
constexpr uint32_t kSerialWriteLimitMs = 1000;  // a write that takes longer fails
constexpr uint16_t kSerialDeviceTimeout = 171;  // the runtime's DEVICETIMEOUT

// Line settings taken from a device text such as ⟨COM1:9600,8,N,1⟩.
struct SerialSettings {
    uint32_t speed;    // bits per second
    uint8_t dataBits;  // 5 to 8
    char parity;       // E even, M mark, N none, O odd, S space
    uint8_t stopBits;  // 1 or 2
};

// The Linux device of a port name ("COM1:", "COM1", "LPT1"), NUL-terminated
// in out. Returns 1 when platform.cfg names one (or, for COMn:, the default
// applies), 0 otherwise.
int PlatPortDevice(const char* port, char* out, size_t outSize);

// The Linux device platform.cfg assigns to a printer port named exactly
// "LPT1" to "LPT9" (with or without a colon), for the files layer: a port
// the installer assigned is opened there, any other name stays a file under
// the device root. Returns 1 with the path in out, or 0.
int PlatPrinterPortDevice(const char* devicePath, char* out, size_t outSize);

// Opens the port exclusively and sets it up: raw bytes, the given speed,
// data bits, parity (with input parity checking) and stop bits, no hardware
// or software flow control, DTR on and RTS off where the line has them, both
// queues emptied. Returns the slot (0 to 3); 0xffff when every slot is in use
// or the settings are refused; 171 when the port cannot be opened.
uint16_t PlatSerialOpen(const char* port, const SerialSettings* settings);

// Writes all len bytes, waiting for the line to take them for at most
// limitMs milliseconds in total. Returns 0 when all were written, 171 when
// the time ran out first, 0xffff when the line refuses the write or the slot
// is not open.
uint16_t PlatSerialWrite(uint16_t slot, const char* data, uint16_t len, uint32_t limitMs);

// Closes the port of a slot; a slot that is not open is left alone.
void PlatSerialClose(uint16_t slot);
