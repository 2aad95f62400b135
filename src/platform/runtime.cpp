/*
 * Runs a world of scene objects and components: it keeps them in slot tables, steps them frame by
 * frame and swaps scenes. Handles pair a slot index with a generation; freeing a slot raises its
 * generation, so old handles stop resolving, and code that calls hooks keeps ids and looks them up
 * again afterwards. New objects are built without hooks between beginConstruction and
 * endConstruction, then activated, which leads through awake, onEnable and a queued start to the
 * update lists. Transforms cache world values that each move clears for the whole subtree.
 * Destroys and scene loads asked for during a frame wait for its end, when the update loops are
 * over.
 */
#include "platform/runtime.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cassert>
#include <unordered_map>

#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/services.h"

namespace dw {

// ---- handles ------------------------------------------------------------------

void throwMissing(const char* what) { throw MissingReference(what ? what : "reference"); }
const char* typeNameOf(const TypeInfo* info) { return info ? info->name.c_str() : "component"; }

// The level is checked here as well, so a debug message that would be dropped is not passed on.
// Without a current engine the message is lost.
void logDebug(std::string message) {
  Engine* e = Engine::currentOrNull();
  if (e && e->logs(LogLevel::Debug)) e->log(LogLevel::Debug, std::move(message));
}
void logInfo(std::string message) {
  if (Engine* e = Engine::currentOrNull()) e->log(LogLevel::Info, std::move(message));
}

// Rethrows the exception in flight to sort it by type. A missing reference ends just this routine:
// the coroutine goes on to its final suspend, where Engine::resume finds it done. Other exceptions
// pass through to whoever resumed it.
void Routine::promise_type::unhandled_exception() {
  failed = true;
  try {
    throw;
  } catch (const MissingReference& e) {
    logDebug(std::string("routine ended: missing ") + e.what());
  }
}

// to_chars writes the shortest decimal that reads back as the same float, and from_chars reads
// that as a double: 0.1f becomes "0.1" and then the double 0.1.
WaitSeconds waitSeconds(float s) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, s);
  double d = s;
  std::from_chars(buf, r.ptr, d);
  return {d};
}

namespace detail {
// These reach the engine through the current one, so the engine that runs a routine has to be
// current while it runs; frame() sees to that for its own resumes.
void scheduleSeconds(RoutineId id, double s) { Engine::current().scheduleSeconds(id, s); }
void scheduleFrame(RoutineId id) { Engine::current().scheduleFrame(id); }
void schedulePhysicsStep(RoutineId id) { Engine::current().schedulePhysicsStep(id); }
bool routineAlive(RoutineId id) { return Engine::current().routineAlive(id); }
void waitForRoutine(RoutineId w, RoutineId t) { Engine::current().waitForRoutine(w, t); }
}  // namespace detail

// ---- Component ----------------------------------------------------------------

void Component::setEnabled(bool on) { Engine::current().setComponentEnabled(*this, on); }
bool Component::isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }
ObjRef Component::gameObject() const { return object_->id(); }
RoutineId Component::startRoutine(Routine routine) { return Engine::current().startRoutine(*this, std::move(routine)); }
void Component::stopRoutine(RoutineId id) {
  if (id) Engine::current().stopRoutine(id);
}
void Component::stopAllRoutines() { Engine::current().stopAllRoutines(*this); }

// ---- change marks for a kept state hash ------------------------------------------

void Component::noteChanged() {
  // The id is queued, not the pointer, so an entry whose component is freed before the list is
  // read does no harm: it no longer resolves.
  Engine* e = object_->engine_;
  if (!e || !e->hashKept_) return;
  hashStale_ = true;
  e->changedComps_.push_back(id_);
}

void SceneObject::noteChanged() {
  if (!engine_ || !engine_->hashKept_) return;
  hashStale_ = true;
  engine_->changedObjs_.push_back(id_);
}

void Engine::noteNew(SceneObject& o) {
  if (!hashKept_) return;
  o.hashStale_ = true;
  changedObjs_.push_back(o.id_);
}

void Engine::noteNew(Component& c) {
  if (!hashKept_) return;
  c.hashStale_ = true;
  changedComps_.push_back(c.id_);
}

// Reads the slot without checking the generation, so the id must belong to a live routine; resume
// and killRoutine make sure of that first.
void Engine::markOwnerChanged(RoutineId id) {
  if (!hashKept_) return;  // nothing to tell: no look-up of the owner
  if (Component* c = resolve(routines_[id.index].owner)) c->markChanged();
}

// The list is moved out first because stopping a routine destroys its locals, whose destructors
// may change the list. Ids of routines that have already ended are ignored by stopRoutine.
void Engine::stopAllRoutines(Component& c) {
  auto& own = compRoutines_[c.id_.index];
  auto ids = std::move(own);
  own.clear();
  for (RoutineId r : ids) stopRoutine(r);
}

// ---- component pools ------------------------------------------------------------

ComponentPool::ComponentPool(size_t size, size_t align)
    : stride_((size + align - 1) / align * align), align_(align), perChunk_(std::max<size_t>(16, 16384 / stride_)) {}

// Frees raw memory and runs no component destructors, so the components must be gone before their
// pool.
ComponentPool::~ComponentPool() {
  for (void* c : chunks_) ::operator delete(c, std::align_val_t(align_));
}

// Reuses released slots first, then takes the next unused one of the newest chunk. The stride is
// the size rounded up to the alignment: size 100 with alignment 16 gives 112, and 16384 / 112
// makes 146 slots a chunk. Chunks stay where they are, so component pointers remain valid as the
// pool grows.
void* ComponentPool::allocate() {
  if (!free_.empty()) {
    void* p = free_.back();
    free_.pop_back();
    return p;
  }
  // Only the last chunk can have unused slots at its end, so one counter is enough for all chunks.
  if (chunks_.empty() || used_ == perChunk_) {
    chunks_.push_back(::operator new(stride_ * perChunk_, std::align_val_t(align_)));
    used_ = 0;
  }
  return static_cast<std::byte*>(chunks_.back()) + stride_ * used_++;
}

void ComponentPool::release(void* p) { free_.push_back(p); }

// The destructor has to run before the release, since the pool may hand the same memory out at the
// next allocate.
void ComponentDeleter::operator()(Component* c) const {
  c->~Component();
  pool->release(c);
}

// Pools are held by pointer, so growing the table does not move them; each component's deleter
// keeps the address of its pool.
ComponentPool& Engine::poolFor(const TypeInfo& type) {
  if (pools_.size() <= type.index) pools_.resize(type.index + 1);
  auto& p = pools_[type.index];
  if (!p) p = std::make_unique<ComponentPool>(type.size, type.align);
  return *p;
}

// ---- SceneObject: transform ---------------------------------------------------

