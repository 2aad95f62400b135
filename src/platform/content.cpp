// Turning validated definitions into live objects. Everything here was
// checked by the loader; the only look-ups left are absolute paths inside
// prefabs instantiated at run time.
#include "platform/content.h"

#include <charconv>

namespace dw {

std::string ContentError::str() const {
  std::string s = file;
  if (!pointer.empty()) s += ": " + pointer;
  return s + ": " + message;
}

Content::~Content() = default;

struct Content::Built {
  std::vector<SceneObject*> objs;  // parallel to Tree::nodes
};

bool Content::hasScene(const std::string& name) const { return sceneIndex_.count(name) != 0; }
bool Content::hasPrefab(std::string_view name) const { return prefabIndex(name) >= 0; }

// Returns -1 for an unknown name, so callers test the sign before they index prefabs_. It is the
// same index that ValueDef::node stores for a prefab reference.
int32_t Content::prefabIndex(std::string_view name) const {
  auto it = prefabIndex_.find(name);
  return it == prefabIndex_.end() ? -1 : static_cast<int32_t>(it->second);
}

const content::Tree* Content::sceneTree(std::string_view name) const {
  auto it = sceneIndex_.find(name);
  return it == sceneIndex_.end() ? nullptr : &scenes_[it->second];
}

const content::Tree* Content::prefabTree(std::string_view name) const {
  int32_t p = prefabIndex(name);
  return p < 0 ? nullptr : &prefabs_[static_cast<size_t>(p)];
}

ClipRef Content::clip(std::string_view name) const {
  auto it = clipByName_.find(name);
  return it == clipByName_.end() ? nullptr : it->second;
}

// Restores the previously current engine at the end. The recorded template ids are emptied first;
// build() refills them from Tree::assets, and a prefab the scene does not list gets its template
// later from assetInstance().
void Content::buildScene(const std::string& name, Engine& engine) {
  auto it = sceneIndex_.find(name);
  if (it == sceneIndex_.end()) {
    engine.log(LogLevel::Warning, "no scene \"" + name + "\" in the content");
    return;
  }
  Engine* prev = Engine::currentOrNull();
  engine.makeCurrent();
  assetEngine_ = &engine;
  assetObjects_.assign(prefabs_.size(), ObjectId{});
  Built b;
  engine.beginConstruction();
  build(scenes_[it->second], engine, nullptr, b, -1);
  engine.endConstruction();
  if (prev && prev != &engine) prev->makeCurrent();
}

// Passes -1 as selfAsset, so the new copy is not recorded as the prefab's template. The rename and
// the world position and rotation are applied before endConstruction(), while the object is still
// under construction. An empty tree counts as unknown because b.objs.front() needs at least one
// node.
ObjRef Content::instantiatePrefab(std::string_view prefab, Engine& engine, ObjRef parent, std::optional<Vec3> pos,
                                  std::optional<Quat> rot) {
  int32_t p = prefabIndex(prefab);
  if (p < 0 || prefabs_[static_cast<size_t>(p)].nodes.empty()) {
    engine.log(LogLevel::Warning, "no prefab \"" + std::string(prefab) + "\" in the content");
    return {};
  }
  Engine* prev = Engine::currentOrNull();
  engine.makeCurrent();
  Built b;
  engine.beginConstruction();
  build(prefabs_[static_cast<size_t>(p)], engine, parent.get(), b, -1);
  SceneObject* root = b.objs.front();
  root->setName(root->name() + "(Clone)");
  if (pos) root->setPosition(*pos);
  if (rot) root->setRotation(*rot);
  engine.endConstruction();
  ObjRef out = root->ref();
  if (prev && prev != &engine) prev->makeCurrent();
  return out;
}

// Works in two passes: first the objects and their components, then the field values. A field can
// refer to a node or component that comes later in the tree, whose id exists only after the first
// pass.
void Content::build(const content::Tree& tree, Engine& engine, SceneObject* parent, Built& b, int32_t selfAsset) {
  const size_t n = tree.nodes.size();
  b.objs.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const content::NodeDef& nd = tree.nodes[i];
    // The parent's slot in objs is already filled because a parent precedes its children. Nodes
    // with parent -1 hang under the caller's parent, or become roots when that is null.
    SceneObject* p = nd.parent >= 0 ? b.objs[static_cast<size_t>(nd.parent)] : parent;
    SceneObject* o = engine.constructObject(nd.name, p, nd.active);
    if (nd.tag != "Untagged") o->setTag(nd.tag);
    o->setLayer(nd.layer);
    o->setLocalPosition(nd.position);
    o->setLocalRotation(nd.rotation);
    o->setLocalScale(nd.scale);
    for (uint32_t c = nd.compBegin; c < nd.compEnd; ++c)
      engine.constructComponent(*o, *tree.comps[c].type, tree.comps[c].enabled);
    b.objs[i] = o;
  }
  // Known before any field is set, so a template may refer to itself.
  if (selfAsset >= 0 && n) assetObjects_[static_cast<size_t>(selfAsset)] = b.objs[0]->id();
  for (auto& [prefab, node] : tree.assets)
    assetObjects_[static_cast<size_t>(prefab)] = b.objs[static_cast<size_t>(node)]->id();

  Value scratch;
  for (size_t i = 0; i < n; ++i) {
    const content::NodeDef& nd = tree.nodes[i];
    auto& comps = b.objs[i]->components();
    for (uint32_t c = nd.compBegin; c < nd.compEnd; ++c) {
      const content::CompDef& cd = tree.comps[c];
      // Relies on constructComponent adding components in definition order to an object that had
      // none. With compBegin 5, comps[6] is components()[1].
      Component& comp = *comps[c - nd.compBegin];
      for (uint32_t f = cd.fieldBegin; f < cd.fieldEnd; ++f) {
        const content::FieldDef& fd = tree.fields[f];
        fd.field->set(comp, materialize(fd.value, b, engine, scratch));
      }
    }
  }
}

