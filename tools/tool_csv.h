// The CSV files of records and import: RFC 4180 quoting (a field holding a
// comma, a double quote or a line end is written in double quotes, with
// each double quote doubled), one record a line, lines ended by LF or CR LF.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// A field as CSV, quoted only when it must be.
std::string CsvField(const std::string& s);
// Reads one row from in into row; *line counts the lines read (a quoted
// field may span lines). false at the end of the file. *unclosed is set
// when the file ended inside a quoted field.
bool CsvReadRow(std::FILE* in, std::vector<std::string>* row, int* line, bool* unclosed);
