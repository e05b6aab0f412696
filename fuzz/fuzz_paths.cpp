// Paths of any bytes through the splitting, joining, expanding and file
// queries, on the temporary device root. The input holds up to three texts
// separated by NUL bytes: a path, a second path or name, and an extension.
#include "fuzz_runtime.h"
#include "services/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMark mark = FuzzBegin();
    std::vector<std::string> parts = FuzzParts(data, size, 3);
    StrRef a = FuzzText(parts[0]);
    StrRef b = FuzzText(parts[1]);
    StrRef ext = FuzzText(parts[2]);
    for (uint16_t sel = 0; sel <= 15; ++sel) {
        uint16_t at = AreaMark();
        PathPart(a, sel);
        AreaRelease(at);
    }
    PathJoin(a, b);
    PathWithExt(a, ext);
    PathResolve(a, b);
    for (uint16_t kind = 0; kind <= 8; ++kind) {
        FolderOf(kind);
        FolderFile(b, kind);
        FileKindExt(kind);
        FileKindExt(static_cast<uint16_t>(kind | kFileKindLower));
    }
    FindInFolders(a, b);
    StrRef names;
    FindFiles(a, &names);
    FileTime(a, kFileTimeWrite, kFileTimeDate);
    FileTime(b, kFileTimeAccess, kFileTimeMillis);
    FileAttributes(a);
    EnvValue(a);
    TempName(ext);
    TempPath(ext);
    PathExpand(a);
    PathExpand(b);
    FuzzEnd(mark);
    return 0;
}
