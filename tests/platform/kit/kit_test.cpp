// The player's side of the shooter kit: the stick kit, the motor, the weapon
// inventory and weapons, and the use action.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/input_control.h"
#include "platform/input.h"
#include "platform/kit/player_motor.h"
#include "platform/kit/player_status.h"
#include "platform/kit/touch_stick.h"
#include "platform/kit/use_action.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/kit/weapons.h"
#include "platform/physics.h"
#include "platform/prefs.h"

using namespace dw;

namespace {

// Emptied by the fixture's constructor and by take(), so a message is seen by one check only.
std::vector<std::string> g_log;

// Records damage and use messages: "<object> damage <amount>", "<object> used by <user>".
class Receiver : public Component {
 public:
  // The kit does not know this class; a hit or a use can reach these methods only through the
  // names registered here.
  static void reflect(TypeBuilder<Receiver>& b) {
    DW_OP(b, Receiver, ApplyDamage);
    DW_OP(b, Receiver, PickUpItem);
  }
  // The fraction is cut off, so the tests use whole amounts of damage.
  void ApplyDamage(float amount) { g_log.push_back(object().name() + " damage " + std::to_string(int(amount))); }
  void PickUpItem(ObjRef user) { g_log.push_back(object().name() + " used by " + (user ? user->name() : "?")); }
};
DW_REGISTER(Receiver);

struct StickKit : ::testing::Test {
  Engine engine;
  StickKit() {
    engine.makeCurrent();
    g_log.clear();
  }
  // The position is in world space even under a parent: Inner is made at x 5 below a Root at x 5.
  // The object belongs to the engine, so the reference is good only until it is destroyed.
  SceneObject& make(const std::string& name, Vec3 pos = {}, ObjRef parent = {}) {
    SceneObject& o = *engine.createObject(name, parent);
    o.setPosition(pos);
    return o;
  }
  // The tests count on 60 frames a second: 30 frames are half a second.
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame();
  }
  // Hands over the messages since the last call and leaves the log empty.
  std::vector<std::string> take() { return std::exchange(g_log, {}); }
};

TEST_F(StickKit, StickClampsAndKeepsItsDeflectionAfterRelease) {
  auto& stick = *make("Stick").addComponent<TouchStickInput>().get();
  EXPECT_TRUE(stick.released);
  stick.drag(-3, 0.5f);
  EXPECT_EQ(stick.horizontal, -1);
  EXPECT_EQ(stick.vertical, 0.5f);
  EXPECT_FALSE(stick.released);
  stick.release();
  EXPECT_TRUE(stick.released);
  // release() only sets the flag; the last deflection stays readable, unlike lift() in the next
  // test, which clears the axis.
  EXPECT_EQ(stick.vertical, 0.5f);
}

TEST_F(StickKit, PadDrivesItsVirtualAxesUntilLiftedOrSwitchedOff) {
  SceneObject& o = make("Pad");
  auto& pad = *o.addComponent<TouchStickInput>().get();
  pad.horizontalAxis = "Horizontal_Touch";
  pad.verticalAxis = "Vertical_Touch";
  // The axes are reached through static functions and not through the pad, so a value left behind
  // would outlive the touch that set it.
  const int h = TouchStickInput::axisId("Horizontal_Touch"), v = TouchStickInput::axisId("Vertical_Touch");
  pad.drag(0.5f, -0.25f);
  EXPECT_EQ(TouchStickInput::axis(h), 0.5f);
  EXPECT_EQ(TouchStickInput::axis(v), -0.25f);
  pad.lift();
  EXPECT_EQ(TouchStickInput::axis(h), 0);
  pad.drag(1, 1);
  // The finger is still down here: switching the pad off has to clear both axes by itself.
  o.setActive(false);
  EXPECT_EQ(TouchStickInput::axis(h), 0);
  EXPECT_EQ(TouchStickInput::axis(v), 0);
}

TEST_F(StickKit, TouchButtonHoldsItsNamedButtonFromTheNextFrame) {
  SceneObject& o = make("Jump");
  auto& b = *o.addComponent<TouchButton>().get();
  b.buttonName = "Jump";
  const int jump = engine.input().buttonId("Jump");
  b.press();
  // A press between frames is taken up by the next frame, which is then the only one to see
  // buttonDown.
  EXPECT_FALSE(engine.input().button(jump));
  frames(1);
  EXPECT_TRUE(engine.input().buttonDown(jump));
  frames(1);
  EXPECT_TRUE(engine.input().button(jump));
  EXPECT_FALSE(engine.input().buttonDown(jump));
  o.setActive(false);  // off screen: let go
  frames(1);
  EXPECT_FALSE(engine.input().button(jump));
}