namespace {
// Shared by all engines and only counted up, so each mark gives an object a version that no
// earlier mark gave.
uint64_t g_transformVersion = 0;

// Whether adding a zero of either sign leaves f as it is: f finite and not -0.
bool zeroKeeps(float f) {
  // An exponent of all ones means infinity or NaN, where the full arithmetic would multiply by 0
  // and yield NaN. The other excluded pattern is -0, which turns into +0 when +0 is added.
  const uint32_t b = std::bit_cast<uint32_t>(f);
  return (b & 0x7f800000u) != 0x7f800000u && b != 0x80000000u;
}
// A plain level (see SceneObject::plain_) turns a vector or a quaternion by
// adding only zeros to each component, so it maps one whose components all
// pass zeroKeeps to itself, bit for bit; others take the full arithmetic.
bool plainKeeps(Vec3 v) { return zeroKeeps(v.x) && zeroKeeps(v.y) && zeroKeeps(v.z); }
bool plainKeeps(Quat q) { return zeroKeeps(q.x) && zeroKeeps(q.y) && zeroKeeps(q.z) && zeroKeeps(q.w); }
}  // namespace

// Only this object's own local values changed, so it alone is marked for the state hash; its
// descendants merely lose their cached world values.
void SceneObject::moved() {
  markChanged();
  worldMoved();
}

// The whole subtree has to be visited, because the cached getters trust their clean_ bits without
// asking the parents.
void SceneObject::worldMoved() {
  // This object, then each child's subtree in order; a child without
  // children of its own is handled here, without the call.
  auto mark = [](SceneObject& o) {
    o.version_ = ++g_transformVersion;
    o.clean_ = 0;
    if (o.colliderEntry_ >= 0) o.collidersMoved();
  };
  mark(*this);
  for (SceneObject* c : children_) {
    if (c->children_.empty())
      mark(*c);
    else
      c->worldMoved();
  }
}

// Takes the local position up through the parents: scale, turn, then add the parent's offset. With
// local (1,0,0) under an unturned root at (5,0,0) with scale 2, x becomes 1 * 2 + 5 = 7. The
// result is kept until worldMoved clears the bit.
Vec3 SceneObject::worldPosition() const {
  if (clean_ & kCleanPos) return worldPos_;
  Vec3 p = localPos_;
  for (const SceneObject* o = parent_; o; o = o->parent_)
    p = (o->plain_ && plainKeeps(p) ? p : o->localRot_ * scale(o->localScale_, p)) + o->localPos_;
  worldPos_ = p;
  clean_ |= kCleanPos;
  return p;
}

// Stores the point in the parent's space. When the local value does not change, it returns early,
// which spares the subtree its caches and the hash a mark.
void SceneObject::setPosition(Vec3 p) {
  const Vec3 local = parent_ ? parent_->inverseTransformPoint(p) : p;
  if (sameBits(localPos_, local)) return;
  localPos_ = local;
  moved();
}

// Each parent's rotation multiplies from the left, nearest parent first. A root needs no cache, as
// its local rotation is its world rotation.
Quat SceneObject::rotation() const {
  if (!parent_) return localRot_;
  if (clean_ & kCleanRot) return worldRot_;
  Quat q = localRot_;
  for (const SceneObject* o = parent_; o; o = o->parent_)
    if (!o->plain_ || !plainKeeps(q)) q = o->localRot_ * q;
  worldRot_ = q;
  clean_ |= kCleanRot;
  return q;
}

// Takes the parent's world rotation off from the left to get the local one. Normalizing keeps
// rounding errors from building up over repeated turns.
void SceneObject::setRotation(Quat q) {
  setLocalRot(parent_ ? (parent_->rotation().inverse() * q).normalized() : q.normalized());
}

// Multiplies the scales axis by axis and leaves rotations out, so under a turned parent with
// uneven scale it is only an approximation.
Vec3 SceneObject::lossyScale() const {
  if (!parent_) return localScale_;
  if (clean_ & kCleanScale) return worldScale_;
  Vec3 s = localScale_;
  for (const SceneObject* o = parent_; o; o = o->parent_) s = scale(s, o->localScale_);
  worldScale_ = s;
  clean_ |= kCleanScale;
  return s;
}

// Here p is in this object's own space, so the walk starts with this object, while worldPosition
// starts with its parent. Nothing is cached.
Vec3 SceneObject::transformPoint(Vec3 p) const {
  for (const SceneObject* o = this; o; o = o->parent_)
    p = (o->plain_ && plainKeeps(p) ? p : o->localRot_ * scale(o->localScale_, p)) + o->localPos_;
  return p;
}

// Undoes transformPoint from the root down: the recursion first brings the point into the parent's
// space, then this level takes off offset, rotation and scale. For an unturned root at (5,0,0)
// with scale 2, x = 7 gives (7 - 5) / 2 = 1.
Vec3 SceneObject::inverseTransformPoint(Vec3 p) const {
  Vec3 local = parent_ ? parent_->inverseTransformPoint(p) : p;
  const Vec3 d = local - localPos_;
  if (plain_ && plainKeeps(d)) return d;
  Vec3 r = localRot_.inverse() * d;
  // An axis scaled to 0 cannot be undone; it yields 0 instead of dividing by zero.
  auto inv = [](float s) { return s != 0 ? 1.0f / s : 0.0f; };
  return scale(r, {inv(localScale_.x), inv(localScale_.y), inv(localScale_.z)});
}

void SceneObject::lookAt(Vec3 point, Vec3 worldUp) {
  Vec3 d = point - position();
  // A point closer than about 1e-6 units gives no usable direction, so the rotation is left as it
  // is.
  if (d.sqrLength() < 1e-12f) return;
  setRotation(Quat::lookRotation(d, worldUp));
}

// A local delta is turned by the world rotation but not scaled, so its length stays the same under
// scaled parents.
void SceneObject::translate(Vec3 delta, bool local) { setPosition(position() + (local ? rotation() * delta : delta)); }

// Multiplying on the right turns about the object's own axes, on the left about the world's axes.
void SceneObject::rotate(Vec3 euler, bool local) {
  Quat r = Quat::euler(euler);
  if (local) {
    setLocalRot((localRot_ * r).normalized());
  } else {
    setRotation(r * rotation());
  }
}

// ---- SceneObject: hierarchy ---------------------------------------------------

ObjRef SceneObject::parent() const { return parent_ ? parent_->id_ : ObjectId{}; }

ObjRef SceneObject::root() const {
  const SceneObject* o = this;
  while (o->parent_) o = o->parent_;
  return o->id_;
}

ObjRef SceneObject::child(int index) const {
  if (index < 0 || index >= childCount()) return {};
  return children_[static_cast<size_t>(index)]->id_;
}

// Follows names separated by slashes, taking the first child that matches at each level without
// going back: if the first "a" has no "b", "a/b" fails even when a second "a" has one. Inactive
// children count too, and an empty path gives this object.
ObjRef SceneObject::findChild(std::string_view path) const {
  const SceneObject* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const SceneObject* next = nullptr;
    for (SceneObject* c : cur->children_)
      if (c->name_ == part) {
        next = c;
        break;
      }
    if (!next) return {};
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return cur->id_;
}

int SceneObject::siblingIndex() const {
  auto& list = parent_ ? parent_->children_ : Engine::current().roots_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// An object counts as a child of itself, which is what lets setParent refuse to hang an object
// under itself.
bool SceneObject::isChildOf(const SceneObject& other) const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (o == &other) return true;
  return false;
}

