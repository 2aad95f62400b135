// The runtime the game logic runs on: scene objects with transforms and
// components, their lifecycle, timed routines, time, messages, scene loading.
//
// Lifecycle of a component (each call exactly once unless noted):
//   awake        the first time its object is active in the hierarchy
//   onEnable     each time it becomes enabled on an active object
//   start        before its first update, in the frame's level-start phase
//   update / fixedUpdate / lateUpdate   while enabled and active
//   onDisable    each time it stops being enabled or active
//   onDestroy    when its object is destroyed (if it was awoken)
// Frame order: input, physics steps (fixedUpdate, trigger contacts,
// physics-step waits), start calls, update calls, seconds and frame waits,
// subsystems (navigation, animation, audio), lateUpdate, deferred destroys,
// a pending scene load.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <queue>
#include <span>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/reflect.h"
#include "platform/refs.h"
#include "platform/routine.h"
#include "platform/trace.h"

namespace dw {

class Engine;
class SceneObject;
class PrefStore;
class Input;
class Services;
class Collider;

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

class Component {
 public:
  virtual ~Component() = default;

  // Engine callbacks; override what the component needs.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void lateUpdate() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  virtual void onTriggerEnter(Collider&) {}
  virtual void onTriggerStay(Collider&) {}
  virtual void onTriggerExit(Collider&) {}

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const;

  SceneObject& object() const { return *object_; }
  ObjRef gameObject() const;
  ComponentId id() const { return id_; }
  const TypeInfo& type() const { return *type_; }

  template <class T>
  Ref<T> getComponent() const;

  // Routines belong to this component. Starting runs the first step at once.
  RoutineId startRoutine(Routine routine);
  void stopRoutine(RoutineId id);
  void stopAllRoutines();

  static void reflect(TypeBuilder<Component>&) {}

  // Tells a kept state hash that this component may have changed: its code
  // ran, or other code got mutable access to it. One test when none is kept.
  void markChanged() {
    if (!hashStale_) noteChanged();
  }
  // Whether it is marked already (always so while no state hash is kept):
  // for code that works out whether to mark only when that can matter.
  bool marked() const { return hashStale_; }
  // Writes one of its own fields, marking it only when the bits change (for
  // updates that mark themselves: writing a field's value back tells nothing).
  template <class V>
  void setField(V& field, const V& value) {
    if (!sameBits(field, value)) markChanged();
    field = value;
  }

 private:
  friend class Engine;
  friend class SceneObject;
  friend class StateHashCache;
  void noteChanged();
  SceneObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  ComponentId id_;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool queuedStart_ = false;
  bool live_ = false;  // onEnable has run and onDisable not yet
  bool hashStale_ = true;  // not yet hashed, or changed since (beside the flags: no padding added)
  int32_t slot_[3] = {-1, -1, -1};  // positions in the update, fixed and late lists
};

// Components live in per-type pools of their engine, in creation order, so a
// frame's update list walks memory that is close together.
class ComponentPool {
 public:
  ComponentPool(size_t size, size_t align);
  ~ComponentPool();
  ComponentPool(const ComponentPool&) = delete;
  ComponentPool& operator=(const ComponentPool&) = delete;
  void* allocate();
  void release(void* p);

 private:
  size_t stride_, align_;
  size_t perChunk_;
  size_t used_ = 0;  // in the newest chunk
  std::vector<void*> chunks_;
  std::vector<void*> free_;
};

struct ComponentDeleter {
  ComponentPool* pool = nullptr;
  void operator()(Component* c) const;
};
using ComponentPtr = std::unique_ptr<Component, ComponentDeleter>;

class SceneObject {
 public:
  const std::string& name() const { return name_; }
  void setName(std::string n);
  const std::string& tag() const { return tag_; }
  void setTag(std::string t);
  bool compareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void setLayer(int l) {
    layer_ = l;
    markChanged();
  }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool on);

