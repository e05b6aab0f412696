// Shared set-up for the text library's tests: a fresh block table, string
// area and string lists per test (the error register keeps its detail text
// in a list), and the helpers every layer's tests use to write texts and
// read results.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/area.h"
#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"

class TextTest : public ::testing::Test {
   protected:
    void SetUp() override { ASSERT_EQ(DynInit(), 0); }
    void TearDown() override { BlockTableClose(1); }
};

// A view of a C literal (may hold NUL bytes when the length is given).
inline StrRef T(const char* s) {
    return StrMake(s, static_cast<uint16_t>(std::strlen(s)));
}
inline StrRef T(const char* s, uint16_t len) {
    return StrMake(s, len);
}
// A view of the bytes of a std::string (which may hold NUL bytes); the
// string must outlive the view.
inline StrRef T(const std::string& s) {
    return StrMake(s.data(), static_cast<uint16_t>(s.size()));
}

// The text's bytes, or "<error N>" for an error text, so that failures read
// plainly in test output.
inline std::string S(StrRef r) {
    if (r.ptr == nullptr) return "<error " + std::to_string(StrStatus(r)) + ">";
    return std::string(r.ptr, r.len);
}
inline std::string Err(ErrorCode code) {
    return "<error " + std::to_string(code) + ">";
}
