// Shipped scripts played with a kept state hash every frame, checked against
// a fresh hash: any change the engine failed to mark fails the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner.h"
#include "platform/prefs.h"
#include "shipped_content.h"

namespace fs = std::filesystem;
using namespace dw;

namespace {

const fs::path kScripts = fs::path(DRIFTWOOD_CONTENT_DIR).parent_path() / "tests" / "scripts";

struct HashCheck : ::testing::TestWithParam<const char*> {};

TEST_P(HashCheck, KeptHashEqualsAFreshOne) {
  std::ifstream f(kScripts / GetParam(), std::ios::binary);
  std::ostringstream text;
  text << f.rdbuf();
  ASSERT_FALSE(text.str().empty()) << GetParam();
  runner::Script script = runner::parse_script(text.str(), GetParam());
  auto prefs = PrefStore::inMemory();
  runner::RunOptions opts;
  opts.hashEvery = 1;
  opts.hashCheckEvery = 5;  // a fresh hash costs a lot in a debug build
  std::ostringstream trace, err;
  runner::StreamTraceSink sink(trace, runner::TraceFormat::Jsonl);
  EXPECT_EQ(runner::run_script(&script, dw::testing::shippedContent(), *prefs, opts, sink, err), 0) << err.str();
}

// Combat with hunters and zombies, the menus, a camp level, a wolf level, a
// survival level.
INSTANTIATE_TEST_SUITE_P(Shipped, HashCheck,
                         ::testing::Values("enemies/hunter_kills_player.dws", "enemies/player_shoots_zombie.dws",
                                           "frontend/menu_pages_and_links.dws", "camp/level03.dws",
                                           "wolf/level05_taming.dws", "survival/level02_food_and_water.dws"));

}  // namespace
