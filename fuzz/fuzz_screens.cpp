// Screen definitions on arbitrary bytes. An input is a key byte, an options
// byte, then a process parameters file ("PPN"), a NUL, a screen layout file
// ("PAN"), a NUL, and an inline request ⟨LIST /PARAMS⟩. The key's screen is
// loaded from the two files and the request built as an inline screen; the
// fields are read and written through the field-variable provider, then
// every screen and window is freed, so runs stay independent.
#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "expr/hooks.h"
#include "expr/variables.h"
#include "fuzz_runtime.h"
#include "screens/screens.h"

namespace {

// Reads and writes every field of the current screen by its name.
void TouchFields() {
    ScreenDef def = ScreenCurrent();
    for (uint16_t i = 1; i <= def.fieldCount; ++i) {
        uint16_t m = AreaMark();
        StrRef name = StrCopy(ScreenItem(def, FieldRecord(i).variable));
        ScreenFieldVariable(name, kFieldRead);
        ScreenFieldVariable(name, kFieldReadSaved);
        if (AreaCopy(STR("12")) == 0) ScreenFieldVariable(name, kFieldWrite);
        AreaRelease(m);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMark mark = FuzzBegin();
    if (size < 2) return 0;
    int32_t key = data[0] % 100;
    uint16_t options = data[1];
    std::vector<std::string> parts = FuzzParts(data + 2, size - 2, 3);
    FuzzWrite("\\Pellinor\\FUZZ.PPN", parts[0]);
    FuzzWrite("\\Pellinor\\FUZZ.PAN", parts[1]);

    uint16_t depth = DynCount(kListProcessParams);
    VarSysSetBits(kSysScrStat, kScrStatQueueCaptions);
    if (ScreenLoad(STR("FUZZ"), STR("FUZZ"), key, options & kLoadEmptyOk, StrEmpty()) == 0) {
        TouchFields();
        WindowClose(kNotFound);
    }
    DynTruncate(kListCaptions, 0);
    StrRef request = StrMake(parts[2].data(), static_cast<uint16_t>(parts[2].size()));
    if (DynPush(kListProcessParams, InlineParams(request)) == 0 &&
        ScreenBuildInline(InlineFieldList(request), options) == 0 &&
        WindowOpen(9, 26, 0) == 0) {
        TouchFields();
    }
    InlineScreenName(InlineFieldList(request));
    DynTruncate(kListProcessParams, depth);
    DynTruncate(kListFollowUps, 0);
    ScreensFree();
    FuzzEnd(mark);
    return 0;
}
