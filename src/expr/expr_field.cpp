// Field references FIELD{FILE} in expressions. The data files install their
// access here once the dictionary is loaded; this is the only place the
// engine reaches them.
#include "core/errors.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/expr_internal.h"

namespace {

const ExprFieldAccess* gFieldAccess = nullptr;
uint32_t gAccessSets = 0;  // installations of an access, so that plans see a new one
bool gQuiet = false;

}  // namespace

void ExprSetFieldAccess(const ExprFieldAccess* access) {
    gFieldAccess = access;
    ++gAccessSets;
}

int ExprFieldQuiet(int on) {
    int was = gQuiet ? 1 : 0;
    gQuiet = on != 0;
    return was;
}

ExprFieldStamp ExprFieldChanges() {
    uint32_t changes =
        gFieldAccess != nullptr && gFieldAccess->changes != nullptr ? gFieldAccess->changes() : 0;
    return ExprFieldStamp{gAccessSets, changes};
}

// Without data files a reference is still checked for its form (the first
// "}" must end it), and a well-formed one names a file that does not exist.
ExprFieldRef ExprFieldParse(StrRef reference) {
    if (gQuiet) {
        if (gFieldAccess != nullptr && gFieldAccess->resolve != nullptr) {
            return gFieldAccess->resolve(reference);
        }
        return ExprFieldRef{0, 0, ' ', kErrFileOutBound};
    }
    if (gFieldAccess != nullptr && gFieldAccess->parse != nullptr) {
        return gFieldAccess->parse(reference);
    }
    ExprFieldRef r{0, 0, ' ', kErrFileOutBound};
    uint16_t close = StrFindChar(reference, 0, '}', 1);
    if (StrFindChar(reference, 0, '{', 1) == kNotFound || close + 1 != reference.len) {
        uint16_t mark = AreaMark();
        ErrorSetText(kErrSyntax, StrConcat(STR("Field:"), reference), 1);
        AreaRelease(mark);
        r.status = kErrSyntax;
    }
    return r;
}

StrRef ExprFieldRead(const ExprFieldRef* ref) {
    if (gFieldAccess == nullptr || gFieldAccess->read == nullptr) return StrError(kErrFileOutBound);
    return gFieldAccess->read(ref);
}

StrRef ExprFieldStored(const ExprFieldRef* ref, uint16_t half) {
    if (gFieldAccess == nullptr || gFieldAccess->stored == nullptr) {
        return StrError(kErrFileOutBound);
    }
    return gFieldAccess->stored(ref, half);
}

ErrorCode ExprFieldWrite(const ExprFieldRef* ref, StrRef text) {
    if (gFieldAccess == nullptr || gFieldAccess->write == nullptr) return kErrFileOutBound;
    return gFieldAccess->write(ref, text);
}
