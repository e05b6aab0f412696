// The help key of a window (F1): the choice among the window's own help and
// its auxiliary windows, and the run of the chosen entry.
#include <cstring>

#include "core/area.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/hooks.h"
#include "expr/variables.h"
#include "maintenance/help.h"
#include "maintenance/mant.h"
#include "process/process.h"
#include "screens/accept.h"
#include "screens/params.h"
#include "screens/screens.h"
#include "ui/actions.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/menukeys.h"
#include "ui/windows.h"

namespace {

constexpr uint16_t kTextRoom = 512;

// The built-in auxiliary windows' accept forms (title, field list and
// parameters). The calculator adds each amount once: the amount is cleared
// after it is added to the total, which is shown but not edited and starts
// at zero. Both hold any number of the runtime's range (twelve places, two
// decimals): a total past the range is refused where it is added.
struct BuiltinWindow {
    const char* name;
    const char* form;
};
const BuiltinWindow kBuiltinWindows[] = {
    {"Calculator",
     "'Kgs:':'212','Tot:':'212'::'0' /FD$=\"_SUM#,_TOT#\":ASSIGN$=\"0,_SUM#+_TOT#\":"
     "_SUM#$=\"_TOT#,_SUM#\":NOEDIT$=\"_TOT#\""},
    {"Add_Applet",
     "'Kgs:':'26':,'Tot:':'26' /ASSIGN$=\"0,_SCRF1#+_SCRF2#\":_SCRF1#$=\"_SCRF2#,_SCRF1#\":"
     "NOEDIT$=\"_SCRF2#\":WRITE$=\"_clc#=_SCRF2#\""},
};

HelpChooserFn gChooser = nullptr;
// A built-in form is running: its fields have no help and no windows of
// their own, and the help key there must not open the form again over
// itself (the same variables, the amount being typed lost).
bool gInBuiltin = false;

const BuiltinWindow* BuiltinOf(StrRef def) {
    for (const BuiltinWindow& b : kBuiltinWindows) {
        if (def.len == std::strlen(b.name) && StrCompare(def, StrFromC(b.name)) == 0) {
            return &b;
        }
    }
    return nullptr;
}

// Runs a built-in form and writes the last value of its result into field.
// Each opening adds from a zero total: the values the form was confirmed
// with last time are not offered again.
ErrorCode RunBuiltin(const BuiltinWindow& b, uint16_t field) {
    ErrorCode st = DynSet(kListSettings, kSetAcceptValues, StrEmpty());
    if (st != 0) return st;
    uint16_t mark = AreaMark();
    gInBuiltin = true;
    AcceptResult r = AcceptCollect(StrFromC(b.name), StrFromC(b.form));
    gInBuiltin = false;
    st = r.status;
    if (st == 0 && field != 0) {
        StrRef value = StrUnquote(ListItem(r.values, ',', ListCount(r.values, ',')));
        st = FieldSetValue(kModeTyped, field, StrTrimBlank(value, 3));
    }
    AreaRelease(mark);
    return st == kErrUserCanceled ? 0 : st;
}

// Runs entry choice (1-based) of the help key's list for field.
ErrorCode RunChoice(StrRef help, StrRef windows, uint16_t choice, uint16_t field) {
    uint16_t mark = AreaMark();
    bool hasHelp = StrTrimBlank(help, 3).len != 0;
    ErrorCode st;
    if (choice == 0 || (hasHelp && choice == 1)) {
        StrRef request = StrConcat(STR("Help "), HelpRequestFor(help, field));
        st = StrStatus(request) == 0 ? ProcessRun(request, ProcessDispatch) : StrStatus(request);
    } else {
        uint16_t n = static_cast<uint16_t>(hasHelp ? choice - 1 : choice);
        StrRef def = StrTrimBlank(ListItem(windows, ';', n), 3);
        const BuiltinWindow* b = BuiltinOf(def);
        if (b != nullptr) {
            st = RunBuiltin(*b, field);
        } else {
            // A sub-window: opened from this window, with the flags of a
            // window opened from another.
            StrRef request = ProcessText(def, kProcMantMain);
            st = StrStatus(request);
            if (st == 0) {
                ProcessRequest req = ProcessParse(request);
                st = req.type == kProcMantMain ? MantMain(req.args, kMantFromAccept)
                                               : ProcessRun(request, ProcessDispatch);
            }
        }
    }
    AreaRelease(mark);
    return st;
}

// A parameter of the screen, else of the running process (an accept form
// keeps only its field list's parameters in its screen).
StrRef ScreenOrProcessParam(uint16_t number, const ScreenDef& def) {
    uint16_t mark = AreaMark();
    StrRef v = def.params.ptr != nullptr ? ParamOf(number, 0, def.params) : StrEmpty();
    if (StrStatus(v) != 0 || v.len == 0) v = ParamOf(number, 0);
    return AreaKeep(mark, v);
}

// The chooser of several entries: a window of one button per entry, as a
// menu level is shown; the entry pressed (from 1) is kept here.
uint16_t gChosen = 0;

ErrorCode ChooserAction(PlatHwnd, uint16_t action) {
    switch (ActionNumber(action)) {
        case kActMenuEntry:
            gChosen = static_cast<uint16_t>(ActionArgument(action) + 1);
            return kActResultClose;
        case kActMenuClose:
        case kActCloseBox:
        case kActCancel:
            return kActResultClose;
        default:
            return 0;
    }
}

// The chooser's window under title: one button per entry of list (TAB
// separated), moved through as a menu level; the entry chosen from 1, 0
// for none.
uint16_t ChooseFromList(StrRef title, StrRef list) {
    uint16_t mark = AreaMark();
    uint16_t count = list.len != 0 ? ListCount(list, '\t') : 0;
    StrRef captions = StrCopy(StrEmpty());
    uint16_t widest = 0;
    for (uint16_t i = 1; i <= count && StrStatus(captions) == 0; ++i) {
        StrRef item = ListItem(list, '\t', i);
        if (item.len > widest) widest = item.len;
        captions = StrJoin(captions, STR(","), StrQuote(item, '\''));
    }
    gChosen = 0;
    PlatHwnd w = 0;
    if (count != 0 && StrStatus(captions) == 0) {
        w = WindowCreate(kKindDialogx, 0, StrCopy(title), 0, static_cast<uint16_t>(widest + 6),
                         static_cast<uint16_t>(2 * count + 1), MenuKeysWindowProc);
    }
    if (w != 0) {
        WindowSetHandler(w, ChooserAction);
        WindowPlace(0, 0, 0xffff, 0xffff);
        if (ButtonGridCreate(w, captions, kIdListFirst, kGridDefault) == 0 &&
            MenuKeysAttach(w, kIdListFirst, count) == 0) {
            WindowShow(0xffff);
            FieldFocus(kIdListFirst);
            // A quit, or the end of input with no front end, leaves the
            // chooser open: it goes, nothing chosen.
            if (WindowRunUntilGone(w) != kLoopLeft) gChosen = 0;
        } else {
            WindowDestroy(w);
        }
    }
    AreaRelease(mark);
    return gChosen;
}

}  // namespace

