// A device root of its own and a database of its own on the test server,
// for the tests that run programs and tools on the database store. A
// fixture built on it calls DatabaseRoot::SetUp() first and goes on only
// when that did not fail.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pg_test_server.h"
#include "platform/temp_root.h"

class DatabaseRoot : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        std::string why;
        database = pgtest::NewDatabase(&why);
        ASSERT_FALSE(database.empty()) << why;
    }
    std::string database;
};
