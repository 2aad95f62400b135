// The whole state of the running scene as one 64-bit digest, or as JSON.
//
// Both cover the same things in the same fixed order: the engine's time
// scale, game and unscaled time, frame counts and random source; then every
// object of the scene in scene order (the hidden prefab templates excepted)
// with its name, tag, layer, active flags and local transform, each of its
// components in order with its type, enabled flag, the routines it runs and
// every reflected field, then its children. The digest takes a component's
// plain fields (numbers, flags, vectors, colours, references) as the bytes
// of their members in member order, then the other fields in declaration
// order; the dump lists them all in declaration order (base fields first).
// Floats are taken by their bits (with -0 as 0 and one NaN), so
// equal states hash equal on every machine and compiler; references hash by
// handle (allocation is deterministic) and dump as object paths.
//
// The digest is a tree: a component's digest is taken of its bytes, an
// object's of its own state's digest and the sum of its components' and
// children's digests, each hashed with its place as seed; the scene's of the
// engine's state and the same sum of its roots' digests. So a kept digest
// only re-hashes what changed, and a parent above it takes the change by the
// difference of one share, not by re-hashing all its parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime.h"

namespace dw {

// The bytes of every reflected field of a component in declaration order,
// the same as writing each field's Value.
void fieldBytes(const Component& c, StateBytes& b);

// Buffers a digest is made with, kept to be reused.
struct HashScratch {
  StateBytes comp, own, top, marks;
  std::vector<std::pair<SceneObject*, bool>> stack;
  std::vector<std::pair<size_t, size_t>> ranges;
};

// Hashes everything afresh.
uint64_t hashState(const Engine& engine);

// A digest kept across frames, equal to hashState at every call. The engine
// marks objects and components as they may change (their code runs, code
// gets mutable access to them, a subsystem or the runner writes them); each
// call re-hashes the marked ones and their parents.
class StateHashCache {
 public:
  explicit StateHashCache(Engine& engine);
  ~StateHashCache();
  StateHashCache(const StateHashCache&) = delete;
  StateHashCache& operator=(const StateHashCache&) = delete;

  uint64_t hash();
  // After hash(): the first kept digest a fresh hash disagrees with, named
  // ("" when all agree). For the check mode that proves the marks sound.
  std::string check();

 private:
  // A component: its digest and the raw state it was made of, to tell a
  // real change from a mark.
  struct CompEntry {
    uint32_t gen = 0;
    uint32_t slot = 0;  // its place in its object's list when last seen
    bool valid = false;
    uint8_t streak = 0;  // how many of its last marks in a row were real changes (to 2)
    uint64_t digest = 0;
    std::string marks;  // none while it changes at every mark
  };
  // An object: its digest and the bytes it was made of (its own record,
  // then its components' shares, then its children's), so a changed
  // component or child only patches its 8 bytes in place and the sum.
  struct ObjEntry {
    uint32_t gen = 0;
    uint32_t slot = 0;  // its place among its parent's children (or the roots) when last seen
    bool valid = false;
    bool queued = false;   // waits to be recombined this call
    bool rebuild = false;  // its own record or its lists may have changed
    uint32_t recordLen = 0, comps = 0, kids = 0;
    uint32_t at = 0, size = 0;  // its bytes' place in bytes_
    uint64_t record = 0;        // its own record's digest
    uint64_t sum = 0;           // its parts' shares, summed
    uint64_t digest = 0;
  };
  template <class E>
  static E& entry(std::vector<E>& table, uint32_t index, uint32_t gen);
  char* bytesOf(const ObjEntry& e) { return bytes_.data() + e.at; }
  void keepBytes(ObjEntry& e, const StateBytes& b);
  ObjEntry& objEntry(const SceneObject& o) {
    ObjEntry& e = objs_[o.id().index];
    if (e.gen != o.id().gen) [[unlikely]] reuse(e, o.id().gen);
    return e;
  }
  void reuse(ObjEntry& e, uint32_t gen);
  CompEntry& compEntry(const Component& c) { return entry(comps_, c.id().index, c.id().gen); }
  uint64_t digestComponent(const Component& c, bool keepMarks);
  void rebuild(SceneObject& o, ObjEntry& e);
  void hashTree(SceneObject& root);
  void queue(SceneObject& o, ObjEntry& e, bool structural, size_t depth);
  void setPart(ObjEntry& e, size_t place, uint64_t digest);
  void patch(SceneObject& o, uint64_t digest);
  void recombine();
  void rehashRoots();

  Engine& engine_;
  std::vector<ObjEntry> objs_;  // by handle index
  std::string bytes_;           // the objects' bytes, one after another (no allocation each)
  size_t bytesUsed_ = 0;        // of bytes_, by the kept objects
  std::vector<CompEntry> comps_;
  std::vector<ComponentId> changedComps_;
  std::vector<ObjectId> changedObjs_;
  std::vector<std::vector<SceneObject*>> byDepth_;  // objects to recombine, deepest last
  std::vector<SceneObject*> roots_;                 // the engine's roots when last hashed
  std::vector<int32_t> rootSlot_;                   // each one's place in rootShares_, -1 for the templates
  std::vector<uint64_t> rootShares_;                // the hashed roots' shares, in order
  uint64_t rootSum_ = 0;                            // summed
  std::vector<size_t> templates_;                   // the template roots' places in roots_
  bool rootsChanged_ = true;
  HashScratch scratch_;
};

// {"frame", "time", "real", "timescale", "random": {seed, draws},
//  "objects": [{"path", "active", "tag", "layer", "position", "rotation",
//   "scale", "components": [{"type", "enabled", "routines", "fields": {...}}]}]}
nlohmann::json dumpState(const Engine& engine);

}  // namespace dw
