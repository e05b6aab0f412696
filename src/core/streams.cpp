// The stream table and the whole-file operations built on it. Every read is
// bounded by the file's size and by the caller's buffer, whatever the file
// holds; every write is checked.
//
// A file stream keeps its own position and a buffer of its own: reads are
// served from the buffer and refill it a piece of kStreamBuffer bytes at a
// time; writes gather in it while they follow each other, and go to the
// file in one call when the buffer fills, when the stream moves elsewhere,
// reads, flushes or closes. The library file under it is unbuffered and
// only positioned when the next transfer is not where the last one ended,
// so a report appending line after line costs one system call per buffer.
// Any write a stream takes leaves every other stream to look at its file
// afresh, and a stream that reads from its file, or a new open, first has
// the others write out what they hold, so two streams of one program over
// one file see each other's writes at once, as before. The standard streams are read and written where they stand.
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
constexpr uint32_t kStreamBuffer = 65536;  // bytes of a file stream's buffer
constexpr uint64_t kPosUnknown = ~uint64_t{0};
constexpr uint32_t kMaxSize = 0xffffffffu;

// What the buffer of a file stream holds.
enum BufferUse : uint8_t {
    kBufferEmpty = 0,
    kBufferRead,     // bytes of the file from start on
    kBufferPending,  // bytes to write at start, not yet in the file
};

struct StreamSlot {
    FILE* file;
    char name[kStreamNameMax + 1];
    uint8_t canRead;
    uint8_t canWrite;
    uint8_t append;     // every write goes to the end
    uint8_t use;        // BufferUse
    uint8_t sizeKnown;  // size holds the file's size
    uint32_t position;  // the stream's position
    uint32_t size;      // the file's size with the pending bytes, when sizeKnown
    uint32_t start;     // file offset of the buffer's first byte
    uint32_t fill;      // bytes in the buffer
    uint64_t osAt;      // where the library file stands, kPosUnknown when not known
    uint32_t epoch;     // gEpoch when the stream last looked at its file
};

StreamSlot gStreams[kStreamSlots];
char gBuffers[kStreamSlots - kStreamFirstFile][kStreamBuffer];
bool gStreamsFilled;
// Counts the writes streams have taken; a stream whose epoch differs may
// hold a stale view (read bytes, size) of its file.
uint32_t gEpoch;
uint16_t gPendingStreams;  // streams whose buffer holds bytes to write

char* BufferOf(uint16_t h) {
    return gBuffers[h - kStreamFirstFile];
}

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

