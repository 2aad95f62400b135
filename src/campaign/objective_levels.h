// The level's objectives: holds the current level's objective texts, shows
// them as a check list on the objective panel and keeps the number of the
// objective being worked on. Other components advance it: tick the finished
// row (`changeObjective`), add 1 to `currentObjective_Number`, in wolf levels
// move the wolf's arrow (`changeWolf_ObjectiveArrow`), then `objectivePopUp`.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class WolfObjective_LookAt;

class Objective_levels : public Component {
 public:
  ObjRef objectivePanel;
  Ref<Gameplay_Script_Handler> gsh;
  int32_t totalObjectives_inCurrentLevel = 0;  // declared for the scenes; not used
  int32_t currentObjective_Number = 0;
  int32_t currentWolf_Objective = 0;
  // The panel's rows: each carries a Toggle (the tick) and its text widget as child 1.
  std::vector<ObjRef> objectivePanel_childCheckMarks;
  std::vector<std::string> objective_dialoug_Obj;  // the level's texts (6 entries)
  std::vector<ObjRef> level9_Objectives;           // wolf arrow targets, per level
  std::vector<ObjRef> level17_Objectives;
  std::vector<ObjRef> level25_Objectives;
  std::vector<ObjRef> level30_Objectives;
  std::vector<ObjRef> level31_Objectives;
  std::vector<ObjRef> level35_Objectives;
  Ref<WolfObjective_LookAt> woLA;

  static void reflect(TypeBuilder<Objective_levels>& b);

  void start() override;

  void objectiveTextAssign();
  void assignObjective();
  void intializeObjective(int32_t temp);
  // Opens the panel and shows rows 0 to the current number.
  void objectivePopUp();
  // The same without opening the panel.
  void objectivePopUp2();
  void objectiveClose();
  // Ticks the current row; the number is left to the caller.
  void changeObjective();
  void changeWolf_ObjectiveArrow();
  // The whole advance as callers do it: tick the row, count it, in wolf
  // levels (when asked) move the arrow, then open the panel.
  void advance(bool wolfArrow = false);

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  int level() const;
  std::vector<ObjRef>* arrowTargets(int level);
};

}  // namespace dw