// A player body with the mapping, the motor and its capsule.
struct PlayerBody : StickKit {
  SceneObject& player = make("Player", {0, 1, 0});
  SceneObject& look = make("Look");
  InputControl* ic = nullptr;
  PlayerMotor* motor = nullptr;
  PlayerBody() {
    player.setLayer(11);
    player.addComponent<PlayerStatus>();
    ic = player.addComponent<InputControl>().get();
    player.addComponent<CharacterController>();
    motor = player.addComponent<PlayerMotor>().get();
    motor->lookObj = &look;
    // Lets the components start with the others and lookObj in place. A test that sets a further
    // reference afterwards calls start() again itself.
    frames(1);
  }
};

// Once a restart has begun the mapping holds fire and leaves every other
// input as it was, whatever the player does in the frames left.
TEST_F(PlayerBody, ARestartHoldsFireAndFreezesTheInput) {
  engine.input().hold("Fire");
  engine.input().hold("Jump");
  frames(1);
  ASSERT_TRUE(ic->fireHold);
  ASSERT_TRUE(ic->jumpHold);
  player.component<PlayerStatus>()->restarting = true;
  // Both changes would show if the mapping still ran: jumpHold would drop and moveY would rise.
  // Fire is still held, so fireHold can only be off because of the restart.
  engine.input().release("Jump");
  engine.input().setAxis("Joystick Move Y", 1);
  frames(2);
  EXPECT_FALSE(ic->fireHold);
  EXPECT_TRUE(ic->jumpHold);
  EXPECT_EQ(ic->moveY, 0);
}

// The stored crosshair colour is the crosshair's from the start once one was
// chosen; without a choice the kit's own colour stays. The crosshair itself
// is shown only when play begins.
TEST(PlayerCrosshair, TakesTheStoredColourAtTheStartOnceChosen) {
  for (int chosen : {0, 1}) {
    SCOPED_TRACE(chosen);
    Engine engine;
    engine.makeCurrent();
    // The preferences are written before the component is added, so they are there however early
    // it reads them.
    engine.prefs().setInt("crosshair_set", chosen);
    engine.prefs().setFloat("crosshair_Color_R", 0.25f);
    engine.prefs().setFloat("crosshair_Color_G", 1);
    engine.prefs().setFloat("crosshair_Color_B", 0.5f);
    SceneObject& player = *engine.createObject("Player");
    PlayerStatus* status = player.addComponent<PlayerStatus>().get();
    // The stored colour must arrive even though the component is switched off before the first
    // frame.
    status->setEnabled(false);
    engine.frame();
    const Color expected = chosen ? Color{0.25f, 1, 0.5f, 1} : Color::white();
    EXPECT_EQ(status->crosshairColor, expected);
    EXPECT_FALSE(status->crosshairEnabled);
  }
}

TEST_F(PlayerBody, MovesAtTheSameSpeedWhateverTheInput) {
  // Without a limit the diagonal would cover 4 * 1.41 = 5.7 m, and a button held along with the
  // stick would add to it. Below full deflection the speed follows the stick.
  struct Case {
    const char* what;
    float x, y;  // the gamepad stick, no dead zone
    bool button, sprint;
    float metres;  // in 1 s
  } cases[] = {
      {"forward", 0, 1, false, false, 4},
      {"diagonal", 1, 1, false, false, 4},
      {"button and stick", 0, 1, true, false, 4},
      {"half a stick", 0, 0.5f, false, false, 2},
      {"sprint", 0, 1, false, true, 7},
      {"sprint backwards walks", 0, -1, false, true, 4},
  };
  // With a dead zone half a stick would not have to mean half the speed.
  ic->deadzone = 0;
  for (const Case& c : cases) {
    player.setPosition({0, 1, 0});
    ic->forwardHold = c.button;
    ic->sprintHold = c.sprint;
    engine.input().setAxis("Joystick Move X", c.x);
    engine.input().setAxis("Joystick Move Y", c.y);
    frames(60);
    // The cases follow each other without a pause, so the tolerance also shows that the speed
    // changes at once: a single frame at 7 instead of 4 m/s would be 0.05 m off.
    EXPECT_NEAR(distance(player.position(), {0, 1, 0}), c.metres, 1e-3f) << c.what;
  }
}