// A missing or empty parent moves the object to the root level. With keepWorld the world position
// and rotation stay, but not the world scale, as the local scale is left untouched.
void SceneObject::setParent(ObjRef parent, bool keepWorld) {
  Engine& e = Engine::current();
  SceneObject* np = parent.get();
  if (np == parent_) return;
  if (np && np->isChildOf(*this)) return;  // would make a cycle
  // The world pose is read before detach, which clears the parent that it depends on.
  Vec3 wp = position();
  Quat wr = rotation();
  bool wasActive = activeInHierarchy_;
  e.detach(*this);
  parent_ = np;
  (np ? np->children_ : e.roots_).push_back(this);
  if (np) np->markListsChanged();
  moved();
  if (keepWorld) {
    setPosition(wp);
    setRotation(wr);
  }
  // Activity is settled last, so the hooks see the new parent and the final position. During
  // construction no hook may run; endConstruction activates what was built.
  bool nowActive = activeSelf_ && (!np || np->activeInHierarchy_);
  if (e.constructing()) return;
  if (wasActive && !nowActive) e.deactivateTree(*this);
  if (!wasActive && nowActive) e.activateTree(*this);
}

std::string SceneObject::path() const {
  std::string p = name_;
  for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

void SceneObject::setActive(bool on) { Engine::current().setObjectActive(*this, on); }

// The engine looks objects up by name, so the change goes through it to keep its index in step. An
// object without an engine is in no index.
void SceneObject::setName(std::string n) {
  if (engine_)
    engine_->renamed(*this, std::move(n));
  else
    name_ = std::move(n);
}

void SceneObject::setTag(std::string t) {
  if (engine_)
    engine_->retagged(*this, std::move(t));
  else
    tag_ = std::move(t);
}

// On an active object awake and onEnable run before this returns; on an inactive one, or during
// construction, activateTree calls them later. Returns null for a type that cannot be created.
Component* SceneObject::addComponent(const TypeInfo& type) {
  Engine& e = Engine::current();
  if (!type.create) return nullptr;
  Component* c = e.constructComponent(*this, type, true);
  if (!e.constructing() && activeInHierarchy_) {
    e.guarded("awake", [&] {
      // Set before the call, so an activation set off inside awake does not call awake again.
      c->awoken_ = true;
      c->markChanged();
      c->awake();
    });
    // Checked after awake, which may have switched off the component or its object.
    if (c->enabled_ && activeInHierarchy_) e.componentLive(*c);
  }
  return c;
}

// Takes the first component of the type or a type derived from it. The caller gets write access,
// so the component is marked changed even if it is only read.
Component* SceneObject::findComponent(const TypeInfo& type) const {
  for (auto& c : components_)
    if (c->type().isA(type)) {
      c->markChanged();
      return c.get();
    }
  return nullptr;
}

// An empty value means no argument at all, not one argument that is empty.
void SceneObject::sendMessage(std::string_view op, const Value& arg) {
  sendMessage(op, std::span<const Value>(&arg, arg.isNone() ? 0 : 1));
}

// Calls the operation on the components that have it, in the order they were added. Surplus
// arguments are cut off: a handler with one parameter that is sent three gets the first.
void SceneObject::sendMessage(std::string_view op, std::span<const Value> args) {
  Engine& e = Engine::current();
  ObjectId self = id_;
  // Goes by index and reads the size anew each time, because a handler may add components and so
  // move the array.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    const OpInfo* info = c->type().op(op);
    if (!info) continue;
    ComponentId cid = c->id();
    e.guarded(info->name.c_str(), [&] { info->invoke(*c, args.first(std::min(args.size(), info->params.size()))); });
    if (!e.resolve(self) || !e.resolve(cid)) return;  // the handler destroyed us
  }
}

// The chain is collected before the first call, so a handler that moves objects does not change
// who gets the message; objects destroyed on the way are skipped.
void SceneObject::sendMessageUpwards(std::string_view op, const Value& arg) {
  std::vector<ObjectId> chain;
  for (SceneObject* o = this; o; o = o->parent_) chain.push_back(o->id_);
  for (ObjectId id : chain)
    if (SceneObject* o = Engine::current().resolve(id)) o->sendMessage(op, arg);
}

// This object comes first, then the children it has once its own handlers have run. Their ids are
// collected so that one destroyed by a sibling's handler is skipped.
void SceneObject::broadcastMessage(std::string_view op, const Value& arg) {
  sendMessage(op, arg);
  auto kids = children_;
  std::vector<ObjectId> ids;
  for (auto* k : kids) ids.push_back(k->id_);
  for (ObjectId id : ids)
    if (SceneObject* o = Engine::current().resolve(id)) o->broadcastMessage(op, arg);
}

// ---- Engine: set-up -----------------------------------------------------------

Engine::Engine() : input_(std::make_unique<Input>()), services_(std::make_unique<Services>(*this)) {
  objects_.emplace_back();  // index 0 is never used, so {0, 0} stays "none"
  comps_.emplace_back();
  routines_.emplace_back();
  // The first engine becomes current by itself; a later one has to be made current or run a frame.
  if (!current_) current_ = this;
}

// Made current for the unloading, so onDisable and onDestroy hooks that ask for the current engine
// get this one.
Engine::~Engine() {
  Engine* prev = current_;
  current_ = this;
  unloadScene();
  current_ = prev == this ? nullptr : prev;
}

void Engine::makeCurrent() { current_ = this; }

// The count is shared by all engines and each call uses up a number, so a caller has to keep the
// one it gets.
size_t Engine::newSubsystemSlot() {
  static size_t next = 0;
  return next++;
}

// The store is not taken over: whoever passes it in keeps it alive while this engine uses it.
void Engine::setPrefs(PrefStore* prefs) { prefs_ = prefs; }

// Without a store set, the first use makes one in memory, owned by the engine.
PrefStore& Engine::prefs() {
  if (!prefs_) {
    ownPrefs_ = PrefStore::inMemory();
    prefs_ = ownPrefs_.get();
  }
  return *prefs_;
}

// A negative scale is stored as 0, which stops game time while frames and real time go on. Only a
// real change is traced.
void Engine::setTimeScale(float s) {
  if (s < 0) s = 0;
  bool changed = s != timeScale_;
  timeScale_ = s;
  if (changed && trace_) emit(traceEvent("timescale").with("value", static_cast<double>(s)));
}

void Engine::log(LogLevel level, std::string message) {
  if (level < logLevel_ || !trace_) return;
  // Indexed by the level's number, so the order here must match LogLevel.
  static const char* names[] = {"debug", "info", "warning", "error"};
  emit(traceEvent("log").with("level", names[static_cast<int>(level)]).with("message", std::move(message)));
}

void Engine::emit(TraceEvent event) { emitKept(event); }

// Stamps the caller's event in place with the frame and both clocks.
void Engine::emitKept(TraceEvent& event) {
  if (!trace_) return;
  event.frame = frameCount_;
  event.time = time_;
  event.real = realTime_;
  trace_->emit(event);
}

// ---- Engine: objects ----------------------------------------------------------

