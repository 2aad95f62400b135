// "Did you mean" hints for misspelt names in scripts and content.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dw {

// Optimal string alignment distance, case-insensitive (a swap of neighbours
// counts as one edit).
size_t editDistance(std::string_view a, std::string_view b);

// The candidate closest to `word`, if close enough to be a slip; ties go to the
// longer common prefix ('pres' is 'press', not 'pref'). Empty when none is.
std::string_view closestName(std::string_view word, const std::vector<std::string_view>& candidates);

}  // namespace dw
