// Text expansion: the parts of a template written in square brackets are
// replaced by values, so that ⟨Stock of [WH$] at [FN$DATE()]⟩ shows the
// current values. The innermost pair is expanded first; an opening bracket
// without a closing one stays as it is.
#pragma once

#include <cstdint>

#include "core/text.h"
#include "core/types.h"

// Flags of TextExpand.
constexpr uint16_t kExpandPlain = 0x01;        // brackets found by plain search, also in quotes
constexpr uint16_t kExpandKeep = 0x02;         // the replacement untrimmed
constexpr uint16_t kExpandLookup = 0x04;       // look the text up as a name first
constexpr uint16_t kExpandZeroEmpty = 0x10;    // a number whose text is empty stays empty
constexpr uint16_t kExpandQuote = 0x20;        // the replacement in apostrophes
constexpr uint16_t kExpandDoubleQuote = 0x40;  // with 0x20: in double quotes
constexpr uint16_t kExpandAgain = 0x80;        // search again from the start after each one
constexpr uint16_t kExpandEscapes = 0x100;  // ⟨\{⟩ and ⟨\}⟩ become "[" and "]" at the end

// With kExpandAgain, the replacements made before the expansion gives up
// with 129 (a replacement that expands to itself would never end).
constexpr uint16_t kExpandMaxRounds = 1000;

// New: the expanded template; with kExpandLookup, names are looked up in the
// parameter text values (⟨NAME=value⟩ pairs), then among the command-line
// options and the environment. An error text when a bracketed expression
// fails.
StrRef TextExpand(StrRef templ, uint16_t flags, StrRef values = StrEmpty());
// New: TextExpand with plain brackets, lookup in values, and a zero left empty.
StrRef TextExpandWith(StrRef templ, StrRef values);
// New: every "[$]" of the text replaced by value; a copy of the text when the
// replacement fails.
StrRef DollarSubstitute(StrRef text, StrRef value);