SceneObject* Engine::newObject(std::string name) {
  uint32_t index;
  if (!freeObjects_.empty()) {
    index = freeObjects_.back();
    freeObjects_.pop_back();
  } else {
    index = static_cast<uint32_t>(objects_.size());
    objects_.emplace_back();
  }
  auto& slot = objects_[index];
  slot.obj = std::make_unique<SceneObject>();
  SceneObject* o = slot.obj.get();
  o->id_ = {index, slot.gen};
  o->engine_ = this;
  o->name_ = std::move(name);
  indexAdd(byName_, o->name_, *o, &SceneObject::nameSlot_);
  indexAdd(byTag_, o->tag_, *o, &SceneObject::tagSlot_);
  noteNew(*o);
  return o;
}

// Each object remembers its place in the list, so indexRemove needs no search.
void Engine::indexAdd(ObjectIndex& index, const std::string& key, SceneObject& o, int32_t SceneObject::*slot) {
  auto it = index.find(key);
  if (it == index.end()) it = index.emplace(key, std::vector<SceneObject*>{}).first;
  o.*slot = static_cast<int32_t>(it->second.size());
  it->second.push_back(&o);
}

// Fills the gap with the last entry: removing A from [A, B, C] leaves [C, B], with C now at place
// 0. The lists are therefore not in scene order. The key must be the one the object was added
// under.
void Engine::indexRemove(ObjectIndex& index, const std::string& key, SceneObject& o, int32_t SceneObject::*slot) {
  auto it = index.find(key);
  if (it == index.end() || o.*slot < 0) return;
  auto& list = it->second;
  SceneObject* last = list.back();
  list[static_cast<size_t>(o.*slot)] = last;
  last->*slot = o.*slot;
  list.pop_back();
  if (list.empty()) index.erase(it);
  // Has to come last: when o is itself the last entry, the line that moves the last entry writes
  // o's slot as well.
  o.*slot = -1;
}

const std::vector<SceneObject*>* Engine::indexed(const ObjectIndex& index, std::string_view key) {
  auto it = index.find(key);
  return it == index.end() ? nullptr : &it->second;
}

// The old name is needed to find the index entry, so the removal comes before the change and the
// adding after it.
void Engine::renamed(SceneObject& o, std::string name) {
  indexRemove(byName_, o.name_, o, &SceneObject::nameSlot_);
  o.name_ = std::move(name);
  o.markChanged();
  indexAdd(byName_, o.name_, o, &SceneObject::nameSlot_);
}

void Engine::retagged(SceneObject& o, std::string tag) {
  indexRemove(byTag_, o.tag_, o, &SceneObject::tagSlot_);
  o.tag_ = std::move(tag);
  o.markChanged();
  indexAdd(byTag_, o.tag_, o, &SceneObject::tagSlot_);
}

// The object takes ownership; the table holds a plain pointer for look-ups by id. The trigger
// flags are gathered on the object, so they cover its components together.
void Engine::registerComponent(SceneObject& obj, ComponentPtr c, const TypeInfo& type) {
  uint32_t index;
  if (!freeComps_.empty()) {
    index = freeComps_.back();
    freeComps_.pop_back();
  } else {
    index = static_cast<uint32_t>(comps_.size());
    comps_.emplace_back();
  }
  comps_[index].ptr = c.get();
  // Routine lists share the component's index, so this table must be at least as long as the
  // component table.
  if (compRoutines_.size() < comps_.size()) compRoutines_.resize(comps_.size());
  c->id_ = {index, comps_[index].gen};
  c->object_ = &obj;
  c->type_ = &type;
  obj.triggerCallbacks_ |= (type.hasTriggerEnter ? SceneObject::kTriggerEnter : 0) |
                           (type.hasTriggerStay ? SceneObject::kTriggerStay : 0) |
                           (type.hasTriggerExit ? SceneObject::kTriggerExit : 0);
  noteNew(*c);
  obj.markListsChanged();
  obj.components_.push_back(std::move(c));
}

// A count, not a flag: constructions may nest, and activation waits for the outermost end.
void Engine::beginConstruction() { constructing_++; }

SceneObject* Engine::constructObject(std::string name, SceneObject* parent, bool activeSelf) {
  SceneObject* o = newObject(std::move(name));
  o->activeSelf_ = activeSelf;
  o->parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(o);
  if (parent) parent->markListsChanged();
  o->moved();
  constructed_.push_back(o);
  return o;
}

// Builds the component in its type's pool without calling hooks; if the constructor throws, the
// memory goes back to the pool. Returns null when the type has no constructor function.
Component* Engine::constructComponent(SceneObject& obj, const TypeInfo& type, bool enabled) {
  if (!type.construct) return nullptr;
  ComponentPool& pool = poolFor(type);
  void* mem = pool.allocate();
  Component* raw;
  try {
    raw = type.construct(mem);
  } catch (...) {
    pool.release(mem);
    throw;
  }
  raw->enabled_ = enabled;
  registerComponent(obj, ComponentPtr(raw, ComponentDeleter{&pool}), type);
  return raw;
}

// If parent P and child K were both built, only P counts as a top, and activating it reaches K.
// Objects under an inactive parent stay inactive until that parent is activated.
void Engine::endConstruction() {
  if (--constructing_ > 0) return;
  // Activate the top-most constructed objects in order; activation walks down.
  auto built = std::move(constructed_);
  constructed_.clear();
  // Ids, because the hooks of one top may destroy another before its turn.
  std::vector<ObjectId> tops;
  std::vector<SceneObject*> sorted = built;  // for look-ups; `built` keeps scene order
  std::sort(sorted.begin(), sorted.end(), std::less<>());
  for (SceneObject* o : built) {
    bool parentBuilt = o->parent_ && std::binary_search(sorted.begin(), sorted.end(), o->parent_, std::less<>());
    if (!parentBuilt) tops.push_back(o->id_);
  }
  for (ObjectId id : tops) {
    SceneObject* o = resolve(id);
    if (o && o->activeSelf_ && (!o->parent_ || o->parent_->activeInHierarchy_)) activateTree(*o);
  }
}

ObjRef Engine::createObject(std::string name, ObjRef parent) {
  beginConstruction();
  SceneObject* o = constructObject(std::move(name), parent.get(), true);
  endConstruction();
  return o->id_;
}

