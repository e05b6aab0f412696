// The field operations of accept windows on arbitrary bytes. An input is an
// inline request ⟨LIST /PARAMS⟩, a NUL and a typed text. The request is
// built as an inline screen with a window record; the text is typed into
// every field (checks, perform expressions and dependents run), the fields
// are recomputed, moved through in both directions and handed to the
// targets, then every screen and window is freed, so runs stay independent.
#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "fuzz_runtime.h"
#include "screens/accept.h"
#include "screens/screens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Expressions that loop for ever as written are not what is looked for.
    if (FuzzNamesSums(data, size)) return 0;
    FuzzMark mark = FuzzBegin();
    std::vector<std::string> parts = FuzzParts(data, size, 2);
    StrRef request = FuzzText(parts[0]);
    StrRef typed = FuzzText(parts[1]);
    uint16_t depth = DynCount(kListProcessParams);
    if (DynPush(kListProcessParams, InlineParams(request)) == 0 &&
        ScreenBuildInline(InlineFieldList(request), kAcceptSized) == 0 &&
        WindowOpen(9, 26, 0) == 0) {
        ScreenAt(ScreenCounters(0))->useCount++;
        uint16_t count = ScreenCurrent().fieldCount;
        for (uint16_t n = 1; n <= count; ++n) {
            uint16_t m = AreaMark();
            FieldSetValue(kModeTyped, n, typed);
            FieldCheck(n);
            FieldNext(n, 1);
            FieldNext(n, -1);
            AreaRelease(m);
        }
        uint16_t m = AreaMark();
        FieldsRefresh(kModeRecompute | kModeAlways, 1, kNotFound);
        ScreenTransfer();
        ScreenKeyPrefix();
        AreaRelease(m);
    }
    DynTruncate(kListProcessParams, depth);
    ScreensFree();
    FuzzEnd(mark);
    return 0;
}
