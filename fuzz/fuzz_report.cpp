// Report documents of any bytes: the input's first NUL-separated part is a
// document, the second a file it may include; the document is run over the
// items of the sample dictionary (a few inserted once) on a text file of
// the temporary device root with short pages. Inputs that name ATEND$ are
// skipped: a record move the document gives that is always true prints for
// ever, as written, and would hide real hangs.
#include <cstring>

#include "datafiles/dict.h"
#include "datafiles/store.h"
#include "fuzz_runtime.h"
#include "reports/engine.h"

namespace {

bool NamesAtEnd(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 5 <= size; i++) {
        if (std::memcmp(data + i, "ATEND", 5) == 0) return true;
    }
    return false;
}

void ItemsOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    OpenSetApply(STR("items"));
    for (const char* code : {"A1", "B2", "C3"}) {
        RecordBufferReset(1);
        FieldSet(1, 1, StrFromC(code));
        FieldSet(1, 5, STR("2"));
        RecordInsert(1);
    }
    FileCloseAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (NamesAtEnd(data, size) || FuzzNamesSums(data, size)) return 0;
    std::vector<std::string> parts = FuzzParts(data, size, 2);
    FuzzMark mark = FuzzBegin();
    ItemsOnce();
    FuzzWrite("\\Pellinor\\FUZZ.DOC", parts[0]);
    FuzzWrite("\\Pellinor\\PART.DOC", parts[1]);
    OpenSetApply(STR("items;1"));
    RecordMove(1, kMoveFirst);
    ReportDocumentRun(STR("\\My Documents\\fuzz.txt /LP=12 /WD=40"), nullptr, STR("FUZZ.DOC"),
                      StrEmpty(), StrEmpty(), StrEmpty(), 0);
    OpenSetRestoreTo(0);
    FuzzEnd(mark);
    return 0;
}
