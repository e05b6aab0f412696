// The runtime brought up as the tools bring it up, at a fresh device root
// holding the sample application's dictionary and an empty data folder, with
// helpers to hold texts for StrRef views and to fill the data files.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "platform/temp_root.h"
#include "startup/startup.h"

class SampleRuntime : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleDictionary();
        Folder("My Documents");
        ASSERT_EQ(RuntimeStartForTool(root.c_str(), "\\Pellinor", nullptr), 0)
            << Str(ErrorDetail());
        mark = AreaMark();
    }
    void TearDown() override {
        AreaRelease(mark);
        RuntimeStopForTool();
        TempRoot::TearDown();
    }

    // A view of a copy the fixture keeps until the test ends.
    StrRef Ref(const std::string& s) {
        kept.push_back(s);
        return StrMake(kept.back().data(), static_cast<uint16_t>(kept.back().size()));
    }
    static std::string Str(StrRef s) {
        return s.ptr == nullptr ? std::string() : std::string(s.ptr, s.len);
    }

    // Opens the file as the current one (an open set pushed) and inserts
    // records, each a list of field values in field order.
    void Fill(uint16_t file, std::initializer_list<std::vector<std::string>> records) {
        ASSERT_EQ(OpenSetApply(Ref(FileNameOf(file))), 0);
        for (const std::vector<std::string>& r : records) {
            ASSERT_EQ(RecordBufferReset(file), 0);
            for (size_t i = 0; i < r.size(); ++i) {
                ASSERT_EQ(FieldSet(file, static_cast<uint16_t>(i + 1), Ref(r[i])), 0) << r[i];
            }
            ASSERT_LT(RecordInsert(file), kErrUserCanceled);
        }
    }
    static std::string FileNameOf(uint16_t file) {
        const char* names[] = {"", "items", "warehouses", "stock", "movements", "movlines"};
        return names[file];
    }

    uint16_t mark = 0;
    std::deque<std::string> kept;
};
