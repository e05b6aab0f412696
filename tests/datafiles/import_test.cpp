// The runtime's import of CSV rows: rows split as RFC 4180 quotes them,
// values checked for their fields, a file of rows imported with the rows
// that fail left out and counted.
#include "datafiles/import.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample_runtime.h"

namespace {

class Import : public SampleRuntime {};

// The values of each row of text, each as ImportCsvValue gives it, rows
// separated by "|", values by ";"; "!" marks a row left open in a quote.
std::string Rows(StrRef text) {
    std::string out;
    uint32_t at = 0;
    StrRef fields[8];
    uint16_t count = 0;
    bool unclosed = false;
    for (int row = 0; ImportCsvRow(text, &at, fields, 8, &count, &unclosed); ++row) {
        if (row != 0) out += "|";
        for (uint16_t i = 0; i < count; ++i) {
            StrRef v = ImportCsvValue(fields[i]);
            out += (i ? ";" : "") + std::string(v.ptr, v.len);
        }
        if (unclosed) out += "!";
    }
    return out;
}

TEST_F(Import, RowsAreSplitAsTheirQuotesSay) {
    struct Case {
        const char* text;
        const char* rows;
    } cases[] = {
        {"a,b,c", "a;b;c"},
        {"a,b\nc,d\n", "a;b|c;d"},
        {"a,b\r\nc\r\n", "a;b|c"},
        {",,", ";;"},
        {"\"Nut, M6 \"\"hex\"\"\",2", "Nut, M6 \"hex\";2"},
        {"\"two\nlines\",x\ny", "two\nlines;x|y"},
        {"a\rb,c", "a\rb;c"},  // a CR alone is a byte of the field
        {"\"open,x\ny", "open,x\ny!"},
        {"\n\n", "|"},
    };
    for (const Case& c : cases) EXPECT_EQ(Rows(Ref(c.text)), c.rows) << c.text;
}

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
