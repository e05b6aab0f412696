// The names pellinor-tool check finds in a parameter text, of any bytes:
// every name found is a run of name bytes that the text holds, followed by
// its marker, and the warnings about them never fail.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool_check_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& name : ParamTextNames(text)) {
        if (name.empty() || text.find(name + "=") == std::string::npos) {
            if (text.find(name + ":") == std::string::npos) std::abort();
        }
    }
    static std::FILE* sink = std::fopen("/dev/null", "w");
    std::FILE* out = stdout;
    stdout = sink;
    WarnUnknownNames("fuzz", text, ParamKnownNames(), {"_A$$"}, "parameter name", "");
    stdout = out;
    return 0;
}
