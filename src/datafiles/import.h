// Records from rows of CSV text: each value checked for its field as the
// maintenance window checks what is typed, the record filled, key 1 checked
// and the record written. pellinor-tool import reads its rows from any
// Linux file or its standard input and hands each row here; the program's
// first start reads the application's sample data (a "data" folder beside
// the dictionary, one FILE.csv per data file) through the stream table and
// imports it the same way.
//
// The CSV form is the one `records --csv` writes (datafiles/csv.h): one
// record a line (a quoted field may span lines), fields in the order of the
// dictionary unless a header row names them.
//
// Every function returning StrRef gives a new StringArea entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types.h"

struct FieldDef;

// Checks one value for its field as the maintenance window checks what is
// typed: 0 with *stored the text to store (a new entry); or
// kErrBadInputData with the reason as the error detail ("'abc' is not a
// number", "'20240230' is not a date (YYYYMMDD)", "the value holds a NUL
// byte"), *stored empty. An empty value is a blank field.
ErrorCode ImportValueCheck(const FieldDef& d, StrRef value, StrRef* stored);

// Fills the current image of file, blanked first, from count values, value
// i going to field columns[i]. 0; kErrBadInputData with "NAME: reason" as
// the detail for a value refused; or the error of storing a value that
// passed (FieldSet's, its detail kept). *failed gets the index of the
// value that failed.
ErrorCode ImportRecordFill(uint16_t file, const uint16_t* columns, const StrRef* values,
                           uint16_t count, uint16_t* failed);

// Whether key 1 of file's current image is blank (no record, as the
// maintenance window refuses it), and whether it is already in the file
// (the store's "Bad Key" rule).
bool ImportKeyBlank(uint16_t file);
bool ImportKeyTaken(uint16_t file);

// Writes the current image as a new record: RecordInsert, or with
// relUpdates a save with the file's relational updates (loaded), as the
// maintenance window saves. 0, or the status or error.
uint16_t ImportRecordWrite(uint16_t file, bool relUpdates);

// Whether a CSV value names a field: the same letters, in any case.
bool ImportNamesField(const std::string& value, StrRef name);
// Whether the row holds the file's field names in the dictionary's order,
// as a header row does.
bool ImportIsFieldNameRow(uint16_t file, const std::vector<std::string>& row);

// Imports the CSV file at the device path into file (open for writing by
// the caller): a first row of the file's field names is skipped, empty
// lines too; each other row is checked, filled and inserted. *imported and
// *skipped count the rows; a row refused is skipped and noted in the log.
// 0, or the error that stopped the import (the file cannot be read, a
// write failed).
ErrorCode ImportCsvFile(uint16_t file, StrRef path, uint32_t* imported, uint32_t* skipped);

// The program's first start: when no data file of the dictionary exists
// in the data folder and the application folder holds a folder "data"
// with the sample data, every data file with a FILE.csv there is created
// and its rows imported (without relational updates: the sample data are
// consistent as they stand). 0 (nothing to load, or loaded), or the first
// error, which is noted and leaves the files as far as they got.
ErrorCode ImportSampleData();
// The first start's loading with *loaded set to the data files loaded (0
// when the data folder had data files already, or there is no sample).
ErrorCode ImportSampleDataCounted(uint16_t* loaded);

// Puts the sample data back: every file of the data folder named after a
// data file of the dictionary (its data file, index, journal, a stopped
// reorganisation's copy) is deleted, and its lock file, and the sample
// data loaded as at the first start. The files must be closed. 0 or the
// first error (a file that cannot be deleted names itself; 175 while
// another program writes the data files).
ErrorCode ImportSampleReset(uint16_t* loaded);
