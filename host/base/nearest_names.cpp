#include "base/nearest_names.h"

#include <algorithm>
#include <cctype>

namespace {

size_t edits(std::string_view a, std::string_view b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            const size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string> nearest_names(std::string_view wanted, const std::vector<std::string>& names, size_t most)
{
    const size_t bound = std::max<size_t>(1, wanted.size() / 3);
    std::vector<std::pair<size_t, std::string>> near;
    for (const std::string& n : names) {
        const size_t d = edits(wanted, n);
        // A name that holds the wanted one (airspeed in airspeed_kt) is near.
        const bool begun = wanted.size() >= 3 && d == n.size() - wanted.size();
        if (d <= bound || begun) near.push_back({d, n});
    }
    std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> found;
    for (size_t i = 0; i < near.size() && i < most; ++i) found.push_back(near[i].second);
    return found;
}

std::string nearest_hint(std::string_view wanted, const std::vector<std::string>& names, const std::string& hint)
{
    std::string text = " (";
    const std::vector<std::string> near = nearest_names(wanted, names);
    if (!near.empty()) {
        text += "nearest: ";
        for (size_t i = 0; i < near.size(); ++i) {
            if (i) text += ", ";
            text += near[i];
        }
        text += "; ";
    }
    return text + hint + ")";
}
