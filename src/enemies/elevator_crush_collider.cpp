/*
 * Deals the player more damage than the maximum hit points on contact, then plays the sound and
 * sets fxPlayed. The flag is set last, so a contact that finds no PlayerStatus does not use up the
 * trigger.
 */
#include "enemies/elevator_crush_collider.h"

#include "controls/play_audio_at_pos.h"
#include "platform/kit/player_status.h"
#include "platform/physics.h"

namespace dw {

void ElevatorCrushCollider::reflect(TypeBuilder<ElevatorCrushCollider>& b) {
  DW_FIELD(b, ElevatorCrushCollider, squishSnd);
  DW_FIELD(b, ElevatorCrushCollider, fxPlayed);
}
DW_REGISTER(ElevatorCrushCollider);

void ElevatorCrushCollider::onTriggerEnter(Collider& other) {
  SceneObject& body = other.object();
  if (fxPlayed || !body.compareTag("Player")) return;
  PlayerStatus* status = body.component<PlayerStatus>();
  if (!status) return;
  // One more than the maximum exceeds any health up to it: 101 for a maximum of 100.
  status->takeDamage(status->maximumHitPoints + 1);
  engine().guarded("PlayAudioAtPos",
                   [&] { PlayAudioAtPos::instance->PlayClipAt(squishSnd, body.position(), 0.75f, 1, 1); });
  fxPlayed = true;
}

}  // namespace dw
