#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/loop/EventLoop.h"
#include "platform/loop/FrameClock.h"

namespace krw {

// One delayed or repeating call. The handle may be dropped: a scheduled call keeps
// itself alive until it has fired or been killed, or the Timers that made it has gone.
class DelayedCall : public std::enable_shared_from_this<DelayedCall> {
 public:
  enum class Unit { Seconds, Frames };

  DelayedCall(EventLoop& loop, FrameClock& frames, Unit unit, double amount, int repeatCount, Task task);
  ~DelayedCall();
  DelayedCall(const DelayedCall&) = delete;
  DelayedCall& operator=(const DelayedCall&) = delete;

  void kill();    // never fires afterwards
  void retire();  // killed for good, a restart included: its owner has gone
  void pause();   // keeps the remaining time (or frames)
  void resume();
  void restart();   // from the full delay, also after it has fired or been killed
  void complete();  // fire now, then end
  // Fire now as if the current period had ended: a repeating call goes on from here with its full
  // period, a one-shot call ends. Nothing for a call that is not pending.
  void endPeriodNow();
  // A pending one-shot call in seconds fires that many seconds after the moment it was armed (at
  // once when that moment has passed); any other call is left alone.
  void retime(double seconds);
  bool isActive() const { return state_ == State::Pending || state_ == State::Paused; }
  bool isPaused() const { return state_ == State::Paused; }
  int timesFired() const { return fired_; }

  void start();  // used by Timers once the handle is shared

 private:
  enum class State { Idle, Pending, Paused, Done };
  void arm(double remaining);
  void disarm();
  void onDue();
  double remaining() const;

  EventLoop& loop_;
  FrameClock& frames_;
  Unit unit_;
  double amount_;    // seconds or frames
  int repeatCount_;  // 0: a one-shot call; -1: repeat for ever; n: repeat n times
  Task task_;
  State state_ = State::Idle;
  bool retired_ = false;
  int fired_ = 0;
  EventLoop::TimerId timer_ = 0;
  int64_t deadlineUs_ = 0;
  int64_t armedAtUs_ = 0;  // when the call was last started or restarted
  FrameClock::ListenerId frameListener_ = 0;
  double framesLeft_ = 0;
  double pausedRemaining_ = 0;
};

using Delay = std::shared_ptr<DelayedCall>;

// Is this handle a live timer? The one test every caller makes before cancelling.
inline bool isLive(const Delay& d) { return d && d->isActive(); }
// Kills a live timer and clears the handle.
inline void killAndClear(Delay& d) {
  if (isLive(d)) d->kill();
  d.reset();
}

// Makes delayed and repeating calls and owns them: what it made and is still pending when it
// goes, or at killAll(), is killed. An owner (the application, a slot) that makes its calls
// through a Timers of its own leaves nothing scheduled behind it.
class Timers {
 public:
  Timers(EventLoop& loop, FrameClock& frames) : loop_(loop), frames_(frames) {}
  ~Timers() { killAll(); }
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  Delay delayedCall(double seconds, Task task);
  Delay delayedCallFrames(int frames, Task task);
  // First run one full period after the start; count 0 repeats for ever.
  Delay repeatCall(double periodSeconds, Task task, int count = 0);
  // Millisecond timers of the runtime: a one-shot timeout and an interval.
  Delay timeoutMs(int ms, Task task) { return delayedCall(ms / 1000.0, std::move(task)); }
  Delay intervalMs(int ms, Task task, int count = 0) { return repeatCall(ms / 1000.0, std::move(task), count); }

  // Every call made here ends: none fires afterwards, a restart included.
  void killAll();

  EventLoop& loop() { return loop_; }
  FrameClock& frameClock() { return frames_; }

 private:
  Delay make(DelayedCall::Unit unit, double amount, int repeat, Task task);
  void own(const Delay& call);

  EventLoop& loop_;
  FrameClock& frames_;
  // The calls made here; those gone are swept out whenever the list has doubled.
  std::vector<std::weak_ptr<DelayedCall>> made_;
  size_t sweepAt_ = 64;
};

}  // namespace krw
