// A fresh device root in a temporary folder with the string lists store up,
// and helpers to move texts between tests and the runtime.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/text.h"
#include "platform/platform.h"

class RuntimeTest : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "plstartXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        PlatSetRoot(root.c_str());
        if (startStore) ASSERT_EQ(DynInit(), 0);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    // A view of a test string that lives as long as the test.
    StrRef Ref(const std::string& s) {
        kept.push_back(s);
        return StrMake(kept.back().data(), static_cast<uint16_t>(kept.back().size()));
    }
    static std::string Text(StrRef s) {
        if (s.ptr == nullptr) return "<error " + std::to_string(s.len) + ">";
        return std::string(s.ptr, s.len);
    }
    void SetGlobal(uint16_t entry, const std::string& value) {
        ASSERT_EQ(DynSet(kListGlobals, entry, Ref(value)), 0);
    }

    std::string Linux(const std::string& rel) const { return root + "/" + rel; }
    void Write(const std::string& rel, const std::string& content) const {
        std::filesystem::path p = Linux(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    std::string Read(const std::string& rel) const {
        std::ifstream in(Linux(rel), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    bool startStore = true;
    std::string root;
    std::deque<std::string> kept;
};
