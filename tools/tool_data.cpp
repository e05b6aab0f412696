// The start-up of the data-file commands (see tool_data.h).
#include "tool_data.h"

#include <cstdio>
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "services/paths.h"

namespace {

// Whether the application folder holds the structures file of the prefix.
bool StructuresInAppFolder(StrRef prefix) {
    uint16_t mark = AreaMark();
    StrRef name = StrConcat(prefix, ListItem(STR(kDictFileNames), ',', 1));
    StrRef hit = FindInFolders(FolderOf(APPPATH_DEFAULT), name);
    bool found = StrStatus(hit) == 0 && hit.len != 0;
    AreaRelease(mark);
    return found;
}

}  // namespace

void ToolDataError(uint16_t status) {
    ToolPrintError(stderr, status);
}

ErrorCode ToolDictStart(const char* command, const ToolDataArgs& a) {
    if (ToolStart(command, a.place, nullptr, kToolDictNone) != 0) return kToolNoPlatform;
    // The dictionary is read here, once, from the application folder: the
    // start-up's load would retry from the backup folder and report that
    // folder's error instead of the author's, and knows no other prefix.
    uint16_t mark = AreaMark();
    StrRef id = DynGet(kListGlobals, kGlobAppId);
    // A copy: the view of the identifier would move with the error detail.
    StrRef prefix = a.prefix != nullptr ? StrFromC(a.prefix) : StrCopy(StrSub(id, 0, 2));
    ErrorCode status = 0;
    if (!a.dictOptional || StructuresInAppFolder(prefix))
        status = DictRead(FolderOf(APPPATH_DEFAULT), prefix, STR(kDataFolder));
    AreaRelease(mark);
    // Every file of a dictionary read gets its control slot, which the
    // shutdown closes, whether or not the command opens it.
    if (status == 0) status = DataFilesPrepare();
    if (status == 0 && ToolDatabaseConnect(command) != kToolOk) return kToolNoConnection;
    return status;
}

int ToolDataStart(const char* command, const ToolDataArgs& a) {
    if (a.prefix != nullptr && std::strlen(a.prefix) != 2)
        return ToolUsageError(command, "--prefix takes two characters");
    ErrorCode status = ToolDictStart(command, a);
    if (status == kToolNoPlatform) return kToolFailed;
    if (status == kToolNoConnection) {
        ToolStop();
        return kToolFailed;
    }
    if (status != 0) {
        ToolDataError(status);
        ToolStop();
        return kToolFailed;
    }
    return 0;
}

uint16_t ToolDataFile(const char* command, const char* name) {
    uint16_t mark = AreaMark();
    uint16_t f = std::strlen(name) > 0 ? FileFind(StrFromC(name)) : 0;
    AreaRelease(mark);
    if (f < 1 || f > FileCount()) {
        std::fprintf(stderr, "pellinor-tool %s: no data file '%s' in the dictionary\n", command,
                     name);
        return 0;
    }
    return f;
}

int ToolDataFiles(const char* command, const std::vector<const char*>& names,
                  std::vector<uint16_t>* files) {
    int result = kToolOk;
    for (const char* name : names) {
        uint16_t f = ToolDataFile(command, name);
        if (f == 0) result = kToolFailed;
        files->push_back(f);
    }
    for (uint16_t f = 1; names.empty() && f <= FileCount(); ++f) files->push_back(f);
    return result;
}
