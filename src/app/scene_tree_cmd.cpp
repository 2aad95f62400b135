/*
 * Prints what the engine holds, either the objects of a loaded scene or the registered component
 * types, as indented text or as one JSON object a line. inspect_command loads the scene into a
 * temporary engine, narrows the roots down to a path and hands what is left to a recursive
 * printer. types_command adds a new component of each type it can create and reads the defaults
 * from it. Both return kBadInput, with a suggestion, for a name they cannot find.
 */
#include "app/scene_tree_cmd.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <sstream>

#include "app/runner.h"
#include "platform/animation.h"
#include "platform/content.h"
#include "platform/prefs.h"
#include "platform/reflect.h"
#include "platform/runtime.h"

namespace dw::runner {

namespace {

using nlohmann::json;

// Plain values as JSON values; references, clips, lists as the text a script
// would write or read them with.
json toJson(const Value& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* i = std::get_if<int32_t>(&v)) return *i;
  // A float is widened to double and prints with that double's digits, so 0.1f comes out as
  // 0.10000000149011612.
  if (auto* f = std::get_if<float>(&v)) return static_cast<double>(*f);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* l = std::get_if<ValueList>(&v)) {
    json a = json::array();
    for (auto& e : *l) a.push_back(toJson(e));
    return a;
  }
  if (v.isNone()) return nullptr;
  return describe(v);
}

// The JSON object sorts its keys, so the fields lose the order of allFields() that the text form
// keeps.
json componentJson(const Component& c) {
  json fields = json::object();
  for (const FieldInfo* f : c.type().allFields()) fields[f->name] = toJson(f->get(c));
  return {{"type", c.type().name}, {"enabled", c.enabled()}, {"fields", fields}};
}

void printText(const SceneObject& o, int depth, std::ostream& out) {
  // Two spaces a level: at depth 1 the name starts at column 2, its components' colons at column 4
  // and their fields at column 8.
  std::string pad(static_cast<size_t>(depth) * 2, ' ');
  out << pad << o.name();
  if (!o.activeSelf()) out << "  (inactive)";
  if (!o.tag().empty() && o.tag() != "Untagged") out << "  tag=" << o.tag();
  if (o.layer() != 0) out << "  layer=" << o.layer();
  out << "\n";
  for (auto& c : o.components()) {
    out << pad << "  : " << c->type().name << (c->enabled() ? "" : "  (disabled)") << "\n";
    for (const FieldInfo* f : c->type().allFields())
      out << pad << "      " << f->name << " = " << describe(f->get(*c)) << "\n";
  }
  for (const SceneObject* ch : o.children()) printText(*ch, depth + 1, out);
}

void printJsonl(const SceneObject& o, std::ostream& out) {
  // Children are not nested in the parent's JSON: each gets its own line after it, and the path
  // ties them together.
  json comps = json::array();
  for (auto& c : o.components()) comps.push_back(componentJson(*c));
  json j = {{"path", o.path()}, {"active", o.activeSelf()}, {"tag", o.tag()}, {"layer", o.layer()},
            {"components", comps}};
  out << j.dump() << "\n";
  for (const SceneObject* ch : o.children()) printJsonl(*ch, out);
}

}  // namespace

