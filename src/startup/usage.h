// What the program says about itself before anything starts: its usage
// (--help, -h, /? and the other spellings of the help option) and its
// version (--version).
#pragma once

// The version of the program and of its authoring tool.
constexpr char kPellinorVersion[] = "0.1.0";

// When the command line asks for the usage or the version, prints it on
// standard output and returns 0; otherwise returns -1 and prints nothing.
int ProgramInfo(int argc, char** argv);
