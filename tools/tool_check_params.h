// The warning of pellinor-tool check about parameter names that nothing
// reads: a name in a parameter text that is neither one of the runtime's
// numbered parameters nor a name the text's own screen gives meaning to is
// most likely a typo (NOEDT$ for NOEDIT$), which the runtime would pass
// over in silence, the parameter then reading as an empty variable.
#pragma once

#include <string>
#include <vector>

// The names a parameter text gives values to, in text order: every NAME of
// an entry NAME=value, and of an entry NAME:value when NAME ends in "$",
// "%" or "#" (the colon form of a typed name), where an entry begins the
// text or follows a separator (":", " ", "&", "/") outside quotes, as the
// runtime finds its parameters.
std::vector<std::string> ParamTextNames(const std::string& text);

// The names the runtime reads from a screen's or a process's parameter
// text: the numbered parameters, and WRITECAB1$ to WRITECAB99$ of the
// document capture.
const std::vector<std::string>& ParamKnownNames();
// The names a report document line's section parameters may carry.
const std::vector<std::string>& SectionKnownNames();

// Prints on standard output one line per name of text that is neither
// known nor one of extra: "WHERE: warning: unknown parameter name 'X'" and,
// for a likely typo, " (did you mean 'Y'?)", then what follows. A name with
// a prefix ("PAY.FD$") is checked without it. The number of warnings.
int WarnUnknownNames(const std::string& where, const std::string& text,
                     const std::vector<std::string>& known, const std::vector<std::string>& extra,
                     const char* what, const char* after);