TEST_F(PlayerBody, MovesAlongTheLookYaw) {
  look.setEulerAngles({30, 90, 0});  // looking east and down
  ic->forward_button_Down();
  frames(60);
  // Only the yaw counts. Moving along the tilted view would cover 4 * cos 30 = 3.5 m here and
  // change the height, which is checked below.
  EXPECT_NEAR(player.position().x, 4, 1e-3f);
  EXPECT_NEAR(player.position().z, 0, 1e-3f);
  EXPECT_NEAR(player.position().y, 1, 1e-4f);
  EXPECT_NEAR(player.eulerAngles().y, 90, 1e-3f);
}

TEST_F(PlayerBody, JumpRisesToItsHeightAndCountsTheFall) {
  frames(1);
  engine.input().tap("Jump");
  frames(1);
  EXPECT_TRUE(motor->jumping);
  float top = 0;
  while (!motor->grounded) {
    top = std::max(top, player.position().y);
    engine.frame();
    // Ends the test if the player does not land, where the loop would otherwise run for ever.
    ASSERT_LT(engine.frameCount(), 200);
  }
  EXPECT_NEAR(top, 2, 0.05f);  // 1 m above the standing height
  EXPECT_FALSE(motor->jumping);
  EXPECT_EQ(motor->fallingDistance, 0);
  // Off a ledge: the distance grows from the highest point.
  player.setPosition({0, 4, 0});
  // Half a second, short enough to be still in the air.
  frames(30);
  EXPECT_FALSE(motor->grounded);
  EXPECT_NEAR(motor->fallingDistance, 4 - player.position().y, 0.05f);
}

TEST_F(PlayerBody, CrouchKeepsTheFeetAndLeanFollowsThePivot) {
  SceneObject& pivot = make("Lean", {0, 0.7f, 0}, &player);
  motor->leanObj = &pivot;
  // Run again because the pivot was set after the first start.
  motor->start();
  ic->crouch_Button_Down();
  frames(1);
  EXPECT_TRUE(motor->crouched);
  EXPECT_NEAR(player.position().y, 0.6f, 1e-5f);
  ic->crouch_Button_Up();
  engine.input().hold("Lean Left");
  // At that rate the lean would reach 2 in this time, so the exact -1 below shows that it is
  // limited.
  frames(30);  // half a second at 4 a second: full lean
  EXPECT_NEAR(player.position().y, 1, 1e-5f);
  EXPECT_EQ(motor->leanAmt, -1);
  // The sideways shift is half the lean amount, and the pivot takes it over.
  EXPECT_EQ(motor->leanPos, -0.5f);
  EXPECT_NEAR(pivot.localPosition().x, -0.5f, 1e-6f);
}

TEST_F(PlayerBody, DetachesTheBodyFromItsParent) {
  SceneObject& root = make("Root", {5, 0, 0});
  SceneObject& inner = make("Inner", {5, 1, 0}, &root);
  inner.addComponent<CharacterController>();
  inner.addComponent<InputControl>();
  auto& m = *inner.addComponent<PlayerMotor>().get();
  frames(1);
  EXPECT_EQ(inner.parentPtr(), nullptr);
  // Its local x was 0 below Root, so x stays 5 only if detaching keeps the world position.
  EXPECT_EQ(inner.position().x, 5);
  auto& kept = *make("Kept", {}, &root).addComponent<PlayerMotor>().get();
  // Set before the first frame, because that is when the body is detached.
  kept.detachBody = false;
  frames(1);
  EXPECT_EQ(kept.object().parentPtr(), &root);
  (void)m;
}

