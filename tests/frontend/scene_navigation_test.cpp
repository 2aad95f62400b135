/*
 * Drives the menu scripts that change scenes, open web addresses and pick the crosshair colour,
 * and checks what they let through. A small scene source gives the engine two scenes that can be
 * loaded and one that cannot, and a trace sink records what the engine reports. A scene change
 * asked for by a script is checked after the next engine.frame(), while loadSceneNow() needs no
 * frame. Refused requests must leave the scene alone and write one log entry.
 */
#include "frontend/scene_navigation.h"

#include <gtest/gtest.h>

#include "frontend/corrshair_color_picker.h"
#include "platform/widgets.h"

using namespace dw;

namespace {

// Keeps a copy of each event, so that a test can clear the list, make one call and count what that
// call caused.
struct Sink : TraceSink {
  std::vector<TraceEvent> events;
  void emit(const TraceEvent& e) override { events.push_back(e); }
  int count(const std::string& kind) const {
    int n = 0;
    for (auto& e : events) n += e.kind == kind;
    return n;
  }
};

// Two scenes in the build and one that exists but is not built.
class Scenes : public SceneSource {
 public:
  // The place in this list is the scene's number: 0 is Start and 1 is Level1.
  const std::vector<std::string>& buildList() const override { return build_; }
  bool hasScene(const std::string& name) const override {
    return name == "Start" || name == "Level1" || name == "Hidden";
  }
  // One root object is enough, as the tests look only at the scene's name and frame count.
  void buildScene(const std::string& name, Engine& e) override {
    e.beginConstruction();
    e.constructObject(name + " Root", nullptr, true);
    e.endConstruction();
  }
  ClipRef clip(std::string_view) const override { return nullptr; }

 private:
  std::vector<std::string> build_{"Start", "Level1"};
};

// The scene source is declared before the engine and so outlives it; the engine is given only its
// address.
struct Navigation : ::testing::Test {
  Scenes scenes;
  Engine engine;
  Sink sink;
  Navigation() {
    engine.makeCurrent();
    // The source has to be set before the first load, which builds Start from it.
    engine.setSource(&scenes);
    engine.setTrace(&sink);
    engine.loadSceneNow("Start");
  }
  template <class T>
  T& component() {
    // Makes a new object for each call, so no component is carried over from a scene that has
    // since been replaced.
    return *engine.createObject("Button")->addComponent<T>();
  }
};

TEST_F(Navigation, LevelLoaderLoadsOnlyScenesOfTheBuildList) {
  struct Case {
    const char* name;
    bool loads;
  };
  const Case cases[] = {
      {"Level1", true},        {"Hidden", false},      {"level1", false},      {"", false},
      {"../game.json", false}, {"Level1.json", false}, {"/etc/passwd", false},
  };
  for (const Case& c : cases) {
    // Each case begins in Start, so a load from the previous case cannot pass for a success.
    engine.loadSceneNow("Start");
    sink.events.clear();
    component<LevelLoader>().LoadLevel(c.name);
    engine.frame();
    EXPECT_EQ(engine.sceneName(), c.loads ? "Level1" : "Start") << c.name;
    EXPECT_EQ(sink.count("log"), c.loads ? 0 : 1) << c.name;
  }
}

TEST_F(Navigation, NumberedLoadsReachTheBuildList) {
  // Begins away from scene 0, otherwise the return to Start could not be seen.
  engine.loadSceneNow("Level1");
  component<UI_Back>().LoadHUB();
  engine.frame();
  EXPECT_EQ(engine.sceneName(), "Start");
  component<HUB>().LoadScene(1);
  engine.frame();
  EXPECT_EQ(engine.sceneName(), "Level1");
  component<creditscript>().Go_to_MainMenu();
  engine.frame();
  EXPECT_EQ(engine.sceneName(), "Start");
  // The current scene's own number reloads it; a number outside the list is logged.
  component<HUB>().LoadScene(0);
  engine.frame();
  EXPECT_EQ(engine.sceneName(), "Start");
  // The name is the same before and after a reload. A frame count of 0 is what shows that the
  // scene was built anew.
  EXPECT_EQ(engine.sceneFrames(), 0);
  sink.events.clear();
  component<HUB>().LoadScene(7);
  engine.frame();
  EXPECT_EQ(engine.sceneName(), "Start");
  EXPECT_EQ(sink.count("log"), 1);
}

TEST_F(Navigation, OpenBrowserOpensOnlyWebAddresses) {
  struct Case {
    const char* url;
    bool opens;
  };
  // The scheme may be in capitals, but an address with a space or without a host is refused, as
  // are other schemes.
  const Case cases[] = {
      {"https://www.example.com/driftwood", true}, {"http://example.org", true},  {"HTTPS://EXAMPLE.COM", true},
      {"ftp://example.com/file", false},           {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
      {"https://example.com/a b", false},          {"https://", false},           {"", false},
  };
  for (const Case& c : cases) {
    sink.events.clear();
    component<OpenBrowser>().OpenHTML(c.url);
    EXPECT_EQ(sink.count("url"), c.opens ? 1 : 0) << c.url;
    EXPECT_EQ(sink.count("log"), c.opens ? 0 : 1) << c.url;
  }
}

TEST_F(Navigation, CrosshairPickerColourIsTheImageColour) {
  ObjRef preview = engine.createObject("ColorPreview");
  Image& image = *preview->addComponent<Image>();
  Corrshair_ColorPicker& picker = *preview->addComponent<Corrshair_ColorPicker>();
  image.color = {1, 0, 0, 1};
  EXPECT_EQ(picker.color(), (Color{1, 0, 0, 1}));
  // Written through the scene's property and through the swatches' operation.
  typeOf<Corrshair_ColorPicker>().field("color")->set(picker, Color{0, 1, 0, 0.5f});
  EXPECT_EQ(image.color, (Color{0, 1, 0, 0.5f}));
  callBinding(Binding{picker.id(), typeOf<Corrshair_ColorPicker>().op("set_color"), {Value(Color{0, 0, 1, 1})}});
  EXPECT_EQ(image.color, (Color{0, 0, 1, 1}));

  // Without an image there is nowhere to keep a colour: setting one has no effect, and reading
  // gives white.
  Corrshair_ColorPicker& bare = *engine.createObject("NoImage")->addComponent<Corrshair_ColorPicker>();
  bare.set_color({0, 0, 0, 1});
  EXPECT_EQ(bare.color(), Color::white());
}

}  // namespace
