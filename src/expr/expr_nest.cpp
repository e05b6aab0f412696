// The bound on nesting: the counter every recursive level of evaluation
// passes through, and the same measure taken on a text without evaluating
// it.
#include <cstring>

#include "core/errors.h"
#include "core/text.h"
#include "expr/expr.h"
#include "expr/expr_internal.h"

namespace {

uint16_t gNesting = 0;

// The characters that join the operator character before them into one
// operator text.
constexpr char kJoiningSecond[] = "=><&@|";

}  // namespace

ErrorCode ExprNestEnter() {
    if (gNesting >= kExprMaxNesting) return kErrLoopFailure;
    ++gNesting;
    return 0;
}

void ExprNestLeave() {
    if (gNesting > 0) --gNesting;
}

uint16_t ExprNestDepth() {
    return gNesting;
}

// Walks the text as written, outside quotes. Each open bracket is one level;
// within a bracket (and at the top) every operator that follows another
// operator or begins a statement stands after an empty operand (a sign), and
// every lone "=" may chain an assignment: each is one level until the
// statement ends at ";", "," or ":". The count never falls below what the
// evaluator reaches, so a text that passes cannot hit the bound by its
// brackets, signs or assignments.
ErrorCode ExprNestingCheck(StrRef text) {
    if (text.ptr == nullptr) return 0;
    uint16_t inStatement[kExprMaxNesting + 2] = {};  // levels of each open bracket's statement
    uint16_t depth = 0;
    uint32_t total = 0;  // open brackets plus every inStatement up to depth
    bool afterOperator = true;
    for (uint32_t i = 0; i < text.len; ++i) {
        char c = text.ptr[i];
        if (c == ' ') continue;
        if (c == '\'' || c == '"') {
            const void* close = std::memchr(text.ptr + i + 1, c, text.len - i - 1);
            if (close == nullptr) break;
            i = static_cast<uint32_t>(static_cast<const char*>(close) - text.ptr);
            afterOperator = false;
            continue;
        }
        if (!ExprIsOperatorChar(c)) {
            afterOperator = false;
            continue;
        }
        if (c == '(') {
            ++depth;
            inStatement[depth] = 0;
            ++total;
        } else if (c == ')') {
            if (depth == 0) continue;  // unbalanced: the preparation reports it
            total -= inStatement[depth] + 1u;
            --depth;
            afterOperator = false;
            continue;
        } else if (c == ';' || c == ',' || c == ':') {
            total -= inStatement[depth];
            inStatement[depth] = 0;
        } else {
            // The scanner joins a second character of "=><&@|" into one
            // operator text (⟨==⟩, ⟨<=⟩, ⟨&&⟩): only a lone "=" assigns.
            bool joined = i + 1 < text.len &&
                          std::strchr(kJoiningSecond, text.ptr[i + 1]) != nullptr &&
                          text.ptr[i + 1] != '\0';
            if (afterOperator || (c == '=' && !joined)) {
                ++inStatement[depth];
                ++total;
            }
            if (joined) ++i;
        }
        afterOperator = true;
        if (total > kExprMaxNesting) return ErrorSetText(kErrLoopFailure, text, 1);
    }
    return 0;
}