namespace {

// First object matching the path from the live scene roots, trying every
// object of a repeated name in order.
SceneObject* walkLive(const std::vector<SceneObject*>& level, SceneObject* cur, std::string_view path) {
  if (path.empty()) return cur;
  size_t slash = path.find('/');
  std::string_view seg = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  // A trailing slash is refused here; otherwise the empty rest would count as the end of the path,
  // and "A/" would find A.
  if (slash != std::string_view::npos && rest.empty()) return nullptr;
  const auto& list = cur ? cur->children() : level;
  if (seg == ".") return walkLive(level, cur, rest);
  if (seg == "..") return cur && cur->parentPtr() ? walkLive(level, cur->parentPtr(), rest) : nullptr;
  if (!seg.empty() && seg[0] == '#') {
    int idx = -1;
    auto [ptr, ec] = std::from_chars(seg.data() + 1, seg.data() + seg.size(), idx);
    if (ec != std::errc{} || ptr != seg.data() + seg.size() || idx < 0 || static_cast<size_t>(idx) >= list.size())
      return nullptr;
    return walkLive(level, list[static_cast<size_t>(idx)], rest);
  }
  for (SceneObject* o : list)
    if (o->name() == seg && !o->destroyed())
      if (SceneObject* r = walkLive(level, o, rest)) return r;
  return nullptr;
}

}  // namespace

// The result refers either to v.plain or to scratch, so it holds until scratch is written again.
// Nested values use a separate inner scratch, and each is copied into the list or binding before
// the next overwrites it.
const Value& Content::materialize(const content::ValueDef& v, const Built& b, Engine& engine, Value& scratch) {
  using Tag = content::ValueDef::Tag;
  switch (v.tag) {
    case Tag::Plain:
      return v.plain;
    case Tag::Node:
      scratch = b.objs[static_cast<size_t>(v.node)]->id();
      return scratch;
    case Tag::NodeComp:
      scratch = b.objs[static_cast<size_t>(v.node)]->components()[static_cast<size_t>(v.comp)]->id();
      return scratch;
    case Tag::Asset:
    case Tag::AssetComp: {
      ObjRef a = assetInstance(v.node, engine);
      if (v.tag == Tag::Asset) {
        scratch = a.id();
      } else {
        Component* c = a ? a->findComponent(*v.type) : nullptr;
        scratch = c ? c->id() : ComponentId{};
      }
      return scratch;
    }
    case Tag::Path:
    case Tag::PathComp: {
      SceneObject* o = walkLive(engine.roots(), nullptr, v.path);
      if (!o) {
        if (engine.logs(LogLevel::Debug))
          engine.log(LogLevel::Debug, "prefab reference: no object at path '" + v.path + "'; left empty");
        scratch = v.tag == Tag::Path ? Value(ObjectId{}) : Value(ComponentId{});
      } else if (v.tag == Tag::Path) {
        scratch = o->id();
      } else {
        Component* c = o->findComponent(*v.type);
        if (!c && engine.logs(LogLevel::Debug))
          engine.log(LogLevel::Debug, "prefab reference: no " + v.type->name + " on '" + v.path + "'; left empty");
        scratch = c ? c->id() : ComponentId{};
      }
      return scratch;
    }
    case Tag::List: {
      ValueList list;
      list.reserve(v.items.size());
      Value inner;
      for (auto& item : v.items) list.push_back(materialize(item, b, engine, inner));
      scratch = std::move(list);
      return scratch;
    }
    case Tag::Binding: {
      Binding bind;
      bind.op = v.op;
      Value inner;
      // The target id is taken out before the loop reuses inner, which target may refer to.
      const Value& target = materialize(v.items.front(), b, engine, inner);
      if (auto id = std::get_if<ComponentId>(&target)) bind.target = *id;
      bind.args.reserve(v.items.size() - 1);
      for (size_t i = 1; i < v.items.size(); ++i) bind.args.push_back(materialize(v.items[i], b, engine, inner));
      scratch = std::move(bind);
      return scratch;
    }
  }
  return v.plain;
}

// Returns the prefab's template in this engine's scene and builds one when the recorded id no
// longer resolves or its object is destroyed. Building can recurse, as a template's fields may
// name further prefabs; one that leads back here finds the id recorded by build() and stops.
ObjRef Content::assetInstance(int32_t prefab, Engine& engine) {
  // Ids belong to one engine, so a change of engine empties the table instead of resolving ids of
  // another one.
  if (assetEngine_ != &engine) {
    assetEngine_ = &engine;
    assetObjects_.assign(prefabs_.size(), ObjectId{});
  }
  auto idx = static_cast<size_t>(prefab);
  if (SceneObject* o = engine.resolve(assetObjects_[idx]); o && !o->destroyed()) return o->ref();
  SceneObject* holder = nullptr;
  for (SceneObject* r : engine.roots())
    if (r->name() == "(prefabs)" && !r->destroyed()) {
      holder = r;
      break;
    }
  engine.beginConstruction();
  // The holder is created inactive; templates built later find it again by its name among the
  // roots.
  if (!holder) holder = engine.constructObject("(prefabs)", nullptr, false);
  Built b;
  build(prefabs_[idx], engine, holder, b, prefab);
  engine.endConstruction();
  return b.objs.empty() ? ObjRef{} : b.objs.front()->ref();
}

}  // namespace dw
