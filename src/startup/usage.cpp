// The program's usage text and version (see usage.h).
#include "startup/usage.h"

#include <cstdio>
#include <cstring>

namespace {

// Answers a command line that asks about the program itself instead of asking for a run.
// ProgramInfo walks the arguments from left to right, lets IsHelpWord judge each one and then
// compares it with the version option. The first match prints its text on standard output and ends
// the scan, so later arguments have no influence. No state is kept between calls, and the
// arguments stay unchanged for the caller to parse afterwards.
const char kUsage[] =
    "usage: pellinor [--root=DIR] [--terminal | --headless [--script=FILE]] [/OPTION=VALUE]...\n"
    "\n"
    "Pellinor, the stock terminal: runs its main menu in this terminal, or the\n"
    "one process request given with /RUN.\n"
    "\n"
    "Options of the Linux program:\n"
    "  --root=DIR      the device root, the Linux folder that stands for the\n"
    "                  device's file system (see below)\n"
    "  --terminal      the terminal front end (the default on a terminal)\n"
    "  --headless      no terminal: a key script types the keys and checks the\n"
    "                  screen (the default when standard input or output is not\n"
    "                  a terminal)\n"
    "  --script=FILE   the key script of a headless run (docs/key-scripts.md);\n"
    "                  without it, or with -, it is read from standard input\n"
    "  --help, /?      this text\n"
    "  --version       the version\n"
    "\n"
    "Options of the runtime, written /NAME=VALUE, -NAME=VALUE or --NAME=VALUE,\n"
    "the name all in upper or all in lower case:\n"
    "  /RUN=REQUEST    run one process request instead of the main menu\n"
    "  /APNAME=ID      the application identifier (default PL0001)\n"
    "  /DPATH=FOLDER   the folder tried when the application folder's dictionary\n"
    "                  cannot be read (default \\Backup\\Korvex\\APPS)\n"
    "  /TRACE=N        trace flags; 8 traces procedure statements to PrcLog.txt\n"
    "  /MODE=PRNTOFILE printer and serial output goes to unixprn.txt\n"
    "  /DATABASE=NAME  keep the data files in this PostgreSQL database (or\n"
    "                  database.name= in platform.cfg; docs/data-files.md)\n"
    "  /HOST=HOST      its server: a host name or a Unix socket's folder\n"
    "  /USER=USER      the database user; /PASSW=... its password (better in\n"
    "                  ~/.pgpass); what is not given follows libpq's PG* variables\n"
    "A value is upper-cased unless it is quoted, and a request names its process\n"
    "type in mixed case, so quote a request, and the whole option for the shell:\n"
    "  pellinor \"/RUN='MantMain ITEMS'\"\n"
    "\n"
    "The device root is, in this order: --root=DIR; $PELLINOR_ROOT; the folder\n"
    "device/ beside the program (the build tree lays one out); the per-user\n"
    "folder $XDG_DATA_HOME/pellinor (~/.local/share/pellinor), seeded with the\n"
    "sample application on first use. In it, Pellinor/ holds the application\n"
    "and My Documents/ the data files; platform.cfg holds the serial and\n"
    "printer ports and the terminal's settings.\n"
    "\n"
    "Logs, at the device root: PLlog.txt (the application log), PrcLog.txt (the\n"
    "procedure trace) and assertions.log. Errors are shown in a message box;\n"
    "with no front end to show it, on standard error.\n"
    "\n"
    "Exit code: 0 on success; otherwise the error number of the failure that\n"
    "ended the run (above 127), or 1 when the program could not start.\n";

// A help option written alone: "/?" or "/HELP" with any of the prefixes the
// runtime accepts, the name all in upper or all in lower case; or "-h".
bool IsHelpWord(const char* a) {
    // This spelling is compared whole because the name test at the end knows no "h"; "/h" and
    // "--h" are therefore not help words.
    if (std::strcmp(a, "-h") == 0) return true;
    const char* name = a;
    // The double dash must be tested before the single one: otherwise "--help" would lose one dash
    // and leave "-help", which matches no name.
    if (std::strncmp(name, "--", 2) == 0) {
        name += 2;
    } else if (name[0] == '/' || name[0] == '-') {
        name += 1;
    } else {
        // A word without a prefix is an ordinary argument, so a plain "help" does not count; the
        // empty string ends here too.
        return false;
    }
    // The rest must match to its last character: "/HELP" and "-?" pass, while "/Help", "/HELP=1"
    // and a lone "-", which leaves an empty name, do not.
    return std::strcmp(name, "?") == 0 || std::strcmp(name, "HELP") == 0 ||
           std::strcmp(name, "help") == 0;
}

}  // namespace

int ProgramInfo(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        if (IsHelpWord(argv[i])) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // The version has this one spelling; "-version" and "/VERSION" fall through. For
        // "--version --help" the version is printed, because it comes first.
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pellinor %s\n", kPellinorVersion);
            return 0;
        }
    }
    // Differs from the 0 of a printed text, so the caller can tell "go on" from "done".
    return -1;
}
