// State hashes in the trace, and `driftwood diff` finding where two runs part.
#include "app/diff_cmd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner.h"
#include "platform/content.h"
#include "shipped_content.h"
#include "platform/prefs.h"

namespace fs = std::filesystem;
using namespace dw;

namespace {

using dw::testing::shippedContent;

std::string play(const std::string& text, runner::RunOptions opts) {
  runner::Script script = runner::parse_script(text, "t.dws");
  auto prefs = PrefStore::inMemory();
  std::ostringstream trace, err;
  runner::StreamTraceSink sink(trace, runner::TraceFormat::Jsonl);
  EXPECT_EQ(runner::run_script(&script, shippedContent(), *prefs, opts, sink, err), 0) << err.str();
  sink.flush();
  return trace.str();
}

const char* kLevel2 =
    "pref set Selected_level int 2\n"
    "pref set crosshair_set int 1\n"
    "load Level1\n"
    "until active @Gameplay_Script_Handler.gp_1 within 3\n"
    "frames 60\n";

struct Diff : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("dw_diff_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  int diff(const fs::path& a, const fs::path& b, std::string& out) {
    std::ostringstream o, e;
    int code = runner::diff_command({a.string(), b.string()}, o, e);
    out = o.str() + e.str();
    return code;
  }
};

TEST_F(Diff, EqualRunsAreEqualAndAPlantedChangeIsFoundAtItsFrame) {
  runner::RunOptions opts;
  opts.hashEvery = 1;
  opts.except = {"step"};  // the planted line would show there first
  std::string a = play(kLevel2, opts), b = play(kLevel2, opts);
  ASSERT_NE(a.find("\"kind\":\"hash\""), std::string::npos);
  std::string out;
  EXPECT_EQ(diff(write("a.jsonl", a), write("b.jsonl", b), out), 0) << out;

  // The same run with one field changed after the level began: the states
  // part at that frame, before any other event shows it.
  std::string planted = kLevel2;
  planted.insert(planted.find("frames 60"), "frames 10\nset Gameplay_Script_Handler.zombiesKilled 1\n");
  std::string c = play(planted, opts);
  EXPECT_EQ(diff(write("a.jsonl", a), write("c.jsonl", c), out), 1);
  std::string marker = "(frame ";
  auto at = out.find(marker);
  ASSERT_NE(at, std::string::npos) << out;
  int frame = std::stoi(out.substr(at + marker.size()));
  // The change is made between two frames (the buttons show at frame 127,
  // ten frames on it is made): the hash of the very next frame tells.
  EXPECT_EQ(frame, 138) << out;
  EXPECT_NE(out.find("\"kind\":\"hash\""), std::string::npos) << out;
}

TEST_F(Diff, DumpsNameTheObjectsAndFieldsThatDiffer) {
  runner::RunOptions opts;
  opts.dumpAt = {{150, dir / "a.json"}};
  play(kLevel2, opts);
  opts.dumpAt = {{150, dir / "b.json"}};
  std::string planted = kLevel2;
  planted.insert(planted.find("frames 60"), "set Gameplay_Script_Handler.zombiesKilled 4\n");
  play(planted, opts);
  std::string out;
  EXPECT_EQ(diff(dir / "a.json", dir / "a.json", out), 0) << out;
  EXPECT_EQ(diff(dir / "a.json", dir / "b.json", out), 1);
  EXPECT_NE(out.find("Gameplay_Script: Gameplay_Script_Handler.zombiesKilled: 0 -> 4"), std::string::npos) << out;
}

TEST_F(Diff, BadInputIsRefusedWithTheReason) {
  std::string out;
  EXPECT_EQ(diff(dir / "missing.jsonl", write("b.jsonl", "{}\n"), out), 2);
  EXPECT_NE(out.find("missing.jsonl: cannot open"), std::string::npos) << out;
  EXPECT_EQ(diff(write("d.json", "{\"objects\": []}"), write("t.jsonl", "{\"frame\":1}\n"), out), 2);
  EXPECT_NE(out.find("is a state dump"), std::string::npos) << out;
  // A trace that stops early parts where it ends.
  EXPECT_EQ(diff(write("x.jsonl", "{\"frame\":1}\n{\"frame\":2}\n"), write("y.jsonl", "{\"frame\":1}\n"), out), 1);
  EXPECT_NE(out.find("B (ends after 1 events)"), std::string::npos) << out;
}

}  // namespace
