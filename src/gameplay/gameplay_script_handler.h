// The in-level controller: one per gameplay scene, on "Gameplay_Script". It
// decides the level, runs its start (loading screen, controls, opening line),
// pauses and resumes, ends the level in success or failure, saves progress
// and leads on to the next level, the menu or the survival mode. It also
// carries the HUD's dialogs, the first-level tutorial, the blood flash and
// the in-level settings.
#pragma once

#include "platform/kit/hub.h"
#include "platform/runtime.h"

namespace dw {

class Level_Mech_Handler_Script;
class LevelCut_Scene_Handler;
class SoundManager_Script;
class Objective_levels;
class InputControl;
class WeaponState;
class ScreenEffect;
class AudioSource;

class Gameplay_Script_Handler : public Component, public GameplayHub {
 public:
  ObjRef objective_dailoug;
  ObjRef secondary_dailoug;
  ObjRef survivalMode_dialoug;
  ObjRef gp_1, gp_2, gp_3;
  ObjRef loadingScreenObject;
  ObjRef pause_dailoug;
  ObjRef level_fail;
  ObjRef level_complete;
  std::vector<ObjRef> totalLevels;
  ObjRef GP_sound;
  ObjRef helpImage;
  bool level_complete_or_fail_event = false;
  bool level_complete_test = false;
  bool level_fail_test = false;
  ObjRef rate_us_dialoug;
  int32_t selectedLevel_Prefs = 0;
  int32_t unlockedLevel_Prefs = 0;
  int32_t totalBuffalo_killed = 0;
  int32_t zombiesKilled = 0;
  ObjRef crosshair_ColorPicker;
  ObjRef gamePlayButtons;
  ObjRef touchArea;
  ObjRef colorPreview;
  ObjRef fps_Player;
  ObjRef zombieHidden;
  bool panelSituation = false;
  bool primary_weaponSet = false;
  ObjRef movementPanel;
  ObjRef fps_MovementControls;
  ObjRef wolf_movementControls;
  Ref<Level_Mech_Handler_Script> lmhs;
  Ref<LevelCut_Scene_Handler> lcSh;
  ObjRef hungerThirstStats;
  ObjRef smoke_FirePlace;
  ObjRef weapons_RelatedControls;
  ObjRef helpText;
  ObjRef zombies;
  std::vector<ObjRef> levelCompleteTrigger;
  std::vector<ObjRef> levelRTC;
  std::vector<ObjRef> weaponsPickable;
  Ref<WeaponState> katanaEnabled;
  ObjRef interactWithDowned_Wolf;
  ObjRef wolf_Dude;
  ObjRef healingHerb;
  ObjRef spawnWeaponAmmo;
  ObjRef pickUpHint;
  ObjRef change_weapon;
  ObjRef lookAtObj;
  ObjRef touchSensitivity_slider, graphicsQuality_Level_slider, settings_Dialoug, settingSaved_text, fpsCamera,
      touchSen_Update;
  Ref<SoundManager_Script> smc;
  Ref<Objective_levels> objL;
  bool campaign_system = true;
  bool One_wayStarted = false;
  Ref<InputControl> inc;
  // Spoken lines of the player, in declaration order.
  Ref<AudioSource> findFoodWater, useFullStuff, wolfHelp, guyGoingThere, zombieScream, zombieDied, thatDoesNotSeem,
      needTolight, donotTrust, whatsThatSound, iAmHungry, iNeedToPrepare, barricadeMySelf, barricadeIsntLast, itToDark,
      buildRaft, whereAreYouWilson, whilseWilson, getAwayFromHim, healingHerb_VoiceOver, outOfAmmunation,
      hereComeMore, speech, goBackHome;
  ObjRef tutorial_parent, tutorial_rotateLeft, tutorial_rotateright, tutorial_rotateup, tutorial_rotatedown,
      tutorial_move, tutorial_run;
  // The single instance of the current scene; reads as missing once it is gone.
  static inline Ref<Gameplay_Script_Handler> gsh;
  ObjRef MainCamera_FilterPack;
  Ref<ScreenEffect> bloodHitEffect;
  bool change_ControllType = false;
  ObjRef button_object, joystick_gb, buttons_bg;
  // Declared for the scenes; no operation reads or writes them.
  bool displayAdsOnce = false;
  int32_t numberBaracade_destoryed = 0;
  bool haveRadio = false;
  ObjRef wolfOnShoulder, thirstSlider_Parent, hungerSlider_Parent, healthSlider_Parent;
  int32_t a = 2;
  Ref<ScreenEffect> brokenGlassEffect;
  Ref<ScreenEffect> bloodHitEffect2;

  static void reflect(TypeBuilder<Gameplay_Script_Handler>& b);

  void awake() override;  // the creation sequence
  void update() override;
  void onDisable() override;
  void onDestroy() override;

  // Button handlers.
  void pause_game_play();
  void resume_game_play();
  void restart_game_play();
  void home();
  void next_button_pressed();
  void continue_Survival();
  void noThankYou();
  void interact_withDown_Wolf();

  // Operations other components call.
  void level_complete_dailoug();
  void level_fail_dailoug() override;
  void return_back_cave(int32_t leveNumber);
  void simpleRTC(int32_t rtcNumber);
  void hide_all_game_play_buttons();
  void show_all_game_play_buttons();
  void healingHerb_enabled();
  void display_objective_dailoug();
  void Ok_dailoug_pressed();
  void showPick_Weapons();
  void destory_Weapons();

  // HUD, dialogs and tutorial.
  void objective_text();
  void showSec_Dialoug(std::string text);
  void OkSec_Dailoug();
  void displayHelpText(std::string text);
  void help_done();
  void rateUSButton();
  void dislike();
  void not_now_rate();
  void moveOutPanel();
  void bloodHitEffectManager() override;

  // In-level settings and the crosshair picker.
  void doneButton();
  void settingsDialoug_show();
  void touchSensitivityUpdate();
  void settingsBar_done();
  void change_controllingType();

  // Timed routines.
  Routine loadScreenDisplay();
  Routine disable_game_play_buttons_on_start(float disable_time);
  Routine search_forCave();
  Routine delayedLevelObj_Spawn_Zombies();
  Routine delayedSoundCalling();
  Routine delayedAmmunationOut();
  Routine delayed_PickUp_Wolf();
  Routine delayedTurorial();
  Routine BloodManager();
  Routine delayed_panelButton();
  Routine delayed_SettingsSaved();

 private:
  // Runs one step of an algorithm; a missing object ends that step only.
  template <class F>
  void step(const char* what, F&& fn) {
    engine().guarded(what, fn);
  }
  void playSceneSound(const char* name);
  void playVoice(const Ref<AudioSource>& line);
  void advanceObjective();
  void showLevelEndAds();
  RoutineId bloodRoutine_;
};

}  // namespace dw
