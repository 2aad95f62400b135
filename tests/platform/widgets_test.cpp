/*
 * Drives text, slider, toggle, button, light and camera components in a real engine and checks
 * what they trace and which handlers they call. The Widgets fixture makes its engine current and
 * attaches a Sink before it creates objects, so traces land in memory. Handlers run on a
 * WidgetProbe: a test binds its operations by name, changes or clicks a widget, then compares the
 * probe's log, whose order is the order of the calls. Log and sink are shared within a test and
 * grow until cleared.
 */
#include "platform/widgets.h"

#include <gtest/gtest.h>

#include "platform/render.h"

using namespace dw;

namespace {

struct Sink : TraceSink {
  std::vector<TraceEvent> events;
  void emit(const TraceEvent& e) override { events.push_back(e); }
  // The pointers lead into events, so they hold until the next emit or clear; read them before
  // changing another widget.
  std::vector<const TraceEvent*> of(const std::string& kind) const {
    std::vector<const TraceEvent*> out;
    for (auto& e : events)
      if (e.kind == kind) out.push_back(&e);
    return out;
  }
};

std::string str(const TraceEvent& e, const std::string& key) {
  const TraceValue* v = e.find(key);
  return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : "<none>";
}

// Handlers for bindings; each call is appended to the log.
class WidgetProbe : public Component {
 public:
  std::vector<std::string> log;
  // No test assigns this, so it stays an empty reference; boom relies on that to fail.
  ObjRef gone;
  Button* button = nullptr;
  // A new handler needs an entry here before bind can find it by name.
  static void reflect(TypeBuilder<WidgetProbe>& b) {
    DW_OP(b, WidgetProbe, clearButton);
    DW_OP(b, WidgetProbe, hit);
    DW_OP(b, WidgetProbe, take);
    DW_OP(b, WidgetProbe, flag);
    DW_OP(b, WidgetProbe, pair);
    DW_OP(b, WidgetProbe, boom);
  }
  void hit() { log.push_back("hit"); }
  void clearButton() {
    log.push_back("clear");
    button->onClick = std::vector<Binding>();  // frees the running list's storage
  }
  void take(float v) { log.push_back("take " + std::to_string(v)); }
  void flag(bool on) { log.push_back(on ? "flag on" : "flag off"); }
  void pair(int a, std::string s) { log.push_back("pair " + std::to_string(a) + " " + s); }
  // The first entry proves that the handler ran; the one after the failing call must not reach the
  // log.
  void boom() {
    log.push_back("boom");
    gone->setActive(false);  // missing: ends this handler only
    log.push_back("after boom");
  }
};
DW_REGISTER(WidgetProbe);

struct Widgets : ::testing::Test {
  Engine engine;
  Sink sink;
  ObjRef root;
  WidgetProbe* probe;
  Widgets() {
    engine.makeCurrent();
    engine.setTrace(&sink);
    root = engine.createObject("Canvas");
    probe = engine.createObject("Probe")->addComponent<WidgetProbe>().get();
  }
  // The binding holds the target's id and not its pointer, so it can outlive the component.
  // Without args the widget supplies its new value, as for bind("take") on a slider; given args
  // are passed instead, so bind("take", {1.5f}) logs "take 1.500000".
  Binding bind(const char* op, std::vector<Value> args = {}, Component* target = nullptr) {
    return Binding{(target ? target : probe)->id(), typeOf<WidgetProbe>().op(op), std::move(args)};
  }
  // Parented to root, so a widget named B is reported as Canvas/B in traces and messages.
  template <class T>
  T* widget(const std::string& name) {
    return engine.createObject(name, root)->addComponent<T>().get();
  }
};

// Expects no text events in the sink on entry, since it counts them from zero. Of the three writes
// the repeat is silent, which leaves two events. Emptying a label is a change like any other, and
// its trace carries an empty value, not a missing one.
template <class T>
void expectTracesChangesOnly(Widgets& w, Sink& sink) {
  T* t = w.widget<T>("Label");
  t->setText("Score: 1");
  t->setText("Score: 1");
  t->setText("");
  auto texts = sink.of("text");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(str(*texts[0], "object"), "Canvas/Label");
  EXPECT_EQ(str(*texts[0], "value"), "Score: 1");
  EXPECT_EQ(str(*texts[1], "value"), "");
  EXPECT_EQ(t->text(), "");
}

TEST_F(Widgets, TextAndTextMeshTraceOnlyChanges) {
  expectTracesChangesOnly<Text>(*this, sink);
  // Without this the TextMesh run would find four text events instead of two.
  sink.events.clear();
  expectTracesChangesOnly<TextMesh>(*this, sink);
}

TEST_F(Widgets, AuthoredValuesAreQuiet) {
  // Scene construction and instantiate write fields: no trace, no handlers.
  engine.beginConstruction();
  SceneObject* o = engine.constructObject("Built", nullptr, true);
  auto* text = static_cast<Text*>(engine.constructComponent(*o, typeOf<Text>(), true));
  auto* slider = static_cast<Slider*>(engine.constructComponent(*o, typeOf<Slider>(), true));
  const TypeInfo& st = typeOf<Slider>();
  typeOf<Text>().field("text")->set(*text, std::string("Hello"));
  // Bound before the value is written, so a write that notified would leave a "take" entry in the
  // probe's log.
  st.field("onValueChanged")->set(*slider, ValueList{bind("take")});
  // A file may give the value before the range.
  st.field("value")->set(*slider, 6.0f);
  st.field("maxValue")->set(*slider, 10.0f);
  engine.endConstruction();
  EXPECT_EQ(text->text(), "Hello");
  EXPECT_FLOAT_EQ(slider->value(), 6.0f);

  // Sink and log are checked after the copy, so those checks cover building and instantiating
  // alike.
  ObjRef copy = engine.instantiate(o->ref());
  EXPECT_EQ(copy->getComponent<Text>()->text(), "Hello");
  EXPECT_FLOAT_EQ(copy->getComponent<Slider>()->value(), 6.0f);
  EXPECT_TRUE(sink.of("text").empty());
  EXPECT_TRUE(probe->log.empty());
}

// One slider serves all the cases, and the range goes in through plain fields before setValue
// applies it. With whole numbers 0.2 would round to 0, yet the result is 1: the minimum still
// holds. A reversed range works as if its ends were swapped, so 20 in {10, 1} gives 10 and -3
// gives 1.
TEST_F(Widgets, SliderClampsAndRounds) {
  struct Case {
    float min, max;
    bool whole;
    float in, out;
  } cases[] = {
      {0, 100, false, -5, 0},     {0, 100, false, 250, 100}, {0, 100, false, 42.25f, 42.25f},
      {1, 10, true, 6.4f, 6},     {1, 10, true, 6.6f, 7},    {1, 10, true, 2.5f, 2},  // half to even
      {1, 10, true, 3.5f, 4},     {1, 10, true, 0.2f, 1},    {10, 1, false, 20, 10},  // reversed range
      {10, 1, false, -3, 1},
  };
  Slider* s = widget<Slider>("S");
  for (const Case& c : cases) {
    s->minValue = c.min;
    s->maxValue = c.max;
    s->wholeNumbers = c.whole;
    s->setValue(c.in);
    EXPECT_FLOAT_EQ(s->value(), c.out) << "[" << c.min << ", " << c.max << "] whole=" << c.whole << " in=" << c.in;
  }
}

// The first setValue comes before the handlers are bound and so leaves no entry. Afterwards take
// receives the clamped 100 and not the requested 150, hit ignores the value, and pair keeps its
// own arguments.
TEST_F(Widgets, SliderCallsHandlersOnChangeWithTheNewValue) {
  Slider* s = widget<Slider>("S");
  s->maxValue = 100;
  s->setValue(50);
  s->onValueChanged = {bind("take"), bind("hit"), bind("pair", {int32_t{7}, std::string("own")})};
  s->setValue(150);  // clamps to 100: a change
  s->setValue(120);  // clamps to 100 again: no change
  s->setValueWithoutNotify(10);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"take 100.000000", "hit", "pair 7 own"}));
  EXPECT_FLOAT_EQ(s->value(), 10);
}

