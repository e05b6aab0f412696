// The stream table and the whole-file operations built on it. Every read is
// bounded by the file's size and by the caller's buffer, whatever the file
// holds; every write is done in pieces and checked.
#include "core/streams.h"

#include <cstdio>
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/text.h"
#include "platform/platform.h"

uint16_t (*gInputHandleHook)() = nullptr;

namespace {

constexpr uint16_t kStdIn = 0;
constexpr uint16_t kStdOut = 1;
constexpr uint16_t kMaxCount = 0xfffe;  // largest count, so that 0xffff stays the end signal
constexpr char kEndOfFileChar = 0x1a;
constexpr char kReplaceSuffix[] = "~new";  // the new content of a file being replaced

struct StreamSlot {
    FILE* file;
    char name[kStreamNameMax + 1];
};

StreamSlot gStreams[kStreamSlots];
bool gStreamsFilled;

// Slots 0 to 2 get the standard streams on first use.
void FillTable() {
    if (gStreamsFilled) return;
    gStreams[0].file = stdin;
    gStreams[1].file = stdout;
    gStreams[2].file = stderr;
    for (int i = 0; i < kStreamFirstFile; ++i) std::strcpy(gStreams[i].name, "CON");
    gStreamsFilled = true;
}

FILE* SlotFile(uint16_t h) {
    FillTable();
    return h < kStreamSlots ? gStreams[h].file : nullptr;
}

bool IsOpenHandle(uint16_t h) {
    return SlotFile(h) != nullptr;
}

// A name the platform can be given as it stands: not empty, not too long,
// and free of NUL bytes, which would cut it short and name another file.
bool NameUsable(StrRef name, uint16_t max) {
    return name.ptr != nullptr && name.len != 0 && name.len <= max &&
           std::memchr(name.ptr, 0, name.len) == nullptr;
}

// A failed open: with the quiet flag the code itself; otherwise the name is
// added to the error detail, the code noted for Streams, and 0xffff.
uint16_t OpenFailed(StrRef name, uint16_t flags, ErrorCode code) {
    if (flags & kOpenQuiet) return code;
    if (StrStatus(name) == 0) ErrorSetText(code, name, 1);
    ErrorNote(1, kModStreams, code, 0);
    return kStreamNoHandle;
}

// Size of the file, keeping the position; false when the library refuses.
bool FileLength(FILE* f, uint32_t* size) {
    long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return false;
    long end = std::ftell(f);
    if (std::fseek(f, here, SEEK_SET) != 0 || end < 0) return false;
    *size = end > 0xffffffffL ? 0xffffffffu : static_cast<uint32_t>(end);
    return true;
}

bool CloseSlot(uint16_t h) {
    if (h < kStreamFirstFile || !IsOpenHandle(h)) return true;
    int r = std::fclose(gStreams[h].file);
    gStreams[h].file = nullptr;
    gStreams[h].name[0] = '\0';
    return r == 0;
}

// Writes the text at the position (0xffff = end) in pieces of 512 bytes and
// flushes it. *count receives the bytes written; false when any piece or
// the flush came short. The standard streams are written where they stand.
bool WritePieces(uint16_t h, uint32_t position, StrRef text, uint32_t* count) {
    *count = 0;
    FILE* f = SlotFile(h);
    if (f == nullptr || text.ptr == nullptr) return false;
    if (h >= kStreamFirstFile) {
        int r = position == kStreamAtEnd ? std::fseek(f, 0, SEEK_END)
                                         : std::fseek(f, static_cast<long>(position), SEEK_SET);
        if (r != 0) return false;
    }
    while (*count < text.len) {
        size_t piece = text.len - *count < kStreamPiece ? text.len - *count : kStreamPiece;
        size_t written = std::fwrite(text.ptr + *count, 1, piece, f);
        *count += static_cast<uint32_t>(written);
        if (written != piece) return false;
    }
    return std::fflush(f) == 0;
}

// Standard input (and the output streams, which give nothing) is read one
// byte at a time, since it cannot be positioned.
uint16_t ReadStandard(FILE* f, uint16_t length, char* buffer, uint16_t size) {
    for (;;) {
        uint16_t got = 0;
        bool ended = false;
        int c = EOF;
        while (got < size && (length == kStreamOneLine || got < length)) {
            c = std::fgetc(f);
            if (c == EOF) break;
            if (length == kStreamOneLine && (c == '\r' || c == '\n')) {
                ended = true;
                break;
            }
            buffer[got++] = static_cast<char>(c);
        }
        if (length != kStreamOneLine) return got == 0 && length != 0 && size != 0 ? kNotFound : got;
        if (!ended && c == EOF) {
            if (got == 0) return kNotFound;
            if (got == 1 && buffer[0] == kEndOfFileChar) return kNotFound;
            return got;
        }
        if (!ended && got == size) {
            // Buffer full: a line end right after it belongs to this line.
            c = std::fgetc(f);
            if (c == '\r' || c == '\n')
                ended = true;
            else if (c != EOF)
                std::ungetc(c, f);
        }
        if (ended && c == '\r') {
            int next = std::fgetc(f);
            if (next != '\n' && next != EOF) std::ungetc(next, f);
        }
        if (ended && got == 1 && buffer[0] == kEndOfFileChar) continue;
        return got;
    }
}

// Reads up to length bytes (bounded by the buffer and the file's end) in
// pieces of 512 from the stream's position.
uint16_t ReadFixed(FILE* f, uint32_t at, uint32_t z, uint32_t length, char* buffer, uint16_t size) {
    if (length == 0 || size == 0) return 0;
    if (at >= z) return kNotFound;
    uint32_t want = length;
    if (want > size) want = size;
    if (want > z - at) want = z - at;
    uint32_t got = 0;
    while (got < want) {
        size_t piece = want - got < kStreamPiece ? want - got : kStreamPiece;
        size_t r = std::fread(buffer + got, 1, piece, f);
        got += static_cast<uint32_t>(r);
        if (r != piece) break;
    }
    return got == 0 ? kNotFound : static_cast<uint16_t>(got);
}

// Reads one line from the stream's position: CR LF, a lone CR or a lone LF
// ends it and is consumed; a line of the single byte 0x1A is skipped.
//
// A line longer than the buffer gives what fits, and the stream is left
// just after those bytes, so the rest of the line is the next read and no
// byte is lost; when a line end follows them directly it is consumed with
// them, so a line exactly as long as the buffer reads as one line.
uint16_t ReadLine(FILE* f, uint32_t z, char* buffer, uint16_t size) {
    if (size == 0) return 0;
    for (;;) {
        long startPos = std::ftell(f);
        if (startPos < 0) return kNotFound;
        uint32_t start = static_cast<uint32_t>(startPos);
        if (start >= z) return kNotFound;
        uint32_t got = 0;
        uint32_t end = kNotFound;  // offset of the line end in the buffer
        for (;;) {
            uint32_t piece = kStreamPiece;
            if (piece > size - got) piece = size - got;
            if (piece > z - start - got) piece = z - start - got;
            if (piece == 0) break;
            size_t r = std::fread(buffer + got, 1, piece, f);
            for (uint32_t i = got; i < got + r; ++i) {
                if (buffer[i] == '\r' || buffer[i] == '\n') {
                    end = i;
                    break;
                }
            }
            got += static_cast<uint32_t>(r);
            if (end != kNotFound || r != piece) break;
        }
        if (got == 0) return kNotFound;
        uint32_t len = end != kNotFound ? end : got;
        bool complete = end != kNotFound || start + got >= z;
        // Look at the bytes after the line's text for its end.
        uint32_t consumed = 0;
        char after[2] = {0, 0};
        uint32_t afterCount = 0;
        if (start + len < z && std::fseek(f, static_cast<long>(start + len), SEEK_SET) == 0) {
            afterCount = static_cast<uint32_t>(std::fread(after, 1, 2, f));
        }
        if (afterCount > 0 && (after[0] == '\r' || after[0] == '\n')) {
            consumed = after[0] == '\r' && afterCount > 1 && after[1] == '\n' ? 2 : 1;
            complete = true;
        }
        if (std::fseek(f, static_cast<long>(start + len + consumed), SEEK_SET) != 0)
            return kNotFound;
        if (complete && len == 1 && buffer[0] == kEndOfFileChar) continue;
        return static_cast<uint16_t>(len);
    }
}

// The read behind StreamRead, with a 32-bit length for "up to the end".
uint16_t ReadStream(uint16_t h, uint32_t position, uint32_t length, bool line, char* buffer,
                    uint16_t size) {
    FILE* f = SlotFile(h);
    if (f == nullptr || buffer == nullptr) return kNotFound;
    if (size > kMaxCount) size = kMaxCount;
    if (h < kStreamFirstFile) {
        uint16_t l =
            line ? kStreamOneLine : static_cast<uint16_t>(length > kMaxCount ? kMaxCount : length);
        return ReadStandard(f, l, buffer, size);
    }
    uint32_t z = 0;
    if (!FileLength(f, &z)) return kNotFound;
    // A seek also ends a write, before which the library may not read.
    int r = position == kStreamCurrent ? std::fseek(f, 0, SEEK_CUR)
                                       : std::fseek(f, static_cast<long>(position), SEEK_SET);
    if (r != 0) return kNotFound;
    if (line) return ReadLine(f, z, buffer, size);
    long at = std::ftell(f);
    if (at < 0) return kNotFound;
    return ReadFixed(f, static_cast<uint32_t>(at), z, length, buffer, size);
}

// Opens the file read-only and quietly: a missing file is an ordinary
// outcome these whole-file operations report in their result.
uint16_t OpenForReading(StrRef name) {
    uint16_t h = StreamOpen(name, kOpenUpdate | kOpenNoUpdate | kOpenQuiet);
    return h < kStreamSlots ? h : kStreamNoHandle;
}

// Writes the whole new content beside the file and puts it in the file's
// place in one step, so that a failed or interrupted write leaves the old
// file as it was.
bool ReplaceFile(StrRef name, StrRef text, uint32_t* count) {
    *count = 0;
    if (!NameUsable(name, kStreamNameMax)) {
        OpenFailed(name, 0, kErrBadInputData);
        return false;
    }
    uint16_t mark = AreaMark();
    StrRef temp = StrConcat(name, STR(kReplaceSuffix));
    uint16_t h = StreamOpen(temp, kOpenWrite | kOpenQuiet);
    if (h >= kStreamSlots) {
        AreaRelease(mark);
        OpenFailed(name, 0, h);
        return false;
    }
    bool ok = WritePieces(h, 0, text, count);
    ok = CloseSlot(h) && ok;
    char* tempPath = StrToC(temp);
    if (ok) ok = PlatReplaceFile(tempPath, StrToC(name)) != 0;
    if (!ok) PlatDeleteFile(tempPath);
    AreaRelease(mark);
    return ok;
}

// The write behind FileWrite and FileWriteCheck.
bool WriteFile(StrRef name, int32_t position, StrRef text, uint32_t* count) {
    *count = 0;
    if (StrStatus(text) != 0) return false;
    if (position == kWriteReplace) return ReplaceFile(name, text, count);
    if (position < 0) return false;
    uint16_t h = StreamOpen(name, kOpenUpdate);
    if (h < kStreamFirstFile || h >= kStreamSlots) return false;
    bool ok = WritePieces(h, static_cast<uint32_t>(position), text, count);
    return CloseSlot(h) && ok;
}

}  // namespace