uint16_t HelpChooseFromList(StrRef list) {
    uint16_t mark = AreaMark();
    uint16_t chosen = ChooseFromList(StrCopy(MessageText(STR(kMsgHelp))), list);
    AreaRelease(mark);
    return chosen;
}

ErrorCode HelpLinesShow(StrRef title, StrRef body) {
    uint16_t mark = AreaMark();
    StrRef list = StrReplace(body, STR("\r\n"), STR("\t"), 1);
    ErrorCode st = StrStatus(list);
    if (st == 0 && list.len != 0) ChooseFromList(title, list);
    AreaRelease(mark);
    return st;
}

void HelpSetChooser(HelpChooserFn chooser) {
    gChooser = chooser;
}

ErrorCode HelpKey(ScreenWindow* window, FieldPositionFn) {
    if (gInBuiltin) return 0;
    uint16_t field = window != nullptr ? window->currentField : 0;
    VarSysSet(kSysCurEdFld, static_cast<int16_t>(field));
    uint16_t mark = AreaMark();
    ScreenDef def = ScreenCurrent();
    StrRef help = ScreenOrProcessParam(kParamHelp, def);
    StrRef windows = ScreenOrProcessParam(kParamWindows, def);
    StrRef list = HelpChoiceList(help, windows);
    ErrorCode st = StrStatus(list);
    if (st == 0) {
        uint16_t count = list.len != 0 ? ListCount(list, '\t') : 0;
        // With nothing to choose from the window's own help still answers,
        // from the application's help file.
        uint16_t choice =
            count <= 1 ? count : (gChooser != nullptr ? gChooser : HelpChooseFromList)(list);
        if (count <= 1 || choice != 0) st = RunChoice(help, windows, choice, field);
    }
    AreaRelease(mark);
    return st;
}

ErrorCode HelpInstall() {
    return HookInstall(kHookHelp, HelpKey);
}
