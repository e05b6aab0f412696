// A device root with the string lists store, the system variables and the
// English locale up (as the expression tests have them), and helpers to
// write dictionary files into an application folder and read them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/dict.h"
#include "expr/values_fixture.h"
#include "expr/variables.h"
#include "core/runtime_fixture.h"

class DictTest : public RuntimeTest {
   protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ValuesUp();
        Folder("My Documents");
        mark = AreaMark();
    }
    void TearDown() override {
        AreaRelease(mark);
        DictFree();
        RuntimeTest::TearDown();
    }

    // Writes the application folder's file, lines joined with CR LF.
    void App(const std::string& name, const std::vector<std::string>& lines,
             const std::string& folder = "Pellinor") {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        Write(folder + "/" + name, text);
    }

    ErrorCode Load(const std::string& prefix = "PL", const std::string& folders = "\\Pellinor") {
        return DictRead(Ref(folders), Ref(prefix), Ref("\\My Documents"));
    }

    static std::string Detail() { return S(ErrorDetail()); }

    // Key k of file f as "start+length,start+length".
    static std::string Segments(uint16_t f, uint16_t k) {
        const KeyDef* key = DictKey(f, k);
        if (key == nullptr) return "<none>";
        std::string s;
        for (uint16_t i = 0; i < key->segmentCount; ++i) {
            if (i) s += ",";
            s += std::to_string(key->segments[i].start) + "+" +
                 std::to_string(key->segments[i].length);
        }
        return s;
    }

    uint16_t mark = 0;
};

// Lines of a small dictionary: a file line, a field line and a key line in
// the column layout of the files.
inline std::string FileLine(int n, const std::string& folder, int tag, const std::string& name) {
    char head[16];
    std::snprintf(head, sizeof head, "%02d", n);
    char t[16];
    std::snprintf(t, sizeof t, "%02d", tag);
    return std::string(head) + "*" + folder + "*" + t + name;
}
inline std::string FieldLine(int width, char type, const std::string& name) {
    char w[16];
    std::snprintf(w, sizeof w, "%03d", width);
    return std::string("01       ") + w + " " + type + name;
}
inline std::string KeyLine(int file, std::initializer_list<std::pair<int, int>> segments) {
    char head[16];
    std::snprintf(head, sizeof head, "%02d", 30 + file);
    std::string s = std::string(head) + "<";
    for (auto [start, length] : segments) {
        char g[16];
        std::snprintf(g, sizeof g, "%04d%03d", start, length);
        s += g;
    }
    return s + ">";
}
