// One-line button components that move between scenes or open a web page.
// Scene 0 is the start of the game (it leads straight to the main menu);
// scene 1 is the campaign scene "Level1".
#pragma once

#include <string>

#include "platform/runtime.h"

namespace dw {

// Loads a scene by its build number.
class HUB : public Component {
 public:
  static void reflect(TypeBuilder<HUB>& b);
  void LoadScene(int32_t _id);
};

// Loads a scene by name. Only names in the build list are loaded; anything
// else is refused and logged.
class LevelLoader : public Component {
 public:
  static void reflect(TypeBuilder<LevelLoader>& b);
  void LoadLevel(std::string levelName);
};

// Back buttons: scene 0.
class UI_Back : public Component {
 public:
  static void reflect(TypeBuilder<UI_Back>& b);
  void LoadHUB();
};

// The credits' button: scene 0.
class creditscript : public Component {
 public:
  static void reflect(TypeBuilder<creditscript>& b);
  void Go_to_MainMenu();
};

// Opens an address in the device's browser; only http and https addresses.
class OpenBrowser : public Component {
 public:
  static void reflect(TypeBuilder<OpenBrowser>& b);
  void OpenHTML(std::string url);
};

}  // namespace dw
