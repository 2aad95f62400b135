/*
 * Turns widget changes and presses into trace events and handler calls. Setters store the new
 * value first, stop there if the engine is constructing, and otherwise emit a trace event or pass
 * the value to the bound handlers through callBindings. Presses go the same way but carry no
 * value. Whether a user could press is a separate question that the press methods don't ask, so
 * callers must.
 */
#include "platform/widgets.h"

#include <algorithm>
#include <cmath>

namespace dw {

namespace {

// Scene loading and instantiate write fields while the engine constructs;
// those writes are the authored state, not changes.
bool quiet() {
  // With no current engine there is nothing to trace to or to guard a handler, so that counts as
  // quiet too.
  Engine* e = Engine::currentOrNull();
  return !e || e->constructing();
}

// Shared by Text and TextMesh. An equal text returns before anything is written, and the object's
// path is only built when tracing is on.
void setTracedText(Component& self, std::string& stored, const std::string& value) {
  if (stored == value) return;
  stored = value;
  if (quiet()) return;
  Engine& e = engine();
  if (e.tracing()) e.emit(traceEvent("text").with("object", self.object().path()).with("value", stored));
}

// Tests run from the object to the component to its own flag, and only the first failure is
// reported, as the object's path plus the reason, such as ": the Button is disabled". On success
// `why` is left untouched.
bool reachable(const Component& c, bool interactable, const char* what, std::string* why) {
  auto fail = [&](std::string reason) {
    if (why) *why = c.object().path() + reason;
    return false;
  };
  if (!c.object().activeInHierarchy()) return fail(" is not active");
  if (!c.enabled()) return fail(std::string(": the ") + what + " is disabled");
  if (!interactable) return fail(" is not interactable");
  return true;
}

}  // namespace

bool callBinding(const Binding& b, const Value* changed, const char* what) {
  // Resolved at each call, so a target that an earlier handler of the same list made unresolvable
  // is skipped here.
  Component* target = resolveComponent(b.target);
  if (!target || !b.op) {
    if (Engine* e = Engine::currentOrNull(); e && e->logs(LogLevel::Debug))
      e->log(LogLevel::Debug, std::string(what) + ": " + (b.op ? b.op->name : std::string("binding")) +
                                  " has no target; skipped");
    return false;
  }
  const OpInfo& op = *b.op;
  bool passChanged = changed && b.args.empty() && op.params.size() == 1;
  // The span only views the caller's value or the binding's own arguments, so both must outlive
  // the invoke below.
  std::span<const Value> args = passChanged ? std::span<const Value>(changed, 1) : std::span<const Value>(b.args);
  return engine().guarded(op.name.c_str(), [&] { op.invoke(*target, args); });
}

void callBindings(const std::vector<Binding>& list, const Value* changed, const char* what) {
  if (list.empty()) return;
  // The copy also keeps each binding's arguments alive while its operation runs, even if that
  // operation clears the widget's list.
  std::vector<Binding> copy = list;
  for (const Binding& b : copy) callBinding(b, changed, what);
}

// ---- Text, TextMesh -----------------------------------------------------------

void Text::setText(const std::string& value) { setTracedText(*this, text_, value); }

void Text::reflect(TypeBuilder<Text>& b) {
  // Bound through the setter, so a write by reflection is compared and traced like a call from
  // code.
  b.property("text", &Text::text, &Text::setText);
  DW_FIELD(b, Text, color);
}
DW_REGISTER(Text);

void TextMesh::setText(const std::string& value) { setTracedText(*this, text_, value); }

void TextMesh::reflect(TypeBuilder<TextMesh>& b) {
  b.property("text", &TextMesh::text, &TextMesh::setText);
  DW_FIELD(b, TextMesh, color);
}
DW_REGISTER(TextMesh);

// ---- Slider -------------------------------------------------------------------

float Slider::clamp(float v) const {
  // std::clamp needs its bounds in order, so they are sorted first: with minValue 10 and maxValue
  // 0, a value of 12 becomes 10.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::nearbyint(v);
  return v;
}

void Slider::setValue(float v) {
  // The clamped reading, not the raw value_. If loading stored 5 in a range of 0 to 1, this is 1,
  // and setting 1 calls no handler.
  float before = value();
  if (quiet()) {
    value_ = v;  // the range may not be set yet; reads clamp
    return;
  }
  // Stored before the handlers run, so they read the new value, and a handler that sets the same
  // value again stops at the next test instead of recursing.
  value_ = clamp(v);
  if (value_ == before) return;
  Value changed = value_;
  callBindings(onValueChanged, &changed, "slider value changed");
}

void Slider::setValueWithoutNotify(float v) { value_ = quiet() ? v : clamp(v); }

float Slider::normalizedValue() const {
  // Measured from the lower bound whichever field holds it: 2.5 between 10 and 0 gives 0.25. An
  // empty range gives 0 rather than dividing by zero.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  return hi > lo ? (value() - lo) / (hi - lo) : 0.0f;
}

void Slider::reflect(TypeBuilder<Slider>& b) {
  DW_FIELD(b, Slider, minValue);
  DW_FIELD(b, Slider, maxValue);
  DW_FIELD(b, Slider, wholeNumbers);
  b.property("value", &Slider::value, &Slider::setValue);
  DW_FIELD(b, Slider, onValueChanged);
  DW_FIELD(b, Slider, interactable);
}
DW_REGISTER(Slider);

// ---- Image --------------------------------------------------------------------

void Image::reflect(TypeBuilder<Image>& b) {
  DW_FIELD(b, Image, color);
  DW_FIELD(b, Image, sprite);
  DW_FIELD(b, Image, fillAmount);
}
DW_REGISTER(Image);

// ---- Button -------------------------------------------------------------------

void Button::click() { callBindings(onClick, nullptr, "button click"); }

bool Button::canClick(std::string* why) const { return reachable(*this, interactable, "Button", why); }

void Button::reflect(TypeBuilder<Button>& b) {
  DW_FIELD(b, Button, interactable);
  DW_FIELD(b, Button, onClick);
  DW_OP(b, Button, click);
}
DW_REGISTER(Button);

// ---- Toggle -------------------------------------------------------------------

void Toggle::setIsOn(bool on) {
  if (isOn_ == on) return;
  // Stored before the handlers, so one that sets the same state again returns at the test above.
  isOn_ = on;
  if (quiet()) return;
  Value changed = on;
  callBindings(onValueChanged, &changed, "toggle value changed");
}

void Toggle::reflect(TypeBuilder<Toggle>& b) {
  DW_FIELD(b, Toggle, interactable);
  b.property("isOn", &Toggle::isOn, &Toggle::setIsOn);
  DW_FIELD(b, Toggle, onValueChanged);
}
DW_REGISTER(Toggle);

// ---- HoldButton ---------------------------------------------------------------

void HoldButton::pointerDown() { callBindings(onDown, nullptr, "pointer down"); }
void HoldButton::pointerUp() { callBindings(onUp, nullptr, "pointer up"); }

bool HoldButton::canPress(std::string* why) const { return reachable(*this, interactable, "HoldButton", why); }

void HoldButton::reflect(TypeBuilder<HoldButton>& b) {
  DW_FIELD(b, HoldButton, interactable);
  DW_FIELD(b, HoldButton, onDown);
  DW_FIELD(b, HoldButton, onUp);
  DW_OP(b, HoldButton, pointerDown);
  DW_OP(b, HoldButton, pointerUp);
}
DW_REGISTER(HoldButton);

}  // namespace dw
