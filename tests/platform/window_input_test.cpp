// Key names: modifiers, names and characters as key scripts and settings
// write them.
#include <gtest/gtest.h>

#include "platform/frontend.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

// Runs a table of key names through the parser and compares the key code, the shift and ctrl flags
// and the character it gives back. Modifier and key names match in any letter case. A letter keeps
// its upper-case key code, while its character follows Shift and becomes 0 with Ctrl.
TEST(KeyNames, ParseModifiersNamesAndCharacters) {
    struct Case {
        const char* name;
        int known;
        uint32_t vk;
        int shift, ctrl;
        char16_t character;
    } cases[] = {
        {"Shift+Tab", 1, kVkTab, 1, 0, 0},
        {"Ctrl+End", 1, kVkEnd, 0, 1, 0},
        {"ctrl+shift+f11", 1, kVkF11, 1, 1, 0},
        {"PageDown", 1, kVkNext, 0, 0, 0},
        {"Esc", 1, kVkEscape, 0, 0, 0},
        {"a", 1, 'A', 0, 0, u'a'},
        {"Shift+a", 1, 'A', 1, 0, u'A'},
        {"Ctrl+E", 1, 'E', 0, 1, 0},
        {"Space", 1, kVkSpace, 0, 0, 0},
        {"F13", 0, 0, 0, 0, 0},
        {"Shift+", 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t vk = 0;
        int shift = 0, ctrl = 0;
        char16_t ch = 0;
        ASSERT_EQ(PlatKeyByName(c.name, &vk, &shift, &ctrl, &ch), c.known) << c.name;
        // For an unknown name only the return value is checked; the outputs are left unexamined.
        if (!c.known) continue;
        EXPECT_EQ(vk, c.vk) << c.name;
        EXPECT_EQ(shift, c.shift) << c.name;
        EXPECT_EQ(ctrl, c.ctrl) << c.name;
        EXPECT_EQ(ch, c.character) << c.name;
    }
}

}  // namespace
