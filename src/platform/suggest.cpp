/*
 * Fills a full edit-distance table for two names, then scans a candidate list for the nearest one,
 * with a tolerance that grows with the word's length.
 */
#include "platform/suggest.h"

#include <algorithm>

namespace dw {

size_t editDistance(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Swapped neighbours build on the cell two back both ways: "ab" to "ba" costs d[0][0] + 1 =
      // 1, not 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

std::string_view closestName(std::string_view word, const std::vector<std::string_view>& candidates) {
  // A 3-letter word gets 1, 8 letters get 2, 9 get 3.
  size_t limit = word.size() <= 3 ? 1 : std::max<size_t>(2, word.size() / 3);
  size_t best = limit + 1, prefix = 0;
  std::string_view pick;
  for (std::string_view name : candidates) {
    size_t d = editDistance(word, name);
    size_t p = 0;
    while (p < word.size() && p < name.size() && word[p] == name[p]) ++p;
    // A full tie keeps the earlier candidate. The prefix is compared with case, unlike the
    // distance.
    if (d < best || (d == best && p > prefix)) {
      best = d;
      prefix = p;
      pick = name;
    }
  }
  return pick;
}

}  // namespace dw
