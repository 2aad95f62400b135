// The goal marker that ends a campaign level. While it is switched on it
// shows the distance from the player (or, in the wolf levels, from the wolf)
// on its floating label; within 3 m it lets the sun set fast, shows the
// end-of-level scenery and asks the gameplay controller for the
// level-complete dialog. It also carries the ambush ending of a scripted
// encounter and the ending of the final level, which fades to "Ending".
#pragma once

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class LevelTimer_System;
class Light;
class TextMesh;

// What both goal markers (this one and the nightfall marker) share.
namespace goal_marker {

// The marker's distance label: the 3D text on its first child's first child.
Ref<TextMesh> findLabel(const SceneObject& marker);
// "12 M" for 12.4 m: whole metres, rounded, then " M".
std::string distanceText(float metres);
// The sun of the day-night timer (its light), or missing.
Ref<Light> sunLight(const LevelTimer_System& timer);

}  // namespace goal_marker

class LevelComplete_Mechs : public Component {
 public:
  ObjRef fps_player;
  ObjRef levelCompleteStuff;
  ObjRef canvasObject;
  ObjRef otherCamera;
  ObjRef wolf_LevelComplete;
  ObjRef levelCompleteFireDisplay;
  ObjRef SmokeDisplay;
  ObjRef wolf;
  ObjRef FadeEffect;
  float total_distance_Player = 0;
  bool once = false;
  bool usingWolf = false;
  Ref<Gameplay_Script_Handler> gsh;
  Ref<LevelTimer_System> lts;

  static void reflect(TypeBuilder<LevelComplete_Mechs>& b);

  void awake() override;
  void start() override;
  void update() override;

  // The ambush ending of a scripted encounter, without the sunset.
  void levelComplete_Ambush();
  // The level ends at once (the second half of the ambush ending).
  void delayedComplete_Ambush();
  // The same, also hiding the wolf of the end scenery (for an animation event
  // or a control; no logic calls it).
  void delayedComplete_GameComplete();

  // Timed routines.
  Routine delayedFind();
  Routine delayedComplete();
  Routine delayed_FadeComplete();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  int level() const;
  // Hides the controls and the crosshair, shows the end scenery, takes the
  // player out and asks for the level-complete dialog.
  void endLevelNow();
  Ref<TextMesh> label_;
};

}  // namespace dw