// Lists parents before their children, in scene order. Pushing in reverse makes the stack pop in
// order: roots A (with children B and C) and D give A, B, C, D.
std::vector<SceneObject*> Engine::allObjects() const {
  std::vector<SceneObject*> out;
  std::vector<SceneObject*> stack(roots_.rbegin(), roots_.rend());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    out.push_back(o);
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

// A name with a slash starts at a root object, and each root of that name is tried until one leads
// to an active target. A plain name finds active objects at any depth.
ObjRef Engine::find(std::string_view name) const {
  if (name.find('/') != std::string_view::npos) {
    size_t slash = name.find('/');
    std::string_view first = name.substr(0, slash);
    for (SceneObject* r : roots_)
      if (r->name_ == first) {
        ObjRef c = r->findChild(name.substr(slash + 1));
        if (SceneObject* o = c.get(); o && o->activeInHierarchy_) return c;
      }
    return {};
  }
  return firstActive(byName_, name, [&](const SceneObject& o) { return o.name_ == name; });
}

// Calls take(o) for the objects accepted by match in scene order, until
// take returns false.
template <class Match, class Take>
void Engine::walkScene(Match&& match, Take&& take) const {
  auto walk = [&](auto& self, const std::vector<SceneObject*>& list) -> bool {
    for (SceneObject* o : list) {
      // A false result is passed up through each level, so the whole walk ends, not just this
      // list.
      if (match(*o) && !take(*o)) return false;
      if (!self(self, o->children_)) return false;
    }
    return true;
  };
  walk(walk, roots_);
}

// The index lists are not in scene order. A single active match can be returned directly; the
// slower walk through the scene is needed only to order several.
template <class Match>
ObjRef Engine::firstActive(const ObjectIndex& index, std::string_view key, Match&& match) const {
  const std::vector<SceneObject*>* list = indexed(index, key);
  if (!list) return {};
  SceneObject* only = nullptr;
  for (SceneObject* o : *list)
    if (o->activeInHierarchy_) {
      if (only) {  // several: the first in scene order
        ObjRef found;
        walkScene([&](const SceneObject& x) { return x.activeInHierarchy_ && match(x); },
                  [&](const SceneObject& x) {
                    found = x.id_;
                    return false;
                  });
        return found;
      }
      only = o;
    }
  return only ? ObjRef(only->id_) : ObjRef();
}

ObjRef Engine::findWithTag(std::string_view tag) const {
  return firstActive(byTag_, tag, [&](const SceneObject& o) { return o.tag_ == tag; });
}

std::vector<ObjRef> Engine::findAllWithTag(std::string_view tag) const {
  std::vector<ObjRef> out;
  const std::vector<SceneObject*>* list = indexed(byTag_, tag);
  if (!list) return out;
  // Counted beforehand so that the walk can stop at the last match instead of going through the
  // rest of the scene.
  size_t active = 0;
  for (SceneObject* o : *list) active += o->activeInHierarchy_;
  if (active == 0) return out;
  out.reserve(active);
  walkScene([&](const SceneObject& o) { return o.activeInHierarchy_ && o.tag_ == tag; },
            [&](const SceneObject& o) {
              out.emplace_back(o.id_);
              return out.size() < active;
            });
  return out;
}

namespace {
// Maps handles of the originals to those of their copies. A handle that points outside the copied
// tree is not in the maps and stays as it is, so the copy shares that target.
struct MapRemap : Remap {
  std::unordered_map<uint64_t, ObjectId> objs;
  std::unordered_map<uint64_t, ComponentId> comps;
  // The index fills the upper 32 bits and the generation the lower: index 3 with generation 2
  // gives 3 * 2^32 + 2.
  static uint64_t key(uint32_t i, uint32_t g) { return (static_cast<uint64_t>(i) << 32) | g; }
  ObjectId object(ObjectId id) const override {
    auto it = objs.find(key(id.index, id.gen));
    return it == objs.end() ? id : it->second;
  }
  ComponentId component(ComponentId id) const override {
    auto it = comps.find(key(id.index, id.gen));
    return it == comps.end() ? id : it->second;
  }
};
}  // namespace

// Works in two passes: first all objects and components are made and their new ids noted, then the
// fields are copied. A field may refer to something further down the tree, whose copy does not
// exist in the first pass.
ObjRef Engine::copyTree(SceneObject& original, SceneObject* parent) {
  MapRemap remap;
  std::vector<std::pair<Component*, const Component*>> pairs;
  beginConstruction();
  auto copyOne = [&](auto& self, const SceneObject& src, SceneObject* dstParent) -> SceneObject* {
    SceneObject* o = constructObject(src.name_, dstParent, src.activeSelf_);
    retagged(*o, src.tag_);
    o->layer_ = src.layer_;
    o->localPos_ = src.localPos_;
    o->localRot_ = src.localRot_;
    o->localScale_ = src.localScale_;
    // The local values were written directly, so the plain mark and the cached world values have
    // to be brought up to date here.
    o->notePlain();
    o->moved();
    remap.objs[MapRemap::key(src.id_.index, src.id_.gen)] = o->id_;
    for (auto& c : src.components_) {
      Component* nc = constructComponent(*o, c->type(), c->enabled_);
      if (!nc) continue;
      remap.comps[MapRemap::key(c->id_.index, c->id_.gen)] = nc->id_;
      pairs.emplace_back(nc, c.get());
    }
    for (SceneObject* ch : src.children_) self(self, *ch, o);
    return o;
  };
  SceneObject* root = copyOne(copyOne, original, parent);
  renamed(*root, root->name_ + "(Clone)");
  // Still inside the construction, so awake finds its fields filled in and their references
  // already pointing into the copy.
  for (auto& [dst, src] : pairs)
    for (const FieldInfo* f : dst->type().allFields()) f->copy(*dst, *src, remap);
  endConstruction();
  return root->id_;
}

// The copy keeps the original's world position and rotation, also under a new parent. A missing
// original gives an empty reference.
ObjRef Engine::instantiate(ObjRef original, ObjRef parent) {
  SceneObject* src = original.get();
  if (!src) return {};
  SceneObject* p = parent.get();
  Vec3 wp = src->position();
  Quat wr = src->rotation();
  // Build detached under construction, place, then activate.
  beginConstruction();
  // The construction opened here holds back the activation at the end of copyTree, so no hook sees
  // the copy before it is placed.
  ObjRef copy = copyTree(*src, p);
  SceneObject* c = copy.get();
  if (p) {
    c->setPosition(wp);
    c->setRotation(wr);
  } else {
    c->localPos_ = wp;
    c->localRot_ = wr;
    c->notePlain();
    c->moved();
  }
  endConstruction();
  return copy;
}

// Position and rotation are world values even when a parent is given.
ObjRef Engine::instantiate(ObjRef original, Vec3 position, Quat rotation, ObjRef parent) {
  SceneObject* src = original.get();
  if (!src) return {};
  beginConstruction();
  ObjRef copy = copyTree(*src, parent.get());
  copy->setPosition(position);
  copy->setRotation(rotation);
  endConstruction();
  return copy;
}

// The object stays usable until flushDestroys at the end of the frame. Delays count in game time:
// 2 seconds asked for at time 10 fall due at 12. A delayed destroy does not set the mark, so an
// immediate one can still overtake it; the entry left behind then resolves to nothing.
void Engine::destroy(ObjRef obj, double delay) {
  SceneObject* o = obj.get();
  if (!o || o->pendingDestroy_) return;
  if (delay <= 0) o->pendingDestroy_ = true;
  destroyQueue_.push_back({o->id_, time_ + delay});
}

void Engine::destroy(Component* c) {
  if (!c) return;
  // Components go with their objects here; a lone component is switched off
  // for good and released with its object.
  setComponentEnabled(*c, false);
  // Needed as a separate step, because switching a component off does not stop its routines.
  c->stopAllRoutines();
}

// Leaves the object in no list at all; the caller must put it into a new one, as setParent does,
// or free it.
void Engine::detach(SceneObject& o) {
  auto& list = o.parent_ ? o.parent_->children_ : roots_;
  auto it = std::find(list.begin(), list.end(), &o);
  if (it != list.end()) list.erase(it);
  if (o.parent_) o.parent_->markListsChanged();
  o.parent_ = nullptr;
  o.moved();
}

// ---- Engine: activation -------------------------------------------------------

void Engine::setObjectActive(SceneObject& o, bool on) {
  if (o.activeSelf_ == on) return;
  o.activeSelf_ = on;
  o.markChanged();
  if (traceActivity()) emit(traceEvent("active").with("object", o.path()).with("value", on));
  // An object still being built only notes its switch, and endConstruction acts on it. Other
  // objects are switched at once, even while something is being built.
  if (constructing() && std::find(constructed_.begin(), constructed_.end(), &o) != constructed_.end()) return;
  bool parentActive = !o.parent_ || o.parent_->activeInHierarchy_;
  // Under an inactive parent just the object's own switch changes; activateTree reads it when the
  // parent comes on.
  if (!parentActive) return;
  if (on)
    activateTree(o);
  else
    deactivateTree(o);
}

// Goes component by component: awake and onEnable of the first, then of the second, and the
// children after that. Awake also runs for components that are switched off. One that a hook adds
// has been handled by addComponent, so the loop passes over it.
void Engine::activateTree(SceneObject& o) {
  if (o.activeInHierarchy_ || !o.activeSelf_ || o.pendingDestroy_) return;
  if (o.parent_ && !o.parent_->activeInHierarchy_) return;
  o.activeInHierarchy_ = true;
  o.markChanged();
  ObjectId self = o.id_;
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component* c = o.components_[i].get();
    if (!c->awoken_) {
      c->awoken_ = true;
      c->markChanged();
      guarded("awake", [&] { c->awake(); });
      // A hook may destroy or switch off this very object; the rest of its components and children
      // must then be left alone.
      if (!resolve(self) || !o.activeInHierarchy_) return;
    }
    if (c->enabled_ && !c->live_) componentLive(*c);
    if (!resolve(self) || !o.activeInHierarchy_) return;
  }
  for (size_t i = 0; i < o.children_.size(); ++i) {
    activateTree(*o.children_[i]);
    if (!resolve(self) || !o.activeInHierarchy_) return;
  }
}

