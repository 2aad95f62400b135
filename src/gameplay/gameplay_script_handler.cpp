/*
 * Takes a level scene from loading to exit. awake() reads the chosen level from the preferences,
 * activates its content and starts loadScreenDisplay(), which then hands over to the cut scene or
 * calls Ok_dailoug_pressed() to set up the controls. A level ends once, through
 * level_complete_dailoug() or level_fail_dailoug(), which share a flag, and the dialog buttons
 * load the next scene. What must outlive the scene goes through preferences. Pause, first-time
 * help and failure bring the time scale close to zero, and the handlers that leave those states
 * set it back to 1.
 */
#include "gameplay/gameplay_script_handler.h"

#include <cmath>

#include "campaign/level_cut_scene_handler.h"
#include "campaign/level_mech_handler_script.h"
#include "campaign/objective_levels.h"
#include "controls/input_control.h"
#include "controls/rotate_camera.h"
#include "gameplay/loading_screen.h"
#include "gameplay/settings.h"
#include "gameplay/sound_manager_script.h"
#include "gameplay/spawn_weapon_type_ammo.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/kit/player_status.h"
#include "platform/kit/weapons.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "platform/widgets.h"

namespace dw {

namespace {

using G = Gameplay_Script_Handler;

// The spoken lines, by field name, for the trace.
constexpr std::pair<const char*, Ref<AudioSource> G::*> kVoiceLines[] = {
    {"findFoodWater", &G::findFoodWater},
    {"useFullStuff", &G::useFullStuff},
    {"wolfHelp", &G::wolfHelp},
    {"guyGoingThere", &G::guyGoingThere},
    {"zombieScream", &G::zombieScream},
    {"zombieDied", &G::zombieDied},
    {"thatDoesNotSeem", &G::thatDoesNotSeem},
    {"needTolight", &G::needTolight},
    {"donotTrust", &G::donotTrust},
    {"whatsThatSound", &G::whatsThatSound},
    {"iAmHungry", &G::iAmHungry},
    {"iNeedToPrepare", &G::iNeedToPrepare},
    {"barricadeMySelf", &G::barricadeMySelf},
    {"barricadeIsntLast", &G::barricadeIsntLast},
    {"itToDark", &G::itToDark},
    {"buildRaft", &G::buildRaft},
    {"whereAreYouWilson", &G::whereAreYouWilson},
    {"whilseWilson", &G::whilseWilson},
    {"getAwayFromHim", &G::getAwayFromHim},
    {"healingHerb_VoiceOver", &G::healingHerb_VoiceOver},
    {"outOfAmmunation", &G::outOfAmmunation},
    {"hereComeMore", &G::hereComeMore},
    {"speech", &G::speech},
    {"goBackHome", &G::goBackHome},
};

PrefStore& prefs() { return engine().prefs(); }

// The dialogs keep their text widget as the first child of their first child.
Text& dialogText(const ObjRef& dialog) { return *dialog->child(0)->child(0)->getComponent<Text>(); }

}  // namespace

void Gameplay_Script_Handler::reflect(TypeBuilder<G>& b) {
  b.quietUpdates();  // marks itself where its update writes
  DW_FIELD(b, G, objective_dailoug);
  DW_FIELD(b, G, secondary_dailoug);
  DW_FIELD(b, G, survivalMode_dialoug);
  DW_FIELD(b, G, gp_1);
  DW_FIELD(b, G, gp_2);
  DW_FIELD(b, G, gp_3);
  DW_FIELD(b, G, loadingScreenObject);
  DW_FIELD(b, G, pause_dailoug);
  DW_FIELD(b, G, level_fail);
  DW_FIELD(b, G, level_complete);
  DW_FIELD(b, G, totalLevels);
  DW_FIELD(b, G, GP_sound);
  DW_FIELD(b, G, helpImage);
  DW_FIELD(b, G, level_complete_or_fail_event);
  DW_FIELD(b, G, level_complete_test);
  DW_FIELD(b, G, level_fail_test);
  DW_FIELD(b, G, rate_us_dialoug);
  DW_FIELD(b, G, selectedLevel_Prefs);
  DW_FIELD(b, G, unlockedLevel_Prefs);
  DW_FIELD(b, G, totalBuffalo_killed);
  DW_FIELD(b, G, zombiesKilled);
  DW_FIELD(b, G, crosshair_ColorPicker);
  DW_FIELD(b, G, gamePlayButtons);
  DW_FIELD(b, G, touchArea);
  DW_FIELD(b, G, colorPreview);
  DW_FIELD(b, G, fps_Player);
  DW_FIELD(b, G, zombieHidden);
  DW_FIELD(b, G, panelSituation);
  DW_FIELD(b, G, primary_weaponSet);
  DW_FIELD(b, G, movementPanel);
  DW_FIELD(b, G, fps_MovementControls);
  DW_FIELD(b, G, wolf_movementControls);
  DW_FIELD(b, G, lmhs);
  DW_FIELD(b, G, lcSh);
  DW_FIELD(b, G, hungerThirstStats);
  DW_FIELD(b, G, smoke_FirePlace);
  DW_FIELD(b, G, weapons_RelatedControls);
  DW_FIELD(b, G, helpText);
  DW_FIELD(b, G, zombies);
  DW_FIELD(b, G, levelCompleteTrigger);
  DW_FIELD(b, G, levelRTC);
  DW_FIELD(b, G, weaponsPickable);
  DW_FIELD(b, G, katanaEnabled);
  DW_FIELD(b, G, interactWithDowned_Wolf);
  DW_FIELD(b, G, wolf_Dude);
  DW_FIELD(b, G, healingHerb);
  DW_FIELD(b, G, spawnWeaponAmmo);
  DW_FIELD(b, G, pickUpHint);
  DW_FIELD(b, G, change_weapon);
  DW_FIELD(b, G, lookAtObj);
  DW_FIELD(b, G, touchSensitivity_slider);
  DW_FIELD(b, G, graphicsQuality_Level_slider);
  DW_FIELD(b, G, settings_Dialoug);
  DW_FIELD(b, G, settingSaved_text);
  DW_FIELD(b, G, fpsCamera);
  DW_FIELD(b, G, touchSen_Update);
  DW_FIELD(b, G, smc);
  DW_FIELD(b, G, objL);
  DW_FIELD(b, G, campaign_system);
  DW_FIELD(b, G, One_wayStarted);
  DW_FIELD(b, G, inc);
  // The table supplies both the field name and the member, so a line added there is registered
  // here and gets its trace name in awake() without further code.
  for (auto& [name, member] : kVoiceLines) b.field(name, member);
  DW_FIELD(b, G, tutorial_parent);
  DW_FIELD(b, G, tutorial_rotateLeft);
  DW_FIELD(b, G, tutorial_rotateright);
  DW_FIELD(b, G, tutorial_rotateup);
  DW_FIELD(b, G, tutorial_rotatedown);
  DW_FIELD(b, G, tutorial_move);
  DW_FIELD(b, G, tutorial_run);
  DW_FIELD(b, G, MainCamera_FilterPack);
  DW_FIELD(b, G, bloodHitEffect);
  DW_FIELD(b, G, change_ControllType);
  DW_FIELD(b, G, button_object);
  DW_FIELD(b, G, joystick_gb);
  DW_FIELD(b, G, buttons_bg);
  DW_FIELD(b, G, displayAdsOnce);
  DW_FIELD(b, G, numberBaracade_destoryed);
  DW_FIELD(b, G, haveRadio);
  DW_FIELD(b, G, wolfOnShoulder);
  DW_FIELD(b, G, thirstSlider_Parent);
  DW_FIELD(b, G, hungerSlider_Parent);
  DW_FIELD(b, G, healthSlider_Parent);
  DW_FIELD(b, G, a);
  DW_FIELD(b, G, brokenGlassEffect);
  DW_FIELD(b, G, bloodHitEffect2);

  DW_OP(b, G, pause_game_play);
  DW_OP(b, G, resume_game_play);
  DW_OP(b, G, restart_game_play);
  DW_OP(b, G, home);
  DW_OP(b, G, next_button_pressed);
  DW_OP(b, G, continue_Survival);
  DW_OP(b, G, noThankYou);
  DW_OP(b, G, interact_withDown_Wolf);
  DW_OP(b, G, level_complete_dailoug);
  DW_OP(b, G, level_fail_dailoug);
  DW_OP(b, G, return_back_cave);
  DW_OP(b, G, simpleRTC);
  DW_OP(b, G, hide_all_game_play_buttons);
  DW_OP(b, G, show_all_game_play_buttons);
  DW_OP(b, G, healingHerb_enabled);
  DW_OP(b, G, display_objective_dailoug);
  DW_OP(b, G, Ok_dailoug_pressed);
  DW_OP(b, G, showPick_Weapons);
  DW_OP(b, G, destory_Weapons);
  DW_OP(b, G, objective_text);
  DW_OP(b, G, showSec_Dialoug);
  DW_OP(b, G, OkSec_Dailoug);
  DW_OP(b, G, displayHelpText);
  DW_OP(b, G, help_done);
  DW_OP(b, G, rateUSButton);
  DW_OP(b, G, dislike);
  DW_OP(b, G, not_now_rate);
  DW_OP(b, G, moveOutPanel);
  DW_OP(b, G, bloodHitEffectManager);
  DW_OP(b, G, doneButton);
  DW_OP(b, G, settingsDialoug_show);
  DW_OP(b, G, touchSensitivityUpdate);
  DW_OP(b, G, settingsBar_done);
  DW_OP(b, G, change_controllingType);
}
DW_REGISTER(Gameplay_Script_Handler);

// ---- creation and per frame ---------------------------------------------------

void Gameplay_Script_Handler::awake() {
  gsh = this;
  GameplayHub::set(this);
  for (auto& [name, member] : kVoiceLines)
    if (AudioSource* src = (this->*member).get()) src->traceField = name;

  // Outside the campaign the two numbers keep the values given by the scene, and the level checks
  // below work with those.
  if (campaign_system) {
    selectedLevel_Prefs = prefs().getInt("Selected_level", 1);
    unlockedLevel_Prefs = prefs().getInt("unlockLevel", 1);
  }
  // The call flips the flag rather than setting it, so it ends on the joystick only if
  // change_ControllType is still false at this point.
  if (prefs().getString("Controller_joystick") == "Yes") step("change_controllingType", [&] { change_controllingType(); });
  engine().setTimeScale(1);
  // Asks the main menu to show an ad the next time it loads; next_button_pressed() takes this back
  // after the last level.
  prefs().setInt("ChartBoastPart", 1);
  analytics().logEvent("User_StartedLEVEL_" + std::to_string(selectedLevel_Prefs));
  ads().hideBanner();
  // The number is used below as a direct index into totalLevels, so level 5 activates entry 5.
  // This differs from the menu's button list, where entry 4 belongs to level 5. A number beyond
  // the list activates nothing.
  const int level = selectedLevel_Prefs;
  if (level == 33) step("ammunition", [&] { spawnWeaponAmmo->getComponent<Spawn_WeaponType_Ammo>()->setEnabled(true); });
  if (level >= 4) step("katana", [&] { katanaEnabled->haveWeapon = true; });
  // These keys are erased each time level 3 is created, so a restart or a later replay of the
  // level clears them as well.
  if (level == 3) {
    prefs().deleteKey("Primary_Weapon");
    prefs().deleteKey("Secondary_Weapon");
    prefs().deleteKey("once");
  }
  if (level == 30) step("lookAtObj", [&] { lookAtObj->setActive(false); });
  // loadNextLevel: the level's own content root.
  if (level >= 0 && static_cast<size_t>(level) < totalLevels.size())
    step("loadNextLevel", [&] { totalLevels[static_cast<size_t>(level)]->setActive(true); });
  startRoutine(loadScreenDisplay());
}

void Gameplay_Script_Handler::update() {
  if (engine().input().backKeyDown()) {
    markChanged();
    pause_game_play();
  }
  // Setting this field completes the level on the next frame. It is cleared before the call, so
  // one setting leads to one call; level_fail_test works the same way.
  if (level_complete_test) {
    markChanged();
    level_complete_test = false;
    level_complete_dailoug();
  }
  if (level_fail_test) {
    markChanged();
    level_fail_test = false;
    level_fail_dailoug();
  }
}

// Hiding the banner here and in onDestroy() covers exits that do not pass through one of the
// dialog buttons.
void Gameplay_Script_Handler::onDisable() { ads().hideBigBanner(); }
void Gameplay_Script_Handler::onDestroy() { ads().hideBigBanner(); }

// ---- the start of a level -----------------------------------------------------

Routine Gameplay_Script_Handler::loadScreenDisplay() {
  // The buttons stay hidden behind the loading screen and come back through
  // disable_game_play_buttons_on_start(), or after the crosshair picker or the tutorial.
  hide_all_game_play_buttons();
  // Waits for the whole loading routine, so nothing below runs while the loading screen is still
  // up.
  co_await startRoutine(showLoadingScreen(loadingScreenObject));

  // The help is for scenes outside the campaign and appears once. The key is stored before the
  // image is shown, and help_done() returns the time scale to 1.
  if (!campaign_system && prefs().getInt("help_done") != 1) {
    engine().setTimeScale(0.000001f);
    prefs().setInt("help_done", 1);
    step("helpImage", [&] { helpImage->setActive(true); });
  }
  bool cutScene = false;
  // cutScene stays false if the handler cannot be reached, and the level then starts directly.
  // cutScenes_Start() is called on each level, as it stands before the level test.
  step("cut scene", [&] { cutScene = lcSh->cutScenes_Start() && selectedLevel_Prefs == 1; });
  if (cutScene) {
    step("cut scene", [&] { lcSh->initialize_CutScene(); });
    step("rain", [&] {
      for (auto& fx : MainCamera_FilterPack->getComponents<ScreenEffect>())
        if (fx->kind == "rain") fx->setEnabled(true);
    });
    // Controls are not set up on this path; display_objective_dailoug() does that for level 1 when
    // it is called after the cut scene.
    co_return;
  }
  Ok_dailoug_pressed();
  switch (selectedLevel_Prefs) {
    case 2: playVoice(findFoodWater); break;
    case 3: playVoice(useFullStuff); break;
    case 7: playVoice(needTolight); break;
    case 8:
      playVoice(whatsThatSound);
      startRoutine(delayedLevelObj_Spawn_Zombies());
      break;
    case 10: playVoice(iAmHungry); break;
    case 13: playVoice(barricadeMySelf); break;
    case 19: playVoice(itToDark); break;
    case 21:
      playVoice(whereAreYouWilson);
      // Started as a routine of its own because it loops without end; awaiting it here would keep
      // this routine from finishing.
      startRoutine(delayedSoundCalling());
      break;
    case 27: startRoutine(delayedAmmunationOut()); break;
    case 29: playVoice(hereComeMore); break;
    default: break;
  }
}

Routine Gameplay_Script_Handler::delayedLevelObj_Spawn_Zombies() {
  co_await waitSeconds(10);
  advanceObjective();
}

// Calls for the wolf every 7 s until the scene is left.
Routine Gameplay_Script_Handler::delayedSoundCalling() {
  for (;;) {
    co_await waitSeconds(7);
    playVoice(whilseWilson);
  }
}

Routine Gameplay_Script_Handler::delayedAmmunationOut() {
  co_await waitSeconds(3);
  playVoice(outOfAmmunation);
}

// Serves as the dialog's button handler and as the common entry into play: loadScreenDisplay() and
// display_objective_dailoug() call it too. It picks one set of movement controls and then switches
// on what the level needs.
void Gameplay_Script_Handler::Ok_dailoug_pressed() {
  step("objective_dailoug", [&] { objective_dailoug->setActive(false); });
  startRoutine(disable_game_play_buttons_on_start(0.1f));
  bool wolf = false;
  step("lmhs", [&] { wolf = lmhs->wolfUsed_levels; });
  // wolf stays false if lmhs cannot be read, which gives the player's normal controls. On wolf
  // levels the early return also skips the weapon controls and the level extras below.
  if (wolf) {
    step("fps_MovementControls", [&] { fps_MovementControls->setActive(false); });
    step("wolf_movementControls", [&] { wolf_movementControls->setActive(true); });
    return;
  }
  const int level = selectedLevel_Prefs;
  step("fps_MovementControls", [&] { fps_MovementControls->setActive(true); });
  // Weapon controls appear from level 4 on and are switched off for levels 1 to 3.
  step("weapons_RelatedControls", [&] { weapons_RelatedControls->setActive(level > 3); });
  step("wolf_movementControls", [&] { wolf_movementControls->setActive(false); });
  if (level == 1) startRoutine(search_forCave());
  if (level < 1) return;
  if (level >= 2) step("smoke_FirePlace", [&] { smoke_FirePlace->setActive(true); });
  if (level == 7) step("zombieHidden", [&] { zombieHidden->setActive(true); });
  if (level == 27)
    step("ammunition", [&] { spawnWeaponAmmo->getComponent<Spawn_WeaponType_Ammo>()->setEnabled(true); });
}

Routine Gameplay_Script_Handler::disable_game_play_buttons_on_start(float disable_time) {
  co_await waitSeconds(disable_time);
  // Until a crosshair colour has been chosen, the picker takes the place of the buttons and the
  // touch area. doneButton() stores the key and brings them back, so later starts go past this
  // block.
  if (prefs().getInt("crosshair_set") != 1) {
    step("crosshair_ColorPicker", [&] { crosshair_ColorPicker->setActive(true); });
    step("gamePlayButtons", [&] { gamePlayButtons->setActive(false); });
    step("touchArea", [&] { touchArea->setActive(false); });
    co_return;
  }
  bool wolf = false;
  step("lmhs", [&] { wolf = lmhs->wolfUsed_levels; });
  // With the wolf in use, PlayerStatus and its crosshair are left as they are.
  if (wolf) {
    show_all_game_play_buttons();
    co_return;
  }
  step("PlayerStatus", [&] { fps_Player->getComponent<PlayerStatus>()->setEnabled(true); });
  show_all_game_play_buttons();
  // The crosshair is enabled last, after the component itself has been enabled and the buttons
  // requested.
  step("PlayerStatus", [&] { fps_Player->getComponent<PlayerStatus>()->crosshairEnabled = true; });
}

Routine Gameplay_Script_Handler::search_forCave() {
  // Entry 0 of levelCompleteTrigger becomes active 16 s after the controls are set up.
  co_await waitSeconds(16);
  return_back_cave(0);
}

void Gameplay_Script_Handler::display_objective_dailoug() {
  const int level = selectedLevel_Prefs;
  if (level == 1) {
    step("hungerThirstStats", [&] { hungerThirstStats->setActive(false); });
    // For level 1 the order is: finish the cut scene, put the player at the start position, then
    // set up the controls. Higher levels only need the position, as loadScreenDisplay() has
    // already set up theirs.
    step("cut scene", [&] { lcSh->aniamtionCompleted(); });
    step("start position", [&] { lmhs->levelStarting_Position(); });
    Ok_dailoug_pressed();
  } else if (level >= 2) {
    step("start position", [&] { lmhs->levelStarting_Position(); });
  }
  if (level == 3 || level == 4 || level == 8) step("hungerThirstStats", [&] { hungerThirstStats->setActive(false); });
  if (level == 8) step("zombies", [&] { zombies->setActive(true); });
}

void Gameplay_Script_Handler::show_all_game_play_buttons() {
  // During the first run of level 1 the tutorial decides when the three groups appear, so they are
  // not shown here. Once tutorial_touch is stored, this level behaves like the others.
  if (selectedLevel_Prefs == 1 && prefs().getInt("tutorial_touch", 0) == 0) {
    startRoutine(delayedTurorial());
    return;
  }
  step("gp_1", [&] { gp_1->setActive(true); });
  step("gp_2", [&] { gp_2->setActive(true); });
  step("gp_3", [&] { gp_3->setActive(true); });
}

void Gameplay_Script_Handler::hide_all_game_play_buttons() {
  step("gp_1", [&] { gp_1->setActive(false); });
  step("gp_2", [&] { gp_2->setActive(false); });
  step("gp_3", [&] { gp_3->setActive(false); });
}

// ---- the end of a level -------------------------------------------------------

void Gameplay_Script_Handler::level_complete_dailoug() {
  // The first result wins: a failure after completion, or a second completion, returns here before
  // it touches preferences, dialogs or ads.
  if (level_complete_or_fail_event) return;
  level_complete_or_fail_event = true;
  const int stored = prefs().getInt("Selected_level", 1);
  // Only completing the newest unlocked level opens another. With level 5 selected and 5 unlocked,
  // the stored value becomes 6; replaying level 3 with 6 unlocked leaves it at 6.
  if (stored == prefs().getInt("unlockLevel", 1)) {
    prefs().setInt("unlockLevel", prefs().getInt("unlockLevel", 1) + 1);
    unlockedLevel_Prefs = prefs().getInt("unlockLevel", 1);
  }
  step("GP_sound", [&] { GP_sound->setActive(false); });
  services().vibrate();
  playSceneSound("Level Complete Sound");
  hide_all_game_play_buttons();
  // The rating dialog comes up once, on completing level 3, in addition to the completion dialog
  // below.
  if (stored == 3 && prefs().getInt("rateDialoug_show") != 1) {
    prefs().setInt("rateDialoug_show", 1);
    step("rate_us_dialoug", [&] { rate_us_dialoug->setActive(true); });
  }
  // Completing level 10 while survival is locked unlocks that mode and shows its offer in place of
  // the completion dialog. A replay finds survialMode at 1 and gets the usual dialog. The menu
  // tests the same key.
  if (selectedLevel_Prefs != 10 || prefs().getInt("survialMode") == 1) {
    step("level_complete", [&] { level_complete->setActive(true); });
  } else {
    prefs().setInt("survialMode", 1);
    step("survivalMode_dialoug", [&] { survivalMode_dialoug->setActive(true); });
  }
  analytics().logEvent("User_Completed_LevelNo_" + std::to_string(selectedLevel_Prefs));
  showLevelEndAds();
}

void Gameplay_Script_Handler::level_fail_dailoug() {
  if (level_complete_or_fail_event) return;
  level_complete_or_fail_event = true;
  step("GP_sound", [&] { GP_sound->setActive(false); });
  playSceneSound("Level Fail Sound");
  hide_all_game_play_buttons();
  services().vibrate();
  // Play practically stops behind the fail dialog. Completion leaves the time scale unchanged.
  engine().setTimeScale(0.0000001f);
  step("level_fail", [&] { level_fail->setActive(true); });
  analytics().logEvent("User_Failed_LevelNo_" + std::to_string(selectedLevel_Prefs));
  showLevelEndAds();
}

void Gameplay_Script_Handler::showLevelEndAds() {
  logDebug("showing the level-end ads");
  ads().showInterstitial(2);
  ads().showBigBanner();
}

void Gameplay_Script_Handler::next_button_pressed() {
  playSceneSound("Button Sound");
  ads().hideBigBanner();
  if (selectedLevel_Prefs < static_cast<int32_t>(totalLevels.size())) {
    // The next level is passed on through the preference, since awake() of the newly loaded scene
    // reads it from there. The number must therefore be stored before the load.
    prefs().setInt("Selected_level", prefs().getInt("Selected_level", 1) + 1);
    selectedLevel_Prefs = prefs().getInt("Selected_level", 1);
    engine().loadScene(1);
  } else {
    // Makes the menu open straight on its mode panel. The key on the next line cancels the ad
    // request made in awake(), so the menu does not show another ad right after the level-end
    // ones.
    prefs().setString("Coming_From_GP", "Yes");
    prefs().setInt("ChartBoastPart", 0);
    engine().loadScene(0);
  }
}

// ---- pause and the dialog buttons ---------------------------------------------

void Gameplay_Script_Handler::pause_game_play() {
  playSceneSound("Button Sound");
  step("GP_sound", [&] { GP_sound->setActive(false); });
  hide_all_game_play_buttons();
  // The scale is tiny but not zero; resume_game_play(), restart_game_play() and home() set it back
  // to 1.
  engine().setTimeScale(0.0000001f);
  step("all_buttonsUP", [&] { fps_Player->getComponent<InputControl>()->all_buttonsUP(); });
  step("pause_dailoug", [&] { pause_dailoug->setActive(true); });
  ads().showInterstitial(3);
}

void Gameplay_Script_Handler::resume_game_play() {
  playSceneSound("Button Sound");
  step("GP_sound", [&] { GP_sound->setActive(true); });
  show_all_game_play_buttons();
  engine().setTimeScale(1);
  step("pause_dailoug", [&] { pause_dailoug->setActive(false); });
  ads().hideBigBanner();
}

void Gameplay_Script_Handler::restart_game_play() {
  playSceneSound("Button Sound");
  step("restarting", [&] { fps_Player->getComponent<PlayerStatus>()->restarting = true; });
  // Pause and failure both leave the time scale near zero, so it is put back before the scene
  // loads again.
  engine().setTimeScale(1);
  ads().hideBigBanner();
  // Reloads whichever scene is running, so the same button works in the campaign and in the
  // endless modes.
  engine().loadScene(engine().sceneName());
}

void Gameplay_Script_Handler::home() {
  playSceneSound("Button Sound");
  engine().setTimeScale(1);
  prefs().setInt("ChartBoastPart", 1);
  ads().hideBigBanner();
  engine().loadScene("Main_Menu");
}

void Gameplay_Script_Handler::continue_Survival() { engine().loadScene("Zombie_Survival"); }

void Gameplay_Script_Handler::noThankYou() {
  step("survivalMode_dialoug", [&] { survivalMode_dialoug->setActive(false); });
}

// ---- the wolf, the herb and the markers ---------------------------------------

void Gameplay_Script_Handler::interact_withDown_Wolf() {
  step("interactWithDowned_Wolf", [&] { interactWithDowned_Wolf->setActive(false); });
  startRoutine(delayed_PickUp_Wolf());
}

Routine Gameplay_Script_Handler::delayed_PickUp_Wolf() {
  step("wolf_Dude", [&] { wolf_Dude->setActive(true); });
  // The wolf object is shown for 5.4 s, and only then does entry 20 of levelCompleteTrigger become
  // active.
  co_await waitSeconds(5.4);
  step("wolf_Dude", [&] { wolf_Dude->setActive(false); });
  return_back_cave(20);
}

void Gameplay_Script_Handler::healingHerb_enabled() {
  step("healingHerb", [&] { healingHerb->setActive(true); });
}

void Gameplay_Script_Handler::return_back_cave(int32_t leveNumber) {
  // The number is a direct index into the list. Numbers outside it are ignored; the sign is tested
  // first because a negative value would turn into a huge one in the cast.
  if (leveNumber < 0 || static_cast<size_t>(leveNumber) >= levelCompleteTrigger.size()) return;
  step("levelCompleteTrigger", [&] { levelCompleteTrigger[static_cast<size_t>(leveNumber)]->setActive(true); });
}

void Gameplay_Script_Handler::simpleRTC(int32_t rtcNumber) {
  if (rtcNumber < 0 || static_cast<size_t>(rtcNumber) >= levelRTC.size()) return;
  step("levelRTC", [&] { levelRTC[static_cast<size_t>(rtcNumber)]->setActive(true); });
}

// ---- the guns lying in level 3 -----------------------------------------------

void Gameplay_Script_Handler::showPick_Weapons() {
  // The objective number is moved on before objectivePopUp2() is called, so the pop-up comes after
  // the change. The guns are shown in separate steps, apart from this one.
  step("objective", [&] {
    objL->changeObjective();
    objL->currentObjective_Number += 1;
    objL->objectivePopUp2();
  });
  for (const ObjRef& gun : weaponsPickable)
    if (gun) step("weaponsPickable", [&] { gun->setActive(true); });
}

void Gameplay_Script_Handler::destory_Weapons() {
  for (const ObjRef& gun : weaponsPickable)
    if (gun) engine().destroy(gun);
}

// ---- HUD, dialogs and tutorial ------------------------------------------------

void Gameplay_Script_Handler::objective_text() {
  // Stays null for levels without a text; these return early and leave the dialog's wording as it
  // was.
  const char* text = nullptr;
  switch (selectedLevel_Prefs) {
    case 1: text = "Find a Shelter to survive in the wilderness"; break;
    case 2:
    case 3:
      text =
          "Sample Objective Test Text you can copy and paste the if condition dont forget to change to change level "
          "name";
      break;
    case 4: text = "Chop down 5 trees for camp fire wood."; break;
    default: return;
  }
  step("objective text", [&] { dialogText(objective_dailoug).setText(text); });
}

void Gameplay_Script_Handler::showSec_Dialoug(std::string text) {
  step("secondary_dailoug", [&] {
    secondary_dailoug->setActive(true);
    dialogText(secondary_dailoug).setText(text);
  });
}

void Gameplay_Script_Handler::OkSec_Dailoug() {
  step("secondary_dailoug", [&] { secondary_dailoug->setActive(false); });
}

void Gameplay_Script_Handler::displayHelpText(std::string text) {
  step("helpText", [&] { helpText->getComponent<Text>()->setText(text); });
}

void Gameplay_Script_Handler::help_done() {
  engine().setTimeScale(1);
  step("helpImage", [&] { helpImage->setActive(false); });
}

void Gameplay_Script_Handler::rateUSButton() {
  analytics().logEvent("UserRated_fromGameplay");
  ads().rateUsPage();
}

void Gameplay_Script_Handler::dislike() { playSceneSound("Button Sound"); }

void Gameplay_Script_Handler::not_now_rate() {
  playSceneSound("Button Sound");
  // Declining the rating continues just as the next button does, including the advance of
  // Selected_level.
  next_button_pressed();
}

void Gameplay_Script_Handler::moveOutPanel() {
  step("movementPanel", [&] {
    Animator& anim = *movementPanel->getComponent<Animator>();
    // The flag holds the panel's state between presses, and the animator is given the new value
    // each time.
    panelSituation = !panelSituation;
    anim.setBool("display_popup_Panel", panelSituation);
  });
  startRoutine(delayed_panelButton());
}

Routine Gameplay_Script_Handler::delayed_panelButton() {
  // The button is locked for 1 s, so a second press cannot reverse the panel while it is still
  // moving.
  step("movementPanel", [&] { movementPanel->getComponent<Button>()->interactable = false; });
  co_await waitSeconds(1);
  step("movementPanel", [&] { movementPanel->getComponent<Button>()->interactable = true; });
}

// Shows six hints for 3 s each, 18 s in all. The button groups come on with the fifth hint, after
// 12 s, when moving is explained. Completion is stored only at the very end, so leaving earlier
// brings the tutorial back next time.
Routine Gameplay_Script_Handler::delayedTurorial() {
  auto on = [&](ObjRef& o, bool v) { step("tutorial", [&] { o->setActive(v); }); };
  on(tutorial_parent, true);
  on(tutorial_rotateLeft, true);
  co_await waitSeconds(3);
  on(tutorial_rotateLeft, false);
  on(tutorial_rotateright, true);
  co_await waitSeconds(3);
  on(tutorial_rotateright, false);
  on(tutorial_rotateup, true);
  co_await waitSeconds(3);
  on(tutorial_rotateup, false);
  on(tutorial_rotatedown, true);
  co_await waitSeconds(3);
  on(tutorial_rotatedown, false);
  on(tutorial_move, true);
  on(gp_1, true);
  on(gp_2, true);
  on(gp_3, true);
  co_await waitSeconds(3);
  on(tutorial_move, false);
  on(tutorial_run, true);
  co_await waitSeconds(3);
  on(tutorial_run, false);
  on(tutorial_parent, false);
  prefs().setInt("tutorial_touch", 1);
}

void Gameplay_Script_Handler::bloodHitEffectManager() {
  // A new hit replaces the running fade. Two fades at once would lower the value by 0.2 a frame,
  // and the effect would end too soon.
  stopRoutine(bloodRoutine_);
  bloodRoutine_ = startRoutine(BloodManager());
}

Routine Gameplay_Script_Handler::BloodManager() {
  step("bloodHitEffect", [&] {
    bloodHitEffect->setEnabled(true);
    bloodHitEffect->LightReflect = 1;
  });
  // The value falls from 1 by 0.1 a frame, so the effect lasts about ten frames whatever the time
  // scale. When it is no longer above 0, the effect is switched off.
  for (;;) {
    // Reset on each pass, so a step that fails to reach the effect ends the routine instead of
    // looping for ever.
    bool fading = false;
    step("bloodHitEffect", [&] {
      if (bloodHitEffect->LightReflect > 0) {
        bloodHitEffect->LightReflect -= 0.1f;
        fading = true;
      } else {
        bloodHitEffect->setEnabled(false);
      }
    });
    if (!fading) co_return;
    co_await nextFrame();
  }
}

// ---- settings and the crosshair picker ----------------------------------------

void Gameplay_Script_Handler::doneButton() {
  step("crosshair_ColorPicker", [&] { crosshair_ColorPicker->setActive(false); });
  step("gamePlayButtons", [&] { gamePlayButtons->setActive(true); });
  step("touchArea", [&] { touchArea->setActive(true); });
  show_all_game_play_buttons();
  // This key keeps the picker from opening at the next level start.
  prefs().setInt("crosshair_set", 1);
  step("colorPreview", [&] {
    // The colour comes from the preview image, and only red, green and blue are stored; alpha is
    // left out.
    Color c = colorPreview->getComponent<Image>()->color;
    prefs().setFloat("crosshair_Color_R", c.r);
    prefs().setFloat("crosshair_Color_G", c.g);
    prefs().setFloat("crosshair_Color_B", c.b);
  });
  // Called last, when the new colour is already in the preferences.
  step("applyCrosshairColour", [&] { fps_Player->getComponent<PlayerStatus>()->applyCrosshairColour(); });
}

void Gameplay_Script_Handler::settingsDialoug_show() {
  settings::loadSliders(touchSensitivity_slider, graphicsQuality_Level_slider);
  step("settings_Dialoug", [&] { settings_Dialoug->setActive(true); });
}

void Gameplay_Script_Handler::touchSensitivityUpdate() {
  settings::showSensitivity(touchSensitivity_slider, touchSen_Update);
}

void Gameplay_Script_Handler::settingsBar_done() {
  // Saving comes first because the camera speed below is taken from the stored preference, with 4
  // as the default, and not from the slider.
  settings::saveSliders(touchSensitivity_slider, graphicsQuality_Level_slider);
  step("settings_Dialoug", [&] { settings_Dialoug->setActive(false); });
  step("fpsCamera", [&] {
    fpsCamera->getComponent<RotateCamera>()->RotationSpeed = static_cast<float>(prefs().getInt("Touch_Sensa", 4));
  });
  startRoutine(delayed_SettingsSaved());
}

Routine Gameplay_Script_Handler::delayed_SettingsSaved() { return settings::flashSaved(settingSaved_text); }

void Gameplay_Script_Handler::change_controllingType() {
  // Flips the choice, stores it and applies it to the running scene. The joystick and the button
  // pad get opposite states, so one of them is shown at a time. awake() relies on the flip to
  // restore a stored joystick choice.
  change_ControllType = !change_ControllType;
  const bool joystick = change_ControllType;
  settings::storeControlType(button_object, joystick);
  step("inc", [&] { inc->using_joyStick = joystick; });
  step("joystick_gb", [&] { joystick_gb->setActive(joystick); });
  step("buttons_bg", [&] { buttons_bg->setActive(!joystick); });
}

// ---- helpers ------------------------------------------------------------------

void Gameplay_Script_Handler::playSceneSound(const char* name) {
  // The object is looked up by its scene name on each call, so renaming it in the scene breaks the
  // sound. The same name labels the guarded step.
  step(name, [&] { engine().find(name)->getComponent<AudioSource>()->Play(); });
}

void Gameplay_Script_Handler::playVoice(const Ref<AudioSource>& line) {
  // Each line is guarded by itself, so a voice that is not set in the scene does not stop the
  // caller's later steps.
  step("voice line", [&] { line->Play(); });
}

void Gameplay_Script_Handler::advanceObjective() {
  step("objective", [&] {
    objL->advance();
  });
}

}  // namespace dw
