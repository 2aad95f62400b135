/*
 * Runs a small state machine on two slide flags, trigger entries and two stored gun numbers. A
 * slide function sets one flag and hides the pick button, update() moves the rig while a flag is
 * set, and entering a tagged gun volume clears both flags, writes the tag into the label and shows
 * the button. The label is the only record of which gun is in front, so pickUpButton_Event reads
 * it back. Once both stored numbers are above zero, update() calls finish(), which hands control
 * back and destroys the rig.
 */
#include "gameplay/weapons_camera_look_at_mover.h"

#include "campaign/objective_levels.h"
#include "controls/camera_kick.h"
#include "controls/input_control.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/widgets.h"

namespace dw {

namespace {

using W = WeaponsCamera_LookAtMover;

// One row ties a gun's tag to the member holding its object, the number stored for it and the
// slide that follows its pick. The tags are compared exactly, and onTriggerEnter repeats them, so
// a new gun needs both places.
struct GunType {
  const char* tag;
  ObjRef W::*gun;
  int32_t weaponNumber;
  bool slidesLeft;  // after the pick; the row's right end slides right
};

constexpr GunType kGuns[] = {
    {"Shortgun", &W::shortGun, 3, true}, {"Sniper", &W::sniper, 7, true}, {"SMG", &W::smg, 4, true},
    {"M4", &W::m4, 6, true},             {"M1911", &W::m1911, 2, false},
};

const GunType* gunType(std::string_view tag) {
  for (const GunType& g : kGuns)
    if (tag == g.tag) return &g;
  return nullptr;
}

}  // namespace

void WeaponsCamera_LookAtMover::reflect(TypeBuilder<W>& b) {
  DW_FIELD(b, W, smoothOut_Value);
  DW_FIELD(b, W, leftButton_Pressed);
  DW_FIELD(b, W, RightButton_Pressed);
  DW_FIELD(b, W, moving);
  DW_FIELD(b, W, once);
  DW_FIELD(b, W, left_button);
  DW_FIELD(b, W, rightButton);
  DW_FIELD(b, W, control_buttons);
  DW_FIELD(b, W, pickUp_button);
  DW_FIELD(b, W, touchArea);
  DW_FIELD(b, W, movement_Buttons);
  DW_FIELD(b, W, movement_Joystick);
  DW_FIELD(b, W, pickUpRadio);
  DW_FIELD(b, W, fpsCamera);
  DW_FIELD(b, W, pickUp_Type);
  DW_FIELD(b, W, shortGun);
  DW_FIELD(b, W, sniper);
  DW_FIELD(b, W, m4);
  DW_FIELD(b, W, m1911);
  DW_FIELD(b, W, smg);
  DW_FIELD(b, W, gsh);
  DW_FIELD(b, W, ic);
  DW_FIELD(b, W, camera_transformHelpers);
  DW_OP(b, W, leftButton_Function);
  DW_OP(b, W, rightButton_Function);
  DW_OP(b, W, pickUpButton_Event);
  DW_OP(b, W, disablePick_upButton);
}
DW_REGISTER(WeaponsCamera_LookAtMover);

void W::setActive(const ObjRef& o, bool on, const char* what) {
  step(what, [&] { o->setActive(on); });
}

// Without a label the result matches no row of kGuns, so a pick does nothing.
std::string W::type() const {
  const Text* t = pickUp_Type.get();
  return t ? t->text() : std::string();
}

void W::onEnable() { setActive(control_buttons, true, "control_buttons"); }

void W::update() {
  const float dx = smoothOut_Value * engine().deltaTime();
  // With both flags set the rig moves right. A flag stays set between frames, so a slide runs on
  // until a gun's trigger clears it.
  if (leftButton_Pressed && !RightButton_Pressed)
    object().translate({-dx, 0, 0}, false);
  else if (RightButton_Pressed)
    object().translate({dx, 0, 0}, false);
  PrefStore& prefs = engine().prefs();
  // The test looks at the stored numbers and not at picks made here, so guns stored earlier count
  // as well.
  if (prefs.getInt("Secondary_Weapon") > 0 && prefs.getInt("Primary_Weapon") > 0 && !once) finish();
}

void W::onTriggerEnter(Collider& other) {
  const SceneObject& gun = other.object();
  const std::string& tag = gun.tag();
  if (tag == "Shortgun") {
    setActive(left_button, true, "left_button");
    setActive(rightButton, false, "rightButton");
  } else if (tag == "Sniper" || tag == "SMG" || tag == "M4") {
    setActive(left_button, true, "left_button");
    setActive(rightButton, true, "rightButton");
  } else if (tag == "M1911") {
    setActive(left_button, false, "left_button");
    setActive(rightButton, true, "rightButton");
  } else {
    // An unknown tag returns before the flags are cleared, so the rig slides on past other
    // triggers.
    return;
  }
  leftButton_Pressed = false;
  RightButton_Pressed = false;
  step("pickUp_Type", [&] { pickUp_Type->setText(tag); });
  moving = false;
  setActive(pickUp_button, true, "pickUp_button");
}

void W::leftButton_Function() {
  leftButton_Pressed = true;
  RightButton_Pressed = false;
  setActive(pickUp_button, false, "pickUp_button");
}

void W::rightButton_Function() {
  RightButton_Pressed = true;
  leftButton_Pressed = false;
  setActive(pickUp_button, false, "pickUp_button");
}

// Picks the gun in front of the rig and slides on. The button is hidden while
// sliding, so one gun cannot be picked twice.
void W::pickUpButton_Event() {
  const GunType* g = gunType(type());
  if (!g) return;
  step("gun", [&] { engine().destroy(this->*(g->gun)); });
  if (g->slidesLeft)
    leftButton_Function();
  else
    rightButton_Function();
  PrefStore& prefs = engine().prefs();
  // The first empty key takes the number: picking M4 and then Sniper stores 6 as primary and 7 as
  // secondary. With both filled, nothing is stored.
  if (prefs.getInt("Primary_Weapon") == 0)
    prefs.setInt("Primary_Weapon", g->weaponNumber);
  else if (prefs.getInt("Secondary_Weapon") == 0)
    prefs.setInt("Secondary_Weapon", g->weaponNumber);
}

void W::disablePick_upButton() {
  step("pickUp_button", [&] { pickUp_button->getComponent<Button>()->interactable = false; });
}

void W::finish() {
  // Set before the steps so that a further update() cannot repeat the ending.
  once = true;
  step("camera kick", [&] { fpsCamera->child(0)->getComponent<CameraKick>()->setEnabled(true); });
  setActive(touchArea, true, "touchArea");
  setActive(control_buttons, false, "control_buttons");
  setActive(pickUpRadio, true, "pickUpRadio");
  // Stays false if the input control is missing, which shows the movement buttons.
  bool joystick = false;
  step("ic", [&] { joystick = ic->using_joyStick; });
  setActive(joystick ? movement_Joystick : movement_Buttons, true, joystick ? "movement_Joystick" : "movement_Buttons");
  step("gsh", [&] { gsh->destory_Weapons(); });
  step("objective", [&] {
    Objective_levels& objL = *gsh->objL;
    objL.advance();
  });
  for (const ObjRef& helper : camera_transformHelpers) engine().destroy(helper);
  engine().destroy(object().ref());
}

// Looks only at the direct parent. It neither stops the slide nor writes the label; the rig's own
// handler does that.
void GunTriggerDetector::onTriggerEnter(Collider&) {
  SceneObject* parent = object().parentPtr();
  W* rig = parent ? parent->component<W>() : nullptr;
  if (!rig) {
    logDebug(object().path() + ": no weapon-choice rig on the parent");
    return;
  }
  engine().guarded("pickUp_button", [&] { rig->pickUp_button->setActive(true); });
}
DW_REGISTER(GunTriggerDetector);

}  // namespace dw
