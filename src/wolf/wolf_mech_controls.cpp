/*
 * Turns button events into flags and clips, which update then reads each frame to move the wolf or
 * start the idle clip once. The run and walk flags follow the held buttons, while the attack and
 * jump flags are cleared by routines when their time is up. Each press also clears noInteraction
 * and alreadyCalled, which arms the next idle period.
 */
#include "wolf/wolf_mech_controls.h"

#include "platform/animation.h"
#include "platform/widgets.h"
#include "wolf/wolf_health_system.h"

namespace dw {

namespace {
using W = Wolf_Mech_Controls;
// The draw in delayedAttacking_Anim, range(0, 3), excludes 3, so its bounds have to follow the
// number of clips here.
constexpr const char* kAttackClips[] = {"Attack", "Attack 2", "Attack Jump"};
}  // namespace

void Wolf_Mech_Controls::reflect(TypeBuilder<W>& b) {
  DW_FIELD(b, W, wolf_Player);
  DW_FIELD(b, W, attack_Button_Canavas);
  DW_FIELD(b, W, walkSpeed);
  DW_FIELD(b, W, runSpeed);
  DW_FIELD(b, W, noInteraction);
  DW_FIELD(b, W, runButton);
  DW_FIELD(b, W, walkButton);
  DW_FIELD(b, W, attackButton);
  DW_FIELD(b, W, jumpButton);
  DW_FIELD(b, W, alreadyCalled);
  DW_OP(b, W, runButton_State);
  DW_OP(b, W, walkButton_State);
  DW_OP(b, W, attackButton_State);
  DW_OP(b, W, jumpButton_State);
  DW_OP(b, W, callIdleAnimation);
}
DW_REGISTER(Wolf_Mech_Controls);

void Wolf_Mech_Controls::play(const char* clip) {
  if (Animation* a = object().component<Animation>()) a->Play(clip);
}

bool Wolf_Mech_Controls::playing(const char* clip) const {
  const Animation* a = object().component<Animation>();
  return a && a->IsPlaying(clip);
}

void Wolf_Mech_Controls::setAttackInteractable(bool on) {
  engine().guarded("attack_Button_Canavas", [&] { attack_Button_Canavas->getComponent<Button>()->interactable = on; });
}

void Wolf_Mech_Controls::start() {
  wolf_Player = gameObject();
  play("Idled");
}

void Wolf_Mech_Controls::update() {
  if (!runButton && !walkButton && !attackButton && !jumpButton) noInteraction = true;
  if (noInteraction) callIdleAnimation();
  const float dt = engine().deltaTime();
  // Run is tested before walk, so walkSpeed never applies while run is held. With runSpeed 6 and a
  // frame of 0.02 s he moves 0.12 units.
  if (runButton) {
    if (walkButton || attackButton) return;
    object().translate(object().forward() * (runSpeed * dt), false);
  } else if (walkButton && !attackButton) {
    object().translate(object().forward() * (walkSpeed * dt), false);
  }
}

void Wolf_Mech_Controls::moveState(const char* clip, bool& held, const std::string& tmp) {
  if (tmp == "Down") {
    // A press during a jump lets the jump clip finish but still records the hold, and jumpDelay
    // starts the matching clip afterwards.
    if (!playing("Jump High")) play(clip);
    noInteraction = false;
    alreadyCalled = false;
    held = true;
  } else if (tmp == "Up") {
    held = false;
  }
}

void Wolf_Mech_Controls::runButton_State(std::string tmp) { moveState("Run", runButton, tmp); }
void Wolf_Mech_Controls::walkButton_State(std::string tmp) { moveState("Walk", walkButton, tmp); }

void Wolf_Mech_Controls::attackButton_State() { startRoutine(delayedAttacking_Anim()); }

void Wolf_Mech_Controls::jumpButton_State() {
  startRoutine(jumpDelay());
  noInteraction = false;
  alreadyCalled = false;
  jumpButton = true;
}

void Wolf_Mech_Controls::callIdleAnimation() {
  if (alreadyCalled) return;
  // Set before the eating check, so an idle period that begins while he eats does not start the
  // idle clip from here later on.
  alreadyCalled = true;
  const WolfHealth_System* health = object().component<WolfHealth_System>();
  if (!health || !health->meatEating) play("Idled");
}

Routine Wolf_Mech_Controls::delayedAttacking_Anim() {
  setAttackInteractable(false);
  noInteraction = false;
  alreadyCalled = false;
  attackButton = true;
  play(kAttackClips[random().range(0, 3)]);
  // Both holds are dropped as if released, so a button kept down through the attack needs a new
  // "Down" before he moves again.
  walkButton_State("Up");
  runButton_State("Up");
  co_await waitSeconds(1);
  setAttackInteractable(true);
  attackButton = false;
}

Routine Wolf_Mech_Controls::jumpDelay() {
  play("Jump High");
  const Animation* a = object().component<Animation>();
  co_await waitSeconds(a ? a->length("Jump High") : 0.0f);
  jumpButton = false;
  // Run comes last, so its clip is the one left playing when both buttons are held.
  if (walkButton) play("Walk");
  if (runButton) play("Run");
}

}  // namespace dw
