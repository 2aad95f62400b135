/*
 * Turns requests for ads, analytics, vibration, links, quality and video into trace events emitted
 * through the engine. The ad methods funnel through call(), while openURL() and playVideo() check
 * their argument first and log a warning instead of emitting when it fails. Video playback is just
 * a stored end time compared with the engine's unscaled clock, so nothing has to tick it.
 */
#include "platform/services.h"

#include "platform/runtime.h"

namespace dw {

void AdService::call(std::string_view name, int placement) {
  TraceEvent e = traceEvent("ad");
  e.with("call", std::string(name));
  // A negative placement, the default, leaves the field out; placement 0 is still written.
  if (placement >= 0) e.with("placement", static_cast<int64_t>(placement));
  engine_.emit(std::move(e));
}
void AdService::showInterstitial(int placement) { call("showInterstitial", placement); }
void AdService::showBanner() { call("showBanner"); }
void AdService::hideBanner() { call("hideBanner"); }
void AdService::showBigBanner() { call("showBigBanner"); }
void AdService::hideBigBanner() { call("hideBigBanner"); }
void AdService::showExitAd() { call("showExitAd"); }
void AdService::rateUsPage() { call("rateUsPage"); }
void AdService::moreGamesPage() { call("moreGamesPage"); }

void AnalyticsLog::logEvent(std::string name) { engine_.emit(traceEvent("analytics").with("name", std::move(name))); }

void Services::vibrate() { engine_.emit(traceEvent("vibrate")); }

bool Services::isWebAddress(std::string_view a) {
  auto starts = [&](std::string_view p) {
    if (a.size() <= p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != p[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) return false;
  // Unsigned, so bytes from 0x80 up pass instead of comparing as negative.
  for (unsigned char c : a)
    if (c <= 0x20 || c == 0x7f) return false;  // no spaces or control characters
  return true;
}

bool Services::openURL(std::string_view address) {
  if (!isWebAddress(address)) {
    engine_.log(LogLevel::Warning, "refused to open \"" + std::string(address) + "\": only http and https addresses");
    return false;
  }
  engine_.emit(traceEvent("url").with("address", std::string(address)));
  return true;
}

void Services::setQualityLevel(int level) {
  quality_ = level;
  engine_.emit(traceEvent("quality").with("level", static_cast<int64_t>(level)));
}

bool Services::playVideo(std::string_view file) {
  ClipRef clip = engine_.clip(file);
  if (!clip) {
    engine_.log(LogLevel::Warning, "video \"" + std::string(file) + "\" is not in the clip table");
    // A failed start also ends whatever video was playing.
    videoEnd_ = -1;
    return false;
  }
  // A 12-second clip started at 30 ends at 42; videoPlaying() is already false at exactly 42.
  videoEnd_ = engine_.unscaledTime() + clip->length;
  engine_.emit(traceEvent("video").with("file", std::string(file)).with("length", static_cast<double>(clip->length)));
  return true;
}

void Services::stopVideo() { videoEnd_ = -1; }
bool Services::videoPlaying() const { return videoEnd_ >= 0 && engine_.unscaledTime() < videoEnd_; }

AdService& ads() { return Engine::current().services().ads; }
AnalyticsLog& analytics() { return Engine::current().services().analytics; }
Services& services() { return Engine::current().services(); }

}  // namespace dw
