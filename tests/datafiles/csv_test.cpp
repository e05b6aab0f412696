// The CSV reader and writer that records --csv, import, the sample data
// and the database store's backups share: rows split as their quotes say,
// the lines each row spans, the limits a reader keeps to, and fields
// written so that they read back the same.
#include "datafiles/csv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Bytes {
    std::string text;
    size_t at = 0;
};

int NextByte(void* source) {
    Bytes* b = static_cast<Bytes*>(source);
    return b->at < b->text.size() ? static_cast<unsigned char>(b->text[b->at++]) : -1;
}

// The rows of text, rows separated by "|" and fields by ";", each row
// followed by the lines it spans ("@2" or "@2-3") and "!" when the input
// ended inside its quoted field.
std::string Rows(const std::string& text, size_t fieldMost = SIZE_MAX,
                 size_t columnsMost = SIZE_MAX) {
    Bytes bytes{text};
    CsvReader r;
    CsvReaderInit(&r, NextByte, &bytes);
    r.fieldMost = fieldMost;
    r.columnsMost = columnsMost;
    std::string out;
    std::vector<std::string> row;
    while (CsvRead(&r, &row)) {
        if (!out.empty()) out += "|";
        for (size_t i = 0; i < row.size(); ++i) out += (i ? ";" : "") + row[i];
        out += "@" + std::to_string(r.rowLine);
        if (r.line != r.rowLine) out += "-" + std::to_string(r.line);
        if (r.unclosed) out += "!";
    }
    return out;
}

TEST(Csv, RowsAreSplitAsTheirQuotesSay) {
    struct Case {
        const char* text;
        const char* rows;
    } cases[] = {
        {"", ""},
        {"a,b,c", "a;b;c@1"},
        {"a,b\nc,d\n", "a;b@1|c;d@2"},
        {"a,b\r\nc\r\n", "a;b@1|c@2"},
        {",,", ";;@1"},
        {"\n\n", "@1|@2"},  // an empty line is one empty field
        {"\"\"", "@1"},
        {"\"Nut, M6 \"\"hex\"\"\",2", "Nut, M6 \"hex\";2@1"},
        {"\"two\nlines\",x\ny", "two\nlines;x@1-2|y@3"},
        {"\"two\r\nlines\"\r\n", "two\r\nlines@1-2"},  // CR LF inside quotes is kept
        {"\"a\n\nb\"", "a\n\nb@1-3"},
        {"a\rb,c", "a\rb;c@1"},  // a CR alone is a byte of the field
        {"a\r", "a\r@1"},
        {"5\" screen,x\ny", "5\" screen;x@1|y@2"},  // a quote inside a field is a byte
        {"\"ab\"cd,e", "abcd;e@1"},                 // bytes after the closing quote are kept
        {"\"open,x\ny", "open,x\ny@1-2!"},
        {"a,\"", "a;@1!"},
        {"\"\"\"", "\"@1!"},
    };
    for (const Case& c : cases) EXPECT_EQ(Rows(c.text), c.rows) << c.text;
}

TEST(Csv, AReaderKeepsToItsLimitsAndReadsTheRowToItsEnd) {
    EXPECT_EQ(Rows("abcdef,\"gh\"\"ij\"\nk", 3), "abc;gh\"@1|k@2");
    EXPECT_EQ(Rows("a,b,c,d\ne", SIZE_MAX, 2), "a;b@1|e@2");
}

TEST(Csv, RowBytesCountWhatCameBeforeTheLineEnd) {
    struct Case {
        const char* text;
        size_t bytes;
    } cases[] = {{"\n", 0}, {"\r\n", 0}, {"ab,c\r\n", 4}, {"\"a\"\"b\"\n", 6}, {"\"a\nb\"", 5}};
    for (const Case& c : cases) {
        Bytes bytes{c.text};
        CsvReader r;
        CsvReaderInit(&r, NextByte, &bytes);
        std::vector<std::string> row;
        ASSERT_TRUE(CsvRead(&r, &row));
        EXPECT_EQ(r.rowBytes, c.bytes) << c.text;
    }
}

// A field is quoted only when it must be, and reads back as it was, from
// a C stream as the tool and the backups read.
TEST(Csv, FieldsAreWrittenSoThatTheyReadBackTheSame) {
    struct Case {
        std::string field;
        std::string written;
    } cases[] = {
        {"", ""},
        {"A100", "A100"},
        {"  lead", "  lead"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"cr\r", "\"cr\r\""},
        {std::string("nul\0x", 5), std::string("nul\0x", 5)},
    };
    for (const Case& c : cases) {
        std::string line;
        CsvPut(&line, c.field.data(), c.field.size());
        EXPECT_EQ(line, c.written);
        line += ",x\n";
        std::FILE* in = fmemopen(line.data(), line.size(), "rb");
        ASSERT_NE(in, nullptr);
        CsvReader r;
        CsvReaderInit(&r, CsvFileByte, in);
        std::vector<std::string> row;
        ASSERT_TRUE(CsvRead(&r, &row));
        EXPECT_EQ(row, (std::vector<std::string>{c.field, "x"})) << c.written;
        EXPECT_FALSE(CsvRead(&r, &row));
        std::fclose(in);
    }
}

}  // namespace
