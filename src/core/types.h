// Basic types shared by the whole runtime: the length-counted text value,
// the 16-bit status code, and a few constants every subsystem uses.
#pragma once

#include <cstddef>
#include <cstdint>

// Unsigned 16-bit status. 0 is success, 0xffff is "not found" or "none",
// 122 to 185 are the named errors (see core/errors.h for the names).
using ErrorCode = uint16_t;

constexpr uint16_t kNotFound = 0xffff;  // position not found, count "to the end"

// A text: pointer and 16-bit length, never NUL-terminated, may hold NUL
// bytes. When ptr is null the text is an error value and len carries the
// ErrorCode (a len of 0 then reads as 0xffff), so that errors travel
// unchanged through chains of text operations.
struct StrRef {
    char* ptr;
    uint16_t len;
};

// Offset and length of a piece of a text (list items, parameter values).
struct StrSpan {
    uint16_t offset;
    uint16_t len;
};

// A fixed-capacity writable text owned by its user. Once status is set,
// further writes are ignored.
struct TextBuffer {
    int16_t status;
    uint16_t capacity;
    char* data;
    uint16_t used;
};
