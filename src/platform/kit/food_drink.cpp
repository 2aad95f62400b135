/*
 * Applies the effect of eating or drinking an item, then the level rules tied to it. start looks
 * up the resource system and the player's status. PickUpItem calls consume, stops if that returns
 * false, and otherwise updates counters and objectives by object name and level before remove
 * takes the item away. The follow-up work runs in guarded steps, so a missing reference in one
 * does not keep later steps from running.
 */
#include "platform/kit/food_drink.h"

#include "campaign/objective_levels.h"
#include "controls/play_audio_at_pos.h"
#include "gameplay/gameplay_script_handler.h"
#include "platform/kit/player_status.h"
#include "platform/render.h"
#include "survival/new_pick_up_handler.h"
#include "survival/resource_management_system.h"

namespace dw {

namespace {
constexpr float kVolume = 0.75f;
constexpr int32_t kMeatHunger18 = 40;  // a buffalo's meat in the hunt of level 18
constexpr int32_t kMeatFood = 3;       // units of food in a piece of meat

Ref<Resource_Management_System> findResources() {
  ObjRef o = Engine::current().find("Resource Management System");
  return o ? o->getComponent<Resource_Management_System>() : Ref<Resource_Management_System>();
}
}  // namespace

void ConsumableItem::reflect(TypeBuilder<ConsumableItem>& b) {
  DW_FIELD(b, ConsumableItem, playerObj);
  DW_FIELD(b, ConsumableItem, myTransform);
  DW_FIELD(b, ConsumableItem, removeOnUse);
  DW_FIELD(b, ConsumableItem, pickupSound);
  DW_FIELD(b, ConsumableItem, fullSound);
}
DW_REGISTER(ConsumableItem);

// Keeps a player or status set beforehand and looks up only what is empty. If no player is found,
// status stays empty and consume refuses the item.
void ConsumableItem::setUp(Ref<PlayerStatus>& status) {
  myTransform = gameObject();
  if (!playerObj) playerObj = engine().findWithTag("Player");
  if (!status && playerObj) status = playerObj->getComponent<PlayerStatus>();
}

// A case-sensitive substring match, so "Pickup_Apple (2)" counts as an apple too.
bool ConsumableItem::nameHas(const char* part) const { return object().name().find(part) != std::string::npos; }

int ConsumableItem::level() const {
  Gameplay_Script_Handler* g = Gameplay_Script_Handler::gsh.get();
  return g ? g->selectedLevel_Prefs : 0;
}

void ConsumableItem::playAtItem(ClipRef clip) {
  step("PlayAudioAtPos", [&] { PlayAudioAtPos::instance->PlayClipAt(clip, object().position(), kVolume, 1, 1); });
}

// A false result leaves the player's points and health untouched, and the callers then return
// before any counting or removal.
bool ConsumableItem::consume(const Ref<PlayerStatus>& player, bool thirst, int32_t amount, int32_t health) {
  PlayerStatus* status = player.get();
  if (!status) {
    logDebug(object().path() + ": no player status; not used");
    return false;
  }
  // Both the points and the switch count: 20 thirst points with usePlayerThirst off still mean no
  // need.
  const bool needed = thirst ? status->thirstPoints > 0 && status->usePlayerThirst
                             : status->hungerPoints > 0 && status->usePlayerHunger;
  if (!needed) {
    playAtItem(fullSound);
    return false;
  }
  if (thirst)
    status->changeThirst(-amount);
  else
    status->changeHunger(-amount);
  status->heal(static_cast<float>(health));
  playAtItem(pickupSound);
  return true;
}

void ConsumableItem::remove(const ObjRef& model) {
  if (!removeOnUse) return;
  // The first child decides: if it is absent or inactive the object is destroyed at once;
  // otherwise only the renderer is switched off here and the handler on that child takes over.
  ObjRef staging = object().child(0);
  if (!staging || !staging->activeSelf()) {
    engine().destroy(gameObject());
    return;
  }
  step("renderer", [&] {
    if (MeshRenderer* r = model->component<MeshRenderer>()) r->setEnabled(false);
  });
  step("staging", [&] { staging->getComponent<NewPick_Up_Handler>()->objectDestroyed_RefreshEveryThing(); });
}

// ---- food ----------------------------------------------------------------------

void FoodItem::reflect(TypeBuilder<FoodItem>& b) {
  DW_FIELD(b, FoodItem, hungerToRemove);
  DW_FIELD(b, FoodItem, healthToRestore);
  DW_FIELD(b, FoodItem, FPSPlayerComponent);
  DW_FIELD(b, FoodItem, rms);
  DW_FIELD(b, FoodItem, objL);
  DW_OP(b, FoodItem, PickUpItem);
}
DW_REGISTER_DERIVED(FoodItem, ConsumableItem);

void FoodItem::start() {
  // Must come before the objL lookup, which reads through rms.
  rms = findResources();
  if (nameHas("Meat")) {
    step("rms", [&] { objL = rms->objL; });
    object().setPosition(object().position() + Vec3{0, 1, 0});
  }
  if (level() == 18) hungerToRemove = kMeatHunger18;
  setUp(FPSPlayerComponent);
}

void FoodItem::advanceObjective() {
  step("objective", [&] { objL->advance(); });
}

void FoodItem::PickUpItem(ObjRef) {
  if (!consume(FPSPlayerComponent, false, hungerToRemove, healthToRestore)) return;
  if (nameHas("Pickup_Apple")) step("rms", [&] { rms->UpdateFood_Used(rms->totalApples_Used + 1); });
  if (nameHas("Meat")) {
    const int lv = level();
    if (lv == 18) {
      step("gsh", [&] {
        Gameplay_Script_Handler& g = *Gameplay_Script_Handler::gsh;
        g.totalBuffalo_killed += 1;
        hungerToRemove = kMeatHunger18;
        // The first piece only brings the count to 1; the second makes it 2, calls
        // return_back_cave and advances the objective. The equality keeps a third from doing so
        // again.
        if (g.totalBuffalo_killed == 2) {
          g.return_back_cave(17);
          advanceObjective();
        }
      });
    } else if (lv == 23) {
      // The objective advances outside this step, so a missing handler does not hold it back; on
      // level 18 it is reached only if the step gets that far.
      step("gsh", [&] { Gameplay_Script_Handler::gsh->return_back_cave(22); });
      advanceObjective();
    } else {
      // Passes the new total, not the increase: 4 used becomes 7.
      step("rms", [&] { rms->UpdateFood_Used(rms->totalApples_Used + kMeatFood); });
      advanceObjective();
    }
  }
  remove(gameObject());
}

// ---- drink ---------------------------------------------------------------------

void DrinkItem::reflect(TypeBuilder<DrinkItem>& b) {
  DW_FIELD(b, DrinkItem, thirstToRemove);
  DW_FIELD(b, DrinkItem, healthToRestore);
  DW_FIELD(b, DrinkItem, FPSPlayerComponent);
  DW_FIELD(b, DrinkItem, rms);
  DW_OP(b, DrinkItem, PickUpItem);
}
DW_REGISTER_DERIVED(DrinkItem, ConsumableItem);

void DrinkItem::start() {
  rms = findResources();
  setUp(FPSPlayerComponent);
}

void DrinkItem::PickUpItem(ObjRef) {
  if (!consume(FPSPlayerComponent, true, thirstToRemove, healthToRestore)) return;
  if (nameHas("Pickup_Canteen")) step("rms", [&] { rms->UpdateCans_Used(rms->totalCans_Used + 1); });
  // The child is only what gets hidden when staged; without staging the whole item object is
  // destroyed.
  remove(object().child(1));
}

}  // namespace dw
