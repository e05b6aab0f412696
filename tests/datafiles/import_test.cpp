// The runtime's import of CSV rows: values checked for their fields, a
// file of rows imported with the rows that fail left out and counted.
#include "datafiles/import.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample_runtime.h"

namespace {

class Import : public SampleRuntime {
   protected:
    // What the application's logs under the device root hold.
    std::string LogText() {
        std::string text;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            std::string name = e.path().filename().string();
            if (name.size() >= 7 && name.compare(name.size() - 7, 7, "log.txt") == 0)
                text += Read(std::filesystem::relative(e.path(), root).string());
        }
        return text;
    }
};

TEST_F(Import, ValuesAreCheckedForTheirFieldAsTypedValuesAre) {
    struct Case {
        uint16_t file, field;  // items: 1 CODE A10, 4 PRICE 2 decimals; movements 1 DOC C6, 2 DATE
        std::string value;
        const char* stored;  // or the reason, with a leading "!"
    } cases[] = {
        {1, 1, "A100", "A100"},
        {1, 1, "", ""},
        {1, 1, "A1234567890", "!'A1234567890' is longer than 10 characters"},
        {1, 4, "1.5", "      1.50"},
        {1, 4, "abc", "!'abc' is not a number"},
        {1, 4, "1.239", "!'1.239' has more than 2 decimals"},
        {1, 4, "12345678", "!'12345678' does not fit in 10 digits"},
        {4, 1, "12a", "!'12a' is not made of digits"},
        {4, 2, "20240229", "20240229"},
        {4, 2, "20230229", "!'20230229' is not a date (YYYYMMDD)"},
        {1, 2, std::string("x\0y", 3), "!the value holds a NUL byte"},
    };
    for (const Case& c : cases) {
        uint16_t m = AreaMark();
        StrRef stored;
        ErrorCode st = ImportValueCheck(*DictField(c.file, c.field), Ref(c.value), &stored);
        std::string got = st == 0 ? Str(stored) : "!" + Str(ErrorDetail());
        EXPECT_EQ(got, c.stored) << c.value;
        AreaRelease(m);
    }
}

TEST_F(Import, AFileOfRowsIsImportedWithTheRowsThatFailLeftOut) {
    Write("My Documents/w.csv",
          "CODE,NAME\r\nW1,North\r\nW1,Again\r\nW2,\"South, by the \"\"river\"\"\"\r\n"
          "TOOLONG,x\r\n\r\nW3\r\n,Nowhere\r\n");
    ASSERT_LE(FileOpen(2, kOpenExclusive), kReadEnd);
    uint32_t imported = 0, skipped = 0;
    EXPECT_EQ(ImportCsvFile(2, STR("\\My Documents\\w.csv"), &imported, &skipped), 0);
    EXPECT_EQ(imported, 3u);
    EXPECT_EQ(skipped, 3u);  // a key 1 twice, a value too long, a blank key 1
    EXPECT_EQ(StoreRecordCount(2), 3u);
    ASSERT_EQ(RecordRead(2, 1, STR("W2  "), 0), kReadFound);
    EXPECT_EQ(Str(StrTrimBlank(FieldGet(2, 2, kHalfCurrent), kTrimBoth)),
              "South, by the \"river\"");
    EXPECT_EQ(FileClose(2), 0);
    EXPECT_EQ(ImportCsvFile(2, STR("\\My Documents\\none.csv"), &imported, &skipped),
              kErrFileNotFound);
}

// A header names the fields in any case. Quoted fields span lines (their
// line ends stored as LF, an empty line kept); a quote inside an unquoted
// field is a byte of it and leaves the next line a row of its own; a row
// the file ends inside its quotes is refused and named by the line it
// begins on.
TEST_F(Import, AQuotedFieldSpansLinesAndAStrayQuoteIsAByte) {
    Write("My Documents/w.csv",
          "code,Name\r\nW1,\"North\r\n\r\nside\"\r\n"
          "W2,5\" pipes\r\nW3,South\r\nW4,\"open\r\nend\r\n");
    ASSERT_LE(FileOpen(2, kOpenExclusive), kReadEnd);
    uint32_t imported = 0, skipped = 0;
    EXPECT_EQ(ImportCsvFile(2, STR("\\My Documents\\w.csv"), &imported, &skipped), 0);
    EXPECT_EQ(imported, 3u);
    EXPECT_EQ(skipped, 1u);
    for (auto [code, name] :
         {std::pair{"W1  ", "North\n\nside"}, {"W2  ", "5\" pipes"}, {"W3  ", "South"}}) {
        ASSERT_EQ(RecordRead(2, 1, Ref(code), 0), kReadFound) << code;
        EXPECT_EQ(Str(StrTrimBlank(FieldGet(2, 2, kHalfCurrent), kTrimBoth)), name);
    }
    EXPECT_EQ(FileClose(2), 0);
    EXPECT_NE(LogText().find("w.csv:7: a quoted field is not closed"), std::string::npos)
        << LogText();
}

// A reset of the sample data beside a transaction log that a program left
// (it flushed a change and ended without closing): the log's records are
// of the files the reset deletes, and none of them reaches the sample
// loaded in their place, then or at a later open.
TEST_F(Import, AResetTakesNothingFromALogAProgramLeft) {
    Write("Pellinor/data/items.csv", "A100,Bolts,BOX,1.50,3,10\n");
    uint16_t loaded = 0;
    ASSERT_EQ(ImportSampleDataCounted(&loaded), 0) << Str(ErrorDetail());
    ASSERT_EQ(loaded, 1u);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (FileOpen(1, 0) > kReadEnd || RecordRead(1, 1, STR("A100"), 0) != kReadFound) _exit(2);
        if (FieldSet(1, 2, STR("Changed")) != 0 || RecordUpdate(1) != 0) _exit(3);
        _exit(FileFlush(1, 0) == 0 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_GT(std::filesystem::file_size(Linux("My Documents/PLSAVES.LOG")), 32u);
    ASSERT_EQ(ImportSampleReset(&loaded), 0) << Str(ErrorDetail());
    EXPECT_EQ(loaded, 1u);
    for (uint8_t flags : {kOpenReadOnly, uint8_t{0}}) {
        ASSERT_EQ(FileOpen(1, flags), kReadFound) << Str(ErrorDetail());
        EXPECT_EQ(StoreRecordCount(1), 1u);
        EXPECT_EQ(Str(StrTrimBlank(FieldGet(1, 2, kHalfCurrent), kTrimBoth)), "Bolts");
        ASSERT_EQ(FileClose(1), 0);
    }
}

}  // namespace