  // Transform. Positions in metres, Euler angles in degrees (Z, then X, then Y).
  // World values are cached and recomputed after a change to this object or
  // an ancestor, with the same arithmetic as walking the parent chain.
  Vec3 localPosition() const { return localPos_; }
  void setLocalPosition(Vec3 p) {
    if (sameBits(localPos_, p)) return;
    localPos_ = p;
    moved();
  }
  Quat localRotation() const { return localRot_; }
  void setLocalRotation(Quat q) { setLocalRot(q.normalized()); }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s) {
    if (sameBits(localScale_, s)) return;
    localScale_ = s;
    notePlain();
    moved();
  }
  Vec3 localEulerAngles() const { return localRot_.eulerAngles(); }
  void setLocalEulerAngles(Vec3 e) { setLocalRot(Quat::euler(e)); }
  Vec3 position() const { return parent_ ? worldPosition() : localPos_; }
  void setPosition(Vec3 p);
  Quat rotation() const;
  void setRotation(Quat q);
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vec3 e) { setRotation(Quat::euler(e)); }
  // Turns to face `yaw` degrees about the world Y axis, upright; the same
  // as setEulerAngles({0, yaw, 0}).
  void setYaw(float yaw) { setRotation(Quat::yawRotation(yaw)); }
  // The world Y Euler angle, as eulerAngles().y reads it.
  float yaw() const { return rotation().yaw(); }
  // Changes whenever the world transform may have changed (this object's or
  // an ancestor's local transform, or its parent); never repeats.
  uint64_t transformVersion() const { return version_; }
  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 up() const { return rotation() * Vec3::up(); }
  void lookAt(Vec3 point, Vec3 worldUp = Vec3::up());
  void translate(Vec3 delta, bool local = true);
  // Rotates by Euler angles, about its own axes (local) or the world's.
  void rotate(Vec3 euler, bool local = true);
  Vec3 transformPoint(Vec3 p) const;
  Vec3 inverseTransformPoint(Vec3 p) const;
  Vec3 transformDirection(Vec3 d) const { return rotation() * d; }
  Vec3 inverseTransformDirection(Vec3 d) const { return rotation().inverse() * d; }
  Vec3 lossyScale() const;

  ObjRef parent() const;
  SceneObject* parentPtr() const { return parent_; }
  // Asks for the lines holding the transform, ahead of a walk over many objects.
  void prefetchTransform() const {
    __builtin_prefetch(&localPos_);
    __builtin_prefetch(&parent_);
  }
  void setParent(ObjRef parent, bool keepWorld = true);
  ObjRef root() const;
  int childCount() const { return static_cast<int>(children_.size()); }
  ObjRef child(int index) const;  // missing when out of range
  const std::vector<SceneObject*>& children() const { return children_; }
  // A descendant by '/'-separated names.
  ObjRef findChild(std::string_view path) const;
  int siblingIndex() const;
  bool isChildOf(const SceneObject& other) const;

  template <class T>
  Ref<T> getComponent() const;
  template <class T>
  T* component() const;  // raw, for use within one step
  template <class T>
  const T* peek() const;  // the same for reading only: a kept state hash is not told
  template <class T>
  std::vector<Ref<T>> getComponents() const;
  template <class T>
  Ref<T> getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<Ref<T>> getComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  Ref<T> getComponentInParent() const;
  template <class T>
  Ref<T> addComponent();
  Component* addComponent(const TypeInfo& type);
  Component* findComponent(const TypeInfo& type) const;
  const std::vector<ComponentPtr>& components() const { return components_; }
  // Which trigger callbacks some component here has of its own (or
  // inherited): bits kTriggerEnter, kTriggerStay, kTriggerExit.
  enum : uint8_t { kTriggerEnter = 1, kTriggerStay = 2, kTriggerExit = 4 };
  uint8_t triggerCallbacks() const { return triggerCallbacks_; }

  // Calls the operation of that name on every component of this object that
  // has one; upwards: also on its ancestors; broadcast: also on descendants.
  void sendMessage(std::string_view op, const Value& arg = {});
  // With several arguments; a receiver taking fewer uses the first ones.
  void sendMessage(std::string_view op, std::span<const Value> args);
  void sendMessageUpwards(std::string_view op, const Value& arg = {});
  void broadcastMessage(std::string_view op, const Value& arg = {});

  ObjectId id() const { return id_; }
  ObjRef ref() const { return id_; }
  std::string path() const;
  bool destroyed() const { return pendingDestroy_; }

  // Tells a kept state hash that this object's own state (name, tag, layer,
  // active flags, local transform, children, components) may have changed.
  void markChanged() {
    if (!hashStale_) noteChanged();
  }

 private:
  friend class Engine;
  friend class Component;
  friend class StateHashCache;
  friend class Physics;
  void noteChanged();
  // The same when its children or components were added or removed.
  void markListsChanged() {
    hashLists_ = true;
    markChanged();
  }
  void collidersMoved();  // in physics.cpp
  bool hashStale_ = true;
  bool hashLists_ = true;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool pendingDestroy_ = false;
  ObjectId id_;
  Vec3 localPos_;
  Quat localRot_;
  Vec3 localScale_ = Vec3::one();
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<ComponentPtr> components_;
  uint64_t version_ = 0;
  Engine* engine_ = nullptr;
  int32_t nameSlot_ = -1, tagSlot_ = -1;  // places in the engine's name and tag lists
  uint8_t triggerCallbacks_ = 0;  // components are only ever added, so this only grows
  int32_t colliderEntry_ = -1;    // physics' first entry of the colliders here; hears of moves while set
  // World values of the parent chain, valid by the bits of clean_.
  enum : uint8_t { kCleanPos = 1, kCleanRot = 2, kCleanScale = 4 };
  mutable uint8_t clean_ = 0;
  // Whether the local rotation has no turn (x, y, z zero, w one) and the
  // local scale is exactly one: then this level moves a point or turns a
  // rotation by its position alone, bit for bit (see plainKeeps in runtime.cpp).
  bool plain_ = true;
  mutable Vec3 worldPos_;
  mutable Quat worldRot_;
  mutable Vec3 worldScale_;

  void notePlain() {
    plain_ = localRot_.x == 0 && localRot_.y == 0 && localRot_.z == 0 && localRot_.w == 1 &&
             sameBits(localScale_, Vec3::one());
  }
  Vec3 worldPosition() const;
  // After a change to the local transform (or the parent): marks this object
  // changed and the world values of it and its descendants stale.
  void moved();
  // Setting a value to exactly what it holds changes nothing: the world
  // values stay valid and the transform version stays.
  void setLocalRot(Quat q) {
    if (sameBits(localRot_, q)) return;
    localRot_ = q;
    notePlain();
    moved();
  }
  void worldMoved();
};

