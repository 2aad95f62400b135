/*
 * Keeps a level's check list in step with a single counter, currentObjective_Number, which is at
 * once the index of the text, of the panel row and of the row to tick. The texts come from a fixed
 * table chosen by the selected level and are copied into objective_dialoug_Obj whenever the list
 * is shown. Showing the list fills the rows from 0 up to the counter, so later objectives stay
 * unrevealed. A second counter, currentWolf_Objective, picks the wolf arrow's target and moves
 * independently of the first.
 */
#include "campaign/objective_levels.h"

#include <algorithm>

#include "gameplay/gameplay_script_handler.h"
#include "platform/widgets.h"
#include "wolf/wolf_objective_look_at.h"

namespace dw {

namespace {

using O = Objective_levels;

// The longest lists, those of levels 7, 11 and 26, have six texts. objectiveTextAssign copies a
// list without checking its length, so a longer one needs a larger value here.
constexpr size_t kTexts = 6;

// The objective texts of a level, entry 0 first; empty for a level without a list.
std::vector<const char*> textsOf(int level) {
  // A text's position is its objective number. Inserting or removing an entry shifts the number of
  // those after it, and callers that advance the list must then advance it as many times.
  switch (level) {
    case 1: return {"Find Shelter."};
    case 2:
    case 23: return {"Find Food and Water.", "Return to the cave"};
    case 3:
      return {"Head to the plane wreckage.", "Pick up axe", "Pick up any 2 weapons", "Pick up the radio.",
              "Return to the cave"};
    case 4: return {"Chop 5 trees to collect wood", "Return to the cave"};
    case 5: return {"Find Food and Water.", "Tame the wolf", "Return to the cave"};
    case 6: return {"Find Food and Water.", "Seek help from the survior.", "Return to the cave"};
    case 7:
      return {"Find out what happened to the person", "Hunt buffalo to get meat", "Find Water",
              "Return to the cave", "Light the 4 torches outside the cave", "Return to the cave"};
    case 8: return {"Investigate the strange sounds.", "Defend yourself", "Return to the cave"};
    case 9: return {"Hunt Buffalo as Wilson the wolf", "Pickup Meat", "Return to the cave"};
    case 10:
    case 14:
    case 15:
    case 16:
    case 18: return {"Find Food and Water.", "Chop 5 trees for wood", "Return to the cave"};
    case 11:
      return {"Find Food and Water.", "Chop 5 trees for wood", "Return to the cave",
              "Light the 4 torches outside the cave.", "Defend yourself!", "Return to the cave"};
    case 12:
      return {"Find Food and Water.", "Chop 5 trees for wood", "Defend yourself!",
              "Light the 4 torches outside the cave.", "Return to the cave"};
    case 13: return {"Light the 4 torches outside the cave.", "Barricade yourself", "Return to the cave"};
    case 17:
    case 35: return {"Investigate the sound source", "Kill the zombie", "Return to the cave"};
    case 19:
    case 28:
      return {"Light the 4 torches outside the cave.", "Barricade yourself", "Defend yourself!",
              "Return to the cave"};
    case 20: return {"Find Food and Water.", "Build a raft at the marked location.", "Return to the cave"};
    case 21: return {"Find Wilson.", "Kill the Zombies.", "Return to the cave"};
    case 22: return {"Find Food and Water.", "Find some healing herbs for Wilson.", "Return to the cave"};
    case 24:
      return {"Find Food and Water.", "Return to the cave", "Light 4 torches and barricade yourself.",
              "Defend yourself!", "Return to the cave"};
    case 25: return {"Investigate the sound source", "Kill the zombies", "Return to the cave"};
    case 26:
      return {"Find Food and Water.", "Return to the cave", "Light the 4 torches outside the cave.",
              "Return to the cave", "Defend yourself!", "Return to the cave"};
    case 27: return {"Find more ammo at the plane wreckage", "Kill the zombie", "Return to the cave"};
    case 29: return {"Defend yourself!", "Return to the cave"};
    case 30: return {"Hunt 2 Buffalo", "Return to the cave"};
    case 31: return {"Find the sound source", "Kill the zombies"};
    case 32: return {"Find Wilson", "Check on Wilson", "Find a Burial spot", "Return to the cave"};
    case 33:
      return {"Find Food and Water.", "Return to the cave", "Light 4 torches and barricade yourself.",
              "Defend yourself from the zombie horde", "Return to the cave"};
    case 34: return {"Find Food and Water.", "Go to Wilson's grave for the last time", "Escape for the island"};
    case 36: return {"Light the 4 torches outside the cave.", "Return to the cave"};
    default: return {};
  }
}

bool inRange(const std::vector<ObjRef>& list, int index) {
  // The negative test comes first because the cast would turn -1 into a huge unsigned value.
  return index >= 0 && static_cast<size_t>(index) < list.size();
}

}  // namespace

void Objective_levels::reflect(TypeBuilder<O>& b) {
  DW_FIELD(b, O, objectivePanel);
  DW_FIELD(b, O, gsh);
  DW_FIELD(b, O, totalObjectives_inCurrentLevel);
  DW_FIELD(b, O, currentObjective_Number);
  DW_FIELD(b, O, currentWolf_Objective);
  DW_FIELD(b, O, objectivePanel_childCheckMarks);
  DW_FIELD(b, O, objective_dialoug_Obj);
  DW_FIELD(b, O, level9_Objectives);
  DW_FIELD(b, O, level17_Objectives);
  DW_FIELD(b, O, level25_Objectives);
  DW_FIELD(b, O, level30_Objectives);
  DW_FIELD(b, O, level31_Objectives);
  DW_FIELD(b, O, level35_Objectives);
  DW_FIELD(b, O, woLA);
  DW_OP(b, O, objectiveTextAssign);
  DW_OP(b, O, assignObjective);
  DW_OP(b, O, intializeObjective);
  DW_OP(b, O, objectivePopUp);
  DW_OP(b, O, objectivePopUp2);
  DW_OP(b, O, objectiveClose);
  DW_OP(b, O, changeObjective);
  DW_OP(b, O, changeWolf_ObjectiveArrow);
}
DW_REGISTER(Objective_levels);

int Objective_levels::level() const {
  // The scene's controller; the class-wide one where the field is left empty.
  Gameplay_Script_Handler* g = gsh.get();
  if (!g) g = Gameplay_Script_Handler::gsh.get();
  // Level 0 stands for no controller; it has no texts and no arrow targets, so the callers do
  // nothing with it.
  return g ? g->selectedLevel_Prefs : 0;
}

// Hands out the member list itself, not a copy, or null for a level without wolf targets.
std::vector<ObjRef>* Objective_levels::arrowTargets(int L) {
  switch (L) {
    case 9: return &level9_Objectives;
    case 17: return &level17_Objectives;
    case 25: return &level25_Objectives;
    case 30: return &level30_Objectives;
    case 31: return &level31_Objectives;
    case 35: return &level35_Objectives;
    default: return nullptr;
  }
}

void Objective_levels::start() {
  // Replaces whatever the scene stored with six empty strings. The level's own texts arrive with
  // the first objectiveTextAssign.
  objective_dialoug_Obj.assign(kTexts, std::string());
  const int L = level();
  if (std::vector<ObjRef>* targets = arrowTargets(L)) {
    currentWolf_Objective = 0;
    // With an empty list the arrow keeps the target it has in the scene.
    if (!targets->empty()) step("wolf arrow", [&] { woLA->target = targets->front(); });
  }
  // For the trace: the list the player will work through.
  std::string list;
  for (const char* text : textsOf(L)) list += (list.empty() ? "" : " | ") + std::string(text);
  if (!list.empty()) logInfo("level " + std::to_string(L) + " objectives: " + list);
}

void Objective_levels::objectiveTextAssign() {
  const int L = level();
  // Outside 1 to 36 the stored texts are left as they are. Inside that range the table has a list
  // for every level.
  if (L < 1 || L > 36) return;
  // Guarantees room for the unchecked copy below. Entries past the end of a short list are not
  // cleared here; they keep the blanks from start.
  if (objective_dialoug_Obj.size() < kTexts) objective_dialoug_Obj.resize(kTexts);
  size_t i = 0;
  for (const char* text : textsOf(L)) objective_dialoug_Obj[i++] = text;
}

void Objective_levels::assignObjective() {
  const int L = level();
  if (L >= 1 && L <= 36) intializeObjective(currentObjective_Number);
}

void Objective_levels::intializeObjective(int32_t temp) {
  // Rows past the panel's last one do not exist, so they are left out.
  const int last = static_cast<int>(
      std::min<int64_t>(temp, static_cast<int64_t>(objectivePanel_childCheckMarks.size()) - 1));
  for (int i = 0; i <= last; ++i) {
    const size_t n = static_cast<size_t>(i);
    ObjRef row = objectivePanel_childCheckMarks[n];
    step("objective row", [&] { row->setActive(true); });
    // A row without a text of its own is blanked, so no placeholder from the scene shows through.
    const std::string text = n < objective_dialoug_Obj.size() ? objective_dialoug_Obj[n] : "";
    step("objective text", [&] { row->child(1)->getComponent<Text>()->setText(text); });
  }
}

void Objective_levels::objectivePopUp() {
  step("objectivePanel", [&] { objectivePanel->setActive(true); });
  // The texts must be refreshed before the rows, because the rows copy from them.
  objectiveTextAssign();
  assignObjective();
}

void Objective_levels::objectivePopUp2() {
  objectiveTextAssign();
  assignObjective();
}

void Objective_levels::objectiveClose() {
  // Rows, ticks and the counter are untouched, so the next objectivePopUp shows the same state
  // again.
  step("objectivePanel", [&] { objectivePanel->setActive(false); });
}

void Objective_levels::changeObjective() {
  // Once the counter has run past the last row there is nothing to tick.
  if (!inRange(objectivePanel_childCheckMarks, currentObjective_Number)) return;
  step("objective tick", [&] {
    objectivePanel_childCheckMarks[static_cast<size_t>(currentObjective_Number)]->getComponent<Toggle>()->setIsOn(true);
  });
}

void Objective_levels::changeWolf_ObjectiveArrow() {
  // Counts in levels without targets as well. Since start sets it to 0 in wolf levels, the first
  // call there yields 1, the second entry of the target list.
  const int k = ++currentWolf_Objective;
  const int L = level();
  if (L == 9 && k == 1) {
    // The meat the hunted buffalo left; without one the scene's entry stays.
    if (ObjRef meat = engine().findWithTag("Wolf Meat")) {
      // Entry 1 must exist before it is overwritten, even if the scene supplied a shorter list.
      if (level9_Objectives.size() < 2) level9_Objectives.resize(2);
      level9_Objectives[1] = meat;
    }
  }
  // Each level named here has a case in arrowTargets, which is why its result can be dereferenced
  // unchecked. Level 30 is not among them, so its arrow stays on the entry start gave it.
  if (L == 9 || L == 17 || L == 25 || L == 31 || L == 35) {
    const std::vector<ObjRef>& targets = *arrowTargets(L);
    // Past the last target the arrow keeps pointing at the previous one.
    if (inRange(targets, k)) step("wolf arrow", [&] { woLA->target = targets[static_cast<size_t>(k)]; });
  }
}

void Objective_levels::advance(bool wolfArrow) {
  // The tick must precede the count, as both use the same number. With the counter at 1, row 1 is
  // ticked, the counter becomes 2 and the panel then shows rows 0 to 2.
  changeObjective();
  currentObjective_Number += 1;
  if (wolfArrow) changeWolf_ObjectiveArrow();
  objectivePopUp();
}

}  // namespace dw
