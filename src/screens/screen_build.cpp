// Building a screen: the field records completed from the parameter text
// (variables, expressions, file binding, edit order, flags, widths and
// offsets) and stored, with a copy of that text, in one block.
#include <cstring>

#include "core/area.h"
#include "core/blocks.h"
#include "core/dynstrings.h"
#include "core/errors.h"
#include "core/invariant.h"
#include "core/text.h"
#include "datafiles/control.h"
#include "datafiles/dict.h"
#include "expr/textexpand.h"
#include "expr/variables.h"
#include "screens/params.h"
#include "screens/screens_internal.h"
#include "ui/geometry.h"

namespace {

constexpr uint16_t kListStateDepth = 7;  // its depth is kept with each screen
constexpr uint8_t kIndexOptionsOn = 2;

// Where a parameter's value lies in a parameter text: the span of the value
// without its quotes, and whether it was written in the colon form. Only
// what the text holds counts (no fallback to a variable).
struct ParamPlace {
    bool found;
    bool colonForm;
    StrSpan value;
};

ParamPlace PlaceByName(StrRef text, StrRef name) {
    ParamPlace p{false, false, StrSpan{0, 0}};
    if (name.len == 0) return p;
    StrSpan span = ParamFind(text, name, 0);
    if (span.offset == kNotFound) return p;
    p.found = true;
    p.colonForm = span.offset > 0 && text.ptr[span.offset - 1] == ':';
    StrRef value = StrMake(text.ptr + span.offset, span.len);
    StrRef inner = StrUnquote(value);
    p.value = StrSpan{static_cast<uint16_t>(inner.ptr - text.ptr), inner.len};
    return p;
}

// The prefixed name first, then the bare one.
ParamPlace PlaceOf(StrRef text, uint16_t number) {
    uint16_t mark = AreaMark();
    ParamPlace p = PlaceByName(text, ParamName(number));
    if (!p.found) p = PlaceByName(text, ParamBareName(number));
    AreaRelease(mark);
    return p;
}

StrRef View(StrRef text, StrSpan span) {
    return StrMake(text.ptr + span.offset, span.len);
}

// Reference to item i of a located value ({0, 0} for none or empty).
StrSpan ItemOf(StrRef text, const ParamPlace& p, uint16_t i) {
    if (!p.found) return StrSpan{0, 0};
    StrSpan item = ListItemSpan(View(text, p.value), ',', i);
    if (item.offset == kNotFound || item.len == 0) return StrSpan{0, 0};
    return StrSpan{static_cast<uint16_t>(p.value.offset + item.offset), item.len};
}

StrSpan SpanOf(const ParamPlace& p) {
    return p.found && p.value.len != 0 ? p.value : StrSpan{0, 0};
}

// The completed parameter text (new): when FD$ has fewer items than the
// screen has fields, one item per field (the given one, else _SCRF<i>$ or
// _SCRF<i>#) written in the form the existing entry uses, in front of the
// text.
StrRef CompleteFd(StrRef text, const ScreenField* fields, uint16_t n) {
    ParamPlace fd = PlaceOf(text, kParamFd);
    StrRef given = fd.found ? View(text, fd.value) : StrEmpty();
    if (ListCount(given, ',') >= n) return StrCopy(text);
    uint16_t mark = AreaMark();
    // Each step keeps only the list so far.
    uint16_t base = AreaMark();
    StrRef list = StrCopy(StrEmpty());
    for (uint16_t i = 1; i <= n && list.ptr != nullptr; ++i) {
        StrRef item = ListItem(given, ',', i);
        StrRef name = item.len != 0
                          ? item
                          : StrFormat(16, STR("_SCRF%u%c"), static_cast<unsigned>(i),
                                      static_cast<int>(FieldNameSuffix(fields[i - 1].type)));
        list = AreaKeep(base, i == 1 ? name : StrJoin(list, STR(","), name));
    }
    StrRef entry =
        StrFormat(static_cast<uint16_t>(list.len + 64),
                  fd.colonForm ? STR("%s:\"%s\"") : STR("%s=\"%s\""), ParamName(kParamFd), list);
    return AreaKeep(mark, StrJoin(entry, STR(":"), text));
}

bool IsNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.';
}

// A single "_" name with nothing after it but its kind suffix.
bool IsSingleFieldName(StrRef s) {
    if (s.len == 0 || s.ptr[0] != '_') return false;
    for (uint16_t i = 1; i < s.len; ++i) {
        char c = s.ptr[i];
        bool suffix = i == s.len - 1 && (c == '$' || c == '#' || c == '%');
        if (!IsNameByte(c) && !suffix) return false;
    }
    return true;
}