// The first call logs, so a new toggle starts switched off; the repeated true adds nothing.
TEST_F(Widgets, ToggleCallsHandlersOnChange) {
  Toggle* t = widget<Toggle>("T");
  t->onValueChanged = {bind("flag")};
  t->setIsOn(true);
  t->setIsOn(true);
  t->setIsOn(false);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"flag on", "flag off"}));
}

TEST_F(Widgets, ClickSurvivesMissingTargetsAndFailingHandlers) {
  auto* doomed = engine.createObject("Doomed")->addComponent<WidgetProbe>().get();
  // Bound while the target is alive, because bind reads its id.
  Binding toDoomed = bind("hit", {}, doomed);
  engine.destroy(doomed->gameObject());
  engine.frame();  // destroyed at the end of the frame

  Button* b = widget<Button>("B");
  // A dead target, a failing handler, a working one and an empty binding: two of the four reach
  // the log, in list order.
  b->onClick = {toDoomed, bind("boom"), bind("pair", {int32_t{1}, std::string("x")}), Binding{}};
  b->click();
  EXPECT_EQ(probe->log, (std::vector<std::string>{"boom", "pair 1 x"}));

  HoldButton* h = widget<HoldButton>("H");
  h->onDown = {bind("boom"), bind("hit")};
  h->onUp = {bind("take", {1.5f})};
  h->pointerDown();
  h->pointerUp();
  // The log was not cleared, so the first two entries are still the click's.
  EXPECT_EQ(probe->log, (std::vector<std::string>{"boom", "pair 1 x", "boom", "hit", "take 1.500000"}));
}