// The flag is cleared before any hook runs, so hooks find the object inactive. Routines end here
// for switched-off components as well.
void Engine::deactivateTree(SceneObject& o) {
  if (!o.activeInHierarchy_) return;
  o.activeInHierarchy_ = false;
  o.markChanged();
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component* c = o.components_[i].get();
    if (c->live_) componentDead(*c);
    c->stopAllRoutines();
  }
  for (size_t i = 0; i < o.children_.size(); ++i) deactivateTree(*o.children_[i]);
}

void Engine::setComponentEnabled(Component& c, bool on) {
  if (c.enabled_ == on) return;
  c.enabled_ = on;
  c.markChanged();
  // On an inactive object, or before awake, only the switch is stored; activateTree acts on it
  // later.
  if (!c.object_->activeInHierarchy_ || !c.awoken_) return;
  if (on && !c.live_) componentLive(c);
  if (!on && c.live_) componentDead(c);
}

// The first time, the component is queued for start and joins the update lists after it. Once
// started, it rejoins them directly, at the end.
void Engine::componentLive(Component& c) {
  c.live_ = true;
  c.markChanged();
  guarded("onEnable", [&] { c.onEnable(); });
  // onEnable may have switched the component off again.
  if (!c.live_) return;
  if (!c.started_) {
    // Keeps a component that goes off and on again before runStarts from being queued twice.
    if (!c.queuedStart_) {
      c.queuedStart_ = true;
      startQueue_.push_back(c.id_);
    }
    return;
  }
  if (c.type_->hasUpdate) addToList(c, kUpdate);
  if (c.type_->hasFixedUpdate) addToList(c, kFixed);
  if (c.type_->hasLateUpdate) addToList(c, kLate);
}

// Leaves the lists before onDisable runs, so it gets no further update calls even in the pass
// under way.
void Engine::componentDead(Component& c) {
  c.live_ = false;
  removeFromList(c, kUpdate);
  removeFromList(c, kFixed);
  removeFromList(c, kLate);
  c.markChanged();
  guarded("onDisable", [&] { c.onDisable(); });
}

void Engine::addToList(Component& c, ListKind k) {
  if (c.slot_[k] >= 0) return;
  c.slot_[k] = static_cast<int32_t>(lists_[k].items.size());
  lists_[k].items.push_back(&c);
}

// Leaves a hole instead of erasing, because callAll may be walking this list by index; compact
// closes the holes at the end of the frame.
void Engine::removeFromList(Component& c, ListKind k) {
  if (c.slot_[k] < 0) return;
  lists_[k].items[static_cast<size_t>(c.slot_[k])] = nullptr;
  lists_[k].dirty = true;
  c.slot_[k] = -1;
}

// Closes the holes and keeps the call order: [A, null, B] becomes [A, B], and B's slot goes from 2
// to 1.
void Engine::compact(CallList& list, ListKind k) {
  if (!list.dirty) return;
  size_t w = 0;
  for (Component* c : list.items)
    if (c) {
      c->slot_[k] = static_cast<int32_t>(w);
      list.items[w++] = c;
    }
  list.items.resize(w);
  list.dirty = false;
}

// A missing reference costs only that component its step, and the next one is called as usual.
// Other exceptions leave the loop.
template <class F>
void Engine::callAll(ListKind k, F&& fn) {
  auto& items = lists_[k].items;
  // Components that join during the loop wait for the next frame.
  const size_t n = items.size();
  // The try block spans the loop and is re-entered after a catch, so the
  // common path is a plain loop of calls.
  Component* c = nullptr;
  for (size_t i = 0; i < n;) {
    try {
      for (; i < n; ++i)
        if ((c = items[i])) fn(c);
    } catch (const MissingReference& e) {
      if (logs(LogLevel::Debug))
        log(LogLevel::Debug, c->type().name + " on " + c->object().path() + ": missing " + e.what() + "; step skipped");
      // Without this the loop would call the failing component again.
      ++i;
    }
  }
}

// With a state hash kept, each component is marked before its call, since the call may write its
// fields; types with quietUpdates are not marked here. Without one the calls go straight through.
template <class F>
void Engine::callEach(ListKind k, F&& fn) {
  if (hashKept_)
    callAll(k, [this, &fn](Component* c) {
      if (!c->hashStale_ && !c->type_->quietUpdates) {  // its mark, without looking up its engine: this one
        c->hashStale_ = true;
        changedComps_.push_back(c->id_);
      }
      fn(c);
    });
  else
    callAll(k, fn);
}