// The perform and dependents references from the parameter named by the
// field's variable and "$": item 1 is the perform expression, the rest the
// dependents; a single "_" name makes the whole value the dependents.
void PerformFromVariable(StrRef text, ScreenField* f) {
    StrRef variable = View(text, f->variable);
    if (variable.len == 0) return;
    uint16_t mark = AreaMark();
    ParamPlace p = PlaceByName(text, StrConcat(variable, STR("$")));
    AreaRelease(mark);
    if (!p.found || p.value.len == 0) return;
    StrRef value = View(text, p.value);
    StrSpan first = ListItemSpan(value, ',', 1);
    if (IsSingleFieldName(StrMake(value.ptr + first.offset, first.len))) {
        f->perform = StrSpan{0, 0};
        f->dependents = p.value;
        return;
    }
    f->perform = first.len == 0
                     ? StrSpan{0, 0}
                     : StrSpan{static_cast<uint16_t>(p.value.offset + first.offset), first.len};
    uint16_t restAt = static_cast<uint16_t>(first.offset + first.len + 1);
    f->dependents = restAt >= value.len ? StrSpan{0, 0}
                                        : StrSpan{static_cast<uint16_t>(p.value.offset + restAt),
                                                  static_cast<uint16_t>(value.len - restAt)};
}

// The parameter's value as ParamOf reads it from the text.
StrRef ListParam(uint16_t number, StrRef text) {
    return ParamOf(number, 0, text);
}

bool InList(StrRef list, StrRef name) {
    return name.len != 0 && ListIndex(list, name, ',') != 0;
}

// Binds field i to a data-file field: FILEDEF$ item i, or by name in the
// main file when the build status asks for it.
void BindFile(ScreenField* f, StrRef fileDef, uint16_t i, StrRef variable, uint8_t mainFile,
              uint16_t buildStatus) {
    StrRef item = ListItem(fileDef, ',', i);
    if (item.len != 0) {
        if (StrFindChar(item, 0, '{', 1) != kNotFound) {
            FieldRef r = FieldRefParse(item);
            if (r.status == 0 && r.field != 0) {
                f->file = r.file;
                f->fileField = r.field;
                return;
            }
        }
        int32_t file = StrToLong(ListItem(item, ';', 1));
        int32_t field = StrToLong(ListItem(item, ';', 2));
        f->file = static_cast<uint8_t>(file > 0 && file <= kDictMaxFiles ? file : 0);
        f->fileField = static_cast<uint16_t>(field > 0 && field < 0xffff ? field : 0);
        return;
    }
    if ((buildStatus & kScrStatBindByName) == 0 || mainFile == 0 || variable.len == 0) return;
    uint16_t field = FieldFind(mainFile, variable);
    const FieldDef* def = field == kNotFound ? nullptr : DictField(mainFile, field);
    if (def == nullptr) return;
    f->file = mainFile;
    f->fileField = field;
    f->type = 'A';
    f->width = def->width;
    f->displayWidth = def->width;
    f->entryWidth = def->width;
}

uint16_t EditOrder(const ScreenField& f, uint16_t i, StrRef variable, StrRef hidden, StrRef noEdit,
                   StrRef edit, const ScreenDef& def) {
    if (InList(hidden, variable) || f.editOrder == kEditHidden) return kEditHidden;
    if (f.editOrder == 0) return 0;  // shown only from the start (a reference to no field)
    if (variable.len == 0) return i;
    bool locked =
        InList(noEdit, variable) || (def.mainFile != 0 && f.file != 0 && f.file != def.mainFile);
    if (locked && i != def.startField) return 0;
    uint16_t at = ListIndex(edit, variable, ',');
    return at != 0 ? at : i;
}

uint16_t Flags(const ScreenField& f, StrRef text, StrRef clear, uint16_t i, uint8_t mainFile) {
    uint16_t flags = kFieldCleared;
    if (StrToLong(ListItem(clear, ',', i)) != 0) flags &= ~kFieldCleared;
    if (f.file != 0) flags |= kFieldFileBound;
    if (f.assignment.len != 0) flags |= kFieldAssigned;
    if (f.editOrder != 0 && f.editOrder != kEditHidden) flags |= kFieldEditable;
    if (f.check.len != 0) flags |= kFieldChecked;
    if (mainFile != 0 && f.file == mainFile) flags |= kFieldMainFile;
    if (f.perform.len != 0) flags |= kFieldPerform;
    if (f.dependents.len != 0) flags |= kFieldDependents;
    StrRef window = View(text, f.window);
    if (ListItem(window, ';', ListCount(window, ';')).len != 0) flags |= kFieldSelection;
    return flags;
}

