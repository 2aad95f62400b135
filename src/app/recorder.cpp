/*
 * Applies a player's input to the engine and writes it down as script lines, frame by frame.
 * begin() puts the header and the stored preferences first; after that an input method writes its
 * line and then acts, and frame() runs the engine and closes the frame with a `tick` line. The
 * inputs written since the last tick therefore belong to the frame that the next tick closes.
 * readRecordingHeader() reads back the JSON that begin() wrote behind the same prefix.
 */
#include "app/recorder.h"

#include <cstdio>
#include <ostream>

#include <nlohmann/json.hpp>

#include "platform/input.h"
#include "platform/kit/touch_stick.h"
#include "platform/prefs.h"
#include "platform/widgets.h"

namespace dw {

namespace {

constexpr std::string_view kHeader = "# driftwood recording ";

// Floats as the 9 digits that read back to the same float; frame times as 17.
std::string exact(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}
std::string exact(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

}  // namespace

std::string Recorder::word(std::string_view text) {
  // Empty text and text that starts with '#' are quoted too: the first would vanish from the line,
  // and the second begins like the header line.
  bool plain = !text.empty() && text.front() != '#';
  for (char c : text)
    if (c == ' ' || c == '\t' || c == '"' || c == '\\') plain = false;
  if (plain) return std::string(text);
  std::string q = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') q += '\\';
    if (c == '\n') {
      q += "\\n";
      continue;
    }
    q += c;
  }
  return q + "\"";
}

void Recorder::begin(const std::string& scene, uint64_t seed, int fps) {
  out_ << kHeader << nlohmann::json{{"scene", scene}, {"seed", seed}, {"fps", fps}}.dump() << "\n";
  for (const PrefEntry& e : engine_.prefs().entries()) {
    std::string type, value;
    // A value holds one of the three types, so one of these tests fills `type` and `value`.
    if (auto* i = std::get_if<int32_t>(&e.value)) type = "int", value = std::to_string(*i);
    if (auto* f = std::get_if<float>(&e.value)) type = "float", value = exact(*f);
    if (auto* s = std::get_if<std::string>(&e.value)) type = "string", value = word(*s);
    line("pref set " + word(e.key) + " " + type + " " + value);
  }
}

void Recorder::press(SceneObject& button) {
  line("press " + word(button.path()));
  if (auto* b = button.component<Button>()) b->click();
}
void Recorder::pointerDown(SceneObject& holdButton) {
  line("down " + word(holdButton.path()));
  if (auto* b = holdButton.component<HoldButton>()) b->pointerDown();
}
void Recorder::pointerUp(SceneObject& holdButton) {
  line("up " + word(holdButton.path()));
  if (auto* b = holdButton.component<HoldButton>()) b->pointerUp();
}
void Recorder::tap(std::string_view button) {
  line("key " + word(button));
  engine_.input().tap(button);
}
void Recorder::hold(std::string_view button) {
  line("hold " + word(button));
  engine_.input().hold(button);
}
void Recorder::release(std::string_view button) {
  line("release " + word(button));
  engine_.input().release(button);
}
void Recorder::axis(std::string_view name, float value) {
  line("axis " + word(name) + " " + exact(value));
  engine_.input().setAxis(name, value);
}
void Recorder::drag(SceneObject& stick, float h, float v) {
  line("stick " + word(stick.path()) + " " + exact(h) + " " + exact(v));
  if (auto* s = stick.component<TouchStickInput>()) s->drag(h, v);
}
void Recorder::lift(SceneObject& stick) {
  line("lift " + word(stick.path()));
  if (auto* s = stick.component<TouchStickInput>()) s->lift();
}
void Recorder::touch() {
  line("touch");
  engine_.input().touch();
}

void Recorder::frame(double dt) {
  // The time is set before the frame runs, and the same dt is written afterwards, so a replay
  // steps by the same amount.
  engine_.setFrameTime(dt);
  engine_.frame();
  tick(dt);
}

void Recorder::line(std::string_view text) { out_ << text << "\n"; }
void Recorder::tick(double dt) { out_ << "tick " << exact(dt) << "\n"; }

bool readRecordingHeader(std::string_view text, std::string& scene, uint64_t& seed, int& fps) {
  if (text.substr(0, kHeader.size()) != kHeader) return false;
  std::string_view rest = text.substr(kHeader.size());
  rest = rest.substr(0, rest.find('\n'));
  // Parsing with exceptions off gives a discarded value for broken JSON; that is no object, so the
  // next test refuses it.
  auto j = nlohmann::json::parse(rest, nullptr, false);
  if (!j.is_object() || !j.contains("scene") || !j["scene"].is_string() || !j.contains("seed") ||
      !j["seed"].is_number_unsigned())
    return false;
  scene = j["scene"].get<std::string>();
  seed = j["seed"].get<uint64_t>();
  // A header without fps means 60. The outputs are already written when an fps below 1 makes this
  // return false, so a caller must not use them then.
  fps = j.value("fps", 60);
  return fps >= 1;
}

}  // namespace dw
