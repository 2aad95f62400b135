// The command from the outside: exit codes and messages for bad input, and
// saves that survive runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A code of -1 means the command did not exit normally, for instance because a signal ended it.
struct Result {
  int code;
  std::string out;  // standard output and error together
};

// Runs the command through the shell, so arguments with wildcards need their own quotes. Standard
// input always comes from a file, empty by default, so a command that reads it gets an end of file
// instead of waiting on a terminal. The process id in the file name keeps test processes running
// side by side apart.
Result runCli(const std::string& args, const std::string& input = "") {
  fs::path in = fs::temp_directory_path() / ("dw_cli_in_" + std::to_string(::getpid()));
  // The temporary stream closes at the end of this statement, so the input is on disk before the
  // command opens it.
  std::ofstream(in) << input;
  std::string cmd = std::string(DRIFTWOOD_BINARY) + " " + args + " <" + in.string() + " 2>&1";
  Result r{0, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // Called only after the output was read to its end; closing earlier could cut off a command that
  // is still writing.
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  fs::remove(in);
  return r;
}

// Reads in binary mode so that two results can be compared byte for byte.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Gives each test an empty scratch folder and removes it afterwards. The content option begins
// with a space so that it can be appended straight to the arguments.
struct Cli : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("dw_cli_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string content = std::string(" --content ") + DRIFTWOOD_CONTENT_DIR;
};

TEST_F(Cli, BadScriptsAreRefusedBeforeAnythingRuns) {
  struct Case {
    std::string script, message;
  } cases[] = {
      {"frames 1\npres Canvas/Button\n", "<stdin>:2: unknown command 'pres'"},
      {"load Level1\nframes x\n", "<stdin>:2:"},
      {"call Nonexistent_Type.go\n", "<stdin>:1: no component type 'Nonexistent_Type'"},
      {"call Gameplay_Script_Handler.no_such_op\n", "no operation 'no_such_op'"},
      {"load Nowhere\n", "no scene 'Nowhere'"},
  };
  for (auto& c : cases) {
    Result r = runCli("run - --fresh" + content, c.script);
    EXPECT_EQ(r.code, 2) << c.script << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.script << "\n" << r.out;
    // The start scene alone would leave a scene record in the trace, so its absence shows that the
    // run never began.
    EXPECT_EQ(r.out.find("\"scene\""), std::string::npos) << "nothing may run: " << r.out;
  }
}

TEST_F(Cli, FailedExpectExitsOneWithExpectedAndActual) {
  Result r = runCli("run - --fresh" + content, "load Level1\nexpect timescale == 0.5\n");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("<stdin>:2: expect failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("expected: == 0.5"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("actual:   1"), std::string::npos) << r.out;
}

// Works on a copy so that the shipped content stays untouched. The misspelt key sits in the first
// component of the first object, hence the path /objects/0/components/0 in the message.
TEST_F(Cli, BrokenContentNamesFileAndPlace) {
  fs::copy(DRIFTWOOD_CONTENT_DIR, dir / "content", fs::copy_options::recursive);
  std::ofstream(dir / "content/scenes/Main_Menu.json") << "{\"objects\": [{\"name\": \"A\", \"components\": "
                                                           "[{\"type\": \"Text\", \"txet\": \"x\"}]}]}";
  Result r = runCli("check --content " + (dir / "content").string());
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("scenes/Main_Menu.json: /objects/0/components/0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("txet"), std::string::npos) << r.out;
  // Running the same content must be refused with the same code, not only checking it.
  Result run = runCli("run --fresh --content " + (dir / "content").string());
  EXPECT_EQ(run.code, 2) << run.out;
}

// Separate processes share nothing but the save file, so the value read back by the second command
// must have been stored by the first.
TEST_F(Cli, SaveSurvivesRunsAndDamagedSaveIsLeftAlone) {
  fs::path save = dir / "save.db";
  Result first = runCli("run - --save " + save.string() + content,
                        "pref set Selected_level int 4\nload Level1\nframes 2\n");
  ASSERT_EQ(first.code, 0) << first.out;
  Result get = runCli("prefs get Selected_level --save " + save.string());
  EXPECT_EQ(get.code, 0) << get.out;
  EXPECT_NE(get.out.find("int 4"), std::string::npos) << get.out;
  Result list = runCli("prefs list --save " + save.string());
  // The script never sets this key, so its presence shows that values written during play are
  // saved as well.
  EXPECT_NE(list.out.find("ChartBoastPart int 1"), std::string::npos) << list.out;

  fs::path junk = dir / "junk.db";
  std::ofstream(junk, std::ios::binary) << "this is not a save at all, just some bytes";
  std::string before = slurp(junk);
  Result bad = runCli("run --seconds 1 --save " + junk.string() + content);
  EXPECT_EQ(bad.code, 2) << bad.out;
  EXPECT_NE(bad.out.find(junk.string()), std::string::npos) << bad.out;
  // Refusing the file is not enough: its bytes must be unchanged, so that a damaged save is not
  // overwritten.
  EXPECT_EQ(slurp(junk), before);
}

TEST_F(Cli, UsageAndVersion) {
  EXPECT_EQ(runCli("--version").code, 0);
  EXPECT_EQ(runCli("frobnicate").code, 2);
  EXPECT_EQ(runCli("run --fps 0 --fresh").code, 2);
  Result scenes = runCli("scenes" + content);
  EXPECT_EQ(scenes.code, 0);
  EXPECT_NE(scenes.out.find("1  Level1"), std::string::npos) << scenes.out;
}


TEST_F(Cli, ScriptsThatDoNotFitTheContentExitTwoWithAHint) {
  // Exit 2 (a broken script) names the line and the closest name; found
  // before the run for types, fields, operations and scenes, at the line for
  // objects, with the frame and the game time.
  struct Case {
    std::string script, message;
    // False when the error must be found before the run, true when it only shows once the scene is
    // there to search.
    bool atRunTime;
  } cases[] = {
      {"load Levl1\n", "<stdin>:1: no scene 'Levl1' in the content (did you mean 'Level1'?)", false},
      {"call Gameplay_Script_Handlr.resume_game_play\n", "(did you mean 'Gameplay_Script_Handler'?)", false},
      {"call Gameplay_Script_Handler.resume_gameplay\n", "(did you mean 'resume_game_play'?)", false},
      {"load Level1\nexpect field Slider.valeu == 1\n", "<stdin>:2: Slider has no field 'valeu' (did you mean 'value'?)",
       false},
      {"load Level1\nframes 1\npress Canvs/GamePlayButtons\n", "<stdin>:3: no object Canvs at the root of scene Level1 "
       "(did you mean 'Canvas'?) (frame 2, game 0.017 s, unscaled 0.033 s)", true},
      {"pref set Selected_level int 2\nload Level1\npress Canvas/GamePlayButtons/GP_1/Paus\n",
       "has no child Paus (did you mean 'Pause'?)", true},
      {"load Level1\nexpect active Canvs/GamePlayButtons\n", "(did you mean 'Canvas'?)", true},
      {"load Main_Menu\nexpect text Canvas/MainMenuScreen == \"x\"\n", "Canvas/MainMenuScreen has no text widget", true},
      {"load Level1\nface Canvs/Crosshair\n", "<stdin>:2: no object Canvs at the root of scene Level1", true},
  };
  for (auto& c : cases) {
    Result r = runCli("run - --fresh" + content, c.script);
    EXPECT_EQ(r.code, 2) << c.script << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.script << "\n" << r.out;
    // Both directions are checked with one comparison: a scene record must be present for errors
    // at run time and absent for the others.
    EXPECT_EQ(r.out.find("\"kind\":\"scene\"") != std::string::npos, c.atRunTime) << c.script << r.out;
  }
}

// The messages pin the clock, with frames of 1/60 s. Frame 1 is game time 0.000 s and unscaled
// 0.017 s, so game time trails by one frame. The load accounts for frame 1, so two more frames
// give frame 3, and a wait of 0.5 s adds 30 frames and ends at frame 31.
TEST_F(Cli, ChecksAndInactiveWidgetsExitOneWithTheMoment) {
  struct Case {
    std::string script, message;
  } cases[] = {
      {"load Level1\nexpect timescale == 0.5\n", "<stdin>:2: expect failed (frame 1, game 0.000 s, unscaled 0.017 s)"},
      {"pref set Selected_level int 2\nload Level1\nframes 2\npress Canvas/GamePlayButtons/GP_1/Pause\n",
       "<stdin>:4: Canvas/GamePlayButtons/GP_1/Pause is not active (frame 3,"},
      {"load Level1\nuntil scene Main_Menu within 0.5\n", "<stdin>:2: until timed out after 0.5 s (frame 31,"},
  };
  for (auto& c : cases) {
    // The trace is silenced here, yet the failure message must still be printed.
    Result r = runCli("run - --fresh --quiet" + content, c.script);
    EXPECT_EQ(r.code, 1) << c.script << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.script << "\n" << r.out;
  }
}

// Several values lie just outside their limits: 0 and 1001 for a frame rate of 1 to 1000, and
// 18446744073709551616 for a seed that must fit in 64 bits. Shard 3/2 fails because K is greater
// than N.
TEST_F(Cli, OptionsOutOfBoundsAndUnreadableScriptsAreNamed) {
  struct Case {
    std::string args, message;
  } cases[] = {
      {"run --fresh --fps 0", "--fps: Value 0 not in range 1 to 1000"},
      {"run --fresh --fps 1001", "--fps"},
      {"run --fresh --seconds 2e6", "--seconds"},
      {"run --fresh --seconds -1", "--seconds"},
      {"run --fresh --seed -1", "a whole number from 0 to 18446744073709551615, not '-1'"},
      {"run --fresh --seed 18446744073709551616", "not '18446744073709551616'"},
      {"run --fresh --save x.db", "--fresh"},
      {"run " + std::string(DRIFTWOOD_CONTENT_DIR), "is a directory, not a script; 'driftwood test"},
      {"run /no/such/script.dws", "cannot read script /no/such/script.dws: No such file or directory"},
      {"test --shard 3/2", "--shard is K/N with 1 <= K <= N, not '3/2'"},
      {"test /no/such/folder", "no script or folder /no/such/folder"},
      {"inspect Main_Menu Canvs", "no object Canvs at the root of scene Main_Menu (did you mean 'Canvas'?)"},
      {"inspect Main_Manu", "(did you mean 'Main_Menu'?)"},
      {"types Slidr", "no component type 'Slidr' (did you mean 'Slider'?)"},
      {"frobnicate", "frobnicate"},
  };
  for (auto& c : cases) {
    Result r = runCli(c.args);
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
  // The other side of the seed limit: 2^64-1 itself is accepted. Zero seconds keeps the run short.
  EXPECT_EQ(runCli("run --fresh --seed 18446744073709551615 --seconds 0" + content).code, 0);
}

TEST_F(Cli, EveryCommandHasHelp) {
  // The empty entry asks for the help of the program itself; the others end in a space so that the
  // option can be appended.
  for (std::string cmd : {"", "run ", "test ", "prefs ", "scenes ", "check ", "inspect ", "types "}) {
    Result r = runCli(cmd + "--help");
    EXPECT_EQ(r.code, 0) << cmd << r.out;
    EXPECT_NE(r.out.find("sage"), std::string::npos) << cmd << r.out;  // "Usage" / "usage"
  }
  Result run = runCli("run --help");
  EXPECT_NE(run.out.find("1 to 1000"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0 to 2^64-1"), std::string::npos) << run.out;
  Result version = runCli("--version");
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  // The same form is used for the inspect output further down.
  EXPECT_EQ(version.out.rfind("driftwood ", 0), 0u) << version.out;
}

TEST_F(Cli, TraceHasStepsFiltersAndASummary) {
  std::string script = "load Main_Menu\nframes 2\n";
  Result all = runCli("run - --fresh" + content, script);
  ASSERT_EQ(all.code, 0) << all.out;
  EXPECT_NE(all.out.find(R"("kind":"step","line":2,"text":"frames 2")"), std::string::npos) << all.out;
  // The load takes one frame and the script asks for two more, which makes 3.
  EXPECT_NE(all.out.find("passed: 3 frames, "), std::string::npos) << all.out;
  EXPECT_NE(all.out.find(" wall s, "), std::string::npos) << all.out;

  Result only = runCli("run - --fresh --quiet --only step,scene" + content, script);
  std::istringstream lines(only.out);
  // Counts every line of output, standard error included, so a stray message fails the test as
  // well as a record of another kind.
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n)
    EXPECT_TRUE(line.find(R"("kind":"step")") != std::string::npos || line.find(R"("kind":"scene")") != std::string::npos)
        << line;
  EXPECT_EQ(n, 4) << only.out;  // the start scene, two steps, the loaded scene

  Result except = runCli("run - --fresh --quiet --except step" + content, script);
  EXPECT_EQ(except.out.find("\"step\""), std::string::npos) << except.out;
  // The summary is missing because of --quiet; the first run, without it, has to show one.
  EXPECT_EQ(except.out.find("passed:"), std::string::npos) << except.out;

  Result text = runCli("run - --fresh --quiet --format text --only step" + content, script);
  // The step is stamped with the moment it starts: still frame 1, before the two frames it asks
  // for have passed.
  EXPECT_NE(text.out.find("     1    0.000s [   0.017s]  step       line=2 text=\"frames 2\""), std::string::npos)
      << text.out;
}

TEST_F(Cli, InspectAndTypesShowWhatScriptsCanName) {
  Result tree = runCli("inspect Main_Menu Canvas/SettingsDialog" + content);
  ASSERT_EQ(tree.code, 0) << tree.out;
  // The named object is the first line of its own tree, and inactive objects can be inspected too.
  EXPECT_EQ(tree.out.rfind("SettingsDialog  (inactive)\n", 0), 0u) << tree.out;
  EXPECT_NE(tree.out.find("  : Slider\n"), std::string::npos) << tree.out;
  Result jsonl = runCli("inspect Main_Menu Canvas/SettingsDialog --format jsonl" + content);
  EXPECT_EQ(jsonl.out.rfind(R"({"active":false,)", 0), 0u) << jsonl.out;
  EXPECT_NE(jsonl.out.find(R"("path":"Canvas/SettingsDialog")"), std::string::npos) << jsonl.out;

  // No content folder is passed: the component types and their default values are asked of the
  // program alone.
  Result slider = runCli("types Slider");
  EXPECT_NE(slider.out.find("  field value  float = 0\n"), std::string::npos) << slider.out;
  Result ops = runCli("types Gameplay_Script_Handler --format jsonl");
  EXPECT_NE(ops.out.find(R"({"name":"resume_game_play","params":[],"result":"none"})"), std::string::npos) << ops.out;
  Result every = runCli("types");
  // The line breaks on both sides demand a line that holds just this name, so a longer type name
  // containing it does not count.
  EXPECT_NE(every.out.find("\nText\n"), std::string::npos);
  EXPECT_NE(every.out.find("\nMenus_Script_Handler\n"), std::string::npos);
}

// The folder holds four scripts, one of them passing, one failing, one broken and one that
// declares exit code 1 and so passes by failing. That gives 2 passed and 2 failed, with the text
// file left out of the count. The broken script does not raise the exit code to 2; the command as
// a whole reports 1.
TEST_F(Cli, TestCommandListsFailuresCountsAndWritesJUnit) {
  fs::path suite = dir / "suite";
  fs::create_directories(suite / "sub");
  std::ofstream(suite / "pass.dws") << "load Main_Menu\nexpect scene Main_Menu\n";
  std::ofstream(suite / "sub" / "fail.dws") << "load Main_Menu\nframes 1\nexpect scene Level1\n";
  std::ofstream(suite / "sub" / "broken.dws") << "load Main_Menu\npress Canvs/Play\n";
  std::ofstream(suite / "expected_failure.dws") << "# exit: 1\nload Main_Menu\nexpect scene Level1\n";
  std::ofstream(suite / "notes.txt") << "not a script";
  fs::path xml = dir / "report.xml";
  Result r = runCli("test " + suite.string() + " -j 3 --junit " + xml.string() + content);
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("FAIL   " + (suite / "sub/fail.dws").string() + ":3: expect failed (frame 2,"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; expected Level1; actual Main_Menu\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("BROKEN " + (suite / "sub/broken.dws").string() + ":2: no object Canvs"), std::string::npos)
      << r.out;
  // Takes the last line of the output. The search starts at size - 2 to step over the final line
  // break: in "a\nb\n", of size 4, it finds the break at 1 and the rest from 2 is "b\n".
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "2 passed, 2 failed\n") << r.out;

  std::string report = slurp(xml);
  // The report splits what the summary line adds together: a check that did not hold is a failure,
  // a script that could not be carried out is an error.
  EXPECT_NE(report.find(R"(<testsuite name="driftwood" tests="4" failures="1" errors="1")"), std::string::npos)
      << report;
  EXPECT_NE(report.find(R"(name="broken.dws")"), std::string::npos) << report;
  EXPECT_NE(report.find("<error type=\"broken\" message=\"BROKEN "), std::string::npos) << report;
  EXPECT_NE(report.find("<failure type=\"failed\" message=\"FAIL "), std::string::npos) << report;
  // A line break inside an XML attribute has to be written as a character reference, since a
  // parser would turn a raw one into a space.
  EXPECT_NE(report.find("press Canvs/Play&#10;"), std::string::npos) << "the messages, escaped: " << report;

  // The quotes keep the shell from expanding the pattern. It selects the two scripts in the
  // subfolder, and neither of them passes.
  Result some = runCli("test " + suite.string() + " --filter '*/sub/*'" + content);
  EXPECT_NE(some.out.find("0 passed, 2 failed\n"), std::string::npos) << some.out;
}

}  // namespace
