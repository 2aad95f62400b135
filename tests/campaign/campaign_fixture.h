// A small world for the campaign components: a gameplay controller that
// keeps the level number it is given (its endless-mode help screen already
// seen, so time keeps running), and helpers to build objects.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gameplay/gameplay_script_handler.h"
#include "platform/prefs.h"
#include "platform/runtime.h"

namespace dw::testing {

struct CampaignWorld {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  Gameplay_Script_Handler* gsh = nullptr;

  // Starts building; the controller is endless-mode style, so it keeps `level`.
  explicit CampaignWorld(int level, bool campaign = false) {
    engine->makeCurrent();
    engine->prefs().setInt("help_done", 1);
    engine->beginConstruction();
    SceneObject* g = object("Gameplay_Script");
    gsh = add<Gameplay_Script_Handler>(*g);
    gsh->campaign_system = campaign;
    gsh->selectedLevel_Prefs = level;
  }
  SceneObject* object(const std::string& name, SceneObject* parent = nullptr, bool active = true) {
    return engine->constructObject(name, parent, active);
  }
  template <class T>
  T* add(SceneObject& o) {
    return static_cast<T*>(engine->constructComponent(o, typeOf<T>(), true));
  }
  // Activates what was built; the first frame runs the level-start calls.
  void finish() { engine->endConstruction(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->frame();
  }
};

}  // namespace dw::testing
