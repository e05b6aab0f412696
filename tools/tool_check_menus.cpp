// pellinor-tool check, menu files: every entry's command must be a process
// request, every submenu must have entries, and no level may hold more
// entries than a menu window shows. One line per fault, with the file and
// the line number.
#include <cstdio>
#include <string>
#include <vector>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/text.h"
#include "menus/menus.h"
#include "process/process.h"
#include "tool_values.h"

namespace {

struct MenuFault {
    uint16_t line;  // 1-based
    std::string text;
};

std::string Quoted(StrRef s) {
    return "\"" + ToolEscaped(s) + "\"";
}

// Whether the entry at index i (of depth d) has an entry of depth d + 1
// before the next line of depth d or less.
bool HasChildren(const std::vector<MenuLine>& lines, size_t i) {
    const uint16_t d = lines[i].depth;
    for (size_t j = i + 1; j < lines.size(); ++j) {
        if (lines[j].blank) continue;
        if (lines[j].depth <= d) return false;
        if (lines[j].depth == d + 1) return true;
    }
    return false;
}

// The faults of the lines of one file.
std::vector<MenuFault> MenuFaults(const std::vector<std::string>& texts) {
    std::vector<MenuLine> lines;
    for (const std::string& t : texts) {
        lines.push_back(
            MenuLineSplit(StrMake(const_cast<char*>(t.data()), static_cast<uint16_t>(t.size()))));
    }
    std::vector<MenuFault> faults;
    // Entries seen so far on each level of the current branch.
    std::vector<uint32_t> siblings;
    for (size_t i = 0; i < lines.size(); ++i) {
        const MenuLine& l = lines[i];
        if (l.blank) continue;
        const uint16_t line = static_cast<uint16_t>(i + 1);
        siblings.resize(l.depth + 1u, 0);
        if (++siblings[l.depth] == kMenuMaxEntries + 1u) {
            faults.push_back(
                {line, "more than " + std::to_string(kMenuMaxEntries) +
                           " entries on one level: this one and the rest are left out"});
        }
        if (l.command.len == 0) {
            if (!HasChildren(lines, i)) {
                faults.push_back({line, "submenu " + Quoted(l.title) + " has no entries"});
            }
            continue;
        }
        uint16_t mark = AreaMark();
        ProcessRequest r = ProcessParse(l.command);
        AreaRelease(mark);
        if (r.status != 0) {
            faults.push_back({line, Quoted(l.command) + " is not a process request"});
        }
    }
    return faults;
}

}  // namespace

bool CheckMenu(StrRef name) {
    const uint16_t at = DynCount(kListLines);
    if (MenuFileLoad(name) != 0) {
        std::printf("%.*s: cannot be read\n", name.len, name.ptr);
        return false;
    }
    // The lines are taken off the queue first: checking a command may
    // evaluate its bracketed parts, which can change the string lists.
    std::vector<std::string> texts;
    while (DynCount(kListLines) > at) {
        StrRef t = DynGet(kListLines, at);
        texts.emplace_back(t.ptr, t.len);
        DynDelete(kListLines, at);
    }
    std::vector<MenuFault> faults = MenuFaults(texts);
    for (const MenuFault& f : faults) {
        std::printf("%.*s:%u: %s\n", name.len, name.ptr, f.line, f.text.c_str());
    }
    return faults.empty();
}
