// The command line of any bytes: stored, then every option asked for by
// number, by name (and by names taken from the input), and by index in a
// comma list that follows the command line in the input.
#include "fuzz_runtime.h"
#include "services/cmdline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMark mark = FuzzBegin();
    std::vector<std::string> parts = FuzzParts(data, size, 3);
    if (CommandLineStore(FuzzText(parts[0])) == 0) {
        for (uint16_t n = 0; n <= 20; ++n) {
            uint16_t at = AreaMark();
            OptionName(n);
            OptionValue(n);
            OptionIndex(n, FuzzText(parts[1]));
            AreaRelease(at);
        }
        OptionByName(FuzzText(parts[1]));
        OptionByName(FuzzText(parts[2]));
    }
    FuzzEnd(mark);
    return 0;
}
