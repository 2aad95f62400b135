/*
 * Loads directories of JSON content, lets the engine build scenes from them and checks the
 * objects, references and creation order that result. The component types registered here are the
 * ones the content names; they write to a shared log when created or called, which makes order
 * visible. The first group of tests works on a fixture directory kept beside this source, with the
 * Content object set as the engine's scene source before a scene is loaded. The second group
 * writes bad directories to a temporary place and compares the collected errors by file, JSON
 * pointer and message, expecting a null Content along with them.
 */
#include "platform/content.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

using namespace dw;
namespace fs = std::filesystem;

namespace {

// Shared by the probes of a whole test. SetUp empties it, and a test empties it again just before
// the step it wants to observe, because loading a scene already logs.
std::vector<std::string> g_log;

class ContentGauge : public Component {
 public:
  float level = 0;
  static void reflect(TypeBuilder<ContentGauge>& b) { DW_FIELD(b, ContentGauge, level); }
};
DW_REGISTER(ContentGauge);

// A subtype with a field of its own, so that the tests can point a ContentGauge reference at it
// and check that the inherited level is filled in too.
class ContentFancyGauge : public ContentGauge {
 public:
  bool shiny = false;
  static void reflect(TypeBuilder<ContentFancyGauge>& b) { DW_FIELD(b, ContentFancyGauge, shiny); }
};
DW_REGISTER_DERIVED(ContentFancyGauge, ContentGauge);

// Records its creation callback with what its references already point at.
class ContentProbe : public Component {
 public:
  std::string label;
  int32_t count = 0;
  float speed = 0;
  bool flag = false;
  Vec3 offset;
  Color tint;
  ObjRef target;
  ObjRef other;
  // The fixture points this at a prefab, so it resolves to the scene's inactive template of that
  // prefab and not to a placed object.
  ObjRef corpse;
  Ref<ContentProbe> peer;
  Ref<ContentGauge> gauge;
  std::vector<Ref<ContentGauge>> gauges;
  ClipRef clip = nullptr;
  Binding onClick;
  std::vector<ObjRef> marks;
  std::vector<int32_t> numbers;

  // The names registered here are the keys used in the JSON, so renaming a member also means
  // changing the fixture files and the messages expected below.
  static void reflect(TypeBuilder<ContentProbe>& b) {
    DW_FIELD(b, ContentProbe, label);
    DW_FIELD(b, ContentProbe, count);
    DW_FIELD(b, ContentProbe, speed);
    DW_FIELD(b, ContentProbe, flag);
    DW_FIELD(b, ContentProbe, offset);
    DW_FIELD(b, ContentProbe, tint);
    DW_FIELD(b, ContentProbe, target);
    DW_FIELD(b, ContentProbe, other);
    DW_FIELD(b, ContentProbe, corpse);
    DW_FIELD(b, ContentProbe, peer);
    DW_FIELD(b, ContentProbe, gauge);
    DW_FIELD(b, ContentProbe, gauges);
    DW_FIELD(b, ContentProbe, clip);
    DW_FIELD(b, ContentProbe, onClick);
    DW_FIELD(b, ContentProbe, marks);
    DW_FIELD(b, ContentProbe, numbers);
    // Makes the method callable from content as "ContentProbe.hit"; its parameter list is what the
    // argument count and types of a binding are checked against.
    DW_OP(b, ContentProbe, hit);
  }
  // Logs label>target>bound label, with "none" or "-" for an empty one: "button>Check>game" is a
  // probe whose target is Check and whose click is bound to the probe labelled game. The cast is
  // unchecked, so a probe that gets created must have its click bound to another ContentProbe.
  void awake() override {
    auto* bound = static_cast<ContentProbe*>(resolveComponent(onClick.target));
    g_log.push_back(label + ">" + (target ? target->name() : "none") + ">" + (bound ? bound->label : "-"));
  }
  void hit(int32_t amount, std::string what) { g_log.push_back(label + ".hit " + std::to_string(amount) + " " + what); }
};
DW_REGISTER(ContentProbe);

// Found through the path this source was compiled under, so the source tree has to be present
// where the tests run.
const fs::path kFixture = fs::path(__FILE__).parent_path() / "fixtures" / "content";

std::string dump(const std::vector<ContentError>& errors) {
  std::string s;
  for (auto& e : errors) s += "  " + e.str() + "\n";
  return s;
}

struct ContentFixture : ::testing::Test {
  Engine engine;
  std::vector<ContentError> errors;
  // The engine is given only the raw pointer, so the fixture has to keep the content alive for as
  // long as scenes are loaded or prefabs instantiated from it.
  std::unique_ptr<Content> content;

