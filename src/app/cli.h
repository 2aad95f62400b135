// The `driftwood` command line: every subcommand, its options, their meaning,
// defaults and bounds (so each has --help), parsed with CLI11.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace dw::runner {

// `args` are the words after the program's name. Returns the exit code:
// 0 success (and --help, --version), 1 a failed check, 2 bad usage.
int cli_main(std::vector<std::string> args, std::ostream& out, std::ostream& err);

}  // namespace dw::runner
