// Camp tasks at the cave: the four torches and their counter, the barricade
// of wooden panels and the zombies that break it again, and the raft on the
// southern beach. Each task shows its on-screen button when the player comes
// near, plays its steps when the button is pressed and advances the objective
// when it is done; which levels use a task is fixed here.
#pragma once

#include <vector>

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class Level_Mech_Handler_Script;
class Objective_levels;
class Torches_InteractedWithHandler;

// One torch; its parent carries the counter. The button shows below 4 m.
class Simple_Torch_Interaction : public Component {
 public:
  ObjRef interactionButton;
  ObjRef fpsPlayer;
  ObjRef fireLight;  // the camp's fire light: a light and a flicker animator
  float total_Distance_from_player = 0;
  float torchNumber = 0;  // 1 to 4; from the object's name when the level starts
  bool interactedWith = false;

  static void reflect(TypeBuilder<Simple_Torch_Interaction>& b);

  void start() override;
  void update() override;

  // "Torch" → 1, "Torch (1)" → 2, "Torch (2)" → 3, "Torch (3)" → 4; 0 for another name.
  static int numberFromName(const std::string& name);
};

// The torches' parent: children 0 to 3 are the torches, each torch's child 0
// its flame.
class Torches_InteractedWithHandler : public Component {
 public:
  int32_t totalTorches_interacted = 0;
  ObjRef show_totalInteractedNumber;  // the HUD counter panel; child 0 holds the text
  ObjRef rtcFinalLevel_Complete;
  ObjRef animatedWooden_Panel;
  std::vector<ObjRef> woodenPanels;
  Ref<Simple_Torch_Interaction> sti;  // the torch the player stands at
  bool once = false;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<Objective_levels> objL;

  static void reflect(TypeBuilder<Torches_InteractedWithHandler>& b);

  void start() override;
  void update() override;

  void button_interaction();
  void updateTorchLight_Counter();

 private:
  int level() const;
};

// The barricade at the cave mouth: three panels, one a press, 2 s each. The
// button shows below 3 m.
class Animating_WoodenPanel : public Component {
 public:
  std::vector<ObjRef> animatingPanel;
  std::vector<ObjRef> staticPanels;
  ObjRef interactingPanel_Buttons;
  ObjRef fps_player;
  ObjRef FpsCamera;
  ObjRef zombiePlankDetection;
  float totalDistance = 0;
  int32_t iterator = 0;
  int32_t zombiesIndex_number = 0;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<Level_Mech_Handler_Script> lmhs;
  bool once = false;  // the camera is held on the first panel
  bool once_zombies = false;
  Ref<Objective_levels> objL;

  static void reflect(TypeBuilder<Animating_WoodenPanel>& b);

  void start() override;
  void update() override;

  void interaction_withPanels();
  Routine delayedAnimation_Spawn();

 private:
  int level() const;
  bool placing_ = false;  // a panel is being nailed; another press waits for it
};

// The trigger at the finished barricade: the first zombie body ("Flesh") in
// it starts the breaking, one panel every 10 s, then the zombies turn on the
// player.
class Baracade_Destroyer : public Component {
 public:
  Ref<Gameplay_Script_Handler> gsh;
  ObjRef brokenWood;
  ObjRef zombies;
  std::vector<ObjRef> woodenPanel;
  bool once = false;

  static void reflect(TypeBuilder<Baracade_Destroyer>& b);

  void onTriggerEnter(Collider& other) override;

  Routine delayed_woodenFalse();
};

// The raft site: marked once the trees are down, its button shows within
// 8 m, and the raft grows one piece every 0.1 s (94 pieces) in a cut scene.
class Raft_HintDetection : public Component {
 public:
  static constexpr int kPieces = 94;

  ObjRef fpsPlayer;
  ObjRef interactionButtons;
  ObjRef cutSceneRaft_Creation;
  ObjRef raftBuilding;
  ObjRef raftHint;
  ObjRef pole;
  ObjRef canvasObject;
  float totalDistance = 0;
  bool once = false;
  bool raftBool_once = false;
  Ref<Gameplay_Script_Handler> gsh;
  int32_t childNumber = 0;
  Ref<Objective_levels> objL;

  static void reflect(TypeBuilder<Raft_HintDetection>& b);

  void start() override;
  void update() override;

  void InteractionWithRaft();
  Routine delayed_RaftBuidling(int32_t temp);
  Routine delayedFindCanvas();

 private:
  bool building_ = false;
};

}  // namespace dw