  // In SetUp and not the constructor because ASSERT_TRUE returns from its function, which a
  // constructor does not allow. A failed load also skips the test body this way, so the tests can
  // use content without checking it.
  void SetUp() override {
    engine.makeCurrent();
    g_log.clear();
    content = Content::load(kFixture, errors);
    ASSERT_TRUE(content) << dump(errors);
    engine.setSource(content.get());
  }
  // Null both when the path leads nowhere and when the object has no probe.
  ContentProbe* probe(std::string_view path) {
    SceneObject* o = walk(path);
    return o ? o->component<ContentProbe>() : nullptr;
  }
  // By names from the roots, inactive objects included.
  SceneObject* walk(std::string_view path) {
    // The part before the first slash picks a root and the rest goes to findChild:
    // "Canvas/Dialog/Row" looks for "Dialog/Row" under Canvas. Without a slash, substr takes the
    // whole path. The first root with a matching name decides; a later one of the same name is not
    // tried.
    size_t slash = path.find('/');
    for (SceneObject* r : engine.roots())
      if (r->name() == path.substr(0, slash))
        return slash == std::string_view::npos ? r : r->findChild(path.substr(slash + 1)).get();
    return nullptr;
  }
};

TEST_F(ContentFixture, ReadsBuildListClipsScenesAndPrefabs) {
  // The lists are compared with their order: the build list has Menu first, the scene names have
  // Level first.
  EXPECT_EQ(content->buildList(), (std::vector<std::string>{"Menu", "Level"}));
  // Included parts under scenes/ are not scenes of their own.
  EXPECT_EQ(content->sceneNames(), (std::vector<std::string>{"Level", "Menu"}));
  // The same order in which the templates stand under "(prefabs)" in a loaded scene, which later
  // tests index by number.
  EXPECT_EQ(content->prefabNames(), (std::vector<std::string>{"Zombie", "Torch"}));
  ClipRef walkClip = content->clip("Walk");
  ASSERT_NE(walkClip, nullptr);
  EXPECT_FLOAT_EQ(walkClip->length, 1.2f);
  // An unknown name is answered with null at run time; only a reference written in content makes
  // it a load error.
  EXPECT_EQ(content->clip("Run"), nullptr);
  EXPECT_TRUE(content->hasScene("Menu"));
  EXPECT_FALSE(content->hasScene("hud"));
}

TEST_F(ContentFixture, BuildsHierarchyTransformsAndFields) {
  ASSERT_TRUE(engine.loadSceneNow("Level"));
  std::vector<std::string> roots;
  for (SceneObject* r : engine.roots()) roots.push_back(r->name());
  // The holder of the prefab templates comes after the scene's own roots. Other tests rely on
  // that, through roots().back() and roots()[5], so a new root in the fixture scene shifts them.
  EXPECT_EQ(roots, (std::vector<std::string>{"World", "Canvas", "Game", "Zombie 3", "HUD", "(prefabs)"}));

  SceneObject* sun = walk("World/Sun");
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->localPosition(), (Vec3{0, 10, 0}));
  EXPECT_NEAR(sun->localEulerAngles().x, 50, 1e-3);
  SceneObject* spawn = walk("World/Spawn Point");
  ASSERT_NE(spawn, nullptr);
  EXPECT_EQ(spawn->localScale(), (Vec3{2, 2, 2}));
  EXPECT_FALSE(walk("Canvas/Dialog")->activeSelf());
  // Row is off only through its parent Dialog, which is why the hierarchy is asked here and the
  // object's own switch above.
  EXPECT_FALSE(walk("Canvas/Dialog/Row")->activeInHierarchy());

