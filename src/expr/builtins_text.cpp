// The text functions of the function list: lengths, lists, replacing and
// filtering, repeating, masks, substrings, trimming, quoting, templates,
// text expansion and the globals of list 0.
#include <initializer_list>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/builtins_fns.h"
#include "expr/expr_internal.h"
#include "expr/masks.h"
#include "expr/numbers.h"
#include "expr/textexpand.h"
#include "expr/variables.h"

namespace {

// FnChng compares ListIndex's result with the enum below. That result counts from 1 and is 0 for
// no match, so the names must stay in the enum's order.
constexpr char kChangeModes[] = "UCASE,LCASE,CLEAN,FILTER";
enum ChangeMode { kChangeUpper = 1, kChangeLower, kChangeClean, kChangeFilter };
// FnTrim passes the 1-based position of the first three names straight to StrTrimBlank as its
// mode, so their order must match the trim constants. Only the fourth, kTrimFit, is handled apart.
constexpr char kTrimModes[] = "LEFTTRIM,RIGHTRIM,BOTHTRIM,FIT";
constexpr uint16_t kTrimFit = 4;
constexpr char kQuoteBytes[] = "'\"";
constexpr int16_t kDefaultSeparator = ',';
constexpr int16_t kDefaultQuote = '\'';
// Bits of MACRO$'s flags argument. They combine: 12 is 4 + 8, which expands by the values text and
// then evaluates the result.
constexpr uint16_t kMacroLookup = 0x04;
constexpr uint16_t kMacroEvaluate = 0x08;

}  // namespace

// Length in bytes. A null pointer marks a failed fetch and carries the error on to BuiltinText,
// while an empty text has a pointer and gives 0.
ErrorCode FnSLen(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (count != 1) return kErrSyntax;
    uint16_t mark = AreaMark();
    StrRef t = ArgFetchText(1, kinds, count, StrEmpty());
    if (t.ptr == nullptr) return BuiltinText(mark, t);
    return BuiltinInt(mark, t.len);
}

// FN#PARM: the count of a comma list, the position of an item in it, a
// lookup table, or the range list holding a number.
ErrorCode FnNParm(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 3)) return kErrSyntax;
    uint16_t mark = AreaMark();
    BuiltinArg table{0, StrEmpty()};
    BuiltinArg item{0, StrEmpty()};
    // The arguments sit on a stack, so they are fetched last first. Keep this order when adding
    // one. The third may be of either kind, and its kind selects the operation further down.
    ErrorCode st = count >= 3 ? ArgFetchAny(3, kinds, count, StrEmpty(), 0, &table) : 0;
    if (st == 0 && count >= 2) st = ArgFetchAny(2, kinds, count, StrEmpty(), 0, &item);
    StrRef list = st == 0 ? ArgFetchText(1, kinds, count, StrEmpty()) : StrError(st);
    if (list.ptr == nullptr) return BuiltinText(mark, list);
    if (count == 1) return BuiltinInt(mark, ListCount(list, ','));
    // A number as third argument is only a switch: its value is not used, and the first argument
    // is then read as a range list instead of a comma list.
    if (count == 3 && table.kind == 0) {
        // A held number carries the scale factor, so dividing by it leaves the whole part: with a
        // scale of 100, a held 250 gives 2. A text item is converted directly and needs no
        // division.
        int32_t n = item.kind == 0 ? ArgNumber(item) / VarScale() : StrToLong(item.value);
        return BuiltinInt(mark, RangeListFind(list, n));
    }
    // Positions count from 1, and 0 means the item is not in the list. With two arguments that
    // position is itself the result.
    uint16_t k = ListIndex(list, ArgAsText(item), ',');
    if (count == 2) return BuiltinInt(mark, k);
    // The position found in the list picks the entry of the table: item B in A,B,C gives k = 2,
    // and the table 10,20,30 then yields 20. An item that is not found is converted from the empty
    // text.
    StrRef value = k != 0 ? ListItem(table.value, ',', k) : StrEmpty();
    return BuiltinNumber(mark, NumberFromText(value, VarPrecis()));
}

