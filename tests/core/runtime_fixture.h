// A fresh device root (TempRoot) with the string lists store up, and helpers
// to move texts between tests and the runtime.
#pragma once

#include <deque>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/text.h"
#include "core/text_fixture.h"
#include "platform/temp_root.h"

class RuntimeTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        if (startStore) {
            ASSERT_EQ(DynInit(), 0);
        }
    }

    // A view of a test string that lives as long as the test.
    StrRef Ref(const std::string& s) {
        kept.push_back(s);
        return StrMake(kept.back().data(), static_cast<uint16_t>(kept.back().size()));
    }
    void SetGlobal(uint16_t entry, const std::string& value) {
        ASSERT_EQ(DynSet(kListGlobals, entry, Ref(value)), 0);
    }

    bool startStore = true;
    std::deque<std::string> kept;
};
