// On-screen widgets: texts, sliders, images, buttons, toggles, hold buttons.
//
// Values written while the engine is constructing (scene load, instantiate)
// are stored quietly: no trace events, no value-changed handlers. Afterwards
// a text change is traced and a slider/toggle change calls its handlers.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime.h"

namespace dw {

// Calls one bound handler: resolves its target, invokes its operation with the
// binding's own arguments inside Engine::guarded (a missing reference ends
// only this handler). `changed` is the new value of a value-changed event; it
// is passed when the operation takes one parameter and the binding has no
// arguments of its own. A missing target or operation does nothing (debug
// log). Returns whether the handler ran to its end.
bool callBinding(const Binding& b, const Value* changed = nullptr, const char* what = "handler");
// Calls each binding of a list in order; the list is copied first, so a
// handler may change it.
void callBindings(const std::vector<Binding>& list, const Value* changed = nullptr, const char* what = "handler");

// A text widget. Setting a different text emits trace event `text` with
// `object` (the object's path) and `value`.
class Text : public Component {
 public:
  Color color = Color::black();

  const std::string& text() const { return text_; }
  void setText(const std::string& value);

  static void reflect(TypeBuilder<Text>& b);

 private:
  std::string text_;
};

// 3D text in the world; behaves like Text.
class TextMesh : public Component {
 public:
  Color color = Color::white();

  const std::string& text() const { return text_; }
  void setText(const std::string& value);

  static void reflect(TypeBuilder<TextMesh>& b);

 private:
  std::string text_;
};

class Slider : public Component {
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  bool interactable = true;
  // Called with the new value whenever setValue changes it.
  std::vector<Binding> onValueChanged;

  // The stored value clamped to [minValue, maxValue] (either order) and, with
  // wholeNumbers, rounded half to even. Reads clamp too, so a range written
  // after the value (scene files in any field order) still holds.
  float value() const { return clamp(value_); }
  void setValue(float v);
  // Sets the value without calling the handlers.
  void setValueWithoutNotify(float v);
  float normalizedValue() const;

  static void reflect(TypeBuilder<Slider>& b);

 private:
  float clamp(float v) const;
  float value_ = 0;
};

class Image : public Component {
 public:
  Color color = Color::white();
  std::string sprite;
  float fillAmount = 1;

  static void reflect(TypeBuilder<Image>& b);
};

class Button : public Component {
 public:
  bool interactable = true;
  std::vector<Binding> onClick;

  // Runs every handler in order, whatever the button's state (callers that
  // model a user's press check canClick first).
  void click();
  // Whether a user could press it now: enabled, its object active in the
  // hierarchy, and interactable. Otherwise `why` (if given) gets the reason.
  bool canClick(std::string* why = nullptr) const;

  static void reflect(TypeBuilder<Button>& b);
};

class Toggle : public Component {
 public:
  bool interactable = true;
  // Called with the new state whenever setIsOn changes it.
  std::vector<Binding> onValueChanged;

  bool isOn() const { return isOn_; }
  void setIsOn(bool on);
  void setIsOnWithoutNotify(bool on) { isOn_ = on; }

  static void reflect(TypeBuilder<Toggle>& b);

 private:
  bool isOn_ = false;
};

// A button that reports pointer down and up separately (held movement keys).
class HoldButton : public Component {
 public:
  bool interactable = true;
  std::vector<Binding> onDown;
  std::vector<Binding> onUp;

  // Run the handlers unconditionally, like Button::click.
  void pointerDown();
  void pointerUp();
  bool canPress(std::string* why = nullptr) const;

  static void reflect(TypeBuilder<HoldButton>& b);
};

}  // namespace dw
