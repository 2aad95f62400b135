/*
 * Sets a campaign level up once, in start(), from the level number the controller holds. The
 * played body is placed first, then one row of a large switch sets the sun timer, the survival
 * values, the HUD, the wolves and the props, and a trace line reports the result. The rows are
 * built from small helpers that wrap their writes in step(), so a reference the scene leaves empty
 * drops one setting and not the row. Zombie groups come later through timed routines, which in the
 * wolf fights also move the objective on.
 */
#include "campaign/level_mech_handler_script.h"

#include <cstdio>
#include <optional>

#include "campaign/level_timer_system.h"
#include "campaign/objective_levels.h"
#include "enemies/ai.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/kit/player_status.h"
#include "platform/kit/waypoint_route.h"
#include "platform/services.h"

namespace dw {

namespace {

using M = Level_Mech_Handler_Script;

// An entry of a scene list; missing (so the step that uses it is skipped)
// when the index lies outside the list.
template <class R>
R entry(const std::vector<R>& list, int index) {
  // The sign is tested before the cast, since a negative index cast to size_t would turn into a
  // huge number.
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : R{};
}

// The ambient light belongs to the scene: a level that changes it hands the
// next scene the value it found.
class SceneAmbient : public Subsystem {
 public:
  // Only the first call saves the value it finds; a second call in the same scene must not
  // overwrite it with a level's own value. If the scene came with 1 and a level sets 0.8,
  // unloading writes 1 back. The optional lets a found value of 0 count as saved too.
  void set(Services& s, float intensity) {
    if (!saved_) saved_ = s.ambientIntensity;
    s.ambientIntensity = intensity;
  }
  void sceneUnloaded(Engine& e) override {
    if (saved_) e.services().ambientIntensity = *saved_;
    // Cleared so that the next scene saves its own value afresh.
    saved_.reset();
  }

