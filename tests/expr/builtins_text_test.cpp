// The text functions: lengths and lists, replacing and filtering, bytes,
// masks, substrings, items, trimming, quoting, templates, expansion and the
// globals of list 0, with their argument counts, kinds and defaults.
#include <gtest/gtest.h>

#include <string>

#include "builtins_fixture.h"

namespace {

// In the expected column N marks a number, T a text and E an error status. FN#PARM answers the
// position of its second argument in the list, or 0 when it is not there. A text as third argument
// is a parallel list to answer from: B is item 2 of 'A,B', so '10,20' gives 20. The number 0 there
// makes the items ranges: 12.7 lies in 10-20, the second, and 7 in neither.
TEST_F(BuiltinsTest, LengthsAndListCounts) {
    ExpectCalls({
        {"FN#SLEN('abcd')", "N 4"},
        {"FN#SLEN('')", "N 0"},
        {"FN#SLEN(12)", "E 128"},
        {"FN#SLEN()", "E 147"},
        {"FN#SLEN('a';'b')", "E 147"},
        {"FN#PARM('a,b,c')", "N 3"},
        {"FN#PARM('a,b,c';'c')", "N 3"},
        {"FN#PARM('a,b,c';'x')", "N 0"},
        {"FN#PARM('1,2.5,3';2.5)", "N 2"},
        {"FN#PARM('A,B';'B';'10,20')", "N 20"},
        {"FN#PARM('A,B';'B';'10,20.25')", "N 20.25"},
        {"FN#PARM('A,B';'C';'10,20')", "N 0"},
        {"FN#PARM('1-5,10-20';12.7;0)", "N 2"},
        {"FN#PARM('1-5,10-20';7;0)", "N 0"},
        {"FN#PARM(5)", "E 128"},
        {"FN#PARM('a';1;2;3)", "E 147"},
    });
}

TEST_F(BuiltinsTest, ChangeCaseCleanFilterAndReplace) {
    // Action names match only in capitals: 'ucase' is taken as a text to replace, and since 'abc'
    // does not hold it nothing changes. A replacement passes over quoted parts, so the '-' between
    // quotes stays unless the fourth argument is 1.
    ExpectCalls({
        {"FN$CHNG('abc';'UCASE')", "T ABC"},
        {"FN$CHNG('AbC';'LCASE')", "T abc"},
        {"FN$CHNG('a  b   c';'CLEAN')", "T a b c"},
        {"FN$CHNG('a1b2c3';'FILTER';'0123456789')", "T 123"},
        {"FN$CHNG('a-b-c';'-';'+')", "T a+b+c"},
        {"FN$CHNG('a-b-c';'-')", "T abc"},
        {"FN$CHNG(\"a'-'b-c\";'-';'+')", "T a'-'b+c"},
        {"FN$CHNG(\"a'-'b-c\";'-';'+';1)", "T a'+'b+c"},
        {"FN$CHNG(\"it's\";\"'\";'')", "T its"},
        {"FN$CHNG('abc')", "E 147"},
        {"FN$CHNG('abc';5)", "E 128"},
        {"FN$CHNG('abc';'ucase')", "T abc"},
    });
}

TEST_F(BuiltinsTest, BytesMasksAndQuotes) {
    // The sign uses up a place of the mask: -42 in six places keeps five digits, and -5 in one
    // place leaves only the sign.
    ExpectCalls({
        {"FN$CHRS(65;3)", "T AAA"},
        {"FN$CHRS('ab';2)", "T abab"},
        {"FN$CHRS(66)", "T B"},
        {"FN$CHRS('x';0)", "T "},
        {"FN$CHRS('x';-2)", "T "},
        {"FN$CHRS()", "E 147"},
        {"FN$MASK('###,###.##';1234.5)", "T   1,234.50"},
        {"FN$MASK('\\\\-\\\\';'ABCD')", "T AB-CD"},
        {"FN$MASK('000000';'42';0)", "T 000000"},
        {"FN$MASK('###.##';0)", "T   0.00"},
        {"FN$MASK('000000';-42)", "T -00042"},
        {"FN$MASK('###.####';'1.23456')", "T   1.2346"},
        {"FN$MASK('#';-5)", "T -"},
        {"FN$MASK('XX')", "E 147"},
        {"ENVELOP$('abc')", "T 'abc'"},
        {"ENVELOP$('abc';34)", "T \"abc\""},
        {"ENVELOP$(5)", "E 128"},
    });
}

TEST_F(BuiltinsTest, SubstringsCountFromEitherEnd) {
    // A negative start counts from the end, so -2 begins at D. Start 0, or one left empty, gives
    // the last character, and -7 gives the same as -2, five characters on. A length past the end
    // is cut.
    ExpectCalls({
        {"FN$MIDS('ABCDE';2;3)", "T BCD"},
        {"FN$MIDS('ABCDE';-2)", "T DE"},
        {"FN$MIDS('ABCDE';-3;1)", "T C"},
        {"FN$MIDS('ABCDE';0;3)", "T E"},
        {"FN$MIDS('ABCDE';4;10)", "T DE"},
        {"FN$MIDS('ABCDE';9)", "T "},
        {"FN$MIDS('ABCDE';-7;2)", "T DE"},
        {"FN$MIDS('ABCDE';;2)", "T E"},
        {"FN$MIDS('ABCDE')", "E 147"},
        {"FN$MIDS(5;1)", "E 128"},
        {"FN$MIDS('ABCDE';'2')", "E 128"},
    });
}

TEST_F(BuiltinsTest, ItemsOfLists) {
    // The fourth argument place does not exist, but a missing or out of range item number is no
    // error: it gives an empty text. The third argument is the separator's character code, 59 for
    // a semicolon.
    ExpectCalls({
        {"FN$PARM('a,b,c';2)", "T b"},
        {"FN$PARM('a;b';2;59)", "T b"},
        {"FN$PARM('a,b,c')", "T "},
        {"FN$PARM()", "T "},
        {"FN$PARM('a,b,c';4)", "T "},
        {"FN$PARM('a,b,c';0)", "T "},
        {"FN$PARM(\"'x,y',z\";1)", "T 'x,y'"},
        {"FN$PARM('a';1;44;1)", "E 147"},
    });
}

TEST_F(BuiltinsTest, TrimmingAndTokens) {
    // FIT raises a bare word to capitals, but a leading blank or quotes keep the case and are
    // themselves dropped.
    ExpectCalls({
        {"FN$TRIM('  x  ')", "T x"},
        {"FN$TRIM('  x  ';'LEFTTRIM')", "T x  "},
        {"FN$TRIM('  x  ';'RIGHTRIM')", "T   x"},
        {"FN$TRIM('abc';'FIT')", "T ABC"},
        {"FN$TRIM(' abc';'FIT')", "T abc"},
        {"FN$TRIM(\"'abc'\";'FIT')", "T abc"},
        {"FN$TRIM(12.5)", "T 12.5"},
        {"FN$TRIM('x';'MIDTRIM')", "E 147"},
        {"FN$TRIM('x';)", "T x"},
        {"FN$TRIM('x';;)", "E 128"},
        {"FN$TRIM()", "E 147"},
    });
}

TEST_F(BuiltinsTest, TemplatesTakeTheFurtherTermsAsWritten) {
    // A holds 7 so that a term evaluated by mistake would show: the rows expect the letter A, not
    // its value.
    Let("A=7");
    ExpectCalls({
        {"EXP$('$1_ + $2_ = $1_';A;FN$MIDS('x';1))", "T A + FN$MIDS('x';1) = A"},
        {"EXP$('none')", "T none"},
        {"EXP$('$1_';A+1)", "T A+1"},
        {"EXP$('$2_';A)", "T $2_"},
        {"EXP$(5;A)", "E 128"},
        {"EXP$()", "E 147"},
    });
}

TEST_F(BuiltinsTest, ExpansionWithFlagsOrValues) {
    Let("WH$='North'");
    // With 12 the expanded text is also evaluated: [N] becomes 3 and 2+3 gives 5.
    ExpectCalls({
        {"MACRO$('Stock [WH$]')", "T Stock North"},
        {"MACRO$('[N] units';4;'N=12')", "T 12 units"},
        {"MACRO$(' 2+[N] ';12;'N=3')", "T 5"},
        {"MACRO$('x';'y')", "E 128"},
        {"MACRO$()", "E 147"},
    });
}

TEST_F(BuiltinsTest, GlobalsOfListZero) {
    ASSERT_EQ(DynSet(kListGlobals, kGlobCommandLine, T("prog DPATH=\\data MODE:7")), 0);
    ASSERT_EQ(DynSet(kListGlobals, kGlobAppId, T("PL0001")), 0);
    ExpectCalls({
        {"ENVRON$('DPATH')", "T \\data"},
        {"ENVRON$('MODE';1)", "T 7"},
        {"ENVRON$('NONE')", "T "},
        {"ENVRON$('';2)", "T PL0001"},
        {"ENVRON$(;2)", "E 128"},
        {"ENVRON$(5)", "E 128"},
        {"ENVRON$()", "E 147"},
    });
}

}  // namespace
