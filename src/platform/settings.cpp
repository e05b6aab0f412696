// The platform's own settings: "platform.cfg" at the device root, one
// name=value per line, blank lines and lines starting with '#' ignored. Names
// are compared without regard to ASCII case and the last line for a name
// wins; values are kept as written (they are Linux texts: device names,
// colours, key names), with the spaces around them taken off. The file is
// read on first use and again after PlatReloadSettings or a new root.
#include <cstdio>
#include <cstring>

#include "platform/plat_internal.h"
#include "platform/platform.h"

namespace {

constexpr size_t kSettingsTextSize = 16384;
constexpr int kMaxSettings = 256;
const char kSettingsFile[] = "platform.cfg";

struct Setting {
    const char* name;
    const char* value;
};

char gText[kSettingsTextSize];  // the file, cut into NUL-terminated names and values
Setting gSettings[kMaxSettings];
int gCount;
int gLoaded;

int IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Cuts [s, e) free of surrounding blanks and terminates it in place.
char* Trim(char* s, char* e) {
    while (s < e && IsBlank(*s)) s++;
    while (e > s && IsBlank(e[-1])) e--;
    *e = '\0';
    return s;
}

int NameEquals(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; a++, b++) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
        if (x != y) return 0;
    }
    return *a == *b;
}

void ParseLine(char* line, char* end, int lineNo) {
    char* s = Trim(line, end);
    if (*s == '\0' || *s == '#') return;
    char* eq = std::strchr(s, '=');
    if (eq == nullptr || eq == s) {
        std::fprintf(stderr, "%s:%d: ignored, not a name=value line\n", kSettingsFile, lineNo);
        return;
    }
    if (gCount == kMaxSettings) {
        std::fprintf(stderr, "%s:%d: ignored, more than %d settings\n", kSettingsFile, lineNo,
                     kMaxSettings);
        return;
    }
    char* name = Trim(s, eq);
    char* value = Trim(eq + 1, eq + 1 + std::strlen(eq + 1));
    gSettings[gCount++] = Setting{name, value};
}

void Load() {
    gLoaded = 1;
    gCount = 0;
    if (PlatRoot()[0] == '\0') return;
    uint32_t lastError = PlatGetLastError();  // looking for the file is no failure of the caller's
    FILE* f = PlatFileOpen(kSettingsFile, "rb");
    PlatSetLastError(lastError);
    if (f == nullptr) return;  // no file: every setting has its default
    size_t n = std::fread(gText, 1, sizeof gText - 1, f);
    int truncated = std::fgetc(f) != EOF;
    std::fclose(f);
    if (truncated) {
        // Only whole lines count: a cut line could give a wrong value.
        while (n > 0 && gText[n - 1] != '\n') n--;
        std::fprintf(stderr, "%s: longer than %zu bytes; the rest is ignored\n", kSettingsFile,
                     sizeof gText - 1);
    }
    gText[n] = '\0';
    int lineNo = 0;
    for (char* line = gText; line < gText + n;) {
        char* end = std::strchr(line, '\n');
        if (end == nullptr) end = gText + n;
        ParseLine(line, end, ++lineNo);
        line = end + 1;
    }
}

}  // namespace

void PlatSettingsRootChanged() {
    gLoaded = 0;
}

void PlatReloadSettings() {
    Load();
}

const char* PlatSetting(const char* name) {
    if (name == nullptr) return nullptr;
    if (!gLoaded) Load();
    for (int i = gCount - 1; i >= 0; i--) {
        if (NameEquals(gSettings[i].name, name)) return gSettings[i].value;
    }
    return nullptr;
}