// Where scenes come from: the build list and a way to create a scene's objects.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual const std::vector<std::string>& buildList() const = 0;
  virtual bool hasScene(const std::string& name) const = 0;
  // Creates the scene's objects with Engine::beginConstruction/endConstruction.
  virtual void buildScene(const std::string& name, Engine& engine) = 0;
  virtual ClipRef clip(std::string_view name) const = 0;
};

// Hooks of runtime subsystems (physics, navigation, animation, audio).
class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual void physicsStep(Engine&) {}          // after the per-step calls
  virtual void advance(Engine&, float) {}       // after the frame's waits
  virtual void sceneUnloaded(Engine&) {}
};

// Told when routines start and end (the chrome trace export draws them).
class RoutineObserver {
 public:
  virtual ~RoutineObserver() = default;
  virtual void routineStarted(RoutineId id, const Component& owner, const char* name) = 0;
  virtual void routineEnded(RoutineId id) = 0;
};

class Random {
 public:
  void seed(uint64_t s) {
    seed_ = static_cast<std::mt19937::result_type>(s);
    gen_.seed(seed_);
    draws_ = 0;
  }
  uint32_t next() {
    ++draws_;
    return static_cast<uint32_t>(gen_());
  }
  float value() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
  float range(float lo, float hi) { return lo + (hi - lo) * value(); }
  // lo inclusive, hi exclusive; lo when the range is empty.
  int range(int lo, int hi) { return hi > lo ? lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo)) : lo; }
  // The state: every draw goes through next(), so the seed and the number of
  // draws since seeding name it exactly.
  uint32_t seedValue() const { return seed_; }
  uint64_t draws() const { return draws_; }

 private:
  std::mt19937 gen_{1};
  uint32_t seed_ = 1;
  uint64_t draws_ = 0;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current() {
    assert(current_ && "no engine");
    return *current_;
  }
  static Engine* currentOrNull() { return current_; }
  void makeCurrent();

  // ---- set-up
  void setSource(SceneSource* source) { source_ = source; }
  SceneSource* source() const { return source_; }
  void setPrefs(PrefStore* prefs);
  void setTrace(TraceSink* sink) { trace_ = sink; }
  void setLogLevel(LogLevel l) { logLevel_ = l; }
  void setFrameTime(double seconds) { frameTime_ = seconds; }
  double frameTime() const { return frameTime_; }
  void seed(uint64_t s) { random_.seed(s); }
  void addSubsystem(Subsystem* s) { subsystems_.push_back(s); }
  // The engine's own instance of a subsystem type, created and added on first
  // use and destroyed with the engine (so a later engine never sees it).
  template <class T>
  T& subsystem();

  // ---- scenes
  // Takes effect at the end of the frame; async switches one frame later.
  void loadScene(const std::string& name, bool async = false);
  void loadScene(int buildIndex, bool async = false);
  // Replaces the current scene at once (for the runner's start and tests).
  bool loadSceneNow(const std::string& name);
  const std::string& sceneName() const { return sceneName_; }
  int sceneBuildIndex() const;
  int64_t sceneFrames() const { return sceneFrames_; }
  bool loadPending() const { return pendingLoad_.has_value(); }
  // True while the old scene's objects are being torn down.
  bool unloading() const { return unloading_; }

  // ---- the frame
  void frame();

  // ---- objects
  ObjRef createObject(std::string name, ObjRef parent = {});
  // First active object of that name (or '/'-separated path from a root).
  ObjRef find(std::string_view name) const;
  ObjRef findWithTag(std::string_view tag) const;
  std::vector<ObjRef> findAllWithTag(std::string_view tag) const;
  template <class T>
  Ref<T> findObjectOfType() const;
  template <class T>
  std::vector<Ref<T>> findObjectsOfType() const;
  // Every object of the scene, in scene order (depth first).
  std::vector<SceneObject*> allObjects() const;
  const std::vector<SceneObject*>& roots() const { return roots_; }
  ObjRef instantiate(ObjRef original, ObjRef parent = {});
  ObjRef instantiate(ObjRef original, Vec3 position, Quat rotation, ObjRef parent = {});
  void destroy(ObjRef obj, double delay = 0);
  void destroy(Component* c);

  // ---- construction (scene loaders)
  void beginConstruction();
  SceneObject* constructObject(std::string name, SceneObject* parent, bool activeSelf);
  Component* constructComponent(SceneObject& obj, const TypeInfo& type, bool enabled);
  // Activates the objects built since beginConstruction, in scene order.
  void endConstruction();
  bool constructing() const { return constructing_ > 0; }

  // ---- time
  double time() const { return time_; }
  float deltaTime() const { return deltaTime_; }
  float smoothDeltaTime() const { return smoothDeltaTime_; }
  float unscaledDeltaTime() const { return static_cast<float>(frameTime_); }
  double unscaledTime() const { return realTime_; }
  double timeSinceLevelLoad() const { return time_; }
  float fixedDeltaTime() const { return fixedDeltaTime_; }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s);
  int64_t frameCount() const { return frameCount_; }
  bool inPhysicsStep() const { return inPhysics_; }

  // ---- services
  PrefStore& prefs();
  Input& input() { return *input_; }
  Services& services() { return *services_; }
  Random& random() { return random_; }
  const Random& random() const { return random_; }
  ClipRef clip(std::string_view name) const { return source_ ? source_->clip(name) : nullptr; }

  void log(LogLevel level, std::string message);
  bool logs(LogLevel level) const { return level >= logLevel_; }
  void emit(TraceEvent event);
  // The same for an event its caller keeps and fills anew each time (no copy).
  void emitKept(TraceEvent& event);
  bool tracing() const { return trace_ != nullptr; }
  // Activity changes are traced once the first frame of a scene is over.
  bool traceActivity() const { return trace_ && sceneFrames_ > 1; }

  // ---- handles (used by ObjRef / Ref)
  SceneObject* resolve(ObjectId id) const {
    if (id.index >= objects_.size()) return nullptr;
    auto& s = objects_[id.index];
    return s.gen == id.gen ? s.obj.get() : nullptr;
  }
  Component* resolve(ComponentId id) const {
    if (id.index >= comps_.size()) return nullptr;
    auto& s = comps_[id.index];
    return s.gen == id.gen ? s.ptr : nullptr;
  }

  // ---- routines (used by Component and the awaiters)
  RoutineId startRoutine(Component& owner, Routine routine);
  void stopRoutine(RoutineId id);
  bool routineAlive(RoutineId id) const {  // inline: the kept state hash asks for every marked component
    return id.index < routines_.size() && id.index != 0 && routines_[id.index].gen == id.gen &&
           routines_[id.index].handle;
  }
  void markOwnerChanged(RoutineId id);
  void scheduleSeconds(RoutineId id, double seconds);
  void scheduleFrame(RoutineId id);
  void schedulePhysicsStep(RoutineId id);
  void waitForRoutine(RoutineId waiter, RoutineId target);
  size_t liveRoutines() const { return liveRoutines_; }
  void setRoutineObserver(RoutineObserver* o) { routineObserver_ = o; }
  // The routines a component started that still run, in start order.
  std::vector<RoutineId> routinesOf(const Component& c) const;
  // The same without a copy: those it started, some of which may have ended.
  std::span<const RoutineId> routinesStarted(const Component& c) const {
    if (c.id().index >= compRoutines_.size()) return {};
    return compRoutines_[c.id().index];
  }

  // Runs fn, ending the step quietly if it uses a missing reference.
  template <class F>
  bool guarded(const char* what, F&& fn);

  // Component lifecycle (used by SceneObject and Component).
  void setComponentEnabled(Component& c, bool on);
  void setObjectActive(SceneObject& o, bool on);

 private:
  static inline Engine* current_ = nullptr;  // the engine game code and handles run against

  struct ObjSlot {
    std::unique_ptr<SceneObject> obj;
    uint32_t gen = 1;
  };
  struct CompSlot {
    Component* ptr = nullptr;
    uint32_t gen = 1;
  };
  struct RoutineSlot {
    Routine::Handle handle;
    ComponentId owner;
    uint32_t gen = 1;
    bool running = false;
    bool stopRequested = false;
    std::vector<RoutineId> waiters;
  };
  struct Timer {
    double due;
    uint64_t seq;
    RoutineId id;
    bool operator>(const Timer& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  struct CallList {
    std::vector<Component*> items;
    bool dirty = false;
  };
  // Objects sharing a name (or a tag), in no particular order: scene order
  // is found by a walk when more than one of them is active.
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using ObjectIndex = std::unordered_map<std::string, std::vector<SceneObject*>, StringHash, std::equal_to<>>;
  static void indexAdd(ObjectIndex& index, const std::string& key, SceneObject& o, int32_t SceneObject::*slot);
  static void indexRemove(ObjectIndex& index, const std::string& key, SceneObject& o, int32_t SceneObject::*slot);
  static const std::vector<SceneObject*>* indexed(const ObjectIndex& index, std::string_view key);
  template <class Match, class Take>
  void walkScene(Match&& match, Take&& take) const;
  template <class Match>
  ObjRef firstActive(const ObjectIndex& index, std::string_view key, Match&& match) const;
  void renamed(SceneObject& o, std::string name);
  void retagged(SceneObject& o, std::string tag);
  enum ListKind { kUpdate = 0, kFixed = 1, kLate = 2 };

  SceneObject* newObject(std::string name);
  void registerComponent(SceneObject& obj, ComponentPtr c, const TypeInfo& type);
  ComponentPool& poolFor(const TypeInfo& type);
  void stopAllRoutines(Component& c);
  friend class Component;
  void activateTree(SceneObject& o);
  void deactivateTree(SceneObject& o);
  void componentLive(Component& c);
  void componentDead(Component& c);
  void addToList(Component& c, ListKind k);
  void removeFromList(Component& c, ListKind k);
  void compact(CallList& list, ListKind k);
  // Out of line and starting on a cache line: where the loop falls in the
  // instruction fetch blocks then depends on this function's code alone, so
  // its speed does not shift when unrelated code moves.
  template <class F>
  [[gnu::noinline, gnu::aligned(64)]] void callAll(ListKind k, F&& fn);
  // callAll, marking each component changed first while a state hash is
  // kept; the choice is made once per list, so a frame without one pays nothing.
  template <class F>
  void callEach(ListKind k, F&& fn);
  void runStarts();
  void resumeDue();
  void resume(RoutineId id);
  void finishRoutine(RoutineId id);
  void killRoutine(uint32_t index);
  void flushDestroys();
  void destroyNow(SceneObject& o);
  void freeObject(SceneObject& o);
  void unloadScene();
  void applyPendingLoad();
  void detach(SceneObject& o);
  ObjRef copyTree(SceneObject& original, SceneObject* parent);
  friend class SceneObject;
  friend class StateHashCache;

  // What changed since a kept state hash last looked (only while one is kept).
  bool hashKept_ = false;
  std::vector<ComponentId> changedComps_;
  std::vector<ObjectId> changedObjs_;
  void noteNew(SceneObject& o);
  void noteNew(Component& c);

  // Declared first so the pools outlive every component.
  std::vector<std::unique_ptr<ComponentPool>> pools_;
  std::vector<ObjSlot> objects_;
  std::vector<uint32_t> freeObjects_;
  std::vector<CompSlot> comps_;
  std::vector<std::vector<RoutineId>> compRoutines_;  // by component slot
  std::vector<uint32_t> freeComps_;
  std::vector<SceneObject*> roots_;
  ObjectIndex byName_, byTag_;  // looked up, never iterated
  CallList lists_[3];
  std::vector<ComponentId> startQueue_;

  std::vector<RoutineSlot> routines_;
  std::vector<uint32_t> freeRoutines_;
  size_t liveRoutines_ = 0;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers_;
  uint64_t timerSeq_ = 0;
  uint64_t frameSeqLimit_ = 0;
  std::vector<RoutineId> frameWaiters_;
  std::vector<RoutineId> dueFrameWaiters_;
  std::vector<RoutineId> physicsWaiters_;
  std::vector<RoutineId> resuming_;  // the waiters being resumed (a buffer kept between frames)

  struct PendingDestroy {
    ObjectId id;
    double due;
  };
  std::vector<PendingDestroy> destroyQueue_;
  std::vector<SceneObject*> constructed_;
  int constructing_ = 0;

  struct PendingLoad {
    std::string name;
    int framesLeft;
  };
  std::optional<PendingLoad> pendingLoad_;
  std::string sceneName_;

  double frameTime_ = 1.0 / 60.0;
  double time_ = 0;
  double fixedTime_ = 0;
  double realTime_ = 0;
  float deltaTime_ = 0;
  float smoothDeltaTime_ = 1.0f / 60.0f;
  float fixedDeltaTime_ = 0.02f;
  float timeScale_ = 1;
  int64_t frameCount_ = 0;
  int64_t sceneFrames_ = 0;
  bool inPhysics_ = false;
  bool unloading_ = false;

  SceneSource* source_ = nullptr;
  PrefStore* prefs_ = nullptr;
  std::unique_ptr<PrefStore> ownPrefs_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Services> services_;
  TraceSink* trace_ = nullptr;
  RoutineObserver* routineObserver_ = nullptr;
  LogLevel logLevel_ = LogLevel::Info;
  Random random_;
  std::vector<Subsystem*> subsystems_;
  std::vector<std::unique_ptr<Subsystem>> ownedSubsystems_;
  std::vector<Subsystem*> bySlot_;  // owned subsystems by their type's slot
  static size_t newSubsystemSlot();
};

// Shorthands for game code: the current engine and its services.
inline Engine& engine() { return Engine::current(); }
inline Random& random() { return Engine::current().random(); }
void logDebug(std::string message);
void logInfo(std::string message);

// ---- template definitions ---------------------------------------------------

inline ObjRef::ObjRef(const SceneObject* obj) : id_(obj ? obj->id() : ObjectId{}) {}

template <class T>
Ref<T>::Ref(const T* c) : id_(c ? c->id() : ComponentId{}) {}

template <class C>
Ref<C> Conv<Ref<C>>::from(const Value& v) {
  if (auto p = std::get_if<ComponentId>(&v)) {
    Component* c = resolveComponent(*p);
    if (c && TypeTag<C>::info && c->type().isA(*TypeTag<C>::info)) return Ref<C>(*p);
  }
  return {};
}

template <class T>
T* SceneObject::component() const {
  T* c = const_cast<T*>(peek<T>());  // the components are this object's own, held mutable
  if (c) c->markChanged();
  return c;
}
template <class T>
const T* SceneObject::peek() const {
  const TypeInfo* want = TypeTag<T>::info;
  for (auto& c : components_)
    if (c->type_ == want || c->type().isA(*want)) return static_cast<const T*>(c.get());
  return nullptr;
}
template <class T>
Ref<T> SceneObject::getComponent() const {
  return Ref<T>(component<T>());
}
template <class T>
std::vector<Ref<T>> SceneObject::getComponents() const {
  std::vector<Ref<T>> out;
  for (auto& c : components_)
    if (c->type().isA(*TypeTag<T>::info)) out.emplace_back(c->id());
  return out;
}
template <class T>
Ref<T> SceneObject::getComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return {};
  if (T* c = component<T>()) return Ref<T>(c);
  for (SceneObject* ch : children_)
    if (auto r = ch->getComponentInChildren<T>(includeInactive)) return r;
  return {};
}
template <class T>
std::vector<Ref<T>> SceneObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<Ref<T>> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (auto& r : getComponents<T>()) out.push_back(r);
  for (SceneObject* ch : children_)
    for (auto& r : ch->getComponentsInChildren<T>(includeInactive)) out.push_back(r);
  return out;
}
template <class T>
Ref<T> SceneObject::getComponentInParent() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (T* c = o->component<T>()) return Ref<T>(c);
  return {};
}
template <class T>
Ref<T> SceneObject::addComponent() {
  return Ref<T>(static_cast<T*>(addComponent(*TypeTag<T>::info)));
}
template <class T>
Ref<T> Component::getComponent() const {
  return object_->getComponent<T>();
}
template <class T>
Ref<T> Engine::findObjectOfType() const {
  for (SceneObject* o : allObjects())
    if (o->activeInHierarchy())
      if (T* c = o->component<T>()) return Ref<T>(c);
  return {};
}
template <class T>
std::vector<Ref<T>> Engine::findObjectsOfType() const {
  std::vector<Ref<T>> out;
  for (SceneObject* o : allObjects())
    if (o->activeInHierarchy())
      for (auto& r : o->getComponents<T>()) out.push_back(r);
  return out;
}

