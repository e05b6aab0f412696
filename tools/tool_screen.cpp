// pellinor-tool screen: builds a screen as the runtime does, without a
// window, and prints what it holds: one line for the screen, its title, its
// captions and one line per field with the parameter items bound to it.
// "screen FILE KEY" loads key KEY of FILE's "PAN" and "PPN" files (a name
// without folder is looked for in the application's folder); "screen
// --inline 'LIST[ /PARAMS]'" builds an inline field list. An error prints
// as "E code NAME: detail" and ends with exit code 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/variables.h"
#include "screens/screens.h"
#include "tool.h"
#include "tool_data.h"
#include "tool_values.h"

namespace {

std::string Item(const ScreenDef& def, StrSpan item) {
    StrRef s = ScreenItem(def, item);
    return s.len == 0 ? std::string("-") : ToolEscaped(s);
}

void PrintScreen(const ScreenDef& def) {
    std::printf("screen %s fields=%u image=%u bounds=%u,%u start=%u main=%u keymap=%u\n",
                def.name.len == 0 ? "-" : ToolEscaped(def.name).c_str(), def.fieldCount,
                def.imageSize, def.boundsFirst, def.boundsLast, def.startField, def.mainFile,
                def.keyMap);
}

void PrintField(const ScreenDef& def, uint16_t i) {
    const ScreenField& f = def.fields[i - 1];
    char type[2] = {f.type == '\0' ? '-' : f.type, '\0'};
    std::printf(
        "field %u var=%s type=%s row=%u col=%u width=%u display=%u entry=%u order=%u file=%u:%u "
        "flags=0x%04X offset=%u assign=%s check=%s perform=%s dependents=%s window=%s\n",
        i, Item(def, f.variable).c_str(), type, f.row, f.column, f.width, f.displayWidth,
        f.entryWidth, f.editOrder, f.file, f.fileField, f.flags, f.imageOffset,
        Item(def, f.assignment).c_str(), Item(def, f.check).c_str(), Item(def, f.perform).c_str(),
        Item(def, f.dependents).c_str(), Item(def, f.window).c_str());
}

void PrintCaption(uint16_t row, uint16_t column, StrRef text) {
    std::printf("caption %u %u %s\n", row, column, ToolEscaped(text).c_str());
}

// The captions the load queued on list 38, in order; the list is emptied.
void PrintQueuedCaptions() {
    for (uint16_t i = 0; i < DynCount(kListCaptions); ++i) {
        uint16_t row = 0;
        uint16_t column = 0;
        StrRef text;
        if (ScreenRecordRead(DynGet(kListCaptions, i), &row, &column, &text, nullptr) ==
            kRecordText) {
            PrintCaption(row, column, text);
        }
    }
    DynTruncate(kListCaptions, 0);
}

int Report(ErrorCode e) {
    std::printf("%s\n", ToolErrorLine(e).c_str());
    return 1;
}

int FileScreen(const char* file, long key) {
    StrRef name = StrFromC(file);
    StrRef title = ScreenTitle(name, static_cast<int32_t>(key));
    // Captions are queued instead of shown: there is no window.
    VarSysSetBits(kSysScrStat, kScrStatQueueCaptions);
    ErrorCode e = ScreenLoad(name, name, static_cast<int32_t>(key), 0, StrEmpty());
    if (e != 0) {
        DynTruncate(kListCaptions, 0);
        return Report(e);
    }
    ScreenDef def = ScreenCurrent();
    PrintScreen(def);
    if (title.len != 0) std::printf("title %s\n", ToolEscaped(title).c_str());
    PrintQueuedCaptions();
    for (uint16_t i = 1; i <= def.fieldCount; ++i) PrintField(def, i);
    WindowClose(kNotFound);
    return 0;
}

int InlineScreen(const char* text) {
    StrRef request = StrFromC(text);
    StrRef list = InlineFieldList(request);
    uint16_t depth = DynCount(kListProcessParams);
    ErrorCode e = DynPush(kListProcessParams, InlineParams(request));
    if (e == 0) e = ScreenBuildInline(list, 0);
    DynTruncate(kListProcessParams, depth);
    if (e != 0) return Report(e);
    ScreenDef def = ScreenCurrent();
    PrintScreen(def);
    for (uint16_t i = 1; i <= def.fieldCount; ++i) {
        uint16_t mark = AreaMark();
        uint16_t row = 0;
        uint16_t column = 0;
        StrRef caption = InlineCaptionAt(list, i, def.fields[i - 1], &row, &column);
        if (caption.ptr != nullptr) PrintCaption(row, column, caption);
        AreaRelease(mark);
    }
    for (uint16_t i = 1; i <= def.fieldCount; ++i) PrintField(def, i);
    return 0;
}

}  // namespace

int ToolScreen(int argc, char** argv) {
    ToolDataArgs a;
    const char* inlineList = nullptr;
    const ToolOption options[] = {
        {"--root", &a.place.root, nullptr, nullptr},
        {"--app", &a.place.app, nullptr, nullptr},
        {"--inline", &inlineList, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed == kToolRun)
        parsed = inlineList != nullptr ? ToolWordCount(argv[0], words, 0, 0)
                                       : ToolWordCount(argv[0], words, 2, 2);
    if (parsed != kToolRun) return parsed;
    long key = 0;
    if (inlineList == nullptr) {
        char* end = nullptr;
        key = std::strtol(words[1], &end, 10);
        if (end == words[1] || *end != '\0' || key < 0 || key > 99)
            return ToolUsageError(argv[0], "KEY takes 0 to 99, not '%s'", words[1]);
    }
    int started = ToolDataStart(argv[0], a);
    if (started != 0) return started;
    int code = inlineList != nullptr ? InlineScreen(inlineList) : FileScreen(words[0], key);
    if (ToolStop() != 0 && code == kToolOk) code = kToolFailed;
    return code;
}
