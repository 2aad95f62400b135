/*
 * Runs the main menu as a set of button handlers over three screen flags. awake() and start()
 * apply what earlier scenes left in the preferences, then playButton() opens the mode panel and
 * the handlers there either load a scene or open the level grid. Choices for the next scene are
 * stored in preferences before it is loaded, because the scene reads them when it starts. Short
 * routines hide or show buttons and panels once their animations have had time to run.
 */
#include "frontend/menus_script_handler.h"

#include <cmath>

#include "gameplay/loading_screen.h"
#include "gameplay/settings.h"
#include "platform/animation.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "platform/widgets.h"

namespace dw {

namespace {

using M = Menus_Script_Handler;

PrefStore& prefs() { return engine().prefs(); }

}  // namespace

void Menus_Script_Handler::reflect(TypeBuilder<M>& b) {
  DW_FIELD(b, M, arrows);
  DW_FIELD(b, M, panel);
  DW_FIELD(b, M, loadingScreenObject);
  DW_FIELD(b, M, main_menu_screen);
  DW_FIELD(b, M, level_selection);
  DW_FIELD(b, M, leftButton);
  DW_FIELD(b, M, rightButton);
  DW_FIELD(b, M, mainPanel);
  DW_FIELD(b, M, touchSensitivity_slider);
  DW_FIELD(b, M, graphicsQuality_Level_slider);
  DW_FIELD(b, M, settings_Dialoug);
  DW_FIELD(b, M, settingSaved_text);
  DW_FIELD(b, M, touchSen_Update);
  DW_FIELD(b, M, arrow_down);
  DW_FIELD(b, M, arrow_up);
  DW_FIELD(b, M, movement_up_down);
  DW_FIELD(b, M, level);
  DW_FIELD(b, M, playerPrefUnlockValue);
  DW_FIELD(b, M, campaign);
  DW_FIELD(b, M, modeSelection);
  DW_FIELD(b, M, lockedDialoug);
  DW_FIELD(b, M, survivalMode_button);
  DW_FIELD(b, M, inLevelSelection);
  DW_FIELD(b, M, usingSingle_LoadingScreen);
  DW_FIELD(b, M, inModeSelection);
  DW_FIELD(b, M, inCampaign);
  DW_FIELD(b, M, hintMenu_main);
  DW_FIELD(b, M, hintArrow1);
  DW_FIELD(b, M, hintArrow2);
  DW_FIELD(b, M, HintText);
  DW_FIELD(b, M, huntingText);
  DW_FIELD(b, M, change_ControllType);
  DW_FIELD(b, M, button_object);
  DW_FIELD(b, M, PlayButton);
  DW_FIELD(b, M, app_invite);
  DW_FIELD(b, M, aplhaValue);
  DW_FIELD(b, M, img);
  DW_FIELD(b, M, onceHere);
  DW_FIELD(b, M, clearPref);
  DW_FIELD(b, M, privacyPolicy_URL);

  DW_OP(b, M, playButton);
  DW_OP(b, M, campaign_mode_selected);
  DW_OP(b, M, survivalMode);
  DW_OP(b, M, endlessHuntingMode);
  DW_OP(b, M, okLock_Dialoug);
  DW_OP(b, M, leftButton_Pressed);
  DW_OP(b, M, RightButton_Pressed);
  DW_OP(b, M, PlayLevel);
  DW_OP(b, M, PlayLevel_1);
  DW_OP(b, M, backButton);
  DW_OP(b, M, movement_of_other_Buttons);
  DW_OP(b, M, rateUSButton);
  DW_OP(b, M, moreAppsButton);
  DW_OP(b, M, PrivacyPolicy);
  DW_OP(b, M, settingsDialoug_show);
  DW_OP(b, M, touchSensitivityUpdate);
  DW_OP(b, M, settingsBar_done);
  DW_OP(b, M, change_controllingType);
  DW_OP(b, M, level_selection_initaliztion);
  DW_OP(b, M, levelCheck);
}
DW_REGISTER(Menus_Script_Handler);

// ---- creation, start and per frame --------------------------------------------

void Menus_Script_Handler::awake() {
  step("huntingText", [&] { huntingText->setText("Top Score: " + std::to_string(prefs().getInt("HuntingScore"))); });
  // Clears the mode left by an earlier hunting game; the wave spawner reads this key when its
  // scene starts.
  prefs().deleteKey("huntingMode");
  // The key works as a one-time request: a level or the back button sets it to 1, the next menu
  // load shows the ad and sets it back to 0.
  if (prefs().getInt("ChartBoastPart", 0) == 1) {
    ads().showInterstitial(1);
    prefs().setInt("ChartBoastPart", 0);
  }
  ads().showBanner();
  if (prefs().getInt("hint_arrow") != 1) {
    step("hintMenu_main", [&] { hintMenu_main->setActive(true); });
    step("hintArrow1", [&] { hintArrow1->setActive(true); });
  }
  services().setQualityLevel(prefs().getInt("Graphics_QualitySettings", 4));
  prefs().setString("Using_MultiLoading", usingSingle_LoadingScreen ? "No" : "Yes");
}

void Menus_Script_Handler::start() {
  engine().setTimeScale(1);
  startRoutine(loadScreenDisplay());
  // Set by the gameplay scene after its last level, so that the player lands on the mode panel
  // instead of the start screen. The key is deleted at once, so a later menu load opens normally.
  if (prefs().getString("Coming_From_GP") == "Yes") {
    playButton();
    prefs().deleteKey("Coming_From_GP");
    prefs().setInt("ChartBoastPart", 1);
  }
}

void Menus_Script_Handler::update() {
  if (!engine().input().backKeyDown()) return;
  // inLevelSelection is true on both the mode panel and the level grid; backButton() then works
  // out which of the two to leave.
  if (inLevelSelection)
    backButton();
  else
    ads().showExitAd();
}

Routine Menus_Script_Handler::loadScreenDisplay() { return showLoadingScreen(loadingScreenObject); }

// ---- screens and modes --------------------------------------------------------

void Menus_Script_Handler::playButton() {
  ads().hideBanner();
  // Players who passed level 10 before the survival unlock existed get it here.
  if (prefs().getInt("unlockLevel", 0) > 10 && prefs().getInt("once_check") != 1) {
    // once_check limits this grant to a single time.
    prefs().setInt("once_check", 1);
    prefs().setInt("survialMode", 1);
  }
  step("main_menu_screen", [&] { main_menu_screen->setActive(false); });
  step("level_selection", [&] { level_selection->setActive(true); });
  inLevelSelection = true;
  level_selection_initaliztion();
}

void Menus_Script_Handler::level_selection_initaliztion() {
  engine().setTimeScale(1);
  // The icon is only ever hidden here, so the scene has to start with the lock visible.
  if (prefs().getInt("survialMode") == 1) step("lock icon", [&] { survivalMode_button->child(0)->setActive(false); });
  inModeSelection = true;
  inCampaign = false;
  levelCheck();
}

void Menus_Script_Handler::levelCheck() {
  // With 3 stored, entries 0 to 2 become pressable, which are levels 1 to 3. Level completions can
  // raise the stored number past the length of the list, so the loop is bounded by both. Buttons
  // are only enabled here, so they must start out disabled in the scene.
  playerPrefUnlockValue = prefs().getInt("unlockLevel", 1);
  for (int32_t i = 0; i < playerPrefUnlockValue && static_cast<size_t>(i) < level.size(); ++i)
    step("level button", [&] { level[static_cast<size_t>(i)]->getComponent<Button>()->interactable = true; });
}

void Menus_Script_Handler::campaign_mode_selected() {
  step("modeSelection", [&] { modeSelection->setActive(false); });
  step("campaign", [&] { campaign->setActive(true); });
  inModeSelection = false;
  inCampaign = true;
}

void Menus_Script_Handler::survivalMode() {
  // The unlock is checked again on the press itself; hiding the lock icon alone does not open the
  // mode.
  if (prefs().getInt("survialMode") != 1) {
    step("lockedDialoug", [&] { lockedDialoug->setActive(true); });
    return;
  }
  analytics().logEvent("User_Selected_ZombieSurvival_Mode");
  // The survival scene must not find the hunting flag, or its spawner would draw from four kinds
  // instead of two.
  prefs().deleteKey("huntingMode");
  engine().loadScene("Zombie_Survival");
}

void Menus_Script_Handler::endlessHuntingMode() {
  analytics().logEvent("User_Selected_HuntingMode");
  prefs().setInt("huntingMode", 1);
  engine().loadScene("huntingMode");
}

void Menus_Script_Handler::okLock_Dialoug() {
  step("lockedDialoug", [&] { lockedDialoug->setActive(false); });
}

void Menus_Script_Handler::PlayLevel(int32_t levelNumber) {
  // Gameplay reads Selected_level while it is being created, so the value has to be stored before
  // the scene is loaded.
  prefs().setInt("Selected_level", levelNumber);
  ads().showInterstitial(5);
  engine().loadScene("Level1");
}

// The first level: the story intro plays before it.
void Menus_Script_Handler::PlayLevel_1(int32_t levelNumber) {
  ads().showInterstitial(5);
  prefs().setInt("Selected_level", levelNumber);
  engine().loadScene("Intro");
}

void Menus_Script_Handler::backButton() {
  // The order of the two blocks matters. From the grid the first test fails, and the second block
  // then sets inModeSelection, so one press goes back one screen. With the blocks swapped, the
  // same press would fall through to the start screen.
  if (inModeSelection) {
    step("main_menu_screen", [&] { main_menu_screen->setActive(true); });
    step("level_selection", [&] { level_selection->setActive(false); });
    inLevelSelection = false;
    ads().showInterstitial(1);
    prefs().setInt("ChartBoastPart", 1);
  }
  if (inCampaign) {
    step("campaign", [&] { campaign->setActive(false); });
    step("modeSelection", [&] { modeSelection->setActive(true); });
    inModeSelection = true;
    inCampaign = false;
  }
}

// ---- the level grid's pages -----------------------------------------------------

void Menus_Script_Handler::leftButton_Pressed() {
  step("mainPanel", [&] {
    // Both flags are written each time, so the two directions are not set together.
    Animator& anim = *mainPanel->getComponent<Animator>();
    anim.setBool("moveRIght", true);
    anim.setBool("moveLeft", false);
  });
  startRoutine(delayed_RightON());
}

void Menus_Script_Handler::RightButton_Pressed() {
  step("mainPanel", [&] {
    Animator& anim = *mainPanel->getComponent<Animator>();
    anim.setBool("moveLeft", true);
    anim.setBool("moveRIght", false);
  });
  startRoutine(delayed_LeftON());
}

Routine Menus_Script_Handler::delayed_RightON() {
  // The pressed button goes away at once and the opposite one appears after 1 s, which leaves the
  // page time to move before it can be sent back.
  step("leftButton", [&] { leftButton->setActive(false); });
  co_await waitSeconds(1);
  step("rightButton", [&] { rightButton->setActive(true); });
}

Routine Menus_Script_Handler::delayed_LeftON() {
  step("rightButton", [&] { rightButton->setActive(false); });
  co_await waitSeconds(1);
  step("leftButton", [&] { leftButton->setActive(true); });
}

// ---- the pop-up panel -----------------------------------------------------------

void Menus_Script_Handler::movement_of_other_Buttons() {
  // The counter acts as a two-state toggle: 1 opens the panel, 2 closes it and resets the count to
  // 0, so the third press opens it again.
  movement_up_down += 1;
  if (movement_up_down == 1) {
    step("arrows", [&] { arrows->getComponent<Image>()->sprite = arrow_down; });
    step("panel", [&] {
      panel->setActive(true);
      panel->getComponent<Animator>()->setBool("pop_up", true);
    });
  } else if (movement_up_down == 2) {
    step("arrows", [&] { arrows->getComponent<Image>()->sprite = arrow_up; });
    step("panel", [&] {
      panel->setActive(true);
      Animator& anim = *panel->getComponent<Animator>();
      anim.setBool("pop_down", true);
      anim.setBool("pop_up", false);
    });
    // The panel stays active for another second so that the closing animation can be seen before
    // turn_off() hides it.
    startRoutine(turn_off());
    movement_up_down = 0;
  }
}

Routine Menus_Script_Handler::turn_off() {
  co_await waitSeconds(1);
  step("panel", [&] { panel->setActive(false); });
}

// ---- outside links --------------------------------------------------------------

void Menus_Script_Handler::rateUSButton() {
  analytics().logEvent("UserRated_from_MainMenu");
  ads().rateUsPage();
}

void Menus_Script_Handler::moreAppsButton() { ads().moreGamesPage(); }

void Menus_Script_Handler::PrivacyPolicy() { services().openURL(privacyPolicy_URL); }

// ---- settings -------------------------------------------------------------------

void Menus_Script_Handler::settingsDialoug_show() {
  // The sliders are filled first because the sensitivity label is then updated from the slider.
  settings::loadSliders(touchSensitivity_slider, graphicsQuality_Level_slider);
  touchSensitivityUpdate();
  step("settings_Dialoug", [&] { settings_Dialoug->setActive(true); });
  // Until hint_arrow is stored, opening the settings moves the hint from the first arrow to the
  // second, which leads on to the control-type switch.
  if (prefs().getInt("hint_arrow") != 1) {
    step("hintArrow1", [&] { hintArrow1->setActive(false); });
    step("hintArrow2", [&] { hintArrow2->setActive(true); });
  }
}

void Menus_Script_Handler::touchSensitivityUpdate() {
  settings::showSensitivity(touchSensitivity_slider, touchSen_Update);
}

void Menus_Script_Handler::settingsBar_done() {
  settings::saveSliders(touchSensitivity_slider, graphicsQuality_Level_slider);
  step("settings_Dialoug", [&] { settings_Dialoug->setActive(false); });
  startRoutine(delayed_SettingsSaved());
}

Routine Menus_Script_Handler::delayed_SettingsSaved() { return settings::flashSaved(settingSaved_text); }

void Menus_Script_Handler::change_controllingType() {
  // Each call flips the current choice, so two calls in a row restore it.
  change_ControllType = !change_ControllType;
  const bool joystick = change_ControllType;
  settings::storeControlType(button_object, joystick);
  if (prefs().getInt("hint_arrow") != 1) {
    step("hintArrow1", [&] { hintArrow1->setActive(false); });
    step("hintArrow2", [&] { hintArrow2->setActive(false); });
    step("HintText", [&] { HintText->setActive(true); });
    // Ends the hint for good: awake() and settingsDialoug_show() both test this key before they
    // show an arrow.
    prefs().setInt("hint_arrow", 1);
    startRoutine(delayed_hintOff());
  }
}

Routine Menus_Script_Handler::delayed_hintOff() {
  // The parent of the hint is hidden together with the text, 2 s after the switch was used.
  co_await waitSeconds(2);
  step("HintText", [&] { HintText->setActive(false); });
  step("hintMenu_main", [&] { hintMenu_main->setActive(false); });
}

}  // namespace dw