uint16_t Clamp16(int32_t v, int32_t low, int32_t high) {
    return static_cast<uint16_t>(v < low ? low : (v > high ? high : v));
}

// Positions in FD$ of the two names of BOUNDS$; both 0 unless both are
// found in order.
void Bounds(ScreenDef* def, StrRef fdList, StrRef bounds) {
    uint16_t first = ListIndex(fdList, ListItem(bounds, ',', 1), ',');
    uint16_t last = ListIndex(fdList, ListItem(bounds, ',', 2), ',');
    if (ListItem(bounds, ',', 1).len == 0 || ListItem(bounds, ',', 2).len == 0 || first == 0 ||
        last == 0 || last < first) {
        first = last = 0;
    }
    def->boundsFirst = first;
    def->boundsLast = last;
}

// ScreenBuild on the parameter text on top of list 31, which is there.
ErrorCode BuildOnParams(ScreenDef* def, const ScreenField* fields, StrRef givenName) {
    ErrorCode e = ScreenTablesReady();
    if (e != 0) return e;
    uint16_t mark = AreaMark();
    // The name may be a view into the string lists, which change below.
    StrRef name = StrCopy(givenName);
    if (name.ptr == nullptr) return StrStatus(name);
    uint16_t n = def->fieldCount;
    StrRef text = CompleteFd(DynTop(kListProcessParams), fields, n);
    e = text.ptr == nullptr ? StrStatus(text)
                            : DynSet(kListProcessParams,
                                     static_cast<uint16_t>(DynCount(kListProcessParams) - 1), text);
    if (e != 0) {
        AreaRelease(mark);
        return e;
    }
    def->openedSet = 0;
    StrRef open = ListParam(kParamOpen, text);
    if (open.len != 0) {
        e = OpenSetApply(open);
        if (e != 0) {
            AreaRelease(mark);
            return e;
        }
        def->openedSet = 1;
    }
    const ParamPlace fd = PlaceOf(text, kParamFd);
    const ParamPlace alarm = PlaceOf(text, kParamAlarm);
    const ParamPlace assign = PlaceOf(text, kParamAssign);
    const ParamPlace perform = PlaceOf(text, kParamPerform);
    const ParamPlace updFields = PlaceOf(text, kParamUpdFields);
    const ParamPlace windows = PlaceOf(text, kParamWindows);
    const ParamPlace set = PlaceOf(text, kParamSet);
    const ParamPlace indexKey = PlaceOf(text, kParamIndexKey1);
    const ParamPlace relOpt = PlaceOf(text, kParamRelOpt);
    StrRef fdList = fd.found ? View(text, fd.value) : StrEmpty();

    if (def->boundsFirst == 0 && n != 0) Bounds(def, fdList, ListParam(kParamBounds, text));
    def->imageSize = 0;
    def->startField = Clamp16(ParamNumber(kParamBeginFld, 0) - 1, 0, 0xffff);
    def->listDepth = DynCount(kListStateDepth);
    StrRef fileDef = ListParam(kParamFileDef, text);
    if (def->mainFile == 0) {
        int32_t main = StrToLong(ListItem(fileDef, ',', n + 1));
        def->mainFile = static_cast<uint8_t>(main > 0 && main <= FileCount() ? main : 0);
    }
    def->indexOptions = ParamNumber(kParamUnicNdx, 0) != 0 || ParamNumber(kParamAutoNdx, 0) != 0
                            ? kIndexOptionsOn
                            : 0;
    def->keyMap = static_cast<uint8_t>(Clamp16(ParamNumber(kParamKeyMap, 0), 0, 255));
    VarSysSet(kSysKeyMap, def->keyMap);
    def->set = SpanOf(set);
    def->indexKey = ItemOf(text, indexKey, 1);
    def->relOptions = SpanOf(relOpt);
    def->attributeCount = Clamp16(ParamNumber(kParamMaxIdsAttr, 0), 0, kScreenMaxAttributes);

    bool blankFields = false;
    if (n == 0 && fd.found && fdList.len != 0) {
        n = ListCount(fdList, ',');
        blankFields = true;
    }
    if (n > kScreenMaxFields) {
        e = ErrorSetText(kErrDataOutBound, name, 0);
        AreaRelease(mark);
        return e;
    }

    // One block: the field records, the two attribute arrays, the name and
    // the parameter text. Sizes in 32 bits.
    uint32_t fieldBytes = static_cast<uint32_t>(n) * sizeof(ScreenField);
    uint32_t attributeBytes = 2u * sizeof(uint16_t) * def->attributeCount;
    uint32_t size = fieldBytes + attributeBytes + name.len + text.len;
    uint8_t* block = static_cast<uint8_t*>(BlockNew(kOwnerScreens, size == 0 ? 1 : size));
    if (block == nullptr) {
        AreaRelease(mark);
        return kErrOutOfMemory;
    }
    ScreenField* out = reinterpret_cast<ScreenField*>(block);
    // The attribute arrays follow the records, so they are 2-byte aligned.
    PL_ASSERT(fieldBytes % alignof(uint16_t) == 0);
    for (uint16_t i = 0; i < n; ++i) {
        if (blankFields) {
            out[i] = ScreenField{};
            FieldTypeSet(&out[i], 'A', 0);
            out[i].editOrder = kEditHidden;
        } else {
            out[i] = fields[i];
        }
    }
    def->attributes1 = reinterpret_cast<uint16_t*>(block + fieldBytes);
    def->attributes2 = def->attributes1 + def->attributeCount;
    char* nameAt = reinterpret_cast<char*>(block + fieldBytes + attributeBytes);
    if (name.len != 0) std::memcpy(nameAt, name.ptr, name.len);
    char* textAt = nameAt + name.len;
    if (text.len != 0) std::memcpy(textAt, text.ptr, text.len);
    def->storage = block;
    def->fields = out;
    def->name = StrMake(nameAt, name.len);
    def->params = StrMake(textAt, text.len);
    def->fieldCount = n;

    const StrRef copy = def->params;
    StrRef widths = ListParam(kParamWidths, text);
    StrRef hidden = ListParam(kParamHidden, text);
    StrRef noEdit = TextExpand(ListParam(kParamNoEdit, text), 0);
    if (noEdit.ptr == nullptr) noEdit = StrEmpty();
    StrRef edit = ListParam(kParamEdit, text);
    StrRef clear = ListParam(kParamClear, text);
    ScreenGeometry g = GeometryInForce();
    uint32_t image = 0;
    for (uint16_t i = 1; i <= n; ++i) {
        ScreenField* f = &out[i - 1];
        f->variable = ItemOf(copy, fd, i);
        f->assignment = ItemOf(copy, assign, i);
        f->check = ItemOf(copy, alarm, i);
        f->perform = ItemOf(copy, perform, i);
        f->dependents = ItemOf(copy, updFields, i);
        f->window = ItemOf(copy, windows, i);
        f->reserved = 0;
        int32_t entry = StrToLong(ListItem(widths, ',', i));
        if (entry > 0) f->entryWidth = Clamp16(entry, 0, kFieldMaxWidth);
        if (!perform.found) PerformFromVariable(copy, f);

        StrRef variable = View(copy, f->variable);
        BindFile(f, fileDef, i, variable, def->mainFile, def->status);
        f->editOrder = EditOrder(*f, i, variable, hidden, noEdit, edit, *def);
        f->flags = Flags(*f, copy, clear, i, def->mainFile);
        int32_t room = static_cast<int32_t>(g.columns) - f->column - g.addedColumns;
        if (room < 0) room = 0;
        if (f->entryWidth > room) f->entryWidth = static_cast<uint16_t>(room);
        f->imageOffset = static_cast<uint16_t>(image > 0xffff ? 0xffff : image);
        image += f->displayWidth;
    }
    if (image > kScreenMaxImage) {
        BlockFreePtr(kOwnerScreens, block);
        if (def->openedSet) OpenSetApply(STR("RESTORE"));
        e = ErrorSetText(kErrDataOutBound, name, 0);
        AreaRelease(mark);
        return e;
    }
    AreaRelease(mark);
    def->imageSize = static_cast<uint16_t>(image);
    e = ScreenStore(*def);
    if (e != 0) {
        BlockFreePtr(kOwnerScreens, block);
        if (def->openedSet) OpenSetApply(STR("RESTORE"));
    }
    return e;
}

}  // namespace

ErrorCode ScreenBuild(ScreenDef* def, const ScreenField* fields, StrRef name) {
    // Without a process text the screen builds on an empty one of its own.
    bool own = DynCount(kListProcessParams) == 0;
    ErrorCode e = own ? DynPush(kListProcessParams, StrEmpty()) : 0;
    if (e == 0) e = BuildOnParams(def, fields, name);
    if (own) DynPop(kListProcessParams);
    return e;
}