// FN$CHNG: case, squeezing, filtering, translation or replacement.
ErrorCode FnChng(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 2, 4)) return kErrSyntax;
    uint16_t mark = AreaMark();
    BuiltinArg fourth{0, StrEmpty()};
    ErrorCode st = count >= 4 ? ArgFetchAny(4, kinds, count, StrEmpty(), 0, &fourth) : 0;
    StrRef third = st == 0 ? ArgFetchText(3, kinds, count, StrEmpty()) : StrError(st);
    StrRef mode = ArgFetchText(2, kinds, count, StrEmpty());
    StrRef text = ArgFetchText(1, kinds, count, StrEmpty());
    // All three texts are fetched before any is checked. When several have failed, the error
    // reported is that of the last argument, as the order in this list decides.
    for (StrRef a : {third, mode, text}) {
        if (a.ptr == nullptr) return BuiltinText(mark, a);
    }
    // The second argument has two uses: a mode name selects that operation, and any other text is
    // what to search for. A text equal to a mode name is therefore never replaced, since the mode
    // wins.
    switch (ListIndex(STR(kChangeModes), mode, ',')) {
        case kChangeUpper:
            return BuiltinText(mark, StrCase(text, kCaseUpper));
        case kChangeLower:
            return BuiltinText(mark, StrCase(text, 0));
        case kChangeClean:
            return BuiltinText(mark, StrSqueeze(text, ' ', 0));
        case kChangeFilter:
            // The third argument is the set to keep when there is no fourth. With a fourth, the
            // same mode becomes a translation from the third to the fourth.
            if (count < 4) return BuiltinText(mark, StrKeep(text, third));
            return BuiltinText(mark, StrTranslateSeq(text, third, ArgAsText(fourth)));
        default:
            break;
    }
    // Only a numeric fourth argument can ask for a plain search here. A text in that place counts
    // as 0, which leaves the search quote-aware.
    int plain = count >= 4 && fourth.kind == 0 ? NumberToInt(ArgNumber(fourth)) : 0;
    // A lone quote byte could never be found by a quote-aware search.
    if (mode.len == 1 && StrFindChar(STR(kQuoteBytes), 0, mode.ptr[0], 1) != kNotFound) plain = 1;
    return BuiltinText(mark, StrReplace(text, mode, third, plain));
}

// FN$CHRS: a text, or the byte of a code, repeated.
ErrorCode FnChrs(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 2)) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t times = 1;
    BuiltinArg what{0, StrEmpty()};
    ErrorCode st = ArgFetchInt(2, kinds, count, 1, &times);
    if (st == 0) st = ArgFetchAny(1, kinds, count, StrEmpty(), 0, &what);
    if (st != 0) return BuiltinText(mark, StrError(st));
    // A text is repeated as it is. A number becomes a single byte, of which the cast keeps the low
    // 8 bits: code 321 gives byte 65, the letter A.
    StrRef unit =
        what.kind == 1 ? what.value : StrChar(static_cast<char>(NumberToInt(ArgNumber(what))));
    // Zero and negative counts give no repetition. Without the test, -1 would turn into 65535 in
    // the unsigned cast.
    return BuiltinText(mark, StrRepeat(unit, times > 0 ? static_cast<uint16_t>(times) : 0));
}

ErrorCode FnMask(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 2, 3)) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t mode = kMaskAuto;
    BuiltinArg value{0, StrEmpty()};
    ErrorCode st = ArgFetchInt(3, kinds, count, kMaskAuto, &mode);
    if (st == 0) st = ArgFetchAny(2, kinds, count, StrEmpty(), 0, &value);
    StrRef mask = st == 0 ? ArgFetchText(1, kinds, count, StrEmpty()) : StrError(st);
    if (mask.ptr == nullptr) return BuiltinText(mark, mask);
    // A number is there even when it is zero: ⟨0⟩, so that ⟨###.##⟩ shows
    // ⟨  0.00⟩.
    StrRef text =
        value.kind == 1 ? value.value : NumberToTextKeepZero(ArgNumber(value), VarPrecis());
    return BuiltinText(mark, MaskApply(mask, text, mode));
}