// A player with three weapons in slots 1 (gun), 2 (gun, not had) and 3 (melee).
struct PlayerWeapons : PlayerBody {
  // The shots start from here, which is why the targets stand at the same height of 1.7.
  SceneObject& view = make("View", {0, 1.7f, 0});
  WeaponInventory* inv = nullptr;
  WeaponState *gun = nullptr, *spare = nullptr, *blade = nullptr;
  PlayerWeapons() {
    inv = player.addComponent<WeaponInventory>().get();
    inv->cameraObj = &view;
    gun = weapon("Gun", true);
    spare = weapon("Spare", false);
    blade = weapon("Blade", true);
    blade->meleeWeapon = true;
    blade->range = 2;
    // Slot 0 stays empty, so that an index in this list is the number given to get_weapon.
    inv->weaponOrder = {Ref<WeaponState>(), gun, spare, blade};
    // Called by hand once the order is filled in; the frame after it lets the selection settle
    // before a test begins.
    inv->start();
    frames(1);
  }
  WeaponState* weapon(const std::string& name, bool have) {
    auto* w = make(name, {}, &player).addComponent<WeaponState>().get();
    w->haveWeapon = have;
    // 6 frames between shots and 30 for a reload. With 3 rounds in the clip and 4 spare, one full
    // reload leaves a single round.
    w->fireRate = 0.1f;
    w->bulletsPerClip = 3;
    w->bulletsLeft = 3;
    w->ammo = 4;
    w->reloadTime = 0.5f;
    return w;
  }
  SceneObject& target(const std::string& name, Vec3 pos) {
    SceneObject& t = make(name, pos);
    t.addComponent<BoxCollider>();
    return t;
  }
};

TEST_F(PlayerWeapons, SelectsOnANewSlotFlagOnlyAndOnlyWhatThePlayerHas) {
  EXPECT_EQ(inv->currentWeapon, 1);
  EXPECT_TRUE(gun->object().activeSelf());
  EXPECT_FALSE(blade->object().activeSelf());
  ic->get_weapon(3);
  frames(1);
  EXPECT_EQ(inv->currentWeapon, 3);
  EXPECT_TRUE(blade->object().activeSelf());
  EXPECT_FALSE(gun->object().activeSelf());
  ic->get_weapon(2);  // not had
  frames(1);
  EXPECT_EQ(inv->currentWeapon, 3);
  // Goes past the input on purpose, to leave the flag and the current weapon in disagreement.
  inv->selectWeapon(1);  // the flag still says 2: nothing re-selects
  frames(2);
  EXPECT_EQ(inv->currentWeapon, 1);
  // The d-pad steps over the weapon the player does not have; drop leaves it.
  engine.input().setAxis("Xbox Dpad X", 1);
  frames(1);
  EXPECT_EQ(inv->currentWeapon, 3);
  // Centred again, so that the d-pad has no part in what the drop selects.
  engine.input().setAxis("Xbox Dpad X", 0);
  engine.input().tap("Drop Weapon");
  frames(1);
  EXPECT_FALSE(blade->haveWeapon);
  EXPECT_EQ(inv->currentWeapon, 1);
  ic->holster_weapon();
  frames(1);
  EXPECT_FALSE(gun->object().activeSelf());
  ic->holster_weapon();
  frames(1);
  EXPECT_TRUE(gun->object().activeSelf());
}

TEST_F(PlayerWeapons, FiringHitsTheNearestReceiverAlongTheView) {
  SceneObject& near = target("Near", {0, 1.7f, 10});
  // Near and Far both listen, so a shot that went on through the first would log two lines.
  near.addComponent<Receiver>();
  target("Far", {0, 1.7f, 20}).addComponent<Receiver>();
  SceneObject& npc = make("Npc", {3, 0, 0});
  npc.addComponent<Receiver>();
  SceneObject& limb = make("Limb", {3, 1.7f, 5}, &npc);
  limb.addComponent<BoxCollider>();
  gun->damage = 20;
  ic->fire_gun_down();
  frames(1);
  EXPECT_EQ(take(), (std::vector<std::string>{"Near damage 20"}));
  EXPECT_EQ(gun->bulletsLeft, 2);
  EXPECT_FLOAT_EQ(gun->shootStartTime, static_cast<float>(engine.time()));
  ic->fire_gun_up();
  // A collider of a character passes the hit to the character itself.
  view.lookAt({3, 1.7f, 5});
  engine.destroy(near.ref());
  // Longer than the 0.1 s between shots, so the second pull is not held back by the first.
  frames(10);
  ic->fire_gun_down();
  frames(1);
  EXPECT_EQ(take(), (std::vector<std::string>{"Npc damage 20"}));
}