 private:
  std::optional<float> saved_;
};

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

void Level_Mech_Handler_Script::reflect(TypeBuilder<M>& b) {
  DW_FIELD(b, M, lts);
  DW_FIELD(b, M, gsh);
  DW_FIELD(b, M, fpsPlayer);
  DW_FIELD(b, M, wayPointGroup);
  DW_FIELD(b, M, buffalo);
  DW_FIELD(b, M, spawnWapoint);
  DW_FIELD(b, M, fpsBody);
  DW_FIELD(b, M, otherBody);
  DW_FIELD(b, M, fpsWeapons);
  DW_FIELD(b, M, wolf_MainCamera);
  DW_FIELD(b, M, fpsPlayerMainObject);
  DW_FIELD(b, M, wolf);
  DW_FIELD(b, M, wolfHelper);
  DW_FIELD(b, M, directionalLight);
  DW_FIELD(b, M, buffalo_wolf);
  DW_FIELD(b, M, campFire);
  DW_FIELD(b, M, zombieKill_wolf_17);
  DW_FIELD(b, M, zombieKill_wolf_35);
  DW_FIELD(b, M, rainStorm);
  DW_FIELD(b, M, axe);
  DW_FIELD(b, M, torch);
  DW_FIELD(b, M, lightening);
  DW_FIELD(b, M, hurtWolf);
  DW_FIELD(b, M, wolfBurialGround);
  DW_FIELD(b, M, wolfLevels);
  DW_FIELD(b, M, wolfUsed_levels);
  DW_FIELD(b, M, levelStarting_position);
  DW_FIELD(b, M, zombiesParent_level);
  DW_OP(b, M, wolfControlsCheck);
  DW_OP(b, M, levelStarting_Position);
  DW_OP(b, M, selectedLevel_Timings);
  DW_OP(b, M, SpawnZombies);
  DW_OP(b, M, spawnBuffalo_Function);
}
DW_REGISTER(Level_Mech_Handler_Script);

Ref<Gameplay_Script_Handler> Level_Mech_Handler_Script::controller() const {
  // The scene's controller; the class-wide one where the field is left empty.
  return gsh ? gsh : Gameplay_Script_Handler::gsh;
}

// Returns 0 without a controller. The placement, the table and the trace all refuse levels outside
// 1 to 35, so nothing is set up then.
int Level_Mech_Handler_Script::level() const {
  Gameplay_Script_Handler* g = controller().get();
  return g ? g->selectedLevel_Prefs : 0;
}

// The order matters: the placement switches on the wolf that the rows for levels 25 and 30 rely
// on, and the trace reads what the other calls left behind, `wolfUsed_levels` included.
void Level_Mech_Handler_Script::start() {
  wolfUsed_levels = wolfControlsCheck();
  levelStarting_Position();
  selectedLevel_Timings();
  logSetup();
}

bool Level_Mech_Handler_Script::wolfControlsCheck() {
  const int L = level();
  for (int32_t w : wolfLevels)
    if (w == L) return true;
  return false;
}

// ---- start placement ----------------------------------------------------------

void Level_Mech_Handler_Script::moveToStart(ObjRef& body, int index) {
  // Moves the position only and keeps the body's rotation. If the list has no such entry the step
  // fails and the body stays where the scene put it.
  step("start position", [&] { body->setPosition(entry(levelStarting_position, index)->position()); });
}

void Level_Mech_Handler_Script::setActive(ObjRef& obj, bool on, const char* what) {
  step(what, [&] { obj->setActive(on); });
}

// The list counts from 0, so level 9 uses entry 8 and level 34 uses entry 33, the highest one
// needed. The wolf is switched on before it is moved; in the default levels only the player is
// moved.
void Level_Mech_Handler_Script::levelStarting_Position() {
  const int L = level();
  if (L < 1 || L > 35) return;
  switch (L) {
    case 9:
    case 25:
    case 30:
    case 31:
      setActive(wolf, true, "wolf");
      moveToStart(wolf, L - 1);
      break;
    case 17:
    case 35:  // both start at the level-17 start point
      setActive(wolf, true, "wolf");
      moveToStart(wolf, 16);
      break;
    case 33:
    case 34:
      setActive(wolfBurialGround, true, "wolfBurialGround");
      moveToStart(fpsPlayerMainObject, L - 1);
      break;
    default: moveToStart(fpsPlayerMainObject, L - 1); break;
  }
}

// ---- the recurring blocks -----------------------------------------------------

void Level_Mech_Handler_Script::day(float dividing, float night, float delay) {
  // The routine takes its wait from the scene's value, read as it starts;
  // the 1 written below only applies to a later start.
  step("timer routine", [&] { lts->startRoutine(lts->levelTiming_System()); });
  // `dividing` is what the trace reports as the seconds the sun takes for one degree, so a row
  // with 3 has a slower sun than one with 0.7. `night` and `delay` are passed on unchanged; the
  // other values are the same for every row that calls this.
  step("timer settings", [&] {
    LevelTimer_System& t = *lts;
    t.directionalLight_Rotation_TimingLevel = 1;
    t.dividingFactor = dividing;
    t.multiplyingFactor = 1;
    t.factor_ForIntensity = 0.00015f;
    t.factor_ForNight = night;
    t.angleLimiter = 90;
    t.dayLight_Delay = delay;
  });
}

// Disabling the timer and switching the sun object off are separate steps, and either one is
// enough for the trace to report night. The x angle of 330 equals a turn of -30 degrees.
void Level_Mech_Handler_Script::night() {
  step("timer off", [&] { lts->setEnabled(false); });
  step("sun angles", [&] { directionalLight->setEulerAngles({330, 0, 0}); });
  setActive(directionalLight, false, "sun off");
}

// Writes rates only. The switches come from hungerAndThirst() and the points from addPoints(), so
// a row can combine them freely: levels 9, 27, 30 and 31 take the rates without extra points.
void Level_Mech_Handler_Script::survivalRates() {
  step("survival rates", [&] {
    PlayerStatus& p = *fpsPlayer;
    p.hungerInterval = 14;
    p.starveInterval = 10;
    p.starveDmgAmt = -1;
    p.thirstInterval = 10;
    p.thirstDmgInterval = 8;
    p.thirstDmgAmt = -3;
  });
}

// Enables or disables the component, not the player object. The rows for 17, 25 and 35 do not call
// this, so there it stays as the scene has it.
void Level_Mech_Handler_Script::playerStatus(bool on) {
  step("PlayerStatus", [&] { fpsPlayer->setEnabled(on); });
}

void Level_Mech_Handler_Script::hungerAndThirst(bool on) {
  step("hunger and thirst", [&] {
    fpsPlayer->usePlayerHunger = on;
    fpsPlayer->usePlayerThirst = on;
  });
}

// Thirst comes first, hunger second: the (50, 80) of level 6 means 50 thirst and 80 hunger.
// Swapping the arguments compiles without complaint, so check the order when adding a row.
void Level_Mech_Handler_Script::addPoints(int32_t thirst, int32_t hunger) {
  step("thirst and hunger points", [&] {
    fpsPlayer->changeThirst(thirst);
    fpsPlayer->changeHunger(hunger);
  });
}

void Level_Mech_Handler_Script::crosshairOff() {
  step("crosshair", [&] { fpsPlayer->crosshairEnabled = false; });
}

// Hides only the display. Level 31 calls this while hunger and thirst stay switched on.
void Level_Mech_Handler_Script::hudBarsOff() {
  step("hungerThirstStats", [&] { controller()->hungerThirstStats->setActive(false); });
}

// Goes through SceneAmbient because a direct write to the services would carry the level's value
// over into the next scene.
void Level_Mech_Handler_Script::ambientLight(float intensity) {
  engine().subsystem<SceneAmbient>().set(services(), intensity);
}

// ---- the table ----------------------------------------------------------------

void Level_Mech_Handler_Script::selectedLevel_Timings() {
  const int L = level();
  if (L < 1 || L > 35) return;
  switch (L) {
    case 1:
      day(0.7f, 0.0005f, 2);
      playerStatus(true);
      hungerAndThirst(false);
      setActive(wolfHelper, false, "wolfHelper");
      break;
    case 2:
    case 5:
      day(0.7f, 0.0005f, 5);
      playerStatus(true);
      hungerAndThirst(true);
      addPoints(70, 40);
      survivalRates();
      setActive(wolfHelper, false, "wolfHelper");
      break;
    // The only rows with a slightly slower sun than level 1, their own night factor and a delay of
    // 7; hunger and thirst are off, so no rates or points are needed.
    case 3:
    case 4:
      day(0.8f, 0.00045f, 7);
      playerStatus(true);
      hungerAndThirst(false);
      setActive(wolfHelper, false, "wolfHelper");
      break;
    case 6:
      day(0.7f, 0.0005f, 5);
      playerStatus(true);
      hungerAndThirst(true);
      addPoints(50, 80);
      survivalRates();
      setActive(wolfHelper, true, "wolfHelper");
      break;
    case 7:
    case 26:
      day(0.7f, 0.0005f, 5);
      playerStatus(true);
      hungerAndThirst(true);
      addPoints(80, 80);
      survivalRates();
      setActive(wolfHelper, true, "wolfHelper");
      break;
    case 8:
      night();
      playerStatus(false);
      hungerAndThirst(false);
      setActive(wolfHelper, true, "wolfHelper");
      break;
    case 9:
    case 30:
      if (L == 9) setActive(wolf, true, "wolf");  // level 30's wolf comes from the start placement
      setActive(wolfHelper, false, "wolfHelper");
      day(0.7f, 0.0005f, 5);
      playerStatus(true);
      hungerAndThirst(true);
      survivalRates();
      setActive(buffalo_wolf, true, "buffalo_wolf");
      setActive(wolf_MainCamera, true, "wolf_MainCamera");
      crosshairOff();
      break;
    case 10:
    case 11:
      day(2, 0.0005f, 5);
      playerStatus(true);
      hungerAndThirst(true);
      addPoints(80, 80);
      survivalRates();
      setActive(wolfHelper, true, "wolfHelper");
      break;
    case 15:
      // Writes two rates before adding the points and the rest after; the
      // end state is that of the other rows of its group.
      day(3, 0.0005f, 5);
      playerStatus(true);
      hungerAndThirst(true);
      step("survival rates", [&] {
        fpsPlayer->hungerInterval = 14;
        fpsPlayer->starveInterval = 10;
      });
      addPoints(80, 80);
      step("survival rates", [&] {
        fpsPlayer->starveDmgAmt = -1;
        fpsPlayer->thirstInterval = 10;
        fpsPlayer->thirstDmgInterval = 8;
        fpsPlayer->thirstDmgAmt = -3;
      });
      setActive(wolfHelper, true, "wolfHelper");
      break;
    case 12:
    case 14:
    case 16:
    case 18:
    case 20:
      day(3, 0.0005f, 5);
      playerStatus(true);
      hungerAndThirst(true);
      addPoints(80, 80);
      survivalRates();
      setActive(wolfHelper, true, "wolfHelper");
      if (L == 18) {  // two buffalo
        // Each call draws a route of its own, and the two draws may give the same one. The second
        // copy is made after the first call has changed the route on `buffalo`, so it carries the
        // route drawn first.
        spawnBuffalo_Function();
        spawnBuffalo_Function();
      }
      break;
    case 13:
      night();
      playerStatus(false);
      hungerAndThirst(false);
      setActive(wolfHelper, false, "wolfHelper");
      hudBarsOff();
      break;
    // Does the steps of night() one by one and then calls day(), which writes the timer settings
    // but does not enable the timer or the sun object again. Level 25 releases zombie group 4
    // after 3 s; levels 17 and 35 use their own wolf-fight objects after 7 s.
    case 17:
    case 25:
    case 35:
      if (L != 25) setActive(wolf, true, "wolf");  // level 25's wolf comes from the start placement
      step("timer off", [&] { lts->setEnabled(false); });
      setActive(campFire, true, "campFire");
      crosshairOff();
      step("sun angles", [&] { directionalLight->setEulerAngles({330, 0, 0}); });
      setActive(directionalLight, false, "sun off");
      hudBarsOff();
      setActive(wolfHelper, false, "wolfHelper");
      day(0.7f, 0.0005f, 5);  // the timer stays disabled: the sun does not move
      hungerAndThirst(false);
      setActive(wolf_MainCamera, true, "wolf_MainCamera");
      if (L == 25)
        SpawnZombies(4, 3);
      else
        startRoutine(delayed_Wolf_Zombie_Spawn());
      break;
    case 19:
      night();
      playerStatus(false);
      hungerAndThirst(false);
      setActive(wolfHelper, true, "wolfHelper");
      hudBarsOff();
      SpawnZombies(2, 25);
      break;
    // One of two rows that change the ambient light, with level 29. The axe goes off and the torch
    // on, as in level 32.
    case 21:
      night();
      playerStatus(false);
      hungerAndThirst(false);
      setActive(wolfHelper, false, "wolfHelper");
      hudBarsOff();
      ambientLight(0.8f);
      setActive(rainStorm, true, "rainStorm");
      setActive(axe, false, "axe");
      setActive(torch, true, "torch");
      break;
    // The hurt wolf stands in for the helper here; level 24 swaps them back.
    case 22:
    case 23:
      day(3, 0.0005f, 5);
      playerStatus(true);
      hungerAndThirst(true);
      addPoints(80, 80);
      survivalRates();
      setActive(wolfHelper, false, "wolfHelper");
      setActive(hurtWolf, true, "hurtWolf");
      break;
    case 24:
      day(3, 0.0005f, 5);
      playerStatus(true);
      hungerAndThirst(true);
      addPoints(80, 80);
      survivalRates();
      setActive(wolfHelper, true, "wolfHelper");
      setActive(hurtWolf, false, "hurtWolf");
      break;
    case 27:
      day(0.7f, 0.0005f, 5);
      playerStatus(true);
      hungerAndThirst(true);
      survivalRates();  // no points added
      setActive(wolfHelper, true, "wolfHelper");
      break;
    // A night level that keeps the player status enabled with hunger and thirst off, and leaves
    // the HUD bars as they are.
    case 28:
      night();
      playerStatus(true);
      hungerAndThirst(false);
      setActive(wolfHelper, true, "wolfHelper");
      SpawnZombies(6, 25);
      break;
    case 29:
      night();
      playerStatus(false);
      hungerAndThirst(false);
      setActive(wolfHelper, true, "wolfHelper");
      hudBarsOff();
      ambientLight(0.8f);
      setActive(rainStorm, true, "rainStorm");
      setActive(lightening, true, "lightening");
      SpawnZombies(7, 3);
      break;
    case 31:
      setActive(wolfHelper, false, "wolfHelper");
      night();
      playerStatus(true);
      hungerAndThirst(true);
      survivalRates();
      crosshairOff();
      hudBarsOff();
      setActive(wolf_MainCamera, true, "wolf_MainCamera");
      SpawnZombies(8, 15);
      break;
    case 32:
      night();
      playerStatus(false);
      hungerAndThirst(false);
      setActive(wolfHelper, false, "wolfHelper");
      hudBarsOff();
      setActive(axe, false, "axe");
      setActive(torch, true, "torch");
      break;
    case 33:
    case 34:
      day(0.7f, 0.0005f, 5);
      playerStatus(true);
      hungerAndThirst(true);
      addPoints(80, 80);
      survivalRates();
      setActive(wolfHelper, false, "wolfHelper");
      break;
    default: break;
  }
}

// ---- releases and spawns ------------------------------------------------------

void Level_Mech_Handler_Script::SpawnZombies(int32_t arraryIndex, float delay) {
  startRoutine(delayed_ZombieSpawn(arraryIndex, delay));
}

Routine Level_Mech_Handler_Script::delayed_ZombieSpawn(int32_t indexNumber, float delay) {
  co_await waitSeconds(delay);
  step("zombie group", [&] { entry(zombiesParent_level, indexNumber)->setActive(true); });
  // Level 25 advances its objective here because it does not use the wolf routine below. The call
  // sits outside the step, so the objective moves on even when the group could not be switched on.
  if (level() == 25) advanceWithArrow();
}

Routine Level_Mech_Handler_Script::delayed_Wolf_Zombie_Spawn() {
  co_await waitSeconds(7);
  const int L = level();
  if (L == 17) setActive(zombieKill_wolf_17, true, "zombieKill_wolf_17");
  if (L == 35) setActive(zombieKill_wolf_35, true, "zombieKill_wolf_35");
  if (L == 17 || L == 35) advanceWithArrow();
}

// All calls share one step, so a missing controller or `objL` skips the whole block, and a failure
// partway leaves out the calls after it. The number goes up after changeObjective() but before the
// arrow and the pop-up are updated; keep that order so both run with the new number in place.
void Level_Mech_Handler_Script::advanceWithArrow() {
  step("objective", [&] {
    Objective_levels& o = *controller()->objL;
    o.changeObjective();
    o.currentObjective_Number += 1;
    o.changeWolf_ObjectiveArrow();
    o.objectivePopUp();
  });
}

void Level_Mech_Handler_Script::spawnBuffalo_Function() {
  // With an empty `wayPointGroup` entry() finds no route whatever the index, and both steps below
  // are skipped.
  spawnWapoint = random().range(0, static_cast<int>(wayPointGroup.size()));
  const Ref<WaypointRoute> route = entry(wayPointGroup, spawnWapoint);
  // The copy takes everything `buffalo` has now, its route included; only
  // then does `buffalo` itself get the new route.
  step("buffalo copy", [&] {
    // The route's object serves as the spawn point, so the copy takes its position and rotation
    // rather than those of `buffalo`.
    SceneObject& at = route->object();
    SceneObject& original = *buffalo;
    engine().instantiate(original.ref(), at.position(), at.rotation());
  });
  // Dereferencing `route` before taking its address makes the step fail when there is none, so
  // `buffalo` keeps its route instead of getting an empty one.
  step("buffalo route", [&] { buffalo->getComponent<AI>()->waypointGroup = Ref<WaypointRoute>(&*route); });
}

// ---- the trace ----------------------------------------------------------------

void Level_Mech_Handler_Script::logSetup() {
  const int L = level();
  if (L < 1 || L > 35) return;
  std::string s = "level " + std::to_string(L) + " set up:";
  ObjRef body = wolfUsed_levels ? wolf : fpsPlayerMainObject;
  if (SceneObject* o = body.get()) {
    Vec3 p = o->position();
    s += " " + o->name() + " at (" + num(p.x) + ", " + num(p.y) + ", " + num(p.z) + ");";
  }
  SceneObject* sun = directionalLight.get();
  LevelTimer_System* t = lts.get();
  // Day needs an active sun object and an enabled timer together. Levels 17, 25 and 35 therefore
  // report night although their row calls day().
  if (sun && sun->activeSelf() && t && t->enabled())
    s += " day, the sun turns 1 degree in " + num(t->dividingFactor) + " s from " + num(sun->eulerAngles().x) + ";";
  else
    s += " night;";
  if (PlayerStatus* p = fpsPlayer.get()) {
    s += std::string(" status ") + (p->enabled() ? "on" : "off");
    // One switch is enough to print both figures, and they already include the points the row
    // added.
    if (p->usePlayerHunger || p->usePlayerThirst)
      s += ", hunger " + std::to_string(p->hungerPoints) + ", thirst " + std::to_string(p->thirstPoints);
    else
      s += ", no hunger or thirst";
    s += ";";
  }
  s += " ambient " + num(services().ambientIntensity);
  logInfo(s);
}

}  // namespace dw
