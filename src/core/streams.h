// Numbered file streams over the standard library's files, each file stream
// with its position and a buffer of its own, and the whole-file operations
// built on them. Slots 0 to 2 are standard input,
// output and error; slots 3 to 39 hold files. A stream handle is the slot
// number. File names are device paths, mapped by the platform layer.
#pragma once

#include <cstdint>

#include "core/types.h"

constexpr uint16_t kStreamSlots = 40;
constexpr uint16_t kStreamFirstFile = 3;
constexpr uint16_t kStreamNameMax = 383;
constexpr uint16_t kStreamPiece = 512;

// The 0xffff values of the stream calls: a write at kStreamAtEnd appends, a
// read at kStreamCurrent goes on where the stream is, a read of
// kStreamOneLine bytes takes one line, and kStreamNoHandle stands for a
// stream that is not open (what a failed open that notes its error answers).
constexpr uint32_t kStreamAtEnd = 0xffff;
constexpr uint32_t kStreamCurrent = 0xffff;
constexpr uint16_t kStreamOneLine = 0xffff;
constexpr uint16_t kStreamNoHandle = 0xffff;

// Open flags.
constexpr uint16_t kOpenUpdate = 1;    // read and write an existing file (created when missing)
constexpr uint16_t kOpenWrite = 2;     // mode letter w
constexpr uint16_t kOpenAppend = 4;    // mode letter a
constexpr uint16_t kOpenNoUpdate = 8;  // no '+'; a missing file is not created
constexpr uint16_t kOpenQuiet = 0x80;  // return failures as codes, note nothing

constexpr int32_t kWriteReplace = -2;  // FileWrite position: replace the whole file

uint16_t StreamOpen(StrRef name, uint16_t flags);
// Closes the stream, writing out what its buffer still holds.
void StreamClose(uint16_t handle);
// Writes what the stream's buffer holds to its file: 0, or 131 (File I/O)
// when the write comes short (the bytes are then lost). Writes to a file
// stream gather in its buffer until it fills, the stream reads or moves
// elsewhere, flushes or closes; StreamWriteText writes through at once.
ErrorCode StreamFlush(uint16_t handle);
void StreamCloseAll();  // every file handle; the standard streams stay
ErrorCode StreamSeek(uint16_t handle, uint32_t position);
uint32_t StreamSize(uint16_t handle);  // 0xffff for handles 0 to 2
int StreamAtEnd(uint16_t handle);
uint16_t StreamWrite(uint16_t handle, uint32_t position, StrRef text);  // or kStreamAtEnd
ErrorCode StreamWriteText(uint16_t handle, uint32_t position, StrRef text);
// position kStreamCurrent or a byte position; length kStreamOneLine or a count.
uint16_t StreamRead(uint16_t handle, uint32_t position, uint16_t length, char* buffer,
                    uint16_t bufferSize);
StrRef StreamReadLine(uint16_t handle, uint32_t position, uint16_t length);  // new
// The stream handle held by the input-handle system variable, read by
// StreamInputLine. Installed by the variables; null means no handle.
extern uint16_t (*gInputHandleHook)();
StrRef StreamInputLine();  // new

uint32_t FileSize(StrRef name);
uint16_t FileRead(StrRef name, uint32_t position, uint16_t length, char* buffer,
                  uint16_t bufferSize);
StrRef FileLoad(StrRef name, uint32_t position, int32_t length);  // length -1 = to the end
StrRef FileLoadText(StrRef name, StrRef separator);
uint16_t FileWrite(StrRef name, int32_t position, StrRef text);  // 0xffff = end, -2 = replace
ErrorCode FileWriteCheck(StrRef name, int32_t position, StrRef text);
ErrorCode FileDelete(StrRef name);
ErrorCode FileRename(StrRef oldName, StrRef newName);
