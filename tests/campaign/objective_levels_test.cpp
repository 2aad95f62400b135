/*
 * Checks how the objective list and the wolf arrow advance, using a panel of six rows and three
 * named arrow targets. The tests set the progress numbers directly, call the advance methods, then
 * read back row visibility, toggles, texts and the arrow's target. Construction ends with one
 * frame, so the start code has already run when a test begins.
 */
#include "campaign/objective_levels.h"

#include "campaign_fixture.h"
#include "platform/widgets.h"
#include "wolf/wolf_objective_look_at.h"

using namespace dw;
using dw::testing::CampaignWorld;

namespace {

struct Panel : CampaignWorld {
  Objective_levels* objL;
  WolfObjective_LookAt* arrow;
  std::vector<SceneObject*> targets;

  explicit Panel(int level, bool withMeat) : CampaignWorld(level) {
    objL = add<Objective_levels>(*object("Objectives"));
    objL->gsh = gsh;
    // Panel and rows start inactive, so a row found active later was switched on by the code under
    // test.
    SceneObject* panel = object("Panel", nullptr, false);
    objL->objectivePanel = panel;
    for (int i = 0; i < 6; ++i) {
      SceneObject* row = object("Row_" + std::to_string(i), panel, false);
      add<Toggle>(*row);
      // Child order matters: the tick is child 0 and the text child 1, which is where text()
      // looks.
      object("Tick", row);
      add<Text>(*object("Text", row));
      objL->objectivePanel_childCheckMarks.emplace_back(row);
    }
    arrow = add<WolfObjective_LookAt>(*object("Arrow"));
    objL->woLA = arrow;
    for (const char* name : {"Herd", "Spot", "Cave"}) {
      targets.push_back(object(name));
      objL->level9_Objectives.emplace_back(targets.back());
    }
    // Must exist before the first frame, in case the search by tag happens at start.
    if (withMeat) object("Meat(Clone)")->setTag("Wolf Meat");
    finish();
    frames(1);
  }
  std::string text(int row) const {
    return objL->objectivePanel_childCheckMarks[static_cast<size_t>(row)]->child(1)->getComponent<Text>()->text();
  }
};

}  // namespace

TEST(ObjectiveLevels, LevelNineArrowTakesTheMeatFoundByItsTag) {
  struct Case {
    bool meat;
    const char* second;
  };
  for (Case c : {Case{true, "Meat(Clone)"}, Case{false, "Spot"}}) {
    SCOPED_TRACE(c.second);
    Panel p(9, c.meat);
    // Start alone aims the arrow at entry 0; the first call then moves to entry 1, where tagged
    // meat takes the place of "Spot".
    EXPECT_EQ(p.arrow->target.get(), p.targets[0]);
    p.objL->changeWolf_ObjectiveArrow();
    EXPECT_EQ(p.arrow->target->name(), c.second);
    p.objL->changeWolf_ObjectiveArrow();
    EXPECT_EQ(p.arrow->target.get(), p.targets[2]);
    // Only the first move looks for meat.
    p.objL->currentWolf_Objective = 0;
    p.objL->level9_Objectives[1] = p.targets[1];
    // From index 1 the next call steps to entry 2, so the cave is expected whether or not there is
    // meat.
    p.objL->currentWolf_Objective = 1;
    p.objL->changeWolf_ObjectiveArrow();
    EXPECT_EQ(p.arrow->target.get(), p.targets[2]);
  }
}

TEST(ObjectiveLevels, AdvancingPastTheLastRowShowsEveryRowAndNoMore) {
  Panel p(11, false);
  // Eight rounds against six rows: the last ones have no row left to show and must change nothing
  // out of range.
  for (int n = 0; n < 8; ++n) {
    p.objL->changeObjective();
    p.objL->currentObjective_Number += 1;
    p.objL->objectivePopUp();
  }
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(p.objL->objectivePanel_childCheckMarks[static_cast<size_t>(i)]->activeSelf());
    EXPECT_TRUE(p.objL->objectivePanel_childCheckMarks[static_cast<size_t>(i)]->getComponent<Toggle>()->isOn());
  }
  EXPECT_EQ(p.text(5), "Return to the cave");
  EXPECT_EQ(p.objL->objective_dialoug_Obj.size(), 6u);
}

TEST(ObjectiveLevels, MissingRowsAndArrowAreSkipped) {
  Panel p(17, false);
  // With row 1 empty and the number at 2, the loop has to pass the gap: rows 0 and 2 must still
  // get their texts.
  p.objL->objectivePanel_childCheckMarks[1] = ObjRef{};
  p.objL->woLA = Ref<WolfObjective_LookAt>{};
  p.objL->currentObjective_Number = 2;
  EXPECT_NO_THROW(p.objL->objectivePopUp());
  EXPECT_NO_THROW(p.objL->changeWolf_ObjectiveArrow());
  EXPECT_EQ(p.text(0), "Investigate the sound source");
  EXPECT_EQ(p.text(2), "Return to the cave");
  // The index advances even though there is no arrow to turn.
  EXPECT_EQ(p.objL->currentWolf_Objective, 1);
}
