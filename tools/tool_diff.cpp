// Line differences (see tool_diff.h): the longest common subsequence of the
// two texts' lines, and the lines outside it shown with their context.
#include "tool_diff.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Beyond this many pairs of lines the table would be too large; the texts
// are then shown from their first differing line, without alignment.
constexpr size_t kMaxCells = 4000000;
constexpr size_t kContext = 2;

}  // namespace

// "a\r\nb" and "a\nb\n" both give a and b: the loop ends once at reaches the size, so a final LF
// opens no empty line. "a\n\n" gives a and an empty line, and an empty text gives none.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

namespace {

// text points into the vectors handed to Align, so those must outlive the edits and stay
// unchanged. It points into actual for '+' and into expected for the other kinds.
struct Edit {
    char kind;            // ' ', '-', '+'
    size_t expectedLine;  // 0-based line of expected it stands at
    const std::string* text;
};

// Sets the common head and tail aside, so the table covers only the middle, n lines of a against m
// of b.
std::vector<Edit> Align(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<Edit> edits;
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    // Taking head off both sizes keeps the tail from claiming a line twice: with a = x and b = x,
    // x the head is 1 and the tail stays 0.
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    for (size_t i = 0; i < head; ++i) edits.push_back(Edit{' ', i, &a[i]});
    size_t n = a.size() - head - tail, m = b.size() - head - tail;
    if ((n + 1) * (m + 1) > kMaxCells) {
        for (size_t i = 0; i < n; ++i) edits.push_back(Edit{'-', head + i, &a[head + i]});
        for (size_t j = 0; j < m; ++j) edits.push_back(Edit{'+', head + n, &b[head + j]});
    } else {
        // length[i][j]: the common lines of a's middle from i and b's from j.
        std::vector<uint32_t> length((n + 1) * (m + 1), 0);
        auto at = [&](size_t i, size_t j) -> uint32_t& { return length[i * (m + 1) + j]; };
        // Filled from the ends backwards, as a cell needs its neighbours at i + 1 and j + 1; the
        // extra row and column stay 0 as the base.
        for (size_t i = n; i-- > 0;) {
            for (size_t j = m; j-- > 0;) {
                at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1
                                                      : std::max(at(i + 1, j), at(i, j + 1));
            }
        }
        size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                edits.push_back(Edit{' ', head + i, &a[head + i]});
                ++i;
                ++j;
            } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
                // On a tie the removal goes first, so x replaced by y reads "- x", then "+ y".
                edits.push_back(Edit{'-', head + i, &a[head + i]});
                ++i;
            } else {
                edits.push_back(Edit{'+', head + i, &b[head + j]});
                ++j;
            }
        }
    }
    for (size_t k = 0; k < tail; ++k) {
        size_t i = a.size() - tail + k;
        edits.push_back(Edit{' ', i, &a[i]});
    }
    return edits;
}

}  // namespace

std::string TextDiff(const std::string& expected, const std::string& actual,
                     const std::string& indent, size_t maxLines) {
    if (expected == actual) return std::string();
    std::vector<std::string> a = TextLines(expected), b = TextLines(actual);
    if (a == b) return indent + "the texts differ only in their line ends\n";
    std::vector<Edit> edits = Align(a, b);
    // Which edits are shown: the changes and their context.
    std::vector<bool> shown(edits.size(), false);
    for (size_t k = 0; k < edits.size(); ++k) {
        // With kContext 2, a change at edit 5 marks edits 3 to 7; the ranges of close changes
        // overlap and become one run.
        if (edits[k].kind == ' ') continue;
        size_t from = k >= kContext ? k - kContext : 0;
        size_t to = std::min(edits.size(), k + kContext + 1);
        for (size_t s = from; s < to; ++s) shown[s] = true;
    }
    std::string out;
    size_t lines = 0, hidden = 0;
    for (size_t k = 0; k < edits.size(); ++k) {
        if (!shown[k]) continue;
        // Past the limit the loop goes on only to count changes; hidden context lines are not
        // counted.
        if (lines >= maxLines) {
            if (edits[k].kind != ' ') ++hidden;
            continue;
        }
        // A run starts where the edit before it is not shown.
        if (k == 0 || !shown[k - 1]) {
            out += indent + "@@ line " + std::to_string(edits[k].expectedLine + 1) + "\n";
            ++lines;
        }
        out += indent + edits[k].kind + ' ' + *edits[k].text + "\n";
        ++lines;
    }
    if (hidden > 0) out += indent + "... " + std::to_string(hidden) + " more lines differ\n";
    return out;
}
