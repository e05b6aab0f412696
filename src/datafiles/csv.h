// The CSV form of records, one reader and one writer for every file of it:
// what `pellinor-tool records --csv` writes and `import` reads, the first
// start's sample data, the database store's backups.
//
// The form: fields separated by commas, one row a line, lines ended by LF
// or CR LF. A field holding a comma, a double quote, a CR or an LF is
// written in double quotes, each double quote in it doubled; such a field
// may span lines. Reading is forgiving where writing is strict:
// - a quote opens a quoted field only as the field's first byte; anywhere
//   else it is a byte of the field;
// - after a closing quote, the bytes up to the next comma or line end are
//   kept after the quoted ones;
// - a CR not followed by LF is a byte of the field, inside quotes or not;
// - a row that the input ends inside a quoted field is given whole, with
//   unclosed set, so that the caller names it.
// An empty line reads as a row of one empty field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Where a reader takes its bytes: next answers the next byte (0 to 255)
// of source, or -1 at the end of the input or on a failed read (which the
// source itself keeps).
using CsvNextFn = int (*)(void* source);

struct CsvReader {
    CsvNextFn next;
    void* source;
    size_t fieldMost;    // bytes a field keeps; the rest is read and dropped
    size_t columnsMost;  // fields a row keeps; the rest are read and dropped
    int ahead;           // a byte read ahead of the row given, or -2 for none
    uint32_t line;       // lines read, up to the last line of the row given
    uint32_t rowLine;    // the line the row given begins on
    size_t rowBytes;     // the row's bytes before its line end
    bool unclosed;       // the input ended inside the row's quoted field
};

// A reader of source with no limits on fields and rows.
void CsvReaderInit(CsvReader* r, CsvNextFn next, void* source);
// The reader's byte source for a C stream (source is the std::FILE*).
int CsvFileByte(void* source);

// Reads the next row into row (cleared first): true with a row, false at
// the end of the input. The reader's line, rowLine, rowBytes and unclosed
// describe the row given. A row counts one line, and one more for each LF
// inside its quoted fields.
bool CsvRead(CsvReader* r, std::vector<std::string>* row);

// Appends the n bytes at s to out as a CSV field, quoted only when it must
// be.
void CsvPut(std::string* out, const char* s, size_t n);
