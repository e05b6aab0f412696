// CSV fields and rows (see tool_csv.h).
#include "tool_csv.h"

// Turns a string into a CSV field and a stream back into rows, byte by byte, keeping nothing
// between calls but the stream position and the caller's line count.
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

bool CsvReadRow(std::FILE* in, std::vector<std::string>* row, int* line, bool* unclosed) {
    row->clear();
    *unclosed = false;
    int c = std::fgetc(in);
    if (c == EOF) return false;
    // Counts the row's first line; line feeds inside quotes add the rest, so a first row holding
    // "a LF b" leaves 2.
    ++*line;
    std::string field;
    bool quoted = false;
    for (; c != EOF; c = std::fgetc(in)) {
        if (quoted) {
            if (c != '"') {
                if (c == '\n') ++*line;
                field += static_cast<char>(c);
                continue;
            }
            int next = std::fgetc(in);
            if (next == '"') {
                field += '"';
                continue;
            }
            quoted = false;
            if (next == EOF) break;
            // The byte after the closing quote goes through the branches below, so a comma or line
            // end there still counts.
            c = next;
        }
        if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            row->push_back(field);
            field.clear();
        } else if (c == '\n') {
            break;
        } else if (c == '\r') {
            // CR LF ends the line; a CR alone is kept as a byte of the field.
            int next = std::fgetc(in);
            if (next == '\n') break;
            field += '\r';
            if (next == EOF) break;
            std::ungetc(next, in);
        } else {
            field += static_cast<char>(c);
        }
    }
    *unclosed = quoted;
    // No comma follows the last field, so it is added here: "a," gives two fields, an empty line
    // one empty field.
    row->push_back(field);
    return true;
}
