// Services outside the engine: advertising, analytics, the device. Each call
// is reported in the trace; nothing leaves the process.
#pragma once

#include <string>
#include <string_view>

#include "platform/math.h"

namespace dw {

class Engine;

class AdService {
 public:
  explicit AdService(Engine& e) : engine_(e) {}
  void showInterstitial(int placement);
  void showBanner();
  void hideBanner();
  void showBigBanner();
  void hideBigBanner();
  void showExitAd();
  void rateUsPage();
  void moreGamesPage();
  void call(std::string_view name, int placement = -1);

 private:
  Engine& engine_;
};

class AnalyticsLog {
 public:
  explicit AnalyticsLog(Engine& e) : engine_(e) {}
  void logEvent(std::string name);

 private:
  Engine& engine_;
};

class Services {
 public:
  explicit Services(Engine& e) : ads(e), analytics(e), engine_(e) {}
  AdService ads;
  AnalyticsLog analytics;

  void vibrate();
  // Opens an http or https address in the browser; anything else is refused
  // and logged. Never goes through a shell.
  bool openURL(std::string_view address);
  static bool isWebAddress(std::string_view address);

  int qualityLevel() const { return quality_; }
  void setQualityLevel(int level);
  Color ambientLight = {0.5f, 0.5f, 0.5f, 1};
  float ambientIntensity = 1;

  // Full-screen video: plays until its length (from the clip table) has
  // passed in unscaled time, or until cancelled.
  bool playVideo(std::string_view file);
  void stopVideo();
  bool videoPlaying() const;
  double videoEnd() const { return videoEnd_; }

 private:
  Engine& engine_;
  int quality_ = 4;
  double videoEnd_ = -1;
};

AdService& ads();
AnalyticsLog& analytics();
Services& services();

}  // namespace dw
