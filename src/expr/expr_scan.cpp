// The scanner: cuts a prepared expression into terms and the operators
// between them, and classifies each term by its text.
#include <cstring>

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/builtins.h"
#include "expr/expr.h"
#include "expr/expr_internal.h"

namespace {

// The eighteen operator characters; a term is the text between two of them.
constexpr char kOperatorChars[] = "*/!%\xF7+-(;,:)=><&@|";
// A second character that joins the first into a two-character operator text.
constexpr char kOperatorSecond[] = "=><&@|";

// Byte classes of the scanner: operator characters, quotes, and bytes that
// join an operator character into a two-character operator text.
enum : uint8_t { kByteOther = 0, kByteOperator = 1, kByteQuote = 2, kByteSecond = 4 };
struct ByteClasses {
    uint8_t of[256];
    constexpr ByteClasses() : of{} {
        for (const char* c = kOperatorChars; *c != '\0'; ++c)
            of[static_cast<uint8_t>(*c)] = kByteOperator;
        for (const char* c = kOperatorSecond; *c != '\0'; ++c)
            of[static_cast<uint8_t>(*c)] |= kByteSecond;
        of[static_cast<uint8_t>('\'')] = kByteQuote;
        of[static_cast<uint8_t>('"')] = kByteQuote;
    }
};
constexpr ByteClasses kByteClasses;

struct OperatorDef {
    char text[3];
    uint16_t precedence;
};
// The operator list, numbered from 1 (ExprOperator).
const OperatorDef kOperators[kOpCount] = {
    {"*", 4}, {"/", 4}, {"!", 4}, {"%", 4},  {"\xF7", 4}, {"+", 3},  {"-", 3},
    {"=", 0}, {">", 2}, {"<", 2}, {"==", 2}, {">=", 2},   {"<=", 2}, {"<>", 2},
    {"&", 1}, {"|", 5}, {"@", 1}, {"&&", 1}, {"||", 1},   {"@@", 1},
};

// The operator number of a one- or two-character text; 0 when not listed.
uint16_t OperatorNumber(const char* p, uint16_t n) {
    for (uint16_t i = 0; i < kOpCount; ++i) {
        const char* t = kOperators[i].text;
        if (t[0] == p[0] && (n == 1 ? t[1] == '\0' : t[1] == p[1]))
            return static_cast<uint16_t>(i + 1);
    }
    return kOpNone;
}

// The class of a term's text (the name, for calls and elements): the first
// of apostrophe, double quote, "$", "#", "{" found decides; otherwise a name
// from "A" up is an integer variable and anything else a literal.
void Classify(ExprToken* t) {
    StrRef term = StrMake(const_cast<char*>(t->text) + t->termStart, t->termLength);
    // One pass notes which of the deciding characters the text holds.
    bool quote = false, dollar = false, hash = false, brace = false;
    for (uint16_t i = 0; i < term.len; ++i) {
        switch (term.ptr[i]) {
            case '\'':
            case '"':
                quote = true;
                break;
            case '$':
                dollar = true;
                break;
            case '#':
                hash = true;
                break;
            case '{':
                brace = true;
                break;
            default:
                break;
        }
    }
    uint16_t cls;
    if (quote) {
        cls = kClassQuoted;
    } else if (dollar) {
        cls = kClassTextVar;
    } else if (hash) {
        cls = kClassNumberVar;
    } else if (brace) {
        ExprFieldRef ref = ExprFieldParse(term);
        if (ref.status != 0) {
            t->status = ref.status;
            t->flags = 0;
            return;
        }
        t->fieldFile = ref.file;
        t->fieldNumber = ref.field;
        t->fieldType = ref.type;
        bool isText = ref.field != 0 && ref.type != 0 && std::strchr("ABCDF", ref.type) != nullptr;
        cls = isText ? kClassTextField : kClassNumField;
    } else if (term.len > 0 && static_cast<unsigned char>(term.ptr[0]) >= 'A') {
        cls = kClassInteger;
    } else {
        cls = kClassLiteral;
    }
    t->flags = static_cast<uint16_t>(t->flags | cls);
}

// Sets the operator found at h (an operator character) and where the next
// term begins.
void TakeOperator(ExprToken* t, uint16_t h) {
    char c = t->text[h];
    if (c == ';' || c == ',') {
        t->next = static_cast<uint16_t>(h + 1);
        return;
    }
    uint16_t n = 1;
    if (h + 1 < t->length && (kByteClasses.of[static_cast<uint8_t>(t->text[h + 1])] & kByteSecond))
        n = 2;
    t->op = OperatorNumber(t->text + h, n);
    t->precedence = t->op != kOpNone ? kOperators[t->op - 1].precedence : 0;
    t->next = static_cast<uint16_t>(h + n);
}

void ScanTerm(ExprToken* t);

}  // namespace

bool ExprIsOperatorChar(char c) {
    return (kByteClasses.of[static_cast<uint8_t>(c)] & kByteOperator) != 0;
}