void Engine::runStarts() {
  // Repeats because a start may switch on further components; these start before this frame's
  // updates too.
  while (!startQueue_.empty()) {
    auto queue = std::move(startQueue_);
    startQueue_.clear();
    for (ComponentId id : queue) {
      Component* c = resolve(id);
      if (!c) continue;
      // Cleared before the checks, so a component that is off at the moment can be queued again
      // when it comes back on.
      c->queuedStart_ = false;
      if (c->started_ || !c->live_) continue;
      c->started_ = true;
      c->markChanged();
      guarded("start", [&] { c->start(); });
      if (!resolve(id) || !c->live_) continue;
      if (c->type_->hasUpdate) addToList(*c, kUpdate);
      if (c->type_->hasFixedUpdate) addToList(*c, kFixed);
      if (c->type_->hasLateUpdate) addToList(*c, kLate);
    }
  }
}

// ---- Engine: routines ---------------------------------------------------------

RoutineId Engine::startRoutine(Component& owner, Routine routine) {
  Routine::Handle h = routine.release();
  if (!h) return {};
  // A routine cannot start on an object that is not active.
  if (!owner.object_->activeInHierarchy_) {
    h.destroy();
    return {};
  }
  uint32_t index;
  if (!freeRoutines_.empty()) {
    index = freeRoutines_.back();
    freeRoutines_.pop_back();
  } else {
    index = static_cast<uint32_t>(routines_.size());
    routines_.emplace_back();
  }
  auto& slot = routines_[index];
  slot.handle = h;
  slot.owner = owner.id_;
  slot.running = false;
  slot.stopRequested = false;
  slot.waiters.clear();
  RoutineId id{index, slot.gen};
  // Must be set before the first resume, because the waits read the id from the promise.
  h.promise().id = id;
  liveRoutines_++;
  auto& own = compRoutines_[owner.id_.index];
  if (own.size() > 8)  // prune ended ones now and then
    own.erase(std::remove_if(own.begin(), own.end(), [&](RoutineId r) { return !routineAlive(r); }), own.end());
  own.push_back(id);
  owner.markChanged();
  if (routineObserver_) routineObserver_->routineStarted(id, owner, h.promise().name);
  resume(id);
  return id;
}

std::vector<RoutineId> Engine::routinesOf(const Component& c) const {
  std::vector<RoutineId> out;
  if (c.id_.index < compRoutines_.size())
    for (RoutineId r : compRoutines_[c.id_.index])
      if (routineAlive(r)) out.push_back(r);
  return out;
}

// Timers and wait lists keep the ids of routines that were stopped meanwhile; the check here is
// what makes those entries harmless.
void Engine::resume(RoutineId id) {
  if (!routineAlive(id)) return;
  auto h = routines_[id.index].handle;
  routines_[id.index].running = true;
  markOwnerChanged(id);
  h.resume();
  auto& slot = routines_[id.index];  // may have moved
  slot.running = false;
  if (h.done() || slot.stopRequested) finishRoutine(id);
}

// The waiters are taken out first, because killRoutine clears them, and resumed only once this
// routine no longer counts as alive.
void Engine::finishRoutine(RoutineId id) {
  auto waiters = std::move(routines_[id.index].waiters);
  killRoutine(id.index);
  for (RoutineId w : waiters) resume(w);
}

// The slot is given up before the coroutine is destroyed: destructors of its locals may call the
// engine, which must then see the routine as ended. The observer is told while the id is still
// valid.
void Engine::killRoutine(uint32_t index) {
  auto& slot = routines_[index];
  if (!slot.handle) return;
  auto h = slot.handle;
  markOwnerChanged(RoutineId{index, slot.gen});
  if (routineObserver_) routineObserver_->routineEnded(RoutineId{index, slot.gen});
  slot.handle = {};
  slot.gen++;
  slot.waiters.clear();
  freeRoutines_.push_back(index);
  liveRoutines_--;
  h.destroy();
}

void Engine::stopRoutine(RoutineId id) {
  if (!routineAlive(id)) return;
  auto& slot = routines_[id.index];
  // A coroutine may be destroyed only while suspended, so one that stops itself is just flagged,
  // and resume finishes it afterwards.
  if (slot.running) {
    slot.stopRequested = true;  // ends when it next suspends
    return;
  }
  killRoutine(id.index);
}

// The due time is in game time: 2 seconds asked for at time 10 end at 12. The sequence number
// tells resumeDue which waits were set during the present frame.
void Engine::scheduleSeconds(RoutineId id, double seconds) { timers_.push({time_ + seconds, timerSeq_++, id}); }
void Engine::scheduleFrame(RoutineId id) { frameWaiters_.push_back(id); }
void Engine::schedulePhysicsStep(RoutineId id) { physicsWaiters_.push_back(id); }
void Engine::waitForRoutine(RoutineId waiter, RoutineId target) {
  if (routineAlive(target)) routines_[target.index].waiters.push_back(waiter);
}

// ---- Engine: the frame --------------------------------------------------------

namespace {
// Allows for rounding in summed times: adding 0.1 ten times gives slightly less than 1, and a wait
// due at 1 would otherwise come a frame late.
constexpr double kTimeEpsilon = 1e-9;
}

void Engine::resumeDue() {
  // Seconds waits: only those scheduled before this frame began, in due order.
  const uint64_t limit = frameSeqLimit_;
  std::vector<Timer> later;
  while (!timers_.empty() && timers_.top().due <= time_ + kTimeEpsilon) {
    Timer t = timers_.top();
    timers_.pop();
    // A routine that loops over a wait of 0 seconds sets a timer that is already due; resuming it
    // here would keep this loop from ending. With a limit of 7, timers 0 to 6 may run and later
    // ones are put back.
    if (t.seq >= limit) {
      later.push_back(t);
      continue;
    }
    resume(t.id);
  }
  for (auto& t : later) timers_.push(t);
  // Frame waits: those that waited before this frame began.
  resuming_.clear();
  // The list is emptied before the calls, so the loop never walks a list that resumed routines add
  // to.
  resuming_.swap(dueFrameWaiters_);
  for (RoutineId id : resuming_) resume(id);
}

// The order is fixed: clocks, input, physics steps, starts, updates, due routines, subsystems,
// late updates, destroys, and a pending scene load last.
void Engine::frame() {
  Engine* prev = current_;
  current_ = this;
  frameCount_++;
  sceneFrames_++;
  // Computed from the frame count rather than summed, so it gathers no rounding error, and it
  // ignores the time scale.
  realTime_ = static_cast<double>(frameCount_) * frameTime_;
  deltaTime_ = static_cast<float>(frameTime_ * timeScale_);
  time_ += frameTime_ * timeScale_;
  smoothDeltaTime_ = smoothDeltaTime_ * 0.8f + deltaTime_ * 0.2f;
  frameSeqLimit_ = timerSeq_;
  // Swapped, not moved: both lists keep their capacity from frame to frame.
  dueFrameWaiters_.clear();
  // Waits added from here on land in the emptied list and so belong to the next frame.
  dueFrameWaiters_.swap(frameWaiters_);

  input_->beginFrame();

  // Physics steps at a fixed game-time interval.
  const float frameDelta = deltaTime_;
  // With steps of 0.02 and frames of 0.05, the first frame runs the steps to 0.02 and 0.04, and
  // the second those to 0.06, 0.08 and 0.10; time left over carries on.
  while (fixedTime_ + fixedDeltaTime_ <= time_ + kTimeEpsilon) {
    fixedTime_ += fixedDeltaTime_;
    inPhysics_ = true;
    // Code called during the step reads the step length as its delta time; the frame's own value
    // is put back afterwards.
    deltaTime_ = fixedDeltaTime_;
    callEach(kFixed, [](Component* c) { c->fixedUpdate(); });
    // By index: a subsystem may be created (and added) during another's step.
    for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i]->physicsStep(*this);
    resuming_.clear();
    resuming_.swap(physicsWaiters_);
    for (RoutineId id : resuming_) resume(id);
    inPhysics_ = false;
    deltaTime_ = frameDelta;
  }

  runStarts();
  callEach(kUpdate, [](Component* c) { c->update(); });
  resumeDue();
  for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i]->advance(*this, deltaTime_);
  callEach(kLate, [](Component* c) { c->lateUpdate(); });
  // Comes before the compaction, so holes left by destroyed components are closed in the same
  // frame.
  flushDestroys();
  for (int k = 0; k < 3; ++k) compact(lists_[k], static_cast<ListKind>(k));
  applyPendingLoad();
  current_ = prev ? prev : this;
}

