// Shared libraries loaded at run time: a library found gives its functions,
// and whatever cannot be had says why in the loader's words.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

TEST(LibraryTest, ALoadedLibraryGivesItsFunctions) {
    // libpq is what the database store loads; the build installs it.
    void* pq = PlatLibraryOpen("libpq.so.5");
    ASSERT_NE(pq, nullptr) << PlatLibraryFailure();
    auto version = reinterpret_cast<int (*)()>(PlatLibrarySymbol(pq, "PQlibVersion"));
    ASSERT_NE(version, nullptr) << PlatLibraryFailure();
    EXPECT_GE(version(), 90000);
}

TEST(LibraryTest, WhatCannotBeHadSaysWhy) {
    EXPECT_EQ(PlatLibraryOpen("libnosuchlibrary.so.1"), nullptr);
    EXPECT_NE(std::string(PlatLibraryFailure()).find("libnosuchlibrary.so.1"), std::string::npos)
        << PlatLibraryFailure();

    void* pq = PlatLibraryOpen("libpq.so.5");
    ASSERT_NE(pq, nullptr) << PlatLibraryFailure();
    EXPECT_EQ(PlatLibrarySymbol(pq, "PQnoSuchFunction"), nullptr);
    EXPECT_NE(std::string(PlatLibraryFailure()).find("PQnoSuchFunction"), std::string::npos)
        << PlatLibraryFailure();

    // A library that could not be loaded has no functions.
    EXPECT_EQ(PlatLibrarySymbol(nullptr, "PQlibVersion"), nullptr);
}

}  // namespace
