// A device root in a fresh temporary folder, removed afterwards, with small
// helpers to lay out and read back Linux files below it, and to give it the
// sample application's dictionary.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"

// The device root itself, for fixtures that build on another fixture.
struct DeviceRoot {
    // Makes the folder and gives it to the platform as the device root.
    void MakeRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pltestXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        PlatSetRoot(root.c_str());
    }
    void RemoveRoot() { std::filesystem::remove_all(root); }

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

    void Folder(const std::string& rel) const { std::filesystem::create_directories(Linux(rel)); }

    bool Exists(const std::string& rel) const { return std::filesystem::exists(Linux(rel)); }

    // The sample application's dictionary (structures, relations and
    // relational updates) copied into a folder below the root, as start-up
    // requires it in the application folder.
    void SampleDictionary(const std::string& folder = "Pellinor") const {
        Folder(folder);
        for (const char* name : {"PLDICC.DAT", "PLREL.DAT", "PLRELUP.DAT"}) {
            std::filesystem::copy_file(std::string(PELLINOR_SOURCE_DIR) + "/app/" + name,
                                       Linux(folder + "/" + name),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    // The whole sample application (app/) copied into a folder below the
    // root, as the build lays it out.
    void SampleApplication(const std::string& folder = "Pellinor") const {
        Folder(folder);
        for (const auto& e : std::filesystem::directory_iterator(PELLINOR_SOURCE_DIR "/app")) {
            std::filesystem::copy(e.path(), Linux(folder + "/" + e.path().filename().string()),
                                  std::filesystem::copy_options::overwrite_existing);
        }
    }

    std::string root;
};

class TempRoot : public ::testing::Test, public DeviceRoot {
   protected:
    void SetUp() override { MakeRoot(); }
    void TearDown() override { RemoveRoot(); }
};
