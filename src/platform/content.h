// The game's content: game.json (build list, clip table), scene files,
// prefabs and includes. `Content::load` parses and validates everything once
// into plain definitions with located errors; `buildScene` and
// `instantiatePrefab` turn definitions into live objects without touching
// JSON or looking names up (except absolute paths of run-time prefabs).
// The format is described in docs/content.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"

namespace dw {

struct ContentError {
  std::string file;     // relative to the content directory
  std::string pointer;  // JSON pointer into that file; empty for whole-file errors
  std::string message;
  std::string str() const;  // "file: /json/pointer: message"
};

namespace content {

// A field value as validated at load, ready to become a Value.
struct ValueDef {
  enum class Tag : uint8_t {
    Plain,         // `plain` as is
    Node,          // the object built for node `node`
    NodeComp,      // component number `comp` of node `node`
    Asset,         // the template instance of prefab `node` (run-time prefabs only)
    AssetComp,     // ... its first component of type `type`
    Path,          // object at absolute path `path`, looked up when instantiated
    PathComp,      // ... its first component of type `type`
    List,          // `items`
    Binding,       // target `items[0]`, arguments `items[1..]`, operation `op`
  };
  Tag tag = Tag::Plain;
  int32_t node = -1;
  int32_t comp = -1;
  Value plain;
  const TypeInfo* type = nullptr;
  const OpInfo* op = nullptr;
  std::string path;
  std::vector<ValueDef> items;
};

struct FieldDef {
  const FieldInfo* field = nullptr;
  ValueDef value;
};

struct CompDef {
  const TypeInfo* type = nullptr;
  bool enabled = true;
  uint32_t fieldBegin = 0, fieldEnd = 0;  // into Tree::fields
};

struct NodeDef {
  std::string name;
  std::string tag = "Untagged";
  int32_t layer = 0;
  bool active = true;
  Vec3 position;
  Quat rotation;
  Vec3 scale = Vec3::one();
  int32_t parent = -1;                  // node index, -1 for a root
  uint32_t compBegin = 0, compEnd = 0;  // into Tree::comps
};

// Objects in creation order (depth first); a parent precedes its children.
struct Tree {
  std::vector<NodeDef> nodes;
  std::vector<CompDef> comps;
  std::vector<FieldDef> fields;
  // Scenes: (prefab index, node) of each template instance under "(prefabs)".
  std::vector<std::pair<int32_t, int32_t>> assets;
};

}  // namespace content

class Content : public SceneSource {
 public:
  // Reads and validates everything under dir. Returns null if anything is
  // wrong, with every error found appended to `errors`.
  static std::unique_ptr<Content> load(const std::filesystem::path& dir, std::vector<ContentError>& errors);

  const std::vector<std::string>& buildList() const override { return build_; }
  bool hasScene(const std::string& name) const override;
  void buildScene(const std::string& name, Engine& engine) override;
  ClipRef clip(std::string_view name) const override;

  const std::vector<std::string>& sceneNames() const { return sceneNames_; }
  const std::vector<std::string>& prefabNames() const { return prefabNames_; }
  bool hasPrefab(std::string_view name) const;
  // Builds a prefab instance at run time, named "<root name>(Clone)" like any
  // copy and activated at once if active. Without `pos` the prefab root's
  // position is taken relative to `parent`; `pos` and `rot` are world values.
  // Null for an unknown prefab.
  ObjRef instantiatePrefab(std::string_view prefab, Engine& engine, ObjRef parent = {},
                           std::optional<Vec3> pos = {}, std::optional<Quat> rot = {});
  const std::filesystem::path& directory() const { return dir_; }

  // The validated definition of a scene or prefab (null when unknown).
  const content::Tree* sceneTree(std::string_view name) const;
  const content::Tree* prefabTree(std::string_view name) const;

  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;
  ~Content() override;

 private:
  Content() = default;
  friend class ContentLoader;
  struct Built;

  void build(const content::Tree& tree, Engine& engine, SceneObject* parent, Built& out, int32_t selfAsset);
  const Value& materialize(const content::ValueDef& v, const Built& b, Engine& engine, Value& scratch);
  ObjRef assetInstance(int32_t prefab, Engine& engine);
  int32_t prefabIndex(std::string_view name) const;

  std::filesystem::path dir_;
  std::vector<std::string> build_;
  std::vector<std::unique_ptr<ClipInfo>> clips_;  // stable addresses: ClipRefs point here
  std::map<std::string, ClipRef, std::less<>> clipByName_;
  std::vector<std::string> sceneNames_;
  std::vector<content::Tree> scenes_;  // parallel to sceneNames_
  std::map<std::string, size_t, std::less<>> sceneIndex_;
  std::vector<std::string> prefabNames_;
  std::vector<content::Tree> prefabs_;  // parallel to prefabNames_
  std::map<std::string, size_t, std::less<>> prefabIndex_;

  // The template instance of each prefab in the engine's current scene.
  Engine* assetEngine_ = nullptr;
  std::vector<ObjectId> assetObjects_;
};

}  // namespace dw
