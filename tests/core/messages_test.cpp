// Message texts: the built-in tables, the language module and its limits,
// malformed modules, language suffixes of file names, and message boxes.
#include <gtest/gtest.h>

#include <string>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "device_root_fixture.h"
#include "platform/platform.h"

namespace {

// Every test starts from an empty device root and a fresh store, with LanguageState at 0. The
// first Msg call makes the code look for a module; after it the state is 1 when only the built-in
// tables serve and 2 when a module was taken. Globals and module files therefore have to be in
// place before the first lookup, or the test must call LanguageLoad itself.
class MessagesTest : public DeviceRootTest {
   protected:
    // Writes a module file and makes the next lookup load it.
    void Module(const std::string& content, const std::string& name = "KV_LANG_EN.MSJ") {
        // Only the file is written here, nothing is loaded. After a test's first lookup a new file
        // goes unnoticed until LanguageLoad is called.
        Write(name, content);
    }
    // The argument is the number, optionally followed by a blank and a default text, as in "0200
    // My text". S copies the bytes out, so the result stays valid after later lookups.
    std::string Msg(const char* number) { return S(MessageText(T(number))); }
};

TEST_F(MessagesTest, BuiltInTables) {
    struct Case {
        const char* number;
        std::string text;
    };
    // Numbers are matched as four digits: "003" and "abcd" give an empty text, not an error. In
    // the last two rows the default wins even over a built-in text, since 0031 has one.
    const Case cases[] = {
        {"0001", "Unable to initialize String area"},
        {"0008", "Warning "},
        {"0011", "Yy,Nn"},
        {"0017", "Bad params for screen field %s\r\n (%s)"},
        {"0019", ".,'0123456789.-D',' NY','  ,NO,YES'"},
        {"0031", "Process not defined"},
        {"0033",
         "Remember your Safety Copies\n\r\xBF"
         "Do you want to Close Program? (%i Screens, %i Windows)"},
        {"0039", "Continue?"},
        {"0040", "View Log?"},
        {"0056", "'File Name:':'A40'"},
        {"0075", "About Box"},
        {"0077", "PgUp/PgDn Avail."},
        {"0089", "Relative,Secuential,Delimited,List"},
        {"0090", "Database access"},
        {"0110", "'Reports','\tCreate New,[$]','\tReports,[$]%APNAME%report.ppn'"},
        {"0117",
         "'January,February,March,April,May,June,July,August,September,October,November,"
         "December','[M] [D],[Y]'"},
        {"0120", "'Help','\tHelp,Help','\tAbout,Help About'"},
        {"0130", "Exit,Print,Save"},
        {"0105", "Another terminal deleted this record already."},
        // Numbers that do not exist.
        {"0069", ""},
        {"0076", ""},
        {"0109", ""},
        {"9999", ""},
        {"abcd", ""},
        {"003", ""},
        // A default after the number stands in while no module is loaded.
        {"0200 My text", "My text"},
        {"0031 Own text", "Own text"},
    };
    for (const Case& c : cases) EXPECT_EQ(Msg(c.number), c.text) << c.number;
    // State 1 means the search has been made and found no module.
    EXPECT_EQ(LanguageState(), 1);
    // This text is long, so only its first 26 and last 20 characters are compared.
    std::string m111 = Msg("0111");
    EXPECT_EQ(m111.substr(0, 26), "'Transactions','\tExport','");
    EXPECT_EQ(m111.substr(m111.size() - 20), "'\tPredefinined,[$]0'");
}

TEST_F(MessagesTest, ModuleReplacesTheTablesForItsNumbers) {
    // The lines end in CR LF, LF and CR in turn, and each must end a message. The doubled
    // backslash puts a backslash and an n in the file, which the lookup returns as CR LF.
    Module(
        "0001 Uno\r\n0002 Linea uno\\nLinea dos\r\n0003 Tres\n0004 Cuatro\r0005 Cinco\r\n"
        "0008 Aviso \r\n");
    EXPECT_EQ(Msg("0001"), "Uno");
    EXPECT_EQ(LanguageState(), 2);
    EXPECT_EQ(Msg("0002"), "Linea uno\r\nLinea dos");
    // 0005 follows a lone CR, so this fails if CR alone does not end a line.
    EXPECT_EQ(Msg("0005"), "Cinco");
    EXPECT_EQ(Msg("0006"), "") << "a gap inside the module's range";
    // 7 lies between the module's first number 1 and last number 8, so the module answers for it
    // and even the default is passed over.
    EXPECT_EQ(Msg("0007 default"), "");
    EXPECT_EQ(Msg("0008"), "Aviso ");
    EXPECT_EQ(Msg("0031"), "Process not defined") << "outside the range: the built-in text";
    EXPECT_EQ(Msg("0300 default"), "default");
    EXPECT_EQ(DynCount(kListLines), 0) << "the lines are taken off the queue";
}

TEST_F(MessagesTest, ModuleIsFoundByLanguageInTheApplicationFolder) {
    Module("0001 Deutsch\r\n", "Apps/kv_lang_de.msj");
    Module("0001 English\r\n", "Apps/KV_LANG_EN.MSJ");
    // Both globals must be set before the first Msg, which does the only automatic search. The two
    // modules lie in the same folder, so the text shows that the language made the choice; the
    // file name is in lower case while the language is "DE".
    ASSERT_EQ(DynSet(kListGlobals, kGlobLanguage, T("DE")), 0);
    ASSERT_EQ(DynSet(kListGlobals, kGlobAppFolder, T("\\Apps")), 0);
    EXPECT_EQ(Msg("0001"), "Deutsch");
}

TEST_F(MessagesTest, LoadedOnceOnFirstUse) {
    EXPECT_EQ(LanguageState(), 0);
    EXPECT_EQ(Msg("0020"), "Cancel");
    EXPECT_EQ(LanguageState(), 1);
    // Written after the first lookup, so the built-in "Cancel" has to stay.
    Module("0020 Annuler\r\n", "KV_LANG_FR.MSJ");
    EXPECT_EQ(Msg("0020"), "Cancel") << "no second search";
}

TEST_F(MessagesTest, ModuleLineLimit) {
    std::string lines;
    // Numbers run from 1001 to 1255, one message per line, so the last one is missing if the limit
    // is a line too low.
    for (int i = 1; i <= 255; ++i)
        lines += std::to_string(1000 + i) + " t" + std::to_string(i) + "\r\n";
    Module(lines);
    EXPECT_EQ(Msg("1255"), "t255") << "255 lines are read";
}

TEST_F(MessagesTest, ModuleOfMoreThan255LinesIsIgnored) {
    std::string lines;
    // One line over the limit drops the whole module instead of cutting it at 255 lines.
    for (int i = 1; i <= 256; ++i) lines += std::to_string(1000 + i) + " t\r\n";
    Module(lines);
    EXPECT_EQ(Msg("0031"), "Process not defined");
    // 0031 lies outside 1001 to 1256 and would be built-in text either way; the state is what
    // shows that the module was refused.
    EXPECT_EQ(LanguageState(), 1);
    EXPECT_EQ(DynCount(kListLines), 0);
    // Lines queued before the limit was hit must be released too, or the store would keep their
    // entries.
    EXPECT_EQ(DynUsedEntries(), 0);
}

TEST_F(MessagesTest, OnlyTheFirst256MessagesAreKept) {
    // The count runs over numbers from the module's first one, not over lines: 1 to 256 makes 256
    // places, so three lines are enough to reach the limit.
    Module("0001 first\r\n0256 last kept\r\n0257 dropped\r\n");
    EXPECT_EQ(Msg("0256"), "last kept");
    EXPECT_EQ(Msg("0100"), "") << "inside the range";
    EXPECT_EQ(Msg("0257 default"), "default") << "not in the module";
}

// Malformed modules: whatever a line holds, lines that are not messages are
// skipped and the rest is loaded.
TEST_F(MessagesTest, MalformedLinesAreSkipped) {
    // The range becomes 12 to 22. The line with a NUL needs its length of 15 given (5 for the
    // number and blank, 8 for the text, 2 for CR LF), because a plain literal would end at the
    // NUL. The last line has no line end and no text, yet still counts.
    Module(std::string("\r\n"    // empty line
                       "12\r\n"  // short line: message 12 with no text
                       "xx99 not digits\r\n"
                       "-005 negative\r\n"
                       "0000 zero\r\n"
                       "0020 \r\n") +  // no text
           std::string("0021 with\0nul\r\n", 15) +
           "0015 out of order\r\n0021 duplicate\r\n0022");
    EXPECT_EQ(Msg("0012"), "");
    EXPECT_EQ(LanguageState(), 2);
    EXPECT_EQ(Msg("0013"), "") << "gap";
    EXPECT_EQ(Msg("0020"), "");
    // The first 0021 is kept and the later duplicate ignored. The length 8 is "with", the NUL and
    // "nul".
    EXPECT_EQ(Msg("0021"), std::string("with\0nul", 8));
    // 15 is inside the range, but its line comes after 0021, so the place stays empty.
    EXPECT_EQ(Msg("0015"), "") << "a line out of order has no place";
    // Message 22 exists with an empty text, so its default is not used; 23 is past the range and
    // gets its default.
    EXPECT_EQ(Msg("0022 default"), "");
    EXPECT_EQ(Msg("0023 default"), "default");
    EXPECT_EQ(ErrorLast(), 0u);
}

// A module that the store cannot hold is ignored cleanly: nothing is noted,
// the queue is left empty and the built-in tables stay in use.
TEST_F(MessagesTest, ModuleTooBigForTheStoreIsIgnored) {
    struct Case {
        const char* name;
        std::string content;
    };
    // The second case has lines that would each fit a 16-bit length, but together they pass 65535
    // bytes; the other two are too long as a single line.
    const Case cases[] = {
        {"one huge line", "0001 " + std::string(70000, 'h') + "\r\n"},
        {"lines add up past the store", "0001 small\r\n0002 " + std::string(40000, 'a') +
                                            "\r\n0003 " + std::string(30000, 'b') + "\r\n"},
        {"no line end at all", std::string(200000, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module(c.content);
        // Called directly because lookups search only once, while each case needs a load of its
        // own. With no loader to fall back on, the refused file gives kNotFound.
        EXPECT_EQ(LanguageLoad(nullptr, nullptr), kNotFound);
        EXPECT_EQ(LanguageState(), 1);
        EXPECT_EQ(Msg("0001"), "Unable to initialize String area");
        EXPECT_EQ(DynCount(kListLines), 0);
        EXPECT_EQ(DynUsedEntries(), 0);
        EXPECT_EQ(ErrorLast(), 0u);
    }
}

// The loader is asked only when no file is found; it cannot make the module
// take more lines than it really added.
int PushTwoClaimFive(void* user, int, int, ErrorCode*) {
    // The user pointer given to LanguageLoad arrives here unchanged, and the test uses it to count
    // the calls.
    ++*static_cast<int*>(user);
    DynPush(kListLines, T("0040 Ver registro?"));
    DynPush(kListLines, T("0041 Pagina no definida"));
    return 5;
}

TEST_F(MessagesTest, LoaderSuppliesLinesWhenNoFileIsFound) {
    // This line is queued before the load and belongs to someone else. The loader pushes on top of
    // it, so trusting the claimed count of 5 would take this line off as well.
    ASSERT_EQ(DynPush(kListLines, T("someone else's line")), 0);
    int calls = 0;
    EXPECT_EQ(LanguageLoad(PushTwoClaimFive, &calls), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Msg("0040"), "Ver registro?");
    EXPECT_EQ(Msg("0041"), "Pagina no definida");
    // 39 is just below the loaded range of 40 to 41, so the built-in text still answers.
    EXPECT_EQ(Msg("0039"), "Continue?");
    EXPECT_EQ(DynCount(kListLines), 1);
    EXPECT_EQ(S(DynTop(kListLines)), "someone else's line");

    Module("0001 from the file\r\n", "KV_LANG_EN.MSJ");
    ASSERT_EQ(DynSet(kListGlobals, kGlobLanguage, T("EN")), 0);
    // The file is preferred to the loader, so the count stays at 1.
    EXPECT_EQ(LanguageLoad(PushTwoClaimFive, &calls), 0);
    EXPECT_EQ(calls, 1) << "a file was found";
    EXPECT_EQ(Msg("0001"), "from the file");
    // The second module covers only message 1. Loading adds its range and does not clear 40 to 41
    // from the first load.
    EXPECT_EQ(Msg("0041"), "Pagina no definida") << "the earlier range stays";
}

TEST_F(MessagesTest, LanguageFileNames) {
    struct Case {
        const char* name;
        uint16_t language;
        const char* result;
    };
    // The suffix goes before the first dot of the last name part, so dots in folder names do not
    // count: "\A.B\c.hlp" becomes "\A.B\c_es.hlp". An empty part after that dot is dropped with
    // its dot, as "HELP." and "a..b" show. Language 0 adds nothing.
    const Case cases[] = {
        {"HELP.HLP", 2, "HELP_es.HLP"},
        {"a.b.hlp", 2, "a_es.b.hlp"},
        {"HELP", 3, "HELP_fr"},
        {"HELP.", 1, "HELP_en"},
        {"a..b", 5, "a_it.b"},
        {"HELP.HLP", 0, "HELP.HLP"},
        {"\\A.B\\c.hlp", 2, "\\A.B\\c_es.hlp"},
        {"\\Apps\\x.y.txt", 4, "\\Apps\\x_de.y.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(LanguageFileName(T(c.name), c.language)), c.result) << c.name;
    }
    ASSERT_EQ(DynSet(kListGlobals, kGlobLanguage, T("DE")), 0);
    // 0xffff takes the language from the globals; one that is not known, such as "XX", leaves the
    // name as it is.
    EXPECT_EQ(S(LanguageFileName(T("HELP.HLP"), 0xffff)), "HELP_de.HLP");
    ASSERT_EQ(DynSet(kListGlobals, kGlobLanguage, T("XX")), 0);
    EXPECT_EQ(S(LanguageFileName(T("HELP.HLP"), 0xffff)), "HELP.HLP");
}

// Holds what the last box was given. The texts are copied because the handler receives bare
// pointers and the tests look at them after the box has returned.
struct Box {
    uint32_t owner;
    std::string text;
    std::string caption;
    uint32_t style;
};
Box gBox;
int gAnswer;
int gDrains;

// Stands in for the platform's message box: it records the call and returns gAnswer, which the
// test sets beforehand. Globals carry both, as a plain function has no state of its own.
int AnswerBox(uint32_t owner, const char* text, const char* caption, uint32_t style) {
    gBox = Box{owner, text, caption, style};
    return gAnswer;
}

TEST_F(MessagesTest, ShowPicksCaptionAndStyleByKind) {
    PlatSetMessageBoxHandler(AnswerBox);
    gAnswer = kIdOk;
    struct Case {
        int kind;
        const char* caption;
        uint32_t style;
    };
    // Kinds 0, 2, 5 and 6 share a caption and the 0x40 part of the style and differ only in the
    // last digit.
    const Case cases[] = {
        {0, "Information Request", 0x40}, {1, "Information Message", 0x30},
        {2, "Information Request", 0x41}, {3, "Fatal Error Ocurred", 0x10},
        {4, "Information Message", 0x15}, {5, "Information Request", 0x44},
        {6, "Information Request", 0x43},
    };
    for (const Case& c : cases) {
        // An empty caption asks for the default of the kind; a caption of one's own replaces it,
        // as checked after the loop.
        MessageShow(T("body"), StrEmpty(), c.kind);
        EXPECT_EQ(gBox.caption, c.caption) << c.kind;
        EXPECT_EQ(gBox.style, c.style) << c.kind;
        EXPECT_EQ(gBox.text, "body");
    }
    MessageShow(T("body"), T("Own"), 3);
    EXPECT_EQ(gBox.caption, "Own");
    // The handler outlives the test, so each test that sets one must take it out again.
    PlatSetMessageBoxHandler(nullptr);
}

TEST_F(MessagesTest, AnswersMapToTheYesAndNoCharacters) {
    PlatSetMessageBoxHandler(AnswerBox);
    struct Case {
        int platform;
        int answer;
    };
    // Y and N are the first characters of the two halves of message 0011, "Yy,Nn". Any answer
    // other than these four, even 0, comes back as 3. The mapping does not depend on which buttons
    // the kind offers.
    for (Case c : {Case{kIdOk, 'Y'}, Case{kIdRetry, 'Y'}, Case{kIdYes, 'Y'}, Case{kIdNo, 'N'},
                   Case{kIdCancel, 3}, Case{kIdAbort, 3}, Case{kIdIgnore, 3}, Case{0, 3}}) {
        gAnswer = c.platform;
        EXPECT_EQ(MessageShow(T("q"), StrEmpty(), kMsgYesNoCancel), c.answer) << c.platform;
    }
    gAnswer = kIdNo;
    EXPECT_EQ(MessageConfirm(T("Sure?")), 0);
    EXPECT_EQ(gBox.style, kMbYesNo | kMbIconInformation);
    gAnswer = kIdYes;
    EXPECT_EQ(MessageConfirm(T("Sure?")), 1);
    PlatSetMessageBoxHandler(nullptr);
}

TEST_F(MessagesTest, ConfirmUsesTheModulesYesCharacter) {
    Module("0011 Ss,Nn\r\n", "KV_LANG_ES.MSJ");
    PlatSetMessageBoxHandler(AnswerBox);
    gAnswer = kIdYes;
    // The answer follows the module's "Ss,Nn". MessageConfirm must compare with that same
    // character, since a fixed Y would turn this yes into a no.
    EXPECT_EQ(MessageShow(T("q"), StrEmpty(), kMsgYesNo), 'S');
    EXPECT_EQ(MessageConfirm(T("q")), 1);
    PlatSetMessageBoxHandler(nullptr);
}

// Start-up reports a string area that could not be made: the box must
// still carry its text.
TEST(MessagesWithoutArea, BoxShowsTheTextWhenThereIsNoStringArea) {
    // This is a plain TEST without the fixture, so DynInit has not been run here.
    PlatSetMessageBoxHandler(AnswerBox);
    gAnswer = kIdOk;
    EXPECT_EQ(MessageShow(MessageText(T("0001")), StrEmpty(), kMsgFatal), 'Y');
    EXPECT_EQ(gBox.text, "Unable to initialize String area");
    EXPECT_EQ(gBox.caption, "Fatal Error Ocurred");
    PlatSetMessageBoxHandler(nullptr);
}

int OneWindow() {
    return 1;
}
int NoWindow() {
    return 0;
}
uint32_t TopIs77() {
    return 77;
}
void CountDrain() {
    ++gDrains;
}

TEST_F(MessagesTest, OwnerIsTheTopWindowAndTheQueueIsDrainedWithoutWindows) {
    gDrains = 0;
    PlatSetMessageBoxHandler(AnswerBox);
    gAnswer = kIdOk;
    MessageShow(T("no hooks"), StrEmpty(), 0);
    EXPECT_EQ(gBox.owner, 0u);
    // The hooks are, in order, whether a window is open, the top window, and the drain.
    gMessageWindowHooks = MessageWindowHooks{OneWindow, TopIs77, CountDrain};
    MessageShow(T("t"), StrEmpty(), 0);
    EXPECT_EQ(gBox.owner, 77u);
    EXPECT_EQ(gDrains, 0);
    // TopIs77 is still hooked, yet the owner must be 0: with no window open the top window is not
    // used, and the queue is drained once.
    gMessageWindowHooks.windowOpen = NoWindow;
    MessageShow(T("t"), StrEmpty(), 0);
    EXPECT_EQ(gBox.owner, 0u);
    EXPECT_EQ(gDrains, 1);
    gMessageWindowHooks = MessageWindowHooks{};
    PlatSetMessageBoxHandler(nullptr);
}

}  // namespace
