// pellinor-tool sample-data: the application's sample data (the CSV files
// of its "data" folder) loaded into the data files as the program's first
// start loads them; with --replace the data files are deleted first, so
// that the sample data come back whatever was done to them.
#include <cstdio>
#include <vector>

#include "core/errors.h"
#include "datafiles/dict.h"
#include "datafiles/import.h"
#include "tool.h"
#include "tool_data.h"

int ToolSample(int argc, char** argv) {
    ToolDataArgs a;
    bool replace = false;
    const ToolOption options[] = {
        {"--root", &a.place.root, nullptr, nullptr},
        {"--app", &a.place.app, nullptr, nullptr},
        {"--replace", nullptr, nullptr, &replace},
        {nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, options, &words);
    if (parsed == kToolRun) parsed = ToolWordCount(argv[0], words, 0, 0);
    if (parsed != kToolRun) return parsed;
    int started = ToolDataStart(argv[0], a);
    if (started != 0) return started;
    ErrorClear();
    uint16_t loaded = 0;
    ErrorCode st = replace ? ImportSampleReset(&loaded) : ImportSampleDataCounted(&loaded);
    int result = kToolOk;
    if (st != 0) {
        std::fprintf(stderr, "pellinor-tool sample-data: the sample data were not loaded:\n");
        ToolDataError(st);
        result = kToolFailed;
    } else if (loaded == 0) {
        std::fprintf(stderr,
                     "pellinor-tool sample-data: nothing loaded: the data folder has data files "
                     "(--replace puts the sample data in their place), or the application has "
                     "no sample data\n");
        result = kToolFailed;
    } else {
        std::printf("%u data files loaded with the sample data\n", static_cast<unsigned>(loaded));
    }
    if (ToolStop() != 0) result = kToolFailed;
    return result;
}
