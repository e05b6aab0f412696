// pellinor-tool: the authoring tool for application folders.
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "usage: pellinor-tool COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  --help       show this text\n"
    "  --version    show the tool's version\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, stdout);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::puts("pellinor-tool 0.1.0");
        return 0;
    }
    std::fprintf(stderr, "pellinor-tool: unknown command '%s'\n%s", argv[1], kUsage);
    return 2;
}
