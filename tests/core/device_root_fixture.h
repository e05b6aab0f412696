// Set-up shared by the tests of the string lists, errors, messages and
// streams: a fresh device root in a temporary folder, and a fresh block
// table, string area and string lists store per test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/text.h"
#include "platform/temp_root.h"
#include "text_fixture.h"

class StoreTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        ASSERT_EQ(DynInit(), 0);
    }
    void TearDown() override {
        BlockTableClose(1);
        TempRoot::TearDown();
    }
};

// A view of the bytes of a std::string (which may hold NUL bytes).
inline StrRef V(const std::string& s) {
    return StrMake(s.data(), static_cast<uint16_t>(s.size()));
}
