// Pieces the pellinor-tool commands share: option values, and the lines in
// which they print values and errors, so that every command that shows a
// value shows it the same way:
//   N <number text>            a number ("0" for the empty number text)
//   T <text>                   a text, escaped
//   E <code> <name>: <detail>  an error, with the escaped error detail
#pragma once

#include <string>

#include "core/types.h"

// The default of --app: the folder of the application this build carries.
constexpr char kToolAppFolder[] = "\\Pellinor";

// Every byte visible: backslash, CR, LF and TAB as \\ \r \n \t, other
// control bytes and bytes from 0x7F up as \xNN.
std::string ToolEscaped(StrRef s);
std::string ToolNumberLine(StrRef numberText);
std::string ToolTextLine(StrRef text);
// The error line of code with the current error detail.
std::string ToolErrorLine(ErrorCode code);

// The value of option name at argv[*i], as "--name VALUE" or "--name=VALUE";
// null when argv[*i] is not that option. *missing is set when the option
// has no value.
const char* ToolOptionValue(int argc, char** argv, int* i, const char* name, bool* missing);
