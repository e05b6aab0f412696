// A fresh device root (TempRoot) with the string lists store up, and helpers
// to move texts between tests and the runtime.
#pragma once

#include <deque>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/text.h"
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
    static std::string Text(StrRef s) {
        if (s.ptr == nullptr) return "<error " + std::to_string(s.len) + ">";
        return std::string(s.ptr, s.len);
    }
    void SetGlobal(uint16_t entry, const std::string& value) {
        ASSERT_EQ(DynSet(kListGlobals, entry, Ref(value)), 0);
    }

    bool startStore = true;
    std::deque<std::string> kept;
};
