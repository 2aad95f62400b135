// The day-night timer: turns the sun about its own X axis at a fixed speed
// and, every frame, brightens its light while the sun is up and dims it while
// it is down. The campaign's level setup starts it; in the endless modes it
// starts by itself, pauses once at the limit angle and then lets the light
// die out.
#pragma once

#include "platform/runtime.h"

namespace dw {

class Gameplay_Script_Handler;
class Light;

class LevelTimer_System : public Component {
 public:
  ObjRef directionalLight;                            // the sun; carries a Light
  float directionalLight_Rotation_TimingLevel = 1;    // wait before the sun moves (read when the start routine starts)
  float angleLimiter = 90;                            // reported X angle below this: the sun is up
  float dividingFactor = 0.7f;                        // the sun turns 1 / dividingFactor degrees a second
  float multiplyingFactor = 1;                        // written by the level setup; not read
  float factor_ForIntensity = 0.00015f;               // intensity gained per frame while the sun is up
  float factor_ForNight = 0.0005f;                    // intensity lost per frame while down or fading
  float dayLight_Delay = 5;                           // the endless modes' pause at the limit angle
  bool limitTill_now = false;                         // the sun is running
  bool toggle_sunlight = false;                       // forced fading: stop when the light reaches 0
  bool once = false, inDelayMode = false;             // declared for the scenes; not used here
  Ref<Gameplay_Script_Handler> gsh;

  static void reflect(TypeBuilder<LevelTimer_System>& b);

  void awake() override;
  void update() override;

  // Starts the start routine (for a control or an event).
  void callDay_lightSystem();

  // Timed routines.
  Routine levelTiming_System();
  Routine levelTiming_System_Delay();

 private:
  Light& sunLight();
  void turnSun(SceneObject& sun, double degrees);
  float sunPitch(const SceneObject& sun);

  // The sun's light, looked up once per sun object.
  Ref<Light> light_;
  ObjectId lightOf_;
  // The turn is kept as a base rotation plus the degrees turned since, so
  // that a long day does not collect rounding from frame after frame of
  // small turns. Anything else rotating the sun starts a new base.
  ObjectId turnOf_;
  Quat turnBase_, lastWritten_;
  double turned_ = 0;
  // The sun's X Euler angle, read again only when its transform changed:
  // the end of one frame's update and the start of the next see one turn.
  ObjectId pitchOf_;
  uint64_t pitchVersion_ = 0;
  float pitch_ = 0;
};

}  // namespace dw
