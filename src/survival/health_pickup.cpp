/*
 * Heals the user if hurt, plays the sound that fits, and removes the pack after a use that healed.
 */
#include "survival/health_pickup.h"

#include "controls/play_audio_at_pos.h"
#include "platform/kit/player_status.h"

namespace dw {

void HealthPickup::reflect(TypeBuilder<HealthPickup>& b) {
  DW_FIELD(b, HealthPickup, myTransform);
  DW_FIELD(b, HealthPickup, healthToAdd);
  DW_FIELD(b, HealthPickup, removeOnUse);
  DW_FIELD(b, HealthPickup, pickupSound);
  DW_FIELD(b, HealthPickup, fullSound);
  DW_FIELD(b, HealthPickup, healthPickupReticle);
  DW_OP(b, HealthPickup, PickUpItem);
}
DW_REGISTER(HealthPickup);

void HealthPickup::start() { myTransform = gameObject(); }

void HealthPickup::PickUpItem(ObjRef user) {
  // A missing user or PlayerStatus ends the whole use here, so the pack stays.
  engine().guarded("user", [&] {
    PlayerStatus& status = *user->getComponent<PlayerStatus>();
    // Taken before healing, which may fill the health up; the sound and the removal below depend
    // on the earlier state.
    const bool hurt = status.hitPoints < status.maximumHitPoints;
    if (hurt) status.heal(healthToAdd);
    // Guarded separately, so a failing sound cannot keep the pack from being removed.
    if (ClipRef clip = hurt ? pickupSound : fullSound)
      engine().guarded("PlayAudioAtPos",
                       [&] { PlayAudioAtPos::instance->PlayClipAt(clip, object().position(), 0.75f, 1, 1); });
    if (hurt && removeOnUse) engine().destroy(gameObject());
  });
}

}  // namespace dw
