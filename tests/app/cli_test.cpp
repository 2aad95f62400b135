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

struct Result {
  int code;
  std::string out;  // standard output and error together
};

Result runCli(const std::string& args, const std::string& input = "") {
  fs::path in = fs::temp_directory_path() / ("dw_cli_in_" + std::to_string(::getpid()));
  std::ofstream(in) << input;
  std::string cmd = std::string(DRIFTWOOD_BINARY) + " " + args + " <" + in.string() + " 2>&1";
  Result r{0, {}};
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  fs::remove(in);
  return r;
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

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

TEST_F(Cli, BrokenContentNamesFileAndPlace) {
  fs::copy(DRIFTWOOD_CONTENT_DIR, dir / "content", fs::copy_options::recursive);
  std::ofstream(dir / "content/scenes/Main_Menu.json") << "{\"objects\": [{\"name\": \"A\", \"components\": "
                                                           "[{\"type\": \"Text\", \"txet\": \"x\"}]}]}";
  Result r = runCli("check --content " + (dir / "content").string());
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("scenes/Main_Menu.json: /objects/0/components/0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("txet"), std::string::npos) << r.out;
  Result run = runCli("run --fresh --content " + (dir / "content").string());
  EXPECT_EQ(run.code, 2) << run.out;
}

TEST_F(Cli, SaveSurvivesRunsAndDamagedSaveIsLeftAlone) {
  fs::path save = dir / "save.db";
  Result first = runCli("run - --save " + save.string() + content,
                        "pref set Selected_level int 4\nload Level1\nframes 2\n");
  ASSERT_EQ(first.code, 0) << first.out;
  Result get = runCli("prefs get Selected_level --save " + save.string());
  EXPECT_EQ(get.code, 0) << get.out;
  EXPECT_NE(get.out.find("int 4"), std::string::npos) << get.out;
  Result list = runCli("prefs list --save " + save.string());
  EXPECT_NE(list.out.find("ChartBoastPart int 1"), std::string::npos) << list.out;

  fs::path junk = dir / "junk.db";
  std::ofstream(junk, std::ios::binary) << "this is not a save at all, just some bytes";
  std::string before = slurp(junk);
  Result bad = runCli("run --seconds 1 --save " + junk.string() + content);
  EXPECT_EQ(bad.code, 2) << bad.out;
  EXPECT_NE(bad.out.find(junk.string()), std::string::npos) << bad.out;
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

}  // namespace
