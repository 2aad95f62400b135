/*
 * Turns the words of the command line into option structs and hands them to the function that
 * carries out the chosen subcommand. cli_main() declares the options against its local variables,
 * and while CLI11 parses, the subcommand's callback just stores a closure in `action`. That
 * closure runs after parsing has succeeded; it copies the plain strings into the structs, makes
 * the checks that need several words at once, and starts the command. Usage errors of many kinds,
 * from CLI11 or from the checks here, end as kBadInput.
 */
#include "app/cli.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <filesystem>
#include <ostream>
#include <thread>
#include <utility>

#include "app/diff_cmd.h"
#include "app/scene_tree_cmd.h"
#include "app/limits.h"
#include "app/prefs_cmd.h"
#include "app/report_cmd.h"
#include "app/runner.h"
#include "app/test_cmd.h"

namespace dw::runner {

namespace {

// Shown below the help of the program, so it has to stay in step with the codes the commands
// return.
const std::string kExitCodes =
    "Exit codes: 0 success; 1 a check failed (or a press on an inactive or non-interactable widget);\n"
    "2 bad usage, bad content, a script that does not fit the content, or an unreadable save.";

// --seed: a whole number 0 … 2^64-1, written in decimal.
std::string checkSeed(std::string& text) {
  // A CLI11 validator returns an empty string to accept and a message to refuse.
  uint64_t v = 0;
  // from_chars takes no leading space or plus sign and no minus for an unsigned type, so '-1'
  // fails. 2^64 fails as out of range, and '12x' parses as 12 but stops short of the end, which
  // the last test catches.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    return "a whole number from 0 to " + std::to_string(kMaxSeed) + ", not '" + text + "'";
  return "";
}

// Expects text that checkSeed() accepted or the default "1". from_chars leaves v alone when it
// fails, so unreadable text would give seed 1.
uint64_t seedOf(const std::string& text) {
  uint64_t v = 1;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// default_str() sets just the text shown in the help; the real default is what `dir` already
// holds. The option keeps a reference to `dir`, which must outlive the parse.
CLI::Option* contentOption(CLI::App& app, std::filesystem::path& dir) {
  return app.add_option("--content", dir, "the content directory (game.json, scenes/, prefabs/)")
      ->default_str(dir.string());
}

// --seed and --fps, which run and test share.
void clockOptions(CLI::App& app, std::string& seed, int& fps, const char* seedText) {
  // The seed stays a string so that checkSeed() can judge the full 64-bit range and quote the
  // user's words; seedOf() converts it later. The "1" here is help text and must match the initial
  // value of the caller's variable.
  app.add_option("--seed", seed, seedText)->default_str("1")->check(CLI::Validator(checkSeed, "SEED"));
  app.add_option("--fps", fps, "frames per second, 1 to " + std::to_string(kMaxFps))
      ->capture_default_str()
      ->check(CLI::Range(1, kMaxFps));
}

// Limits the value to the two names, which lets inspect and types dereference the result of
// parse_trace_format() without a test. The run command has its own option because it also takes
// chrome.
CLI::Option* formatOption(CLI::App& app, std::string& format, const char* what) {
  return app.add_option("--format", format, what)->check(CLI::IsMember({"text", "jsonl"}));
}

// What run and replay both offer beyond the trace: state hashes and dumps,
// pictures, a recording.
struct Extras {
  // The words as typed, flattened: `--dump-at 5 a.json --dump-at 9 b.json` gives dumps four
  // entries, frame and file in turn. snaps holds the interval and the directory, or nothing.
  std::vector<std::string> dumps, snaps;
};
// Binds the options to `run` and `x`, so both must live until the action has run. The two paired
// options land in `x` as text and take effect through applyExtras(); the others write to `run`
// directly. Replay passes false for `record`, which leaves --record unknown to it.
void extraOptions(CLI::App& app, RunOptions& run, Extras& x, bool record) {
  app.add_option("--hash-every", run.hashEvery, "a hash event of the whole state every N frames")
      ->check(CLI::Range(int64_t{1}, kMaxRunFrames));
  app.add_option("--hash-check", run.hashCheckEvery, "check every Nth hash against one made afresh (slow; fails on a difference)")
      ->type_name("N")
      ->check(CLI::Range(int64_t{1}, kMaxRunFrames));
  // TakeAll joins the words of repeated uses into one list instead of refusing the repeat.
  app.add_option("--dump-at", x.dumps, "after frame FRAME, write the whole state as JSON to FILE (repeatable)")
      ->type_name("FRAME FILE")
      ->expected(2)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->allow_extra_args(false);
  app.add_option("--snap-every", x.snaps, "a top-down SVG picture every S unscaled seconds, into DIR")
      ->type_name("S DIR")
      ->expected(2);
  if (record) app.add_option("--record", run.recordPath, "record the run (input and frame times) to this file");
}
// Reads --dump-at and --snap-every; empty or the reason they are wrong.
std::string applyExtras(RunOptions& run, const Extras& x) {
  // Steps over pairs; the i + 1 test keeps the file name in range.
  for (size_t i = 0; i + 1 < x.dumps.size(); i += 2) {
    int64_t frame = -1;
    auto [end, ec] = std::from_chars(x.dumps[i].data(), x.dumps[i].data() + x.dumps[i].size(), frame);
    // A signed from_chars accepts a minus, so the range needs its own test. Frame 0 is allowed,
    // '7x' is refused because the parse stops before the end.
    if (ec != std::errc() || end != x.dumps[i].data() + x.dumps[i].size() || frame < 0 || frame > kMaxRunFrames)
      return "--dump-at needs a frame number from 0 to " + std::to_string(kMaxRunFrames) + ", not '" + x.dumps[i] + "'";
    // Pairs before a bad one have been added by the time the error returns, so a caller must not
    // go on to run with these options.
    run.dumpAt.emplace_back(frame, x.dumps[i + 1]);
  }
  if (x.snaps.size() == 2) {
    char* end = nullptr;
    double s = std::strtod(x.snaps[0].c_str(), &end);
    // '0.5' reads to its terminator and passes, '2s' does not. Writing the test as !(s > 0) also
    // refuses NaN, for which comparisons are false, and infinity fails the upper bound.
    if (x.snaps[0].empty() || *end != '\0' || !(s > 0) || s > kMaxRunSeconds)
      return "--snap-every needs a number of seconds above 0 (at most " +
             std::to_string(static_cast<int64_t>(kMaxRunSeconds)) + "), not '" + x.snaps[0] + "'";
    run.snapEvery = s;
    run.snapDir = x.snaps[1];
  }
  return "";
}

}  // namespace

// Takes `args` by value because the words are reversed before parsing. The closures capture the
// locals by reference, which holds since `action` is called before this function returns.
int cli_main(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  CLI::App app{"driftwood " DRIFTWOOD_VERSION " - the game logic, played headless from scenes and scripts",
               "driftwood"};
  app.set_version_flag("--version", "driftwood " DRIFTWOOD_VERSION);
  // Exactly one subcommand, so at most one callback gets to set `action`.
  app.require_subcommand(1);
  app.footer(kExitCodes);
  const std::filesystem::path defaultContent = default_content_dir();
  // Commands run from here rather than inside the callbacks, which keeps their work and their
  // exceptions out of the try block around the parse.
  std::function<int()> action;

  // ---- run
  RunOptions run;
  run.content = defaultContent;
  // An empty string means the option was not given, so `--save ""` acts like no --save at all.
  std::string script, save, trace, format, log = "info", seed = "1";
  CLI::App* runCmd = app.add_subcommand("run", "play a script (or --seconds of frames) and print the trace");
  runCmd->add_option("SCRIPT", script, "the script file, or - for standard input; none: run --seconds of frames");
  contentOption(*runCmd, run.content);
  auto* saveOpt = runCmd->add_option("--save", save, "the save file")->default_str(default_save_path().string());
  // Giving both --fresh and --save is a usage error, so the action need not choose between them.
  runCmd->add_flag("--fresh", run.fresh, "start from an empty save in memory")->excludes(saveOpt);
  runCmd->add_option("--scene", run.scene, "the scene to start in (default: build scene 0)");
  clockOptions(*runCmd, seed, run.fps, "the seed of the game's random source, 0 to 2^64-1");
  runCmd->add_option("--seconds", run.seconds,
                     "with no script: how long to run, 0 to " + std::to_string(static_cast<int64_t>(kMaxRunSeconds)))
      ->capture_default_str()
      ->check(CLI::Range(0.0, kMaxRunSeconds));
  runCmd->add_option("--trace", trace, "write the trace to this file (default: standard output)");
  runCmd->add_option("--format", format, "text, jsonl or chrome (Chrome trace events; default: text on a terminal, "
                                         "jsonl otherwise)")
      ->check(CLI::IsMember({"text", "jsonl", "chrome"}));
  Extras runExtras;
  extraOptions(*runCmd, run, runExtras, true);
  runCmd->add_option("--log", log, "the lowest level of log events in the trace")
      ->capture_default_str()
      ->check(CLI::IsMember({"debug", "info", "warning", "error"}));
  // The delimiter splits one word into entries: `--only step,scene` gives two.
  runCmd->add_option("--only", run.only, "print only these trace kinds (comma-separated), e.g. step,scene,pref")
      ->delimiter(',');
  runCmd->add_option("--except", run.except, "leave these trace kinds out (comma-separated), e.g. text,active")
      ->delimiter(',');
  // Takes effect during the parse, unlike the strings, which the action copies over.
  runCmd->add_flag("--quiet", [&](int64_t) { run.summary = false; }, "no closing summary on standard error");
  runCmd->callback([&] {
    action = [&] {
      if (!save.empty()) run.save = save;
      if (!trace.empty()) run.trace = trace;
      // chrome is not one of the trace formats that go into run.format; it has a flag of its own.
      // With no --format, neither is set and the choice is left to the command.
      if (format == "chrome")
        run.chromeTrace = true;
      else if (!format.empty())
        run.format = parse_trace_format(format);
      // Checked before anything runs, so a bad frame number or interval costs no run.
      if (std::string why = applyExtras(run, runExtras); !why.empty()) {
        err << "driftwood run: " << why << "\n";
        // The cast gives the closure's returns one type, int, as its deduced return type requires.
        return static_cast<int>(kBadInput);
      }
      run.seed = seedOf(seed);
      // The option's check admits four names, so the last branch stands for info.
      run.logLevel = log == "debug" ? LogLevel::Debug
                     : log == "warning" ? LogLevel::Warning
                     : log == "error"   ? LogLevel::Error
                                        : LogLevel::Info;
      // With no script the path stays unset, which asks for --seconds of frames. A '-' is passed
      // on as it is.
      std::optional<std::string> path;
      if (!script.empty()) path = script;
      return run_command(run, path, out, err);
    };
  });

  // ---- replay
  RunOptions replay;
  replay.content = defaultContent;
  // Replay starts from an empty save unless --save names one, and the action then turns this off.
  replay.fresh = true;
  std::string recording, replaySave, replayTrace, replayFormat;
  CLI::App* replayCmd = app.add_subcommand(
      "replay", "play a recording (run --record, or a host's driftwood::Recorder) with its scene, seed and frame "
                "times");
  replayCmd->add_option("FILE", recording, "the recording")->required();
  contentOption(*replayCmd, replay.content);
  replayCmd->add_option("--save", replaySave, "play on this save instead of an empty one");
  replayCmd->add_option("--trace", replayTrace, "write the trace to this file (default: standard output)");
  formatOption(*replayCmd, replayFormat, "text or jsonl (default: text on a terminal, jsonl otherwise)");
  replayCmd->add_option("--only", replay.only, "print only these trace kinds (comma-separated)")->delimiter(',');
  replayCmd->add_option("--except", replay.except, "leave these trace kinds out (comma-separated)")->delimiter(',');
  replayCmd->add_flag("--quiet", [&](int64_t) { replay.summary = false; }, "no closing summary on standard error");
  Extras replayExtras;
  extraOptions(*replayCmd, replay, replayExtras, false);
  replayCmd->callback([&] {
    action = [&] {
      // The comma keeps both assignments under the if: the path and the cleared flag belong
      // together.
      if (!replaySave.empty()) replay.save = replaySave, replay.fresh = false;
      if (!replayTrace.empty()) replay.trace = replayTrace;
      if (!replayFormat.empty()) replay.format = parse_trace_format(replayFormat);
      if (std::string why = applyExtras(replay, replayExtras); !why.empty()) {
        err << "driftwood replay: " << why << "\n";
        return static_cast<int>(kBadInput);
      }
      return replay_command(replay, recording, out, err);
    };
  });

  // ---- diff, report
  std::string diffA, diffB;
  CLI::App* diffCmd =
      app.add_subcommand("diff", "where two runs part: two jsonl traces, or two state dumps of --dump-at");
  diffCmd->add_option("A", diffA, "the first trace or dump")->required();
  diffCmd->add_option("B", diffB, "the second")->required();
  diffCmd->footer("Exit 0 when equal, 1 when they differ, 2 when a file cannot be read or is neither.");
  // No copying or checking is needed here, as both names are required and go straight to the
  // command.
  diffCmd->callback([&] { action = [&] { return diff_command({diffA, diffB}, out, err); }; });
  std::string reportTrace, reportSnaps, reportOut;
  CLI::App* reportCmd = app.add_subcommand(
      "report", "one self-contained HTML page of a run: timeline by kind, script steps, pictures with a slider");
  reportCmd->add_option("TRACE", reportTrace, "a jsonl trace (run --format jsonl)")->required();
  reportCmd->add_option("--snaps", reportSnaps, "the pictures of run --snap-every S DIR");
  reportCmd->add_option("-o,--output", reportOut, "the page to write")->required();
  reportCmd->callback([&] { action = [&] { return report_command(reportTrace, reportSnaps, reportOut, out, err); }; });

  // ---- test
  TestOptions test;
  test.content = defaultContent;
  // This folder is searched when no PATH is given.
  std::vector<std::string> testPaths{"tests/scripts"};
  std::string shard = "1/1", testSeed = "1";
  CLI::App* testCmd = app.add_subcommand(
      "test", "play every script under the paths, in parallel, each from a fresh save; list the failures");
  testCmd->add_option("PATH", testPaths, "script files and folders searched for *.dws")->capture_default_str();
  testCmd->add_option("-j,--jobs", test.jobs, "scripts run at once (default: the number of cores)")
      ->check(CLI::Range(1u, 4096u));
  testCmd->add_option("--junit", test.junit, "also write a JUnit XML report to this file");
  testCmd->add_option("--shard", shard, "run part K of N of the sorted list (script i goes to part i mod N + 1)")
      ->capture_default_str()
      ->check(CLI::Validator(
          [](std::string& s) {
            // Whatever passes here can be parsed again in the action, which relies on it.
            return parse_shard(s) ? std::string() : "--shard is K/N with 1 <= K <= N, not '" + s + "'";
          },
          "K/N"));
  testCmd->add_option("--report", test.report, "write each script's trace and report page and an index.html here");
  testCmd->add_option("--filter", test.filter, "only scripts whose path matches this glob, e.g. '*/menu_*'");
  contentOption(*testCmd, test.content);
  clockOptions(*testCmd, testSeed, test.fps, "the seed of every run, 0 to 2^64-1");
  testCmd->footer(
      "A script expects exit 0 unless it has a line '# exit: N'. Ends with 'N passed, N failed';\n"
      "exits 0 when all passed, 1 when some did not, 2 for bad usage.");
  testCmd->callback([&] {
    action = [&] {
      test.paths.assign(testPaths.begin(), testPaths.end());
      // Can dereference without a test, because the text is either the default 1/1 or was accepted
      // by the validator above. The pair is copied out of the temporary.
      auto [k, n] = *parse_shard(shard);
      test.shard = k;
      test.shards = n;
      test.seed = seedOf(testSeed);
      std::error_code ec;
      // On Linux this link leads to the running program. With the error code passed in, a failure
      // gives an empty path instead of an exception.
      test.binary = std::filesystem::read_symlink("/proc/self/exe", ec);
      return test_command(test, out, err);
    };
  });

  // ---- prefs: its own parser, which lets a key start with "--" after `--`
  std::vector<std::string> prefsArgs;
  CLI::App* prefsCmd = app.add_subcommand(
      "prefs", "show and edit a save: list | get KEY | set KEY int|float|string VALUE | delete KEY [--save FILE]");
  // Stops CLI11 from reading what follows `prefs`; the words are kept and reach
  // run_prefs_command() through remaining().
  prefsCmd->prefix_command();
  // Called without a name, this removes the inherited help flag, so --help after `prefs` goes to
  // that command's own parser as well.
  prefsCmd->set_help_flag();
  prefsCmd->callback([&] {
    action = [&] { return run_prefs_command(prefsCmd->remaining(), out, err); };
  });

  // ---- scenes, check
  std::filesystem::path scenesContent = defaultContent, checkContent = defaultContent;
  CLI::App* scenesCmd = app.add_subcommand("scenes", "the build list: number and name of each scene");
  contentOption(*scenesCmd, scenesContent);
  scenesCmd->callback([&] { action = [&] { return scenes_command(scenesContent, out, err); }; });
  CLI::App* checkCmd = app.add_subcommand("check", "load every scene, report every content error");
  contentOption(*checkCmd, checkContent);
  checkCmd->callback([&] { action = [&] { return check_command(checkContent, out, err); }; });

  // ---- inspect, types
  InspectOptions inspect;
  inspect.content = defaultContent;
  // Starts as text, not empty, so the action has a valid name to parse even when --format is
  // missing.
  std::string inspectFormat = "text";
  CLI::App* inspectCmd =
      app.add_subcommand("inspect", "the object tree of a scene with components and field values, as it loads");
  inspectCmd->add_option("SCENE", inspect.scene, "the scene's name (see 'driftwood scenes')")->required();
  inspectCmd->add_option("PATH", inspect.path, "only this object and what is below it, e.g. Canvas/PauseDialog");
  inspectCmd->add_option("--level", inspect.level, "write the int pref Selected_level before the scene loads")
      ->check(CLI::Range(0, 1000));
  contentOption(*inspectCmd, inspect.content);
  formatOption(*inspectCmd, inspectFormat, "text (an indented tree) or jsonl (one object a line)")
      ->capture_default_str();
  inspectCmd->callback([&] {
    action = [&] {
      inspect.format = *parse_trace_format(inspectFormat);
      return inspect_command(inspect, out, err);
    };
  });
  std::string typeName, typesFormat = "text";
  CLI::App* typesCmd =
      app.add_subcommand("types", "every component type with its fields (type, default) and operations");
  typesCmd->add_option("TYPE", typeName, "only this type");
  formatOption(*typesCmd, typesFormat, "text or jsonl (one type a line)")->capture_default_str();
  typesCmd->callback([&] {
    action = [&] {
      std::optional<std::string> one;
      // An unset value asks for the full list of types.
      if (!typeName.empty()) one = typeName;
      return types_command(one, *parse_trace_format(typesFormat), out, err);
    };
  });

  std::vector<std::string> commands;
  // With a filter CLI11 lists the declared subcommands; without one it would list those parsed,
  // and nothing has been parsed yet. as_const picks the overload that takes a const App pointer.
  for (const CLI::App* sub : std::as_const(app).get_subcommands([](const CLI::App*) { return true; }))
    commands.push_back(sub->get_name());
  // Caught before the parse so that the message can suggest a near name. A first word with a
  // leading dash, such as --help or --version, is left to CLI11, as is an empty command line.
  if (!args.empty() && !args.front().empty() && args.front()[0] != '-' &&
      std::find(commands.begin(), commands.end(), args.front()) == commands.end()) {
    err << "driftwood: unknown command '" << args.front() << "'" << did_you_mean(args.front(), commands)
        << "\nRun with --help for more information.\n";
    return kBadInput;
  }
  try {
    // CLI11 takes words off the back of the vector, so it expects them in reverse order.
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    // Help and version requests arrive as exceptions as well, with code 0. exit() prints the text,
    // and CLI11's own non-zero codes are folded into kBadInput to keep to the documented three.
    int code = app.exit(e, out, err);
    return code == 0 ? kOk : kBadInput;
  }
  return action ? action() : kBadInput;
}

}  // namespace dw::runner