// A handle and a failure's code share one 16-bit answer; no handle can be
// read as a failure.
static_assert(kStreamSlots < kErrUserCanceled);

uint16_t StreamOpen(StrRef name, uint16_t flags) {
    if (!NameUsable(name, kStreamNameMax)) return OpenFailed(name, flags, kErrBadInputData);
    FillTable();
    uint16_t slot = kStreamFirstFile;
    while (slot < kStreamSlots && gStreams[slot].file != nullptr) ++slot;
    if (slot == kStreamSlots) return OpenFailed(name, flags, kErrDataOutBound);
    if (name.len == 3 && std::memcmp(name.ptr, "CON", 3) == 0) {
        uint16_t standard = flags == kOpenWrite ? kStdOut : kStdIn;
        if (gStreams[standard].file == nullptr) return OpenFailed(name, flags, kErrFileNotFound);
        return standard;
    }
    StreamSlot& s = gStreams[slot];
    std::memcpy(s.name, name.ptr, name.len);
    s.name[name.len] = '\0';
    char mode[4] = {'r', 'b', '+', '\0'};
    if (flags & kOpenWrite) {
        mode[0] = 'w';
    } else if (flags & kOpenAppend) {
        mode[0] = 'a';
    }
    if (flags & kOpenNoUpdate) mode[2] = '\0';
    FILE* f = PlatFileOpen(s.name, mode);
    if (f == nullptr && !(flags & kOpenNoUpdate)) {
        // A missing file is created empty, then opened as asked.
        FILE* created = PlatFileOpen(s.name, "w+");
        if (created != nullptr) std::fclose(created);
        f = PlatFileOpen(s.name, mode);
    }
    if (f == nullptr) {
        s.name[0] = '\0';
        return OpenFailed(name, flags, kErrFileNotFound);
    }
    s.file = f;
    return slot;
}

