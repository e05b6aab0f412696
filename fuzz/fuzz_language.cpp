// The language module reader on arbitrary bytes: each input is the
// application folder's "KV_LANG_EN.MSJ", loaded into an empty module store
// and then asked for every message number it may hold.
//
// The reader's store is private to its file and fills once per run of the
// program, so this target compiles the file in: each input can then start
// from an empty store.
#include "../src/core/messages.cpp"
#include "core/errors.h"
#include "fuzz_device_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartOnce(kToolDictNone, false);
    gLanguage = LanguageStore{};
    DynSet(kListSettings, kSetLanguageTexts, StrEmpty());
    FuzzWrite("\\Pellinor\\KV_LANG_EN.MSJ", data, size);

    uint16_t mark = AreaMark();
    uint16_t lines = DynCount(kListLines);
    LanguageLoad(nullptr, nullptr);
    if (DynCount(kListLines) != lines) abort();  // every line read is parsed and removed
    char number[8];
    for (int n = 0; n <= 10000; n += (n < 300 ? 1 : 97)) {
        uint16_t m = AreaMark();
        std::snprintf(number, sizeof number, "%04d", n);
        MessageText(StrFromC(number));
        AreaRelease(m);
    }
    AreaRelease(mark);
    ErrorClear();
    return 0;
}
