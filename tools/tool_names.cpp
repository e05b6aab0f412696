// The closest known name (see tool_names.h): the optimal string alignment
// distance, over two rows and the one before them.
#include "tool_names.h"

#include <algorithm>
#include <cctype>

namespace {

// Names longer than this are never typos of a known name worth the work.
constexpr size_t kLongestName = 64;

char Folded(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

size_t Distance(const std::string& a, const std::string& b) {
    std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t change = Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
            if (i > 1 && j > 1 && Folded(a[i - 1]) == Folded(b[j - 2]) &&
                Folded(a[i - 2]) == Folded(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        before.swap(last);
        last.swap(row);
    }
    return last[b.size()];
}

size_t Allowed(size_t length) {
    return length <= 4 ? 1 : length <= 8 ? 2 : 3;
}

}  // namespace

std::string ClosestName(const std::string& name, const std::vector<std::string>& known) {
    if (name.empty() || name.size() > kLongestName) return std::string();
    std::string best;
    size_t bestDistance = Allowed(name.size()) + 1;
    for (const std::string& k : known) {
        size_t gap = k.size() > name.size() ? k.size() - name.size() : name.size() - k.size();
        if (gap >= bestDistance) continue;
        size_t d = Distance(name, k);
        if (d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}