  SceneObject* gameObj = walk("Game");
  EXPECT_EQ(gameObj->tag(), "GameController");
  EXPECT_EQ(gameObj->layer(), 5);
  ContentProbe* game = gameObj->component<ContentProbe>();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->count, 2);
  EXPECT_FLOAT_EQ(game->speed, 1.0f);
  EXPECT_TRUE(game->flag);
  EXPECT_EQ(game->offset, (Vec3{1, 2, 3}));
  EXPECT_EQ(game->tint, (Color{1, 0, 0, 1}));
  EXPECT_EQ(game->clip, content->clip("Walk"));
  EXPECT_EQ(game->numbers, (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(game->marks.size(), 3u);
  EXPECT_EQ(game->marks[0].get(), spawn);
  EXPECT_EQ(game->marks[1].get(), gameObj);
  // An empty reference keeps its place in the list, so the later elements would not move up.
  EXPECT_FALSE(game->marks[2]);
  auto* off = gameObj->component<ContentGauge>();
  ASSERT_NE(off, nullptr);
  // A component switched off in content still exists and has its fields set.
  EXPECT_FALSE(off->enabled());
  EXPECT_FLOAT_EQ(off->level, 1.5f);

  // References: '#N' segments, relative paths, component refs, a subtype suffix.
  SceneObject* check = walk("Canvas/Dialog/Row/Check");
  ContentProbe* button = probe("Canvas/Button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->target.get(), check);
  EXPECT_EQ(button->gauge.get(), check->component<ContentFancyGauge>());
  EXPECT_EQ(game->peer.get(), button);
  ASSERT_EQ(game->gauges.size(), 1u);
  EXPECT_EQ(game->gauges[0].get(), check->component<ContentFancyGauge>());
  // Asking for the base type finds the fancy gauge, and level, a field of the base, was set
  // through the derived type.
  EXPECT_FLOAT_EQ(check->component<ContentGauge>()->level, 3.0f);

  // The binding calls the named operation on the target with typed arguments.
  ASSERT_NE(button->onClick.op, nullptr);
  EXPECT_EQ(resolveComponent(button->onClick.target), game);
  // Loading has already logged the creation callbacks; without this the comparison below would see
  // them as well.
  g_log.clear();
  button->onClick.op->invoke(*resolveComponent(button->onClick.target), button->onClick.args);
  EXPECT_EQ(g_log, (std::vector<std::string>{"game.hit 5 boom"}));

  // Included objects, nested includes, relative path from an included file.
  EXPECT_EQ(probe("HUD/Score")->target.get(), walk("HUD"));
}

TEST_F(ContentFixture, CreationCallbacksRunInSceneOrderAfterEveryFieldIsSet) {
  ASSERT_TRUE(engine.loadSceneNow("Level"));
  // The button sees its binding's target (a later object) already filled in;
  // inactive objects (the dialog, the prefab templates) are not created yet.
  EXPECT_EQ(g_log, (std::vector<std::string>{"button>Check>game", "game>none>-", "zombie>Eye>-", "torch-lit>Torch>-",
                                             "score>HUD>-"}));
}

TEST_F(ContentFixture, PrefabInstanceTakesOverridesAndExtraChildren) {
  ASSERT_TRUE(engine.loadSceneNow("Level"));
  SceneObject* z = walk("Zombie 3");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->tag(), "Enemy");
  EXPECT_EQ(z->localPosition(), (Vec3{4, 0, 0}));
  std::vector<std::string> kids;
  for (SceneObject* c : z->children()) kids.push_back(c->name());
  // Children of the prefab come first, in its own order; the extra child of the instance is
  // appended.
  EXPECT_EQ(kids, (std::vector<std::string>{"Eye", "Body", "Hat"}));

  ContentProbe* root = z->component<ContentProbe>();
  EXPECT_EQ(root->label, "zombie");
  EXPECT_EQ(root->count, 9);
  auto* added = z->component<ContentGauge>();
  ASSERT_NE(added, nullptr);
  EXPECT_FLOAT_EQ(added->level, 7.0f);
  // The probe of the prefab and the added gauge: overriding count changed the existing probe and
  // did not add a second one.
  EXPECT_EQ(z->components().size(), 2u);

  SceneObject* eye = walk("Zombie 3/Eye");
  EXPECT_FALSE(eye->activeSelf());
  // References inside a prefab lead to the objects of this instance, not to those of the template
  // or of another copy.
  EXPECT_EQ(root->target.get(), eye);
  EXPECT_EQ(eye->component<ContentProbe>()->target.get(), z);
  EXPECT_EQ(eye->component<ContentProbe>()->other.get(), walk("World/Sun"));  // absolute path inside a prefab

  SceneObject* torch = walk("Zombie 3/Body/Torch");
  ASSERT_NE(torch, nullptr);
  EXPECT_EQ(torch->localPosition(), (Vec3{0, 1, 0}));
  EXPECT_EQ(torch->component<ContentProbe>()->label, "torch-lit");
  // Torch is a prefab nested in Zombie: its reference to itself means its own root, while the peer
  // of the outer root reaches into it.
  EXPECT_EQ(torch->component<ContentProbe>()->target.get(), torch);
  EXPECT_EQ(root->peer.get(), torch->component<ContentProbe>());
}

TEST_F(ContentFixture, PrefabAssetsAreInactiveTemplatesThatInstantiateCopies) {
  ASSERT_TRUE(engine.loadSceneNow("Level"));
  SceneObject* holder = engine.roots().back();
  ASSERT_EQ(holder->name(), "(prefabs)");
  EXPECT_FALSE(holder->activeSelf());
  ASSERT_EQ(holder->childCount(), 2);
  SceneObject* tmpl = holder->children()[0];
  EXPECT_EQ(tmpl->name(), "Zombie");
  // The template itself is switched on; only its holder keeps it inactive. A copy made outside the
  // holder is therefore active at once, as the copy below is.
  EXPECT_TRUE(tmpl->activeSelf());
  EXPECT_EQ(holder->children()[1]->name(), "Torch");

  ContentProbe* game = probe("Game");
  EXPECT_EQ(game->corpse.get(), tmpl);
  // Every Zombie's corpse is the one Torch template of the scene.
  EXPECT_EQ(tmpl->component<ContentProbe>()->corpse.get(), holder->children()[1]);
  EXPECT_EQ(probe("Zombie 3")->corpse.get(), holder->children()[1]);

  g_log.clear();
  ObjRef copy = engine.instantiate(game->corpse, Vec3{0, 0, 5}, Quat::identity());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name(), "Zombie(Clone)");
  EXPECT_TRUE(copy->activeInHierarchy());
  EXPECT_EQ(copy->parentPtr(), nullptr);
  // The copied reference leads to the Eye of the copy, not to the template's Eye it was copied
  // from.
  EXPECT_EQ(copy->component<ContentProbe>()->target.get(), copy->child(0).get());
  // The parent comes before its children, and "eye>Zombie(Clone)" shows that the copy had its new
  // name before the callbacks ran.
  EXPECT_EQ(g_log, (std::vector<std::string>{"zombie>Eye>-", "eye>Zombie(Clone)>-", "torch>Torch>-"}));
}

