// `driftwood diff A B`: where two runs part.
//
// Two jsonl traces: the first event (line) where they differ, with its frame,
// both lines and the lines before it that they share. Two state dumps (the
// JSON objects `--dump-at` writes): the objects and fields that differ.
// Exit 0 when equal, 1 when not, 2 when a file cannot be read or is neither.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dw::runner {

int diff_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The differences of two state dumps, one readable line each ("path: what: a -> b").
std::vector<std::string> diff_dumps(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace dw::runner