uint16_t ExprFindOperator(const char* text, uint16_t from, uint16_t to) {
    for (uint32_t i = from; i < to; ++i) {
        uint8_t k = kByteClasses.of[static_cast<uint8_t>(text[i])];
        if (k & kByteOperator) return static_cast<uint16_t>(i);
        if (k == kByteQuote) {
            const void* close = std::memchr(text + i + 1, text[i], to - i - 1);
            if (close == nullptr) return kNotFound;
            i = static_cast<uint32_t>(static_cast<const char*>(close) - text);
        }
    }
    return kNotFound;
}

void ExprScanTerm(ExprToken* t) {
    if (ExprCacheScanned(t)) return;
    ScanTerm(t);
    ExprCacheKeepScan(t);
}

namespace {

// The scan itself (see ExprScanTerm).
void ScanTerm(ExprToken* t) {
    StrRef s = StrMake(const_cast<char*>(t->text), t->length);
    uint16_t p = t->next;
    t->op = kOpNone;
    t->flags = 0;
    t->termStart = p;
    t->argLength = 0;
    t->precedence = 0;
    t->function = 0;
    t->status = 0;
    t->fieldFile = 0;
    t->fieldNumber = 0;
    t->fieldType = 0;
    uint16_t h = ExprFindOperator(s.ptr, p, s.len);
    if (h == kNotFound) {
        t->termLength = static_cast<uint16_t>(s.len > p ? s.len - p : 0);
        t->next = s.len;
        Classify(t);
        return;
    }
    t->termLength = static_cast<uint16_t>(h - p);
    if (s.ptr[h] != '(') {
        Classify(t);
        TakeOperator(t, h);
        return;
    }
    // A call, an array element or a parenthesised sub-expression.
    uint16_t close = ExprMatchParen(s, h);
    if (close == kNotFound) {
        t->argLength = static_cast<uint16_t>(s.len - h - 1);
        t->next = s.len;
        t->status = kErrSyntax;
        return;
    }
    t->argLength = static_cast<uint16_t>(close - h - 1);
    if (t->termLength == 0) {
        t->flags = kTermArray | kTermSubExpr;
    } else {
        t->function = BuiltinFind(StrMake(s.ptr + p, t->termLength));
        t->flags = t->function != 0 ? kTermCall : kTermArray;
    }
    Classify(t);
    h = ExprFindOperator(s.ptr, static_cast<uint16_t>(close + 1), s.len);
    if (h == kNotFound) {
        t->next = s.len;
        return;
    }
    TakeOperator(t, h);
}

}  // namespace

ExprToken ExprArgsToken(const ExprToken* call) {
    ExprToken a{};
    a.text = call->text;
    a.next = static_cast<uint16_t>(call->termStart + call->termLength + 1);
    a.length = static_cast<uint16_t>(a.next + call->argLength);
    return a;
}

ErrorCode ExprFirstTerm(StrRef text, ExprToken* token) {
    StrRef prepared = ExprPrepare(text);
    if (prepared.ptr == nullptr) return StrStatus(prepared);
    *token = ExprToken{};
    token->text = prepared.ptr;
    token->length = prepared.len;
    ExprScanTerm(token);
    return 0;
}

// A ")" without its "(" closes nothing: it is passed over.
uint16_t ExprNextSeparator(StrRef list, uint16_t start) {
    uint16_t depth = 0;
    uint16_t p = start;
    while ((p = StrFindAny(list, p, STR("(;,)"), 0)) != kNotFound) {
        char c = list.ptr[p];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth > 0) --depth;
        } else if (depth == 0) {
            return p;
        }
        ++p;
    }
    return kNotFound;
}

// Walks the list's top-level separators; parentheses nest and quotes hide.
StrRef ExprArgText(StrRef list, uint16_t n) {
    if (list.ptr == nullptr || n == 0) return StrEmpty();
    uint16_t start = 0;
    uint16_t item = 1;
    uint16_t p;
    while ((p = ExprNextSeparator(list, start)) != kNotFound) {
        if (item == n) return StrMake(list.ptr + start, static_cast<uint16_t>(p - start));
        ++item;
        start = static_cast<uint16_t>(p + 1);
    }
    if (item != n || start > list.len) return StrEmpty();
    return StrMake(list.ptr + start, static_cast<uint16_t>(list.len - start));
}

StrRef ExprTermText(StrRef text, uint16_t start) {
    if (text.ptr == nullptr || start >= text.len) return StrEmpty();
    ExprToken t{};
    t.text = text.ptr;
    t.length = text.len;
    t.next = start;
    ExprScanTerm(&t);
    uint16_t n = t.termLength;
    if (t.flags & (kTermArray | kTermCall)) n = static_cast<uint16_t>(n + t.argLength + 2);
    if (t.termStart + n > text.len) n = static_cast<uint16_t>(text.len - t.termStart);
    return StrMake(text.ptr + t.termStart, n);
}
