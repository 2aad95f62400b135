/*
 * Forwards button presses to the engine's scene loading or to the browser service. The two
 * handlers that take text check it first and, on refusal, log a warning and do nothing else.
 */
#include "frontend/scene_navigation.h"

#include <algorithm>

#include "platform/services.h"

namespace dw {

void HUB::reflect(TypeBuilder<HUB>& b) { DW_OP(b, HUB, LoadScene); }
DW_REGISTER(HUB);

void HUB::LoadScene(int32_t _id) { engine().loadScene(_id); }

void LevelLoader::reflect(TypeBuilder<LevelLoader>& b) { DW_OP(b, LevelLoader, LoadLevel); }
DW_REGISTER(LevelLoader);

void LevelLoader::LoadLevel(std::string levelName) {
  const SceneSource* source = engine().source();
  // Without a scene source there is no build list to compare with, so the name counts as not built
  // and is refused.
  const bool built = source && std::ranges::find(source->buildList(), levelName) != source->buildList().end();
  if (!built) {
    engine().log(LogLevel::Warning, "refused to load \"" + levelName + "\": not a scene of the build list");
    return;
  }
  engine().loadScene(levelName);
}

void UI_Back::reflect(TypeBuilder<UI_Back>& b) { DW_OP(b, UI_Back, LoadHUB); }
DW_REGISTER(UI_Back);

void UI_Back::LoadHUB() { engine().loadScene(0); }

void creditscript::reflect(TypeBuilder<creditscript>& b) { DW_OP(b, creditscript, Go_to_MainMenu); }
DW_REGISTER(creditscript);

void creditscript::Go_to_MainMenu() { engine().loadScene(0); }

void OpenBrowser::reflect(TypeBuilder<OpenBrowser>& b) { DW_OP(b, OpenBrowser, OpenHTML); }
DW_REGISTER(OpenBrowser);

void OpenBrowser::OpenHTML(std::string url) {
  // The check precedes the call, so an address of another kind does not reach the browser service.
  if (!Services::isWebAddress(url)) {
    engine().log(LogLevel::Warning, "refused to open \"" + url + "\": only http and https addresses");
    return;
  }
  services().openURL(url);
}

}  // namespace dw
