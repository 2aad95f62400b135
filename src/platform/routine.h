// Timed routines on C++20 coroutines. A routine belongs to the component that
// started it; starting it runs it at once up to its first wait.
//
//   Routine delayed() { co_await waitSeconds(2); show(); co_await nextFrame(); ... }
//   startRoutine(delayed());
#pragma once

#include <coroutine>
#include <utility>

#include "platform/handle.h"

namespace dw {

class Routine {
 public:
  struct promise_type {
    RoutineId id;
    bool failed = false;
    const char* name;  // the function that made the routine (for traces)
    // The compiler builds the promise in the coroutine itself, so the default
    // argument names that function.
    struct Named {};  // no coroutine parameter converts to it
    explicit promise_type(Named = {}, const char* function = __builtin_FUNCTION()) : name(function) {}
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

namespace detail {
void scheduleSeconds(RoutineId id, double seconds);
void scheduleFrame(RoutineId id);
void schedulePhysicsStep(RoutineId id);
bool routineAlive(RoutineId id);
void waitForRoutine(RoutineId waiter, RoutineId target);
}  // namespace detail

// Waits that many seconds of game time (scaled; frozen by a tiny time scale).
struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::scheduleSeconds(h.promise().id, seconds); }
  void await_resume() const noexcept {}
};
// Waits until the next frame, at the same point of the frame.
struct WaitFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::scheduleFrame(h.promise().id); }
  void await_resume() const noexcept {}
};
// Waits until after the next physics step.
struct WaitPhysicsStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::schedulePhysicsStep(h.promise().id); }
  void await_resume() const noexcept {}
};
// Waits until another routine has ended (at once if it already has).
struct WaitRoutine {
  RoutineId target;
  bool await_ready() const { return !detail::routineAlive(target); }
  void await_suspend(Routine::Handle h) const { detail::waitForRoutine(h.promise().id, target); }
  void await_resume() const noexcept {}
};

inline WaitSeconds waitSeconds(double s) { return {s}; }
inline WaitSeconds waitSeconds(int s) { return {static_cast<double>(s)}; }
// A float delay means the decimal it was written as (0.1f waits 0.1 s, not
// 0.100000001 s), so waits land on the frames a reader expects.
WaitSeconds waitSeconds(float s);
inline WaitFrame nextFrame() { return {}; }
inline WaitPhysicsStep nextPhysicsStep() { return {}; }
inline WaitRoutine operator co_await(RoutineId id) { return {id}; }

}  // namespace dw
