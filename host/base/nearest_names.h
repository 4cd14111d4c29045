// The names nearest to one that was not found, for its error line, so a
// typing slip is answered with what was meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Names within a third of the wanted name's length in edits (at least one,
// case ignored), or that begin with it, closest first, at most `most`.
std::vector<std::string> nearest_names(std::string_view wanted, const std::vector<std::string>& names, size_t most = 3);

// " (nearest: a, b; HINT)", or " (HINT)" when none is near.
std::string nearest_hint(std::string_view wanted, const std::vector<std::string>& names, const std::string& hint);