template <class T>
T& Engine::subsystem() {
  // One slot per subsystem type, the same in every engine.
  static const size_t slot = newSubsystemSlot();
  if (slot < bySlot_.size() && bySlot_[slot]) return *static_cast<T*>(bySlot_[slot]);
  auto made = std::make_unique<T>();
  T& ref = *made;
  ownedSubsystems_.push_back(std::move(made));
  if (bySlot_.size() <= slot) bySlot_.resize(slot + 1);
  bySlot_[slot] = &ref;
  addSubsystem(&ref);
  return ref;
}

inline SceneObject* resolveObject(ObjectId id) {
  Engine* e = Engine::currentOrNull();
  return e ? e->resolve(id) : nullptr;
}
inline Component* resolveComponent(ComponentId id) {
  Engine* e = Engine::currentOrNull();
  Component* c = e ? e->resolve(id) : nullptr;
  if (c) c->markChanged();  // a reference's holder may write through it
  return c;
}
inline const Component* peekComponent(ComponentId id) {
  Engine* e = Engine::currentOrNull();
  return e ? e->resolve(id) : nullptr;
}

template <class F>
bool Engine::guarded(const char* what, F&& fn) {
  try {
    fn();
    return true;
  } catch (const MissingReference& e) {
    if (logs(LogLevel::Debug)) log(LogLevel::Debug, std::string(what) + ": missing " + e.what() + "; step skipped");
    return false;
  }
}

}  // namespace dw