// FN$MIDS: count bytes from a 1-based start; a negative start counts from
// the end, and a start that stays before the text takes its last bytes.
ErrorCode FnMids(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 2, 3)) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t length = -1;  // 0xffff: to the end
    int16_t start = -1;
    ErrorCode st = ArgFetchInt(3, kinds, count, -1, &length);
    if (st == 0) st = ArgFetchInt(2, kinds, count, -1, &start);
    StrRef text = st == 0 ? ArgFetchText(1, kinds, count, StrEmpty()) : StrError(st);
    if (text.ptr == nullptr) return BuiltinText(mark, text);
    // Turns the 1-based start into a 0-based position. With a text of 5 bytes, start 3 gives 2,
    // start -2 gives 3, and start -7 gives -2, which is still before the text. Start 0 becomes -1
    // and is treated as before the text too.
    int32_t position = start > 0 ? start - 1 : (start == 0 ? -1 : text.len + start);
    if (position < -32768) position = -32768;
    if (position > 32767) position = 32767;
    StrRef piece = StrSub(text, static_cast<int16_t>(position), static_cast<uint16_t>(length));
    return BuiltinText(mark, StrCopy(piece));
}

// FN$PARM: an item of a list with the given separator code.
ErrorCode FnParm(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (count > 3) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t separator = kDefaultSeparator;
    int16_t item = 0;
    ErrorCode st = ArgFetchInt(3, kinds, count, kDefaultSeparator, &separator);
    if (st == 0) st = ArgFetchInt(2, kinds, count, 0, &item);
    StrRef list = st == 0 ? ArgFetchText(1, kinds, count, StrEmpty()) : StrError(st);
    if (list.ptr == nullptr) return BuiltinText(mark, list);
    // A missing, zero or negative item number gives the empty text, not an error. The test also
    // keeps a negative number from becoming a large position in the cast below.
    if (count < 2 || item <= 0) return BuiltinText(mark, StrCopy(StrEmpty()));
    // The separator is given as a character code: the list A;B;C with item 2 and code 59 gives B.
    StrRef value = ListItem(list, static_cast<char>(separator), static_cast<uint16_t>(item));
    return BuiltinText(mark, StrCopy(value));
}

// Trims blanks, at both ends unless a mode is named. The value may be a number, which is trimmed
// in its text form.
ErrorCode FnTrim(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 2)) return kErrSyntax;
    uint16_t mark = AreaMark();
    StrRef mode = ArgFetchText(2, kinds, count, STR("BOTHTRIM"));
    BuiltinArg value{0, StrEmpty()};
    ErrorCode st = mode.ptr == nullptr ? StrStatus(mode) : 0;
    if (st == 0) st = ArgFetchAny(1, kinds, count, StrEmpty(), 0, &value);
    if (st != 0) return BuiltinText(mark, StrError(st));
    uint16_t k = ListIndex(STR(kTrimModes), mode, ',');
    // An unknown mode is returned as a bare error code without leaving a result, so the area must
    // be released here; the other exits hand the mark to BuiltinText.
    if (k == 0) {
        AreaRelease(mark);
        return kErrSyntax;
    }
    StrRef text = ArgAsText(value);
    if (k == kTrimFit) return BuiltinText(mark, StrToken(text));
    return BuiltinText(mark, StrCopy(StrTrimBlank(text, k)));
}

// Puts a text in quotes. The quote is given as a character code, an apostrophe by default; 34
// gives double quotes.
ErrorCode FnEnvelop(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 2)) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t quote = kDefaultQuote;
    ErrorCode st = ArgFetchInt(2, kinds, count, kDefaultQuote, &quote);
    StrRef text = st == 0 ? ArgFetchText(1, kinds, count, StrEmpty()) : StrError(st);
    if (text.ptr == nullptr) return BuiltinText(mark, text);
    return BuiltinText(mark, StrQuote(text, static_cast<char>(quote)));
}

