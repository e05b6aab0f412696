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

const char kUsage[] =
    "usage: pellinor-tool grid AW AH N [--columns C] [--rows R] [--cell WxH] [--flags G]\n"
    "       pellinor-tool grid --picture TEXT\n";

// A whole number from 0 to 65534 (65535 stands for "choose"); 0 when the
// word is not one.
int Number(const char* word, uint16_t* out) {
    char* end = nullptr;
    long v = std::strtol(word, &end, 10);
    if (end == word || *end != '\0' || v < 0 || v > 65534) return 0;
    *out = static_cast<uint16_t>(v);
    return 1;
}

int UsageError(const char* what, const char* word) {
    std::fprintf(stderr, "pellinor-tool grid: %s '%s'\n%s", what, word, kUsage);
    return 2;
}

int Picture(const char* text) {
    if (DynInit() != 0) {
        std::fputs("pellinor-tool grid: the string store cannot start\n", stderr);
        return 1;
    }
    StrRef caption;
    uint16_t picture = GridPicture(StrFromC(text), &caption);
    if (picture == 0xffff)
        std::fputs("picture=none", stdout);
    else
        std::printf("picture=%u", picture);
    std::printf(" caption=%.*s\n", caption.ptr ? caption.len : 0, caption.ptr ? caption.ptr : "");
    return 0;
}

}  // namespace

int ToolGrid(int argc, char** argv) {
    ButtonGrid g{};
    g.columns = g.rows = g.cellWidth = g.cellHeight = kGridChoose;
    uint16_t* positional[3] = {&g.areaWidth, &g.areaHeight, &g.count};
    int count = 0;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const char* value = nullptr;
        const char* word = argv[i];
        if (options && std::strcmp(word, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0)) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (options && ToolTakeOption(argc, argv, &i, "--picture", &value)) {
            if (value == nullptr || i + 1 < argc || count != 0) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            return Picture(value);
        } else if (options && ToolTakeOption(argc, argv, &i, "--columns", &value)) {
            if (value == nullptr || !Number(value, &g.columns))
                return UsageError("bad columns", value ? value : "");
        } else if (options && ToolTakeOption(argc, argv, &i, "--rows", &value)) {
            if (value == nullptr || !Number(value, &g.rows))
                return UsageError("bad rows", value ? value : "");
        } else if (options && ToolTakeOption(argc, argv, &i, "--flags", &value)) {
            if (value == nullptr || !Number(value, &g.flags))
                return UsageError("bad flags", value ? value : "");
        } else if (options && ToolTakeOption(argc, argv, &i, "--cell", &value)) {
            char w[16] = {}, h[16] = {};
            const char* x = value != nullptr ? std::strchr(value, 'x') : nullptr;
            if (x == nullptr || x - value >= 16 || std::strlen(x + 1) >= 16)
                return UsageError("bad cell", value ? value : "");
            std::memcpy(w, value, static_cast<size_t>(x - value));
            std::strcpy(h, x + 1);
            if (!Number(w, &g.cellWidth) || !Number(h, &g.cellHeight))
                return UsageError("bad cell", value);
        } else if (options && word[0] == '-' && word[1] != '\0') {
            return UsageError("unknown option", word);
        } else if (count == 3 || !Number(word, positional[count])) {
            return UsageError(count == 3 ? "unexpected argument" : "not a number", word);
        } else {
            count++;
        }
    }
    if (count != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (g.flags == kGridDefault) g.flags = kGridFitRows | kGridFitColumns;
    GridLayout(&g);
    std::printf("columns=%u rows=%u cell=%ux%u gap=%u,%u margin=%u,%u\n", g.columns, g.rows,
                g.cellWidth, g.cellHeight, g.gapHorizontal, g.gapVertical, g.left, g.top);
    return 0;
}
