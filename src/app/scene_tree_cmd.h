// `driftwood inspect` and `driftwood types`: what a scene holds once loaded,
// and what every component type offers a script.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "app/trace_format.h"

namespace dw::runner {

struct InspectOptions {
  std::filesystem::path content;
  std::string scene;
  std::string path;               // an object path from a root; empty: every root
  std::optional<int> level;       // written to "Selected_level" before the scene loads
  TraceFormat format = TraceFormat::Text;
};

// The object tree with components and field values as the scene loads them
// (awake, before its first frame). Text: an indented tree; jsonl: one object
// a line with its path, active flag, tag, layer and components.
int inspect_command(const InspectOptions& opts, std::ostream& out, std::ostream& err);

// Every component type (or one) with its base, fields (type, default) and
// operations (parameter types, result).
int types_command(const std::optional<std::string>& type, TraceFormat format, std::ostream& out,
                  std::ostream& err);

}  // namespace dw::runner
