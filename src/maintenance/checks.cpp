// Record and line checks written as ALARM$ items: refusals and questions.
#include "maintenance/checks.h"

#include "core/area.h"
#include "core/errors.h"
#include "core/text.h"
#include "expr/expr.h"
#include "screens/accept.h"

namespace {

bool IsQuestion(StrRef message) {
    StrRef t = StrTrimBlank(message, kTrimBoth);
    return t.len != 0 && t.ptr[t.len - 1] == '?';
}

}  // namespace

ErrorCode ChecksRun(StrRef list, uint32_t* answered) {
    ErrorCode st = StrStatus(list);
    if (st != 0) return st;
    uint16_t mark = AreaMark();
    uint16_t count = StrTrimBlank(list, kTrimBoth).len != 0 ? ListCount(list, ',') : 0;
    if (count > kChecksMax) count = kChecksMax;
    for (uint16_t i = 1; i <= count && st == 0; ++i) {
        uint16_t step = AreaMark();
        StrRef item = StrTrimBlank(ListItem(list, ',', i), kTrimBoth);
        uint32_t bit = uint32_t{1} << (i - 1);
        ErrorCode truth = item.len != 0 ? ExprTruth(item) : 1;
        if (truth != 1 && truth != 0) {
            // The condition could not be evaluated: said with the item.
            st = ErrorIsFailure(truth) ? truth : kErrBadInputData;
            ErrorSetText(st, item, 1);
            ErrorShow(st);
        } else if (truth == 0 && (*answered & bit) == 0) {
            StrRef message = CheckMessage(item);
            if (IsQuestion(message)) {
                if (MessageAsk(message, StrEmpty(), kMsgYesNoDefaultNo)) {
                    *answered |= bit;
                } else {
                    st = kErrUserCanceled;
                }
            } else {
                ErrorSetText(kErrBadUserData, message, 0);
                ErrorShow(kErrBadUserData);
                st = kErrBadUserData;
            }
        }
        AreaRelease(step);
    }
    AreaRelease(mark);
    return st;
}