TEST_F(PlayerWeapons, EmptyClipsReloadFromTheSpareAmmunition) {
  ic->fire_gun_down();
  frames(25);  // shots at 0, 0.1 and 0.2 s; empty at 0.3 s starts the reload
  ic->fire_gun_up();
  EXPECT_EQ(gun->shotsFired, 3);
  EXPECT_EQ(gun->bulletsLeft, 0);
  EXPECT_TRUE(gun->reloading);
  // The reload that began at about 0.3 s ends at about 0.8 s; 55 frames have passed by now, which
  // is 0.92 s.
  frames(30);
  EXPECT_FALSE(gun->reloading);
  EXPECT_EQ(gun->bulletsLeft, 3);
  EXPECT_EQ(gun->ammo, 1);
  // A full clip does not reload; the last spare round tops it up.
  ic->reload_gun();
  frames(1);
  EXPECT_FALSE(gun->reloading);
  gun->Fire();
  ic->reload_gun();
  // One frame to take the request and 30 for the reload. The clip needs one round and one is left.
  frames(31);
  EXPECT_EQ(gun->bulletsLeft, 3);
  EXPECT_EQ(gun->ammo, 0);
}

TEST_F(PlayerWeapons, SemiAutomaticFiresOncePerPull) {
  gun->semiAuto = true;
  ic->fire_gun_down();
  // Long enough for an automatic gun to empty its clip of 3.
  frames(30);
  EXPECT_EQ(gun->shotsFired, 1);
  ic->fire_gun_up();
  // The release has to be seen by a frame before the next pull counts as a new one.
  frames(1);
  ic->fire_gun_down();
  frames(1);
  EXPECT_EQ(gun->shotsFired, 2);
  ic->fire_gun_up();
  // "Fire Mode" switches back to automatic.
  engine.input().tap("Fire Mode");
  frames(1);
  EXPECT_FALSE(gun->semiAuto);
}

TEST_F(PlayerWeapons, PuttingTheWeaponAwayCancelsItsReload) {
  // Leaves room in the clip, so a reload that finished after all would show in the count.
  gun->bulletsLeft = 1;
  ic->reload_gun();
  frames(1);
  EXPECT_TRUE(gun->reloading);
  ic->get_weapon(3);
  frames(1);
  EXPECT_FALSE(gun->reloading);
  frames(60);  // the reload request is over
  ic->get_weapon(1);
  // Twice the reload time, so a reload taken up again with the weapon would be over.
  frames(60);
  EXPECT_EQ(gun->bulletsLeft, 1);
}

TEST_F(PlayerWeapons, MeleeNeedsNoAmmunitionAndHasAShortReach) {
  ic->get_weapon(3);
  frames(1);
  target("Post", {0, 1.7f, 1.5f}).addComponent<Receiver>();
  // Beyond the blade's range of 2: it must stay untouched even once Post no longer stands in
  // front.
  target("Tree", {0, 1.7f, 3}).addComponent<Receiver>();
  blade->bulletsLeft = 0;
  blade->damage = 25;
  ic->fire_gun_down();
  frames(1);
  EXPECT_EQ(take(), (std::vector<std::string>{"Post damage 25"}));
  engine.destroy(engine.find("Post"));
  // Fire is still held, so the blade goes on swinging during this second.
  frames(60);
  EXPECT_TRUE(take().empty());
}

TEST_F(PlayerBody, UseReachesTheNearestUsableObjectOncePerPress) {
  SceneObject& view = make("View", {0, 1.7f, 0});
  auto& use = *player.addComponent<UseAction>().get();
  use.cameraObj = &view;
  use.start();
  // An item whose collider sits on a child; an untagged trigger in front of it.
  SceneObject& item = make("Item", {0, 1.7f, 2});
  item.addComponent<Receiver>();
  SceneObject& handle = make("Handle", {0, 1.7f, 2}, &item);
  // The tag and the collider are on the child, while the message has to arrive at the parent,
  // which has the receiver.
  handle.setTag("Usable");
  handle.addComponent<SphereCollider>()->radius = 0.2f;
  make("Zone", {0, 1.7f, 1}).addComponent<BoxCollider>()->isTrigger = true;
  ic->useHoldPressed();
  // The button is held for three frames, but the list below has one message.
  frames(3);
  EXPECT_EQ(take(), (std::vector<std::string>{"Item used by Player"}));
  ic->useHoldUp();
  frames(1);
  // Out of reach, or behind a wall: nothing.
  use.reachDistance = 1.5f;
  ic->useHoldPressed();
  frames(1);
  ic->useHoldUp();
  use.reachDistance = 2.5f;
  make("Wall", {0, 1.7f, 1.5f}).addComponent<BoxCollider>()->size = {2, 2, 0.1f};
  // Lets a frame see the release, so that the next press is a new one. The item is within 2.5 m
  // again, so only the wall can keep it from being used.
  frames(1);
  ic->useHoldPressed();
  frames(1);
  EXPECT_TRUE(take().empty());
}

}  // namespace
