// Pictures of a level: what they show, and the same bytes for the same run.
#include "app/snap.h"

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

// Gives each test an empty folder, named by process id, and removes it afterwards, so pictures
// from one test cannot be counted by another.
struct Snap : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("dw_snap_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Checks for exit code 0 itself and prints the runner's error text, so callers can ignore the
  // result.
  int play(const std::string& text, runner::RunOptions opts = {}) {
    runner::Script script = runner::parse_script(text, "t.dws");
    auto prefs = PrefStore::inMemory();
    std::ostringstream trace, err;
    runner::StreamTraceSink sink(trace, runner::TraceFormat::Jsonl);
    int code = runner::run_script(&script, shippedContent(), *prefs, opts, sink, err);
    EXPECT_EQ(code, 0) << err.str();
    return code;
  }
  // Level 8: the hunters close in on the player until one bites.
  std::string attack(const fs::path& file) {
    // The snap follows directly on the first loss of hit points, so the picture catches a zombie
    // in the middle of its attack, which the "npc attacking" check relies on.
    return "pref set Selected_level int 8\n"
           "pref set unlockLevel int 8\n"
           "pref set crosshair_set int 1\n"
           "load Level1\n"
           "until active @Gameplay_Script_Handler.gp_1 within 3\n"
           "activate Zombies_L8\n"
           "until field PlayerStatus.hitPoints < 100 within 30\n"
           "snap \"" + file.string() + "\"\n";
  }
};

TEST_F(Snap, ShowsTheHuntersThePlayerAndTheMoment) {
  play(attack(dir / "a.svg"));
  std::string svg = read(dir / "a.svg");
  // rfind with position 0 can match only at the very start, so this is a "starts with" test.
  ASSERT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  EXPECT_NE(svg.find("<g id=\"player\"><title>FPS Player</title>"), std::string::npos);
  EXPECT_NE(svg.find("<g class=\"npc attacking\"><title>Zombies_L8/"), std::string::npos);
  EXPECT_NE(svg.find("<g id=\"walkable\""), std::string::npos);
  EXPECT_NE(svg.find("scene Level1  level 8"), std::string::npos);
  EXPECT_NE(svg.find("<g id=\"legend\">"), std::string::npos);
}

// The two runs write to different file names, so equal bytes also require that the output path
// stays out of the picture.
TEST_F(Snap, TheSameRunGivesTheSameBytes) {
  play(attack(dir / "a.svg"));
  play(attack(dir / "b.svg"));
  EXPECT_EQ(read(dir / "a.svg"), read(dir / "b.svg"));
}

TEST_F(Snap, SnapEveryWritesAPictureEverySoOften) {
  runner::RunOptions opts;
  opts.snapEvery = 0.5;
  opts.snapDir = dir;
  play("pref set Selected_level int 2\nload Level1\nwait 2\n", opts);
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".svg";
  // Two seconds hold four half-second steps; the upper bound leaves room for one more picture,
  // such as one at the start.
  EXPECT_GE(n, 4);
  EXPECT_LE(n, 5);
  // Pictures are named by frame number: 0.5 s at 60 frames a second is frame 30.
  EXPECT_TRUE(fs::exists(dir / "frame_000030.svg"));
}

}  // namespace
