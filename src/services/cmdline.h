// The command line: one text of options ⟨/NAME=value /NAME:value ...⟩,
// normalised once at start-up and stored as entry 1 of string list 0. Every
// query searches that stored text with the parameter-text rules; there is no
// option table in memory.
#pragma once

#include <cstdint>

#include "core/types.h"

// Options by number: their position in kOptionNames.
enum OptionNumber : uint16_t {
    kOptHelp = 1,  // a flag: present without a value it reads as "YES"
    kOptApName,
    kOptApStart,
    kOptDPath,
    kOptScrWid,
    kOptScrHig,
    kOptInput,
    kOptOutput,
    kOptFile,
    kOptIndex,
    kOptDevice,
    kOptRun,
    kOptMode,
    kOptTrace,
    kOptConfig,
    kOptHost,
    kOptDatabase,
    kOptUser,
    kOptPassw,  // 19
};

// Normalises the text (outer blanks trimmed, runs of spaces squeezed, ⟨ -⟩
// and ⟨ --⟩ prefixes turned into ⟨ /⟩, all outside quotes) and stores it as
// list 0 entry 1. 0, or the string lists' error (159 when full).
ErrorCode CommandLineStore(StrRef text);
// View of item n of the option list; empty outside 1 to 19.
StrRef OptionName(uint16_t n);
// New: the value of the name in the stored command line, as a token; empty
// when absent. Names match as written, or all upper or all lower case.
StrRef OptionByName(StrRef name);
// New: OptionByName(OptionName(n)); option 1 present without a value is "YES".
StrRef OptionValue(uint16_t n);
// 1-based position of option n's value in a comma list; 0 when absent.
uint16_t OptionIndex(uint16_t n, StrRef list);
// Takes the value of option n out of the stored command line, in every
// spelling OptionByName finds, so that a secret read once (the password)
// is kept nowhere else; the name stays, with an empty value. 0 or the
// string lists' error.
ErrorCode OptionForget(uint16_t n);
