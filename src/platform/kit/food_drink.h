// The kit's food and drink items, with the island's game rules. The item
// object carries the component and a renderer; its first child the staging
// trigger, the hint marker and `NewPick_Up_Handler`; a drink's visible model
// is its second child. The kit's use action sends "PickUpItem" with the
// player.
//
// What an item is comes from its object's name: "Pickup_Canteen" a canteen
// of water (counted), "Pickup_Apple" an apple (1 unit of food), "Meat" a
// piece of meat (3 units, or the buffalo-hunt rules of levels 18 and 23).
// Eating or drinking while not hungry or thirsty (or with that need
// switched off) only plays the full sound; the item stays.
#pragma once

#include "platform/runtime.h"

namespace dw {

class PlayerStatus;
class Resource_Management_System;
class Objective_levels;

// What both items share: the kit's fields and the use steps around the need.
class ConsumableItem : public Component {
 public:
  ObjRef playerObj;
  ObjRef myTransform;
  bool removeOnUse = true;
  ClipRef pickupSound = nullptr;
  ClipRef fullSound = nullptr;

  static void reflect(TypeBuilder<ConsumableItem>& b);

 protected:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  // The kit's set-up: the player and his status.
  void setUp(Ref<PlayerStatus>& status);
  bool nameHas(const char* part) const;
  void playAtItem(ClipRef clip);
  // The use steps both items share: with nothing to quench (no need, or
  // the need switched off) only the full sound plays and false is returned;
  // otherwise the need drops by `amount` (not below 0), the player heals by
  // `health` and the pick-up sound plays.
  bool consume(const Ref<PlayerStatus>& player, bool thirst, int32_t amount, int32_t health);
  // Hands the item to its staging handler (after hiding `model`), or removes
  // it at once when it is not staged.
  void remove(const ObjRef& model);
  int level() const;
};

class FoodItem : public ConsumableItem {
 public:
  int32_t hungerToRemove = 15;
  int32_t healthToRestore = 5;
  Ref<PlayerStatus> FPSPlayerComponent;
  Ref<Resource_Management_System> rms;
  Ref<Objective_levels> objL;

  static void reflect(TypeBuilder<FoodItem>& b);
  void start() override;
  void PickUpItem(ObjRef user);

 private:
  void advanceObjective();
};

class DrinkItem : public ConsumableItem {
 public:
  int32_t thirstToRemove = 15;
  int32_t healthToRestore = 5;
  Ref<PlayerStatus> FPSPlayerComponent;
  Ref<Resource_Management_System> rms;

  static void reflect(TypeBuilder<DrinkItem>& b);
  void start() override;
  void PickUpItem(ObjRef user);
};

}  // namespace dw