TEST_F(ContentFixture, InstantiatesPrefabsAtRunTime) {
  ASSERT_TRUE(engine.loadSceneNow("Level"));
  SceneObject* sun = walk("World/Sun");
  g_log.clear();
  // The empty third argument means no parent. The outcome must match copying the template: same
  // name, same callbacks in the same order.
  ObjRef z = content->instantiatePrefab("Zombie", engine, {}, Vec3{0, 0, 9});
  ASSERT_TRUE(z);
  EXPECT_EQ(z->name(), "Zombie(Clone)");
  EXPECT_EQ(z->position(), (Vec3{0, 0, 9}));
  EXPECT_EQ(g_log, (std::vector<std::string>{"zombie>Eye>-", "eye>Zombie(Clone)>-", "torch>Torch>-"}));
  auto* eye = z->child(0)->component<ContentProbe>();
  // A path from the scene roots is looked up in the scene loaded now, not in the one the prefab
  // was first placed in.
  EXPECT_EQ(eye->other.get(), sun);
  EXPECT_EQ(eye->gauge.get(), walk("Canvas/Dialog/Row/Check")->component<ContentGauge>());
  // Root 5 is the template holder and its second child the Torch template.
  EXPECT_EQ(eye->peer.get(), engine.roots()[5]->children()[1]->component<ContentProbe>());
  EXPECT_EQ(z->component<ContentProbe>()->corpse.get(), engine.roots()[5]->children()[1]);  // the scene's template

  SceneObject* spawn = walk("World/Spawn Point");
  ObjRef t = content->instantiatePrefab("Torch", engine, spawn);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->parentPtr(), spawn);
  EXPECT_EQ(t->component<ContentProbe>()->target.get(), t.get());
  // An unknown prefab asked for by code gives an empty reference, where the same name in content
  // is an error of the load.
  EXPECT_FALSE(content->instantiatePrefab("Ghost", engine));

  // A scene without the absolute target or the templates: the reference stays
  // empty, and the template holder appears on first use, once.
  ASSERT_TRUE(engine.loadSceneNow("Menu"));
  ObjRef a = content->instantiatePrefab("Zombie", engine);
  ObjRef b = content->instantiatePrefab("Zombie", engine);
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->child(0)->component<ContentProbe>()->other);
  ObjRef corpse = a->component<ContentProbe>()->corpse;
  ASSERT_TRUE(corpse);
  EXPECT_EQ(corpse->parent()->name(), "(prefabs)");
  EXPECT_FALSE(corpse->activeInHierarchy());
  // The second instance shares the template the first one caused to be made, so the holder was not
  // built again.
  EXPECT_EQ(b->component<ContentProbe>()->corpse, corpse);
  auto* menuEye = a->child(0)->component<ContentProbe>();
  EXPECT_FALSE(menuEye->gauge);
  // The peer is a component of the Torch template, so it can be filled in here although the scene
  // paths cannot.
  EXPECT_EQ(menuEye->peer.get(), corpse->component<ContentProbe>());
}

