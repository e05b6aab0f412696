// pellinor-tool grid: the button grid's layout without windows. "grid AW AH
// N" lays out N buttons in an area of AW x AH pixels, as the menu window
// does, and prints the columns, rows, cell size, gaps and margins chosen;
// "grid --picture TEXT" prints the picture a caption names and the caption
// shown.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/text.h"
#include "tool.h"
#include "ui/buttons.h"

namespace {

// A whole number from 0 to 65534 (65535 stands for "choose"); 0 when the
// word is not one.
int Number(const char* word, uint16_t* out) {
    char* end = nullptr;
    long v = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || v < 0 || v > 65534) return 0;
    *out = static_cast<uint16_t>(v);
    return 1;
}

// The cell size "WxH"; 0 when the text is not one.
int CellSize(const char* text, uint16_t* width, uint16_t* height) {
    char w[16] = {}, h[16] = {};
    const char* x = std::strchr(text, 'x');
    if (x == nullptr || x - text >= 16 || std::strlen(x + 1) >= 16) return 0;
    std::memcpy(w, text, static_cast<size_t>(x - text));
    std::strcpy(h, x + 1);
    return Number(w, width) && Number(h, height);
}

int Picture(const char* text) {
    if (DynInit() != 0) {
        std::fputs("pellinor-tool grid: the string store cannot start\n", stderr);
        return kToolFailed;
    }
    StrRef caption;
    uint16_t picture = GridPicture(StrFromC(text), &caption);
    if (picture == 0xffff)
        std::fputs("picture=none", stdout);
    else
        std::printf("picture=%u", picture);
    std::printf(" caption=%.*s\n", caption.ptr ? caption.len : 0, caption.ptr ? caption.ptr : "");
    return kToolOk;
}

}  // namespace

int ToolGrid(int argc, char** argv) {
    const char* picture = nullptr;
    const char* columns = nullptr;
    const char* rows = nullptr;
    const char* flags = nullptr;
    const char* cell = nullptr;
    const ToolOption options[] = {
        {"--picture", &picture, nullptr, nullptr}, {"--columns", &columns, nullptr, nullptr},
        {"--rows", &rows, nullptr, nullptr},       {"--flags", &flags, nullptr, nullptr},
        {"--cell", &cell, nullptr, nullptr},       {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed != kToolRun) return parsed;
    if (picture != nullptr) {
        if (!words.empty() || columns != nullptr || rows != nullptr || flags != nullptr ||
            cell != nullptr)
            return ToolUsageError(argv[0], "--picture takes no other arguments");
        return Picture(picture);
    }
    parsed = ToolWordCount(argv[0], words, 3, 3);
    if (parsed != kToolRun) return parsed;
    ButtonGrid g{};
    g.columns = g.rows = g.cellWidth = g.cellHeight = kGridChoose;
    uint16_t* positional[3] = {&g.areaWidth, &g.areaHeight, &g.count};
    for (size_t i = 0; i < 3; ++i) {
        if (!Number(words[i], positional[i]))
            return ToolUsageError(argv[0], "not a number: '%s'", words[i]);
    }
    if (columns != nullptr && !Number(columns, &g.columns))
        return ToolUsageError(argv[0], "--columns takes a number, not '%s'", columns);
    if (rows != nullptr && !Number(rows, &g.rows))
        return ToolUsageError(argv[0], "--rows takes a number, not '%s'", rows);
    if (flags != nullptr && !Number(flags, &g.flags))
        return ToolUsageError(argv[0], "--flags takes a number, not '%s'", flags);
    if (cell != nullptr && !CellSize(cell, &g.cellWidth, &g.cellHeight))
        return ToolUsageError(argv[0], "--cell takes WxH, not '%s'", cell);
    if (g.flags == kGridDefault) g.flags = kGridFitRows | kGridFitColumns;
    GridLayout(&g);
    std::printf("columns=%u rows=%u cell=%ux%u gap=%u,%u margin=%u,%u\n", g.columns, g.rows,
                g.cellWidth, g.cellHeight, g.gapHorizontal, g.gapVertical, g.left, g.top);
    return kToolOk;
}