TEST_F(Widgets, HandlerMayRewriteTheListItIsCalledFrom) {
  Button* b = widget<Button>("B");
  // clearButton goes through this pointer, so it must be set before the click.
  probe->button = b;
  b->onClick = {bind("clearButton"), bind("hit")};
  b->click();  // the running click keeps its list
  EXPECT_EQ(probe->log, (std::vector<std::string>{"clear", "hit"}));
  EXPECT_TRUE(b->onClick.empty());
}

// Each obstacle is lifted before the next is set, so the message has one cause to name. The last
// one sits on the parent: an inactive Canvas makes B inactive too.
TEST_F(Widgets, CanClickExplainsWhy) {
  Button* b = widget<Button>("B");
  std::string why;
  EXPECT_TRUE(b->canClick(&why));
  b->interactable = false;
  EXPECT_FALSE(b->canClick(&why));
  EXPECT_EQ(why, "Canvas/B is not interactable");
  b->interactable = true;
  b->setEnabled(false);
  EXPECT_FALSE(b->canClick(&why));
  EXPECT_EQ(why, "Canvas/B: the Button is disabled");
  b->setEnabled(true);
  root->setActive(false);
  EXPECT_FALSE(b->canClick(&why));
  EXPECT_EQ(why, "Canvas/B is not active");
}

// Light and Camera (render.h) are small enough to test here.
TEST_F(Widgets, LightIntensityNeverGoesBelowZero) {
  // Dimming in fixed steps ends at exactly 0, where 0.05 - 0.1 would give -0.05. A write through
  // reflection is held to the same limit.
  Light* l = engine.createObject("Sun")->addComponent<Light>().get();
  l->setIntensity(0.05f);
  l->setIntensity(l->intensity() - 0.1f);
  EXPECT_EQ(l->intensity(), 0.0f);
  typeOf<Light>().field("intensity")->set(*l, -3.0f);
  EXPECT_EQ(l->intensity(), 0.0f);
}

// A camera with neither tag nor flag does not count, and the tagged one wins over the flagged one
// because it came first. Switching off the component or its object takes a camera out of the
// choice.
TEST_F(Widgets, MainCameraIsTheFirstLiveTaggedOrFlaggedOne) {
  EXPECT_FALSE(Camera::mainCamera());
  ObjRef plain = engine.createObject("Plain");
  plain->addComponent<Camera>();
  ObjRef tagged = engine.createObject("Tagged");
  tagged->setTag("MainCamera");
  Camera* t = tagged->addComponent<Camera>().get();
  ObjRef flagged = engine.createObject("Flagged");
  Camera* f = flagged->addComponent<Camera>().get();
  f->main = true;
  EXPECT_EQ(Camera::mainCamera().get(), t);
  t->setEnabled(false);
  EXPECT_EQ(Camera::mainCamera().get(), f);
  flagged->setActive(false);
  EXPECT_FALSE(Camera::mainCamera());
  t->setEnabled(true);  // switched on again: now last in order, still the only candidate
  EXPECT_EQ(Camera::mainCamera().get(), t);
}

}  // namespace
