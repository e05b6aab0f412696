// The closest of a list of known names to a name that is not among them,
// for messages that suggest what a likely typo meant ("unknown step 'prss'
// (did you mean 'press'?)").
#pragma once

#include <string>
#include <vector>

// The known name nearest to name, letters compared without regard to case,
// by the number of letters inserted, deleted, changed or swapped with their
// neighbour; the first of equals in list order. Empty when none is near
// enough to be a likely typo: at most 1 edit for names of up to 4
// letters, 2 up to 8, 3 beyond.
std::string ClosestName(const std::string& name, const std::vector<std::string>& known);