// ---- bad content ----------------------------------------------------------------

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp replaces the six X's in place, so it needs a writable string and not a literal.
    std::string tmpl = (fs::temp_directory_path() / "dw_content_XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor. Symbolic links are removed themselves, not what they point at.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  void write(const std::string& rel, const std::string& text) const {
    fs::create_directories((path / rel).parent_path());
    // The stream is a temporary: it is closed at the end of the statement, so the text is on disk
    // before a load reads it. Writing the same name again replaces the old text.
    std::ofstream(path / rel) << text;
  }
};

// Wraps members in a scene of one object with one probe. The fields go in as raw JSON without
// braces, for example "count": 1.5, and an error in them is then found under
// /objects/0/components/0.
std::string probeScene(const std::string& fields) {
  return R"({"objects": [{"name": "A", "components": [{"type": "ContentProbe", )" + fields + "}]}]}";
}

TEST(ContentErrors, EveryErrorIsReportedAtOnceWithFilePointerAndReason) {
  struct File {
    std::string rel, text;
  };
  // File and pointer must match exactly; gist only has to occur somewhere in the message.
  struct Expect {
    std::string file, pointer, gist;
  };
  const std::string c0 = "/objects/0/components/0";
  // Some files are correct in themselves and only lead to an error elsewhere: Other places Typo a
  // second time, Loops places a prefab that is part of a cycle, and Cycle includes a part that
  // includes itself. They have no row of their own below, so the final count shows that they add
  // nothing.
  const std::vector<File> files = {
      {"game.json",
       R"({"build": ["Good", "Ghost"], "clips": [{"name": "Walk", "length": 1}, {"name": "Walk", "length": 2}],
           "scnes": "x"})"},
      {"scenes/Good.json",
       R"({"objects": [{"name": "A", "components": [{"type": "ContentProbe", "label": "ok", "clip": "Walk"}]},
                       {"prefab": "Typo"}]})"},
      {"scenes/Other.json", R"({"objects": [{"prefab": "Typo", "name": "T2"}]})"},
      {"scenes/sub/Good.json", R"({"objects": []})"},
      {"prefabs/Typo.json", R"({"name": "Typo", "components": [{"type": "ContentProbe", "lable": "x"}]})"},
      {"prefabs/LoopA.json", R"({"name": "LoopA", "children": [{"prefab": "LoopB"}]})"},
      {"prefabs/LoopB.json", R"({"name": "LoopB", "children": [{"prefab": "LoopA"}]})"},
      {"prefabs/Leaky.json", R"({"name": "Leaky", "components": [{"type": "ContentProbe", "target": "../Outside"}]})"},
      {"prefabs/Plain.json", R"({"name": "Plain"})"},
      {"prefabs/Seeker.json", R"({"name": "Seeker", "components": [{"type": "ContentProbe", "other": "Sun"}]})"},
      {"scenes/UnknownType.json", R"({"objects": [{"name": "A", "components": [{"type": "ContentProbee"}]}]})"},
      {"scenes/IntFraction.json", probeScene(R"("count": 1.5)")},
      {"scenes/FloatString.json", probeScene(R"("speed": "fast")")},
      {"scenes/ShortVector.json", probeScene(R"("offset": [1, 2])")},
      {"scenes/BoolNumber.json", probeScene(R"("flag": 1)")},
      {"scenes/UnknownClip.json", probeScene(R"("clip": "Run")")},
      {"scenes/ListElement.json", probeScene(R"("numbers": [1, "two"])")},
      {"scenes/MissingComponent.json", probeScene(R"("gauge": ".")")},
      {"scenes/NotASubtype.json",
       R"({"objects": [{"name": "A", "components": [{"type": "ContentProbe", "gauge": "./B#ContentProbe"}],
                        "children": [{"name": "B", "components": [{"type": "ContentProbe"}]}]}]})"},
      {"scenes/BadPath.json", probeScene(R"("target": "Nowhere/Else")")},
      {"scenes/BadChildNumber.json", probeScene(R"("target": "./#3")")},
      {"scenes/ArgCount.json", probeScene(R"("onClick": {"target": ".", "call": "ContentProbe.hit", "args": [1]})")},
      {"scenes/ArgType.json", probeScene(R"("onClick": {"call": "ContentProbe.hit", "args": ["x", "y"]})")},
      {"scenes/UnknownOp.json", probeScene(R"("onClick": {"call": "ContentProbe.hti", "args": []})")},
      {"scenes/UnknownAsset.json", probeScene(R"("corpse": "prefab:Nope")")},
      {"scenes/UnknownPrefab.json", R"({"objects": [{"prefab": "Plian"}]})"},
      {"scenes/Loops.json", R"({"objects": [{"prefab": "LoopA"}]})"},
      {"scenes/BadOverride.json", R"({"objects": [{"prefab": "Plain", "overrides": {"No/pe": {"active": false}}}]})"},
      {"scenes/NoSun.json", R"({"objects": [{"prefab": "Seeker"}]})"},
      {"scenes/Escape.json", R"({"objects": [{"include": "../../outside.json"}]})"},
      {"scenes/Absolute.json", R"({"objects": [{"include": "/etc/hosts"}]})"},
      {"scenes/MissingInclude.json", R"({"objects": [{"include": "parts/nope.json"}]})"},
      {"scenes/Cycle.json", R"({"objects": [{"include": "parts/a.json"}]})"},
      {"scenes/parts/a.json", R"({"objects": [{"name": "A", "children": [{"include": "b.json"}]}]})"},
      {"scenes/parts/b.json", R"({"objects": [{"include": "a.json"}]})"},
      {"scenes/Broken.json", "{\n  \"objects\": [\n    {\"name\": \"A\",, }\n  ]\n}\n"},
      {"scenes/Misspelt.json", R"({"objects": [{"name": "A", "postion": [0, 0, 0], "layer": 40}, {"active": true}]})"},
  };
  // An error belongs to the file that holds the offending text: the scene NoSun places Seeker, but
  // the error is in prefabs/Seeker.json and its message names the scene. A slash inside a key is
  // written ~1, so 'No/pe' appears as No~1pe. A syntax error has no pointer, only a position:
  // column 18 of Broken is the second comma. Misspelt has three rows because checking goes on
  // after the first error.
  const std::vector<Expect> expected = {
      {"game.json", "/scnes", "unknown key 'scnes' of game.json (did you mean 'scenes'?)"},
      {"game.json", "/clips/1/name", "duplicate clip name 'Walk'"},
      {"game.json", "/build/1", "no scene file for 'Ghost'"},
      {"scenes/sub/Good.json", "", "duplicate scene name 'Good'"},
      // Once, although two scenes place the prefab.
      {"prefabs/Typo.json", "/components/0/lable", "unknown field 'lable' of ContentProbe (did you mean 'label'?)"},
      {"prefabs/LoopB.json", "/children/0/prefab", "prefab cycle: LoopA -> LoopB -> LoopA"},
      {"prefabs/LoopA.json", "/children/0/prefab", "prefab cycle: LoopB -> LoopA -> LoopB"},
      {"prefabs/Leaky.json", "/components/0/target", "path '../Outside' leaves the prefab"},
      {"scenes/UnknownType.json", c0 + "/type", "unknown component type 'ContentProbee' (did you mean 'ContentProbe'?)"},
      {"scenes/IntFraction.json", c0 + "/count", "expected a whole number for int field 'count', got 1.5"},
      {"scenes/FloatString.json", c0 + "/speed", "expected a number for float field 'speed', got \"fast\""},
      {"scenes/ShortVector.json", c0 + "/offset", "expected [x, y, z] for vector field 'offset'"},
      {"scenes/BoolNumber.json", c0 + "/flag", "expected true or false for bool field 'flag', got 1"},
      {"scenes/UnknownClip.json", c0 + "/clip", "no clip 'Run' in the clip table"},
      {"scenes/ListElement.json", c0 + "/numbers/1", "for element 1 of list field 'numbers', got \"two\""},
      {"scenes/MissingComponent.json", c0 + "/gauge", "has no ContentGauge"},
      {"scenes/NotASubtype.json", c0 + "/gauge", "'ContentProbe' is not a ContentGauge"},
      {"scenes/BadPath.json", c0 + "/target", "no object at path 'Nowhere/Else'"},
      {"scenes/BadChildNumber.json", c0 + "/target", "no object at path './#3' (from 'A' at /objects/0)"},
      {"scenes/ArgCount.json", c0 + "/onClick/args", "ContentProbe.hit takes 2 argument(s), got 1"},
      {"scenes/ArgType.json", c0 + "/onClick/args/0", "expected a whole number for argument 1 of ContentProbe.hit"},
      {"scenes/UnknownOp.json", c0 + "/onClick/call", "unknown operation 'hti' of ContentProbe (did you mean 'hit'?)"},
      {"scenes/UnknownAsset.json", c0 + "/corpse", "unknown prefab 'Nope'"},
      {"scenes/UnknownPrefab.json", "/objects/0/prefab", "unknown prefab 'Plian' (did you mean 'Plain'?)"},
      {"scenes/BadOverride.json", "/objects/0/overrides/No~1pe", "no object at path 'No/pe' in prefab 'Plain'"},
      {"prefabs/Seeker.json", "/components/0/other", "no object at path 'Sun' in scene 'NoSun'"},
      {"scenes/Escape.json", "/objects/0/include", "leaves the content directory"},
      {"scenes/Absolute.json", "/objects/0/include", "must be relative"},
      {"scenes/MissingInclude.json", "/objects/0/include", "included file 'scenes/parts/nope.json' not found"},
      {"scenes/parts/b.json", "/objects/0/include", "include cycle: scenes/parts/a.json -> scenes/parts/b.json -> scenes/parts/a.json"},
      {"scenes/Broken.json", "", "line 3, column 18: syntax error"},
      {"scenes/Misspelt.json", "/objects/0/postion", "unknown key 'postion' of an object (did you mean 'position'?)"},
      {"scenes/Misspelt.json", "/objects/0/layer", "expected a layer number from 0 to 31, got 40"},
      {"scenes/Misspelt.json", "/objects/1", "an object needs a \"name\""},
  };
  TempDir dir;
  for (auto& f : files) dir.write(f.rel, f.text);
  std::vector<ContentError> errors;
  EXPECT_EQ(Content::load(dir.path, errors), nullptr);
  for (auto& e : expected) {
    // The search ignores the order in which the loader reports.
    bool found = std::any_of(errors.begin(), errors.end(), [&](const ContentError& x) {
      return x.file == e.file && x.pointer == e.pointer && x.message.find(e.gist) != std::string::npos;
    });
    EXPECT_TRUE(found) << "missing: " << e.file << ": " << e.pointer << ": " << e.gist << "\ngot:\n" << dump(errors);
  }
  // The loop shows that the expected errors are there; the equal count rules out repeats and extra
  // ones.
  EXPECT_EQ(errors.size(), expected.size()) << "got:\n" << dump(errors);
}

