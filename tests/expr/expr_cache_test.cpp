// The cache of prepared expressions is invisible: a table of expressions
// over every term class, operator, built-in and error, with the things
// kept texts depend on changed between them, gives the same results, error
// codes, details and register entries with the cache off and on, on a first
// run (texts seen), a second (texts kept) and a third (texts found).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "expr/builtins.h"
#include "expr_fixture.h"

namespace {

// The function list with one extension name appended.
constexpr char kExtensionName[] = "MANY";

// An extension that evaluates many texts of its own while the call that
// reached it is still running, so that every set of the cache takes new
// texts and only pinned entries survive.
ErrorCode ManyTexts(const uint16_t*, uint16_t) {
    for (int k = 0; k < 2000; ++k) {
        std::string text = std::to_string(k) + "+Q+R+S+T+U+V+W+X+Y+Z";
        ExprCheck(T(text));
        ExprCheck(T(text));  // seen twice: now it is kept
    }
    return ExprEval(STR("7"));
}

std::string FunctionListWith(const char* name) {
    uint16_t m = AreaMark();
    BuiltinFind(STR("_#"));  // makes sure the list is in list 0 entry 8
    StrRef list = DynGet(kListGlobals, kGlobFunctions);
    std::string s(list.ptr, list.len);
    AreaRelease(m);
    return name != nullptr ? s + '\0' + name : s;
}

struct Step {
    const char* expr;            // evaluated, unless null
    void (*action)() = nullptr;  // run instead, when expr is null
};

std::string gPlainList;

void AppendExtension() {
    if (gPlainList.empty()) gPlainList = FunctionListWith(nullptr);
    std::string l = FunctionListWith(kExtensionName);
    DynSet(kListGlobals, kGlobFunctions, T(l));
    BuiltinSetExtension(0, ManyTexts);
}
void RestoreFunctions() {
    DynSet(kListGlobals, kGlobFunctions, T(gPlainList));
    BuiltinSetExtension(0, nullptr);
}
VarMarkRecord gVars;
void MarkVariables() {
    gVars = VarMark();
}
void ReleaseVariables() {
    VarRelease(&gVars);
}
void Spanish() {
    SetLocale(kSpanishNumbers, kSpanishDates);
}
void English() {
    SetLocale(kEnglishNumbers, kEnglishDates);
}

// A dictionary behind the field access, as the data files install it:
// ITEMS (1, named or numbered) with a text CODE, a number QTY, a field of a type that is
// neither (ODD) and a number field holding no number (BAD); STOCK (2) with
// QTY; SHUT (3), whose field cannot be read. Its second version moves
// ITEMS' QTY to field 5 and adds PRICE. File names fold to capitals unless
// names keep their case; a reference without a file takes _CURFIL's.
struct FakeField {
    uint16_t file;
    const char* name;
    uint16_t number;
    char type;
    int version;  // -1 in both versions
    const char* value;
};
const FakeField kFakeFields[] = {
    {1, "CODE", 1, 'A', -1, "AB12"}, {1, "QTY", 2, 'N', 0, "  12.5"}, {1, "QTY", 5, 'N', 1, "  99"},
    {1, "PRICE", 6, '2', 1, "3.25"}, {1, "ODD", 3, 'X', -1, "zz"},    {1, "BAD", 4, 'N', -1, "abc"},
    {2, "QTY", 1, 'N', -1, "7"},     {3, "Q", 1, 'N', -1, "1"},
};
const char* const kFakeFiles[] = {"ITEMS", "STOCK", "SHUT"};
int gFakeVersion = 0;
bool gFakeKeepCase = false;
uint32_t gFakeChanges = 0;

ExprFieldRef FakeResolve(StrRef ref, bool note) {
    std::string r(ref.ptr, ref.len);
    size_t open = r.find('{');
    size_t close = r.find('}');
    ExprFieldRef out{0, 0, ' ', 0};
    if (open == std::string::npos || close + 1 != r.size() || close < open) {
        out.status = kErrSyntax;
    } else {
        std::string file = r.substr(open + 1, close - open - 1);
        if (!gFakeKeepCase) {
            for (char& c : file) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        uint16_t f = file.empty() ? static_cast<uint16_t>(VarSys(kSysCurFil)) : 0;
        for (uint16_t i = 0; i < 3; ++i) {
            if (file == kFakeFiles[i] || file == std::to_string(i + 1))
                f = static_cast<uint16_t>(i + 1);
        }
        if (f < 1 || f > 3) return ExprFieldRef{0, 0, ' ', kErrFileOutBound};
        if (open == 0) return ExprFieldRef{f, 0, ' ', 0};
        out.status = kErrSyntax;
        for (const FakeField& d : kFakeFields) {
            if (d.file == f && r.compare(0, open, d.name) == 0 && std::strlen(d.name) == open &&
                (d.version < 0 || d.version == gFakeVersion)) {
                out = ExprFieldRef{f, d.number, d.type, 0};
            }
        }
    }
    if (out.status != 0 && note) {
        uint16_t m = AreaMark();
        ErrorSetText(kErrSyntax, StrConcat(STR("Field:"), ref), 1);
        AreaRelease(m);
    }
    return out;
}
ExprFieldRef FakeParse(StrRef ref) {
    return FakeResolve(ref, true);
}
ExprFieldRef FakeResolveQuietly(StrRef ref) {
    return FakeResolve(ref, false);
}
StrRef FakeRead(const ExprFieldRef* ref) {
    if (ref->file == 3) {
        ErrorSetText(kErrFileNotInit, STR("SHUT"), 1);
        return StrError(kErrFileNotInit);
    }
    for (const FakeField& d : kFakeFields) {
        if (d.file == ref->file && d.number == ref->field &&
            (d.version < 0 || d.version == gFakeVersion)) {
            return StrCopy(
                StrMake(const_cast<char*>(d.value), static_cast<uint16_t>(std::strlen(d.value))));
        }
    }
    return StrError(kErrDataOutBound);
}
uint32_t FakeChanges() {
    return gFakeChanges * 2 + (gFakeKeepCase ? 1 : 0);
}
const ExprFieldAccess kFakeAccess = {FakeParse, FakeRead,           nullptr,
                                     nullptr,   FakeResolveQuietly, FakeChanges};

void InstallFields() {
    gFakeVersion = 0;
    gFakeKeepCase = false;
    ExprSetFieldAccess(&kFakeAccess);
    VarSysSet(kSysCurFil, 1);
}
void RemoveFields() {
    ExprSetFieldAccess(nullptr);
    VarSysSet(kSysCurFil, 0);
}
// Each change of the dictionary counts, as the data files count theirs.
void SecondVersion() {
    gFakeVersion = 1;
    ++gFakeChanges;
}
void FirstVersion() {
    gFakeVersion = 0;
    ++gFakeChanges;
}
void KeepCase() {
    gFakeKeepCase = true;
}
void FoldCase() {
    gFakeKeepCase = false;
}
void CurrentStock() {
    VarSysSet(kSysCurFil, 2);
}
void CurrentItems() {
    VarSysSet(kSysCurFil, 1);
}

const Step kSteps[] = {
    // Literals, constants and quoted texts.
    {"12.5"},
    {"-.05"},
    {"5D2"},
    {"1.5D2"},
    {".datem*2"},
    {".xyz"},
    {"'abc'"},
    {"\"dq\""},
    {"'ab'c"},
    {"'unclosed"},
    {"''"},
    {""},
    // Variables of each kind, system variables, elements, accumulators.
    {"I=3"},
    {"I"},
    {"N#=1.5"},
    {"N#*2"},
    {"T$='x'"},
    {"T$+'y'"},
    {"_PRECIS"},
    {"_LASTKEY+1"},
    {"ARR(1;2)"},
    {"ARR(1;1)=4"},
    {"ARR(1;1)*2"},
    {"ARR('a')"},
    {"ARR(9;9)"},
    {"_#(5)=3"},
    {"_#(5)"},
    {"UNSET$"},
    {"UNSET"},
    // Field references without data files.
    {"CODE{ITEMS}"},
    {"{ITEMS}"},
    {"X{"},
    {"CODE{ITEMS}='x'"},
    // The operators on numbers.
    {"6*7"},
    {"7/2"},
    {"10/3"},
    {"1/0"},
    {"3.456!1"},
    {"1.5!3"},
    {"200%15"},
    {"200\xF7"
     "15"},
    {"1+2*3-4/2"},
    {"(1+2)*3"},
    {"5--3"},
    {"2*-3+1"},
    {"2>1"},
    {"1<2"},
    {"3==3"},
    {"2>=2"},
    {"2<=1"},
    {"2<>2"},
    {"6&3"},
    {"1|0"},
    {"2*1|1"},
    {"1@1"},
    {"1&&0"},
    {"0||2"},
    {"2@@1"},
    {"655.36&&1"},
    {"99999999*99999999"},
    {"(1;2)+1"},
    {"1;2;3"},
    {"A=<B"},
    {"1:2"},
    // The operators on texts, wildcards and mixed kinds.
    {"'AB'+'C'"},
    {"'B'>'AB'"},
    {"'a'<'b'"},
    {"'ab'=='AB*'"},
    {"'ab'<>'AB*'"},
    {"'XABY'=='*AB*'"},
    {"'xy'=='*'"},
    {"'cab'=='*B'"},
    {"'a'=='*AB*'"},
    {"'Ab'=='ab*x'"},
    {"'A'=='AB*'"},
    {"T$=='X*'"},
    {"'a'>='a'"},
    {"'a'<='b'"},
    {"'a'*'b'"},
    {"'A'+1"},
    {"1-'A'"},
    // Assignments.
    {"A=5;B=A*2"},
    {"A=B=5"},
    {"A"},
    {"B"},
    {"A$=5"},
    {"N#='x'"},
    {"5=3"},
    {"'x'=1"},
    {"FN$TRIM(1)=2"},
    {"(A)=1"},
    {"I=I+1"},
    {"I"},
    // Preparation: spaces, brackets, macros.
    {"A + B"},
    {"A B"},
    {" A"},
    {"A+B "},
    {"(A"},
    {"A)"},
    {"'(' + ')'"},
    {"_ACCEPT$(X)"},
    {"_ACCEPT#(X)+1"},
    // The built-in functions.
    {"FN#FLEN('nofile.txt')"},
    {"FN#SLEN('abc')"},
    {"FN#SLEN(5)"},
    {"FN#PARM('a,b,c';2)"},
    {"FN#PARM('A,B';'B';'10,20')"},
    {"FN#VALN('12.5')"},
    {"FN#VALN('20240131';'D';1)"},
    {"FN#VALN('x';'Q')"},
    {"FN#ACUM(I;I;1;4)"},
    {"I"},
    {"CHK#(1;10;20)"},
    {"CHK#(0;10;A=9)"},
    {"A"},
    {"CHK#(1;'x')"},
    {"CHK$(0;'x')"},
    {"CHK$(1;5)"},
    {"FILEFIND('x')"},
    {"FILEREL(1;2;3)"},
    {"FILELOCATE('NXT')"},
    {"FILELOCATE(5)"},
    {"FILESEL('RESTORE')"},
    {"FN$CHNG('a-b-c';'-';'+')"},
    {"FN$CHNG('abc';'UCASE')"},
    {"FN$CHRS(65;3)"},
    {"FN$DATE('20240102';1)"},
    {"FN$FLDS(T$)"},
    {"FN$FLDS(NOPE)"},
    {"FN$MASK('###.##';5)"},
    {"FN$MIDS('ABCDE';2;3)"},
    {"FN$MIDS('ABCDE';-2)"},
    {"FN$MIDS('ABCDE')"},
    {"FN$PARM('a;b';2;59)"},
    {"FN$TRIM('  x  ')"},
    {"FN$TRIM('abc';'FIT')"},
    {"FN$TRIM('x';'MID')"},
    {"fn$trim(' y ')"},
    {"ENVELOP$('x')"},
    {"SORT$('b,a,c')"},
    {"SORT$('a,b,a';1)"},
    {"SORT$('ADD';'short';'x')"},
    {"EXEC$('STEP1';'STOCK.PRC')"},
    {"EXEC$('missing.txt')"},
    {"READ$('missing.txt')"},
    {"WRITE('no/such/dir/f.txt';0;'x')"},
    {"MACRO$('[1+2] and [T$]')"},
    {"MACRO$('[A$ B]')"},
    {"ENVRON$('X')"},
    {"ENVRON$(5)"},
    {"_$(30;0;'v')"},
    {"_$(30;-1)"},
    {"KEY$()"},
    {"TIME$('1:02:03.5';7)"},
    {"TIME$('90';3)"},
    {"IER()"},
    {"EXP$('$1_-$2_';a;b)"},
    {"SQLCHILD(1;2)"},
    {"NOTAFUNCTION(1)"},
    {"FN$TRIM(FN$MIDS('  abc  ';1;5);'LEFTTRIM')+FN$CHRS(66)"},
    {"FN$TRIM(FN$MIDS('x'))"},
    // Texts evaluated from their plans: values, statements, chained
    // assignments, and each way one stops (a term, an operation, an
    // assignment, a call, inside a call's arguments, in a later statement).
    {"N#>0&&FN$TRIM(T$)<>''"},
    {"I=N#=FN#SLEN(T$+'abc')*2"},
    {"I"},
    {"N#"},
    {"T$=T$+ENVELOP$(T$)"},
    {"T$"},
    {"N#*2;I+1;FN$MIDS(T$;2)"},
    {"FN$TRIM(T$)+99999999*99999999"},
    {"I=99999999*99999999"},
    {"N#=1;99999999*99999999;N#=2"},
    {"N#"},
    {"FN$MIDS(T$;99999999*99999999)"},
    {"FN$TRIM(FN$CHRS(65;'x'))"},
    {"FN$TRIM(FN$MIDS(T$;1;2);'NOMODE')"},
    {"FN#SLEN(T$;1)+1"},
    {"ENVELOP$(FN$TRIM(FN$CHRS(66;3)))=='*BB*'"},
    // Brackets in plans: their values and kinds, nested, as arguments and
    // assigned, and each way one stops inside (a term, an operation, a
    // call, a bracket within a bracket, a call's argument).
    {"(N#+1)*2"},
    {"(T$+'a')+'b'"},
    {"((1+2)*(3+4))"},
    {"(FN#SLEN(T$)>2)"},
    {"(FN#SLEN(T$)>2)&&(T$<>'')"},
    {"FN$MIDS((T$+'xyz');(1+1);2)"},
    {"I=(I+1)*2"},
    {"I"},
    {"(2/0)+1"},
    {"FN#SLEN('a')+(2/0)"},
    {"((FN#SLEN('a')/0))"},
    {"1+(FN#SLEN(FN$CHRS(65;'x'))*2)"},
    {"FN$TRIM((FN$CHRS(65;'x')))"},
    {"FN$MIDS('abc';(2/0);1)"},
    {"N#=1;(2/0);N#=2"},
    {"N#"},
    {"('a'+1)"},
    {"()"},
    {"(1;2)"},
    {"((1)"},
    // Field references from plans: values and kinds, of another file and
    // the current one, in operations, calls, brackets and assignments; bad
    // references and failing reads; and each thing a resolution depends on
    // (the dictionary, the case of names, _CURFIL) changed between
    // evaluations of the same texts.
    {nullptr, InstallFields},
    {"CODE{ITEMS}"},
    {"QTY{ITEMS}"},
    {"QTY{ITEMS}*2+QTY{STOCK}"},
    {"CODE{ITEMS}+'x'"},
    {"CODE{ITEMS}=='AB*'"},
    {"FN#SLEN(CODE{ITEMS})+(QTY{1}/2)"},
    {"I=QTY{2}*3"},
    {"I"},
    {"{STOCK}+1"},
    {"QTY{}"},
    {"CODE{}"},
    {"QTY{items}"},
    {"NOPE{ITEMS}+1"},
    {"QTY{NOFILE}"},
    {"QTY{ITEMS"},
    {"1+PRICE{ITEMS}"},
    {"ODD{ITEMS}+1"},
    {"BAD{ITEMS}*2"},
    {"N#=1;Q{SHUT};N#=2"},
    {"N#"},
    {"FN$TRIM(Q{SHUT})"},
    {"(CODE{ITEMS}*2)"},
    {"QTY{ITEMS}=='12.5'"},
    {"CODE{ITEMS}=QTY{ITEMS}"},
    {nullptr, SecondVersion},
    {"QTY{ITEMS}"},
    {"QTY{ITEMS}*2+QTY{STOCK}"},
    {"1+PRICE{ITEMS}"},
    {"FN#SLEN(CODE{ITEMS})+(QTY{1}/2)"},
    {nullptr, FirstVersion},
    {"QTY{ITEMS}"},
    {"1+PRICE{ITEMS}"},
    {nullptr, KeepCase},
    {"QTY{items}"},
    {"QTY{ITEMS}"},
    {nullptr, FoldCase},
    {"QTY{items}"},
    {nullptr, CurrentStock},
    {"QTY{}"},
    {"CODE{}"},
    {nullptr, CurrentItems},
    {"QTY{}"},
    {"CODE{}"},
    {nullptr, RemoveFields},
    {"QTY{ITEMS}"},
    {"CODE{ITEMS}+'x'"},
    // What kept texts depend on, changed between evaluations of the same
    // texts: the scale, the wildcard bit, variables created and forgotten,
    // the function list and the locale.
    {"1/3"},
    {"12.5*2"},
    {".datem"},
    {"_PRECIS=4"},
    {"1/3"},
    {"12.5*2"},
    {".datem"},
    {"3.456!1"},
    {"_PRECIS=0"},
    {"1/3"},
    {"12.5*2"},
    {"_PRECIS=2"},
    {"1/3"},
    {"12.5*2"},
    {"'ab'=='AB*'"},
    {"_AUXSTAT=128"},
    {"'ab'=='AB*'"},
    {"_AUXSTAT=0"},
    {"'ab'=='AB*'"},
    {"NEWV+1"},
    {"NEWV=5"},
    {"NEWV+1"},
    {"NEW$+'a'"},
    {"NEW$='b'"},
    {"NEW$+'a'"},
    {nullptr, MarkVariables},
    {"Z1=7"},
    {"Z1+1"},
    {"Z1+1"},
    {"Z$='q'"},
    {"Z$+Z$"},
    {"Z#=Z1"},
    {"Z#"},
    {nullptr, ReleaseVariables},
    {"Y9=5"},
    {"Y$='zz'"},
    {"Y#=9"},
    {"Z1+1"},
    {"Z$+Z$"},
    {"Z#"},
    {"Z1=2"},
    {"Z1+1"},
    {"Z$='r'"},
    {"Z$+Z$"},
    {"MANY(1)"},
    {"MANY(1)+1"},
    {nullptr, AppendExtension},
    {"MANY(1)"},
    {"MANY(1)+1"},
    {"1+MANY()*2+3"},
    {nullptr, RestoreFunctions},
    {"MANY(1)"},
    {"MANY(1)+1"},
    {"FN#VALN('1,5')"},
    {"1.5*2"},
    {"5D2"},
    {nullptr, Spanish},
    {"FN#VALN('1,5')"},
    {"1.5*2"},
    {"5D2"},
    {nullptr, English},
    {"FN#VALN('1,5')"},
    {"5D2"},
};

// One evaluation as code, value, detail and register entry, checked to
// leave the area as it was.
std::string Observe(const char* expr) {
    uint16_t m = AreaMark();
    ErrorClear();
    ErrorCode st = ExprEval(T(expr));
    std::string out = std::to_string(st);
    if (st == 0 || st == 1 || (st < kErrUserCanceled && AreaMark() == m + 1)) {
        StrRef v = AreaTop();
        out += st == 1 ? " T " + S(v) : " N " + S(NumberToText(AreaInt(), VarPrecis()));
    }
    AreaRelease(m);
    out += " | " + S(ErrorDetail()) + " | " + std::to_string(ErrorLast());
    EXPECT_EQ(AreaMark(), m) << expr;
    return out;
}

// The table run three times over, from the same variables each time: texts
// are seen, then kept, then found.
std::vector<std::string> RunTable() {
    VarMarkRecord vars = VarMark();
    std::vector<std::string> seen;
    for (int pass = 0; pass < 3; ++pass) {
        for (const Step& s : kSteps) {
            if (s.expr == nullptr) {
                s.action();
                continue;
            }
            seen.push_back(s.expr + std::string(" -> ") + Observe(s.expr));
        }
    }
    EXPECT_EQ(VarRelease(&vars), 0);
    return seen;
}

TEST_F(ExprTest, CacheChangesNoResultErrorOrDetail) {
    ExprCacheEnable(0);
    std::vector<std::string> off = RunTable();
    ExprCacheEnable(1);
    ExprCacheCounts before = ExprCacheCountsNow();
    std::vector<std::string> on = RunTable();
    ExprCacheCounts after = ExprCacheCountsNow();
    ASSERT_EQ(off.size(), on.size());
    for (size_t i = 0; i < off.size(); ++i) EXPECT_EQ(on[i], off[i]);
    // The second run found texts (those the extension's own texts did not
    // push out), and ran many from their plans.
    EXPECT_GT(after.hits - before.hits, 50u);
    EXPECT_GT(after.planned - before.planned, 60u);
    // A text of literals is answered with its kept value from its third
    // evaluation on.
    EXPECT_EQ(Show("1+2*3-4/2"), "N 5");
    EXPECT_EQ(Show("1+2*3-4/2"), "N 5");
    before = ExprCacheCountsNow();
    EXPECT_EQ(Show("1+2*3-4/2"), "N 5");
    EXPECT_EQ(ExprCacheCountsNow().values, before.values + 1);
    // Brackets are planned, those that stop inside them too; brackets of
    // several statements are not (texts of literals alone are answered by
    // their kept values, so each of these reads more).
    const struct {
        const char* text;
        bool planned;
    } brackets[] = {
        {"(FN#SLEN('abc')+1)*2", true},
        {"FN$MIDS(('ab'+'cd');(1+1);2)", true},
        {"FN#SLEN('a')+(2/0)", true},
        {"((FN#SLEN('a')/0))", true},
        {"1+(FN#SLEN(FN$CHRS(65;'x'))*2)", true},
        {"FN$MIDS('abc';(2/0);1)", true},
        {"(1;2)", false},
    };
    for (const auto& b : brackets) {
        Show(b.text);
        Show(b.text);
        before = ExprCacheCountsNow();
        Show(b.text);
        EXPECT_EQ(ExprCacheCountsNow().planned, before.planned + (b.planned ? 1 : 0)) << b.text;
    }

    // Field references are planned, failing reads too; bad references,
    // mixed kinds and assignments to fields are not.
    InstallFields();
    const struct {
        const char* text;
        bool planned;
    } fields[] = {
        {"QTY{ITEMS}*2+QTY{STOCK}", true},
        {"CODE{ITEMS}+'x'", true},
        {"QTY{}", true},
        {"{STOCK}+1", true},
        {"(QTY{1}/2)", true},
        {"ODD{ITEMS}+1", true},
        {"FN$TRIM(Q{SHUT})", true},
        {"NOPE{ITEMS}+1", false},
        {"QTY{ITEMS}=='12.5'", false},
        {"CODE{ITEMS}=QTY{ITEMS}", false},
    };
    for (const auto& f : fields) {
        Show(f.text);
        Show(f.text);
        before = ExprCacheCountsNow();
        Show(f.text);
        EXPECT_EQ(ExprCacheCountsNow().planned, before.planned + (f.planned ? 1 : 0)) << f.text;
    }
    // A plan made after the scanner met a bad reference notes nothing of
    // its own: the detail is the scanner's alone, every time.
    for (int k = 0; k < 3; ++k) {
        ErrorClear();
        EXPECT_EQ(Show("1+NOPE{ITEMS}"), "E 147");
        EXPECT_EQ(Detail().rfind("Field:NOPE{ITEMS}", 0), 0u) << Detail();
    }
    RemoveFields();
}

// A text is kept on its second evaluation and found from its third; texts
// longer than the bound never are, and are evaluated as without the cache.
TEST_F(ExprTest, CacheKeepsTextsSeenTwiceAndNoLongOnes) {
    ExprCacheEnable(1);  // empty: none of these texts seen yet
    std::string longText = "1";
    while (longText.size() <= kExprCacheTextMax) longText += "+1";
    struct Case {
        std::string text;
        uint32_t stored;
        uint32_t hits;
    } cases[] = {
        {"I+1", 1, 2},
        {longText, 0, 0},
    };
    for (const Case& c : cases) {
        ExprCacheCounts before = ExprCacheCountsNow();
        std::string shown = Show(c.text);
        EXPECT_EQ(Show(c.text), shown);
        EXPECT_EQ(Show(c.text), shown);
        EXPECT_EQ(Show(c.text), shown);
        EXPECT_EQ(ExprCacheCountsNow().stored - before.stored, c.stored) << c.text;
        EXPECT_EQ(ExprCacheCountsNow().hits - before.hits, c.hits) << c.text;
    }
}

}  // namespace
