/*
 * Runs the level tasks of lighting four torches, boarding up with three panels, breaking those
 * boards again and building a raft. A torch near the player reports itself to its parent handler,
 * and the handler's button lights the one reported last. In some levels the fourth torch switches
 * on the panels, and the last panel sets zombies on the barricade until Baracade_Destroyer has
 * removed the boards. The torch, panel and raft tasks take objL from gsh in start() and pass it to
 * advanceObjective at their end, with flags keeping the per-frame updates from doing so twice.
 */
#include "campaign/camp_tasks.h"

#include "campaign/level_mech_handler_script.h"
#include "campaign/objective_step.h"
#include "enemies/ai.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/screen_marker.h"
#include "platform/widgets.h"

namespace dw {

namespace {

template <class F>
void step(const char* what, F&& fn) {
  engine().guarded(what, fn);
}

// Gives 0 without a handler, a level that none of the lists here contain.
int levelOf(const Ref<Gameplay_Script_Handler>& gsh) { return gsh ? gsh->selectedLevel_Prefs : 0; }

// In these levels the fourth torch switches on the panel object and the third panel retargets
// zombies. Animating_WoodenPanel::start() picks a zombie group for the same four, so a level added
// here needs an index there too.
bool barricadeLevel(int level) { return level == 19 || level == 26 || level == 28 || level == 33; }

// Switches every zombie (child) of the group off and on again with new hunt
// flags, so that their controllers start over with them.
void retarget(SceneObject& group, bool baracade, bool player) {
  for (SceneObject* zombie : group.children()) {
    AI* ai = zombie->component<AI>();
    // Children without a controller are left as they are.
    if (!ai) continue;
    ai->setEnabled(false);
    ai->huntBaracade = baracade;
    ai->huntPlayer = player;
    ai->setEnabled(true);
  }
}

}  // namespace

// ---- Simple_Torch_Interaction

void Simple_Torch_Interaction::reflect(TypeBuilder<Simple_Torch_Interaction>& b) {
  using T = Simple_Torch_Interaction;
  DW_FIELD(b, T, interactionButton);
  DW_FIELD(b, T, fpsPlayer);
  DW_FIELD(b, T, fireLight);
  DW_FIELD(b, T, total_Distance_from_player);
  DW_FIELD(b, T, torchNumber);
  DW_FIELD(b, T, interactedWith);
}
DW_REGISTER(Simple_Torch_Interaction);

// Only these exact names count: "Torch" is 1, "Torch (2)" is 3, and "Torch (4)" gives 0.
int Simple_Torch_Interaction::numberFromName(const std::string& name) {
  static const char* const kNames[] = {"Torch", "Torch (1)", "Torch (2)", "Torch (3)"};
  for (int i = 0; i < 4; ++i)
    if (name == kNames[i]) return i + 1;
  return 0;
}

void Simple_Torch_Interaction::start() {
  // With any other name torchNumber keeps the value it already had.
  if (int n = numberFromName(object().name())) torchNumber = static_cast<float>(n);
}

void Simple_Torch_Interaction::update() {
  const bool measured = engine().guarded("distance", [&] {
    total_Distance_from_player = distance(fpsPlayer->position(), object().position());
  });
  // When the measurement did not succeed, the stored distance may be from an earlier frame, so it
  // is not used.
  if (!measured || total_Distance_from_player >= 4 || interactedWith) return;
  step("interactionButton", [&] { interactionButton->setActive(true); });
  // If several unlit torches are in range, the one that updates last is the one the button will
  // light.
  if (SceneObject* parent = object().parentPtr())
    if (auto* handler = parent->component<Torches_InteractedWithHandler>()) handler->sti = this;
}

// ---- Torches_InteractedWithHandler

void Torches_InteractedWithHandler::reflect(TypeBuilder<Torches_InteractedWithHandler>& b) {
  using T = Torches_InteractedWithHandler;
  DW_FIELD(b, T, totalTorches_interacted);
  DW_FIELD(b, T, show_totalInteractedNumber);
  DW_FIELD(b, T, rtcFinalLevel_Complete);
  DW_FIELD(b, T, animatedWooden_Panel);
  DW_FIELD(b, T, woodenPanels);
  DW_FIELD(b, T, sti);
  DW_FIELD(b, T, once);
  DW_FIELD(b, T, gsh);
  DW_FIELD(b, T, objL);
  DW_OP(b, T, button_interaction);
  DW_OP(b, T, updateTorchLight_Counter);
}
DW_REGISTER(Torches_InteractedWithHandler);

int Torches_InteractedWithHandler::level() const { return levelOf(gsh); }

void Torches_InteractedWithHandler::start() {
  step("objL", [&] { objL = gsh->objL; });
  const int lv = level();
  // Only these levels show the counter; in 11, 26, 28 and 33 the torches still count towards the
  // four that update() waits for.
  if (lv == 7 || lv == 13 || lv == 19 || lv == 36) {
    step("show_totalInteractedNumber", [&] { show_totalInteractedNumber->setActive(true); });
    updateTorchLight_Counter();
  }
}

void Torches_InteractedWithHandler::updateTorchLight_Counter() {
  step("counter text", [&] {
    show_totalInteractedNumber->child(0)->getComponent<Text>()->setText(
        "Torches To Light = " + std::to_string(totalTorches_interacted) + " / 4");
  });
}

void Torches_InteractedWithHandler::button_interaction() {
  Simple_Torch_Interaction* torch = sti.get();
  if (!torch) {
    logDebug(object().path() + ": torch button pressed with no torch near");
    return;
  }
  if (torch->interactedWith) return;  // already lit: the button was left from before
  // Set before the steps below, so that another press cannot count the same torch twice.
  torch->interactedWith = true;
  totalTorches_interacted += 1;
  step("interactionButton", [&] { torch->interactionButton->setActive(false); });
  if (level() != 11) updateTorchLight_Counter();
  const int t = static_cast<int>(torch->torchNumber);
  // Numbers start at 1 and children at 0, so torch 2, named "Torch (1)", lights the flame under
  // child 1. The handler's children must therefore stay in the order of their numbers.
  step("flame", [&] { object().child(t - 1)->child(0)->setActive(true); });
  step("fireLight", [&] {
    Light& light = *torch->fireLight->getComponent<Light>();
    // Adds to the current intensity, so torches that share a light make it brighter one by one.
    light.setIntensity(light.intensity() + 2);
  });
}

void Torches_InteractedWithHandler::update() {
  // Polled each frame, since button_interaction only counts. In a level outside the list below,
  // once stays false and nothing happens.
  if (once || totalTorches_interacted != 4) return;
  const int lv = level();
  if (lv != 7 && lv != 11 && lv != 13 && !barricadeLevel(lv) && lv != 36) return;
  once = true;
  // Lit torches no longer report themselves, so with all four lit sti remains the last one lit.
  step("flicker", [&] { sti->fireLight->getComponent<Animator>()->setEnabled(true); });
  step("show_totalInteractedNumber", [&] { show_totalInteractedNumber->setActive(false); });
  if (lv == 7) step("donotTrust", [&] { gsh->donotTrust->Play(); });
  if (lv == 7 || lv == 36) step("rtcFinalLevel_Complete", [&] { rtcFinalLevel_Complete->setActive(true); });
  // Level 13 uses the first entry of woodenPanels, while the barricade levels use
  // animatedWooden_Panel.
  if (lv == 13) step("woodenPanels", [&] { woodenPanels.at(0)->setActive(true); });
  if (barricadeLevel(lv)) step("animatedWooden_Panel", [&] { animatedWooden_Panel->setActive(true); });
  advanceObjective(objL);
}

// ---- Animating_WoodenPanel

void Animating_WoodenPanel::reflect(TypeBuilder<Animating_WoodenPanel>& b) {
  using T = Animating_WoodenPanel;
  DW_FIELD(b, T, animatingPanel);
  DW_FIELD(b, T, staticPanels);
  DW_FIELD(b, T, interactingPanel_Buttons);
  DW_FIELD(b, T, fps_player);
  DW_FIELD(b, T, FpsCamera);
  DW_FIELD(b, T, zombiePlankDetection);
  DW_FIELD(b, T, totalDistance);
  DW_FIELD(b, T, iterator);
  DW_FIELD(b, T, zombiesIndex_number);
  DW_FIELD(b, T, gsh);
  DW_FIELD(b, T, lmhs);
  DW_FIELD(b, T, once);
  DW_FIELD(b, T, once_zombies);
  DW_FIELD(b, T, objL);
  DW_OP(b, T, interaction_withPanels);
}
DW_REGISTER(Animating_WoodenPanel);

int Animating_WoodenPanel::level() const { return levelOf(gsh); }

void Animating_WoodenPanel::start() {
  step("objL", [&] { objL = gsh->objL; });
  // Chooses the entry of lmhs->zombiesParent_level to retarget when the panels are done; in level
  // 26 that is entry 5. Other levels keep the value the field already has.
  switch (level()) {
    case 19: zombiesIndex_number = 2; break;
    case 26: zombiesIndex_number = 5; break;
    case 28: zombiesIndex_number = 6; break;
    case 33: zombiesIndex_number = 9; break;
    default: break;
  }
}

void Animating_WoodenPanel::update() {
  const bool measured =
      engine().guarded("distance", [&] { totalDistance = distance(fps_player->position(), object().position()); });
  // iterator is the number of panels placed, so at 3 the button is no longer offered.
  if (measured && totalDistance < 3 && iterator != 3)
    step("interactingPanel_Buttons", [&] { interactingPanel_Buttons->setActive(true); });
  // once is true only while the first panel is being placed; for that time the camera is turned to
  // it every frame.
  if (once) step("camera hold", [&] { FpsCamera->lookAt(animatingPanel.at(0)->position()); });
}

void Animating_WoodenPanel::interaction_withPanels() {
  // Ignores presses during the two seconds a panel takes, which would otherwise place the same one
  // twice.
  if (placing_) return;
  step("barricadeIsntLast", [&] { gsh->barricadeIsntLast->Play(); });
  startRoutine(delayedAnimation_Spawn());
}

Routine Animating_WoodenPanel::delayedAnimation_Spawn() {
  placing_ = true;
  // Kept across the wait so that the panel hidden and the static one shown belong together.
  const int i = iterator;
  step("animatingPanel", [&] { animatingPanel.at(i)->setActive(true); });
  if (i == 0) once = true;
  co_await waitSeconds(2);
  placing_ = false;
  step("animatingPanel", [&] { animatingPanel.at(i)->setActive(false); });
  step("staticPanels", [&] { staticPanels.at(i)->setActive(true); });
  // The first two presses raise iterator to 1 and 2 and leave at co_return. The third raises it to
  // 3 and goes on to finish the task.
  if (iterator != 3) {
    iterator += 1;
    once = false;
    if (iterator != 3) co_return;
  }
  const int lv = level();
  if (lv == 13) {
    step("interactingPanel_Buttons", [&] { interactingPanel_Buttons->setActive(false); });
    step("return_back_cave", [&] { gsh->return_back_cave(12); });
    advanceObjective(objL);
    gameObject()->setActive(false);
  } else if (barricadeLevel(lv)) {
    step("interactingPanel_Buttons", [&] { interactingPanel_Buttons->setActive(false); });
    step("zombiePlankDetection", [&] { zombiePlankDetection->setActive(true); });
    // Both flags are on, so the zombies hunt the barricade as well as the player.
    step("zombies", [&] { retarget(*lmhs->zombiesParent_level.at(zombiesIndex_number), true, true); });
    advanceObjective(objL);
    gameObject()->setActive(false);
  }
}

// ---- Baracade_Destroyer

void Baracade_Destroyer::reflect(TypeBuilder<Baracade_Destroyer>& b) {
  using T = Baracade_Destroyer;
  DW_FIELD(b, T, gsh);
  DW_FIELD(b, T, brokenWood);
  DW_FIELD(b, T, zombies);
  DW_FIELD(b, T, woodenPanel);
  DW_FIELD(b, T, once);
}
DW_REGISTER(Baracade_Destroyer);

// The first "Flesh" collider starts the countdown; later ones are ignored, so the boards do not
// break faster with more zombies.
void Baracade_Destroyer::onTriggerEnter(Collider& other) {
  if (once || !other.object().compareTag("Flesh")) return;
  once = true;
  startRoutine(delayed_woodenFalse());
}

Routine Baracade_Destroyer::delayed_woodenFalse() {
  // The boards go 10, 20 and 30 seconds after the first contact, so woodenPanel needs three
  // entries.
  for (size_t i = 0; i < 3; ++i) {
    co_await waitSeconds(10);
    step("woodenPanel", [&] {
      SceneObject& panel = *woodenPanel.at(i);
      panel.setActive(false);
      // The panel is switched off, not destroyed, so its position and rotation can still be read
      // for the broken copy.
      engine().instantiate(brokenWood, panel.position(), panel.rotation());
    });
  }
  // With the boards gone the barricade flag is cleared and only the player is hunted.
  step("zombies", [&] { retarget(*zombies, false, true); });
  gameObject()->setActive(false);
}

// ---- Raft_HintDetection

void Raft_HintDetection::reflect(TypeBuilder<Raft_HintDetection>& b) {
  using T = Raft_HintDetection;
  DW_FIELD(b, T, fpsPlayer);
  DW_FIELD(b, T, interactionButtons);
  DW_FIELD(b, T, cutSceneRaft_Creation);
  DW_FIELD(b, T, raftBuilding);
  DW_FIELD(b, T, raftHint);
  DW_FIELD(b, T, pole);
  DW_FIELD(b, T, canvasObject);
  DW_FIELD(b, T, totalDistance);
  DW_FIELD(b, T, once);
  DW_FIELD(b, T, raftBool_once);
  DW_FIELD(b, T, gsh);
  DW_FIELD(b, T, childNumber);
  DW_FIELD(b, T, objL);
  DW_OP(b, T, InteractionWithRaft);
}
DW_REGISTER(Raft_HintDetection);

void Raft_HintDetection::start() {
  step("objL", [&] { objL = gsh->objL; });
}

void Raft_HintDetection::update() {
  const bool measured =
      engine().guarded("distance", [&] { totalDistance = distance(fpsPlayer->position(), pole->position()); });
  // The buttons are offered once, the first time the player comes within 8 units of the pole, not
  // on every approach.
  if (measured && totalDistance <= 8 && !once) {
    once = true;
    step("interactionButtons", [&] { interactionButtons->setActive(true); });
  }
  // Works as a request: whoever sets the flag gets the marker and the canvas lookup on the next
  // update, and clearing it here keeps that to one run.
  if (raftBool_once) {
    raftBool_once = false;
    step("pole marker", [&] { pole->getComponent<ScreenMarker>()->setEnabled(true); });
    startRoutine(delayedFindCanvas());
  }
}

Routine Raft_HintDetection::delayedFindCanvas() {
  co_await waitSeconds(2);
  // InteractionWithRaft hides the object found here, so this has to finish before the raft button
  // is used.
  step("Canvas_Objective", [&] { canvasObject = engine().find("Canvas_Objective")->child(0); });
}

void Raft_HintDetection::InteractionWithRaft() {
  // Nothing in these methods clears building_, so a second press cannot start another build.
  if (building_) return;
  building_ = true;
  step("hide buttons", [&] { gsh->hide_all_game_play_buttons(); });
  step("canvasObject", [&] { canvasObject->setActive(false); });
  step("interactionButtons", [&] { interactionButtons->setActive(false); });
  step("cutSceneRaft_Creation", [&] { cutSceneRaft_Creation->setActive(true); });
  startRoutine(delayed_RaftBuidling(0));
}

// One piece every 0.1 s: an outline piece goes, the raft piece in its place comes.
Routine Raft_HintDetection::delayed_RaftBuidling(int32_t) {
  for (;;) {
    co_await waitSeconds(0.1);
    // Tested after the wait, so the finished raft stays in view for one more tenth of a second
    // before the cut scene closes.
    if (childNumber >= kPieces) break;
    const int n = childNumber;
    // The same index is used in both groups, so outline and raft need their pieces in the same
    // order, kPieces of each.
    step("raftHint", [&] { raftHint->child(n)->setActive(false); });
    step("raftBuilding", [&] { raftBuilding->child(n)->setActive(true); });
    childNumber += 1;
  }
  step("raftHint", [&] { raftHint->setActive(false); });
  step("cutSceneRaft_Creation", [&] { cutSceneRaft_Creation->setActive(false); });
  // Undoes the hiding done in InteractionWithRaft, so each build must get this far for the
  // controls to return.
  step("show buttons", [&] { gsh->show_all_game_play_buttons(); });
  step("return_back_cave", [&] { gsh->return_back_cave(19); });
  advanceObjective(objL);
  gameObject()->setActive(false);
}

}  // namespace dw