TEST(ContentErrors, WholeFileProblems) {
  TempDir dir;
  std::vector<ContentError> errors;
  EXPECT_EQ(Content::load(dir.path, errors), nullptr);
  // Without game.json nothing else is reported.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].str(), "game.json: missing: the content directory needs a game.json");

  errors.clear();
  // The directory is turned down before it is searched, so this stays a single error.
  dir.write("game.json", R"({"build": [], "scenes": "../elsewhere"})");
  dir.write("scenes/A.json", R"({"objects": [{"name": "A"}]})");
  EXPECT_EQ(Content::load(dir.path, errors), nullptr);
  ASSERT_EQ(errors.size(), 1u) << dump(errors);
  EXPECT_EQ(errors[0].str(), "game.json: /scenes: directory '../elsewhere' must be inside the content directory");

  // No prefabs directory is fine; a scene outside the build list still loads.
  errors.clear();
  // Without a "scenes" key the directory scenes/ is used, which is where A.json was written above.
  dir.write("game.json", R"({"build": []})");
  auto c = Content::load(dir.path, errors);
  ASSERT_TRUE(c) << dump(errors);
  EXPECT_EQ(c->sceneNames(), (std::vector<std::string>{"A"}));
}

// Input built to break the loader: numbers no double or float holds, nesting
// far past any real scene, a top level of the wrong kind and a file that
// cannot be read. Each is a located error; nothing crashes or loads as inf.
TEST(ContentErrors, HostileFilesAreLocatedErrors) {
  const std::string c0 = "/objects/0/components/0";
  // Builds that many objects inside one another. The opening text is 13 characters and 2 levels
  // deep; each object adds 27 characters and 2 levels.
  auto nestedChildren = [](int depth) {
    std::string s = R"({"objects": [)";
    for (int i = 0; i < depth; ++i) s += R"({"name": "n", "children": [)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
  };
  // An empty gist marks a file that is only there to include the one before it; no error is
  // expected in it.
  struct Case {
    std::string rel, text, pointer, gist;
  };
  // Level 257 is the one refused. In DeepChildren 127 objects reach level 256, so the next brace
  // stands at 13 + 127 * 27 + 1 = 3443. In DeepArrays the text before the brackets is 78
  // characters and 5 levels deep, so bracket 252 is too many, at column 330. DeepObjects stays at
  // 242 levels and meets the limit on objects instead, at the 101st. 1e308 and -4e38 fit a double
  // but not a float, so they parse and fail only at their field.
  const std::vector<Case> cases = {
      {"scenes/Huge.json", "{\"objects\": [\n {\"name\": \"A\", \"position\": [0, 1e400, 0]}]}", "",
       "line 2, column 32: number overflow parsing '1e400'"},
      {"scenes/parts/digits.json", R"({"objects": [{"name": "B", "layer": )" + std::string(1000, '9') + "}]}", "",
       "line 1, column 37: number overflow parsing '999999999999999999999999999999...'"},
      {"scenes/Incl.json", R"({"objects": [{"include": "parts/digits.json"}]})", "", ""},
      {"scenes/FarAway.json", R"({"objects": [{"name": "A", "position": [1e308, 0, 0]}]})", "/objects/0/position",
       "value [1e+308,0,0] of 'position' is out of range for a float"},
      {"scenes/LoudSlider.json", probeScene(R"("speed": 1e300)"), c0 + "/speed",
       "value 1e+300 is out of range for float field 'speed'"},
      {"scenes/BrightTint.json", probeScene(R"("tint": [1, 1, -4e38])"), c0 + "/tint", "out of range"},
      {"scenes/DeepChildren.json", nestedChildren(10000), "", "line 1, column 3443: nested more than 256"},
      {"scenes/DeepArrays.json", probeScene(R"("numbers": )" + std::string(50000, '[') + std::string(50000, ']')), "",
       "line 1, column 330: nested more than 256"},
      {"scenes/DeepObjects.json", nestedChildren(120), "/objects/0" + [] {
         std::string p;
         for (int i = 0; i < 100; ++i) p += "/children/0";
         return p;
       }(), "objects nested more than 100 deep"},
      {"scenes/List.json", "\n  [1, 2]", "", "line 2, column 3: expected a scene: {\"objects\": [...]}, got [1,2]"},
      {"scenes/parts/str.json", R"("objects")", "", "line 1, column 1: expected an include file"},
      {"scenes/StrIncl.json", R"({"objects": [{"include": "parts/str.json"}]})", "", ""},
  };
  TempDir dir;
  dir.write("game.json", R"({"build": []})");
  for (auto& c : cases) dir.write(c.rel, c.text);
  // Reading from the start of this file means address 0, which is not mapped, so the read fails
  // with EIO. This ties the test to Linux and to that error's usual text.
  fs::create_symlink("/proc/self/mem", dir.path / "scenes" / "Unreadable.json");  // open succeeds, read fails
  std::vector<ContentError> errors;
  EXPECT_EQ(Content::load(dir.path, errors), nullptr);
  // Starts at one for the unreadable file, which has no row in the table.
  size_t expected = 1;
  for (auto& c : cases) {
    if (c.gist.empty()) continue;
    ++expected;
    bool found = std::any_of(errors.begin(), errors.end(), [&](const ContentError& x) {
      return x.file == c.rel && x.pointer == c.pointer && x.message.find(c.gist) != std::string::npos;
    });
    EXPECT_TRUE(found) << "missing: " << c.rel << ": " << c.pointer << ": " << c.gist << "\ngot:\n" << dump(errors);
  }
  bool unreadable = std::any_of(errors.begin(), errors.end(), [](const ContentError& x) {
    return x.file == "scenes/Unreadable.json" && x.message == "cannot read (Input/output error)";
  });
  EXPECT_TRUE(unreadable) << dump(errors);
  EXPECT_EQ(errors.size(), expected) << dump(errors);
}

}  // namespace
