// The lines in which pellinor-tool commands print values and errors, so
// that every command that shows a value shows it the same way:
//   N <number text>            a number ("0" for the empty number text)
//   T <text>                   a text, escaped
//   E <code> <name>: <detail>  an error, with the escaped error detail
#pragma once

#include <string>

#include "core/types.h"

// Every byte visible: backslash, CR, LF and TAB as \\ \r \n \t, other
// control bytes and bytes from 0x7F up as \xNN.
std::string ToolEscaped(StrRef s);
std::string ToolNumberLine(StrRef numberText);
std::string ToolTextLine(StrRef text);
// The error line of code with the current error detail.
std::string ToolErrorLine(ErrorCode code);