int inspect_command(const InspectOptions& opts, std::ostream& out, std::ostream& err) {
  auto content = load_content(opts.content, err);
  if (!content) return kBadInput;
  if (!content->hasScene(opts.scene)) {
    err << "driftwood inspect: no scene '" << opts.scene << "' in " << opts.content.string()
        << did_you_mean(opts.scene, content->sceneNames()) << "\n";
    return kBadInput;
  }
  // The save lives in memory, so an inspection leaves the user's own alone.
  auto prefs = PrefStore::inMemory();
  if (opts.level) prefs->setInt("Selected_level", *opts.level);
  Engine engine;
  engine.makeCurrent();
  installMediaSubsystem(engine);
  // Source and preferences are set before the load, which depends on them. The engine gets bare
  // pointers, so content and prefs are declared before it and outlive it.
  engine.setSource(content.get());
  engine.setPrefs(prefs.get());
  engine.setLogLevel(LogLevel::Error);
  engine.loadSceneNow(opts.scene);

  // The root named (prefabs) is left out of both the listing and the path search.
  std::vector<const SceneObject*> tops;
  for (const SceneObject* r : engine.roots())
    if (r->name() != "(prefabs)") tops.push_back(r);
  if (!opts.path.empty()) {
    const SceneObject* cur = nullptr;
    std::vector<const SceneObject*> level = tops;
    std::string walked;
    std::istringstream steps(opts.path);
    std::string name;
    // Each step searches the children of the last match: for A/B, the roots are searched for A,
    // then A's children for B. The path is not empty here, so the loop runs at least once and cur
    // is set when it ends.
    while (std::getline(steps, name, '/')) {
      std::vector<std::string> names;
      cur = nullptr;
      for (const SceneObject* o : level) {
        names.push_back(o->name());
        // The first of several siblings with the same name wins; the loop still runs on to gather
        // names for the suggestion.
        if (o->name() == name && !cur) cur = o;
      }
      if (!cur) {
        err << "driftwood inspect: " << (walked.empty() ? "no object " + name + " at the root of scene " + opts.scene
                                                        : walked + " has no child " + name)
            << did_you_mean(name, names) << "\n";
        return kBadInput;
      }
      walked = cur->path();
      level.assign(cur->children().begin(), cur->children().end());
    }
    tops = {cur};
  }
  for (const SceneObject* o : tops) {
    if (opts.format == TraceFormat::Jsonl) printJsonl(*o, out);
    else printText(*o, 0, out);
  }
  return kOk;
}

int types_command(const std::optional<std::string>& type, TraceFormat format, std::ostream& out,
                  std::ostream& err) {
  std::vector<const TypeInfo*> list;
  if (type) {
    const TypeInfo* t = TypeRegistry::instance().find(*type);
    if (!t) {
      std::vector<std::string> names;
      for (const TypeInfo* i : TypeRegistry::instance().all()) names.push_back(i->name);
      err << "driftwood types: no component type '" << *type << "'" << did_you_mean(*type, names) << "\n";
      return kBadInput;
    }
    list.push_back(t);
  } else {
    list.assign(TypeRegistry::instance().all().begin(), TypeRegistry::instance().all().end());
    std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->name < b->name; });
  }
  // Defaults are the values of a new component on an inactive object (so it
  // does not wake), before any scene sets them.
  Engine engine;
  engine.makeCurrent();
  installMediaSubsystem(engine);
  for (const TypeInfo* t : list) {
    // A type without a create function has no instance to read, so its defaults show as null in
    // jsonl and as ? in text.
    Component* fresh = t->create ? engine.constructObject(t->name, nullptr, false)->addComponent(*t) : nullptr;
    std::vector<const TypeInfo*> chain;
    // Inserting at the front puts the root type first: for C derived from B derived from A the
    // chain is A, B, C, so inherited operations are listed before a type's own.
    for (const TypeInfo* b = t; b; b = b->baseType()) chain.insert(chain.begin(), b);
    if (format == TraceFormat::Jsonl) {
      json fields = json::array(), ops = json::array();
      for (const FieldInfo* f : t->allFields())
        fields.push_back({{"name", f->name}, {"type", f->type.describe()},
                          {"default", fresh ? toJson(f->get(*fresh)) : json()}});
      for (const TypeInfo* b : chain)
        for (const OpInfo& op : b->ops) {
          json params = json::array();
          for (auto& p : op.params) params.push_back(p.describe());
          ops.push_back({{"name", op.name}, {"params", params}, {"result", op.result.describe()}});
        }
      json j = {{"type", t->name}, {"base", t->baseType() ? json(t->baseType()->name) : json()},
                {"fields", fields}, {"operations", ops}};
      out << j.dump() << "\n";
      continue;
    }
    out << t->name;
    if (t->baseType()) out << " : " << t->baseType()->name;
    out << "\n";
    for (const FieldInfo* f : t->allFields())
      out << "  field " << f->name << "  " << f->type.describe() << " = " << (fresh ? describe(f->get(*fresh)) : "?")
          << "\n";
    for (const TypeInfo* b : chain)
      for (const OpInfo& op : b->ops) {
        out << "  op    " << op.name << "(";
        for (size_t i = 0; i < op.params.size(); ++i) out << (i ? ", " : "") << op.params[i].describe();
        out << ")";
        if (op.result.kind != Kind::None) out << " -> " << op.result.describe();
        out << "\n";
      }
  }
  return kOk;
}

}  // namespace dw::runner