// EXP$: the template with $1_, $2_, ... replaced by the further terms as
// they are written.
ErrorCode FnExp(ExprToken* args, const uint16_t* kinds, uint16_t count) {
    // Only the template is an evaluated argument. The further terms stay in the token as source
    // text, which is why count must be 1 however many terms follow.
    if (count != 1) return kErrSyntax;
    uint16_t mark = AreaMark();
    StrRef text = ArgFetchText(1, kinds, count, StrEmpty());
    StrRef rest = BuiltinRestText(args);
    uint16_t terms = BuiltinArgCount(rest);
    for (uint16_t n = 1; n <= terms && text.ptr != nullptr; ++n) {
        // The closing underscore keeps the numbers apart: $1_ does not match the beginning of
        // $12_.
        StrRef placeholder = StrFormat(16, STR("$%s_"), IntToStr(n));
        // The last argument asks for a plain search, so placeholders inside quotes are replaced
        // too. Each pass works on the previous result: a placeholder with a higher number that
        // comes in with a term is itself replaced later. A failed replacement ends the loop, and
        // its error goes to BuiltinText.
        text = StrReplace(text, placeholder, ExprArgText(rest, n), 1);
    }
    return BuiltinText(mark, text);
}

// MACRO$: text expansion with the caller's flags, or by a values text;
// with flag 8 the result is then evaluated.
ErrorCode FnMacro(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 3)) return kErrSyntax;
    uint16_t mark = AreaMark();
    StrRef values = ArgFetchText(3, kinds, count, StrEmpty());
    int16_t flags = 0;
    ErrorCode st = values.ptr == nullptr ? StrStatus(values) : 0;
    if (st == 0) st = ArgFetchInt(2, kinds, count, 0, &flags);
    StrRef text = st == 0 ? ArgFetchText(1, kinds, count, StrEmpty()) : StrError(st);
    if (text.ptr == nullptr) return BuiltinText(mark, text);
    uint16_t f = static_cast<uint16_t>(flags);
    // The values text is used only with flag 4. Otherwise it is fetched but ignored, and the low
    // byte of the flags goes to TextExpand.
    StrRef expanded = (f & kMacroLookup) ? TextExpandWith(text, values)
                                         : TextExpand(text, static_cast<uint16_t>(f & 0xff));
    // A failed expansion skips the evaluation, so its own error is the one reported.
    if ((f & kMacroEvaluate) && expanded.ptr != nullptr) {
        expanded = ExprText(StrTrimBlank(expanded, kTrimBoth));
    }
    return BuiltinText(mark, expanded);
}

// ENVRON$: an entry of list 0, or a parameter of the locale or command line.
ErrorCode FnEnviron(ExprToken*, const uint16_t* kinds, uint16_t count) {
    if (!ArgCountIn(count, 1, 2)) return kErrSyntax;
    uint16_t mark = AreaMark();
    int16_t entry = 1;
    ErrorCode st = ArgFetchInt(2, kinds, count, 1, &entry);
    StrRef name = st == 0 ? ArgFetchText(1, kinds, count, StrEmpty()) : StrError(st);
    if (name.ptr == nullptr) return BuiltinText(mark, name);
    // Only entries 0 and 1 are searched for a named parameter. Any other entry is returned whole,
    // and the name plays no part.
    if (entry < 0 || entry > 1) {
        return BuiltinText(mark, StrCopy(DynGet(kListGlobals, static_cast<uint16_t>(entry))));
    }
    // The parameter text is copied first: the copy of its value must not
    // point into the store.
    StrRef params = StrCopy(DynGet(kListGlobals, static_cast<uint16_t>(entry)));
    if (params.ptr == nullptr) return BuiltinText(mark, params);
    uint16_t valueMark = AreaMark();
    // On success the value is the text on top of the area, where AreaTop picks it up below.
    // Nothing may be allocated in between. A nonzero status gives the empty text, not an error.
    if (ParamCopy(params, name) != 0) {
        AreaRelease(valueMark);
        return BuiltinText(mark, StrCopy(StrEmpty()));
    }
    return BuiltinText(mark, AreaTop());
}
