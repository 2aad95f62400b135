// `driftwood report TRACE.jsonl [--snaps DIR] -o report.html`: one
// self-contained HTML page (no network) to look at a run: the events on a
// timeline by kind with filters, the script's steps with pass or fail, and
// the pictures (`--snap-every`) with a frame slider that moves the timeline.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace dw::runner {

int report_command(const std::string& trace, const std::string& snaps, const std::string& output, std::ostream& out,
                   std::ostream& err);

// The page for a trace's lines and the pictures found in `snaps` (empty: none).
// Returns false with `why` when a line is not a trace event.
bool write_report(const std::string& traceText, const std::filesystem::path& snaps, const std::string& title,
                  std::ostream& html, std::string& why);

}  // namespace dw::runner