// The open file stream of a handle (slots 3 to 39), or null.
StreamSlot* FileSlot(uint16_t h) {
    if (h < kStreamFirstFile || !IsOpenHandle(h)) return nullptr;
    return &gStreams[h];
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

// ---- The library file under a stream ------------------------------------------------

bool OsSeek(StreamSlot* s, uint64_t at) {
    if (s->osAt == at) return true;
    if (at > 0x7fffffffffffffffull || std::fseek(s->file, static_cast<long>(at), SEEK_SET) != 0) {
        s->osAt = kPosUnknown;
        return false;
    }
    s->osAt = at;
    return true;
}

// Reads up to n bytes at at; the count (0 at the end or on a failure).
uint32_t OsRead(StreamSlot* s, uint32_t at, char* out, uint32_t n) {
    if (!OsSeek(s, at)) return 0;
    size_t got = std::fread(out, 1, n, s->file);
    if (got < n) std::clearerr(s->file);
    s->osAt += got;
    return static_cast<uint32_t>(got);
}

// Writes n bytes at at (at the end for an append stream); false when the
// write comes short. Every other stream looks at its file afresh after it.
bool OsWrite(StreamSlot* s, uint32_t at, const char* bytes, uint32_t n) {
    if (n == 0) return true;
    if (!s->append && !OsSeek(s, at)) return false;
    size_t put = std::fwrite(bytes, 1, n, s->file);
    s->epoch = ++gEpoch;
    if (s->append) {
        s->osAt = kPosUnknown;
    } else {
        s->osAt += put;
    }
    if (put != n) {
        std::clearerr(s->file);
        s->osAt = kPosUnknown;
        return false;
    }
    return true;
}

// The file's size as the library gives it; false when it refuses (a port,
// which cannot be positioned, stays where it stood).
bool OsSize(StreamSlot* s, uint32_t* size) {
    if (std::fseek(s->file, 0, SEEK_END) != 0) return false;
    long end = std::ftell(s->file);
    if (end < 0) {
        s->osAt = kPosUnknown;
        return false;
    }
    s->osAt = static_cast<uint64_t>(end);
    *size = static_cast<uint64_t>(end) > kMaxSize ? kMaxSize : static_cast<uint32_t>(end);
    return true;
}

// ---- The buffer ---------------------------------------------------------------------

// Forgets what the stream knew of its file when another stream has written
// to a file since it last looked; its own pending bytes stay.
void Refresh(StreamSlot* s) {
    if (s->epoch == gEpoch) return;
    s->epoch = gEpoch;
    if (s->use == kBufferRead) s->use = kBufferEmpty;
    s->sizeKnown = 0;
}

// Writes the pending bytes to the file; false when that comes short (the
// bytes are dropped: the failure is the caller's to report).
bool Flush(uint16_t h) {
    StreamSlot* s = &gStreams[h];
    if (s->use != kBufferPending) return true;
    s->use = kBufferEmpty;
    --gPendingStreams;
    return OsWrite(s, s->start, BufferOf(h), s->fill);
}

// Writes out what every other stream holds, so that a new look at any file
// sees it.
bool FlushOthers(uint16_t except) {
    if (gPendingStreams == 0) return true;
    bool ok = true;
    for (uint16_t h = kStreamFirstFile; h < kStreamSlots; ++h) {
        if (h != except && gStreams[h].file != nullptr) ok = Flush(h) && ok;
    }
    return ok;
}

// The file's size, with the bytes still pending; false when it cannot be had.
bool Size(uint16_t h, uint32_t* size) {
    StreamSlot* s = &gStreams[h];
    Refresh(s);
    if (!s->sizeKnown) {
        uint32_t os = 0;
        if (!OsSize(s, &os)) return false;
        if (s->use == kBufferPending && s->start + s->fill > os) os = s->start + s->fill;
        s->size = os;
        s->sizeKnown = 1;
    }
    *size = s->size;
    return true;
}

// The bytes of the file from at on that the buffer holds, refilled from
// the file when it does not hold at: their count (0 at the end), *bytes
// their start.
uint32_t Window(uint16_t h, uint32_t at, const char** bytes) {
    StreamSlot* s = &gStreams[h];
    Refresh(s);
    if (s->use == kBufferPending && !Flush(h)) return 0;
    if (s->use != kBufferRead || at < s->start || at >= s->start + s->fill) {
        s->use = kBufferEmpty;
        FlushOthers(h);
        Refresh(s);
        if (s->sizeKnown && at >= s->size) return 0;
        uint32_t want = kStreamBuffer;
        if (s->sizeKnown && s->size - at < want) want = s->size - at;
        uint32_t got = OsRead(s, at, BufferOf(h), want);
        if (got < want) {
            // A read that comes short has found the end of the file.
            s->size = at + got;
            s->sizeKnown = 1;
        }
        if (got == 0) return 0;
        s->use = kBufferRead;
        s->start = at;
        s->fill = got;
    }
    *bytes = BufferOf(h) + (at - s->start);
    return s->start + s->fill - at;
}

// Copies up to n bytes from at into out; the count.
uint32_t ReadAt(uint16_t h, uint32_t at, char* out, uint32_t n) {
    uint32_t got = 0;
    while (got < n) {
        const char* bytes;
        uint32_t have = Window(h, at + got, &bytes);
        if (have == 0) break;
        if (have > n - got) have = n - got;
        std::memcpy(out + got, bytes, have);
        got += have;
    }
    return got;
}

// Writes n bytes at at through the buffer; false when a write to the file
// came short. The position ends after them.
bool WriteAt(uint16_t h, uint32_t at, const char* bytes, uint32_t n) {
    StreamSlot* s = &gStreams[h];
    if (!s->canWrite) return false;
    Refresh(s);
    if (s->append && !Size(h, &at)) at = s->position;
    if (s->use == kBufferRead) s->use = kBufferEmpty;
    bool ok = true;
    if (s->use == kBufferPending &&
        (at != s->start + s->fill || s->fill + static_cast<uint64_t>(n) > kStreamBuffer)) {
        ok = Flush(h);
    }
    if (ok && n >= kStreamBuffer) {
        ok = OsWrite(s, at, bytes, n);
    } else if (ok && n > 0) {
        if (s->use != kBufferPending) {
            s->use = kBufferPending;
            s->start = at;
            s->fill = 0;
            ++gPendingStreams;
        }
        std::memcpy(BufferOf(h) + s->fill, bytes, n);
        s->fill += n;
        s->epoch = ++gEpoch;
    }
    uint64_t end = static_cast<uint64_t>(at) + n;
    uint32_t end32 = end > kMaxSize ? kMaxSize : static_cast<uint32_t>(end);
    if (s->sizeKnown && end32 > s->size) s->size = end32;
    s->position = end32;
    return ok;
}

bool CloseSlot(uint16_t h) {
    if (h < kStreamFirstFile || !IsOpenHandle(h)) return true;
    bool ok = Flush(h);
    int r = std::fclose(gStreams[h].file);
    gStreams[h] = StreamSlot{};
    return r == 0 && ok;
}

// Writes the text at the position (0xffff = end) in pieces of 512 bytes.
// *count receives the bytes taken; false when any piece came short. The
// standard streams are written where they stand and flushed at once.
bool WritePieces(uint16_t h, uint32_t position, StrRef text, uint32_t* count) {
    *count = 0;
    FILE* f = SlotFile(h);
    if (f == nullptr || text.ptr == nullptr) return false;
    if (h >= kStreamFirstFile) {
        StreamSlot* s = &gStreams[h];
        if (!s->canWrite) return false;
        // A port (a file that cannot be positioned) has no end to find: it
        // is written where it stands.
        uint32_t at = position;
        if (position == kStreamAtEnd && !Size(h, &at)) at = s->position;
        if (!WriteAt(h, at, text.ptr, text.len)) return false;
        *count = text.len;
        return true;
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

// The byte at at, or -1 at the end of the file.
int ByteAt(uint16_t h, uint32_t at) {
    const char* bytes;
    return Window(h, at, &bytes) == 0 ? -1 : static_cast<unsigned char>(bytes[0]);
}

// Reads one line from the stream's position: CR LF, a lone CR or a lone LF
// ends it and is consumed; a line of the single byte 0x1A is skipped.
//
// A line longer than the buffer gives what fits, and the stream is left
// just after those bytes, so the rest of the line is the next read and no
// byte is lost; when a line end follows them directly it is consumed with
// them, so a line exactly as long as the buffer reads as one line.
uint16_t ReadLine(uint16_t h, char* buffer, uint16_t size) {
    StreamSlot* s = &gStreams[h];
    if (size == 0) return 0;
    for (;;) {
        uint32_t start = s->position;
        uint32_t got = 0;
        bool ended = false;  // a line end follows the bytes taken
        bool atEnd = false;  // the file ends after them
        while (got < size) {
            const char* bytes;
            uint32_t have = Window(h, start + got, &bytes);
            if (have == 0) {
                atEnd = true;
                break;
            }
            if (have > size - got) have = size - got;
            uint32_t i = 0;
            while (i < have && bytes[i] != '\r' && bytes[i] != '\n') ++i;
            std::memcpy(buffer + got, bytes, i);
            got += i;
            if (i < have) {
                ended = true;
                break;
            }
        }
        if (got == 0 && atEnd) return kNotFound;
        uint32_t consumed = 0;
        bool complete = ended || atEnd;
        if (!complete) {
            // A full buffer: a line end right after it belongs to this line.
            int c = ByteAt(h, start + got);
            ended = c == '\r' || c == '\n';
            complete = ended || c < 0;
        }
        if (ended) {
            consumed = ByteAt(h, start + got) == '\r' && ByteAt(h, start + got + 1) == '\n' ? 2 : 1;
        }
        s->position = start + got + consumed;
        if (complete && got == 1 && buffer[0] == kEndOfFileChar) continue;
        return static_cast<uint16_t>(got);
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
    StreamSlot* s = &gStreams[h];
    if (!s->canRead) return kNotFound;
    if (position != kStreamCurrent) s->position = position;
    if (line) return ReadLine(h, buffer, size);
    if (length == 0 || size == 0) return 0;
    uint32_t want = length < size ? length : size;
    uint32_t got = ReadAt(h, s->position, buffer, want);
    s->position += got;
    return got == 0 ? kNotFound : static_cast<uint16_t>(got);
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
    // What other streams hold is written out first, so the file opens as
    // the program has written it.
    FlushOthers(slot);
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
    // The stream's own buffer stands in for the library's.
    std::setvbuf(f, nullptr, _IONBF, 0);
    s.file = f;
    bool update = mode[2] == '+';
    s.canRead = mode[0] == 'r' || update;
    s.canWrite = mode[0] != 'r' || update;
    s.append = mode[0] == 'a';
    s.use = kBufferEmpty;
    s.sizeKnown = mode[0] == 'w';
    s.size = 0;
    s.position = 0;
    s.osAt = mode[0] == 'a' ? kPosUnknown : 0;
    s.epoch = gEpoch;
    return slot;
}

void StreamClose(uint16_t handle) {
    CloseSlot(handle);
}

ErrorCode StreamFlush(uint16_t handle) {
    StreamSlot* s = FileSlot(handle);
    if (s == nullptr) {
        FILE* f = SlotFile(handle);
        return f == nullptr || std::fflush(f) == 0 ? 0 : kErrFileIO;
    }
    return Flush(handle) ? 0 : kErrFileIO;
}

void StreamCloseAll() {
    for (uint16_t h = kStreamFirstFile; h < kStreamSlots; ++h) CloseSlot(h);
}

ErrorCode StreamSeek(uint16_t handle, uint32_t position) {
    StreamSlot* s = FileSlot(handle);
    if (s == nullptr) {
        FILE* f = SlotFile(handle);
        if (f == nullptr || std::fseek(f, static_cast<long>(position), SEEK_SET) != 0)
            return kErrDiskIO;
        return 0;
    }
    s->position = position;
    return 0;
}

uint32_t StreamSize(uint16_t handle) {
    if (handle < kStreamFirstFile) return 0xffff;
    uint32_t size = 0;
    if (FileSlot(handle) == nullptr || !Size(handle, &size)) return 0;
    return size;
}

int StreamAtEnd(uint16_t handle) {
    StreamSlot* s = FileSlot(handle);
    if (s == nullptr) {
        FILE* f = SlotFile(handle);
        return f == nullptr || std::feof(f) ? 1 : 0;
    }
    // A position inside the bytes read needs no look at the file.
    Refresh(s);
    if (s->use == kBufferRead && s->position >= s->start && s->position < s->start + s->fill)
        return 0;
    uint32_t size = 0;
    if (!Size(handle, &size)) return 1;
    return s->position >= size ? 1 : 0;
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
    // Written through at once: the file shows it to any reader.
    bool ok = WritePieces(handle, position, text, &count);
    if (ok && handle >= kStreamFirstFile) ok = Flush(handle);
    return ok ? 0 : kNotFound;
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
