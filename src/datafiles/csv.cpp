// The CSV reader and writer (see csv.h).
#include "datafiles/csv.h"

#include <limits>

namespace {

// Differs from every byte value and from the -1 that stands for end of input, so neither can be
// taken for "nothing read ahead".
constexpr int kNoByte = -2;  // CsvReader::ahead when no byte is read ahead

int NextByte(CsvReader* r) {
    if (r->ahead == kNoByte) return r->next(r->source);
    int c = r->ahead;
    r->ahead = kNoByte;
    return c;
}

}  // namespace

void CsvReaderInit(CsvReader* r, CsvNextFn next, void* source) {
    *r = CsvReader{};
    r->next = next;
    r->source = source;
    // With no limits set, nothing is cut; a caller wanting limits sets them after this call, which
    // resets the whole reader.
    r->fieldMost = std::numeric_limits<size_t>::max();
    r->columnsMost = std::numeric_limits<size_t>::max();
    r->ahead = kNoByte;
}

int CsvFileByte(void* source) {
    // fgetc gives a byte as 0 to 255, so 0xFF is not mistaken for the end; a read error ends the
    // input too.
    int c = std::fgetc(static_cast<std::FILE*>(source));
    return c == EOF ? -1 : c;
}

// False only when the input ends before the row's first byte; a blank line is a row of one empty
// field.
bool CsvRead(CsvReader* r, std::vector<std::string>* row) {
    row->clear();
    r->unclosed = false;
    r->rowBytes = 0;
    int c = NextByte(r);
    if (c < 0) return false;
    r->rowLine = ++r->line;
    std::string field;
    bool quoted = false;
    auto keep = [&](char ch) {
        // Bytes past the limit are dropped, but rowBytes still counts them.
        if (field.size() < r->fieldMost) field += ch;
    };
    auto end = [&]() {
        if (row->size() < r->columnsMost) row->push_back(field);
        field.clear();
    };
    for (; c >= 0; c = NextByte(r)) {
        ++r->rowBytes;
        if (quoted) {
            if (c != '"') {
                if (c == '\n') ++r->line;
                keep(static_cast<char>(c));
                continue;
            }
            // A doubled quote is one quote of the field; a single one closes it.
            int next = NextByte(r);
            if (next == '"') {
                ++r->rowBytes;
                keep('"');
                continue;
            }
            quoted = false;
            if (next < 0) break;
            // The byte after the closing quote is handled below as unquoted, so "a"b reads as ab.
            c = next;
            ++r->rowBytes;
        }
        // Past the field's start a quote is an ordinary byte.
        if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ',') {
            end();
        } else if (c == '\n') {
            // The line ending is not part of rowBytes.
            --r->rowBytes;
            break;
        } else if (c == '\r') {
            // CR LF ends the line; a CR alone is kept as a byte of the field.
            int next = NextByte(r);
            if (next == '\n') {
                --r->rowBytes;
                break;
            }
            keep('\r');
            if (next < 0) break;
            r->ahead = next;
        } else {
            keep(static_cast<char>(c));
        }
    }
    r->unclosed = quoted;
    // The last field has no comma after it; "a," thus gives two fields.
    end();
    return true;
}

// Appends one field without separator or line ending; a"b becomes "a""b".
void CsvPut(std::string* out, const char* s, size_t n) {
    bool quote = false;
    for (size_t i = 0; i < n && !quote; ++i) {
        quote = s[i] == ',' || s[i] == '"' || s[i] == '\r' || s[i] == '\n';
    }
    if (!quote) {
        out->append(s, n);
        return;
    }
    out->push_back('"');
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == '"') out->push_back('"');
        out->push_back(s[i]);
    }
    out->push_back('"');
}
