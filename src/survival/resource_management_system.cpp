/*
 * Turns running totals of wood, canteens and food into level progress. The food and drink calls
 * set waterFull and foodFull; when both hold, levelReaction picks the level's next step, which in
 * the tree levels opens the tree counter. Wood totals go through setTotalWood_User, which counts
 * trees and hands over to treeReaction at the fifth. Longer view turns are split in two: a timed
 * routine clears a flag, and update turns the camera while that flag is set.
 */
#include "survival/resource_management_system.h"

#include "campaign/level_mech_handler_script.h"
#include "campaign/objective_levels.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/audio.h"
#include "platform/kit/player_status.h"
#include "platform/prefs.h"
#include "platform/widgets.h"

namespace dw {

namespace {

using R = Resource_Management_System;

// The goal is also written out in treeCounterText, so the two must change together.
constexpr int32_t kTreesNeeded = 5;
constexpr int32_t kEnough = 3;  // canteens, and units of food

}  // namespace

void Resource_Management_System::reflect(TypeBuilder<R>& b) {
  b.quietUpdates();
  DW_FIELD(b, R, totalWood_User);
  DW_FIELD(b, R, totalCans_Used);
  DW_FIELD(b, R, totalApples_Used);
  DW_FIELD(b, R, waterFull);
  DW_FIELD(b, R, foodFull);
  DW_FIELD(b, R, wolfSpawned);
  DW_FIELD(b, R, gsh);
  DW_FIELD(b, R, treeObjective);
  DW_FIELD(b, R, wolf);
  DW_FIELD(b, R, zombieInteract);
  DW_FIELD(b, R, fpsCamera);
  DW_FIELD(b, R, zombies_12);
  DW_FIELD(b, R, wilsonGrave);
  DW_FIELD(b, R, treesTakenDown);
  DW_FIELD(b, R, interactedWith_Zombie);
  DW_FIELD(b, R, lookAtZombies);
  DW_FIELD(b, R, fpsPlayer);
  DW_FIELD(b, R, rfts);
  DW_FIELD(b, R, lmhs);
  DW_FIELD(b, R, objL);
  DW_OP(b, R, setTotalWood_User);
  DW_OP(b, R, getTotalWood_User);
  DW_OP(b, R, saveData_Wood);
  DW_OP(b, R, loadData_Wood);
  DW_OP(b, R, UpdateCans_Used);
  DW_OP(b, R, UpdateFood_Used);
}
DW_REGISTER(Resource_Management_System);

// Levels whose task needs both water and food. Level 9 is absent because it asks for food only;
// foodLevel adds it.
bool Resource_Management_System::waterLevel(int level) {
  switch (level) {
    case 2: case 5: case 6: case 7: case 10: case 11: case 12: case 14: case 15: case 16:
    case 18: case 20: case 22: case 23: case 24: case 26: case 33: case 34:
      return true;
    default:
      return false;
  }
}

// Level 4 also counts trees but has its own branch in setTotalWood_User; listing it here would
// count its wood twice.
bool Resource_Management_System::treeLevel(int level) {
  switch (level) {
    case 10: case 11: case 12: case 14: case 15: case 16: case 20: return true;
    default: return false;
  }
}

std::string Resource_Management_System::treeCounterText(int32_t trees) {
  return "Trees Taken Down = " + std::to_string(trees) + " / 5";
}

// Without a controller the level reads as 0, which is in none of the level lists, so totals are
// stored and no reaction fires.
int Resource_Management_System::level() const { return gsh ? gsh->selectedLevel_Prefs : 0; }

void Resource_Management_System::start() {
  if (level() != 4) return;
  step("treeObjective", [&] { treeObjective->setActive(true); });
  refreshCounter();
}

void Resource_Management_System::update() {
  if (interactedWith_Zombie)
    step("zombieInteract", [&] { fpsCamera->lookAt(zombieInteract->child(0)->position()); });
  if (lookAtZombies) step("zombies_12", [&] { fpsCamera->lookAt(zombies_12->child(0)->position()); });
}

void Resource_Management_System::refreshCounter() {
  step("tree counter", [&] { treeObjective->child(0)->getComponent<Text>()->setText(treeCounterText(treesTakenDown)); });
}

void Resource_Management_System::advanceObjective() {
  step("objective", [&] { objL->advance(); });
}

// Hunger and thirst no longer grow or hurt.
void Resource_Management_System::stopSurvivalNeeds() {
  step("fpsPlayer", [&] {
    PlayerStatus& p = *fpsPlayer;
    p.usePlayerHunger = p.usePlayerThirst = false;
    p.hungerInterval = p.thirstInterval = 0;
  });
}

void Resource_Management_System::face(const ObjRef& target) {
  step("face", [&] { fpsCamera->lookAt(target->position()); });
}

// ---- wood and trees ----------------------------------------------------------

void Resource_Management_System::setTotalWood_User(int32_t temp) {
  // A tree is counted when the new total is even: totals 1, 2, 3, 4 give trees at 2 and 4, and the
  // fifth comes at 10. The parity of the total decides, not the size of the rise, so going from 2
  // to 6 in one call counts one tree.
  totalWood_User = temp;
  const int lv = level();
  if (lv == 4) {
    if (temp % 2 == 0) {
      ++treesTakenDown;
      refreshCounter();
    }
    if (treesTakenDown == kTreesNeeded) {
      step("treeObjective", [&] { treeObjective->setActive(false); });
      advanceObjective();
      step("gsh", [&] { gsh->return_back_cave(3); });
    }
  }
  if (!treeLevel(lv)) return;
  if (totalWood_User % 2 == 0) {
    ++treesTakenDown;
    refreshCounter();
  }
  if (treesTakenDown != kTreesNeeded) return;
  treeReaction(lv);
}

// return_back_cave takes the number of a completion trigger, here one below the level: 9 for level
// 10, 13 for level 14. Level 12 does not advance the objective at this point; it brings out
// zombies_12 and holds the view on them for 2 s.
void Resource_Management_System::treeReaction(int lv) {
  step("treeObjective", [&] { treeObjective->setActive(false); });
  switch (lv) {
    case 10: advanceObjective(); step("gsh", [&] { gsh->return_back_cave(9); }); break;
    case 11: advanceObjective(); step("gsh", [&] { gsh->simpleRTC(1); }); break;
    case 12:
      step("zombies_12", [&] { zombies_12->setActive(true); });
      lookAtZombies = true;
      startRoutine(delayedResponse());
      break;
    case 14: advanceObjective(); step("gsh", [&] { gsh->return_back_cave(13); }); break;
    case 15: advanceObjective(); step("gsh", [&] { gsh->return_back_cave(14); }); break;
    case 16: advanceObjective(); step("gsh", [&] { gsh->return_back_cave(15); }); break;
    case 20:
      advanceObjective();
      // The component is looked up by type name and the flag by field name, so a rename on the
      // raft's side still compiles here and shows up only as the log line below.
      step("rfts", [&] {
        SceneObject& raft = *rfts;
        const TypeInfo* type = TypeRegistry::instance().find("Raft_HintDetection");
        Component* task = type ? raft.findComponent(*type) : nullptr;
        const FieldInfo* once = type ? type->field("raftBool_once") : nullptr;
        if (task && once) once->set(*task, true);
        else logDebug(raft.path() + ": no Raft_HintDetection with raftBool_once");
      });
      step("buildRaft", [&] { gsh->buildRaft->Play(); });
      break;
    default: break;
  }
}

Routine Resource_Management_System::delayedResponse() {
  co_await waitSeconds(2);
  lookAtZombies = false;
}

void Resource_Management_System::saveData_Wood() { engine().prefs().setInt("total_wood", totalWood_User); }

// Sets the total directly, past setTotalWood_User, so loading counts no tree. A missing key gives
// 0.
int32_t Resource_Management_System::loadData_Wood() {
  totalWood_User = engine().prefs().getInt("total_wood", 0);
  return totalWood_User;
}

// ---- water and food ------------------------------------------------------------

void Resource_Management_System::UpdateCans_Used(int32_t Can_No) {
  totalCans_Used = Can_No;
  // Worked out afresh on each call: in level 5 a total of 2 gives false and 3 gives true. In level
  // 9 it stays false however many canteens are drunk.
  waterFull = Can_No >= kEnough && waterLevel(level());
  if (waterFull && foodFull) levelReaction(true);
}

void Resource_Management_System::UpdateFood_Used(int32_t apple_No) {
  totalApples_Used = apple_No;
  const int lv = level();
  foodFull = apple_No >= kEnough && foodLevel(lv);
  // Level 2 is finished here when the meal comes last, and by levelReaction when a canteen does;
  // the test for level 2 further down keeps one meal from advancing the objective twice.
  if (waterFull && foodFull && lv == 2) {
    advanceObjective();
    step("gsh", [&] { gsh->return_back_cave(1); });
  }
  // No water is needed here. One piece of meat eaten by the wolf adds 3 and so completes the task
  // in a single call.
  if (foodFull && lv == 9) {
    step("objective", [&] { objL->advance(true); });
    step("gsh", [&] { gsh->return_back_cave(8); });
  }
  if (waterFull && foodFull && lv != 2) levelReaction(false);
}

void Resource_Management_System::levelReaction(bool waterPath) {
  const int lv = level();
  if (treeLevel(lv)) {
    // Tree chopping begins.
    stopSurvivalNeeds();
    step("hungerThirstStats", [&] { gsh->hungerThirstStats->setActive(false); });
    step("treeObjective", [&] { treeObjective->setActive(true); });
    advanceObjective();
    // Wood counts in these levels even before the food and water are done, so the panel may open
    // above 0 trees.
    refreshCounter();
    return;
  }
  switch (lv) {
    case 2:
      advanceObjective();
      step("gsh", [&] { gsh->return_back_cave(1); });
      break;
    case 5:
      // The reaction runs again on later canteens and meals; the flag keeps the wolf's arrival,
      // the voice and the objective step to one time.
      if (wolfSpawned) break;
      wolfSpawned = true;
      step("wolf", [&] { wolf->setActive(true); });
      advanceObjective();
      step("wolfHelp", [&] { gsh->wolfHelp->Play(); });
      face(wolf);
      break;
    case 6:
      step("zombieInteract", [&] { zombieInteract->setActive(true); });
      advanceObjective();
      step("guyGoingThere", [&] { gsh->guyGoingThere->Play(); });
      startRoutine(zombieInteracted());
      break;
    case 7:
      // Only this level looks at waterPath: after a canteen the intervals are zeroed too and the
      // objective advances, after a meal just the two flags are cleared.
      if (waterPath) {
        stopSurvivalNeeds();
        advanceObjective();
      } else {
        step("fpsPlayer", [&] { fpsPlayer->usePlayerHunger = fpsPlayer->usePlayerThirst = false; });
      }
      step("gsh", [&] { gsh->simpleRTC(0); });
      break;
    case 18:
      advanceObjective();
      step("gsh", [&] { gsh->return_back_cave(18); });
      break;
    case 22:
      step("gsh", [&] { gsh->healingHerb_enabled(); });
      advanceObjective();
      step("healingHerb_VoiceOver", [&] { gsh->healingHerb_VoiceOver->Play(); });
      step("healingHerb", [&] { face(gsh->healingHerb); });
      break;
    case 23:
      step("lmhs", [&] { lmhs->spawnBuffalo_Function(); });
      advanceObjective();
      step("buffalo", [&] { face(lmhs->buffalo); });
      break;
    case 24:
      step("lmhs", [&] { lmhs->SpawnZombies(3, 0); });
      stopSurvivalNeeds();
      advanceObjective();
      step("zombiesParent_level", [&] {
        // Index 3 is read, so at least four groups must exist; with fewer the view stays where it
        // is.
        const std::vector<ObjRef>& groups = lmhs->zombiesParent_level;
        if (groups.size() > 3) face(groups[3]->child(0));
      });
      break;
    case 26:
      stopSurvivalNeeds();
      advanceObjective();
      step("gsh", [&] { gsh->simpleRTC(2); });
      break;
    case 33:
      stopSurvivalNeeds();
      advanceObjective();
      step("gsh", [&] { gsh->simpleRTC(3); });
      break;
    case 34:
      advanceObjective();
      // The farewell script and the grave's marker belong to other work; they
      // are found by type name.
      for (const char* name : {"WilsonGoodBye_SpeechStuff", "ScreenMarker"})
        step(name, [&] {
          const TypeInfo* type = TypeRegistry::instance().find(name);
          Component* c = type ? wilsonGrave->findComponent(*type) : nullptr;
          if (c) c->setEnabled(true);
          else logDebug(wilsonGrave->path() + ": no " + name);
        });
      break;
    default: break;
  }
}

Routine Resource_Management_System::zombieInteracted() {
  interactedWith_Zombie = true;
  co_await waitSeconds(3);
  interactedWith_Zombie = false;
}

}  // namespace dw
