// The endless modes' wave spawner: the per-frame countdown, its colours, the
// announcement, the wave's size and kind, and the ammunition supply between
// waves.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "../campaign/campaign_fixture.h"
#include "enemies/ai.h"
#include "enemies/character_damage.h"
#include "enemies/spawn_zombies_endless.h"
#include "gameplay/spawn_weapon_type_ammo.h"
#include "platform/audio.h"
#include "platform/kit/combatant_registry.h"
#include "platform/kit/npc_gun.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/widgets.h"

namespace dw {
namespace {

constexpr Color kUntouched{0, 0, 1, 1};

// An endless scene without its HUD: a registry, a slider from 0 to 100 with
// its fill image at child 1 / child 0, a siren, a disabled ammunition supply,
// three spawn areas and `kinds` templates (plain objects unless they are
// characters).
struct WaveWorld : testing::CampaignWorld {
  Spawn_Zombies_Endless* waves = nullptr;
  CombatantRegistry* registry = nullptr;
  Slider* slider = nullptr;
  Image* fill = nullptr;
  AudioSource* siren = nullptr;
  Spawn_WeaponType_Ammo* ammo = nullptr;
  SceneObject* templates = nullptr;

  explicit WaveWorld(float sliderValue, int kinds = 2, bool characters = false, float spawnChance = 1)
      : CampaignWorld(0) {
    add<NavArea>(*object("Ground"))->size = {400, 1, 400};
    registry = add<CombatantRegistry>(*object("NPC Manager"));
    SceneObject* s = object("Slider");
    slider = add<Slider>(*s);
    slider->maxValue = 100;
    slider->setValue(sliderValue);
    object("Background", s);
    fill = add<Image>(*object("Fill", object("Fill Area", s)));
    fill->color = kUntouched;
    siren = add<AudioSource>(*object("Siren"));
    static const ClipInfo sirenClip{"Siren", 3};
    siren->clip = &sirenClip;
    SceneObject* a = object("AmmoSpawner");
    ammo = add<Spawn_WeaponType_Ammo>(*a);
    ammo->setEnabled(false);
    templates = object("(templates)", nullptr, false);
    SceneObject* w = object("Waves");
    waves = add<Spawn_Zombies_Endless>(*w);
    for (int k = 0; k < kinds; ++k) {
      SceneObject* t = object("Kind" + std::to_string(k), templates);
      if (characters) {
        add<CapsuleCollider>(*t);
        add<NavAgent>(*t);
        add<NpcGun>(*t);
        add<CharacterDamage>(*t);
        add<AI>(*t)->randomSpawnChance = spawnChance;
      }
      waves->zombies.push_back(t);
    }
    for (int i = 0; i < 3; ++i) {
      SceneObject* area = object("Area" + std::to_string(i));
      area->setLocalPosition({10.0f * static_cast<float>(i), 0, 30});
      waves->spawningAreas.push_back(area);
    }
    waves->slider_spawner = s;
    waves->sirenSound = &siren->object();
    waves->spawnAmmo = a;
    waves->npc_Reg = registry;
    waves->gsh = gsh;
  }
  int clones() const {
    int n = 0;
    for (SceneObject* o : engine->allObjects())
      if (o->name().ends_with("(Clone)") && !o->destroyed()) ++n;
    return n;
  }
  // Frames until the wave routine has created a wave (at most `limit`).
  bool runUntilWave(int limit) {
    for (int i = 0; i < limit; ++i) {
      frames(1);
      if (gsh->One_wayStarted) return true;
    }
    return false;
  }
};

// The start value whose next step lands exactly on `target` in float arithmetic.
float oneStepAbove(float target) {
  for (float s = target; s < target + 0.05f; s = std::nextafter(s, 200.0f))
    if (s - 0.025f == target) return s;
  ADD_FAILURE() << "no float lands on " << target;
  return target;
}

TEST(EndlessWaves, TheCountdownMovesPerFrameAndStandsWhileACharacterLives) {
  for (double fps : {20.0, 60.0, 144.0}) {
    SCOPED_TRACE(fps);
    WaveWorld w(80, 2, true);
    SceneObject* npc = w.object("Walker");
    npc->setLocalPosition({0, 0, 50});
    w.add<CapsuleCollider>(*npc);
    w.add<NavAgent>(*npc);
    w.add<NpcGun>(*npc);
    w.add<CharacterDamage>(*npc);
    AI* ai = w.add<AI>(*npc);
    w.engine->setFrameTime(1 / fps);
    w.finish();
    w.frames(1);  // the character registers in the first frame's start calls
    w.frames(300);
    EXPECT_EQ(w.slider->value(), 80);
    w.registry->unregister(*ai);
    w.frames(40);
    EXPECT_NEAR(w.slider->value(), 80 - 40 * 0.025, 1e-3);
    EXPECT_TRUE(npc->activeSelf());
  }
}

TEST(EndlessWaves, TheFillTurnsYellowAndRedStrictlyInsideTheBounds) {
  struct Case {
    float start;
    Color expected;
  } cases[] = {
      {oneStepAbove(50), kUntouched},   {49, Color::yellow()}, {55, kUntouched},
      {oneStepAbove(10), kUntouched},   {11, Color::yellow()}, {9.5f, Color::red()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    WaveWorld w(c.start);
    w.finish();
    w.frames(1);
    EXPECT_EQ(w.fill->color, c.expected);
  }
}

TEST(EndlessWaves, ZeroAnnouncesTheWaveWhichComesTwoSecondsLater) {
  WaveWorld w(0.03f);
  w.finish();
  w.frames(1);
  EXPECT_TRUE(w.waves->onceSlider);
  EXPECT_EQ(w.slider->value(), 0.03f - 0.025f);
  w.frames(1);  // reaches 0: slider off, siren, full and green again
  EXPECT_TRUE(w.waves->once);
  EXPECT_FALSE(w.slider->object().activeSelf());
  EXPECT_TRUE(w.siren->isPlaying());
  EXPECT_EQ(w.fill->color, Color::green());
  EXPECT_EQ(w.slider->value(), 100);
  // The empty field keeps counting during the announcement.
  w.frames(60);
  EXPECT_NEAR(w.slider->value(), 100 - 60 * 0.025, 1e-3);
  EXPECT_EQ(w.clones(), 0);
  ASSERT_TRUE(w.runUntilWave(70));
  EXPECT_NEAR(w.engine->time(), 2 + 2.0 / 60, 1.5 / 60);
  EXPECT_EQ(w.clones(), w.waves->totalZombies_toSpawn);
  EXPECT_FALSE(w.waves->once);
  EXPECT_FALSE(w.waves->onceSlider);
  // All of one kind, each at one of the spawn areas.
  const std::string kind = "Kind" + std::to_string(w.waves->spawnZombies_ToSpawn) + "(Clone)";
  for (SceneObject* o : w.engine->allObjects()) {
    if (!o->name().ends_with("(Clone)")) continue;
    EXPECT_EQ(o->name(), kind);
    EXPECT_EQ(o->position().z, 30);
  }
}

TEST(EndlessWaves, TheAmmunitionSupplyIsOffInTheFirstGapAndOnInTheLaterOnes) {
  WaveWorld w(0.1f);
  w.finish();
  ASSERT_TRUE(w.runUntilWave(200));
  // Until the first wave the supply stayed off; the field stays empty (the
  // copies are no characters), so the next gap begins at once.
  w.frames(1);
  EXPECT_TRUE(w.waves->once_spawn);
  EXPECT_TRUE(w.ammo->enabled());
  EXPECT_TRUE(w.slider->object().activeSelf());
  // The next wave switches it off in the frame it comes; the following
  // (empty) frame opens the next gap and switches it on again.
  w.slider->setValue(0.01f);
  const int before = w.clones();
  int frame = 0;
  for (; frame < 200 && w.clones() == before; ++frame) {
    w.frames(1);
    if (w.clones() == before) {
      EXPECT_TRUE(w.ammo->enabled()) << frame;
    }
  }
  EXPECT_FALSE(w.ammo->enabled());
  EXPECT_FALSE(w.waves->once_spawn);
  w.frames(1);
  EXPECT_TRUE(w.ammo->enabled());
}

TEST(EndlessWaves, TheAmmunitionSupplyGoesOffWhenTheNextWaveIsCreated) {
  WaveWorld w(0.1f, 2, true);
  w.finish();
  ASSERT_TRUE(w.runUntilWave(200));
  w.frames(1);  // the wave registers: the gap is over, the supply stays as it was
  EXPECT_GT(w.registry->count(), 0);
  EXPECT_FALSE(w.ammo->enabled());
  EXPECT_FALSE(w.waves->once_spawn);
}

TEST(EndlessWaves, WavesHoldTenToNineteenOfOneKindOverManySeeds) {
  for (int kinds : {2, 4}) {
    std::set<int> sizes, kindsSeen;
    for (uint64_t seed = 1; seed <= 150; ++seed) {
      WaveWorld w(0.02f, kinds);
      if (kinds == 4) w.engine->prefs().setInt("huntingMode", 1);
      w.engine->seed(seed);
      w.finish();
      ASSERT_TRUE(w.runUntilWave(200));
      sizes.insert(w.waves->totalZombies_toSpawn);
      kindsSeen.insert(w.waves->spawnZombies_ToSpawn);
      ASSERT_EQ(w.clones(), w.waves->totalZombies_toSpawn);
    }
    EXPECT_EQ(*sizes.begin(), 10);
    EXPECT_EQ(*sizes.rbegin(), 19);
    EXPECT_EQ(sizes.size(), 10u);
    EXPECT_EQ(static_cast<int>(kindsSeen.size()), kinds);
    EXPECT_EQ(*kindsSeen.rbegin(), kinds - 1);
  }
}

TEST(EndlessWaves, AWaveThatRemovesItselfLetsTheNextCountdownFollowAtOnce) {
  WaveWorld w(0.02f, 2, true, 0);
  w.finish();
  ASSERT_TRUE(w.runUntilWave(200));
  const float before = w.slider->value();
  w.frames(2);  // the copies remove themselves in their first frame
  EXPECT_EQ(w.clones(), 0);
  EXPECT_EQ(w.registry->count(), 0);
  EXPECT_LT(w.slider->value(), before);
  EXPECT_TRUE(w.slider->object().activeSelf());
}

TEST(EndlessWaves, MissingPiecesSkipTheirStepOnly) {
  WaveWorld w(0.02f);
  w.waves->slider_spawner = {};
  w.waves->sirenSound = {};
  w.waves->spawnAmmo = {};
  w.waves->zombies.resize(1);  // kind 1 is missing: that wave has no one
  w.finish();
  w.frames(300);
  EXPECT_FALSE(w.gsh->One_wayStarted);  // no slider, no countdown
  w.waves->slider_spawner = &w.slider->object();
  EXPECT_TRUE(w.runUntilWave(200));
}

}  // namespace
}  // namespace dw
