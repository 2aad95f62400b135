// The main menu of "Main_Menu": the hunting top score, the loading screen,
// the start screen, the mode panel (campaign, zombie survival, hunting) and
// the two-page level grid; the pop-up panel of secondary buttons, the
// first-time hint that leads to the control-type switch, the settings dialog
// and the outside links.
//
// Screens (held in three flags):
//   start screen    inLevelSelection false                   main_menu_screen
//   mode selection  inLevelSelection, inModeSelection        level_selection + modeSelection
//   level grid      inLevelSelection, inCampaign             level_selection + campaign
// Back steps from the grid to the modes and from the modes to the start
// screen; the back key on the start screen asks for the exit ad.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime.h"

namespace dw {

class Text;
class Image;

class Menus_Script_Handler : public Component {
 public:
  ObjRef arrows;               // the toggle arrow of the pop-up panel (an image)
  ObjRef panel;                // the pop-up panel; animator flags "pop_up" and "pop_down"
  ObjRef loadingScreenObject;  // child 0: an image sequence, child 1: a single image
  ObjRef main_menu_screen;
  ObjRef level_selection;
  ObjRef leftButton, rightButton;
  ObjRef mainPanel;  // the level grid; animator flags "moveLeft" and "moveRIght"
  ObjRef touchSensitivity_slider, graphicsQuality_Level_slider, settings_Dialoug, settingSaved_text, touchSen_Update;
  std::string arrow_down, arrow_up;  // sprites of the toggle arrow
  int32_t movement_up_down = 0;      // presses of the pop-up toggle
  std::vector<ObjRef> level;         // entry i: the button of level i+1
  int32_t playerPrefUnlockValue = 0;
  ObjRef campaign;
  ObjRef modeSelection;
  ObjRef lockedDialoug;
  ObjRef survivalMode_button;  // child 0: the lock icon
  bool inLevelSelection = false;
  bool usingSingle_LoadingScreen = true;  // scene setting: single image (true) or image sequence
  bool inModeSelection = false;
  bool inCampaign = false;
  ObjRef hintMenu_main, hintArrow1, hintArrow2, HintText;
  Ref<Text> huntingText;
  bool change_ControllType = false;
  ObjRef button_object;  // the control-type switch: child 0 joystick picture, child 1 buttons picture
  // Declared for the scene; no operation uses them.
  ObjRef PlayButton, app_invite;
  Color aplhaValue = Color::white();
  Ref<Image> img;
  bool onceHere = false, clearPref = false;
  // The privacy policy page of the game's maker (a setting of the scene).
  std::string privacyPolicy_URL;

  static void reflect(TypeBuilder<Menus_Script_Handler>& b);

  void awake() override;
  void start() override;
  void update() override;

  // Button handlers.
  void playButton();
  void campaign_mode_selected();
  void survivalMode();
  void endlessHuntingMode();
  void okLock_Dialoug();
  void leftButton_Pressed();
  void RightButton_Pressed();
  void PlayLevel(int32_t levelNumber);
  void PlayLevel_1(int32_t levelNumber);
  void backButton();
  void movement_of_other_Buttons();
  void rateUSButton();
  void moreAppsButton();
  void PrivacyPolicy();

  // Settings.
  void settingsDialoug_show();
  void touchSensitivityUpdate();
  void settingsBar_done();
  void change_controllingType();

  void level_selection_initaliztion();
  void levelCheck();

  // Timed routines.
  Routine loadScreenDisplay();
  Routine delayed_RightON();
  Routine delayed_LeftON();
  Routine turn_off();
  Routine delayed_SettingsSaved();
  Routine delayed_hintOff();

 private:
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
};

}  // namespace dw
