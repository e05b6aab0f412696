// pellinor-tool: the authoring tool for application folders.
#include <cstdio>
#include <cstring>

#include "startup/usage.h"
#include "tool.h"

// Turns the command line into a call of one command and hands its result back as the exit code.
// The table kCommands ties each name to its usage, summary, help text and entry function, and both
// the lookup and the help output read it, so a command listed there can be run and is documented
// at once. main takes the database options first, answers --help and --version itself, steps over
// a leading --root or --app, and finds the command by the next word. The command then gets an
// argument list that starts with its own name, with the options that stood before it following.
int ToolPrint(int argc, char** argv);
int ToolParams(int argc, char** argv);
int ToolLines(int argc, char** argv);
int ToolEval(int argc, char** argv);
int ToolDict(int argc, char** argv);
int ToolRecords(int argc, char** argv);
int ToolImport(int argc, char** argv);
int ToolReorg(int argc, char** argv);
int ToolSample(int argc, char** argv);
int ToolProc(int argc, char** argv);
int ToolCheck(int argc, char** argv);
int ToolScreen(int argc, char** argv);
int ToolReport(int argc, char** argv);
int ToolGrid(int argc, char** argv);
int ToolDb(int argc, char** argv);
int ToolTest(int argc, char** argv);

namespace {

// Declared ahead of the table because the two need each other: the table holds ToolHelp's address,
// and ToolHelp reads the table through PrintUsage and ToolCommandNamed.
int ToolHelp(int argc, char** argv);

// The options every command that starts the runtime takes.
// The database options of the data commands (taken wherever they stand).
#define DATABASE_HELP                                                               \
    "  --host HOST    the database server: a host name or a Unix socket's folder\n"  \
    "  --database DB  keep the data files in this PostgreSQL database (default:\n"   \
    "                 platform.cfg's database.name; none: the data files)\n"        \
    "  --user USER    the database user; what is not given follows platform.cfg\n"  \
    "                 (database.host, database.user) and libpq's PG* variables\n"

// A macro and not a constant, because the table joins it to the string literals beside it, which
// the language does only for literals. It ends with a line end, so an entry that goes on after it
// starts with "\n" to leave a blank line.
#define PLACE_HELP                                                                  \
    "  --root DIR     the device root (a Linux folder); default: $PELLINOR_ROOT,\n" \
    "                 device/ beside the program, or ~/.local/share/pellinor\n"     \
    "  --app DIR      the application folder: a device path (\\Pellinor, the\n"     \
    "                 default) or a Linux folder inside the device root\n"          \
    "                 (with a slash, or . or ..)\n"

// The commands, in the order --help lists them. Add a command by writing
// tools/tool_<name>.cpp with its entry and listing it here.
const ToolCommand kCommands[] = {
    {"help", "help [COMMAND]", "show this text, or a command's help",
     "With a command, its usage and arguments; without, the list of commands.\n", ToolHelp},
    {"check", "check [--root DIR] [--app DIR]",
     "check the procedures, screens, reports and menus of the application",
     "Compiles every *.PRC file of the application folder (one line per error:\n"
     "FILE:STATEMENT: E CODE NAME: detail), builds every screen of the *.PAN\n"
     "layouts and reads the *.PPN parameters (FILE:KEY: error), loads every\n"
     "*.DOC report document (FILE:LINE: E CODE NAME: detail) and reads every\n"
     "*.PMT menu file (one line per fault: FILE:LINE: fault). Exit code 1 when\n"
     "any file fails. A dictionary is not needed. A parameter name that nothing\n"
     "reads (a likely typo) gets a warning with the closest known name\n"
     "(FILE:KEY: warning: ...), which fails nothing.\n\n" PLACE_HELP,
     ToolCheck},
    {"proc", "proc [--root DIR] [--app DIR] [--trace] FILE [ENTRY]",
     "run a procedure file and print the value it hands back",
     "  FILE           the procedure file, a device path; a name alone is looked\n"
     "                 for in the application folder\n"
     "  ENTRY          a DEF_FN entry point; default: the first statement\n"
     "  --trace        every statement run, on standard error\n" DATABASE_HELP PLACE_HELP
     "\nPrints one line, as eval does: N number, T text or E error. Exit code 1\n"
     "when the procedure does not compile or fails. The data files of the\n"
     "application's dictionary are open when it has one.\n",
     ToolProc},
    {"eval",
     "eval [--root DIR] [--app DIR] [--lang XX] [--precis N] [--set NAME=VALUE]... [--strict] "
     "[EXPR... | -]",
     "evaluate expressions, or read them one a line (a calculator)",
     "  EXPR           an expression; variables persist from one to the next\n"
     "  -              read expressions from standard input, one a line; also\n"
     "                 when no EXPR is given. On a terminal a prompt '> ' is\n"
     "                 shown; blank lines are skipped; end with Ctrl-D\n"
     "  --lang XX      the language of messages and dates (EN ES FR DE IT)\n"
     "  --precis N     decimals of numbers, 0 to 9 (default 2)\n"
     "  --set N=V      an assignment evaluated first, printing nothing\n"
     "  --strict       exit code 1 when any result is an error\n" DATABASE_HELP PLACE_HELP
     "\nOne line per expression:\n"
     "  N <number>     a number\n"
     "  T <text>       a text, with \\\\ \\r \\n \\t and \\xNN escapes\n"
     "  E <code> <name>: <detail>   an error, the detail escaped\n"
     "Results that are errors leave the exit code 0 unless --strict is given.\n",
     ToolEval},
    {"dict", "dict [--root DIR] [--app DIR] [--prefix XX] [--sql]",
     "show the data dictionary as the runtime reads it",
     "  --prefix XX    the application prefix whose XXDICC.DAT is read; default:\n"
     "                 the first two characters of the application identifier\n"
     "  --sql          the SQL statements that make each file's table in a\n"
     "                 database instead (no connection is made)\n" PLACE_HELP
     "\nEvery file with its number, name, folder and record length, its fields\n"
     "(number, name, type, width, offset), keys and relations.\n",
     ToolDict},
    {"db",
     "db [--root DIR] [--app DIR] [--prefix XX] [--host HOST] [--database DB] [--user USER] "
     "check | copy --to-files|--from-files FILE... | --all",
     "check the database's tables, or copy data between the files and it",
     "  check          each table against the dictionary: one line a file\n"
     "  copy           the records of the files named (or --all) from the database\n"
     "                 into the data files (--to-files) or from the data files into\n"
     "                 the database (--from-files); the target is emptied first\n"
     "  --prefix XX    as for dict\n" DATABASE_HELP PLACE_HELP
     "\nA database must be named. The records are copied byte for byte, in the\n"
     "order of their record numbers.\n",
     ToolDb},
    {"records",
     "records [--root DIR] [--app DIR] [--prefix XX] [--key N] [--from VALUE] [--csv] "
     "[--no-header] FILE",
     "list the live records of a data file in key order",
     "  FILE           a data file of the dictionary, by name or number\n"
     "  --key N        the key whose order is followed (default 1)\n"
     "  --from VALUE   start at the first record whose key is VALUE or greater\n"
     "  --csv          CSV (see docs/authoring-tool.md), with a header line of the\n"
     "                 field names; the output import --header reads back\n"
     "  --no-header    CSV without the header line\n"
     "  --prefix XX    as for dict\n" DATABASE_HELP PLACE_HELP
     "\nWithout --csv the fields are separated by tabs, without a header.\n",
     ToolRecords},
    {"import",
     "import [--root DIR] [--app DIR] [--prefix XX] [--header] [--relupdates] [--dry-run] "
     "FILE CSVFILE",
     "insert the rows of a CSV file as records of a data file",
     "  FILE           a data file of the dictionary, by name or number\n"
     "  CSVFILE        the rows (a Linux file; - for standard input), one record\n"
     "                 a line, fields in dictionary order\n"
     "  --header       the first line names the fields (any order, a subset);\n"
     "                 a first line that equals the field names is always taken\n"
     "                 as a header\n"
     "  --relupdates   save each record with the file's relational updates\n"
     "  --dry-run      check every row and write nothing\n"
     "  --prefix XX    as for dict\n" DATABASE_HELP PLACE_HELP
     "\nEvery value is checked as a maintenance window checks what is typed\n"
     "(numbers, decimals, dates as YYYYMMDD, logical values, widths); a row\n"
     "that fails is reported as CSVFILE:LINE: FIELD: reason and skipped, as is\n"
     "a row whose key 1 is already in the file (Bad Key). The count printed is\n"
     "what reached the file. Exit code 1 when any row was not imported.\n",
     ToolImport},
    {"reorg", "reorg [--root DIR] [--app DIR] [--prefix XX] FILE... | --all",
     "reorganise data files: drop deleted records, rebuild the index",
     "  FILE           a data file of the dictionary, by name or number\n"
     "  --all          every data file of the dictionary, from file 1 on\n"
     "  --prefix XX    as for dict\n" DATABASE_HELP PLACE_HELP
     "\nThe same operation as the application's Reorg process. A stale lock file\n"
     "is removed. One line per file; the first error stops the run, leaving\n"
     "the file's TMP copy in place.\n",
     ToolReorg},
    {"sample-data", "sample-data [--root DIR] [--app DIR] [--replace]",
     "load the application's sample data, as the program's first start does",
     "  --replace      delete the data files first (their data, index and\n"
     "                 journal), so that the sample data come back\n" PLACE_HELP
     "\nThe sample data are the CSV files of the folder data in the application\n"
     "folder, one FILE.csv per data file. Without --replace nothing is loaded\n"
     "when the data folder has data files already (exit code 1).\n",
     ToolSample},
    {"params", "params [--root DIR] [--app DIR] FILE KEY",
     "show the process parameters of a screen key of a PPN file",
     "  FILE           the parameter file, a device path; a name alone is\n"
     "                 looked for in the application folder\n"
     "  KEY            the screen key, 0 to 99999\n" PLACE_HELP
     "\nOne NAME=value line per parameter, in the order they are written.\n",
     ToolParams},
    {"lines", "lines [--root DIR] [--app DIR] FILE KIND KEY",
     "show the lines of a key of a keyed definition file",
     "  FILE           the definition file, a device path; a name alone is\n"
     "                 looked for in the application folder\n"
     "  KIND           the layout of the file's keys, 0 to 6\n"
     "  KEY            the key, 0 to 99999\n" PLACE_HELP,
     ToolLines},
    {"print", "print [--root DIR] [--app DIR] DEVICE [FILE]",
     "send the lines of a file to an output device, as a report would",
     "  DEVICE         a device text (see docs/devices.md), for example LPT1 or\n"
     "                 COM1:9600,8,N,1 or \\My Documents\\out.txt\n"
     "  FILE           the lines to send (a Linux file); default: standard input\n" PLACE_HELP
     "\nPrints where the print position ended: page P line L column C.\n",
     ToolPrint},
    {"screen", "screen [--root DIR] [--app DIR] FILE KEY | screen --inline 'LIST[ /PARAMS]'",
     "show a screen as a window would build it: its fields and their settings",
     "  FILE           the screen layout, a device path; a name alone is looked\n"
     "                 for in the application folder (docs/screen-definitions.md)\n"
     "  KEY            the screen's key, 0 to 99\n"
     "  --inline L     an inline field list instead of a layout, with its\n"
     "                 parameters after \" /\"\n" PLACE_HELP
     "\nOne line for the screen, then one per field.\n",
     ToolScreen},
    {"report",
     "report [--root DIR] [--app DIR] [--file F] [--key K] [--from V] [--to V] DEVICE DOCUMENT",
     "print a report document on a device, as the Report process does",
     "  DEVICE         a device text (see docs/devices.md), for example\n"
     "                 '\\My Documents\\stock.txt' or LPT1\n"
     "  DOCUMENT       the report document, a device path; a name alone is looked\n"
     "                 for in the application folder (docs/report-documents.md)\n"
     "  --file F       the data file the report walks, with its key: 'items;1'\n"
     "  --key K        the key number the range follows\n"
     "  --from V       the first key value of the range\n"
     "  --to V         the last key value of the range\n" DATABASE_HELP PLACE_HELP
     "\nThe range is given here instead of the limits form. Prints nothing on\n"
     "success; the error otherwise.\n",
     ToolReport},
    {"grid", "grid [--columns C] [--rows R] [--cell WxH] [--flags G] AW AH N | grid --picture TEXT",
     "lay out a menu's button grid, or read a caption's picture, without windows",
     "  AW AH          the area of the grid in pixels\n"
     "  N              the number of buttons\n"
     "  --columns C    the columns asked for (default: chosen)\n"
     "  --rows R       the rows asked for (default: chosen)\n"
     "  --cell WxH     the cell size asked for (default 200x50)\n"
     "  --flags G      1 fit the rows, 2 fit the columns, 4 no margin, 8 one row;\n"
     "                 255 (the default) stands for 3\n"
     "  --picture TEXT the picture a button caption names, and the caption shown\n"
     "\nPrints the layout the menu window would choose:\n"
     "columns=C rows=R cell=WxH gap=H,V margin=L,T.\n",
     ToolGrid},
    {"test",
     "test [--app DIR] [--update] [--junit FILE] [-j N] [--timeout S] [--keep] [PATH...]",
     "run an application's tests: key scripts run headless against the program",
     "  PATH           a test file, or a folder whose *.keys files (at any depth)\n"
     "                 are run in name order; default: the folder tests\n"
     "  --app DIR      the application folder the tests run (a Linux folder);\n"
     "                 default: the folder above the tests folder holding each test\n"
     "  --update       write the expected files (snapshots NAME.N.snap, records,\n"
     "                 output files) from the runs instead of comparing them\n"
     "  --junit FILE   also write a JUnit XML report of the run to FILE\n"
     "  -j N, --jobs N run N tests at once (default 1)\n"
     "  --timeout S    stop a test's program after S seconds (default 60)\n"
     "  --keep         keep the device root of each failed test, and name it\n"
     "\nEach test is a key script (docs/key-scripts.md) with lines of its own:\n"
     "  run REQUEST, size COLUMNSxROWS, date YYYYMMDD, exit CODE,\n"
     "  load FILE CSV, expect-records FILE CSV, expect-file PATH FILE\n"
     "(docs/testing.md). It runs the program headless in a fresh copy of the\n"
     "application folder with only the data it loads. One line per test (ok or\n"
     "FAIL, with what failed and the differences below it), then the line\n"
     "N passed, N failed. Exit code 1 when any test failed.\n",
     ToolTest},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Closes both the general usage and the help of a single command, so the two state the same codes.
// The commands return them as kToolOk, kToolFailed and kToolUsage.
const char kExitCodes[] =
    "Exit codes: 0 success; 1 the command ran and something failed (an error\n"
    "line was printed); 2 a usage error.\n";

// The caller picks the stream: standard output when the text was asked for, standard error when it
// stands in for a missing command. The command list comes from kCommands, so a new entry appears
// here without a change to this function.
void PrintUsage(FILE* out) {
    std::fputs(
        "usage: pellinor-tool COMMAND [ARGS]\n"
        "       pellinor-tool help COMMAND | COMMAND --help\n"
        "\n"
        "The authoring tool of Pellinor applications: it brings the runtime up as\n"
        "the program does, without windows, and runs one command.\n"
        "\n"
        "commands:\n",
        out);
    // The range covers the closing entry too, whose name is null, hence the test before printing.
    // %-9s pads a short name and never cuts a long one: "db" gets seven blanks, while
    // "sample-data", with 11 characters, is printed whole and moves its summary two columns to the
    // right.
    for (const ToolCommand& c : kCommands) {
        if (c.name != nullptr) std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
    }
    std::fputs(
        "\n"
        "Options may stand anywhere; \"--\" ends them. --help and --version show\n"
        "this text and the version.\n",
        out);
    std::fputs(kExitCodes, out);
}

// Runs as a command like the others, so argv[0] is its own name and the words after it are the
// arguments. No word prints the list of commands, one word prints that command's help, and "help
// help" works because help has an entry in the table as well.
int ToolHelp(int argc, char** argv) {
    // Only the closing entry: help has no options of its own, but ToolParseArgs still needs a list
    // that ends.
    static const ToolOption kNoOptions[] = {{nullptr, nullptr, nullptr, nullptr}};
    std::vector<const char*> words;
    int parsed = ToolParseArgs(argc, argv, kNoOptions, &words);
    // A result other than kToolRun means the parser has settled the call, and the value is the
    // exit code.
    if (parsed != kToolRun) return parsed;
    // Zero or one word is accepted; a second one ends in a usage error.
    if (ToolWordCount("help", words, 0, 1) != kToolRun) return kToolUsage;
    if (words.empty()) {
        PrintUsage(stdout);
        return kToolOk;
    }
    // Points into the static table, so nothing is to be freed.
    const ToolCommand* c = ToolCommandNamed(words[0]);
    if (c == nullptr) return ToolUsageError("help", "unknown command '%s'", words[0]);
    ToolPrintHelp(stdout, *c);
    return kToolOk;
}

}  // namespace

// Compares whole names with case, so "Eval" or "rec" finds nothing. The pointer returned stays
// valid for the life of the program. Null means that no command has the name, and both callers
// here test for it before using the result.
const ToolCommand* ToolCommandNamed(const char* name) {
    for (const ToolCommand& c : kCommands) {
        // The name is tested first because the closing entry has none, and strcmp must not be
        // given a null pointer.
        if (c.name != nullptr && std::strcmp(c.name, name) == 0) return &c;
    }
    return nullptr;
}

// Needs a real entry, never the closing one, since its four strings are printed without a test.
// The format adds the full stop after the summary, so summaries in the table are written without
// one. The exit codes follow the help text directly, so each help text has to end with a line end,
// or the first line of the codes would run on from its last line.
void ToolPrintHelp(FILE* out, const ToolCommand& c) {
    std::fprintf(out, "usage: pellinor-tool %s\n\n%s: %s.\n\n%s\n%s", c.synopsis, c.name, c.summary,
                 c.help, kExitCodes);
}

// The order of the steps matters: database options, then the words main answers itself, then
// leading place options, and only then the command. Every path that finds no command to run, apart
// from the help and version requests, ends with kToolUsage.
int main(int argc, char** argv) {
    // Comes first and gets argc by address, since it may change the count; all that follows works
    // with the list as it leaves it. The scan for the command below knows only --root and --app,
    // so a database option still standing before the command would be taken for the command's
    // name.
    if (ToolDatabaseArgs(&argc, argv) != kToolRun) return kToolUsage;
    // Without any word the usage goes to standard error and the code is a usage error, whereas
    // --help below prints the same text to standard output and succeeds.
    if (argc < 2) {
        PrintUsage(stderr);
        return kToolUsage;
    }
    // Looked for only as the first word. After a command, as in "eval --help", the word is passed
    // on with the command's other arguments.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(stdout);
        return kToolOk;
    }
    // Answered before the command lookup, so it needs no device root or application folder.
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("pellinor-tool %s\n", kPellinorVersion);
        return kToolOk;
    }
    // --root and --app may come before the command too: they are handed to
    // it after its name.
    int at = 1;
    // Moves at to the first word that is neither --root, --app nor a value of theirs. For "--root
    // /d --app=\X eval 1+1" it goes from 1 to 3, then to 4, and stops at eval. The options are
    // only stepped over here; their values are read by the command's own parser.
    while (at < argc) {
        const char* a = argv[at];
        if (std::strcmp(a, "--root") == 0 || std::strcmp(a, "--app") == 0) {
            // The value is a word of its own, so two words are passed. When it is missing at can
            // go beyond argc: "pellinor-tool --root" has argc 2 and gives at 3, which is why the
            // tests use < and >= and not equality.
            at += 2;
        } else if (std::strncmp(a, "--root=", 7) == 0 || std::strncmp(a, "--app=", 6) == 0) {
            // The value is part of the same word, so one step is enough. The lengths 7 and 6 take
            // in the '=', so a longer option that merely begins with --root or --app does not
            // match.
            at += 1;
        } else {
            // The first other word is taken as the command, even when it starts with a dash:
            // "--strict eval" is reported as the unknown command '--strict'.
            break;
        }
    }
    // Only place options were given, or the last one lacks its value. This has to be settled
    // before argv[at] is read below.
    if (at >= argc) {
        PrintUsage(stderr);
        return kToolUsage;
    }
    const ToolCommand* c = ToolCommandNamed(argv[at]);
    if (c != nullptr) {
        // Copies the words without the program's name, so argv[k] is found at args[k - 1]. Only
        // the pointers are copied; the characters stay where the system put them.
        std::vector<char*> args(argv + 1, argv + argc);
        // Takes the command out of its place, at - 1 after the shift, so that it can go to the
        // front. With argv pellinor-tool, --root, /d, eval, 1+1 and at 3, args is --root, /d,
        // eval, 1+1; index 2 is removed, and the next line makes it eval, --root, /d, 1+1. When
        // the command came first, the two steps give back the same list.
        args.erase(args.begin() + (at - 1));
        args.insert(args.begin(), argv[at]);
        // The command sees its own name as argv[0], which the entries use in their messages, and a
        // count one smaller than main's. Unlike main's argv this list has no null pointer after
        // its last word, so a command must go by argc. The vector lives until run returns, so
        // words kept during the run stay valid.
        return c->run(static_cast<int>(args.size()), args.data());
    }
    // Names the word that was taken for the command, which helps when it was a misplaced option.
    // Both lines go to standard error, so a script that reads the output of a command gets nothing
    // from a mistyped one.
    std::fprintf(stderr, "pellinor-tool: unknown command '%s'\n", argv[at]);
    std::fputs("Try 'pellinor-tool --help' for the list of commands.\n", stderr);
    return kToolUsage;
}
