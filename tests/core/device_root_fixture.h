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

class DeviceRootTest : public TempRoot {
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