void StreamClose(uint16_t handle) {
    CloseSlot(handle);
}

void StreamCloseAll() {
    for (uint16_t h = kStreamFirstFile; h < kStreamSlots; ++h) CloseSlot(h);
}

ErrorCode StreamSeek(uint16_t handle, uint32_t position) {
    FILE* f = SlotFile(handle);
    if (f == nullptr || std::fseek(f, static_cast<long>(position), SEEK_SET) != 0)
        return kErrDiskIO;
    return 0;
}

uint32_t StreamSize(uint16_t handle) {
    if (handle < kStreamFirstFile) return 0xffff;
    FILE* f = SlotFile(handle);
    uint32_t size = 0;
    if (f == nullptr || !FileLength(f, &size)) return 0;
    return size;
}

int StreamAtEnd(uint16_t handle) {
    FILE* f = SlotFile(handle);
    if (f == nullptr) return 1;
    if (handle < kStreamFirstFile) return std::feof(f) ? 1 : 0;
    uint32_t size = 0;
    long here = std::ftell(f);
    if (here < 0 || !FileLength(f, &size)) return 1;
    return static_cast<uint32_t>(here) >= size ? 1 : 0;
}

uint16_t StreamWrite(uint16_t handle, uint32_t position, StrRef text) {
    uint32_t count = 0;
    if (!WritePieces(handle, position, text, &count)) return kNotFound;
    return static_cast<uint16_t>(count);
}

