// Line differences for a person: what pellinor-tool test shows when a
// snapshot, a data file's records or an output file is not what was
// expected.
#pragma once

#include <string>
#include <vector>

// The lines of a text without their line ends (a CR before an LF is part
// of the line end); a last line without an end counts.
std::vector<std::string> TextLines(const std::string& text);

// The lines of expected and actual that differ, with up to two lines of
// context around each change: "- " before a line only expected has, "+ "
// before one only actual has, "  " before a line both have; "@@ line N"
// opens each run of changes with the line of expected where it starts.
// Every output line starts with indent and ends with a line end; a line end
// of CR LF counts as LF. At most maxLines lines are shown, then "... N more
// lines differ". Empty when the texts hold the same lines; the line "the
// texts differ only in their line ends" when they differ in nothing else.
std::string TextDiff(const std::string& expected, const std::string& actual,
                     const std::string& indent, size_t maxLines = 60);
