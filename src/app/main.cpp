// driftwood: plays the game's scenes from data files and scripts, headless.
#include <iostream>
#include <string>
#include <vector>

#include "app/diff_cmd.h"
#include "app/prefs_cmd.h"
#include "app/report_cmd.h"
#include "app/runner.h"

namespace {

const char* kUsage =
    "driftwood " DRIFTWOOD_VERSION " - the game logic, played headless from scenes and scripts\n"
    "\n"
    "usage:\n"
    "  driftwood run [SCRIPT|-] [options]   play a script (or --seconds of frames) and print the trace\n"
    "  driftwood prefs list|get|set|delete  show and edit a save\n"
    "  driftwood scenes [--content DIR]     the build list\n"
    "  driftwood check [--content DIR]      load every scene, report every content error\n"
    "  driftwood diff A B                   where two traces (or two state dumps) part\n"
    "  driftwood replay FILE [options]      play a recording with its own frame times\n"
    "  driftwood report TRACE -o HTML       one page to look at a run (timeline, steps, pictures)\n"
    "  driftwood --help | --version\n"
    "\n"
    "Run 'driftwood run --help' or 'driftwood prefs --help' for their options.\n"
    "Exit codes: 0 success, 1 an expect failed, 2 bad usage, content, script or save.\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  std::string cmd = args.front();
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (cmd == "--version") {
    std::cout << "driftwood " DRIFTWOOD_VERSION "\n";
    return 0;
  }
  if (cmd == "run") return dw::runner::run_command(rest, std::cout, std::cerr);
  if (cmd == "prefs") return dw::run_prefs_command(rest, std::cout, std::cerr);
  if (cmd == "scenes") return dw::runner::scenes_command(rest, std::cout, std::cerr);
  if (cmd == "check") return dw::runner::check_command(rest, std::cout, std::cerr);
  if (cmd == "diff") return dw::runner::diff_command(rest, std::cout, std::cerr);
  if (cmd == "replay") return dw::runner::replay_command(rest, std::cout, std::cerr);
  if (cmd == "report") return dw::runner::report_command(rest, std::cout, std::cerr);
  std::cerr << "driftwood: unknown command '" << cmd << "'\n\n" << kUsage;
  return 2;
}