// ---- Engine: destroying -------------------------------------------------------

void Engine::flushDestroys() {
  // onDestroy may ask for more destroys, which are handled in further rounds of the same call.
  // After 64 rounds the rest waits for the next frame, so objects that keep making and destroying
  // others cannot hang it.
  for (int guard = 0; guard < 64 && !destroyQueue_.empty(); ++guard) {
    std::vector<PendingDestroy> due, keep;
    for (auto& d : destroyQueue_) (d.due <= time_ + kTimeEpsilon ? due : keep).push_back(d);
    if (due.empty()) break;
    destroyQueue_ = std::move(keep);
    for (auto& d : due)
      if (SceneObject* o = resolve(d.id)) destroyNow(*o);
  }
}

// Switches the tree off, calls onDestroy from the children up, then frees the memory. After each
// round of hooks the id is checked again, as a hook may have freed the object already.
void Engine::destroyNow(SceneObject& o) {
  ObjectId id = o.id_;
  // Also set for delayed destroys and unloading, so that no hook can activate the object again.
  o.pendingDestroy_ = true;
  deactivateTree(o);
  if (!resolve(id)) return;
  // Children first, then this object's components.
  auto calls = [&](auto& self, SceneObject& x) -> void {
    for (size_t i = 0; i < x.children_.size(); ++i) self(self, *x.children_[i]);
    for (auto& c : x.components_) {
      c->stopAllRoutines();
      // A component that was never awake gets no onDestroy.
      if (c->awoken_) {
        c->markChanged();
        guarded("onDestroy", [&] { c->onDestroy(); });
      }
    }
  };
  calls(calls, o);
  if (!resolve(id)) return;
  detach(o);
  freeObject(o);
}

// Frees the whole subtree without calling component hooks. The top object must be detached first;
// the children need not be, as their parent's list goes with it.
void Engine::freeObject(SceneObject& o) {
  for (SceneObject* ch : o.children_) {
    ch->parent_ = nullptr;
    freeObject(*ch);
  }
  for (auto& c : o.components_) {
    // The call lists and the name and tag indexes hold plain pointers, so every entry has to go
    // before the memory does.
    for (int k = 0; k < 3; ++k) removeFromList(*c, static_cast<ListKind>(k));
    // Routines that outlived the switch-off (started in onDisable/onDestroy).
    for (RoutineId r : compRoutines_[c->id_.index]) stopRoutine(r);
    compRoutines_[c->id_.index].clear();
    auto& cs = comps_[c->id_.index];
    cs.ptr = nullptr;
    cs.gen++;
    freeComps_.push_back(c->id_.index);
  }
  indexRemove(byName_, o.name_, o, &SceneObject::nameSlot_);
  indexRemove(byTag_, o.tag_, o, &SceneObject::tagSlot_);
  auto& slot = objects_[o.id_.index];
  uint32_t index = o.id_.index;
  slot.gen++;
  freeObjects_.push_back(index);
  slot.obj.reset();  // o is gone after this line
}

// ---- Engine: scenes -----------------------------------------------------------

void Engine::unloadScene() {
  unloading_ = true;
  auto roots = roots_;
  std::vector<ObjectId> ids;
  for (SceneObject* r : roots) ids.push_back(r->id_);
  for (ObjectId id : ids)
    if (SceneObject* o = resolve(id)) destroyNow(*o);
  // Cleared only after the objects are gone, since their hooks may have queued more.
  destroyQueue_.clear();
  startQueue_.clear();
  // Every routine of the old scene ends.
  for (uint32_t i = 1; i < routines_.size(); ++i) killRoutine(i);
  timers_ = {};
  frameWaiters_.clear();
  dueFrameWaiters_.clear();
  physicsWaiters_.clear();
  for (auto& l : lists_) {
    l.items.clear();
    l.dirty = false;
  }
  unloading_ = false;
  for (size_t i = 0; i < subsystems_.size(); ++i) subsystems_[i]->sceneUnloaded(*this);
}

// Only notes the request; a later one replaces it. A plain load happens at the end of the current
// frame, an async one a frame later.
void Engine::loadScene(const std::string& name, bool async) { pendingLoad_ = PendingLoad{name, async ? 1 : 0}; }

void Engine::loadScene(int buildIndex, bool async) {
  if (!source_) return;
  auto& list = source_->buildList();
  if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= list.size()) {
    log(LogLevel::Warning, "no scene number " + std::to_string(buildIndex) + " in the build list");
    return;
  }
  loadScene(list[static_cast<size_t>(buildIndex)], async);
}

int Engine::sceneBuildIndex() const {
  if (!source_) return -1;
  auto& list = source_->buildList();
  auto it = std::find(list.begin(), list.end(), sceneName_);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void Engine::applyPendingLoad() {
  if (!pendingLoad_) return;
  if (pendingLoad_->framesLeft > 0) {
    pendingLoad_->framesLeft--;
    return;
  }
  std::string name = std::move(pendingLoad_->name);
  // Cleared before the load, so a request made by the hooks that run during it is kept for a later
  // frame.
  pendingLoad_.reset();
  loadSceneNow(name);
}

// An unknown scene is refused before anything is unloaded, so the old one keeps running. Otherwise
// game time restarts at 0, while the frame count and real time go on.
bool Engine::loadSceneNow(const std::string& name) {
  Engine* prev = current_;
  current_ = this;
  if (!source_ || !source_->hasScene(name)) {
    log(LogLevel::Warning, "scene \"" + name + "\" is not in the content; not loaded");
    current_ = prev ? prev : this;
    return false;
  }
  unloadScene();
  sceneName_ = name;
  sceneFrames_ = 0;
  time_ = 0;
  fixedTime_ = 0;
  // Sent after the clocks are reset and before building, so the trace shows the scene's start at
  // time 0, ahead of what its objects do.
  emit(traceEvent("scene").with("name", name));
  source_->buildScene(name, *this);
  current_ = prev ? prev : this;
  return true;
}

}  // namespace dw
