// File streams: opening and its failures, the stream table's bounds, the
// line reader with every kind of line end and line length, fixed reads,
// writes, and the whole-file operations.
#include "core/streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/errors.h"
#include "device_root_fixture.h"
#include "platform/refused_writes.h"

namespace {

using StreamsTest = DeviceRootTest;

// The error register packs the error code in the low 16 bits and the module that noted it in the
// high 16 bits.
constexpr uint32_t kNoted164 = kErrFileNotFound | (uint32_t{kModStreams} << 16);

// All lines of the file read with the given buffer size, each checked for
// not writing past the buffer.
std::vector<std::string> ReadAll(uint16_t h, uint16_t bufferSize) {
    // A test passes the whole expected list, so lines that are lost, split or made up all show as
    // a difference.
    std::vector<std::string> lines;
    // The 16 extra bytes hold a pattern that is checked after every read, the last one included.
    std::vector<char> buffer(bufferSize + 16, '#');
    // The bound ends the loop even if a faulty reader never reports the end.
    for (int guard = 0; guard < 10000; ++guard) {
        // The first 0xffff reads on from the current position, the second asks for a line instead
        // of a fixed number of bytes.
        uint16_t n = StreamRead(h, 0xffff, 0xffff, buffer.data(), bufferSize);
        EXPECT_EQ(std::string(buffer.data() + bufferSize, 16), std::string(16, '#'))
            << "written past the buffer";
        // The end is 0xffff and not 0, because 0 is the length of an empty line.
        if (n == 0xffff) break;
        EXPECT_LE(n, bufferSize);
        lines.emplace_back(buffer.data(), n);
    }
    return lines;
}

TEST_F(StreamsTest, ConsoleNameGivesTheStandardStreams) {
    // For this name the flags only choose the stream: 0 is input, 1 is output.
    EXPECT_EQ(StreamOpen(T("CON"), kOpenUpdate | kOpenNoUpdate), 0);
    EXPECT_EQ(StreamOpen(T("CON"), kOpenWrite), 1);
    EXPECT_EQ(StreamOpen(T("CON"), kOpenWrite | kOpenAppend), 0) << "only flags exactly 2 write";
    // Closing a standard handle has no effect, as the write to handle 1 below still succeeds.
    StreamClose(0);
    StreamClose(1);
    EXPECT_EQ(StreamSize(1), 0xffffu);
    EXPECT_EQ(StreamWriteText(1, 0xffff, T("")), 0) << "standard output is still there";
    EXPECT_FALSE(Exists("CON"));
}

TEST_F(StreamsTest, MissingFileIsCreatedUnlessNoUpdate) {
    uint16_t h = StreamOpen(T("\\new.txt"), kOpenUpdate);
    // File handles run from kStreamFirstFile up to below kStreamSlots. Failure results lie outside
    // that range, so callers test a handle against kStreamSlots.
    ASSERT_GE(h, kStreamFirstFile);
    ASSERT_LT(h, kStreamSlots);
    EXPECT_TRUE(Exists("new.txt"));
    EXPECT_EQ(StreamSize(h), 0u);
    StreamClose(h);
    EXPECT_EQ(ErrorLast(), 0u);

    // A quiet open returns the error code itself and leaves the register alone. Without the quiet
    // flag the result is 0xffff, and the code and name are found in the register.
    EXPECT_EQ(StreamOpen(T("\\missing.txt"), kOpenUpdate | kOpenNoUpdate | kOpenQuiet), 164);
    EXPECT_EQ(ErrorLast(), 0u) << "quiet: nothing noted";
    EXPECT_EQ(S(ErrorDetail()), "");

    EXPECT_EQ(StreamOpen(T("\\missing.txt"), kOpenUpdate | kOpenNoUpdate), 0xffff);
    EXPECT_EQ(ErrorLast(), kNoted164);
    EXPECT_EQ(S(ErrorDetail()), "\\missing.txt");
    EXPECT_FALSE(Exists("missing.txt"));
}

TEST_F(StreamsTest, NameBounds) {
    // Folders keep each component within what the file system allows.
    std::string dir(100, 'd');
    Folder(dir + "/" + dir + "/" + dir);
    std::string prefix = "\\" + dir + "\\" + dir + "\\" + dir + "\\";
    // The prefix has 304 bytes (three folders of 100 and four separators), which leaves 79 for the
    // file name.
    std::string longest = prefix + std::string(383 - prefix.size(), 'f');
    ASSERT_EQ(longest.size(), 383u);
    uint16_t h = StreamOpen(T(longest), kOpenUpdate | kOpenQuiet);
    EXPECT_LT(h, kStreamSlots) << "383 bytes is allowed";
    StreamClose(h);
    struct Case {
        const char* what;
        std::string name;
    };
    // The name with a NUL needs its length of 11 given. Cut at the NUL it would read "\a.txt", so
    // the check after the loop makes sure that no such file was created.
    const Case refused[] = {
        {"empty", ""},
        {"384 bytes", longest + "g"},
        {"a NUL byte inside", std::string("\\a.txt\0.bak", 11)},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(StreamOpen(T(c.name), kOpenUpdate | kOpenQuiet), kErrBadInputData) << c.what;
    }
    EXPECT_FALSE(Exists("a.txt"));
    // An error text has no bytes to use as a name. This open is not quiet, so the refusal is also
    // noted.
    EXPECT_EQ(StreamOpen(StrError(130), kOpenUpdate), 0xffff) << "an error text as name";
    EXPECT_EQ(ErrorLast(), kErrBadInputData | (uint32_t{kModStreams} << 16));
}

TEST_F(StreamsTest, ThirtySevenFilesAtMost) {
    std::vector<uint16_t> handles;
    // Fills all the slots for files, so the next open has nowhere to go.
    for (int i = 0; i < 37; ++i) {
        uint16_t h = StreamOpen(T("\\f" + std::to_string(i)), kOpenUpdate);
        ASSERT_LT(h, kStreamSlots) << i;
        handles.push_back(h);
    }
    // The same refusal is tried quietly and then noted, giving the code in the result first and in
    // the register after.
    EXPECT_EQ(StreamOpen(T("\\one.more"), kOpenUpdate | kOpenQuiet), kErrDataOutBound);
    EXPECT_EQ(StreamOpen(T("\\one.more"), kOpenUpdate), 0xffff);
    EXPECT_EQ(ErrorLast(), kErrDataOutBound | (uint32_t{kModStreams} << 16));
    StreamClose(handles[10]);
    // Freeing one slot in the middle is enough for the open to succeed, and its number is given
    // out again.
    EXPECT_EQ(StreamOpen(T("\\one.more"), kOpenUpdate), handles[10]) << "the freed slot";
    StreamClose(kStreamSlots);  // out of range: nothing happens
    StreamClose(0xffff);
}

TEST_F(StreamsTest, LineEnds) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> lines;
    };
    // In the second row CR LF, LF, CR and CR LF give four empty lines before "x". The byte 0x1a is
    // dropped only when it is the whole line, with or without a line end; beside other bytes it is
    // data. The NUL row passes its length of 6 so that the literal is not cut.
    const Case cases[] = {
        {"mixed ends", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"empty lines", "\r\n\n\r\r\nx\r\n", {"", "", "", "", "x"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"only the end-of-file byte", "\x1a", {}},
        {"end-of-file byte line skipped", "x\r\n\x1a\r\ny\n\x1a", {"x", "y"}},
        {"end-of-file byte inside a line kept", "a\x1a\n", {"a\x1a"}},
        {"NUL bytes", std::string("a\0b\n\0\n", 6), {std::string("a\0b", 3), std::string(1, '\0')}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("lines.txt", c.content);
        uint16_t h = StreamOpen(T("\\lines.txt"), kOpenUpdate | kOpenNoUpdate);
        ASSERT_LT(h, kStreamSlots);
        // 100 bytes is more than any line here, so only line ends split the content.
        EXPECT_EQ(ReadAll(h, 100), c.lines);
        EXPECT_EQ(StreamAtEnd(h), 1);
        StreamClose(h);
    }
}

// Lines longer than the buffer come in pieces that fit, nothing lost; a
// line end right after a full buffer belongs to that line. The file is read
// in pieces of 512 bytes, so ends on both sides of a piece are covered.
TEST_F(StreamsTest, LongLinesAndSmallBuffers) {
    // With 511 bytes before it, the CR is the last byte of the first 512-byte piece and the LF the
    // first of the next. The reader has to look into the next piece before it knows whether an LF
    // belongs to the CR.
    std::string l511(511, 'a');
    std::string l1000(1000, 'b');
    struct Case {
        const char* what;
        std::string content;
        uint16_t buffer;
        std::vector<std::string> lines;
    };
    // The first row gives 600 and then 400 bytes of one line. With a buffer of one byte, "ab"
    // comes as "a" and "b", and the CR LF goes with the "b" instead of giving an empty line. A
    // buffer of 0xfffe keeps each length apart from the end mark 0xffff.
    const Case cases[] = {
        {"line longer than the buffer",
         l1000 + "\nz",
         600,
         {l1000.substr(0, 600), l1000.substr(600), "z"}},
        {"line as long as the buffer", "abcd\r\nef", 4, {"abcd", "ef"}},
        {"CR LF across a piece boundary", l511 + "\r\nnext", 2000, {l511, "next"}},
        {"CR at a piece end, no LF", l511 + "\rnext", 2000, {l511, "next"}},
        {"no line end at all", std::string(3000, 'n'), 0xfffe, {std::string(3000, 'n')}},
        {"buffer of one byte", "ab\r\nc", 1, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("long.txt", c.content);
        uint16_t h = StreamOpen(T("\\long.txt"), kOpenUpdate | kOpenNoUpdate);
        ASSERT_LT(h, kStreamSlots);
        EXPECT_EQ(ReadAll(h, c.buffer), c.lines);
        StreamClose(h);
    }
}

TEST_F(StreamsTest, FixedReadsAndPositions) {
    Write("data.bin", "0123456789");
    uint16_t h = StreamOpen(T("\\data.bin"), kOpenUpdate | kOpenNoUpdate);
    char buf[8] = {};
    // The arguments after the handle are the position and the number of bytes; the read leaves the
    // position behind them, at 5.
    EXPECT_EQ(StreamRead(h, 2, 3, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "234");
    EXPECT_EQ(StreamRead(h, 0xffff, 3, buf, sizeof buf), 3) << "from the current position";
    EXPECT_EQ(std::string(buf, 3), "567");
    EXPECT_EQ(StreamRead(h, 0, 100, buf, 4), 4) << "never past the buffer";
    // Only 2 of the 10 bytes lie at or after position 8, so the read is shortened and not refused.
    EXPECT_EQ(StreamRead(h, 8, 100, buf, sizeof buf), 2) << "never past the end";
    EXPECT_EQ(StreamAtEnd(h), 1);
    // With nothing left the result is 0xffff, not a count of 0; a position past the end gives the
    // same.
    EXPECT_EQ(StreamRead(h, 0xffff, 1, buf, sizeof buf), 0xffff);
    EXPECT_EQ(StreamRead(h, 50, 1, buf, sizeof buf), 0xffff);
    // Seeking back clears the end state.
    EXPECT_EQ(StreamSeek(h, 4), 0);
    EXPECT_EQ(StreamAtEnd(h), 0);
    EXPECT_EQ(StreamSize(h), 10u);
    EXPECT_EQ(StreamRead(h, 0xffff, 1, buf, sizeof buf), 1) << "the size kept the position";
    EXPECT_EQ(buf[0], '4');
    StreamClose(h);
    // A closed handle fails in each call's own way: 0xffff for a read, an error code for a seek, 0
    // for the size.
    EXPECT_EQ(StreamRead(h, 0, 1, buf, sizeof buf), 0xffff) << "a closed handle";
    EXPECT_EQ(StreamSeek(h, 0), kErrDiskIO);
    EXPECT_EQ(StreamSize(h), 0u);
}

TEST_F(StreamsTest, WritesAtAPositionOrTheEnd) {
    uint16_t h = StreamOpen(T("\\out.txt"), kOpenUpdate);
    std::string big(2000, 'x');  // several pieces
    // For a write 0xffff means the end of the file, not the current position: "END" lands behind
    // the x's although the write before it was at 0.
    EXPECT_EQ(StreamWrite(h, 0xffff, T(big)), 2000);
    EXPECT_EQ(StreamWrite(h, 0, T("AB")), 2);
    EXPECT_EQ(StreamWrite(h, 0xffff, T("END")), 3);
    // StreamWrite answers an error text with 0xffff, while StreamWriteText hands back the code the
    // text carries, here 145, and gives 0 instead of a count on success.
    EXPECT_EQ(StreamWrite(h, 0, StrError(145)), 0xffff);
    EXPECT_EQ(StreamWriteText(h, 0, StrError(145)), 145);
    EXPECT_EQ(StreamWriteText(h, 2, T("cd")), 0);
    char buf[4];
    // The write of "cd" ended at 4, so reading on from there meets an x.
    EXPECT_EQ(StreamRead(h, 0xffff, 1, buf, sizeof buf), 1) << "a read right after a write";
    EXPECT_EQ(buf[0], 'x');
    StreamClose(h);
    // Four of the 2000 x's were overwritten, and neither error text left a byte in the file.
    EXPECT_EQ(Read("out.txt"), "ABcd" + std::string(1996, 'x') + "END");

    uint16_t ro = StreamOpen(T("\\out.txt"), kOpenUpdate | kOpenNoUpdate);
    EXPECT_EQ(StreamWrite(ro, 0xffff, T("no")), 0xffff) << "read-only stream";
    EXPECT_EQ(StreamWriteText(ro, 0xffff, T("no")), 0xffff);
    StreamClose(ro);
}

// Writes gather in the stream's buffer; whatever reads the file in this
// program sees them at once: another stream over it, a new open, the
// whole-file reads. The file holds them all once the stream is closed.
TEST_F(StreamsTest, BufferedWritesAreSeenAtOnceAndKeptAtClose) {
    // The file has to exist first, because the reader is opened without leave to create it.
    Write("log.txt", "");
    uint16_t reader = StreamOpen(T("\\log.txt"), kOpenUpdate | kOpenNoUpdate);
    uint16_t writer = StreamOpen(T("\\log.txt"), kOpenUpdate);
    ASSERT_LT(reader, kStreamSlots);
    ASSERT_LT(writer, kStreamSlots);
    std::string expected;
    char buf[128];
    // About 105,000 bytes are written in all, and the longest line has 60, so each fits the
    // 128-byte read buffer.
    for (int i = 0; i < 3000; ++i) {  // past the buffer more than once
        std::string line = "line " + std::to_string(i) + std::string(i % 50, '.') + "\r\n";
        ASSERT_EQ(StreamWrite(writer, 0xffff, T(line)), line.size()) << i;
        // Taken before the line is added, so it is the position where this line starts.
        uint32_t at = static_cast<uint32_t>(expected.size());
        expected += line;
        if (i % 997 == 0) {
            uint16_t n = StreamRead(reader, at, 0xffff, buf, sizeof buf);
            ASSERT_EQ(std::string(buf, n), line.substr(0, line.size() - 2)) << i;
            // FileSize goes by name and not through the writer's handle, so it too must count
            // bytes that are still buffered.
            EXPECT_EQ(FileSize(T("\\log.txt")), expected.size()) << i;
        }
    }
    EXPECT_EQ(StreamSize(writer), expected.size());
    EXPECT_EQ(S(FileLoad(T("\\log.txt"), static_cast<uint32_t>(expected.size() - 5), 5)),
              expected.substr(expected.size() - 5));
    // Leaves the end of the file for its start; the reader must see this change at once as well.
    EXPECT_EQ(StreamWrite(writer, 0, T("LINE")), 4) << "a write elsewhere";
    EXPECT_EQ(StreamRead(reader, 0, 4, buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "LINE");
    StreamClose(reader);
    StreamClose(writer);
    EXPECT_EQ(Read("log.txt"), "LINE" + expected.substr(4));
}

// A write the file refuses reaches the caller: a buffered one at the flush
// (or at the write that fills the buffer), one written through at once.
TEST_F(StreamsTest, AWriteTheFileRefusesIsReported) {
    // Opened before the refusals start, so that only the writes can fail.
    uint16_t h = StreamOpen(T("\\full.txt"), kOpenUpdate);
    ASSERT_LT(h, kStreamSlots);
    RefusedWrites full;
    // Without refusals in force the failures expected below would not occur, so the test stops
    // here.
    ASSERT_TRUE(full.Armed());
    EXPECT_EQ(StreamWrite(h, 0xffff, T("kept for now")), 12) << "buffered";
    EXPECT_EQ(StreamFlush(h), kErrFileIO);
    // The failed flush has dropped the buffered bytes; they are not kept for another try.
    EXPECT_EQ(StreamFlush(h), 0) << "nothing left to write";
    EXPECT_EQ(StreamWriteText(h, 0xffff, T("through")), 0xffff);
    std::string big(60000, 'x');
    // 60000 bytes still fit the buffer, so the call reports success. The second 60000 do not, and
    // the refusal reaches that caller.
    EXPECT_EQ(StreamWrite(h, 0xffff, T(big)), big.size());
    EXPECT_EQ(StreamWrite(h, 0xffff, T(big)), 0xffff) << "the write that fills the buffer";
    StreamClose(h);
}

TEST_F(StreamsTest, ReadLineMakesOneAreaEntry) {
    Write("two.txt", "first\r\nsecond");
    uint16_t h = StreamOpen(T("\\two.txt"), kOpenUpdate | kOpenNoUpdate);
    // Each line read should add exactly one entry to the area, so two reads move the mark by 2.
    uint16_t mark = AreaMark();
    StrRef a = StreamReadLine(h, 0xffff, 0xffff);
    StrRef b = StreamReadLine(h, 0xffff, 0xffff);
    EXPECT_EQ(S(a), "first");
    EXPECT_EQ(S(b), "second");
    EXPECT_EQ(AreaMark(), mark + 2);
    // At the end the result is an error text, which a caller can tell from an empty line.
    EXPECT_EQ(S(StreamReadLine(h, 0xffff, 0xffff)), Err(kErrDiskIO));
    // "first" and its CR LF take 7 bytes, so position 7 is the start of "second".
    EXPECT_EQ(S(StreamReadLine(h, 7, 3)), "sec");
    StreamClose(h);
}

// The hook is a plain function without arguments, so the handle reaches it through this global.
uint16_t gInput;
uint16_t InputHandle() {
    return gInput;
}

TEST_F(StreamsTest, InputLineReadsTheInputHandle) {
    EXPECT_EQ(S(StreamInputLine()), "") << "no hook";
    Write("input.txt", "one\r\ntwo\r\n");
    gInput = StreamOpen(T("\\input.txt"), kOpenUpdate | kOpenNoUpdate);
    gInputHandleHook = InputHandle;
    EXPECT_EQ(S(StreamInputLine()), "one");
    EXPECT_EQ(S(StreamInputLine()), "two");
    // No hook, the end of the input and a closed handle all give an empty text here, the same as
    // an empty line would.
    EXPECT_EQ(S(StreamInputLine()), "") << "at the end";
    StreamClose(gInput);
    EXPECT_EQ(S(StreamInputLine()), "") << "a closed handle";
    gInput = 0;
    EXPECT_EQ(S(StreamInputLine()), "");
    // The hook is global and would otherwise stay in place for later tests.
    gInputHandleHook = nullptr;
}

TEST_F(StreamsTest, WholeFileReads) {
    Write("w.txt", "a\r\nb\nc");
    EXPECT_EQ(FileSize(T("\\w.txt")), 6u);
    EXPECT_EQ(FileSize(T("\\none.txt")), 0u);
    char buf[16];
    // Starts behind "a" and its CR LF; the 0xffff asks for everything up to the end, in contrast
    // to a stream read, where it asks for a line.
    EXPECT_EQ(FileRead(T("\\w.txt"), 3, 0xffff, buf, sizeof buf), 3) << "up to the end";
    EXPECT_EQ(std::string(buf, 3), "b\nc");
    EXPECT_EQ(FileRead(T("\\w.txt"), 0, 0xffff, buf, 2), 2);
    EXPECT_EQ(FileRead(T("\\none.txt"), 0, 1, buf, sizeof buf), 0xffff);
    // A length of -1 loads the whole file.
    EXPECT_EQ(S(FileLoad(T("\\w.txt"), 0, -1)), "a\r\nb\nc");
    EXPECT_EQ(S(FileLoad(T("\\w.txt"), 1, 2)), "\r\n");
    // Only 2 bytes are left from position 4. FileLoad fails when it cannot get all it was asked
    // for, where FileRead would return the shorter count.
    EXPECT_EQ(S(FileLoad(T("\\w.txt"), 4, 5)), Err(0xffff)) << "the read comes short";
    EXPECT_EQ(S(FileLoad(T("\\none.txt"), 0, -1)), Err(0xffff));
    // The length is refused for its size before the read is tried: this file has 6 bytes and would
    // otherwise give the short-read result.
    EXPECT_EQ(S(FileLoad(T("\\w.txt"), 0, 200000)), Err(kErrOutOfMemory));
    // CR LF and LF each become one separator, which may be longer than a byte, and none is added
    // after the last line.
    EXPECT_EQ(S(FileLoadText(T("\\w.txt"), T(","))), "a,b,c");
    EXPECT_EQ(S(FileLoadText(T("\\w.txt"), T(";;"))), "a;;b;;c");
    Write("empty.txt", "");
    EXPECT_EQ(S(FileLoad(T("\\empty.txt"), 0, -1)), "");
    EXPECT_EQ(ErrorLast(), 0u) << "missing files are results, not notes";
}

TEST_F(StreamsTest, WholeFileWrites) {
    // 0xffff appends and creates the file if needed; a position from 0 up overwrites in place, as
    // the X at 1 shows.
    EXPECT_EQ(FileWrite(T("\\f.txt"), 0xffff, T("one")), 3) << "created";
    EXPECT_EQ(FileWrite(T("\\f.txt"), 0xffff, T("two")), 3);
    EXPECT_EQ(Read("f.txt"), "onetwo");
    EXPECT_EQ(FileWrite(T("\\f.txt"), 1, T("X")), 1);
    EXPECT_EQ(Read("f.txt"), "oXetwo");
    EXPECT_EQ(FileWrite(T("\\f.txt"), kWriteReplace, T("new")), 3);
    EXPECT_EQ(Read("f.txt"), "new");
    EXPECT_EQ(FileWrite(T("\\g.txt"), kWriteReplace, T("fresh")), 5);
    EXPECT_EQ(Read("g.txt"), "fresh");
    // A negative position with no meaning of its own is refused, and so is an error text as
    // content; "new!" below shows that neither touched the file.
    EXPECT_EQ(FileWrite(T("\\f.txt"), -7, T("bad")), 0xffff);
    EXPECT_EQ(FileWrite(T("\\f.txt"), 0xffff, StrError(145)), 0xffff);
    // FileWriteCheck returns 0 or an error code where FileWrite returns the number of bytes or
    // 0xffff.
    EXPECT_EQ(FileWriteCheck(T("\\f.txt"), 0xffff, T("!")), 0);
    EXPECT_EQ(FileWriteCheck(T("\\nofolder\\f.txt"), 0xffff, T("!")), kErrFileIO);
    EXPECT_EQ(Read("f.txt"), "new!");
    // Replacing with an empty text empties the file; the 0 is the count of bytes, not a failure.
    EXPECT_EQ(FileWrite(T("\\f.txt"), kWriteReplace, T("")), 0);
    EXPECT_EQ(Read("f.txt"), "");
    // The file that a replace writes first must not be left behind.
    EXPECT_FALSE(Exists("f.txt~new"));
}

// Replacing goes through a new file beside the old one: when that cannot be
// written the old file stays as it was.
TEST_F(StreamsTest, FailedReplaceKeepsTheOldFile) {
    Write("keep.txt", "old content");
    // A folder under the name of the new file blocks the replace before the old file is touched.
    Folder("keep.txt~new");  // the new content cannot be written there
    EXPECT_EQ(FileWrite(T("\\keep.txt"), kWriteReplace, T("new content")), 0xffff);
    EXPECT_EQ(FileWriteCheck(T("\\keep.txt"), kWriteReplace, T("new content")), kErrFileIO);
    EXPECT_EQ(Read("keep.txt"), "old content");
    // The register holds the file error noted on the way, while the caller of FileWriteCheck gets
    // kErrFileIO.
    EXPECT_EQ(ErrorLast(), kNoted164);
    // Only the first 9 characters, the file name, are compared.
    EXPECT_EQ(S(ErrorDetail()).substr(0, 9), "\\keep.txt");
}

TEST_F(StreamsTest, DeleteAndRename) {
    Write("d.txt", "x");
    EXPECT_EQ(FileRename(T("\\d.txt"), T("\\e.txt")), 0);
    EXPECT_TRUE(Exists("e.txt"));
    EXPECT_EQ(FileRename(T("\\d.txt"), T("\\e.txt")), 0xffff);
    Write("f.txt", "y");
    // A rename does not replace an existing target, and the source stays, as the delete that
    // follows succeeds.
    EXPECT_EQ(FileRename(T("\\e.txt"), T("\\f.txt")), 0xffff) << "the target exists";
    EXPECT_EQ(FileDelete(T("\\e.txt")), 0);
    EXPECT_FALSE(Exists("e.txt"));
    EXPECT_EQ(FileDelete(T("\\e.txt")), kErrFeatureRemoved);
    // Cut at the NUL this name would be "\f.txt", which exists; it must be refused whole, or the
    // wrong file would be deleted.
    EXPECT_EQ(FileDelete(T(std::string("\\f.txt\0x", 8))), kErrFeatureRemoved);
    EXPECT_TRUE(Exists("f.txt"));
}

}  // namespace
