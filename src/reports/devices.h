// Output devices: the files, printer ports and serial ports that reports
// and printing procedures write lines of text to.
//
// A device is named by a device text: a name followed by options, as in
// ⟨LPT1 /LP=66 /WD=132⟩, ⟨COM1:9600,8,N,1⟩ or ⟨stock.txt⟩. DeviceOpen
// classifies the name, fills a DeviceRecord and opens the stream or serial
// port; DeviceText writes text while keeping the print position (page, line,
// column), wrapping at the width and translating characters and printer
// control bytes; DeviceGoto moves the position forward; DeviceClose ends it.
// The position is mirrored in the system variables _DEVHIG, _DEVWID,
// _DEVLIN, _DEVPOS and _DEVPAG.
//
// Printer control sequences come from the device settings file
// "KVPRNP00.DAT" in the application folder, held in string list 9 entry 0
// once loaded: a built-in record 0 (width 80, 72 lines, no sequences)
// followed by one 96-byte record per printer port LPTn.
#pragma once

#include <cstdint>

#include "core/types.h"

// Kind flags.
constexpr uint8_t kDevStream = 0x01;  // written as a stream
constexpr uint8_t kDevConsole = 0x02;
constexpr uint8_t kDevPrinterPort = 0x04;  // LPT1 to LPT6, lp0..., usb0...
constexpr uint8_t kDevSerial = 0x08;       // COMn:
constexpr uint8_t kDevPdf = 0x20;
constexpr uint8_t kDevControl = 0x40;          // printer control translation
constexpr uint8_t kDevWrap = 0x80;             // wrap at the width
constexpr uint8_t kDevPlatformPrinter = 0x80;  // exactly this value: WINPRN

// Fields of a settings record.
constexpr uint16_t kDevSettingFields = 12;
constexpr uint16_t kDevSettingWidth = 10;  // first byte: default width
constexpr uint16_t kDevSettingLines = 11;  // first byte: default lines per page
constexpr uint16_t kDevSettingFieldSize = 8;
constexpr uint16_t kDevSettingRecordSize = 96;
constexpr uint16_t kDevSettingHeaderSize = 160;

// One open device, owned by its user. A record that DeviceOpen has not
// filled must be zeroed; name.data is null until the device is open.
struct DeviceRecord {
    uint8_t kind;           // kind flags
    uint16_t handle;        // stream handle or serial port slot
    uint16_t printer;       // 1 to 6 for LPT1 to LPT6, else 0
    uint16_t status;        // result of the last operation, 0 = good
    uint16_t linesPerPage;  // 0 = no paging
    uint16_t width;         // columns; 0 = no wrapping
    uint16_t step;          // the /ST option
    uint8_t view;           // 1 when the /VW option is on
    uint16_t page;          // from 1
    uint16_t line;          // on the page, from 1
    uint16_t column;        // from 1
    TextBuffer name;        // the device name, block of owner kOwnerDevice
};

// Kind flags of a device name (see devices.cpp for the rules).
uint8_t DeviceKind(StrRef name);

// Fills the record from a device text and opens the device. Returns the
// record's status: 0, a stream's or serial port's failure, 148 for the
// kinds this build leaves out (console, PDF, the platform printer).
ErrorCode DeviceOpen(DeviceRecord* r, StrRef text);

// Writes a text at the current position, cutting it at the width, and moves
// the position on. Returns the record's status; a short write to a stream
// leaves the count written there.
ErrorCode DeviceText(DeviceRecord* r, StrRef text);

// Moves the print position forward to a line and column by writing line
// ends and spaces; a line past the page length is on a following page, a
// column past the width on the next line. Returns the record's status.
ErrorCode DeviceGoto(DeviceRecord* r, uint16_t line, uint16_t column);

// Copies the record's page length, width, line, column and page into the
// device system variables; with readBack, first takes page length and width
// back from _DEVHIG and _DEVWID.
ErrorCode DeviceVariables(DeviceRecord* r, int readBack);

// At the end of a report: sends the printer's field 1. Asking to view the
// output of a stream that is not a printer port gives 148 ("ProcessChild"):
// this build runs no viewer program.
ErrorCode DeviceFinish(DeviceRecord* r);

// Sends the closing sequences (printer control devices in good state),
// closes the stream or serial port and frees the name. Returns the status.
ErrorCode DeviceClose(DeviceRecord* r);

// What a report does at its documents and pages. A new document starts at
// line 1, column 1 of a fresh page: nothing is written when the position is
// already there; a device without paging starts a new line instead. The
// end of a document and the preparation of a page have nothing to do on the
// devices of this build. Each returns the record's status.
ErrorCode DeviceNewDocument(DeviceRecord* r);
ErrorCode DeviceEndDocument(DeviceRecord* r);
ErrorCode DevicePreparePage(DeviceRecord* r);

// Field 0 to 11 of the settings record of a printer (0 or an LPT number),
// loading the settings file on first use: a view without its padding NULs,
// valid until the next change of a string list.
StrRef DeviceSetting(uint16_t field, uint16_t printer);

// Serial ports by device name ⟨COMn:speed,bits,parity,stop⟩. SerialOpen
// gives the port's slot; 0xffff when every slot is in use or the settings
// are refused (a parity letter outside "EMNOS" among them); 171 with the
// port name as error detail when the port cannot be opened.
uint16_t SerialOpen(StrRef name);
// 0 when all bytes were written; 171 when the port took longer than
// kSerialWriteLimitMs; 0xffff when the write is refused.
uint16_t SerialWrite(uint16_t slot, StrRef text);
void SerialClose(uint16_t slot);