ErrorCode StreamWriteText(uint16_t handle, uint32_t position, StrRef text) {
    ErrorCode e = StrStatus(text);
    if (e != 0) return e;
    uint32_t count = 0;
    return WritePieces(handle, position, text, &count) ? 0 : kNotFound;
}

uint16_t StreamRead(uint16_t handle, uint32_t position, uint16_t length, char* buffer,
                    uint16_t bufferSize) {
    return ReadStream(handle, position, length, length == kStreamOneLine, buffer, bufferSize);
}

StrRef StreamReadLine(uint16_t handle, uint32_t position, uint16_t length) {
    StrRef space = AreaRest();
    if (space.ptr == nullptr || space.len == 0) return StrError(kErrOutOfMemory);
    uint16_t n = StreamRead(handle, position, length, space.ptr, space.len);
    if (n == kNotFound) return StrError(kErrDiskIO);
    return AreaPush(n);  // the bytes already lie where the new entry starts
}

StrRef StreamInputLine() {
    uint16_t h = gInputHandleHook != nullptr ? gInputHandleHook() : 0;
    if (h != 0 && IsOpenHandle(h) && !StreamAtEnd(h))
        return StreamReadLine(h, kStreamCurrent, kStreamOneLine);
    return AreaAllocStr(0, kNoFill);
}

uint32_t FileSize(StrRef name) {
    uint16_t h = OpenForReading(name);
    if (h == kStreamNoHandle) return 0;
    uint32_t size = StreamSize(h);
    StreamClose(h);
    return size;
}

uint16_t FileRead(StrRef name, uint32_t position, uint16_t length, char* buffer,
                  uint16_t bufferSize) {
    uint16_t h = OpenForReading(name);
    if (h == kStreamNoHandle) return kNotFound;
    uint32_t want = length == kStreamOneLine ? 0xffffffffu : length;
    uint16_t n = ReadStream(h, position, want, false, buffer, bufferSize);
    StreamClose(h);
    return n;
}

StrRef FileLoad(StrRef name, uint32_t position, int32_t length) {
    if (length < -1) return StrError(kErrBadInputData);
    uint32_t want = static_cast<uint32_t>(length);
    if (length == -1) {
        uint32_t size = FileSize(name);
        want = size > position ? size - position : 0;
    }
    StrRef space = AreaRest();
    if (space.ptr == nullptr || want > space.len) return StrError(kErrOutOfMemory);
    uint16_t n = FileRead(name, position, static_cast<uint16_t>(want), space.ptr, space.len);
    if (n != want) return StrError(kNotFound);
    return AreaPush(n);
}

StrRef FileLoadText(StrRef name, StrRef separator) {
    uint16_t mark = AreaMark();
    StrRef text = FileLoad(name, 0, -1);
    text = StrReplace(text, STR("\r\n"), separator, 1);
    text = StrReplace(text, STR("\n"), separator, 1);
    return AreaKeep(mark, text);
}

uint16_t FileWrite(StrRef name, int32_t position, StrRef text) {
    uint32_t count = 0;
    if (!WriteFile(name, position, text, &count)) return kNotFound;
    return static_cast<uint16_t>(count);
}

ErrorCode FileWriteCheck(StrRef name, int32_t position, StrRef text) {
    uint32_t count = 0;
    bool ok = WriteFile(name, position, text, &count);
    return ok && count == text.len ? 0 : kErrFileIO;
}

ErrorCode FileDelete(StrRef name) {
    if (!NameUsable(name, 0xffff)) return kErrFeatureRemoved;
    uint16_t mark = AreaMark();
    int ok = PlatDeleteFile(StrToC(name));
    AreaRelease(mark);
    return ok ? 0 : kErrFeatureRemoved;
}

ErrorCode FileRename(StrRef oldName, StrRef newName) {
    if (!NameUsable(oldName, 0xffff) || !NameUsable(newName, 0xffff)) return kNotFound;
    uint16_t mark = AreaMark();
    int ok = PlatMoveFile(StrToC(oldName), StrToC(newName));
    AreaRelease(mark);
    return ok ? 0 : kNotFound;
}
