// The stored command line and the option queries.
#include "services/cmdline.h"

#include "core/runtime_fixture.h"

namespace {

// Feeds raw command lines to CommandLineStore and checks both the normalised text it leaves in the
// globals and the answers the option queries give from it. The queries take an option number or a
// name but no line, so they answer for whichever line was stored last, and a test has to store its
// line before asking. Values come back in upper case unless they were quoted.
class CommandLine : public RuntimeTest {
   protected:
    // A failed ASSERT_EQ leaves only this helper, so the calling test would go on with the line
    // stored before.
    void Store(const std::string& line) { ASSERT_EQ(CommandLineStore(Ref(line)), 0); }
    std::string Stored() { return S(DynGet(kListGlobals, kGlobCommandLine)); }
};

// An option prefix is a blank followed by one or two hyphens, and it becomes a blank and a slash.
// In "/a=1 ---b" two hyphens go and the third stays, giving "/-b". Between quotes, runs of blanks
// and hyphens are kept as they are.
TEST_F(CommandLine, StoreNormalisesBlanksAndPrefixesOutsideQuotes) {
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"  /APNAME=ab   /RUN='Report x'", "/APNAME=ab /RUN='Report x'"},
        {"\t/a=1\t", "/a=1"},
        {"/x --TRACE=3 -apname=q", "/x /TRACE=3 /apname=q"},
        {"/RUN='a  -b  --c'   /X=1", "/RUN='a  -b  --c' /X=1"},
        {"-RUN=x", "-RUN=x"},  // no space before the first option
        {"/a=1 ---b", "/a=1 /-b"},
    };
    for (const auto& c : cases) {
        Store(c.given);
        EXPECT_EQ(Stored(), c.stored) << c.given;
    }
}

TEST_F(CommandLine, OptionValueByNumber) {
    const struct {
        const char* line;
        uint16_t option;
        const char* value;
    } cases[] = {
        {"/APNAME=ab /RUN='Report x'", kOptApName, "AB"},
        {"/APNAME=ab /RUN='Report x'", kOptRun, "Report x"},
        {"/x -apname=q", kOptApName, "Q"},
        {"/x --TRACE=3", kOptTrace, "3"},
        {"/ApName=q", kOptApName, ""},  // mixed case is never found
        {"/RUN:Help", kOptRun, "HELP"},
        {"/RUN=Help", kOptRun, "HELP"},
        {"/RUN=a /RUN:b", kOptRun, "B"},  // the colon form wins
        {"-RUN=x", kOptRun, ""},          // a hyphen at the very start is not a prefix
        {"\\Pellinor\\pellinor.exe /APSTART= x", kOptApStart, ""},
        {"/HELP", kOptHelp, "YES"},
        {"\\p.exe /?", kOptHelp, "YES"},
        {"\\p.exe /help", kOptHelp, "YES"},
        {"/HELP=no", kOptHelp, "NO"},
        {"/HELPER", kOptHelp, ""},
        {"/RUN=x", kOptHelp, ""},
        {"/RUN=x", 0, ""},
        {"/RUN=x", 20, ""},
    };
    for (const auto& c : cases) {
        Store(c.line);
        uint16_t mark = AreaMark();
        // The value has to be compared before AreaRelease gives back what the query took from the
        // area.
        EXPECT_EQ(S(OptionValue(c.option)), c.value) << c.line << " option " << c.option;
        AreaRelease(mark);
    }
}

// The name is tried as given, then in the one case opposite to its first letter. "ApName" starts
// upper, so "apname" is tried and found. "MIXED" and "mixed" both miss "/Mixed", which is neither.
TEST_F(CommandLine, NamesMatchAsWrittenOrInOneCase) {
    Store("/apname=low /MODE=up /Mixed=m");
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"apname", "LOW"}, {"APNAME", "LOW"}, {"ApName", "LOW"},  // upper first: lower tried
        {"mode", "UP"},    {"MODE", "UP"},    {"mODE", "UP"},     // lower first: upper tried
        {"", ""},          {"NONE", ""},      {"MIXED", ""},     {"mixed", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S(OptionByName(Ref(c.name))), c.value) << c.name;
    }
}

TEST_F(CommandLine, OptionNameAndIndex) {
    EXPECT_EQ(S(OptionName(kOptHelp)), "?;HELP");
    EXPECT_EQ(S(OptionName(kOptRun)), "RUN");
    EXPECT_EQ(S(OptionName(kOptPassw)), "PASSW");
    EXPECT_EQ(S(OptionName(20)), "");
    Store("/MODE=prntofile");
    // Positions count from 1, so 0 can stand both for a value outside the list and for an absent
    // option.
    EXPECT_EQ(OptionIndex(kOptMode, STR("ADMIN,PRNTOFILE")), 2);
    Store("/MODE=other");
    EXPECT_EQ(OptionIndex(kOptMode, STR("ADMIN,PRNTOFILE")), 0);
    Store("/RUN=x");
    EXPECT_EQ(OptionIndex(kOptMode, STR("ADMIN,PRNTOFILE")), 0);
}

TEST_F(CommandLine, QueriesLeaveTheAreaAsTheyFoundIt) {
    Store("/APNAME=ab /x -apname=q");
    uint16_t mark = AreaMark();
    OptionIndex(kOptMode, STR("A"));
    EXPECT_EQ(AreaMark(), mark);
    StrRef v = OptionValue(kOptHelp);
    EXPECT_EQ(S(v), "");
    // An empty answer may still cost one unit of the area, whereas OptionIndex has to give back
    // everything it used.
    EXPECT_LE(AreaMark(), mark + 1);
}

}  // namespace
